#include "pixel/FloodFill.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "pixel/Pixel24.h"
#include "pixel/RectUtils.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

namespace {

bool Given(const TBitmap* b) { return b != nullptr && !b->Empty(); }

bool FitsBitmap(const TBitmap& b, const TBitmap& image) {
  return b.PixelFormat() == TPixelFormat::pf24bit && b.Width() == image.Width() &&
         b.Height() == image.Height();
}

// Puts the canvas's brush and clip back as they were.
class TCanvasFillState {
 public:
  explicit TCanvasFillState(TCanvas& c)
      : c_(c), brush_(c.Brush), hadClip_(c.HasClipRect()), clip_(c.ClipRect()) {}
  ~TCanvasFillState() {
    c_.Brush = brush_;
    if (hadClip_) c_.SetClipRect(clip_);
    else c_.ClearClipRect();
  }
  TCanvasFillState(const TCanvasFillState&) = delete;
  TCanvasFillState& operator=(const TCanvasFillState&) = delete;

 private:
  TCanvas& c_;
  TBrush brush_;
  bool hadClip_;
  TRect clip_;
};

// The span fill. Its whole state lives here, one instance per fill, so
// fills may run side by side on different bitmaps.
class TSpanFill {
 public:
  TSpanFill(TBitmap& bitmap, const TBitmap* mask, TBitmap* footprint, const TRect& clip)
      : bitmap_(bitmap), mask_(mask), footprint_(footprint), clip_(clip),
        words_((size_t(clip.Width()) + 63) / 64),
        visited_(words_ * size_t(clip.Height()), 0) {}

  void Run(int x, int y, TColor color, int tolerance, int opacity) {
    // |Tolerance| in 64 bits, so INT_MIN has one too.
    const int64_t tol = std::llabs(int64_t(tolerance));
    const uint8_t* seed = bitmap_.ScanLine(y) + 3 * int64_t(x);
    // near_[v] has bit k set when v is within the tolerance of channel k of
    // the seed (B, G, R).
    for (int v = 0; v < 256; ++v) {
      near_[v] = 0;
      for (int k = 0; k < 3; ++k)
        if (std::abs(v - seed[k]) <= tol) near_[v] |= uint8_t(1 << k);
    }
    if (footprint_) {
      // White all over: outside the filled region the footprint is clear.
      for (int row = 0; row < footprint_->Height(); ++row)
        std::fill_n(footprint_->ScanLine(row), 3 * size_t(footprint_->Width()), uint8_t(255));
    } else {
      const TPixel24 c = ColorToPixel24(color);
      const uint8_t target[3] = {c.B, c.G, c.R};
      for (int k = 0; k < 3; ++k)
        for (int v = 0; v < 256; ++v) paint_[k][v] = uint8_t(v + opacity * (target[k] - v) / 100);
    }
    Fill(x, y);
  }

 private:
  uint64_t* VisitedRow(int y) { return visited_.data() + size_t(y - clip_.Top) * words_; }

  // The pixel at x of row y (its pointers given) may join the fill.
  bool Fillable(int x, const uint8_t* row, const uint8_t* maskRow, const uint64_t* visitedRow) const {
    const unsigned i = unsigned(x - clip_.Left);
    if ((visitedRow[i >> 6] >> (i & 63)) & 1) return false;
    const uint8_t* p = row + 3 * int64_t(x);
    if ((near_[p[0]] & 1) == 0 || (near_[p[1]] & 2) == 0 || (near_[p[2]] & 4) == 0) return false;
    return maskRow == nullptr || maskRow[3 * int64_t(x)] < 255;
  }

  const uint8_t* MaskRow(int y) const { return mask_ ? mask_->ScanLine(y) : nullptr; }

  void Paint(int y, int left, int right) {
    const int64_t n = right - left + 1;
    if (footprint_) {
      std::fill_n(footprint_->ScanLine(y) + 3 * int64_t(left), 3 * n, uint8_t(0));
    } else {
      uint8_t* p = bitmap_.ScanLine(y) + 3 * int64_t(left);
      for (int64_t i = 0; i < n; ++i, p += 3) {
        p[0] = paint_[0][p[0]];
        p[1] = paint_[1][p[1]];
        p[2] = paint_[2][p[2]];
      }
    }
    uint64_t* v = VisitedRow(y);
    for (unsigned i = unsigned(left - clip_.Left), e = unsigned(right - clip_.Left); i <= e; ++i)
      v[i >> 6] |= uint64_t(1) << (i & 63);
  }

