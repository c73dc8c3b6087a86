// TSelectionControl: the live selection on the layered view.
#include "document/selection/SelectionControl.h"

#include <QApplication>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "controls/FoncUtils.h"
#include "pixel/RectUtils.h"
#include "platform/core/Clock.h"
#include "platform/core/Numbers.h"

// ---- TClockTimer ----------------------------------------------------------------

TClockTimer::TClockTimer(QObject* parent) : QObject(parent) {
  // Poll accepts a timeout that comes at most a twentieth of the interval early, so the timer has
  // to keep close time.
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &TClockTimer::Poll);
}

void TClockTimer::Start(int IntervalMs) {
  // Restarting with the same interval keeps the current due time. UpdateTimer calls this after
  // many state changes, and each would otherwise push the next tick back.
  if (active_ && IntervalMs == interval_) return;
  active_ = true;
  interval_ = std::max(1, IntervalMs);
  due_ = ClockMilliseconds() + interval_;
  timer_.start(interval_);
}

void TClockTimer::Stop() {
  active_ = false;
  timer_.stop();
}

void TClockTimer::Poll() {
  // A poll after Stop, such as a direct call, fires nothing.
  if (!active_) return;
  const int64_t now = ClockMilliseconds();
  // A timeout a little early on the real clock still counts; a fake clock
  // that did not move fires nothing.
  if (now < due_ - interval_ / 20) return;
  // Counted from now rather than from the old due time, so missed ticks are not made up: with an
  // interval of 112 and a tick due at 1000, a poll at 1300 fires once and the next is due at 1412.
  due_ = now + interval_;
  emit OnTimer();
}

// ---- Creation and state ------------------------------------------------------------

TSelectionControl::TSelectionControl(TMyImageLayered& View) : QObject(&View), View(View) {
  View.SelectionControl = this;
  connect(&timer_, &TClockTimer::OnTimer, this, [this] {
    // Exceptions must not leave a slot and pass through Qt's event loop, so a failed drawing is
    // logged and the timer goes on.
    try {
      TimerTick();
    } catch (const std::exception& e) {
      qWarning("Drawing the selection failed: %s", e.what());
    }
  });
}

TSelectionControl::~TSelectionControl() {
  timer_.Stop();
  // Another control may have registered with the view since; its registration is left alone.
  if (View.SelectionControl == this) View.SelectionControl = nullptr;
}

void TSelectionControl::SetVisible(bool Value) {
  if (Value == visible_) return;
  visible_ = Value;
  if (Value) {
    dragState_ = 0;
    // UpdateBounds may not have run since the view last zoomed or scrolled, so the screen
    // rectangle is derived again before anything is drawn.
    bounds_ = View.ImageToScreenRect(selRect_);
    // Outline, frame and the ants round the picture.
    DrawOverlay(7);
    RefreshCursor();
  } else {
    // visible_ is already false here, so a Paint call during the repair draws nothing back.
    EraseOverlay(1 | 2 | 4 | 16);
    View.RefreshCursor();
  }
  UpdateTimer();
}

void TSelectionControl::SetClientBounds(const TRect& R) {
  const TRect old = bounds_;
  bounds_ = R;
  // During a drag DragTo takes the outline off and puts it on again itself, so nothing is
  // invalidated, and listeners hear soChanging instead of soChanged.
  if (visible_ && dragState_ != 2 && old != R) {
    // The outline leaves its old place and is drawn at the new one by the
    // view's next paint.
    View.InvalidateViewRect(old);
    View.InvalidateViewRect(R);
  }
  if (dragState_ != 2) RefreshCursor();
  emit OnSelChange(dragState_ == 2 ? soChanging : soChanged);
}

void TSelectionControl::SetSelRect(const TRect& R) {
  if (R.IsEmpty()) return;
  // selRect_, in image pixels, is the master; bounds_ is its place on the screen and is derived
  // from it again after every change.
  selRect_ = R;
  SetClientBounds(View.ImageToScreenRect(R));
}

void TSelectionControl::UpdateBounds() { bounds_ = View.ImageToScreenRect(selRect_); }

