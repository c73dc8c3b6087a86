/*
 * Turns, flips, rotates, crops, shifts, resizes and frames bitmaps. 24-bit images mostly take
 * direct row code split into bands by ParallelRows, and other formats mostly go through the canvas
 * or are first converted to 24-bit. Operations that build a new image check their arguments, step
 * aside through a copy when source and destination are the same object, prepare the destination,
 * write the pixels and carry the transparency settings over. The in-place forms work on the pixels
 * directly or build a separate bitmap and move it in. Rectangles are mostly clipped first, since
 * the row code indexes pixels without further checks.
 */
#include "pixel/GeometryOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

#include "pixel/CubicSampler.h"
#include "pixel/Pixel24.h"
#include "pixel/PixelFilters.h"
#include "pixel/Progress.h"
#include "pixel/RectUtils.h"
#include "pixel/ThreadPool.h"
#include "platform/core/Numbers.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

namespace {

// Grain handed to ParallelRows by the flips and half turns. Loops with other costs per row pass
// their own: 64 for byte moves, 32 for quarter turns, 4 for free rotation.
constexpr int kMinRowsPerBand = 16;

bool Is24(const TBitmap& b) { return b.PixelFormat() == TPixelFormat::pf24bit; }

bool IsPaletted(TPixelFormat f) {
  return f == TPixelFormat::pf1bit || f == TPixelFormat::pf4bit || f == TPixelFormat::pf8bit;
}

// The cast holds only for a 24-bit bitmap and is not checked here, so callers test Is24 or convert
// with As24 before using a row.
TPixel24* Row24(TBitmap& b, int y) { return reinterpret_cast<TPixel24*>(b.ScanLine(y)); }
const TPixel24* Row24(const TBitmap& b, int y) {
  return reinterpret_cast<const TPixel24*>(b.ScanLine(y));
}

void CopyTransparency(const TBitmap& From, TBitmap& To) {
  // An automatic transparent colour is passed on as clDefault, so it stays automatic in To.
  // Copying the colour value instead would pin it to one fixed colour.
  To.SetTransparentColor(From.TransparentColorIsAuto() ? clDefault : From.TransparentColor());
  To.SetTransparent(From.Transparent());
}

// Dst emptied and given Src's pixel format, and its palette for the
// palette formats.
void TakeFormat(const TBitmap& Src, TBitmap& Dst) {
  // Clearing first means the format change has no old pixels to deal with. Dst is left without a
  // size, so callers must call SetSize before drawing.
  Dst.Clear();
  Dst.SetPixelFormat(Src.PixelFormat());
  if (IsPaletted(Src.PixelFormat())) Dst.SetPalette(Src.Palette());
}

// Src itself when it is pf24bit, else a 24-bit conversion kept in Holder.
const TBitmap& As24(const TBitmap& Src, TBitmap& Holder) {
  // The result may refer to Holder, so Holder must outlive every use of it. Src is never modified,
  // and the copy is paid for only when the format differs.
  if (Is24(Src)) return Src;
  Holder.Assign(Src);
  Holder.SetPixelFormat(TPixelFormat::pf24bit);
  return Holder;
}

// The rect through the canvas clip (not normalised), for the canvas paths.
bool ClipToCanvas(TBitmap& Bitmap, TRect& Rect) {
  // False means nothing is left to draw and the caller should return. Unlike the 24-bit paths,
  // which clip to the bitmap, these paths also respect a clip rectangle set on the canvas.
  return IntersectRect(Rect, Rect, Bitmap.Canvas().ClipRect());
}

// Swaps inwards from both ends until the pointers meet, so a run of 5 takes two swaps and keeps
// its middle pixel. A run of one pixel is left as it is.
void ReverseRun(TPixel24* a, TPixel24* b) {  // [a, b] inclusive
  while (a < b) std::swap(*a++, *b--);
}

}  // namespace

// ---------------------------------------------------------------------------
// Flips and half turns.

void FlipRect24Horizontal(TBitmap& Bitmap, TRect Rect) {
  // The format test guards the 3-byte row cast and the clipping guards the pointer arithmetic
  // below. On failure the bitmap is untouched.
  if (!Is24(Bitmap) || !ClipRectToGraphic(Rect, Bitmap)) return;
  ParallelRows(Rect.Top, Rect.Bottom, kMinRowsPerBand, [&](int b, int e) {
    for (int y = b; y < e; ++y) {
      TPixel24* row = Row24(Bitmap, y);
      // Rect.Right is exclusive while ReverseRun takes its last pixel inclusive, hence the - 1.
      ReverseRun(row + Rect.Left, row + Rect.Right - 1);
    }
  });
}

