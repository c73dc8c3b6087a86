#include "document/selection/SelMask.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "document/selection/SelectionControl.h"
#include "document/tools/Pattern.h"
#include "document/undo/Undo.h"
#include "document/view/MyGraphic.h"
#include "pixel/Blurs.h"
#include "pixel/GeometryOps.h"
#include "pixel/GreyMask.h"
#include "pixel/MainFormServices.h"
#include "pixel/OutlineDrawers.h"
#include "pixel/Pixel24.h"
#include "pixel/PixelFilters.h"
#include "pixel/Polygon24.h"
#include "pixel/Progress.h"
#include "pixel/RectUtils.h"
#include "pixel/ThreadPool.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

namespace {

// Masks are traced at these levels: 128 for masks drawn in black and white,
// 254 (every pixel not pure white) for the wand's grey masks.
constexpr int HardTraceThreshold = 128;
constexpr int GreyTraceThreshold = 254;
// How far a feathered edge reaches into the selection, and its blur.
constexpr int FeatherWidth = 8;
constexpr double FeatherRadius = 4.0;
// Longest stair run the smoothing of bitmap shapes ramps.
constexpr int StairRun = 3377;

TRect Moved(TRect R, int DX, int DY) { return {R.Left + DX, R.Top + DY, R.Right + DX, R.Bottom + DY}; }
TRect Inflated(TRect R, int D) { return {R.Left - D, R.Top - D, R.Right + D, R.Bottom + D}; }

TSelectionControl* ActiveSel() {
  TMainFormServices* s = MainFormServices();
  return s ? s->ActiveSelection() : nullptr;
}
TMyImageLayered* ActiveView() {
  TMainFormServices* s = MainFormServices();
  return s ? s->ActiveImage() : nullptr;
}
TBitmap* ActiveLayer() {
  TMainFormServices* s = MainFormServices();
  TBitmap* b = s ? s->ActiveLayerBitmap() : nullptr;
  return b && !b->Empty() ? b : nullptr;
}
TBitmap* NonEmpty(TBitmap* B) { return B && !B->Empty() ? B : nullptr; }

// The shape is drawn from a copy of the selection's manager, so that
// fitting its points to a mask never disturbs the outline on the view.
struct TShapeSource {
  TMyShape Kind = ssRect;
  TShapeManager Manager;
};
bool SelectionShape(TShapeSource& S) {
  TSelectionControl* sel = ActiveSel();
  if (!sel) return false;
  S.Kind = sel->Shape();
  S.Manager.Assign(sel->Manager);
  return true;
}

// Canvas pen and brush for one mode-0 drawing, put back afterwards.
class TCanvasStyle {
 public:
  explicit TCanvasStyle(TCanvas& C) : c_(C), pen_(C.Pen), brush_(C.Brush) {}
  ~TCanvasStyle() {
    c_.Pen = pen_;
    c_.Brush = brush_;
  }
  TCanvasStyle(const TCanvasStyle&) = delete;
  TCanvasStyle& operator=(const TCanvasStyle&) = delete;

 private:
  TCanvas& c_;
  TPen pen_;
  TBrush brush_;
};

void DrawMode0(TShapeSource& S, TBitmap& Target, const TRect& Rect) {
  S.Manager.ClipRect = GraphicRect(Target);
  S.Manager.DrawShape(Target, Rect, 0, S.Kind);
}

// The antialiased outline polygon of the kind, or false when it has none.
bool ShapePolygon(TShapeSource& S, const TRect& Rect, TPolygon24& P) {
  if (S.Kind == ssEllipse) {
    P.AddEllipse(Rect);
    return true;
  }
  if (S.Kind == ssRoundRect) {
    P.AddRoundRect(Rect);
    return true;
  }
  int count = 0;
  const TPoint* pts = nullptr;
  if (!S.Manager.GetShapePolygon(Rect, S.Kind, count, pts) || count < 2) return false;
  P.AddIntPoints(std::span<const TPoint>(pts, count), count);
  return true;
}

void FillShape(TShapeSource& S, TBitmap& Target, TRect Rect, TColor Colour, bool Antialias) {
  if (S.Kind == ssRect || S.Kind == ssBitmap) Antialias = false;
  if (!Antialias) {
    TCanvas& c = Target.Canvas();
    TCanvasStyle keep(c);
    c.Brush.Style = TBrushStyle::bsSolid;
    c.Brush.Color = Colour;
    c.Pen = TPen{Colour, 1, TPenStyle::psSolid, TPenMode::pmCopy};
    DrawMode0(S, Target, Rect);
    return;
  }
  TPolygon24 p;
  if (!ShapePolygon(S, Rect, p)) return;
  p.Fill(Target, Colour);
  p.DrawEdges(Target, Colour);
}

void OutlineShape(TShapeSource& S, TBitmap& Target, TRect Rect, TColor Colour, int PenWidth,
                  bool Antialias) {
  if (PenWidth <= 0) PenWidth = 1;
  if (S.Kind == ssRect || S.Kind == ssBitmap) Antialias = false;
  if (!Antialias) {
    TCanvas& c = Target.Canvas();
    TCanvasStyle keep(c);
    c.Brush.Style = TBrushStyle::bsClear;
    c.Pen = TPen{Colour, PenWidth, TPenStyle::psSolid, TPenMode::pmCopy};
    DrawMode0(S, Target, Rect);
    return;
  }
  if (PenWidth == 1 && S.Kind == ssEllipse) {
    DrawEllipseOutline(Target, Rect, Colour, WholeImageRect);
    return;
  }
  if (PenWidth == 1 && S.Kind == ssRoundRect) {
    DrawRoundRectOutline(Target, Rect, Colour, WholeImageRect);
    return;
  }
  TPolygon24 p;
  if (!ShapePolygon(S, Rect, p)) return;
  if (PenWidth == 1) p.DrawEdges(Target, Colour);
  else p.StrokeOutline(PenWidth).Fill(Target, Colour);
}

void DrawFilled(TShapeSource& S, TBitmap& Target, TRect Rect, TColor Colour, bool Smooth) {
  if (S.Kind != ssBitmap || !Smooth) {
    FillShape(S, Target, Rect, Colour, Smooth);
    return;
  }
  if (Rect.IsEmpty()) return;
  // Drawn black on white with a one-pixel margin, its stairs ramped, then
  // painted through as a mask.
  TBitmap t;
  NewBitmap24(t, Rect.Width() + 2, Rect.Height() + 2, clWhite);
  FillShape(S, t, Moved(Rect, 1 - Rect.Left, 1 - Rect.Top), clBlack, false);
  AntialiasMaskStairs(t, GraphicRect(t), StairRun);
  PaintColorThroughMask(t, GraphicRect(t), Target, Rect.Left - 1, Rect.Top - 1, Rect, Colour, 100);
}

void DrawOutline(TShapeSource& S, TBitmap& Target, TRect Rect, TColor Colour, int PenWidth,
                 bool Smooth) {
  if (PenWidth <= 0) PenWidth = 1;
  if (S.Kind != ssBitmap || !Smooth) {
    OutlineShape(S, Target, Rect, Colour, PenWidth, Smooth);
    return;
  }
  if (Rect.IsEmpty()) return;
  const int d = (PenWidth + 1) / 2 + 1;
  TBitmap t;
  NewBitmap24(t, Rect.Width() + 2 * d, Rect.Height() + 2 * d, clWhite);
  OutlineShape(S, t, Moved(Rect, d - Rect.Left, d - Rect.Top), clBlack, PenWidth, false);
  AntialiasMaskStairs(t, GraphicRect(t), StairRun);
  PaintColorThroughMask(t, GraphicRect(t), Target, Rect.Left - d, Rect.Top - d, GraphicRect(Target),
                        Colour, 100);
}

std::unique_ptr<TBitmap> NewMask(int W, int H, TColor Colour) {
  auto m = std::make_unique<TBitmap>();
  NewBitmap24(*m, W, H, Colour);
  return m;
}

}  // namespace

