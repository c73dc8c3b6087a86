#include "pixel/ArtisticFilters.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "pixel/Blurs.h"
#include "pixel/Convolution.h"
#include "pixel/Distortions.h"
#include "pixel/GreyMask.h"
#include "pixel/NoiseTextures.h"
#include "pixel/PatternOverlays.h"
#include "pixel/Pixel24.h"
#include "pixel/PixelFilters.h"
#include "pixel/Polygon24.h"
#include "pixel/Progress.h"
#include "pixel/RectUtils.h"
#include "pixel/ThreadPool.h"
#include "platform/core/Random.h"
#include "platform/graphics/Bitmap.h"

namespace {

// Announces the passes of a recipe and sets the count back to 1 on every
// way out.
class TPassCount {
 public:
  explicit TPassCount(int Passes) { SetFilterPasses(Passes); }
  ~TPassCount() { SetFilterPasses(1); }
  TPassCount(const TPassCount&) = delete;
  TPassCount& operator=(const TPassCount&) = delete;
};

constexpr TColor RGBColor(int R, int G, int B) { return TColor(R | (G << 8) | (B << 16)); }

// The 5 x 5 edge kernel with its centre weight replaced.
std::unique_ptr<TFilterMatrix> EdgeMatrix(int Centre) {
  auto m = MatrixFromKernel5x5(KernelEdges5);
  if (m) m->SetValue(2, 2, Centre);
  return m;
}

void ApplyKernelMatrix3x3(TBitmap& Bitmap, const TKernelConst3x3& Kernel, int Strength,
                          TRect Rect, int Threshold) {
  auto m = MatrixFromKernel3x3(Kernel);
  ApplyFilterMatrix(&Bitmap, m.get(), Strength, Rect, Threshold);
}

// Color at Percent through the grey mask Mask, which is aligned with Target.
void PaintThrough(const TBitmap& Mask, TBitmap& Target, TColor Color, int Percent, TRect Rect) {
  PaintColorThroughMask(Mask, WholeImageRect, Target, 0, 0, Rect, Color, Percent);
}

// Copy onto Target at 100 % through the grey mask Mask.
void MergeThrough(const TBitmap& Copy, const TBitmap& Mask, TBitmap& Target, TRect Rect) {
  MergeBitmap24Masked(Copy, WholeImageRect, Target, 0, 0, Rect, 100, &Mask);
}

void FillRect(TBitmap& Bitmap, TColor Color, TRect Rect) {
  BlendRectWithColor24(Bitmap, Color, 100, Rect);
}

bool Is24(const TBitmap& Bitmap) { return Bitmap.PixelFormat() == TPixelFormat::pf24bit; }

}  // namespace

void MakeEdgeImage(const TBitmap& Src, TBitmap& Dst, int Level, bool Threshold, TRect Rect) {
  Level = std::clamp(Level, 0, 9);
  auto m = EdgeMatrix(Level - 33);
  AssignBitmap24(Src, Dst);
  ApplyFilterMatrix(&Dst, m.get(), 100, Rect, 0);
  InvertRect24(Dst, Rect);
  if (Threshold)
    ThresholdRect24(Dst, 222, clBlack, clWhite, Rect);
  else
    GrayscaleRect24(Dst, Rect);
}

void PaintRandomStrokes(TBitmap& Graphic, int Length, int Chance, int Jitter, int MinBrightness,
                        int MaxBrightness, TColor Color, bool Horizontal, TRect Rect,
                        bool ReseedFromClock) {
  if (!Is24(Graphic) || !ClipRectToGraphic(Rect, Graphic)) return;
  TFilterProgressScope progress(Rect.Height());
  if (!progress) return;
  if (ReseedFromClock) Randomize();
  for (int y = Rect.Top; y < Rect.Bottom; ++y) {
    if (!progress.Step(y - Rect.Top)) break;
    for (int x = Rect.Left; x < Rect.Right; ++x) {
      // Read afresh: strokes drawn on this row change the pixels ahead.
      const uint8_t* p = Graphic.ScanLine(y) + 3 * x;
      const int v = (p[0] + p[1] + p[2]) / 3;
      if (v < MinBrightness || v > MaxBrightness) continue;
      if (Random(Chance) != 0) continue;
      const int L = Length - Random(Length / 2);
      const int r1 = Random(Jitter);
      const int r2 = Random(Jitter);
      const int r3 = Random(Jitter);
      const int r4 = Random(Jitter);
      if (Horizontal)
        DrawThinLine(Graphic, Color, true, x - L - r1, y - r2, x + L + r3, y + r4, 100, Rect);
      else
        DrawThinLine(Graphic, Color, true, x - L - r1, y + L + r2, x + L + r3, y - L - r4, 100,
                     Rect);
    }
  }
}

