// Row converters of the colour-space converter. The converter is chosen once
// per configuration; the per-sample steps (swap, scale, gamma) are template
// parameters so that the pixel loops carry no per-sample branches.
#include "formats/foreign/GraphicColor.h"

#include <cmath>
#include <cstring>

#include "platform/core/Numbers.h"

namespace {

const char* const BitsText = "Color depth is invalid. Bits per sample must be 1, 2, 4, 8 or 16.";
const char* const CountText = "Sample count per pixel does not correspond to the given color scheme.";
const char* const SubsamplingText = "Subsampling value is invalid. Allowed are 1, 2 and 4.";
const char* const VerticalText = "Vertical subsampling value must be <= horizontal subsampling value.";
const char* const IndexedText = "Conversion between indexed and non-indexed pixel formats is not supported.";
const char* const NoMethodText = "Color conversion failed. Could not find a proper method.";

bool HasAlpha(TSampleScheme s) { return s == scGrayAlpha || s == scRGBA || s == scBGRA; }
bool IsRgbTarget(TSampleScheme s) { return s == scRGB || s == scRGBA; }
bool IsBgrTarget(TSampleScheme s) { return s == scBGR || s == scBGRA; }

// Copying through memcpy allows odd addresses, which a cast pointer would not. The value is in
// machine order, so files of the other order need SampleSwap afterwards.
inline uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void Store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// The mask repeats every eight pixels, the highest bit standing for the leftmost. With 0x88 pixels
// 0, 4, 8, 12 and so on are selected; 255 selects all of them at once.
inline bool Selected(uint8_t mask, int i) { return mask == 255 || (mask & (0x80 >> (i & 7))) != 0; }

// Reads packed samples of 1..8 bits: pixel i lies in byte i div (8 div bits),
// most significant bits first.
inline unsigned ReadPacked(const uint8_t* row, int64_t i, int bits) {
  if (bits == 8) return row[i];
  const int perByte = 8 / bits;
  // With 2 bits, pixel 5 lies in byte 1 at position 1, so the shift is 8 - 2 * 2 = 4.
  const int shift = 8 - bits * (int(i % perByte) + 1);
  return (row[i / perByte] >> shift) & ((1u << bits) - 1);
}
inline void WritePacked(uint8_t* row, int64_t i, int bits, unsigned v) {
  if (bits == 8) {
    row[i] = static_cast<uint8_t>(v);
    return;
  }
  const int perByte = 8 / bits;
  const int shift = 8 - bits * (int(i % perByte) + 1);
  // Only the pixel's own bits are replaced. Its neighbours in the byte may come from an earlier
  // masked pass and must survive.
  const unsigned m = ((1u << bits) - 1) << shift;
  uint8_t& b = row[i / perByte];
  b = static_cast<uint8_t>((b & ~m) | ((v << shift) & m));
}

// Source sample cursors: one pointer per sample slot, all stepping by the
// same amount (the sample size for planes, the pixel size when interleaved).
struct TCursor {
  const uint8_t* p[4] = {nullptr, nullptr, nullptr, nullptr};
  int step = 0;
  int slots = 0;
  // More than one plane means planar data, with at most four planes used. A single plane is taken
  // as interleaved: for 16-bit RGB the slots start at bytes 0, 2 and 4 and step by 6.
  // samplesPerPixel must not exceed 4, the size of p.
  void Setup(std::span<const uint8_t* const> planes, int sampleBytes, int samplesPerPixel) {
    if (planes.size() > 1) {
      slots = static_cast<int>(planes.size() < 4 ? planes.size() : 4);
      for (int k = 0; k < slots; ++k) p[k] = planes[k];
      step = sampleBytes;
    } else {
      slots = samplesPerPixel;
      for (int k = 0; k < slots; ++k) p[k] = planes.empty() ? nullptr : planes[0] + k * sampleBytes;
      step = sampleBytes * samplesPerPixel;
    }
  }
  // Called only for pixels that are written, because a masked source row holds just the selected
  // pixels, one after another.
  void Advance() {
    for (int k = 0; k < slots; ++k) p[k] += step;
  }
};

}  // namespace

TColorManager::TColorManager() { SetGamma(1.0f, 2.2f); }

// A value out of range throws before anything changes. A new value only marks the setup as stale;
// the converter is chosen by the next ConvertRow, so several settings can be changed in a row and
// pass through inconsistent states.
void TColorManager::SetSourceSampleBits(uint8_t value) {
  if (value == 0 || value > 16) throw EColorConversionError(BitsText);
  if (value != sourceSampleBits_) {
    sourceSampleBits_ = value;
    needsSetup_ = true;
  }
}

