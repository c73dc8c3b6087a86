// TMyImage: the rubber band. Shapes are dragged corner to corner, lines end
// to end, lassos drawn free-hand and polygons placed click by click; while
// the mouse moves the band is drawn by exclusive or on the view, so drawing
// it again takes it off. It also hands the input over the live selection to
// the selection control and lets the control draw after each picture
// drawing.
#include <QApplication>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "document/selection/SelectionControl.h"
#include "document/view/MyGraphic.h"
#include "pixel/RectUtils.h"
#include "platform/core/Numbers.h"

// Collects mouse input into a rectangle, a line or a point path and reports it through
// OnSelection: soStart, soChanging as it grows, then soEnd or soNoValid. mouseState_ steers it: 0
// idle, 1 pressed but not yet moved, 2 band being drawn. The band is on the surface only as
// exclusive-or drawing, so the old outline is drawn again with the old bandRect_, endPoint_ and
// ScreenLineWidth before these change. Ending or cancelling repaints the area from the picture
// instead.
int LineWidth = 1;

namespace {

bool IsPoint(const TRect& R) { return R.Left == R.Right && R.Top == R.Bottom; }

// The end (X, Y) of a line from (X0, Y0) held horizontal, vertical or at 45
// degrees, whichever the drag is nearest to.
void ConstrainLine(int X0, int Y0, int& X, int& Y) {
  const int dx = X - X0, dy = Y - Y0;
  const int w = std::abs(dx), h = std::abs(dy);
  // A level drag gives 0 instead of dividing by zero, and then takes the horizontal branch below.
  const double f = h == 0 ? 0.0 : double(w) / double(h);
  if (f <= 0.77 || f >= 1.33) {
    if (h < w)
      Y = Y0;
    else
      X = X0;
  } else {
    // A drag of 100 by 90 has the ratio 1.11 and ends at 90 by 90; one of 100 by 50 has the ratio
    // 2 and becomes horizontal.
    const int m = std::min(w, h);
    X = X0 + (dx < 0 ? -m : m);
    Y = Y0 + (dy < 0 ? -m : m);
  }
}

TRect SegmentBox(TPoint A, TPoint B) {
  TRect r = RectFromCorners(A.X, A.Y, B.X, B.Y);
  // The extra pixel on each side covers the line's own pixels even when it is exactly horizontal
  // or vertical.
  InflateRect(r, 1, 1);
  return r;
}

}  // namespace

TMyImage::TMyImage(QWidget* parent) : TMyCustomImage(parent) {}

TMyImage::~TMyImage() { delete SelectionControl; }

void TMyImage::SetSelShape(TMyShape Value) {
  // A new shape during a drag would make the next exclusive-or pass draw another outline than the
  // one on the view.
  if (IsDragging() || Value == selShape_ || Value == ssLine || Value == ssLineWidth) return;
  selShape_ = Value;
}

void TMyImage::SetLineShape(TMyShape Value) {
  if (IsDragging() || Value == lineShape_ || (Value != ssLine && Value != ssLineWidth)) return;
  lineShape_ = Value;
}

bool TMyImage::SelectionShown() const { return SelectionControl && SelectionControl->Visible(); }

void TMyImage::ClampPointToImage(TPoint& P) {
  TPoint p = ScreenToImagePoint(P);
  // The inner max keeps the upper bound from falling below 0 for an empty picture, which
  // std::clamp does not allow.
  p.X = std::clamp(p.X, 0, std::max(0, Picture().Width() - 1));
  p.Y = std::clamp(p.Y, 0, std::max(0, Picture().Height() - 1));
  P = ImageToScreenPoint(p);
}

// Right and bottom are exclusive, hence the + 1: 5,5,5,5 extended by the point 9,3 becomes
// 5,3,10,5.
void TMyImage::ExtendRectByPoint(TRect& R, TPoint P) {
  R.Left = std::min(R.Left, P.X);
  R.Top = std::min(R.Top, P.Y);
  R.Right = std::max(R.Right, P.X + 1);
  R.Bottom = std::max(R.Bottom, P.Y + 1);
}