namespace {

struct TSourceStroke {
  int X1, Y1, X2, Y2;
  TColor Color;
};

// The rows of strokes decided together before they are painted.
constexpr int kStrokeChunkRows = 1024;
// The rows of a band that paints them: bands of a chunk keep the pool's
// threads busy, and a stroke reaches only a few of them.
constexpr int kStrokeBandRows = 48;

// Paints Strokes in their order, in bands of rows on the pool: each band
// takes every stroke that can reach it and draws only its own rows of it,
// so every pixel gets the blends of one pass on one thread, in the same
// order. A point of a thin line touches rows floor(y) and floor(y) + 1 and
// may lie up to half a pixel past the line's end. RowStart[i] is the first
// stroke decided on row Top + i (and its last entry their count), and no
// stroke reaches more than Reach rows from the row it was decided on.
void PaintStrokesInBands(TBitmap& Dst, const std::vector<TSourceStroke>& Strokes,
                         const std::vector<size_t>& RowStart, int Top, int64_t Reach, TRect Rect) {
  if (Strokes.empty()) return;
  int top = Rect.Bottom, bottom = Rect.Top;
  for (const TSourceStroke& s : Strokes) {
    top = std::min(top, std::min(s.Y1, s.Y2) - 2);
    bottom = std::max(bottom, std::max(s.Y1, s.Y2) + 3);
  }
  top = std::max(top, Rect.Top);
  bottom = std::min(bottom, Rect.Bottom);
  if (top >= bottom) return;
  const int64_t rows = int64_t(RowStart.size()) - 1;
  ParallelRows(top, bottom, kStrokeBandRows, [&](int yBegin, int yEnd) {
    // Only strokes decided on rows within reach of the band can touch it.
    const int64_t from = std::clamp<int64_t>(int64_t(yBegin) - Reach - Top, 0, rows);
    const int64_t to = std::clamp<int64_t>(int64_t(yEnd) + Reach - Top, 0, rows);
    for (size_t i = RowStart[size_t(from)]; i < RowStart[size_t(to)]; ++i) {
      const TSourceStroke& s = Strokes[i];
      if (std::max(s.Y1, s.Y2) + 2 < yBegin || std::min(s.Y1, s.Y2) - 2 >= yEnd) continue;
      DrawThinLineRows(Dst, s.Color, true, s.X1, s.Y1, s.X2, s.Y2, 100, Rect, yBegin, yEnd);
    }
  });
}

}  // namespace

