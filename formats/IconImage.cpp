/*
 * Converts between .ico data, a colour-plus-mask icon and the bitmap graphic registered for the
 * format. Loading decodes the first directory entry, PNG or DIB, into a TIcon, classifies its
 * colours, and folds the mask into a key colour unless the icon has alpha. Saving goes the other
 * way: a 32-bit picture is taken as it is, others are centred and given a mask, and the depth
 * class chooses the bits per pixel. The class remembered from loading links both paths, so a
 * loaded icon keeps its depth class when written.
 */
#include "formats/IconImage.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "formats/BitmapConversions.h"
#include "formats/FileRoutines.h"
#include "formats/PngUtils.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"

void RaiseInvalidIconData() { throw EInvalidGraphic("Données invalides !"); }

namespace {

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v);
  Put16(b, v >> 16);
}
void Set32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// Icons larger than this are not icons.
constexpr int kMaxIconSide = 4096;

// A BMP file around a DIB header, its colour table and its rows, for the
// bitmap's own reader.
TBitmap DecodeDib(const uint8_t* header, size_t headerAndTable, const uint8_t* rows, size_t rowBytes) {
  // The 14-byte file header is all the bitmap loader lacks. Its pixel offset is 14 plus header and
  // table, so the caller's header must declare exactly the table passed with it.
  std::vector<uint8_t> file;
  file.reserve(14 + headerAndTable + rowBytes);
  file.push_back('B');
  file.push_back('M');
  Put32(file, uint32_t(14 + headerAndTable + rowBytes));
  Put32(file, 0);
  Put32(file, uint32_t(14 + headerAndTable));
  file.insert(file.end(), header, header + headerAndTable);
  file.insert(file.end(), rows, rows + rowBytes);
  TMemoryStream stream(std::move(file));
  TBitmap bitmap;
  bitmap.LoadFromStream(stream);
  return bitmap;
}

// A PNG-compressed entry (the form of large modern icons).
TIcon DecodePngEntry(const std::vector<uint8_t>& data) {
  TPngImage png;
  TMemoryStream stream(data);
  png.LoadFromStream(stream);
  if (png.Empty() || png.Width() > kMaxIconSide || png.Height() > kMaxIconSide) RaiseInvalidIconData();
  TIcon icon;
  icon.Color.Assign(png);
  // Transparency comes from one of two sources: the alpha of a 32-bit picture, where only alpha 0
  // is masked and 1 to 255 stays open, or otherwise the PNG's key colour.
  const bool alpha = icon.Color.PixelFormat() == TPixelFormat::pf32bit;
  const bool keyed = !alpha && png.Transparent();
  const TColor key = png.TransparentColor() & 0xFFFFFF;
  icon.Color.SetTransparent(false);
  if (!alpha) icon.Color.SetPixelFormat(TPixelFormat::pf24bit);
  icon.Mask = TBitmap(icon.Color.Width(), icon.Color.Height(), TPixelFormat::pf1bit);
  icon.Mask.SetPalette(MonochromePalette());
  for (int y = 0; y < icon.Color.Height(); ++y)
    for (int x = 0; x < icon.Color.Width(); ++x) {
      bool masked = false;
      if (alpha) masked = icon.Color.ScanLine(y)[4 * x + 3] == 0;
      else if (keyed) masked = (icon.Color.GetPixelColor(x, y) & 0xFFFFFF) == key;
      icon.Mask.SetPixelIndex(x, y, masked ? 1 : 0);
    }
  if (!alpha) icon.Color.SetPixelFormat(TPixelFormat::pf32bit);
  return icon;
}

bool IsVgaColor(TColor c) {
  const TPalette& vga = SystemPalette16();
  for (int i = 0; i < vga.Count(); ++i)
    if (QuadToColor(vga[i]) == c) return true;
  return false;
}

// The colour of the icon's pixel as B, G, R, A whatever its format.
void PixelBgra(const TBitmap& b, int x, int y, uint8_t out[4]) {
  if (b.PixelFormat() == TPixelFormat::pf32bit) {
    std::memcpy(out, b.ScanLine(y) + 4 * x, 4);
    return;
  }
  const TColor c = b.GetPixelColor(x, y);
  out[0] = uint8_t(GetBValue(c));
  out[1] = uint8_t(GetGValue(c));
  out[2] = uint8_t(GetRValue(c));
  out[3] = 0;
}

