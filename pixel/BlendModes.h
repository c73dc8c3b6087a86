// Blend modes: putting a source bitmap, or one colour, onto a 24-bit
// destination through one of the twelve modes ("Normal" ... "Couleur"),
// with an opacity and an optional source mask.
//
// The current blend function is unit-level state set by SelectBlendMode,
// as the pixel operations below read it; "Diffusion" draws from the
// program's one random generator in pixel order. So this unit is used from
// the UI thread only and its loops stay sequential where the mode draws.
//
// Masks are 24-bit grey bitmaps read from their first byte (0 opaque, 255
// transparent). Arithmetic is 32-bit integer; division truncates toward 0.
//
// Region routines do nothing for bitmaps that are not 24-bit and for masks
// that do not cover the source pixels they would be read at; a source or
// mask that is the destination itself is read as it was before the call.
#pragma once

#include <algorithm>
#include <cstdint>

#include "pixel/ColorUtils.h"
#include "pixel/Pixel24.h"
#include "platform/core/Random.h"
#include "platform/core/Types.h"

class TBitmap;
class TTransformation;

constexpr int BlendModeCount = 12;
// The captions of the mode menu, index = blend mode.
extern const char* const BlendModeNames[BlendModeCount];

// Makes the function of Mode and $7F current; 12..127 select "Normal".
void SelectBlendMode(int Mode);
// The index 0..11 of the current function.
int CurrentBlendMode();
// The current function's result for source S over destination D.
TPixel24 BlendModeResult(const TPixel24& S, const TPixel24& D);

// Pixel operations of the current function (R = f(S, D); mixing by k/N is
// D := D + k x (R - D) div N per channel).
//  BlendModePixel               D := R
//  BlendModePixelOpacity        Percent < 100: mix by Percent/100, else D := R
//  BlendModePixelMasked         M = 0: D := R, else mix by (255 - M)/255
//  BlendModePixelOpacityMasked  M <> 0 or Percent < 100: mix by
//                               (Percent x (255 - M) div 100)/255, else R
//  BlendModePixelAlpha          A < 255: mix by A/255, else D := R
//  BlendModePixelExtrapolate    mix by Percent/100 (any sign), each channel
//                               clamped to 0..255
//  BlendModePixelExtrapolate255 mix by A/255 (any sign), clamped
// Every operation computes R exactly once ("Diffusion": one draw).
void BlendModePixel(TPixel24& D, const TPixel24& S);
void BlendModePixelOpacity(TPixel24& D, int Percent, const TPixel24& S);
void BlendModePixelMasked(TPixel24& D, int M, const TPixel24& S);
void BlendModePixelOpacityMasked(TPixel24& D, int Percent, int M, const TPixel24& S);
void BlendModePixelAlpha(TPixel24& D, int A, const TPixel24& S);
void BlendModePixelExtrapolate(TPixel24& D, const TPixel24& S, int Percent);
void BlendModePixelExtrapolate255(TPixel24& D, const TPixel24& S, int A);

// Src's SrcRect onto Dst with its top-left at (X, Y), within DstRect.
// Opacity <= 0 does nothing, above 100 counts as 100. SrcRect is clipped to
// Src, DstRect to Dst and to SrcRect's size placed at (X, Y); destination
// pixel (x, y) takes source pixel (x - X + SrcRect.Left, y - Y + SrcRect.Top)
// and the mask value there (the mask has the source's size; nil or empty is
// no mask). With a mask, pixels of mask value 255 are skipped.
void BlendBitmap(const TBitmap& Src, TRect SrcRect, TBitmap& Dst, int X, int Y, TRect DstRect,
                 int Opacity, const TBitmap* Mask, int Mode);
// Src's SrcRect scaled onto DstRect (nearest neighbour), only inside ClipRect.
// The same size is BlendBitmap at DstRect's top-left within ClipRect; other
// sizes take source column trunc((x - DstRect.Left) / sx + SrcRect.Left)
// (capped at SrcRect.Right - 1) and the row likewise, sx and sy the scales
// in extended precision, as the stretch copies do.
void BlendBitmapStretched(const TBitmap& Src, TRect SrcRect, TBitmap& Dst, TRect DstRect,
                          TRect ClipRect, int Mode, int Opacity, const TBitmap* Mask);