void GaussianBlurMaskNearEdges(TBitmap& Mask, TRect Rect, double Radius) {
  if (!(Radius >= 1) || Mask.PixelFormat() != TPixelFormat::pf24bit) return;
  if (!ClipRectToGraphic(Rect, Mask)) return;
  TGaussianKernel scratch;
  const int reach = GaussianKernelFor(Radius, scratch).Size;
  // Each tile is blurred with a margin of the kernel's reach, cut where the
  // whole blur's rectangle ends, so it sees what the whole blur would see.
  // All margins are copied before any tile is written back.
  constexpr int tileSize = 64;
  struct TPiece {
    TRect Tile, Extent;
    TBitmap Pixels;
  };
  // Which tiles are flat, and at what value (-1: not flat), found on the
  // pool; a tile and its margin are flat when every tile the margin meets
  // is flat at one value (the margin never reaches past the next tile).
  const int cols = (Rect.Width() + tileSize - 1) / tileSize;
  const int rows = (Rect.Height() + tileSize - 1) / tileSize;
  auto tileAt = [&](int c, int r) {
    return TRect{Rect.Left + c * tileSize, Rect.Top + r * tileSize,
                 std::min(Rect.Left + (c + 1) * tileSize, Rect.Right),
                 std::min(Rect.Top + (r + 1) * tileSize, Rect.Bottom)};
  };
  std::vector<int> flat(size_t(cols) * size_t(rows), -1);
  ParallelRows(0, rows, 1, [&](int r0, int r1) {
    for (int r = r0; r < r1; ++r)
      for (int c = 0; c < cols; ++c) {
        const TRect t = tileAt(c, r);
        const uint8_t v = Mask.ScanLine(t.Top)[3 * t.Left];
        if (IsMaskUniform(Mask, v, t)) flat[size_t(r) * cols + c] = v;
      }
  });
  auto flatAround = [&](int c, int r) {
    const int v = flat[size_t(r) * cols + c];
    // A flat area stays flat, except that values above 250 become 255.
    if (v < 0 || (v > 250 && v < 255)) return false;
    if (reach > tileSize) return false;
    for (int rr = std::max(r - 1, 0); rr <= std::min(r + 1, rows - 1); ++rr)
      for (int cc = std::max(c - 1, 0); cc <= std::min(c + 1, cols - 1); ++cc)
        if (flat[size_t(rr) * cols + cc] != v) return false;
    return true;
  };
  std::vector<TPiece> pieces;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      if (flatAround(c, r)) continue;
      TPiece p;
      p.Tile = tileAt(c, r);
      p.Extent = Inflated(p.Tile, reach);
      p.Extent.Left = std::max(p.Extent.Left, Rect.Left);
      p.Extent.Top = std::max(p.Extent.Top, Rect.Top);
      p.Extent.Right = std::min(p.Extent.Right, Rect.Right);
      p.Extent.Bottom = std::min(p.Extent.Bottom, Rect.Bottom);
      CopyBitmapRect(Mask, p.Pixels, p.Extent);
      pieces.push_back(std::move(p));
    }
  // One progress pass for the whole blur. The tiles are blurred on the
  // pool with the progress state disabled, so their blurs only read its
  // switch (set before the bands start, put back after they end).
  TFilterProgressScope progress(1);
  if (!progress) return;
  struct TSilence {
    bool Was = FilterProgressState().Disabled;
    TSilence() { FilterProgressState().Disabled = true; }
    ~TSilence() { FilterProgressState().Disabled = Was; }
  } silence;
  ParallelRows(0, int(pieces.size()), 1, [&](int i0, int i1) {
    for (int i = i0; i < i1; ++i) {
      TPiece& p = pieces[size_t(i)];
      GaussianBlurMask(&p.Pixels, GraphicRect(p.Pixels), Radius);
      const int dx = p.Tile.Left - p.Extent.Left, dy = p.Tile.Top - p.Extent.Top;
      for (int y = p.Tile.Top; y < p.Tile.Bottom; ++y)
        std::memcpy(Mask.ScanLine(y) + 3 * int64_t(p.Tile.Left),
                    p.Pixels.ScanLine(y - p.Tile.Top + dy) + 3 * int64_t(dx),
                    size_t(3) * size_t(p.Tile.Width()));
    }
  });
}

