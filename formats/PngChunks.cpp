// PNG file structure: the signature, the chunk objects, the chunk list and
// its placement rules, and the image object's header-level operations.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "formats/pngimage.h"
#include "platform/core/Numbers.h"
#include "platform/graphics/Canvas.h"

// ---------------------------------------------------------------- texts

EPNGInvalidFileHeader::EPNGInvalidFileHeader()
    : Exception(
          "The file being readed is not a valid \"Portable Network Graphics\" image because it "
          "contains an invalid header. This file may be corruped, try obtaining it again.") {}
EPngUnexpectedEnd::EPngUnexpectedEnd()
    : Exception(
          "This \"Portable Network Graphics\" image is invalid because the decoder found an "
          "unexpected end of the file.") {}
EPNGIHDRNotFirst::EPNGIHDRNotFirst()
    : Exception(
          "This \"Portable Network Graphics\" image is not supported or it might be "
          "invalid.\r\n(IHDR chunk is not the first)") {}
EPngInvalidIHDR::EPngInvalidIHDR()
    : Exception(
          "The \"Portable Network Graphics\" image could not be loaded because one of its main "
          "piece of data (ihdr) might be corrupted") {}
EPNGSizeExceeds::EPNGSizeExceeds()
    : Exception(
          "This \"Portable Network Graphics\" image is not supported because either it's width "
          "or height exceeds the maximum size, which is 65535 pixels length.") {}
EPNGUnknownCompression::EPNGUnknownCompression()
    : Exception(
          "This \"Portable Network Graphics\" image is encoded with an unknown compression "
          "scheme which could not be decoded.") {}
EPNGUnknownInterlace::EPNGUnknownInterlace()
    : Exception(
          "This \"Portable Network Graphics\" image uses an unknown interlace scheme which could "
          "not be decoded.") {}
EPNGInvalidPalette::EPNGInvalidPalette()
    : Exception("The \"Portable Network Graphics\" image contains an invalid palette.") {}
EPNGNoImageData::EPNGNoImageData()
    : Exception("This \"Portable Network Graphics\" image contains no data.") {}
EPNGHeaderNotPresent::EPNGHeaderNotPresent()
    : Exception("This operation is not valid because the current image contains no valid header.") {}
EPNGInvalidNewSize::EPNGInvalidNewSize()
    : Exception("The new size provided for image resizing is invalid.") {}
EPNGMissingMultipleIDAT::EPNGMissingMultipleIDAT()
    : Exception(
          "This \"Portable Network Graphics\" image is invalid because it has missing image "
          "parts.") {}
// The code is kept beside the text, so a handler can tell the zlib failures apart without parsing
// the message.
EPNGZLIBError::EPNGZLIBError(int zlibCode)
    : Exception(
          "Could not decompress the image because it contains invalid compressed data.\r\n "
          "Description: " +
          ZlibCodeText(zlibCode)),
      zlibCode_(zlibCode) {}

const char* const PngCannotAssignChunkText = "The chunks must be compatible to be assigned.";
const char* const PngAddCriticalChunkText =
    "The program tried to add a existent critical chunk to the current image which is not "
    "allowed.";
const char* const PngAddToInvalidImageText =
    "It's not allowed to add a new chunk because the current image is invalid.";
const char* const PngNoSuchPaletteEntryText = "There is no such palette entry.";
const char* const PngCrcErrorText = "This \"Portable Network Graphics\" image is damaged: a chunk fails its CRC.";

// Codes outside zlib's range from -6 to 2 come out as the bare number in brackets.
std::string ZlibCodeText(int code) {
  switch (code) {
    case -6: return "incompatible version (-6)";
    case -5: return "buffer error (-5)";
    case -4: return "insufficient memory (-4)";
    case -3: return "data error (-3)";
    case -2: return "stream error (-2)";
    case -1: return "file error (-1)";
    case 0: return "(0)";
    case 1: return "stream end (1)";
    case 2: return "need dictionary (2)";
    default: return "(" + std::to_string(code) + ")";
  }
}

// ---------------------------------------------------------------- helpers

const uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

namespace {

// The PNG limit on a chunk's length.
constexpr uint32_t kMaxChunkLength = 0x7FFFFFFFu;
// Decompressed zTXt text beyond this is treated as bad data (a small chunk
// can inflate a thousandfold).
constexpr size_t kMaxInflatedText = size_t(16) << 20;

// PNG stores its integers with the high byte first: 00 00 01 2C is 300. Each byte that is shifted
// is widened to unsigned first, so a top byte of 80 or more does not run into a sign bit.
uint32_t LoadBE32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
void StoreBE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// Writes one chunk as PNG frames it: length, four type bytes, data, CRC. The length counts the
// data alone, so an empty chunk takes 12 bytes in the file. A name shorter than four characters is
// filled up with zero bytes.
void WriteFramedChunk(TStream& stream, const std::string& name, const uint8_t* data, uint32_t length) {
  uint8_t head[8];
  StoreBE32(head, length);
  uint8_t type[4] = {0, 0, 0, 0};
  std::memcpy(type, name.data(), std::min<size_t>(name.size(), 4));
  std::memcpy(head + 4, type, 4);
  // The CRC covers the type and the data but not the length. It starts with all bits set, is
  // carried from one call to the next, and is inverted once at the end.
  uint32_t crc = Crc32Update(0xFFFFFFFFu, type, 4);
  crc = Crc32Update(crc, data, length) ^ 0xFFFFFFFFu;
  uint8_t tail[4];
  StoreBE32(tail, crc);
  stream.WriteBuffer(head, 8);
  if (length) stream.WriteBuffer(data, length);
  stream.WriteBuffer(tail, 4);
}

// A checked cast for the CopyFrom methods that insist on their own class. It throws before the
// caller has changed anything, so a refused assignment leaves the target chunk as it was.
template <class T>
const T& SameClass(const TChunk& source) {
  const T* s = dynamic_cast<const T*>(&source);
  if (!s) throw EPngError(PngCannotAssignChunkText);
  return *s;
}

template <class T>
std::unique_ptr<TChunk> Make(TPNGObject& owner) {
  return std::make_unique<T>(owner);
}

// The layouts the decoder knows: DIB bits per pixel, 0 for none.
int DibBitsFor(int colorType, int bitDepth) {
  // Two-bit samples are held at 4 bits, as a DIB has no 2-bit layout. For 16-bit samples the
  // bitmap has room for one byte each, and the other byte goes to a separate plane, as does alpha
  // for types 4 and 6. Pairs missing here, such as 4-bit RGB, give 0, which the header reader
  // rejects.
  switch (colorType) {
    case 0:
    case 3:
      switch (bitDepth) {
        case 1: return 1;
        case 2:
        case 4: return 4;
        case 8:
        case 16: return 8;
      }
      return 0;
    case 4: return bitDepth == 8 || bitDepth == 16 ? 8 : 0;
    case 2:
    case 6: return bitDepth == 8 || bitDepth == 16 ? 24 : 0;
  }
  return 0;
}

TPixelFormat FormatForBits(int bits) {
  switch (bits) {
    case 1: return TPixelFormat::pf1bit;
    case 4: return TPixelFormat::pf4bit;
    case 8: return TPixelFormat::pf8bit;
    default: return TPixelFormat::pf24bit;
  }
}

}  // namespace

// A bitmap of the format with every bit zero and the given colour table.
TBitmap ZeroPngBitmap(int width, int height, TPixelFormat format, const TPalette& palette) {
  // Format, palette and brush are set before SetSize, because it is the sizing that creates the
  // pixels and fills them.
  TBitmap bmp;
  bmp.SetPixelFormat(format);
  if (!palette.Empty()) bmp.SetPalette(palette);
  // New pixels take the brush colour: black is all zero bits unless a
  // palette puts it elsewhere than entry 0.
  bmp.Canvas().Brush.Color = clBlack;
  bmp.SetSize(width, height);
  // If black sits at entry 5, for example, the fill leaves index 5 in the pixels instead of 0, so
  // the bits are cleared by hand. A 24-bit black is zero already.
  const bool zero = format == TPixelFormat::pf24bit || bmp.Palette().NearestIndex(clBlack) <= 0;
  if (!zero && bmp.ImageSize() > 0) std::memset(bmp.Bits(), 0, static_cast<size_t>(bmp.ImageSize()));
  return bmp;
}

