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