void TColorManager::SetTargetSampleBits(uint8_t value) {
  if (value == 0 || value > 16) throw EColorConversionError(BitsText);
  if (value != targetSampleBits_) {
    targetSampleBits_ = value;
    needsSetup_ = true;
  }
}

void TColorManager::SetSourceSampleCount(uint8_t value) {
  if (value == 0 || value > 4) throw EColorConversionError(CountText);
  if (value != sourceSampleCount_) {
    sourceSampleCount_ = value;
    needsSetup_ = true;
  }
}

void TColorManager::SetTargetSampleCount(uint8_t value) {
  if (value == 0 || value > 4) throw EColorConversionError(CountText);
  if (value != targetSampleCount_) {
    targetSampleCount_ = value;
    needsSetup_ = true;
  }
}

void TColorManager::SetSourceScheme(TSampleScheme value) {
  if (value != sourceScheme_) {
    sourceScheme_ = value;
    needsSetup_ = true;
  }
}

void TColorManager::SetTargetScheme(TSampleScheme value) {
  if (value != targetScheme_) {
    targetScheme_ = value;
    needsSetup_ = true;
  }
}

// Fills the lookup table for the depths in force at the time of the call, and the depth setters do
// not refill it. Set the depths first, then the gamma.
void TColorManager::SetGamma(float sourceGamma, float screenGamma) {
  // Written as a negated comparison so that NaN falls back to the default too, along with zero and
  // negative values.
  if (!(sourceGamma > 0)) sourceGamma = 1.0f;
  if (!(screenGamma > 0)) screenGamma = 2.2f;
  sourceGamma_ = sourceGamma;
  screenGamma_ = screenGamma;
  // The table has 256 entries; a bound of 2^16 - 1 (small sources with
  // 16-bit targets) would run past it.
  int c = sourceSampleBits_ >= 8 ? 255 : (1 << targetSampleBits_) - 1;
  if (c > 255) c = 255;
  const int m = targetSampleBits_ >= 8 ? 255 : (1 << targetSampleBits_) - 1;
  // The defaults 1.0 and 2.2 give an exponent of about 0.4545. With both depths at 8 bits, entry
  // 128 becomes (128 / 255) ^ 0.4545 * 255, or 186.
  const double exponent = 1.0 / (double(sourceGamma_) * double(screenGamma_));
  for (int i = 0; i <= c; ++i)
    gammaTable_[i] = static_cast<uint8_t>(ClampByte(int(Round(std::pow(double(i) / c, exponent) * m))));
}

// Weights are given in the order red, green, blue; any beyond the third are ignored, and missing
// ones keep their earlier value. Set them before the converter is chosen, because that is when the
// chroma tables are built from them.
void TColorManager::SetLumaWeights(std::initializer_list<float> weights, uint8_t subsamplingH,
                                   uint8_t subsamplingV) {
  int k = 0;
  for (float w : weights) {
    if (k == 3) break;
    lumaWeights_[k++] = w;
  }
  auto valid = [](uint8_t v) { return v == 1 || v == 2 || v == 4; };
  if (!valid(subsamplingH) || !valid(subsamplingV)) throw EColorConversionError(SubsamplingText);
  if (subsamplingV > subsamplingH) throw EColorConversionError(VerticalText);
  subsamplingH_ = subsamplingH;
  subsamplingV_ = subsamplingV;
}

// Gives the bitmap format that can hold one side of the conversion, or no value when none fits, as
// for two samples per pixel or a single sample of 5 to 7 bits. The schemes are not consulted.
std::optional<TPixelFormat> TColorManager::PixelFormatFor(bool target) const {
  const int count = target ? targetSampleCount_ : sourceSampleCount_;
  const int bits = target ? targetSampleBits_ : sourceSampleBits_;
  if (count == 1) {
    if (bits == 1) return TPixelFormat::pf1bit;
    if (bits >= 2 && bits <= 4) return TPixelFormat::pf4bit;
    if (bits >= 8) return TPixelFormat::pf8bit;
  } else if (count == 3) {
    return bits <= 5 ? TPixelFormat::pf15bit : TPixelFormat::pf24bit;
  } else if (count == 4 && bits >= 8) {
    return TPixelFormat::pf32bit;
  }
  return std::nullopt;
}