void FlipRect24Vertical(TBitmap& Bitmap, TRect Rect) {
  if (!Is24(Bitmap) || !ClipRectToGraphic(Rect, Bitmap)) return;
  const size_t bytes = size_t(Rect.Width()) * 3;
  // Integer division leaves out the middle row of an odd height. With height 5, rows 0 and 4 swap,
  // then 1 and 3, and row 2 stays. Running over the full height would swap the pairs back.
  const int half = Rect.Height() / 2;
  ParallelRows(0, half, kMinRowsPerBand, [&](int b, int e) {
    for (int k = b; k < e; ++k) {
      // Row k and its mirror belong to a single k, so bands running at the same time never touch
      // the same rows.
      uint8_t* top = Bitmap.ScanLine(Rect.Top + k) + size_t(Rect.Left) * 3;
      uint8_t* bottom = Bitmap.ScanLine(Rect.Bottom - 1 - k) + size_t(Rect.Left) * 3;
      std::swap_ranges(top, top + bytes, bottom);
    }
  });
}

void RotateRect24Half(TBitmap& Bitmap, TRect Rect) {
  if (!Is24(Bitmap) || !ClipRectToGraphic(Rect, Bitmap)) return;
  const int w = Rect.Width(), h = Rect.Height();
  // Pairs of rows swap with each other mirrored; an odd middle row mirrors
  // on its own.
  ParallelRows(0, (h + 1) / 2, kMinRowsPerBand, [&](int b, int e) {
    for (int k = b; k < e; ++k) {
      TPixel24* top = Row24(Bitmap, Rect.Top + k) + Rect.Left;
      const int mirror = h - 1 - k;
      // The middle row is its own mirror. The swap loop below would exchange its pixels twice over
      // the full width and so undo the turn, which is why it is reversed on its own.
      if (mirror == k) {
        ReverseRun(top, top + w - 1);
        continue;
      }
      TPixel24* bottom = Row24(Bitmap, Rect.Top + mirror) + Rect.Left;
      // The loop covers the full width because the two rows differ: pixel x of the upper row
      // trades with pixel w - 1 - x of the lower one, which mirrors both in a single pass.
      for (int x = 0; x < w; ++x) std::swap(top[x], bottom[w - 1 - x]);
    }
  });
}

void FlipRectHorizontal(TBitmap& Bitmap, TRect Rect) {
  if (Is24(Bitmap)) return FlipRect24Horizontal(Bitmap, Rect);
  if (!ClipToCanvas(Bitmap, Rect)) return;
  TCanvas& c = Bitmap.Canvas();
  // Swapped left and right edges ask the canvas for a mirrored copy. The destination starts at
  // Right - 1 and ends before Left - 1, so for Left 0 and Right 4 it covers columns 3, 2, 1, 0.
  c.CopyRect(::Rect(Rect.Right - 1, Rect.Top, Rect.Left - 1, Rect.Bottom), c, Rect);
}

void FlipRectVertical(TBitmap& Bitmap, TRect Rect) {
  if (Is24(Bitmap)) return FlipRect24Vertical(Bitmap, Rect);
  if (!ClipToCanvas(Bitmap, Rect)) return;
  TCanvas& c = Bitmap.Canvas();
  // The same reversed-edge form on the vertical axis: for Top 0 and Bottom 4 the destination rows
  // run 3, 2, 1, 0. Source and destination are the same canvas area.
  c.CopyRect(::Rect(Rect.Left, Rect.Bottom - 1, Rect.Right, Rect.Top - 1), c, Rect);
}

void RotateRectHalf(TBitmap& Bitmap, TRect Rect) {
  if (Is24(Bitmap)) return RotateRect24Half(Bitmap, Rect);
  if (!ClipToCanvas(Bitmap, Rect)) return;
  TCanvas& c = Bitmap.Canvas();
  // Reversing both axes at once gives the half turn in a single copy.
  c.CopyRect(::Rect(Rect.Right - 1, Rect.Bottom - 1, Rect.Left - 1, Rect.Top - 1), c, Rect);
}