// A missing or smaller mask counts as opaque where it has no pixel.
bool Masked(const TIcon& Icon, int x, int y) {
  return !Icon.Mask.Empty() && x < Icon.Mask.Width() && y < Icon.Mask.Height() &&
         Icon.Mask.GetPixelIndex(x, y) != 0;
}

}  // namespace

// ---------------------------------------------------------------- reading

TIcon ReadIconHandle(TStream& Stream) {
  // Directory offsets count from the icon's first byte, which need not be the stream's, so checks
  // and seeks use start and the bytes left after it.
  const int64_t start = Stream.Position();
  const int64_t size = Stream.Size() - start;
  uint8_t dir[6];
  if (size < 6 || Stream.Read(dir, 6) != 6) RaiseInvalidIconData();
  const int count = Le16(dir + 4);
  if (Le16(dir) != 0 || Le16(dir + 2) != 1 || count < 1 || count > MaxIconEntries) RaiseInvalidIconData();
  if (size < 6 + 16 * int64_t(count)) RaiseInvalidIconData();
  uint8_t entry[16];
  Stream.ReadBuffer(entry, 16);  // the first entry is the one used
  const uint32_t bytes = Le32(entry + 8), offset = Le32(entry + 12);
  // Eight bytes are the least the signature test reads. With two entries the data may start at 6 +
  // 32 = 38 at the earliest. The sum is done in 64 bits so that large fields cannot wrap past the
  // check.
  if (bytes < 8 || offset < 6 + 16u * uint32_t(count) || int64_t(offset) + bytes > size) RaiseInvalidIconData();
  std::vector<uint8_t> data(bytes);
  Stream.SetPosition(start + offset);
  Stream.ReadBuffer(data.data(), bytes);

  static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (std::memcmp(data.data(), kPngSignature, 8) == 0) return DecodePngEntry(data);

  if (bytes < 40) RaiseInvalidIconData();
  const uint32_t headerSize = Le32(data.data());
  if (headerSize < 40 || headerSize > bytes) RaiseInvalidIconData();
  const int32_t width = int32_t(Le32(data.data() + 4));
  const int32_t doubled = int32_t(Le32(data.data() + 8));
  const int bpp = Le16(data.data() + 14);
  const uint32_t compression = Le32(data.data() + 16);
  uint32_t used = Le32(data.data() + 32);
  // The stored height covers colour rows and mask rows together: 64 means a 32-pixel icon.
  // Negative values, and 1, give a height below 1 and are refused.
  const int height = doubled / 2;
  if (width < 1 || height < 1 || width > kMaxIconSide || height > kMaxIconSide) RaiseInvalidIconData();
  if ((bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) || compression != 0) RaiseInvalidIconData();
  // 0 stands for a full table, and a count too large for the depth is treated likewise: at 4 bits
  // both 0 and 300 become 16.
  if (bpp <= 8 && (used == 0 || used > (1u << bpp))) used = 1u << bpp;
  if (bpp > 8) used = 0;
  const size_t tableBytes = size_t(used) * 4;
  const size_t colorBytes = size_t(BytesPerScanline(width, bpp)) * size_t(height);
  const size_t maskBytes = size_t(BytesPerScanline(width, 1)) * size_t(height);
  const size_t colorAt = size_t(headerSize) + tableBytes;
  // Only the colour rows must be complete. For 32 x 32 at 4 bits with a full table they start at
  // 40 + 64 = 104 and fill 32 * 16 = 512 bytes, so 616 bytes are the least.
  if (colorAt + colorBytes > bytes) RaiseInvalidIconData();

  // The colour image: the header with its height halved.
  std::vector<uint8_t> header(data.begin(), data.begin() + ptrdiff_t(colorAt));
  Set32(header.data() + 8, uint32_t(height));
  Set32(header.data() + 20, 0);
  Set32(header.data() + 32, used);  // the table as we measured it
  TIcon icon;
  icon.Color = DecodeDib(header.data(), header.size(), data.data() + colorAt, colorBytes);
  icon.Color.SetPixelFormat(TPixelFormat::pf32bit);
  // IconDepthClass answers 3 for a single nonzero fourth byte, so whatever the conversion put
  // there is cleared.
  if (bpp != 32)  // depths without alpha carry none
    for (int y = 0; y < height; ++y) {
      uint8_t* p = icon.Color.ScanLine(y);
      for (int x = 0; x < width; ++x) p[4 * x + 3] = 0;
    }

  // The mask: the same header turned into a 1-bit, black-and-white one. A
  // file that ends before its mask is read as opaque where the mask is missing.
  std::vector<uint8_t> maskHeader(header.begin(), header.begin() + 40);
  Set32(maskHeader.data(), 40);
  maskHeader[14] = 1;
  maskHeader[15] = 0;
  Set32(maskHeader.data() + 32, 2);
  Set32(maskHeader.data() + 36, 0);
  const uint8_t bw[8] = {0, 0, 0, 0, 255, 255, 255, 0};
  maskHeader.insert(maskHeader.end(), bw, bw + 8);
  std::vector<uint8_t> maskRows(maskBytes, 0);
  const size_t maskAt = colorAt + colorBytes;
  // The check on the colour rows guarantees maskAt <= bytes, so the subtraction cannot wrap; rows
  // the file lacks stay 0, opaque.
  std::memcpy(maskRows.data(), data.data() + maskAt, std::min(maskBytes, size_t(bytes) - maskAt));
  icon.Mask = DecodeDib(maskHeader.data(), maskHeader.size(), maskRows.data(), maskBytes);
  return icon;
}

