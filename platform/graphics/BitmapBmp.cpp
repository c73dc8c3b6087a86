// BMP files for TBitmap. The reader checks every header field against the
// bytes really present before it allocates, so a hostile file ends in
// EInvalidGraphic or EOutOfResources and never in a wild read or write.
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/BmpRead.h"

namespace {

constexpr uint32_t BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_ALPHABITFIELDS = 6;
constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;

[[noreturn]] void Invalid() { throw EInvalidGraphic("Bitmap image is not valid"); }

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

// Reads exactly count bytes; a short stream is a damaged file.
void ReadExact(TStream& s, void* buffer, int64_t count) {
  if (count > 0 && s.Read(buffer, count) != count) Invalid();
}

// One colour channel described by a bit mask.
struct TChannel {
  uint32_t mask = 0;
  int shift = 0;
  uint64_t max = 0;  // the largest value once shifted down; 0 = absent

  explicit TChannel(uint32_t m) : mask(m) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    const uint32_t v = m >> shift;
    if ((v & (v + 1)) != 0) Invalid();  // the bits of a channel must be contiguous
    max = v;
  }
  uint8_t Get(uint32_t pixel) const {
    if (max == 0) return 0;
    const uint64_t v = (pixel & mask) >> shift;
    return static_cast<uint8_t>((v * 255 + max / 2) / max);
  }
};

// Decodes BI_RLE8 (bpp 8) or BI_RLE4 (bpp 4) data into a top-down bitmap.
// Runs that pass the right edge are clipped, and the data ends cleanly at a
// truncation, the end-of-bitmap code or the last row. False when the data
// ran out before the picture was whole.
bool DecodeRle(const std::vector<uint8_t>& data, int bpp, TBitmap& bmp) {
  const int width = bmp.Width(), height = bmp.Height();
  const size_t n = data.size();
  size_t i = 0;
  int x = 0, y = 0;  // y counts rows from the bottom, as the file does; x stays <= width
  uint8_t* row = bmp.ScanLine(height - 1);
  auto put = [&](int index) {
    if (x >= width) return;
    if (bpp == 8) {
      row[x] = static_cast<uint8_t>(index);
    } else {
      uint8_t& b = row[x >> 1];
      b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | (index & 0x0F))
                  : static_cast<uint8_t>((b & 0x0F) | (index << 4));
    }
    ++x;
  };
  auto moveDown = [&](int rows) {
    y += rows;
    if (y < height) row = bmp.ScanLine(height - 1 - y);
  };
  while (i + 1 < n) {
    const int count = data[i], value = data[i + 1];
    i += 2;
    if (count > 0) {  // encoded run: one byte, or two alternating nibbles
      for (int k = 0; k < count && x < width; ++k)
        put(bpp == 8 ? value : (k & 1) ? value & 0x0F : value >> 4);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      moveDown(1);
    } else if (value == 1) {  // end of bitmap
      return true;
    } else if (value == 2) {  // delta: right and up
      if (i + 1 >= n) return false;
      x = std::min(width, x + data[i]);
      moveDown(data[i + 1]);
      i += 2;
    } else {  // absolute run of `value` pixels, padded to a 16-bit boundary
      const size_t bytes = bpp == 8 ? size_t(value) : (size_t(value) + 1) / 2;
      if (i + bytes > n) return false;
      for (int k = 0; k < value && x < width; ++k)
        put(bpp == 8 ? data[i + k] : (k & 1) ? data[i + k / 2] & 0x0F : data[i + k / 2] >> 4);
      i += bytes + (bytes & 1);
    }
    if (y >= height) return true;
  }
  // Out of data: whole only when the last row is complete (some writers
  // leave out the final codes).
  return y >= height || (y == height - 1 && x >= width);
}

}  // namespace

namespace {
thread_local bool lastReadIncomplete = false;
}  // namespace

bool LastBmpReadIncomplete() { return lastReadIncomplete; }