namespace {

// ---- Restore masks ----

enum class TRestoreEdge { Hard, Smooth, Feathered, FeatheredPoint };

std::unique_ptr<TBitmap> RestoreMask(TRestoreEdge Edge) {
  TSelectionControl* sel = ActiveSel();
  TMyImageLayered* view = ActiveView();
  TBitmap* layer = ActiveLayer();
  TShapeSource S;
  if (!sel || !view || !layer || !SelectionShape(S)) return nullptr;
  const bool inv = sel->Inverted();
  // White = selected: the shape is white on black, or black on white when
  // the selection is inverted.
  auto mask = NewMask(layer->Width(), layer->Height(), inv ? clWhite : clBlack);
  const TColor colour = inv ? clBlack : clWhite;
  TRect P = view->Document().DocumentToLayerRect(sel->SelRect());
  switch (Edge) {
    case TRestoreEdge::Hard:
    case TRestoreEdge::Smooth:
      DrawFilled(S, *mask, P, colour, Edge == TRestoreEdge::Smooth);
      break;
    case TRestoreEdge::Feathered: {
      const int d = inv ? -FeatherWidth : FeatherWidth;
      P = Inflated(P, -d);
      // A selection too small to shrink keeps nothing of its own: the whole
      // shape fades (a shrunk rectangle that turned over would draw the
      // shape the wrong way round).
      if (!P.IsEmpty()) DrawFilled(S, *mask, P, colour, true);
      P = Inflated(P, FeatherWidth);
      GaussianBlurMaskNearEdges(*mask, P, FeatherRadius);
      break;
    }
    case TRestoreEdge::FeatheredPoint:
      DrawFilled(S, *mask, P, colour, false);
      P = Inflated(P, inv ? 2 * FeatherWidth : FeatherWidth);
      GrowMask24(*mask, FeatherWidth, P);
      GaussianBlurMaskNearEdges(*mask, P, FeatherRadius);
      break;
  }
  return mask;
}

// ---- Feathered confining, tile by tile ----
//
// RestoreMask(Feathered) draws the shape, shrunk by FeatherWidth (grown when
// inverted), on a layer-size mask and blurs it within the band around the
// edge. Confining needs that mask only where it is neither 0 nor 255, a
// thin band of a photo: the shape is described once, every tile of the
// undo region is classified from the geometry, and only the tiles whose
// surroundings the edge crosses draw and blur their part of the mask, into
// a small buffer of their own. The drawing and the blur see there exactly
// what they see in the whole mask, so the bytes are the same.

constexpr int ConfineTileSize = 64;
// Edge tiles next to each other in a row are drawn together, this many at
// most (the buffer's width).
constexpr int ConfineTileRun = 8;
// How far from a polygon's edges its fill and outline may still touch a
// pixel: the fill covers one pixel past its right crossings and counts the
// lower vertices at the bottom of their row, the outline's points splat on
// the pixels right of and below them.
constexpr int PolygonTouchMargin = 3;

struct TFeatheredEdge {
  int Width = 0, Height = 0;  // the mask's size: the active layer's
  TColor Back = clBlack, Fore = clWhite;
  uint8_t BackByte = 0;
  bool HasShape = false;
  bool IsRect = false;
  TRect Shape;         // ssRect: the pixels filled, Shape.Left .. Shape.Right - 1
  TPolygon24 Polygon;  // every other kind: filled, then outlined
  std::optional<TPolygonWindows> Drawing;  // the polygon's, prepared for the tiles
  TRect Blur;          // the blur's rectangle, clipped to the mask; empty: none
  int Reach = 0;       // the blur's kernel half-width
};

// The feathered restore mask RestoreMask(Feathered) would build; false
// without an active document, and for ssPolygon and ssBitmap, whose
// feathered edge is FeatheredPointSelectionMask (the shape grown first).
bool DescribeFeatheredEdge(TFeatheredEdge& E) {
  TSelectionControl* sel = ActiveSel();
  TMyImageLayered* view = ActiveView();
  TBitmap* layer = ActiveLayer();
  TShapeSource S;
  if (!sel || !view || !layer || !SelectionShape(S)) return false;
  if (S.Kind == ssPolygon || S.Kind == ssBitmap) return false;
  const bool inv = sel->Inverted();
  E.Width = layer->Width();
  E.Height = layer->Height();
  E.Back = inv ? clWhite : clBlack;
  E.Fore = inv ? clBlack : clWhite;
  E.BackByte = inv ? 255 : 0;
  TRect P = view->Document().DocumentToLayerRect(sel->SelRect());
  P = Inflated(P, inv ? FeatherWidth : -FeatherWidth);
  if (!P.IsEmpty()) {
    if (S.Kind == ssRect) {
      E.IsRect = E.HasShape = true;
      E.Shape = P;
    } else {
      E.HasShape = ShapePolygon(S, P, E.Polygon);
      for (const TFloatPointArray& c : E.Polygon.Points())
        for (const TFloatPoint& p : c)
          if (!std::isfinite(p.X) || !std::isfinite(p.Y)) return false;
      if (E.HasShape) E.Drawing.emplace(E.Polygon, E.Fore, E.Fore, E.Width, E.Height);
    }
  }
  E.Blur = Inflated(P, FeatherWidth);
  if (!ClipRectToGraphic(E.Blur, *layer)) E.Blur = TRect{};
  TGaussianKernel scratch;
  E.Reach = GaussianKernelFor(FeatherRadius, scratch).Size;
  return true;
}

// Which tiles of the grid can be told from the geometry: Flat (the mask is
// one value on the tile) or Edge (drawn and blurred).
class TConfineTiles {
 public:
  TConfineTiles(const TFeatheredEdge& E, TRect Work) : e_(E) {
    c0_ = Work.Left / ConfineTileSize;
    r0_ = Work.Top / ConfineTileSize;
    cols_ = (Work.Right + ConfineTileSize - 1) / ConfineTileSize - c0_;
    rows_ = (Work.Bottom + ConfineTileSize - 1) / ConfineTileSize - r0_;
    edge_.assign(size_t(cols_) * size_t(rows_), 0);
    if (E.HasShape && !E.IsRect) MarkPolygonEdges();
  }
  int Cols() const { return cols_; }
  int Rows() const { return rows_; }
  TRect Tile(int C, int R) const {
    const int x = (c0_ + C) * ConfineTileSize, y = (r0_ + R) * ConfineTileSize;
    return {x, y, x + ConfineTileSize, y + ConfineTileSize};
  }
  // The mask over everything the weights of Tile depend on: its pixels, and
  // where it meets the blur's rectangle, the kernel's reach around them.
  TRect Zone(TRect Tile) const {
    TRect z = Inflated(Tile, e_.Reach);
    if (!IntersectRect(z, z, TRect{0, 0, e_.Width, e_.Height})) return TRect{};
    return z;
  }
  // -1: the tile must be drawn; else the mask's one value on the tile's
  // zone (and so, blurred or not, on the tile). Parity: the polygon's
  // crossings of the tile row's middle line, sorted (RowCrossings).
  int FlatValue(int C, int R, TRect Tile, const std::vector<double>& Parity) const {
    const uint8_t fore = uint8_t(255 - e_.BackByte);
    if (!e_.HasShape) return e_.BackByte;
    const TRect z = Zone(Tile);
    if (e_.IsRect) {
      TRect common;
      if (!IntersectRect(common, z, e_.Shape)) return e_.BackByte;
      return common == z ? fore : -1;
    }
    if (edge_[size_t(R) * cols_ + C]) return -1;
    const double x = 0.5 * (double(Tile.Left) + double(Tile.Right));
    const size_t left = size_t(std::lower_bound(Parity.begin(), Parity.end(), x) - Parity.begin());
    return left % 2 ? fore : e_.BackByte;
  }
  // The x of every crossing of the polygon's filled contours with the line
  // through the middle of tile row R, sorted; only the tiles no edge comes
  // near read them.
  std::vector<double> RowCrossings(int R) const {
    std::vector<double> xs;
    if (!e_.HasShape || e_.IsRect) return xs;
    const TRect t = Tile(0, R);
    const double y = 0.5 * (double(t.Top) + double(t.Bottom)) + 0.25;
    for (const TFloatPointArray& c : e_.Polygon.Points()) {
      if (c.size() < 3) continue;  // the fill leaves them out
      for (size_t i = 0; i < c.size(); ++i) {
        const TFloatPoint a = c[i], b = c[i + 1 == c.size() ? 0 : i + 1];
        if ((a.Y <= y) == (b.Y <= y)) continue;
        xs.push_back(a.X + (y - a.Y) * (b.X - a.X) / (b.Y - a.Y));
      }
    }
    std::sort(xs.begin(), xs.end());
    return xs;
  }

