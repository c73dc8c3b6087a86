// Photoshop reading. Grey, indexed, bitmap and duotone images take channel
// 0 alone (later channels are alpha or spot colours); colour images take
// their first three or four channels. Packed rows are unpacked one at a
// time from the byte counts as stored, so a corrupt row stays in its row
// and no buffer larger than the file is made.
#include "formats/foreign/PSDGraphic.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "formats/foreign/GraphicCompression.h"

namespace {

const char* const PSDName = "PSD or PDD";
constexpr int HeaderSize = 26;

inline uint16_t Be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

uint32_t ReadBe32(TStream& Stream) {
  uint8_t b[4];
  Stream.ReadBuffer(b, 4);
  return Be32(b);
}

// Skips a section of Length bytes, which must lie inside the file.
void Skip(TStream& Stream, int64_t Length) {
  if (Length > Stream.Remaining()) RaiseGraphicError(gesStreamReadError, "PSD");
  Stream.Seek(Length, TSeekOrigin::soCurrent);
}

}  // namespace

bool TPSDGraphic::CanReadStream(TStream& Stream) {
  const int64_t pos = Stream.Position();
  bool ok = false;
  if (Stream.Remaining() > HeaderSize) {
    uint8_t h[6];
    if (Stream.Read(h, 6) == 6)
      ok = std::toupper(h[0]) == '8' && std::toupper(h[1]) == 'B' && std::toupper(h[2]) == 'P' &&
           std::toupper(h[3]) == 'S' && Be16(h + 4) == 1;
  }
  Stream.SetPosition(pos);
  return ok;
}

bool TPSDGraphic::ReadProperties(TStream& Stream, int ImageIndex) {
  TGraphicExGraphic::ReadProperties(Stream, ImageIndex);
  uint8_t h[HeaderSize];
  Stream.ReadBuffer(h, HeaderSize);
  // Version 2 files have wider fields throughout: not ours to read.
  if (std::memcmp(h, "8BPS", 4) != 0 || Be16(h + 4) != 1) return false;
  Info.FileVersion = Be16(h + 4);
  Info.Flags = ifBigEndian;
  Info.SampleBits = uint8_t(std::min<int>(Be16(h + 22), 255));
  const int channels = Be16(h + 12);
  Info.ChannelCount = uint8_t(std::min(channels, 255));
  const int mode = Be16(h + 24);
  const bool single = mode == 0 || mode == 1 || mode == 2 || mode == 8;
  Info.SampleCount = uint8_t(single ? 1 : mode == 9 ? std::min(channels, 3) : std::min(channels, 4));
  Info.PixelBits = uint8_t(std::min(Info.SampleCount * Info.SampleBits, 255));
  switch (mode) {
    case 0: Info.Scheme = scGray; Info.Flags |= ifMinIsWhite; break;
    case 1:
    case 8: Info.Scheme = scGray; break;
    case 2: Info.Scheme = scIndexed; break;
    case 3:
    case 7: Info.Scheme = channels == 3 ? scRGB : scRGBA; break;
    case 4: Info.Scheme = scCMYK; break;
    case 9: Info.Scheme = scLab; break;
    default: Info.Scheme = scNone; break;
  }
  // Rows and columns are 32-bit; above the signed range they count as
  // refused sizes.
  const uint32_t rows = Be32(h + 14), columns = Be32(h + 18);
  Info.ImageWidth = columns > 0x7FFFFFFF ? -1 : int32_t(columns);
  Info.ImageHeight = rows > 0x7FFFFFFF ? -1 : int32_t(rows);
  Skip(Stream, ReadBe32(Stream));
  Skip(Stream, ReadBe32(Stream));
  Skip(Stream, ReadBe32(Stream));
  uint8_t c[2];
  Stream.ReadBuffer(c, 2);
  Info.Packing = Be16(c) == 1 ? ctPackedBits : Be16(c) == 0 ? ctNone : ctUnknown;
  return true;
}

void TPSDGraphic::LoadFromStream(TStream& Stream) {
  ReleaseImage();
  StartPosition = Stream.Position();
  // A file that fails part way leaves no half picture behind.
  try {
    Load(Stream);
  } catch (...) {
    ReleaseImage();
    throw;
  }
}