  // Span by span from a stack of seeds: a seed that is still fillable grows
  // into the widest span of its row, which is painted and marked; each run
  // of fillable pixels just above and below it becomes a seed.
  void Fill(int x0, int y0) {
    std::vector<TPoint> stack{{x0, y0}};
    while (!stack.empty()) {
      const TPoint s = stack.back();
      stack.pop_back();
      const uint8_t* row = bitmap_.ScanLine(s.Y);
      const uint8_t* maskRow = MaskRow(s.Y);
      const uint64_t* visitedRow = VisitedRow(s.Y);
      if (!Fillable(s.X, row, maskRow, visitedRow)) continue;
      int left = s.X, right = s.X;
      while (left > clip_.Left && Fillable(left - 1, row, maskRow, visitedRow)) --left;
      while (right + 1 < clip_.Right && Fillable(right + 1, row, maskRow, visitedRow)) ++right;
      Paint(s.Y, left, right);
      for (const int ny : {s.Y - 1, s.Y + 1}) {
        if (ny < clip_.Top || ny >= clip_.Bottom) continue;
        const uint8_t* nrow = bitmap_.ScanLine(ny);
        const uint8_t* nmask = MaskRow(ny);
        const uint64_t* nvisited = VisitedRow(ny);
        bool inRun = false;
        for (int x = left; x <= right;) {
          // Most of the row a span came from is visited: skip whole words.
          const unsigned i = unsigned(x - clip_.Left);
          if ((nvisited[i >> 6] >> (i & 63)) == (~uint64_t(0) >> (i & 63))) {
            inRun = false;
            x += int(64 - (i & 63));
            continue;
          }
          const bool open = Fillable(x, nrow, nmask, nvisited);
          if (open && !inRun) stack.push_back({x, ny});
          inRun = open;
          ++x;
        }
      }
    }
  }

  TBitmap& bitmap_;
  const TBitmap* mask_;
  TBitmap* footprint_;
  TRect clip_;
  size_t words_;
  std::vector<uint64_t> visited_;  // one bit per pixel of the clip, row by row
  std::array<uint8_t, 256> near_{};
  uint8_t paint_[3][256]{};
};

}  // namespace

int FloodFillArea(TBitmap& Bitmap, const TBitmap* Mask, int X, int Y, TColor Color, int Tolerance,
                  int Opacity, TRect Rect, TBitmap* Footprint) {
  if (Opacity <= 0) return FloodFillDone;
  Opacity = std::min(Opacity, 100);
  if (!ClipRectToGraphic(Rect, Bitmap) || !Rect.Contains(Point(X, Y))) return FloodFillDone;
  if ((Given(Mask) && !FitsBitmap(*Mask, Bitmap)) || (Given(Footprint) && !FitsBitmap(*Footprint, Bitmap)))
    return FloodFillRefused;

  if (Tolerance > 0 || Opacity != 100 || Footprint != nullptr) {
    if (Bitmap.PixelFormat() != TPixelFormat::pf24bit) return FloodFillRefused;
    try {
      TSpanFill fill(Bitmap, Given(Mask) ? Mask : nullptr, Given(Footprint) ? Footprint : nullptr, Rect);
      fill.Run(X, Y, Color, Tolerance, Opacity);
    } catch (const std::bad_alloc&) {
      return FloodFillRefused;
    }
    return FloodFillDone;
  }

  // The canvas's own surface fill. Its clip is set to the fill's clip (not
  // narrowed by whatever clip the canvas had), so both roads cover the same
  // area, and put back afterwards.
  TCanvas& canvas = Bitmap.Canvas();
  const TCanvasFillState keep(canvas);
  canvas.Brush.Color = Color;
  canvas.Brush.Style = TBrushStyle::bsSolid;
  canvas.SetClipRect(Rect);
  canvas.FloodFill(X, Y, canvas.Pixel(X, Y), TFillStyle::fsSurface);
  return FloodFillDone;
}
