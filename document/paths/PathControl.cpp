// The path editor: effective points, hit tests, editing, mouse and keys,
// flips and transformations, the xor drawing and the remembered path.
#include "document/paths/PathControl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/core/FoncUtils.h"
#include "platform/core/Numbers.h"
#include "pixel/RectUtils.h"

namespace {

// One remembered path serves the whole program. The holder is returned by reference so that
// callers can create, replace or free it.
std::unique_ptr<TMemPath>& MemPathHolder() {
  static std::unique_ptr<TMemPath> path;
  return path;
}

// A square test, not a round one: with D = 7 the offset (7, -7) is still within. The 64-bit
// differences keep far apart points from overflowing.
bool Within(TPoint A, TPoint B, int D) {
  return std::llabs(int64_t(A.X) - B.X) <= D && std::llabs(int64_t(A.Y) - B.Y) <= D;
}

int32_t Sat(int64_t V) { return static_cast<int32_t>(std::clamp<int64_t>(V, INT32_MIN, INT32_MAX)); }

// The 64-bit shifts make the sum 64 bits wide, and Sat then stops it at the int range instead of
// letting it wrap.
TPoint Add(TPoint A, int64_t DX, int64_t DY) { return TPoint{Sat(A.X + DX), Sat(A.Y + DY)}; }

// Bezier sample count of a segment: a point per 8 pixels of control legs.
int64_t SegmentSteps(TPoint P0, TPoint P1, TPoint P2, TPoint P3) {
  // Legs of 40, 40 and 40 give 120 / 8 = 15 steps. At least 1 step keeps the callers' k / steps
  // defined and makes their loops reach the end point.
  const int64_t s = (int64_t(IntDistance(P0, P1)) + IntDistance(P1, P2) + IntDistance(P2, P3)) / 8;
  return std::clamp<int64_t>(s, 1, int64_t(1) << 20);
}

// The four weights add up to 1: T = 0.5 gives 1/8, 3/8, 3/8, 1/8, and T = 1 gives P3 itself.
TPoint BezierSample(TPoint P0, TPoint P1, TPoint P2, TPoint P3, double T) {
  const double u = 1 - T;
  const double a = u * u * u, b = 3 * T * u * u, c = 3 * T * T * u, d = T * T * T;
  return TPoint{RoundToInt(a * P0.X + b * P1.X + c * P2.X + d * P3.X),
                RoundToInt(a * P0.Y + b * P1.Y + c * P2.Y + d * P3.Y)};
}

}  // namespace

TPathControl::TPathControl(TMyImageLayered& AView) : TOverlayControl(AView), View(AView) {}

TPathControl::~TPathControl() = default;

// ---- Effective points --------------------------------------------------------------

TPoint TPathControl::Effective(TPoint P) const {
  // A pending transformation is a preview: the stored points stay as they are, and drawing, hit
  // tests and bounds go through here to see the moved ones.
  if (!PendingTransform) return P;
  double x, y;
  PendingTransform->Transform(P.X, P.Y, x, y);
  return TPoint{RoundToInt(x), RoundToInt(y)};
}

int TPathControl::NextVertex(int I) const {
  const int n = VertexCount();
  if (I < 0 || I >= n) return -1;
  if (I + 1 < n) return I + 1;
  // The last vertex leads back to the first from three vertices on; with two, the closing side
  // would run over the one already there. -1 means no neighbour.
  return Closed && n > 2 ? 0 : -1;
}

int TPathControl::PrevVertex(int I) const {
  const int n = VertexCount();
  if (I < 0 || I >= n) return -1;
  if (I > 0) return I - 1;
  return Closed && n > 2 ? n - 1 : -1;
}

TPoint TPathControl::VertexPoint(int I) const { return Effective(Vertices[I].Point); }

namespace {
// From (0, 0) towards (30, 9) this gives (10, 3).
TPoint OneThird(TPoint P, TPoint Q) {
  return TPoint{RoundToInt(P.X + (double(Q.X) - P.X) / 3), RoundToInt(P.Y + (double(Q.Y) - P.Y) / 3)};
}
}  // namespace

// The handle on the side of the previous vertex. When it is off, its place is a third of the way
// to that vertex, which makes a segment with both handles off a straight line. That place comes
// from effective points, so it must not be transformed again.
TPoint TPathControl::Control1Point(int I) const {
  const TPathVertexData& v = Vertices[I];
  if (v.Control1Enabled) return Effective(v.Control1);
  const int p = PrevVertex(I);
  const TPoint P = VertexPoint(I);
  return p < 0 ? P : OneThird(P, VertexPoint(p));
}

// The mirror case of Control1Point, towards the next vertex. At the open end of a path, a handle
// that is off lies on the vertex itself.
TPoint TPathControl::Control2Point(int I) const {
  const TPathVertexData& v = Vertices[I];
  if (v.Control2Enabled) return Effective(v.Control2);
  const int q = NextVertex(I);
  const TPoint P = VertexPoint(I);
  return q < 0 ? P : OneThird(P, VertexPoint(q));
}