 private:
  // Every tile whose zone comes within PolygonTouchMargin of a segment of
  // the outline (the closing ones included) is an edge tile. Segments are
  // cut to the layer and walked in short pieces, so long diagonals mark
  // only the tiles along them.
  void MarkPolygonEdges() {
    const double reach = e_.Reach + PolygonTouchMargin;
    const double lo_x = -reach - 1, lo_y = -reach - 1;
    const double hi_x = e_.Width + reach + 1, hi_y = e_.Height + reach + 1;
    constexpr double piece = ConfineTileSize / 4.0;
    auto markBox = [&](double x0, double y0, double x1, double y1) {
      const int a = TileIndex(std::floor(x0 - reach), c0_, cols_);
      const int b = TileIndex(std::floor(x1 + reach), c0_, cols_);
      const int p = TileIndex(std::floor(y0 - reach), r0_, rows_);
      const int q = TileIndex(std::floor(y1 + reach), r0_, rows_);
      for (int r = p; r <= q; ++r)
        for (int c = a; c <= b; ++c) edge_[size_t(r) * cols_ + c] = 1;
    };
    auto segment = [&](TFloatPoint a, TFloatPoint b) {
      // Liang-Barsky: the part of the segment inside the layer's surroundings.
      double t0 = 0, t1 = 1;
      const double dx = b.X - a.X, dy = b.Y - a.Y;
      auto clip = [&](double p, double q) {
        if (p == 0) return q >= 0;
        const double t = q / p;
        if (p < 0) {
          if (t > t1) return false;
          t0 = std::max(t0, t);
        } else {
          if (t < t0) return false;
          t1 = std::min(t1, t);
        }
        return true;
      };
      if (!clip(-dx, a.X - lo_x) || !clip(dx, hi_x - a.X) || !clip(-dy, a.Y - lo_y) ||
          !clip(dy, hi_y - a.Y))
        return;
      const double length = std::hypot(dx, dy) * (t1 - t0);
      const int64_t n = std::max<int64_t>(1, int64_t(std::ceil(length / piece)));
      for (int64_t k = 0; k < n; ++k) {
        const double u0 = t0 + (t1 - t0) * double(k) / double(n);
        const double u1 = t0 + (t1 - t0) * double(k + 1) / double(n);
        const double xa = a.X + dx * u0, xb = a.X + dx * u1;
        const double ya = a.Y + dy * u0, yb = a.Y + dy * u1;
        markBox(std::min(xa, xb), std::min(ya, yb), std::max(xa, xb), std::max(ya, yb));
      }
    };
    for (const TFloatPointArray& c : e_.Polygon.Points()) {
      if (c.empty()) continue;
      if (c.size() == 1) segment(c[0], c[0]);
      for (size_t i = 0; i + 1 < c.size(); ++i) segment(c[i], c[i + 1]);
      segment(c.back(), c.front());
    }
  }
  // The tile column (or row) of pixel V, limited to the grid.
  static int TileIndex(double V, int First, int Count) {
    const double t = std::floor(V / ConfineTileSize) - First;
    return int(std::clamp(t, 0.0, double(Count - 1)));
  }