void PaintSourceStrokes(const TBitmap& Src, TBitmap& Dst, int Length, int Jitter, int Step,
                        int Density, bool ColourMode, int Direction, TRect Rect,
                        bool ReseedFromClock) {
  // Step divides every brightness: without a positive one there is no stroke.
  if (Step <= 0 || !Is24(Src) || !Is24(Dst) || !ClipRectToGraphic(Rect, Src)) return;
  TFilterProgressScope progress(Rect.Height());
  if (!progress) return;
  const int D = 10 - std::clamp(Density, 0, 9);
  if (ReseedFromClock) Randomize();
  // From a picture of its own, the strokes are decided row by row on this
  // thread (every draw from the generator in pixel order) and painted in
  // bands; strokes painted into their own source change what later pixels
  // read, so those are drawn one by one as they are decided.
  const bool ownSource = &Src == &Dst;
  // The brightness class and the chance of a stroke depend only on the sum
  // of the three channels.
  int chance[3 * 255 + 1];
  for (int sum = 0; sum <= 3 * 255; ++sum) chance[sum] = Step * (sum / 3 / Step + 1) * D / 3;
  // With a draw for every pixel, four pixels that start no stroke take the
  // next four draws, found from the seed at once (the steps one after
  // another were the loop's time).
  const bool fourAtOnce = *std::min_element(chance, chance + 3 * 255 + 1) > 0;
  // k steps take a seed s to jumpA[k] s + jumpC[k].
  uint32_t jumpA[5], jumpC[5];
  for (int k = 0; k <= 4; ++k) {
    jumpC[k] = RandSeedAfter(0, uint64_t(k));
    jumpA[k] = RandSeedAfter(1, uint64_t(k)) - jumpC[k];
  }
  // Whether pixel p starts no stroke with the seed s of its draw.
  auto quiet = [&](const uint8_t* p, uint32_t s) {
    return ((uint64_t(s) * uint32_t(chance[p[0] + p[1] + p[2]])) >> 32) != 0;
  };
  std::vector<TSourceStroke> strokes;
  std::vector<size_t> rowStart;
  // A stroke's ends lie at most |Length| + Jitter rows from its row, and
  // its points touch up to two more.
  const int64_t reach = std::abs(int64_t(Length)) + std::max(Jitter, 0) + 4;
  // The draws inline: a call per pixel was most of this loop's time.
  TInlineRandom random;
  bool stopped = false;
  for (int chunk = Rect.Top; chunk < Rect.Bottom && !stopped; chunk += kStrokeChunkRows) {
    const int chunkEnd = std::min(Rect.Bottom, chunk + kStrokeChunkRows);
    strokes.clear();
    rowStart.clear();
    for (int y = chunk; y < chunkEnd; ++y) {
      if (!progress.Step(y - Rect.Top)) {
        stopped = true;
        break;
      }
      rowStart.push_back(strokes.size());
      // Src may be Dst itself, so the pixel is read as it stands now.
      const uint8_t* row = Src.ScanLine(y);
      for (int x = Rect.Left; x < Rect.Right; ++x) {
        if (fourAtOnce) {
          for (; x + 4 <= Rect.Right; x += 4) {
            const uint8_t* q = row + 3 * x;
            const uint32_t s = random.Seed();
            const uint32_t s4 = jumpA[4] * s + jumpC[4];
            if (!(quiet(q, jumpA[1] * s + jumpC[1]) & quiet(q + 3, jumpA[2] * s + jumpC[2]) &
                  quiet(q + 6, jumpA[3] * s + jumpC[3]) & quiet(q + 9, s4)))
              break;
            random.SetSeed(s4);
          }
          if (x >= Rect.Right) break;
        }
        // One by one from the pixel that starts a stroke (or the last ones).
        const uint8_t* p = row + 3 * x;
        const int b = p[0], g = p[1], r = p[2];
        if (random.Below(chance[r + g + b]) != 0) continue;
        const int e = (r + g + b) / 3 / Step;
        TColor color;
        if (ColourMode)
          color = RGBColor(std::min(Step * (r / Step), 255), std::min(Step * (g / Step), 255),
                           std::min(Step * (b / Step), 255));
        else {
          const int v = std::min(255, Step * e);
          color = RGBColor(v, v, v);
        }
        const int L = Length - random.Below(Length / 2);
        const int r1 = random.Below(Jitter);
        const int r2 = random.Below(Jitter);
        const int r3 = random.Below(Jitter);
        const int r4 = random.Below(Jitter);
        TSourceStroke s;
        switch (Direction) {
          case 0: s = {x - L - r1, y + L + r2, x + L + r3, y - L - r4, color}; break;
          case 1: s = {x - L - r1, y - L + r2, x + L + r3, y + L - r4, color}; break;
          default: s = {x - L - r1, y - r2, x + L + r3, y + r4, color}; break;
        }
        if (ownSource)
          DrawThinLine(Dst, s.Color, true, s.X1, s.Y1, s.X2, s.Y2, 100, Rect);
        else
          strokes.push_back(s);
      }
    }
    rowStart.push_back(strokes.size());
    PaintStrokesInBands(Dst, strokes, rowStart, chunk, reach, Rect);
  }
}

void FilterSharperEdges(TBitmap& Bitmap, const TBitmap& Copy, TRect Rect) {
  TPassCount passes(3);
  TBitmap E;
  MakeEdgeImage(Bitmap, E, 7, false, Rect);
  Blur3x3(&E, Rect);
  InvertRect24(E, Rect);
  SharpenRect5x5(&Bitmap, 33, 112, Rect);
  MergeThrough(Copy, E, Bitmap, Rect);
}

