// TBmp24: a tightly packed copy of a 24-bit bitmap or of a rectangle of it
// (rows back to back, Width x 3 bytes each, B, G, R), with the bitmap's
// Transparent flag and key colour, to put back, blend back or exchange with
// the live bitmap.
//
// Every rectangle is first normalised and clipped to the bitmap
// (ClipRectToGraphic). Putting back, blending and exchanging act only when
// that clipped rectangle has the stored size, and otherwise do nothing:
// callers pass the rectangle the copy was taken from. Bitmaps that are not
// 24-bit are never read or written.
#pragma once

#include <cstdint>

#include "document/undo/PackedBlock.h"
#include "platform/core/Types.h"

class TBitmap;
class TBmp8;

class TBmp24 {
 public:
  TBmp24() = default;
  TBmp24(const TBmp24&) = delete;
  TBmp24& operator=(const TBmp24&) = delete;
  TBmp24(TBmp24&&) noexcept = default;
  TBmp24& operator=(TBmp24&&) noexcept = default;

  const uint8_t* Data() const { return data_.Data(); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return data_.Empty(); }
  bool Transparent() const { return transparent_; }
  TColor TransparentColor() const { return transparentColor_; }
  // Bytes held: Width x Height x 3.
  int64_t MemorySize() const { return static_cast<int64_t>(data_.Size()); }

  // Empty copy, Transparent off, key colour clNone.
  void Clear();
  // Copies the clipped rectangle (empty when nothing is left of it) and the
  // bitmap's transparency state; a null bitmap clears. False, with the copy
  // left empty, when the block cannot be allocated or the bitmap is not
  // 24-bit: the copy then holds nothing to restore.
  bool CaptureRect(const TBitmap* Bitmap, TRect Rect);
  bool Capture(const TBitmap* Bitmap);
  // The stored rows into the clipped rectangle, and the stored Transparent
  // flag and key colour into the bitmap.
  void PutRect(TBitmap& Bitmap, TRect Rect) const;
  // The bitmap becomes a 24-bit bitmap of the stored size, pixels and
  // transparency. Raises (bitmap untouched) when it cannot be allocated.
  void PutAll(TBitmap& Bitmap) const;
  // Each byte d of the clipped rectangle becomes d + Percent x (s - d) div
  // 100 (toward zero); Percent <= 0 nothing, >= 100 the stored rows (the
  // transparency state is left alone in every case).
  void BlendRect(TBitmap& Bitmap, TRect Rect, int Percent) const;
  // Weighted by the byte m of Mask at the same place (same coordinates as
  // Bitmap): d + (255 - m) x (s - d) div 255, so 0 puts the stored byte
  // back and 255 keeps the live one. Nothing for a null or empty mask, or
  // one that does not cover the rectangle.
  void BlendRectThroughMask(TBitmap& Bitmap, TRect Rect, const TBitmap* Mask) const;
  // The same blend for the part Part of the clipped rectangle only, the
  // mask's bytes of Part given as rows of 3 x Part.Width() bytes, Stride
  // apart from MaskRows on (Stride 0 repeats one row); the rest of Part is
  // left alone. For masks built a piece at a time: pieces that do not
  // overlap may be blended from several threads at once. Nothing when the
  // rectangle does not have the stored size.
  void BlendPartThroughMask(TBitmap& Bitmap, TRect Rect, TRect Part, const uint8_t* MaskRows,
                            int64_t Stride) const;
  // Per pixel w = (255 - a) x Percent div 100 with a the pixel's byte of
  // Alpha, then each byte d + w x (s - d) div 255: a stored alpha of 0
  // (opaque) blends at the full Percent, 255 (transparent) not at all. An
  // empty Alpha counts as opaque everywhere; one of another size does
  // nothing.
  void BlendRectWithAlpha(TBitmap& Bitmap, TRect Rect, const TBmp8& Alpha, int Percent) const;
  // Exchanges the stored rows with the clipped rectangle's, and the stored
  // transparency state with the bitmap's.
  void SwapRect(TBitmap& Bitmap, TRect Rect);
  // Exchanges the whole bitmap with the copy: the bitmap takes the stored
  // size, pixels and transparency, the copy the bitmap's. Raises (both
  // untouched) when the memory for it cannot be had.
  void SwapAll(TBitmap& Bitmap);

 private:
  TPackedBlock data_;
  int width_ = 0;
  int height_ = 0;
  bool transparent_ = false;
  TColor transparentColor_ = clNone;
};

// The blend of BlendRectThroughMask on Count bytes: each live byte d
// becomes d + (255 - m) x (s - d) div 255 with s the saved byte and m the
// mask's. The preview worker confines with it, so its bytes are those of
// the undo item's.
void BlendBytesThroughMask(uint8_t* d, const uint8_t* s, const uint8_t* m, int64_t Count);
