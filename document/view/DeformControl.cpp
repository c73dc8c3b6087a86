// The overlay base and the distortion frame.
#include "document/view/DeformControl.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "controls/FoncUtils.h"
#include "document/selection/selection.h"
#include "pixel/RectUtils.h"

// ---- TOverlayControl ----------------------------------------------------------

TOverlayControl::TOverlayControl(TMyCustomImage& AView) : QObject(&AView), BaseView(AView) {
  bounds_ = BaseView.GetImageRect();
  BaseView.viewport()->installEventFilter(this);
  connect(&BaseView, &TMyCustomImage::OnPaint, this, [this](TCanvas&) { PaintFromView(); });
  // The view is a parent: by the time it deletes its children it is no
  // longer a view.
  connect(&BaseView, &QObject::destroyed, this, [this] { viewGone_ = true; });
}

TOverlayControl::~TOverlayControl() {
  if (viewGone_) return;
  BaseView.viewport()->removeEventFilter(this);
  // The screen cursor goes back to the view's at once.
  if (mouseOver_ && visible_) {
    BaseView.RefreshCursor();
    if (!QApplication::overrideCursor()) SetCursorNow(BaseView.Cursor());
  }
}

void TOverlayControl::SetVisible(bool Value) {
  if (Value == visible_) return;
  // With ResetOnVisibility a drag under way does not survive the overlay being switched on or off.
  if (ResetOnVisibility) DropGrab();
  if (!Value && shown_) {
    // Taken off even while drawing is suspended: nothing may stay behind.
    PlaceOverPicture();
    DrawOps(drawn_, false);
    drawn_.clear();
    shown_ = false;
  }
  // Set before Redraw, which does nothing for an invisible overlay.
  visible_ = Value;
  if (visible_) {
    PlaceOverPicture();
    Redraw();
  } else {
    BaseView.RefreshCursor();
  }
}

// Scrolling and zooming move the picture, so bounds_ is read again before it is used for drawing
// or for mouse events. Control coordinates count from its top left corner: with Left at 40, x = 5
// is 45 on the view.
void TOverlayControl::PlaceOverPicture() { bounds_ = BaseView.GetImageRect(); }

TPoint TOverlayControl::ControlToPicture(TPoint P) {
  return BaseView.ScreenToImagePoint(TPoint{P.X + bounds_.Left, P.Y + bounds_.Top});
}

TPoint TOverlayControl::PictureToControl(TPoint P) {
  const TPoint c = BaseView.ImageToScreenPoint(P);
  return TPoint{c.X - bounds_.Left, c.Y - bounds_.Top};
}

// Takes control coordinates, hence the test against a rectangle starting at 0, 0.
void TOverlayControl::NoteMouse(int X, int Y) {
  lastMouse_ = TPoint{X, Y};
  mouseOver_ = TRect{0, 0, bounds_.Width(), bounds_.Height()}.Contains(lastMouse_);
}

void TOverlayControl::ApplyCursor(TCursor Value) {
  // Remembered even when it is not shown now, as eventFilter applies it again after the view has
  // handled a move.
  cursor_ = Value;
  if (!visible_ || !mouseOver_) return;
  BaseView.SetCursor(Value);
  if (!QApplication::overrideCursor()) SetCursorNow(Value);
}