void FilterInnerBlur(TBitmap& Bitmap, const TBitmap& Copy, TRect Rect) {
  TPassCount passes(3);
  TBitmap E;
  MakeEdgeImage(Bitmap, E, 7, false, Rect);
  ApplyKernel3x3(&E, KernelSoften, 100, Rect);
  ApplyKernel3x3(&Bitmap, KernelGaussian3, 100, Rect);
  MergeThrough(Copy, E, Bitmap, Rect);
}

void FilterUnsharpMask(TBitmap& Bitmap, int Radius, int Amount, int Mode, bool PreBlur, TRect Rect,
                       bool MultiPass) {
  if (Radius <= 0 || Amount <= 0) return;
  std::unique_ptr<TPassCount> passes;
  if (MultiPass && PreBlur) passes = std::make_unique<TPassCount>(2);
  if (PreBlur) ApplyKernelMatrix3x3(Bitmap, KernelGaussian3, 100, Rect, 0);
  auto m = UnsharpMatrix(Radius, 1.77, 1.33);
  ApplyFilterMatrix(&Bitmap, m.get(), Amount, Rect, Mode);
}

void FilterBlackOutlines(TBitmap& Bitmap, int Level, TRect Rect, bool MultiPass) {
  std::unique_ptr<TPassCount> passes;
  if (MultiPass) passes = std::make_unique<TPassCount>(2);
  auto m = EdgeMatrix(Level - 33);
  ApplyFilterMatrix(&Bitmap, m.get(), 100, Rect, 0);
  InvertRect24(Bitmap, Rect);
  GrayscaleRect24(Bitmap, Rect);
  AntialiasMaskStairs(Bitmap, Rect, 33);
}

void FilterWhiteChalk(TBitmap& Bitmap, TRect Rect, bool ReseedFromClock) {
  TPassCount passes(3);
  FilterBlackOutlines(Bitmap, 7, Rect, false);
  MinimumFilter24(&Bitmap, 1, Rect);
  ScatterPixels24(Bitmap, 1, 0, Rect, ReseedFromClock);
  InvertRect24(Bitmap, Rect);
}

void FilterColorOutlines(TBitmap& Graphic, const TBitmap& Copy, TRect Rect) {
  TPassCount passes(2);
  TBitmap E;
  MakeEdgeImage(Graphic, E, 7, true, Rect);
  AntialiasMaskStairs(E, Rect, 33);
  FillRect(Graphic, clWhite, Rect);
  MergeThrough(Copy, E, Graphic, Rect);
  SaturationRect24(Graphic, 77, Rect);
}

void FilterMist(TBitmap& Graphic, TColor Color, int Amount, TRect Rect, bool ReseedFromClock) {
  if (!Is24(Graphic) || Graphic.Empty()) return;
  TBitmap clouds;
  NewBitmap24(clouds, Graphic.Width(), Graphic.Height(), clWhite);
  PlasmaClouds24(clouds, clBlack, clWhite, Rect, ReseedFromClock);
  GaussianBlurMask(&clouds, Rect, 3);
  PaintThrough(clouds, Graphic, Color, Amount, Rect);
}

void FilterFragment(TBitmap& Graphic, const TBitmap& Copy, TRect Rect) {
  MergeBitmap24(Copy, WholeImageRect, Graphic, -4, -4, Rect, 33);
  MergeBitmap24(Copy, WholeImageRect, Graphic, -8, -8, Rect, 33);
}

void FilterOldPhoto(TBitmap& Graphic, TRect Rect, bool ReseedFromClock) {
  TPassCount passes(2);
  GammaRect24(Graphic, Rect, 1.3);
  ContrastRect24(Graphic, 37, Rect);
  GrayscaleRect24(Graphic, Rect);
  RangeContrastRect24(Graphic, 17, 0, 112, 112, Rect);
  FilterMist(Graphic, clWhite, 7, Rect, ReseedFromClock);
  AddGrayNoise24(Graphic, 17, Rect, ReseedFromClock);
  ApplyKernel3x3(&Graphic, KernelReliefSoft, 100, Rect);
  ChannelBrightnessRect24(Graphic, 0, 0, -33, Rect);
  ContrastRect24(Graphic, -12, Rect);
}

