/*
 * Gives a GIF codec two ways to reach pixel rows, plus small stream and error helpers. The reader
 * converts a bitmap in place and hands out that bitmap's own rows. The writer keeps a BMP file
 * image in one buffer: the first row request allocates it, callers fill rows through the pointers,
 * and a flush or the destructor feeds the buffer to the bitmap's loader. Row pointers from the
 * writer therefore hold only until the buffer is released or allocated again.
 */
#include "formats/GifRows.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <system_error>
#include <utility>

const char* const GifUnsupportedPixelFormatText = "Unsupported PixelFormat";
const char* const GifInvalidDimensionsText = "Invalid image dimensions";
const char* const GifNoDibText = "Image has no DIB";
const char* const GifDibAllocationText = "Failed to allocate memory for GIF DIB";
const char* const GifPrematureEndText = "Premature end of data";
const char* const GifRowIndexText = "Indice ligne hors limites";
const char* const GifOutOfResourcesText = "Ressources système insuffisantes";

namespace {

constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;
constexpr int kColorTableSize = 256 * 4;

// Stores the low 16 bits low byte first, as BMP fields need whatever the host: 0x1234 becomes 34
// 12.
void Put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}

}  // namespace

// ---------------------------------------------------------------- reader

TDIBReader::TDIBReader(TBitmap& Bitmap, TPixelFormat PixelFormat) : TDIB(Bitmap, PixelFormat) {
  Bitmap.SetPixelFormat(PixelFormat);
}

uint8_t* TDIBReader::RowPointer(int Row) { return bitmap_.ScanLine(Row); }

// ---------------------------------------------------------------- writer

TDIBWriter::TDIBWriter(TBitmap& Bitmap, TPixelFormat PixelFormat, int Width, int Height,
                       const TPalette* Palette)
    : TDIB(Bitmap, PixelFormat), width_(Width), height_(Height), palette_(Palette) {
  // A throw from this constructor means the destructor never runs, so a refused writer does not
  // touch the bitmap.
  if (PixelFormat != TPixelFormat::pf8bit && PixelFormat != TPixelFormat::pf24bit)
    RaiseGifError(GifUnsupportedPixelFormatText);
  // A negative width cannot describe a DIB either; a negative height only
  // turns the rows top-down.
  if (Width <= 0 || Height == 0) RaiseGifError(GifInvalidDimensionsText);
  infoSize_ = kInfoHeaderSize + (PixelFormat == TPixelFormat::pf8bit ? kColorTableSize : 0);
}

TDIBWriter::~TDIBWriter() {
  try {
    // The flush keeps the buffer, so after an explicit FlushToBitmap this loads the same image
    // again unless ReleaseDib came between. The bitmap must outlive the writer.
    FlushToBitmap();
  } catch (...) {
    // Destructors must not throw; the bitmap keeps what it had.
  }
  ReleaseDib();
}

// Builds into a local vector and moves it into data_ last, so a failure leaves data_ empty and the
// flush with nothing to load. palette_ is read here, not in the constructor, so it must still
// exist at the first row access.
void TDIBWriter::AllocateDib() {
  ReleaseDib();
  const int bpp = pixelFormat_ == TPixelFormat::pf8bit ? 8 : 24;
  const int64_t rows = height_ < 0 ? -int64_t(height_) : int64_t(height_);
  std::vector<uint8_t> data;
  try {
    CheckBitmapSize(width_, rows, bpp);
    // Width 5 at 24 bits is 120 bits, rounded up to 128, so 16 bytes.
    rowBytes_ = RowBytesAligned(width_, bpp, 32);
    pixelSize_ = rowBytes_ * rows;
    data.assign(static_cast<size_t>(kFileHeaderSize + infoSize_ + pixelSize_), 0);
  } catch (const EOutOfResources&) {
    pixelSize_ = 0;
    throw EOutOfResources(GifDibAllocationText);
  } catch (const std::bad_alloc&) {
    pixelSize_ = 0;
    throw EOutOfResources(GifDibAllocationText);
  }

  uint8_t* info = data.data() + kFileHeaderSize;
  Put32(info, kInfoHeaderSize);
  Put32(info + 4, static_cast<uint32_t>(width_));
  Put32(info + 8, static_cast<uint32_t>(height_));
  Put16(info + 12, 1);
  Put16(info + 14, static_cast<uint32_t>(bpp));
  // Compression BI_RGB, image size, resolution: all 0.
  if (bpp == 8) {
    const int count = palette_ ? std::min(palette_->Count(), 256) : 0;
    uint8_t* table = info + kInfoHeaderSize;
    for (int i = 0; i < count; ++i) {
      const TRGBQuad& q = (*palette_)[i];
      table[4 * i] = q.rgbRed;
      table[4 * i + 1] = q.rgbGreen;
      table[4 * i + 2] = q.rgbBlue;
      table[4 * i + 3] = 0;
    }
    SwapPaletteToColorTable(table, count);
    // Entries from count up stay zero: black.
    Put32(info + 32, 256);
    Put32(info + 36, static_cast<uint32_t>(count));
  }
  data_ = std::move(data);
}

