// Bitmap shapes from grey masks: tracing a mask into its edge pixels, and
// the flips, turns, growth and resizing that go through a mask of the shape.
#include <algorithm>
#include <limits>
#include <new>

#include "document/selection/selection.h"
#include "pixel/GeometryOps.h"
#include "pixel/GreyMask.h"
#include "pixel/Pixel24.h"
#include "pixel/RectUtils.h"
#include "pixel/StretchEx.h"
#include "platform/core/Exceptions.h"
#include "platform/graphics/Bitmap.h"

namespace {
// The answer when there is no shape; its right and bottom edges lie before its left and top.
constexpr TRect NoTrace{0, 0, -1, -1};
// Growth beyond the coordinate range of any shape changes nothing more.
constexpr int MaxGrowth = 1 << 20;
}  // namespace

// The two lists run in parallel: the flags at an index belong to the point at that index.
void TShapeManager::AddEdgePoint(int X, int Y, uint8_t Flags) {
  Points.push_back(TPoint{X, Y});
  EdgeFlags.push_back(Flags);
}

// Stores the edge pixels row by row from left to right, the order that drawing, filling and hit
// testing rely on. The old shape is cleared even if the mask is rejected or has no dark pixel.
bool TShapeManager::SetFromMask(const TBitmap* Mask, int Threshold, TRect& Rect) {
  Rect = NoTrace;
  Clear();
  if (Mask == nullptr || Mask->PixelFormat() != TPixelFormat::pf24bit || Mask->Empty())
    return false;
  const int w = Mask->Width(), h = Mask->Height();
  // Inside flags of the row above, this row and the row below (dark =
  // selected), with an outside pixel on either end.
  std::vector<uint8_t> above(size_t(w) + 2, 0), row(size_t(w) + 2, 0), below(size_t(w) + 2, 0);
  auto readRow = [&](int y, std::vector<uint8_t>& dst) {
    const uint8_t* p = Mask->ScanLine(y);
    // Only the first byte of a pixel is compared, which is enough for a grey mask, where all three
    // are equal.
    for (int x = 0; x < w; ++x) dst[size_t(x) + 1] = p[size_t(x) * 3] <= Threshold;
  };
  readRow(0, row);
  for (int y = 0; y < h; ++y) {
    if (y + 1 < h) readRow(y + 1, below);
    else std::fill(below.begin(), below.end(), 0);
    for (int x = 0; x < w; ++x) {
      const size_t i = size_t(x) + 1;
      if (!row[i]) continue;
      // A lone pixel gets all four flags. One with selected neighbours on all four sides gets none
      // and is not stored.
      uint8_t f = 0;
      if (!row[i - 1]) f |= efLeft;
      if (!above[i]) f |= efTop;
      if (!row[i + 1]) f |= efRight;
      if (!below[i]) f |= efBottom;
      if (f) AddEdgePoint(x, y, f);
    }
    // Moves the window down a row without copying. The old row above ends up in below, which the
    // next pass overwrites.
    std::swap(above, row);
    std::swap(row, below);
  }
  if (Points.empty()) return false;
  PointsBounds(Points, Rect);
  OffsetPoints(Points, -Rect.Left, -Rect.Top);
  // Bounds stays inclusive, while Rect is made exclusive below. Points in columns 4 to 9 give
  // Bounds.Right 5 and Rect from 4 to 10.
  Bounds = TRect{0, 0, Rect.Right - Rect.Left, Rect.Bottom - Rect.Top};
  ++Rect.Right;
  ++Rect.Bottom;
  return true;
}

bool TShapeManager::FillIntoMask(TBitmap& Mask, int64_t W, int64_t H, int X, int Y) const {
  if (W < 1 || H < 1 || W > std::numeric_limits<int>::max() ||
      H > std::numeric_limits<int>::max())
    return false;
  try {
    CheckBitmapSize(W, H, 24);
    NewBitmap24(Mask, static_cast<int>(W), static_cast<int>(H), clWhite);
  } catch (const EOutOfResources&) {
    return false;
  } catch (const EInvalidGraphic&) {
    return false;
  }
  TBitmapShapeScale s;  // one pixel per point
  s.X0 = X;
  s.Y0 = Y;
  // Black on white is what SetFromMask reads as selected, so the mask can be traced back into a
  // shape.
  FillBitmapShape(Mask.Canvas(), s, clBlack);
  return true;
}

