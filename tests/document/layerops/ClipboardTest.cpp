// Clipboard exchange on the offscreen platform's in-process clipboard: the
// fingerprint, our own copies recognised by their serial, other programs'
// images (with and without alpha, refused when too large), the paste
// variants and SVG pictures.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <zlib.h>

#include "document/layerops/LayerOps.h"
#include "document/layerops/Past.h"
#include "LayerOpsFixture.h"
#include "pixel/ColorUtils.h"
#include "platform/ui/BitmapImage.h"

using namespace layeropstest;

namespace {

class ClipboardTest : public TLayerOpsTest {
 protected:
  void SetUp() override {
    TLayerOpsTest::SetUp();
    ClipboardData().Purge();
    CopyMemory().Clear();
  }
  // A bitmap layer of W x H at (X, Y) whose alpha is a left-to-right ramp.
  int AddRampLayer(int X, int Y, int W, int H) {
    TBitmap img = Gradient(W, H, 9), mask(W, H, TPixelFormat::pf24bit);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        uint8_t* m = mask.ScanLine(y) + 3 * x;
        m[0] = m[1] = m[2] = uint8_t(x * 255 / std::max(1, W - 1));
      }
    return doc->AddBitmapLayer(&img, &mask, "#1", 100, TPoint{X, Y});
  }
  static void PutForeign(const QImage& Image) {
    auto* mime = new QMimeData;
    mime->setImageData(Image);
    QGuiApplication::clipboard()->setMimeData(mime);
  }
  static bool SameBitmap(const TBitmap& A, const TBitmap& B) {
    if (A.Width() != B.Width() || A.Height() != B.Height()) return false;
    for (int y = 0; y < A.Height(); ++y)
      if (std::memcmp(A.ScanLine(y), B.ScanLine(y), 3 * size_t(A.Width())) != 0) return false;
    return true;
  }
};

TEST_F(ClipboardTest, FingerprintToleratesTwelvePerChannel) {
  TClipboardData data;
  TBitmap b(9, 7, TPixelFormat::pf24bit);
  b.Canvas().Brush.Color = 0x404040;
  b.Canvas().FillRect({0, 0, 9, 7});
  data.TakeFingerprint(b);
  struct Case {
    int x, y, delta;
    bool matches;
  } cases[] = {{0, 0, 12, true}, {0, 0, 13, false},  {8, 6, -12, true}, {8, 6, -13, false},
               {4, 3, 12, true}, {4, 3, 13, false},  {1, 1, 100, true}};
  for (const Case& c : cases) {
    TBitmap t = b;
    t.SetPixelColor(c.x, c.y, 0x404040 + c.delta * 0x010000);
    EXPECT_EQ(data.Matches(t), c.matches) << c.x << "," << c.y << " " << c.delta;
  }
  EXPECT_FALSE(data.Matches(TBitmap(9, 8, TPixelFormat::pf24bit)));
  // A single pixel is sampled three times.
  TBitmap one(1, 1, TPixelFormat::pf24bit);
  one.SetPixelColor(0, 0, 0x123456);
  data.TakeFingerprint(one);
  EXPECT_EQ(data.PixelTopLeft, 0x123456);
  EXPECT_EQ(data.PixelBottomRight, 0x123456);
  EXPECT_EQ(data.PixelCentre, 0x123456);
}

// Copy a layer with alpha, paste it back as a layer: the alpha and the
// place come back; a second paste is centred.
TEST_F(ClipboardTest, CopiedLayerPastesBackAtItsPlaceThenCentred) {
  const int i = AddRampLayer(7, 9, 30, 20);
  fake.operationRect = TRect{0, 0, 30, 20};
  ClipboardData().CopyLayer();
  ASSERT_TRUE(QGuiApplication::clipboard()->mimeData()->hasImage());
  ASSERT_TRUE(PasteAsNewLayer("#2"));
  const TLayerItem& first = *doc->CurrentLayer();
  EXPECT_EQ(first.Offset, (TPoint{7, 9}));
  EXPECT_TRUE(SameBitmap(first.Image, doc->Layers[i].Image));
  EXPECT_TRUE(SameBitmap(first.Mask, doc->Layers[i].Mask));
  ASSERT_TRUE(PasteAsNewLayer("#3"));
  EXPECT_EQ(doc->CurrentLayer()->Offset, (TPoint{35, 30}));  // centred in 100 x 80
  EXPECT_TRUE(SameBitmap(doc->CurrentLayer()->Mask, doc->Layers[i].Mask));
}