bool TPathControl::SegmentCurved(int I) const {
  const int j = NextVertex(I);
  return j >= 0 && (Vertices[I].Control2Enabled || Vertices[j].Control1Enabled);
}

// Flag 1 takes in the handles, flag 2 the sampled curve. Right and Bottom are exclusive: a single
// vertex at (5, 5) gives 5, 5, 6, 6, while an empty path gives an all-zero rectangle.
TRect TPathControl::GetBounds(int Flags) const {
  const int n = VertexCount();
  if (n == 0) return TRect{0, 0, 0, 0};
  // 64 bits: the +1 of the exclusive sides never overflows.
  int64_t l = INT64_MAX, t = INT64_MAX, r = INT64_MIN, b = INT64_MIN;
  auto take = [&](TPoint p) {
    l = std::min<int64_t>(l, p.X);
    t = std::min<int64_t>(t, p.Y);
    r = std::max<int64_t>(r, p.X);
    b = std::max<int64_t>(b, p.Y);
  };
  for (int i = 0; i < n; ++i) {
    take(VertexPoint(i));
    if (Flags & 1) {
      take(Control1Point(i));
      take(Control2Point(i));
    }
  }
  // Up to here r and b are the largest coordinates themselves; from here on they are exclusive,
  // which is why the curve loop adds 1 to each sample.
  r += 1;
  b += 1;
  if ((Flags & 2) && Bezier) {
    for (int i = 0; i < n; ++i) {
      const int j = NextVertex(i);
      if (j < 0) continue;
      const TPoint p0 = VertexPoint(i), p1 = Control2Point(i), p2 = Control1Point(j),
                   p3 = VertexPoint(j);
      const int64_t steps = SegmentSteps(p0, p1, p2, p3);
      TPoint last = p0;
      for (int64_t k = 1; k <= steps; ++k) {
        const TPoint s = BezierSample(p0, p1, p2, p3, double(k) / double(steps));
        if (s == last) continue;
        last = s;
        l = std::min<int64_t>(l, s.X);
        t = std::min<int64_t>(t, s.Y);
        r = std::max<int64_t>(r, int64_t(s.X) + 1);
        b = std::max<int64_t>(b, int64_t(s.Y) + 1);
      }
    }
  }
  return TRect{Sat(l), Sat(t), Sat(r), Sat(b)};
}

int TPathControl::EffectiveMode() const {
  // Ctrl wins over Shift and swaps adding with editing: mode 3 acts as 1, any other mode as 3.
  // EditMode itself is untouched, so releasing the key brings it back.
  if (CtrlDown) return EditMode == 3 ? 1 : 3;
  if (ShiftDown) return 2;
  return EditMode;
}

TPoint TPathControl::Snap(TPoint P, bool Clamp) const {
  if (View.GridAlign) {
    const double g = View.GridStep();
    if (g > 0) {
      // Rounds towards zero to a grid line: with a step of 10, 27 becomes 20 and -7 becomes 0.
      P.X = TruncToInt(g * double(TruncToInt(P.X / g)));
      P.Y = TruncToInt(g * double(TruncToInt(P.Y / g)));
    }
  }
  // Clamping comes after the grid, so a point at the picture's edge may end up off the grid.
  if (Clamp) {
    const TRect pic{0, 0, View.Picture().Width(), View.Picture().Height()};
    ClampPointToRect(P, pic);
  }
  return P;
}

TPoint TPathControl::ControlPoint(TPoint Picture) const {
  return const_cast<TPathControl*>(this)->PictureToControl(Picture);
}

// Stages sent here: 0 a grab starts, 1 the grabbed part has moved, 2 the grab is over, 3 the path
// has changed. The cursor is refreshed before listeners hear of 2 or 3.
void TPathControl::Notify(int Stage) {
  if (Stage == 2 || Stage == 3) UpdateCursor();
  emit OnChange(Stage);
}

template <class F>
void TPathControl::ForEachPoint(F&& f) {
  // Passes stored coordinates by reference, so F can change them. A handle that is off is skipped,
  // as its place is derived from the vertices.
  for (TPathVertexData& v : Vertices) {
    f(v.Point);
    if (v.Control1Enabled) f(v.Control1);
    if (v.Control2Enabled) f(v.Control2);
  }
}

// ---- Drawing -----------------------------------------------------------------------

