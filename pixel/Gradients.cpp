#include "pixel/Gradients.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "pixel/ColorUtils.h"
#include "pixel/LayerMerge.h"
#include "pixel/Pixel24.h"
#include "pixel/PixelFilters.h"
#include "pixel/Progress.h"
#include "pixel/RectUtils.h"
#include "pixel/ThreadPool.h"
#include "platform/core/FoncUtils.h"
#include "platform/core/Numbers.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

namespace {

// Rows of about this many pixels are worth a band of their own on the pool.
constexpr int kPixelsPerBand = 1 << 15;
// Lines announced to the progress protocol before a batch is painted.
constexpr int kPixelsPerBatch = 1 << 20;

int RowsPerBand(int width) { return std::max(1, kPixelsPerBand / std::max(1, width)); }
int LinesPerBatch(int lineLength) { return std::max(1, kPixelsPerBatch / std::max(1, lineLength)); }

bool Is24(const TBitmap& b) { return b.PixelFormat() == TPixelFormat::pf24bit; }

// Rect within the bitmap canvas's current clip.
bool ClipToCanvas(TBitmap& b, const TRect& r, TRect& clip) {
  return IntersectRect(clip, r, b.Canvas().ClipRect());
}

// Lines 0 .. Count - 1 in order, each announced with progress stage 1 before
// it counts as painted, up to the first refusal. The lines of a batch are
// announced first and then painted together (Paint(o0, o1) paints
// [o0, o1)), so exactly the lines a line-by-line loop would have drawn get
// drawn, while the painting of a batch can use the pool.
template <class Paint>
void PaintAnnouncedLines(int Count, int PerBatch, Paint&& paint) {
  for (int o0 = 0; o0 < Count;) {
    const int end = std::min(Count, o0 + PerBatch);
    int o1 = o0;
    while (o1 < end && FilterProgressStep(1, o1)) ++o1;
    if (o1 > o0) paint(o0, o1);
    if (o1 < end) return;
    o0 = o1;
  }
}

// Two progress passes, back to one when the routine ends, also by exception.
struct TTwoPasses {
  TTwoPasses() { SetFilterPasses(2); }
  ~TTwoPasses() { SetFilterPasses(1); }
  TTwoPasses(const TTwoPasses&) = delete;
  TTwoPasses& operator=(const TTwoPasses&) = delete;
};

// Puts the canvas's pen, pen position and clip back as they were, so that a
// gradient leaves no clip behind for later drawing on the same bitmap.
class TCanvasStateKeeper {
 public:
  explicit TCanvasStateKeeper(TCanvas& c)
      : c_(c), pen_(c.Pen), pos_(c.PenPos()), hadClip_(c.HasClipRect()), clip_(c.ClipRect()) {}
  ~TCanvasStateKeeper() {
    c_.Pen = pen_;
    c_.MoveTo(pos_.X, pos_.Y);
    if (hadClip_) c_.SetClipRect(clip_);
    else c_.ClearClipRect();
  }
  TCanvasStateKeeper(const TCanvasStateKeeper&) = delete;
  TCanvasStateKeeper& operator=(const TCanvasStateKeeper&) = delete;

 private:
  TCanvas& c_;
  TPen pen_;
  TPoint pos_;
  bool hadClip_;
  TRect clip_;
};

// The drawing of the diagonal gradients: single pixels, and lines of a solid
// 2-pixel pen in copy mode within a clip. Each line includes its end point,
// as a wide pen with end caps paints it: the canvas's 2-pixel square reaches
// only left and up of the line, so without its end the ramps of types 7, 8
// and 9 would leave their bottom row or right column unpainted.
//
// On a 24-bit bitmap the pen squares are written straight into the rows,
// stepping the lines with the canvas's own LineDDA, which gives the
// canvas's pixels at a fraction of its cost; other formats are drawn
// through the canvas (its pen, position and clip are put back afterwards).
class TDiagonalPainter {
 public:
  TDiagonalPainter(TBitmap& bitmap, const TRect& clip)
      : bitmap_(bitmap), clip_(clip), direct_(Is24(bitmap)) {
    if (direct_) return;
    TCanvas& c = bitmap.Canvas();
    keeper_.emplace(c);
    c.IntersectClipRect(clip);
    c.Pen.Width = 2;
    c.Pen.Style = TPenStyle::psSolid;
    c.Pen.Mode = TPenMode::pmCopy;
  }