void TColorManager::BuildChromaTables() {
  // Single precision, as the tables have always been built.
  const float wr = lumaWeights_[0], wg = lumaWeights_[1], wb = lumaWeights_[2];
  // The factors follow from solving the luma sum for each colour. Weights 0.299, 0.587 and 0.114
  // give kr = 1.402, kb = 1.772, gr = 0.714 and gb = 0.344. A zero green weight would divide by
  // zero, so green then gets no chroma part.
  const float kr = 2.0f - 2.0f * wr;
  const float kb = 2.0f - 2.0f * wb;
  const float gr = wg != 0 ? wr * kr / wg : 0.0f;
  const float gb = wg != 0 ? wb * kb / wg : 0.0f;
  const bool ycbcr = sourceScheme_ == scYCbCr;
  for (int i = 0; i < 256; ++i) {
    // The subtracted value is the neutral point, at which chroma adds nothing: 128 for both in
    // YCbCr, 137 and 156 in PhotoYCC. With kr = 1.402, a YCbCr Cr of 255 adds 178 to red.
    const float dCr = float(i - (ycbcr ? 128 : 137));
    const float dCb = float(i - (ycbcr ? 128 : 156));
    redFromCr_[i] = int(Round(kr * dCr));
    blueFromCb_[i] = int(Round(kb * dCb));
    greenFromCr_[i] = -int(Round(gr * dCr));
    greenFromCb_[i] = -int(Round(gb * dCb));
  }
}

// Picks one row method from the schemes and depths. An unsupported pair leaves the pointer null,
// which ConvertRow reports. A mix of single-sample and colour schemes throws here, before
// needsSetup_ is cleared, so the next ConvertRow tries again.
void TColorManager::ChooseConverter() {
  rowConverter_ = nullptr;
  const bool singleSource = sourceScheme_ == scIndexed || sourceScheme_ == scGray || sourceScheme_ == scGrayAlpha;
  // Grey with alpha is a source only; as a target it is not in this list and falls under the
  // mismatch check.
  const bool singleTarget = targetScheme_ == scIndexed || targetScheme_ == scGray;
  if (singleSource != singleTarget) throw EColorConversionError(IndexedText);
  // The alpha flags are derived from the schemes, overwriting what a caller put there. The row
  // methods rely on them for the pixel step, so they must match the data.
  SourceFlags = HasAlpha(sourceScheme_) ? (SourceFlags | sfAlpha) : (SourceFlags & ~sfAlpha);
  TargetFlags = HasAlpha(targetScheme_) ? (TargetFlags | sfAlpha) : (TargetFlags & ~sfAlpha);

  const int sb = sourceSampleBits_, tb = targetSampleBits_;
  const bool rgbT = IsRgbTarget(targetScheme_), bgrT = IsBgrTarget(targetScheme_);
  // The colour converters write 8-bit samples (16-bit targets get them
  // too); a target below 8 bits would be a packed row they cannot fill.
  const bool colorTargetOk = tb >= 8;
  switch (sourceScheme_) {
    case scIndexed:
      // Order matters: the pair of 16-bit depths is tested first, and the later branches then know
      // that only one side is 16 bits. Depths from 9 to 15 find no method.
      if (sb == 16 && tb == 16) rowConverter_ = &TColorManager::RowIndexed16To16;
      else if (sb == 16) rowConverter_ = tb <= 8 ? &TColorManager::RowIndexed16ToLow : nullptr;
      else if (tb == 16) rowConverter_ = sb <= 8 ? &TColorManager::RowIndexedLowTo16 : nullptr;
      else if (sb <= 8 && tb <= 8) rowConverter_ = &TColorManager::RowIndexed;
      break;
    case scGray:
      // Up to 8 bits grey is handled as packed indices with scaled values. RowGray reads whole
      // bytes, so both sides must have at least 8 bits once one of them has 16.
      if (sb != 16 && tb != 16) {
        if (sb <= 8 && tb <= 8) rowConverter_ = &TColorManager::RowIndexed;
      } else if (sb >= 8 && tb >= 8) {
        rowConverter_ = &TColorManager::RowGray;
      }
      break;
    case scGrayAlpha:
      if ((sb == 8 || sb == 16) && (tb == 8 || tb == 16)) rowConverter_ = &TColorManager::RowGray;
      break;
    case scRGB:
    case scRGBA:
      // At most one of the two target tests holds. When neither does, as for a CMYK target, the
      // pointer stays null.
      if (colorTargetOk && rgbT) rowConverter_ = &TColorManager::RowRGBToRGB;
      if (colorTargetOk && bgrT) rowConverter_ = &TColorManager::RowRGBToBGR;
      break;
    case scBGR:
    case scBGRA:
      if (colorTargetOk && rgbT) rowConverter_ = &TColorManager::RowBGRToRGB;
      if (colorTargetOk && bgrT) rowConverter_ = &TColorManager::RowBGRToBGR;
      break;
    case scCMYK:
      if (colorTargetOk && rgbT) rowConverter_ = &TColorManager::RowCMYKToRGB;
      if (colorTargetOk && bgrT) rowConverter_ = &TColorManager::RowCMYKToBGR;
      break;
    case scLab:
      if (colorTargetOk && rgbT) rowConverter_ = &TColorManager::RowLabToRGB;
      if (colorTargetOk && bgrT) rowConverter_ = &TColorManager::RowLabToBGR;
      break;
    case scYCbCr:
      // The tables depend on sourceScheme_ and the luma weights, so they are built again whenever
      // the converter is chosen.
      BuildChromaTables();
      if (colorTargetOk && rgbT) rowConverter_ = &TColorManager::RowYCbCrToRGB;
      if (colorTargetOk && bgrT) rowConverter_ = &TColorManager::RowYCbCrToBGR;
      break;
    case scPhotoYCC:
      BuildChromaTables();
      if (colorTargetOk && rgbT) rowConverter_ = &TColorManager::RowPhotoYCCToRGB;
      if (colorTargetOk && bgrT) rowConverter_ = &TColorManager::RowPhotoYCCToBGR;
      break;
    default:
      break;
  }
  needsSetup_ = false;
}