int IconDepthClass(const TIcon& Icon) {
  const int w = Icon.Width(), h = Icon.Height();
  uint8_t p[4];
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      PixelBgra(Icon.Color, x, y, p);
      if (p[3] != 0) return 3;
    }
  std::vector<TColor> seen;
  seen.reserve(257);
  // Stops at 257 distinct colours, since the exact number no longer matters beyond 256. Masked
  // pixels do not count, so a fully masked icon leaves n at 0.
  for (int y = 0; y < h && seen.size() <= 256; ++y)
    for (int x = 0; x < w && seen.size() <= 256; ++x) {
      if (Masked(Icon, x, y)) continue;
      PixelBgra(Icon.Color, x, y, p);
      const TColor c = RGB(p[2], p[1], p[0]);
      if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
    }
  const size_t n = seen.size();
  if (n == 0 || n > 256) return 2;
  // Sixteen or more goes to class 1 even if all are VGA colours; below that, one colour outside
  // the VGA palette is enough for class 1.
  if (n >= 16) return 1;
  return std::all_of(seen.begin(), seen.end(), IsVgaColor) ? 0 : 1;
}

int IconToBitmap(const TIcon& Icon, TBitmap& Bitmap) {
  const int depthClass = IconDepthClass(Icon);
  Bitmap.Assign(Icon.Color);
  Bitmap.SetTransparent(false);
  // Class 3 keeps its transparency in the alpha bytes, so the mask is not applied.
  if (depthClass == 3) {
    Bitmap.SetPixelFormat(TPixelFormat::pf32bit);
    return depthClass;
  }
  Bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  for (int y = 0; y < Bitmap.Height(); ++y)
    for (int x = 0; x < Bitmap.Width(); ++x)
      if (Masked(Icon, x, y)) Bitmap.SetPixelColor(x, y, KeyColor);
  Bitmap.SetTransparentColor(KeyColor);
  Bitmap.SetTransparent(true);
  return depthClass;
}

// ---------------------------------------------------------------- making icons

std::optional<TIcon> IconFrom32(const TBitmap& Bitmap, int Size) {
  if (Bitmap.PixelFormat() != TPixelFormat::pf32bit || Bitmap.Width() != Size || Bitmap.Height() != Size ||
      Size < 1)
    return std::nullopt;
  TIcon icon;
  icon.Color.Assign(Bitmap);
  icon.Color.SetTransparent(false);
  icon.Mask = TBitmap(Size, Size, TPixelFormat::pf1bit);
  icon.Mask.SetPalette(MonochromePalette());
  for (int y = 0; y < Size; ++y) std::memset(icon.Mask.ScanLine(y), 0, size_t(icon.Mask.Stride()));
  return icon;
}

