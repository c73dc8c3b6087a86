// The pixel filters that need randomness, a neighbourhood or a second
// bitmap: colour and grey noise, black-and-white error diffusion, mosaic,
// random scattering, relief against a neighbour, three ways of printing a
// texture onto an image, and the plasma clouds behind the mist effect.
//
// Shared rules: the rectangle is clipped to the (destination) bitmap first
// and an empty result does nothing; every bitmap must be 24-bit (B, G, R
// rows), any other format makes the call do nothing. Integer divisions
// truncate toward zero and results are clamped into 0..255. None of these
// routines reports progress (they are steps of larger operations).
//
// Randomness: the random routines reseed the program-wide generator from the
// clock when they start, so their results differ from call to call. With
// ReseedFromClock = false they draw from the generator as it stands instead,
// which gives a repeatable result after SetRandSeed. They run on the calling
// thread, since the generator is one sequence.
//
// Where a texture or source bitmap is the destination itself, the result is
// that of working from a copy taken before the call.
#pragma once

#include <array>
#include <cstdint>

#include "platform/core/Types.h"

class TBitmap;

// Every byte of the rectangle becomes v + Random(Amount) - Amount div 2.
// Nothing when Amount <= 0.
void AddColorNoise24(TBitmap& Bitmap, int Amount, TRect Rect, bool ReseedFromClock = true);
// One value Random(Amount) - Amount div 2 per pixel, added to its three
// bytes. Nothing when Amount <= 0.
void AddGrayNoise24(TBitmap& Bitmap, int Amount, TRect Rect, bool ReseedFromClock = true);

// Floyd-Steinberg error diffusion to black and white of a grey image: only
// the blue byte of a pixel is read, and every write sets all three bytes.
// Rows Top..Bottom - 2 are thresholded at 128, and in them the columns
// Left + 1..Right - 2, left to right; the error goes 7/16 right, 3/16 below
// left, 5/16 below and 1/16 below right. The first and last columns and the
// last row keep their values apart from the error they receive. Nothing for
// fewer than 2 rows. Sequential by nature.
void DitherBlackWhite24(TBitmap& Bitmap, TRect Rect);

// Each pixel (x, y) takes the pixel (N x (x div N), N x (y div N)),
// N = BlockSize: blocks are aligned on the bitmap's origin, so the first
// block of a rectangle may read pixels to its left and above it. Nothing
// when BlockSize <= 0.
void PixelateRect24(TBitmap& Bitmap, int BlockSize, TRect Rect);

// Each pixel takes a random neighbour within Radius (r), read from the
// unchanged image, with n = 2r + 1: Mode 1 (Random(n) - r, 0); 2 (0,
// Random(n) - r); 3 (h - r, r - h) and 5 (h - r, h - r) with one draw
// h = Random(n); 4 (Random(r + 1), Random(r + 1)); any other mode
// (Random(n) - r, Random(n) - r), dx drawn first. Offsets that leave the
// rectangle are clamped to its edge. Nothing when Radius <= 0.
void ScatterPixels24(TBitmap& Bitmap, int Radius, int Mode, TRect Rect,
                     bool ReseedFromClock = true);

// Relief from Src into Dst (both of the same size, else nothing): with
// d = Distance and y growing downward, the neighbour offset by Direction is
// 0 (d, 0), 1 (d, -d), 2 (0, -d), 3 (-d, d), 4 (-d, 0), 5 (d, d), 6 (0, d),
// any other (-d, -d); a neighbour outside the rectangle is the pixel itself.
// Each channel of Dst becomes v + c div 2 - w, v from Src, w from the
// neighbour and c from Color (a mid grey gives the usual grey relief).
void EmbossRect24(const TBitmap& Src, TBitmap& Dst, int Direction, int Distance, TColor Color,
                  TRect Rect);

// Texture tiled from the clipped rectangle's top-left; where its B + G + R
// is at most 15 each channel v becomes v - Percent x v div 100, where it is
// at least 750 v + Percent x v div 100; elsewhere the pixel stays. Percent is
// capped at 100; nothing when it is 0 or below, or the texture is empty.
void ApplyBlackWhiteTexture(const TBitmap& Texture, TBitmap& Dst, TRect Rect, int Percent);

// The texture's pixel (0, 0) lies at (Rect.Left + OriginX, Rect.Top +
// OriginY) of the clipped rectangle and it repeats in both directions. With
// t = (B + G + R) div 3 of the texture pixel and k = min(Strength, 100) x
// (t - 128) div 128: k >= 2 lightens, v + k x (255 - v) div 100; k <= -2
// darkens, v + k x v div 100; otherwise the pixel stays. Nothing when
// Strength <= 0 or the texture is empty.
void ApplyTextureRelief(const TBitmap& Texture, TBitmap& Dst, int OriginX, int OriginY,
                        TRect Rect, int Strength);
// As ApplyTextureRelief with the texture enlarged by Scale and anchored at
// the clipped rectangle's top-left: the texture column is Round((x -
// Rect.Left) / Scale) mod W and the row Round((y - Rect.Top) / Scale) mod H.
// Nothing when Scale is not a finite number above 0.
void ApplyTextureReliefScaled(const TBitmap& Texture, TBitmap& Dst, TRect Rect, double Scale,
                              int Strength);

// The plasma grid: 256 x 256 values, 0 meaning "not set yet"; Cells[gy][gx].
struct TPlasmaGrid {
  std::array<std::array<uint8_t, 256>, 256> Cells{};
  uint8_t& At(int gx, int gy) noexcept { return Cells[size_t(gy)][size_t(gx)]; }
  uint8_t At(int gx, int gy) const noexcept { return Cells[size_t(gy)][size_t(gx)]; }
};

// Clears Grid and fills it by midpoint subdivision, drawing from the
// generator as it stands: the four corners get Random(192); an edge midpoint
// still 0 gets the mean of its edge's ends (shr 1) plus 4 x Trunc((R - 0.5)
// x L), R a random real and L the edge's length in cells, clamped into
// 1..192; a centre still 0 gets its square's corner sum shr 2.
void BuildPlasmaGrid(TPlasmaGrid& Grid);

// Paints Grid over the rectangle, stretched by 2 and mirrored so that it
// never shows a seam: the grid row advances (from 0, direction +1) at every
// even absolute image row and turns at 255 and at 0; the grid column does
// the same along each row at every even absolute column. Each channel is
// c2 + m x (c1 - c2) div 192, m the grid value (192 gives Color1).
void PaintPlasmaGrid24(TBitmap& Bitmap, const TPlasmaGrid& Grid, TColor Color1, TColor Color2,
                       TRect Rect);

// BuildPlasmaGrid then PaintPlasmaGrid24: a random cloud pattern between
// Color2 and Color1.
void PlasmaClouds24(TBitmap& Bitmap, TColor Color1, TColor Color2, TRect Rect,
                    bool ReseedFromClock = true);