void TBitmap::LoadFromStream(TStream& stream) {
  lastReadIncomplete = false;
  const int64_t base = stream.Position();
  const int64_t available = stream.Size() - base;

  uint8_t fh[kFileHeaderSize];
  ReadExact(stream, fh, kFileHeaderSize);
  if (fh[0] != 'B' || fh[1] != 'M') Invalid();
  // bfSize is left unchecked: writers often leave it 0 or wrong, and it
  // decides nothing below.
  const int64_t offBits = Le32(fh + 10);

  uint8_t ih[124] = {};
  ReadExact(stream, ih, 4);
  const uint32_t headerSize = Le32(ih);
  const bool core = headerSize == 12;
  if (!core && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 64 &&
      headerSize != 108 && headerSize != 124)
    Invalid();
  ReadExact(stream, ih + 4, headerSize - 4);

  int64_t width, height;
  int bpp;
  uint32_t compression = BI_RGB, clrUsed = 0;
  int32_t xPels = 0, yPels = 0;
  bool topDown = false;
  if (core) {
    width = Le16(ih + 4);
    height = Le16(ih + 6);
    bpp = Le16(ih + 10);
  } else {
    width = static_cast<int32_t>(Le32(ih + 4));
    const int32_t h = static_cast<int32_t>(Le32(ih + 8));
    bpp = Le16(ih + 14);
    compression = Le32(ih + 16);
    xPels = static_cast<int32_t>(Le32(ih + 24));
    yPels = static_cast<int32_t>(Le32(ih + 28));
    clrUsed = Le32(ih + 32);
    if (h == INT32_MIN) Invalid();
    topDown = h < 0;
    height = topDown ? -int64_t(h) : h;
  }
  if (width <= 0 || height <= 0) Invalid();
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) Invalid();
  if (core && (bpp == 16 || bpp == 32)) Invalid();
  const bool rle = compression == BI_RLE8 || compression == BI_RLE4;
  const bool fields = compression == BI_BITFIELDS || compression == BI_ALPHABITFIELDS;
  if (compression == BI_RLE8 && bpp != 8) Invalid();
  if (compression == BI_RLE4 && bpp != 4) Invalid();
  if (fields && bpp != 16 && bpp != 32) Invalid();
  if (compression != BI_RGB && !rle && !fields) Invalid();  // JPEG, PNG or unknown
  // The OS/2 2.x header uses the codes 3 and 4 for other compressions.
  if (headerSize == 64 && fields) Invalid();
  if (rle && topDown) Invalid();  // run-length data is always bottom-up

  // Bit masks: in the header from version 2 on, else right after it.
  int64_t tablePos = kFileHeaderSize + headerSize;
  uint32_t masks[4] = {0, 0, 0, 0};
  if (fields) {
    const int count = compression == BI_ALPHABITFIELDS ? 4 : 3;
    if (headerSize >= 52) {
      for (int k = 0; k < 4; ++k) masks[k] = (k < 3 || headerSize >= 56) ? Le32(ih + 40 + 4 * k) : 0;
    } else {
      uint8_t m[16] = {};
      ReadExact(stream, m, 4 * count);
      for (int k = 0; k < count; ++k) masks[k] = Le32(m + 4 * k);
      tablePos += 4 * count;
    }
    if (compression == BI_BITFIELDS && headerSize < 56) masks[3] = 0;
    if (bpp == 16)
      for (uint32_t m : masks)
        if (m > 0xFFFF) Invalid();
  }

  // The colour table, up to the pixel data.
  const int entrySize = core ? 3 : 4;
  int paletteCount = 0;
  if (bpp <= 8) {
    if (clrUsed > uint32_t(TPalette::MaxEntries)) Invalid();
    int64_t count = clrUsed == 0 ? (int64_t(1) << bpp) : clrUsed;
    // OS/2 files may stop their table early; the data offset tells.
    if (core && offBits > tablePos) count = std::min(count, (offBits - tablePos) / entrySize);
    paletteCount = static_cast<int>(std::min<int64_t>(count, int64_t(1) << bpp));
    if (tablePos + count * entrySize > offBits) Invalid();
  }
  if (offBits < tablePos || offBits > available) Invalid();

  // Target format.
  TPixelFormat format;
  switch (bpp) {
    case 1: format = TPixelFormat::pf1bit; break;
    case 4: format = TPixelFormat::pf4bit; break;
    case 8: format = TPixelFormat::pf8bit; break;
    case 24: format = TPixelFormat::pf24bit; break;
    case 32: format = TPixelFormat::pf32bit; break;
    default: format = TPixelFormat::pf15bit;
  }
  enum class TRowKind { Copy, Fields } kind = TRowKind::Copy;
  if (fields) {
    const uint32_t r = masks[0], g = masks[1], b = masks[2], a = masks[3];
    if (bpp == 16 && r == 0x7C00 && g == 0x03E0 && b == 0x001F && a == 0) {
      format = TPixelFormat::pf15bit;
    } else if (bpp == 16 && r == 0xF800 && g == 0x07E0 && b == 0x001F && a == 0) {
      format = TPixelFormat::pf16bit;
    } else if (bpp == 32 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF && a == 0xFF000000u) {
      format = TPixelFormat::pf32bit;
    } else {
      kind = TRowKind::Fields;
      format = a != 0 ? TPixelFormat::pf32bit : TPixelFormat::pf24bit;
    }
  }

  // Refuse an oversized image before touching the pixel data.
  CheckBitmapSize(width, height, ::BitsPerPixel(format));
  const int64_t fileStride = BytesPerScanline(width, bpp);
  const int64_t dataAvailable = available - offBits;
  if (!rle) {
    // Every row must be present; only the last row's padding may be missing.
    const int64_t need = fileStride * (height - 1) + (width * bpp + 7) / 8;
    if (need > dataAvailable) Invalid();
  }

  // Palette entries.
  std::vector<TRGBQuad> entries(static_cast<size_t>(paletteCount));
  if (paletteCount > 0) {
    stream.SetPosition(base + tablePos);
    std::vector<uint8_t> raw(static_cast<size_t>(paletteCount) * entrySize);
    ReadExact(stream, raw.data(), static_cast<int64_t>(raw.size()));
    for (int k = 0; k < paletteCount; ++k) {
      const uint8_t* p = raw.data() + k * entrySize;
      entries[k] = TRGBQuad{p[0], p[1], p[2], 0};
    }
  }

  TBitmap result;
  result.format_ = format;
  result.palette_ = TPalette(std::move(entries));
  result.Allocate(static_cast<int>(width), static_cast<int>(height), format);
  if (bpp <= 8 && paletteCount == 0) result.palette_ = TPalette();  // no table: all black

  stream.SetPosition(base + offBits);
  if (rle) {
    const uint32_t sizeImage = Le32(ih + 20);
    int64_t len = dataAvailable;
    if (sizeImage != 0) len = std::min<int64_t>(len, sizeImage);
    std::vector<uint8_t> data(static_cast<size_t>(len));
    ReadExact(stream, data.data(), len);
    const bool whole = DecodeRle(data, bpp, result);
    lastReadIncomplete = !whole;
  } else {
    std::vector<uint8_t> row(static_cast<size_t>(fileStride));
    const int64_t rowBytes = (width * bpp + 7) / 8;
    const TChannel cr(masks[0]), cg(masks[1]), cb(masks[2]), ca(masks[3]);
    const int outSize = result.BitsPerPixel() / 8;
    for (int64_t fy = 0; fy < height; ++fy) {
      const int64_t want = fy == height - 1 ? std::min(fileStride, dataAvailable - fileStride * fy)
                                            : fileStride;
      ReadExact(stream, row.data(), want);
      const int y = static_cast<int>(topDown ? fy : height - 1 - fy);
      uint8_t* dst = result.ScanLine(y);
      if (kind == TRowKind::Copy) {
        std::memcpy(dst, row.data(), static_cast<size_t>(rowBytes));
        continue;
      }
      for (int64_t x = 0; x < width; ++x) {
        const uint32_t px = bpp == 16 ? Le16(row.data() + 2 * x) : Le32(row.data() + 4 * x);
        uint8_t* p = dst + x * outSize;
        p[0] = cb.Get(px);
        p[1] = cg.Get(px);
        p[2] = cr.Get(px);
        if (outSize == 4) p[3] = ca.Get(px);
      }
    }
  }

  pixels_ = std::move(result.pixels_);
  width_ = result.width_;
  height_ = result.height_;
  stride_ = result.stride_;
  format_ = result.format_;
  palette_ = std::move(result.palette_);
  XPelsPerMeter = xPels;
  YPelsPerMeter = yPels;
  Changed();
}

