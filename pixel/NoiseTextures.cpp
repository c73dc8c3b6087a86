#include "pixel/NoiseTextures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "pixel/Pixel24.h"
#include "pixel/RectUtils.h"
#include "pixel/ThreadPool.h"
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

namespace {

// Rows y0 .. y1 - 1 of a scatter over columns Left .. Right and rows Top ..
// Bottom (inclusive), read from Copy (those rows as they were, row after
// row), with the generator at Seed for pixel (Left, y0). Mode 0 stands for
// every mode without a case of its own.
template <int Mode>
void ScatterRows(TBitmap& Bitmap, const TPixel24* Copy, int Top, int Bottom, int Left, int Right,
                 int R, int y0, int y1, uint32_t Seed) {
  TRandomStream random(Seed);
  const int n = 2 * R + 1;
  const int64_t w = int64_t(Right) - Left + 1;
  for (int y = y0; y < y1; ++y) {
    TPixel24* out = reinterpret_cast<TPixel24*>(Bitmap.ScanLine(y));
    for (int x = Left; x <= Right; ++x) {
      int dx, dy;
      if constexpr (Mode == 1) {
        dx = random.Below(n) - R;
        dy = 0;
      } else if constexpr (Mode == 2) {
        dx = 0;
        dy = random.Below(n) - R;
      } else if constexpr (Mode == 3) {
        const int h = random.Below(n);
        dx = h - R;
        dy = R - h;
      } else if constexpr (Mode == 4) {
        dx = random.Below(R + 1);
        dy = random.Below(R + 1);
      } else if constexpr (Mode == 5) {
        const int h = random.Below(n);
        dx = h - R;
        dy = h - R;
      } else {
        dx = random.Below(n) - R;
        dy = random.Below(n) - R;
      }
      const int64_t sy = std::clamp<int64_t>(int64_t{y} + dy, Top, Bottom);
      const int64_t sx = std::clamp<int64_t>(int64_t{x} + dx, Left, Right);
      out[x] = Copy[(sy - Top) * w + (sx - Left)];
    }
  }
}

}  // namespace

void ScatterPixels24(TBitmap& Bitmap, int Radius, int Mode, TRect Rect, bool ReseedFromClock) {
  if (Radius <= 0 || !Clip24(Bitmap, Rect)) return;
  if (ReseedFromClock) Randomize();
  // 2r + 1 must fit the generator's range.
  const int r = std::min(Radius, (std::numeric_limits<int32_t>::max() - 1) / 2);
  if (Mode < 0 || Mode > 5) Mode = 0;
  // Every pixel takes the same number of draws (each range is at least 2),
  // so a band of rows knows where the sequence stands at its first pixel
  // and the bands run on the pool with the draws of one pass in order.
  const uint64_t draws = Mode == 0 || Mode == 4 ? 2 : 1;
  const int top = Rect.Top, bottom = Rect.Bottom - 1, left = Rect.Left, right = Rect.Right - 1;
  const size_t w = size_t(Rect.Width());
  // Sources come from the rectangle as it was: rows above a pixel are
  // changed by then, and rows below by other bands.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[3 * w * size_t(Rect.Height())]);
  ParallelRows(Rect.Top, Rect.Bottom, MinRowsPerBand(Rect), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y)
      std::memcpy(&copy[3 * size_t(y - top) * w], Bitmap.ScanLine(y) + 3 * size_t(left), 3 * w);
  });
  const TPixel24* source = reinterpret_cast<const TPixel24*>(copy.get());
  const uint32_t seed = RandSeed();
  auto run = [&](auto mode) {
    ParallelRows(Rect.Top, Rect.Bottom, MinRowsPerBand(Rect), [&](int y0, int y1) {
      const uint32_t start = RandSeedAfter(seed, draws * uint64_t(y0 - top) * w);
      ScatterRows<decltype(mode)::value>(Bitmap, source, top, bottom, left, right, r, y0, y1,
                                         start);
    });
  };
  switch (Mode) {
    case 1: run(std::integral_constant<int, 1>{}); break;
    case 2: run(std::integral_constant<int, 2>{}); break;
    case 3: run(std::integral_constant<int, 3>{}); break;
    case 4: run(std::integral_constant<int, 4>{}); break;
    case 5: run(std::integral_constant<int, 5>{}); break;
    default: run(std::integral_constant<int, 0>{}); break;
  }
  SetRandSeed(RandSeedAfter(seed, draws * uint64_t(Rect.Height()) * w));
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
