#include "pixel/NoiseTextures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "pixel/Pixel24.h"
#include "pixel/RectUtils.h"
#include "pixel/ThreadPool.h"
#include "pixel/scanlines.h"
#include "platform/core/Numbers.h"
#include "platform/core/Random.h"
#include "platform/graphics/Bitmap.h"

namespace {

bool Is24(const TBitmap& Bitmap) {
  return Bitmap.PixelFormat() == TPixelFormat::pf24bit && !Bitmap.Empty();
}

// Clips Rect and answers whether there is anything to do on this bitmap.
bool Clip24(const TBitmap& Bitmap, TRect& Rect) {
  return Is24(Bitmap) && ClipRectToGraphic(Rect, Bitmap);
}

// Rectangles of about this many pixels or more are split into row bands on
// the thread pool; smaller ones run inline on the caller.
constexpr int kPixelsPerBand = 1 << 15;

int MinRowsPerBand(const TRect& Rect) { return std::max(1, kPixelsPerBand / Rect.Width()); }

// Amounts and strengths can come from stored parameters, so sums are taken
// in 64 bits before clamping.
uint8_t ClampByte(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

void SetGrey(uint8_t* p, uint8_t v) { p[0] = p[1] = p[2] = v; }

int64_t PositiveMod64(int64_t a, int64_t m) {
  const int64_t r = a % m;
  return r < 0 ? r + m : r;
}

// A texture that is the destination itself is read from a copy of it taken
// before the call. Answers the bitmap to read.
const TBitmap& TextureToRead(const TBitmap& Texture, const TBitmap& Dst,
                             std::optional<TBitmap>& Copy) {
  if (&Texture != &Dst) return Texture;
  Copy.emplace(Texture);
  return *Copy;
}

}  // namespace

// --- Noise -------------------------------------------------------------------

void AddColorNoise24(TBitmap& Bitmap, int Amount, TRect Rect, bool ReseedFromClock) {
  if (Amount <= 0 || !Clip24(Bitmap, Rect)) return;
  if (ReseedFromClock) Randomize();
  const int64_t half = Amount / 2;
  const int n = 3 * Rect.Width();
  for (int y = Rect.Top; y < Rect.Bottom; ++y) {
    uint8_t* p = Bitmap.ScanLine(y) + 3 * static_cast<ptrdiff_t>(Rect.Left);
    for (int i = 0; i < n; ++i) p[i] = ClampByte(p[i] + int64_t{Random(Amount)} - half);
  }
}

void AddGrayNoise24(TBitmap& Bitmap, int Amount, TRect Rect, bool ReseedFromClock) {
  if (Amount <= 0 || !Clip24(Bitmap, Rect)) return;
  if (ReseedFromClock) Randomize();
  const int64_t half = Amount / 2;
  for (int y = Rect.Top; y < Rect.Bottom; ++y) {
    uint8_t* p = Bitmap.ScanLine(y) + 3 * static_cast<ptrdiff_t>(Rect.Left);
    for (int x = Rect.Left; x < Rect.Right; ++x, p += 3) {
      const int64_t d = int64_t{Random(Amount)} - half;
      p[0] = ClampByte(p[0] + d);
      p[1] = ClampByte(p[1] + d);
      p[2] = ClampByte(p[2] + d);
    }
  }
}

// --- Dithering ---------------------------------------------------------------

void DitherBlackWhite24(TBitmap& Bitmap, TRect Rect) {
  if (!Clip24(Bitmap, Rect) || Rect.Height() < 2) return;
  // A neighbour receiving error is read from its blue byte and written grey.
  const auto spread = [](uint8_t* p, int e) { SetGrey(p, ClampByte(int64_t{p[0]} + e)); };
  for (int y = Rect.Top; y <= Rect.Bottom - 2; ++y) {
    uint8_t* row = Bitmap.ScanLine(y);
    uint8_t* below = Bitmap.ScanLine(y + 1);
    for (int x = Rect.Left + 1; x <= Rect.Right - 2; ++x) {
      uint8_t* p = row + 3 * static_cast<ptrdiff_t>(x);
      const int a = p[0];
      const int v = a >= 128 ? 255 : 0;
      SetGrey(p, static_cast<uint8_t>(v));
      const int e = a - v;
      uint8_t* q = below + 3 * static_cast<ptrdiff_t>(x);
      spread(p + 3, e * 7 / 16);
      spread(q - 3, e * 3 / 16);
      spread(q, e * 5 / 16);
      spread(q + 3, e / 16);
    }
  }
}

// --- Mosaic ------------------------------------------------------------------

void PixelateRect24(TBitmap& Bitmap, int BlockSize, TRect Rect) {
  if (BlockSize <= 0 || !Clip24(Bitmap, Rect)) return;
  const int n = BlockSize;
  // The top-left pixel of each block maps to itself and is never written, so
  // rows read by another band stay as they were.
  ParallelRows(Rect.Top, Rect.Bottom, MinRowsPerBand(Rect), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const int sy = y - y % n;
      const TPixel24* src = reinterpret_cast<const TPixel24*>(Bitmap.ScanLine(sy));
      TPixel24* dst = reinterpret_cast<TPixel24*>(Bitmap.ScanLine(y));
      for (int bx = Rect.Left - Rect.Left % n; bx < Rect.Right;) {
        const TPixel24 s = src[bx];
        const int end = bx < Rect.Right - n ? bx + n : Rect.Right;
        int x = std::max(bx, Rect.Left);
        if (sy == y && x == bx) ++x;
        for (; x < end; ++x) dst[x] = s;
        bx = end;
      }
    }
  });
}

