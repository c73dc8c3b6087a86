/*
 * Draws decorative patterns over a 24-bit image, or rebuilds the image from cells sampled or
 * copied out of it. Each public filter first clips its rect to the bitmap and checks its limits,
 * so a rejected call leaves the destination as it was. The rebuilding filters then fix the source
 * to read, give Dst the source's size, paint the background and draw the cells; the source must be
 * fixed first, because the background fill destroys pixels the cells still need. Drawing goes
 * through the bitmap's canvas, whose pen and brush keep the last settings used here, while a
 * narrowed clip is put back.
 */
#include "pixel/PatternOverlays.h"

#include <array>
#include <vector>

#include "pixel/GeometryOps.h"
#include "pixel/Pixel24.h"
#include "pixel/Progress.h"
#include "pixel/RectUtils.h"
#include "platform/core/Numbers.h"
#include "platform/core/Random.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

namespace {

bool Is24(const TBitmap& b) { return b.PixelFormat() == TPixelFormat::pf24bit; }

// Narrows the canvas clip to a rect for the duration of a drawing and puts
// the caller's clip back afterwards, so later drawing is not cut silently.
class TClipScope {
 public:
  // The old clip is captured in the initialisers, before the body narrows it. had_ is kept apart
  // from old_ so that the destructor can tell a canvas without a clip from one with a clip.
  TClipScope(TCanvas& canvas, const TRect& r)
      : canvas_(canvas), had_(canvas.HasClipRect()), old_(canvas.ClipRect()) {
    canvas_.IntersectClipRect(r);
  }
  ~TClipScope() {
    if (had_) canvas_.SetClipRect(old_);
    else canvas_.ClearClipRect();
  }
  // A copy would restore the clip a second time, possibly over one set in between.
  TClipScope(const TClipScope&) = delete;
  TClipScope& operator=(const TClipScope&) = delete;

 private:
  TCanvas& canvas_;
  bool had_;
  TRect old_;
};

// Mode and style are set as well as colour and width, since the canvas may still carry other
// settings from earlier drawing.
void SetPen(TCanvas& canvas, TColor color, int width) {
  canvas.Pen.Mode = TPenMode::pmCopy;
  canvas.Pen.Style = TPenStyle::psSolid;
  canvas.Pen.Color = color;
  canvas.Pen.Width = width;
}

void FillWith(TCanvas& canvas, TColor color, const TRect& r) {
  canvas.Brush.Style = TBrushStyle::bsSolid;
  canvas.Brush.Color = color;
  canvas.FillRect(r);
}

// Dst becomes a 24-bit bitmap of Src's size (its overlapping pixels kept).
void TakeSize(const TBitmap& Src, TBitmap& Dst) {
  if (&Src == &Dst) return;
  Dst.SetPixelFormat(TPixelFormat::pf24bit);
  if (Dst.Width() != Src.Width() || Dst.Height() != Src.Height())
    Dst.SetSize(Src.Width(), Src.Height());
}

// The source to read: Src itself, or a snapshot when the routine draws
// into it.
const TBitmap& Source(const TBitmap& Src, const TBitmap& Dst, TBitmap& snapshot) {
  // The result may refer to snapshot, so the caller has to keep that bitmap alive and unchanged
  // until the last cell is read.
  if (&Src != &Dst) return Src;
  snapshot.Assign(Src);
  return snapshot;
}

TColor CellColor(const TBitmap& Src, int x, int y) {
  const TPixel24 p = GetBitmapPixel24(Src, x, y);
  return RGB(p.R, p.G, p.B);
}

// Jigsaw edges: 10 points on a 15 x 15 unit grid, by the parity of the
// cell; even cells have their knobs up and right, odd ones down and left.
using TEdge = std::array<TPoint, 10>;
constexpr TEdge kTopEdge[2] = {
    {{{0, 0}, {1, -2}, {6, 2}, {6, 0}, {4, -6}, {11, -4}, {9, 0}, {9, 1}, {15, -1}, {15, 0}}},
    {{{0, 0}, {0, 1}, {6, -2}, {6, 0}, {3, 6}, {10, 5}, {9, 0}, {9, -2}, {15, 0}, {15, 0}}}};
constexpr TEdge kLeftEdge[2] = {
    {{{0, 0}, {0, 2}, {0, 4}, {0, 6}, {6, 4}, {5, 11}, {0, 9}, {0, 12}, {0, 13}, {0, 15}}},
    {{{0, 0}, {0, 2}, {0, 3}, {0, 6}, {-6, 4}, {-5, 11}, {0, 9}, {0, 10}, {0, 13}, {0, 15}}}};

}  // namespace

