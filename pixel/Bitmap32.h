// Conversions between the editor's colour-plus-mask pairs and 32-bit
// pictures with a straight (not premultiplied) alpha channel.
#pragma once

class TBitmap;

// Dst becomes a 32-bit picture of Color's size: each pixel takes Color's
// blue, green and red bytes (white instead where the mask byte is 255 and
// WhiteWhereTransparent is set) and alpha = 255 - the mask's first byte.
// Nothing when either input is not 24-bit or their sizes differ. Dst may be
// one of the inputs.
void MergeColorAndMaskToBitmap32(const TBitmap& Color, const TBitmap& Mask, TBitmap& Dst,
                                 bool WhiteWhereTransparent = false);

// Splits a picture into a 24-bit colour bitmap and a 24-bit grey mask
// (255 - alpha). A 32-bit picture gives its colours and its inverted alpha
// and answers 2, except that an alpha of 0 everywhere counts as opaque (no
// alpha was ever written): the mask is emptied and the answer is 0. Any
// other picture gives a 24-bit copy and an empty mask; when it is
// Transparent, the mask marks its key colour (255 there, 0 elsewhere), the
// copy's Transparent is switched off and the answer is 1; else 0. Image and
// Mask may be the picture itself.
int SplitBitmapTransparency(const TBitmap& Bitmap, TBitmap& Image, TBitmap& Mask);
