// Conversions between the forms transparency takes in the program: a key
// colour on a 24-bit bitmap, a grey mask beside it (255 - alpha: 0 opaque,
// 255 transparent), and 32-bit bitmaps with straight alpha; plus the
// reductions the palette formats need (GIF frames, 256 colours with a
// transparent entry, colour counts, 4-bit packing, flattening).
//
// Every routine that receives bitmaps of the wrong pixel format or of
// different sizes does nothing.
#pragma once

#include "platform/core/Types.h"
#include "platform/graphics/Bitmap.h"
#include "pixel/Bitmap32.h"  // the colour-and-mask merges and splits

class TGraphic;
class TGIFImage;
class TPNGObject;

// The colour that marks transparent pixels of the program's 24-bit images.
constexpr TColor KeyColor = 0xDCEDCE;

// The graphic as a 24-bit bitmap at its own size: a transparent picture on
// KeyColor (TransparentColor KeyColor, Transparent), any other on white.
void RenderGraphicToBitmap(const TGraphic& Graphic, TBitmap& Bitmap);

// Frame FrameIndex (frame 0 when out of range) of Gif. A transparent frame
// gives a transparent bitmap whose TransparentColor is the colour of the
// transparent entry; with UniqueKey a colour that the map holds more than
// once is first replaced by KeyColor at the transparent entry.
void GifFrameToBitmap(TGIFImage& Gif, TBitmap& Bitmap, int FrameIndex, bool UniqueKey);
// The colour of the transparent entry of a transparent frame becomes Color.
void SetGifFrameTransparentColor(TGIFImage& Gif, int FrameIndex, TColor Color);

// PaletteKind: 0 optimised, 1 halftone, 2 web, 3 or more the caller's
// palette (CallerPalette, which must then be given).
// A 32-bit or transparent 24-bit bitmap into a one-frame GIF whose frame
// has a transparent entry.
void BitmapToTransparentGif(const TBitmap& Bitmap, TGIFImage& Gif, bool Dither, int PaletteKind,
                            const TPalette* CallerPalette = nullptr);
// A 32-bit or transparent 24-bit bitmap reduced to 256 colours with a key
// colour for every pixel of opacity 0..128; Result is 24-bit, transparent.
void TransparentTo256(const TBitmap& Bitmap, TBitmap& Result, bool Dither, int PaletteKind,
                      const TPalette* CallerPalette = nullptr);
// As TransparentTo256 for a 24-bit bitmap and its grey mask: mask values
// 129..255 become KeyColor (nudged off any image colour equal to it).
void MaskedBitmapToTransparent256(const TBitmap& Bitmap, const TBitmap& Mask, TBitmap& Result,
                                  bool Dither, int PaletteKind, const TPalette* CallerPalette = nullptr);

// 32-bit source: 24-bit colour and mask planes (mask bytes 255 - alpha).
void SplitBitmap32ToColorAndMask(const TBitmap& Bitmap32, TBitmap& Color, TBitmap& Mask);
// 32-bit source: Target becomes 24-bit with the colour bytes.
void Bitmap32To24(const TBitmap& Bitmap32, TBitmap& Target);
// Both 24-bit and the same size: Png holds Color with alpha 255 - mask.
void MaskedBitmapToPngObject(const TBitmap& Color, const TBitmap& Mask, TPNGObject& Png,
                             bool WhiteUnderTransparent);

// An 8-bit bitmap whose indices are below 16 becomes 4-bit (two pixels a
// byte, the first in the high nibble) with its palette's first 16 entries.
void Pack8To4(TBitmap& Bitmap);
// Reduces to Colors (1..256) colours: 1 bit for 2 or fewer, 4 bits for 16
// or fewer, else 8 bits. Quantize picks an optimised palette (else the
// colours are taken as they come); Dither spreads the error. Two colours
// give 1 bit only when every pixel is pure black or white; other two-colour
// pictures take the 4-bit road and keep their colours.
void ReduceBitmapToColorCount(TBitmap* Bitmap, int Colors, bool Quantize, bool Dither);

// The bitmap becomes opaque 24-bit, its transparent parts on Background;
// answers SplitBitmapTransparency's kind (0 for an opaque bitmap).
int FlattenTransparencyOnColor(TBitmap& Bitmap, TColor Background);