// Bytes of one row of samples, without the filter byte that precedes it in the PNG data. Types 0
// and 3 may pack several pixels in a byte and round up: 5 pixels at 1 bit take 1 byte. The other
// types have 8 or 16 bits a sample and come out whole: 10 RGB pixels at 16 bits take 60. An
// unknown type gives 0.
int64_t PngRowBytes(int64_t pixels, int colorType, int bitDepth) {
  switch (colorType) {
    case 0:
    case 3: return (pixels * bitDepth + 7) / 8;
    case 2: return pixels * bitDepth * 3 / 8;
    case 4: return pixels * bitDepth * 2 / 8;
    case 6: return pixels * bitDepth * 4 / 8;
  }
  return 0;
}

// Callers hold the raw register: they start with 0xFFFFFFFF, may feed the data in pieces, and
// invert the result at the end. No data returns the register unchanged, which also keeps a null
// pointer from an empty vector away from zlib, where it would restart the sum.
uint32_t Crc32Update(uint32_t crc, const void* data, size_t length) {
  // zlib's crc32 works on the complemented register.
  if (length == 0) return crc;
  return static_cast<uint32_t>(
             ::crc32(crc ^ 0xFFFFFFFFu, static_cast<const Bytef*>(data), static_cast<uInt>(length))) ^
         0xFFFFFFFFu;
}

// Unpacks a complete zlib stream in steps of 16 KB. The result is all or nothing: a damaged or cut
// stream, or one that unpacks beyond maxOutput, gives false and an empty output. Bytes after the
// end of the stream are ignored.
bool InflateBuffer(const uint8_t* data, size_t size, std::string& output, size_t maxOutput) {
  output.clear();
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  char buffer[16384];
  int r = Z_OK;
  bool ok = false;
  for (;;) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    r = inflate(&z, Z_NO_FLUSH);
    const size_t got = sizeof buffer - z.avail_out;
    // Tested before the append, so output stays within maxOutput even for a small input that
    // unpacks to a huge text.
    if (output.size() + got > maxOutput) break;
    output.append(buffer, got);
    if (r == Z_STREAM_END) { ok = true; break; }
    // Out of input before the end, a dictionary we do not have, or bad data.
    if (r != Z_OK || (got == 0 && z.avail_in == 0)) break;
  }
  // Each way out of the loop passes here, so zlib's state is released on failure too.
  inflateEnd(&z);
  if (!ok) output.clear();
  return ok;
}

bool DeflateBuffer(const std::string& input, int level, std::vector<uint8_t>& output) {
  output.clear();
  // compressBound gives the worst-case size, so compress2 cannot run out of room. The same
  // variable then receives the real size, to which the vector is cut below.
  uLongf bound = compressBound(static_cast<uLong>(input.size()));
  output.resize(bound);
  const int r = compress2(output.data(), &bound, reinterpret_cast<const Bytef*>(input.data()),
                          static_cast<uLong>(input.size()), std::clamp(level, 0, 9));
  if (r != Z_OK) {
    output.clear();
    return false;
  }
  output.resize(bound);
  return true;
}

// Opens the framing helper, which is local to this file, to code elsewhere that produces
// compressed image data.
void EmitIdatChunk(TStream& stream, const uint8_t* data, uint32_t length) {
  WriteFramedChunk(stream, "IDAT", data, length);
}

// ---------------------------------------------------------------- TChunk

std::unique_ptr<TChunk> TChunk::NewOfSameClass(TPNGObject& owner) const { return Make<TChunk>(owner); }

// The owner is not copied: a chunk copied from another picture goes on looking up its header and
// gamma tables in its own.
void TChunk::CopyFrom(const TChunk& source) {
  name_ = source.name_;
  data_ = source.data_;
}

// Expects the stream just after the chunk's 8-byte head and leaves it after the CRC. The derived
// classes call this first and then interpret data_. The size is compared with what the stream
// still holds before the resize, so a false length raises an error instead of a huge allocation.
bool TChunk::ReadData(TStream& stream, const std::string& name, uint32_t size) {
  name_ = name;
  data_.clear();
  if (size > kMaxChunkLength || int64_t(size) > stream.Remaining()) throw EPngUnexpectedEnd();
  data_.resize(size);
  if (size && stream.Read(data_.data(), size) != int64_t(size)) {
    data_.clear();
    throw EPngUnexpectedEnd();
  }
  // The CRC is read past but not checked: damaged data is taken as it is.
  uint8_t crc[4];
  if (stream.Read(crc, 4) != 4) throw EPngUnexpectedEnd();
  return true;
}

// Writes data_ as it stands. Classes with fields of their own rebuild data_ from them before
// calling this, while a chunk of an unknown type goes back with the bytes it was read with.
bool TChunk::WriteFramed(TStream& stream) {
  WriteFramedChunk(stream, name_, data_.data(), DataSize());
  return true;
}

bool TChunk::WriteChunk(TStream& stream) { return WriteFramed(stream); }

int TChunk::PositionInList() const { return owner_.Chunks().IndexOf(this); }

// Null when the list is empty or does not start with an IHDR, so callers test it. During a load
// the header is already in the list when later chunks are read, which lets them ask for its colour
// type.
TChunkIHDR* TChunk::OwnerHeader() const { return dynamic_cast<TChunkIHDR*>(owner_.Chunks().ItemAt(0)); }

// ---------------------------------------------------------------- IHDR

std::unique_ptr<TChunk> TChunkIHDR::NewOfSameClass(TPNGObject& owner) const { return Make<TChunkIHDR>(owner); }

void TChunkIHDR::CopyFrom(const TChunk& source) {
  const auto& s = SameClass<TChunkIHDR>(source);
  TChunk::CopyFrom(s);
  // The bitmap and planes are copied into locals before the size and format fields change. If
  // memory runs out here, the old picture still agrees with its old dimensions.
  TBitmap image(s.image_);
  std::vector<uint8_t> alpha = s.alpha_, low = s.lowBytes_;
  Width = s.Width;
  Height = s.Height;
  BitDepth = s.BitDepth;
  ColorType = s.ColorType;
  CompressionMethod = s.CompressionMethod;
  FilterMethod = s.FilterMethod;
  InterlaceMethod = s.InterlaceMethod;
  image_ = std::move(image);
  imagePalette_ = s.imagePalette_;
  paletted_ = s.paletted_;
  alpha_ = std::move(alpha);
  lowBytes_ = std::move(low);
}

bool TChunkIHDR::ReadData(TStream& stream, const std::string& name, uint32_t size) {
  TChunk::ReadData(stream, name, size);
  if (data_.size() < 13) throw EPngInvalidIHDR();
  // Thirteen bytes: width, height, then bit depth at 8, colour type at 9, compression at 10,
  // filter at 11 and interlace at 12. They are checked in data_ before any field is set. The sizes
  // are compared unsigned, so a value with the top bit set counts as too large, not as negative.
  const uint32_t width = LoadBE32(data_.data()), height = LoadBE32(data_.data() + 4);
  if (width > 65535 || height > 65535) throw EPNGSizeExceeds();
  if (data_[10] != 0) throw EPNGUnknownCompression();
  if (data_[12] > 1) throw EPNGUnknownInterlace();
  // A layout with no decoder, or an empty picture, cannot be shown.
  if (width == 0 || height == 0 || DibBitsFor(data_[9], data_[8]) == 0) throw EPngInvalidIHDR();

  Width = static_cast<int32_t>(width);
  Height = static_cast<int32_t>(height);
  BitDepth = data_[8];
  ColorType = data_[9];
  CompressionMethod = data_[10];
  FilterMethod = data_[11];
  InterlaceMethod = data_[12];
  // The writer takes the interlace method from the owner, so a picture loaded and saved again
  // keeps the one it had.
  Owner().Interlace = InterlaceMethod;
  try {
    AllocateImage();
  } catch (...) {
    // No picture: the header must not promise one.
    Width = Height = 0;
    throw;
  }
  return true;
}