void TPathControl::BuildOverlay(TOverlayOps& Ops) {
  const int n = VertexCount();
  // Vertex positions are converted to control coordinates once, then shared by the squares, the
  // segments and the handle lines.
  std::vector<TPoint> c(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) c[size_t(i)] = ControlPoint(VertexPoint(i));
  for (int i = 0; i < n; ++i) Ops.push_back(MakeOverlayOp(TOverlayOp::okSquare, c[size_t(i)]));
  for (int i = 0; i < n; ++i) {
    const int j = NextVertex(i);
    if (j < 0) continue;
    if (Bezier && SegmentCurved(i))
      Ops.push_back(MakeOverlayOp(TOverlayOp::okBezier, c[size_t(i)], ControlPoint(Control2Point(i)), ControlPoint(Control1Point(j)),
                      c[size_t(j)]));
    else
      Ops.push_back(MakeOverlayOp(TOverlayOp::okLine, c[size_t(i)], c[size_t(j)]));
  }
  // Handles show for the selected vertex in effective mode 3, on the sides that have a neighbour.
  // That is why pressing Ctrl or Shift can change the drawing.
  if (Bezier && EffectiveMode() == 3 && Selected >= 0 && Selected < n) {
    const int i = Selected;
    const int p = PrevVertex(i), q = NextVertex(i);
    if (p >= 0) {
      const TPoint h = ControlPoint(Control1Point(i));
      Ops.push_back(MakeOverlayOp(TOverlayOp::okCircle, h));
      // On a straight segment the handle lies on the segment itself, so a dotted line would run
      // along the one already drawn.
      if (SegmentCurved(p)) Ops.push_back(MakeOverlayOp(TOverlayOp::okDotLine, c[size_t(i)], h));
    }
    if (q >= 0) {
      const TPoint h = ControlPoint(Control2Point(i));
      Ops.push_back(MakeOverlayOp(TOverlayOp::okCircle, h));
      if (SegmentCurved(i)) Ops.push_back(MakeOverlayOp(TOverlayOp::okDotLine, c[size_t(i)], h));
    }
  }
}

// ---- Hit tests ---------------------------------------------------------------------

int TPathControl::VertexHit(int X, int Y, int& Part) const {
  // Part tells what was hit: 0 the vertex, 1 or 2 its handle. The lowest index wins, and a vertex
  // is tested before its own handles, so a handle lying on its vertex cannot be picked.
  const TPoint m{X, Y};
  const bool handles = Bezier && EffectiveMode() == 3;
  for (int i = 0; i < VertexCount(); ++i) {
    if (Within(ControlPoint(VertexPoint(i)), m, 7)) {
      Part = 0;
      return i;
    }
    if (handles && i == Selected) {
      if (Within(ControlPoint(Control1Point(i)), m, 7)) {
        Part = 1;
        return i;
      }
      if (Within(ControlPoint(Control2Point(i)), m, 7)) {
        Part = 2;
        return i;
      }
    }
  }
  Part = 0;
  return -1;
}

int TPathControl::SegmentHit(int X, int Y) const {
  // Works in control pixels, so the tolerance of 7 is the same at every zoom. The result is the
  // index of the vertex where the segment starts.
  const TPoint m{X, Y};
  for (int i = 0; i < VertexCount(); ++i) {
    const int j = NextVertex(i);
    if (j < 0) continue;
    const TPoint p0 = ControlPoint(VertexPoint(i)), p3 = ControlPoint(VertexPoint(j));
    const bool curved = Bezier && SegmentCurved(i);
    TPoint p1{}, p2{};
    TRect box = RectFromCorners(p0.X, p0.Y, p3.X, p3.Y);
    if (curved) {
      p1 = ControlPoint(Control2Point(i));
      // A Bezier curve stays inside the hull of its four points, so a box stretched over both
      // handles can rule out a far click without sampling.
      p2 = ControlPoint(Control1Point(j));
      ExtendRectToPoint(box, p1);
      ExtendRectToPoint(box, p2);
    }
    if (int64_t(X) < int64_t(box.Left) - 7 || int64_t(X) >= int64_t(box.Right) + 7 ||
        int64_t(Y) < int64_t(box.Top) - 7 || int64_t(Y) >= int64_t(box.Bottom) + 7)
      continue;
    if (curved) {
      // The samples below start at k = 1, so the curve's start point needs its own test.
      if (Within(p0, m, 7)) return i;
      const int64_t steps = SegmentSteps(p0, p1, p2, p3);
      for (int64_t k = 1; k <= steps; ++k)
        if (Within(BezierSample(p0, p1, p2, p3, double(k) / double(steps)), m, 7)) return i;
    } else if (PointToSegmentDistance(X, Y, p0.X, p0.Y, p3.X, p3.Y) <= 7) {
      return i;
    }
  }
  return -1;
}

bool TPathControl::FarFromVertex(int I, int X, int Y) const {
  // Far means more than 11 pixels away on at least one axis. This is wider than the 7 of the hit
  // tests, which keeps new vertices from crowding old ones.
  return !Within(ControlPoint(VertexPoint(I)), TPoint{X, Y}, 11);
}

