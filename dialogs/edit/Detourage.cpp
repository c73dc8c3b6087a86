/*
 * Finds the background of an image by flood fill and paints it white in a mask. CutOutByTolerance
 * orders and clips the rectangle, checks the bitmaps, copies the input mask to the output and
 * hands over to ScanEdges. That walks lines from the chosen edges to the middle, where ScanLine
 * picks a reference colour and a start pixel and FillSpan spreads from there. The fills of one
 * call share the Marks bits, so later lines step over what earlier fills covered.
 */
#include "dialogs/edit/Detourage.h"

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "platform/graphics/Bitmap.h"

namespace {

struct TCutOut {
  const TBitmap& Source;
  const TBitmap& Input;
  TBitmap& Output;
  int Left, Top, Right, Bottom;
  int Tolerance;
  bool Optimise;
  int BytesPerRow;
  // One bit per pixel of the clipped rectangle, with rows padded to whole bytes: at a width of 10
  // a row takes 2 bytes, and the pixel at offset 9 is bit 1 of the second.
  std::vector<uint8_t> Marks;
  uint8_t Reference[3]{};
  uint8_t Outside[3]{};  // the inverse of the reference: matches nothing near it
  int Depth = 0;
  bool FillLimited = false, RunLimited = false;

  bool Inside(int X, int Y) const { return X >= Left && X < Right && Y >= Top && Y < Bottom; }
  bool Marked(int X, int Y) const {
    const int i = X - Left;
    return (Marks[size_t(i / 8 + (Y - Top) * BytesPerRow)] >> (i % 8)) & 1;
  }
  void Mark(int X, int Y) {
    const int i = X - Left;
    Marks[size_t(i / 8 + (Y - Top) * BytesPerRow)] |= uint8_t(1 << (i % 8));
  }
  uint8_t InputAt(int X, int Y) const { return Input.ScanLine(Y)[3 * X]; }
  const uint8_t* ColourAt(int X, int Y) const { return Inside(X, Y) ? Source.ScanLine(Y) + 3 * X : Outside; }
  // Channels are compared separately: with reference 200 and tolerance 10, values 190 to 210 pass,
  // and one channel outside that rejects the colour.
  bool Matches(const uint8_t* C) const {
    if (Tolerance == 0) return C[0] == Reference[0] && C[1] == Reference[1] && C[2] == Reference[2];
    for (int i = 0; i < 3; ++i)
      if (std::abs(int(C[i]) - int(Reference[i])) > Tolerance) return false;
    return true;
  }
  // The bounds test must stay first, as Marked and InputAt index without checking. With Optimise a
  // pixel of another colour still passes when a direct neighbour matches, which carries the fill
  // one pixel into the object's border.
  bool TestPixel(int X, int Y) const {
    if (!Inside(X, Y) || Marked(X, Y) || InputAt(X, Y) >= 255) return false;
    if (Matches(ColourAt(X, Y))) return true;
    return Optimise && (Matches(ColourAt(X - 1, Y)) || Matches(ColourAt(X + 1, Y)) || Matches(ColourAt(X, Y - 1)) ||
                        Matches(ColourAt(X, Y + 1)));
  }
  // Both ends of the span are found before marking, since TestPixel refuses marked pixels. Marking
  // before the recursion is what ends it, as the neighbouring rows cannot enter this span again.
  // At the depth limit the span is painted but not spread.
  void FillSpan(int X, int Y) {
    ++Depth;
    if (TestPixel(X, Y)) {
      int l = X, r = X;
      while (TestPixel(l - 1, Y)) --l;
      while (TestPixel(r + 1, Y)) ++r;
      uint8_t* o = Output.ScanLine(Y) + 3 * l;
      for (int x = l; x <= r; ++x, o += 3) {
        o[0] = o[1] = o[2] = 255;
        Mark(x, Y);
      }
      if (Depth >= CutOutDepthLimit) {
        FillLimited = true;
      } else {
        for (int j = l; j <= r; ++j) {
          FillSpan(j, Y - 1);
          FillSpan(j, Y + 1);
        }
      }
    }
    --Depth;
  }
  void StartFill(int X, int Y) {
    for (int i = 0; i < 3; ++i) Outside[i] = uint8_t(~Reference[i]);
    FillLimited = false;
    Depth = 0;
    FillSpan(X, Y);
    if (FillLimited) RunLimited = true;
  }
  void TakeReference(int X, int Y) {
    const uint8_t* c = Source.ScanLine(Y) + 3 * X;
    for (int i = 0; i < 3; ++i) Reference[i] = c[i];
  }
  // From the edge First toward the middle Mid (inclusive) by Step along one
  // line: At(t) is the pixel at position t.
  template <class TAt>
  void ScanLine(int First, int Mid, int Step, TAt At) {
    int t = First;
    const auto before = [&](int v) { return Step > 0 ? v <= Mid : v >= Mid; };
    while (before(t)) {
      const auto [x, y] = At(t);
      if (InputAt(x, y) != 255) break;
      t += Step;
    }
    if (!before(t)) return;
    {
      const auto [x, y] = At(t);
      TakeReference(x, y);
    }
    while (before(t)) {
      const auto [x, y] = At(t);
      if (!Marked(x, y)) break;
      t += Step;
    }
    if (!before(t)) return;
    // This pixel may lie beyond an earlier fill and differ from the reference; FillSpan then
    // paints nothing unless TestPixel accepts it.
    const auto [x, y] = At(t);
    StartFill(x, y);
  }
  void ScanEdges(bool Horizontal, bool Vertical) {
    // Opposite scans both include the middle: for Left 0 and Right 10 they run from 0 to 5 and
    // from 9 down to 5.
    const int midX = (Left + Right) / 2, midY = (Top + Bottom) / 2;
    if (Horizontal) {
      for (int y = Top; y < Bottom; ++y) ScanLine(Left, midX, 1, [y](int t) { return std::pair{t, y}; });
      for (int y = Top; y < Bottom; ++y) ScanLine(Right - 1, midX, -1, [y](int t) { return std::pair{t, y}; });
    }
    if (Vertical) {
      for (int x = Left; x < Right; ++x) ScanLine(Top, midY, 1, [x](int t) { return std::pair{x, t}; });
      for (int x = Left; x < Right; ++x) ScanLine(Bottom - 1, midY, -1, [x](int t) { return std::pair{x, t}; });
    }
  }
};

}  // namespace