TEST_F(ClipboardTest, PartOfALayerCarriesItsAlphaRectangle) {
  const int i = AddRampLayer(0, 0, 30, 20);
  fake.operationRect = TRect{10, 5, 20, 15};
  ClipboardData().CopyLayer();
  TBitmap image, mask;
  ASSERT_TRUE(ClipboardData().GetImage(image, mask));
  ASSERT_EQ(mask.Width(), 10);
  EXPECT_EQ(mask.ScanLine(0)[0], doc->Layers[i].Mask.ScanLine(5)[30]);
  EXPECT_EQ(CopyMemory().TopLeft, (TPoint{10, 5}));
  // An empty rectangle empties the clipboard.
  fake.operationRect = TRect{40, 40, 50, 50};
  ClipboardData().CopyLayer();
  const QMimeData* md = QGuiApplication::clipboard()->mimeData();
  EXPECT_TRUE(!md || !md->hasImage());
}

// Another program's image never takes our copy's alpha: not when its size
// differs, and not when size and sample pixels match (our copy is known by
// its serial).
TEST_F(ClipboardTest, ForeignImagesGetNoStaleAlpha) {
  AddRampLayer(0, 0, 30, 20);
  fake.operationRect = TRect{0, 0, 30, 20};
  for (bool sameSize : {false, true}) {
    ClipboardData().CopyLayer();
    ASSERT_FALSE(ClipboardData().Mask.Empty());
    QImage look = BitmapToImage(doc->Layers[1].Image).convertToFormat(QImage::Format_RGB32);
    if (!sameSize) look = look.copy(0, 0, 29, 20);
    PutForeign(look);
    TBitmap image, mask;
    ASSERT_TRUE(ClipboardData().GetImage(image, mask));
    EXPECT_TRUE(mask.Empty()) << sameSize;
    EXPECT_EQ(ClipboardData().Width, 0) << "the companion is reset";
    EXPECT_TRUE(ClipboardData().Mask.Empty());
  }
}

// Decision: a foreign image with alpha is split into image and mask, as
// other programs' PNG copies expect.
TEST_F(ClipboardTest, ForeignAlphaBecomesTheMask) {
  QImage argb(4, 2, QImage::Format_ARGB32);
  argb.fill(qRgba(10, 20, 30, 255));
  argb.setPixel(1, 0, qRgba(200, 100, 50, 64));
  argb.setPixel(3, 1, qRgba(0, 0, 0, 0));
  PutForeign(argb);
  TBitmap image, mask;
  ASSERT_TRUE(ClipboardData().GetImage(image, mask));
  ASSERT_EQ(mask.Width(), 4);
  EXPECT_EQ(mask.ScanLine(0)[3], 255 - 64);
  EXPECT_EQ(mask.ScanLine(1)[9], 255);
  EXPECT_EQ(mask.ScanLine(0)[0], 0);
  EXPECT_EQ(image.GetPixelColor(1, 0), 0x3264C8);  // colour kept, not premultiplied
  // An opaque foreign image has no mask.
  argb.fill(qRgba(1, 2, 3, 255));
  PutForeign(argb);
  ASSERT_TRUE(ClipboardData().GetImage(image, mask));
  EXPECT_TRUE(mask.Empty());
}

// A PNG whose header claims more pixels than the cap is refused before it
// is decoded.
TEST_F(ClipboardTest, OversizedImageIsRefusedWithAMessage) {
  QImage small(4, 4, QImage::Format_RGB32);
  small.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  small.save(&buffer, "PNG");
  // IHDR width and height at bytes 16..23, its CRC at 29..32.
  const uint32_t side = 40000;
  for (int k = 0; k < 2; ++k)
    for (int b = 0; b < 4; ++b) png[16 + 4 * k + b] = char((side >> (24 - 8 * b)) & 0xFF);
  const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(png.constData() + 12), 17));
  for (int b = 0; b < 4; ++b) png[29 + b] = char((crc >> (24 - 8 * b)) & 0xFF);
  auto* mime = new QMimeData;
  mime->setData("image/png", png);
  QGuiApplication::clipboard()->setMimeData(mime);
  TBitmap image, mask;
  fake.messages.clear();
  EXPECT_FALSE(ClipboardData().GetImage(image, mask));
  ASSERT_EQ(fake.messages.size(), 1u);
  EXPECT_NE(fake.messages[0].find("40000"), std::string::npos);
  EXPECT_TRUE(image.Empty());
}