void FilterGlass(TBitmap& Graphic, const TBitmap& Work, int Size, TRect Rect) {
  TPassCount passes(2);
  FilterRipple(Work, Graphic, Size, Size, true, Rect);
  FilterRippleInPlace(Graphic, Size, Size, false, Rect);
}

void FilterInkedOutlines(TBitmap& Bitmap, TRect Rect) {
  TBitmap E;
  MakeEdgeImage(Bitmap, E, 8, true, Rect);
  PaintThrough(E, Bitmap, clBlack, 88, Rect);
}

void FilterPhotocopy(TBitmap& Bitmap, TRect Rect) {
  TBitmap E;
  MakeEdgeImage(Bitmap, E, 7, true, Rect);
  ThresholdRect24(Bitmap, 77, clBlack, clWhite, Rect);
  PaintThrough(E, Bitmap, clBlack, 77, Rect);
}

void FilterEmbossedPaper(TBitmap& Graphic, TRect Rect, bool ReseedFromClock) {
  TPassCount passes(2);
  GrayscaleRect24(Graphic, Rect);
  PosterizeRect24(Graphic, 77, Rect);
  BlendRectWithColor24(Graphic, TColor(0xC0C0C0), 50, Rect);
  MedianFilterSimple24(&Graphic, 1, Rect);
  AddColorNoise24(Graphic, 10, Rect, ReseedFromClock);
  ApplyKernel3x3(&Graphic, KernelReliefStrong, 100, Rect);
}

void FilterSmudge(TBitmap& Bitmap, int Size, TRect Rect, bool ReseedFromClock) {
  TPassCount passes(2);
  ScatterPixels24(Bitmap, Size, 1, Rect, ReseedFromClock);
  MaximumFilter24(&Bitmap, 1, Rect);
  ScatterPixels24(Bitmap, 3, 5, Rect, ReseedFromClock);
  MinimumFilter24(&Bitmap, 1, Rect);
  ScatterPixels24(Bitmap, 1, 5, Rect, ReseedFromClock);
}

void FilterCrystal(TBitmap& Graphic, int Size, TRect Rect, bool ReseedFromClock) {
  PixelateRect24(Graphic, Size, Rect);
  ScatterPixels24(Graphic, Size, 0, Rect, ReseedFromClock);
  MaximumFilter24(&Graphic, 1, Rect);
}

void FilterKnife(TBitmap& Graphic, int Size, TRect Rect, bool ReseedFromClock) {
  TPassCount passes(4);
  PixelateRect24(Graphic, Size, Rect);
  ScatterPixels24(Graphic, Size, 2, Rect, ReseedFromClock);
  MinimumFilter24(&Graphic, 1, Rect);
  ScatterPixels24(Graphic, 3, 1, Rect, ReseedFromClock);
  AddGrayNoise24(Graphic, 37, Rect, ReseedFromClock);
  MaximumFilter24(&Graphic, 2, Rect);
  ApplyKernel3x3(&Graphic, KernelRelief, 77, Rect);
  ApplyKernel3x3(&Graphic, KernelSharpenStrong, 40, Rect);
}

void FilterOilPaint(TBitmap& Graphic, int Size, TRect Rect, bool ReseedFromClock) {
  TPassCount passes(4);
  PixelateRect24(Graphic, Size / 2 + 1, Rect);
  ScatterPixels24(Graphic, Size, 0, Rect, ReseedFromClock);
  MinimumFilter24(&Graphic, 1, Rect);
  ScatterPixels24(Graphic, 1, 4, Rect, ReseedFromClock);
  AddGrayNoise24(Graphic, 24, Rect, ReseedFromClock);
  MaximumFilter24(&Graphic, 1, Rect);
  ApplyKernel3x3(&Graphic, KernelRelief, 77, Rect);
  ApplyKernel3x3(&Graphic, KernelSharpenStrong, 40, Rect);
}

