// Portable map reading. The header numbers are taken wherever the line
// breaks fall; samples are scaled to 8 bits as v x 255 div maximum.
#include "formats/foreign/PPMGraphic.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
// Reads the portable map kinds P1 to P6, with text or binary samples, into a bitmap of 1, 8 or 24
// bits. Header and pixels pass through one read buffer, so LoadFromStream goes on from the byte
// where ReadProperties stopped and must not move the stream or empty the buffer in between.
// NextChar refills the buffer and carries the text readers; ReadBytes drains it before it turns to
// the stream. Source must point to the stream whenever these run, so both ReadProperties and
// LoadFromStream set it.
const char* const PPMName = "PPM";
const char* const PortableName = "PBM, PGM or PPM";
inline bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
}  // namespace

// The end of the data raises an error here, so the skipping loops of the callers need no end test
// of their own.
uint8_t TPPMGraphic::NextChar() {
  if (ReadIndex >= fill_) {
    const int64_t got = Source->Read(ReadBuffer.data(), int64_t(ReadBuffer.size()));
    if (got <= 0) RaiseGraphicError(gesStreamReadError, PPMName);
    fill_ = int(got);
    ReadIndex = 0;
  }
  return ReadBuffer[size_t(ReadIndex++)];
}

// Looks no further than the buffer and answers 0 at its end. A line feed that falls into the next
// fill is therefore not seen by ReadLine, and ReadNumber and ReadBit skip it as a separator.
uint8_t TPPMGraphic::PeekChar() const { return ReadIndex < fill_ ? ReadBuffer[size_t(ReadIndex)] : 0; }

// A line ends at a line feed, a carriage return or the pair of them. The number and bit readers
// call this to pass over a comment and drop the text.
std::string TPPMGraphic::ReadLine() {
  std::string line;
  for (;;) {
    const uint8_t c = NextChar();
    if (c == '\n') break;
    if (c == '\r') {
      if (PeekChar() == '\n') ++ReadIndex;
      break;
    }
    line += char(c);
  }
  const auto hash = line.find('#');
  if (hash != std::string::npos) line.erase(hash);
  return line;
}

// Skips to the next digit, passing over comments. The one character after the number is consumed
// too; in the binary kinds that is the separator between the maximum and the first pixel byte.
int TPPMGraphic::ReadNumber() {
  uint8_t c = NextChar();
  while (!IsDigit(c)) {
    if (c == '#') ReadLine();
    c = NextChar();
  }
  int64_t v = 0;
  while (IsDigit(c)) {
    // The limit is tested after each digit, so v is at most 2147483647 before the next
    // multiplication and cannot overflow 64 bits.
    v = v * 10 + (c - '0');
    if (v > 0x7FFFFFFF) RaiseGraphicError(gesInvalidImage, PortableName);
    // The number may end the file (the last sample of a plain map).
    if (ReadIndex >= fill_ && Source->Position() >= Source->Size()) return int(v);
    c = NextChar();
  }
  return int(v);
}

// Bits need no separators: 101 gives three of them. Digits from 2 to 9 are refused, while other
// characters are skipped.
int TPPMGraphic::ReadBit() {
  for (;;) {
    const uint8_t c = NextChar();
    if (c == '0' || c == '1') return c - '0';
    if (c == '#') ReadLine();
    else if (IsDigit(c)) RaiseGraphicError(gesInvalidImage, PortableName);
  }
}

// Buffered bytes go first, since they come before the stream's position. A remainder at least as
// large as the buffer is then read straight into Dest, and a smaller one refills the buffer, whose
// surplus stays for the next call. Reads may give less than asked, so the loop runs until Count is
// 0; if the data ends first, Dest is left partly written and an error is raised.
void TPPMGraphic::ReadBytes(uint8_t* Dest, int64_t Count) {
  while (Count > 0) {
    if (ReadIndex < fill_) {
      const int64_t n = std::min<int64_t>(Count, fill_ - ReadIndex);
      std::memcpy(Dest, ReadBuffer.data() + ReadIndex, size_t(n));
      ReadIndex += int(n);
      Dest += n;
      Count -= n;
    } else if (Count >= int64_t(ReadBuffer.size())) {
      const int64_t got = Source->Read(Dest, Count);
      if (got <= 0) RaiseGraphicError(gesStreamReadError, PPMName);
      Dest += got;
      Count -= got;
    } else {
      const int64_t got = Source->Read(ReadBuffer.data(), int64_t(ReadBuffer.size()));
      if (got <= 0) RaiseGraphicError(gesStreamReadError, PPMName);
      fill_ = int(got);
      ReadIndex = 0;
    }
  }
}