  const TFeatheredEdge& e_;
  int c0_ = 0, r0_ = 0, cols_ = 0, rows_ = 0;
  std::vector<uint8_t> edge_;
};

// The mask's bytes of Tile drawn and blurred into Buffer (large enough for
// a tile's zone); answers the buffer's pixel where Tile's first row begins.
uint8_t* DrawFeatheredTile(const TFeatheredEdge& E, const TConfineTiles& Tiles, TRect Tile,
                           bool Blurred, TBitmap& Buffer) {
  const TRect area = Tiles.Zone(Tile);
  const TPoint origin{area.Left, area.Top};
  for (int y = 0; y < area.Height(); ++y)
    std::memset(Buffer.ScanLine(y), E.BackByte, size_t(3) * size_t(area.Width()));
  if (E.IsRect) {
    TRect r;
    if (IntersectRect(r, E.Shape, area))
      for (int y = r.Top; y < r.Bottom; ++y)
        std::memset(Buffer.ScanLine(y - origin.Y) + 3 * int64_t(r.Left - origin.X),
                    255 - E.BackByte, size_t(3) * size_t(r.Width()));
  } else if (E.Drawing) {
    E.Drawing->Draw(Buffer, area, origin);
  }
  TRect inBlur;
  if (Blurred && IntersectRect(inBlur, Tile, E.Blur)) {
    TRect reach = Inflated(inBlur, E.Reach);
    IntersectRect(reach, reach, E.Blur);
    GaussianBlurMask(&Buffer, Moved(reach, -origin.X, -origin.Y), FeatherRadius);
  }
  return Buffer.ScanLine(Tile.Top - origin.Y) + 3 * int64_t(Tile.Left - origin.X);
}

// ConfineToSelection with a feathered edge, without the layer-size mask;
// false when the tiles cannot draw the selection's kind (the caller then
// builds the whole mask).
bool ConfineFeathered(TUndoBmpItem& Item) {
  TFeatheredEdge E;
  if (!DescribeFeatheredEdge(E)) return false;
  TRect work = Item.Region();
  if (!IntersectRect(work, work, TRect{0, 0, E.Width, E.Height})) return true;
  // As the whole mask's blur: one progress pass, and when it is refused
  // (an aborted operation) no blur at all. The tiles are blurred on the
  // pool with the progress state disabled, so their blurs only read its
  // switch.
  std::optional<TFilterProgressScope> progress;
  if (!E.Blur.IsEmpty()) progress.emplace(1);
  const bool blurred = progress && bool(*progress);
  struct TSilence {
    bool Was = FilterProgressState().Disabled;
    TSilence() { FilterProgressState().Disabled = true; }
    ~TSilence() { FilterProgressState().Disabled = Was; }
  } silence;
  const TConfineTiles tiles(E, work);
  const std::vector<uint8_t> zeros(size_t(3) * size_t(work.Width()), 0);
  const int side = ConfineTileSize + 2 * E.Reach;
  const int width = ConfineTileRun * ConfineTileSize + 2 * E.Reach;
  Item.RestoreThroughMaskParts(E.Width, E.Height, [&](const TUndoBmpItem::TMaskPartBlend& Blend) {
    ParallelRows(0, tiles.Rows(), 1, [&](int r0, int r1) {
      TBitmap buffer;
      for (int r = r0; r < r1; ++r) {
        const std::vector<double> parity = tiles.RowCrossings(r);
        for (int c = 0; c < tiles.Cols(); ++c) {
          TRect tile;
          if (!IntersectRect(tile, tiles.Tile(c, r), work)) continue;
          const int flat = tiles.FlatValue(c, r, tile, parity);
          if (flat == 255) continue;  // the live pixels stay
          // Tiles side by side of the same kind are put back as one: the
          // saved pixels row by row, edge tiles drawn and blurred together
          // (their zones then overlap no more).
          TRect next;
          for (int run = 1; (flat == 0 || run < ConfineTileRun) && c + 1 < tiles.Cols(); ++run) {
            if (!IntersectRect(next, tiles.Tile(c + 1, r), work) ||
                tiles.FlatValue(c + 1, r, next, parity) != flat)
              break;
            tile.Right = next.Right;
            ++c;
          }
          if (flat == 0) {
            Blend(tile, zeros.data(), 0);
            continue;
          }
          if (buffer.Empty()) NewBitmap24(buffer, width, side, E.Back);
          const uint8_t* rows = DrawFeatheredTile(E, tiles, tile, blurred, buffer);
          Blend(tile, rows, buffer.Stride());
        }
      }
    });
  });
  return true;
}

// ---- Tracing back into the selection ----

void CommitTrace(TSelectionControl& Sel, TShapeManager& Traced, const TRect& R) {
  const bool shown = Sel.Visible();
  if (shown) Sel.EraseOverlay(1 | 2 | 4 | 16);
  Sel.Manager.Clear();
  Sel.Manager.Points = std::move(Traced.Points);
  Sel.Manager.EdgeFlags = std::move(Traced.EdgeFlags);
  Sel.Manager.Bounds = Traced.Bounds;
  Sel.SetShape(ssBitmap);
  Sel.SetSelRect(R);
  Sel.SetInverted(false);
  if (shown) Sel.DrawOverlay(1 | 2 | 4);
}

// Nothing is selected any more: no shape is left behind without points.
void ClearSelection(TSelectionControl& Sel) {
  Sel.Hide();
  Sel.Manager.Clear();
  Sel.SetShape(ssRect);
  Sel.SetInverted(false);
}

// Traces Mask into a temporary shape; on success the selection takes it
// and Out its rectangle (moved by Offset); otherwise Out stays empty.
bool TraceIntoSelection(TSelectionControl& Sel, const TBitmap& Mask, int Threshold, TPoint Offset,
                        TRect& Out) {
  Out = TRect{};
  TShapeManager traced;
  TRect r;
  if (!traced.SetFromMask(&Mask, Threshold, r) || r.IsEmpty()) return false;
  Out = Moved(r, Offset.X, Offset.Y);
  CommitTrace(Sel, traced, Out);
  return true;
}

TUndoBmpItem* CurrentBmpItem() {
  TMainFormServices* s = MainFormServices();
  TUndoList* list = s ? s->ActiveUndoList() : nullptr;
  return list ? dynamic_cast<TUndoBmpItem*>(list->Current()) : nullptr;
}

}  // namespace

