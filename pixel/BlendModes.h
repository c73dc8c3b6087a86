// Blend modes: putting a source bitmap, or one colour, onto a 24-bit
// destination through one of the twelve modes ("Normal" ... "Couleur"),
// with an opacity and an optional source mask.
//
// The current blend function is unit-level state set by SelectBlendMode,
// as the pixel operations below read it; "Diffusion" draws from the
// program's one random generator in pixel order. So this unit is used from
// the UI thread only and its loops stay sequential where the mode draws.
//
// Masks are 24-bit grey bitmaps read from their first byte (0 opaque, 255
// transparent). Arithmetic is 32-bit integer; division truncates toward 0.
#pragma once

#include <cstdint>

#include "pixel/Pixel24.h"
#include "platform/core/Types.h"

class TBitmap;
class TTransformation;

constexpr int BlendModeCount = 12;
// The captions of the mode menu, index = blend mode.
extern const char* const BlendModeNames[BlendModeCount];

// Makes the function of Mode and $7F current; 12..127 select "Normal".
void SelectBlendMode(int Mode);
// The current function's result for source S over destination D.
TPixel24 BlendModeResult(const TPixel24& S, const TPixel24& D);

// Pixel operations of the current function (R = f(S, D); mixing by k/N is
// D := D + k x (R - D) div N per channel).
void BlendModePixel(TPixel24& D, const TPixel24& S);
void BlendModePixelOpacity(TPixel24& D, int Percent, const TPixel24& S);
void BlendModePixelMasked(TPixel24& D, int M, const TPixel24& S);
void BlendModePixelOpacityMasked(TPixel24& D, int Percent, int M, const TPixel24& S);
void BlendModePixelAlpha(TPixel24& D, int A, const TPixel24& S);
void BlendModePixelExtrapolate(TPixel24& D, const TPixel24& S, int Percent);
void BlendModePixelExtrapolate255(TPixel24& D, const TPixel24& S, int A);

// Src's SrcRect onto Dst with its top-left at (X, Y), within DstRect.
void BlendBitmap(const TBitmap& Src, TRect SrcRect, TBitmap& Dst, int X, int Y, TRect DstRect,
                 int Opacity, const TBitmap* Mask, int Mode);
// Src's SrcRect scaled onto DstRect (nearest neighbour), only inside ClipRect.
void BlendBitmapStretched(const TBitmap& Src, TRect SrcRect, TBitmap& Dst, TRect DstRect,
                          TRect ClipRect, int Mode, int Opacity, const TBitmap* Mask);
// Src mapped by Transformation, its transformed bounds shown on DstRect.
void BlendBitmapTransformed(const TBitmap& Src, TBitmap& Dst, TRect DstRect, int Mode, int Opacity,
                            const TBitmap* Mask, TTransformation& Transformation, TRect ClipRect);

// Colour fills through a blend mode; Pixel is a packed B | G << 8 | R << 16.
void FillRectBlend(TBitmap& Bitmap, TRect Rect, uint32_t Pixel);
void FillRectBlendExtrapolate(TBitmap& Bitmap, TRect Rect, int Percent, uint32_t Pixel);
void BlendRectWithColorMode(TColor Colour, int Percent, TBitmap& Bitmap, int Mode, TRect Rect);
