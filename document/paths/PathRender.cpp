// The path turned into other things: its point list, its rendering into a
// bitmap, the selection it becomes and the paths made from selections and
// shapes, and the path file.
#include <cmath>
#include <cstdlib>

#include "controls/MyMsgDlg.h"
#include "document/paths/PathControl.h"
#include "document/selection/SelectionControl.h"
#include "platform/core/Numbers.h"
#include "platform/core/Stream.h"
#include "platform/core/Texts.h"
#include "platform/graphics/Bitmap.h"
#include "pixel/Pixel24.h"
#include "pixel/Polygon24.h"
#include "pixel/RectUtils.h"

namespace {

// Shows the box only when ShowPathFileErrors is set. The callers answer false either way, so a
// silent run still learns of the failure.
void ReportPathFileError() {
  if (ShowPathFileErrors) ShowMessageBox(GetShpMsgStreamError, MsgError, MsgBtnOk);
}

TFloatPoint ToFloat(TPoint P) { return TFloatPoint{double(P.X), double(P.Y)}; }

}  // namespace

// Builds the list from effective points, so a pending transformation is already in it. With n
// vertices a Bezier path gives 3(n - 1) + 1 points when open and 3n + 1 when closed: 4 vertices
// give 10 or 13. A straight path gives n or n + 1. An empty path leaves no points and a Count of
// 0.
void TPathControl::GetPointsData(TPathPointsData& Data) const {
  Data.Points.clear();
  Data.Bezier = Bezier;
  Data.Count = 0;
  const int n = VertexCount();
  if (n == 0) return;
  Data.Points.push_back(ToFloat(VertexPoint(0)));
  for (int j = 0; j + 1 < n; ++j) {
    if (Bezier) {
      // The curve from j to j + 1 leaves along Control2 of j and arrives along Control1 of j + 1.
      // AddBezier depends on this order.
      Data.Points.push_back(ToFloat(Control2Point(j)));
      Data.Points.push_back(ToFloat(Control1Point(j + 1)));
    }
    Data.Points.push_back(ToFloat(VertexPoint(j + 1)));
  }
  // The closing segment is listed for every closed path, also of 1 or 2
  // vertices (the editor draws it only from 3 on).
  if (Closed) {
    if (Bezier) {
      Data.Points.push_back(ToFloat(Control2Point(n - 1)));
      Data.Points.push_back(ToFloat(Control1Point(0)));
    }
    Data.Points.push_back(ToFloat(VertexPoint(0)));
  }
  Data.Count = static_cast<int>(Data.Points.size());
}

// Works on a moved copy of the points, so the path itself is unchanged. The fill is drawn first
// and the stroke over it. Fewer than two vertices draw nothing.
void TPathControl::RenderPath(TBitmap& Graphic, int X, int Y, TColor StrokeColour, int StrokeWidth,
                              TColor FillColour, bool Antialias, int Opacity,
                              const TRect& ClipRect) const {
  if (VertexCount() < 2) return;
  const TRect b = GetBounds(2);
  TPathPointsData data;
  GetPointsData(data);
  // Moves the corner of the bounds to (X, Y): with b.Left 40 and X 0, dx is -40 and a point at 55
  // lands at 15. Subtracting as doubles keeps large coordinates from overflowing an int.
  const double dx = double(X) - b.Left, dy = double(Y) - b.Top;
  for (TFloatPoint& p : data.Points) p = TFloatPoint{p.X + dx, p.Y + dy};
  TPolygon24 poly;
  if (data.Bezier)
    poly.AddBezier(data.Points);
  else
    poly.AddPoints(data.Points);
  poly.Closed = false;
  poly.ClipRect = ClipRect;
  poly.Antialiased = Antialias;
  poly.EdgeOpacity = Opacity;
  poly.FillOpacity = Opacity;
  poly.Fill(Graphic, FillColour);
  if (StrokeWidth == 1) {
    // An open polyline: the closing segment is part of the points.
    poly.DrawEdges(Graphic, StrokeColour);
  } else if (StrokeWidth > 1 && StrokeColour != clNone) {
    // Only the wide stroke is told that the path is closed. The fill and the one-pixel line rely
    // on the point list, which already returns to the first vertex.
    poly.Closed = Closed;
    const TPolygon24 band = poly.StrokeOutline(StrokeWidth);
    band.Draw(Graphic, clNone, StrokeColour);
  }
}