void TColorManager::ConvertRow(std::span<const uint8_t* const> planes, uint8_t* target, int count, uint8_t mask) {
  // The configuration is checked before the arguments, so a wrong setup throws even for an empty
  // row.
  if (needsSetup_) ChooseConverter();
  if (rowConverter_ == nullptr) throw EColorConversionError(NoMethodText);
  if (count <= 0 || planes.empty() || target == nullptr) return;
  (this->*rowConverter_)(planes, target, count, mask);
}

// ---------------------------------------------------------------- single samples

void TColorManager::RowIndexed(std::span<const uint8_t* const> planes, uint8_t* target, int count, uint8_t mask) {
  const int sb = sourceSampleBits_, tb = targetSampleBits_;
  const uint8_t* src = planes[0];
  // Equal depths without a mask need no scaling, and the row is copied in whole bytes: 10 pixels
  // of 4 bits make (40 + 7) / 8 = 5 bytes.
  if (sb == tb && mask == 255) {
    std::memcpy(target, src, (int64_t(count) * sb + 7) / 8);
    return;
  }
  const unsigned smax = (1u << sb) - 1, tmax = (1u << tb) - 1;
  // s counts source pixels and i target pixels. They part as soon as the mask skips one: with
  // 0x88, source pixels 0, 1 and 2 go to target pixels 0, 4 and 8.
  int64_t s = 0;
  for (int i = 0; i < count; ++i) {
    if (!Selected(mask, i)) continue;
    const unsigned v = ReadPacked(src, s++, sb);
    // Values are scaled to the target's range, not just copied: 5 of 15 in 4 bits becomes 85 of
    // 255 in 8 bits.
    WritePacked(target, i, tb, MulDiv16(v, tmax, smax));
  }
}

void TColorManager::RowIndexed16ToLow(std::span<const uint8_t* const> planes, uint8_t* target, int count,
                                      uint8_t mask) {
  const uint8_t* src = planes[0];
  const bool swap = SourceFlags & sfSwapBytes;
  const unsigned tmax = (1u << targetSampleBits_) - 1;
  for (int i = 0; i < count; ++i) {
    if (!Selected(mask, i)) continue;
    uint16_t v = Load16(src);
    src += 2;
    // The swap has to come before scaling, which works on the sample's numeric value.
    if (swap) v = SampleSwap(v);
    WritePacked(target, i, targetSampleBits_, MulDiv16(v, tmax, 65535));
  }
}

void TColorManager::RowIndexed16To16(std::span<const uint8_t* const> planes, uint8_t* target, int count,
                                     uint8_t mask) {
  const uint8_t* src = planes[0];
  const bool swap = SourceFlags & sfSwapBytes;
  for (int i = 0; i < count; ++i) {
    if (!Selected(mask, i)) continue;
    uint16_t v = Load16(src);
    src += 2;
    // The target address comes from i, not from a running pointer, so skipped pixels keep their
    // place and their old contents.
    Store16(target + 2 * int64_t(i), swap ? SampleSwap(v) : v);
  }
}

void TColorManager::RowIndexedLowTo16(std::span<const uint8_t* const> planes, uint8_t* target, int count,
                                      uint8_t mask) {
  const uint8_t* src = planes[0];
  const unsigned smax = (1u << sourceSampleBits_) - 1;
  int64_t s = 0;
  for (int i = 0; i < count; ++i) {
    if (!Selected(mask, i)) continue;
    const unsigned v = ReadPacked(src, s++, sourceSampleBits_);
    // The full source range maps to the full 16-bit range: with 4 bits, 15 becomes 65535 and 5
    // becomes 21845.
    Store16(target + 2 * int64_t(i), MulDiv16(v, 65535, smax));
  }
}

