#include "document/model/LayerUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "controls/MyMsgDlg.h"
#include "pixel/GeometryOps.h"
#include "pixel/GreyMask.h"
#include "pixel/Pixel24.h"
#include "pixel/Progress.h"
#include "pixel/RectUtils.h"
#include "pixel/StretchEx.h"
#include "pixel/ThreadPool.h"
#include "pixel/Thumbnails.h"
#include "pixel/Transformation.h"
#include "pixel/scanlines.h"
#include "platform/core/Texts.h"

namespace {

// The pass count of a two-pass routine, back to one on every exit.
class TFilterPassesScope {
 public:
  explicit TFilterPassesScope(int Passes) { SetFilterPasses(Passes); }
  ~TFilterPassesScope() { SetFilterPasses(1); }
  TFilterPassesScope(const TFilterPassesScope&) = delete;
  TFilterPassesScope& operator=(const TFilterPassesScope&) = delete;
};

bool Is24(const TBitmap& Bitmap) {
  return !Bitmap.Empty() && Bitmap.PixelFormat() == TPixelFormat::pf24bit;
}

}  // namespace

uint8_t MaskValueAt(const TBitmap& Mask, int X, int Y) {
  if (X < 0 || Y < 0 || X >= Mask.Width() || Y >= Mask.Height()) return 255;
  if (Mask.PixelFormat() == TPixelFormat::pf24bit) return Mask.ScanLine(Y)[3 * static_cast<size_t>(X)];
  // The first byte of a 24-bit pixel is its blue channel.
  return static_cast<uint8_t>(Mask.GetPixelColor(X, Y) >> 16);
}

void FlipOrRotate(TBitmap* Bitmap, int Code) {
  if (!Bitmap || Bitmap->Empty()) return;
  switch (Code) {
    case 0: FlipBitmapVertical(*Bitmap); break;
    case 1: FlipBitmapHorizontal(*Bitmap); break;
    case 2: Rotate90(*Bitmap, true); break;
    case 3: Rotate90(*Bitmap, false); break;
    case 4: RotateBitmap180(*Bitmap); break;
    default: break;
  }
}

void OffsetLayerBitmap(TBitmap& Bitmap, int DX, int DY, bool Wrap) { OffsetBitmap(Bitmap, DX, DY, Wrap); }

void ResizeLayerBitmaps(int W, int H, TBitmap& Image, TBitmap& Mask) {
  ResizeImageAndMask(W, H, rfLanczos3, Image, Mask);
}

void ResizeImageAndMask(int W, int H, int Filter, TBitmap& Image, TBitmap& Mask) {
  // An unknown filter would resize the mask and leave the image: refuse it
  // before anything changes, so the two keep one size.
  if (Image.Empty() || W < 1 || H < 1 || Filter < 0 || Filter >= ResampleFilterCount) return;
  const auto resizeImage = [&] {
    if (Filter == 0 || W <= 1 || H <= 1) ResizeBitmapInPlace(W, H, 0, Image);
    else FilteredResizeInPlace(W, H, static_cast<uint8_t>(Filter), 0, Image);
  };
  if (Mask.Empty()) {
    resizeImage();
    return;
  }
  if (IsMaskOpaque(Mask)) {
    resizeImage();
    NewBitmap24(Mask, W, H, clBlack);
    return;
  }
  TFilterPassesScope passes(2);
  BleedIntoTransparentPixels(Image, Mask, EdgeBleedRadius(W, H, Mask), WholeImageRect);
  ResizeBitmapInPlace(W, H, Filter != 0 ? 1 : 0, Mask);
  resizeImage();
}

int EdgeBleedRadius(int W, int H, const TBitmap& Mask) {
  if (Mask.Empty()) return 0;
  const double mw = Mask.Width(), mh = Mask.Height();
  const double fx = W / mw, fy = H / mh;
  if (fx == 1 && fy == 1) return 0;
  if (fx > 1 && fy > 1) return 2;
  // The inverse factors as one division each, so 300 -> 100 gives exactly 3.
  const double m = std::max({fx, mw / W, fy, mh / H});
  if (!(m < 77)) return 77;  // also a side of 0 (an infinite factor)
  return m <= 0 ? 0 : static_cast<int>(std::ceil(m));
}