TEST_F(ClipboardTest, HalvesAndMaskWithForeground) {
  QImage both(10, 3, QImage::Format_RGB32);
  both.fill(qRgb(255, 0, 0));
  for (int y = 0; y < 3; ++y)
    for (int x = 5; x < 10; ++x) both.setPixel(x, y, qRgb(x * 20, x * 20, x * 20));
  PutForeign(both);
  ASSERT_TRUE(PasteImageAndMaskAsNewLayer("#1"));
  const TLayerItem& l = *doc->CurrentLayer();
  EXPECT_EQ(l.Image.Width(), 5);
  EXPECT_EQ(l.Image.GetPixelColor(0, 0), 0x0000FF);
  EXPECT_EQ(l.Mask.ScanLine(0)[3 * 2], 7 * 20);
  EXPECT_EQ(l.Offset, (TPoint{47, 38}));  // centred

  fake.foreground = 0x00FF00;
  ASSERT_TRUE(PasteMaskAsNewLayer("#2"));
  const TLayerItem& m = *doc->CurrentLayer();
  EXPECT_EQ(m.Image.Width(), 10);
  EXPECT_EQ(m.Image.GetPixelColor(9, 2), 0x00FF00);
  EXPECT_EQ(m.Mask.ScanLine(0)[3 * 9], 180);
}

TEST_F(ClipboardTest, PasteAsNewImageKeepsAlphaAndResolution) {
  AddRampLayer(0, 0, 30, 20);
  doc->ResolutionX = 300;
  fake.operationRect = TRect{0, 0, 30, 20};
  ClipboardData().CopyLayer();
  ASSERT_TRUE(PasteAsNewImage());
  ASSERT_EQ(fake.newDocs.size(), 1u);
  TLayeredDocument& d = *fake.newDocs[0];
  EXPECT_EQ(fake.newColours[0], 16777216);
  EXPECT_EQ(d.Layers[0].Image.Width(), 30);
  EXPECT_FALSE(d.Layers[0].Mask.Empty());
  EXPECT_EQ(d.Layers[0].Mask.ScanLine(0)[3 * 29], 255);
  EXPECT_EQ(d.ResolutionX, 300);
  EXPECT_EQ(fake.statusUpdates, 1);
}

TEST_F(ClipboardTest, PasteIntoLayerAlphaTurnsWhiteOpaque) {
  const int i = AddRampLayer(0, 0, 20, 10);
  QImage img(10, 5, QImage::Format_RGB32);
  img.fill(Qt::white);
  img.setPixel(0, 0, qRgb(0, 0, 0));
  PutForeign(img);
  ASSERT_TRUE(PasteIntoLayerAlpha());
  const TBitmap& m = doc->Layers[i].Mask;
  ASSERT_EQ(m.Width(), 20);  // resized to the alpha's size
  EXPECT_EQ(m.ScanLine(9)[3 * 19], 0);
  EXPECT_EQ(m.ScanLine(0)[0], 255);
  // A layer without alpha is left alone.
  doc->SetCurrentLayerIndex(0);
  EXPECT_TRUE(PasteIntoLayerAlpha());
  EXPECT_TRUE(doc->Layers[0].Mask.Empty());
}