void FilterAquarelle(TBitmap& Bitmap, int Size, bool Strong, bool BlackEdges, TRect Rect,
                     bool ReseedFromClock) {
  TPassCount passes(BlackEdges ? 8 : 6);
  FilterUnsharpMask(Bitmap, 1, 333, 0, true, Rect, false);
  MinimumFilter24(&Bitmap, Strong ? 2 : 1, Rect);
  ScatterPixels24(Bitmap, Size, 0, Rect, ReseedFromClock);
  MaximumFilter24(&Bitmap, 1, Rect);
  if (BlackEdges) {
    TBitmap E;
    MakeEdgeImage(Bitmap, E, 8, true, Rect);
    AntialiasMaskStairs(E, Rect, 33);
    PaintThrough(E, Bitmap, clBlack, 77, Rect);
  }
  AddGrayNoise24(Bitmap, 24, Rect, ReseedFromClock);
  MaximumFilter24(&Bitmap, 1, Rect);
  ScatterPixels24(Bitmap, 1, 4, Rect, ReseedFromClock);
  SmoothRect24(&Bitmap, 100, Rect);
}

void FilterIndiaInk(TBitmap& Bitmap, int Level, int Threshold, TRect Rect, bool ReseedFromClock) {
  TPassCount passes(5);
  TBitmap E;
  MakeEdgeImage(Bitmap, E, Level, false, Rect);
  MinimumFilter24(&E, 1, Rect);
  ThresholdRect24(Bitmap, Threshold, clBlack, clWhite, Rect);
  FilterMist(Bitmap, clWhite, 12, Rect, ReseedFromClock);
  PaintStripes24(Bitmap, 1, 2, clWhite, 7, Rect);
  ScatterPixels24(Bitmap, 1, 0, Rect, ReseedFromClock);
  Blur3x3(&Bitmap, Rect);
  PaintThrough(E, Bitmap, clBlack, 100, Rect);
  ScatterPixels24(Bitmap, 1, 4, Rect, ReseedFromClock);
  SmoothRect24(&Bitmap, 100, Rect);
}

void FilterCharcoal(TBitmap& Graphic, int Threshold, int HighlightLevel, bool Tinted,
                    bool Highlights, TRect Rect, bool ReseedFromClock) {
  TPassCount passes(4);
  // H: black where the picture is bright, the highlights to put back.
  TBitmap H;
  if (Highlights) {
    AssignBitmap24(Graphic, H);
    ThresholdRect24(H, HighlightLevel, clWhite, clBlack, Rect);
    PaintStripes24(H, 2, 3, clWhite, 33, Rect);
  }
  TBitmap E;
  MakeEdgeImage(Graphic, E, 7, false, Rect);
  MinimumFilter24(&E, 2, Rect);
  ThresholdRect24(Graphic, Threshold, clBlack, clWhite, Rect);
  PaintRandomStrokes(Graphic, 12, 333, 7, 200, 255, clBlack, false, Rect, ReseedFromClock);
  PaintStripes24(Graphic, 2, 3, clWhite, 12, Rect);
  // E now holds the edges and the dark drawing.
  PaintThrough(Graphic, E, clBlack, 100, Rect);
  FillRect(Graphic, Tinted ? TColor(0xAAEEEE) : TColor(0xCCCCCC), Rect);
  PaintStripes24(Graphic, 2, 3, clWhite, 33, Rect);
  PaintThrough(E, Graphic, Tinted ? TColor(0x2277) : clBlack, 100, Rect);
  if (Highlights) PaintThrough(H, Graphic, clWhite, 100, Rect);
  ScatterPixels24(Graphic, 1, 0, Rect, ReseedFromClock);
  SmoothRect24(&Graphic, 100, Rect);
}

void FilterBlackPencil(TBitmap& Graphic, const TBitmap& Work, int Length, int Density, bool Edges,
                       TRect Rect, bool ReseedFromClock) {
  TPassCount passes(Edges ? 5 : 3);
  TBitmap E;
  if (Edges) {
    MakeEdgeImage(Work, E, 7, true, Rect);
    AntialiasMaskStairs(E, Rect, 33);
  }
  FillRect(Graphic, clWhite, Rect);
  const int step = Density < 9 ? 33 : 12;
  PaintSourceStrokes(Work, Graphic, Length, 4, step, Density, false, 0, Rect, ReseedFromClock);
  PaintSourceStrokes(Work, Graphic, Length, 4, step, Density, false, 1, Rect, ReseedFromClock);
  PaintSourceStrokes(Work, Graphic, Length, 4, step, Density / 2 + 1, false, 2, Rect,
                     ReseedFromClock);
  if (Edges) PaintThrough(E, Graphic, clBlack, 77, Rect);
}