  void Pixel(int x, int y, TColor color) {
    if (!direct_) return bitmap_.Canvas().SetPixel(x, y, color);
    if (color != clNone && clip_.Contains({x, y})) Row(y)[x] = ColorToPixel24(color);
  }

  void Line(int x1, int y1, int x2, int y2, TColor color) {
    if (!direct_) {
      TCanvas& c = bitmap_.Canvas();
      c.Pen.Color = color;
      c.MoveTo(x1, y1);
      c.LineTo(x2, y2);
      c.LineTo(x2 + 1, y2);  // the end point alone
      return;
    }
    const TPixel24 p = ColorToPixel24(color);
    LineDDA(x1, y1, x2, y2, [&](int x, int y) { Square(x, y, p); });
    Square(x2, y2, p);
  }

 private:
  TPixel24* Row(int y) { return reinterpret_cast<TPixel24*>(bitmap_.ScanLine(y)); }

  // The pen at (x, y): the square (x - 1, y - 1) .. (x, y).
  void Square(int x, int y, TPixel24 p) {
    const int x0 = std::max(x - 1, clip_.Left), x1 = std::min(x + 1, clip_.Right);
    if (x0 >= x1) return;
    for (int py = std::max(y - 1, clip_.Top), e = std::min(y + 1, clip_.Bottom); py < e; ++py) {
      TPixel24* row = Row(py);
      for (int px = x0; px < x1; ++px) row[px] = p;
    }
  }

  TBitmap& bitmap_;
  TRect clip_;
  bool direct_;
  std::optional<TCanvasStateKeeper> keeper_;
};

// v + p x (c - v) div 100 over n pixels (p in 0..100).
void BlendPixels(uint8_t* row, int n, TPixel24 c, int p) {
  for (int i = 0; i < n; ++i, row += 3) {
    row[0] = uint8_t(row[0] + p * (c.B - row[0]) / 100);
    row[1] = uint8_t(row[1] + p * (c.G - row[1]) / 100);
    row[2] = uint8_t(row[2] + p * (c.R - row[2]) / 100);
  }
}

// The same byte by byte with a colour byte and a percent for every byte.
// |p x (c - v)| <= 25500, so 16 bits hold it (and the loop vectorises).
void BlendBytes(uint8_t* __restrict row, const int16_t* __restrict c, const int16_t* __restrict p,
                int n) {
  for (int i = 0; i < n; ++i) {
    const int16_t d = row[i];
    const int16_t t = int16_t(p[i] * (c[i] - d));
    row[i] = uint8_t(d + t / 100);
  }
}

// The grey colour of a mask level.
TColor GreyLevel(int v) { return RGB(v, v, v); }
// The mask level of an opacity percent: 0 opaque ... 255 untouched.
int OpacityLevel(int percent) { return 255 - percent * 255 / 100; }

bool IsDiagonal(uint8_t Type) { return Type >= 6 && Type <= 9; }

// The ramp of a linear gradient over the N lines of its clip: rows for the
// codes 1, 3 and 5, columns for the others; codes 4 and 5 start from the
// second end.
struct TLinearRamp {
  TLinearRamp(uint8_t type, const TRect& clip, TColor color1, int opacity1, TColor color2, int opacity2)
      : ByRows(type == 1 || type == 3 || type == 5), N(ByRows ? clip.Height() : clip.Width()),
        C0(ColorToPixel24(color1)), C1(ColorToPixel24(color2)), P0(opacity1), P1(opacity2) {
    if (type == 4 || type == 5) {
      std::swap(C0, C1);
      std::swap(P0, P1);
    }
  }
  // 64 bits: o x 255 overflows 32 bits on a very long line.
  int Ramp(int o, int s, int e) const { return int(int64_t(o) * (e - s) / N + s); }
  TPixel24 Colour(int o) const {
    return {uint8_t(Ramp(o, C0.B, C1.B)), uint8_t(Ramp(o, C0.G, C1.G)), uint8_t(Ramp(o, C0.R, C1.R))};
  }
  int Percent(int o) const { return Ramp(o, P0, P1); }

