/*
 * Draws a bar with triangular thumbs and lets the mouse and the keys move them between a minimum
 * and a maximum. SetThumbValue, dragging and key presses all end in ChangeThumbValue, which limits
 * the value, stores it and emits OnChange. Each of them first notes the source of the change in
 * pending_, which OnChange then reports. PositionOfValue and ValueAtPosition convert between
 * values and pixels along the slider, for drawing, hit tests and dragging in both orientations.
 */
#include "controls/MySlider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <climits>

#include "platform/core/Numbers.h"
#include "platform/graphics/Canvas.h"
#include "platform/ui/BitmapImage.h"
#include "platform/ui/SystemEdges.h"

namespace {

// Shared by every slider: the next hit test scans first to last when set.
bool scanForward = true;

}  // namespace

TMySlider::TMySlider(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  resize(150, BarThickness + cursorSize_ + 1);
}

// Stores the value as given, with no limiting and no signal, and makes the new thumb the current
// one. The returned index is what the other methods take.
int TMySlider::AddThumb(int Value, TColor FrameColor, TColor FillColor) {
  thumbs_.push_back({Value, FrameColor, FillColor});
  current_ = ThumbCount() - 1;
  update();
  return current_;
}

int TMySlider::GetThumbValue(int Index) const {
  return Index >= 0 && Index < ThumbCount() ? thumbs_[Index].Value : 0;
}

void TMySlider::SetThumbValue(int Index, int Value) {
  pending_ = cmProperty;
  ChangeThumbValue(Index, Value);
}

void TMySlider::SetCurrentThumb(int Index) {
  if (Index >= 0 && Index < ThumbCount()) current_ = Index;
}

void TMySlider::ChangeThumbValue(int Index, int Value) {
  if (Index < 0 || Index >= ThumbCount()) return;
  // Emitted before any limit applies, and even when the value turns out to be unchanged.
  emit OnBeforeChange(Index, Value);
  if (Index >= ThumbCount()) return;  // a handler removed thumbs
  if (noCross_) {
    // Neighbours may meet but not pass: with thumbs at 10, 50 and 90, moving the middle one to 95
    // leaves it at 90.
    if (Index > 0 && Value < thumbs_[Index - 1].Value) Value = thumbs_[Index - 1].Value;
    if (Index + 1 < ThumbCount() && Value > thumbs_[Index + 1].Value) Value = thumbs_[Index + 1].Value;
  }
  // Comes last so that the range has the final word. clamp needs min_ <= max_, which SetMin and
  // SetMax preserve.
  Value = std::clamp(Value, min_, max_);
  if (Value == thumbs_[Index].Value) return;
  // The mode is copied and pending_ reset before the signal, so a handler that changes a thumb in
  // turn does not inherit this one's source.
  const TChangeMode mode = pending_;
  pending_ = cmProperty;
  thumbs_[Index].Value = Value;
  current_ = Index;
  update();
  emit OnChange(Index, mode);
}

void TMySlider::SetCursorSize(int value) {
  // The size is both the height of a thumb's triangle and half its base, in pixels.
  value = std::clamp(value, 4, 20);
  if (value == cursorSize_) return;
  cursorSize_ = value;
  update();
}

void TMySlider::SetMin(int value) {
  // A minimum at or above the maximum is ignored, which keeps the range above zero. To go from
  // 0..100 to 200..300, set the maximum first.
  if (value >= max_ || value == min_) return;
  min_ = value;
  // Thumbs below the new minimum are moved up to it without OnBeforeChange or OnChange.
  for (auto& t : thumbs_) t.Value = std::max(t.Value, min_);
  update();
}

void TMySlider::SetMax(int value) {
  // The mirror case of SetMin: to move the range below the present minimum, set the minimum first.
  if (value <= min_ || value == max_) return;
  max_ = value;
  for (auto& t : thumbs_) t.Value = std::min(t.Value, max_);
  update();
}

void TMySlider::SetDrawBar(bool value) {
  if (value == drawBar_) return;
  drawBar_ = value;
  update();
}

void TMySlider::SetBarPosition(TBarPosition value) {
  if (value == barPosition_) return;
  barPosition_ = value;
  update();
}

void TMySlider::SetOrientation(TSliderOrientation value) {
  if (value == orientation_) return;
  orientation_ = value;
  // A change of orientation returns the widget to its default size, dropping any size set before.
  const int across = BarThickness + cursorSize_ + 1;
  if (value == soHorizontal) resize(150, across);
  else resize(across, 150);
  update();
}

int TMySlider::PositionOfValue(int value) const {
  // Leaves cursorSize_ pixels free at both ends so the outermost thumbs fit. With size 10, length
  // 150 and range 0..100, the span is 129: value 0 lies at 10 and value 100 at 139.
  const int s = cursorSize_, span = Length() - 2 * s - 1;
  // Subtracting as double avoids integer overflow when the limits are far apart.
  const double range = double(max_) - min_;
  if (span <= 0 || range <= 0) return s;
  return s + RoundToInt(span / range * (double(value) - min_));
}

int TMySlider::ValueAtPosition(int position) const {
  const int s = cursorSize_, span = Length() - 2 * s - 1;
  if (span <= 0) return min_;
  const double range = double(max_) - min_;
  // Positions in the end margins give values outside the range; ChangeThumbValue limits them
  // later.
  return ClampToInt32(min_ + Round(range * (position - s) / span));
}

