#include "platform/graphics/Palette.h"

#include <algorithm>

TPalette::TPalette(std::vector<TRGBQuad> entries) : entries_(std::move(entries)) {
  if (entries_.size() > static_cast<size_t>(MaxEntries)) entries_.resize(MaxEntries);
}

void TPalette::SetCount(int count) {
  entries_.resize(static_cast<size_t>(std::clamp(count, 0, MaxEntries)));
}

void TPalette::SetEntry(int i, TRGBQuad q) {
  if (i >= 0 && i < Count()) entries_[static_cast<size_t>(i)] = q;
}

int TPalette::NearestIndex(int r, int g, int b) const {
  int best = -1;
  int bestDist = 0;
  for (int i = 0; i < Count(); ++i) {
    const TRGBQuad& q = entries_[static_cast<size_t>(i)];
    const int dr = q.rgbRed - r, dg = q.rgbGreen - g, db = q.rgbBlue - b;
    const int d = dr * dr + dg * dg + db * db;
    // Strictly smaller keeps the lowest index on ties.
    if (best < 0 || d < bestDist) {
      best = i;
      bestDist = d;
      if (d == 0) break;
    }
  }
  return best;
}

int TPalette::NearestIndex(TColor color) const {
  const TColor c = ColorToRGB(color);
  return NearestIndex(GetRValue(c), GetGValue(c), GetBValue(c));
}

const TPalette& MonochromePalette() {
  static const TPalette p({RGBQuad(0, 0, 0), RGBQuad(255, 255, 255)});
  return p;
}

const TPalette& SystemPalette16() {
  static const TPalette p({
      RGBQuad(0, 0, 0), RGBQuad(128, 0, 0), RGBQuad(0, 128, 0), RGBQuad(128, 128, 0),
      RGBQuad(0, 0, 128), RGBQuad(128, 0, 128), RGBQuad(0, 128, 128), RGBQuad(192, 192, 192),
      RGBQuad(128, 128, 128), RGBQuad(255, 0, 0), RGBQuad(0, 255, 0), RGBQuad(255, 255, 0),
      RGBQuad(0, 0, 255), RGBQuad(255, 0, 255), RGBQuad(0, 255, 255), RGBQuad(255, 255, 255),
  });
  return p;
}

const TPalette& SystemPalette20() {
  // Entries 0-9 and 246-255 of the 256-entry system palette: the dark half of
  // the 16 colours, money green, sky blue, then cream, medium grey and the
  // bright half.
  static const TPalette p({
      RGBQuad(0, 0, 0), RGBQuad(128, 0, 0), RGBQuad(0, 128, 0), RGBQuad(128, 128, 0),
      RGBQuad(0, 0, 128), RGBQuad(128, 0, 128), RGBQuad(0, 128, 128), RGBQuad(192, 192, 192),
      RGBQuad(192, 220, 192), RGBQuad(166, 202, 240),
      RGBQuad(255, 251, 240), RGBQuad(160, 160, 164),
      RGBQuad(128, 128, 128), RGBQuad(255, 0, 0), RGBQuad(0, 255, 0), RGBQuad(255, 255, 0),
      RGBQuad(0, 0, 255), RGBQuad(255, 0, 255), RGBQuad(0, 255, 255), RGBQuad(255, 255, 255),
  });
  return p;
}

const TPalette& HalftonePalette() {
  static const TPalette p = [] {
    std::vector<TRGBQuad> e;
    e.reserve(256);
    for (int r = 0; r < 6; ++r)
      for (int g = 0; g < 6; ++g)
        for (int b = 0; b < 6; ++b) e.push_back(RGBQuad(r * 51, g * 51, b * 51));
    // Eight greys evenly inside each of the five gaps between the cube's own
    // greys: level n * 51 / 9 rounded, n = 1..44 without the multiples of 9
    // (17n/3 never ends in a half, so rounding has no ties).
    for (int n = 1; n <= 44; ++n) {
      if (n % 9 == 0) continue;
      const int level = (34 * n + 3) / 6;
      e.push_back(RGBQuad(level, level, level));
    }
    return TPalette(std::move(e));
  }();
  return p;
}

const TPalette& GrayPalette256() {
  static const TPalette p = [] {
    std::vector<TRGBQuad> e;
    e.reserve(256);
    for (int i = 0; i < 256; ++i) e.push_back(RGBQuad(i, i, i));
    return TPalette(std::move(e));
  }();
  return p;
}