  bool ByRows;
  int N;
  TPixel24 C0, C1;
  int P0, P1;
};

// isqrt(d) for d < 2^63.
uint64_t FloorSqrt(uint64_t d) {
  uint64_t s = static_cast<uint64_t>(std::sqrt(static_cast<double>(d)));
  while (s * s > d) --s;
  while ((s + 1) * (s + 1) <= d) ++s;
  return s;
}

// IntDistanceFromSquare(d) without its Newton loop: that value is the floor
// root s except possibly where d = (s + 1)^2 - 1, where the loop may end on
// s + 1; those few squares take the full routine.
int DistanceFromSquare(uint64_t d) {
  const uint64_t s = FloorSqrt(d);
  if (s * s + 2 * s == d) return IntDistanceFromSquare(d);
  return static_cast<int>(s);
}

// DrawGradientWithMask of a linear type at opacities other than 100 and 100.
// The gradient is defined as two ramps drawn into image-sized bitmaps (a
// grey opacity ramp, then the colour ramp, one progress pass each) and
// merged with MergeBitmapIntoLayer. A line of grey g merges with weight
// 255 - g and the paint of the colour line; lines a ramp did not reach
// because the progress protocol stopped it stay white (weight 0, or white
// paint). Merging line by line from those values gives the same bytes
// without the two bitmaps, which cost far more than the merge itself.
void MergeLinearGradientIntoLayer(TBitmap& Bitmap, TBitmap& Mask, const TRect& clip, TColor Color1,
                                  int Opacity1, TColor Color2, int Opacity2, uint8_t Type) {
  const TTwoPasses passes;
  const TLinearRamp opacity(Type, clip, GreyLevel(OpacityLevel(Opacity1)), 100, GreyLevel(OpacityLevel(Opacity2)),
                            100);
  const TLinearRamp colour(Type, clip, Color1, 100, Color2, 100);
  const int N = colour.N;
  int drawn[2] = {0, 0};  // lines of the opacity ramp, of the colour ramp
  for (int& lines : drawn) {
    TFilterProgressScope progress(N);
    if (!progress) continue;
    while (lines < N && progress.Step(lines)) ++lines;
  }
  auto weight = [&](int o) { return o < drawn[0] ? 255 - opacity.Colour(o).B : 0; };
  auto paint = [&](int o) { return o < drawn[1] ? colour.Colour(o) : TPixel24{255, 255, 255}; };
  const int W = clip.Width();
  auto rowPointers = [&](int y) {
    return std::pair{reinterpret_cast<TPixel24*>(Bitmap.ScanLine(y)) + clip.Left,
                     Mask.ScanLine(y) + 3 * int64_t(clip.Left)};
  };
  if (colour.ByRows) {
    ParallelRows(0, N, RowsPerBand(W), [&](int a, int b) {
      for (int o = a; o < b; ++o) {
        const int w = weight(o);
        if (w <= 0) continue;
        const TPixel24 c = paint(o);
        auto [d, m] = rowPointers(clip.Top + o);
        for (int x = 0; x < W; ++x) MergePixelIntoMaskedLayer(d[x], m + 3 * x, w, c);
      }
    });
    return;
  }
  std::vector<int> weights(N);
  std::vector<TPixel24> paints(N);
  for (int o = 0; o < N; ++o) weights[o] = weight(o), paints[o] = paint(o);
  ParallelRows(clip.Top, clip.Bottom, RowsPerBand(W), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      auto [d, m] = rowPointers(y);
      for (int x = 0; x < W; ++x) MergePixelIntoMaskedLayer(d[x], m + 3 * x, weights[x], paints[x]);
    }
  });
}

}  // namespace

void DrawHueSpectrum(TBitmap& Graphic, uint8_t Vertical) {
  if (Vertical > 1 || !Is24(Graphic) || Graphic.Empty()) return;
  const int W = Graphic.Width(), H = Graphic.Height();
  auto hue = [](int i, int n) { return ColorToPixel24(HSVToColor(int(int64_t(i) * 360 / n), 255, 255)); };
  std::vector<TPixel24> line(Vertical == 1 ? 0 : W);
  for (int x = 0; x < int(line.size()); ++x) line[x] = hue(x, W);
  ParallelRows(0, H, RowsPerBand(W), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      auto* row = reinterpret_cast<TPixel24*>(Graphic.ScanLine(y));
      if (Vertical == 1) std::fill(row, row + W, hue(y, H));
      else std::memcpy(row, line.data(), size_t(W) * 3);
    }
  });
}