bool TChunkIHDR::WriteChunk(TStream& stream) {
  // Runs before the other chunks are written, since the header is first in the list, so the tRNS
  // chunk goes out with the converted key. Two-bit greys 0 to 3 become 0, 5, 10 and 15 on the
  // 4-bit scale. As BitDepth stays at 4 afterwards, a second save does not multiply the key again.
  if (BitDepth == 2) {
    // 2-bit pictures are held at 4 bits and written so; a grey key value
    // follows the samples (v becomes v x 5).
    BitDepth = 4;
    if (ColorType == 0)
      if (auto* trns = Owner().Chunks().FirstOfClass<TChunktRNS>();
          trns && trns->DataSize() >= 2 && trns->Values[0] == 0 && trns->Values[1] <= 3) {
        trns->Values[1] = static_cast<uint8_t>(trns->Values[1] * 5);
        trns->Data()[1] = trns->Values[1];
      }
  }
  data_.assign(13, 0);
  StoreBE32(data_.data(), static_cast<uint32_t>(Width));
  StoreBE32(data_.data() + 4, static_cast<uint32_t>(Height));
  data_[8] = BitDepth;
  data_[9] = ColorType;
  data_[10] = CompressionMethod;
  data_[11] = FilterMethod;
  // Taken from the owner and not from InterlaceMethod, so a change of the owner's setting takes
  // effect at the next save.
  data_[12] = Owner().Interlace;
  return WriteFramed(stream);
}

int TChunkIHDR::DibBits() const { return DibBitsFor(ColorType, BitDepth); }

// True when the bitmap and planes agree with the header fields; the row accessors test this before
// handing out pointers. Alpha has one byte per pixel. The low bytes of 16-bit samples mirror the
// bitmap byte for byte, so that plane has the bitmap's own size.
bool TChunkIHDR::HasImage() const {
  if (Width <= 0 || Height <= 0 || image_.Width() != Width || image_.Height() != Height) return false;
  if (image_.BitsPerPixel() != DibBits()) return false;
  const size_t pixels = size_t(Width) * size_t(Height);
  if ((ColorType == 4 || ColorType == 6) && alpha_.size() != pixels) return false;
  if (BitDepth == 16 && lowBytes_.size() != size_t(image_.ImageSize())) return false;
  return true;
}

TPalette TChunkIHDR::GreyPaletteForDepth(int depth) const {
  const int entries = depth >= 8 ? 256 : 1 << depth;
  std::vector<TRGBQuad> list(static_cast<size_t>(entries));
  const auto& gamma = Owner().GammaTable;
  for (int i = 0; i < entries; ++i) {
    // Spreads the entries evenly from 0 to 255 and passes them through the gamma table: at 4 bits
    // entry 5 is 5 x 255 / 15 = 85 before gamma. A depth of 16 gets the 256 entries of 8 bits.
    const uint8_t g = gamma[static_cast<size_t>(MulDiv(i, 255, entries - 1))];
    list[static_cast<size_t>(i)] = RGBQuad(g, g, g);
  }
  return TPalette(std::move(list));
}

// Overwrites the leading entries and keeps the table's length: a palette of 10 on a table of 16
// leaves entries 10 to 15 as they were, and surplus palette entries are dropped.
void TChunkIHDR::PaletteToColorTable(const TPalette& palette) {
  TPalette table = image_.Palette();
  const int n = std::min(palette.Count(), table.Count());
  for (int i = 0; i < n; ++i) table[i] = palette[i];
  image_.SetPalette(table);
}

void TChunkIHDR::ReleaseImage() {
  image_ = TBitmap();
  imagePalette_ = TPalette();
  paletted_ = false;
  // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
  std::vector<uint8_t>().swap(alpha_);
  std::vector<uint8_t>().swap(lowBytes_);
}

void TChunkIHDR::AllocateImage() {
  const int bits = DibBits();
  if (bits == 0 || Width <= 0 || Height <= 0) throw EPngInvalidIHDR();
  // The shared size cap, in 64 bits, before anything is allocated.
  CheckBitmapSize(Width, Height, bits);
  // The old picture goes before the new one is built, so the two are not in memory together. The
  // new parts are made in locals and moved in at the end; a failure in between leaves the header
  // without a picture, not with half of one.
  ReleaseImage();

  const bool paletted = ColorType == 0 || ColorType == 3 || ColorType == 4;
  TPalette palette;
  if (paletted) {
    // A palette picture has the halftone colours until its PLTE chunk is read. The count is then
    // brought to the full 2^bits of the bitmap format, 16 at 4 bits.
    palette = ColorType == 3 ? HalftonePalette() : GreyPaletteForDepth(BitDepth);
    palette.SetCount(1 << bits);
  }
  TBitmap image = ZeroPngBitmap(Width, Height, FormatForBits(bits), palette);
  std::vector<uint8_t> alpha, low;
  // Alpha starts at 0, fully transparent, until values are put in.
  if (ColorType == 4 || ColorType == 6) alpha.assign(size_t(Width) * size_t(Height), 0);
  if (BitDepth == 16) low.assign(static_cast<size_t>(image.ImageSize()), 0);

  image_ = std::move(image);
  imagePalette_ = palette;
  paletted_ = paletted;
  alpha_ = std::move(alpha);
  lowBytes_ = std::move(low);
}

// Makes this header describe a bitmap and copies its pixels in. Below 16 bits per pixel the
// picture becomes a palette one of the same depth; anything deeper becomes 8-bit RGB. The size,
// depth and type must be set before AllocateImage, which derives the bitmap format from them.
void TChunkIHDR::FillFromBitmap(const TBitmap& bitmap) {
  const int bpp = bitmap.BitsPerPixel();
  Width = bitmap.Width();
  Height = bitmap.Height();
  if (bpp < 16) {
    BitDepth = static_cast<uint8_t>(bpp);
    ColorType = 3;
  } else {
    BitDepth = 8;
    ColorType = 2;
  }
  CompressionMethod = FilterMethod = InterlaceMethod = 0;
  AllocateImage();

  const int64_t rowBytes = BytesPerScanline(Width, DibBits());
  if (bpp < 16) {
    // The colour table, padded to 2^bits entries with black.
    TPalette table = bitmap.Palette();
    table.SetCount(1 << bpp);
    image_.SetPalette(table);
    imagePalette_ = table;
    for (int y = 0; y < Height; ++y)
      std::memcpy(image_.ScanLine(y), bitmap.ScanLine(y), static_cast<size_t>(rowBytes));
  } else if (bpp == 24 || bpp == 32) {
    // A 32-bit source loses its fourth byte here: the result is RGB without alpha.
    const int step = bpp / 8;
    for (int y = 0; y < Height; ++y) {
      const uint8_t* src = bitmap.ScanLine(y);
      uint8_t* dst = image_.ScanLine(y);
      if (step == 3) {
        std::memcpy(dst, src, size_t(Width) * 3);
      } else {
        for (int x = 0; x < Width; ++x, src += 4, dst += 3) {
          dst[0] = src[0];
          dst[1] = src[1];
          dst[2] = src[2];
        }
      }
    }
  } else {
    // Other depths, such as 16 bits, are converted in a copy, so the caller's bitmap keeps its
    // format.
    TBitmap wide(bitmap);
    wide.SetPixelFormat(TPixelFormat::pf24bit);
    for (int y = 0; y < Height; ++y) std::memcpy(image_.ScanLine(y), wide.ScanLine(y), size_t(Width) * 3);
  }
}

// ---------------------------------------------------------------- IDAT, IEND

std::unique_ptr<TChunk> TChunkIDAT::NewOfSameClass(TPNGObject& owner) const { return Make<TChunkIDAT>(owner); }

std::unique_ptr<TChunk> TChunkIEND::NewOfSameClass(TPNGObject& owner) const { return Make<TChunkIEND>(owner); }

bool TChunkIEND::WriteChunk(TStream& stream) {
  // The end chunk is written empty even if the file it was read from had data in it.
  data_.clear();
  return WriteFramed(stream);
}

// ---------------------------------------------------------------- PLTE

