/*
 * Checks how bitmaps and Qt images exchange pixels, and how frames and edges are drawn. A view
 * shares the bitmap's memory, so writes through it are visible in the bitmap, while formats
 * without a view give a null image and have to be copied. The paint buffer test reads alpha to
 * tell written pixels from untouched ones. The edge tests compare single pixels, mainly at the
 * corners, where two sides meet and one colour must win.
 */
#include "platform/ui/BitmapImage.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "platform/ui/SystemEdges.h"

TEST(BitmapImage, ViewSharesPaddedRows) {
  // Width 3: 9 bytes of pixels in a 12-byte row.
  TBitmap bitmap(3, 2);
  bitmap.SetPixelColor(2, 0, RGB(10, 20, 30));
  bitmap.SetPixelColor(0, 1, RGB(200, 100, 50));
  QImage view = BitmapImageView(bitmap);
  ASSERT_EQ(view.format(), QImage::Format_BGR888);
  EXPECT_EQ(view.bytesPerLine(), 12);
  EXPECT_EQ(view.constBits(), bitmap.Bits());  // no copy
  EXPECT_EQ(view.pixelColor(2, 0), QColor(10, 20, 30));
  EXPECT_EQ(view.pixelColor(0, 1), QColor(200, 100, 50));
  // Painting into the view writes the bitmap.
  {
    // The inner block ends the painter before the bitmap is read back, so the painting is finished
    // by then.
    QPainter painter(&view);
    painter.fillRect(1, 1, 1, 1, QColor(1, 2, 3));
  }
  EXPECT_EQ(bitmap.GetPixelColor(1, 1), RGB(1, 2, 3));

  const TBitmap& constant = bitmap;
  EXPECT_EQ(BitmapImageView(constant).pixelColor(2, 0), QColor(10, 20, 30));
}

TEST(BitmapImage, ThirtyTwoBitViewsAndCopies) {
  TBitmap argb(2, 1, TPixelFormat::pf32bit);
  uint8_t* p = argb.ScanLine(0);
  p[0] = 30, p[1] = 20, p[2] = 10, p[3] = 0;      // B, G, R, A
  p[4] = 3, p[5] = 2, p[6] = 1, p[7] = 255;
  EXPECT_EQ(BitmapImageView(argb).format(), QImage::Format_ARGB32);
  EXPECT_EQ(BitmapImageView(argb).pixel(0, 0), qRgba(10, 20, 30, 0));
  // The same bytes read with the second argument true come out opaque, although the stored alpha
  // is 0.
  EXPECT_EQ(BitmapImageView(argb, true).pixel(0, 0), qRgb(10, 20, 30));  // alpha ignored
  EXPECT_EQ(BitmapImageView(argb).pixel(1, 0), qRgba(1, 2, 3, 255));

  // Formats without a view are copied through their colours.
  TBitmap indexed(2, 1, TPixelFormat::pf8bit);
  indexed.SetPixelColor(1, 0, clRed);
  EXPECT_TRUE(BitmapImageView(indexed).isNull());
  EXPECT_EQ(BitmapToImage(indexed).pixelColor(1, 0), QColor(255, 0, 0));
  EXPECT_TRUE(BitmapImageView(TBitmap()).isNull());

  QImage image(3, 2, QImage::Format_ARGB32);
  // The alpha of 100 is dropped on the way to 24 bits and the colour is not blended: 9, 8, 7 comes
  // back unchanged.
  image.fill(QColor(9, 8, 7, 100));
  const TBitmap back = ImageToBitmap(image);
  EXPECT_EQ(back.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(back.Width(), 3);
  EXPECT_EQ(back.GetPixelColor(2, 1), RGB(9, 8, 7));
}

TEST(BitmapImage, PaintBufferBlitsOnlyWhatTheCanvasWrote) {
  TPaintBuffer buffer;
  TCanvas& canvas = buffer.Begin(4, 3);
  canvas.Brush.Color = clBlue;
  canvas.FillRect(Rect(0, 0, 2, 1));
  canvas.SetPixel(3, 2, clBlack);  // black counts as written too
  canvas.Pen.Mode = TPenMode::pmXor;
  canvas.Pen.Color = clWhite;
  canvas.MoveTo(0, 1);
  canvas.LineTo(4, 1);  // xor over untouched pixels leaves them untouched
  const QImage image = buffer.Image();
  EXPECT_EQ(image.pixel(0, 0), qRgba(0, 0, 255, 255));
  EXPECT_EQ(image.pixel(1, 0), qRgba(0, 0, 255, 255));
  EXPECT_EQ(qAlpha(image.pixel(2, 0)), 0);
  EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);
  EXPECT_EQ(image.pixel(3, 2), qRgba(0, 0, 0, 255));

  // A second Begin starts over.
  buffer.Begin(4, 3);
  // This pixel was opaque blue in the first round; the size is the same, so only a real clearing
  // makes its alpha 0.
  EXPECT_EQ(qAlpha(buffer.Image().pixel(0, 0)), 0);
}

TEST(SystemEdges, FramePixelRuleAndEdgeColours) {
  TBitmap bitmap(4, 3);
  TCanvas& canvas = bitmap.Canvas();
  canvas.Brush.Color = clWhite;
  canvas.FillRect(Rect(0, 0, 4, 3));
  TRect r = Rect(0, 0, 4, 3);
  Frame3D(canvas, r, clRed, clBlue, 1);
  // The bottom-right colour owns the top-right and bottom-left corners.
  const char* expected[] = {"RRRB", "RwwB", "BBBB"};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      const TColor c = bitmap.GetPixelColor(x, y);
      // Any colour other than the three expected ones shows as '?', which matches no letter in the
      // table.
      const char got = c == clRed ? 'R' : c == clBlue ? 'B' : c == clWhite ? 'w' : '?';
      EXPECT_EQ(got, expected[y][x]) << x << "," << y;
    }
  // The rectangle is passed by reference and shrinks by the frame width on each side: 0, 0, 4, 3
  // becomes 1, 1, 3, 2, the area marked 'w'.
  EXPECT_EQ(r, Rect(1, 1, 3, 2));

  TBitmap edge(6, 6);
  // An etched edge is two rings of one pixel each, so 6 by 6 leaves the inner square from 2 to 4.
  const TRect inner = DrawEdge(edge.Canvas(), Rect(0, 0, 6, 6), EDGE_ETCHED);
  EXPECT_EQ(inner, Rect(2, 2, 4, 4));
  EXPECT_EQ(edge.GetPixelColor(0, 0), ColorToRGB(clBtnShadow));      // sunken outer
  EXPECT_EQ(edge.GetPixelColor(5, 5), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(edge.GetPixelColor(1, 1), ColorToRGB(clBtnHighlight));   // raised inner
  EXPECT_EQ(edge.GetPixelColor(4, 4), ColorToRGB(clBtnShadow));
  // This draws over the etched edge on the same bitmap, so both checks below also show that the
  // old outer ring was replaced. The top-right corner again belongs to the bottom-right colour.
  DrawEdge(edge.Canvas(), Rect(0, 0, 6, 6), EDGE_RAISED);
  EXPECT_EQ(edge.GetPixelColor(0, 0), ColorToRGB(cl3DLight));
  EXPECT_EQ(edge.GetPixelColor(5, 0), ColorToRGB(cl3DDkShadow));
}