void DrawBevelRings(TBitmap& Graphic, TRect Rect, int Count, int Opacity, bool Sunken) {
  if (Rect.IsEmpty() || Count <= 0) return;
  const TColor top = Sunken ? clBlack : clWhite, left = Sunken ? 0x222222 : 0xCCCCCC,
               right = Sunken ? 0xCCCCCC : 0x222222, bottom = Sunken ? clWhite : clBlack;
  const int64_t W = Graphic.Width(), H = Graphic.Height();
  int64_t L = Rect.Left, T = Rect.Top, R = Rect.Right, B = Rect.Bottom;
  // Coordinates beyond the bitmap are held just outside it, which keeps the
  // same pixels inside and keeps the sums in 32 bits.
  auto cx = [&](int64_t v) { return int(std::clamp<int64_t>(v, -1, W + 1)); };
  auto cy = [&](int64_t v) { return int(std::clamp<int64_t>(v, -1, H + 1)); };
  for (int i = 0; i < Count; ++i) {
    --L, --T, ++R, ++B;
    // A ring wholly around the bitmap, and every later one, paints nothing.
    if (L < 0 && T < 0 && R > W && B > H) break;
    BlendRectWithColor24(Graphic, top, Opacity, {cx(L + 1), cy(T), cx(R), cy(T + 1)});
    BlendRectWithColor24(Graphic, left, Opacity, {cx(L), cy(T), cx(L + 1), cy(B)});
    BlendRectWithColor24(Graphic, right, Opacity, {cx(R - 1), cy(T + 1), cx(R), cy(B - 1)});
    BlendRectWithColor24(Graphic, bottom, Opacity, {cx(L + 1), cy(B - 1), cx(R), cy(B)});
  }
}

void DrawLinearGradient(TBitmap& Graphic, TColor Color1, int Opacity1, TColor Color2, int Opacity2,
                        uint8_t Type, TRect Rect) {
  TRect clip;
  if (!Is24(Graphic) || !ClipToCanvas(Graphic, Rect, clip)) return;
  Opacity1 = std::clamp(Opacity1, 0, 100);
  Opacity2 = std::clamp(Opacity2, 0, 100);
  if (Opacity1 == 0 && Opacity2 == 0) return;
  const TLinearRamp ramp(Type, clip, Color1, Opacity1, Color2, Opacity2);
  const int N = ramp.N;
  TFilterProgressScope progress(N);
  if (!progress) return;
  const int W = clip.Width(), H = clip.Height();

  if (ramp.ByRows) {
    PaintAnnouncedLines(N, LinesPerBatch(W), [&](int o0, int o1) {
      ParallelRows(o0, o1, RowsPerBand(W), [&](int a, int b) {
        for (int o = a; o < b; ++o) {
          const int p = ramp.Percent(o);
          if (p > 0) BlendPixels(Graphic.ScanLine(clip.Top + o) + 3 * int64_t(clip.Left), W, ramp.Colour(o), p);
        }
      });
    });
    return;
  }
  // Columns: the colour byte and percent of every byte of a row.
  std::vector<int16_t> cc(3 * size_t(N)), pp(3 * size_t(N));
  for (int o = 0; o < N; ++o) {
    const TPixel24 c = ramp.Colour(o);
    cc[3 * o] = c.B, cc[3 * o + 1] = c.G, cc[3 * o + 2] = c.R;
    pp[3 * o] = pp[3 * o + 1] = pp[3 * o + 2] = int16_t(ramp.Percent(o));
  }
  PaintAnnouncedLines(N, LinesPerBatch(H), [&](int o0, int o1) {
    ParallelRows(clip.Top, clip.Bottom, RowsPerBand(o1 - o0), [&](int y0, int y1) {
      for (int y = y0; y < y1; ++y)
        BlendBytes(Graphic.ScanLine(y) + 3 * (int64_t(clip.Left) + o0), cc.data() + 3 * o0,
                   pp.data() + 3 * o0, 3 * (o1 - o0));
    });
  });
}