// Draws by exclusive or, so the same operations given a second time take the drawing off. The
// canvas pen, brush and clip are put back afterwards, as the view may be in the middle of its own
// painting.
void TOverlayControl::DrawOps(const TOverlayOps& Ops, bool InPaint) {
  if (Ops.empty()) return;
  TCanvas& canvas = BaseView.ViewCanvas();
  const bool hadClip = canvas.HasClipRect();
  const TRect oldClip = canvas.ClipRect();
  TRect area = BaseView.GetVisibleImageRect();
  // A paint has renewed the picture inside its clip only. Drawing beyond it would remove the
  // overlay where it still stands.
  if (InPaint && hadClip) IntersectRect(area, area, oldClip);
  if (area.IsEmpty()) return;
  const TPen oldPen = canvas.Pen;
  const TBrush oldBrush = canvas.Brush;
  canvas.SetClipRect(area);
  canvas.Pen.Mode = TPenMode::pmXor;
  canvas.Pen.Color = OverlayXorColor;
  canvas.Pen.Width = 1;
  canvas.Brush.Style = TBrushStyle::bsClear;
  const int ox = bounds_.Left, oy = bounds_.Top;
  for (const TOverlayOp& op : Ops) {
    const TPoint a{op.P[0].X + ox, op.P[0].Y + oy};
    canvas.Pen.Style = op.Kind == TOverlayOp::okDotLine ? TPenStyle::psDot : TPenStyle::psSolid;
    switch (op.Kind) {
      case TOverlayOp::okSquare:
        // The right and bottom edges are exclusive, so this covers 3 pixels on either side of the
        // point, 7 x 7 in all.
        canvas.Rectangle(a.X - 3, a.Y - 3, a.X + 4, a.Y + 4);
        break;
      case TOverlayOp::okCircle:
        canvas.Ellipse(a.X - 3, a.Y - 3, a.X + 4, a.Y + 4);
        break;
      case TOverlayOp::okLine:
      case TOverlayOp::okDotLine:
        canvas.MoveTo(a.X, a.Y);
        canvas.LineTo(op.P[1].X + ox, op.P[1].Y + oy);
        break;
      case TOverlayOp::okBezier: {
        std::vector<TPoint> pts(4);
        for (int k = 0; k < 4; ++k) pts[k] = TPoint{op.P[k].X + ox, op.P[k].Y + oy};
        canvas.PolyBezier(pts);
        break;
      }
    }
  }
  canvas.Pen = oldPen;
  canvas.Brush = oldBrush;
  if (hadClip)
    canvas.SetClipRect(oldClip);
  else
    canvas.ClearClipRect();
  if (InPaint) return;
  // Only the box of what was drawn is shown again (Bezier curves lie in the
  // hull of their points; squares and circles reach 3 pixels round theirs).
  int64_t l = INT64_MAX, t = INT64_MAX, r = INT64_MIN, b = INT64_MIN;
  for (const TOverlayOp& op : Ops) {
    // Points a kind does not use must stay out of the box, or they would stretch it.
    const int used = op.Kind == TOverlayOp::okBezier ? 4 : op.Kind == TOverlayOp::okLine || op.Kind == TOverlayOp::okDotLine ? 2 : 1;
    for (int k = 0; k < used; ++k) {
      l = std::min<int64_t>(l, op.P[k].X);
      t = std::min<int64_t>(t, op.P[k].Y);
      r = std::max<int64_t>(r, op.P[k].X);
      b = std::max<int64_t>(b, op.P[k].Y);
    }
  }
  auto clampInt = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
  // One pixel more than the squares reach, with exclusive right and bottom edges. A point at x =
  // 10 with the picture at 40 gives 46 to 55, round a square covering 47 to 53.
  TRect box{clampInt(l + ox - 4), clampInt(t + oy - 4), clampInt(r + ox + 5), clampInt(b + oy + 5)};
  if (IntersectRect(box, box, area)) BaseView.FlushRect(box);
}

// Does nothing while drawing is suspended; drawn_ then still describes what is on the view.
void TOverlayControl::EraseOverlay() {
  if (!shown_ || !visible_ || !DrawingAllowed()) return;
  PlaceOverPicture();
  DrawOps(drawn_, false);
  drawn_.clear();
  shown_ = false;
}