std::unique_ptr<TChunk> TChunkPLTE::NewOfSameClass(TPNGObject& owner) const { return Make<TChunkPLTE>(owner); }

void TChunkPLTE::CopyFrom(const TChunk& source) {
  const auto& s = SameClass<TChunkPLTE>(source);
  TChunk::CopyFrom(s);
  Count = s.Count;
}

bool TChunkPLTE::ReadData(TStream& stream, const std::string& name, uint32_t size) {
  TChunk::ReadData(stream, name, size);
  // Three bytes an entry and at most 256 entries, hence 768.
  if (size % 3 != 0 || size > 768) throw EPNGInvalidPalette();
  Count = static_cast<int>(size / 3);
  TChunkIHDR* header = OwnerHeader();
  if (header && header->Paletted()) {
    // The entries go through the gamma table as it stands now, so a gAMA chunk affects the palette
    // when it came earlier in the file. data_ keeps the bytes as read.
    const auto& gamma = Owner().GammaTable;
    std::vector<TRGBQuad> list(static_cast<size_t>(Count));
    for (int i = 0; i < Count; ++i) {
      const uint8_t* p = data_.data() + 3 * i;
      list[static_cast<size_t>(i)] = RGBQuad(gamma[p[0]], gamma[p[1]], gamma[p[2]]);
    }
    Owner().ApplyPalette(TPalette(std::move(list)), true);
  }
  return true;
}

TColor TChunkPLTE::EntryColor(int index) const {
  if (index < 0) return clBlack;
  const TChunkIHDR* header = OwnerHeader();
  if (header && header->Paletted()) {
    // What the writer puts in the file: the picture's palette back through
    // the inverse gamma table.
    const TPalette& pal = header->ImagePalette();
    const TPalette& table = header->Image().Palette();
    TRGBQuad q;
    // The palette is asked first. Indexes past its end fall back to the bitmap's colour table,
    // which may be longer, and those past both are black.
    if (index < pal.Count())
      q = pal[index];
    else if (index < table.Count())
      q = table[index];
    else
      return clBlack;
    const auto& inverse = Owner().InverseGammaTable;
    return RGB(inverse[q.rgbRed], inverse[q.rgbGreen], inverse[q.rgbBlue]);
  }
  // A suggested palette of an RGB picture stays as read.
  if (size_t(index) * 3 + 2 < data_.size()) {
    const uint8_t* p = data_.data() + 3 * index;
    return RGB(p[0], p[1], p[2]);
  }
  return clBlack;
}

bool TChunkPLTE::WriteChunk(TStream& stream) {
  int n = Count;
  // No count of its own, as when the picture was not read from a file: the colour table's length
  // is used, 16 entries for a 4-bit picture.
  if (n == 0) {
    const TChunkIHDR* header = OwnerHeader();
    if (header && header->Paletted()) n = header->Image().Palette().Count();
  }
  n = std::clamp(n, 0, 256);
  // Built in a separate buffer because EntryColor still reads data_ for a picture without a
  // palette; data_ is replaced after the loop.
  std::vector<uint8_t> data(size_t(n) * 3);
  for (int i = 0; i < n; ++i) {
    const TColor c = EntryColor(i);
    data[size_t(i) * 3] = static_cast<uint8_t>(GetRValue(c));
    data[size_t(i) * 3 + 1] = static_cast<uint8_t>(GetGValue(c));
    data[size_t(i) * 3 + 2] = static_cast<uint8_t>(GetBValue(c));
  }
  data_ = std::move(data);
  return WriteFramed(stream);
}

// ---------------------------------------------------------------- tRNS

std::unique_ptr<TChunk> TChunktRNS::NewOfSameClass(TPNGObject& owner) const { return Make<TChunktRNS>(owner); }

void TChunktRNS::CopyFrom(const TChunk& source) {
  TChunk::CopyFrom(source);
  if (const auto* s = dynamic_cast<const TChunktRNS*>(&source)) {
    Values = s->Values;
    BitTransparency = s->BitTransparency;
  }
}

bool TChunktRNS::ReadData(TStream& stream, const std::string& name, uint32_t size) {
  TChunk::ReadData(stream, name, size);
  if (size > 256) throw EPNGInvalidPalette();
  // Entries that the chunk does not list are opaque, so a chunk of 3 bytes leaves entries 3 to 255
  // at 255.
  Values.fill(255);
  std::copy(data_.begin(), data_.end(), Values.begin());
  BitTransparency = false;
  const TChunkIHDR* header = OwnerHeader();
  const int colorType = header ? header->ColorType : -1;
  // Grey and RGB pictures carry one key colour here, not a list of levels. For a palette, {255, 0}
  // is a key, {0, 128} is alpha because of the 128, and {255, 255} has nothing clear and so is no
  // key.
  if (colorType == 0 || colorType == 2) {
    BitTransparency = true;
  } else if (colorType == 3) {
    // A key when the entries below opaque, one or several, are all fully
    // transparent; any level in between (even a single one) is alpha.
    bool clear = false, between = false;
    for (uint8_t v : data_) {
      if (v == 0) clear = true;
      else if (v < 255) between = true;
    }
    BitTransparency = clear && !between;
  }
  return true;
}

bool TChunktRNS::WriteChunk(TStream& stream) {
  // Data longer than the value buffer comes from a chunk whose reading
  // failed: it is written back as read.
  if (data_.size() <= Values.size()) std::copy_n(Values.begin(), data_.size(), data_.begin());
  return WriteFramed(stream);
}

// Replaces the chunk's contents with a key for one colour. The form depends on the picture: two
// bytes for grey, taken from the red component, six for RGB, and a list of entry levels for a
// palette. RGB (10, 20, 30) gives 0, 10, 0, 20, 0, 30.
void TChunktRNS::MarkTransparentColor(TColor color) {
  const TColor c = ColorToRGB(color);
  Values.fill(255);
  data_.clear();
  BitTransparency = true;
  const TChunkIHDR* header = OwnerHeader();
  const int colorType = header ? header->ColorType : -1;
  if (colorType == 0) {
    data_ = {0, static_cast<uint8_t>(GetRValue(c))};
  } else if (colorType == 2) {
    data_ = {0, static_cast<uint8_t>(GetRValue(c)), 0, static_cast<uint8_t>(GetGValue(c)),
             0, static_cast<uint8_t>(GetBValue(c))};
  } else if (colorType == 3) {
    const TPalette& table = header->Image().Palette();
    int found = -1;
    for (int i = 0; i < table.Count() && found < 0; ++i)
      if (QuadToColor(table[i]) == c) found = i;
    // The list ends at the keyed entry, as later ones are opaque anyway: entry 3 gives 255, 255,
    // 255, 0. If several entries have the colour, the first is keyed.
    if (found >= 0) {
      data_.assign(static_cast<size_t>(found) + 1, 255);
      data_.back() = 0;
    } else {
      // No entry has the colour: one opaque entry, nothing keyed out.
      data_ = {255};
      BitTransparency = false;
    }
  }
  // Values must agree with data_, because WriteChunk copies Values back over it.
  std::copy(data_.begin(), data_.end(), Values.begin());
}

// Tells whether a colour table index is transparent. With 2-bit grey a key of 2 matches index 10,
// as the samples are held multiplied by 5. In a palette picture, entries beyond the chunk's data
// are opaque. Other colour types have no table to key, so the answer is false.
bool TChunktRNS::KeysEntry(int index) const {
  const TChunkIHDR* header = OwnerHeader();
  if (!header || index < 0) return false;
  switch (header->ColorType) {
    case 0:
      // Grey samples as the picture holds them (as KeyColor reads them).
      return index == (header->BitDepth == 16 ? Values[0] : header->BitDepth == 2 ? Values[1] * 5 : Values[1]);
    case 3: return size_t(index) < data_.size() && Values[size_t(index)] == 0;
  }
  return false;
}