void TransformImageAndMask(TBitmap& Image, TBitmap& Mask, TTransformation& Transformation) {
  if (Image.Empty()) return;
  TFilterPassesScope passes(2);
  Transformation.MoveToOrigin();
  TRect bounds;
  Transformation.GetTransformedBounds(bounds);
  if (bounds.IsEmpty()) return;
  Image.SetPixelFormat(TPixelFormat::pf24bit);
  // An empty mask is opaque: give it pixels, or the render below would leave
  // the whole result transparent.
  if (Mask.Empty()) NewBitmap24(Mask, Image.Width(), Image.Height(), clBlack);
  else Mask.SetPixelFormat(TPixelFormat::pf24bit);
  BleedIntoTransparentPixels(Image, Mask, 2, WholeImageRect);

  TBitmap mask;
  NewBitmap24(mask, bounds.Right, bounds.Bottom, clWhite);
  TransformBitmap(Mask, mask, Transformation, ikBilinear, clWhite);
  // Pixels the image render leaves alone lie outside the mask's reach too,
  // so a fresh white canvas ends the same as reusing the mask's.
  TBitmap image;
  NewBitmap24(image, bounds.Right, bounds.Bottom, clWhite);
  TransformBitmap(Image, image, Transformation, ikBicubic, clNone);

  Mask = std::move(mask);
  Mask.Changed();
  Image = std::move(image);
  Image.Changed();
  WhitenTransparentPixels(Image, Mask);
}

void CropImageAndMaskToContent(TBitmap& Image, TBitmap& Mask, TPoint& Offset) {
  if (Mask.Empty()) return;
  TRect r;
  FindContentRect(Mask, 0, clWhite, r);
  if (r.IsEmpty() || r == TRect{0, 0, Mask.Width(), Mask.Height()}) return;
  CropBitmap(Image, r);
  CropBitmap(Mask, r);
  Offset.X += r.Left;
  Offset.Y += r.Top;
}

void ExpandBitmap(TBitmap* Bitmap, int W, int H, int X, int Y) {
  if (!Bitmap || Bitmap->Empty() || W < 1 || H < 1) return;
  TBitmap old(*Bitmap);
  old.SetPixelFormat(TPixelFormat::pf24bit);
  NewBitmap24(*Bitmap, W, H, clWhite);
  CopyBitmap24At(old, *Bitmap, X, Y);
  Bitmap->Changed();
}

void WhitenTransparentPixels(TBitmap& Image, const TBitmap& Mask) {
  if (Mask.Empty()) return;
  PaintColorWhereMaskInRange(Mask, WholeImageRect, Image, 0, 0, WholeImageRect, clWhite, 255, 255);
}

bool IsMaskOpaque(const TBitmap& Mask) { return IsMaskUniform(Mask, 0, WholeImageRect); }

bool IsMaskTransparentAt(const TBitmap& Mask, int X, int Y) {
  if (Mask.Empty() || X < 0 || Y < 0 || X >= Mask.Width() || Y >= Mask.Height()) return false;
  return MaskValueAt(Mask, X, Y) == 255;
}