void TSelectionControl::SetShape(TMyShape Value) {
  if (Value == ssLine || Value == ssLineWidth || Value == ssPolyline) Value = ssRect;
  if (Value == shape_) return;
  // The overlay filter reads shape_, so the erase runs under the old shape and the drawing below
  // under the new one. The other setters that erase keep the same order.
  if (visible_) EraseOverlay(1 | 2);
  shape_ = Value;
  emit OnSelChange(soChanged);
  if (visible_) DrawOverlay(1 | 2);
}

void TSelectionControl::CopyShapeFromView() {
  // The points go first, because SetShape draws the new outline from Manager.
  Manager.Assign(View.BandManager());
  SetShape(View.SelShape());
}

void TSelectionControl::SetShowOutline(bool Value) {
  if (Value == showOutline_) return;
  if (visible_) EraseOverlay(1 | 2 | 4);
  showOutline_ = Value;
  if (visible_) DrawOverlay(1 | 2 | 4);
  UpdateTimer();
}

void TSelectionControl::SetInverted(bool Value) {
  if (Value == inverted_) return;
  // With the outline shown, turning inversion off repairs the whole picture, where the surrounding
  // ants ran; turning it on repairs only the selection's bounds.
  if (visible_) EraseOverlay(1 | 2 | 4 | 16);
  inverted_ = Value;
  if (visible_) DrawOverlay(1 | 2 | 4);
}

void TSelectionControl::SetShowFrame(bool Value) {
  if (Value == showFrame_) return;
  if (visible_) EraseOverlay(2);
  showFrame_ = Value;
  // Erasing the frame repaints the whole bounding rectangle and so takes the outline with it; both
  // are drawn again.
  if (visible_) DrawOverlay(1 | 2);
  RefreshCursor();
}

void TSelectionControl::SetAnimate(bool Value) {
  if (Value == animate_) return;
  animate_ = Value;
  UpdateTimer();
}

void TSelectionControl::SetPassive(bool Value) {
  if (Value == passive_) return;
  passive_ = Value;
  RefreshCursor();
}

void TSelectionControl::SuspendAnimation(bool Suspend) {
  // Suspensions are counted, so nested ones must each be released before the ants run again.
  animSuspendCount_ += Suspend ? 1 : -1;
  UpdateTimer();
}

// The surface scrolls with the view (the outline moves with its pixels), and
// the layered view's BackBuffer holds no overlay: nothing to shift or redo.
void TSelectionControl::ScrollBackBuffer(int DX, int DY) {
  if (!DrawInBackBuffer) return;
  (void)DX, (void)DY;
}

void TSelectionControl::RefreshBackBuffer(bool Redraw) {
  if (!DrawInBackBuffer) return;
  (void)Redraw;
}

// ---- Drawing --------------------------------------------------------------------

int TSelectionControl::FilterOverlayFlags(int Flags) const {
  if (!showOutline_) Flags &= ~(1 | 4);
  if (!inverted_) Flags &= ~4;
  if (!showOutline_ && dragState_ != 2) Flags &= ~2;
  // The frame is dropped where it would merely repeat a rectangle's outline. Example for ssRect
  // with showFrame_ set: flags 3 become 1 with the outline shown; with it hidden they become 2
  // during a drag and 0 at rest.
  if (!(showFrame_ && ((shape_ != ssRect && shape_ != ssBitmap) || !showOutline_))) Flags &= ~2;
  return Flags;
}

TRect TSelectionControl::VisibleClip() {
  TRect i = View.GetImageRect();
  // The picture's border pixels are left to the ants that run round an inverted selection.
  if (inverted_) InflateRect(i, -1, -1);
  TRect r;
  if (!IntersectRect(r, View.ViewCanvas().ClipRect(), bounds_)) return TRect{};
  IntersectRect(r, r, i);
  return r;
}

template <class F>
void TSelectionControl::WithViewClip(const TRect& Clip, F&& Draw) {
  TCanvas& canvas = View.ViewCanvas();
  // A clip rectangle alone does not tell whether a clip was set, so this flag decides between
  // restoring and clearing it.
  const bool hadClip = canvas.HasClipRect();
  const TRect oldClip = canvas.ClipRect();
  canvas.SetClipRect(Clip);
  Draw(canvas);
  if (hadClip)
    canvas.SetClipRect(oldClip);
  else
    canvas.ClearClipRect();
}