TIcon GraphicToIconHandle(const TBitmap& Graphic, int Size) {
  if (Size < 1 || Size > kMaxIconSide) RaiseInvalidIconData();
  TIcon icon;
  icon.Color = TBitmap(Size, Size, TPixelFormat::pf24bit);
  for (int y = 0; y < Size; ++y) std::memset(icon.Color.ScanLine(y), 0, size_t(icon.Color.Stride()));
  icon.Mask = TBitmap(Size, Size, TPixelFormat::pf1bit);
  icon.Mask.SetPalette(MonochromePalette());
  // All masked at the start; the copy loop opens the mask pixel by pixel, so borders and
  // key-coloured pixels remain transparent.
  for (int y = 0; y < Size; ++y) std::memset(icon.Mask.ScanLine(y), 0xFF, size_t(icon.Mask.Stride()));
  // Negative for a picture larger than the icon, which crops it: width 48 in size 32 gives left =
  // -8, and columns 8 to 39 survive.
  const int left = (Size - Graphic.Width()) / 2, top = (Size - Graphic.Height()) / 2;
  const bool transparent = Graphic.Transparent();
  const TColor key = Graphic.TransparentColor() & 0xFFFFFF;
  for (int y = 0; y < Graphic.Height(); ++y) {
    const int ty = top + y;
    if (ty < 0 || ty >= Size) continue;
    for (int x = 0; x < Graphic.Width(); ++x) {
      const int tx = left + x;
      if (tx < 0 || tx >= Size) continue;
      const TColor c = Graphic.GetPixelColor(x, y) & 0xFFFFFF;
      if (transparent && c == key) continue;  // stays black and masked
      icon.Color.SetPixelColor(tx, ty, c);
      icon.Mask.SetPixelIndex(tx, ty, 0);
    }
  }
  return icon;
}

// ---------------------------------------------------------------- writing

