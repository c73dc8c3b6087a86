// TBmp8: a tightly packed one-byte-per-pixel copy of a 24-bit grey mask
// bitmap or of a rectangle of it. The byte kept for a pixel is its first
// (blue) byte, which in a grey mask equals the other two; every write puts
// the resulting byte into all three bytes of the pixel.
//
// The rules of TBmp24 (BmpMem24.h) hold: rectangles are clipped to the
// bitmap, and putting back, blending and exchanging act only when the
// clipped rectangle has the stored size. There is no transparency state.
#pragma once

#include <cstdint>

#include "document/undo/PackedBlock.h"
#include "platform/core/Types.h"

class TBitmap;

class TBmp8 {
 public:
  TBmp8() = default;
  TBmp8(const TBmp8&) = delete;
  TBmp8& operator=(const TBmp8&) = delete;
  TBmp8(TBmp8&&) noexcept = default;
  TBmp8& operator=(TBmp8&&) noexcept = default;

  const uint8_t* Data() const { return data_.Data(); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return data_.Empty(); }
  // Bytes held: Width x Height.
  int64_t MemorySize() const { return static_cast<int64_t>(data_.Size()); }

  void Clear();
  // False, with the copy left empty, when the block cannot be allocated or
  // the bitmap is not 24-bit.
  bool CaptureRect(const TBitmap* Bitmap, TRect Rect);
  bool Capture(const TBitmap* Bitmap);
  void PutRect(TBitmap& Bitmap, TRect Rect) const;
  // Raises (bitmap untouched) when it cannot be allocated.
  void PutAll(TBitmap& Bitmap) const;
  // d + Percent x (s - d) div 100 with d the pixel's first byte.
  void BlendRect(TBitmap& Bitmap, TRect Rect, int Percent) const;
  // d + (255 - m) x (s - d) div 255 with m the first byte of the Mask pixel.
  void BlendRectThroughMask(TBitmap& Bitmap, TRect Rect, const TBitmap* Mask) const;
  // The same for the part Part of the clipped rectangle, the mask's 24-bit
  // rows of Part given as TBmp24::BlendPartThroughMask takes them.
  void BlendPartThroughMask(TBitmap& Bitmap, TRect Rect, TRect Part, const uint8_t* MaskRows,
                            int64_t Stride) const;
  void SwapRect(TBitmap& Bitmap, TRect Rect);
  // Raises (both untouched) when the memory for it cannot be had.
  void SwapAll(TBitmap& Bitmap);

 private:
  TPackedBlock data_;
  int width_ = 0;
  int height_ = 0;
};
