/*
 * Does colour arithmetic purely in integers, with the TColor forms of the HSV conversions wrapping
 * the ones on loose channels. Divisions truncate, so a trip through HSV can shift a channel: (255,
 * 254, 0) gets hue 59 and returns as (255, 251, 0).
 */
#include "pixel/ColorUtils.h"

#include <algorithm>
#include <cstdlib>

TColor ColorToBGR(TColor Color) noexcept {
  const TColor c = ColorToRGB(Color);
  // The mask keeps green and the top byte while the outer channels swap: 0x112233 becomes
  // 0x332211.
  return (c & static_cast<TColor>(0xFF00FF00u)) | ((c & 0xFF) << 16) | ((c >> 16) & 0xFF);
}

bool ColorsWithinTolerance(TColor Color1, TColor Color2, int Tolerance) noexcept {
  const TColor a = ColorToRGB(Color1), b = ColorToRGB(Color2);
  return std::abs(GetRValue(a) - GetRValue(b)) <= Tolerance &&
         std::abs(GetGValue(a) - GetGValue(b)) <= Tolerance &&
         std::abs(GetBValue(a) - GetBValue(b)) <= Tolerance;
}

TColor BlendColor(TColor Color1, TColor Color2, int Percent) noexcept {
  if (Percent <= 0 || Percent > 100) return Color1;
  const TColor a = ColorToRGB(Color1), b = ColorToRGB(Color2);
  // Truncates toward zero, so a mix stops short of c2 in either direction: 50 % gives 127 from 0
  // to 255, but 128 from 255 to 0.
  auto mix = [Percent](int c1, int c2) { return c1 + Percent * (c2 - c1) / 100; };
  return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)),
             mix(GetBValue(a), GetBValue(b)));
}

int ColorLuminance(TColor Color) noexcept {
  const TColor c = ColorToRGB(Color);
  return (77 * GetRValue(c) + 150 * GetGValue(c) + 28 * GetBValue(c)) >> 8;
}

void HSVToRGB(int H, int S, int V, int& R, int& G, int& B) noexcept {
  if (S == 0 || V == 0) {
    R = G = B = V;
    return;
  }
  // A negative hue would land in sector 0 through the truncating division
  // with a negative remainder and give channels outside 0..255; it is
  // outside the hue circle, so it is black like a hue of 360 and more.
  if (H < 0) {
    R = G = B = 0;
    return;
  }
  // The position inside a 60-degree sector; 15300 below is 255 x 60. Hue 90, S 255, V 200 gives f
  // = 30, p = 0 and q = 100, so sector 1 yields (100, 200, 0).
  const int f = H % 60;
  const int sv = S * V;
  const int p = V - sv / 255;
  const int q = V - sv * f / 15300;
  const int t = V - sv * (60 - f) / 15300;
  switch (H / 60) {
    case 0: R = V; G = t; B = p; break;
    case 1: R = q; G = V; B = p; break;
    case 2: R = p; G = V; B = t; break;
    case 3: R = p; G = q; B = V; break;
    case 4: R = t; G = p; B = V; break;
    case 5: R = V; G = p; B = q; break;
    default: R = G = B = 0; break;
  }
}

TColor HSVToColor(int H, int S, int V) noexcept {
  int r, g, b;
  HSVToRGB(H, S, V, r, g, b);
  return RGB(r, g, b);
}

void RGBToHSV(int R, int G, int B, int& H, int& S, int& V) noexcept {
  V = std::max({R, G, B});
  const int d = V - std::min({R, G, B});
  S = V == 0 ? 0 : d * 255 / V;
  // For channels in 0..255 this holds only when d is 0, so it also guards the divisions by d.
  if (S == 0) {
    H = 0;
    return;
  }
  if (R == V) H = (G - B) * 60 / d;
  else if (G == V) H = (B - R) * 60 / d + 120;
  else H = (R - G) * 60 / d + 240;
  // Red as the maximum with blue above green gives a negative hue: (255, 0, 128) gives -30,
  // wrapped to 330.
  if (H < 0) H += 360;
}

void ColorToHSV(TColor Color, int& H, int& S, int& V) noexcept {
  const TColor c = ColorToRGB(Color);
  RGBToHSV(GetRValue(c), GetGValue(c), GetBValue(c), H, S, V);
}