namespace {

// A strict order by kind, then by the points in turn. The points a kind does not use are compared
// too, so equal operations must have equal values there as well.
bool OpLess(const TOverlayOp& A, const TOverlayOp& B) {
  if (A.Kind != B.Kind) return A.Kind < B.Kind;
  for (size_t k = 0; k < A.P.size(); ++k) {
    if (A.P[k].X != B.P[k].X) return A.P[k].X < B.P[k].X;
    if (A.P[k].Y != B.P[k].Y) return A.P[k].Y < B.P[k].Y;
  }
  return false;
}

}  // namespace

void TOverlayControl::Redraw() {
  if (!visible_ || !DrawingAllowed()) return;
  PlaceOverPicture();
  TOverlayOps ops;
  BuildOverlay(ops);
  // Operations are relative to the picture's corner, so they can be compared after a scroll but
  // not after a change of size.
  if (shown_ && bounds_.Width() == drawnSize_.cx && bounds_.Height() == drawnSize_.cy) {
    // Each operation is one drawing call, so the xor of the old drawing and
    // the new one is that of the operations found in only one of them: the
    // parts that did not change are left alone (a drag step of a long path
    // redraws a few segments).
    TOverlayOps before = drawn_, after = ops, changed;
    // The set difference needs both lists sorted by the same order. Copies are sorted, so ops
    // keeps the order it was built in.
    std::sort(before.begin(), before.end(), OpLess);
    std::sort(after.begin(), after.end(), OpLess);
    // Repeated operations come out right too: two in the old list and one in the new leave one to
    // draw, just as the xor requires. For the distortion frame, moving one free corner touches 3
    // squares and 2 lines of its 12 operations.
    std::set_symmetric_difference(before.begin(), before.end(), after.begin(), after.end(),
                                  std::back_inserter(changed), OpLess);
    DrawOps(changed, false);
  } else {
    EraseOverlay();
    DrawOps(ops, false);
  }
  // drawn_ must match what is on the view exactly, since erasing means drawing it again.
  drawn_ = std::move(ops);
  drawnSize_ = TSize{bounds_.Width(), bounds_.Height()};
  shown_ = true;
}

// Draws drawn_ again and does not build afresh at an unchanged size: outside the clip the old
// lines are still on the view, and new ones might not meet them.
void TOverlayControl::Paint() {
  if (!visible_) return;
  PlaceOverPicture();
  const TSize size{bounds_.Width(), bounds_.Height()};
  if (!shown_ || size.cx != drawnSize_.cx || size.cy != drawnSize_.cy) {
    // A new zoom: the whole picture is drawn again, so is the overlay.
    if (!DrawingAllowed()) return;
    drawn_.clear();
    BuildOverlay(drawn_);
    drawnSize_ = size;
    shown_ = true;
  }
  DrawOps(drawn_, true);
}

void TOverlayControl::PaintFromView() {
  // This runs as a slot of the view's signal, and Qt does not support exceptions passing through
  // its signal delivery.
  try {
    Paint();
  } catch (const std::exception& e) {
    qWarning("%s", e.what());
  }
}

// Returning false lets the event go on to the view, true keeps it here. The view then hears of a
// press or move only through the two pass-on calls below.
bool TOverlayControl::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched != BaseView.viewport() || !visible_) return false;
  const QEvent::Type type = Event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
      type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
    return false;
  auto* me = static_cast<QMouseEvent*>(Event);
  const QPoint p = me->position().toPoint();
  PlaceOverPicture();
  const bool over = bounds_.Contains(TPoint{p.x(), p.y()});
  mouseOver_ = over;
  // During a drag the overlay goes on receiving events outside the picture, so that the release
  // isn't missed.
  if (!over && !Grabbing()) return false;
  const int x = p.x() - bounds_.Left, y = p.y() - bounds_.Top;
  const TShiftState shift = ShiftStateOf(*me);
  const TMouseButton button = me->button() == Qt::RightButton    ? mbRight
                              : me->button() == Qt::MiddleButton ? mbMiddle
                                                                 : mbLeft;
  // No exception leaves an input handler.
  try {
    switch (type) {
      case QEvent::MouseButtonPress:
        MouseDown(button, shift, x, y);
        // The view gets its own client coordinates, not those relative to the picture.
        if (PassPressToView()) CallMouseDown(&BaseView, button, shift, p.x(), p.y());
        break;
      case QEvent::MouseButtonDblClick:
        DblClick(x, y);
        break;
      case QEvent::MouseMove:
        MouseMove(shift, x, y);
        if (PassMoveToView()) {
          CallMouseMove(&BaseView, shift, p.x(), p.y());
          // The view may have set a cursor of its own while handling the move, so the overlay's is
          // put back.
          ApplyCursor(cursor_);
        }
        break;
      default:
        MouseUp(button, shift, x, y);
        break;
    }
  } catch (const std::exception& e) {
    qWarning("%s", e.what());
  }
  return true;
}