void TMyImage::ClipViewCanvasToImage() {
  TRect i = GetImageRect();
  // The ants of an inverted selection run on the picture's border pixels.
  if (SelectionShown() && SelectionControl->Inverted()) InflateRect(i, -1, -1);
  ClipCanvasToRect(ViewCanvas(), i);
}

template <class F>
void TMyImage::XorOnView(const TRect& Area, F&& Draw) {
  // Area must cover everything Draw touches, as only Area is scheduled for the blit. The old clip
  // is put back because this also runs in the middle of a painting pass that has its own clip.
  TCanvas& canvas = ViewCanvas();
  const bool hadClip = canvas.HasClipRect();
  const TRect oldClip = canvas.ClipRect();
  ClipViewCanvasToImage();
  Draw(canvas);
  if (hadClip)
    canvas.SetClipRect(oldClip);
  else
    canvas.ClearClipRect();
  TRect r;
  if (IntersectRect(r, Area, ClientRect())) FlushRect(r);
}

// ---- Painting hooks -----------------------------------------------------------

void TMyImage::PaintAll() {
  // The control's exclusive-or outline must stay on what the screen shows
  // while it is dragged.
  if (SelectionControl && SelectionControl->IsDragging()) return;
  TMyCustomImage::PaintAll();
}

void TMyImage::DrawWithEvents(bool DrawBackground) {
  TMyCustomImage::DrawWithEvents(DrawBackground);
  // The picture drawing has wiped the band within the clip, so here the exclusive or puts it back
  // instead of taking it off.
  if (IsDragging()) RedrawBand();
  if (SelectionShown()) {
    if (SelectionControl->Inverted()) SelectionControl->DrawOverlay(4);
    SelectionControl->Paint();
  }
}

void TMyImage::Scrolled(int DX, int DY) {
  if (IsDragging() && IsPolygonClicks()) {
    // The path stays on the picture.
    OffsetRect(bandRect_, -DX, -DY);
    // These are client pixels: when the scroll position grows by 10, an x of 50 becomes 40. Start,
    // points, end point and rectangle must shift together, or the next erasing pass would miss the
    // drawn lines.
    x0_ -= DX;
    y0_ -= DY;
    band_.OffsetLivePoints(-DX, -DY);
    endPoint_.X -= DX;
    endPoint_.Y -= DY;
  }
  TMyCustomImage::Scrolled(DX, DY);
}

void TMyImage::UpdateCursorAt(int X, int Y) {
  if (!SelectionCursorAt(X, Y)) TMyCustomImage::UpdateCursorAt(X, Y);
}

bool TMyImage::SelectionCursorAt(int X, int Y) {
  TSelectionControl* c = SelectionControl;
  if (!c || !c->Visible()) return false;
  // During a drag of the control its cursor holds wherever the pointer is. Otherwise the hit zone
  // is updated first, in the control's own coordinates, before its cursor is read.
  if (c->DragState() == 0) {
    if (!c->OwnsPoint(X, Y)) return false;
    c->UpdateHitZone(X - c->Left(), Y - c->Top());
  }
  SetCursor(c->Cursor());
  return true;
}

// ---- Input routing ------------------------------------------------------------

void TMyImage::DispatchMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // Once a press or band has begun in the view, it keeps the input even if a selection becomes
  // visible meanwhile; the move, release and double-click routes use the same test.
  if (SelectionShown() && mouseState_ == 0)
    SelectionControl->ViewMouseDown(Button, Shift, X, Y);
  else
    MouseDown(Button, Shift, X, Y);
}

void TMyImage::DispatchMouseMove(TShiftState Shift, int X, int Y) {
  if (SelectionShown() && mouseState_ == 0)
    SelectionControl->ViewMouseMove(Shift, X, Y);
  else
    MouseMove(Shift, X, Y);
}

