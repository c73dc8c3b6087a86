// The per-pixel filters: tone tables, grey, negative and threshold, stripes,
// the HSV operations, channel permutation, a keyed grey tint, and two
// measurements over a rectangle.
//
// Shared rules: the rectangle is clipped to the bitmap first and an empty
// result does nothing; the bitmap must be 24-bit (B, G, R rows), any other
// format is left alone. Integer divisions truncate toward zero and results
// are clamped into 0..255. The grey of a pixel is PixelGray (pixel/Gray.h).
// Routines may run their rows on worker threads, but the result is always
// the same as a plain top-to-bottom pass; they send no progress reports
// (they are steps of larger operations that count their own passes).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/core/Types.h"

class TBitmap;

// P[i] := Table[P[i]] for N bytes (Table: 256 entries).
void MapBytes(uint8_t* P, size_t N, const uint8_t* Table) noexcept;

// Percent < 0: v + Percent x v div 100; otherwise v + Percent x (255 - v)
// div 100. Nothing when Percent = 0.
void BrightnessRect24(TBitmap& Bitmap, int Percent, TRect Rect);
// The same with a percent per channel; nothing when all three are 0.
void ChannelBrightnessRect24(TBitmap& Bitmap, int R, int G, int B, TRect Rect);

// v + (v - 128) x P div 100.
void ContrastRect24(TBitmap& Bitmap, int Percent, TRect Rect);
void ChannelContrastRect24(TBitmap& Bitmap, int R, int G, int B, TRect Rect);

// v + P x (v - g) div 100, g the pixel's grey.
void SaturationRect24(TBitmap& Bitmap, int Percent, TRect Rect);
void ChannelSaturationRect24(TBitmap& Bitmap, int R, int G, int B, TRect Rect);

// Values within Low..High become v + Percent x (v - Pivot) div 100; others
// are kept. Nothing when Percent = 0, Pivot is outside 0..255, Low < 0,
// High > 255 or Low >= High.
void RangeContrastRect24(TBitmap& Bitmap, int Percent, int Low, int High, int Pivot, TRect Rect);

// Trunc(255 x (v / 255)^(1 / gamma)) in extended precision. Nothing when
// each of the three gammas is 0 or 1. A gamma that is 0 or below, or not
// finite, leaves its channel unchanged (such values can come from files).
void GammaRect24(TBitmap& Bitmap, TRect Rect, double Gamma);
void ChannelGammaRect24(TBitmap& Bitmap, TRect Rect, double GammaR, double GammaG, double GammaB);

// v < Step: 0; v > 255 - Step: 255; otherwise Step x (v div Step).
// Nothing when Step < 2.
void PosterizeRect24(TBitmap& Bitmap, int Step, TRect Rect);

// Percent (clamped into -100..100) of the way toward Color's channels:
// v + Percent x (c - v) div 100. 100 fills with the colour, negative values
// push away from it. Nothing when Percent = 0.
void BlendRectWithColor24(TBitmap& Bitmap, TColor Color, int Percent, TRect Rect);

// 255 - v.
void InvertRect24(TBitmap& Bitmap, TRect Rect);
// All three channels become the pixel's grey.
void GrayscaleRect24(TBitmap& Bitmap, TRect Rect);

// Level <= 0: the rectangle is filled with LightColor; Level >= 255: with
// DarkColor; otherwise a pixel becomes LightColor when its grey is above
// Level, else DarkColor.
void ThresholdRect24(TBitmap& Bitmap, int Level, TColor DarkColor, TColor LightColor, TRect Rect);

// Horizontal bands Height rows high, Gap rows apart, starting Gap rows below
// the rectangle's top, each blended toward Color by Percent (as
// BlendRectWithColor24). Nothing when Percent <= 0, and nothing when
// Height <= 0 or Height + Gap <= 0 (no band, or no step to the next one).
void PaintStripes24(TBitmap& Bitmap, int Height, int Gap, TColor Color, int Percent, TRect Rect);

// Every pixel takes Hue (0..359) and keeps its own saturation and value.
void SetHueRect24(TBitmap& Bitmap, int Hue, TRect Rect);
// SetHueRect24 with the hue of Color.
void ColorizeRect24(TBitmap& Bitmap, TColor Color, TRect Rect);
// Every pixel's hue turns by Degrees (taken modulo 360). Nothing when
// Degrees = 0.
void HueShiftRect24(TBitmap& Bitmap, int Degrees, TRect Rect);

// Pixels whose three channels are each within Tolerance of OldColor's
// become NewColor. Nothing when Tolerance < 0.
void ReplaceColorRect24(TBitmap& Bitmap, TColor OldColor, TColor NewColor, int Tolerance,
                        TRect Rect);
// Pixels within Tolerance of Color (as above) take the hue of HueColor and
// keep their own saturation and value. Nothing when Tolerance < 0.
void ReplaceHueRect24(TBitmap& Bitmap, TColor Color, TColor HueColor, int Tolerance, TRect Rect);

// New (red, green, blue) from the old channels: Mode 0 (R, B, G), 1 (G, R, B),
// 2 (G, B, R), 3 (B, R, G), any other (B, G, R).
void SwapChannelsRect24(TBitmap& Bitmap, int Mode, TRect Rect);

// Over the whole bitmap: a pixel within 7 of KeyColor on each channel
// becomes Color; any other becomes, per channel, t + Percent x (c - t)
// div 100 with t = (B + G + R) div 3. Percent is capped at 100; nothing
// when it is 0 or below.
void TintGrayKeyed24(TBitmap& Bitmap, TColor KeyColor, TColor Color, int Percent);

// For each channel on its own: the sum div the count of that channel's
// bytes within Low..High. An output whose count is 0 keeps the caller's
// value.
void AverageChannelsInRange24(const TBitmap& Bitmap, TRect Rect, uint8_t Low, uint8_t High,
                              uint8_t& R, uint8_t& G, uint8_t& B);

// Counts the pixels whose grey is below Low (Dark), above High (Light) and
// the rest (Mid), starting from 0. An empty rectangle leaves the counters
// untouched.
void CountToneZones24(const TBitmap& Bitmap, TRect Rect, uint8_t Low, uint8_t High, int& Dark,
                      int& Mid, int& Light);

// Channel 0 all three, 1 red, 2 green, 3 blue, 4 cyan (green and blue),
// 5 magenta (red and blue), 6 yellow (red and green); above 6 none. The
// channels not chosen get 0, or 1.0 for a factor.
void SplitChannelValue(int& R, int& G, int& B, int Value, int Channel);
void SplitChannelFactor(double& R, double& G, double& B, double Factor, int Channel);