// The cells are later stretched or squeezed to fill the extent, so a large remainder becomes a
// cell of its own and a small one is shared out. With Size 15 the threshold is 10: Extent 100
// leaves 10 and gives 6 cells, Extent 101 leaves 11 and gives 7.
int FitCellCount(int Extent, int Size) {
  if (Size <= 0) return 0;
  return Extent / Size + (Extent % Size > (2 * Size) / 3 ? 1 : 0);
}

void FilterPuzzle(TBitmap& Bitmap, int PieceSize, TColor Color, int LineWidth, TRect Rect) {
  if (!Is24(Bitmap) || !ClipRectToGraphic(Rect, Bitmap)) return;
  if (PieceSize < 5 || PieceSize > 500 || LineWidth < 1 || LineWidth > 10) return;
  const int w = Rect.Width(), h = Rect.Height();
  // This also guarantees at least two columns and rows, so the divisions below never divide by
  // zero.
  if (w / 2 < PieceSize || h / 2 < PieceSize) return;
  const int columns = FitCellCount(w, PieceSize), rows = FitCellCount(h, PieceSize);
  const double cw = double(w) / columns, ch = double(h) / rows;
  // One unit of the 15 x 15 edge grid in pixels. Fifteen units make exactly one cell, so an edge
  // ends where the next cell's edge starts.
  const double ux = cw / 15, uy = ch / 15;

  TCanvas& canvas = Bitmap.Canvas();
  SetPen(canvas, Color, LineWidth);
  TClipScope clip(canvas, Rect);
  std::vector<TPoint> line(10);
  auto draw = [&](const TEdge& edge, int i, int j) {
    // Each point is computed from the cell index in floating point and rounded only at the end, so
    // rounding errors do not add up across the image.
    for (size_t k = 0; k < edge.size(); ++k)
      line[k] = Point(RoundToInt(j * cw + edge[k].X * ux + Rect.Left),
                      RoundToInt(i * ch + edge[k].Y * uy + Rect.Top));
    canvas.Polyline(line);
  };
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < columns; ++j) {
      const int parity = (i + j) % 2;
      // A cell draws only its top and left edges, so each inner edge is drawn once, and skipping
      // row 0 and column 0 leaves the rect's border without a line.
      if (i > 0) draw(kTopEdge[parity], i, j);
      if (j > 0) draw(kLeftEdge[parity], i, j);
    }
}

void FilterTiles(const TBitmap& Src, TBitmap& Dst, int TileSize, int MaxOffset, TColor Color,
                 bool Outline, TRect Rect) {
  if (!Is24(Src) || !ClipRectToGraphic(Rect, Src)) return;
  if (TileSize < 2 || TileSize > 200 || MaxOffset < 0 || MaxOffset > 30) return;
  TBitmap snapshot;
  const TBitmap& src = Source(Src, Dst, snapshot);
  TakeSize(src, Dst);
  TCanvas& canvas = Dst.Canvas();
  FillWith(canvas, Color, Rect);
  // Must follow FillWith, which sets a solid brush: Rectangle would otherwise fill the tile it is
  // meant to frame.
  canvas.Brush.Style = TBrushStyle::bsClear;
  SetPen(canvas, Color, 1);
  Randomize();

  const int half = MaxOffset / 2;
  // A leftover strip a single pixel high or wide starts no tile of its own.
  for (int y = Rect.Top; y < Rect.Bottom - 1; y += TileSize)
    for (int x = Rect.Left; x < Rect.Right - 1; x += TileSize) {
      // The parameter Rect hides the function of that name, hence the global qualifier.
      TRect s = ::Rect(x, y, x + TileSize, y + TileSize);
      TRect d = s;
      // With MaxOffset 10, half is 5 and the shift runs from -4 to 5.
      const int dy = half - Random(MaxOffset);
      d.Top += dy;
      d.Bottom += dy;
      const int dx = half - Random(MaxOffset);
      d.Left += dx;
      d.Right += dx;
      // Sides pushed out of the rect are cut back, the source with them, so
      // both keep one size.
      if (d.Left < Rect.Left) { s.Left += Rect.Left - d.Left; d.Left = Rect.Left; }
      if (d.Top < Rect.Top) { s.Top += Rect.Top - d.Top; d.Top = Rect.Top; }
      if (d.Right > Rect.Right) { s.Right -= d.Right - Rect.Right; d.Right = Rect.Right; }
      if (d.Bottom > Rect.Bottom) { s.Bottom -= d.Bottom - Rect.Bottom; d.Bottom = Rect.Bottom; }
      // A tile starting near the far edge can be pushed out entirely: x = 48 shifted by 5 in a
      // rect ending at 50 gives Left 53 and Right 50.
      if (d.IsEmpty()) continue;
      // The source can still reach past the image, and the copy clips it. In a 50-pixel-wide
      // image, a 20-pixel tile at x = 40 shifted by -4 has d 36..50 and s 40..54; only 10 columns
      // are copied, and columns 46 to 49 keep what was there.
      CopyBitmap24Rect(src, s, Dst, d.Left, d.Top, d);
      if (Outline) canvas.Rectangle(d);
    }
}