// ---- Editing -----------------------------------------------------------------------

void TPathControl::AppendAt(int X, int Y) {
  const int n = VertexCount();
  // A click beside the last vertex adds nothing; the other vertices are not checked.
  if (n > 0 && !FarFromVertex(n - 1, X, Y)) return;
  TPathVertexData v;
  // Snapped to the grid but not clamped, so a vertex may be placed outside the picture.
  v.Point = Snap(ControlToPicture(TPoint{X, Y}), false);
  Vertices.push_back(v);
  Redraw();
  Modified = true;
  Notify(3);
}

void TPathControl::InsertAt(int X, int Y) {
  // A click on no segment, or a path of fewer than two vertices, falls back to appending at the
  // end.
  const int i = VertexCount() >= 2 ? SegmentHit(X, Y) : -1;
  if (i < 0) {
    AppendAt(X, Y);
    return;
  }
  const int j = NextVertex(i);
  if (!FarFromVertex(i, X, Y) || !FarFromVertex(j, X, Y)) return;
  // Must be read before the insertion: afterwards the segment from i leads to the new vertex,
  // whose handles are still off.
  const bool curved = Bezier && SegmentCurved(i);
  TPathVertexData v;
  v.Point = Snap(ControlToPicture(TPoint{X, Y}), false);
  // On the closing segment i is the last index, so the new vertex goes to the end of the list,
  // still between the last vertex and the first.
  Vertices.insert(Vertices.begin() + (i + 1), v);
  if (curved) SmoothHandles(i + 1);
  Redraw();
  Modified = true;
  Notify(3);
}

void TPathControl::DeleteAt(int X, int Y) {
  int part;
  const int i = VertexHit(X, Y, part);
  if (i < 0) return;
  Vertices.erase(Vertices.begin() + i);
  if (Selected == i || Selected >= VertexCount()) Selected = -1;
  Redraw();
  Modified = true;
  Notify(3);
}

void TPathControl::ResetHandlesAt(int X, int Y) {
  if (!Bezier) return;
  int part;
  const int i = VertexHit(X, Y, part);
  if (i < 0) return;
  // Clears the flags alone. A neighbour's handle that is on still bends the segment it shares with
  // this vertex.
  Vertices[size_t(i)].Control1Enabled = false;
  Vertices[size_t(i)].Control2Enabled = false;
  Redraw();
  Modified = true;
  Notify(3);
}

void TPathControl::ToggleHandlesAt(int X, int Y) {
  if (!Bezier) return;
  int part;
  const int i = VertexHit(X, Y, part);
  if (i < 0) return;
  TPathVertexData& v = Vertices[size_t(i)];
  // One handle that is on is enough to switch both off; smoothing is done when both are off.
  if (v.Control1Enabled || v.Control2Enabled) {
    v.Control1Enabled = false;
    v.Control2Enabled = false;
  } else {
    SmoothHandles(i);
  }
  Redraw();
  Modified = true;
  Notify(3);
}

// Lays both handles on a line through the vertex, square to the corner's bisector, each a third of
// the shorter side long before rounding and the grid. Needs both neighbours, so the ends of an
// open path lose their handles instead.
void TPathControl::SmoothHandles(int I) {
  TPathVertexData& v = Vertices[size_t(I)];
  const int p = PrevVertex(I), q = NextVertex(I);
  if (p < 0 || q < 0) {
    v.Control1Enabled = false;
    v.Control2Enabled = false;
    return;
  }
  const TPoint A = VertexPoint(p), P = VertexPoint(I), B = VertexPoint(q);
  TPoint M;
  AngleBisectorPoint(P, A, B, M);
  const int D = std::min(IntDistance(P, B), IntDistance(P, A));
  TPoint c1 = P;
  // With the bisector point within 2 pixels of the vertex on both axes, or a side of 11 pixels or
  // less, c1 stays on P and the handles go off below.
  if ((std::llabs(int64_t(M.X) - P.X) > 2 || std::llabs(int64_t(M.Y) - P.Y) > 2) && D > 11) {
    const double vx = double(M.X) - P.X, vy = double(M.Y) - P.Y;
    // Dividing by f scales the bisector to D / 3. With P (100, 100), M (100, 130) and D 90, f is
    // 30 * 3 / 90 = 1, and a turn up to pi gives c1 = (70, 100), mirrored to (130, 100).
    const double f = std::hypot(vx, vy) * 3 / D;
    // The turn from P->B round to P->A, clockwise on the screen, within
    // [0, 2 pi): up to a half turn the first perpendicular points to A's
    // side. (Measured the other way round the incoming handle would point
    // to the next vertex at every other kind of corner, and the curve would
    // loop there.)
    double turn = std::fmod(AngleBetweenLines(P, B, P, A), 2 * M_PI);
    // fmod keeps the sign of its first argument, so a negative angle still has to be lifted into
    // the range.
    if (turn < 0) turn += 2 * M_PI;
    if (turn <= M_PI)
      c1 = TPoint{RoundToInt(P.X - vy / f), RoundToInt(P.Y + vx / f)};
    else
      c1 = TPoint{RoundToInt(P.X + vy / f), RoundToInt(P.Y - vx / f)};
    c1 = Snap(c1, false);
  }
  // Also catches a handle that the grid has pulled back onto the vertex.
  if (c1 == P) {
    v.Control1Enabled = false;
    v.Control2Enabled = false;
    return;
  }
  v.Control1 = c1;
  v.Control1Enabled = true;
  v.Control2 = Snap(TPoint{Sat(2 * int64_t(P.X) - c1.X), Sat(2 * int64_t(P.Y) - c1.Y)}, false);
  v.Control2Enabled = true;
}