void TSelectionControl::DrawParts(int Flags, bool InPaint) {
  const int f = FilterOverlayFlags(Flags);
  if ((f & 7) == 0) return;
  if (f & 1) Manager.SetAntsColors(AntsColor1, AntsColor2);
  // Mode 1 is the exclusive-or drawing of a drag, 3 moves the ants on for a timer tick, and 4
  // redraws them without a step.
  const int outlineMode = dragState_ == 2 ? 1 : (f & 8) ? 3 : 4;
  const TRect visible = VisibleClip();
  TRect shown{};
  if ((f & 3) && !visible.IsEmpty()) {
    WithViewClip(visible, [&](TCanvas& c) {
      if (f & 2) Manager.DrawShape(c, bounds_, 2, ssRect);
      if (f & 1) Manager.DrawShape(c, bounds_, outlineMode, shape_);
    });
    shown = visible;
  }
  if (f & 4) {
    TRect clip;
    // VisibleClip would cut these ants off, since they follow the picture's edge and not the
    // selection's bounds.
    if (IntersectRect(clip, View.ViewCanvas().ClipRect(), View.ClientRect())) {
      WithViewClip(clip, [&](TCanvas& c) { Manager.DrawShape(c, View.GetImageRect(), 4, ssRect); });
      TRect i;
      IntersectRect(i, View.GetImageRect(), clip);
      UnionRect(shown, shown, i);
    }
  }
  // Inside the view's own paint, bringing the surface to the screen is left to the view.
  if (!InPaint) View.FlushRect(shown);
}

void TSelectionControl::DrawOverlay(int Flags) { DrawParts(Flags, false); }

void TSelectionControl::Paint() {
  // The drag outline is exclusive-or: drawing it once more here would remove it and upset the
  // pairing in DragTo.
  if (!visible_ || dragState_ == 2) return;
  DrawParts(3, true);
}

void TSelectionControl::EraseOverlay(int Flags) {
  // The filter judges by the current state, so callers erase before they change a setting;
  // otherwise a part still on the surface could be filtered out and stay there.
  const int f = FilterOverlayFlags(Flags);
  if ((f & 7) == 0) return;
  TRect area;
  if (f & 4) {
    area = View.GetImageRect();
  } else {
    IntersectRect(area, bounds_, View.GetImageRect());
  }
  if (!IntersectRect(area, area, View.ClientRect())) return;
  WithViewClip(area, [&](TCanvas&) {
    emit View.OnDraw(dsStart);
    View.DrawPicture(false);
    emit View.OnDraw(dsEnd);
  });
  View.FlushRect(area);
}

// ---- Animation ------------------------------------------------------------------

void TSelectionControl::UpdateTimer() {
  const bool run = visible_ && animate_ && showOutline_ && dragState_ != 2 && animSuspendCount_ <= 0;
  if (!run) {
    timer_.Stop();
    return;
  }
  const int n = (shape_ == ssPolygon || shape_ == ssBitmap) ? Manager.PointCount() : 0;
  // Example: 5000 points give level 3, hence a dash step of 3 every 336 ms; a simple shape gets
  // level 1, a step of 2 every 112 ms.
  const int level = n > 37373 ? 5 : n > 7373 ? 4 : n > 3737 ? 3 : n > 737 ? 2 : 1;
  // Large outlines move less often, by longer steps.
  DashStep = level / 2 + 2;
  timer_.Start(level * 112);
}

void TSelectionControl::TimerTick() {
  // A tick that arrives while another is still drawing is dropped.
  if (tickGuard_) return;
  tickGuard_ = true;
  try {
    DrawOverlay(1 | 4 | 8);
  } catch (...) {
    // Without this reset one failed drawing would block every later tick.
    tickGuard_ = false;
    throw;
  }
  tickGuard_ = false;
}

// ---- Hit tests and cursor -----------------------------------------------------------

bool TSelectionControl::HitTest(TPoint P) {
  if (passive_) return false;
  // P is relative to the control, the view's test wants view coordinates.
  if (!View.PointOnVisibleImage(TPoint{P.X + bounds_.Left, P.Y + bounds_.Top})) return false;
  const TRect c = ClientRect();
  // With a frame shown the whole bounding rectangle counts, so that handles lying outside the
  // shape itself can be caught. A bitmap selection is tested by its shape even then.
  if (shape_ == ssRect || (shape_ != ssBitmap && showFrame_)) return c.Contains(P);
  return Manager.HitTest(c, P, shape_);
}

