// PCX reading. The whole image is unpacked in one call, since runs may go
// on from one row into the next; the work buffer is as large as the row
// loop reads, so short or odd files show zeros where data is missing (and
// the open is told the file is incomplete).
#include "formats/foreign/PCXGraphic.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "formats/BmpOE2.h"
#include "formats/foreign/GraphicCompression.h"

namespace {

const char* const PCXName = "PCX or SCR";
constexpr int HeaderSize = 128;
constexpr int TrailerSize = 769;

inline uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

}  // namespace

bool TPCXGraphic::CanReadStream(TStream& Stream) {
  const int64_t pos = Stream.Position();
  bool ok = false;
  if (Stream.Remaining() > HeaderSize) {
    uint8_t h[HeaderSize];
    if (Stream.Read(h, HeaderSize) == HeaderSize)
      ok = (h[0] == 10 || h[0] == 12) && (h[1] == 0 || h[1] == 2 || h[1] == 3 || h[1] == 5) && h[2] <= 1;
  }
  Stream.SetPosition(pos);
  return ok;
}

bool TPCXGraphic::ReadProperties(TStream& Stream, int ImageIndex) {
  TGraphicExGraphic::ReadProperties(Stream, ImageIndex);
  uint8_t h[HeaderSize];
  Stream.ReadBuffer(h, HeaderSize);
  if (h[0] != 10 && h[0] != 205) return false;
  // Signed 32-bit arithmetic: X max below X min gives a size of 0 or less,
  // which the load refuses.
  Info.ImageWidth = int32_t(Le16(h + 8)) - int32_t(Le16(h + 4)) + 1;
  Info.ImageHeight = int32_t(Le16(h + 10)) - int32_t(Le16(h + 6)) + 1;
  Info.SampleCount = h[65];
  Info.SampleBits = h[3];
  Info.PixelBits = uint8_t(Info.SampleCount * Info.SampleBits);
  Info.Scheme = Info.SampleCount * Info.SampleBits > 8 ? scRGB : scIndexed;
  Info.Packing = h[2] == 1 ? ctRLE : ctNone;
  Info.DpiX = Le16(h + 12);
  Info.DpiY = Le16(h + 14);
  Info.FileVersion = h[1];
  return true;
}

