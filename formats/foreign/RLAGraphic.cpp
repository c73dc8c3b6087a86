// RLA reading. The header is big-endian; the gamma is a decimal text read
// without regard to the user's locale.
#include "formats/foreign/RLAGraphic.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "formats/foreign/GraphicCompression.h"

namespace {

const char* const RLAName = "RLA";
constexpr int HeaderSize = 740;

inline int16_t Be16s(const uint8_t* p) { return int16_t(uint16_t((p[0] << 8) | p[1])); }
inline uint16_t Be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

std::string Text(const uint8_t* p, int n) {
  std::string s;
  for (int i = 0; i < n && p[i] != 0; ++i) s += char(std::tolower(p[i]));
  return s;
}

// The text as a number, or 1.0 when it is none.
float GammaFromText(const std::string& text) {
  size_t a = 0, b = text.size();
  while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
  if (a == b) return 1.0f;
  float v = 1.0f;
  const auto r = std::from_chars(text.data() + a, text.data() + b, v);
  if (r.ec != std::errc() || r.ptr != text.data() + b) return 1.0f;
  return v;
}

}  // namespace

bool TRLAGraphic::CanReadStream(TStream& Stream) {
  const int64_t pos = Stream.Position();
  bool ok = false;
  if (Stream.Remaining() > HeaderSize) {
    uint8_t h[HeaderSize];
    if (Stream.Read(h, HeaderSize) == HeaderSize) {
      const std::string kind = Text(h + 580, 32);
      ok = Be16(h + 26) == 0xFFFE && (kind == "rgb" || kind == "xyz");
    }
  }
  Stream.SetPosition(pos);
  return ok;
}

bool TRLAGraphic::ReadProperties(TStream& Stream, int ImageIndex) {
  TGraphicExGraphic::ReadProperties(Stream, ImageIndex);
  uint8_t h[HeaderSize];
  Stream.ReadBuffer(h, HeaderSize);
  Info.Flags = ifBigEndian;
  colorChannels_ = h[21];
  matteChannels_ = Be16(h + 22);
  // Only one matte can be the alpha; with more, the mattes are skipped.
  const bool alpha = matteChannels_ == 1;
  Info.SampleCount = uint8_t(colorChannels_ + (alpha ? 1 : 0));
  Info.SampleBits = h[659];
  Info.PixelBits = uint8_t(Info.SampleCount * Info.SampleBits);
  const std::string kind = Text(h + 580, 32);
  if (kind == "xyz") return false;
  Info.Scheme = kind == "rgb" ? (alpha ? scRGBA : scRGB) : scNone;
  Info.Gamma = GammaFromText(std::string(reinterpret_cast<const char*>(h + 28),
                                         strnlen(reinterpret_cast<const char*>(h + 28), 16)));
  Info.Packing = ctRLE;
  const int left = Be16s(h + 8), right = Be16s(h + 10), bottom = Be16s(h + 12), top = Be16s(h + 14);
  Info.ImageWidth = right - left + 1;
  Info.ImageHeight = std::abs(bottom - top) + 1;
  Info.RowsBottomUp = bottom < top;
  return true;
}

void TRLAGraphic::LoadFromStream(TStream& Stream) {
  ReleaseImage();
  StartPosition = Stream.Position();
  if (!ReadProperties(Stream, 0)) return;
  const int width = Info.ImageWidth, height = Info.ImageHeight;
  // Three colour channels of 8 or 16 bits are what the rows below hold.
  if (width <= 0 || (colorChannels_ != 3 && Info.Scheme != scNone) ||
      (Info.SampleBits != 8 && Info.SampleBits != 16))
    RaiseGraphicError(gesInvalidImage, RLAName);
  ProgressBand = Rect(0, 0, width, 1);
  Progress(TProgressStage::psStarting, 0, false, ProgressBand, gesTransfering);

  const bool wide = Info.SampleBits > 8;
  const int samples = Info.Scheme == scNone ? 3 : Info.SampleCount;
  Converter.SetSourceSampleCount(uint8_t(samples));
  Converter.SetTargetSampleCount(uint8_t(samples));
  Converter.SetSourceSampleBits(Info.SampleBits);
  Converter.SetTargetSampleBits(8);
  Converter.SetSourceScheme(Info.Scheme);
  Converter.SetTargetScheme(Info.Scheme == scRGBA ? scBGRA : scBGR);
  Converter.SourceFlags = wide ? sfSwapBytes : 0;
  if (Info.Gamma != 1.0f) {
    Converter.SetGamma(Info.Gamma, 2.2f);
    Converter.TargetFlags |= sfGamma;
    Info.Flags |= ifGammaApplied;
  }
  SetupBitmap(Converter.PixelFormatFor(true), width, height, RLAName);

  std::vector<uint32_t> offsets(static_cast<size_t>(height));
  Stream.ReadBuffer(offsets.data(), 4 * int64_t(height));
  SwapLongs(offsets.data(), height);

  TRLADecoder decoder;
  const int64_t planeBytes = int64_t(width) * (wide ? 2 : 1);
  std::vector<uint8_t> planes(size_t(planeBytes * 4));
  std::vector<uint8_t> packed;
  uint8_t* p[4] = {planes.data(), planes.data() + planeBytes, planes.data() + 2 * planeBytes,
                   planes.data() + 3 * planeBytes};
  const bool withMatte = Info.Scheme == scRGBA;
  for (int r = 0; r < height; ++r) {
    Stream.SetPosition(StartPosition + int64_t(offsets[size_t(r)]));
    uint8_t* dest = ScanLine(Info.RowsBottomUp ? height - 1 - r : r);
    for (int c = 0; c < (withMatte ? 4 : 3); ++c) {
      uint8_t len[2];
      Stream.ReadBuffer(len, 2);
      const int n = Be16(len);
      packed.resize(size_t(n));
      Stream.ReadBuffer(packed.data(), n);
      std::memset(p[c], 0, size_t(planeBytes));
      const uint8_t* src = packed.data();
      uint8_t* dst = p[c];
      decoder.Unpack(src, dst, n, planeBytes);
    }
    if (withMatte)
      Converter.ConvertRow({p[0], p[1], p[2], p[3]}, dest, width, 255);
    else
      Converter.ConvertRow({p[0], p[1], p[2]}, dest, width, 255);
    RowProgress(r, height);
  }
  Progress(TProgressStage::psEnding, 0, false, ProgressBand, {});
}