void TMyImage::DispatchMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (SelectionShown() && mouseState_ == 0)
    SelectionControl->ViewMouseUp(Button, Shift, X, Y);
  else
    MouseUp(Button, Shift, X, Y);
}

void TMyImage::DispatchDblClick(int X, int Y) {
  if (SelectionShown() && mouseState_ == 0)
    SelectionControl->ViewDblClick(X, Y);
  else
    emit OnDblClick();
}

bool TMyImage::AcceptContextMenu() {
  if (!cancelContextMenu_) return true;
  // The right click that finished a polygon opens no menu.
  cancelContextMenu_ = false;
  return false;
}

// ---- Mouse ------------------------------------------------------------------

void TMyImage::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // Another button finishes a click-placed polygon, with the moving end as its last point, and
  // cancels other bands. A left press during a dragged band cancels it, and the code below can
  // then start a new one.
  if (mouseState_ == 2) {
    if (Button != mbLeft) {
      if (Button == mbRight) cancelContextMenu_ = true;
      if (IsPolygonClicks())
        EndBand(true);
      else
        CancelBand();
    } else if (!IsPolygonClicks()) {
      CancelBand();
    }
  }
  if (SelectionMode == smNone || SelectionMode == smMoveLayer || Button != mbLeft || Picture().Empty()) {
    // A waiting press is dropped, but a polygon still being placed survives.
    if (!(mouseState_ == 2 && IsPolygonClicks())) mouseState_ = 0;
  } else if (!(mouseState_ == 2 && IsPolygonClicks())) {
    // Only the press is noted; BeginBand starts the band at the first real movement.
    mouseState_ = 1;
    x0_ = X;
    y0_ = Y;
  } else if (IsNearFirstPoint(X, Y)) {
    // The click closes the polygon, so no end point is added that would nearly repeat the first.
    EndBand(false);
  } else {
    // The segment to the end point is already on the view.
    AddPolygonPoint(endPoint_.X, endPoint_.Y, false);
  }
  TMyCustomImage::MouseDown(Button, Shift, X, Y);
}

void TMyImage::MouseMove(TShiftState Shift, int X, int Y) {
  if (mouseState_ > 0) {
    const bool polygon = CurrentShape() == ssPolygon;
    // BeginBand has nothing to erase, and it leaves the state at 1 if the mouse has not moved. A
    // free-hand lasso only grows, so it is not erased either.
    if (mouseState_ == 1) {
      BeginBand(X, Y);
    } else if (!polygon) {
      RedrawBand();
    } else if (IsPolygonClicks()) {
      EraseSegment();
    }
    if (mouseState_ == 2) {
      if (!polygon)
        DragBand(X, Y);
      else if (IsPolygonClicks())
        MoveSegmentEnd(X, Y);
      else
        AddPolygonPoint(X, Y, true);
    }
  }
  TMyCustomImage::MouseMove(Shift, X, Y);
}

void TMyImage::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // When points are placed by clicks, the release changes nothing: the state stays 1 or 2 and
  // moves with the button up carry the path on.
  if (!IsPolygonClicks()) {
    if (mouseState_ == 2)
      EndBand(false);
    else
      mouseState_ = 0;
  }
  TMyCustomImage::MouseUp(Button, Shift, X, Y);
}

// ---- The band -----------------------------------------------------------------