// ---- TDeformControl -------------------------------------------------------------

TDeformControl::TDeformControl(TMyCustomImage& AView) : TOverlayControl(AView), View(AView) {}

TDeformControl::~TDeformControl() = default;

void TDeformControl::UpdateBounds() {
  PlaceOverPicture();
  UpdateCursor();
}

// Points 0 to 3 are the corners, clockwise from the top left in an upright frame; 4 to 7 are the
// middles of the top, right, bottom and left sides. The sum is taken in 64 bits so that far
// corners can't overflow; 10 and 21 give 15.
void TDeformControl::DeriveMidpoints() {
  for (int k = 0; k < 4; ++k) {
    const TPoint& a = Points[k];
    const TPoint& b = Points[(k + 1) % 4];
    Points[4 + k] = TPoint{int32_t((int64_t(a.X) + b.X) / 2), int32_t((int64_t(a.Y) + b.Y) / 2)};
  }
}

void TDeformControl::SetRect(const TRect& Rect, bool StoreRatio) {
  Points[0] = TPoint{Rect.Left, Rect.Top};
  Points[1] = TPoint{Rect.Right, Rect.Top};
  Points[2] = TPoint{Rect.Right, Rect.Bottom};
  Points[3] = TPoint{Rect.Left, Rect.Bottom};
  // Ratio is width over height, 2 for 200 x 100, and 1 for a frame without height. Drags pass
  // false, so the ratio they are held to does not drift with their own rounding.
  if (StoreRatio) {
    const double h = std::abs(double(Rect.Bottom) - Rect.Top);
    Ratio = h == 0 ? 1.0 : std::abs(double(Rect.Right) - Rect.Left) / h;
  }
  DeriveMidpoints();
  UpdateCursor();
}

// Free corners may lie in any order, so the box is found from all four.
TRect TDeformControl::GetBounds() const {
  TRect r{Points[0].X, Points[0].Y, Points[0].X, Points[0].Y};
  for (int k = 1; k < 4; ++k) {
    r.Left = std::min(r.Left, Points[k].X);
    r.Top = std::min(r.Top, Points[k].Y);
    r.Right = std::max(r.Right, Points[k].X);
    r.Bottom = std::max(r.Bottom, Points[k].Y);
  }
  return r;
}

void TDeformControl::GetCorners(TPoint& TopLeft, TPoint& TopRight, TPoint& BottomRight,
                                TPoint& BottomLeft) const {
  TopLeft = Points[0];
  TopRight = Points[1];
  BottomRight = Points[2];
  BottomLeft = Points[3];
}

// The reach of 7 pixels is measured on the view, so handles are as easy to hit at any zoom. Where
// several overlap the lowest index wins, which puts corners before side middles. Returns -1 for
// none.
int TDeformControl::HandleAt(int X, int Y) {
  for (int k = 0; k < 8; ++k) {
    const TPoint c = PictureToControl(Points[k]);
    if (std::abs(int64_t(c.X) - X) <= 7 && std::abs(int64_t(c.Y) - Y) <= 7) return k;
  }
  return -1;
}