TColor TChunktRNS::KeyColor() const {
  const TChunkIHDR* header = OwnerHeader();
  if (!header) return clBlack;
  switch (header->ColorType) {
    case 0: {
      // The index of the sample as the picture holds it: 16-bit samples
      // keep their high byte, 2-bit samples are stored as v x 5.
      int index = Values[1];
      if (header->BitDepth == 16)
        index = Values[0];
      else if (header->BitDepth == 2)
        index = Values[1] * 5;
      const TPalette& table = header->Image().Palette();
      return index < table.Count() ? QuadToColor(table[index]) : clBlack;
    }
    case 2: {
      const auto& gamma = Owner().GammaTable;
      // The three samples have two bytes each, high byte first. At 16 bits the high bytes at 0, 2
      // and 4 are taken, otherwise the low ones at 1, 3 and 5.
      const int k = header->BitDepth == 16 ? 0 : 1;
      return RGB(gamma[Values[k]], gamma[Values[2 + k]], gamma[Values[4 + k]]);
    }
    case 3: {
      // For a palette the answer is the colour of the first fully transparent entry, or black if
      // there is none.
      const TPalette& table = header->Image().Palette();
      for (size_t i = 0; i < data_.size(); ++i)
        if (Values[i] == 0) return int(i) < table.Count() ? QuadToColor(table[int(i)]) : clBlack;
      return clBlack;
    }
  }
  return clBlack;
}

// ---------------------------------------------------------------- gAMA

std::unique_ptr<TChunk> TChunkgAMA::NewOfSameClass(TPNGObject& owner) const { return Make<TChunkgAMA>(owner); }

void TChunkgAMA::CopyFrom(const TChunk& source) { TChunk::CopyFrom(SameClass<TChunkgAMA>(source)); }

// The file's gamma times 100000, or 0 for a chunk that is not 4 bytes long; the reader takes 0 as
// no gamma.
uint32_t TChunkgAMA::GammaValue() const { return data_.size() == 4 ? LoadBE32(data_.data()) : 0; }

bool TChunkgAMA::ReadData(TStream& stream, const std::string& name, uint32_t size) {
  TChunk::ReadData(stream, name, size);
  // A chunk of the wrong size carries no gamma and changes nothing.
  const uint32_t g = GammaValue();
  if (g != 0) {
    auto& owner = Owner();
    // The exponent corrects for a display gamma of 2.2. A value of 45455 gives almost exactly 1
    // and leaves the levels alone; 100000 gives about 0.4545, which lifts level 128 to 186.
    const long double exponent = 1.0L / (static_cast<long double>(g) / 100000.0L * 2.2L);
    for (int i = 0; i < 256; ++i) {
      const long double v = 255.0L * std::pow(static_cast<long double>(i) / 255.0L, exponent);
      owner.GammaTable[size_t(i)] = static_cast<uint8_t>(std::clamp<int64_t>(Round(v), 0, 255));
      // Where several levels map to one, the highest wins: with 100000 both 254 and 255 become
      // 255, and its inverse is 255. Levels that nothing maps to keep their earlier entry, so the
      // way back is exact only where the mapping is one to one.
      owner.InverseGammaTable[owner.GammaTable[size_t(i)]] = static_cast<uint8_t>(i);
    }
  }
  return true;
}

// ---------------------------------------------------------------- pHYs, tIME

std::unique_ptr<TChunk> TChunkpHYs::NewOfSameClass(TPNGObject& owner) const { return Make<TChunkpHYs>(owner); }

void TChunkpHYs::CopyFrom(const TChunk& source) {
  TChunk::CopyFrom(source);
  if (const auto* s = dynamic_cast<const TChunkpHYs*>(&source)) {
    PPUnitX = s->PPUnitX;
    PPUnitY = s->PPUnitY;
    UnitType = s->UnitType;
  }
}

bool TChunkpHYs::ReadData(TStream& stream, const std::string& name, uint32_t size) {
  TChunk::ReadData(stream, name, size);
  // A chunk of any other length is kept in the list but leaves the three fields as they were.
  if (size == 9) {
    PPUnitX = LoadBE32(data_.data());
    PPUnitY = LoadBE32(data_.data() + 4);
    UnitType = data_[8];
  }
  return true;
}

bool TChunkpHYs::WriteChunk(TStream& stream) {
  // Rebuilt from the fields, so the file gets a 9-byte chunk whatever length was read.
  data_.assign(9, 0);
  StoreBE32(data_.data(), PPUnitX);
  StoreBE32(data_.data() + 4, PPUnitY);
  data_[8] = UnitType;
  return WriteFramed(stream);
}

std::unique_ptr<TChunk> TChunktIME::NewOfSameClass(TPNGObject& owner) const { return Make<TChunktIME>(owner); }

void TChunktIME::CopyFrom(const TChunk& source) {
  TChunk::CopyFrom(source);
  if (const auto* s = dynamic_cast<const TChunktIME*>(&source)) {
    Year = s->Year;
    Month = s->Month;
    Day = s->Day;
    Hour = s->Hour;
    Minute = s->Minute;
    Second = s->Second;
  }
}

bool TChunktIME::ReadData(TStream& stream, const std::string& name, uint32_t size) {
  TChunk::ReadData(stream, name, size);
  // Seven bytes with the year high byte first: 07 E8 is 2024. Another length leaves the fields
  // unchanged, and the values are not checked against the calendar.
  if (size == 7) {
    Year = static_cast<uint16_t>((data_[0] << 8) | data_[1]);
    Month = data_[2];
    Day = data_[3];
    Hour = data_[4];
    Minute = data_[5];
    Second = data_[6];
  }
  return true;
}

bool TChunktIME::WriteChunk(TStream& stream) {
  data_ = {static_cast<uint8_t>(Year >> 8), static_cast<uint8_t>(Year), Month, Day, Hour, Minute, Second};
  return WriteFramed(stream);
}

// ---------------------------------------------------------------- tEXt, zTXt

namespace {

// Keyword up to the first zero byte; Rest is the index after it (the data
// size when there is none).
size_t SplitKeyword(const std::vector<uint8_t>& data, std::string& keyword) {
  const auto zero = std::find(data.begin(), data.end(), uint8_t(0));
  keyword.assign(data.begin(), zero);
  return zero == data.end() ? data.size() : size_t(zero - data.begin()) + 1;
}

}  // namespace

std::unique_ptr<TChunk> TChunktEXt::NewOfSameClass(TPNGObject& owner) const { return Make<TChunktEXt>(owner); }

void TChunktEXt::CopyFrom(const TChunk& source) {
  TChunk::CopyFrom(source);
  if (const auto* s = dynamic_cast<const TChunktEXt*>(&source)) {
    Keyword = s->Keyword;
    Text = s->Text;
  }
}

bool TChunktEXt::ReadData(TStream& stream, const std::string& name, uint32_t size) {
  TChunk::ReadData(stream, name, size);
  // Two bytes or fewer leave Keyword and Text as they were. For "Title", a zero and "Hi" the split
  // answers 6, where the text starts; with no zero the whole data is the keyword and the text is
  // empty.
  if (size > 2) {
    const size_t rest = SplitKeyword(data_, Keyword);
    Text.assign(data_.begin() + static_cast<std::ptrdiff_t>(rest), data_.end());
  }
  return true;
}

bool TChunktEXt::WriteChunk(TStream& stream) {
  data_.assign(Keyword.begin(), Keyword.end());
  data_.push_back(0);
  data_.insert(data_.end(), Text.begin(), Text.end());
  return WriteFramed(stream);
}

std::unique_ptr<TChunk> TChunkzTXt::NewOfSameClass(TPNGObject& owner) const { return Make<TChunkzTXt>(owner); }

void TChunkzTXt::CopyFrom(const TChunk& source) {
  TChunk::CopyFrom(source);
  if (const auto* s = dynamic_cast<const TChunkzTXt*>(&source)) {
    Keyword = s->Keyword;
    Text = s->Text;
  }
}

bool TChunkzTXt::ReadData(TStream& stream, const std::string& name, uint32_t size) {
  TChunk::ReadData(stream, name, size);
  // Keyword, zero, compression method, then a zlib stream. If the stream cannot be unpacked or
  // exceeds the limit, InflateBuffer leaves Text empty and the load goes on.
  if (size > 3) {
    const size_t rest = SplitKeyword(data_, Keyword);
    // The compression-method byte is skipped unchecked.
    const size_t start = rest + 1;
    if (start < data_.size())
      InflateBuffer(data_.data() + start, data_.size() - start, Text, kMaxInflatedText);
    else
      Text.clear();
  }
  return true;
}