int CutOutByTolerance(const TBitmap& Source, const TBitmap& InputMask, int Tolerance, bool Horizontal,
                      bool Vertical, bool Optimise, TRect Rect, TBitmap& OutputMask) {
  if (Rect.Left > Rect.Right) std::swap(Rect.Left, Rect.Right);
  if (Rect.Top > Rect.Bottom) std::swap(Rect.Top, Rect.Bottom);
  const int left = std::max(Rect.Left, 0), top = std::max(Rect.Top, 0);
  const int right = std::min(Rect.Right, Source.Width()), bottom = std::min(Rect.Bottom, Source.Height());
  // Answered before the size checks and the copy, so OutputMask keeps its content.
  if (left >= right || top >= bottom) return 2;
  if (InputMask.Width() != Source.Width() || InputMask.Height() != Source.Height() ||
      OutputMask.Width() != Source.Width() || OutputMask.Height() != Source.Height())
    return -1;
  if (Source.PixelFormat() != TPixelFormat::pf24bit || InputMask.PixelFormat() != TPixelFormat::pf24bit ||
      OutputMask.PixelFormat() != TPixelFormat::pf24bit)
    return -1;
  TCutOut work{Source, InputMask, OutputMask, left, top, right, bottom, std::abs(Tolerance), Optimise,
               (right - left + 7) / 8, {}};
  try {
    // Allocated before the mask is copied, so running out of memory leaves OutputMask untouched.
    work.Marks.assign(size_t(work.BytesPerRow) * size_t(bottom - top), 0);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  // Row by row (the two may be one bitmap).
  const size_t rowBytes = size_t(3) * size_t(Source.Width());
  for (int y = 0; y < Source.Height(); ++y) std::memmove(OutputMask.ScanLine(y), InputMask.ScanLine(y), rowBytes);
  work.ScanEdges(Horizontal, Vertical);
  return work.RunLimited ? 1 : 2;
}