// --- Scatter -----------------------------------------------------------------

void ScatterPixels24(TBitmap& Bitmap, int Radius, int Mode, TRect Rect, bool ReseedFromClock) {
  if (Radius <= 0 || !Clip24(Bitmap, Rect)) return;
  if (ReseedFromClock) Randomize();
  // 2r + 1 must fit the generator's range.
  const int r = std::min(Radius, (std::numeric_limits<int32_t>::max() - 1) / 2);
  const int n = 2 * r + 1;

  TScanLinesManager lines(Bitmap, Rect);
  const int top = lines.Top(), bottom = lines.Bottom();
  const int left = lines.Left(), right = lines.Right();
  // An offset of more than height - 1 rows up always lands above the
  // rectangle, on its top row. So the ring needs no more rows than the
  // rectangle has (a huge radius must not allocate radius x row bytes), and
  // such offsets read its oldest buffer, which then holds the top row.
  const int depth = std::min(r, bottom - top);
  lines.AllocRowBuffers(lines.ScanLine(top), depth + 1);

  for (int y = top; y <= bottom; ++y) {
    lines.PushRowBuffer(lines.ScanLine(y));
    TPixel24* out = lines.ScanLine(y);
    for (int x = left; x <= right; ++x) {
      int dx, dy;
      switch (Mode) {
        case 1: dx = Random(n) - r; dy = 0; break;
        case 2: dx = 0; dy = Random(n) - r; break;
        case 3: { const int h = Random(n); dx = h - r; dy = r - h; break; }
        case 4: dx = Random(r + 1); dy = Random(r + 1); break;
        case 5: { const int h = Random(n); dx = h - r; dy = h - r; break; }
        default: dx = Random(n) - r; dy = Random(n) - r; break;
      }
      // Rows at or above y come from the ring of unchanged rows; rows below
      // from the bitmap (not changed yet), clamped to the last row, except on
      // the last row itself, which is being changed and reads its saved copy.
      const TPixel24* src;
      if (dy <= 0) src = lines.RowBuffer(depth + std::max(dy, -depth));
      else if (y == bottom) src = lines.RowBuffer(depth);
      else src = lines.ScanLine(static_cast<int>(std::min<int64_t>(int64_t{y} + dy, bottom)));
      const int64_t sx = std::clamp<int64_t>(int64_t{x} + dx, left, right);
      out[x] = src[sx];
    }
  }
}

// --- Emboss ------------------------------------------------------------------

