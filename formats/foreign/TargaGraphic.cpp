// Targa reading and writing.
#include "formats/foreign/TargaGraphic.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "formats/foreign/GraphicCompression.h"

namespace {

const char* const TargaName = "Targa";

// Holds the parsed fields, not an image of the file: alignment can pad the struct beyond the 18
// bytes of the file header, so it is filled field by field in ParseHeader and not by a block read.
struct TTargaHeader {
  uint8_t IDLength, ColorMapType, ImageType;
  uint16_t ColorMapStart, ColorMapLength;
  uint8_t ColorMapEntrySize;
  uint16_t XOrigin, YOrigin, Width, Height;
  uint8_t PixelDepth, Descriptor;
};

inline uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// Low byte first: 640 (0x0280) is stored as 0x80, 0x02.
inline void PutLe16(uint8_t* p, int v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

TTargaHeader ParseHeader(const uint8_t* b) {
  TTargaHeader h;
  h.IDLength = b[0];
  h.ColorMapType = b[1];
  h.ImageType = b[2];
  h.ColorMapStart = Le16(b + 3);
  h.ColorMapLength = Le16(b + 5);
  h.ColorMapEntrySize = b[7];
  h.XOrigin = Le16(b + 8);
  h.YOrigin = Le16(b + 10);
  h.Width = Le16(b + 12);
  h.Height = Le16(b + 14);
  h.PixelDepth = b[16];
  h.Descriptor = b[17];
  return h;
}

TTargaHeader ReadHeader(TStream& s) {
  uint8_t b[18];
  s.ReadBuffer(b, 18);
  return ParseHeader(b);
}

bool KnownDepth(int d) { return d == 8 || d == 15 || d == 16 || d == 24 || d == 32; }

}  // namespace

// No magic number is tested; the header passes when type, map kind, map entry size and pixel depth
// all hold values from short lists. Type 0 passes as well, though LoadFromStream raises an error
// for it. The position is restored in either case.
bool TTargaGraphic::CanReadStream(TStream& Stream) {
  const int64_t pos = Stream.Position();
  bool ok = false;
  if (Stream.Remaining() > 18) {
    uint8_t b[18];
    if (Stream.Read(b, 18) == 18) {
      const TTargaHeader h = ParseHeader(b);
      // A file without a map may give its entry size as 0, as ours do.
      ok = (h.ImageType <= 3 || (h.ImageType >= 9 && h.ImageType <= 11)) && h.ColorMapType <= 1 &&
           (h.ColorMapEntrySize == 15 || h.ColorMapEntrySize == 16 || h.ColorMapEntrySize == 24 ||
            h.ColorMapEntrySize == 32 || (h.ColorMapType == 0 && h.ColorMapEntrySize == 0)) &&
           KnownDepth(h.PixelDepth);
    }
  }
  Stream.SetPosition(pos);
  return ok;
}

// Consumes the header and answers true for whatever it holds. A depth outside the switch leaves
// scheme and sample count as the base call set them; the loader tests the depth itself.
bool TTargaGraphic::ReadProperties(TStream& Stream, int ImageIndex) {
  TGraphicExGraphic::ReadProperties(Stream, ImageIndex);
  const TTargaHeader h = ReadHeader(Stream);
  Info.ImageWidth = h.Width;
  Info.ImageHeight = h.Height;
  Info.SampleBits = 8;
  switch (h.PixelDepth) {
    case 8:
      Info.Scheme = (h.ImageType == 3 || h.ImageType == 11) ? scGray : scIndexed;
      Info.SampleCount = 1;
      break;
    case 15:
    case 16:
      Info.Scheme = scRGB;
      // Depths 15 and 16 both count as three 5-bit samples, so PixelBits is 15 for either; the
      // loader takes the byte size from PixelDepth instead.
      Info.SampleBits = 5;
      Info.SampleCount = 3;
      break;
    case 24:
      Info.Scheme = scRGB;
      Info.SampleCount = 3;
      break;
    case 32:
      Info.Scheme = scRGBA;
      Info.SampleCount = 4;
      break;
    default:
      break;
  }
  Info.PixelBits = uint8_t(Info.SampleCount * Info.SampleBits);
  Info.Packing = h.ImageType >= 9 && h.ImageType <= 11 ? ctRLE : ctNone;
  return true;
}

void TTargaGraphic::LoadFromStream(TStream& Stream) {
  ReleaseImage();
  StartPosition = Stream.Position();
  Source = &Stream;
  struct TSourceReset {
    TGraphicExGraphic* g;
    ~TSourceReset() { g->Source = nullptr; }
  } reset{this};
  ReadProperties(Stream, 0);
  // The header is read a second time because the code below needs the ID length, the map fields
  // and the row order, which ReadProperties doesn't put into Info.
  Stream.SetPosition(StartPosition);
  ProgressBand = Rect(0, 0, Info.ImageWidth, 1);
  Progress(TProgressStage::psStarting, 0, false, ProgressBand, gesPreparing);

  const TTargaHeader h = ReadHeader(Stream);
  const bool topDown = h.Descriptor & 0x20;
  const int type = h.ImageType;
  // Depths, types and map entry sizes outside the format give no picture
  // at all; refuse them instead of showing a black one.
  const bool known = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
  if (!known || !KnownDepth(h.PixelDepth) || Info.SampleCount == 0) RaiseGraphicError(gesInvalidImage, TargaName);
  Stream.Seek(h.IDLength, TSeekOrigin::soCurrent);

  // The converter serves here to choose the bitmap's pixel format and to build a palette; the
  // pixel rows are read or unpacked straight into the scan lines, without a ConvertRow call.
  Converter.SetSourceSampleCount(Info.SampleCount);
  Converter.SetTargetSampleCount(Info.SampleCount);
  Converter.SetSourceScheme(Info.Scheme);
  Converter.SourceFlags = 0;
  Converter.SetTargetScheme(scBGR);
  Converter.SetSourceSampleBits(Info.SampleBits);
  Converter.SetTargetSampleBits(Info.SampleBits);
  const auto format = Converter.PixelFormatFor(true);

  // The colour map always comes before the pixels: consume all of it, keep
  // at most 256 entries. Grey images ignore it.
  TPalette palette;
  bool havePalette = false;
  if (h.ColorMapType == 1) {
    int entryBytes;
    switch (h.ColorMapEntrySize) {
      case 15:
      case 16: entryBytes = 2; break;
      case 24: entryBytes = 3; break;
      case 32: entryBytes = 4; break;
      default: RaiseGraphicError(gesInvalidImage, TargaName);
    }
    // Sized by the stated length, not by the 256 entries kept, so that the stream ends up at the
    // first pixel byte. The most is 65535 entries of 4 bytes, 262140 bytes.
    std::vector<uint8_t> map(size_t(h.ColorMapLength) * entryBytes);
    Stream.ReadBuffer(map.data(), int64_t(map.size()));
    if (type != 3 && type != 11) {
      const int n = std::min<int>(h.ColorMapLength, 256);
      if (entryBytes == 2) {
        std::vector<TRGBQuad> e(n);
        for (int k = 0; k < n; ++k) {
          const int v = Le16(&map[size_t(k) * 2]);
          // Red is in bits 10 to 14, green in 5 to 9, blue in 0 to 4. Multiplying by 8 takes 31 to
          // 248, so 0x7C00 becomes red 248, green 0, blue 0.
          e[k] = RGBQuad(((v >> 10) & 31) * 8, ((v >> 5) & 31) * 8, (v & 31) * 8);
        }
        palette = TPalette(std::move(e));
      } else {
        palette = Converter.MakeColorPalette({map.data()}, entryBytes == 3 ? 0 : 1, n, true);
      }
      havePalette = true;
    }
  }
  if (type == 3 || type == 11) {
    TColorManager grey;
    grey.SetTargetSampleCount(1);
    grey.SetTargetSampleBits(8);
    palette = grey.MakeGrayPalette(false);
    havePalette = true;
  }

  SetupBitmap(format, h.Width, h.Height, TargaName);
  if (havePalette) SetPalette(palette);
  // Rounds up to whole bytes, so 15-bit pixels take 2.
  const int bytesPerPixel = (h.PixelDepth + 7) / 8;
  const int width = h.Width, height = h.Height;
  const int64_t rowSize = int64_t(width) * bytesPerPixel;
  Progress(TProgressStage::psEnding, 0, false, ProgressBand, {});
  Progress(TProgressStage::psStarting, 0, false, ProgressBand, gesTransfering);

  if (type <= 3) {
    for (int r = 0; r < height; ++r) {
      Stream.ReadBuffer(ScanLine(topDown ? r : height - 1 - r), rowSize);
      RowProgress(r, height);
    }
  } else {
    // The packed data is read in large blocks; a row needs at most twice
    // its size. The stream is left just after the last byte consumed.
    TTargaRLEDecoder decoder(h.PixelDepth);
    const int64_t want = std::max<int64_t>(2 * rowSize, int64_t(1) << 20);
    // Holds at least two rows' worth, the amount the refill test below asks for, even when the
    // stream has less left; beyond that, a small file gets a small buffer rather than a full
    // megabyte.
    std::vector<uint8_t> buffer(size_t(std::min<int64_t>(want, std::max<int64_t>(Stream.Remaining(), 2 * rowSize))));
    int64_t filled = 0, at = 0;
    int64_t filePos = Stream.Position();  // stream position of buffer[0]
    bool atEnd = false;
    for (int r = 0; r < height; ++r) {
      // Refills when less than a worst-case row is left. With rows of 300 bytes and 576 unread at
      // offset 1048000, those 576 move to the front, filePos grows by 1048000 and the rest of the
      // buffer is read anew. filePos and at must change together, as their sum is the position of
      // the next unread byte.
      if (!atEnd && filled - at < 2 * rowSize) {
        std::memmove(buffer.data(), buffer.data() + at, size_t(filled - at));
        filePos += at;
        filled -= at;
        at = 0;
        const int64_t got = Stream.Read(buffer.data() + filled, int64_t(buffer.size()) - filled);
        filled += got;
        // A short read is taken as the end of the stream; later rows must then do with what is
        // buffered.
        if (filled < int64_t(buffer.size())) atEnd = true;
      }
      const uint8_t* src = buffer.data() + at;
      uint8_t* dst = ScanLine(topDown ? r : height - 1 - r);
      const TUnpackResult u = decoder.Unpack(src, dst, filled - at, width);
      at += u.Consumed;
      if (u.Produced < rowSize) RaiseGraphicError(gesStreamReadError, TargaName);
      RowProgress(r, height);
    }
    Stream.SetPosition(filePos + at);
  }
  Progress(TProgressStage::psEnding, 0, false, ProgressBand, {});
}

void TTargaGraphic::WriteTarga(TStream& Stream, bool UseRLE) const {
  ProgressBand = Rect(0, 0, Width(), 1);
  Progress(TProgressStage::psStarting, 0, false, ProgressBand, gesPreparing);
  // Formats Targa has no layout for are written from a converted copy.
  const TBitmap* image = this;
  // Must outlive the row loop, since image may point to it.
  TBitmap converted;
  int bpp;
  switch (PixelFormat()) {
    case TPixelFormat::pf1bit:
    case TPixelFormat::pf4bit:
      converted.Assign(*this);
      converted.SetPixelFormat(TPixelFormat::pf8bit);
      image = &converted;
      bpp = 1;
      break;
    case TPixelFormat::pf8bit: bpp = 1; break;
    case TPixelFormat::pf16bit:
      converted.Assign(*this);
      converted.SetPixelFormat(TPixelFormat::pf15bit);
      image = &converted;
      bpp = 2;
      break;
    case TPixelFormat::pf15bit: bpp = 2; break;
    case TPixelFormat::pf32bit: bpp = 4; break;
    default: bpp = 3; break;
  }
  // Tested before the header goes out, so not even that is written; psEnding still closes the
  // psStarting sent above.
  if (image->Empty()) {
    Progress(TProgressStage::psEnding, 0, false, ProgressBand, {});
    return;
  }
  const int width = image->Width(), height = image->Height();
  uint8_t header[18] = {};
  const bool mapped = bpp == 1;
  header[1] = mapped ? 1 : 0;
  // 1 is mapped and 2 true colour, and 8 more marks packing: a packed 8-bit picture gets 9, a raw
  // 24-bit one 2.
  header[2] = uint8_t((mapped ? 1 : 2) + (UseRLE ? 8 : 0));
  // Without a map every map field is 0: readers size the map from them.
  PutLe16(header + 5, mapped ? 256 : 0);
  header[7] = mapped ? 24 : 0;
  PutLe16(header + 12, width);
  PutLe16(header + 14, height);
  header[16] = uint8_t(8 * bpp);
  header[17] = bpp == 4 ? 0x28 : 0x20;  // top row first; 8 alpha bits for 32-bit
  Stream.WriteBuffer(header, 18);
  if (mapped) {
    // The header promises 256 entries of 3 bytes, so the full 768 bytes go out; a palette of 16
    // colours leaves the other 240 entries black.
    uint8_t map[768] = {};
    const TPalette& pal = image->Palette();
    for (int k = 0; k < 256 && k < pal.Count(); ++k) {
      map[3 * k] = pal[k].rgbBlue;
      map[3 * k + 1] = pal[k].rgbGreen;
      map[3 * k + 2] = pal[k].rgbRed;
    }
    Stream.WriteBuffer(map, 768);
  }
  Progress(TProgressStage::psEnding, 0, false, ProgressBand, {});
  Progress(TProgressStage::psStarting, 0, false, ProgressBand, gesTransfering);
  const int64_t rowSize = int64_t(width) * bpp;
  TTargaRLEDecoder packer(8 * bpp);
  // Packs and raw rows alike go out in blocks of about a megabyte.
  std::vector<uint8_t> out;
  out.reserve(size_t(std::min<int64_t>(int64_t(1) << 21, (2 * rowSize + 2) * height)));
  // Room for two bytes out for each byte in, the worst case the reader reckons with too, and 2
  // more.
  std::vector<uint8_t> packed(size_t(2 * rowSize + 2));
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = image->ScanLine(y);
    if (UseRLE) {
      int stored = 0;
      packer.Pack(row, packed.data(), width, stored);
      out.insert(out.end(), packed.data(), packed.data() + stored);
    } else {
      out.insert(out.end(), row, row + rowSize);
    }
    // Tested after whole rows, so out passes a megabyte by less than the bytes of one row.
    if (out.size() >= (size_t(1) << 20)) {
      Stream.WriteBuffer(out.data(), int64_t(out.size()));
      out.clear();
    }
    Progress(TProgressStage::psRunning, 0, false, ProgressBand, {});
    OffsetRect(ProgressBand, 0, 1);
  }
  if (!out.empty()) Stream.WriteBuffer(out.data(), int64_t(out.size()));
  Progress(TProgressStage::psEnding, 0, false, ProgressBand, {});
}

void TTargaGraphic::SaveToFile(const std::filesystem::path& FileName, bool UseRLE) const {
  SaveFileSafely(FileName, [&](TStream& s) { WriteTarga(s, UseRLE); });
}
