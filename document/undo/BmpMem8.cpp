/*
 * Keeps a grey 24-bit bitmap at one byte per pixel: capturing takes the first byte of each pixel,
 * and putting back writes the stored value into all three. A bitmap that is not grey therefore
 * does not come back as it was. A capture must come first, since the later rectangle methods act
 * only on a clipped rectangle of the captured size. Capturing, putting back and swapping move
 * eight pixels at a time and finish each row singly; the blends go pixel by pixel.
 */
#include "document/undo/BmpMem8.h"

#include <bit>
#include <cstring>
#include <new>
#include <utility>

#include "pixel/RectUtils.h"
#include "platform/graphics/Bitmap.h"

using packed_copy::ForRowBands;

namespace {

bool Is24(const TBitmap& Bitmap) { return Bitmap.Empty() || Bitmap.PixelFormat() == TPixelFormat::pf24bit; }

bool FitsStored(const TBitmap& Bitmap, TRect& Rect, int W, int H) {
  if (!Is24(Bitmap)) return false;
  ClipRectToGraphic(Rect, Bitmap);
  return Rect.Width() == W && Rect.Height() == H;
}

inline void PutGrey(uint8_t* Pixel, uint8_t V) { Pixel[0] = Pixel[1] = Pixel[2] = V; }

// Eight pixels at a time in three 64-bit words (the first bytes of pixels
// 0..7 sit at bytes 0, 3, ..., 21): the same bytes as the pixel loops, a
// few times faster on layer-sized masks.
constexpr bool WordPath = std::endian::native == std::endian::little;

// The first bytes of the 8 pixels at P into Out.
inline void Gather8(const uint8_t* P, uint8_t* Out) {
  // The wanted bytes sit at 0, 3, 6 of the first word, 1, 4, 7 of the second and 2, 5 of the
  // third; each is shifted down, masked and placed at its pixel's number in r. All 24 bytes are
  // read, so eight whole pixels must exist at P.
  uint64_t a, b, c;
  std::memcpy(&a, P, 8);
  std::memcpy(&b, P + 8, 8);
  std::memcpy(&c, P + 16, 8);
  const uint64_t r = (a & 0xFF) | ((a >> 24) & 0xFF) << 8 | ((a >> 48) & 0xFF) << 16 | ((b >> 8) & 0xFF) << 24 |
                     ((b >> 32) & 0xFF) << 32 | ((b >> 56) & 0xFF) << 40 | ((c >> 16) & 0xFF) << 48 |
                     ((c >> 40) & 0xFF) << 56;
  std::memcpy(Out, &r, 8);
}

// The 8 values at V, each into all three bytes of its pixel at P.
inline void Spread8(const uint8_t* V, uint8_t* P) {
  const uint64_t v0 = V[0], v1 = V[1], v2 = V[2], v3 = V[3], v4 = V[4], v5 = V[5], v6 = V[6], v7 = V[7];
  constexpr uint64_t t = 0x010101, two = 0x0101;
  // Multiplying by t puts one value into three bytes, 0x7F becoming 0x7F7F7F. Pixels 2 and 5
  // straddle the words: pixel 2 has two bytes in a and one in b, pixel 5 one in b and two in c.
  const uint64_t a = v0 * t | (v1 * t) << 24 | (v2 * two) << 48;
  const uint64_t b = v2 | (v3 * t) << 8 | (v4 * t) << 32 | v5 << 56;
  const uint64_t c = v5 * two | (v6 * t) << 16 | (v7 * t) << 40;
  std::memcpy(P, &a, 8);
  std::memcpy(P + 8, &b, 8);
  std::memcpy(P + 16, &c, 8);
}

// The pixels the word loops may take: a width of 21 gives 16, leaving 5 for the single loop. On a
// big-endian machine it is 0, because the shifts rely on the first byte in memory being the
// lowest.
inline int WordPixels(int W) { return WordPath ? W / 8 * 8 : 0; }

void PutRows(const uint8_t* Src, TBitmap& Bitmap, const TRect& Rect) {
  const int w = Rect.Width(), whole = WordPixels(w);
  ForRowBands(Rect.Height(), int64_t(w) * 3, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      uint8_t* d = Bitmap.ScanLine(Rect.Top + y) + int64_t(Rect.Left) * 3;
      const uint8_t* s = Src + int64_t(y) * w;
      int x = 0;
      for (; x < whole; x += 8) Spread8(s + x, d + 3 * x);
      for (; x < w; ++x) PutGrey(d + 3 * x, s[x]);
    }
  });
}

}  // namespace