bool TDeformControl::IsInside(TPoint P) const {
  if (FreeMode) {
    try {
      return PointInPolygon(P, std::span<const TPoint>(Points.data(), 4));
    } catch (...) {
      return true;  // a failed test counts as inside
    }
  }
  return GetBounds().Contains(P);
}

void TDeformControl::UpdateCursor() {
  if (!MouseOver()) return;
  const TPoint m = LastMouse();
  TCursor c = crDefault;
  // Handles come before the inside, the same order in which MouseDown picks what to grab.
  if (HandleAt(m.X, m.Y) >= 0)
    c = HandleCursor;
  else if (IsInside(ControlToPicture(m)))
    c = InsideCursor;
  ApplyCursor(c);
}

void TDeformControl::BuildOverlay(TOverlayOps& Ops) {
  std::array<TPoint, 8> c;
  for (int k = 0; k < 8; ++k) c[k] = PictureToControl(Points[k]);
  for (const TPoint& p : c) Ops.push_back(MakeOverlayOp(TOverlayOp::okSquare, p));
  // The right and bottom sides lie inside an exclusive rectangle.
  const TPoint f[5] = {c[0], {c[1].X - 1, c[1].Y}, {c[2].X - 1, c[2].Y - 1}, {c[3].X, c[3].Y - 1}, c[0]};
  for (int k = 0; k < 4; ++k) Ops.push_back(MakeOverlayOp(TOverlayOp::okLine, f[k], f[k + 1]));
}

void TDeformControl::EndDrag() {
  // Read before Grabbed is cleared, as it depends on it. OnChange(3) is emitted just when the
  // grabbed point ended elsewhere than it began, and before the OnChange(2) that closes the drag
  // either way.
  const int g = GrabbedPoint();
  const bool moved = Points[g] != SavedPoints[g];
  Grabbed = -1;
  UpdateCursor();
  if (moved) emit OnChange(3);
  emit OnChange(2);
}

void TDeformControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  NoteMouse(X, Y);
  // A press during a drag, such as one of another button, first ends that drag.
  if (IsDragging()) EndDrag();
  if (Button != mbLeft || (Shift & ssDouble)) return;
  const TPoint pic = ControlToPicture(TPoint{X, Y});
  int g = HandleAt(X, Y);
  // -2 stands for the whole frame, 0 to 7 for a handle, and -1 for nothing grabbed.
  if (g < 0 && IsInside(pic)) g = -2;
  if (g == -1) return;
  Grabbed = g;
  ShiftDown = (Shift & ssShift) != 0;
  PressPoint = pic;
  // Drag steps are reckoned from these points, and Escape goes back to them.
  SavedPoints = Points;
  emit OnChange(0);
}

void TDeformControl::MouseMove(TShiftState Shift, int X, int Y) {
  NoteMouse(X, Y);
  if (!IsDragging()) {
    UpdateCursor();
    return;
  }
  ShiftDown = (Shift & ssShift) != 0;
  DragTo(X, Y, true);
}

void TDeformControl::MouseUp(TMouseButton, TShiftState, int, int) {
  if (IsDragging()) EndDrag();
}

void TDeformControl::DblClick(int X, int Y) {
  if (IsInside(ControlToPicture(TPoint{X, Y}))) emit OnDblClick();
}