int ConfineEdgeMode(int EdgeMode, bool IsTrueColor, TSelSmoothing Smoothing, TMyShape Kind,
                    bool Inverted) {
  int e = (IsTrueColor && Smoothing != TSelSmoothing::None) ? EdgeMode : 0;
  if (e == 1 && Smoothing != TSelSmoothing::Feathered) e = 2;
  if (e == 2 && Kind == ssRect) e = 0;
  const bool needsMask = Kind != ssRect || Inverted || e == 1;
  return needsMask ? e : -1;
}

bool IsMaskSelection(bool AcceptRect) {
  TSelectionControl* sel = ActiveSel();
  return sel && sel->Visible() && (sel->Shape() != ssRect || sel->Inverted() || AcceptRect);
}

std::unique_ptr<TBitmap> NewSelectionMaskBitmap(bool White) {
  TBitmap* layer = ActiveLayer();
  if (!layer) return nullptr;
  return NewMask(layer->Width(), layer->Height(), White ? clWhite : clBlack);
}

void FillSelectionShape(TBitmap& Target, TRect Rect, TColor Colour, bool Antialias) {
  TShapeSource S;
  if (SelectionShape(S)) FillShape(S, Target, Rect, Colour, Antialias);
}

void OutlineSelectionShape(TBitmap& Target, TRect Rect, TColor Colour, int PenWidth,
                           bool Antialias) {
  TShapeSource S;
  if (SelectionShape(S)) OutlineShape(S, Target, Rect, Colour, PenWidth, Antialias);
}

void DrawSelectionShapeFilled(TBitmap& Target, TRect Rect, TColor Colour, bool Smooth) {
  TShapeSource S;
  if (SelectionShape(S)) DrawFilled(S, Target, Rect, Colour, Smooth);
}

void DrawSelectionShapeOutline(TBitmap& Target, TRect Rect, TColor Colour, int PenWidth,
                               bool Smooth) {
  TShapeSource S;
  if (SelectionShape(S)) DrawOutline(S, Target, Rect, Colour, PenWidth, Smooth);
}

std::unique_ptr<TBitmap> SelectionMaskOfRect(TRect Rect, bool Inverted, bool Smooth) {
  TSelectionControl* sel = ActiveSel();
  TMyImageLayered* view = ActiveView();
  TBitmap* layer = ActiveLayer();
  TShapeSource S;
  if (!sel || !view || !layer || !SelectionShape(S)) return nullptr;
  if (!ClipRectToGraphic(Rect, *layer)) return nullptr;
  auto mask = NewMask(Rect.Width(), Rect.Height(), Inverted ? clBlack : clWhite);
  const TLayeredDocument& doc = view->Document();
  TRect place;
  if (sel->Visible()) {
    place = doc.DocumentToLayerRect(sel->SelRect());
  } else if (const TLayerItem* current = doc.CurrentLayer()) {
    place = doc.DocumentToLayerRect(current->GetBounds());
  } else {
    return nullptr;
  }
  DrawFilled(S, *mask, Moved(place, -Rect.Left, -Rect.Top), Inverted ? clWhite : clBlack, Smooth);
  return mask;
}