// ---- Commands ----------------------------------------------------------------------

void TPathControl::UpdateBounds() {
  PlaceOverPicture();
  UpdateCursor();
}

void TPathControl::UpdateCursor() {
  // Uses the last noted mouse position, so a key press can change the cursor without any mouse
  // movement.
  if (!MouseOver()) return;
  const TPoint m = LastMouse();
  int part;
  const bool overVertex = VertexHit(m.X, m.Y, part) >= 0;
  TCursor c = crDefault;
  switch (EffectiveMode()) {
    case 5: c = MoveAllCursor; break;
    case 1: c = AddCursor; break;
    case 2: c = overVertex ? DeleteCursor : crDefault; break;
    case 3: c = overVertex ? EditCursor : crDefault; break;
    case 4: c = overVertex ? ResetCursor : crDefault; break;
    default: break;
  }
  ApplyCursor(c);
}

void TPathControl::Clear() {
  // An empty path returns at once, leaving EditMode and Modified as they are.
  if (Vertices.empty()) return;
  // The overlay comes off before the vertices it was built from are dropped.
  EraseOverlay();
  Selected = -1;
  Vertices.clear();
  EditMode = 1;
  Modified = false;
  Redraw();
  Notify(3);
}

void TPathControl::SetEditMode(int Mode) {
  // Mode 4, which resets handles, is refused below two vertices.
  if (Mode == EditMode || (Mode == 4 && VertexCount() < 2)) return;
  EditMode = Mode;
  Redraw();  // the selected vertex's handles show only in edit mode
  UpdateCursor();
}

void TPathControl::SetBezier(bool Value) {
  if (Value == Bezier) return;
  Bezier = Value;
  SetEditMode(3);
  // SetEditMode returns early when the mode is already 3, so the redraw is asked for here as well.
  Redraw();
  Modified = true;
  Notify(3);
}

void TPathControl::SetClosed(bool Value) {
  if (Value == Closed) return;
  // With fewer than three vertices NextVertex adds no closing side, so the flag changes nothing on
  // the screen yet.
  Closed = Value;
  Redraw();
  Modified = true;
}

void TPathControl::ResetAllHandles() {
  if (VertexCount() < 2) return;
  Selected = -1;
  for (TPathVertexData& v : Vertices) v.Control1Enabled = v.Control2Enabled = false;
  Redraw();
  Modified = true;
  Notify(3);
}

void TPathControl::SmoothAllHandles() {
  if (VertexCount() < 2) return;
  // SmoothHandles reads the neighbours' vertices and not their handles, so the order of the loop
  // does not matter.
  for (int i = 0; i < VertexCount(); ++i) SmoothHandles(i);
  Selected = -1;
  Redraw();
}

void TPathControl::FlipRotate(int Code) {
  if (VertexCount() < 2 || Code < 0 || Code > 4) return;
  // The bounds follow the drawn curve, not the handles, so a handle sticking out does not shift
  // the centre.
  const TRect b = GetBounds(2);
  const int64_t L = b.Left, T = b.Top, R1 = int64_t(b.Right) - 1, B1 = int64_t(b.Bottom) - 1;
  // A quarter turn exchanges the sides; the turned bounds are put back
  // round the old centre so the path stays where it was.
  const int64_t w = int64_t(b.Right) - b.Left, h = int64_t(b.Bottom) - b.Top;
  // For a box of 10..49 by 0..19, w is 40 and h is 20, so shiftX is 20 and shiftY -20. Code 2
  // turns it into 20..39 by -10..29, with the same centre.
  const int64_t shiftX = L + (w - h) / 2 - T, shiftY = T + (h - w) / 2 - L;
  ForEachPoint([&](TPoint& p) {
    // Both coordinates are copied first, because a quarter turn writes p.X before it needs the old
    // x for p.Y.
    const int64_t x = p.X, y = p.Y;
    switch (Code) {
      case 0: p.X = Sat(L + R1 - x); break;
      case 1: p.Y = Sat(T + B1 - y); break;
      case 4:
        p.X = Sat(L + R1 - x);
        p.Y = Sat(T + B1 - y);
        break;
      // A quarter turn clockwise on the screen: the top left corner goes to the top right. Code 3
      // turns the other way.
      case 2:
        p.X = Sat(T + B1 - y + shiftX);
        p.Y = Sat(x + shiftY);
        break;
      case 3:
        p.X = Sat(y + shiftX);
        p.Y = Sat(L + R1 - x + shiftY);
        break;
    }
  });
  Redraw();
  Modified = true;
  Notify(3);
}