void FilterGrid(TBitmap& Graphic, int CellSize, TColor Color, int LineWidth, bool Border,
                bool Vertical, bool Horizontal, bool FitCells, TRect Rect) {
  if (!Is24(Graphic) || !ClipRectToGraphic(Rect, Graphic)) return;
  if (CellSize <= 0 || LineWidth <= 0) return;
  const int w = Rect.Width(), h = Rect.Height();
  if (w / 2 < CellSize || h / 2 < CellSize) return;
  TCanvas& canvas = Graphic.Canvas();
  if (Border) FillRectFrame(canvas, Rect, Color, LineWidth);
  canvas.Brush.Style = TBrushStyle::bsSolid;
  canvas.Brush.Color = Color;
  const double cellW = FitCells ? double(w) / FitCellCount(w, CellSize) : CellSize;
  const double cellH = FitCells ? double(h) / FitCellCount(h, CellSize) : CellSize;
  if (Horizontal)
    for (double p = cellH - LineWidth / 2; p < h - LineWidth; p += cellH) {
      const int top = RoundToInt(p) + Rect.Top;
      canvas.FillRect(::Rect(Rect.Left, top, Rect.Right, top + LineWidth));
    }
  if (Vertical)
    for (double p = cellW - LineWidth / 2; p < w - LineWidth; p += cellW) {
      const int left = RoundToInt(p) + Rect.Left;
      canvas.FillRect(::Rect(left, Rect.Top, left + LineWidth, Rect.Bottom));
    }
}

namespace {
// The cell loop shared by the cross-stitch and the triangles: Dst's rect
// filled with BackColor, then drawCell(x, y, colour) for each cell, rows
// reported as progress.
template <class F>
void ForEachCell(const TBitmap& Src, TBitmap& Dst, TColor BackColor, int CellSize, int PenWidth,
                 const TRect& Rect, F&& drawCell) {
  // Tested before anything is written, so a scope that reports false leaves Dst untouched.
  TFilterProgressScope progress(Rect.Height());
  if (!progress) return;
  TBitmap snapshot;
  const TBitmap& src = Source(Src, Dst, snapshot);
  TakeSize(src, Dst);
  TCanvas& canvas = Dst.Canvas();
  SetPen(canvas, clBlack, PenWidth);
  FillWith(canvas, BackColor, Rect);
  // Cells in the last column and row may extend beyond the rect, and the clip cuts them off there.
  TClipScope clip(canvas, Rect);
  // When Step answers false the loop ends early: finished rows stay, and the rest of the rect
  // remains in BackColor.
  for (int y = Rect.Top; y < Rect.Bottom && progress.Step(y - Rect.Top); y += CellSize)
    for (int x = Rect.Left; x < Rect.Right; x += CellSize)
      drawCell(canvas, x, y, CellColor(src, x, y));
}
}  // namespace

