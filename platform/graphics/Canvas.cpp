// The software canvas: line stepping, pens, brushes, figures, blits and the
// flood fill over TBitmap. The rules are written down in Canvas.h.
//
// Everything is drawn as horizontal spans. A drawing call first works out
// which pixels it covers (clipped, each pixel once), then writes the spans
// through one raster operation, so xor drawings never hit a pixel twice and
// the cost depends on the clipped area, never on how far a figure reaches
// beyond the bitmap.
#include "platform/graphics/Canvas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/core/Numbers.h"
#include "platform/graphics/Bitmap.h"

namespace {

using i64 = int64_t;
using i128 = __int128;
using u128 = unsigned __int128;

i64 FloorDiv(i128 a, i128 b) {  // b > 0
  i128 q = a / b;
  if (a % b != 0 && a < 0) --q;
  return static_cast<i64>(q);
}
i64 CeilDiv(i128 a, i128 b) { return -FloorDiv(-a, b); }  // b > 0

// ---------------------------------------------------------------------------
// Line stepping
// ---------------------------------------------------------------------------

// One line from (x1, y1) towards (x2, y2). Step i (0 <= i < Count()) moves
// i along the major axis and MinorAt(i) along the minor one: the minor
// coordinate advances once 2 * error > major, so ties stay behind.
struct TLine {
  i64 x1 = 0, y1 = 0;
  int sx = 1, sy = 1;
  i64 major = 0, minor = 0;
  bool xMajor = true;

  TLine(int ax, int ay, int bx, int by) : x1(ax), y1(ay) {
    const i64 dx = i64(bx) - ax, dy = i64(by) - ay;
    sx = dx < 0 ? -1 : 1;
    sy = dy < 0 ? -1 : 1;
    const i64 adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    xMajor = adx >= ady;
    major = xMajor ? adx : ady;
    minor = xMajor ? ady : adx;
  }
  i64 Count() const { return major; }
  // The minor offset of step i in closed form, so a clipped line can start
  // anywhere. Requires major > 0.
  i64 MinorAt(i64 i) const {
    return static_cast<i64>((u128(2 * minor) * u128(i) + u128(major - 1)) / u128(2 * major));
  }
  // The first step whose minor offset is at least k (Count() when none).
  i64 FirstWithMinor(i64 k) const {
    if (k <= 0) return 0;
    if (minor == 0) return major;
    return std::min(major, CeilDiv(i128(2) * major * k - major + 1, i128(2) * minor));
  }
  i64 XAt(i64 i) const { return x1 + sx * (xMajor ? i : MinorAt(i)); }
  i64 YAt(i64 i) const { return y1 + sy * (xMajor ? MinorAt(i) : i); }

  // The steps whose major coordinate lies in [lo, hi).
  void MajorRange(i64 lo, i64 hi, i64& from, i64& to) const {
    const i64 s = xMajor ? x1 : y1;
    const int d = xMajor ? sx : sy;
    if (d > 0) {
      from = lo - s;
      to = hi - s;
    } else {
      from = s - hi + 1;
      to = s - lo + 1;
    }
    from = std::max<i64>(from, 0);
    to = std::min(to, Count());
  }

  // The steps whose y lies in [ya, yb] (inclusive), as [from, to).
  void RowRange(i64 ya, i64 yb, i64& from, i64& to) const {
    i64 oa = sy > 0 ? ya - y1 : y1 - yb;  // offsets along y
    i64 ob = sy > 0 ? yb - y1 : y1 - ya;
    if (!xMajor) {
      from = std::max<i64>(oa, 0);
      to = std::min(ob + 1, Count());
    } else {
      from = FirstWithMinor(oa);
      to = FirstWithMinor(ob + 1);
    }
  }
};

// Calls f(i, x, y) for steps [from, to); the error term is rebuilt at from.
template <class F>
void StepLine(const TLine& line, i64 from, i64 to, F&& f) {
  if (from >= to) return;
  i64 k = line.MinorAt(from);
  i64 e = static_cast<i64>(i128(2) * from * line.minor - i128(2) * k * line.major);
  const i64 twoMinor = 2 * line.minor, twoMajor = 2 * line.major;
  for (i64 i = from; i < to; ++i) {
    const i64 x = line.x1 + line.sx * (line.xMajor ? i : k);
    const i64 y = line.y1 + line.sy * (line.xMajor ? k : i);
    f(i, static_cast<int>(x), static_cast<int>(y));
    e += twoMinor;
    if (e > line.major) {
      ++k;
      e -= twoMajor;
    }
  }
}

// ---------------------------------------------------------------------------
// Pixel formats and raster operations
// ---------------------------------------------------------------------------

struct TFormatInfo {
  int bits;       // 1, 4, 8, 16 (15 and 16), 24, 32
  int bytes;      // whole bytes per pixel, 0 below 8 bits
  uint32_t mask;  // the colour bits of a raw value (32-bit: not the alpha)
  bool indexed;
};

TFormatInfo InfoOf(TPixelFormat f) {
  switch (f) {
    case TPixelFormat::pf1bit: return {1, 0, 0x1, true};
    case TPixelFormat::pf4bit: return {4, 0, 0xF, true};
    case TPixelFormat::pf8bit: return {8, 1, 0xFF, true};
    case TPixelFormat::pf15bit: return {16, 2, 0x7FFF, false};
    case TPixelFormat::pf16bit: return {16, 2, 0xFFFF, false};
    case TPixelFormat::pf32bit: return {32, 4, 0xFFFFFF, false};
    default: return {24, 3, 0xFFFFFF, false};
  }
}

inline uint32_t LoadRaw(const uint8_t* row, int x, const TFormatInfo& fi) {
  switch (fi.bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    case 4: return (x & 1) ? row[x >> 1] & 0x0Fu : row[x >> 1] >> 4;
    case 8: return row[x];
    case 16: {
      const uint8_t* p = row + size_t(x) * 2;
      return p[0] | (uint32_t(p[1]) << 8);
    }
    case 24: {
      const uint8_t* p = row + size_t(x) * 3;
      return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    }
    default: {
      const uint8_t* p = row + size_t(x) * 4;
      return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }
  }
}

inline void StoreRaw(uint8_t* row, int x, const TFormatInfo& fi, uint32_t v) {
  switch (fi.bits) {
    case 1: {
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
      if (v & 1) row[x >> 3] |= bit;
      else row[x >> 3] &= static_cast<uint8_t>(~bit);
      break;
    }
    case 4: {
      uint8_t& b = row[x >> 1];
      b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | (v & 0x0F))
                  : static_cast<uint8_t>((b & 0x0F) | ((v & 0x0F) << 4));
      break;
    }
    default: {
      uint8_t* p = row + size_t(x) * fi.bytes;
      for (int k = 0; k < fi.bytes; ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
    }
  }
}

// Plain colours only: the caller resolves system colours and clNone first.
bool Resolve(TColor c, TColor& rgb) {
  if (c == clNone) return false;
  rgb = ColorToRGB(c) & 0xFFFFFF;
  return true;
}

// The nearest entry among those the format can address (as the bitmap's own
// colour writes choose it).
int NearestUsableIndex(const TBitmap& bmp, TColor rgb) {
  const TPalette& pal = bmp.Palette();
  const int capacity = 1 << bmp.BitsPerPixel();
  if (pal.Count() <= capacity) return std::max(0, pal.NearestIndex(rgb));
  TPalette usable = pal;
  usable.SetCount(capacity);
  return std::max(0, usable.NearestIndex(rgb));
}

// Nearest palette entries for many pixels: images hold far fewer colours
// than pixels, so a small direct-mapped cache saves most searches.
class TIndexCache {
 public:
  explicit TIndexCache(const TBitmap& bmp) : pal_(bmp.Palette()) {
    const int capacity = 1 << bmp.BitsPerPixel();
    if (pal_.Count() > capacity) pal_.SetCount(capacity);
    keys_.fill(0xFFFFFFFFu);
  }
  uint32_t operator()(TColor rgb) {
    const uint32_t key = static_cast<uint32_t>(rgb) & 0xFFFFFF;
    const size_t slot = (key ^ (key >> 11) ^ (key >> 17)) & (kSlots - 1);
    if (keys_[slot] != key) {
      keys_[slot] = key;
      values_[slot] = static_cast<uint8_t>(std::max(0, pal_.NearestIndex(rgb)));
    }
    return values_[slot];
  }

