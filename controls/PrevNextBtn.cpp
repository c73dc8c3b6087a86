/*
 * Implements the two-arrow control and the one-arrow button built around it. A left press records
 * the half under the pointer in pressed_ and over_, painting reads both, and OnClick goes out at
 * the press, at the release or from the repeat timer, according to the click mode. The one-arrow
 * button paints nothing itself: it places its child so that one half fills it and the other falls
 * outside, and passes clicks on without naming the half. A handler may destroy the control, so
 * code that goes on after an emit checks a QPointer first.
 */
#include "controls/PrevNextBtn.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>

#include "controls/XPParams.h"
#include "pixel/ColorUtils.h"
#include "platform/graphics/Canvas.h"
#include "platform/ui/BitmapImage.h"
#include "platform/ui/ControlUtils.h"
#include "platform/ui/SystemEdges.h"
#include "platform/ui/SystemMetrics.h"

namespace {

// QRect::right() is left + width - 1, while the edges of a TRect are exclusive, hence the sums.
TRect ToTRect(const QRect& r) { return Rect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height()); }

// A solid triangle centred in r pointing in the arrow's direction, n rows
// deep, rows 1, 3, 5, ... pixels wide from the tip.
void DrawArrow(TCanvas& canvas, const TRect& r, bool vertical, bool towardsStart, TColor color) {
  const int w = r.Width(), h = r.Height();
  const int along = vertical ? h : w, across = vertical ? w : h;
  // The widest row has 2n - 1 pixels, so a quarter of the cross size leaves a margin on both
  // sides: a vertical box of 13 x 17 gives min(3, 6) = 3 rows. At least one row is drawn, however
  // small the box.
  const int n = std::max(1, std::min(across / 4, (along + 1) / 3));
  canvas.Brush.Style = TBrushStyle::bsSolid;
  canvas.Brush.Color = color;
  const int cx = r.Left + (w - 1) / 2, cy = r.Top + (h - 1) / 2;
  for (int i = 0; i < n; ++i) {
    // Row i from the tip: 2i + 1 pixels.
    const int offset = towardsStart ? i - n / 2 : n / 2 - i;
    if (vertical) canvas.FillRect(Rect(cx - i, cy + offset, cx + i + 1, cy + offset + 1));
    else canvas.FillRect(Rect(cx + offset, cy - i, cx + offset + 1, cy + i + 1));
  }
}

}  // namespace

TMyUpDown::TMyUpDown(QWidget* parent) : QWidget(parent), repeat_(new QTimer(this)) {
  repeat_->setSingleShot(true);
  connect(repeat_, &QTimer::timeout, this, &TMyUpDown::Repeat);
  setFocusPolicy(Qt::NoFocus);
}

void TMyUpDown::SetOrientation(TUDOrientation value) {
  if (value == orientation_) return;
  orientation_ = value;
  update();
}

QRect TMyUpDown::ButtonRect(TUDBtnType button) const {
  const bool first = orientation_ == udVertical ? button == btNext : button == btPrev;
  if (orientation_ == udVertical) {
    // The second half takes the odd pixel: a height of 15 splits into 7 and 8.
    const int half = height() / 2;
    return first ? QRect(0, 0, width(), half) : QRect(0, half, width(), height() - half);
  }
  const int half = width() / 2;
  return first ? QRect(0, 0, half, height()) : QRect(half, 0, width() - half, height());
}

int TMyUpDown::ButtonAt(QPoint p) const {
  for (const TUDBtnType b : {btNext, btPrev})
    if (ButtonRect(b).contains(p)) return b;
  return -1;
}

bool TMyUpDown::OverPressed(QPoint p) const {
  return pressed_ >= 0 && ButtonRect(static_cast<TUDBtnType>(pressed_)).contains(p);
}

void TMyUpDown::paintEvent(QPaintEvent*) {
  TPaintBuffer buffer;
  TCanvas& canvas = buffer.Begin(width(), height());
  const bool vertical = orientation_ == udVertical;
  // Each arrow is drawn as a button over the part of it that shows: a
  // previous/next button hides the other arrow and an edge of this one
  // outside its bounds.
  const QRect visible = VisibleRect();
  for (const TUDBtnType b : {btNext, btPrev}) {
    const QRect shown = ButtonRect(b) & visible;
    if (shown.isEmpty()) continue;
    TRect r = ToTRect(shown);
    const bool down = pressed_ == b && over_;
    if (ThemesOn) {
      canvas.Brush.Color = down ? BlendColor(clBtnFace, clHighlight, 30) : clBtnFace;
      canvas.FillRect(r);
      Frame3D(canvas, r, clBtnShadow, clBtnShadow, 1);
    } else {
      canvas.Brush.Color = clBtnFace;
      canvas.FillRect(r);
      if (down) Frame3D(canvas, r, clBtnShadow, clBtnShadow, 1);
      else r = DrawEdge(canvas, r, EDGE_RAISED);
      if (down) OffsetRect(r, 1, 1);
    }
    // Up and left arrows point towards the start of their axis.
    const bool towardsStart = vertical ? b == btNext : b == btPrev;
    DrawArrow(canvas, r, vertical, towardsStart, isEnabled() ? clBtnText : clGrayText);
  }
  QPainter painter(this);
  buffer.Draw(painter);
}

