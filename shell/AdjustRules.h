// The decisions of the Adjust menu's automatic corrections, without a
// window: the sample area and the values read from it.
#pragma once

#include "platform/core/Types.h"

class TBitmap;

// About the middle half of R in each direction: the columns from
// R.Left + W - 3W div 4 to R.Left + 3W div 4, the rows likewise (empty when
// W or H is 0 or 2).
TRect AutoSampleArea(const TRect& R);

// "Niveaux automatiques": per channel 133 / the average of its bytes within
// 77..177 over Sample. False (nothing to do) when a channel has no such
// byte or Sample is empty.
bool AutoLevelGammas(const TBitmap& Layer, const TRect& Sample, double& Red, double& Green, double& Blue);

// "Contraste automatique": the percents of the dark half (0..127, pivot
// 127) and of the light half (128..255, pivot 128) from the dark, mid and
// light counts of Sample (limits 77 and 177). False when Sample holds no
// pixel.
bool AutoContrastPercents(const TBitmap& Layer, const TRect& Sample, int& DarkHalf, int& LightHalf);