bool TSelectionControl::OwnsPoint(int X, int Y) {
  if (!visible_ || !bounds_.Contains(TPoint{X, Y})) return false;
  return HitTest(TPoint{X - bounds_.Left, Y - bounds_.Top});
}

bool TSelectionControl::HandlesShown() const {
  return AllowResize && (shape_ == ssRect ? showOutline_ : showFrame_);
}

void TSelectionControl::UpdateHitZone(int X, int Y) {
  static constexpr TCursor zoneCursors[8] = {crSizeNWSE, crSizeNS, crSizeNESW, crSizeWE,
                                             crSizeNWSE, crSizeNS, crSizeNESW, crSizeWE};
  int zone = -1;
  if (HandlesShown()) {
    const int c = HandleSize;
    // With HandleSize 4 and a width of 100, X from 0 to 4 is the left zone and 95 to 99 the right.
    // Where zones overlap in a small rectangle, top goes before bottom and, in the corners, left
    // before right.
    const bool l = X <= c, r = X >= Width() - c - 1, t = Y <= c, b = Y >= Height() - c - 1;
    if (t)
      zone = l ? 0 : r ? 2 : 1;
    else if (b)
      zone = l ? 6 : r ? 4 : 5;
    else if (r)
      zone = 3;
    else if (l)
      zone = 7;
  }
  if (zone >= 0) {
    HitZone = zone;
    cursor_ = zoneCursors[zone];
  } else if (AllowMove) {
    HitZone = 8;
    cursor_ = MoveCursor;
  } else {
    HitZone = -1;
    cursor_ = crDefault;
  }
}

void TSelectionControl::RefreshCursor() {
  if (!visible_) return;
  // The view asks the control where the pointer lies on the selection.
  View.RefreshCursor();
}

// ---- Mouse ----------------------------------------------------------------------------

TPoint TSelectionControl::MouseScreenPos() const {
  const QPoint p = InputState().CursorPos();
  return TPoint{p.x(), p.y()};
}

void TSelectionControl::ViewMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (dragState_ == 0 && !OwnsPoint(X, Y)) {
    CallMouseDown(&View, Button, Shift, X, Y);
    return;
  }
  // Reached only with a press or drag still pending; it is closed before the view gets the new
  // press.
  if (!OwnsPoint(X, Y)) {
    if (dragState_ == 2) EndDrag();
    dragState_ = 0;
    CallMouseDown(&View, Button, Shift, X, Y);
    return;
  }
  if (dragState_ == 2) EndDrag();
  const int x = X - bounds_.Left, y = Y - bounds_.Top;
  // The zone under the press itself (the selection may have moved under a
  // still pointer since the last move).
  UpdateHitZone(x, y);
  if (HitZone < 0 || Button != mbLeft || (Shift & ssDouble)) {
    dragState_ = 0;
  } else {
    // State 1 only arms the drag. It begins when the pointer really moves, so a plain click sends
    // no soStart and leaves the rectangle alone.
    dragState_ = 1;
    mouseDown_ = MouseScreenPos();
    DragStartRect = selRect_;
  }
  emit OnMouseDown(Button, Shift, x, y);
}

void TSelectionControl::ViewMouseMove(TShiftState Shift, int X, int Y) {
  if (dragState_ == 0 && !OwnsPoint(X, Y)) {
    CallMouseMove(&View, Shift, X, Y);
    return;
  }
  const int x = X - bounds_.Left, y = Y - bounds_.Top;
  // The zone stays fixed from press to release, or a drag crossing another edge would start
  // pulling that one.
  if (dragState_ == 0) UpdateHitZone(x, y);
  if (Shift & ssLeft) {
    if (dragState_ == 1) {
      if (MouseScreenPos() != mouseDown_) BeginDrag();
    } else if (dragState_ == 2) {
      DragTo(MouseScreenPos());
    }
  }
  if (ForwardMouseMove) CallMouseMove(&View, Shift, X, Y);
  View.SetCursor(cursor_);
  emit OnMouseMove(Shift, x, y);
}

void TSelectionControl::ViewMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (dragState_ == 0 && !OwnsPoint(X, Y)) {
    CallMouseUp(&View, Button, Shift, X, Y);
    return;
  }
  if (dragState_ == 2)
    EndDrag();
  else
    dragState_ = 0;
  emit OnMouseUp(Button, Shift, X - bounds_.Left, Y - bounds_.Top);
}

