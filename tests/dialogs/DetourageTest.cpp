// The cut-out's background detection: the edge scans, the tolerance, the
// optimised fringe, the masks it must leave alone, the depth limit, and
// the filled area against ImageMagick's flood fill from the edges.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "dialogs/edit/Detourage.h"
#include "platform/graphics/Bitmap.h"

namespace {

TBitmap Filled(int W, int H, TColor C) {
  TBitmap b(W, H, TPixelFormat::pf24bit);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) b.SetPixelColor(x, y, C);
  return b;
}

void Box(TBitmap& B, const TRect& R, TColor C) {
  for (int y = R.Top; y < R.Bottom; ++y)
    for (int x = R.Left; x < R.Right; ++x) B.SetPixelColor(x, y, C);
}

TBitmap Copy24(const TBitmap& B) {
  TBitmap c(B.Width(), B.Height(), TPixelFormat::pf24bit);
  for (int y = 0; y < B.Height(); ++y)
    for (int x = 0; x < B.Width(); ++x) c.SetPixelColor(x, y, B.GetPixelColor(x, y));
  return c;
}

// The pixels the run made white (the input mask being black).
int FilledCount(const TBitmap& Out) {
  int n = 0;
  for (int y = 0; y < Out.Height(); ++y)
    for (int x = 0; x < Out.Width(); ++x) n += Out.GetPixelColor(x, y) == clWhite;
  return n;
}

struct TRun {
  TBitmap Source, Input, Output;
  int Answer = 0;
  TRun(TBitmap S, int Tolerance, bool H, bool V, bool Optimise)
      : Source(std::move(S)),
        Input(Filled(Source.Width(), Source.Height(), clBlack)),
        Output(Filled(Source.Width(), Source.Height(), clBlack)) {
    Answer = CutOutByTolerance(Source, Input, Tolerance, H, V, Optimise,
                               TRect{0, 0, Source.Width(), Source.Height()}, Output);
  }
  bool FilledAt(int X, int Y) const { return Output.GetPixelColor(X, Y) == clWhite; }
};

}  // namespace

TEST(CutOutDetection, AUniformBackgroundIsTakenWholeAndTheObjectKeepsItsMask) {
  TBitmap s = Filled(40, 30, 0x80C0E0);
  Box(s, TRect{10, 8, 30, 22}, 0x203040);
  TRun r(std::move(s), 0, true, true, false);
  EXPECT_EQ(r.Answer, 2);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      ASSERT_EQ(r.FilledAt(x, y), !(TRect{10, 8, 30, 22}.Contains(TPoint{x, y}))) << x << "," << y;
}

TEST(CutOutDetection, HorizontalScansLeaveAPocketOpenOnlyToTheTop) {
  TBitmap s = Filled(20, 20, clWhite);
  Box(s, TRect{3, 0, 17, 16}, clBlack);
  Box(s, TRect{8, 0, 12, 6}, clWhite);  // the pocket
  TRun h(Copy24(s), 0, true, false, false);
  EXPECT_FALSE(h.FilledAt(9, 2));
  EXPECT_TRUE(h.FilledAt(1, 1));
  EXPECT_TRUE(h.FilledAt(10, 18));
  TRun both(std::move(s), 0, true, true, false);
  EXPECT_TRUE(both.FilledAt(9, 2));
}

TEST(CutOutDetection, ToleranceZeroTakesTheExactColourAndAWiderOneTheGradient) {
  TBitmap s(30, 10, TPixelFormat::pf24bit);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 30; ++x) s.SetPixelColor(x, y, TColor(100 + x / 3));  // red 100..109
  TRun exact(Copy24(s), 0, true, false, false);
  EXPECT_EQ(FilledCount(exact.Output), 2 * 3 * 10);  // the first and the last three columns
  TRun wide(std::move(s), 9, true, false, false);
  EXPECT_EQ(FilledCount(wide.Output), 300);
}

TEST(CutOutDetection, OptimiseTakesOnePixelMoreAllRound) {
  TBitmap s = Filled(30, 30, clWhite);
  Box(s, TRect{10, 10, 20, 20}, clBlack);
  TRun plain(Copy24(s), 0, true, true, false);
  TRun optimised(std::move(s), 0, true, true, true);
  EXPECT_EQ(FilledCount(plain.Output), 900 - 100);
  EXPECT_EQ(FilledCount(optimised.Output), 900 - 64);
  EXPECT_TRUE(optimised.FilledAt(10, 15));
  EXPECT_FALSE(optimised.FilledAt(11, 15));
}

