/*
 * Counts distinct colours by marking each pixel value in a bit table, and rewrites a picture in
 * place with few colours. ReduceColorCount24 turns the colour limit and flags into one quantizer
 * mode, counting the colours first when no flag settles it. The installed services then produce a
 * second bitmap, and its pixels are copied back only if its size matches. The palette helpers
 * check pointer and index themselves, so the reduction can use them on the palette it builds
 * without tests of its own.
 */
#include "pixel/ColorCount.h"

#include <bit>
#include <cstring>
#include <vector>

#include "pixel/ImageFormatServices.h"

int PixelFormatColorCount(TPixelFormat PixelFormat) noexcept {
  switch (PixelFormat) {
    case TPixelFormat::pf1bit: return 2;
    case TPixelFormat::pf4bit: return 16;
    case TPixelFormat::pf8bit: return 256;
    default: return 16777216;
  }
}

// Picks the smallest palette format that holds Count: 17 colours no longer fit 4 bits and get 8.
TPixelFormat PixelFormatForColorCount(int Count) noexcept {
  if (Count >= 1 && Count <= 2) return TPixelFormat::pf1bit;
  if (Count >= 3 && Count <= 16) return TPixelFormat::pf4bit;
  if (Count >= 17 && Count <= 256) return TPixelFormat::pf8bit;
  return TPixelFormat::pf24bit;
}

int CountColors24(const TBitmap& Bitmap) {
  if (Bitmap.PixelFormat() != TPixelFormat::pf24bit || Bitmap.Empty()) return 0;
  // One bit per 24-bit value (2 MiB): red, green, blue from the high bits.
  std::vector<uint64_t> seen(size_t(1) << 18, 0);
  const int w = Bitmap.Width();
  for (int y = 0; y < Bitmap.Height(); ++y) {
    const uint8_t* p = Bitmap.ScanLine(y);
    for (int x = 0; x < w; ++x, p += 3) {
      const uint32_t v = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
      // The upper 18 bits choose the word and the lower 6 the bit: value 0x010203 sets bit 3 of
      // word 1032.
      seen[v >> 6] |= uint64_t(1) << (v & 63);
    }
  }
  int count = 0;
  for (uint64_t word : seen) count += std::popcount(word);
  return count;
}

int CountColorsUpTo(const TBitmap& Bitmap, int Limit) {
  const TPixelFormat f = Bitmap.PixelFormat();
  if ((f != TPixelFormat::pf24bit && f != TPixelFormat::pf32bit) || Bitmap.Empty()) return 0;
  // With a negative limit taken as 0, the early return still gives a positive 1.
  if (Limit < 0) Limit = 0;
  const size_t step = f == TPixelFormat::pf32bit ? 4 : 3;
  std::vector<uint64_t> seen(size_t(1) << 18, 0);
  const int w = Bitmap.Width();
  int count = 0;
  for (int y = 0; y < Bitmap.Height(); ++y) {
    const uint8_t* p = Bitmap.ScanLine(y);
    for (int x = 0; x < w; ++x, p += step) {
      const uint32_t v = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
      uint64_t& word = seen[v >> 6];
      const uint64_t bit = uint64_t(1) << (v & 63);
      // Adds 1 only while the bit is still clear, so count is exact after every pixel and the scan
      // can stop early.
      count += (word & bit) == 0;
      word |= bit;
    }
    // Tested once per row to keep the inner loop short; count may be far past Limit by then, hence
    // the fixed Limit + 1.
    if (count > Limit) return Limit + 1;
  }
  return count;
}

TColor PaletteEntryColor(const TPalette* Palette, int Index) noexcept {
  // The null test must come first, since the later ones read the palette.
  if (!Palette || Index < 0 || Palette->Empty() || Index >= Palette->Count()) return clNone;
  return QuadToColor((*Palette)[Index]);
}

bool SetPaletteEntryColor(TPalette* Palette, int Index, TColor Color) noexcept {
  if (!Palette || Index < 0 || Palette->Empty() || Index >= Palette->Count()) return false;
  Palette->SetEntry(Index, ColorToQuad(ColorToRGB(Color)));
  return true;
}

bool ResizePalette(TPalette* Palette, int Count) {
  if (!Palette || Count < 0 || Count > TPalette::MaxEntries) return false;
  Palette->SetCount(Count);
  return true;
}