void FilterCrossStitch(const TBitmap& Src, TBitmap& Dst, TColor BackColor, int CellSize,
                       int PenWidth, bool Backslash, bool Slash, TRect Rect) {
  if (!Is24(Src) || !ClipRectToGraphic(Rect, Src)) return;
  if (CellSize < 3 || CellSize > 50 || PenWidth < 1 || PenWidth > 5) return;
  // Insets the stroke ends by half the pen width to hold a thick pen near its cell. PenWidth 3 and
  // CellSize 10 give a stroke from offset 1 to offset 9.
  const int d = PenWidth / 2;
  ForEachCell(Src, Dst, BackColor, CellSize, PenWidth, Rect,
              [&](TCanvas& canvas, int x, int y, TColor color) {
                canvas.Pen.Color = color;
                if (Backslash) {
                  canvas.MoveTo(x + d, y + d);
                  canvas.LineTo(x + CellSize - d, y + CellSize - d);
                }
                if (Slash) {
                  canvas.MoveTo(x + CellSize - d, y + d);
                  canvas.LineTo(x + d, y + CellSize - d);
                }
              });
}

void FilterCrossTriangles(const TBitmap& Src, TBitmap& Dst, TColor BackColor, int CellSize,
                          bool LowerLeft, bool LowerRight, TRect Rect) {
  if (!Is24(Src) || !ClipRectToGraphic(Rect, Src)) return;
  if (CellSize < 3 || CellSize > 50) return;
  // Corners run from offset 1 to CellSize - 1, so the cell's first row and column stay in
  // BackColor as a gap. With both triangles on, they overlap at the bottom and leave a notch open
  // at the top.
  const int e = CellSize - 1;
  ForEachCell(Src, Dst, BackColor, CellSize, 1, Rect,
              [&](TCanvas& canvas, int x, int y, TColor color) {
                canvas.Pen.Color = color;
                canvas.Brush.Style = TBrushStyle::bsSolid;
                canvas.Brush.Color = color;
                if (LowerLeft)
                  canvas.Polygon({Point(x + 1, y + 1), Point(x + e, y + e), Point(x + 1, y + e)});
                if (LowerRight)
                  canvas.Polygon({Point(x + e, y + 1), Point(x + 1, y + e), Point(x + e, y + e)});
              });
}

void FilterPointsCore(const TBitmap& Src, TBitmap& Dst, int DotSize, int Step, TColor BackColor,
                      TRect Rect) {
  if (!Is24(Src) || !ClipRectToGraphic(Rect, Src)) return;
  // A step below 1 would never leave the first grid point.
  if (DotSize < 3 || DotSize > 50 || Step < 1) return;
  TFilterProgressScope progress(Rect.Height());
  if (!progress) return;
  TBitmap snapshot;
  const TBitmap& src = Source(Src, Dst, snapshot);
  TakeSize(src, Dst);
  TCanvas& canvas = Dst.Canvas();
  if (BackColor != clNone) {
    SetPen(canvas, BackColor, 1);
    FillWith(canvas, BackColor, Rect);
  }
  Randomize();
  // Set after the background is painted; dots shifted up or left, or larger than the space left,
  // would otherwise mark pixels outside the rect.
  TClipScope clip(canvas, Rect);
  SetPen(canvas, clBlack, 1);
  canvas.Brush.Style = TBrushStyle::bsSolid;
  for (int y = Rect.Top; y < Rect.Bottom && progress.Step(y - Rect.Top); y += Step)
    for (int x = Rect.Left; x < Rect.Right; x += Step) {
      const TColor color = CellColor(src, x, y);
      canvas.Pen.Color = color;
      canvas.Brush.Color = color;
      // The shift is at most DotSize - 1, so the dot's bounding box still contains the grid point
      // that gave its colour: DotSize 8 at x = 20 starts between 13 and 20.
      const int x0 = x - Random(DotSize);
      const int c = Random(DotSize);
      canvas.Ellipse(x0, y - c, x0 + DotSize, y - c + DotSize);
    }
}

void FilterPoints(TBitmap& Graphic, int DotSize, int Step, TColor BackColor, TRect Rect) {
  // Passing a separate copy as the source means the core takes no snapshot of its own.
  TBitmap copy(Graphic);
  FilterPointsCore(copy, Graphic, DotSize, Step, BackColor, Rect);
}
