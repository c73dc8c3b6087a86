#include "pixel/Bitmap32.h"

#include <cstdint>
#include <utility>

#include "platform/core/Types.h"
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

namespace {

// The empty 24-bit bitmap a routine leaves where it has nothing to give.
TBitmap Empty24() { return TBitmap(0, 0, TPixelFormat::pf24bit); }

// Dst takes the pixels of Src (built aside so that Dst may be an input)
// and tells its change handler, as Assign would.
void Take(TBitmap& Dst, TBitmap&& Src) {
  Dst = std::move(Src);
  Dst.Changed();
}

}  // namespace

int SplitBitmapTransparency(const TBitmap& Bitmap, TBitmap& Image, TBitmap& Mask) {
  const int w = Bitmap.Width(), h = Bitmap.Height();
  TBitmap image(Bitmap);
  image.SetPixelFormat(TPixelFormat::pf24bit);  // a 32-bit picture drops its alpha here
  if (Bitmap.PixelFormat() == TPixelFormat::pf32bit) {
    TBitmap mask(w, h, TPixelFormat::pf24bit);
    bool anyAlpha = false;
    for (int y = 0; y < h; ++y) {
      const uint8_t* s = Bitmap.ScanLine(y);
      uint8_t* m = mask.ScanLine(y);
      for (int x = 0; x < w; ++x, s += 4, m += 3) {
        m[0] = m[1] = m[2] = uint8_t(255 - s[3]);
        anyAlpha |= s[3] != 0;
      }
    }
    Take(Image, std::move(image));
    // A picture whose alpha is 0 everywhere never had one written: opaque.
    Take(Mask, anyAlpha ? std::move(mask) : Empty24());
    return anyAlpha ? 2 : 0;
  }

  if (!Bitmap.Transparent()) {
    Take(Image, std::move(image));
    Take(Mask, Empty24());
    return 0;
  }
  // The key colour as the 24-bit copy stores it: B, G, R.
  const TColor key = ColorToRGB(Bitmap.TransparentColor());
  const uint8_t kb = uint8_t(GetBValue(key)), kg = uint8_t(GetGValue(key)), kr = uint8_t(GetRValue(key));
  TBitmap mask(w, h, TPixelFormat::pf24bit);
  for (int y = 0; y < h; ++y) {
    const uint8_t* c = image.ScanLine(y);
    uint8_t* m = mask.ScanLine(y);
    for (int x = 0; x < w; ++x, c += 3, m += 3)
      m[0] = m[1] = m[2] = (c[0] == kb && c[1] == kg && c[2] == kr) ? 255 : 0;
  }
  image.SetTransparent(false);
  Take(Image, std::move(image));
  Take(Mask, std::move(mask));
  return 1;
}