 private:
  static constexpr size_t kSlots = 4096;
  TPalette pal_;  // limited to the entries the format can address
  std::array<uint32_t, kSlots> keys_{};
  std::array<uint8_t, kSlots> values_{};
};

// The raw pixel value of a plain colour: B, G, R bytes (alpha 0), 5-5-5 or
// 5-6-5 words with the low bits dropped, or the nearest palette index.
uint32_t RawFromRGB(const TBitmap& bmp, TColor rgb) {
  const uint32_t r = GetRValue(rgb), g = GetGValue(rgb), b = GetBValue(rgb);
  switch (bmp.PixelFormat()) {
    case TPixelFormat::pf1bit:
    case TPixelFormat::pf4bit:
    case TPixelFormat::pf8bit: return static_cast<uint32_t>(NearestUsableIndex(bmp, rgb));
    case TPixelFormat::pf15bit: return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case TPixelFormat::pf16bit: return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    default: return b | (g << 8) | (r << 16);
  }
}

// Every pen mode is either "set to a value" or "xor with a value": xor with
// the pen, not-xor = xor with the pen's complement, not = xor with all ones.
struct TRop {
  bool xorOp = false;
  uint32_t value = 0;
};

TRop MakeRop(const TBitmap& bmp, TPenMode mode, TColor rgb) {
  const uint32_t mask = InfoOf(bmp.PixelFormat()).mask;
  switch (mode) {
    case TPenMode::pmXor: return {true, RawFromRGB(bmp, rgb) & mask};
    case TPenMode::pmNotXor: return {true, (RawFromRGB(bmp, rgb) ^ mask) & mask};
    case TPenMode::pmNot: return {true, mask};
    case TPenMode::pmBlack: return {false, RawFromRGB(bmp, clBlack)};
    case TPenMode::pmWhite: return {false, RawFromRGB(bmp, clWhite)};
    default: return {false, RawFromRGB(bmp, rgb)};
  }
}

// Writes clipped spans through one raster operation. Whole-byte formats
// copy or xor a prepared row pattern, so long spans are a memcpy or a
// vectorisable xor loop.
class TSpanWriter {
 public:
  TSpanWriter(TBitmap& bmp, TRop rop) : bmp_(bmp), fi_(InfoOf(bmp.PixelFormat())), rop_(rop) {}

  void Span(int y, int x0, int x1) {
    if (x0 >= x1) return;
    wrote_ = true;
    uint8_t* row = bmp_.ScanLine(y);
    if (fi_.bytes == 0) {
      for (int x = x0; x < x1; ++x)
        StoreRaw(row, x, fi_, rop_.xorOp ? LoadRaw(row, x, fi_) ^ rop_.value : rop_.value);
      return;
    }
    const size_t n = size_t(x1 - x0) * size_t(fi_.bytes);
    Prepare(n);
    uint8_t* p = row + size_t(x0) * size_t(fi_.bytes);
    if (rop_.xorOp) {
      const uint8_t* q = pattern_.data();
      for (size_t i = 0; i < n; ++i) p[i] ^= q[i];
    } else {
      std::memcpy(p, pattern_.data(), n);
    }
  }
  bool Wrote() const { return wrote_; }

 private:
  void Prepare(size_t n) {
    const size_t have = pattern_.size();
    if (have >= n) return;
    pattern_.resize(n);
    for (size_t i = have; i < n; ++i)
      pattern_[i] = static_cast<uint8_t>(rop_.value >> (8 * (i % size_t(fi_.bytes))));
  }

