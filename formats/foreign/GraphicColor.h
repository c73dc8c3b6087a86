// The colour-space converter of the foreign-format readers: it turns rows of
// raw file samples (indexed, grey, RGB, BGR, CMYK, L*a*b*, YCbCr, PhotoYCC;
// 1 to 16 bits; planar or interleaved) into bitmap rows, and builds the
// palettes those readers need.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>

#include "platform/core/Exceptions.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Palette.h"

class EColorConversionError : public Exception { using Exception::Exception; };

// Colour schemes; the values are fixed.
enum TSampleScheme : uint8_t {
  scNone = 0,
  scIndexed = 1,
  scGray = 2,
  scGrayAlpha = 3,
  scRGB = 4,
  scRGBA = 5,
  scBGR = 6,
  scBGRA = 7,
  scCMY = 8,
  scCMYK = 9,
  scLab = 10,
  scYCbCr = 11,
  scPhotoYCC = 12,
};

// Sample flags, one byte. sfAlpha is kept by the converter choice itself.
using TSampleFlags = uint8_t;
constexpr TSampleFlags sfAlpha = 1 << 0;         // the scheme has an alpha sample
constexpr TSampleFlags sfGamma = 1 << 1;         // target: colour samples through GammaTable
constexpr TSampleFlags sfSwapBytes = 1 << 2;     // source: 16-bit samples stored high byte first
constexpr TSampleFlags sfLabByteRange = 1 << 3;  // source: L* stored 0..255
constexpr TSampleFlags sfLabOffset128 = 1 << 4;  // source: a*, b* stored unsigned + 128

// A * B div C in 32 bits, truncating (only 65535 of 65535 gives 255 when
// scaling to 8 bits); C = 0 gives 0.
constexpr uint16_t MulDiv16(uint32_t a, uint32_t b, uint32_t c) noexcept {
  return c == 0 ? 0 : static_cast<uint16_t>((a * b) / c);
}
constexpr uint8_t ClampByte(int v) noexcept { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }
// 16 to 8 bits.
constexpr uint8_t SampleScale(uint16_t v) noexcept { return static_cast<uint8_t>(MulDiv16(v, 255, 65535)); }
constexpr uint16_t SampleSwap(uint16_t v) noexcept { return static_cast<uint16_t>((v >> 8) | (v << 8)); }

class TColorManager {
 public:
  TColorManager();

  // Bits 1..16, counts 1..4; anything else raises EColorConversionError.
  void SetSourceSampleBits(uint8_t value);
  void SetTargetSampleBits(uint8_t value);
  void SetSourceSampleCount(uint8_t value);
  void SetTargetSampleCount(uint8_t value);
  void SetSourceScheme(TSampleScheme value);
  void SetTargetScheme(TSampleScheme value);
  // Values of 0 or below fall back to 1.0 and 2.2; rebuilds GammaTable.
  void SetGamma(float sourceGamma, float screenGamma);
  // Stores the given weights (up to three) first, then checks the factors.
  void SetLumaWeights(std::initializer_list<float> weights, uint8_t subsamplingH, uint8_t subsamplingV);

  uint8_t SourceSampleBits() const { return sourceSampleBits_; }
  uint8_t TargetSampleBits() const { return targetSampleBits_; }
  uint8_t SourceSampleCount() const { return sourceSampleCount_; }
  uint8_t TargetSampleCount() const { return targetSampleCount_; }
  TSampleScheme SourceScheme() const { return sourceScheme_; }
  TSampleScheme TargetScheme() const { return targetScheme_; }
  float SourceGamma() const { return sourceGamma_; }
  float ScreenGamma() const { return screenGamma_; }
  bool NeedsSetup() const { return needsSetup_; }
  const std::array<uint8_t, 256>& GammaTable() const { return gammaTable_; }
  const std::array<float, 3>& LumaWeights() const { return lumaWeights_; }
  uint8_t SubsamplingH() const { return subsamplingH_; }
  uint8_t SubsamplingV() const { return subsamplingV_; }
  const std::array<int, 256>& RedFromCr() const { return redFromCr_; }
  const std::array<int, 256>& BlueFromCb() const { return blueFromCb_; }
  const std::array<int, 256>& GreenFromCr() const { return greenFromCr_; }
  const std::array<int, 256>& GreenFromCb() const { return greenFromCb_; }

  // The readers write the flags directly.
  TSampleFlags SourceFlags = 0;
  TSampleFlags TargetFlags = 0;

  // The bitmap format for the target (true) or source description; empty
  // for combinations no bitmap holds (2 samples, 1 sample of 5..7 bits,
  // 4 samples below 8 bits).
  std::optional<TPixelFormat> PixelFormatFor(bool target) const;

