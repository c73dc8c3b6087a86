/*
 * Gives row-level access to 24-bit bitmaps for scattered writes, in-place filters and sub-pixel
 * plotting. Construction clips the requested rectangle to the bitmap and caches a pointer per row,
 * and everything later relies on those bounds. Filters first allocate a ring of saved rows, then
 * push each row before changing it, so they keep reading the old pixels from the ring. The
 * plotters blend straight into the bitmap through the cached pointers.
 */
#include "pixel/scanlines.h"

#include <algorithm>
#include <cstring>

#include "platform/graphics/Bitmap.h"

namespace {
bool Is24Bit(const TBitmap& bitmap) {
  return bitmap.PixelFormat() == TPixelFormat::pf24bit && !bitmap.Empty();
}
}  // namespace

// --- TDiBitmap ---------------------------------------------------------------

TDiBitmap::TDiBitmap(TBitmap& Bitmap, const TRect& ClipRect) : Bitmap(&Bitmap) {
  if (Is24Bit(Bitmap)) {
    Bits = Bitmap.ScanLine(0);
    Stride = static_cast<ptrdiff_t>(Bitmap.Stride());
  }
  // For a bitmap that fails the check, Bits stays null; the empty clip then stops SetPixel and
  // XorPixel before they form an address.
  SetClipRect(ClipRect);
}

void TDiBitmap::SetClipRect(const TRect& R) {
  if (!Is24Bit(*Bitmap)) {
    ClipRect = TRect{};
    return;
  }
  IntersectRect(ClipRect, R, TRect{0, 0, Bitmap->Width(), Bitmap->Height()});
}

// --- TScanLinesManager -------------------------------------------------------

TScanLinesManager::TScanLinesManager(TBitmap& Bitmap, const TRect& Rect) { Init(Bitmap, Rect); }

TScanLinesManager::TScanLinesManager(const TBitmap& Bitmap, const TRect& Rect) {
  Init(Bitmap, Rect);
}

TScanLinesManager::~TScanLinesManager() = default;

void TScanLinesManager::Init(const TBitmap& Bitmap, const TRect& Rect) {
  TRect r;
  if (!Is24Bit(Bitmap) ||
      !IntersectRect(r, Rect, TRect{0, 0, Bitmap.Width(), Bitmap.Height()}))
    return;  // the empty manager: (0, 0, -1, -1), no rows
  Left_ = r.Left;
  Top_ = r.Top;
  Right_ = r.Right - 1;
  Bottom_ = r.Bottom - 1;
  // Counted from column 0 so saved rows take the same absolute X as ScanLine: columns 4 to 9 need
  // 30 bytes, not 18.
  RowBytes_ = int64_t(r.Right) * 3;
  Lines_.resize(static_cast<size_t>(r.Bottom - r.Top));
  // Only the pointers are cached; a manager made from a const bitmap is
  // documented as read-only.
  for (int y = Top_; y <= Bottom_; ++y)
    Lines_[static_cast<size_t>(y - Top_)] =
        reinterpret_cast<TPixel24*>(const_cast<uint8_t*>(Bitmap.ScanLine(y)));
}

void TScanLinesManager::AllocRowBuffers(const void* Row, int N) {
  ring_.clear();
  storage_.reset();
  head_ = 0;
  centredRadius_ = 0;
  if (N <= 0) return;
  const size_t rowBytes = static_cast<size_t>(RowBytes_);
  storage_ = std::make_unique<uint8_t[]>(rowBytes * static_cast<size_t>(N));
  ring_.resize(static_cast<size_t>(N));
  for (size_t i = 0; i < ring_.size(); ++i) {
    ring_[i] = reinterpret_cast<TPixel24*>(storage_.get() + i * rowBytes);
    if (i > 0 && Row != nullptr && rowBytes > 0) std::memcpy(ring_[i], Row, rowBytes);
  }
}

