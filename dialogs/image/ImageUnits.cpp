/*
 * Converts the size dialogs' values between pixels and the other units, picks the resampling
 * filter and refuses sizes the bitmap cannot hold. The two unit conversions share one resolution
 * rule, so an unknown resolution gives the same scale both ways. The functions keep no state and
 * can be called in any order.
 */
#include "dialogs/image/ImageUnits.h"

#include <algorithm>
#include <cmath>

#include "platform/core/TextFormat.h"
#include "platform/graphics/Bitmap.h"

int RoundHalfEven(double Value) {
  if (!std::isfinite(Value)) return 0;
  // The bounds lie inside the range of int, so the conversion stays defined: 1e12 gives
  // 2000000000.
  Value = std::clamp(Value, -2.0e9, 2.0e9);
  return int(std::nearbyint(Value));  // the default rounding mode is to even
}

double UsableDpi(double Dpi) { return Dpi > 0 ? Dpi : 72.0; }

int UnitToPixels(double Value, int Unit, int OldSide, double Dpi) {
  const double r = UsableDpi(Dpi);
  switch (Unit) {
    case iuPercent: return RoundHalfEven(Value * OldSide / 100.0);
    // At 72 dots per inch, 10 cm give 283.46, hence 283 pixels.
    case iuCm: return RoundHalfEven(r * Value / 2.54);
    case iuInches: return RoundHalfEven(r * Value);
    default: return RoundHalfEven(Value);
  }
}

double PixelsToUnit(int Pixels, int Unit, int OldSide, double Dpi) {
  const double r = UsableDpi(Dpi);
  switch (Unit) {
    case iuPercent: return OldSide > 0 ? Pixels * 100.0 / OldSide : 0;
    case iuCm: return Pixels / r * 2.54;
    case iuInches: return Pixels / r;
    default: return Pixels;
  }
}

int ClampSide(int Pixels) { return std::clamp(Pixels, 1, MaxImageSide); }

int ResampleFilterFor(int Item, int OldW, int OldH, int NewW, int NewH) {
  switch (Item) {
    case 0:
      if (NewW < OldW && NewH < OldH) return 5;
      // Dividing as double keeps the fraction: 100 to 201 is 2.01 and counts as more than twice,
      // 100 to 200 does not.
      if ((OldW > 0 && double(NewW) / OldW > 2.0) || (OldH > 0 && double(NewH) / OldH > 2.0)) return 4;
      return 5;
    case 1: return 0;
    case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    case 5: return 4;
    case 6: return 5;
    default: return 6;
  }
}

bool UsesFilteredResize(int Item, bool KeyColour, int OldW, int OldH, int NewW, int NewH) {
  return Item != 1 && !KeyColour && NewW > 1 && NewH > 1 && OldW != 1 && OldH != 1;
}

const char* const ImageTooLargeFormat = "L'image serait trop grande (%1 x %2) !";

bool SizeWithinBitmapCap(int64_t W, int64_t H) {
  // The sign tests come first because two negative sides would have a positive product.
  return W > 0 && H > 0 && W * H <= TBitmap::MaxPixels;
}

TColor UncoveredAreaColor(bool KeyColour, TColor Key, bool HasAlpha, bool TrueColour, TColor Pixel00,
                          TColor UserColour) {
  if (KeyColour) return Key;
  if (HasAlpha) return clWhite;
  if (!TrueColour) return Pixel00;
  return UserColour;
}

std::string TooLargeMessage(int64_t W, int64_t H) {
  static const char* const TooLargeFormat = "L'image serait trop grande (%d x %d) !";
  return FormatText(TooLargeFormat, W, H);
}