void TColorManager::RowGray(std::span<const uint8_t* const> planes, uint8_t* target, int count, uint8_t mask) {
  const bool wide = sourceSampleBits_ > 8;
  const bool swap = SourceFlags & sfSwapBytes;
  // An alpha sample after the grey one is stepped over and dropped: 16-bit grey with alpha moves 4
  // bytes per pixel, of which the first 2 are read.
  const int step = (wide ? 2 : 1) * ((SourceFlags & sfAlpha) ? 2 : 1);
  const bool wideTarget = targetSampleBits_ > 8;
  const uint8_t* src = planes[0];
  for (int i = 0; i < count; ++i) {
    if (!Selected(mask, i)) continue;
    uint16_t v;
    if (wide) {
      v = Load16(src);
      if (swap) v = SampleSwap(v);
    } else {
      v = src[0];
    }
    src += step;
    // Widening multiplies by 257, which repeats the byte in both halves: 0x12 becomes 0x1212 and
    // 255 becomes 65535, so white stays white.
    if (wideTarget)
      Store16(target + 2 * int64_t(i), wide ? v : uint16_t(v * 257));
    else
      target[i] = wide ? SampleScale(v) : uint8_t(v);
  }
}

// ---------------------------------------------------------------- RGB and BGR

template <bool Wide, bool Swap, bool Gamma>
void TColorManager::RgbRows(std::span<const uint8_t* const> planes, uint8_t* target, int count, uint8_t mask,
                            bool exchange) {
  const bool srcAlpha = SourceFlags & sfAlpha;
  const bool tgtAlpha = TargetFlags & sfAlpha;
  TCursor c;
  c.Setup(planes, Wide ? 2 : 1, srcAlpha ? 4 : 3);
  // Alpha is copied only when both sides have it and the source has a fourth slot. Otherwise a
  // target alpha byte is left as the caller filled it.
  const bool carryAlpha = srcAlpha && tgtAlpha && c.slots >= 4;
  const int tstep = tgtAlpha ? 4 : 3;
  const uint8_t* gamma = gammaTable_.data();
  auto sample = [&](const uint8_t* p) -> uint8_t {
    uint8_t v;
    if constexpr (Wide) {
      uint16_t w = Load16(p);
      if constexpr (Swap) w = SampleSwap(w);
      v = SampleScale(w);
    } else {
      v = *p;
    }
    // The table has 256 entries, so gamma comes after the reduction to 8 bits.
    if constexpr (Gamma) v = gamma[v];
    return v;
  };
  // exchange swaps the first and third target bytes; the source slots are read in their stored
  // order either way.
  const int first = exchange ? 2 : 0, last = exchange ? 0 : 2;
  // The target steps over every pixel, selected or not, while the source advances only at the end
  // of a selected one.
  for (int i = 0; i < count; ++i, target += tstep) {
    if (!Selected(mask, i)) continue;
    target[first] = sample(c.p[0]);
    target[1] = sample(c.p[1]);
    target[last] = sample(c.p[2]);
    if (carryAlpha) {
      // Alpha gets the same swap and reduction as the colours but no gamma, since it is coverage
      // and not brightness.
      if constexpr (Wide) {
        uint16_t w = Load16(c.p[3]);
        if constexpr (Swap) w = SampleSwap(w);
        target[3] = SampleScale(w);
      } else {
        target[3] = *c.p[3];
      }
    }
    c.Advance();
  }
}

namespace {
using TRgbFn = void (TColorManager::*)(std::span<const uint8_t* const>, uint8_t*, int, uint8_t, bool);
}

// Turns the run-time depth, swap and gamma settings into one of six instances of RgbRows, once per
// row. 8-bit samples have no byte order, so the swap flag is ignored for them. It expects the row
// method's parameter names where it is expanded.
#define BRW_RGB_DISPATCH(exchange)                                                             \
  do {                                                                                         \
    const bool wide = sourceSampleBits_ > 8;                                                   \
    const bool swap = (SourceFlags & sfSwapBytes) != 0;                                        \
    const bool gamma = (TargetFlags & sfGamma) != 0;                                           \
    if (!wide) {                                                                               \
      if (gamma) RgbRows<false, false, true>(planes, target, count, mask, exchange);           \
      else RgbRows<false, false, false>(planes, target, count, mask, exchange);                \
    } else if (swap) {                                                                         \
      if (gamma) RgbRows<true, true, true>(planes, target, count, mask, exchange);             \
      else RgbRows<true, true, false>(planes, target, count, mask, exchange);                  \
    } else {                                                                                   \
      if (gamma) RgbRows<true, false, true>(planes, target, count, mask, exchange);            \
      else RgbRows<true, false, false>(planes, target, count, mask, exchange);                 \
    }                                                                                          \
  } while (0)