  TBitmap& bmp_;
  TFormatInfo fi_;
  TRop rop_;
  std::vector<uint8_t> pattern_;
  bool wrote_ = false;
};

// ---------------------------------------------------------------------------
// Spans
// ---------------------------------------------------------------------------

struct TSpan {
  int y, x0, x1;
};

// Clips [x0, x1) on row y to the clip rectangle and appends it.
void PushClipped(std::vector<TSpan>& out, const TRect& clip, i64 y, i64 x0, i64 x1) {
  if (y < clip.Top || y >= clip.Bottom) return;
  x0 = std::max<i64>(x0, clip.Left);
  x1 = std::min<i64>(x1, clip.Right);
  if (x0 < x1) out.push_back({int(y), int(x0), int(x1)});
}

// Sorts by row and merges overlapping or touching spans.
void Normalize(std::vector<TSpan>& v) {
  if (v.empty()) return;
  std::sort(v.begin(), v.end(),
            [](const TSpan& a, const TSpan& b) { return a.y != b.y ? a.y < b.y : a.x0 < b.x0; });
  size_t w = 0;
  for (size_t i = 1; i < v.size(); ++i) {
    if (v[i].y == v[w].y && v[i].x0 <= v[w].x1) {
      v[w].x1 = std::max(v[w].x1, v[i].x1);
    } else {
      v[++w] = v[i];
    }
  }
  v.resize(w + 1);
}

// a minus b; both normalised.
std::vector<TSpan> Subtract(const std::vector<TSpan>& a, const std::vector<TSpan>& b) {
  std::vector<TSpan> out;
  size_t j = 0;
  for (const TSpan& s : a) {
    while (j < b.size() && (b[j].y < s.y || (b[j].y == s.y && b[j].x1 <= s.x0))) ++j;
    int x = s.x0;
    for (size_t k = j; k < b.size() && b[k].y == s.y && b[k].x0 < s.x1; ++k) {
      if (b[k].x0 > x) out.push_back({s.y, x, b[k].x0});
      x = std::max(x, b[k].x1);
    }
    if (x < s.x1) out.push_back({s.y, x, s.x1});
  }
  return out;
}

bool WriteSpans(TSpanWriter& w, const std::vector<TSpan>& spans) {
  for (const TSpan& s : spans) w.Span(s.y, s.x0, s.x1);
  return !spans.empty();
}

// ---------------------------------------------------------------------------
// Pens
// ---------------------------------------------------------------------------

// Dash patterns of one-pixel pens as on/off run lengths, starting "on".
struct TDash {
  const uint8_t* runs;
  int count;
  int period;
  bool On(i64 counter) const {
    i64 p = counter % period;
    for (int k = 0;; k = (k + 1) % count) {
      if (p < runs[k]) return (k & 1) == 0;
      p -= runs[k];
    }
  }
};

constexpr uint8_t kDashRuns[] = {18, 6};
constexpr uint8_t kDotRuns[] = {3, 3};
constexpr uint8_t kDashDotRuns[] = {9, 6, 3, 6};
constexpr uint8_t kDashDotDotRuns[] = {9, 3, 3, 3, 3, 3};

const TDash* DashOf(TPenStyle style) {
  static constexpr TDash dash{kDashRuns, 2, 24}, dot{kDotRuns, 2, 6},
      dashDot{kDashDotRuns, 4, 24}, dashDotDot{kDashDotDotRuns, 6, 24};
  switch (style) {
    case TPenStyle::psDash: return &dash;
    case TPenStyle::psDot: return &dot;
    case TPenStyle::psDashDot: return &dashDot;
    case TPenStyle::psDashDotDot: return &dashDotDot;
    default: return nullptr;
  }
}

struct TPenInfo {
  bool active = false;
  TColor rgb = clBlack;
  int width = 1;
  i64 lo = 0, hi = 0;           // the square reaches lo left/up and hi right/down
  const TDash* dash = nullptr;  // only for one-pixel pens
};

TPenInfo PenInfoOf(const TPen& pen) {
  TPenInfo p;
  p.active = pen.Style != TPenStyle::psClear && Resolve(pen.Color, p.rgb);
  p.width = std::max(1, pen.Width);
  p.lo = p.width / 2;
  p.hi = p.width - 1 - p.lo;
  p.dash = p.width == 1 ? DashOf(pen.Style) : nullptr;
  return p;
}

// Collects the pixels of a chain of lines (each end excluded). Solid pens
// work row by row: on row Y the squares of the points whose y lies in
// [Y - hi, Y + lo] form one run, found in closed form, so the work is
// bounded by the clipped rows. Dashed one-pixel pens step through the
// points of the clipped part and count the ones left out.
class TStroke {
 public:
  TStroke(const TRect& clip, const TPenInfo& pen, bool dashed) : clip_(clip), pen_(pen), dashed_(dashed && pen.dash) {}

  void Segment(TPoint a, TPoint b) {
    const TLine line(a.X, a.Y, b.X, b.Y);
    const i64 n = line.Count();
    if (n == 0) return;
    if (dashed_) {
      i64 from, to;
      if (line.xMajor) line.MajorRange(clip_.Left, clip_.Right, from, to);
      else line.MajorRange(clip_.Top, clip_.Bottom, from, to);
      const i64 base = counter_;
      StepLine(line, from, to, [&](i64 i, int x, int y) {
        if (!pen_.dash->On(base + i)) return;
        if (x < clip_.Left || x >= clip_.Right || y < clip_.Top || y >= clip_.Bottom) return;
        Pixel(y, x);
      });
      counter_ += n;
      return;
    }
    const i64 ya = line.y1, yb = line.YAt(n - 1);
    const i64 rowFrom = std::max<i64>(std::min(ya, yb) - pen_.lo, clip_.Top);
    const i64 rowTo = std::min<i64>(std::max(ya, yb) + pen_.hi + 1, clip_.Bottom);
    for (i64 y = rowFrom; y < rowTo; ++y) {
      i64 from, to;
      line.RowRange(y - pen_.hi, y + pen_.lo, from, to);
      if (from >= to) continue;
      const i64 xa = line.XAt(from), xb = line.XAt(to - 1);
      PushClipped(spans_, clip_, y, std::min(xa, xb) - pen_.lo, std::max(xa, xb) + pen_.hi + 1);
    }
  }

  void Chain(const std::vector<TPoint>& pts, bool closed) {
    for (size_t i = 0; i + 1 < pts.size(); ++i) Segment(pts[i], pts[i + 1]);
    if (closed && pts.size() > 1) Segment(pts.back(), pts.front());
  }

  std::vector<TSpan>& Spans() {
    Normalize(spans_);
    return spans_;
  }

 private:
  void Pixel(int y, int x) {
    if (!spans_.empty() && spans_.back().y == y) {
      TSpan& s = spans_.back();
      if (x == s.x1) { ++s.x1; return; }
      if (x + 1 == s.x0) { --s.x0; return; }
    }
    spans_.push_back({y, x, x + 1});
  }

  TRect clip_;
  TPenInfo pen_;
  bool dashed_;
  i64 counter_ = 0;
  std::vector<TSpan> spans_;
};

// ---------------------------------------------------------------------------
// Figures
// ---------------------------------------------------------------------------

i64 ISqrt(uint64_t q) {
  uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<long double>(q)));
  while (r > 0 && r * r > q) --r;
  while ((r + 1) * (r + 1) <= q) ++r;
  return static_cast<i64>(r);
}

// How far row j (0-based) of an ellipse in a W x H box starts from the left
// edge; the row covers [inset, W - inset). A pixel is inside when its centre
// lies in the ellipse with semi-axes (W - 1/2) / 2 and (H - 1/2) / 2, which
// gives the midpoint algorithm's circles; the middle row (two rows for an
// even H) is always full and every row keeps at least its middle pixel (two
// for an even W), so the ellipse touches all four sides of its box.
i64 EllipseInset(i64 W, i64 H, i64 j) {
  const i64 Y = 2 * j + 1 - H;  // doubled offset of the row centre
  const i64 aY = Y < 0 ? -Y : Y;
  if (aY <= ((H & 1) ? 0 : 1)) return 0;
  // (2X)^2 B^2 + (2Y)^2 A^2 <= A^2 B^2 with A = 2W - 1, B = 2H - 1 and X the
  // doubled column offset: X <= A sqrt(B^2 - 4Y^2) / (2B).
  const i64 A = 2 * W - 1, B = 2 * H - 1;
  i64 xMax;
  if (W <= (i64(1) << 30) && H <= (i64(1) << 30)) {
    const u128 num = u128(A) * u128(A) * (u128(B - 2 * aY) * u128(B + 2 * aY));
    const u128 den = u128(4) * u128(B) * u128(B);
    xMax = ISqrt(static_cast<uint64_t>(num / den));
  } else {
    // Beyond 2^30 pixels a side the exact products would not fit; extended
    // precision is far below a pixel there.
    const long double v = static_cast<long double>(A) / (2.0L * B) *
                          std::sqrt(static_cast<long double>(B - 2 * aY) * static_cast<long double>(B + 2 * aY));
    xMax = static_cast<i64>(std::floor(v));
  }
  // X = 2c + 1 - W has the parity of W + 1.
  if (((xMax ^ (W + 1)) & 1) != 0) --xMax;
  xMax = std::clamp<i64>(xMax, (W & 1) ? 0 : 1, W - 1);
  return (W - 1 - xMax) / 2;
}

