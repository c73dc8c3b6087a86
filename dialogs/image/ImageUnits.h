// Sizes in the four units of the size dialogs (pixels, percent of the old
// side, centimetres, inches) and the choice of resampling filter, as plain
// functions so that every dialog converts alike.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Types.h"

// The units' indexes in the dialogs' unit lists.
constexpr int iuPixels = 0, iuPercent = 1, iuCm = 2, iuInches = 3;
// The largest side a size dialog makes.
constexpr int MaxImageSide = 60000;

// To the nearest integer, a half to the even neighbour (50.5 gives 50).
int RoundHalfEven(double Value);
// A resolution of 0 or less (unknown) counts as 72 dots per inch.
double UsableDpi(double Dpi);
// A side typed in Unit, in pixels; OldSide is the side before (percent),
// Dpi the resolution (cm and inches). Not clamped.
int UnitToPixels(double Value, int Unit, int OldSide, double Dpi);
// A side in pixels written in Unit.
double PixelsToUnit(int Pixels, int Unit, int OldSide, double Dpi);
// Clamped to 1..MaxImageSide.
int ClampSide(int Pixels);

// The resampling kinds of the list: 0 automatic, 1 nearest, 2 bilinear,
// 3 Hermite, 4 Bell, 5 B-Spline, 6 Lanczos, 7 Mitchell; the filter of
// FilteredResize for an old and a new size. Automatic is Lanczos3 (5)
// when both sides shrink, B-Spline (4) when one side grows more than
// twice, else Lanczos3.
int ResampleFilterFor(int Item, int OldW, int OldH, int NewW, int NewH);
// The resampled path is taken: not the nearest item, no key colour, and no
// side, old or new, of a single pixel.
bool UsesFilteredResize(int Item, bool KeyColour, int OldW, int OldH, int NewW, int NewH);
// Whether a picture of W x H may be made (the bitmap's pixel cap).
bool SizeWithinBitmapCap(int64_t W, int64_t H);
// The refusal of a size beyond it ("%1 x %2" the width and height).
extern const char* const ImageTooLargeFormat;

// The colour of the area a geometry dialog uncovers: the background's key
// colour when it has one; white on an image with alpha; the pixel (0, 0)
// of an image of 256 colours or fewer; else the user's colour.
TColor UncoveredAreaColor(bool KeyColour, TColor Key, bool HasAlpha, bool TrueColour, TColor Pixel00,
                          TColor UserColour);

// "L'image serait trop grande (W x H) !", the refusal of a size over the
// bitmap's cap.
std::string TooLargeMessage(int64_t W, int64_t H);