// The four methods below differ only in exchange: false when source and target share an order,
// true when red and blue change places.
void TColorManager::RowRGBToRGB(std::span<const uint8_t* const> planes, uint8_t* target, int count, uint8_t mask) {
  BRW_RGB_DISPATCH(false);
}
void TColorManager::RowRGBToBGR(std::span<const uint8_t* const> planes, uint8_t* target, int count, uint8_t mask) {
  BRW_RGB_DISPATCH(true);
}
void TColorManager::RowBGRToRGB(std::span<const uint8_t* const> planes, uint8_t* target, int count, uint8_t mask) {
  BRW_RGB_DISPATCH(true);
}
void TColorManager::RowBGRToBGR(std::span<const uint8_t* const> planes, uint8_t* target, int count, uint8_t mask) {
  BRW_RGB_DISPATCH(false);
}
#undef BRW_RGB_DISPATCH

// ---------------------------------------------------------------- CMYK, Lab, YCbCr

namespace {
enum TColorKind { ckCMYK, ckLab, ckYCbCr };
}

// The three colour families share one frame: read the samples (16-bit ones
// in machine order after the optional swap), compute red, green and blue,
// write them in the target's order. Their alpha is never carried.
template <bool Swap>
void TColorManager::ColorRows(std::span<const uint8_t* const> planes, uint8_t* target, int count, uint8_t mask,
                              int kind) {
  const bool wide = sourceSampleBits_ > 8;
  const bool srcAlpha = SourceFlags & sfAlpha;
  // CMYK has four colour samples by itself. For Lab and YCbCr a fourth sample counts only as
  // alpha: the cursor steps over it and nothing reads it.
  const int perPixel = (kind == ckCMYK || srcAlpha) ? 4 : 3;
  TCursor c;
  c.Setup(planes, wide ? 2 : 1, perPixel);
  // Too few planes would leave null pointers in the cursor; the row is then left untouched.
  if (c.slots < (kind == ckCMYK ? 4 : 3)) return;
  const bool rgbOrder = IsRgbTarget(targetScheme_);
  const int tstep = (TargetFlags & sfAlpha) ? 4 : 3;
  const bool byteRange = SourceFlags & sfLabByteRange;
  const bool offset128 = SourceFlags & sfLabOffset128;
  auto raw = [&](const uint8_t* p) -> unsigned {
    if (!wide) return *p;
    uint16_t w = Load16(p);
    if constexpr (Swap) w = SampleSwap(w);
    return w;
  };
  for (int i = 0; i < count; ++i, target += tstep) {
    if (!Selected(mask, i)) continue;
    int r, g, b;
    if (kind == ckCMYK) {
      const unsigned k = raw(c.p[3]);
      auto one = [&](unsigned x) -> int {
        // This is (255 - x) * (255 - k) / 255 multiplied out. For x = 51 and k = 100 it gives 20 -
        // 51 - 100 + 255 = 124.
        if (!wide) return ClampByte(int(MulDiv16(x, k, 255)) - int(x) - int(k) + 255);
        const unsigned e = MulDiv16(x, k, 65535);
        // x + k - e is the combined ink of colour and black, within 0..65535. It is scaled to 8
        // bits and then inverted, so full ink gives 0.
        return ClampByte(255 - int(MulDiv16((x + k - e) & 0xFFFF, 255, 65535)));
      };
      r = one(raw(c.p[0]));
      g = one(raw(c.p[1]));
      b = one(raw(c.p[2]));
    } else if (kind == ckLab) {
      // 16-bit samples are reduced to 8 bits first; the formula is defined
      // on byte values.
      unsigned s0 = raw(c.p[0]), s1 = raw(c.p[1]), s2 = raw(c.p[2]);
      if (wide) {
        s0 = SampleScale(uint16_t(s0));
        s1 = SampleScale(uint16_t(s1));
        s2 = SampleScale(uint16_t(s2));
      }
      long double L = s0;
      // Brings a lightness stored as 0..255 to the 0..100 that the formula expects: 255 / 2.55 =
      // 100.
      if (byteRange) L /= 2.55L;
      // The a and b samples are signed. With the offset flag byte 128 means 0; without it the byte
      // is two's complement, so 255 means -1.
      const long double a = offset128 ? (long double)(int(s1) - 128) : (long double)int8_t(uint8_t(s1));
      const long double bb = offset128 ? (long double)(int(s2) - 128) : (long double)int8_t(uint8_t(s2));
      long double X, Y, Z;
      // Dark colours use the linear part of the Lab curve. Both branches give Y of about 0.008856
      // at the limit, so there is no step between them.
      if (L < 7.9996L) {
        Y = L / 903.3L;
        X = Y + a / 3893.5L;
        Z = Y - bb / 1557.4L;
      } else {
        const long double f = (L + 16) / 116;
        const long double fx = f + a / 500, fz = f - bb / 200;
        X = fx * fx * fx;
        Y = f * f * f;
        Z = fz * fz * fz;
      }
      // Strong colours can land well outside 0..1. The value is limited to the integer range
      // before the cast, which would be undefined beyond it, and then to a byte.
      auto out = [](long double v) { return ClampByte(int(ClampToInt32(Round(v * 255)))); };
      // Each row of factors sums to about 1, so neutral colours stay neutral: L = 100 with a = b =
      // 0 makes X, Y and Z all 1 and every output 255.
      b = out(0.099L * X - 0.198L * Y + 1.099L * Z);
      g = out(-0.952L * X + 1.893L * Y + 0.059L * Z);
      r = out(2.998L * X - 1.458L * Y - 0.541L * Z);
    } else {
      unsigned y = raw(c.p[0]), cb = raw(c.p[1]), cr = raw(c.p[2]);
      // The chroma tables have 256 entries, so 16-bit samples must be reduced before they serve as
      // indices.
      if (wide) {
        y = SampleScale(uint16_t(y));
        cb = SampleScale(uint16_t(cb));
        cr = SampleScale(uint16_t(cr));
      }
      b = ClampByte(int(y) + blueFromCb_[cb]);
      g = ClampByte(int(y) + greenFromCb_[cb] + greenFromCr_[cr]);
      // With the 0.299, 0.587, 0.114 weights, y = 100, cb = 128 and cr = 228 give red 100 + 140 =
      // 240, green 100 - 71 = 29 and blue 100.
      r = ClampByte(int(y) + redFromCr_[cr]);
    }
    // The order comes from the target scheme, which is why the RGB and BGR methods below can make
    // the same call. A fourth target byte is stepped over and not written.
    if (rgbOrder) {
      target[0] = uint8_t(r);
      target[1] = uint8_t(g);
      target[2] = uint8_t(b);
    } else {
      target[0] = uint8_t(b);
      target[1] = uint8_t(g);
      target[2] = uint8_t(r);
    }
    c.Advance();
  }
}