enum class TShapeKind { Rect, Ellipse, RoundRect };

struct TRowSpan {
  i64 l = 0, r = 0;
  bool Empty() const { return l >= r; }
};

// A figure given row by row: each row one interval, symmetric about the
// box's centre, never narrower than the rows nearer the middle.
struct TShape {
  TShapeKind kind = TShapeKind::Rect;
  i64 L = 0, T = 0, R = 0, B = 0;
  i64 cw = 0, ch = 0;  // corner ellipse of a rounded rectangle

  bool Empty() const { return R <= L || B <= T; }
  TRowSpan Row(i64 y) const {
    if (Empty() || y < T || y >= B) return {};
    const i64 W = R - L, H = B - T, j = y - T;
    i64 off = 0;
    if (kind == TShapeKind::Ellipse) {
      off = EllipseInset(W, H, j);
    } else if (kind == TShapeKind::RoundRect && cw > 0 && ch > 0) {
      const i64 half = ch / 2;
      if (j < half) off = EllipseInset(cw, ch, j);
      else if (j >= H - half) off = EllipseInset(cw, ch, j - (H - ch));
    }
    return {L + off, R - off};
  }
};

// The outline of one row of a shape: the pixels with a 4-neighbour outside
// are [L, a) and [b, R). A row that is outline all through is split at its
// middle, so the left and right parts stay monotonic down the figure.
struct TParts {
  i64 L, a, b, R;
};

TParts PartsOf(const TShape& s, i64 r) {
  const TRowSpan c = s.Row(r), u = s.Row(r - 1), d = s.Row(r + 1);
  i64 ia = c.l + 1, ib = c.r - 1;
  if (u.Empty() || d.Empty()) {
    ib = ia;
  } else {
    ia = std::max({ia, u.l, d.l});
    ib = std::min({ib, u.r, d.r});
  }
  if (ia < ib) return {c.l, ia, ib, c.r};
  const i64 mid = c.l + (c.r - c.l) / 2;
  return {c.l, mid, mid, c.r};
}

// Draws a shape in its box: the pen is the one-pixel outline of the shape
// in the box inset by (lo, lo, hi, hi), swept by the pen square; the brush
// fills what the pen ring encloses. Both work row by row in O(1): over a
// window of outline rows the left parts reach furthest left at the row
// nearest the middle and furthest right at one of the window's ends (and
// the other way round for the right parts), because the rows widen towards
// the middle. penSpans = false leaves the ring to a dashed stroke.
void DrawShape(const TRect& clip, const TShape& outer, const TShape& inner, const TPenInfo& pen,
               bool penSpans, TSpanWriter* penWriter, TSpanWriter* brushWriter) {
  if (outer.Empty()) return;
  const i64 y0 = std::max<i64>(outer.T, clip.Top), y1 = std::min<i64>(outer.B, clip.Bottom);
  const bool degenerate = pen.active && (outer.R - outer.L < pen.width || outer.B - outer.T < pen.width);
  auto put = [&](TSpanWriter* w, i64 y, i64 x0, i64 x1) {
    if (!w) return;
    x0 = std::max<i64>(x0, clip.Left);
    x1 = std::min<i64>(x1, clip.Right);
    if (x0 < x1) w->Span(int(y), int(x0), int(x1));
  };
  TSpanWriter* ring = penSpans ? penWriter : nullptr;
  const i64 lo = pen.lo, hi = pen.hi;
  const i64 centre = inner.T + (inner.B - inner.T - 1) / 2;
  for (i64 y = y0; y < y1; ++y) {
    if (!pen.active || degenerate) {
      const TRowSpan s = outer.Row(y);
      put(pen.active ? ring : brushWriter, y, s.l, s.r);
      continue;
    }
    const i64 w0 = std::max(y - hi, inner.T), w1 = std::min(y + lo, inner.B - 1);
    if (w0 > w1) continue;
    const i64 mid = std::clamp(centre, w0, w1);
    const TParts p0 = PartsOf(inner, w0), p1 = PartsOf(inner, w1), pc = w0 == mid ? p0 : PartsOf(inner, mid);
    const i64 ll = pc.L - lo, lr = std::max(p0.a, p1.a) + hi;
    const i64 rl = std::min(p0.b, p1.b) - lo, rr = pc.R + hi;
    if (lr >= rl) {
      put(ring, y, ll, rr);
      continue;
    }
    put(ring, y, ll, lr);
    put(ring, y, rl, rr);
    const TRowSpan in = inner.Row(y);
    if (!in.Empty()) put(brushWriter, y, std::max(lr, in.l), std::min(rl, in.r));
  }
}

// ---------------------------------------------------------------------------
// Polygon fill
// ---------------------------------------------------------------------------