QPoint TMySlider::ThumbPoint(int Index) const {
  const int along = PositionOfValue(GetThumbValue(Index)), across = AcrossOffset();
  return orientation_ == soHorizontal ? QPoint(along, across) : QPoint(across, along);
}

// Covers the rectangle around the triangle, so a press in its empty corners picks the thumb too.
QRect TMySlider::ThumbHitRect(int Index) const {
  const QPoint p = ThumbPoint(Index);
  const int s = cursorSize_;
  if (orientation_ == soHorizontal) return QRect(p.x() - s, p.y(), 2 * s, s);
  return QRect(p.x(), p.y() - s, s, 2 * s);
}

int TMySlider::ThumbAt(QPoint p) const {
  const bool forward = scanForward;
  // Reversing the scan each time lets the user reach both of two thumbs that overlap: one press
  // finds the first, the next press the last. The flag flips even when nothing is hit.
  scanForward = !scanForward;
  const int n = ThumbCount();
  for (int k = 0; k < n; ++k) {
    const int i = forward ? k : n - 1 - k;
    if (ThumbHitRect(i).contains(p)) return i;
  }
  return -1;
}

void TMySlider::paintEvent(QPaintEvent*) {
  TPaintBuffer buffer;
  TCanvas& canvas = buffer.Begin(width(), height());
  const int s = cursorSize_, length = Length();
  const bool horizontal = orientation_ == soHorizontal;
  if (drawBar_) {
    int offset = 0;
    if (barPosition_ == bpBottomRight) offset = s + 1;
    else if (barPosition_ == bpCenter) offset = (s - BarThickness + 1) / 2;
    const TRect bar = horizontal ? Rect(s, offset, length - s, offset + BarThickness)
                                 : Rect(offset, s, offset + BarThickness, length - s);
    DrawEdge(canvas, bar, BDR_RAISEDINNER);
  }
  // With the bar at the bottom or right the thumbs point down or right towards it; otherwise they
  // point up or left.
  const bool farSide = barPosition_ == bpBottomRight;
  // Later thumbs are drawn over earlier ones where they overlap.
  for (int i = 0; i < ThumbCount(); ++i) {
    const QPoint p = ThumbPoint(i);
    const int x = p.x(), y = p.y();
    std::vector<TPoint> shape;
    if (horizontal && farSide) shape = {{x - s, y}, {x + s, y}, {x, y + s}};
    else if (horizontal) shape = {{x, y}, {x + s, y + s}, {x - s, y + s}};
    else if (farSide) shape = {{x, y - s}, {x + s, y}, {x, y + s}};
    else shape = {{x, y}, {x + s, y - s}, {x + s, y + s}};
    canvas.Pen.Color = isEnabled() ? thumbs_[i].FrameColor : clBtnShadow;
    canvas.Brush.Color = isEnabled() ? thumbs_[i].FillColor : clBtnFace;
    canvas.Brush.Style = TBrushStyle::bsSolid;
    canvas.Polygon(shape);
  }
  QPainter painter(this);
  buffer.Draw(painter);
}

void TMySlider::mousePressEvent(QMouseEvent* event) {
  if (!hasFocus()) setFocus(Qt::MouseFocusReason);
  // A press beside the thumbs stores -1, and the moves that follow are ignored. The press does not
  // change current_; that happens once the drag alters a value.
  if (event->button() == Qt::LeftButton) dragged_ = ThumbAt(event->position().toPoint());
}

// Qt's default handler would call mousePressEvent and so start a drag.
void TMySlider::mouseDoubleClickEvent(QMouseEvent*) {
  // The second press of a double click picks no thumb.
  if (!hasFocus()) setFocus(Qt::MouseFocusReason);
}

void TMySlider::mouseMoveEvent(QMouseEvent* event) {
  if (dragged_ < 0) return;
  const QPoint p = event->position().toPoint();
  pending_ = cmMouse;
  // The thumb's centre goes to the pointer itself, wherever within the thumb it was pressed.
  ChangeThumbValue(dragged_, ValueAtPosition(orientation_ == soHorizontal ? p.x() : p.y()));
}

void TMySlider::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) dragged_ = -1;
}

void TMySlider::keyPressEvent(QKeyEvent* event) {
  if (current_ < 0) {
    QWidget::keyPressEvent(event);
    return;
  }
  // 64 bits keep a step beyond the int range from overflowing before ClampToInt32 brings it back.
  int64_t value = GetThumbValue(current_);
  switch (event->key()) {
    case Qt::Key_PageUp: value += pageSize_; break;
    case Qt::Key_PageDown: value -= pageSize_; break;
    case Qt::Key_End: value = max_; break;
    case Qt::Key_Home: value = min_; break;
    // Up lowers the value and Down raises it, matching a vertical slider, where values grow
    // downwards.
    case Qt::Key_Left: case Qt::Key_Up: --value; break;
    case Qt::Key_Right: case Qt::Key_Down: ++value; break;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  // Accepted even when the thumb is already at its limit, so the key does not go on to the parent.
  event->accept();
  pending_ = cmKey;
  ChangeThumbValue(current_, ClampToInt32(value));
}