void TPSDGraphic::Load(TStream& Stream) {
  if (!ReadProperties(Stream, 0)) RaiseGraphicError(gesInvalidImage, PSDName);
  const int width = Info.ImageWidth, height = Info.ImageHeight;
  const int bits = Info.SampleBits, count = Info.SampleCount, channels = Info.ChannelCount;
  const TSampleScheme scheme = Info.Scheme;
  // What a bitmap can show: 1-bit bitmap mode, 8 or 16 bits otherwise (no
  // 16-bit palettes), enough channels for the colour model; zip-packed
  // data has no decoder here.
  const bool single = count == 1 && (scheme == scGray || scheme == scIndexed);
  bool known = scheme != scNone && Info.Packing != ctUnknown;
  if ((Info.Flags & ifMinIsWhite) != 0) known = known && bits == 1;
  else if (scheme == scIndexed) known = known && bits == 8;
  else known = known && (bits == 8 || bits == 16);
  if (scheme == scRGB || scheme == scRGBA || scheme == scLab) known = known && channels >= 3;
  if (scheme == scCMYK) known = known && channels >= 4;
  if (!known || channels < 1) RaiseGraphicError(gesInvalidImage, PSDName);
  if (width <= 0 || height <= 0 || int64_t(width) * height > TBitmap::MaxPixels)
    RaiseGraphicError(gesInvalidImage, PSDName);

  Stream.SetPosition(StartPosition);
  ProgressBand = Rect(0, 0, width, 1);
  Progress(TProgressStage::psStarting, 0, false, ProgressBand, gesPreparing);
  Stream.Seek(HeaderSize, TSeekOrigin::soCurrent);

  Converter.SourceFlags = sfSwapBytes;
  Converter.SetSourceSampleBits(uint8_t(bits));
  Converter.SetTargetSampleBits(uint8_t(bits == 16 ? 8 : bits));
  Converter.SetSourceSampleCount(uint8_t(count));
  Converter.SetTargetSampleCount(uint8_t(scheme == scCMYK ? 3 : scheme == scLab ? 3 : count));
  Converter.SetSourceScheme(scheme);
  switch (scheme) {
    case scRGB: Converter.SetTargetScheme(scBGR); break;
    case scRGBA: Converter.SetTargetScheme(scBGRA); break;
    case scCMYK: Converter.SetTargetScheme(scBGR); break;
    case scLab:
      Converter.SetTargetScheme(scBGR);
      Converter.SourceFlags |= sfLabByteRange | sfLabOffset128;
      break;
    default: Converter.SetTargetScheme(scheme); break;
  }
  // The file must hold the rows read (or their byte counts) before the
  // picture is made.
  const int64_t rowBytes = (int64_t(width) * bits + 7) / 8;
  const int used = single ? 1 : count;
  const int64_t rowsUsed = int64_t(used) * std::max(height, 0);
  const bool packed = Info.Packing == ctPackedBits;
  if ((packed ? 2 * int64_t(channels) * height : rowsUsed * rowBytes) > Stream.Remaining())
    RaiseGraphicError(gesStreamReadError, "PSD");
  SetupBitmap(Converter.PixelFormatFor(true), width, height, PSDName);

  // Colour mode data: the palette of an indexed image (at most 768 bytes
  // of it), skipped otherwise.
  const int64_t modeLength = ReadBe32(Stream);
  if (scheme == scIndexed) {
    const int64_t held = std::min<int64_t>(modeLength, 768);
    uint8_t map[768] = {};
    Stream.ReadBuffer(map, held);
    Skip(Stream, modeLength - held);
    const int entries = int(held / 3);
    SetPalette(Converter.MakeColorPalette({map}, 2, entries, false));
  } else {
    if (scheme == scGray) SetPalette(Converter.MakeGrayPalette((Info.Flags & ifMinIsWhite) != 0));
    Skip(Stream, modeLength);
  }
  Skip(Stream, ReadBe32(Stream));
  Skip(Stream, ReadBe32(Stream));
  Stream.Seek(2, TSeekOrigin::soCurrent);

  // Where each row of each channel read starts, and how long it is stored.
  std::vector<int64_t> start, length;
  int64_t dataSize = rowsUsed * rowBytes;
  if (packed) {
    start.resize(size_t(rowsUsed));
    length.resize(size_t(rowsUsed));
    const int64_t tableRows = int64_t(channels) * height;
    if (2 * tableRows > Stream.Remaining()) RaiseGraphicError(gesStreamReadError, "PSD");
    std::vector<uint8_t> table(size_t(2 * rowsUsed));
    Stream.ReadBuffer(table.data(), int64_t(table.size()));
    Stream.Seek(2 * (tableRows - rowsUsed), TSeekOrigin::soCurrent);
    int64_t at = 0;
    for (int64_t i = 0; i < rowsUsed; ++i) {
      start[size_t(i)] = at;
      length[size_t(i)] = Be16(table.data() + 2 * i);
      at += length[size_t(i)];
    }
    dataSize = at;
  }
  if (dataSize > Stream.Remaining()) RaiseGraphicError(gesStreamReadError, "PSD");
  TPixelBuffer data(static_cast<size_t>(dataSize));
  Stream.ReadBuffer(data.data(), dataSize);
  Progress(TProgressStage::psEnding, 0, false, ProgressBand, {});
  Progress(TProgressStage::psStarting, 0, false, ProgressBand, gesTransfering);

  TPackbitsRLEDecoder decoder;
  std::vector<uint8_t> rows(size_t(rowBytes * used));
  const bool direct = single && bits != 16;  // rows as the bitmap holds them
  for (int r = 0; r < height; ++r) {
    uint8_t* dest = ScanLine(r);
    for (int c = 0; c < used; ++c) {
      uint8_t* row = direct ? dest : rows.data() + c * rowBytes;
      const size_t i = size_t(int64_t(c) * height + r);
      if (packed) {
        const uint8_t* src = data.data() + start[i];
        if (!direct) std::memset(row, 0, size_t(rowBytes));
        decoder.Unpack(src, row, length[i], rowBytes);
      } else {
        std::memcpy(row, data.data() + int64_t(i) * rowBytes, size_t(rowBytes));
      }
      // No ink is white: the converter's CMYK takes ink amounts.
      if (scheme == scCMYK)
        for (int64_t k = 0; k < rowBytes; ++k) row[k] = uint8_t(255 - row[k]);
    }
    if (!direct) {
      const uint8_t* p[4] = {rows.data(), rows.data() + rowBytes, rows.data() + 2 * rowBytes,
                             rows.data() + 3 * rowBytes};
      Converter.ConvertRow(std::span<const uint8_t* const>(p, size_t(used)), dest, width);
    }
    RowProgress(r, height);
  }
  Progress(TProgressStage::psEnding, 0, false, ProgressBand, {});
}