bool TPPMGraphic::CanReadStream(TStream& Stream) {
  const int64_t pos = Stream.Position();
  bool ok = false;
  if (Stream.Remaining() > 10) {
    uint8_t b[2];
    if (Stream.Read(b, 2) == 2) ok = b[0] == 'P' && b[1] >= '1' && b[1] <= '6';
  }
  Stream.SetPosition(pos);
  return ok;
}

bool TPPMGraphic::ReadProperties(TStream& Stream, int ImageIndex) {
  TGraphicExGraphic::ReadProperties(Stream, ImageIndex);
  TStream* previous = Source;
  Source = &Stream;
  // Puts the former Source back on every way out, including the errors raised by the number
  // readers.
  struct TRestore {
    TPPMGraphic* g;
    TStream* s;
    ~TRestore() { g->Source = s; }
  } restore{this, previous};
  // Bytes left from an earlier stream would otherwise be taken for this header.
  EmptyBuffer();
  Info.Packing = ctNone;
  kind_ = 0;
  maximum_ = 0;
  if (NextChar() != 'P') return false;
  const uint8_t k = NextChar();
  // A character that is no digit raises a conversion error instead of answering false. The digits
  // 0, 7, 8 and 9 pass with an empty size, and the load refuses them by kind_.
  if (!IsDigit(k)) throw EConvertError(std::string("'") + char(k) + "' is not a valid integer value");
  kind_ = k - '0';
  // The numbers follow the magic wherever the line breaks are.
  switch (kind_) {
    case 1:
    case 4:
      Info.ImageWidth = ReadNumber();
      Info.ImageHeight = ReadNumber();
      // Bitmap kinds store no maximum; 1 lets them pass the range test of the load.
      maximum_ = 1;
      Info.SampleCount = 1;
      Info.SampleBits = 1;
      Info.Scheme = scIndexed;
      Info.PixelBits = 1;
      break;
    case 2:
    case 5:
    case 3:
    case 6:
      Info.ImageWidth = ReadNumber();
      Info.ImageHeight = ReadNumber();
      maximum_ = ReadNumber();
      Info.SampleCount = kind_ == 2 || kind_ == 5 ? 1 : 3;
      Info.SampleBits = 8;
      Info.Scheme = Info.SampleCount == 1 ? scIndexed : scRGB;
      Info.PixelBits = uint8_t(8 * Info.SampleCount);
      break;
    default:
      break;
  }
  return true;
}