void TSelectionControl::ViewDblClick(int X, int Y) {
  if (OwnsPoint(X, Y))
    emit OnDblClick();
  else
    emit View.OnDblClick();
}

void TSelectionControl::BeginDrag() {
  timer_.Stop();
  // The ants must be gone before state 2 sets in, because from then on the outline is removed by
  // drawing it a second time.
  EraseOverlay(1 | 2);
  dragState_ = 2;
  DrawOverlay(1 | 2);  // exclusive-or modes now
  emit OnSelChange(soStart);
}

void TSelectionControl::EndDrag() {
  DrawOverlay(1 | 2);  // takes the exclusive-or outline off
  dragState_ = 0;
  DrawOverlay(1 | 2);
  RefreshCursor();
  UpdateTimer();
  if (selRect_ != DragStartRect) emit OnSelChange(soChanged);
  emit OnSelChange(soEnd);
}

void TSelectionControl::CancelDrag() {
  if (dragState_ != 2) return;
  DrawOverlay(1 | 2);
  selRect_ = DragStartRect;
  // Still in state 2, so this reports soChanging and invalidates nothing. A cancelled drag ends
  // with soEnd and no soChanged.
  SetClientBounds(View.ImageToScreenRect(selRect_));
  dragState_ = 0;
  DrawOverlay(1 | 2);
  UpdateTimer();
  emit OnSelChange(soEnd);
}

void TSelectionControl::DragTo(TPoint M) {
  if (HitZone < 0) return;
  shiftDown_ = IsShiftDown();
  const int z = HitZone;
  // Measured from the press and applied to DragStartRect, not to the last position, so rounding
  // does not add up over many moves.
  int dx = M.X - mouseDown_.X, dy = M.Y - mouseDown_.Y;
  // Shift keeps a move on its longer axis: (10, -3) becomes (10, 0). On a tie the vertical
  // movement stays.
  if (shiftDown_ && z == 8) {
    if (std::abs(dy) < std::abs(dx))
      dy = 0;
    else
      dx = 0;
  }
  const bool top = z <= 2, bottom = z >= 4 && z <= 6, left = z == 0 || z == 6 || z == 7,
             right = z >= 2 && z <= 4;
  TRect R = View.ImageToScreenRect(DragStartRect);
  if (z == 8) {
    OffsetRect(R, dx, dy);
  } else {
    if (top) R.Top += dy;
    if (bottom) R.Bottom += dy;
    if (left) R.Left += dx;
    if (right) R.Right += dx;
    // The minimum is in screen pixels and grows with the zoom: at 3.5 it is at least 4, so the
    // rectangle does not shrink below an image pixel.
    const int m = std::max(View.MinSelectSize, int(std::ceil(View.Zoom())));
    EnforceMinRectSize(R, m, m, right, bottom);
  }
  R = View.ScreenToImageRect(R);
  // The size cannot drift through rounding on the edges that do not move.
  const int w = selRect_.Width(), h = selRect_.Height();
  if (z == 1 || z == 5 || z == 8) R.Right = R.Left + w;
  if (z == 3 || z == 7 || z == 8) R.Bottom = R.Top + h;
  const double s = View.GridStep();
  if (View.GridAlign && s > 0) {
    // Cuts down to a grid multiple: with a step of 8, 21 becomes 16. The step may be fractional,
    // hence the doubles.
    const auto snap = [s](int32_t& v) { v = TruncToInt(double(Trunc(v / s)) * s); };
    if (z == 8) {
      snap(R.Left);
      snap(R.Top);
      R.Right = R.Left + w;
      R.Bottom = R.Top + h;
    } else {
      if (top) snap(R.Top);
      if (bottom) snap(R.Bottom);
      if (left) snap(R.Left);
      if (right) snap(R.Right);
    }
  }
  // Runs after the grid, so the ratio wins where both apply and may move an edge off the grid. A
  // start height of 0 has no ratio.
  if (z != 8 && KeepRatio != shiftDown_ && DragStartRect.Height() != 0) {
    const double r = double(DragStartRect.Width()) / double(DragStartRect.Height());
    if (z == 1 || z == 5)
      R = ApplyAspectRatio(R, true, r);
    else if (z == 3 || z == 7)
      R = ApplyAspectRatio(R, false, r);
    else
      R = AspectRectFromDrag(R, z == 2 || z == 4, z == 4 || z == 6, r);
  }
  if (R == selRect_) return;
  DrawOverlay(1 | 2);  // off at the old place
  selRect_ = R;
  // Listeners get soChanging between the two drawings, while the surface carries no drag outline.
  SetClientBounds(View.ImageToScreenRect(R));
  DrawOverlay(1 | 2);
}