void EmbossRect24(const TBitmap& Src, TBitmap& Dst, int Direction, int Distance, TColor Color,
                  TRect Rect) {
  if (!Is24(Src) || Src.Width() != Dst.Width() || Src.Height() != Dst.Height() ||
      !Clip24(Dst, Rect))
    return;
  const int64_t d = Distance;
  int64_t dx, dy;
  switch (Direction) {
    case 0: dx = d; dy = 0; break;
    case 1: dx = d; dy = -d; break;
    case 2: dx = 0; dy = -d; break;
    case 3: dx = -d; dy = d; break;
    case 4: dx = -d; dy = 0; break;
    case 5: dx = d; dy = d; break;
    case 6: dx = 0; dy = d; break;
    default: dx = -d; dy = -d; break;
  }
  const TPixel24 c = ColorToPixel24(Color);
  const int cb = c.B / 2, cg = c.G / 2, cr = c.R / 2;

  // Neighbours always lie inside the rectangle, so working in place needs a
  // copy of the rectangle only; (ox, oy) is where Src's pixel (0, 0) of the
  // bitmap read sits in image coordinates.
  std::optional<TBitmap> copy;
  const TBitmap* src = &Src;
  int ox = 0, oy = 0;
  if (&Src == &Dst) {
    copy.emplace(Rect.Width(), Rect.Height());
    for (int y = Rect.Top; y < Rect.Bottom; ++y)
      std::memcpy(copy->ScanLine(y - Rect.Top),
                  Src.ScanLine(y) + 3 * static_cast<ptrdiff_t>(Rect.Left),
                  3 * static_cast<size_t>(Rect.Width()));
    src = &*copy;
    ox = Rect.Left;
    oy = Rect.Top;
  }

  ParallelRows(Rect.Top, Rect.Bottom, MinRowsPerBand(Rect), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const TPixel24* row = reinterpret_cast<const TPixel24*>(src->ScanLine(y - oy)) - ox;
      const int64_t ny = y + dy;
      const bool rowInside = ny >= Rect.Top && ny < Rect.Bottom;
      const TPixel24* nrow =
          rowInside
              ? reinterpret_cast<const TPixel24*>(src->ScanLine(static_cast<int>(ny) - oy)) - ox
              : row;
      uint8_t* out = Dst.ScanLine(y);
      for (int x = Rect.Left; x < Rect.Right; ++x) {
        const TPixel24 v = row[x];
        const int64_t nx = x + dx;
        const TPixel24 w =
            rowInside && nx >= Rect.Left && nx < Rect.Right ? nrow[nx] : v;
        uint8_t* p = out + 3 * static_cast<ptrdiff_t>(x);
        p[0] = ClampByte(int64_t{v.B} + cb - w.B);
        p[1] = ClampByte(int64_t{v.G} + cg - w.G);
        p[2] = ClampByte(int64_t{v.R} + cr - w.R);
      }
    }
  });
}

// --- Textures ----------------------------------------------------------------

void ApplyBlackWhiteTexture(const TBitmap& Texture, TBitmap& Dst, TRect Rect, int Percent) {
  if (Percent <= 0 || !Is24(Texture) || !Clip24(Dst, Rect)) return;
  const int64_t pc = std::min(Percent, 100);
  std::optional<TBitmap> copy;
  const TBitmap& tex = TextureToRead(Texture, Dst, copy);
  const int tw = tex.Width(), th = tex.Height();
  ParallelRows(Rect.Top, Rect.Bottom, MinRowsPerBand(Rect), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const uint8_t* trow = tex.ScanLine((y - Rect.Top) % th);
      uint8_t* p = Dst.ScanLine(y) + 3 * static_cast<ptrdiff_t>(Rect.Left);
      int tx = 0;
      for (int x = Rect.Left; x < Rect.Right; ++x, p += 3) {
        const uint8_t* t = trow + 3 * tx;
        if (++tx == tw) tx = 0;
        const int s = t[0] + t[1] + t[2];
        if (s > 15 && s < 750) continue;
        const int64_t k = s <= 15 ? -pc : pc;
        for (int i = 0; i < 3; ++i) p[i] = ClampByte(p[i] + k * p[i] / 100);
      }
    }
  });
}