void TBitmap::LoadFromFile(const std::filesystem::path& path) {
  TFileStream stream(path, fmOpenRead);
  LoadFromStream(stream);
}

void TBitmap::SaveToStream(TStream& stream) const {
  if (Empty()) throw EInvalidGraphicOperation("Cannot save an empty bitmap");
  const int bpp = BitsPerPixel();
  const bool paletted = bpp <= 8;
  const bool fields = format_ == TPixelFormat::pf16bit;
  const int capacity = paletted ? 1 << bpp : 0;
  // An empty table is written as a full black one, which is what the pixels
  // show; a short one keeps its length.
  const int count = paletted ? std::min(palette_.Count(), capacity) : 0;
  const int written = paletted ? (count == 0 ? capacity : count) : 0;
  const uint32_t clrUsed = paletted && written < capacity ? uint32_t(written) : 0;

  const int64_t imageSize = stride_ * height_;
  const int64_t offBits = kFileHeaderSize + kInfoHeaderSize + (fields ? 12 : 0) + 4 * written;
  const int64_t fileSize = offBits + imageSize;

  std::vector<uint8_t> head(static_cast<size_t>(offBits), 0);
  uint8_t* p = head.data();
  p[0] = 'B';
  p[1] = 'M';
  Put32(p + 2, fileSize > UINT32_MAX ? 0 : static_cast<uint32_t>(fileSize));
  Put32(p + 10, static_cast<uint32_t>(offBits));
  p += kFileHeaderSize;
  Put32(p, kInfoHeaderSize);
  Put32(p + 4, static_cast<uint32_t>(width_));
  Put32(p + 8, static_cast<uint32_t>(height_));  // positive: bottom-up
  Put16(p + 12, 1);
  Put16(p + 14, static_cast<uint32_t>(bpp));
  Put32(p + 16, fields ? BI_BITFIELDS : BI_RGB);
  Put32(p + 20, static_cast<uint32_t>(imageSize));
  Put32(p + 24, static_cast<uint32_t>(XPelsPerMeter));
  Put32(p + 28, static_cast<uint32_t>(YPelsPerMeter));
  Put32(p + 32, clrUsed);
  p += kInfoHeaderSize;
  if (fields) {
    Put32(p, 0xF800);
    Put32(p + 4, 0x07E0);
    Put32(p + 8, 0x001F);
    p += 12;
  }
  for (int k = 0; k < count; ++k) {
    const TRGBQuad& q = palette_[k];
    p[4 * k] = q.rgbBlue;
    p[4 * k + 1] = q.rgbGreen;
    p[4 * k + 2] = q.rgbRed;
  }
  stream.WriteBuffer(head.data(), static_cast<int64_t>(head.size()));

  // Rows bottom-up, the padding written as zeros whatever the buffer holds.
  const size_t rowBytes = static_cast<size_t>((int64_t(width_) * bpp + 7) / 8);
  std::vector<uint8_t> row(static_cast<size_t>(stride_), 0);
  for (int y = height_ - 1; y >= 0; --y) {
    std::memcpy(row.data(), ScanLine(y), rowBytes);
    if (bpp < 8 && (int64_t(width_) * bpp) % 8 != 0) {
      const int used = static_cast<int>((int64_t(width_) * bpp) % 8);
      row[rowBytes - 1] &= static_cast<uint8_t>(0xFF << (8 - used));
    }
    stream.WriteBuffer(row.data(), stride_);
  }
}

void TBitmap::SaveToFile(const std::filesystem::path& path) const {
  SaveFileSafely(path, [this](TStream& s) { SaveToStream(s); });
}
