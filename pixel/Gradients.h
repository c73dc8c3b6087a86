// Colour ramps painted into working bitmaps: two-colour linear and diagonal
// gradients with an opacity at each end (also painted into a layer and its
// mask), a soft round spot, the hue spectrum of the gradient pickers and the
// 3D bevel rings of the button and frame effects.
//
// Colours are resolved with ColorToRGB. Painting a line or a rectangle with
// a colour at a percent is BlendRectWithColor24 (v + p x (c - v) div 100),
// so these routines work on 24-bit bitmaps and leave others alone, except
// DrawDiagonalGradient, which draws pixels and lines of the canvas and so
// takes any format. Integer ramps
// truncate. The long routines report through the progress protocol and so
// belong to the UI thread; they may paint their lines on the pixel pool,
// which never changes a byte of the result, also when the progress protocol
// stops them part-way (the lines announced so far are the lines painted).
#pragma once

#include <cstdint>

#include "platform/core/Types.h"

class TBitmap;

// Gradient type codes:
//   0 left to right (Color1 at the left), 1 top to bottom (Color1 at the
//   top), 2 as 0, 3 as 1, 4 right to left and 5 bottom to top (0 and 1 with
//   the two ends, colour and opacity, exchanged), 6..9 diagonal from the
//   top-left, bottom-left, bottom-right and top-right corner.
//
// The linear and diagonal routines clip Rect to the bitmap canvas's current
// clip rectangle (normally the whole bitmap); an empty clip draws nothing.

// Fills the whole graphic with the hue spectrum HSVToColor(i x 360 div n,
// 255, 255): row by row for Vertical = 1, column by column for 0; nothing
// for any other value.
void DrawHueSpectrum(TBitmap& Graphic, uint8_t Vertical);

// Count one-pixel 3D rings around Rect, the first just outside it, each at
// Opacity percent: top edge white, left 0xCCCCCC, right 0x222222, bottom
// black when raised; black, 0x222222, 0xCCCCCC and white when Sunken. Each
// ring's corners belong to one edge each: top-left and bottom-left to the
// left edge, top-right to the top edge, bottom-right to the bottom edge.
// Nothing when Rect is empty or Count <= 0.
void DrawBevelRings(TBitmap& Graphic, TRect Rect, int Count, int Opacity, bool Sunken);

// Types 0..5 (and any code but 1, 3 and 5 runs over columns). Opacities are
// clamped to 0..100; nothing when both are 0. Line o of the N lines gets the
// colour o x (end - start) div N + start per channel at the percent
// start + o x (end - start) div N; the end colour itself is never reached.
void DrawLinearGradient(TBitmap& Graphic, TColor Color1, int Opacity1, TColor Color2, int Opacity2,
                        uint8_t Type, TRect Rect);

// Types 6..9 at full opacity, drawn as lines of a solid 2-pixel pen (the
// canvas's pen square) across the start corner, each line with its end
// point (the canvas's LineTo leaves it out), so that every ramp covers its
// rectangle up to the far edges. Without HalfWay the ramp covers the whole clip, from Color1
// at the start corner pixel to Color2 at the opposite one; with HalfWay it
// stops at the other diagonal and the far half is left untouched (two calls
// from opposite corners make a bevel shading). Other types draw nothing.
void DrawDiagonalGradient(TBitmap& Bitmap, TColor Color1, TColor Color2, uint8_t Type, bool HalfWay,
                          TRect Rect);

// Types 6..9 with an opacity (0..100) at each end: both 100 is
// DrawDiagonalGradient without HalfWay; otherwise the colour gradient is
// copied in through a grey mask that runs from 255 - Opacity1 x 255 div 100
// to 255 - Opacity2 x 255 div 100 (two progress passes). Nothing when both
// opacities are 0.
void DrawDiagonalGradientOpacity(TBitmap& Bitmap, TColor Color1, int Opacity1, TColor Color2,
                                 int Opacity2, uint8_t Type, TRect Rect);

// Types 6..9: DrawDiagonalGradientOpacity; any other: DrawLinearGradient.
void DrawGradient(TBitmap& Graphic, TColor Color1, int Opacity1, TColor Color2, int Opacity2,
                  uint8_t Type, TRect Rect);

// The gradient painted into a layer image and its mask. Without a mask
// (nullptr or empty) it is DrawGradient. Otherwise opacities are clamped to
// 0..100 (nothing when both are 0); at 100 and 100 the colour gradient is
// drawn straight in and the clip of the mask made opaque; else the colour
// gradient is merged in through a grey opacity gradient of the same kind
// with MergeBitmapIntoLayer, whose mask values combine by opacity union
// (two progress passes). A mask that is not a 24-bit bitmap of the image's
// size makes the call do nothing.
void DrawGradientWithMask(TBitmap& Bitmap, TBitmap* Mask, TColor Color1, int Opacity1, TColor Color2,
                          int Opacity2, uint8_t Type, TRect Rect);

// A disc of Color centred on (CX, CY) within Rect (clipped to the bitmap):
// a pixel at IntDistance e < Radius from the centre is blended toward Color
// by 100 percent when e <= Hardness x Radius div 100 (the core), else by
// (Radius - e) x 100 div (Radius - core). Hardness 100 gives a hard disc of
// the pixels closer than Radius; 0 fades linearly from the centre.
void PaintSoftDisc(TBitmap& Bitmap, TColor Color, int CX, int CY, int Radius, int Hardness, TRect Rect);
