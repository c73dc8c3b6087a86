/*
 * Copies pixels between a live 24-bit bitmap and a tightly packed block, for restoring, blending
 * or exchanging. A capture comes first and fixes the size; the later rectangle methods let
 * FitsStored clip their rectangle and stop unless it has that size. The work goes by rows through
 * ForRowBands, save in BlendPartThroughMask. Stored rows start at y * rowBytes without padding,
 * while live rows are looked up with ScanLine. The flag and key colour travel with put and swap,
 * not with the blends.
 */
#include "document/undo/BmpMem24.h"

#include <cstring>
#include <new>
#include <utility>

#include "document/undo/BmpMem8.h"
#include "pixel/RectUtils.h"
#include "platform/graphics/Bitmap.h"

using packed_copy::ForRowBands;

namespace {

// An empty bitmap passes whatever its format, since it has no pixels to misread.
bool Is24(const TBitmap& Bitmap) { return Bitmap.Empty() || Bitmap.PixelFormat() == TPixelFormat::pf24bit; }

// The key colour as the bitmap holds it (automatic stays automatic).
TColor StoredKey(const TBitmap& Bitmap) {
  // Storing the resolved colour instead would turn an automatic key into a fixed one when it is
  // put back.
  return Bitmap.TransparentColorIsAuto() ? clDefault : Bitmap.TransparentColor();
}

}  // namespace

void TBmp24::Clear() {
  data_.Free();
  width_ = height_ = 0;
  transparent_ = false;
  transparentColor_ = clNone;
}

bool TBmp24::CaptureRect(const TBitmap* Bitmap, TRect Rect) {
  // Emptied before any test, so each failing return leaves an empty copy and not the previous one.
  Clear();
  if (!Bitmap) return true;
  if (!Is24(*Bitmap)) return false;
  ClipRectToGraphic(Rect, *Bitmap);
  const int w = Rect.Width(), h = Rect.Height();
  // Sizes are counted in 64 bits: 30000 x 30000 pixels take 2,700,000,000 bytes, more than a
  // 32-bit int holds.
  const int64_t rowBytes = int64_t(w) * 3;
  if (!data_.Allocate(rowBytes * h)) return false;
  uint8_t* dst = data_.Data();
  const TBitmap& src = *Bitmap;
  // A band covers the rows from y0 up to but not including y1, and each row writes only its own
  // bytes, so the order of the bands does not matter.
  ForRowBands(h, rowBytes, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y)
      std::memcpy(dst + y * rowBytes, src.ScanLine(Rect.Top + y) + int64_t(Rect.Left) * 3, size_t(rowBytes));
  });
  width_ = w;
  height_ = h;
  transparent_ = Bitmap->Transparent();
  transparentColor_ = StoredKey(*Bitmap);
  return true;
}

bool TBmp24::Capture(const TBitmap* Bitmap) {
  if (!Bitmap) {
    Clear();
    return true;
  }
  return CaptureRect(Bitmap, GraphicRect(*Bitmap));
}

namespace {

// The clipped rectangle when the bitmap is 24-bit and it has the stored
// size; false otherwise.
bool FitsStored(const TBitmap& Bitmap, TRect& Rect, int W, int H) {
  if (!Is24(Bitmap)) return false;
  ClipRectToGraphic(Rect, Bitmap);
  return Rect.Width() == W && Rect.Height() == H;
}

void PutRows(const uint8_t* Src, TBitmap& Bitmap, const TRect& Rect) {
  const int64_t rowBytes = int64_t(Rect.Width()) * 3;
  ForRowBands(Rect.Height(), rowBytes, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y)
      std::memcpy(Bitmap.ScanLine(Rect.Top + y) + int64_t(Rect.Left) * 3, Src + y * rowBytes, size_t(rowBytes));
  });
}

}  // namespace

void TBmp24::PutRect(TBitmap& Bitmap, TRect Rect) const {
  if (!FitsStored(Bitmap, Rect, width_, height_)) return;
  PutRows(data_.Data(), Bitmap, Rect);
  Bitmap.SetTransparent(false);
  Bitmap.SetTransparent(transparent_);
  Bitmap.SetTransparentColor(transparentColor_);
}

void TBmp24::PutAll(TBitmap& Bitmap) const {
  // Built completely before Bitmap is touched: if this allocation throws, the live bitmap is still
  // whole.
  TBitmap fresh(width_, height_, TPixelFormat::pf24bit);
  PutRows(data_.Data(), fresh, GraphicRect(fresh));
  fresh.SetTransparent(transparent_);
  fresh.SetTransparentColor(transparentColor_);
  Bitmap = std::move(fresh);
  Bitmap.Changed();
}