bool TShapeManager::TakeTrace(const TBitmap& Mask, TRect& Rect) {
  // Traced into a separate manager, so that this shape is unchanged if the mask turns out empty.
  TShapeManager traced;
  if (!traced.SetFromMask(&Mask, 128, Rect)) {
    Rect = NoTrace;
    return false;
  }
  Points = std::move(traced.Points);
  EdgeFlags = std::move(traced.EdgeFlags);
  Bounds = traced.Bounds;
  // The fitted points belong to the old shape and must not be drawn again.
  LivePoints.clear();
  LiveRect = TRect{};
  return true;
}

bool TShapeManager::FlipRotate(int Code) {
  if (Points.empty() || Code < 0 || Code > 4) return false;
  // A bitmap shape goes through a mask because turning its points alone would break their row
  // order and edge flags.
  if (IsBitmapShape()) {
    try {
      TBitmap mask;
      if (!FillIntoMask(mask, int64_t(Bounds.Right) + 1, int64_t(Bounds.Bottom) + 1, 0, 0))
        return false;
      switch (Code) {
        case 0: FlipBitmapVertical(mask); break;
        case 1: FlipBitmapHorizontal(mask); break;
        case 2: Rotate90(mask, true); break;
        case 3: Rotate90(mask, false); break;
        default: RotateBitmap180(mask); break;
      }
      TRect r;
      return TakeTrace(mask, r);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  // Bounds is inclusive, so W - X maps 0 to W onto itself. For code 2, a clockwise turn, with W =
  // 9 and H = 4, point (9, 0) becomes (4, 9) and the new bounds are 4 by 9.
  const int W = Bounds.Right, H = Bounds.Bottom;
  for (TPoint& p : Points) {
    const TPoint q = p;
    switch (Code) {
      case 0: p = {q.X, H - q.Y}; break;
      case 1: p = {W - q.X, q.Y}; break;
      case 2: p = {H - q.Y, q.X}; break;
      case 3: p = {q.Y, W - q.X}; break;
      default: p = {W - q.X, H - q.Y}; break;
    }
  }
  if (Code == 2 || Code == 3) Bounds = TRect{0, 0, H, W};
  LiveRect = TRect{};  // the next drawing refits
  return true;
}

bool TShapeManager::GrowShape(int N, TRect& Rect) {
  Rect = NoTrace;
  if (N == 0 || Points.empty()) return false;
  N = std::clamp(N, -MaxGrowth, MaxGrowth);
  try {
    TBitmap mask;
    // Growth needs free space on each side: a shape 10 points wide with N = 3 gets a mask 16 wide
    // and starts at column 3. Rect is measured in that mask.
    const int64_t margin = N > 0 ? N : 0;
    if (!FillIntoMask(mask, int64_t(Bounds.Right) + 1 + 2 * margin,
                      int64_t(Bounds.Bottom) + 1 + 2 * margin, static_cast<int>(margin),
                      static_cast<int>(margin)))
      return false;
    GrowMask24(mask, N, GraphicRect(mask));
    return TakeTrace(mask, Rect);
  } catch (const std::bad_alloc&) {
    // The trace may have set Rect before memory ran out.
    Rect = NoTrace;
    return false;
  }
}

// Draws the shape at its own size, resizes that mask and traces the result. The shape is replaced
// only at the end, so a failure on the way leaves it as it was.
bool TShapeManager::ResizeShape(int W, int H, TRect& Rect) {
  Rect = NoTrace;
  if (W <= 0 || H <= 0 || Points.empty()) return false;
  try {
    TBitmap mask;
    if (!FillIntoMask(mask, int64_t(Bounds.Right) + 1, int64_t(Bounds.Bottom) + 1, 0, 0))
      return false;
    CheckBitmapSize(W, H, 24);
    ResizeBitmapInPlace(W, H, 1, mask);
    return TakeTrace(mask, Rect);
  } catch (const EOutOfResources&) {
  } catch (const std::bad_alloc&) {
  }
  Rect = NoTrace;
  return false;
}
