// Colour arithmetic on TColor values (red in the low byte): tolerance tests,
// percentage blending, luminance and integer HSV conversions. System colours
// are resolved through ColorToRGB before their channels are read.
#pragma once

#include "platform/core/Types.h"

// The resolved colour with red and blue exchanged (blue in the low byte).
TColor ColorToBGR(TColor Color) noexcept;

// Each of red, green and blue differs by at most Tolerance; a negative
// tolerance never matches.
bool ColorsWithinTolerance(TColor Color1, TColor Color2, int Tolerance) noexcept;

// Color1 moved Percent % of the way to Color2 (truncated per channel).
// Percent <= 0 or > 100 gives Color1 exactly as passed, still unresolved.
TColor BlendColor(TColor Color1, TColor Color2, int Percent) noexcept;

// (77 R + 150 G + 28 B) shr 8: white gives 254.
int ColorLuminance(TColor Color) noexcept;

// H in degrees 0..359, S and V 0..255. S or V of 0 gives the grey V; a hue
// outside 0..359 gives black.
void HSVToRGB(int H, int S, int V, int& R, int& G, int& B) noexcept;
TColor HSVToColor(int H, int S, int V) noexcept;

// Channels 0..255 to H 0..359, S and V 0..255 (H = 0 for greys).
void RGBToHSV(int R, int G, int B, int& H, int& S, int& V) noexcept;
void ColorToHSV(TColor Color, int& H, int& S, int& V) noexcept;