// The whole-image forms pass WholeImageRect and rely on the clipping in the rectangle forms to
// reduce it to the real size.
void FlipBitmapHorizontal(TBitmap& Bitmap) { FlipRectHorizontal(Bitmap, WholeImageRect); }
void FlipBitmapVertical(TBitmap& Bitmap) { FlipRectVertical(Bitmap, WholeImageRect); }
void RotateBitmap180(TBitmap& Bitmap) { RotateRectHalf(Bitmap, WholeImageRect); }

// ---------------------------------------------------------------------------
// Quarter turns.

void Rotate90Copy(const TBitmap& Src, TBitmap& Dst, bool Clockwise) {
  // Reading and writing one buffer would overwrite source pixels before they are read, so a
  // self-turn runs from a copy.
  if (&Src == &Dst) {
    const TBitmap copy(Src);
    return Rotate90Copy(copy, Dst, Clockwise);
  }
  TBitmap converted;
  const TBitmap& src = As24(Src, converted);
  const int W = src.Width(), H = src.Height();
  // Every pixel is written below, so a destination that already has the
  // turned geometry keeps its buffer.
  if (!Is24(Dst) || Dst.Width() != H || Dst.Height() != W) {
    // Width and height change places, so the turned image is H wide and W high.
    Dst.Clear();
    Dst.SetPixelFormat(TPixelFormat::pf24bit);
    Dst.SetSize(H, W);
  }
  // The settings come from Src, not from the converted copy, and are applied before the empty
  // check so that an empty image carries them too.
  CopyTransparency(Src, Dst);
  if (Dst.Empty()) return;
  // Destination row r is source column r (clockwise, read bottom-up) or
  // column W - 1 - r (counter-clockwise, read top-down). Tiles of source
  // rows keep the column reads within a few cache lines.
  std::vector<const TPixel24*> srcRows(static_cast<size_t>(H));
  // Row addresses are collected once, before the bands start. The inner loops then step down a
  // source column by indexing this table.
  for (int y = 0; y < H; ++y) srcRows[size_t(y)] = Row24(src, y);
  constexpr int kTile = 32;
  // The bands split destination rows, of which there are W, so no two bands write the same row.
  ParallelRows(0, W, kTile, [&](int b, int e) {
    for (int r0 = b; r0 < e; r0 += kTile) {
      const int r1 = std::min(e, r0 + kTile);
      for (int y0 = 0; y0 < H; y0 += kTile) {
        const int y1 = std::min(H, y0 + kTile);
        for (int r = r0; r < r1; ++r) {
          TPixel24* out = Row24(Dst, r);
          // For a source of W 3 and H 2, clockwise row 0 reads column 0 and puts y 1 at out[0], so
          // the bottom left pixel becomes the top left. Counter-clockwise, row 0 reads column 2
          // from y 0, so the top right pixel becomes the top left.
          const int x = Clockwise ? r : W - 1 - r;
          if (Clockwise)
            for (int y = y0; y < y1; ++y) out[H - 1 - y] = srcRows[size_t(y)][x];
          else
            for (int y = y0; y < y1; ++y) out[y] = srcRows[size_t(y)][x];
        }
      }
    }
  });
}

void Rotate90(TBitmap& Bitmap, bool Clockwise) {
  // The pixels move into the temporary rather than being copied; they come
  // back if the turn fails.
  TBitmap source(std::move(Bitmap));
  try {
    Rotate90Copy(source, Bitmap, Clockwise);
  } catch (...) {
    // Bitmap may already have been cleared or resized when the exception arrives. Moving the
    // source back restores the old image before the caller sees the error.
    Bitmap = std::move(source);
    throw;
  }
}

// ---------------------------------------------------------------------------
// Free rotation.