void TBmp8::Clear() {
  data_.Free();
  width_ = height_ = 0;
}

bool TBmp8::CaptureRect(const TBitmap* Bitmap, TRect Rect) {
  Clear();
  if (!Bitmap) return true;
  if (!Is24(*Bitmap)) return false;
  ClipRectToGraphic(Rect, *Bitmap);
  const int w = Rect.Width(), h = Rect.Height();
  if (!data_.Allocate(int64_t(w) * h)) return false;
  uint8_t* dst = data_.Data();
  const TBitmap& src = *Bitmap;
  ForRowBands(h, int64_t(w) * 3, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const uint8_t* s = src.ScanLine(Rect.Top + y) + int64_t(Rect.Left) * 3;
      uint8_t* d = dst + int64_t(y) * w;
      int x = 0;
      for (const int whole = WordPixels(w); x < whole; x += 8) Gather8(s + 3 * x, d + x);
      for (; x < w; ++x) d[x] = s[3 * x];
    }
  });
  width_ = w;
  height_ = h;
  return true;
}

bool TBmp8::Capture(const TBitmap* Bitmap) {
  if (!Bitmap) {
    Clear();
    return true;
  }
  return CaptureRect(Bitmap, GraphicRect(*Bitmap));
}

// Only pixels are written: no transparency state is stored here, so the bitmap's own stays.
void TBmp8::PutRect(TBitmap& Bitmap, TRect Rect) const {
  if (!FitsStored(Bitmap, Rect, width_, height_)) return;
  PutRows(data_.Data(), Bitmap, Rect);
}

void TBmp8::PutAll(TBitmap& Bitmap) const {
  TBitmap fresh(width_, height_, TPixelFormat::pf24bit);
  PutRows(data_.Data(), fresh, GraphicRect(fresh));
  Bitmap = std::move(fresh);
  Bitmap.Changed();
}

void TBmp8::BlendRect(TBitmap& Bitmap, TRect Rect, int Percent) const {
  if (Percent <= 0 || !FitsStored(Bitmap, Rect, width_, height_)) return;
  if (Percent >= 100) {
    PutRows(data_.Data(), Bitmap, Rect);
    return;
  }
  const uint8_t* stored = data_.Data();
  ForRowBands(height_, int64_t(width_) * 3, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      uint8_t* d = Bitmap.ScanLine(Rect.Top + y) + int64_t(Rect.Left) * 3;
      const uint8_t* s = stored + int64_t(y) * width_;
      for (int x = 0; x < width_; ++x) {
        // Only the first live byte counts, and the result goes to all three: live 100 and stored 0
        // at 30 percent give 70.
        const int v = d[3 * x];
        PutGrey(d + 3 * x, uint8_t(v + Percent * (s[x] - v) / 100));
      }
    }
  });
}

namespace {
// The blend of BlendRectThroughMask on Count pixels.
void BlendGreyThroughMask(uint8_t* d, const uint8_t* s, const uint8_t* m, int Count) {
  for (int x = 0; x < Count; ++x) {
    const int v = d[3 * x];
    // The mask is read at each pixel's first byte, while s has one byte per pixel. Mask 64, live 0
    // and stored 255 give 191 * 255 / 255 = 191.
    PutGrey(d + 3 * x, uint8_t(v + (255 - m[3 * x]) * (s[x] - v) / 255));
  }
}
}  // namespace