std::unique_ptr<TBitmap> ImageSelectionMask(bool Inverted, bool Smooth) {
  return SelectionMaskOfRect(WholeImageRect, Inverted, Smooth);
}

std::unique_ptr<TBitmap> DocumentSelectionMaskOfRect(TRect Rect, bool Inverted, bool Smooth) {
  TSelectionControl* sel = ActiveSel();
  TMyImageLayered* view = ActiveView();
  TShapeSource S;
  if (!sel || !view || !SelectionShape(S)) return nullptr;
  if (!ClipRectToGraphic(Rect, view->Document().Picture)) return nullptr;
  auto mask = NewMask(Rect.Width(), Rect.Height(), Inverted ? clBlack : clWhite);
  DrawFilled(S, *mask, Moved(sel->SelRect(), -Rect.Left, -Rect.Top), Inverted ? clWhite : clBlack,
             Smooth);
  return mask;
}

std::unique_ptr<TBitmap> DocumentSelectionMask(bool Inverted, bool Smooth) {
  return DocumentSelectionMaskOfRect(WholeImageRect, Inverted, Smooth);
}

std::unique_ptr<TBitmap> HardSelectionMask() { return RestoreMask(TRestoreEdge::Hard); }
std::unique_ptr<TBitmap> SmoothSelectionMask() { return RestoreMask(TRestoreEdge::Smooth); }
std::unique_ptr<TBitmap> FeatheredSelectionMask() { return RestoreMask(TRestoreEdge::Feathered); }
std::unique_ptr<TBitmap> FeatheredPointSelectionMask() {
  return RestoreMask(TRestoreEdge::FeatheredPoint);
}

std::unique_ptr<TBitmap> SelectionMaskWithEdge(int EdgeMode) {
  if (EdgeMode == 0) return HardSelectionMask();
  if (EdgeMode != 1) return SmoothSelectionMask();
  TSelectionControl* sel = ActiveSel();
  if (sel && (sel->Shape() == ssPolygon || sel->Shape() == ssBitmap))
    return FeatheredPointSelectionMask();
  return FeatheredSelectionMask();
}

namespace {
// The edge ConfineEdgeMode gives the shown selection, with the current undo
// item it restores from (a region item); -1 when nothing is put back.
int ConfineEdge(int EdgeMode, TUndoBmpItem*& Item) {
  TMainFormServices* s = MainFormServices();
  TSelectionControl* sel = ActiveSel();
  Item = nullptr;
  if (!s || !sel || !sel->Visible()) return -1;
  const int tag = s->SelectionSmoothing();
  const TSelSmoothing smoothing = tag == 0   ? TSelSmoothing::None
                                  : tag == 2 ? TSelSmoothing::Feathered
                                             : TSelSmoothing::Smooth;
  const int e = ConfineEdgeMode(EdgeMode, s->IsTrueColor(), smoothing, sel->Shape(), sel->Inverted());
  if (e < 0) return -1;
  Item = CurrentBmpItem();
  if (!Item || !Item->RegionMode()) return -1;
  return e;
}
}  // namespace

std::unique_ptr<TBitmap> ConfineMask(int EdgeMode, TRect* Region) {
  TUndoBmpItem* item = nullptr;
  const int e = ConfineEdge(EdgeMode, item);
  if (e < 0) return nullptr;
  if (Region) *Region = item->Region();
  return SelectionMaskWithEdge(e);
}

void ConfineToSelection(int EdgeMode) {
  TUndoBmpItem* item = nullptr;
  const int e = ConfineEdge(EdgeMode, item);
  if (e < 0) return;
  // A feathered edge is put back tile by tile, without the layer-size mask.
  if (e == 1 && ConfineFeathered(*item)) return;
  if (auto mask = SelectionMaskWithEdge(e)) item->RestoreThroughMask(*mask);
}

void StrokeSelection(TColor Colour, int PenWidth, bool Smooth, const std::string& PatternFile) {
  TMainFormServices* s = MainFormServices();
  TSelectionControl* sel = ActiveSel();
  TMyImageLayered* view = ActiveView();
  TBitmap* layer = ActiveLayer();
  if (!s || !sel || !view || !layer) return;
  if (PenWidth <= 0) PenWidth = 1;
  if (!s->IsTrueColor()) Smooth = false;
  TBitmap* savedAlpha = NonEmpty(s->OperationAlpha());
  TBitmap* alpha = savedAlpha ? NonEmpty(s->ActiveLayerAlpha()) : nullptr;
  if (!sel->Visible() || sel->Inverted()) {
    if (!PatternFile.empty())
      FrameImageWithPattern(*layer, GraphicRect(*layer), PenWidth, PatternFile);
    else
      FillRectFrame(layer->Canvas(), GraphicRect(*layer), Colour, PenWidth);
    if (alpha) FillRectFrame(alpha->Canvas(), GraphicRect(*alpha), clBlack, PenWidth);
    if (!sel->Visible()) return;
  }
  TRect P = view->Document().DocumentToLayerRect(sel->SelRect());
  if (!PatternFile.empty())
    StrokeSelectionWithPattern(*layer, P, PenWidth, Smooth, PatternFile);
  else
    DrawSelectionShapeOutline(*layer, P, Colour, PenWidth, Smooth);
  if (alpha) DrawSelectionShapeOutline(*alpha, P, clBlack, PenWidth, Smooth);
  // A wide or smooth stroke reaches beyond the rectangle the undo item
  // captured: take the larger region again from the saved copies.
  if (sel->Inverted() || (!Smooth && PenWidth <= 1)) return;
  TBitmap* savedImage = NonEmpty(s->OperationImage());
  TUndoBmpItem* item = CurrentBmpItem();
  if (item && savedImage) item->CaptureRegion(savedImage, savedAlpha, Inflated(P, PenWidth + 2));
}

