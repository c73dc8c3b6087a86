// Changing a layer's image together with its mask so both stay aligned and
// the mask's transparency is respected: flips and turns, resampling,
// free transformations, cropping to content, growing; small mask tests;
// and colour bleeding into hidden pixels before resampling.
//
// Images are 24-bit; masks 24-bit grey of the image's size (255 - alpha,
// first byte read); an empty mask means fully opaque.
#pragma once

#include "platform/core/Types.h"
#include "platform/graphics/Bitmap.h"

class TTransformation;

// Code 0 flip vertical, 1 flip horizontal, 2 turn clockwise, 3 turn
// counter-clockwise, 4 half turn; other codes and empty bitmaps: nothing.
void FlipOrRotate(TBitmap* Bitmap, int Code);
void OffsetLayerBitmap(TBitmap& Bitmap, int DX, int DY, bool Wrap);
void ResizeLayerBitmaps(int W, int H, TBitmap& Image, TBitmap& Mask);
void ResizeImageAndMask(int W, int H, int Filter, TBitmap& Image, TBitmap& Mask);
// How far hidden pixels are filled before a resize of the mask to W x H.
int EdgeBleedRadius(int W, int H, const TBitmap& Mask);
void TransformImageAndMask(TBitmap& Image, TBitmap& Mask, TTransformation& Transformation);
void CropImageAndMaskToContent(TBitmap& Image, TBitmap& Mask, TPoint& Offset);
void ExpandBitmap(TBitmap* Bitmap, int W, int H, int X, int Y);
void WhitenTransparentPixels(TBitmap& Image, const TBitmap& Mask);
bool IsMaskOpaque(const TBitmap& Mask);
bool IsMaskTransparentAt(const TBitmap& Mask, int X, int Y);
void BleedIntoTransparentPixels(TBitmap& Image, const TBitmap& Mask, int Radius, TRect Rect);
void BleedIntoKeyColor(TBitmap& Bitmap, int Passes, TColor KeyColor, TRect Rect);
void BleedIntoKeyColorPass(TBitmap& Bitmap, TColor KeyColor, TRect Rect);
// The program's message box: "Fichier de données invalide !", error, OK.
void ShowInvalidDataFileMessage();
