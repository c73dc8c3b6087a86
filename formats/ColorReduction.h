// Colour reduction: turns a true-colour bitmap into an 8-bit paletted one.
// A palette is chosen or built (fixed tables, or an octree quantized from
// the picture), every pixel is matched to it, and the matching error may be
// spread over the neighbours by one of six error-diffusion kernels. Rows are
// walked in serpentine order; the diffusion is inherently sequential.
//
// Palettes are values here; the flags byte of a logical palette entry has
// no meaning for our bitmaps, so it is not kept.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "formats/GifRows.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Palette.h"

// Which palette a reduction uses (one byte; codes above 9 give an empty
// result).
enum class TReductionMode : uint8_t {
  None = 0,              // a 24-bit copy of the source
  SystemColors = 1,      // the 20 static system colours
  Halftone = 2,          // ScreenHalftonePalette
  FourGrey = 3,          // FourGreyPalette
  BlackWhite = 4,        // BlackWhitePalette
  GreyRamp = 5,          // GreyRampPalette
  WebSafe = 6,           // WebSafePalette
  Octree = 7,            // 2^Bits colours quantized from the source
  OptimizedSystem = 8,   // OptimizedPaletteFromBitmap (256, 8, with system colours)
  CallerPalette = 9,     // a copy of the caller's palette
};

// How the matching error is spread (one byte; codes above 6 give an empty
// result).
enum class TDitherKind : uint8_t {
  Nearest = 0,
  FloydSteinberg = 1,
  Stucki = 2,
  Sierra = 3,
  JarvisJudiceNinke = 4,
  StevensonArce = 5,
  Burkes = 6,
};

// ---------------------------------------------------------------- palettes

// 216 entries; entry 36 r + 6 g + b is (51 r, 51 g, 51 b).
TPalette WebSafePalette();
// 256 greys, entry i = (i, i, i).
TPalette GreyRampPalette();
// Black, white.
TPalette BlackWhitePalette();
// Greys 0, 128, 192, 255.
TPalette FourGreyPalette();
// The screen's halftone palette: ours is the same on every display.
TPalette ScreenHalftonePalette();

// ---------------------------------------------------------------- matchers

// Maps a colour to a palette index and that entry's colour.
class TColorLookup {
 public:
  explicit TColorLookup(const TPalette& Palette);
  virtual ~TColorLookup() = default;
  TColorLookup(const TColorLookup&) = delete;
  TColorLookup& operator=(const TColorLookup&) = delete;

  virtual int MatchColor(int R, int G, int B, int& MatchedR, int& MatchedG, int& MatchedB) = 0;

  // How many colours the matcher can return; 0 makes it unusable.
  int ColorCount = 0;
};

// Any palette of up to 256 entries. A 5-5-5 cell table remembers the answer
// per cell: the first colour looked up in an empty cell decides the cell.
class TFastColorLookup : public TColorLookup {
 public:
  explicit TFastColorLookup(const TPalette& Palette);
  int MatchColor(int R, int G, int B, int& MatchedR, int& MatchedG, int& MatchedB) override;

  static constexpr int CellIndex(int R, int G, int B) noexcept {
    return ((B >> 3) << 10) + ((G >> 3) << 5) + (R >> 3);
  }

 private:
  std::vector<TRGBQuad> entries_;
  std::vector<int16_t> cells_;  // 32768 cells, -1 = empty
};

// The 216 web colours: level (v + 3) div 51 per channel.
class TNetscapeColorLookup : public TColorLookup {
 public:
  explicit TNetscapeColorLookup(const TPalette& Palette);
  int MatchColor(int R, int G, int B, int& MatchedR, int& MatchedG, int& MatchedB) override;
};

// 256 greys: (77 R + 150 G + 29 B) shr 8.
class TGrayScaleLookup : public TColorLookup {
 public:
  explicit TGrayScaleLookup(const TPalette& Palette);
  int MatchColor(int R, int G, int B, int& MatchedR, int& MatchedG, int& MatchedB) override;
};

// White when 77 R + 150 G + 29 B > 32512, else black.
class TMonochromeLookup : public TColorLookup {
 public:
  explicit TMonochromeLookup(const TPalette& Palette);
  int MatchColor(int R, int G, int B, int& MatchedR, int& MatchedG, int& MatchedB) override;
};

// ---------------------------------------------------------------- engines

// Walks a row in the current direction and matches each pixel; NextRow
// turns the direction (serpentine). The base class spreads no error.
class TDitherEngine {
 public:
  TDitherEngine(int Width, TColorLookup& Lookup);
  virtual ~TDitherEngine() = default;
  TDitherEngine(const TDitherEngine&) = delete;
  TDitherEngine& operator=(const TDitherEngine&) = delete;

  // The palette index for the pixel at CurrentColumn; advances the column.
  virtual int DitherPixel(int R, int G, int B, int& MatchedR, int& MatchedG, int& MatchedB);
  virtual void NextRow();
  void AdvanceColumn() { CurrentColumn += ScanDirection; }

  int ScanDirection = 1;  // +1 left to right, -1 right to left
  int CurrentColumn = 0;

 protected:
  int width_;
  TColorLookup& lookup_;
};

// Floyd-Steinberg (7, 3, 5, 1 / 16) with running values along the row.
class TFloydSteinbergDitherer : public TDitherEngine {
 public:
  TFloydSteinbergDitherer(int Width, TColorLookup& Lookup);
  int DitherPixel(int R, int G, int B, int& MatchedR, int& MatchedG, int& MatchedB) override;
  void NextRow() override;

