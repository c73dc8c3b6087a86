// Colour tables: the palette of 1-, 4- and 8-bit bitmaps, the fixed system
// palettes and nearest-colour search.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/Types.h"

// One colour-table entry in the order of a device-independent bitmap.
struct TRGBQuad {
  uint8_t rgbBlue = 0;
  uint8_t rgbGreen = 0;
  uint8_t rgbRed = 0;
  uint8_t rgbReserved = 0;
  friend constexpr bool operator==(const TRGBQuad&, const TRGBQuad&) = default;
};

constexpr TRGBQuad RGBQuad(int r, int g, int b) noexcept {
  return TRGBQuad{static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r), 0};
}
constexpr TColor QuadToColor(TRGBQuad q) noexcept { return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue); }
constexpr TRGBQuad ColorToQuad(TColor c) noexcept {
  return RGBQuad(GetRValue(c), GetGValue(c), GetBValue(c));
}

// A palette of at most 256 entries.
class TPalette {
 public:
  static constexpr int MaxEntries = 256;

  TPalette() = default;
  explicit TPalette(std::vector<TRGBQuad> entries);

  int Count() const { return static_cast<int>(entries_.size()); }
  bool Empty() const { return entries_.empty(); }
  const TRGBQuad& operator[](int i) const { return entries_[i]; }
  TRGBQuad& operator[](int i) { return entries_[i]; }
  const std::vector<TRGBQuad>& Entries() const { return entries_; }
  // Resizes to count entries (clamped to 0..256); new entries are black.
  void SetCount(int count);
  void SetEntry(int i, TRGBQuad q);

  // The index of the entry nearest to (r, g, b) by squared RGB distance;
  // ties go to the lowest index. -1 for an empty palette.
  int NearestIndex(int r, int g, int b) const;
  int NearestIndex(TColor color) const;

  friend bool operator==(const TPalette&, const TPalette&) = default;

 private:
  std::vector<TRGBQuad> entries_;
};

// The two-entry black and white palette.
const TPalette& MonochromePalette();
// The 16 colours of the 4-bit system palette (VGA order: black, maroon,
// green, olive, navy, purple, teal, silver, grey, red, lime, yellow, blue,
// fuchsia, aqua, white).
const TPalette& SystemPalette16();
// The 20 static system colours: the first ten and the last ten entries of
// the 256-entry system palette.
const TPalette& SystemPalette20();
// Our halftone palette: the 6 x 6 x 6 colour cube (levels 0, 51, ..., 255,
// blue fastest), then 40 further greys, 256 entries in all.
const TPalette& HalftonePalette();
// 256 greys, index = level.
const TPalette& GrayPalette256();