// Only the byte swap is a template choice here; depth and kind stay run-time tests within the row.
#define BRW_COLOR_DISPATCH(kind)                                            \
  do {                                                                      \
    if (SourceFlags & sfSwapBytes) ColorRows<true>(planes, target, count, mask, kind); \
    else ColorRows<false>(planes, target, count, mask, kind);               \
  } while (0)

void TColorManager::RowCMYKToRGB(std::span<const uint8_t* const> planes, uint8_t* target, int count, uint8_t mask) {
  BRW_COLOR_DISPATCH(ckCMYK);
}
void TColorManager::RowCMYKToBGR(std::span<const uint8_t* const> planes, uint8_t* target, int count, uint8_t mask) {
  BRW_COLOR_DISPATCH(ckCMYK);
}
void TColorManager::RowLabToRGB(std::span<const uint8_t* const> planes, uint8_t* target, int count, uint8_t mask) {
  BRW_COLOR_DISPATCH(ckLab);
}
void TColorManager::RowLabToBGR(std::span<const uint8_t* const> planes, uint8_t* target, int count, uint8_t mask) {
  BRW_COLOR_DISPATCH(ckLab);
}
void TColorManager::RowYCbCrToRGB(std::span<const uint8_t* const> planes, uint8_t* target, int count, uint8_t mask) {
  BRW_COLOR_DISPATCH(ckYCbCr);
}
void TColorManager::RowYCbCrToBGR(std::span<const uint8_t* const> planes, uint8_t* target, int count, uint8_t mask) {
  BRW_COLOR_DISPATCH(ckYCbCr);
}
// PhotoYCC runs through the YCbCr code. What sets it apart is the neutral points that
// BuildChromaTables has already put into the tables.
void TColorManager::RowPhotoYCCToRGB(std::span<const uint8_t* const> planes, uint8_t* target, int count,
                                     uint8_t mask) {
  BRW_COLOR_DISPATCH(ckYCbCr);
}
void TColorManager::RowPhotoYCCToBGR(std::span<const uint8_t* const> planes, uint8_t* target, int count,
                                     uint8_t mask) {
  BRW_COLOR_DISPATCH(ckYCbCr);
}
#undef BRW_COLOR_DISPATCH

// ---------------------------------------------------------------- palettes

