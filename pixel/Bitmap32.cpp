#include "pixel/Bitmap32.h"

#include <cstdint>
#include <utility>

#include "platform/graphics/Bitmap.h"

void MergeColorAndMaskToBitmap32(const TBitmap& Color, const TBitmap& Mask, TBitmap& Dst,
                                 bool WhiteWhereTransparent) {
  if (Color.PixelFormat() != TPixelFormat::pf24bit ||
      Mask.PixelFormat() != TPixelFormat::pf24bit || Color.Width() != Mask.Width() ||
      Color.Height() != Mask.Height())
    return;
  // Built aside so that Dst may be one of the inputs.
  TBitmap out(Color.Width(), Color.Height(), TPixelFormat::pf32bit);
  const int w = Color.Width();
  for (int y = 0; y < Color.Height(); ++y) {
    const uint8_t* c = Color.ScanLine(y);
    const uint8_t* m = Mask.ScanLine(y);
    uint8_t* d = out.ScanLine(y);
    for (int x = 0; x < w; ++x, c += 3, m += 3, d += 4) {
      if (WhiteWhereTransparent && m[0] == 255) {
        d[0] = d[1] = d[2] = 255;
      } else {
        d[0] = c[0];
        d[1] = c[1];
        d[2] = c[2];
      }
      d[3] = uint8_t(255 - m[0]);
    }
  }
  Dst = std::move(out);
  Dst.Changed();
}
