#include "document/undo/BmpMem8.h"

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

void PutRows(const uint8_t* Src, TBitmap& Bitmap, const TRect& Rect) {
  const int w = Rect.Width();
  ForRowBands(Rect.Height(), int64_t(w) * 3, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      uint8_t* d = Bitmap.ScanLine(Rect.Top + y) + int64_t(Rect.Left) * 3;
      const uint8_t* s = Src + int64_t(y) * w;
      for (int x = 0; x < w; ++x) PutGrey(d + 3 * x, s[x]);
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
      for (int x = 0; x < w; ++x) d[x] = s[3 * x];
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
        const int v = d[3 * x];
        PutGrey(d + 3 * x, uint8_t(v + Percent * (s[x] - v) / 100));
      }
    }
  });
}

void TBmp8::BlendRectThroughMask(TBitmap& Bitmap, TRect Rect, const TBitmap* Mask) const {
  if (!Mask || Mask->Empty() || Mask->PixelFormat() != TPixelFormat::pf24bit) return;
  if (!FitsStored(Bitmap, Rect, width_, height_)) return;
  if (Rect.Right > Mask->Width() || Rect.Bottom > Mask->Height()) return;
  const uint8_t* stored = data_.Data();
  ForRowBands(height_, int64_t(width_) * 3, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      uint8_t* d = Bitmap.ScanLine(Rect.Top + y) + int64_t(Rect.Left) * 3;
      const uint8_t* m = Mask->ScanLine(Rect.Top + y) + int64_t(Rect.Left) * 3;
      const uint8_t* s = stored + int64_t(y) * width_;
      for (int x = 0; x < width_; ++x) {
        const int v = d[3 * x];
        PutGrey(d + 3 * x, uint8_t(v + (255 - m[3 * x]) * (s[x] - v) / 255));
      }
    }
  });
}

void TBmp8::SwapRect(TBitmap& Bitmap, TRect Rect) {
  if (!FitsStored(Bitmap, Rect, width_, height_)) return;
  uint8_t* stored = data_.Data();
  ForRowBands(height_, int64_t(width_) * 3, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      uint8_t* d = Bitmap.ScanLine(Rect.Top + y) + int64_t(Rect.Left) * 3;
      uint8_t* s = stored + int64_t(y) * width_;
      for (int x = 0; x < width_; ++x) {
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
  if (!aside.Allocate(int64_t(w) * h)) throw std::bad_alloc();
  TBitmap fresh(width_, height_, TPixelFormat::pf24bit);
  PutRows(data_.Data(), fresh, GraphicRect(fresh));

  uint8_t* dst = aside.Data();
  ForRowBands(h, int64_t(w) * 3, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const uint8_t* s = Bitmap.ScanLine(y);
      uint8_t* d = dst + int64_t(y) * w;
      for (int x = 0; x < w; ++x) d[x] = s[3 * x];
    }
  });
  Bitmap = std::move(fresh);
  Bitmap.Changed();
  data_.Swap(aside);
  width_ = w;
  height_ = h;
}