void TBmp24::BlendRect(TBitmap& Bitmap, TRect Rect, int Percent) const {
  if (Percent <= 0 || !FitsStored(Bitmap, Rect, width_, height_)) return;
  if (Percent >= 100) {
    PutRows(data_.Data(), Bitmap, Rect);
    return;
  }
  const int64_t rowBytes = int64_t(width_) * 3;
  const uint8_t* stored = data_.Data();
  ForRowBands(height_, rowBytes, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      uint8_t* d = Bitmap.ScanLine(Rect.Top + y) + int64_t(Rect.Left) * 3;
      const uint8_t* s = stored + y * rowBytes;
      // The difference is signed and the division drops the fraction: live 200, stored 100 at 25
      // percent gives 200 - 25 = 175; live 10, stored 7 at 50 percent gives 10 - 1 = 9.
      for (int64_t i = 0; i < rowBytes; ++i) d[i] = uint8_t(d[i] + Percent * (s[i] - d[i]) / 100);
    }
  });
}

namespace {
// The end of the run of V starting at I, read eight bytes at a time.
int64_t SameByteRunEnd(const uint8_t* M, int64_t I, int64_t N, uint8_t V) {
  // The product repeats V in all eight bytes, so one comparison tests eight mask bytes; a V of 255
  // gives a word of all ones.
  const uint64_t word = 0x0101010101010101ull * V;
  // Stops when fewer than eight bytes are left, so nothing past N is read; the byte loop then
  // finds the exact end.
  while (I + 8 <= N) {
    uint64_t w;
    std::memcpy(&w, M + I, 8);
    if (w != word) break;
    I += 8;
  }
  while (I < N && M[I] == V) ++I;
  return I;
}
}  // namespace

void TBmp24::BlendRectThroughMask(TBitmap& Bitmap, TRect Rect, const TBitmap* Mask) const {
  if (!Mask || Mask->Empty() || Mask->PixelFormat() != TPixelFormat::pf24bit) return;
  if (!FitsStored(Bitmap, Rect, width_, height_)) return;
  // The right and bottom edges are enough to test, as clipping to Bitmap has already kept Left and
  // Top from being negative.
  if (Rect.Right > Mask->Width() || Rect.Bottom > Mask->Height()) return;
  const int64_t rowBytes = int64_t(width_) * 3;
  const uint8_t* stored = data_.Data();
  ForRowBands(height_, rowBytes, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      uint8_t* d = Bitmap.ScanLine(Rect.Top + y) + int64_t(Rect.Left) * 3;
      const uint8_t* m = Mask->ScanLine(Rect.Top + y) + int64_t(Rect.Left) * 3;
      const uint8_t* s = stored + y * rowBytes;
      BlendBytesThroughMask(d, s, m, rowBytes);
    }
  });
}

void TBmp24::BlendPartThroughMask(TBitmap& Bitmap, TRect Rect, TRect Part,
                                  const uint8_t* MaskRows, int64_t Stride) const {
  if (!MaskRows || !FitsStored(Bitmap, Rect, width_, height_)) return;
  TRect r;
  if (!IntersectRect(r, Part, Rect)) return;
  const int64_t rowBytes = int64_t(width_) * 3;
  const uint8_t* stored = data_.Data();
  for (int y = r.Top; y < r.Bottom; ++y) {
    uint8_t* d = Bitmap.ScanLine(y) + int64_t(r.Left) * 3;
    // Two origins are in use: stored rows count from Rect's corner, mask rows from Part's. With
    // Rect.Left 10 and Part.Left 6, r.Left is 10, so the stored row is read from its start and the
    // mask row from byte 12.
    const uint8_t* s = stored + (y - Rect.Top) * rowBytes + int64_t(r.Left - Rect.Left) * 3;
    const uint8_t* m = MaskRows + (y - Part.Top) * Stride + int64_t(r.Left - Part.Left) * 3;
    BlendBytesThroughMask(d, s, m, int64_t(r.Width()) * 3);
  }
}

void BlendBytesThroughMask(uint8_t* d, const uint8_t* s, const uint8_t* m, int64_t Count) {
  // Selection masks are mostly 0 (the stored byte, exactly) and 255 (the
  // live byte): only the runs between are blended.
  int64_t i = 0;
  while (i < Count) {
    const uint8_t v = m[i];
    int64_t j = i + 1;
    if (v == 255 || v == 0) {
      j = SameByteRunEnd(m, i, Count, v);
      if (v == 0) std::memcpy(d + i, s + i, size_t(j - i));
    } else {
      while (j < Count && m[j] != 0 && m[j] != 255) ++j;
      // With mask 128, live 200 and stored 100 the step is 127 * -100 / 255 = -49, giving 151.
      for (int64_t k = i; k < j; ++k) d[k] = uint8_t(d[k] + (255 - m[k]) * (s[k] - d[k]) / 255);
    }
    i = j;
  }
}