bool TChunkzTXt::WriteChunk(TStream& stream) {
  // An empty text is replaced by one space, in the object as well as in the file.
  if (Text.empty()) Text = " ";
  std::vector<uint8_t> packed;
  if (!DeflateBuffer(Text, Owner().DeflateLevel, packed)) return false;
  data_.assign(Keyword.begin(), Keyword.end());
  // The first zero ends the keyword; the second is the compression method, 0 for deflate.
  data_.push_back(0);
  data_.push_back(0);
  data_.insert(data_.end(), packed.begin(), packed.end());
  return WriteFramed(stream);
}

// ---------------------------------------------------------------- registry

std::unique_ptr<TChunk> NewChunkForName(TPNGObject& owner, const std::string& name) {
  struct TEntry {
    const char* name;
    std::unique_ptr<TChunk> (*make)(TPNGObject&);
  };
  // The registered classes, in registration order.
  static const TEntry entries[] = {
      {"IEND", Make<TChunkIEND>}, {"IHDR", Make<TChunkIHDR>}, {"IDAT", Make<TChunkIDAT>},
      {"PLTE", Make<TChunkPLTE>}, {"gAMA", Make<TChunkgAMA>}, {"tRNS", Make<TChunktRNS>},
      {"pHYs", Make<TChunkpHYs>}, {"tIME", Make<TChunktIME>}, {"tEXt", Make<TChunktEXt>},
      {"zTXt", Make<TChunkzTXt>},
  };
  for (const TEntry& e : entries)
    if (name == e.name) return e.make(owner);
  // An unregistered name gets the plain class, which holds the raw bytes, so the chunk survives a
  // load and save. Names are compared with their case, as in PNG the case of each letter carries
  // meaning.
  auto chunk = std::make_unique<TChunk>(owner);
  chunk->SetName(name);
  return chunk;
}

// ---------------------------------------------------------------- lists

TChunk* TPNGPointerList::ItemAt(int index) const {
  return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr;
}

void TPNGPointerList::SetItem(int index, std::unique_ptr<TChunk> chunk) {
  // The chunk previously at this index is destroyed, so pointers to it end here. A bad index or a
  // null chunk changes nothing.
  if (index >= 0 && index < Count() && chunk) items_[size_t(index)] = std::move(chunk);
}

void TPNGPointerList::SetCount(int count) {
  // Can only shorten the list; the chunks cut off are destroyed.
  if (count >= 0 && count < Count()) items_.resize(size_t(count));
}

TChunk& TPNGPointerList::Append(std::unique_ptr<TChunk> chunk) {
  // The list owns the chunk from here. The vector holds pointers, so the returned reference stays
  // good when the list grows, until this chunk is removed or replaced.
  items_.push_back(std::move(chunk));
  return *items_.back();
}

// Puts the chunk before the one at position. In an empty list the position is ignored; otherwise
// it must name an existing item, so the end is reached with Append, not with Count(). On refusal
// the answer is null and the chunk, owned by the parameter, is destroyed.
TChunk* TPNGPointerList::InsertAt(std::unique_ptr<TChunk> chunk, int position) {
  if (!chunk) return nullptr;
  if (items_.empty()) return &Append(std::move(chunk));
  if (position < 0 || position >= Count()) return nullptr;
  TChunk* p = chunk.get();
  items_.insert(items_.begin() + position, std::move(chunk));
  return p;
}

// Looks for the object itself, not for an equal chunk. Place relies on a null argument giving -1
// for a class the list does not have.
int TPNGPointerList::IndexOf(const TChunk* chunk) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[size_t(i)].get() == chunk) return i;
  return -1;
}

// Ownership passes to the caller, and dropping the result destroys the chunk. Null means the chunk
// was not in this list.
std::unique_ptr<TChunk> TPNGPointerList::RemoveItem(const TChunk* chunk) {
  for (int i = Count() - 1; i >= 0; --i)
    if (items_[size_t(i)].get() == chunk) {
      std::unique_ptr<TChunk> taken = std::move(items_[size_t(i)]);
      items_.erase(items_.begin() + i);
      return taken;
    }
  return nullptr;
}

int TPNGList::PositionOf(const std::string& name) const {
  for (int i = 0; i < Count(); ++i)
    if (ItemAt(i)->Name() == name) return i;
  return -1;
}

// Guards additions to a picture that already has its frame: the four main chunks cannot be added,
// and gAMA, tRNS and pHYs may occur once. The list must also hold both IHDR and IEND, since the
// new chunk has to go between them.
void TPNGList::CheckCanAdd(const std::string& name) const {
  if (name == "IHDR" || name == "IDAT" || name == "PLTE" || name == "IEND" ||
      ((name == "gAMA" || name == "tRNS" || name == "pHYs") && PositionOf(name) >= 0))
    throw EPngError(PngAddCriticalChunkText);
  if (!FirstOfClass<TChunkIHDR>() || !FirstOfClass<TChunkIEND>()) throw EPngError(PngAddToInvalidImageText);
}

// Inserts the chunk where PNG's ordering rules want it. In IHDR, PLTE, IDAT, IEND a tRNS goes to
// index 2, after the palette and before the image data; pHYs goes there too, before IDAT. Text and
// gAMA come directly after the header, and other names before IEND.
TChunk& TPNGList::Place(std::unique_ptr<TChunk> chunk) {
  const std::string name = chunk->Name();
  const int header = IndexOf(FirstOfClass<TChunkIHDR>());
  const int idat = IndexOf(FirstOfClass<TChunkIDAT>());
  const int end = IndexOf(FirstOfClass<TChunkIEND>());
  int at = -1;
  if (name == "gAMA" || name == "tEXt" || name == "iTXt") {
    at = header + 1;
  } else if (name == "tRNS") {
    const int plte = IndexOf(FirstOfClass<TChunkPLTE>());
    at = plte >= 0 ? plte + 1 : idat >= 0 ? idat : header + 1;
  } else if (name == "pHYs") {
    at = idat >= 0 ? idat : end;
  } else {
    at = end;
  }
  // A missing reference chunk leaves at as -1, or the header may be the last item; both mean the
  // end of the list. InsertAt below therefore gets an index it accepts.
  if (at < 0 || at >= Count()) return Append(std::move(chunk));
  return *InsertAt(std::move(chunk), at);
}

// ---------------------------------------------------------------- TPNGObject

namespace {
// With each level mapped to itself, gamma correction has no effect.
void IdentityTable(std::array<uint8_t, 256>& table) {
  for (int i = 0; i < 256; ++i) table[size_t(i)] = static_cast<uint8_t>(i);
}
}  // namespace

TPNGObject::TPNGObject() : chunks_(*this) {
  IdentityTable(GammaTable);
  IdentityTable(InverseGammaTable);
}

TPNGObject::~TPNGObject() = default;

// Sizes below 65535 are raised to it.
void TPNGObject::SetIdatChunkSize(int32_t size) { idatChunkSize_ = size > 65534 ? size : 65535; }

void TPNGObject::ClearChunks() {
  // The tables belong to the chunks being dropped: left alone, the gamma of one file would colour
  // the next one loaded into this object.
  IdentityTable(GammaTable);
  IdentityTable(InverseGammaTable);
  chunks_.Clear();
}