void TMyImage::BeginBand(int X, int Y) {
  if (X == x0_ && Y == y0_) return;
  // ssBitmap gives way to ssRect for later bands too, not just this one.
  if (selShape_ == ssBitmap) selShape_ = ssRect;
  // Emitted while mouseState_ is still 1, so a slot can still change the shape through SetSelShape
  // or SetLineShape.
  emit OnSelection(TRect{x0_, y0_, x0_, y0_}, soStart);
  mouseState_ = 2;
  bandRect_ = TRect{x0_, y0_, x0_, y0_};
  if (CurrentShape() == ssPolygon) {
    TPoint p{x0_, y0_};
    // The path starts on a picture pixel even if the press was in the margin.
    ClampPointToImage(p);
    x0_ = p.X;
    y0_ = p.Y;
    bandRect_ = TRect{p.X, p.Y, p.X, p.Y};
    endPoint_ = p;
    band_.StartPoints(p);
  }
  // The flag pairs each suspension with one resumption, however the band ends.
  if (SelectionControl && !antsSuspended_) {
    SelectionControl->SuspendAnimation(true);
    antsSuspended_ = true;
  }
}

void TMyImage::ResumeSelectionAnimation() {
  if (!antsSuspended_) return;
  antsSuspended_ = false;
  if (SelectionControl) SelectionControl->SuspendAnimation(false);
}

void TMyImage::DragBand(int X, int Y) {
  shiftDown_ = IsShiftDown();
  const TMyShape shape = CurrentShape();
  const bool line = shape == ssLine || shape == ssLineWidth;
  TRect r;
  if (!line) {
    r = RectFromCorners(x0_, y0_, X, Y);
    // The order matters: first the part on the picture, then the square, whose two flags tell the
    // drag's direction, then the grid.
    IntersectRect(r, r, GetImageRect());
    if (shiftDown_) r = SquareRectFromDrag(r, x0_ < X, y0_ < Y);
    SnapRectToGrid(r);
  } else {
    int x = X, y = Y;
    if (shiftDown_) ConstrainLine(x0_, y0_, x, y);
    r = TRect{x0_, y0_, x, y};
    // At zoom 2 a LineWidth of 3 shows as 6, and a thin line never falls below 1. The old band
    // must be erased before this changes.
    ScreenLineWidth = std::max(RoundToInt(Zoom() * LineWidth), 1);
  }
  bandRect_ = r;
  // A point is not drawn, and RedrawBand skips it by the same test; if the two differed, a stray
  // outline would appear or stay.
  if (IsPoint(r)) return;
  DrawBand();
  emit OnSelection(bandRect_, soChanging);
}

void TMyImage::DrawBand() {
  const TMyShape shape = CurrentShape();
  const bool path = shape == ssLine || shape == ssLineWidth || shape == ssPolygon;
  // The path stays open while it is drawn; the polygon is shown as a polyline.
  const TMyShape drawn = shape == ssPolygon ? ssPolyline : shape;
  // Only the area to blit is normalised. The shape gets bandRect_ as it is, since a line's
  // direction lies in its corners.
  TRect area = NormalizeRect(bandRect_);
  const int g = (shape == ssLineWidth ? ScreenLineWidth : 0) + 2;
  InflateRect(area, g, g);
  XorOnView(area, [&](TCanvas& c) { band_.DrawShape(c, bandRect_, path ? 2 : 1, drawn); });
}

// Drawing and erasing both ask this, so last point and end point must not change between the two.
// A freshly placed end point equals the last point, so the segment leading to it is not erased and
// stays as a fixed one.
bool TMyImage::SegmentShown() const {
  const TPoint L = band_.LastPoint();
  return !(std::abs(endPoint_.X - L.X) < MinPointDistance && std::abs(endPoint_.Y - L.Y) < MinPointDistance);
}

void TMyImage::DrawSegment() {
  const TPoint L = band_.LastPoint();
  XorOnView(SegmentBox(L, endPoint_),
            [&](TCanvas& c) { band_.DrawShape(c, TRect{L.X, L.Y, endPoint_.X, endPoint_.Y}, 2, ssLine); });
}