void TDeformControl::DragTo(int X, int Y, bool CheckNoChange) {
  if (!IsDragging()) return;
  const TPoint pic = ControlToPicture(TPoint{X, Y});
  // Measured from the press and not from the previous step, so rounding doesn't add up and
  // returning the mouse to the start restores the grabbed points.
  TPoint d{pic.X - PressPoint.X, pic.Y - PressPoint.Y};
  const int g = GrabbedPoint();
  // A move within the same picture pixel changes nothing. KeyDown and KeyUp pass false, because
  // there the mouse has stayed put but Shift has changed the result.
  if (CheckNoChange && Points[g] == TPoint{SavedPoints[g].X + d.X, SavedPoints[g].Y + d.Y}) return;
  auto moved = [&](int k, TPoint by) {
    return TPoint{SavedPoints[k].X + by.X, SavedPoints[k].Y + by.Y};
  };
  if (Grabbed == -2) {
    // The side middles are moved along with the corners, so they need not be derived again.
    for (int k = 0; k < 8; ++k) Points[k] = moved(k, d);
  } else if (FreeMode) {
    if (Grabbed < 4) {
      Points[Grabbed] = moved(Grabbed, d);
    } else {
      // A side in free mode takes both its corners along: handle 5 moves corners 1 and 2.
      const int k = Grabbed - 4;
      Points[k] = moved(k, d);
      Points[(k + 1) % 4] = moved((k + 1) % 4, d);
    }
    DeriveMidpoints();
  } else {
    int c = Grabbed;
    if (Grabbed >= 4) {
      c = Grabbed - 4;  // 4 acts on corner 0, 5 on 1, 6 on 2, 7 on 3
      // A side handle moves across its side only. Handle 5 drags corner 1 with d.Y at 0, so the
      // right edge moves and the top one stays.
      if (Grabbed == 4 || Grabbed == 6)
        d.X = 0;
      else
        d.Y = 0;
    }
    const TPoint p = moved(c, d);
    const TPoint o = Points[(c + 2) % 4];
    TRect r = RectFromCorners(p.X, p.Y, o.X, o.Y);
    // Shift reverses the setting: it holds the ratio when KeepRatio is off and frees it when
    // KeepRatio is on.
    if (KeepRatio != ShiftDown) {
      if (Grabbed < 4)
        r = AspectRectFromDrag(r, c == 1 || c == 2, c == 2 || c == 3, Ratio);
      else
        r = ApplyAspectRatio(r, Grabbed == 4 || Grabbed == 6, Ratio);
    }
    SetRect(r, false);
  }
  Redraw();
  emit OnChange(1);
}

void TDeformControl::KeyDown(int Key, TShiftState Shift) {
  const bool shift = (Shift & ssShift) != 0;
  const bool changed = shift != ShiftDown;
  ShiftDown = shift;
  // Pressing Shift during a drag takes effect at once, without waiting for the mouse to move.
  if (changed && IsDragging()) DragTo(LastMouse().X, LastMouse().Y, false);
  if (Key == Qt::Key_Escape) {
    if (!IsDragging()) return;
    // The old points are shown and announced with OnChange(1) while the drag still counts as
    // running. The drag then closes with OnChange(2) alone, without the 3 that reports a changed
    // frame.
    Points = SavedPoints;
    Redraw();
    emit OnChange(1);
    Grabbed = -1;
    UpdateCursor();
    emit OnChange(2);
    return;
  }
  if (IsDragging()) return;
  int dx = 0, dy = 0;
  const int step = shift ? 8 : 1;
  switch (Key) {
    case Qt::Key_Left: dx = -step; break;
    case Qt::Key_Up: dy = -step; break;
    case Qt::Key_Right: dx = step; break;
    case Qt::Key_Down: dy = step; break;
    default: return;
  }
  SavedPoints = Points;
  // Moving all eight points keeps the side middles right. An arrow key moves the frame by one
  // picture pixel, or by 8 with Shift, and is reported by OnChange(3) without the 0 and 2 of a
  // drag.
  for (TPoint& p : Points) p = TPoint{p.X + dx, p.Y + dy};
  Redraw();
  UpdateCursor();
  emit OnChange(3);
}

// The counterpart of KeyDown: letting go of Shift during a drag works the frame out again from the
// last mouse position.
void TDeformControl::KeyUp(int, TShiftState Shift) {
  const bool shift = (Shift & ssShift) != 0;
  const bool changed = shift != ShiftDown;
  ShiftDown = shift;
  if (changed && IsDragging()) DragTo(LastMouse().X, LastMouse().Y, false);
}
