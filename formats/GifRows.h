// Row access for the GIF codec and the colour reduction: a reader over a
// bitmap's own rows and a writer that builds a packed device-independent
// bitmap in memory and hands it to its bitmap at the end; plus the small
// stream and error routines that the GIF reader and writer share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Palette.h"

// The GIF codec's error.
class GIFException : public EInvalidGraphic {
  using EInvalidGraphic::EInvalidGraphic;
};

// Messages of this unit (English, as the rest of the codec reports).
extern const char* const GifUnsupportedPixelFormatText;  // "Unsupported PixelFormat"
extern const char* const GifInvalidDimensionsText;       // "Invalid image dimensions"
extern const char* const GifNoDibText;                   // "Image has no DIB"
extern const char* const GifDibAllocationText;           // "Failed to allocate memory for GIF DIB"
extern const char* const GifPrematureEndText;            // "Premature end of data"
extern const char* const GifRowIndexText;                // "Indice ligne hors limites"
extern const char* const GifOutOfResourcesText;          // "Ressources système insuffisantes"

// Row access to a bitmap in one pixel format.
class TDIB {
 public:
  TDIB(TBitmap& Bitmap, TPixelFormat PixelFormat) : bitmap_(Bitmap), pixelFormat_(PixelFormat) {}
  virtual ~TDIB() = default;
  TDIB(const TDIB&) = delete;
  TDIB& operator=(const TDIB&) = delete;

  // The first byte of pixel row Row, row 0 being the top row.
  virtual uint8_t* RowPointer(int Row) = 0;

  TBitmap& Bitmap() const { return bitmap_; }
  TPixelFormat PixelFormat() const { return pixelFormat_; }

 protected:
  TBitmap& bitmap_;
  TPixelFormat pixelFormat_;
};

// Works on the bitmap's own rows; converts the bitmap to PixelFormat in
// place first.
class TDIBReader : public TDIB {
 public:
  TDIBReader(TBitmap& Bitmap, TPixelFormat PixelFormat);
  uint8_t* RowPointer(int Row) override;
  int Width() const { return bitmap_.Width(); }
  int Height() const { return bitmap_.Height(); }
};

// Builds an 8- or 24-bit DIB of Width x Height (a positive height stores the
// rows bottom-up) and loads it into the bitmap when flushed or destroyed. The
// DIB is made on the first row access; a writer that never gave out a row
// leaves its bitmap untouched. For 8 bits the colour table holds Palette
// (when given; not owned), padded with black to 256 entries.
class TDIBWriter : public TDIB {
 public:
  TDIBWriter(TBitmap& Bitmap, TPixelFormat PixelFormat, int Width, int Height,
             const TPalette* Palette);
  // Flushes as FlushToBitmap does, but cannot report a failure: callers that
  // need the error call FlushToBitmap themselves first.
  ~TDIBWriter() override;

  uint8_t* RowPointer(int Row) override;

  void AllocateDib();
  void ReleaseDib() noexcept;
  void EnsureDib();
  // Loads the DIB, with its colour table, into the bitmap (nothing when no
  // pixel block exists).
  void FlushToBitmap();

  // The BITMAPINFOHEADER and, for 8 bits, its colour table (empty before the
  // DIB is made).
  const uint8_t* InfoBlock() const;
  int InfoSize() const { return infoSize_; }
  int64_t PixelBlockSize() const { return pixelSize_; }

 private:
  int width_;
  int height_;
  const TPalette* palette_;
  int infoSize_;
  int64_t pixelSize_ = 0;
  int64_t rowBytes_ = 0;
  // The whole file image: file header, info block, pixel block. Keeping them
  // together lets the flush hand the bytes to the BMP loader without a copy.
  std::vector<uint8_t> data_;
};

// Palette entries (red, green, blue, flags), four bytes each, become
// colour-table entries (blue, green, red, 0) in place.
void SwapPaletteToColorTable(uint8_t* Entries, int Count) noexcept;

// Bytes of a row of Width pixels at BitsPerPixel, padded to AlignBits (a
// power of two; 32 for DIB rows).
constexpr int64_t RowBytesAligned(int64_t Width, int BitsPerPixel, int AlignBits) noexcept {
  return ((Width * BitsPerPixel + AlignBits - 1) & ~int64_t(AlignBits - 1)) / 8;
}

// 0 for 0; otherwise the smallest b >= 1 with 2^b >= Count.
int BitsForColorCount(int Count) noexcept;

void WriteStreamByte(TStream& Stream, uint8_t Value);
// The next byte; 0 at the end of the stream (callers that must know use
// ReadExact).
uint8_t ReadStreamByte(TStream& Stream);
// Exactly Count bytes, or GIFException "Premature end of data".
void ReadExact(TStream& Stream, void* Buffer, int64_t Count);

// Text lines as GIF data sub-blocks: each line in pieces of at most 255
// bytes behind their length byte, an empty line nothing, then one zero byte.
void WriteSubBlockStrings(TStream& Stream, const std::vector<std::string>& Strings);
// Empties Strings, then reads sub-blocks up to the zero length byte, one line
// each; a stream that ends early keeps the lines read so far.
void ReadSubBlockStrings(TStream& Stream, std::vector<std::string>& Strings);

[[noreturn]] void RaiseGifError(const std::string& Message);

// Answers Handle when it is set; otherwise raises EOutOfResources with the
// system's text for errno, or "Ressources système insuffisantes" when errno
// is 0.
const void* CheckGdiHandle(const void* Handle);
template <typename T>
T* CheckGdiHandle(T* Handle) {
  CheckGdiHandle(static_cast<const void*>(Handle));
  return Handle;
}