namespace {

// Reduction modes of the quantizer.
constexpr uint8_t kModeNone = 0, kModeSystem20 = 1, kModeHalftone = 2, kModeFourGrey = 3,
                  kModeBlackWhite = 4, kModeWebSafe = 6, kModeQuantize = 7, kModePalette = 9;

// Rounds up to a bit depth whose 2^bits entries hold Colors: 10 gives 4 bits. Depth 2 is not used,
// so 3 and 4 colours get 3 bits.
int BitsForColors(int Colors) {
  if (Colors <= 2) return 1;
  if (Colors <= 8) return 3;
  if (Colors <= 16) return 4;
  if (Colors <= 32) return 5;
  if (Colors <= 64) return 6;
  if (Colors <= 128) return 7;
  return 8;
}

}  // namespace

void ReduceColorCount24(TBitmap* Bitmap, int Colors, uint8_t Flags, const TPalette* Palette) {
  if (!Bitmap || Bitmap->Empty() || Colors < 1 || Colors > 256) return;
  TImageFormatServices* services = ImageFormatServices();
  if (!services) return;

  const int bits = BitsForColors(Colors);
  uint8_t mode = kModeNone;
  bool optimized = false;
  const TPalette* palette = nullptr;
  // One or two colours mean black and white whatever the flags say. Below, the first matching flag
  // wins, so the order of the tests is their priority.
  if (bits == 1) {
    mode = kModeBlackWhite;
  } else if (Flags & ReduceFlags::CallerPalette) {
    mode = kModePalette;
    palette = Palette;
  } else if (Flags & ReduceFlags::SystemColors) {
    mode = kModeSystem20;
  } else if (Flags & ReduceFlags::Grey) {
    mode = kModeFourGrey;
  } else if (Flags & ReduceFlags::WebSafe) {
    mode = kModeWebSafe;
  } else if (Flags & ReduceFlags::Halftone) {
    if (Flags & ReduceFlags::KeepTwoFree) {
      mode = kModePalette;
      optimized = true;
    } else {
      mode = kModeHalftone;
    }
  } else {
    // A full scan of the picture, made only when no flag has chosen a palette. It gives 0 for a
    // bitmap that is not 24-bit, which then stays unchanged.
    const int n = CountColors24(*Bitmap);
    // Above 128 the test is against what the palette can hold, not Colors: a request for 200
    // leaves a picture of 230 colours alone.
    if (Colors > 128) {
      if (!(Flags & ReduceFlags::KeepTwoFree)) {
        if (n > 256) mode = kModeQuantize;
      } else if (n > 254) {
        mode = kModePalette;
        optimized = true;
      }
    } else if (Colors < n) {
      mode = kModeQuantize;
    }
  }
  if (mode == kModeNone) return;

  // Declared outside the block because palette points to it until the quantizer has run.
  TPalette optimizedPalette;
  if (optimized) {
    // 254 quantized colours; the two spare entries repeat entry 0, so the
    // picture never uses them.
    optimizedPalette = services->OptimizedPaletteFromBitmap(*Bitmap, 254, 8,
                                                            (Flags & ReduceFlags::Halftone) != 0);
    // The added entries are black, which would be an extra colour to match until they are
    // overwritten below.
    ResizePalette(&optimizedPalette, 256);
    const TColor first = PaletteEntryColor(&optimizedPalette, 0);
    SetPaletteEntryColor(&optimizedPalette, 254, first);
    SetPaletteEntryColor(&optimizedPalette, 255, first);
    palette = &optimizedPalette;
  }

  std::unique_ptr<TBitmap> reduced = services->QuantizeBitmapColors(
      *Bitmap, mode, (Flags & ReduceFlags::Dither) ? 1 : 0, palette, static_cast<uint8_t>(bits));
  // No picture (for example the caller's palette flag without a palette):
  // keep the user's pixels rather than emptying the bitmap.
  if (!reduced || reduced->Width() != Bitmap->Width() || reduced->Height() != Bitmap->Height())
    return;
  // Both bitmaps must be 24-bit before the copy, so that a row is Width x 3 bytes in each.
  reduced->SetPixelFormat(TPixelFormat::pf24bit);
  // Copied row by row so that the bitmap keeps its transparency and
  // resolution: only its colours change.
  Bitmap->SetPixelFormat(TPixelFormat::pf24bit);
  const size_t rowBytes = static_cast<size_t>(Bitmap->Width()) * 3;
  for (int y = 0; y < Bitmap->Height(); ++y)
    std::memcpy(Bitmap->ScanLine(y), reduced->ScanLine(y), rowBytes);
  // Comes last, when all rows written through raw pointers are complete.
  Bitmap->Changed();
}
