// Row forms of the blend functions for the region routines: the result of a
// mode for a run of pixels, and the mixes of a result into the destination,
// in vector loops with exactly the integer results of the per-pixel forms
// (BlendModes.h). Each has a baseline and an AVX2 loop, chosen once by the
// active instruction set; both give the same bytes.
//
// Rows are plain B, G, R byte runs. Nothing here keeps state.
#pragma once

#include <cstdint>

#include "pixel/Pixel24.h"

namespace blend_rows {

// Modes with a row form: every mode but "Diffusion", which draws.
constexpr bool HasRowForm(int Mode) noexcept { return (Mode & 0x7F) != 1; }

// R[i] := f(S[i], D[i]) for N pixels, f the function of Mode (as
// WithBlendMode picks it). R may be S or D.
void ResultRow(int Mode, const uint8_t* S, const uint8_t* D, uint8_t* R, int N);

// One source pixel for a whole region, prepared once: its hue, saturation
// and value, and for "Couleur" (whose result then depends on the
// destination's value alone) the result for each value.
struct TOneSource {
  static constexpr int Block = 256;
  int Mode = 0;
  TPixel24 S;
  int Hue = 0, Saturation = 0, Value = 0;
  uint8_t ByValue[3 * 256] = {};   // "Couleur": the result for each value
  uint8_t Row[3 * Block] = {};     // the channel modes: S repeated
};
void PrepareOneSource(TOneSource& Source, int Mode, TPixel24 S);
// R[i] := f(S, D[i]) for N pixels. R may be D.
void ResultRowOneSource(const TOneSource& Source, const uint8_t* D, uint8_t* R, int N);
// Both in one call.
void ResultRowColour(int Mode, TPixel24 S, const uint8_t* D, uint8_t* R, int N);

// D := D + Percent x (R - D) div 100 per byte, Percent in 0..100.
void MixRow100(uint8_t* D, const uint8_t* R, int Percent, int Bytes);
// D := D + W x (R - D) div 100 per byte, one weight 0..100 per byte.
void MixRowWeighted100(uint8_t* D, const uint8_t* R, const uint8_t* W, int Bytes);
// D := D + W x (R - D) div 255 per byte, one weight 0..255 per byte.
void MixRow255(uint8_t* D, const uint8_t* R, const uint8_t* W, int Bytes);
// W gets (255 - m) x Percent div 100 for each of the three bytes of pixel i,
// m the first byte of mask pixel i; Percent in 0..100.
void MaskWeightRow(const uint8_t* M, int Percent, uint8_t* W, int N);
// The weights out of 100 of a shadow through its mask T (first bytes):
// e = 255 - t, or where the layer lies over it e = l x (255 - t) div 255,
// l the first byte of layer mask pixel i (L null: no layer there); then
// Percent x e div 255 for each of the three bytes of pixel i.
void ShadowWeightRow(const uint8_t* T, const uint8_t* L, int Percent, uint8_t* W, int N);

}  // namespace blend_rows