void FilterColorPencil(TBitmap& Graphic, const TBitmap& Work, int Amount, TRect Rect,
                       bool ReseedFromClock) {
  TPassCount passes(6);
  Amount = std::clamp(Amount, 1, 20);
  const int length = std::max(3, Graphic.Height() / 100);
  TBitmap E;
  MakeEdgeImage(Graphic, E, 7, true, Rect);
  AntialiasMaskStairs(E, Rect, 33);
  BlendRectWithColor24(Graphic, clWhite, 33, Rect);
  FilterGrid(Graphic, 5, clWhite, 1, false, true, true, false, Rect);
  ScatterPixels24(Graphic, 1, 4, Rect, ReseedFromClock);
  ApplyKernel3x3(&Graphic, KernelSoften, 100, Rect);
  PaintSourceStrokes(Work, Graphic, length, 4, 12, 7, true, 0, Rect, ReseedFromClock);
  PaintSourceStrokes(Work, Graphic, length, 4, 12, 7, true, 1, Rect, ReseedFromClock);
  PaintSourceStrokes(Work, Graphic, length, 4, 12, 3, true, 2, Rect, ReseedFromClock);
  PaintThrough(E, Graphic, TColor(0x330000), 37, Rect);
  SaturationRect24(Graphic, 77, Rect);
  MergeBitmap24(Work, WholeImageRect, Graphic, 0, 0, Rect, 60 - 3 * Amount);
}

void FilterPastels(TBitmap& Graphic, int Size, bool Strokes, bool Texture, TRect Rect,
                   bool ReseedFromClock) {
  TPassCount passes(3 + (Strokes ? 2 : 0) + (Texture ? 1 : 0));
  if (Strokes) {
    PaintRandomStrokes(Graphic, Size / 2, 33, 0, 0, 33, clBlack, false, Rect, ReseedFromClock);
    PaintRandomStrokes(Graphic, Size / 2, 33, 0, 220, 255, clWhite, false, Rect, ReseedFromClock);
  }
  ScatterPixels24(Graphic, Size, 3, Rect, ReseedFromClock);
  MaximumFilter24(&Graphic, 1, Rect);
  ScatterPixels24(Graphic, std::min(Size, 3), 3, Rect, ReseedFromClock);
  ApplyKernel3x3(&Graphic, KernelSoften, 77, Rect);
  ApplyKernel3x3(&Graphic, KernelRelief, 40, Rect);
  if (Texture) {
    PaintStripes24(Graphic, 3, 2, clWhite, 8, Rect);
    ScatterPixels24(Graphic, 1, 4, Rect, ReseedFromClock);
    ApplyKernel3x3(&Graphic, KernelSoften, 77, Rect);
  }
}

void FilterComics(TBitmap& Graphic, int DarkLevel, int MidLevel, bool Posterize, bool Strokes,
                  TRect Rect, bool ReseedFromClock) {
  TPassCount passes(6 + (Posterize ? 1 : 0) + (Strokes ? 2 : 0));
  const int M = std::max(MidLevel, DarkLevel);
  GammaRect24(Graphic, Rect, 1.33);
  SaturationRect24(Graphic, 77, Rect);
  MedianFilterSimple24(&Graphic, 1, Rect);
  if (Posterize) {
    PosterizeRect24(Graphic, 12, Rect);
    MaximumFilter24(&Graphic, 1, Rect);
  }
  AddGrayNoise24(Graphic, 24, Rect, ReseedFromClock);
  MaximumFilter24(&Graphic, 1, Rect);
  FilterUnsharpMask(Graphic, 1, 333, 0, true, Rect, false);
  TBitmap E;
  MakeEdgeImage(Graphic, E, 7, true, Rect);
  AntialiasMaskStairs(E, Rect, 33);
  PaintThrough(E, Graphic, clBlack, 77, Rect);
  if (Strokes) {
    PaintRandomStrokes(Graphic, 4, 77, 3, 0, M, clBlack, true, Rect, ReseedFromClock);
    PaintRandomStrokes(Graphic, 4, 33, 2, 0, DarkLevel, clBlack, false, Rect, ReseedFromClock);
  }
}