void TPCXGraphic::LoadFromStream(TStream& Stream) {
  ReleaseImage();
  StartPosition = Stream.Position();
  if (!ReadProperties(Stream, 0)) return;
  Stream.SetPosition(StartPosition);
  Progress(TProgressStage::psStarting, 0, false, ProgressBand, gesPreparing);
  uint8_t h[HeaderSize];
  Stream.ReadBuffer(h, HeaderSize);
  const int64_t streamSize = Stream.Size();
  const int64_t dataStart = Stream.Position();

  const int bits = Info.SampleBits, planes = Info.SampleCount;
  const bool fourPlanes = planes == 4 && bits == 1;
  const bool trueColour = planes == 3 && bits == 8;
  const bool onePlane = planes == 1 && (bits == 1 || bits == 2 || bits == 4 || bits == 8);
  if (!fourPlanes && !trueColour && !onePlane) RaiseGraphicError(gesInvalidColorFormat, "PCX");

  Converter.SetSourceScheme(Info.Scheme);
  Converter.SetSourceSampleBits(uint8_t(bits));
  Converter.SetSourceSampleCount(uint8_t(planes));
  Converter.SetTargetScheme(Info.Scheme == scIndexed ? scIndexed : scBGR);
  Converter.SetTargetSampleBits(uint8_t(Info.PixelBits == 2 ? 4 : bits));
  Converter.SetTargetSampleCount(uint8_t(planes));
  std::optional<TPixelFormat> format = Converter.PixelFormatFor(true);
  if (fourPlanes) format = TPixelFormat::pf4bit;
  const int width = Info.ImageWidth, height = Info.ImageHeight;
  SetupBitmap(format, width, height, PCXName);
  hasTrailer_ = false;
  if (PixelFormat() != TPixelFormat::pf24bit) ApplyPalette(Stream, h);
  ProgressBand = Rect(0, 0, width, 1);

  // The rows as the loop reads them: L bytes each, planes one after another.
  const int64_t bytesPerLine = Le16(h + 66);
  const int64_t rowLength = planes * bytesPerLine;
  const int64_t planeNeed = (int64_t(width) * bits + 7) / 8;
  if (rowLength == 0) RaiseGraphicError(gesInvalidImage, PCXName);
  int64_t dataSize = streamSize - dataStart;
  // The trailer is not pixel data; a file without one keeps all its bytes.
  if (hasTrailer_) dataSize -= TrailerSize;
  dataSize = std::max<int64_t>(dataSize, 0);
  const int64_t imageBytes = rowLength * height;
  // Only as much as the data can fill is held (a run gives at most 63
  // bytes for 2), so padded lines of a hostile header make no huge buffer;
  // rows past it stay zero. A line shorter than the pixels it holds makes
  // the last row read past its L bytes: the buffer carries that much spare.
  const int64_t filled = std::min(imageBytes, Info.Packing == ctRLE ? 63 * dataSize : dataSize);
  TPixelBuffer image(static_cast<size_t>(filled + planes * planeNeed));
  std::memset(image.data(), 0, image.size());
  // What the data gave, and the first byte after it (-1: none).
  int64_t produced = 0;
  int rest = -1;
  if (Info.Packing == ctRLE) {
    TPixelBuffer packed(static_cast<size_t>(dataSize));
    Stream.ReadBuffer(packed.data(), dataSize);
    const uint8_t* src = packed.data();
    uint8_t* dst = image.data();
    const TUnpackResult r = TPCXRLEDecoder().Unpack(src, dst, dataSize, filled);
    produced = r.Produced;
    if (r.Consumed < dataSize) rest = packed[size_t(r.Consumed)];
  } else {
    Stream.ReadBuffer(image.data(), filled);
    produced = filled;
    uint8_t next = 0;
    if (dataSize > filled && Stream.Read(&next, 1) == 1) rest = next;
  }
  // A cut file opens with the rows it holds, and says so: rows are missing,
  // or the 256-colour palette after them was cut (its marker is there, the
  // 768 bytes are not).
  const bool paletteCut = PixelFormat() == TPixelFormat::pf8bit && Info.FileVersion != 3 && !hasTrailer_ && rest == 12;
  if (produced < imageBytes || paletteCut) ReportIncompleteFile();
  Progress(TProgressStage::psEnding, 0, false, ProgressBand, {});
  Progress(TProgressStage::psStarting, 0, false, ProgressBand, gesTransfering);

  const int64_t planeStep = rowLength / planes;
  const int64_t rowReach = (fourPlanes ? 3 * planeStep : trueColour ? 2 * planeStep : 0) + planeNeed;
  for (int r = 0; r < height; ++r) {
    if (int64_t(r) * rowLength + rowReach > int64_t(image.size())) break;  // past the data: zeros
    const uint8_t* row = image.data() + int64_t(r) * rowLength;
    uint8_t* dest = ScanLine(r);
    if (fourPlanes) {
      const uint8_t* p[4] = {row, row + planeStep, row + 2 * planeStep, row + 3 * planeStep};
      std::memset(dest, 0, size_t((int64_t(width) * 4 + 7) / 8));
      for (int x = 0; x < width; ++x) {
        const int byte = x >> 3, bit = 7 - (x & 7);
        const int index = ((p[0][byte] >> bit) & 1) | (((p[1][byte] >> bit) & 1) << 1) |
                          (((p[2][byte] >> bit) & 1) << 2) | (((p[3][byte] >> bit) & 1) << 3);
        dest[x >> 1] |= uint8_t((x & 1) == 0 ? index << 4 : index);
      }
    } else if (trueColour) {
      Converter.ConvertRow({row, row + planeStep, row + 2 * planeStep}, dest, width);
    } else {
      Converter.ConvertRow({row}, dest, width);
    }
    RowProgress(r, height);
  }
  Progress(TProgressStage::psEnding, 0, false, ProgressBand, {});
}

void TPCXGraphic::ApplyPalette(TStream& Stream, const uint8_t* Header) {
  const TPixelFormat format = PixelFormat();
  if (Info.FileVersion == 3 && format != TPixelFormat::pf1bit) {
    SetPalette(SystemPalette16());
    return;
  }
  const bool grey = Le16(Header + 68) == 2;
  if (format == TPixelFormat::pf1bit) {
    SetPalette(Converter.MakeGrayPalette(false));
  } else if (format == TPixelFormat::pf4bit) {
    SetPalette(grey ? Converter.MakeGrayPalette(false) : Converter.MakeColorPalette({Header + 16}, 0, 16, false));
  } else if (format == TPixelFormat::pf8bit) {
    const int64_t pos = Stream.Position();
    const int64_t trailer = Stream.Size() - TrailerSize;
    uint8_t marker = 0;
    if (trailer >= StartPosition + HeaderSize) {
      Stream.SetPosition(trailer);
      Stream.ReadBuffer(&marker, 1);
    }
    hasTrailer_ = marker == 12;
    if (hasTrailer_) {
      uint8_t map[768];
      Stream.ReadBuffer(map, 768);
      SetPalette(Converter.MakeColorPalette({map}, 0, 256, false));
    } else if (grey) {
      SetPalette(Converter.MakeGrayPalette(false));
    }
    Stream.SetPosition(pos);
  }
}