namespace {

// Lightens (k >= 2) or darkens (k <= -2) one pixel by k percent.
void ReliefPixel(uint8_t* p, int k) {
  if (k >= 2) {
    for (int i = 0; i < 3; ++i)
      p[i] = static_cast<uint8_t>(std::min(255, p[i] + k * (255 - p[i]) / 100));
  } else if (k <= -2) {
    for (int i = 0; i < 3; ++i) p[i] = static_cast<uint8_t>(std::max(0, p[i] + k * p[i] / 100));
  }
}

// The strength k of one texture pixel; Strength is already capped at 100.
int ReliefStrength(const uint8_t* t, int Strength) {
  const int grey = (t[0] + t[1] + t[2]) / 3;
  return Strength * (grey - 128) / 128;
}

// Applies the relief with the texture column of each rectangle column and
// the texture row of each rectangle row given by the two tables.
void ApplyRelief(const TBitmap& Texture, TBitmap& Dst, const TRect& Rect, int Strength,
                 const std::vector<int>& Columns, const std::vector<int>& Rows) {
  std::optional<TBitmap> copy;
  const TBitmap& tex = TextureToRead(Texture, Dst, copy);
  const int s = std::min(Strength, 100);
  ParallelRows(Rect.Top, Rect.Bottom, MinRowsPerBand(Rect), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const uint8_t* trow = tex.ScanLine(Rows[size_t(y - Rect.Top)]);
      uint8_t* p = Dst.ScanLine(y) + 3 * static_cast<ptrdiff_t>(Rect.Left);
      for (int i = 0, n = Rect.Width(); i < n; ++i, p += 3)
        ReliefPixel(p, ReliefStrength(trow + 3 * static_cast<ptrdiff_t>(Columns[size_t(i)]), s));
    }
  });
}

}  // namespace

void ApplyTextureRelief(const TBitmap& Texture, TBitmap& Dst, int OriginX, int OriginY,
                        TRect Rect, int Strength) {
  if (Strength <= 0 || !Is24(Texture) || !Clip24(Dst, Rect)) return;
  const int tw = Texture.Width(), th = Texture.Height();
  std::vector<int> columns(size_t(Rect.Width())), rows(size_t(Rect.Height()));
  for (size_t i = 0; i < columns.size(); ++i)
    columns[i] = static_cast<int>(PositiveMod64(int64_t(i) - OriginX, tw));
  for (size_t i = 0; i < rows.size(); ++i)
    rows[i] = static_cast<int>(PositiveMod64(int64_t(i) - OriginY, th));
  ApplyRelief(Texture, Dst, Rect, Strength, columns, rows);
}

void ApplyTextureReliefScaled(const TBitmap& Texture, TBitmap& Dst, TRect Rect, double Scale,
                              int Strength) {
  if (Strength <= 0 || !(Scale > 0) || !std::isfinite(Scale) || !Is24(Texture) ||
      !Clip24(Dst, Rect))
    return;
  const int tw = Texture.Width(), th = Texture.Height();
  std::vector<int> columns(size_t(Rect.Width())), rows(size_t(Rect.Height()));
  // Round saturates, so a tiny scale cannot overflow; the quotient is >= 0.
  for (size_t i = 0; i < columns.size(); ++i)
    columns[i] = static_cast<int>(Round(static_cast<double>(i) / Scale) % tw);
  for (size_t i = 0; i < rows.size(); ++i)
    rows[i] = static_cast<int>(Round(static_cast<double>(i) / Scale) % th);
  ApplyRelief(Texture, Dst, Rect, Strength, columns, rows);
}

// --- Plasma clouds -----------------------------------------------------------

