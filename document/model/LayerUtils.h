// Changing a layer's image together with its mask so both stay aligned and
// the mask's transparency is respected: flips and turns, resampling,
// free transformations, cropping to content, growing; small mask tests;
// and colour bleeding into hidden pixels before resampling.
//
// Images are 24-bit; masks 24-bit grey of the image's size (255 - alpha,
// first byte read); an empty mask means fully opaque. NewBitmap24,
// TransformBitmap (with InterpolationForMask / InterpolationForImage) and
// MergeColorAndMaskToBitmap32 come from the pixel core directly.
#pragma once

#include <cstdint>

#include "platform/core/Types.h"
#include "platform/graphics/Bitmap.h"

class TTransformation;

// The mask value at (X, Y): its first byte; 255 (transparent) outside.
uint8_t MaskValueAt(const TBitmap& Mask, int X, int Y);

// Code 0 flip vertical, 1 flip horizontal, 2 turn clockwise, 3 turn
// counter-clockwise, 4 half turn; other codes and empty bitmaps: nothing.
void FlipOrRotate(TBitmap* Bitmap, int Code);
void OffsetLayerBitmap(TBitmap& Bitmap, int DX, int DY, bool Wrap);
// ResizeImageAndMask with Lanczos3.
void ResizeLayerBitmaps(int W, int H, TBitmap& Image, TBitmap& Mask);
// Resamples both to W x H: the image with the filter (nearest for filter 0
// or a side of 1), the mask bilinearly (nearest for filter 0) after hidden
// pixels took their visible neighbours' colours. An all-opaque mask simply
// becomes a black W x H one. Nothing for an empty image, a side below 1 or
// an unknown filter number.
void ResizeImageAndMask(int W, int H, int Filter, TBitmap& Image, TBitmap& Mask);
// How far hidden pixels are filled before a resize of the mask to W x H:
// 0 for no change, 2 when both sides grow, else the larger of the factors
// and their inverses rounded up, at most 77. 0 for an empty mask.
int EdgeBleedRadius(int W, int H, const TBitmap& Mask);
// Renders both through Transformation (moved so its bounds start at (0, 0)):
// the mask bilinearly on white, the image bicubically; uncovered pixels end
// transparent and white. An empty mask counts as opaque. Nothing for an
// empty image or empty bounds.
void TransformImageAndMask(TBitmap& Image, TBitmap& Mask, TTransformation& Transformation);
// Cuts both to the smallest rectangle holding every mask pixel that is not
// white and moves Offset by the cut; nothing without a mask, for an all-white
// mask or when nothing would be cut.
void CropImageAndMaskToContent(TBitmap& Image, TBitmap& Mask, TPoint& Offset);
// The bitmap becomes a white 24-bit W x H bitmap with its old content at
// (X, Y). Nothing for nil, an empty bitmap or a side below 1.
void ExpandBitmap(TBitmap* Bitmap, int W, int H, int X, int Y);
// Image pixels whose mask value is 255 become white (nothing without a mask).
void WhitenTransparentPixels(TBitmap& Image, const TBitmap& Mask);
// Every mask value is 0 (true for an empty mask).
bool IsMaskOpaque(const TBitmap& Mask);
// The mask is not empty, holds (X, Y) and is 255 there.
bool IsMaskTransparentAt(const TBitmap& Mask, int X, int Y);
// Every pixel of Rect whose mask value is 255 takes the colour of a visible
// pixel on the square ring of the given radius round it: for d = -Radius ..
// Radius the first visible of (x + d, y - Radius), (x + d, y + Radius),
// (x - Radius, y + d), (x + Radius, y + d), the last hit winning. The mask
// reads white outside, the image clamps to its edges; pixels filled here
// never feed others. Nothing for a radius of 0 or below or without a mask.
void BleedIntoTransparentPixels(TBitmap& Image, const TBitmap& Mask, int Radius, TRect Rect);
// Rect clipped to the bitmap; BleedIntoKeyColorPass Passes times.
void BleedIntoKeyColor(TBitmap& Bitmap, int Passes, TColor KeyColor, TRect Rect);
// Every pixel of Rect that was KeyColor before the pass takes the colour the
// first of its neighbours above, below, left and right had before the pass,
// if that was not KeyColor; at the edges of Rect the pixel stands for the
// missing neighbour. One pass moves colours one pixel into the keyed area.
void BleedIntoKeyColorPass(TBitmap& Bitmap, TColor KeyColor, TRect Rect);
// The program's message box: "Fichier de données invalide !", error, OK.
void ShowInvalidDataFileMessage();