 private:
  struct TChannel {
    std::vector<int32_t> E;  // width + 2 slots; slot s = column s - 1 of the next row
    int32_t Cur = 0, Below = 0, BelowPrev = 0;
  };
  TChannel channels_[3];  // red, green, blue
  int p_ = 0;
};

// One weight of an error kernel: Row rows below the current one (0 = the
// current row), Offset columns ahead in the scan direction.
struct TKernelWeight {
  int Row;
  int Offset;
  int Weight;
};

// The kernels with a divisor, over rotated per-row error buffers. Slot of
// column c is c + Pad in both directions.
class TKernelDitherer : public TDitherEngine {
 public:
  TKernelDitherer(int Width, TColorLookup& Lookup, int RowsBelow, int Pad, int Divisor,
                  std::vector<TKernelWeight> Kernel);
  int DitherPixel(int R, int G, int B, int& MatchedR, int& MatchedG, int& MatchedB) override;
  void NextRow() override;

  int ErrorDivisor;

 protected:
  void SpreadError(int Channel, int Error);

 private:
  int pad_;
  int slots_;
  std::vector<TKernelWeight> kernel_;
  // buffers_[channel][row] rotates; row 0 is the current row.
  std::vector<std::vector<int32_t>> buffers_[3];
  int slot_ = 0;  // the current column's slot
};

// The 5 x 3 kernels.
class T5by3Ditherer : public TKernelDitherer {
 public:
  T5by3Ditherer(int Width, TColorLookup& Lookup, int Divisor, std::vector<TKernelWeight> Kernel)
      : TKernelDitherer(Width, Lookup, 2, 2, Divisor, std::move(Kernel)) {}
};
class TStuckiDitherer : public T5by3Ditherer {
 public:
  TStuckiDitherer(int Width, TColorLookup& Lookup);
};
class TSierraDitherer : public T5by3Ditherer {
 public:
  TSierraDitherer(int Width, TColorLookup& Lookup);
};
class TJaJuNiDitherer : public T5by3Ditherer {
 public:
  TJaJuNiDitherer(int Width, TColorLookup& Lookup);
};
class TSteveArcheDitherer : public TKernelDitherer {
 public:
  TSteveArcheDitherer(int Width, TColorLookup& Lookup);
};
class TBurkesDitherer : public TKernelDitherer {
 public:
  TBurkesDitherer(int Width, TColorLookup& Lookup);
};

// ---------------------------------------------------------------- octree

// Builds a palette of at most ColorLimit colours from the colours added,
// merging the most recently created node of the deepest level whenever there
// are too many leaves.
class TColorQuantizer {
 public:
  // ColorLimit is taken as 1..256 and DepthBits as 1..8: outside those a
  // merge could never end, or the table and the bit walk would overflow.
  TColorQuantizer(int ColorLimit, int DepthBits);
  ~TColorQuantizer() { FreeTree(); }
  TColorQuantizer(const TColorQuantizer&) = delete;
  TColorQuantizer& operator=(const TColorQuantizer&) = delete;

  void AddImage(TDIBReader& Reader);
  // Adds Count pixels of one colour (identical neighbours arrive as a run:
  // only the first can create nodes or cause merges).
  void InsertColor(int R, int G, int B, int64_t Count = 1);
  // Leaves depth first, children in index order, as (B, G, R, 0); answers
  // how many entries were written (at most 256).
  int WriteColorTable(TRGBQuad* Table) const;

  int LeafCount() const { return leafCount_; }
  int ColorLimit() const { return colorLimit_; }
  int DepthBits() const { return depthBits_; }

 private:
  struct TOctreeNode {
    bool Leaf = false;
    int64_t PixelCount = 0;
    // 64-bit: a flat region of more than 8 million pixels overflows 32 bits.
    int64_t SumR = 0, SumG = 0, SumB = 0;
    int32_t NextReducible = -1;
    int32_t Children[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  };
  int32_t NewNode(int Level);
  void FreeNode(int32_t Node);
  void MergeDeepestNode();
  void CollectLeafColors(int32_t Node, TRGBQuad* Table, int& Count) const;
  void FreeTree();

  std::vector<TOctreeNode> nodes_;  // a pool; freed nodes are reused
  std::vector<int32_t> free_;
  int32_t root_ = -1;
  int leafCount_ = 0;
  int32_t reducible_[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int colorLimit_;
  int depthBits_;
};

// A palette quantized from the reader's pixels. Without system colours it
// has Colors entries (taken as 1..256); with them 256 entries: the first ten
// static system colours, 236 quantized colours, the last ten. Entries the
// picture does not fill are black.
TPalette QuantizedPaletteFromReader(TDIBReader& Reader, int Colors, int DepthBits,
                                    bool WithSystemColors);
// The same over Bitmap, which is switched to 24 bits per pixel.
TPalette OptimizedPaletteFromBitmap(TBitmap& Bitmap, int Colors, int DepthBits,
                                    bool WithSystemColors);

// A new bitmap: a 24-bit copy for mode 0, otherwise the source mapped to the
// mode's palette as an 8-bit bitmap of the source's size whose colour table
// holds the palette. Palette is read only by mode 9, Bits only by mode 7
// (taken as 0..8). Unknown modes or kinds, or a palette without colours,
// give an empty bitmap. The source is switched to 24 bits (not for mode 0).
std::unique_ptr<TBitmap> QuantizeBitmapColors(TBitmap& Source, TReductionMode Mode,
                                              TDitherKind Dither, const TPalette* Palette,
                                              uint8_t Bits);