namespace {

// Every chunk's CRC, checked before anything is read, as the PNG standard
// asks of a decoder: a critical chunk that fails it makes the file invalid;
// an ancillary one is skipped (its head's position is answered). What the
// walk cannot frame (a cut or damaged length) is left to the reader's own
// checks. The stream is put back where it was.
std::set<int64_t> DamagedAncillaryChunks(TStream& stream) {
  std::set<int64_t> damaged;
  const int64_t start = stream.Position(), size = stream.Size();
  // The CRC is summed in pieces of 64 KB, so a large chunk is not held in memory for the check.
  std::vector<uint8_t> buffer(1 << 16);
  // pos is the start of a chunk's head, and 12 is the size of an empty chunk: length, type and
  // CRC.
  for (int64_t pos = start; size - pos >= 12;) {
    uint8_t head[8];
    if (stream.Read(head, 8) != 8) break;
    const uint32_t length = LoadBE32(head);
    if (length > kMaxChunkLength || int64_t(length) + 12 > size - pos) break;
    uint32_t crc = Crc32Update(0xFFFFFFFFu, head + 4, 4);
    bool framed = true;
    for (uint32_t left = length; left > 0 && framed;) {
      const uint32_t n = std::min<uint32_t>(left, uint32_t(buffer.size()));
      framed = stream.Read(buffer.data(), n) == int64_t(n);
      crc = Crc32Update(crc, buffer.data(), n);
      left -= n;
    }
    uint8_t stored[4];
    if (!framed || stream.Read(stored, 4) != 4) break;
    if (LoadBE32(stored) != (crc ^ 0xFFFFFFFFu)) {
      // Bit 5 of the first type byte clear: a critical chunk.
      if ((head[4] & 0x20) == 0) {
        // Put back before the throw, so the stream stands at the first chunk on this way out as
        // well.
        stream.SetPosition(start);
        throw EPngError(PngCrcErrorText);
      }
      damaged.insert(pos);
    }
    // Whatever follows the end chunk is not part of the picture and is not checked.
    if (std::memcmp(head + 4, "IEND", 4) == 0) break;
    // An IHDR of 13 data bytes moves on by 25.
    pos += int64_t(length) + 12;
  }
  stream.SetPosition(start);
  return damaged;
}

}  // namespace

// Reads the signature, checks the CRCs in a first pass, then makes one chunk object after another
// and lets each read its own data. The previous picture is dropped at the start, so an error
// leaves the object with the chunks read so far and not with the old picture.
void TPNGObject::LoadFromStream(TStream& stream) {
  ClearChunks();
  uint8_t signature[8];
  if (stream.Read(signature, 8) != 8 || std::memcmp(signature, PngSignature, 8) != 0)
    throw EPNGInvalidFileHeader();

  // Called with the stream on the first chunk's head. The positions it returns are compared with
  // at below, so both passes must measure from the same stream.
  const std::set<int64_t> damaged = DamagedAncillaryChunks(stream);
  const int64_t streamSize = stream.Size();
  bool hasIdat = false;
  for (bool first = true;; first = false) {
    const int64_t at = stream.Position();
    uint8_t head[8];
    if (stream.Read(head, 8) != 8) throw EPngUnexpectedEnd();
    const uint32_t length = LoadBE32(head);
    const std::string name(reinterpret_cast<const char*>(head + 4), 4);
    if (first && name != "IHDR") throw EPNGIHDRNotFirst();
    // One header, first: another one would size a second picture.
    if (!first && name == "IHDR") throw EPngInvalidIHDR();
    // A length past the PNG limit or past the data and CRC left is a
    // truncated or damaged file, not an allocation to make.
    if (length > kMaxChunkLength || int64_t(length) + 4 > streamSize - stream.Position())
      throw EPngUnexpectedEnd();

    // A second run of IDAT chunks, cHRM and a damaged ancillary chunk are
    // dropped.
    if ((hasIdat && name == "IDAT") || name == "cHRM" || damaged.count(at)) {
      // The 4 is the CRC, which the length does not count.
      stream.Seek(int64_t(length) + 4, TSeekOrigin::soCurrent);
      continue;
    }
    // The chunk joins the list before it reads, because reading looks up the header and gamma
    // tables through the owner. The header itself is item 0 by then.
    TChunk& chunk = chunks_.Append(NewChunkForName(*this, name));
    if (name == "IDAT") hasIdat = true;
    // A false answer ends the load without an error, keeping what has been read.
    if (!chunk.ReadData(stream, name, length)) break;
    if (name == "IEND") break;
  }
  if (!hasIdat) throw EPNGNoImageData();
}

void TPNGObject::SaveToStream(TStream& stream) {
  stream.WriteBuffer(PngSignature, 8);
  // The list's order is the file's order. Writing can change the chunks, as they rebuild their
  // data and the header may raise a 2-bit depth to 4.
  for (int i = 0; i < chunks_.Count(); ++i) chunks_.ItemAt(i)->WriteChunk(stream);
}

void TPNGObject::LoadFromFile(const std::filesystem::path& path) {
  TFileStream file(path, fmOpenRead);
  LoadFromStream(file);
}

void TPNGObject::SaveToFile(const std::filesystem::path& path) {
  SaveFileSafely(path, [this](TStream& stream) { SaveToStream(stream); });
}

bool TPNGObject::HasHeader() const { return dynamic_cast<TChunkIHDR*>(chunks_.ItemAt(0)) != nullptr; }

TChunkIHDR& TPNGObject::HeaderChunk() const {
  auto* header = dynamic_cast<TChunkIHDR*>(chunks_.ItemAt(0));
  if (!header) throw EPNGHeaderNotPresent();
  return *header;
}

// Gives the bytes of a row and of a whole pixel, both 0 without a header. Pixels smaller than a
// byte count as 1, the distance PNG's row filters use for them. At 16 bits grey takes 2, RGB 16 x
// 3 / 8 = 6, grey with alpha 16 / 4 = 4 and RGB with alpha 16 / 2 = 8.
void TPNGObject::RowInfo(int& rowBytes, int& pixelBytes) const {
  rowBytes = pixelBytes = 0;
  if (!HasHeader()) return;
  const TChunkIHDR& h = HeaderChunk();
  rowBytes = static_cast<int>(PngRowBytes(h.Width, h.ColorType, h.BitDepth));
  switch (h.ColorType) {
    case 0: pixelBytes = h.BitDepth == 16 ? 2 : 1; break;
    case 3: pixelBytes = 1; break;
    case 2: pixelBytes = h.BitDepth * 3 / 8; break;
    case 4: pixelBytes = h.BitDepth / 4; break;
    case 6: pixelBytes = h.BitDepth / 2; break;
  }
}

// Null for a missing header, a picture that does not match its header, or a row outside it. The
// pointer goes into the bitmap itself and ends with it.
uint8_t* TPNGObject::PixelRow(int row) {
  if (!HasHeader()) return nullptr;
  TChunkIHDR& h = HeaderChunk();
  if (!h.HasImage() || row < 0 || row >= h.Height) return nullptr;
  return h.Image().ScanLine(row);
}

uint8_t* TPNGObject::LowByteRow(int row) {
  if (!HasHeader()) return nullptr;
  TChunkIHDR& h = HeaderChunk();
  if (!h.HasImage() || h.LowBytePlane().empty() || row < 0 || row >= h.Height) return nullptr;
  // Rows are as far apart as the bitmap's, padding included, while AlphaRow steps by the plain
  // width, as alpha has no padding.
  return h.LowBytePlane().data() + size_t(row) * size_t(h.BytesPerRow());
}

uint8_t* TPNGObject::AlphaRow(int row) {
  if (!HasHeader()) return nullptr;
  TChunkIHDR& h = HeaderChunk();
  if (!h.HasImage() || h.AlphaPlane().empty() || row < 0 || row >= h.Height) return nullptr;
  return h.AlphaPlane().data() + size_t(row) * size_t(h.Width);
}

int TPNGObject::Width() const { return HasHeader() ? HeaderChunk().Width : 0; }
int TPNGObject::Height() const { return HasHeader() ? HeaderChunk().Height : 0; }

// Bit means one key colour or wholly clear entries, Partial means graded levels. Types 4 and 6 are
// Partial by their format, whatever their alpha holds. A palette with a tRNS chunk that is no key
// is Partial too, even if its entries are all opaque.
TPngTransparencyKind TPNGObject::TransparencyKind() const {
  if (!HasHeader()) return TPngTransparencyKind::None;
  const TChunktRNS* trns = chunks_.FirstOfClass<TChunktRNS>();
  switch (HeaderChunk().ColorType) {
    case 0:
    case 2: return trns ? TPngTransparencyKind::Bit : TPngTransparencyKind::None;
    case 3:
      if (!trns) return TPngTransparencyKind::None;
      return trns->BitTransparency ? TPngTransparencyKind::Bit : TPngTransparencyKind::Partial;
    case 4:
    case 6: return TPngTransparencyKind::Partial;
  }
  return TPngTransparencyKind::None;
}