void TScanLinesManager::PushRowBuffer(const void* Row) {
  if (ring_.empty()) return;
  // Rotating the start index moves the oldest buffer to the end.
  TPixel24* oldest = ring_[head_];
  // With three buffers and head_ at 2, the push fills ring_[2] and head_ wraps to 0, so
  // RowBuffer(2) is the newest row.
  if (++head_ == ring_.size()) head_ = 0;
  if (RowBytes_ > 0) std::memcpy(oldest, Row, static_cast<size_t>(RowBytes_));
}

void TScanLinesManager::AllocCenteredRowBuffers(int Radius) {
  const int r = std::max(Radius, 0);
  AllocRowBuffers(nullptr, 2 * r + 1);
  // Set only now because AllocRowBuffers resets it to 0. With Radius 2 and Top 0 in a tall enough
  // rectangle, the loop saves rows 0, 0, 0, 1, and the first centred push adds row 2.
  centredRadius_ = r;
  if (IsEmpty()) return;
  // Rows Top - r .. Top + r - 1, clamped; PushCenteredRowBuffer(Top) then
  // adds row Top + r and the window of row Top is complete.
  for (int k = -r; k < r; ++k)
    PushRowBuffer(ScanLine(std::clamp(Top_ + k, Top_, Bottom_)));
}

void TScanLinesManager::PushCenteredRowBuffer(int Y) {
  if (IsEmpty()) return;
  if (Y + centredRadius_ <= Bottom_) {
    PushRowBuffer(ScanLine(Y + centredRadius_));
    return;
  }
  // Past the bottom the window repeats the last row as it was when first
  // saved: by now the bitmap's own row may have been written by the rows
  // above it.
  const TPixel24* newest = RowBuffer(RowBufferCount() - 1);
  // In a ring of one buffer, source and target would be the same memory, which memcpy does not
  // allow.
  if (newest != RowBuffer(0)) PushRowBuffer(newest);
}

// --- TScanLinesManagerEx -----------------------------------------------------

TScanLinesManagerEx::TScanLinesManagerEx(TBitmap& Bitmap, const TRect& Rect)
    : TScanLinesManager(Bitmap, Rect) {}

TScanLinesManagerEx::TScanLinesManagerEx(const TBitmap& Bitmap, const TRect& Rect)
    : TScanLinesManager(Bitmap, Rect) {}

void TScanLinesManagerEx::SetInterpolation(TInterpolationKind Kind) noexcept { kind_ = Kind; }

void TScanLinesManagerEx::PlotNearest(double X, double Y, const TPixel24& Pixel) noexcept {
  const int x = scan_detail::RoundCoord(X), y = scan_detail::RoundCoord(Y);
  if (x < Left_ || x > Right_ || y < Top_ || y > Bottom_) return;
  BlendPixelPercent(ScanLine(y)[x], Opacity, Pixel);
}

void TScanLinesManagerEx::PlotBilinear(double X, double Y, const TPixel24& Pixel) noexcept {
  X = scan_detail::ClampCoord(X);
  Y = scan_detail::ClampCoord(Y);
  const int x0 = scan_detail::FloorClamped(X), y0 = scan_detail::FloorClamped(Y);
  const double fx = X - x0, fy = Y - y0;
  // Each weight is rounded separately, so the sum can miss 100: fx = fy = 1/3 gives 44, 22, 22 and
  // 11, or 99.
  const int w[4] = {RoundToInt(100 * (1 - fx) * (1 - fy)), RoundToInt(100 * fx * (1 - fy)),
                    RoundToInt(100 * (1 - fx) * fy), RoundToInt(100 * fx * fy)};
  for (int i = 0; i < 4; ++i) {
    // Bit 0 of i picks the column and bit 1 the row, matching the order of w.
    const int x = x0 + (i & 1), y = y0 + (i >> 1);
    if (x < Left_ || x > Right_ || y < Top_ || y > Bottom_) continue;
    // The integer division truncates: weight 25 at Opacity 50 blends 12 percent.
    BlendPixelPercent(ScanLine(y)[x], w[i] * Opacity / 100, Pixel);
  }
}
