// The canvas tests' text picture of a small bitmap, for golden pixel maps.
#pragma once

#include <string>

#include "platform/graphics/Bitmap.h"

// '.' white, '#' black (pen), 'o' red (brush), '?' anything else; one line per row.
inline std::string Picture(const TBitmap& b) {
  std::string s;
  for (int y = 0; y < b.Height(); ++y) {
    s += '\n';
    for (int x = 0; x < b.Width(); ++x) {
      const TColor c = b.GetPixelColor(x, y);
      s += c == clWhite ? '.' : c == clBlack ? '#' : c == clRed ? 'o' : '?';
    }
  }
  return s;
}