void TPathControl::SetTransformation(const TAffineTransformation* T) {
  if (!T) {
    CancelTransformation();
    return;
  }
  // Keeps its own copy, so the caller may change or free T afterwards. While it is pending,
  // MouseDown starts no edit.
  auto copy = std::make_unique<TAffineTransformation>();
  copy->Assign(*T);
  PendingTransform = std::move(copy);
  Redraw();
  Notify(3);
}

void TPathControl::ApplyTransformation() {
  if (!PendingTransform) return;
  // Effective needs the pending transformation, so it is dropped after the loop. The points on the
  // screen stay where the preview showed them.
  ForEachPoint([&](TPoint& p) { p = Effective(p); });
  PendingTransform.reset();
  Redraw();
  Modified = true;
}

void TPathControl::CancelTransformation() {
  if (!PendingTransform) return;
  PendingTransform.reset();
  Redraw();
  Notify(3);
}

void TPathControl::Offset(int DX, int DY) {
  if (DX == 0 && DY == 0) return;
  ForEachPoint([&](TPoint& p) { p = Add(p, DX, DY); });
  Redraw();
  // During a grab DragTo and CancelGrab send their own stages, so stage 3 is left out here.
  if (Grabbed == -1 && !DrawingSuspended) Notify(3);
}

void TPathControl::Scale(double ScaleX, double ScaleY) {
  // Written as !(x > 0) so that NaN is refused along with zero and negative factors. Scaling is
  // about the picture's origin, so the path moves as well as changing size.
  if (VertexCount() < 2 || !(ScaleX > 0) || !(ScaleY > 0)) return;
  ForEachPoint([&](TPoint& p) {
    p = TPoint{RoundToInt(p.X * ScaleX), RoundToInt(p.Y * ScaleY)};
  });
  if (DrawingSuspended) return;
  Redraw();
  Notify(3);
}

void TPathControl::FitToRect(const TRect& Rect, bool OnlyShrink) {
  if (VertexCount() < 2) return;
  TRect b = GetBounds(1);
  const int64_t rw = RectWidth(Rect), rh = RectHeight(Rect);
  // A path one pixel wide (or high) sets no scale on that axis.
  const int64_t bw = RectWidth(b), bh = RectHeight(b);
  const bool useX = bw > 1, useY = bh > 1;
  // Scales the distance between the outermost pixels, hence the -1: 101 pixels into 51 is 50 / 100
  // = 0.5, which maps 0..100 to 0..50.
  const double sx = useX ? double(rw - 1) / double(bw - 1) : 0;
  const double sy = useY ? double(rh - 1) / double(bh - 1) : 0;
  // A target one pixel wide or less on an axis that counts leaves the path untouched.
  if ((useX && sx <= 0) || (useY && sy <= 0)) return;
  if (useX || useY) {
    const double s = useX && useY ? std::min(sx, sy) : useX ? sx : sy;
    if (!OnlyShrink || s < 1) {
      Scale(s, s);
      // Scale has moved and rounded the points, so centring needs fresh bounds.
      b = GetBounds(1);
    }
  }
  // Half the spare room goes on each side: a path 40 wide in a target 100 wide starts 30 from its
  // left edge.
  const int64_t dx = (rw - RectWidth(b)) / 2 + Rect.Left - b.Left;
  const int64_t dy = (rh - RectHeight(b)) / 2 + Rect.Top - b.Top;
  Offset(Sat(dx), Sat(dy));
}

// ---- Mouse and keys ------------------------------------------------------------------

TPoint TPathControl::GrabbedPosition() const {
  // -2 stands for the whole path, followed by its first vertex; -1 means nothing is grabbed.
  if (Grabbed == -2) return VertexPoint(0);
  if (Grabbed < 0 || Grabbed >= VertexCount()) return TPoint{};
  return GrabbedPart == 1 ? Control1Point(Grabbed)
         : GrabbedPart == 2 ? Control2Point(Grabbed)
                            : VertexPoint(Grabbed);
}

void TPathControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  NoteMouse(X, Y);
  // A grab still open from an earlier press is closed first, so Saved and PressPoint are not
  // overwritten in the middle of a drag.
  if (Grabbed != -1) EndGrab();
  if (Button != mbLeft || (Shift & ssDouble) || EditMode == 0 || PendingTransform) return;
  switch (EffectiveMode()) {
    case 1: InsertAt(X, Y); return;
    case 2: DeleteAt(X, Y); return;
    case 4: ResetHandlesAt(X, Y); return;
    default: break;
  }
  if (Vertices.empty()) return;
  // Kept in picture coordinates, the same as the stored points, so DragTo can add the distance to
  // them directly.
  PressPoint = ControlToPicture(TPoint{X, Y});
  const int mode = EffectiveMode();
  if (mode == 5) {
    Grabbed = -2;
    GrabbedPart = 0;
    Saved = Vertices[0];
    Notify(0);
  } else if (mode == 3) {
    int part;
    const int i = VertexHit(X, Y, part);
    if (i < 0) return;
    Grabbed = i;
    GrabbedPart = part;
    if (Selected != i) {
      Selected = i;
      Redraw();
    }
    Saved = Vertices[size_t(i)];
    // A handle that is off has no valid stored place, so the drag starts from where it is shown.
    // The flags in Saved stay as they were, which lets CancelGrab switch it off again.
    if (part == 1) Saved.Control1 = Control1Point(i);
    if (part == 2) Saved.Control2 = Control2Point(i);
    Notify(0);
  }
}

void TPathControl::MouseMove(TShiftState, int X, int Y) {
  NoteMouse(X, Y);
  if (Grabbed == -1)
    UpdateCursor();
  else
    DragTo(X, Y);
}

void TPathControl::MouseUp(TMouseButton, TShiftState, int X, int Y) {
  NoteMouse(X, Y);
  if (Grabbed != -1) EndGrab();
}

void TPathControl::DblClick(int X, int Y) {
  if (Bezier && EffectiveMode() == 3) ToggleHandlesAt(X, Y);
  emit OnDblClick();
}

void TPathControl::DragTo(int X, int Y) {
  const TPoint pic = ControlToPicture(TPoint{X, Y});
  const int64_t dx = int64_t(pic.X) - PressPoint.X, dy = int64_t(pic.Y) - PressPoint.Y;
  // The target is the saved position plus the whole way since the press, so grid rounding does not
  // pile up. With a step of 10, a point at 20 stays there after 7 pixels and goes to 30 after 12.
  const TPoint base = GrabbedPart == 1 ? Saved.Control1 : GrabbedPart == 2 ? Saved.Control2 : Saved.Point;
  // A single vertex or handle is kept inside the picture; a move of the whole path is not clamped.
  const TPoint target = Snap(Add(base, dx, dy), Grabbed != -2);
  if (target == GrabbedPosition()) return;
  if (Grabbed == -2) {
    const TPoint v0 = VertexPoint(0);
    Offset(Sat(int64_t(target.X) - v0.X), Sat(int64_t(target.Y) - v0.Y));
    Notify(1);
    return;
  }
  TPathVertexData& v = Vertices[size_t(Grabbed)];
  const TPoint P = v.Point;
  if (GrabbedPart == 0) {
    v.Point = target;
    // The handles follow their vertex by the same distance, again counted from the saved
    // positions.
    const int64_t mx = int64_t(target.X) - Saved.Point.X, my = int64_t(target.Y) - Saved.Point.Y;
    if (v.Control1Enabled) v.Control1 = Snap(Add(Saved.Control1, mx, my), false);
    if (v.Control2Enabled) v.Control2 = Snap(Add(Saved.Control2, mx, my), false);
  } else {
    TPoint& h = GrabbedPart == 1 ? v.Control1 : v.Control2;
    bool& hOn = GrabbedPart == 1 ? v.Control1Enabled : v.Control2Enabled;
    TPoint& o = GrabbedPart == 1 ? v.Control2 : v.Control1;
    bool& oOn = GrabbedPart == 1 ? v.Control2Enabled : v.Control1Enabled;
    h = target;
    // Dragging a handle switches it on, even if it was only shown at its derived place.
    hOn = true;
    if (SymmetricHandles) {
      // The opposite handle is the mirror image through the vertex: P (50, 50) and h (70, 40) give
      // (30, 60).
      o = Snap(TPoint{Sat(2 * int64_t(P.X) - h.X), Sat(2 * int64_t(P.Y) - h.Y)}, false);
      oOn = true;
    }
  }
  Redraw();
  Modified = true;
  Notify(1);
}

void TPathControl::EndGrab() {
  bool moved = false;
  if (Grabbed == -2)
    moved = VertexPoint(0) != Saved.Point;
  else if (Grabbed >= 0 && Grabbed < VertexCount())
    moved = GrabbedPosition() != (GrabbedPart == 1   ? Saved.Control1
                                  : GrabbedPart == 2 ? Saved.Control2
                                                     : Saved.Point);
  // Cleared after the comparison, which reads Grabbed, and before the notices, so listeners find
  // no grab under way.
  Grabbed = -1;
  if (moved) Notify(3);
  Notify(2);
}