TEST(CutOutDetection, TheMiddleColumnIsReachedFromEitherSide) {
  for (const bool middleLeft : {true, false}) {
    SCOPED_TRACE(middleLeft);
    TBitmap s = Filled(21, 6, clBlue);
    const int mid = 10;
    Box(s, TRect{0, 0, middleLeft ? mid + 1 : mid, 6}, clRed);
    TRun r(std::move(s), 0, true, false, false);
    for (int x = 0; x < 21; ++x) EXPECT_TRUE(r.FilledAt(x, 3)) << x;
  }
}

TEST(CutOutDetection, MaskedPixelsStartNothingAndStayAsTheyWere) {
  TBitmap s = Filled(20, 8, clWhite), in = Filled(20, 8, clBlack), out = Filled(20, 8, clBlack);
  // The left half up to the middle is outside the selection on every row;
  // the scans from the left start nothing, the right half fills from the right.
  Box(in, TRect{0, 0, 11, 8}, TColor(0xFF0000));  // first byte 255 marks "outside"
  Box(s, TRect{12, 0, 13, 8}, clBlack);            // a wall the right scan stops at
  EXPECT_EQ(CutOutByTolerance(s, in, 0, true, false, false, TRect{0, 0, 20, 8}, out), 2);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 11; ++x) ASSERT_EQ(out.GetPixelColor(x, y), TColor(0xFF0000)) << x;
    EXPECT_EQ(out.GetPixelColor(11, y), clBlack);  // behind the wall, not reached
    EXPECT_EQ(out.GetPixelColor(15, y), clWhite);
  }
}

TEST(CutOutDetection, ALongStripReachesTheDepthLimit) {
  TRun r(Filled(3, 5000, clWhite), 0, true, false, false);
  EXPECT_EQ(r.Answer, 1);
  EXPECT_EQ(FilledCount(r.Output), 15000);  // later rows' fills take the rest
  TRun shortStrip(Filled(3, 2900, clWhite), 0, true, false, false);
  EXPECT_EQ(shortStrip.Answer, 2);
}

TEST(CutOutDetection, MismatchedSizesAnswerMinusOneAndLeaveTheOutputAlone) {
  const TBitmap s = Filled(10, 10, clWhite), in = Filled(10, 9, clBlack);
  TBitmap out = Filled(10, 10, clRed);
  EXPECT_EQ(CutOutByTolerance(s, in, 0, true, true, false, TRect{0, 0, 10, 10}, out), -1);
  EXPECT_EQ(out.GetPixelColor(3, 3), clRed);
  TBitmap in2 = Filled(10, 10, clBlack), small = Filled(9, 10, clRed);
  EXPECT_EQ(CutOutByTolerance(s, in2, 0, true, true, false, TRect{0, 0, 10, 10}, small), -1);
  EXPECT_EQ(small.GetPixelColor(3, 3), clRed);
  EXPECT_EQ(CutOutByTolerance(s, in2, 0, true, true, false, TRect{5, 5, 5, 9}, out), 2);
}

TEST(CutOutDetection, TheFilledAreaEqualsImageMagicksFloodFillFromTheEdges) {
  // Random blobs of other colours on an exact background, off the edges
  // (a line starting on a blob would fill that blob's colour); ImageMagick fills
  // from a one-pixel frame of the background round the picture, which
  // reaches what touches any edge.
  TBitmap s = Filled(64, 48, 0x80C0E0);
  uint32_t seed = 7;
  const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int i = 0; i < 40; ++i) {
    // Inside a two-pixel margin: every line starts on the background.
    const int x = 2 + int(next() % 58), y = 2 + int(next() % 42), w = 1 + int(next() % 12), h = 1 + int(next() % 10);
    Box(s, TRect{x, y, std::min(62, x + w), std::min(46, y + h)}, TColor(0x101010 * (1 + int(next() % 6))));
  }
  QTemporaryDir dir;
  const std::string in = dir.path().toStdString() + "/in.png", out = dir.path().toStdString() + "/out.png";
  QImage q(64, 48, QImage::Format_RGB32);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      const TColor c = s.GetPixelColor(x, y);
      q.setPixel(x, y, qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    }
  ASSERT_TRUE(q.save(QString::fromStdString(in)));
  const std::string cmd = "convert '" + in + "' -bordercolor '#E0C080' -border 1 -fuzz 0 -fill '#FF00FF' " +
                          "-draw 'color 0,0 floodfill' -shave 1x1 '" + out + "' 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "no ImageMagick";
  const QImage expected(QString::fromStdString(out));
  ASSERT_EQ(expected.size(), QSize(64, 48));
  TRun r(std::move(s), 0, true, true, false);
  EXPECT_EQ(r.Answer, 2);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      ASSERT_EQ(r.FilledAt(x, y), expected.pixel(x, y) == qRgb(255, 0, 255)) << x << "," << y;
}