void TMyImage::AddPolygonPoint(int X, int Y, bool Draw) {
  TPoint p{X, Y};
  if (Draw) ClampPointToImage(p);
  const TPoint last = band_.LastPoint();
  // A negative result means the point was not taken, so nothing is drawn or reported.
  if (band_.AddPoint(p) < 0) return;
  if (Draw)
    XorOnView(SegmentBox(last, p), [&](TCanvas& c) { band_.DrawShape(c, TRect{last.X, last.Y, p.X, p.Y}, 2, ssLine); });
  ExtendRectByPoint(bandRect_, p);
  emit OnSelection(bandRect_, soChanging);
}

void TMyImage::MoveSegmentEnd(int X, int Y) {
  shiftDown_ = IsShiftDown();
  const TPoint L = band_.LastPoint();
  // Near the first point the end jumps onto it, showing that a click would close the polygon. With
  // a single point this is off, as first and last are then the same.
  if (band_.LivePoints.size() > 1 && IsNearFirstPoint(X, Y)) {
    endPoint_ = band_.FirstPoint();
  } else {
    int x = X, y = Y;
    if (shiftDown_) ConstrainLine(L.X, L.Y, x, y);
    TPoint p{x, y};
    ClampPointToImage(p);
    endPoint_ = p;
  }
  if (!SegmentShown()) return;
  DrawSegment();
  // The moving end goes into the reported rectangle only; bandRect_ holds just the placed points.
  TRect r = bandRect_;
  ExtendRectByPoint(r, endPoint_);
  emit OnSelection(r, soChanging);
}

void TMyImage::EraseSegment() {
  if (SegmentShown()) DrawSegment();
}

void TMyImage::RedrawBand() {
  if (!IsPoint(bandRect_)) DrawBand();
  // The moving segment is drawn even before a second vertex exists, so the
  // next move takes it off again.
  if (IsPolygonClicks()) EraseSegment();
}

bool TMyImage::IsValidBand() const {
  // A polygon of fewer than 3 points, placed or drawn, encloses nothing.
  if (CurrentShape() == ssPolygon && band_.LivePoints.size() < 3) return false;
  const int w = std::abs(bandRect_.Width()), h = std::abs(bandRect_.Height());
  if (SelectionMode == smLine) return w > 1 || h > 1;
  // Both sides must reach MinSelectSize and one picture pixel on screen: with the default 8, zoom
  // 12.5 asks for 13 client pixels. A line needs only more than 1 in either direction.
  const int m = std::max(MinSelectSize, int(std::ceil(Zoom())));
  return w >= m && h >= m;
}

bool TMyImage::IsNearFirstPoint(int X, int Y) const {
  const TPoint f = band_.FirstPoint();
  // The reach is in client pixels: 8 each way at zoom 1, 20 at zoom 20.
  const int t = std::max(RoundToInt(Zoom()), 8);
  return std::abs(X - f.X) <= t && std::abs(Y - f.Y) <= t;
}

void TMyImage::RepaintBandArea(TRect R) {
  R = NormalizeRect(R);
  // A thin line's band reaches a pixel past its ends (its corners round
  // outwards and the outline's last pixel is drawn).
  const int g = CurrentShape() == ssLineWidth ? ScreenLineWidth + 1 : 1;
  InflateRect(R, g, g);
  RepaintRect(R);
}

void TMyImage::EndBand(bool AddEndPoint) {
  if (AddEndPoint && IsPolygonClicks()) AddPolygonPoint(endPoint_.X, endPoint_.Y, false);
  // A band that is too small ends with soNoValid instead of soEnd.
  if (!IsValidBand()) {
    CancelBand();
    return;
  }
  TRect shown = bandRect_;
  // The moving end can lie outside the placed points, and its segment has to be wiped too.
  if (IsPolygonClicks()) ExtendRectByPoint(shown, endPoint_);
  if (CurrentShape() == ssPolygon) band_.FinishPoints(Zoom());
  // Emitted before Clear, so a slot can still read the path from BandManager().
  emit OnSelection(bandRect_, soEnd);
  band_.Clear();
  band_.Collecting = false;
  // Must be 0 before the repaint, or DrawWithEvents would draw the band again.
  mouseState_ = 0;
  RepaintBandArea(shown);
  ResumeSelectionAnimation();
}