// A Bezier path is drawn as a mask and traced, while a straight one hands over its vertices
// directly. Closed is not consulted, so an open path also becomes an area. With fewer than two
// vertices the selection stays as it was.
void TPathControl::PathToSelection(TSelectionControl& Selection) const {
  if (VertexCount() < 2) return;
  TRect b;
  if (Bezier) {
    b = GetBounds(2);
    TBitmap mask;
    try {
      NewBitmap24(mask, RectWidth(b), RectHeight(b), clWhite);
    } catch (const std::exception&) {
      return;  // a path too large for a mask converts to nothing
    }
    // The mask is exactly the size of the bounds, so drawing at (0, 0) fits the curves into it.
    // Black on white with antialiasing leaves grey edge pixels, which the threshold of 128 below
    // decides.
    RenderPath(mask, 0, 0, clNone, 0, clBlack, true, 100, WholeImageRect);
    // The selection is first touched here, after the mask exists, so a failed allocation leaves it
    // unchanged.
    Selection.SetShape(ssBitmap);
    TRect traced;
    Selection.Manager.SetFromMask(&mask, 128, traced);
  } else {
    b = GetBounds(0);
    Selection.SetShape(ssPolygon);
    Selection.Manager.StartPoints(VertexPoint(0));
    for (int i = 1; i < VertexCount(); ++i) Selection.Manager.AddPoint(VertexPoint(i));
    Selection.Manager.FinishPoints(1);
  }
  Selection.SetSelRect(b);
  Selection.SetInverted(false);
}

// Only a polygon selection is converted point by point; other shapes go through ShapeToPath. An
// empty polygon returns before Clear, so the current path survives.
void TPathControl::SelectionToPath(TSelectionControl& Selection, int MinStep) {
  if (Selection.Shape() != ssPolygon) {
    ShapeToPath(Selection.Shape(), Selection.SelRect());
    return;
  }
  const TShapePointArray& points = Selection.Manager.Points;
  if (points.empty()) return;
  const TRect sel = Selection.SelRect();
  Clear();
  BeginUpdate();
  Closed = true;
  Bezier = false;
  Selected = -1;
  Vertices.clear();
  // A start value far from ordinary coordinates, so that the first point is kept.
  TPoint last{99999, 999999};
  for (const TPoint& p : points) {
    // Drops a point only when both distances from the last kept point are below MinStep. With
    // MinStep 5 and (10, 10) kept, (14, 13) is dropped and (15, 10) stays. Small steps add up,
    // because last moves only when a point is kept. A MinStep of 0 keeps everything, 1 drops only
    // repeats.
    if (std::llabs(int64_t(p.X) - last.X) < MinStep && std::llabs(int64_t(p.Y) - last.Y) < MinStep)
      continue;
    TPathVertexData v;
    // The selection's points count from its top left corner: with sel.Left 30, a point at 12
    // becomes 42.
    v.Point = TPoint{sel.Left + p.X, sel.Top + p.Y};
    Vertices.push_back(v);
    last = p;
  }
  EndUpdate();
  // Must follow EndUpdate, since DrawingAllowed answers false while drawing is suspended.
  Redraw();
  Modified = false;
  Notify(3);
}

// Replaces the path with a closed one running clockwise where handles are used. Right and Bottom
// are exclusive there, hence the R - 1 and B - 1. A shape without a case still clears the old path
// and notifies.
void TPathControl::ShapeToPath(TMyShape Shape, const TRect& Rect) {
  Clear();
  BeginUpdate();
  Selected = -1;
  Vertices.clear();
  Closed = true;
  Bezier = false;
  const int L = Rect.Left, T = Rect.Top, R = Rect.Right, B = Rect.Bottom;
  const int W = RectWidth(Rect), H = RectHeight(Rect);
  // The returned pointer is good only until the next call, because push_back may move the
  // vertices.
  auto vertex = [&](int x, int y) {
    TPathVertexData v;
    v.Point = TPoint{x, y};
    Vertices.push_back(v);
    return &Vertices.back();
  };
  auto on = [](TPoint& h, bool& e, int x, int y) {
    h = TPoint{x, y};
    e = true;
  };
  switch (Shape) {
    case ssRect:
    case ssTriangle1:
    case ssTriangle2:
    case ssTriangle3:
    case ssTriangle4:
    case ssLosange: {
      TShapePolygon pts;
      const int count = ShapeToPolygon(Shape, Rect, pts);
      for (int i = 0; i < count; ++i) vertex(pts[size_t(i)].X, pts[size_t(i)].Y);
      break;
    }
    case ssEllipse: {
      Bezier = true;
      // The handles are inset from the corners of the rectangle. With L 0 and W 100, kw is 22, so
      // the top vertex at x 50 gets handles at 22 and 77.
      const int kw = RoundToInt(W * 0.22386), kh = RoundToInt(H * 0.22386);
      const int cx = (L + R) / 2, cy = (T + B) / 2;
      TPathVertexData* v = vertex(cx, T);
      on(v->Control1, v->Control1Enabled, L + kw, T);
      on(v->Control2, v->Control2Enabled, R - kw - 1, T);
      v = vertex(R - 1, cy);
      on(v->Control1, v->Control1Enabled, R - 1, T + kh);
      on(v->Control2, v->Control2Enabled, R - 1, B - kh - 1);
      v = vertex(cx, B - 1);
      on(v->Control1, v->Control1Enabled, R - kw - 1, B - 1);
      on(v->Control2, v->Control2Enabled, L + kw, B - 1);
      v = vertex(L, cy);
      on(v->Control1, v->Control1Enabled, L, B - kh - 1);
      on(v->Control2, v->Control2Enabled, L, T + kh);
      break;
    }
    case ssRoundRect: {
      Bezier = true;
      // The lower limit of 1 prevents a division by zero. With W 100, H 60 and a divisor of 4, r
      // is 15 and k is 7: the top left arc runs from (L, T + 15) to (L + 15, T) with handles at
      // (L, T + 7) and (L + 7, T).
      const int divisor = std::max(1, Polygon24Settings().RoundRectDivisor.load());
      const int r = RoundToInt(double(std::min(W, H)) / divisor);
      const int k = RoundToInt(2 * r * 0.22386);
      // Each vertex gets only the handle facing its corner arc; the one along the straight side is
      // left unset. The closing segment, from the eighth vertex to this one, forms the top left
      // corner.
      TPathVertexData* v = vertex(L + r, T);
      on(v->Control1, v->Control1Enabled, L + k, T);
      v = vertex(R - r - 1, T);
      on(v->Control2, v->Control2Enabled, R - k - 1, T);
      v = vertex(R - 1, T + r);
      on(v->Control1, v->Control1Enabled, R - 1, T + k);
      v = vertex(R - 1, B - r - 1);
      on(v->Control2, v->Control2Enabled, R - 1, B - k - 1);
      v = vertex(R - r - 1, B - 1);
      on(v->Control1, v->Control1Enabled, R - k - 1, B - 1);
      v = vertex(L + r, B - 1);
      on(v->Control2, v->Control2Enabled, L + k, B - 1);
      v = vertex(L, B - r - 1);
      on(v->Control1, v->Control1Enabled, L, B - k - 1);
      v = vertex(L, T + r);
      on(v->Control2, v->Control2Enabled, L, T + k);
      break;
    }
    default:
      break;  // lines, polylines and bitmap shapes give no vertices
  }
  EndUpdate();
  Redraw();
  Modified = false;
  Notify(3);
}