void RotateBitmap(const TBitmap& Src, TBitmap& Dst, bool Grow, double Angle, TColor BackColor,
                  TInterpolationKind Interpolation) {
  // No turn means a plain copy, so Dst keeps Src's pixel format here, whereas a real rotation
  // produces 24-bit output.
  if (Angle == 0) return Dst.Assign(Src);
  if (&Src == &Dst) {
    const TBitmap copy(Src);
    return RotateBitmap(copy, Dst, Grow, Angle, BackColor, Interpolation);
  }
  TBitmap converted;
  const TBitmap& src = As24(Src, converted);
  // The loops map destination points back to source points. With y pointing down, the negated
  // angle makes a positive Angle turn the image clockwise.
  const double t = -Angle * std::numbers::pi / 180;
  const double c = std::cos(t), s = std::sin(t);
  const int W = src.Width(), H = src.Height();
  int NewW = W, NewH = H;
  if (Grow) {
    // The bounding box of the turned image, with each term rounded on its own. For 100 x 50 at 30
    // degrees the width is 25 + 87 = 112 and the height 50 + 43 = 93.
    NewW = ClampToInt32(std::abs(Round(H * s)) + std::abs(Round(W * c)));
    NewH = ClampToInt32(std::abs(Round(W * s)) + std::abs(Round(H * c)));
  }

  TFilterProgressScope progress(NewH);
  // This exit comes before Dst is reset, so Dst is still unchanged.
  if (!progress) return;
  NewBitmap24(Dst, NewW, NewH, BackColor == clNone ? clWhite : BackColor);
  CopyTransparency(Src, Dst);
  // Halves are kept as doubles so that odd sizes turn about their true middle, for example 2.5 for
  // a width of 5. With Grow the two centres differ, and this pair of offsets centres the result.
  const double scx = W / 2.0, scy = H / 2.0, dcx = NewW / 2.0, dcy = NewH / 2.0;
  TScanLinesManagerEx sampler(src, WholeImageRect);
  // With clNone, points outside the source repeat the nearest edge pixel. With any other colour
  // they read that colour.
  if (BackColor == clNone) sampler.EdgeClamp = true;
  else sampler.BackColor = ColorToPixel24(BackColor);
  sampler.SetInterpolation(Interpolation);
  // The source point is computed afresh for every pixel: stepping it along
  // the row would drift by rounding. The sampler is chosen once, outside
  // the loops (the same arithmetic as Sample).
  auto rows = [&](auto sample) {
    return ParallelRows(
        0, NewH, 4,
        [&](int b, int e) {
          for (int r = b; r < e; ++r) {
            TPixel24* out = Row24(Dst, r);
            const double dy = r - dcy;
            for (int i = 0; i < NewW; ++i) {
              const double dx = i - dcx;
              sample(out[i], dx * c - dy * s + scx, dx * s + dy * c + scy);
            }
          }
        },
        [&](int done) { return progress.Step(done); });
  };
  const TScanLinesManagerEx& m = sampler;
  if (IsCubicKind(sampler.Interpolation())) {
    // A row of source points at a time through the run sampler.
    const TInterpolationKind kind = sampler.Interpolation();
    ParallelRows(
        0, NewH, 4,
        [&](int b, int e) {
          // The coordinate buffers belong to one band and are reused for its rows, so bands share
          // nothing they write except separate rows of Dst.
          std::vector<double> xs(static_cast<size_t>(NewW)), ys(static_cast<size_t>(NewW));
          for (int r = b; r < e; ++r) {
            const double dy = r - dcy;
            for (int i = 0; i < NewW; ++i) {
              const double dx = i - dcx;
              xs[size_t(i)] = dx * c - dy * s + scx;
              ys[size_t(i)] = dx * s + dy * c + scy;
            }
            SampleCubicRun(m, kind, xs.data(), ys.data(), NewW, Row24(Dst, r));
          }
        },
        [&](int done) { return progress.Step(done); });
    return;
  }
  switch (sampler.Interpolation()) {
    case ikNearest:
      rows([&m](TPixel24& p, double x, double y) { m.SampleNearest(p, x, y); });
      break;
    // The cubic kinds have already returned above, so whatever is neither cubic nor nearest is
    // read bilinearly.
    default:
      rows([&m](TPixel24& p, double x, double y) { m.SampleBilinear(p, x, y); });
      break;
  }
}

void RotateBitmapInPlace(TBitmap& Bitmap, bool Grow, TColor BackColor, double Angle,
                         TInterpolationKind Interpolation) {
  if (Angle == 0) return;
  TBitmap temp;
  // The copy keeps the source apart from the destination, which RotateBitmap resets before it
  // samples.
  temp.Assign(Bitmap);
  RotateBitmap(temp, Bitmap, Grow, Angle, BackColor, Interpolation);
}