void TDIBWriter::ReleaseDib() noexcept {
  std::vector<uint8_t>().swap(data_);
  pixelSize_ = 0;
}

void TDIBWriter::EnsureDib() {
  if (data_.empty()) AllocateDib();
}

uint8_t* TDIBWriter::RowPointer(int Row) {
  EnsureDib();
  if (data_.empty()) RaiseGifError(GifNoDibText);
  const int64_t rows = height_ < 0 ? -int64_t(height_) : int64_t(height_);
  if (Row < 0 || Row >= rows) throw EInvalidGraphicOperation(GifRowIndexText);
  // A positive height stores the picture bottom-up.
  const int64_t k = height_ > 0 ? rows - 1 - Row : Row;
  // With height 3, row 0 gives k = 2, the last stored row; with height -3 it gives k = 0.
  return data_.data() + kFileHeaderSize + infoSize_ + k * rowBytes_;
}

const uint8_t* TDIBWriter::InfoBlock() const {
  return data_.empty() ? nullptr : data_.data() + kFileHeaderSize;
}

void TDIBWriter::FlushToBitmap() {
  if (data_.empty()) return;
  uint8_t* fh = data_.data();
  // The 14 header bytes stay zero until now. Pixels start at 54 for 24 bits and at 1078 for 8
  // bits.
  fh[0] = 'B';
  fh[1] = 'M';
  Put32(fh + 2, static_cast<uint32_t>(data_.size()));
  Put32(fh + 6, 0);
  Put32(fh + 10, static_cast<uint32_t>(kFileHeaderSize + infoSize_));
  TBufferStream stream(data_.data(), static_cast<int64_t>(data_.size()));
  bitmap_.LoadFromStream(stream);
}

// ---------------------------------------------------------------- helpers

void SwapPaletteToColorTable(uint8_t* Entries, int Count) noexcept {
  for (int i = 0; i < Count; ++i) {
    uint8_t* e = Entries + 4 * i;
    std::swap(e[0], e[2]);
    e[3] = 0;
  }
}

int BitsForColorCount(int Count) noexcept {
  if (Count <= 0) return 0;
  // The cap at 31 keeps the shift within int. A count of 5 gives 3, and a count of 1 still gives
  // 1.
  int bits = 1;
  while (bits < 31 && (1 << bits) < Count) ++bits;
  return bits;
}

void WriteStreamByte(TStream& Stream, uint8_t Value) { Stream.WriteBuffer(&Value, 1); }

uint8_t ReadStreamByte(TStream& Stream) {
  uint8_t b = 0;
  if (Stream.Read(&b, 1) != 1) return 0;
  return b;
}

void ReadExact(TStream& Stream, void* Buffer, int64_t Count) {
  if (Count <= 0) return;
  auto* p = static_cast<uint8_t*>(Buffer);
  int64_t done = 0;
  while (done < Count) {
    const int64_t n = Stream.Read(p + done, Count - done);
    if (n <= 0) RaiseGifError(GifPrematureEndText);
    done += n;
  }
}

void WriteSubBlockStrings(TStream& Stream, const std::vector<std::string>& Strings) {
  for (const std::string& line : Strings) {
    size_t pos = 0;
    while (pos < line.size()) {
      // A 300-byte line becomes pieces of 255 and 45, which ReadSubBlockStrings returns as two
      // strings.
      const size_t n = std::min<size_t>(255, line.size() - pos);
      WriteStreamByte(Stream, static_cast<uint8_t>(n));
      Stream.WriteBuffer(line.data() + pos, static_cast<int64_t>(n));
      pos += n;
    }
  }
  WriteStreamByte(Stream, 0);
}

void ReadSubBlockStrings(TStream& Stream, std::vector<std::string>& Strings) {
  Strings.clear();
  uint8_t length = 0;
  if (Stream.Read(&length, 1) != 1) return;
  while (length != 0) {
    std::string line(length, '\0');
    // An end inside a block raises, while an end where a length byte is due just stops; lines
    // already stored stay in Strings either way.
    ReadExact(Stream, line.data(), length);
    Strings.push_back(std::move(line));
    if (Stream.Read(&length, 1) != 1) break;
  }
}

void RaiseGifError(const std::string& Message) { throw GIFException(Message); }

const void* CheckGdiHandle(const void* Handle) {
  if (Handle) return Handle;
  // Read before the string work below, which could change errno. An empty text or one over 256
  // bytes also falls back to the fixed message.
  const int code = errno;
  if (code != 0) {
    std::string text = std::error_code(code, std::generic_category()).message();
    if (!text.empty() && text.size() <= 256) throw EOutOfResources(text);
  }
  throw EOutOfResources(GifOutOfResourcesText);
}