TColor TPNGObject::TransparentColor() const {
  const TChunktRNS* trns = chunks_.FirstOfClass<TChunktRNS>();
  // Without a tRNS chunk this is 0, the same value as a black key; TransparencyKind tells the two
  // apart.
  return trns ? trns->KeyColor() : 0;
}

TColor TPNGObject::KeyedPalette(TPalette& table) const {
  const TChunktRNS* trns = chunks_.FirstOfClass<TChunktRNS>();
  // The keyed entries are marked before any colour changes, as the test below must compare the key
  // with the opaque entries alone.
  std::vector<bool> keyed(static_cast<size_t>(table.Count()), false);
  int first = -1;
  for (int i = 0; i < table.Count(); ++i)
    if (trns && trns->KeysEntry(i)) {
      keyed[size_t(i)] = true;
      if (first < 0) first = i;
    }
  const auto opaqueEntryHas = [&](TColor c) {
    for (int i = 0; i < table.Count(); ++i)
      if (!keyed[size_t(i)] && QuadToColor(table[i]) == c) return true;
    return false;
  };
  // An opaque entry of the key's colour would vanish with the keyed ones:
  // the key then moves to the next colour that no opaque entry has.
  TColor key = first >= 0 ? QuadToColor(table[first]) : clBlack;
  while (opaqueEntryHas(key)) key = (key + 1) & 0xFFFFFF;
  // All keyed entries take the one key colour, so a caller that knows a single transparent colour
  // catches them together. With nothing keyed the table is unchanged and the key is still a colour
  // it does not contain.
  for (int i = 0; i < table.Count(); ++i)
    if (keyed[size_t(i)]) table[i] = ColorToQuad(key);
  return key;
}

TPalette TPNGObject::Palette() const { return HeaderChunk().ImagePalette(); }

// Sets the palette that the PLTE writer reads back and, if asked, the bitmap's colour table as
// well. Without a header it throws; on a picture without a palette it does nothing.
void TPNGObject::ApplyPalette(const TPalette& palette, bool copyToColorTable) {
  TChunkIHDR& header = HeaderChunk();
  if (!header.Paletted()) return;
  if (copyToColorTable) header.PaletteToColorTable(palette);
  header.SetImagePalette(palette);
}

// Converts only if the whole text fits: Latin1 is assigned at the end and keeps its old value on
// failure. The bytes C3 A9 give 3 x 64 + 41 = 233, which is E9. Longer sequences lie beyond
// U+00FF, so two bytes are as far as it needs to look.
bool Utf8ToLatin1(const std::string& Utf8, std::string& Latin1) {
  std::string out;
  out.reserve(Utf8.size());
  for (size_t i = 0; i < Utf8.size(); ++i) {
    const auto b = static_cast<uint8_t>(Utf8[i]);
    if (b < 0x80) {
      out += char(b);
    } else if ((b & 0xE0) == 0xC0 && i + 1 < Utf8.size() && (uint8_t(Utf8[i + 1]) & 0xC0) == 0x80) {
      const unsigned c = (b & 0x1Fu) << 6 | (uint8_t(Utf8[i + 1]) & 0x3Fu);
      // Overlong forms (C0, C1) are not UTF-8; past U+00FF is not Latin-1.
      if (c < 0x80 || c > 0xFF) return false;
      out += char(c);
      ++i;
    } else {
      return false;
    }
  }
  Latin1 = std::move(out);
  return true;
}

std::string Latin1ToUtf8(const std::string& Latin1) {
  std::string out;
  out.reserve(Latin1.size());
  for (const char ch : Latin1) {
    const auto b = static_cast<uint8_t>(ch);
    if (b < 0x80) {
      out += ch;
    } else {
      // Levels from 80 up need two bytes, the top two bits in the first and the low six in the
      // second: E9 becomes C3 A9.
      out += char(0xC0 | (b >> 6));
      out += char(0x80 | (b & 0x3F));
    }
  }
  return out;
}

void TPNGObject::AddTextChunk(const std::string& keyword, const std::string& text) {
  std::string latin1;
  // tEXt holds Latin-1 by the PNG standard, so it is used when the text fits; otherwise the text
  // goes out as UTF-8 in an iTXt chunk.
  if (Utf8ToLatin1(text, latin1)) {
    TChunktEXt& chunk = chunks_.AddChunkOfClass<TChunktEXt>();
    chunk.Keyword = keyword;
    chunk.Text = latin1;
    return;
  }
  // iTXt: keyword, 0, not compressed, method 0, no language tag, no
  // translated keyword, the UTF-8 text.
  auto chunk = std::make_unique<TChunk>(*this);
  chunk->SetName("iTXt");
  std::vector<uint8_t>& data = chunk->Data();
  data.assign(keyword.begin(), keyword.end());
  data.insert(data.end(), {0, 0, 0, 0, 0});
  data.insert(data.end(), text.begin(), text.end());
  chunks_.Place(std::move(chunk));
}

void TPNGObject::SetResolutionDpi(double dpi) {
  TChunkpHYs& chunk = chunks_.AddChunkOfClass<TChunkpHYs>();
  // pHYs counts pixels per metre, which unit type 1 says: 300 dpi is 30000 / 2.54, cut to 11811. A
  // negative value becomes 0.
  const int64_t perMetre = std::clamp<int64_t>(Trunc(dpi * 100 / 2.54), 0, 0xFFFFFFFFll);
  chunk.UnitType = 1;
  chunk.PPUnitX = chunk.PPUnitY = static_cast<uint32_t>(perMetre);
}

// Gives the picture an alpha channel without changing how it looks, since the new values are fully
// opaque. Grey and RGB move to their types with alpha; a palette picture gets a tRNS chunk with a
// level per entry. Types 4 and 6 already have alpha and are left alone.
void TPNGObject::AddAlphaChannel() {
  TChunkIHDR& header = HeaderChunk();
  if (!header.HasImage()) return;
  const size_t pixels = size_t(header.Width) * size_t(header.Height);
  switch (header.ColorType) {
    case 0:
      if (header.BitDepth < 8) {
        // Grey + alpha exists at 8 and 16 bits only: widen the samples to
        // 8 bits first (same grey levels).
        const TBitmap& old = header.Image();
        // The bitmap's own depth is used, since a 2-bit picture is held at 4 bits. There sample 5
        // becomes 5 x 255 / 15 = 85.
        const int bits = old.BitsPerPixel();
        const int maxValue = (1 << bits) - 1;
        header.BitDepth = 8;
        TBitmap wide = ZeroPngBitmap(header.Width, header.Height, TPixelFormat::pf8bit, header.GreyPaletteForDepth(8));
        for (int y = 0; y < header.Height; ++y) {
          uint8_t* dst = wide.ScanLine(y);
          for (int x = 0; x < header.Width; ++x) dst[x] = static_cast<uint8_t>(old.GetPixelIndex(x, y) * 255 / maxValue);
        }
        // From here old refers to the widened bitmap, so the pixels must have been read before
        // this line.
        header.Image() = std::move(wide);
        header.SetImagePalette(header.Image().Palette());
      }
      header.ColorType = 4;
      header.AlphaPlane().assign(pixels, 255);
      break;
    case 2:
      header.ColorType = 6;
      header.AlphaPlane().assign(pixels, 255);
      break;
    case 3: {
      TChunktRNS* trns = chunks_.FirstOfClass<TChunktRNS>();
      if (!trns) trns = static_cast<TChunktRNS*>(&chunks_.Place(std::make_unique<TChunktRNS>(*this)));
      trns->Values.fill(255);
      // One opaque level for each possible index, 16 at 4 bits, replacing what an existing chunk
      // held. With BitTransparency off, the picture then reports Partial.
      trns->Data().assign(size_t(1) << std::min(int(header.BitDepth), 8), 255);
      trns->BitTransparency = false;
      break;
    }
  }
}

TCanvas& TPNGObject::Canvas() { return HeaderChunk().Image().Canvas(); }