// "Coller dedans": "Ajuster la taille" enlarges a small image to fit the
// rectangle, "Centrer" keeps its size and centres it.
TEST_F(ClipboardTest, PasteIntoSelectionFitsOrCentres) {
  QImage red(10, 10, QImage::Format_RGB32);
  red.fill(qRgb(255, 0, 0));
  fake.operationRect = TRect{10, 10, 50, 30};
  for (bool fit : {true, false}) {
    NewDocument(100, 80);
    PutForeign(red);
    TBitmap before = doc->Layers[0].Image;
    PasteIntoSelection(fit);
    const TBitmap& after = doc->Layers[0].Image;
    const TRect painted = fit ? TRect{20, 10, 40, 30} : TRect{25, 15, 35, 25};
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 100; ++x) {
        const TColor c = after.GetPixelColor(x, y);
        if (painted.Contains(TPoint{x, y}))
          ASSERT_TRUE(ColorsWithinTolerance(c, 0x0000FF, 2)) << (fit ? "fit " : "centre ") << x << "," << y;
        else
          ASSERT_EQ(c, before.GetPixelColor(x, y)) << (fit ? "fit " : "centre ") << x << "," << y;
      }
    EXPECT_GE(fake.endOperations, 1);
  }
}

TEST_F(ClipboardTest, CopyMergedCarriesTheDocumentsAlpha) {
  AddRampLayer(0, 0, 30, 20);
  doc->Layers[0].EnsureMask(true);  // a transparent background
  fake.hasAlpha = true;
  ClipboardData().CopyMerged();
  TBitmap image, mask;
  ASSERT_TRUE(ClipboardData().GetImage(image, mask));
  EXPECT_EQ(image.Width(), 100);
  ASSERT_FALSE(mask.Empty());
  EXPECT_EQ(mask.ScanLine(50)[3 * 50], 255);  // nothing there
  EXPECT_EQ(mask.ScanLine(0)[0], 0);          // the opaque end of the ramp
  // The clipboard's image carries the same alpha for other programs.
  const QImage q = qvariant_cast<QImage>(QGuiApplication::clipboard()->mimeData()->imageData());
  EXPECT_EQ(qAlpha(q.pixel(50, 50)), 0);
  EXPECT_EQ(qAlpha(q.pixel(0, 0)), 255);
}

TEST_F(ClipboardTest, SvgPicturesPasteAtScreenResolutionWithoutExternalFiles) {
  TMyMetaFile meta;
  ASSERT_TRUE(meta.LoadFromData(
      "<svg xmlns='http://www.w3.org/2000/svg' width='96' height='48'>"
      "<rect x='0' y='0' width='96' height='48' fill='#00ff00'/><rect x='10' y='10' width='20' height='5' "
      "fill='#ff0000'/></svg>"));
  EXPECT_EQ(meta.MMWidth, 2540);
  EXPECT_EQ(meta.MMHeight, 1270);
  TBitmap b;
  ASSERT_TRUE(MetafileToBitmap(meta, b, false));
  EXPECT_EQ(b.Width(), 96);
  EXPECT_EQ(b.Height(), 48);
  EXPECT_EQ(b.GetPixelColor(15, 12), 0x0000FF);
  EXPECT_EQ(b.GetPixelColor(50, 30), 0x00FF00);

  for (const char* bad : {"<svg xmlns='http://www.w3.org/2000/svg' width='9' height='9' "
                          "xmlns:xlink='http://www.w3.org/1999/xlink'><image xlink:href='file:///etc/hosts' "
                          "width='9' height='9'/></svg>",
                          "<svg xmlns='http://www.w3.org/2000/svg' width='9' height='9'><rect "
                          "style='fill:url(http://example.org/p.svg#a)' width='9' height='9'/></svg>",
                          "<svg xmlns='http://www.w3.org/2000/svg' width='0' height='9'/>", "not svg"})
    EXPECT_FALSE(meta.LoadFromData(bad)) << bad;

  // A transparent picture from the clipboard comes with a mask of its own
  // size, trimmed to its content.
  auto* mime = new QMimeData;
  mime->setData("image/svg+xml", "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='30'>"
                                 "<rect x='10' y='5' width='20' height='10' fill='#0000ff'/></svg>");
  QGuiApplication::clipboard()->setMimeData(mime);
  TBitmap image, mask;
  ASSERT_TRUE(ClipboardData().GetImage(image, mask));
  EXPECT_EQ(image.Width(), 20);
  EXPECT_EQ(image.Height(), 10);
  EXPECT_EQ(mask.Width(), image.Width());
  EXPECT_EQ(mask.Height(), image.Height());
}

}  // namespace