void TPathControl::CancelGrab() {
  const int g = Grabbed;
  bool moved = false;
  if (g == -2) {
    const TPoint v0 = VertexPoint(0);
    moved = v0 != Saved.Point;
    if (moved) {
      // Grabbed is still set here, which keeps Offset from sending stage 3 for a move that is
      // being undone.
      Offset(Sat(int64_t(Saved.Point.X) - v0.X), Sat(int64_t(Saved.Point.Y) - v0.Y));
    }
  } else if (g >= 0 && g < VertexCount()) {
    const TPoint savedPos = GrabbedPart == 1   ? Saved.Control1
                            : GrabbedPart == 2 ? Saved.Control2
                                               : Saved.Point;
    moved = GrabbedPosition() != savedPos;
    if (moved) {
      // Puts back the whole vertex, so the opposite handle and both flags return too.
      Vertices[size_t(g)] = Saved;
      Redraw();
    }
  }
  if (moved) Notify(1);
  Grabbed = -1;
  Notify(2);
}

void TPathControl::SetKeyFlag(bool& Flag, bool Value) {
  if (Flag == Value) return;
  Flag = Value;
  // The selected vertex's handles depend on the effective mode, so they may have to appear or
  // vanish with the key.
  if (Bezier && Selected >= 0) Redraw();
  UpdateCursor();
}

void TPathControl::KeyDown(int Key, TShiftState Shift) {
  switch (Key) {
    case Qt::Key_Shift: SetKeyFlag(ShiftDown, true); return;
    case Qt::Key_Control: SetKeyFlag(CtrlDown, true); return;
    case Qt::Key_Escape:
      if (Grabbed != -1) CancelGrab();
      return;
    default: break;
  }
  // Arrow keys move the path in mode 5 itself, not in a mode lent by Ctrl or Shift, and not during
  // a drag.
  if (EditMode != 5 || Grabbed != -1 || Vertices.empty()) return;
  int step = (Shift & ssShift) ? 8 : 1;
  // With the grid on, its step replaces both 1 and 8; a step of 2.5 moves by 2, and one below 1
  // still moves by 1.
  if (View.GridAlign) step = std::max(1, TruncToInt(View.GridStep()));
  switch (Key) {
    case Qt::Key_Left: Offset(-step, 0); break;
    case Qt::Key_Up: Offset(0, -step); break;
    case Qt::Key_Right: Offset(step, 0); break;
    case Qt::Key_Down: Offset(0, step); break;
    default: break;
  }
}

void TPathControl::KeyUp(int Key, TShiftState) {
  if (Key == Qt::Key_Shift) SetKeyFlag(ShiftDown, false);
  if (Key == Qt::Key_Control) SetKeyFlag(CtrlDown, false);
}

// ---- The remembered path -------------------------------------------------------------

void TMemPath::Store(const TPathControl& Control) {
  auto& view = const_cast<TPathControl&>(Control).View;
  // The points are in picture pixels, so the picture's size is kept to tell later whether they
  // fit.
  Width = view.Picture().Width();
  Height = view.Picture().Height();
  Bezier = Control.Bezier;
  Closed = Control.Closed;
  // Copies the stored points; a pending transformation is not part of them.
  Vertices = Control.Vertices;
}

void TMemPath::RestoreTo(TPathControl& Control) const {
  // Clearing comes before the size check, so a path that does not fit still empties the control
  // and sets Bezier and Closed.
  Control.Clear();
  Control.Bezier = Bezier;
  Control.Closed = Closed;
  if (Vertices.empty() || Control.View.Picture().Width() != Width ||
      Control.View.Picture().Height() != Height)
    return;
  Control.BeginUpdate();
  Control.Vertices = Vertices;
  Control.EndUpdate();
  Control.Modified = true;
}

TMemPath* RememberedPath() { return MemPathHolder().get(); }

void FreeRememberedPath() { MemPathHolder().reset(); }

bool CanRestoreRememberedPath(TMyImageLayered& View) {
  // Ask this before restoring: it makes the same checks as RestoreTo without touching the control.
  const TMemPath* m = RememberedPath();
  return m && !m->Vertices.empty() && m->Width == View.Picture().Width() &&
         m->Height == View.Picture().Height();
}

void TPathControl::RememberPath() {
  // The holder is reused, so each call replaces the path remembered before, whichever control it
  // came from.
  if (!MemPathHolder()) MemPathHolder() = std::make_unique<TMemPath>();
  MemPathHolder()->Store(*this);
}

void TPathControl::RestoreRememberedPath() {
  const TMemPath* m = RememberedPath();
  if (!m) return;
  m->RestoreTo(*this);
  Redraw();
  // RestoreTo leaves Modified set after a successful copy; here a path just put back counts as
  // unmodified.
  Modified = false;
  Notify(3);
}
