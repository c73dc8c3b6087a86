/*
 * Blends a region of one bitmap into another in parallel bands of rows. The rectangles are first
 * narrowed to destination pixels that have a source pixel, and the masks are checked against that
 * area before any row is read. If a bitmap is both read and written, the call copies what it reads
 * and runs again on the copies.
 */
#include "pixel/LayerMerge.h"

#include <algorithm>
#include <cstring>

#include "pixel/RectUtils.h"
#include "pixel/RegionChecks.h"
#include "pixel/ThreadPool.h"
#include "platform/core/Numbers.h"
#include "platform/graphics/Bitmap.h"

using namespace region_checks;

void MergeBitmapIntoLayer(const TBitmap& Src, const TBitmap* SrcMask, TRect SrcRect, TBitmap& Dst,
                          TBitmap* DstMask, int X, int Y, TRect DstRect, int Opacity) {
  if (Opacity <= 0 || !Is24(Src) || !Is24(Dst)) return;
  if (!Given(SrcMask)) SrcMask = nullptr;
  if (!Given(DstMask)) DstMask = nullptr;
  if ((SrcMask && !Is24(*SrcMask)) || (DstMask && !Is24(*DstMask))) return;
  if (!ClipRectToGraphic(SrcRect, Src) || !ClipRectToGraphic(DstRect, Dst)) return;
  if (!IntersectRect(DstRect, DstRect, PlacedRect(X, Y, SrcRect.Width(), SrcRect.Height()))) return;
  // The source pixels actually read.
  TRect read = DstRect;
  // Destination to source coordinates: with SrcRect.Left 10 and X 30, column 35 reads column 15.
  OffsetRect(read, SrcRect.Left - X, SrcRect.Top - Y);
  if ((SrcMask && !Covers(*SrcMask, read)) || (DstMask && !Covers(*DstMask, DstRect))) return;

  // Reading what this call writes would smear: work from copies instead.
  const bool srcAliased = &Src == &Dst || &Src == DstMask;
  const bool maskAliased = SrcMask && (SrcMask == &Dst || SrcMask == DstMask);
  if (srcAliased || maskAliased) {
    const TBitmap src = CopyRegion(Src, read);
    const TBitmap mask = SrcMask ? CopyRegion(*SrcMask, read) : TBitmap();
    // The copies begin at (0, 0), hence the placement at DstRect's corner. Being new bitmaps they
    // alias nothing, so the recursion ends there.
    MergeBitmapIntoLayer(src, SrcMask ? &mask : nullptr, GraphicRect(src), Dst, DstMask, DstRect.Left,
                         DstRect.Top, DstRect, Opacity);
    return;
  }

  const int w0 = std::min(Opacity, 100) * 255 / 100;
  const int n = DstRect.Width();
  const int dx = SrcRect.Left - X, dy = SrcRect.Top - Y;
  // The intersection left n at least 1, so the division is valid; rows wider than kPixelsPerBand
  // still get one-row bands.
  ParallelRows(DstRect.Top, DstRect.Bottom, std::max(1, kPixelsPerBand / n), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const auto* s = reinterpret_cast<const TPixel24*>(Src.ScanLine(y + dy)) + (DstRect.Left + dx);
      const uint8_t* sm = SrcMask ? SrcMask->ScanLine(y + dy) + 3 * int64_t(DstRect.Left + dx) : nullptr;
      auto* d = reinterpret_cast<TPixel24*>(Dst.ScanLine(y)) + DstRect.Left;
      uint8_t* dm = DstMask ? DstMask->ScanLine(y) + 3 * int64_t(DstRect.Left) : nullptr;
      for (int i = 0; i < n; ++i) {
        // At Opacity 50, w0 is 127; a mask value of 128 lowers it to 63.
        const int w = sm ? w0 * (255 - sm[3 * i]) / 255 : w0;
        if (dm) MergePixelIntoMaskedLayer(d[i], dm + 3 * i, w, s[i]);
        else if (w > 0) BlendPixelWeight(d[i], w, s[i]);
      }
    }
  });
}
