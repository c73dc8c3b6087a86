/*
 * Reduces a 24-bit picture to an 8-bit one with a palette, optionally spreading the error of each
 * pixel over its neighbours. QuantizeBitmapColors picks or builds the palette, then pairs a colour
 * matcher with a dithering engine that calls it for each pixel. The engine owns the scan position:
 * rows run alternately in opposite directions, so the caller asks it for the column, calls
 * DitherPixel once per pixel and NextRow once per row. The octree builds a palette from the
 * picture's own colours, merging nodes while pixels arrive so that the leaves stay within the
 * limit. Matchers that compute an index rely on the entry order of the palette made here for the
 * same mode.
 */
#include "formats/ColorReduction.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

namespace {

// Length of the cells_ table, so CellIndex must return values below it.
constexpr int kCellCount = 32768;

// Picture value plus carried error can leave the byte range; the ditherers clamp before matching,
// which also keeps the new error within -255..255.
int ClampChannel(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// (v + 3) div 51 for every byte: three divisions per pixel otherwise.
constexpr std::array<uint8_t, 256> kWebLevel = [] {
  std::array<uint8_t, 256> t{};
  // The level rises at 48, 99, 150, 201 and 252, so 47 gives 0, 48 gives 1 and 255 gives 5. This
  // is not rounding to the nearest: 98 still gives 1.
  for (int v = 0; v < 256; ++v) t[v] = uint8_t((v + 3) / 51);
  return t;
}();

// The mask is zero just for 0..255, so a negative or larger value takes the division and cannot
// index outside the table.
int WebLevel(int v) { return (v & ~0xFF) == 0 ? kWebLevel[v] : (v + 3) / 51; }

}  // namespace

// ---------------------------------------------------------------- palettes

TPalette WebSafePalette() {
  std::vector<TRGBQuad> e;
  e.reserve(216);
  // Blue runs fastest, which puts levels (r, g, b) at entry 36 * r + 6 * g + b.
  // TNetscapeColorLookup computes that index without looking at the palette, so the loop order
  // must not change.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) e.push_back(RGBQuad(51 * r, 51 * g, 51 * b));
  return TPalette(std::move(e));
}

TPalette GreyRampPalette() { return GrayPalette256(); }

// Black must stay at 0 and white at 1, the indices TMonochromeLookup answers.
TPalette BlackWhitePalette() { return TPalette({RGBQuad(0, 0, 0), RGBQuad(255, 255, 255)}); }

TPalette FourGreyPalette() {
  return TPalette({RGBQuad(0, 0, 0), RGBQuad(128, 128, 128), RGBQuad(192, 192, 192),
                   RGBQuad(255, 255, 255)});
}

TPalette ScreenHalftonePalette() { return HalftonePalette(); }

// ---------------------------------------------------------------- matchers

TColorLookup::TColorLookup(const TPalette&) {}

// Copies at most 256 entries, since the result has 8-bit indices, and marks cells as unknown with
// -1. Cells holding a palette colour are settled here; the others are filled by MatchColor when
// first asked for.
TFastColorLookup::TFastColorLookup(const TPalette& Palette)
    : TColorLookup(Palette), cells_(kCellCount, int16_t(-1)) {
  const int n = std::min(Palette.Count(), 256);
  entries_.assign(Palette.Entries().begin(), Palette.Entries().begin() + n);
  ColorCount = n;
  // Entries in index order: a cell already taken keeps its lower index.
  for (int i = 0; i < n; ++i) {
    const TRGBQuad& q = entries_[i];
    int16_t& cell = cells_[CellIndex(q.rgbRed, q.rgbGreen, q.rgbBlue)];
    if (cell < 0) cell = int16_t(i);
  }
}

// Searches the palette once per cell and remembers the answer. The first colour to reach an
// unknown cell decides for every later colour in it, so results can depend on the order of the
// pixels. The palette must have at least one entry, because entry 0 is the starting answer;
// QuantizeBitmapColors returns earlier when ColorCount is 0.
int TFastColorLookup::MatchColor(int R, int G, int B, int& MatchedR, int& MatchedG,
                                 int& MatchedB) {
  int16_t& cell = cells_[CellIndex(R, G, B)];
  if (cell < 0) {
    int best = 0;
    // Above 765, the largest sum of three byte differences, so the first entry replaces it for
    // byte input.
    int bestDist = 0x30000;
    for (int i = 0; i < ColorCount; ++i) {
      const TRGBQuad& q = entries_[i];
      const int d = std::abs(R - q.rgbRed) + std::abs(G - q.rgbGreen) + std::abs(B - q.rgbBlue);
      // The strict comparison gives a tie to the lower index.
      if (d < bestDist) {
        bestDist = d;
        best = i;
      }
    }
    cell = int16_t(best);
  }
  const TRGBQuad& q = entries_[cell];
  MatchedR = q.rgbRed;
  MatchedG = q.rgbGreen;
  MatchedB = q.rgbBlue;
  return cell;
}

// The count is fixed and Palette is not read; the caller must pair this matcher with
// WebSafePalette.
TNetscapeColorLookup::TNetscapeColorLookup(const TPalette& Palette) : TColorLookup(Palette) {
  ColorCount = 216;
}

// Example: (200, 100, 50) has levels 3, 2 and 1, so the match is (153, 102, 51) at index 108 + 12
// + 1 = 121.
int TNetscapeColorLookup::MatchColor(int R, int G, int B, int& MatchedR, int& MatchedG,
                                     int& MatchedB) {
  const int r = WebLevel(R), g = WebLevel(G), b = WebLevel(B);
  MatchedR = 51 * r;
  MatchedG = 51 * g;
  MatchedB = 51 * b;
  return 36 * r + 6 * g + b;
}

TGrayScaleLookup::TGrayScaleLookup(const TPalette& Palette) : TColorLookup(Palette) {
  ColorCount = 256;
}

int TGrayScaleLookup::MatchColor(int R, int G, int B, int& MatchedR, int& MatchedG,
                                 int& MatchedB) {
  // The weights add up to 256, so the shift by 8 maps white to exactly 255. The grey is also the
  // index, which requires a palette with grey i at entry i.
  const int grey = (77 * R + 150 * G + 29 * B) >> 8;
  MatchedR = MatchedG = MatchedB = grey;
  return grey;
}

TMonochromeLookup::TMonochromeLookup(const TPalette& Palette) : TColorLookup(Palette) {
  ColorCount = 2;
}

int TMonochromeLookup::MatchColor(int R, int G, int B, int& MatchedR, int& MatchedG,
                                  int& MatchedB) {
  // The same weights as the grey matcher, left unshifted: 32512 is 127 * 256, so grey 127 is still
  // black and grey 128 is white.
  const bool white = 77 * R + 150 * G + 29 * B > 32512;
  MatchedR = MatchedG = MatchedB = white ? 255 : 0;
  return white ? 1 : 0;
}

// ---------------------------------------------------------------- engines

TDitherEngine::TDitherEngine(int Width, TColorLookup& Lookup) : width_(Width), lookup_(Lookup) {}

// Plain matching without error spreading. The derived engines call this with their corrected
// colour, so the column moves on in one place for all of them.
int TDitherEngine::DitherPixel(int R, int G, int B, int& MatchedR, int& MatchedG,
                               int& MatchedB) {
  const int index = lookup_.MatchColor(R, G, B, MatchedR, MatchedG, MatchedB);
  AdvanceColumn();
  return index;
}

// Turns the scan round and starts at the end it now runs from. Derived engines must call this
// before they set their own buffer position, which depends on the new direction.
void TDitherEngine::NextRow() {
  ScanDirection = -ScanDirection;
  CurrentColumn = ScanDirection > 0 ? 0 : width_ - 1;
}

// One error slot per column plus one at each end, so that the look-ahead and the write behind stay
// inside at the row ends. The error for column x is kept in slot x + 1.
TFloydSteinbergDitherer::TFloydSteinbergDitherer(int Width, TColorLookup& Lookup)
    : TDitherEngine(Width, Lookup) {
  for (TChannel& c : channels_) c.E.assign(static_cast<size_t>(Width) + 2, 0);
}

// Spreads the error in sixteenths: 7 to the next pixel, 3 below behind, 5 below and 1 below ahead.
// One row buffer is enough, because the slot written for the next row has already been read for
// this one. Example: an error of 100 sets Cur to 700, and with nothing else pending the next pixel
// gains (700 + 8) / 16 = 44.
int TFloydSteinbergDitherer::DitherPixel(int R, int G, int B, int& MatchedR, int& MatchedG,
                                         int& MatchedB) {
  const int dir = ScanDirection;
  const int in[3] = {R, G, B};
  int v[3];
  for (int k = 0; k < 3; ++k) {
    const TChannel& c = channels_[k];
    v[k] = ClampChannel(in[k] + (c.E[p_ + dir] + c.Cur + 8) / 16);
  }
  const int index = TDitherEngine::DitherPixel(v[0], v[1], v[2], MatchedR, MatchedG, MatchedB);
  const int matched[3] = {MatchedR, MatchedG, MatchedB};
  for (int k = 0; k < 3; ++k) {
    TChannel& c = channels_[k];
    const int32_t e = v[k] - matched[k];
    // The slot behind is complete now: BelowPrev brought the 1 and 5 shares of the two earlier
    // pixels, and this pixel adds the 3 share. The next two lines shift the pending sums on by one
    // column, so their order matters.
    c.E[p_] = c.BelowPrev + 3 * e;
    c.BelowPrev = c.Below + 5 * e;
    c.Below = e;
    c.Cur = 7 * e;
  }
  p_ += dir;
  return index;
}

void TFloydSteinbergDitherer::NextRow() {
  for (TChannel& c : channels_) {
    // The last pixel's own column still waits in BelowPrev and must be stored before the reset.
    // The share beyond the edge, in Below, is dropped.
    c.E[p_] = c.BelowPrev;
    c.Cur = c.Below = c.BelowPrev = 0;
  }
  TDitherEngine::NextRow();
  // One slot before the first column in the scan direction, since DitherPixel reads at p_ + dir.
  p_ = ScanDirection > 0 ? 0 : width_ + 1;
}

// Keeps RowsBelow + 1 rows of error sums per channel, row 0 being the current one. Pad must be at
// least the largest sideways offset in the kernel and no kernel row may exceed RowsBelow, because
// SpreadError does not check its indices. What falls into the padding is not read back.
TKernelDitherer::TKernelDitherer(int Width, TColorLookup& Lookup, int RowsBelow, int Pad,
                                 int Divisor, std::vector<TKernelWeight> Kernel)
    : TDitherEngine(Width, Lookup),
      ErrorDivisor(Divisor),
      pad_(Pad),
      slots_(Width + 2 * Pad),
      kernel_(std::move(Kernel)),
      slot_(Pad) {
  for (auto& rows : buffers_)
    rows.assign(static_cast<size_t>(RowsBelow) + 1, std::vector<int32_t>(static_cast<size_t>(slots_), 0));
}

int TKernelDitherer::DitherPixel(int R, int G, int B, int& MatchedR, int& MatchedG,
                                 int& MatchedB) {
  // Sums are stored as error times weight and divided only when read, so small shares add up
  // instead of each being cut to zero.
  const int rounding = ErrorDivisor / 2;
  const int in[3] = {R, G, B};
  int v[3];
  for (int k = 0; k < 3; ++k)
    v[k] = ClampChannel(in[k] + (buffers_[k][0][slot_] + rounding) / ErrorDivisor);
  const int index = TDitherEngine::DitherPixel(v[0], v[1], v[2], MatchedR, MatchedG, MatchedB);
  const int matched[3] = {MatchedR, MatchedG, MatchedB};
  for (int k = 0; k < 3; ++k) {
    const int e = v[k] - matched[k];
    if (e != 0) SpreadError(k, e);
  }
  slot_ += ScanDirection;
  return index;
}

void TKernelDitherer::SpreadError(int Channel, int Error) {
  auto& rows = buffers_[Channel];
  const int dir = ScanDirection;
  // Multiplying by the direction mirrors the kernel on rows scanned from right to left, so offset
  // 1 means the pixel still to come on either kind of row.
  for (const TKernelWeight& w : kernel_) rows[w.Row][slot_ + w.Offset * dir] += Error * w.Weight;
}

void TKernelDitherer::NextRow() {
  for (auto& rows : buffers_) {
    // Row 0 is used up; it must be cleared before the rotation, or its old sums would return as
    // errors of a later row.
    std::fill(rows[0].begin(), rows[0].end(), 0);
    // Each row moves up one; the cleared one becomes the last.
    std::rotate(rows.begin(), rows.begin() + 1, rows.end());
  }
  TDitherEngine::NextRow();
  slot_ = (ScanDirection > 0 ? 0 : width_ - 1) + pad_;
}

// Each kernel entry is row, offset along the scan, weight. The weights add up to the divisor, 42
// here, so the whole error is passed on except at the picture's edges; keep that when changing a
// kernel.
TStuckiDitherer::TStuckiDitherer(int Width, TColorLookup& Lookup)
    : T5by3Ditherer(Width, Lookup, 42,
                    {{0, 1, 8}, {0, 2, 4},
                     {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2},
                     {2, -2, 1}, {2, -1, 2}, {2, 0, 4}, {2, 1, 2}, {2, 2, 1}}) {}

TSierraDitherer::TSierraDitherer(int Width, TColorLookup& Lookup)
    : T5by3Ditherer(Width, Lookup, 32,
                    {{0, 1, 5}, {0, 2, 3},
                     {1, -2, 2}, {1, -1, 4}, {1, 0, 5}, {1, 1, 4}, {1, 2, 2},
                     {2, -1, 2}, {2, 0, 3}, {2, 1, 2}}) {}

TJaJuNiDitherer::TJaJuNiDitherer(int Width, TColorLookup& Lookup)
    : T5by3Ditherer(Width, Lookup, 48,
                    {{0, 1, 7}, {0, 2, 5},
                     {1, -2, 3}, {1, -1, 5}, {1, 0, 7}, {1, 1, 5}, {1, 2, 3},
                     {2, -2, 1}, {2, -1, 3}, {2, 0, 5}, {2, 1, 3}, {2, 2, 1}}) {}

// The pixel right after the current one gets no share: row 0 has just offset 2. Offsets reach 3,
// hence the padding of 3.
TSteveArcheDitherer::TSteveArcheDitherer(int Width, TColorLookup& Lookup)
    : TKernelDitherer(Width, Lookup, 3, 3, 200,
                      {{0, 2, 32},
                       {1, -3, 12}, {1, -1, 26}, {1, 1, 30}, {1, 3, 16},
                       {2, -2, 12}, {2, 0, 26}, {2, 2, 12},
                       {3, -3, 5}, {3, -1, 12}, {3, 1, 12}, {3, 3, 5}}) {}

TBurkesDitherer::TBurkesDitherer(int Width, TColorLookup& Lookup)
    : TKernelDitherer(Width, Lookup, 1, 2, 32,
                      {{0, 1, 8}, {0, 2, 4},
                       {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2}}) {}

// ---------------------------------------------------------------- octree

TColorQuantizer::TColorQuantizer(int ColorLimit, int DepthBits)
    : colorLimit_(std::clamp(ColorLimit, 1, 256)), depthBits_(std::clamp(DepthBits, 1, 8)) {}

// Takes a freed index if there is one, else grows the pool, which can move the nodes. A node at
// full depth is a leaf; any other goes to the head of its level's list of nodes that can be
// merged.
int32_t TColorQuantizer::NewNode(int Level) {
  int32_t n;
  if (!free_.empty()) {
    n = free_.back();
    free_.pop_back();
    nodes_[n] = TOctreeNode{};
  } else {
    n = static_cast<int32_t>(nodes_.size());
    nodes_.emplace_back();
  }
  if (Level == depthBits_) {
    nodes_[n].Leaf = true;
    ++leafCount_;
  } else {
    nodes_[n].NextReducible = reducible_[Level];
    reducible_[Level] = n;
  }
  return n;
}

void TColorQuantizer::FreeNode(int32_t Node) { free_.push_back(Node); }

// Walks down from the root, choosing the child by one bit of each channel, highest bit first. For
// (200, 100, 50) the top bits 1, 0, 0 give child 4 and the next bits 1, 1, 0 give child 6. The
// walk can end above full depth at a merged node, which then takes in the colour.
void TColorQuantizer::InsertColor(int R, int G, int B, int64_t Count) {
  if (root_ < 0) root_ = NewNode(0);
  int32_t node = root_;
  int level = 0;
  while (!nodes_[node].Leaf) {
    const int shift = 7 - level;
    const int index = ((R >> shift) & 1) << 2 | ((G >> shift) & 1) << 1 | ((B >> shift) & 1);
    int32_t child = nodes_[node].Children[index];
    if (child < 0) {
      child = NewNode(level + 1);  // may move the pool: no references held across
      nodes_[node].Children[index] = child;
    }
    node = child;
    ++level;
  }
  TOctreeNode& leaf = nodes_[node];
  leaf.PixelCount += Count;
  leaf.SumR += int64_t(R) * Count;
  leaf.SumG += int64_t(G) * Count;
  leaf.SumB += int64_t(B) * Count;
}

// Turns one inner node into a leaf holding its children's sums. Taking the deepest level that has
// a candidate guarantees that the children are all leaves, since an inner child would be listed
// one level further down.
void TColorQuantizer::MergeDeepestNode() {
  int level = depthBits_ - 1;
  while (level > 0 && reducible_[level] < 0) --level;
  const int32_t n = reducible_[level];
  if (n < 0) return;
  TOctreeNode& node = nodes_[n];
  reducible_[level] = node.NextReducible;
  node.NextReducible = -1;
  int children = 0;
  for (int32_t& c : node.Children) {
    if (c < 0) continue;
    const TOctreeNode& child = nodes_[c];
    node.PixelCount += child.PixelCount;
    node.SumR += child.SumR;
    node.SumG += child.SumG;
    node.SumB += child.SumB;
    // Only records the index as free; the pool does not move, so the reference to node stays
    // valid.
    FreeNode(c);
    c = -1;
    ++children;
  }
  node.Leaf = true;
  // The children go and one leaf comes: eight children lower the count by 7, a single child leaves
  // it unchanged. AddImage therefore merges in a loop, which ends because the limit is at least 1
  // and merging the root leaves one leaf.
  leafCount_ -= children - 1;
}

void TColorQuantizer::AddImage(TDIBReader& Reader) {
  const int w = Reader.Width(), h = Reader.Height();
  for (int y = 0; y < h; ++y) {
    const uint8_t* p = Reader.RowPointer(y);
    int x = 0;
    while (x < w) {
      // Pixels are stored blue, green, red. A run of equal pixels is inserted once with its length
      // as the weight, giving the same sums as single insertions with fewer walks.
      const uint8_t b = p[3 * x], g = p[3 * x + 1], r = p[3 * x + 2];
      int run = 1;
      while (x + run < w && p[3 * (x + run)] == b && p[3 * (x + run) + 1] == g &&
             p[3 * (x + run) + 2] == r)
        ++run;
      InsertColor(r, g, b, run);
      while (leafCount_ > colorLimit_) MergeDeepestNode();
      x += run;
    }
  }
}

// Depth first in child order, which fixes the order of the palette. Each colour is the mean of the
// pixels in its leaf, rounded down.
void TColorQuantizer::CollectLeafColors(int32_t Node, TRGBQuad* Table, int& Count) const {
  const TOctreeNode& node = nodes_[Node];
  if (node.Leaf) {
    if (Count >= 256) return;
    TRGBQuad q{};
    if (node.PixelCount > 0) {
      q.rgbBlue = static_cast<uint8_t>(node.SumB / node.PixelCount);
      q.rgbGreen = static_cast<uint8_t>(node.SumG / node.PixelCount);
      q.rgbRed = static_cast<uint8_t>(node.SumR / node.PixelCount);
    }
    Table[Count++] = q;
    return;
  }
  for (int32_t c : node.Children)
    if (c >= 0) CollectLeafColors(c, Table, Count);
}

// Table needs room for 256 entries. Answers how many were written, 0 when no colour was inserted;
// the rest is left untouched.
int TColorQuantizer::WriteColorTable(TRGBQuad* Table) const {
  int count = 0;
  if (root_ >= 0) CollectLeafColors(root_, Table, count);
  return count;
}

// The list heads are indices into the pool, so they must be reset along with it before new colours
// are inserted.
void TColorQuantizer::FreeTree() {
  nodes_.clear();
  free_.clear();
  root_ = -1;
  leafCount_ = 0;
  std::fill(std::begin(reducible_), std::end(reducible_), -1);
}

// With system colours the palette always has 256 entries and Colors has no effect: 10 system
// colours, 236 from the picture at 10..245, and the other 10 from 246. Otherwise it has exactly
// Colors entries, even if the picture has fewer.
TPalette QuantizedPaletteFromReader(TDIBReader& Reader, int Colors, int DepthBits,
                                    bool WithSystemColors) {
  Colors = std::clamp(Colors, 1, 256);
  const int limit = WithSystemColors ? 236 : Colors;
  const int start = WithSystemColors ? 10 : 0;
  std::vector<TRGBQuad> entries(static_cast<size_t>(WithSystemColors ? 256 : Colors));
  if (WithSystemColors) {
    const TPalette& sys = SystemPalette20();
    for (int i = 0; i < 10; ++i) {
      entries[i] = sys[i];
      entries[246 + i] = sys[10 + i];
    }
  }
  TColorQuantizer quantizer(limit, DepthBits);
  quantizer.AddImage(Reader);
  std::vector<TRGBQuad> table(256);  // unfilled entries stay black
  quantizer.WriteColorTable(table.data());
  for (int i = 0; i < limit; ++i) {
    entries[start + i] = table[i];
    entries[start + i].rgbReserved = 0;
  }
  return TPalette(std::move(entries));
}

TPalette OptimizedPaletteFromBitmap(TBitmap& Bitmap, int Colors, int DepthBits,
                                    bool WithSystemColors) {
  TDIBReader reader(Bitmap, TPixelFormat::pf24bit);
  return QuantizedPaletteFromReader(reader, Colors, DepthBits, WithSystemColors);
}

// ---------------------------------------------------------------- reduction

namespace {

// The three computing matchers go with the fixed palettes of their modes; every other mode
// searches the palette it is given.
std::unique_ptr<TColorLookup> MakeLookup(TReductionMode Mode, const TPalette& Palette) {
  switch (Mode) {
    case TReductionMode::BlackWhite: return std::make_unique<TMonochromeLookup>(Palette);
    case TReductionMode::GreyRamp: return std::make_unique<TGrayScaleLookup>(Palette);
    case TReductionMode::WebSafe: return std::make_unique<TNetscapeColorLookup>(Palette);
    default: return std::make_unique<TFastColorLookup>(Palette);
  }
}

std::unique_ptr<TDitherEngine> MakeEngine(TDitherKind Kind, int Width, TColorLookup& Lookup) {
  switch (Kind) {
    case TDitherKind::Nearest: return std::make_unique<TDitherEngine>(Width, Lookup);
    case TDitherKind::FloydSteinberg: return std::make_unique<TFloydSteinbergDitherer>(Width, Lookup);
    case TDitherKind::Stucki: return std::make_unique<TStuckiDitherer>(Width, Lookup);
    case TDitherKind::Sierra: return std::make_unique<TSierraDitherer>(Width, Lookup);
    case TDitherKind::JarvisJudiceNinke: return std::make_unique<TJaJuNiDitherer>(Width, Lookup);
    case TDitherKind::StevensonArce: return std::make_unique<TSteveArcheDitherer>(Width, Lookup);
    case TDitherKind::Burkes: return std::make_unique<TBurkesDitherer>(Width, Lookup);
  }
  // Reached for a value outside the enumeration; the caller tests for null.
  return nullptr;
}

}  // namespace

// The answer is never null. When the mode is out of range, the palette has no entries or the
// dither kind is unknown, it is a bitmap into which no pixels were written. Palette matters just
// for CallerPalette and Bits just for Octree.
std::unique_ptr<TBitmap> QuantizeBitmapColors(TBitmap& Source, TReductionMode Mode,
                                              TDitherKind Dither, const TPalette* Palette,
                                              uint8_t Bits) {
  auto result = std::make_unique<TBitmap>();
  if (Mode == TReductionMode::None) {
    result->Assign(Source);
    result->SetPixelFormat(TPixelFormat::pf24bit);
    return result;
  }
  // Keeps the empty result small while the DIB is prepared.
  if (int64_t(Source.Width()) * Source.Height() > 500000) result->SetPixelFormat(TPixelFormat::pf1bit);

  TDIBReader reader(Source, TPixelFormat::pf24bit);
  if (static_cast<uint8_t>(Mode) > 9) return result;

  TPalette palette;
  switch (Mode) {
    case TReductionMode::SystemColors: palette = SystemPalette20(); break;
    case TReductionMode::Halftone: palette = ScreenHalftonePalette(); break;
    case TReductionMode::FourGrey: palette = FourGreyPalette(); break;
    case TReductionMode::BlackWhite: palette = BlackWhitePalette(); break;
    case TReductionMode::GreyRamp: palette = GreyRampPalette(); break;
    case TReductionMode::WebSafe: palette = WebSafePalette(); break;
    case TReductionMode::Octree:
      // A palette holds at most 256 colours.
      palette = QuantizedPaletteFromReader(reader, 1 << std::min<int>(Bits, 8), 8, false);
      break;
    case TReductionMode::OptimizedSystem: palette = OptimizedPaletteFromBitmap(Source, 256, 8, true); break;
    case TReductionMode::CallerPalette:
      if (Palette) palette = *Palette;
      break;
    case TReductionMode::None: break;
  }
  std::unique_ptr<TColorLookup> lookup = MakeLookup(Mode, palette);
  // The computing matchers have fixed counts, so this concerns searched palettes, such as
  // CallerPalette without a palette.
  if (lookup->ColorCount == 0) return result;

  const int width = Source.Width(), height = Source.Height();
  std::unique_ptr<TDitherEngine> engine = MakeEngine(Dither, width, *lookup);
  if (!engine) return result;

  TDIBWriter writer(*result, TPixelFormat::pf8bit, width, height, &palette);
  int r, g, b;
  for (int y = 0; y < height; ++y) {
    const uint8_t* src = reader.RowPointer(y);
    uint8_t* dst = writer.RowPointer(y);
    // The test covers both directions: a row ends at width going right and at -1 going left.
    // DitherPixel moves CurrentColumn, so it must run exactly once per pass.
    for (int x = engine->CurrentColumn; x >= 0 && x < width; x = engine->CurrentColumn) {
      const uint8_t* px = src + 3 * x;
      dst[x] = static_cast<uint8_t>(engine->DitherPixel(px[2], px[1], px[0], r, g, b));
    }
    engine->NextRow();
  }
  writer.FlushToBitmap();
  writer.ReleaseDib();
  return result;
}