void DrawDiagonalGradient(TBitmap& Bitmap, TColor Color1, TColor Color2, uint8_t Type, bool HalfWay,
                          TRect Rect) {
  TRect clip;
  if (!IsDiagonal(Type) || !ClipToCanvas(Bitmap, Rect, clip)) return;
  const int W = clip.Width(), H = clip.Height();
  const double diagonal = std::hypot(double(W), double(H));
  // W, H >= 1, so D >= 1.
  const int D = int(std::ceil(HalfWay ? diagonal / 2 : diagonal));
  const double sx = (HalfWay ? double(W) : 2.0 * W) / D, sy = (HalfWay ? double(H) : 2.0 * H) / D;
  TFilterProgressScope progress(D);
  if (!progress) return;

  const TColor rgb1 = ColorToRGB(Color1), rgb2 = ColorToRGB(Color2);
  const double r1 = GetRValue(rgb1), g1 = GetGValue(rgb1), b1 = GetBValue(rgb1);
  const double dr = (GetRValue(rgb2) - r1) / D, dg = (GetGValue(rgb2) - g1) / D,
               db = (GetBValue(rgb2) - b1) / D;

  const int L = clip.Left, T = clip.Top, R = clip.Right, B = clip.Bottom;
  TDiagonalPainter painter(Bitmap, clip);
  switch (Type) {
    case 6: painter.Pixel(L, T, Color1); break;
    case 7: painter.Pixel(L, B - 1, Color1); break;
    case 8: painter.Pixel(R - 1, B - 1, Color1); break;
    default: painter.Pixel(R - 1, T, Color1); break;
  }
  const int last = HalfWay ? D - 1 : D - 2;
  for (int o = 1; o <= last; ++o) {
    if (!progress.Step(o)) break;
    const TColor colour = RGB(int(Round(r1 + o * dr)), int(Round(g1 + o * dg)), int(Round(b1 + o * db)));
    const int ox = int(Round(o * sx)), oy = int(Round(o * sy));
    switch (Type) {
      case 6: painter.Line(L, T + oy, L + ox, T, colour); break;
      case 7: painter.Line(L, B - oy - 1, L + ox, B - 1, colour); break;
      case 8: painter.Line(R - ox - 1, B - 1, R - 1, B - oy - 1, colour); break;
      default: painter.Line(R - ox - 1, T, R - 1, T + oy, colour); break;
    }
  }
  if (!HalfWay) switch (Type) {
      case 6: painter.Pixel(R - 1, B - 1, Color2); break;
      case 7: painter.Pixel(R - 1, T, Color2); break;
      case 8: painter.Pixel(L, T, Color2); break;
      default: painter.Pixel(L, B - 1, Color2); break;
    }
}

void DrawDiagonalGradientOpacity(TBitmap& Bitmap, TColor Color1, int Opacity1, TColor Color2,
                                 int Opacity2, uint8_t Type, TRect Rect) {
  TRect clip;
  if (!IsDiagonal(Type) || !ClipToCanvas(Bitmap, Rect, clip)) return;
  Opacity1 = std::clamp(Opacity1, 0, 100);
  Opacity2 = std::clamp(Opacity2, 0, 100);
  if (Opacity1 == 0 && Opacity2 == 0) return;
  if (Opacity1 == 100 && Opacity2 == 100) return DrawDiagonalGradient(Bitmap, Color1, Color2, Type, false, clip);
  if (!Is24(Bitmap)) return;
  const TTwoPasses passes;
  // The drawing depends only on positions within the clip, so the two
  // helper bitmaps need only the clip's size.
  const TRect local{0, 0, clip.Width(), clip.Height()};
  TBitmap opacity, colour;
  NewBitmap24(opacity, local.Right, local.Bottom, clWhite);
  DrawDiagonalGradient(opacity, GreyLevel(OpacityLevel(Opacity1)), GreyLevel(OpacityLevel(Opacity2)), Type,
                       false, local);
  NewBitmap24(colour, local.Right, local.Bottom, clWhite);
  DrawDiagonalGradient(colour, Color1, Color2, Type, false, local);
  CopyBitmap24Masked(colour, local, Bitmap, clip.Left, clip.Top, clip, &opacity);
}

void DrawGradient(TBitmap& Graphic, TColor Color1, int Opacity1, TColor Color2, int Opacity2,
                  uint8_t Type, TRect Rect) {
  if (IsDiagonal(Type)) DrawDiagonalGradientOpacity(Graphic, Color1, Opacity1, Color2, Opacity2, Type, Rect);
  else DrawLinearGradient(Graphic, Color1, Opacity1, Color2, Opacity2, Type, Rect);
}