void RotatePoint(TPoint P, int Width, int Height, double Angle, int NewWidth, int NewHeight,
                 TPoint& Q) {
  // The forward counterpart of the mapping in RotateBitmap, so angle and sizes must match that
  // call. For a 4 x 2 image turned by 90 into 2 x 4, P (4, 0) gives u 2 and v 1 and lands on Q (2,
  // 4): the top right corner becomes the bottom right.
  const double t = -Angle * std::numbers::pi / 180;
  const double c = std::cos(t), s = std::sin(t);
  const double u = P.X - Width / 2.0, v = Height / 2.0 - P.Y;  // y pointing up
  Q.X = RoundToInt(u * c - v * s + NewWidth / 2.0);
  Q.Y = RoundToInt(NewHeight / 2.0 - (u * s + v * c));
}

// ---------------------------------------------------------------------------
// Crop and copy.

void CopyBitmapRect(TBitmap& Src, TBitmap& Dst, TRect Rect) {
  // With nothing left after clipping, Dst keeps its old content.
  if (!ClipRectToGraphic(Rect, Src)) return;
  if (&Src == &Dst) {
    TBitmap copy(Src);
    return CopyBitmapRect(copy, Dst, Rect);
  }
  TakeFormat(Src, Dst);
  Dst.SetSize(Rect.Width(), Rect.Height());
  // The negative offset moves the rectangle's top left corner to (0, 0). The part of Src outside
  // the new size falls away.
  if (Is24(Src)) CopyBitmap24At(Src, Dst, -Rect.Left, -Rect.Top);
  else Dst.Canvas().CopyRect(::Rect(0, 0, Rect.Width(), Rect.Height()), Src.Canvas(), Rect);
  CopyTransparency(Src, Dst);
}

void CropBitmap(TBitmap& Bitmap, TRect Rect) {
  // The rectangle is tested here as well because CopyBitmapRect would return with temp still
  // empty, and the move below would then wipe the image.
  if (Bitmap.Empty() || !ClipRectToGraphic(Rect, Bitmap)) return;
  TBitmap temp;
  CopyBitmapRect(Bitmap, temp, Rect);
  Bitmap = std::move(temp);  // as Assign, without copying the pixels again
  Bitmap.Changed();
}

// ---------------------------------------------------------------------------
// Shifts.

namespace {

// Moves the whole image by D along one axis within itself; the strip left
// behind keeps its pixels. |D| >= the side moves nothing into view.
void ShiftNoWrap(TBitmap& Bitmap, int DX, int DY) {
  const int W = Bitmap.Width(), H = Bitmap.Height();
  TCanvas& canvas = Bitmap.Canvas();
  // 24-bit pixels move as raw bytes; this is the canvas's self-copy exactly
  // as long as no clip rectangle limits it.
  const bool raw = Is24(Bitmap) && !canvas.HasClipRect();
  // Widening to 64 bits first gives even the smallest int an absolute value. A shift too large on
  // this axis is skipped, while the other axis still moves.
  if (DX != 0 && std::abs(int64_t(DX)) < W) {
    const int n = W - std::abs(DX);
    if (raw) {
      ParallelRows(0, H, 64, [&](int b, int e) {
        for (int y = b; y < e; ++y) {
          uint8_t* row = Bitmap.ScanLine(y);
          // Source and target overlap within the row, so this needs memmove. For W 10 and DX 3,
          // columns 0 to 6 move to 3 to 9 and columns 0 to 2 keep their pixels.
          if (DX > 0) std::memmove(row + size_t(DX) * 3, row, size_t(n) * 3);
          else std::memmove(row, row + size_t(-DX) * 3, size_t(n) * 3);
        }
      });
    } else if (DX > 0) {
      canvas.CopyRect(Rect(DX, 0, W, H), canvas, Rect(0, 0, W - DX, H));
    } else {
      canvas.CopyRect(Rect(0, 0, W + DX, H), canvas, Rect(-DX, 0, W, H));
    }
  }
  if (DY != 0 && std::abs(int64_t(DY)) < H) {
    const int n = H - std::abs(DY);
    if (raw) {
      // Whole rows move in one block, which relies on row y starting at Bits + y * Stride.
      const size_t stride = size_t(Bitmap.Stride());
      uint8_t* bits = Bitmap.Bits();
      if (DY > 0) std::memmove(bits + size_t(DY) * stride, bits, size_t(n) * stride);
      else std::memmove(bits, bits + size_t(-DY) * stride, size_t(n) * stride);
    } else if (DY > 0) {
      canvas.CopyRect(Rect(0, DY, W, H), canvas, Rect(0, 0, W, H - DY));
    } else {
      canvas.CopyRect(Rect(0, 0, W, H + DY), canvas, Rect(0, -DY, W, H));
    }
  }
}

}  // namespace