// ---- The path file --------------------------------------------------------------------

TPathFileData TPathControl::ToFileData() const {
  // Stores effective points, so a pending transformation is written as if applied. Disabled
  // handles are saved at their computed place with the flag off. The path's position in the
  // picture is not kept.
  TPathFileData data;
  data.Bezier = Bezier;
  data.Closed = Closed;
  const TRect b = GetBounds(1);
  auto rel = [&](TPoint p) { return TPoint{p.X - b.Left, p.Y - b.Top}; };
  data.Vertices.reserve(Vertices.size());
  for (int i = 0; i < VertexCount(); ++i) {
    TPathVertexData v;
    v.Point = rel(VertexPoint(i));
    v.Control1 = rel(Control1Point(i));
    v.Control1Enabled = Vertices[size_t(i)].Control1Enabled;
    v.Control2 = rel(Control2Point(i));
    v.Control2Enabled = Vertices[size_t(i)].Control2Enabled;
    data.Vertices.push_back(v);
  }
  return data;
}

// Turns any standard exception into a report and false. Modified is left to the callers, because
// only they know when the save is complete.
bool TPathControl::WritePath(TStream& Stream) const {
  try {
    WritePathData(Stream, ToFileData());
    return true;
  } catch (const std::exception&) {
    ReportPathFileError();
    return false;
  }
}

bool TPathControl::SavePathFile(TStream& Stream) {
  if (!WritePath(Stream)) return false;  // still modified: the path is not saved
  Modified = false;
  return true;
}

bool TPathControl::SaveToFile(const std::filesystem::path& FileName) {
  // Creating the temporary file may raise to the caller; a failure after it
  // leaves the old file as it was.
  TSafeSaveStream stream(FileName);
  if (!WritePath(stream)) return false;
  try {
    stream.Commit();
  } catch (const std::exception&) {
    ReportPathFileError();
    return false;
  }
  // Cleared only after Commit, so a failed rename leaves the path marked as unsaved.
  Modified = false;
  return true;
}

// The old path is cleared before reading, so a bad file does not bring it back. Listeners are
// notified on failure too, since the path has changed either way.
bool TPathControl::LoadPathFile(TStream& Stream, const TRect& Rect) {
  Clear();
  BeginUpdate();
  bool ok = false;
  try {
    // Reading into a local keeps a half-read file out of the members.
    TPathFileData data;
    ReadPathData(Stream, data);
    Selected = -1;
    Bezier = data.Bezier;
    Closed = data.Closed;
    Vertices = std::move(data.Vertices);
    // The true limits fitting to shrinking, so a path smaller than Rect is not enlarged.
    FitToRect(Rect, true);
    ok = true;
  } catch (const std::exception&) {
    Vertices.clear();
    Selected = -1;
  }
  EndUpdate();
  if (!ok) ReportPathFileError();
  Redraw();
  Modified = false;
  Notify(3);
  return ok;
}

// The file is opened before LoadPathFile clears anything, so an error raised here leaves the
// current path in place.
bool TPathControl::LoadFromFile(const std::filesystem::path& FileName, const TRect& Rect) {
  TFileStream stream(FileName, fmOpenRead);
  return LoadPathFile(stream, Rect);
}
