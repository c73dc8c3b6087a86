// TBitmap: the program's pixel buffer in device-independent-bitmap row
// layout. Rows are stored top-down, each padded to a multiple of 4 bytes;
// code never relies on the stride's sign. 24-bit rows hold B, G, R triples,
// 32-bit rows B, G, R, A; 1- and 4-bit rows pack pixels from the most
// significant bits; 15- and 16-bit rows hold 5-5-5 and 5-6-5 words with
// blue in the low bits.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "platform/core/Types.h"
#include "platform/graphics/Palette.h"

class TStream;
class TCanvas;

enum class TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit };

// pfDevice counts as 24; a bitmap given pfDevice stores and reports pf24bit.
int BitsPerPixel(TPixelFormat format) noexcept;
// Bytes of one row of width pixels at bpp bits, padded to 4 bytes.
constexpr int64_t BytesPerScanline(int64_t width, int bpp) noexcept {
  return ((width * bpp + 31) / 32) * 4;
}

// The allocator of pixel buffers: large buffers are placed on 2 MiB
// boundaries and offered to the kernel's transparent huge pages, so that
// first touching a photo-sized bitmap costs a few hundred page faults
// instead of tens of thousands (on virtual machines those dominate the time
// of a fresh 72 MB bitmap). Small buffers come from the ordinary heap.
struct TPixelAllocator {
  using value_type = uint8_t;
  template <class U>
  struct rebind {
    using other = TPixelAllocator;  // byte buffers only
  };
  TPixelAllocator() = default;
  uint8_t* allocate(size_t n);
  void deallocate(uint8_t* p, size_t n) noexcept;
  bool operator==(const TPixelAllocator&) const noexcept { return true; }
};
using TPixelBuffer = std::vector<uint8_t, TPixelAllocator>;

// A bitmap's own buffer: the same allocator, but a buffer made by size alone
// is not zeroed first. Every bitmap routine that makes one either writes all
// of it or asks for zeros, so a fresh photo-sized bitmap is written once, not
// twice.
struct TBitmapPixelAllocator : TPixelAllocator {
  template <class U>
  struct rebind {
    using other = TBitmapPixelAllocator;  // byte buffers only
  };
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using TBitmapPixels = std::vector<uint8_t, TBitmapPixelAllocator>;

class TBitmap {
 public:
  // The largest bitmap accepted: 2^28 pixels (16384 x 16384) and 2 GiB of
  // pixel data. Larger sizes raise EOutOfResources before any allocation.
  static constexpr int64_t MaxPixels = int64_t(1) << 28;
  static constexpr int64_t MaxBytes = int64_t(1) << 31;

  TBitmap();
  TBitmap(int width, int height, TPixelFormat format = TPixelFormat::pf24bit);
  ~TBitmap();
  TBitmap(const TBitmap& other);
  TBitmap& operator=(const TBitmap& other);
  TBitmap(TBitmap&& other) noexcept;
  TBitmap& operator=(TBitmap&& other) noexcept;

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }
  TPixelFormat PixelFormat() const { return format_; }
  int BitsPerPixel() const { return ::BitsPerPixel(format_); }
  int64_t Stride() const { return stride_; }

  // Changing the size keeps the overlapping top-left pixels and fills the new
  // area with the canvas brush colour (mapped to the nearest palette entry
  // below 15 bits). Zero or negative sides give an empty bitmap.
  void SetSize(int width, int height);
  void SetWidth(int width) { SetSize(width, height_); }
  void SetHeight(int height) { SetSize(width_, height); }
  // A fresh buffer of the size whose bytes are left as the allocator gives
  // them, for a caller that writes every row (padding included) before
  // anything reads it: nothing kept, nothing filled, no change reported.
  // Photo-sized buffers are then first touched by that caller's writes.
  void SetSizeUnfilled(int width, int height);

  // Converts the pixels: up exactly; down to 15/16 bits by dropping low bits,
  // to 1/4/8 bits by the nearest entry of the bitmap's palette (or, when it
  // has none, of the format's default palette). 32 to 24 drops alpha; 24 to
  // 32 sets alpha 0.
  void SetPixelFormat(TPixelFormat format);

  uint8_t* ScanLine(int y);
  const uint8_t* ScanLine(int y) const;
  uint8_t* Bits() { return pixels_.data(); }
  const uint8_t* Bits() const { return pixels_.data(); }
  int64_t ImageSize() const { return static_cast<int64_t>(pixels_.size()); }

  // The colour table of 1-, 4- and 8-bit bitmaps (ignored by the others).
  const TPalette& Palette() const { return palette_; }
  void SetPalette(const TPalette& palette);

  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value);
  // The key colour; clDefault means the bottom-left pixel, as the toolkit's
  // automatic mode does.
  TColor TransparentColor() const;
  void SetTransparentColor(TColor color);
  bool TransparentColorIsAuto() const { return transparentColor_ == clDefault; }

  // The pixel as a colour value (palette resolved); clBlack outside.
  TColor GetPixelColor(int x, int y) const;
  // Writes a colour (nearest palette entry below 15 bits); ignored outside.
  // A 32-bit pixel keeps its alpha byte.
  void SetPixelColor(int x, int y, TColor color);
  // The raw palette index of a 1/4/8-bit pixel (0 outside or for other formats).
  int GetPixelIndex(int x, int y) const;
  void SetPixelIndex(int x, int y, int index);

  TCanvas& Canvas();

  // Copies size, format, pixels, palette and transparency.
  void Assign(const TBitmap& source);
  // Frees the pixels: an empty bitmap of the same format.
  void Clear();

  // Called after the size, format, palette or pixels changed through the
  // bitmap or its canvas (ScanLine writes are not tracked).
  std::function<void(TBitmap&)> OnChange;
  void Changed();

  // BMP files: 1/4/8/16/24/32-bit, RLE4/RLE8 and bit fields, top-down and
  // bottom-up. A bad file raises EInvalidGraphic ("Bitmap image is not
  // valid"); a size over the cap raises EOutOfResources.
  void LoadFromStream(TStream& stream);
  void LoadFromFile(const std::filesystem::path& path);
  // Writes an uncompressed BMP of the bitmap's own format (bottom-up, as
  // other programs expect), 15/16-bit as 5-5-5 / 5-6-5 bit fields.
  void SaveToStream(TStream& stream) const;
  // Safe save through a temporary file.
  void SaveToFile(const std::filesystem::path& path) const;

  // Resolution carried through BMP files (pixels per metre, 0 = unknown).
  int XPelsPerMeter = 0;
  int YPelsPerMeter = 0;

 private:
  void Allocate(int width, int height, TPixelFormat format);
  int width_ = 0;
  int height_ = 0;
  TPixelFormat format_ = TPixelFormat::pf24bit;
  int64_t stride_ = 0;
  TBitmapPixels pixels_;
  TPalette palette_;
  bool transparent_ = false;
  TColor transparentColor_ = clDefault;
  std::unique_ptr<TCanvas> canvas_;
};

// Checks a size against the caps; raises EOutOfResources ("Image too large:
// W x H") when it is over, EInvalidGraphic for a negative side.
void CheckBitmapSize(int64_t width, int64_t height, int bpp);

// The default palette of a pixel format: monochrome, the 16 system colours,
// our halftone palette; empty for 15 bits and up.
const TPalette& DefaultPaletteFor(TPixelFormat format);