namespace {

void SetMidpoint(TPlasmaGrid& g, int x, int y, int ax, int ay, int bx, int by) {
  uint8_t& m = g.At(x, y);
  if (m != 0) return;
  const int length = std::abs(bx - ax) + std::abs(by - ay);
  const int v = ((g.At(ax, ay) + g.At(bx, by)) >> 1) +
                4 * static_cast<int>(Trunc((Random() - 0.5) * length));
  m = static_cast<uint8_t>(std::clamp(v, 1, 192));
}

// Depth is about 9 levels (the square halves each time), so recursion is safe.
void Subdivide(TPlasmaGrid& g, int x1, int y1, int x2, int y2) {
  if (x2 - x1 < 2 && y2 - y1 < 2) return;
  const int xm = (x1 + x2) / 2, ym = (y1 + y2) / 2;
  SetMidpoint(g, xm, y1, x1, y1, x2, y1);  // top
  SetMidpoint(g, x2, ym, x2, y1, x2, y2);  // right
  SetMidpoint(g, xm, y2, x1, y2, x2, y2);  // bottom
  SetMidpoint(g, x1, ym, x1, y1, x1, y2);  // left
  uint8_t& c = g.At(xm, ym);
  if (c == 0)
    c = static_cast<uint8_t>((g.At(x1, y1) + g.At(x2, y1) + g.At(x2, y2) + g.At(x1, y2)) >> 2);
  Subdivide(g, x1, y1, xm, ym);
  Subdivide(g, xm, y1, x2, ym);
  Subdivide(g, xm, ym, x2, y2);
  Subdivide(g, x1, ym, xm, y2);
}

// The grid index of every image position from First to First + Count - 1:
// it advances at every even position and turns at 255 and at 0.
std::vector<uint8_t> MirroredIndices(int First, int Count) {
  std::vector<uint8_t> out(static_cast<size_t>(Count));
  int g = 0, dir = 1;
  for (int i = 0; i < Count; ++i) {
    if ((First + i) % 2 == 0) {
      g += dir;
      if (g == 255) dir = -1;
      else if (g == 0) dir = 1;
    }
    out[size_t(i)] = static_cast<uint8_t>(g);
  }
  return out;
}

}  // namespace

void BuildPlasmaGrid(TPlasmaGrid& Grid) {
  Grid.Cells = {};
  Grid.At(0, 0) = static_cast<uint8_t>(Random(192));
  Grid.At(255, 0) = static_cast<uint8_t>(Random(192));
  Grid.At(0, 255) = static_cast<uint8_t>(Random(192));
  Grid.At(255, 255) = static_cast<uint8_t>(Random(192));
  Subdivide(Grid, 0, 0, 255, 255);
}

void PaintPlasmaGrid24(TBitmap& Bitmap, const TPlasmaGrid& Grid, TColor Color1, TColor Color2,
                       TRect Rect) {
  if (!Clip24(Bitmap, Rect)) return;
  const TPixel24 c1 = ColorToPixel24(Color1), c2 = ColorToPixel24(Color2);
  // One table per channel over every grid value.
  std::array<TPixel24, 256> shade;
  for (int m = 0; m < 256; ++m)
    shade[size_t(m)] = {ClampByte(c2.B + m * (c1.B - c2.B) / 192),
                        ClampByte(c2.G + m * (c1.G - c2.G) / 192),
                        ClampByte(c2.R + m * (c1.R - c2.R) / 192)};
  const std::vector<uint8_t> gxs = MirroredIndices(Rect.Left, Rect.Width());
  const std::vector<uint8_t> gys = MirroredIndices(Rect.Top, Rect.Height());
  ParallelRows(Rect.Top, Rect.Bottom, MinRowsPerBand(Rect), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const auto& cells = Grid.Cells[gys[size_t(y - Rect.Top)]];
      TPixel24* out = reinterpret_cast<TPixel24*>(Bitmap.ScanLine(y)) + Rect.Left;
      for (size_t i = 0; i < gxs.size(); ++i) out[i] = shade[cells[gxs[i]]];
    }
  });
}

void PlasmaClouds24(TBitmap& Bitmap, TColor Color1, TColor Color2, TRect Rect,
                    bool ReseedFromClock) {
  if (!Clip24(Bitmap, Rect)) return;
  if (ReseedFromClock) Randomize();
  const auto grid = std::make_unique<TPlasmaGrid>();
  BuildPlasmaGrid(*grid);
  PaintPlasmaGrid24(Bitmap, *grid, Color1, Color2, Rect);
}