// Src mapped by Transformation, its transformed bounds shown on DstRect
// (which may be a zoomed copy of them), only inside ClipRect. An
// axis-parallel transformation whose corner 0 stays the top-left of its
// bounds is drawn as the stretched blend; any other (mirrors and the half
// turn included) maps every pixel back through ReverseTransform, so it is
// drawn mirrored or turned as it should be.
void BlendBitmapTransformed(const TBitmap& Src, TBitmap& Dst, TRect DstRect, int Mode, int Opacity,
                            const TBitmap* Mask, TTransformation& Transformation, TRect ClipRect);

// Colour fills through a blend mode; Pixel is a packed B | G << 8 | R << 16.
// The first two use the current blend function.
void FillRectBlend(TBitmap& Bitmap, TRect Rect, uint32_t Pixel);
void FillRectBlendExtrapolate(TBitmap& Bitmap, TRect Rect, int Percent, uint32_t Pixel);
// Percent 0: nothing; clamped to -100..100; 100 fills, negative pushes away
// from the blend result, otherwise mixes by Percent/100.
void BlendRectWithColorMode(TColor Colour, int Percent, TBitmap& Bitmap, int Mode, TRect Rect);

// ---- The blend functions as types ------------------------------------------
// Loops choose the function once per call (WithBlendMode) and run a copy of
// their inner loop per mode, so no pixel pays for a dispatch. Every type has
// Blend(S, D) = f(S, D) and Draws, true for the one mode that draws random
// numbers (its loops must run in pixel order).
namespace blend_detail {

struct TChannelMode {
  static constexpr bool Draws = false;
};

struct TNormal : TChannelMode {
  static TPixel24 Blend(const TPixel24& S, const TPixel24&) noexcept { return S; }
};
struct TDiffusion {
  static constexpr bool Draws = true;
  static TPixel24 Blend(const TPixel24& S, const TPixel24& D) { return Random(2) != 0 ? D : S; }
};

// Modes that work channel by channel: C(s, d) on each of B, G, R.
template <class Op>
struct TPerChannel : TChannelMode {
  static TPixel24 Blend(const TPixel24& S, const TPixel24& D) noexcept {
    return {Op::C(S.B, D.B), Op::C(S.G, D.G), Op::C(S.R, D.R)};
  }
};
struct TMinOp {
  static constexpr uint8_t C(int s, int d) noexcept { return uint8_t(s < d ? s : d); }
};
struct TMaxOp {
  static constexpr uint8_t C(int s, int d) noexcept { return uint8_t(s > d ? s : d); }
};
struct TScreenOp {
  static constexpr uint8_t C(int s, int d) noexcept { return uint8_t(255 - (255 - s) * (255 - d) / 255); }
};
struct TDifferenceOp {
  static constexpr uint8_t C(int s, int d) noexcept { return uint8_t(s > d ? s - d : d - s); }
};
// Divides by 256, not 255: white on white gives 254.
struct TMultiplyOp {
  static constexpr uint8_t C(int s, int d) noexcept { return uint8_t((s * d) >> 8); }
};
struct TOverlayOp {
  static constexpr uint8_t C(int s, int d) noexcept {
    const int v = (d * (d + s)) >> 8;
    return uint8_t(v < 255 ? v : 255);
  }
};
using TMinimum = TPerChannel<TMinOp>;
using TMaximum = TPerChannel<TMaxOp>;
using TScreen = TPerChannel<TScreenOp>;
using TDifference = TPerChannel<TDifferenceOp>;
using TMultiply = TPerChannel<TMultiplyOp>;
using TOverlay = TPerChannel<TOverlayOp>;

// The parts of RGBToHSV one at a time, with the same integer results: the
// HSV modes need only some of them (the value alone costs no division), and
// the divisions by a channel difference go through exact reciprocals.
// n div d for 0 <= n <= 65535 and 1 <= d <= 255: with R = 2^32 div d + 1,
// n x R shr 32 is exact because n x d < 2^32.
struct TReciprocals {
  uint64_t R[256]{};
  constexpr TReciprocals() {
    for (int d = 1; d < 256; ++d) R[d] = (uint64_t(1) << 32) / uint64_t(d) + 1;
  }
};
inline constexpr TReciprocals kReciprocals{};
inline int DivByChannel(int n, int d) noexcept { return int((uint64_t(n) * kReciprocals.R[d]) >> 32); }
// Truncating toward zero for a numerator of either sign.
inline int DivByChannelSigned(int n, int d) noexcept {
  return n >= 0 ? DivByChannel(n, d) : -DivByChannel(-n, d);
}

inline int HsvValue(const TPixel24& P) noexcept { return std::max({P.R, P.G, P.B}); }
inline int HsvSaturation(const TPixel24& P) noexcept {
  const int v = std::max({P.R, P.G, P.B});
  return v == 0 ? 0 : DivByChannel((v - std::min({P.R, P.G, P.B})) * 255, v);
}
inline int HsvHue(const TPixel24& P) noexcept {
  const int v = std::max({P.R, P.G, P.B});
  const int d = v - std::min({P.R, P.G, P.B});
  if (d == 0) return 0;  // the saturation is 0 exactly when d is
  int h;
  if (P.R == v) h = DivByChannelSigned((P.G - P.B) * 60, d);
  else if (P.G == v) h = DivByChannelSigned((P.B - P.R) * 60, d) + 120;
  else h = DivByChannelSigned((P.R - P.G) * 60, d) + 240;
  return h < 0 ? h + 360 : h;
}

// Modes through HSV: hue, saturation and value each taken from the source
// (true) or from the destination (false).
template <bool HueOfS, bool SatOfS, bool ValOfS>
struct THsvMode : TChannelMode {
  static TPixel24 Blend(const TPixel24& S, const TPixel24& D) noexcept {
    int r, g, b;
    HSVToRGB(HsvHue(HueOfS ? S : D), HsvSaturation(SatOfS ? S : D), HsvValue(ValOfS ? S : D), r, g, b);
    return {uint8_t(b), uint8_t(g), uint8_t(r)};
  }
};
using THue = THsvMode<true, false, false>;
using TSaturation = THsvMode<false, true, false>;
using TValue = THsvMode<false, false, true>;
using TColour = THsvMode<true, true, false>;

// Calls Fn with a value of the function type of Mode and $7F ("Normal" for
// 12..127) and answers its result.
template <class Fn>
decltype(auto) WithBlendMode(int Mode, Fn&& F) {
  switch (Mode & 0x7F) {
    case 1: return F(TDiffusion{});
    case 2: return F(TMinimum{});
    case 3: return F(TMaximum{});
    case 4: return F(TScreen{});
    case 5: return F(TDifference{});
    case 6: return F(TMultiply{});
    case 7: return F(TOverlay{});
    case 8: return F(THue{});
    case 9: return F(TSaturation{});
    case 10: return F(TValue{});
    case 11: return F(TColour{});
    default: return F(TNormal{});
  }
}

// The pixel operations for one function type.
template <class F>
inline void Pixel(TPixel24& D, const TPixel24& S) {
  D = F::Blend(S, D);
}
template <class F>
inline void PixelOpacity(TPixel24& D, int Percent, const TPixel24& S) {
  const TPixel24 r = F::Blend(S, D);
  if (Percent < 100) pixel_detail::Mix100(D, r, Percent);
  else D = r;
}
template <class F>
inline void PixelMasked(TPixel24& D, int M, const TPixel24& S) {
  const TPixel24 r = F::Blend(S, D);
  if (M == 0) D = r;
  else pixel_detail::Mix255(D, r, 255 - M);
}
template <class F>
inline void PixelOpacityMasked(TPixel24& D, int Percent, int M, const TPixel24& S) {
  const TPixel24 r = F::Blend(S, D);
  if (M != 0 || Percent < 100) pixel_detail::Mix255(D, r, Percent * (255 - M) / 100);
  else D = r;
}
template <class F>
inline void PixelAlpha(TPixel24& D, int A, const TPixel24& S) {
  const TPixel24 r = F::Blend(S, D);
  if (A < 255) pixel_detail::Mix255(D, r, A);
  else D = r;
}
// 64-bit products: any weight is allowed here, the clamp keeps the bytes.
template <int N>
constexpr uint8_t Extrapolate(uint8_t d, uint8_t r, int k) noexcept {
  const int64_t v = d + int64_t(k) * (r - d) / N;
  return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}
template <class F>
inline void PixelExtrapolate(TPixel24& D, const TPixel24& S, int Percent) {
  const TPixel24 r = F::Blend(S, D);
  D = {Extrapolate<100>(D.B, r.B, Percent), Extrapolate<100>(D.G, r.G, Percent),
       Extrapolate<100>(D.R, r.R, Percent)};
}
template <class F>
inline void PixelExtrapolate255(TPixel24& D, const TPixel24& S, int A) {
  const TPixel24 r = F::Blend(S, D);
  D = {Extrapolate<255>(D.B, r.B, A), Extrapolate<255>(D.G, r.G, A), Extrapolate<255>(D.R, r.R, A)};
}

}  // namespace blend_detail