void DrawGradientWithMask(TBitmap& Bitmap, TBitmap* Mask, TColor Color1, int Opacity1, TColor Color2,
                          int Opacity2, uint8_t Type, TRect Rect) {
  TRect clip;
  if (!ClipToCanvas(Bitmap, Rect, clip)) return;
  if (!Mask || Mask->Empty()) return DrawGradient(Bitmap, Color1, Opacity1, Color2, Opacity2, Type, Rect);
  if (!Is24(Bitmap) || !Is24(*Mask) || Mask->Width() != Bitmap.Width() || Mask->Height() != Bitmap.Height())
    return;
  Opacity1 = std::clamp(Opacity1, 0, 100);
  Opacity2 = std::clamp(Opacity2, 0, 100);
  if (Opacity1 == 0 && Opacity2 == 0) return;
  // The colour ramp (or the grey opacity ramp) of this gradient type.
  auto ramp = [Type](TBitmap& b, TColor c1, TColor c2, const TRect& r) {
    if (IsDiagonal(Type)) DrawDiagonalGradient(b, c1, c2, Type, false, r);
    else DrawLinearGradient(b, c1, 100, c2, 100, Type, r);
  };
  if (Opacity1 == 100 && Opacity2 == 100) {
    ramp(Bitmap, Color1, Color2, clip);
    BlendRectWithColor24(*Mask, clBlack, 100, clip);
    return;
  }
  if (!IsDiagonal(Type))
    return MergeLinearGradientIntoLayer(Bitmap, *Mask, clip, Color1, Opacity1, Color2, Opacity2, Type);
  const TTwoPasses passes;
  const TRect local{0, 0, clip.Width(), clip.Height()};
  TBitmap opacity, colour;
  NewBitmap24(opacity, local.Right, local.Bottom, clWhite);
  ramp(opacity, GreyLevel(OpacityLevel(Opacity1)), GreyLevel(OpacityLevel(Opacity2)), local);
  NewBitmap24(colour, local.Right, local.Bottom, clWhite);
  ramp(colour, Color1, Color2, local);
  MergeBitmapIntoLayer(colour, &opacity, local, Bitmap, Mask, clip.Left, clip.Top, clip, 100);
}

void PaintSoftDisc(TBitmap& Bitmap, TColor Color, int CX, int CY, int Radius, int Hardness, TRect Rect) {
  if (!Is24(Bitmap) || !ClipRectToGraphic(Rect, Bitmap)) return;
  // The box (CX - Radius, CY - Radius, CX + Radius + 1, CY + Radius + 1),
  // in 64 bits, within the clip.
  const int64_t r = Radius;
  const TRect box{int(std::max<int64_t>(int64_t(CX) - r, Rect.Left)),
                  int(std::max<int64_t>(int64_t(CY) - r, Rect.Top)),
                  int(std::min<int64_t>(int64_t(CX) + r + 1, Rect.Right)),
                  int(std::min<int64_t>(int64_t(CY) + r + 1, Rect.Bottom))};
  if (box.IsEmpty()) return;
  TFilterProgressScope progress(box.Height());
  if (!progress) return;

  const TPixel24 c = ColorToPixel24(Color);
  const int64_t core = int64_t(Hardness) * Radius / 100;
  // Every pixel painted has e < Radius, and e is never below the floor root
  // of the squared distance, so pixels at a squared distance of Radius^2 or
  // more are skipped without taking the root.
  const uint64_t r2 = uint64_t(r) * uint64_t(r);
  PaintAnnouncedLines(box.Height(), LinesPerBatch(box.Width()), [&](int o0, int o1) {
    ParallelRows(box.Top + o0, box.Top + o1, RowsPerBand(box.Width()), [&](int y0, int y1) {
      for (int y = y0; y < y1; ++y) {
        const uint64_t dy = uint64_t(std::abs(int64_t(y) - CY));
        if (dy >= uint64_t(r)) continue;
        auto* row = reinterpret_cast<TPixel24*>(Bitmap.ScanLine(y));
        for (int x = box.Left; x < box.Right; ++x) {
          const uint64_t dx = uint64_t(std::abs(int64_t(x) - CX));
          if (dx >= uint64_t(r)) continue;
          const uint64_t d = dx * dx + dy * dy;
          if (d >= r2) continue;
          const int64_t e = DistanceFromSquare(d);
          if (e >= r) continue;
          BlendPixelPercent(row[x], e <= core ? 100 : int((r - e) * 100 / (r - core)), c);
        }
      }
    });
  });
}