void TMyImage::CancelBand() {
  TRect r = bandRect_;
  if (IsPolygonClicks()) ExtendRectByPoint(r, endPoint_);
  emit OnSelection(r, soNoValid);
  band_.Clear();
  band_.Collecting = false;
  mouseState_ = 0;
  RepaintBandArea(r);
  ResumeSelectionAnimation();
}

void TMyImage::RemoveLastPoint() {
  // Without a second point there is no path to go back to, so the band ends with an empty
  // rectangle.
  if (band_.LivePoints.size() <= 1) {
    emit OnSelection(TRect{}, soNoValid);
    band_.Clear();
    band_.Collecting = false;
    mouseState_ = 0;
    InvalidateView();
    // The ants stopped for the band run again.
    ResumeSelectionAnimation();
    return;
  }
  // With points A, B, C and the mouse at M, this erases C-M, makes C the end point and drops it,
  // so the DrawSegment below runs from B to C and takes that line off. The order cannot change, as
  // each step uses the last point left by the one before.
  EraseSegment();
  endPoint_ = band_.LastPoint();
  bandRect_ = band_.DropLastPoint();
  // The fixed segment to the removed vertex, drawn once more, goes.
  DrawSegment();
  // The mouse need not have moved, so its position is read to draw the new segment at once.
  const QPoint m = CursorPosIn(viewport());
  MoveSegmentEnd(m.x(), m.y());
}

// Applies a change of Shift to a resting mouse: the old outline goes first, then the same step as
// in a mouse move draws the new one.
void TMyImage::RestartBandAtMouse() {
  const QPoint m = CursorPosIn(viewport());
  if (IsPolygonClicks()) {
    EraseSegment();
    MoveSegmentEnd(m.x(), m.y());
  } else if (!IsPoint(bandRect_)) {
    RedrawBand();
    DragBand(m.x(), m.y());
  }
}

// ---- Keys -----------------------------------------------------------------------

void TMyImage::KeyDown(int& Key, TShiftState Shift) {
  TMyCustomImage::KeyDown(Key, Shift);
  if (mouseState_ == 2) {
    const bool shift = (Shift & ssShift) != 0;
    // A held key repeats with the same state, so only a real change redraws. A free-hand lasso
    // ignores Shift.
    if (shift != shiftDown_) {
      shiftDown_ = shift;
      if (!(CurrentShape() == ssPolygon && !IsPolygonClicks())) RestartBandAtMouse();
    }
    if (Key == Qt::Key_Escape) {
      CancelBand();
    } else if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
      // The moving end becomes the last point of a click-placed polygon unless it lies near the
      // first one.
      EndBand(!IsNearFirstPoint(endPoint_.X, endPoint_.Y));
    } else if (Key == Qt::Key_Delete && IsPolygonClicks()) {
      RemoveLastPoint();
    }
    // While a band is drawn, arrow keys do not scroll the view.
    return;
  }
  if (!KeyScroll || SelectionShown()) return;
  int dx, dy;
  if (!ArrowKeyStep(Key, dx, dy)) return;
  const int step = ((Shift & ssShift) || IsCapsLockOn()) ? 24 : 3;
  ScrollBy(dx * step, dy * step);
  // The content has moved under a pointer that stood still.
  RefreshCursor();
}

void TMyImage::KeyUp(int& Key, TShiftState Shift) {
  TMyCustomImage::KeyUp(Key, Shift);
  if (mouseState_ != 2) return;
  const bool shift = (Shift & ssShift) != 0;
  // DragBand and MoveSegmentEnd also store the Shift state, so a release they have already seen
  // does nothing here.
  if (shift == shiftDown_) return;
  shiftDown_ = shift;
  if (!(CurrentShape() == ssPolygon && !IsPolygonClicks())) RestartBandAtMouse();
}