// Even-odd fill sampled at pixel centres, pixel (x, y) being centred on the
// point (x, y) as the pen's pixels are, so the fill meets the outline on
// every side: an edge from (xa, ya) down to (xb, yb) serves rows
// ya <= y < yb, and a pixel lies inside a crossing pair when x is at or right
// of the left crossing and left of the right one. Exact in 128-bit
// arithmetic.
std::vector<TSpan> PolygonFill(const std::vector<TPoint>& pts, const TRect& clip) {
  struct TEdge {
    i64 xa, ya, xb, yb;
  };
  std::vector<TEdge> edges;
  const size_t n = pts.size();
  for (size_t i = 0; i < n; ++i) {
    const TPoint a = pts[i], b = pts[(i + 1) % n];
    if (a.Y == b.Y) continue;
    if (a.Y < b.Y) edges.push_back({a.X, a.Y, b.X, b.Y});
    else edges.push_back({b.X, b.Y, a.X, a.Y});
  }
  std::vector<TSpan> out;
  if (edges.empty()) return out;
  std::sort(edges.begin(), edges.end(), [](const TEdge& a, const TEdge& b) { return a.ya < b.ya; });
  i64 top = edges.front().ya, bottom = top;
  for (const TEdge& e : edges) bottom = std::max(bottom, e.yb);
  const i64 y0 = std::max<i64>(top, clip.Top), y1 = std::min<i64>(bottom, clip.Bottom);
  std::vector<size_t> active;
  std::vector<i64> xs;
  size_t next = 0;
  for (i64 y = y0; y < y1; ++y) {
    while (next < edges.size() && edges[next].ya <= y) active.push_back(next++);
    active.erase(std::remove_if(active.begin(), active.end(), [&](size_t k) { return edges[k].yb <= y; }),
                 active.end());
    xs.clear();
    for (size_t k : active) {
      const TEdge& e = edges[k];
      const i128 den = e.yb - e.ya;
      // Crossing X = xa + (y - ya)(xb - xa) / den; the first pixel at or
      // right of it is ceil(X).
      const i128 num = i128(e.xa) * den + i128(y - e.ya) * (e.xb - e.xa);
      xs.push_back(CeilDiv(num, den));
    }
    std::sort(xs.begin(), xs.end());
    for (size_t k = 0; k + 1 < xs.size(); k += 2) PushClipped(out, clip, y, xs[k], xs[k + 1]);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Blits
// ---------------------------------------------------------------------------

// One axis of a blit rectangle: pixels first, first + dir, ... count of
// them. Swapped corners (Right < Left) run backwards from Left down to
// Right + 1, which is what makes a swapped copy a mirror.
struct TAxis {
  i64 first, dir, count;
};
TAxis AxisOf(int a, int b) { return {a, b >= a ? 1 : -1, b >= a ? i64(b) - a : i64(a) - b}; }

// Pairs of (destination, source) coordinates along one axis, for the
// destination pixels inside [clipLo, clipHi) whose source lies in [0, size).
void MapAxis(const TAxis& d, const TAxis& s, i64 clipLo, i64 clipHi, i64 size, std::vector<int>& dst,
             std::vector<int>& src) {
  dst.clear();
  src.clear();
  i64 from, to;
  if (d.dir > 0) {
    from = clipLo - d.first;
    to = clipHi - d.first;
  } else {
    from = d.first - clipHi + 1;
    to = d.first - clipLo + 1;
  }
  from = std::max<i64>(from, 0);
  to = std::min(to, d.count);
  for (i64 i = from; i < to; ++i) {
    // Nearest neighbour: destination pixel i takes source pixel i * S / D.
    const i64 j = static_cast<i64>(u128(i) * u128(s.count) / u128(d.count));
    const i64 sp = s.first + s.dir * j;
    if (sp < 0 || sp >= size) continue;
    dst.push_back(static_cast<int>(d.first + d.dir * i));
    src.push_back(static_cast<int>(sp));
  }
}

inline TColor ReadRGB(const TBitmap& bmp, const uint8_t* row, int x, int y, const TFormatInfo& fi) {
  if (fi.bits == 24) {
    const uint8_t* p = row + size_t(x) * 3;
    return RGB(p[2], p[1], p[0]);
  }
  if (fi.bits == 32) {
    const uint8_t* p = row + size_t(x) * 4;
    return RGB(p[2], p[1], p[0]);
  }
  return bmp.GetPixelColor(x, y);
}

class TRawEncoder {
 public:
  explicit TRawEncoder(const TBitmap& bmp) : fmt_(bmp.PixelFormat()), cache_(bmp) {}
  uint32_t operator()(TColor rgb) {
    const uint32_t r = GetRValue(rgb), g = GetGValue(rgb), b = GetBValue(rgb);
    switch (fmt_) {
      case TPixelFormat::pf1bit:
      case TPixelFormat::pf4bit:
      case TPixelFormat::pf8bit: return cache_(rgb);
      case TPixelFormat::pf15bit: return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
      case TPixelFormat::pf16bit: return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
      default: return b | (g << 8) | (r << 16);
    }
  }

 private:
  TPixelFormat fmt_;
  TIndexCache cache_;
};

// Copies the block [x0, x1) x [y0, y1) of a bitmap into a new one of the
// same format and palette (the snapshot of an overlapping self-copy).
TBitmap CopyBlock(const TBitmap& src, int x0, int y0, int x1, int y1) {
  TBitmap tmp(x1 - x0, y1 - y0, src.PixelFormat());
  if (!src.Palette().Empty()) tmp.SetPalette(src.Palette());
  const TFormatInfo fi = InfoOf(src.PixelFormat());
  for (int y = y0; y < y1; ++y) {
    const uint8_t* s = src.ScanLine(y);
    uint8_t* d = tmp.ScanLine(y - y0);
    if (fi.bytes) {
      std::memcpy(d, s + size_t(x0) * fi.bytes, size_t(x1 - x0) * fi.bytes);
    } else {
      for (int x = x0; x < x1; ++x) StoreRaw(d, x - x0, fi, LoadRaw(s, x, fi));
    }
  }
  return tmp;
}

// Row copies through the column table, specialised on the pixel sizes and
// formats so the inner loops carry no per-pixel dispatch.
template <int Bytes>
void CopyRawRow(uint8_t* d, const uint8_t* s, const int* dcol, const int* scol, size_t m) {
  for (size_t c = 0; c < m; ++c) std::memcpy(d + size_t(dcol[c]) * Bytes, s + size_t(scol[c]) * Bytes, Bytes);
}

// Source and destination bits: 24 and 32 are read and written inline, 0
// stands for any other format (through the bitmap's colour reader and the
// raw encoder).
template <int SrcBits, int DstBits>
void ConvertRow(uint8_t* d, const uint8_t* s, const int* dcol, const int* scol, size_t m, const TBitmap& src,
                int srcY, const TFormatInfo& sfi, const TFormatInfo& dfi, TRawEncoder& encode, bool useKey,
                TColor key) {
  for (size_t c = 0; c < m; ++c) {
    TColor rgb;
    if constexpr (SrcBits == 24 || SrcBits == 32) {
      const uint8_t* p = s + size_t(scol[c]) * (SrcBits / 8);
      rgb = RGB(p[2], p[1], p[0]);
    } else {
      rgb = ReadRGB(src, s, scol[c], srcY, sfi);
    }
    if (useKey && rgb == key) continue;
    if constexpr (DstBits == 24 || DstBits == 32) {
      uint8_t* q = d + size_t(dcol[c]) * (DstBits / 8);
      q[0] = static_cast<uint8_t>(GetBValue(rgb));
      q[1] = static_cast<uint8_t>(GetGValue(rgb));
      q[2] = static_cast<uint8_t>(GetRValue(rgb));
      if constexpr (DstBits == 32) q[3] = 0;
    } else {
      StoreRaw(d, dcol[c], dfi, encode(rgb));
    }
  }
}

using TConvertRow = void (*)(uint8_t*, const uint8_t*, const int*, const int*, size_t, const TBitmap&, int,
                             const TFormatInfo&, const TFormatInfo&, TRawEncoder&, bool, TColor);

template <int SrcBits>
TConvertRow PickConvert(int dstBits) {
  if (dstBits == 24) return &ConvertRow<SrcBits, 24>;
  if (dstBits == 32) return &ConvertRow<SrcBits, 32>;
  return &ConvertRow<SrcBits, 0>;
}

bool Blit(TBitmap& dst, const TRect& clip, const TRect& dr, const TBitmap& srcIn, const TRect& sr, bool useKey,
          TColor key) {
  if (clip.IsEmpty() || srcIn.Empty()) return false;
  const TAxis dx = AxisOf(dr.Left, dr.Right), dy = AxisOf(dr.Top, dr.Bottom);
  const TAxis sx = AxisOf(sr.Left, sr.Right), sy = AxisOf(sr.Top, sr.Bottom);
  if (dx.count == 0 || dy.count == 0 || sx.count == 0 || sy.count == 0) return false;
  std::vector<int> dcol, scol, drow, srow;
  MapAxis(dx, sx, clip.Left, clip.Right, srcIn.Width(), dcol, scol);
  MapAxis(dy, sy, clip.Top, clip.Bottom, srcIn.Height(), drow, srow);
  if (dcol.empty() || drow.empty()) return false;

  const TFormatInfo dfi = InfoOf(dst.PixelFormat()), sfi = InfoOf(srcIn.PixelFormat());
  const bool sameRaw = dst.PixelFormat() == srcIn.PixelFormat() &&
                       (!dfi.indexed || dst.Palette() == srcIn.Palette());
  const bool straight = dx.dir > 0 && sx.dir > 0 && dy.dir > 0 && sy.dir > 0 && dx.count == sx.count &&
                        dy.count == sy.count;
  const bool contiguous = straight && sameRaw && dfi.bytes != 0 && !useKey;
  const size_t m = dcol.size();
  TRawEncoder encode(dst);
  const TColor keyRGB = key & 0xFFFFFF;
  const TConvertRow convert = sfi.bits == 24   ? PickConvert<24>(dfi.bits)
                              : sfi.bits == 32 ? PickConvert<32>(dfi.bits)
                                               : PickConvert<0>(dfi.bits);
  const TBitmap* src = &srcIn;

  // One destination row from a source row s, indexed by scol.
  auto writeRow = [&](size_t k, const uint8_t* s, int srcY) {
    uint8_t* d = dst.ScanLine(drow[k]);
    if (contiguous) {
      std::memmove(d + size_t(dcol[0]) * dfi.bytes, s + size_t(scol[0]) * dfi.bytes, m * size_t(dfi.bytes));
    } else if (sameRaw && !useKey) {
      switch (dfi.bytes) {
        case 4: CopyRawRow<4>(d, s, dcol.data(), scol.data(), m); break;
        case 3: CopyRawRow<3>(d, s, dcol.data(), scol.data(), m); break;
        case 2: CopyRawRow<2>(d, s, dcol.data(), scol.data(), m); break;
        case 1: CopyRawRow<1>(d, s, dcol.data(), scol.data(), m); break;
        default:
          for (size_t c = 0; c < m; ++c) StoreRaw(d, dcol[c], dfi, LoadRaw(s, scol[c], sfi));
      }
    } else if (sameRaw) {
      // Transparent draws of the same format: test the colour, copy the raw
      // value (a 32-bit pixel keeps its alpha).
      for (size_t c = 0; c < m; ++c) {
        if (ReadRGB(*src, s, scol[c], srcY, sfi) == keyRGB) continue;
        StoreRaw(d, dcol[c], dfi, LoadRaw(s, scol[c], sfi));
      }
    } else {
      convert(d, s, dcol.data(), scol.data(), m, *src, srcY, sfi, dfi, encode, useKey, keyRGB);
    }
  };

  bool overlap = false;
  if (&srcIn == &dst) {
    const auto [sxMin, sxMax] = std::minmax_element(scol.begin(), scol.end());
    const auto [syMin, syMax] = std::minmax_element(srow.begin(), srow.end());
    const auto [dxMin, dxMax] = std::minmax_element(dcol.begin(), dcol.end());
    const auto [dyMin, dyMax] = std::minmax_element(drow.begin(), drow.end());
    overlap = *sxMin <= *dxMax && *dxMin <= *sxMax && *syMin <= *dyMax && *dyMin <= *syMax;
  }
  if (!overlap) {
    for (size_t k = 0; k < drow.size(); ++k) writeRow(k, src->ScanLine(srow[k]), srow[k]);
    return true;
  }

  // A self-copy that overlaps reads as if from a snapshot. Colours of other
  // formats than 24 and 32 bits are read through a TBitmap, so keyed or
  // sub-byte copies take a bitmap snapshot of the block read; the others
  // buffer only the source rows they are about to overwrite.
  const auto [sxMin, sxMax] = std::minmax_element(scol.begin(), scol.end());
  const auto [syMin, syMax] = std::minmax_element(srow.begin(), srow.end());
  const int bx = *sxMin, by = *syMin, bw = *sxMax + 1 - bx, bh = *syMax + 1 - by;
  const bool rawRows = dfi.bytes != 0 && (!useKey || dfi.bits == 24 || dfi.bits == 32);
  if (!rawRows || dy.count != sy.count) {
    // Rows repeat or skip (a vertical stretch), or the format needs the
    // bitmap's colour reader: copy the block first.
    TBitmap block = CopyBlock(dst, bx, by, bx + bw, by + bh);
    src = &block;
    for (int& v : scol) v -= bx;
    for (size_t k = 0; k < drow.size(); ++k) writeRow(k, block.ScanLine(srow[k] - by), srow[k] - by);
    return true;
  }
  for (int& v : scol) v -= bx;
  const size_t rowBytes = size_t(bw) * size_t(dfi.bytes);
  std::vector<uint8_t> bufA(rowBytes), bufB(rowBytes);
  auto load = [&](std::vector<uint8_t>& buf, int y) {
    std::memcpy(buf.data(), dst.ScanLine(y) + size_t(bx) * dfi.bytes, rowBytes);
    return buf.data();
  };
  const size_t n = drow.size();
  if (dy.dir == sy.dir) {
    // A shift by t rows: when the source lies below, go down the bitmap, so
    // each source row is read before it is written; otherwise go up.
    const int t = srow[0] - drow[0];
    const bool ascending = (t > 0) == (dy.dir > 0);
    for (size_t i = 0; i < n; ++i) {
      const size_t k = ascending ? i : n - 1 - i;
      const uint8_t* s = contiguous ? dst.ScanLine(srow[k]) + size_t(bx) * dfi.bytes : load(bufA, srow[k]);
      writeRow(k, s, srow[k]);
    }
  } else {
    // A vertical mirror: destination row d reads row c - d, and when that
    // row is written too it reads d back, so the two go through a pair of
    // row buffers together.
    std::vector<bool> done(n, false);
    const int dFirst = drow.front(), dLo = std::min(drow.front(), drow.back()),
              dHi = std::max(drow.front(), drow.back());
    for (size_t k = 0; k < n; ++k) {
      if (done[k]) continue;
      const int d = drow[k], s = srow[k];
      if (s != d && s >= dLo && s <= dHi) {
        const size_t k2 = static_cast<size_t>(dy.dir > 0 ? s - dFirst : dFirst - s);
        const uint8_t* a = load(bufA, s);
        const uint8_t* b = load(bufB, d);
        writeRow(k, a, s);
        writeRow(k2, b, d);
        done[k2] = true;
      } else {
        writeRow(k, load(bufA, s), s);
      }
      done[k] = true;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Flood fill
// ---------------------------------------------------------------------------

// A 4-connected span fill over the clip rectangle with its own stack and a
// visited bit per pixel, so neither the region's shape nor the fill colour
// (equal to the surface, or not the border) can make it loop or recurse.
template <class Match>
bool SpanFill(const TRect& clip, int sx, int sy, Match&& fillable, TSpanWriter& writer) {
  const i64 cw = clip.Width(), chh = clip.Height();
  std::vector<uint64_t> visited(static_cast<size_t>((cw * chh + 63) / 64), 0);
  auto bit = [&](int x, int y) { return static_cast<size_t>(i64(y - clip.Top) * cw + (x - clip.Left)); };
  auto seen = [&](int x, int y) {
    const size_t b = bit(x, y);
    return (visited[b >> 6] >> (b & 63)) & 1;
  };
  auto mark = [&](int x, int y) {
    const size_t b = bit(x, y);
    visited[b >> 6] |= uint64_t(1) << (b & 63);
  };
  bool any = false;
  std::vector<TPoint> stack{{sx, sy}};
  while (!stack.empty()) {
    const TPoint p = stack.back();
    stack.pop_back();
    if (seen(p.X, p.Y) || !fillable(p.X, p.Y)) continue;
    int l = p.X, r = p.X;
    while (l - 1 >= clip.Left && !seen(l - 1, p.Y) && fillable(l - 1, p.Y)) --l;
    while (r + 1 < clip.Right && !seen(r + 1, p.Y) && fillable(r + 1, p.Y)) ++r;
    for (int x = l; x <= r; ++x) mark(x, p.Y);
    writer.Span(p.Y, l, r + 1);
    any = true;
    for (int ny : {p.Y - 1, p.Y + 1}) {
      if (ny < clip.Top || ny >= clip.Bottom) continue;
      bool inRun = false;
      for (int x = l; x <= r; ++x) {
        const bool open = !seen(x, ny) && fillable(x, ny);
        if (open && !inRun) stack.push_back({x, ny});
        inRun = open;
      }
    }
  }
  return any;
}

// ---------------------------------------------------------------------------
// Drawing calls
// ---------------------------------------------------------------------------

bool BrushColor(const TBrush& brush, TColor& rgb) {
  return brush.Style == TBrushStyle::bsSolid && Resolve(brush.Color, rgb);
}

void StrokeChain(TBitmap& bmp, const TRect& clip, const TPen& penIn, const std::vector<TPoint>& points,
                 bool closed) {
  const TPenInfo pen = PenInfoOf(penIn);
  if (!pen.active || clip.IsEmpty() || points.size() < 2) return;
  TStroke stroke(clip, pen, true);
  stroke.Chain(points, closed);
  TSpanWriter writer(bmp, MakeRop(bmp, penIn.Mode, pen.rgb));
  if (WriteSpans(writer, stroke.Spans())) bmp.Changed();
}

void DrawFigure(TBitmap& bmp, const TRect& clip, const TPen& penIn, const TBrush& brushIn, TShapeKind kind,
                int x1, int y1, int x2, int y2, int x3, int y3) {
  if (clip.IsEmpty()) return;
  TShape outer;
  outer.kind = kind;
  outer.L = std::min(x1, x2);
  outer.R = std::max(x1, x2);
  outer.T = std::min(y1, y2);
  outer.B = std::max(y1, y2);
  if (outer.Empty()) return;
  outer.cw = std::clamp<i64>(x3, 0, outer.R - outer.L);
  outer.ch = std::clamp<i64>(y3, 0, outer.B - outer.T);

  const TPenInfo pen = PenInfoOf(penIn);
  TColor brushRGB = clBlack;
  const bool brush = BrushColor(brushIn, brushRGB);
  if (!pen.active && !brush) return;

  TShape inner = outer;
  inner.L += pen.lo;
  inner.T += pen.lo;
  inner.R -= pen.hi;
  inner.B -= pen.hi;
  inner.cw = std::max<i64>(0, outer.cw - (pen.width - 1));
  inner.ch = std::max<i64>(0, outer.ch - (pen.width - 1));

  TSpanWriter penWriter(bmp, MakeRop(bmp, penIn.Mode, pen.rgb));
  TSpanWriter brushWriter(bmp, MakeRop(bmp, penIn.Mode, brushRGB));
  // Dashes run along the outline of a rectangle; the curved figures are
  // outlined solid.
  const bool dashedRect = pen.active && pen.dash && kind == TShapeKind::Rect;
  DrawShape(clip, outer, inner, pen, !dashedRect, &penWriter, brush ? &brushWriter : nullptr);
  if (dashedRect) {
    const int l = int(outer.L), t = int(outer.T), r = int(outer.R - 1), b = int(outer.B - 1);
    TStroke stroke(clip, pen, true);
    stroke.Chain({{l, t}, {r, t}, {r, b}, {l, b}}, true);
    if (l == r && t == b) stroke.Segment({l, t}, {l + 1, t});
    WriteSpans(penWriter, stroke.Spans());
  }
  if (penWriter.Wrote() || brushWriter.Wrote()) bmp.Changed();
}

}  // namespace

// ---------------------------------------------------------------------------
// Public line stepping
// ---------------------------------------------------------------------------

void LineDDA(int x1, int y1, int x2, int y2, const std::function<void(int, int)>& plot) {
  const TLine line(x1, y1, x2, y2);
  StepLine(line, 0, line.Count(), [&](i64, int x, int y) { plot(x, y); });
}

std::vector<TPoint> LinePoints(int x1, int y1, int x2, int y2) {
  const TLine line(x1, y1, x2, y2);
  std::vector<TPoint> pts;
  pts.reserve(static_cast<size_t>(std::min<i64>(line.Count(), i64(1) << 20)));
  StepLine(line, 0, line.Count(), [&](i64, int x, int y) { pts.push_back({x, y}); });
  return pts;
}

// ---------------------------------------------------------------------------
// TCanvas
// ---------------------------------------------------------------------------

TCanvas::TCanvas(TBitmap& bitmap) : bitmap_(bitmap) {}

TRect TCanvas::ClipRect() const {
  const TRect bounds = Rect(0, 0, bitmap_.Width(), bitmap_.Height());
  if (!hasClip_) return bounds;
  TRect r;
  IntersectRect(r, clip_, bounds);
  return r;
}

void TCanvas::SetClipRect(const TRect& r) {
  clip_ = r;
  hasClip_ = true;
}

void TCanvas::IntersectClipRect(const TRect& r) {
  const TRect current = ClipRect();
  IntersectRect(clip_, current, r);
  hasClip_ = true;
}

void TCanvas::ClearClipRect() {
  hasClip_ = false;
  clip_ = TRect{};
}

void TCanvas::MoveTo(int x, int y) { penPos_ = Point(x, y); }

void TCanvas::LineTo(int x, int y) {
  const TPoint from = penPos_;
  penPos_ = Point(x, y);
  StrokeChain(bitmap_, ClipRect(), Pen, {from, penPos_}, false);
}

void TCanvas::Polyline(const std::vector<TPoint>& points) {
  StrokeChain(bitmap_, ClipRect(), Pen, points, false);
}

void TCanvas::PolyBezier(const std::vector<TPoint>& points) {
  if (points.size() < 4) return;
  std::vector<TPoint> chain{points[0]};
  for (size_t s = 0; s + 3 < points.size(); s += 3) {
    const TPoint p[4] = {points[s], points[s + 1], points[s + 2], points[s + 3]};
    i64 length = 0;
    for (int k = 0; k < 3; ++k)
      length += std::max(std::abs(i64(p[k + 1].X) - p[k].X), std::abs(i64(p[k + 1].Y) - p[k].Y));
    // About one chord per 4 pixels of control polygon, at most 4096.
    const i64 steps = std::clamp<i64>(length / 4 + 1, 1, 4096);
    for (i64 k = 1; k <= steps; ++k) {
      const double t = double(k) / double(steps), u = 1.0 - t;
      const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
      const TPoint q{RoundToInt(b0 * p[0].X + b1 * p[1].X + b2 * p[2].X + b3 * p[3].X),
                     RoundToInt(b0 * p[0].Y + b1 * p[1].Y + b2 * p[2].Y + b3 * p[3].Y)};
      if (!(q == chain.back())) chain.push_back(q);
    }
  }
  StrokeChain(bitmap_, ClipRect(), Pen, chain, false);
}

void TCanvas::FillRect(const TRect& r) {
  TColor rgb;
  if (!BrushColor(Brush, rgb)) return;
  TRect area;
  if (!IntersectRect(area, r, ClipRect())) return;
  TSpanWriter writer(bitmap_, {false, RawFromRGB(bitmap_, rgb)});
  for (int y = area.Top; y < area.Bottom; ++y) writer.Span(y, area.Left, area.Right);
  bitmap_.Changed();
}

void TCanvas::FrameRect(const TRect& r) {
  TColor rgb;
  if (!BrushColor(Brush, rgb) || r.IsEmpty()) return;
  const TRect clip = ClipRect();
  std::vector<TSpan> spans;
  PushClipped(spans, clip, r.Top, r.Left, r.Right);
  if (r.Height() > 1) PushClipped(spans, clip, r.Bottom - 1, r.Left, r.Right);
  const i64 rowTo = std::min<i64>(i64(r.Bottom) - 1, clip.Bottom);
  for (i64 y = std::max<i64>(i64(r.Top) + 1, clip.Top); y < rowTo; ++y) {
    PushClipped(spans, clip, y, r.Left, i64(r.Left) + 1);
    if (r.Width() > 1) PushClipped(spans, clip, y, i64(r.Right) - 1, r.Right);
  }
  TSpanWriter writer(bitmap_, {false, RawFromRGB(bitmap_, rgb)});
  if (WriteSpans(writer, spans)) bitmap_.Changed();
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  DrawFigure(bitmap_, ClipRect(), Pen, Brush, TShapeKind::Rect, x1, y1, x2, y2, 0, 0);
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  DrawFigure(bitmap_, ClipRect(), Pen, Brush, TShapeKind::Ellipse, x1, y1, x2, y2, 0, 0);
}

void TCanvas::RoundRect(int x1, int y1, int x2, int y2, int x3, int y3) {
  DrawFigure(bitmap_, ClipRect(), Pen, Brush, TShapeKind::RoundRect, x1, y1, x2, y2, x3, y3);
}

void TCanvas::Polygon(const std::vector<TPoint>& points) {
  const TRect clip = ClipRect();
  if (clip.IsEmpty() || points.size() < 2) return;
  const TPenInfo pen = PenInfoOf(Pen);
  TColor brushRGB = clBlack;
  const bool brush = BrushColor(Brush, brushRGB);
  if (!pen.active && !brush) return;
  TSpanWriter penWriter(bitmap_, MakeRop(bitmap_, Pen.Mode, pen.rgb));
  TSpanWriter brushWriter(bitmap_, MakeRop(bitmap_, Pen.Mode, brushRGB));
  std::vector<TSpan> ring;
  if (pen.active) {
    TStroke solid(clip, pen, false);
    solid.Chain(points, true);
    ring = std::move(solid.Spans());
  }
  if (brush) {
    std::vector<TSpan> fill = PolygonFill(points, clip);
    WriteSpans(brushWriter, ring.empty() ? fill : Subtract(fill, ring));
  }
  if (pen.active) {
    if (pen.dash) {
      TStroke dashed(clip, pen, true);
      dashed.Chain(points, true);
      WriteSpans(penWriter, dashed.Spans());
    } else {
      WriteSpans(penWriter, ring);
    }
  }
  if (penWriter.Wrote() || brushWriter.Wrote()) bitmap_.Changed();
}

TColor TCanvas::Pixel(int x, int y) const {
  if (!ClipRect().Contains(Point(x, y))) return clNone;
  return bitmap_.GetPixelColor(x, y);
}

void TCanvas::SetPixel(int x, int y, TColor color) {
  TColor rgb;
  if (!Resolve(color, rgb) || !ClipRect().Contains(Point(x, y))) return;
  StoreRaw(bitmap_.ScanLine(y), x, InfoOf(bitmap_.PixelFormat()), RawFromRGB(bitmap_, rgb));
  bitmap_.Changed();
}

void TCanvas::CopyRect(const TRect& dest, const TCanvas& source, const TRect& srcRect) {
  if (Blit(bitmap_, ClipRect(), dest, source.bitmap_, srcRect, false, 0)) bitmap_.Changed();
}

void TCanvas::Draw(int x, int y, const TBitmap& source) {
  const TRect dest = Rect(x, y, ClampToInt32(i64(x) + source.Width()), ClampToInt32(i64(y) + source.Height()));
  StretchDraw(dest, source);
}

void TCanvas::StretchDraw(const TRect& dest, const TBitmap& source) {
  if (source.Empty()) return;
  TColor key = 0;
  const bool useKey = source.Transparent() && Resolve(source.TransparentColor(), key);
  if (Blit(bitmap_, ClipRect(), dest, source, Rect(0, 0, source.Width(), source.Height()), useKey, key))
    bitmap_.Changed();
}

void TCanvas::FloodFill(int x, int y, TColor color, TFillStyle style) {
  const TRect clip = ClipRect();
  TColor brushRGB;
  if (!clip.Contains(Point(x, y)) || !BrushColor(Brush, brushRGB)) return;
  TColor key = -1;  // clNone matches no pixel
  if (!Resolve(color, key)) key = -1;
  const bool surface = style == TFillStyle::fsSurface;
  TSpanWriter writer(bitmap_, {false, RawFromRGB(bitmap_, brushRGB)});
  const TFormatInfo fi = InfoOf(bitmap_.PixelFormat());
  const TBitmap& bmp = bitmap_;
  bool any;
  if (fi.bits == 24 || fi.bits == 32) {
    const uint8_t* bits = bmp.Bits();
    const int64_t stride = bmp.Stride();
    const int bytes = fi.bytes;
    any = SpanFill(clip, x, y, [&](int px, int py) {
      const uint8_t* p = bits + py * stride + int64_t(px) * bytes;
      return (RGB(p[2], p[1], p[0]) == key) == surface;
    }, writer);
  } else {
    any = SpanFill(clip, x, y, [&](int px, int py) { return (bmp.GetPixelColor(px, py) == key) == surface; },
                   writer);
  }
  if (any) bitmap_.Changed();
}