  // Converts Count pixels. One plane: interleaved samples; several: one
  // plane per sample in scheme order. Mask bit 7 stands for the first pixel
  // of each group of eight; a clear bit skips the pixel in the target and
  // consumes nothing from the source.
  void ConvertRow(std::span<const uint8_t* const> planes, uint8_t* target, int count, uint8_t mask = 255);
  void ConvertRow(std::initializer_list<const uint8_t*> planes, uint8_t* target, int count, uint8_t mask = 255) {
    ConvertRow(std::span<const uint8_t* const>(planes.begin(), planes.size()), target, count, mask);
  }

  // Layouts: 0 interleaved 8-bit triples, 1 quadruples (fourth byte ignored),
  // 2 and 3 three 8-bit planes (red, green, blue); 4 and 5 the 16-bit
  // triples and quadruples, 6 and 7 three 16-bit planes (swapped per
  // sfSwapBytes). BGROrder applies to the interleaved layouts. Entries are
  // re-indexed to match RowIndexed when the sample bits differ.
  TPalette MakeColorPalette(std::span<const uint8_t* const> planes, int layout, int entryCount, bool bgrOrder);
  TPalette MakeColorPalette(std::initializer_list<const uint8_t*> planes, int layout, int entryCount, bool bgrOrder) {
    return MakeColorPalette(std::span<const uint8_t* const>(planes.begin(), planes.size()), layout, entryCount,
                            bgrOrder);
  }
  // A grey ramp of 2^min(target bits x count, 8) entries.
  TPalette MakeGrayPalette(bool minimumIsWhite) const;

 private:
  using TRowConverter = void (TColorManager::*)(std::span<const uint8_t* const>, uint8_t*, int, uint8_t);

  void ChooseConverter();
  void BuildChromaTables();

  void RowIndexed(std::span<const uint8_t* const> planes, uint8_t* target, int count, uint8_t mask);
  void RowIndexed16To16(std::span<const uint8_t* const> planes, uint8_t* target, int count, uint8_t mask);
  void RowIndexed16ToLow(std::span<const uint8_t* const> planes, uint8_t* target, int count, uint8_t mask);
  void RowIndexedLowTo16(std::span<const uint8_t* const> planes, uint8_t* target, int count, uint8_t mask);
  void RowGray(std::span<const uint8_t* const> planes, uint8_t* target, int count, uint8_t mask);
  void RowRGBToRGB(std::span<const uint8_t* const> planes, uint8_t* target, int count, uint8_t mask);
  void RowRGBToBGR(std::span<const uint8_t* const> planes, uint8_t* target, int count, uint8_t mask);
  void RowBGRToRGB(std::span<const uint8_t* const> planes, uint8_t* target, int count, uint8_t mask);
  void RowBGRToBGR(std::span<const uint8_t* const> planes, uint8_t* target, int count, uint8_t mask);
  void RowCMYKToRGB(std::span<const uint8_t* const> planes, uint8_t* target, int count, uint8_t mask);
  void RowCMYKToBGR(std::span<const uint8_t* const> planes, uint8_t* target, int count, uint8_t mask);
  void RowLabToRGB(std::span<const uint8_t* const> planes, uint8_t* target, int count, uint8_t mask);
  void RowLabToBGR(std::span<const uint8_t* const> planes, uint8_t* target, int count, uint8_t mask);
  void RowYCbCrToRGB(std::span<const uint8_t* const> planes, uint8_t* target, int count, uint8_t mask);
  void RowYCbCrToBGR(std::span<const uint8_t* const> planes, uint8_t* target, int count, uint8_t mask);
  void RowPhotoYCCToRGB(std::span<const uint8_t* const> planes, uint8_t* target, int count, uint8_t mask);
  void RowPhotoYCCToBGR(std::span<const uint8_t* const> planes, uint8_t* target, int count, uint8_t mask);

  template <bool Swap>
  void ColorRows(std::span<const uint8_t* const> planes, uint8_t* target, int count, uint8_t mask, int kind);
  template <bool Wide, bool Swap, bool Gamma>
  void RgbRows(std::span<const uint8_t* const> planes, uint8_t* target, int count, uint8_t mask, bool exchange);

  bool needsSetup_ = true;
  uint8_t sourceSampleBits_ = 8;
  uint8_t targetSampleBits_ = 8;
  uint8_t sourceSampleCount_ = 3;
  uint8_t targetSampleCount_ = 3;
  float sourceGamma_ = 1.0f;
  float screenGamma_ = 2.2f;
  std::array<uint8_t, 256> gammaTable_{};
  std::array<float, 3> lumaWeights_{0.299f, 0.587f, 0.114f};
  uint8_t subsamplingH_ = 1;
  uint8_t subsamplingV_ = 1;
  std::array<int, 256> redFromCr_{};
  std::array<int, 256> blueFromCb_{};
  std::array<int, 256> greenFromCr_{};
  std::array<int, 256> greenFromCb_{};
  TSampleScheme sourceScheme_ = scRGB;
  TSampleScheme targetScheme_ = scBGR;
  TRowConverter rowConverter_ = nullptr;
};