// ---- Keys and commands -------------------------------------------------------------------

void TSelectionControl::KeyDown(int& Key, TShiftState Shift) {
  const bool shift = (Shift & ssShift) != 0;
  if (shift != shiftDown_) {
    shiftDown_ = shift;
    // Shift alters the axis lock and the ratio, so the drag is worked out again at once, without
    // waiting for the mouse.
    if (dragState_ == 2) DragTo(MouseScreenPos());
  }
  if (Key == Qt::Key_Escape && dragState_ == 2) {
    CancelDrag();
    return;
  }
  int dx, dy;
  if (!ArrowKeyStep(Key, dx, dy)) return;
  const int step = (shift || IsCapsLockOn()) ? 8 : 1;
  if (AllowResize && (Shift & ssAlt))
    ResizeBy(dx * step, dy * step);
  else
    MoveBy(dx * step, dy * step);
}

void TSelectionControl::KeyUp(int& Key, TShiftState Shift) {
  (void)Key;
  const bool shift = (Shift & ssShift) != 0;
  if (shift == shiftDown_) return;
  shiftDown_ = shift;
  if (dragState_ == 2) DragTo(MouseScreenPos());
}

void TSelectionControl::MoveBy(int DX, int DY) {
  if (dragState_ == 2 || !AllowMove || (DX == 0 && DY == 0)) return;
  TRect r = selRect_;
  OffsetRect(r, DX, DY);
  SetSelRect(r);
  DragStartRect = selRect_;
}

void TSelectionControl::ResizeBy(int DW, int DH) {
  if (dragState_ == 2 || !AllowResize) return;
  TRect r = selRect_;
  // The top-left corner stays. A step that would empty the rectangle is ignored by SetSelRect, so
  // a width of 1 cannot shrink further.
  r.Right += DW;
  r.Bottom += DH;
  SetSelRect(r);
  DragStartRect = selRect_;
}

void TSelectionControl::FlipRotate(int Code) {
  if (visible_) EraseOverlay(1 | 2);
  // Indexed by the distance from ssTriangle1, so the four triangle values must stay consecutive.
  // The clockwise and anticlockwise tables undo each other, and two quarter turns equal the half
  // turn.
  static constexpr TMyShape flipV[4] = {ssTriangle3, ssTriangle2, ssTriangle1, ssTriangle4};
  static constexpr TMyShape flipH[4] = {ssTriangle1, ssTriangle4, ssTriangle3, ssTriangle2};
  static constexpr TMyShape turnCw[4] = {ssTriangle2, ssTriangle3, ssTriangle4, ssTriangle1};
  static constexpr TMyShape turnAcw[4] = {ssTriangle4, ssTriangle1, ssTriangle2, ssTriangle3};
  static constexpr TMyShape half[4] = {ssTriangle3, ssTriangle4, ssTriangle1, ssTriangle2};
  if (shape_ >= ssTriangle1 && shape_ <= ssTriangle4) {
    const int i = shape_ - ssTriangle1;
    switch (Code) {
      case 0: shape_ = flipV[i]; break;
      case 1: shape_ = flipH[i]; break;
      case 2: shape_ = turnCw[i]; break;
      case 3: shape_ = turnAcw[i]; break;
      case 4: shape_ = half[i]; break;
      default: break;
    }
  }
  if (shape_ == ssPolygon || shape_ == ssBitmap) Manager.FlipRotate(Code);
  if (Code == 2 || Code == 3) {
    const TRect r = selRect_;
    // A quarter turn swaps the sides about the top-left corner: (10, 10, 40, 30) becomes (10, 10,
    // 30, 40). SetSelRect sends the change event itself, hence the separate one in the other
    // branch.
    SetSelRect(TRect{r.Left, r.Top, r.Left + r.Height(), r.Top + r.Width()});
  } else {
    emit OnSelChange(soChanged);
  }
  if (visible_) DrawOverlay(1 | 2);
}