void OffsetBitmap(TBitmap& Bitmap, int DX, int DY, bool Wrap) {
  if (Bitmap.Empty()) return;
  if (Wrap) {
    // The two axes are independent when wrapping, so they run one after the other and a zero shift
    // costs nothing.
    if (DX != 0) WrapShiftHorizontal(Bitmap, DX);
    if (DY != 0) WrapShiftVertical(Bitmap, DY);
    return;
  }
  ShiftNoWrap(Bitmap, DX, DY);
}

void WrapShiftHorizontal(TBitmap& Bitmap, int DX) {
  const int W = Bitmap.Width(), H = Bitmap.Height();
  if (W == 0 || H == 0) return;
  // The remainder keeps its sign: for W 10, DX -13 becomes -3. Afterwards |DX| is below W, so
  // strip and rest are both at least 1.
  DX %= W;  // a shift by whole widths is no shift
  if (DX == 0) return;
  const int strip = std::abs(DX), rest = W - strip;
  const int bpp = Bitmap.BitsPerPixel();
  if (bpp >= 8) {
    // Whole bytes per pixel: rotate each row through a strip buffer.
    const size_t px = size_t(bpp / 8);
    ParallelRows(0, H, 64, [&](int b, int e) {
      // Allocated inside the band so that threads do not share it, and reused for all its rows.
      std::vector<uint8_t> saved(size_t(strip) * px);
      for (int y = b; y < e; ++y) {
        uint8_t* row = Bitmap.ScanLine(y);
        if (DX > 0) {
          // The strip about to be overwritten is saved first. For W 10 and DX 3, columns 7 to 9
          // are saved, 0 to 6 move to 3 to 9, and the saved ones go to 0 to 2.
          std::memcpy(saved.data(), row + size_t(rest) * px, saved.size());
          std::memmove(row + size_t(strip) * px, row, size_t(rest) * px);
          std::memcpy(row, saved.data(), saved.size());
        } else {
          std::memcpy(saved.data(), row, saved.size());
          std::memmove(row, row + size_t(strip) * px, size_t(rest) * px);
          std::memcpy(row + size_t(rest) * px, saved.data(), saved.size());
        }
      }
    });
    return;
  }
  // Packed pixels: through a strip bitmap of the same format and the canvas.
  TBitmap saved;
  // The strip takes the same format and palette, so its pixels go out and come back without a
  // change of colours.
  TakeFormat(Bitmap, saved);
  saved.SetSize(strip, H);
  TCanvas& c = Bitmap.Canvas();
  if (DX > 0) {
    // The order matters as in the byte version: save the strip, move the rest over it, then put
    // the strip back at the other end.
    saved.Canvas().CopyRect(Rect(0, 0, strip, H), c, Rect(rest, 0, W, H));
    c.CopyRect(Rect(strip, 0, W, H), c, Rect(0, 0, rest, H));
    c.CopyRect(Rect(0, 0, strip, H), saved.Canvas(), Rect(0, 0, strip, H));
  } else {
    saved.Canvas().CopyRect(Rect(0, 0, strip, H), c, Rect(0, 0, strip, H));
    c.CopyRect(Rect(0, 0, rest, H), c, Rect(strip, 0, W, H));
    c.CopyRect(Rect(rest, 0, W, H), saved.Canvas(), Rect(0, 0, strip, H));
  }
}

void WrapShiftVertical(TBitmap& Bitmap, int DY) {
  const int W = Bitmap.Width(), H = Bitmap.Height();
  if (W == 0 || H == 0) return;
  DY %= H;
  if (DY == 0) return;
  // Whole rows move as raw bytes in every format.
  const int strip = std::abs(DY), rest = H - strip;
  // Stride counts whole stored rows, so packed formats need no bit handling here, unlike in the
  // horizontal shift.
  const size_t stride = size_t(Bitmap.Stride());
  uint8_t* bits = Bitmap.Bits();
  std::vector<uint8_t> saved(size_t(strip) * stride);
  if (DY > 0) {
    // For H 10 and DY 3, rows 7 to 9 are saved, rows 0 to 6 move down to 3 to 9, and the saved
    // rows return as 0 to 2.
    std::memcpy(saved.data(), bits + size_t(rest) * stride, saved.size());
    std::memmove(bits + size_t(strip) * stride, bits, size_t(rest) * stride);
    std::memcpy(bits, saved.data(), saved.size());
  } else {
    std::memcpy(saved.data(), bits, saved.size());
    std::memmove(bits, bits + size_t(strip) * stride, size_t(rest) * stride);
    std::memcpy(bits + size_t(rest) * stride, saved.data(), saved.size());
  }
}