TPalette TColorManager::MakeColorPalette(std::span<const uint8_t* const> planes, int layout, int entryCount,
                                         bool bgrOrder) {
  // A palette for 8-bit indices has at most 256 entries. A negative count becomes an empty
  // palette.
  if (entryCount > 256) entryCount = 256;
  if (entryCount < 0) entryCount = 0;
  std::vector<TRGBQuad> e(entryCount);
  const bool gamma = TargetFlags & sfGamma;
  const bool swap = SourceFlags & sfSwapBytes;
  auto g8 = [&](uint8_t v) { return gamma ? gammaTable_[v] : v; };
  auto g16 = [&](const uint8_t* p) {
    uint16_t w = Load16(p);
    if (swap) w = SampleSwap(w);
    return g8(SampleScale(w));
  };
  // Without source data the entries keep their initial value, and the resampling below still runs.
  if (!planes.empty() && planes[0] != nullptr) {
    for (int k = 0; k < entryCount; ++k) {
      uint8_t r = 0, g = 0, b = 0;
      // Layouts 0 and 1 are interleaved bytes with 3 or 4 per entry, 2 and 3 are separate byte
      // runs, 4 and 5 are interleaved 16-bit samples with 3 or 4 per entry, and the rest are
      // 16-bit planes. bgrOrder matters only to the interleaved ones.
      switch (layout) {
        case 0:
        case 1: {
          const uint8_t* p = planes[0] + int64_t(k) * (layout == 0 ? 3 : 4);
          r = g8(p[bgrOrder ? 2 : 0]);
          g = g8(p[1]);
          b = g8(p[bgrOrder ? 0 : 2]);
          break;
        }
        case 2:
        case 3:
          if (planes.size() >= 3) {
            r = g8(planes[0][k]);
            g = g8(planes[1][k]);
            b = g8(planes[2][k]);
          } else {
            r = g8(planes[0][k]);
            // In a single plane the three runs follow each other: with 16 entries, greens start at
            // byte 16 and blues at byte 32.
            g = g8(planes[0][entryCount + k]);
            b = g8(planes[0][2 * entryCount + k]);
          }
          break;
        case 4:
        case 5: {
          const uint8_t* p = planes[0] + int64_t(k) * (layout == 4 ? 6 : 8);
          r = g16(p + (bgrOrder ? 4 : 0));
          g = g16(p + 2);
          b = g16(p + (bgrOrder ? 0 : 4));
          break;
        }
        default:
          // 16-bit runs are read only from three separate planes; with fewer, the entries come out
          // black.
          if (planes.size() >= 3) {
            r = g16(planes[0] + 2 * k);
            g = g16(planes[1] + 2 * k);
            b = g16(planes[2] + 2 * k);
          }
          break;
      }
      e[k] = RGBQuad(r, g, b);
    }
  }
  const int sb = sourceSampleBits_, tb = targetSampleBits_;
  // The row converters scale index values when the depths differ, so the palette is resampled to
  // match. From 8 to 4 bits entry 1 takes source entry 17 and entry 15 takes 255; from 4 to 8 bits
  // entry 17 takes source entry 1.
  if (tb <= 8 && sb <= 8 && tb != sb) {
    const unsigned es = (1u << sb) - 1, n = (1u << tb) - 1;
    std::vector<TRGBQuad> r(n + 1);
    for (unsigned k = 0; k <= n; ++k) {
      const unsigned from = MulDiv16(k, es, n);
      // A source palette may be shorter than its depth allows; positions beyond its end get a
      // default entry.
      r[k] = from < e.size() ? e[from] : TRGBQuad{};
    }
    e = std::move(r);
  }
  return TPalette(std::move(e));
}

TPalette TColorManager::MakeGrayPalette(bool minimumIsWhite) const {
  int bits = targetSampleBits_ * targetSampleCount_;
  if (bits > 8) bits = 8;
  const int entries = 1 << bits;
  // Spreads the greys over 0..255: the step is 255 for 1 bit, 85 for 2, 17 for 4 and 1 for 8. The
  // setters refuse zero bits and counts, so there are at least two entries and the divisor is not
  // zero.
  const int step = 255 / (entries - 1);
  const bool gamma = TargetFlags & sfGamma;
  std::vector<TRGBQuad> e(entries);
  for (int k = 0; k < entries; ++k) {
    const int v = gamma ? gammaTable_[k * step] : k * step;
    // For sources whose lowest value means white the ramp is stored backwards, so index 0 gets the
    // brightest grey and the pixel data needs no inversion.
    e[minimumIsWhite ? entries - 1 - k : k] = RGBQuad(v, v, v);
  }
  return TPalette(std::move(e));
}