void BleedIntoTransparentPixels(TBitmap& Image, const TBitmap& Mask, int Radius, TRect Rect) {
  if (Radius <= 0 || !Is24(Image) || !ClipRectToGraphic(Rect, Image)) return;
  // Without a (24-bit) mask nothing is hidden and nothing can be a source.
  if (!Is24(Mask)) return;
  // Mask points outside the mask read as white (hidden), image points clamp
  // to the image's edges.
  const TScanLinesManagerEx mask(Mask, WholeImageRect);
  TScanLinesManagerEx image(Image, WholeImageRect);
  image.EdgeClamp = true;
  const int r = Radius;
  const int mw = Mask.Width(), mh = Mask.Height();
  const auto visible = [&mask](int x, int y) { return mask.PixelAtOrEdge(x, y).B != 255; };

  // Only hidden pixels are written and only visible ones are read, so rows
  // are independent. The last hit on the ring wins: searching d from +r
  // downward and stopping at the first d that hits gives the same pixel.
  // The ring lies within the square of side 2r + 1 round the pixel, so a
  // pixel whose square holds no visible pixel keeps its colour without a
  // search: each band counts the visible pixels of every mask column within
  // rows y - r .. y + r, and sums those counts over columns x - r .. x + r
  // along the row.
  ParallelRows(Rect.Top, Rect.Bottom, std::clamp(2 * std::min(r, 1000) + 1, 4, 2001), [&](int y0, int y1) {
    std::vector<int> column(static_cast<size_t>(mw), 0);
    const auto countRow = [&](int64_t yy, int sign) {
      if (yy < 0 || yy >= mh) return;
      const uint8_t* m = Mask.ScanLine(int(yy));
      for (int x = 0; x < mw; ++x) column[size_t(x)] += sign * int(m[3 * size_t(x)] != 255);
    };
    const auto columnAt = [&](int64_t x) { return x >= 0 && x < mw ? column[size_t(x)] : 0; };
    for (int64_t yy = std::max<int64_t>(0, int64_t(y0) - r); yy <= std::min<int64_t>(mh - 1, int64_t(y0) + r); ++yy)
      countRow(yy, 1);
    for (int y = y0; y < y1; ++y) {
      if (y > y0) {
        countRow(int64_t(y) - r - 1, -1);
        countRow(int64_t(y) + r, 1);
      }
      int64_t square = 0;
      for (int64_t x = std::max<int64_t>(0, int64_t(Rect.Left) - r); x <= std::min<int64_t>(mw - 1, int64_t(Rect.Left) + r);
           ++x)
        square += column[size_t(x)];
      TPixel24* row = image.ScanLine(y);
      for (int x = Rect.Left; x < Rect.Right; ++x) {
        if (x > Rect.Left) square += columnAt(int64_t(x) + r) - columnAt(int64_t(x) - r - 1);
        if (square == 0 || visible(x, y)) continue;
        for (int d = r; d >= -r; --d) {
          int sx, sy;
          if (visible(x + d, y - r)) sx = x + d, sy = y - r;
          else if (visible(x + d, y + r)) sx = x + d, sy = y + r;
          else if (visible(x - r, y + d)) sx = x - r, sy = y + d;
          else if (visible(x + r, y + d)) sx = x + r, sy = y + d;
          else continue;
          row[x] = image.PixelAtOrEdge(sx, sy);
          break;
        }
      }
    }
  });
}

void BleedIntoKeyColor(TBitmap& Bitmap, int Passes, TColor KeyColor, TRect Rect) {
  if (!ClipRectToGraphic(Rect, Bitmap)) return;
  for (int i = 0; i < Passes; ++i) BleedIntoKeyColorPass(Bitmap, KeyColor, Rect);
}

void BleedIntoKeyColorPass(TBitmap& Bitmap, TColor KeyColor, TRect Rect) {
  if (!Is24(Bitmap) || !ClipRectToGraphic(Rect, Bitmap)) return;
  const TPixel24 key = ColorToPixel24(KeyColor);
  TScanLinesManager m(Bitmap, Rect);
  if (m.IsEmpty()) return;
  // RowBuffer(0) holds the previous row and RowBuffer(1) the current one as
  // they were before the pass; above the first row the ring repeats it.
  m.AllocRowBuffers(m.ScanLine(m.Top()), 2);
  for (int y = m.Top(); y <= m.Bottom(); ++y) {
    m.PushRowBuffer(m.ScanLine(y));
    const TPixel24* above = m.RowBuffer(0);
    const TPixel24* current = m.RowBuffer(1);
    // The next row is still unchanged in the bitmap; at the last row the
    // pixel stands for its own neighbour below.
    const TPixel24* below = y < m.Bottom() ? m.ScanLine(y + 1) : current;
    TPixel24* out = m.ScanLine(y);
    for (int x = m.Left(); x <= m.Right(); ++x) {
      if (!(current[x] == key)) continue;
      const TPixel24& left = current[x > m.Left() ? x - 1 : x];
      const TPixel24& right = current[x < m.Right() ? x + 1 : x];
      if (!(above[x] == key)) out[x] = above[x];
      else if (!(below[x] == key)) out[x] = below[x];
      else if (!(left == key)) out[x] = left;
      else if (!(right == key)) out[x] = right;
    }
  }
}

void ShowInvalidDataFileMessage() { ShowMessageBox(GetShpMsgStreamError, MsgError, MsgBtnOk); }