// ---------------------------------------------------------------------------
// Canvas size.

void ResizeCanvas(TBitmap& Src, TBitmap& Dst, int NewWidth, int NewHeight, TColor BackColor,
                  uint8_t Anchor, TRect& PlacedRect) {
  // Cleared first, so an early return reports an empty placement.
  PlacedRect = TRect{};
  if (NewWidth <= 0 || NewHeight <= 0) return;
  if (&Src == &Dst) {
    TBitmap copy(Src);
    return ResizeCanvas(copy, Dst, NewWidth, NewHeight, BackColor, Anchor, PlacedRect);
  }
  TakeFormat(Src, Dst);
  // No later line here paints the margin. BackColor is used only through this brush, so it has to
  // be set before SetSize.
  Dst.Canvas().Brush.Color = BackColor;
  Dst.SetSize(NewWidth, NewHeight);
  TRect r = Rect(0, 0, Src.Width(), Src.Height());
  // Anchor decides where the old image sits in the new canvas. When the canvas shrinks, r can
  // begin at negative coordinates, and the copy then brings over only the part that fits.
  AlignRectInRect(r, Rect(0, 0, NewWidth, NewHeight), Anchor);
  if (Is24(Src)) CopyBitmap24At(Src, Dst, r.Left, r.Top);
  else if (!Src.Empty()) Dst.Canvas().CopyRect(r, Src.Canvas(), Rect(0, 0, Src.Width(), Src.Height()));
  CopyTransparency(Src, Dst);
  PlacedRect = r;
}

void ResizeCanvasInPlace(TBitmap& Bitmap, int NewWidth, int NewHeight, TColor BackColor,
                         uint8_t Anchor, TRect& PlacedRect) {
  PlacedRect = TRect{};
  // Without this check the empty temp left by a refused resize would replace the image.
  if (NewWidth <= 0 || NewHeight <= 0) return;
  TBitmap temp;
  ResizeCanvas(Bitmap, temp, NewWidth, NewHeight, BackColor, Anchor, PlacedRect);
  Bitmap = std::move(temp);
  Bitmap.Changed();
}

void ResizeCanvas24(const TBitmap& Src, TBitmap& Dst, int NewWidth, int NewHeight,
                    TColor BackColor, uint8_t Anchor, const TBitmap* Pattern,
                    const TBitmap* PatternMask, TRect& PlacedRect) {
  PlacedRect = TRect{};
  if (NewWidth <= 0 || NewHeight <= 0) return;
  // Dst is cleared below, so the image, pattern or mask must not be the same object. All three are
  // copied, and a null pointer stays null in the second call.
  if (&Src == &Dst || Pattern == &Dst || PatternMask == &Dst) {
    const TBitmap src(Src);
    TBitmap pattern, mask;
    if (Pattern) pattern.Assign(*Pattern);
    if (PatternMask) mask.Assign(*PatternMask);
    return ResizeCanvas24(src, Dst, NewWidth, NewHeight, BackColor, Anchor,
                          Pattern ? &pattern : nullptr, PatternMask ? &mask : nullptr,
                          PlacedRect);
  }
  TRect r = Rect(0, 0, Src.Width(), Src.Height());
  AlignRectInRect(r, Rect(0, 0, NewWidth, NewHeight), Anchor);
  Dst.Clear();
  Dst.SetPixelFormat(TPixelFormat::pf24bit);
  Dst.SetSize(NewWidth, NewHeight);
  // The layers go down from back to front: solid colour, then pattern tiles, then the image.
  // Changing the order would cover the image or the pattern.
  BlendRectWithColor24(Dst, BackColor, 100, WholeImageRect);
  if (Pattern && !Pattern->Empty())
    MergeTileBitmap24Masked(*Pattern, Dst, 0, 0, WholeImageRect, 100, PatternMask);
  CopyBitmap24At(Src, Dst, r.Left, r.Top);
  CopyTransparency(Src, Dst);
  PlacedRect = r;
}