void TBmp8::BlendRectThroughMask(TBitmap& Bitmap, TRect Rect, const TBitmap* Mask) const {
  if (!Mask || Mask->Empty() || Mask->PixelFormat() != TPixelFormat::pf24bit) return;
  if (!FitsStored(Bitmap, Rect, width_, height_)) return;
  // The mask is addressed with Bitmap's coordinates, so it must reach as far right and down as the
  // rectangle.
  if (Rect.Right > Mask->Width() || Rect.Bottom > Mask->Height()) return;
  const uint8_t* stored = data_.Data();
  ForRowBands(height_, int64_t(width_) * 3, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      uint8_t* d = Bitmap.ScanLine(Rect.Top + y) + int64_t(Rect.Left) * 3;
      const uint8_t* m = Mask->ScanLine(Rect.Top + y) + int64_t(Rect.Left) * 3;
      BlendGreyThroughMask(d, stored + int64_t(y) * width_, m, width_);
    }
  });
}

void TBmp8::BlendPartThroughMask(TBitmap& Bitmap, TRect Rect, TRect Part, const uint8_t* MaskRows,
                                 int64_t Stride) const {
  if (!MaskRows || !FitsStored(Bitmap, Rect, width_, height_)) return;
  TRect r;
  if (!IntersectRect(r, Part, Rect)) return;
  const uint8_t* stored = data_.Data();
  for (int y = r.Top; y < r.Bottom; ++y) {
    uint8_t* d = Bitmap.ScanLine(y) + int64_t(r.Left) * 3;
    // The stored offset counts one byte per pixel, the live and mask offsets three: four columns
    // are 4 bytes here but 12 in the other two rows.
    const uint8_t* s = stored + int64_t(y - Rect.Top) * width_ + (r.Left - Rect.Left);
    const uint8_t* m = MaskRows + (y - Part.Top) * Stride + int64_t(r.Left - Part.Left) * 3;
    BlendGreyThroughMask(d, s, m, r.Width());
  }
}

void TBmp8::SwapRect(TBitmap& Bitmap, TRect Rect) {
  if (!FitsStored(Bitmap, Rect, width_, height_)) return;
  uint8_t* stored = data_.Data();
  ForRowBands(height_, int64_t(width_) * 3, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      uint8_t* d = Bitmap.ScanLine(Rect.Top + y) + int64_t(Rect.Left) * 3;
      uint8_t* s = stored + int64_t(y) * width_;
      int x = 0;
      for (const int whole = WordPixels(width_); x < whole; x += 8) {
        uint8_t live[8];
        // The live values are set aside first, as the spread overwrites them before they reach the
        // copy.
        Gather8(d + 3 * x, live);
        Spread8(s + x, d + 3 * x);
        std::memcpy(s + x, live, 8);
      }
      for (; x < width_; ++x) {
        const uint8_t live = d[3 * x];
        PutGrey(d + 3 * x, s[x]);
        s[x] = live;
      }
    }
  });
}

void TBmp8::SwapAll(TBitmap& Bitmap) {
  if (!Is24(Bitmap)) return;
  const int w = Bitmap.Width(), h = Bitmap.Height();
  TPackedBlock aside;
  // Both blocks are obtained before anything changes; a failure in either throws with bitmap and
  // copy as they were.
  if (!aside.Allocate(int64_t(w) * h)) throw std::bad_alloc();
  TBitmap fresh(width_, height_, TPixelFormat::pf24bit);
  PutRows(data_.Data(), fresh, GraphicRect(fresh));

  uint8_t* dst = aside.Data();
  ForRowBands(h, int64_t(w) * 3, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const uint8_t* s = Bitmap.ScanLine(y);
      uint8_t* d = dst + int64_t(y) * w;
      int x = 0;
      for (const int whole = WordPixels(w); x < whole; x += 8) Gather8(s + 3 * x, d + x);
      for (; x < w; ++x) d[x] = s[3 * x];
    }
  });
  // Comes after the live pixels are saved in aside, since the move discards them.
  Bitmap = std::move(fresh);
  Bitmap.Changed();
  data_.Swap(aside);
  width_ = w;
  height_ = h;
}