void TPPMGraphic::LoadFromStream(TStream& Stream) {
  ReleaseImage();
  StartPosition = Stream.Position();
  if (!ReadProperties(Stream, 0)) RaiseGraphicError(gesInvalidImage, PortableName);
  // ReadProperties has put the former Source back, so it is set again for the pixels and cleared
  // however the load ends.
  Source = &Stream;
  struct TSourceReset {
    TGraphicExGraphic* g;
    ~TSourceReset() { g->Source = nullptr; }
  } reset{this};
  // Kinds beyond the six, and maxima outside 1..65535, are not portable maps
  // this reader can show.
  if (kind_ < 1 || kind_ > 6 || maximum_ < 1 || maximum_ > 65535) RaiseGraphicError(gesInvalidImage, PortableName);
  const int width = Info.ImageWidth, height = Info.ImageHeight;
  ProgressBand = Rect(0, 0, width, 1);
  Progress(TProgressStage::psStarting, 0, false, ProgressBand, gesTransfering);

  const int max = maximum_;
  const bool wide = max > 255;
  // With a maximum of 15 a sample of 7 gives 7 x 255 / 15 = 119. Samples above the maximum end at
  // 255. The product is 64-bit because a plain map can hold numbers up to 2147483647.
  auto scale = [max](unsigned v) -> uint8_t {
    if (max == 255) return uint8_t(std::min(v, 255u));
    return uint8_t(std::min<uint64_t>(uint64_t(v) * 255 / unsigned(max), 255));
  };
  // The header was read through the buffer; the pixels continue from it.
  if (kind_ == 1 || kind_ == 4) {
    Converter.SetTargetSampleCount(1);
    Converter.SetTargetSampleBits(1);
    SetupBitmap(TPixelFormat::pf1bit, width, height, PortableName);
    // A set bit is black in a portable bitmap, so the palette is asked for with true here and with
    // false for the grey maps.
    SetPalette(Converter.MakeGrayPalette(true));
    // Packed rows fill whole bytes: a width of 10 takes 2.
    const int64_t rowBytes = (int64_t(width) + 7) / 8;
    for (int r = 0; r < height; ++r) {
      uint8_t* row = ScanLine(r);
      if (kind_ == 4) {
        ReadBytes(row, rowBytes);
      } else {
        // Bits are only ever switched on below, so the row has to start at zero. Pixel 10 sets
        // 0x20 in byte 1.
        std::memset(row, 0, size_t(rowBytes));
        for (int x = 0; x < width; ++x)
          if (ReadBit()) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
      }
      RowProgress(r, height);
    }
  } else if (kind_ == 2 || kind_ == 5) {
    Converter.SetTargetSampleCount(1);
    Converter.SetTargetSampleBits(8);
    SetupBitmap(TPixelFormat::pf8bit, width, height, PortableName);
    SetPalette(Converter.MakeGrayPalette(false));
    std::vector<uint8_t> raw(size_t(width) * (wide ? 2 : 1));
    for (int r = 0; r < height; ++r) {
      uint8_t* row = ScanLine(r);
      if (kind_ == 2) {
        for (int x = 0; x < width; ++x) row[x] = scale(unsigned(ReadNumber()));
      } else if (!wide) {
        ReadBytes(row, width);
        if (max != 255)
          for (int x = 0; x < width; ++x) row[x] = scale(row[x]);
      } else {
        ReadBytes(raw.data(), int64_t(raw.size()));
        // Wide samples store the high byte first: the bytes 1 and 0 make 256.
        for (int x = 0; x < width; ++x) row[x] = scale(unsigned(raw[2 * x] << 8 | raw[2 * x + 1]));
      }
      RowProgress(r, height);
    }
  } else {
    SetupBitmap(TPixelFormat::pf24bit, width, height, PortableName);
    const int64_t samples = int64_t(width) * 3;
    std::vector<uint8_t> raw(size_t(samples) * (wide ? 2 : 1));
    for (int r = 0; r < height; ++r) {
      uint8_t* row = ScanLine(r);
      if (kind_ == 3) {
        for (int x = 0; x < width; ++x) {
          // One statement per sample keeps the reads in file order, red first, while the bitmap
          // stores blue first.
          const uint8_t red = scale(unsigned(ReadNumber()));
          const uint8_t green = scale(unsigned(ReadNumber()));
          const uint8_t blue = scale(unsigned(ReadNumber()));
          row[3 * x] = blue;
          row[3 * x + 1] = green;
          row[3 * x + 2] = red;
        }
      } else if (!wide) {
        ReadBytes(row, samples);
        if (max == 255) {
          for (int x = 0; x < width; ++x) std::swap(row[3 * x], row[3 * x + 2]);
        } else {
          for (int x = 0; x < width; ++x) {
            // Red is held back because blue overwrites its byte two lines further on.
            const uint8_t red = scale(row[3 * x]);
            row[3 * x + 1] = scale(row[3 * x + 1]);
            row[3 * x] = scale(row[3 * x + 2]);
            row[3 * x + 2] = red;
          }
        }
      } else {
        ReadBytes(raw.data(), int64_t(raw.size()));
        for (int x = 0; x < width; ++x) {
          // Three samples of two bytes make 6 bytes per pixel, which is why this case needs raw
          // and cannot read into the row.
          const uint8_t* s = &raw[size_t(6 * x)];
          row[3 * x + 2] = scale(unsigned(s[0] << 8 | s[1]));
          row[3 * x + 1] = scale(unsigned(s[2] << 8 | s[3]));
          row[3 * x] = scale(unsigned(s[4] << 8 | s[5]));
        }
      }
      RowProgress(r, height);
    }
  }
  Progress(TProgressStage::psEnding, 0, false, ProgressBand, {});
}
