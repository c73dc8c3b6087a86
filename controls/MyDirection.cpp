/*
 * Shows points on a circle and lets the mouse or the arrow keys choose one. Both ways end in
 * SetDirection, which checks the range, stores the value, emits OnChange and requests a repaint.
 * ItemCenter and ItemRect hold the geometry for painting and for hit testing alike, so a change
 * there moves the drawn points and their clickable squares together. PaintTo draws the whole
 * control into a bitmap, which paintEvent copies to the screen.
 */
#include "controls/MyDirection.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "controls/XPParams.h"
#include "pixel/ColorUtils.h"
#include "pixel/Gradients.h"
#include "pixel/OutlineDrawers.h"
#include "pixel/Polygon24.h"
#include "pixel/Progress.h"
#include "platform/core/Numbers.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/BitmapImage.h"

namespace {

// The soft disc goes through the progress protocol of long operations. A
// repaint is no such operation: it must neither report to the main window's
// progress display nor be cut short by an aborted filter.
class TProgressMute {
 public:
  // The former value is kept and put back, so a mute inside another does not switch reporting on
  // too early. Copying is forbidden because each copy would restore the flag again.
  TProgressMute() : saved_(FilterProgressState().Disabled) { FilterProgressState().Disabled = true; }
  ~TProgressMute() { FilterProgressState().Disabled = saved_; }
  TProgressMute(const TProgressMute&) = delete;
  TProgressMute& operator=(const TProgressMute&) = delete;

 private:
  bool saved_;
};

// How far the lit spot of an active point is moved toward white.
constexpr int LitPercent = 77;

}  // namespace

TDirectionEdit::TDirectionEdit(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // Every pixel is ours: no erase before painting.
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(54, 54);
}

void TDirectionEdit::SetDirection(int value) {
  // Setting the current value emits nothing, so a slot that writes the same direction back does
  // not loop.
  if (value < 0 || value >= itemCount_ || value == direction_) return;
  direction_ = value;
  emit OnChange();
  update();
}

void TDirectionEdit::SetItemCount(int value) {
  if (value < 3 || value > 33 || value == itemCount_) return;
  itemCount_ = value;
  // The old direction may lie outside the new count, as 7 does after a change from 8 points to 4.
  // When it was already 0, no OnChange follows.
  SetDirection(0);
  // Cleared directly: the setter would refuse a count that is no multiple
  // of 4 and leave it on.
  symmetry_ = false;
  update();
}

void TDirectionEdit::SetItemRadius(int value) {
  if (value < 3 || value > 20 || value == itemRadius_) return;
  itemRadius_ = value;
  update();
}

void TDirectionEdit::SetActiveColor(TColor value) {
  if (value == activeColor_) return;
  activeColor_ = value;
  update();
}

void TDirectionEdit::SetSymmetry(bool value) {
  if (itemCount_ % 4 != 0) return;
  symmetry_ = value;
  update();
}

// Measured clockwise from the top: direction 3 of 8 gives 135 degrees.
double TDirectionEdit::AngleDegree() const { return direction_ * 360.0 / itemCount_; }

double TDirectionEdit::AngleRadian() const {
  return direction_ * 2 * std::numbers::pi / itemCount_;
}

int TDirectionEdit::CircleRadius() const {
  const int r = itemRadius_;
  // At 54 by 54 with item radius 6 this is 53 / 2 - 6 = 20, in whole numbers, which puts the
  // centre at (26, 26).
  return std::min((width() - 1) / 2 - r, (height() - 1) / 2 - r);
}

TPoint TDirectionEdit::ItemCenter(int index) const {
  const int R = CircleRadius(), c = R + itemRadius_;
  // The angle starts at the top and falls as the index grows, which runs clockwise. Screen y grows
  // downward, hence the minus before the sine. With the default size, point 2 of 8 has angle 0 and
  // lies at (46, 26).
  const double theta = std::numbers::pi / 2 - index * 2 * std::numbers::pi / itemCount_;
  return {RoundToInt(c + R * std::cos(theta)), RoundToInt(c - R * std::sin(theta))};
}