void TBmp24::BlendRectWithAlpha(TBitmap& Bitmap, TRect Rect, const TBmp8& Alpha, int Percent) const {
  if (!Alpha.Empty() && (Alpha.Width() != width_ || Alpha.Height() != height_)) return;
  if (!FitsStored(Bitmap, Rect, width_, height_)) return;
  const int64_t rowBytes = int64_t(width_) * 3;
  const uint8_t* stored = data_.Data();
  const uint8_t* alpha = Alpha.Data();
  ForRowBands(height_, rowBytes, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      uint8_t* d = Bitmap.ScanLine(Rect.Top + y) + int64_t(Rect.Left) * 3;
      const uint8_t* s = stored + y * rowBytes;
      const uint8_t* a = alpha ? alpha + int64_t(y) * width_ : nullptr;
      for (int x = 0; x < width_; ++x) {
        // Both divisions drop their fraction: alpha 128 at 50 percent gives 127 * 50 / 100 = 63,
        // and live 200 over stored 100 then becomes 200 - 24 = 176.
        const int w = (255 - (a ? a[x] : 0)) * Percent / 100;
        for (int c = 0; c < 3; ++c) {
          const int i = 3 * x + c;
          d[i] = uint8_t(d[i] + w * (s[i] - d[i]) / 255);
        }
      }
    }
  });
}

void TBmp24::SwapRect(TBitmap& Bitmap, TRect Rect) {
  if (!FitsStored(Bitmap, Rect, width_, height_)) return;
  const int64_t rowBytes = int64_t(width_) * 3;
  uint8_t* stored = data_.Data();
  ForRowBands(height_, rowBytes, [&](int y0, int y1) {
    // One row at a time through a small buffer that stays in the cache.
    constexpr int64_t chunk = 4096;
    // Lives on the stack of each call, so bands never share it.
    uint8_t temp[chunk];
    for (int y = y0; y < y1; ++y) {
      uint8_t* b = Bitmap.ScanLine(Rect.Top + y) + int64_t(Rect.Left) * 3;
      uint8_t* s = stored + y * rowBytes;
      for (int64_t i = 0; i < rowBytes; i += chunk) {
        // The last piece may be short: a row of 10000 bytes goes in pieces of 4096, 4096 and 1808.
        const size_t n = size_t(rowBytes - i < chunk ? rowBytes - i : chunk);
        std::memcpy(temp, s + i, n);
        std::memcpy(s + i, b + i, n);
        std::memcpy(b + i, temp, n);
      }
    }
  });
  // Read before the setters below overwrite it, otherwise the copy would take back its own state.
  const bool liveTransparent = Bitmap.Transparent();
  const TColor liveKey = StoredKey(Bitmap);
  Bitmap.SetTransparent(false);
  Bitmap.SetTransparent(transparent_);
  Bitmap.SetTransparentColor(transparentColor_);
  transparent_ = liveTransparent;
  transparentColor_ = liveKey;
}

void TBmp24::SwapAll(TBitmap& Bitmap) {
  if (!Is24(Bitmap)) return;
  // Both new blocks first, so a failure changes nothing.
  TPackedBlock aside;
  const int64_t rowBytes = int64_t(Bitmap.Width()) * 3;
  if (!aside.Allocate(rowBytes * Bitmap.Height())) throw std::bad_alloc();
  TBitmap fresh(width_, height_, TPixelFormat::pf24bit);
  PutRows(data_.Data(), fresh, GraphicRect(fresh));
  fresh.SetTransparent(transparent_);
  fresh.SetTransparentColor(transparentColor_);

  uint8_t* dst = aside.Data();
  ForRowBands(Bitmap.Height(), rowBytes, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) std::memcpy(dst + y * rowBytes, Bitmap.ScanLine(y), size_t(rowBytes));
  });
  // Size, flag and key have to be taken here, as the move below replaces them in Bitmap.
  const int w = Bitmap.Width(), h = Bitmap.Height();
  const bool liveTransparent = Bitmap.Transparent();
  const TColor liveKey = StoredKey(Bitmap);
  Bitmap = std::move(fresh);
  Bitmap.Changed();
  data_.Swap(aside);
  width_ = w;
  height_ = h;
  transparent_ = liveTransparent;
  transparentColor_ = liveKey;
}