// ---------------------------------------------------------------------------
// Borders and frames.

namespace {

// Top, bottom, left and right bands of Width pixels inside R.
void FrameBands(const TRect& R, int Width, TRect (&Bands)[4]) {
  // Top and bottom bands take the full width and the side bands only the height between them, so
  // corners are painted once. For a 10 x 8 rectangle and Width 2, the sides run from row 2 to row
  // 6.
  Bands[0] = Rect(R.Left, R.Top, R.Right, R.Top + Width);
  Bands[1] = Rect(R.Left, R.Bottom - Width, R.Right, R.Bottom);
  Bands[2] = Rect(R.Left, R.Top + Width, R.Left + Width, R.Bottom - Width);
  Bands[3] = Rect(R.Right - Width, R.Top + Width, R.Right, R.Bottom - Width);
}

}  // namespace

void FillRectFrame(TCanvas& Canvas, TRect Rect, TColor Color, int Width) {
  if (Rect.IsEmpty()) return;
  // The brush is not restored afterwards: the canvas keeps a solid brush of this colour.
  Canvas.Brush.Color = Color;
  Canvas.Brush.Style = TBrushStyle::bsSolid;
  TRect bands[4];
  FrameBands(Rect, Width, bands);
  for (const TRect& b : bands) Canvas.FillRect(b);
}

void FillRectFramePattern(TBitmap& Dst, TRect Rect, int Width, const TBitmap& Pattern,
                          const TBitmap* PatternMask) {
  if (Rect.IsEmpty()) return;
  TRect bands[4];
  FrameBands(Rect, Width, bands);
  for (const TRect& b : bands) {
    // Side bands vanish when the frame uses up the height: with height 4 and Width 2 they run from
    // row 2 to row 2.
    if (b.IsEmpty()) continue;
    // All bands pass the same 0, 0 origin, so the pattern runs on unbroken from one band to the
    // next.
    MergeTileBitmap24Masked(Pattern, Dst, 0, 0, b, 100, PatternMask);
  }
}

void AddBorder(TBitmap& Bitmap, int Width, TColor Color, bool Outside) {
  if (Width <= 0) return;
  if (Outside) {
    TRect placed;
    // The sum is formed in 64 bits because twice a large Width would overflow an int. Anchor 4 has
    // to centre the image: for a width of 100 and a border of 5, the canvas is 110 wide and the
    // image starts at 5.
    ResizeCanvasInPlace(Bitmap, ClampToInt32(int64_t(Bitmap.Width()) + 2 * int64_t(Width)),
                        ClampToInt32(int64_t(Bitmap.Height()) + 2 * int64_t(Width)), Color, 4,
                        placed);
    return;
  }
  TCanvas& canvas = Bitmap.Canvas();
  // The inner frame follows the canvas's clip rectangle, so with a clip set it is drawn along the
  // clip's edges.
  FillRectFrame(canvas, canvas.ClipRect(), Color, Width);
}

void TileBitBlt(TCanvas& Dst, int X, int Y, int Width, int Height, const TCanvas& Src,
                int TileWidth, int TileHeight) {
  if (Width <= 0 || Height <= 0 || TileWidth <= 0 || TileHeight <= 0) return;
  // The end positions and loop counters are 64-bit, so X + Width and the last step past the edge
  // cannot overflow.
  const int64_t right = int64_t(X) + Width, bottom = int64_t(Y) + Height;
  for (int64_t ty = Y; ty < bottom; ty += TileHeight) {
    const int bh = static_cast<int>(std::min<int64_t>(TileHeight, bottom - ty));
    for (int64_t tx = X; tx < right; tx += TileWidth) {
      // The last tile is cut rather than squeezed, since source and target use the same size. For
      // X 10, Width 25 and tiles of 10, the pieces start at 10, 20 and 30 and are 10, 10 and 5
      // wide.
      const int bw = static_cast<int>(std::min<int64_t>(TileWidth, right - tx));
      Dst.CopyRect(Bounds(int32_t(tx), int32_t(ty), bw, bh), Src, Rect(0, 0, bw, bh));
    }
  }
}