void WriteIconFile(TStream& Stream, const TIcon& Icon, int DepthClass) {
  const int w = Icon.Width(), h = Icon.Height();
  if (w < 1 || h < 1 || w > kMaxIconSide || h > kMaxIconSide) RaiseInvalidIconData();
  const int bpp = DepthClass <= 0 ? 4 : DepthClass == 1 ? 8 : DepthClass == 2 ? 24 : 32;

  // The colour table: the VGA colours at 4 bits (class 0 holds only those),
  // the icon's own colours at 8 bits so that every index is exact.
  std::vector<TRGBQuad> table;
  std::unordered_map<TColor, int> index;
  if (bpp == 4) {
    table = SystemPalette16().Entries();
  } else if (bpp == 8) {
    uint8_t p[4];
    // Masked pixels are collected too, as they also need an index in the rows. The scan stops at
    // 257, enough to know that the table overflows.
    for (int y = 0; y < h && table.size() <= 256; ++y)
      for (int x = 0; x < w && table.size() <= 256; ++x) {
        PixelBgra(Icon.Color, x, y, p);
        const TColor c = RGB(p[2], p[1], p[0]);
        if (index.emplace(c, int(table.size())).second) table.push_back(ColorToQuad(c));
      }
    if (table.size() > 256) {  // more colours than a table holds: the nearest halftone ones
      table = HalftonePalette().Entries();
      // The old indices point into the discarded table; with index empty, indexOf falls back to
      // the nearest palette entry.
      index.clear();
    }
    // Padded because the header below declares 0 colours used, which means a full table of 256.
    table.resize(256, TRGBQuad{0, 0, 0, 0});
  }
  const TPalette palette(table);
  auto indexOf = [&](int x, int y) {
    uint8_t p[4];
    PixelBgra(Icon.Color, x, y, p);
    const TColor c = RGB(p[2], p[1], p[0]);
    const auto it = index.find(c);
    return it != index.end() ? it->second : palette.NearestIndex(c);
  };

  const size_t colorStride = size_t(BytesPerScanline(w, bpp)), maskStride = size_t(BytesPerScanline(w, 1));
  // At 16 x 16 and 24 bits: 40 + 0 + 48 * 16 + 4 * 16 = 872, the size stored in the directory;
  // with 22 bytes in front the file has 894.
  const size_t imageBytes = 40 + table.size() * 4 + colorStride * size_t(h) + maskStride * size_t(h);
  std::vector<uint8_t> out;
  out.reserve(22 + imageBytes);
  Put16(out, 0);
  Put16(out, 1);
  Put16(out, 1);
  // 256 wraps to 0, which the format defines as 256. ReadIconHandle ignores these two bytes and
  // takes the size from the image header.
  out.push_back(uint8_t(w));
  out.push_back(uint8_t(h));
  out.push_back(uint8_t(bpp == 4 ? 16 : 0));  // colour count
  out.push_back(0);                           // reserved
  Put16(out, 1);                              // planes
  Put16(out, uint32_t(bpp));                  // bits per pixel
  Put32(out, uint32_t(imageBytes));
  Put32(out, 22);
  // The image's header: height doubled for the colour rows and the mask.
  Put32(out, 40);
  Put32(out, uint32_t(w));
  Put32(out, uint32_t(2 * h));
  Put16(out, 1);
  Put16(out, uint32_t(bpp));
  Put32(out, 0);
  Put32(out, uint32_t((colorStride + maskStride) * size_t(h)));
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  for (const TRGBQuad& q : table) {
    out.push_back(q.rgbBlue);
    out.push_back(q.rgbGreen);
    out.push_back(q.rgbRed);
    out.push_back(0);
  }
  // PixelBgra reports alpha 0 for other formats, which would make the whole icon transparent at 32
  // bits, so alpha then comes from the mask.
  const bool alphaFromMask = Icon.Color.PixelFormat() != TPixelFormat::pf32bit;
  std::vector<uint8_t> row(colorStride);
  for (int y = h - 1; y >= 0; --y) {  // bottom-up
    // Clears the padding as well as the last row's nibbles, which the |= below would otherwise mix
    // in.
    std::fill(row.begin(), row.end(), 0);
    for (int x = 0; x < w; ++x) {
      if (bpp == 4) {
        const int i = indexOf(x, y) & 0x0F;
        // The left pixel takes the high nibble: indices 9 and 4 give 0x94.
        row[size_t(x) / 2] |= uint8_t((x & 1) ? i : i << 4);
      } else if (bpp == 8) {
        row[size_t(x)] = uint8_t(indexOf(x, y));
      } else {
        uint8_t p[4];
        PixelBgra(Icon.Color, x, y, p);
        uint8_t* d = row.data() + size_t(x) * size_t(bpp / 8);
        d[0] = p[0];
        d[1] = p[1];
        d[2] = p[2];
        if (bpp == 32) d[3] = alphaFromMask ? (Masked(Icon, x, y) ? 0 : 255) : p[3];
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  std::vector<uint8_t> maskRow(maskStride);
  for (int y = h - 1; y >= 0; --y) {
    std::fill(maskRow.begin(), maskRow.end(), 0);
    // The leftmost pixel is the top bit: x = 10 sets 0x20 in byte 1.
    for (int x = 0; x < w; ++x)
      if (Masked(Icon, x, y)) maskRow[size_t(x) / 8] |= uint8_t(0x80 >> (x & 7));
    out.insert(out.end(), maskRow.begin(), maskRow.end());
  }
  // One write at the end, so an error while building leaves the stream as it was.
  Stream.WriteBuffer(out.data(), int64_t(out.size()));
}

void SaveIconToFile(const std::filesystem::path& FileName, const TIcon& Icon, int DepthClass) {
  TSafeSaveStream stream(FileName);
  WriteIconFile(stream, Icon, DepthClass);
  stream.Commit();
}

// ---------------------------------------------------------------- the graphic

void TIconImage::LoadFromStream(TStream& Stream) {
  // Decoding finishes before this bitmap is touched, so refused data leaves the old picture in
  // place.
  const TIcon icon = ReadIconHandle(Stream);
  DepthClass = IconToBitmap(icon, *this);
}

void TIconImage::SaveToStream(TStream& Stream) const {
  const int n = std::max(Width(), Height());
  if (PixelFormat() == TPixelFormat::pf32bit) {
    const std::optional<TIcon> icon = IconFrom32(*this, n);
    if (!icon) RaiseInvalidIconData();
    WriteIconFile(Stream, *icon, DepthClass);
  } else {
    WriteIconFile(Stream, GraphicToIconHandle(*this, n), DepthClass);
  }
}

namespace {
bool IsIconContent(const uint8_t* Head, size_t Size) {
  return Size >= 6 && Head[0] == 0 && Head[1] == 0 && Head[2] == 1 && Head[3] == 0 && (Head[4] | Head[5]) != 0;
}
}  // namespace

const TGraphicClassInfo TIconImageClass{"TIconImage", &CreateGraphicOf<TIconImage>, IsIconContent};

namespace {
// Placed after TIconImageClass, whose address it passes on, because objects in one file are
// initialised in order.
const TFormatRegistration IconFormat(&TIconImageClass, {{"ico", 6, {}, ftRaster}});
}  // namespace