TRect TDirectionEdit::ItemRect(int index) const {
  const TPoint p = ItemCenter(index);
  const int r = itemRadius_;
  // The extra pixel makes up for the exclusive right and bottom edges: radius 6 gives a 13 pixel
  // square with the point in its middle.
  return Rect(p.X - r, p.Y - r, p.X + r + 1, p.Y + r + 1);
}

int TDirectionEdit::ItemAt(TPoint p) const {
  // Where squares overlap, as they can with many points, the lowest index wins.
  for (int i = 0; i < itemCount_; ++i)
    if (ItemRect(i).Contains(p)) return i;
  return -1;
}

bool TDirectionEdit::IsItemActive(int index) const {
  if (index == direction_) return true;
  // The remainder wraps past the last point: direction 6 of 8 has its opposite at (6 + 4) % 8 = 2.
  return symmetry_ && index == (direction_ + itemCount_ / 2) % itemCount_;
}

void TDirectionEdit::PaintTo(TBitmap& bitmap) const {
  // Format and size are set here, so the caller may pass any bitmap; its former content is painted
  // over.
  bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  bitmap.SetSize(width(), height());
  TCanvas& canvas = bitmap.Canvas();
  canvas.Brush.Style = TBrushStyle::bsSolid;
  canvas.Brush.Color = ParentBackgroundColor(this);
  canvas.FillRect(Rect(0, 0, width(), height()));
  const TRect clip = Rect(0, 0, width(), height());
  const bool enabled = isEnabled();
  const TColor lit = BlendColor(activeColor_, clWhite, LitPercent);
  TProgressMute mute;
  for (int i = 0; i < itemCount_; ++i) {
    const TRect square = ItemRect(i);
    // A disabled control shows grey outlines only, so the chosen point cannot be told from the
    // others.
    if (!enabled) {
      DrawEllipseOutline(bitmap, square, clGrayText, clip);
      continue;
    }
    const bool active = IsItemActive(i);
    TPolygon24 ellipse;
    ellipse.ClipRect = clip;
    ellipse.AddEllipse(square);
    ellipse.Draw(bitmap, clBlack, active ? activeColor_ : clBtnHighlight);
    if (active) {
      const TPoint c = ItemCenter(i);
      // The lit spot has to follow the ellipse, whose fill would otherwise cover it.
      PaintSoftDisc(bitmap, lit, c.X, c.Y, itemRadius_, 0, square);
    }
  }
}

void TDirectionEdit::paintEvent(QPaintEvent*) {
  TBitmap bitmap(width(), height());
  PaintTo(bitmap);
  QPainter painter(this);
  painter.drawImage(0, 0, BitmapImageView(bitmap));
}

void TDirectionEdit::mousePressEvent(QMouseEvent* event) {
  if (!hasFocus()) setFocus(Qt::MouseFocusReason);
  const QPoint p = event->position().toPoint();
  const int item = ItemAt({p.x(), p.y()});
  // Any mouse button chooses a point, but only the left one can start a click. A press between the
  // points leaves the direction alone.
  if (item >= 0) SetDirection(item);
  // The second press of a double click (which Qt routes here) starts no click.
  if (event->type() == QEvent::MouseButtonPress && event->button() == Qt::LeftButton)
    clicked_ = true;
  QWidget::mousePressEvent(event);
}

void TDirectionEdit::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const bool click = clicked_ && rect().contains(event->position().toPoint());
    // Cleared before OnClick is emitted, so a slot that opens a dialog leaves no click pending.
    clicked_ = false;
    if (click) emit OnClick();
  }
  QWidget::mouseReleaseEvent(event);
}

void TDirectionEdit::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
      // Adding itemCount_ - 1 steps back without going negative: from 0 of 8 it gives 7.
      SetDirection((direction_ + itemCount_ - 1) % itemCount_);
      event->accept();
      break;
    case Qt::Key_Right:
    case Qt::Key_Down:
      SetDirection((direction_ + 1) % itemCount_);
      event->accept();
      break;
    default:
      QWidget::keyPressEvent(event);
  }
}

void TDirectionEdit::changeEvent(QEvent* event) {
  // PaintTo depends on the enabled state and on the background colour, so a change of either needs
  // a repaint.
  if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange) update();
  QWidget::changeEvent(event);
}
