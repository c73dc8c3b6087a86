// The paint kernels: the pixel work of one stamp of a painting tool. Each
// routine paints, blurs, smudges, clones or sprays a round area of a layer
// image (and of its alpha mask) about a centre, or draws a tip picture
// through its mask, clipped to a rectangle. The stroke engine calls them
// once per stamp.
//
// Shared rules:
//  - Bitmaps are 24-bit working bitmaps; alpha masks are grey 24-bit bitmaps
//    read from their first byte (0 opaque, 255 transparent) and written to
//    all three bytes. A mask that is nullptr or empty means "no alpha".
//  - A pixel belongs to the stamp of radius R about (X, Y) when its integer
//    distance d (IntDistance) is below R.
//  - Falloff: weight S for d <= Ri, else S x (R - d) div (R - Ri), with the
//    kernel's own inner radius Ri.
//  - Box: (X - R, Y - R, X + R + 1, Y + R + 1) intersected with Rect, which is
//    first clipped to the destination. An empty box does nothing.
//  - "Merge with weight t" is MergePixelIntoLayer when the destination has an
//    alpha mask, BlendPixelWeight otherwise.
//  - Percent weights use BlendPixelPercent. All arithmetic is integer and
//    divisions truncate toward zero.
// UI thread only (the rainbow counter, the random generator and the distance
// table cache are program-wide).
#pragma once

#include <cstdint>

#include "platform/core/Types.h"

class TBitmap;

// ---- Rules shared by the kernels ------------------------------------------

// The falloff weight at distance D for radius R, inner radius Ri and
// strength S (callers pass only D < R).
constexpr int FalloffWeight(int D, int R, int Ri, int S) noexcept {
  if (D <= Ri) return S;
  return S * (R - D) / (R - Ri);
}
// The stamp box of radius R about (X, Y) within Rect clipped to Dst; empty
// when they do not meet.
TRect StampBox(const TBitmap& Dst, int X, int Y, int Radius, TRect Rect);

// ---- Colours ----------------------------------------------------------------

// The program-wide rainbow counter: 0 at start, never reset; each rainbow
// colour advances it by one.
int RainbowCounter();
// Sets the counter (tests).
void SetRainbowCounter(int Value);
// The colour of hue (RainbowCounter + 1) mod 360 at full saturation and
// value; then advances the counter.
TColor NextRainbowColor();

// ---- Tips and textures ------------------------------------------------------

// A black filled ellipse inscribed in Rect.
void FillEllipseRect(TBitmap& Bitmap, TRect Rect);
// The computed brush tip of Kind (0 square, 1 soft disc, 2 calligraphic
// diagonal, 3 3D disc) and radius r: a grey 24-bit picture of side 2r + 1,
// black = full paint. Radius below 0 counts as 0.
void MakeBrushTip(TBitmap& Bitmap, int Kind, int Radius);
// The 3D shading picture of Color over the bitmap's current size: white at
// the top-left fading to Color half-way, black at the bottom-right likewise,
// then a Gaussian blur of radius 2.
void Make3DTexture(TBitmap& Bitmap, TColor Color);

// The paper grain of the drawing modes "Pastel" (96 x 96) and "Fusain"
// (32 x 32, Charcoal): a fixed black-and-white grain (black = paint), for
// charcoal moved 22 % toward black, then scattered by one pixel (the
// program-wide generator, reseeded from the clock unless ReseedFromClock
// is false) and smoothed at 100 %.
void MakePaperTexture(TBitmap& Bitmap, bool Charcoal, bool ReseedFromClock = true);

// ---- Stamps -----------------------------------------------------------------

// Color (clNone: the next rainbow colour) painted through the whole Tip
// placed at (Left, Top), modulated by the tiled Texture when given, at
// Pressure percent, clipped to Rect.
void StampColor(const TBitmap& Tip, TColor Color, TBitmap& Dst, TBitmap* DstAlpha, int Left, int Top,
                int Pressure, TRect Rect, const TBitmap* Texture);
// The whole Src through SrcMask placed at (Left, Top) at Pressure percent
// (at most 100), clipped to Rect.
void StampBitmap(const TBitmap& Src, const TBitmap* SrcMask, TBitmap& Dst, TBitmap* DstAlpha, int Left,
                 int Top, TRect Rect, int Pressure);
// 3 x 3 mean blur with falloff (Ri = R div 4), Strength percent (above 100
// counts as 100, below 1 does nothing). Rows are processed from the top from
// untouched copies of the previous and current rows (the box's top row is
// its own previous row), the next row read live and, for the box's last row,
// the current row's copy; a neighbour beyond the box's first or last column
// is taken at the pixel's own column.
void BlurStamp(TBitmap& Dst, int X, int Y, int Radius, int Strength, TRect Rect);
// Drags pixels from one step back along (DX, DY) (signs only) toward each
// stamp pixel, falloff Ri = R div 3, Pressure percent (<= 0 nothing); the
// alpha likewise.
void SmudgeStamp(TBitmap& Dst, TBitmap* DstAlpha, int X, int Y, int Radius, int Pressure, int DX, int DY,
                 TRect Rect);
// Copies SrcImage's pixel (i + DX, j + DY) into (i, j), weight min(Pressure,
// 100) x 255 div 100 with falloff (Ri = R div 3, R when Precise), through
// SrcMask when given, skipping SrcImage's transparent key colour when it has
// one. Source pixels outside SrcImage leave the destination alone.
void CloneStamp(const TBitmap& SrcImage, const TBitmap* SrcMask, TBitmap& Dst, TBitmap* DstAlpha, int X,
                int Y, int Radius, int DX, int DY, int Pressure, TRect Rect, bool Precise);
// The pattern tiled from the layer's origin, weights as CloneStamp, through
// PatternMask when given.
void PatternStamp(const TBitmap& Pattern, const TBitmap* PatternMask, TBitmap& Dst, TBitmap* DstAlpha,
                  int X, int Y, int Radius, int Pressure, TRect Rect, bool Precise);
// Sprays Color (clNone: one rainbow colour for the stamp): each stamp pixel
// is painted when Random(Dispersion) gives 0 (always for Dispersion 0), with
// weight min(Pressure, 100) x 255 div 100 and falloff Ri = R div 4. Nothing
// when Pressure <= 0 or Dispersion < 0. The generator is reseeded from the
// clock at every stamp unless ReseedFromClock is false (tests).
void AirbrushStamp(TBitmap& Dst, TBitmap* DstAlpha, int X, int Y, int Radius, int Pressure, TColor Color,
                   int Dispersion, TRect Rect, bool ReseedFromClock = true);
// The number of art brush effects (modes 0 .. ArtBrushModeCount - 1).
constexpr int ArtBrushModeCount = 12;
// Applies the art effect Mode to a copy of the stamp's box (read from Dst
// itself in mode 8, else from Source, the layer as it was at the stroke's
// start) and blends it in with falloff Ri = R div 3, Strength percent
// (above 100 counts as 100, <= 0 nothing). Foreground and Background are
// the two colours of mode 11.
void ArtBrushStamp(TBitmap& Dst, const TBitmap& Source, int X, int Y, int Radius, int Strength, int Mode,
                   TRect Rect, TColor Foreground, TColor Background);
// The dark and light colours of the two-colour art effect: Light is
// Background and Dark Foreground, exchanged when Light is the darker one;
// a Dark brighter than 128 is blended halfway to black and a Light darker
// than 128 halfway to white.
void TwoToneColors(TColor Foreground, TColor Background, TColor& Dark, TColor& Light);