void FrameImageWithPattern(TBitmap& Target, TRect Rect, int Width, const std::string& PatternFile) {
  TPattern32 pattern;
  if (PatternFile.empty() || !pattern.LoadFromFile(PatternFile)) return;
  FillRectFramePattern(Target, Rect, Width, pattern.Image,
                       pattern.IsMaskEmpty() ? nullptr : &pattern.Mask);
}

void StrokeSelectionWithPattern(TBitmap& Target, TRect Rect, int PenWidth, bool Smooth,
                                const std::string& PatternFile) {
  TPattern32 pattern;
  TShapeSource S;
  if (Target.Empty() || !SelectionShape(S)) return;
  if (PatternFile.empty() || !pattern.LoadFromFile(PatternFile)) return;
  if (PenWidth <= 0) PenWidth = 1;
  TBitmap mask;
  NewBitmap24(mask, Target.Width(), Target.Height(), clWhite);
  DrawOutline(S, mask, Rect, clBlack, PenWidth, Smooth);
  Rect = Inflated(Rect, PenWidth + 2);
  // The pattern and its mask tile from the same corner.
  if (!ClipRectToGraphic(Rect, Target)) return;
  if (!pattern.IsMaskEmpty()) MaxMergeMaskTiled24(pattern.Mask, mask, Rect.Left, Rect.Top, Rect);
  PaintPatternThroughMask(mask, GraphicRect(mask), Target, 0, 0, Rect, pattern.Image, 100);
}

void InvertedSelectionToBitmap(TRect& Rect) {
  Rect = TRect{};
  TSelectionControl* sel = ActiveSel();
  auto mask = DocumentSelectionMask(false, false);
  if (!sel || !mask) return;
  InvertRect24(*mask, GraphicRect(*mask));
  TShapeManager traced;
  TRect r;
  if (!traced.SetFromMask(mask.get(), HardTraceThreshold, r) || r.IsEmpty()) return;
  // Kind and inversion are the caller's: only the points and rectangle.
  const bool shown = sel->Visible();
  if (shown) sel->EraseOverlay(1 | 2 | 4 | 16);
  sel->Manager.Clear();
  sel->Manager.Points = std::move(traced.Points);
  sel->Manager.EdgeFlags = std::move(traced.EdgeFlags);
  sel->Manager.Bounds = traced.Bounds;
  sel->SetSelRect(r);
  if (shown) sel->DrawOverlay(1 | 2 | 4);
  Rect = r;
}

void CombineShapeWithSelection(TRect Rect, bool Subtract, TRect& SelRect) {
  SelRect = TRect{};
  TSelectionControl* sel = ActiveSel();
  TMyImageLayered* view = ActiveView();
  if (!sel || !view) return;
  auto mask = DocumentSelectionMask(sel->Inverted(), false);
  if (!mask) return;
  TShapeSource band;
  band.Kind = view->SelShape();
  band.Manager.Assign(view->BandManager());
  FillShape(band, *mask, Rect, Subtract ? clWhite : clBlack, false);
  if (!TraceIntoSelection(*sel, *mask, HardTraceThreshold, TPoint{}, SelRect) && Subtract)
    ClearSelection(*sel);
}

void SetSelectionFromMask(const TBitmap& Mask, int Mode, TRect& Rect) {
  Rect = TRect{};
  TSelectionControl* sel = ActiveSel();
  TMyImageLayered* view = ActiveView();
  // A mask that selects nothing changes nothing, in every mode.
  if (!sel || !view || IsMaskUniform(Mask, 255, GraphicRect(Mask))) return;
  const TLayeredDocument& doc = view->Document();
  const TLayerItem* current = doc.CurrentLayer();
  if (!current) return;
  if (Mode == 0) {
    const TRect origin = doc.LayerToDocumentRect(TRect{0, 0, 0, 0});
    TraceIntoSelection(*sel, Mask, GreyTraceThreshold, origin.TopLeft(), Rect);
    return;
  }
  auto mask = DocumentSelectionMask(sel->Inverted(), false);
  if (!mask) return;
  const TPoint at = doc.LayerToDocumentRect(TRect{0, 0, 0, 0}).TopLeft();
  PaintColorThroughMask(Mask, GraphicRect(Mask), *mask, at.X, at.Y, GraphicRect(*mask),
                        Mode == 1 ? clBlack : clWhite, 100);
  if (!TraceIntoSelection(*sel, *mask, GreyTraceThreshold, TPoint{}, Rect) && Mode == 2)
    ClearSelection(*sel);
}

void SelectionToBorder(int Width, TRect& Rect) {
  Rect = TRect{};
  TMainFormServices* s = MainFormServices();
  TSelectionControl* sel = ActiveSel();
  TBitmap* background = s ? NonEmpty(s->BackgroundBitmap()) : nullptr;
  TShapeSource S;
  if (!sel || !background || !SelectionShape(S)) return;
  if (Width <= 0) Width = 1;
  auto mask = NewMask(background->Width(), background->Height(), clWhite);
  if (sel->Inverted()) FillRectFrame(mask->Canvas(), GraphicRect(*mask), clBlack, Width);
  DrawOutline(S, *mask, sel->SelRect(), clBlack, Width, true);
  TraceIntoSelection(*sel, *mask, HardTraceThreshold, TPoint{}, Rect);
}