void TMyUpDown::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressed_ = ButtonAt(event->position().toPoint());
  if (pressed_ < 0) return;
  over_ = true;
  const auto button = static_cast<TUDBtnType>(pressed_);
  QPointer<TMyUpDown> alive(this);
  switch (clickMode_) {
    case cmUp:
      update();
      break;
    case cmDown:
      // repaint() paints at once; update() would wait for the event loop, which the pause holds
      // up.
      repaint();
      BusyWaitMs(DownPauseMs);
      emit OnClick(button);
      break;
    case cmMulti:
      update();
      emit OnClick(button);
      // The release may already have been handled inside the handler, for example in a modal loop
      // it ran; the timer must not start then.
      if (alive && pressed_ >= 0) repeat_->start(RepeatDelayMs);
      break;
  }
}

void TMyUpDown::mouseMoveEvent(QMouseEvent* event) {
  const bool over = OverPressed(event->position().toPoint());
  if (over == over_) return;
  over_ = over;
  update();
}

void TMyUpDown::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || pressed_ < 0) return;
  const auto button = static_cast<TUDBtnType>(pressed_);
  // The state is cleared before the signal, so a handler finds PressedButton() at -1, and no
  // member is touched after the emit.
  pressed_ = -1;
  over_ = false;
  repeat_->stop();
  update();
  if (clickMode_ == cmUp && VisibleRect().contains(event->position().toPoint())) emit OnClick(button);
}

QRect TMyUpDown::VisibleRect() const {
  QRect visible = rect();
  // The parent's rectangle in this widget's coordinates: at y = -18 in a parent 17 pixels high,
  // rows 18 to 34 are visible.
  if (parentWidget()) visible &= parentWidget()->rect().translated(-pos());
  return visible;
}

// The single-shot timer is started again only after the handler returns, so a slow handler does
// not pile up clicks. Off the pressed half it keeps running without clicking, and repeating
// resumes when the pointer comes back.
void TMyUpDown::Repeat() {
  if (pressed_ < 0 || clickMode_ != cmMulti) return;
  QPointer<TMyUpDown> alive(this);
  if (over_) emit OnClick(static_cast<TUDBtnType>(pressed_));
  if (alive && pressed_ >= 0) repeat_->start(RepeatIntervalMs);
}

TPrevNextButton::TPrevNextButton(QWidget* parent) : QWidget(parent), upDown_(new TMyUpDown(this)) {
  setFocusPolicy(Qt::NoFocus);
  const int side = GetSystemMetrics(SM_CXHSCROLL);
  resize(side, side);
  connect(upDown_, &TMyUpDown::OnClick, this, [this] { emit OnClick(); });
  // A hidden widget gets its resize event only when it is about to be shown, so the child is
  // placed explicitly here.
  LayoutUpDown();
}

void TPrevNextButton::SetStyle(TPNStyle value) {
  if (value == style_) return;
  style_ = value;
  LayoutUpDown();
}

void TPrevNextButton::resizeEvent(QResizeEvent*) { LayoutUpDown(); }

// A length of 2h + 1 splits into h and h + 1. Without themes and with h = 17, stUp shows exactly
// the top half, rows 0 to 16; stDown starts at -18, so its lower half covers the button's rows -1
// to 16.
void TPrevNextButton::LayoutUpDown() {
  const int w = width(), h = height();
  TRect r;
  switch (style_) {
    case stUp: r = Rect(0, 0, w, 2 * h + 1); break;
    case stDown: r = Rect(0, -h - 1, w, h); break;
    case stLeft: r = Rect(0, 0, 2 * w + 1, h); break;
    case stRight: r = Rect(-w - 1, 0, w, h); break;
  }
  if (ThemesOn) InflateRect(r, 1, 1);
  if (VistaOrLater && (style_ == stLeft || style_ == stRight)) --r.Bottom;
  upDown_->SetOrientation(style_ == stUp || style_ == stDown ? udVertical : udHorizontal);
  upDown_->setGeometry(r.Left, r.Top, r.Width(), r.Height());
}
