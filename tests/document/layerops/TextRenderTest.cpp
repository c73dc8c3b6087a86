// Text layers from their text data, measured against Qt's font metrics
// (DejaVu Sans is on the machine): the mask's size and placement, spacing,
// turning, negative and outline colours, patterns, the size caps, new and
// edited text layers and text made into a selection.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <cmath>
#include <filesystem>

#include "document/layerops/LayerOps.h"
#include "document/layerops/TextRender.h"
#include "document/model/TxtData.h"
#include "document/tools/Pattern.h"
#include "LayerOpsFixture.h"
#include "pixel/Thumbnails.h"

using namespace layeropstest;

namespace {

TTextData Text(const std::vector<std::string>& Lines, int Size = 20) {
  TTextData d;
  d.FontName = "DejaVu Sans";
  d.FontSize = uint16_t(Size);
  d.FontType = 4;
  d.TextColour = 0x0000FF;
  d.Smooth = 1;
  d.Opacity = 100;
  d.Lines = Lines;
  return d;
}

QFont QtFont(int Size) {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(int(std::lround(Size * 96 / 72.0)));
  f.setKerning(false);
  return f;
}

TRect Content(const TBitmap& Mask, int Threshold = 0) {
  TRect r{Mask.Width(), Mask.Height(), 0, 0};
  for (int y = 0; y < Mask.Height(); ++y)
    for (int x = 0; x < Mask.Width(); ++x)
      if (Mask.ScanLine(y)[3 * x] < 255 - Threshold) {
        r.Left = std::min(r.Left, x), r.Top = std::min(r.Top, y);
        r.Right = std::max(r.Right, x + 1), r.Bottom = std::max(r.Bottom, y + 1);
      }
  return r;
}

uint8_t MaskPixel(const TBitmap& Mask, int X, int Y) { return Mask.ScanLine(Y)[3 * X]; }

class TextRenderTest : public TLayerOpsTest {
 protected:
  int AddText(TTextData D) {
    const int i = facade->AddTextLayer(std::make_unique<TTextData>(std::move(D)), "T");
    RenderTextLayer(doc->Layers[i]);
    return i;
  }
};

TEST_F(TextRenderTest, OneLineMaskIsTheTextPlusThreePixelsEachSide) {
  const TBitmap mask = BuildTextMask(Text({"Hello"}));
  const QFontMetrics fm(QtFont(20));
  EXPECT_EQ(mask.Width(), fm.horizontalAdvance(QStringLiteral("Hello")) + 6);
  EXPECT_EQ(mask.Height(), fm.height() + 6);
  // The ink lies where Qt's bounding rectangle puts it for text drawn at (3, 3).
  const QRect ink = fm.tightBoundingRect(QStringLiteral("Hello")).translated(3, 3 + fm.ascent());
  const TRect c = Content(mask);
  EXPECT_NEAR(c.Left, ink.left(), 1);
  EXPECT_NEAR(c.Top, ink.top(), 1);
  EXPECT_NEAR(c.Right, ink.right() + 1, 1);
  EXPECT_NEAR(c.Bottom, ink.bottom() + 1, 1);
}

TEST_F(TextRenderTest, SpacingAndAlignment) {
  const QFontMetrics fm(QtFont(20));
  const int m = fm.horizontalAdvance(QLatin1Char('M'));
  const int hm = fm.height();
  TTextData d = Text({"Wide", "a"});
  d.SpacingX = -50;
  QFont spaced = QtFont(20);
  spaced.setLetterSpacing(QFont::AbsoluteSpacing, -(m * 50 / 100));
  const int largest = QFontMetrics(spaced).horizontalAdvance(QStringLiteral("Wide"));
  TBitmap mask = BuildTextMask(d);
  EXPECT_EQ(mask.Width(), largest + m * 50 / 100 + 6);
  EXPECT_EQ(mask.Height(), 2 * hm + 6);

  d.SpacingX = 0;
  d.SpacingY = 50;
  mask = BuildTextMask(d);
  EXPECT_EQ(mask.Height(), 2 * (hm + hm * 50 / 100) + 6);
  d.SpacingY = -50;
  mask = BuildTextMask(d);
  EXPECT_EQ(mask.Height(), 2 * (hm - hm * 50 / 100) + 6 + hm * 50 / 100);

  // The short line moves with the alignment.
  d.SpacingY = 0;
  int lefts[3];
  for (int a = 0; a < 3; ++a) {
    d.Alignment = int16_t(a);
    mask = BuildTextMask(d);
    TBitmap second(mask.Width(), hm, TPixelFormat::pf24bit);
    for (int y = 0; y < hm; ++y) std::memcpy(second.ScanLine(y), mask.ScanLine(3 + hm + y), 3 * size_t(mask.Width()));
    lefts[a] = Content(second).Left;
  }
  EXPECT_LT(lefts[0], lefts[1]);
  EXPECT_LT(lefts[1], lefts[2]);
}

// Angle 90 turns the text clockwise: the block's sides swap and the text
// runs from top to bottom; a font that cannot turn has its mask turned.
TEST_F(TextRenderTest, AngleNinetyRunsTopToBottom) {
  TTextData d = Text({"Lj long"}, 30);
  const TBitmap flat = BuildTextMask(d);
  d.Angle = 90;
  const TBitmap turned = BuildTextMask(d);
  EXPECT_NEAR(turned.Width(), flat.Height(), 1);
  EXPECT_NEAR(turned.Height(), flat.Width(), 1);
  const TRect f = Content(flat), t = Content(turned);
  EXPECT_GT(t.Height(), t.Width());
  // Clockwise: the flat text's left margin becomes the top margin and its
  // top margin the right margin.
  EXPECT_NEAR(t.Top, f.Left, 2);
  EXPECT_NEAR(turned.Width() - t.Right, f.Top, 2);

  d.FontType = 0;
  const TBitmap rotated = BuildTextMask(d);
  EXPECT_NEAR(rotated.Width(), flat.Height(), 1);
  EXPECT_NEAR(rotated.Height(), flat.Width(), 1);
  const TRect r = Content(rotated, 40);
  EXPECT_NEAR(r.Top, f.Left, 2);
}

TEST_F(TextRenderTest, NegativeAndOutlineColours) {
  TTextData d = Text({"I"}, 60);
  d.FontStyle = 1;
  d.Negative = 1;
  const int n = AddText(d);
  const TLayerItem& neg = doc->Layers[n];
  const TBitmap flat = BuildTextMask(Text({"I"}, 60));
  const TRect ink = Content(flat);
  // Opaque outside the letter, transparent inside.
  EXPECT_EQ(neg.Mask.ScanLine(0)[0], 0);
  const int cx = (ink.Left + ink.Right) / 2 + 2, cy = (ink.Top + ink.Bottom) / 2 + 2;  // two of padding
  EXPECT_EQ(MaskPixel(neg.Mask, cx, cy), 255);

  TTextData o = Text({"I"}, 60);
  o.FontStyle = 1;
  o.Outline = 1;
  o.OutlineColour = 0x00FF00;
  const int k = AddText(o);
  const TLayerItem& out = doc->Layers[k];
  const TBitmap textMask = BuildTextMask(o);
  TRect c;
  FindContentRect(textMask, 0, clWhite, c);
  // Layer pixels: the mask's content at 2 + 2 (padding and the outline's
  // border) from the left of the content.
  const int midY = out.Image.Height() / 2;
  EXPECT_EQ(out.Image.GetPixelColor(out.Image.Width() / 2, midY), 0x0000FF);
  // The first opaque pixel of the middle row carries the outline colour.
  int x = 0;
  while (x < out.Image.Width() && out.Mask.ScanLine(midY)[3 * x] == 255) ++x;
  ASSERT_LT(x, out.Image.Width());
  EXPECT_EQ(out.Image.GetPixelColor(x, midY), 0x00FF00);
  // Fully transparent pixels are white.
  EXPECT_EQ(out.Image.GetPixelColor(0, 0), 0xFFFFFF);
  EXPECT_EQ(out.Colour, 0x00FF00);
}

TEST_F(TextRenderTest, SettingsCopiedAndOffsetKeptOnReRender) {
  TTextData d = Text({"ab"});
  d.Opacity = 40;
  d.Shadow = 1;
  d.ShadowDX = -3;
  d.ShadowColour = 0x112233;
  const int i = AddText(d);
  TLayerItem& l = doc->Layers[i];
  EXPECT_EQ(l.Opacity, 40);
  EXPECT_TRUE(l.Shadow.Enabled);
  EXPECT_EQ(l.Shadow.DX, -3);
  EXPECT_EQ(l.Shadow.Colour, 0x112233);
  l.Offset = TPoint{12, 34};
  const int w = l.Image.Width();
  static_cast<TTextData*>(l.LayerData.get())->Lines = {"a much longer line"};
  RenderTextLayer(l);
  EXPECT_GT(l.Image.Width(), w);
  EXPECT_EQ(l.Offset, (TPoint{12, 34}));
}

// Sizes come from documents: a huge font or a huge number of lines leaves
// a blank layer and a message instead of a huge allocation.
TEST_F(TextRenderTest, OversizedTextLeavesABlankLayer) {
  for (int k = 0; k < 2; ++k) {
    TTextData d = Text({"W"}, k == 0 ? 65535 : 20);
    if (k == 1) d.Lines.assign(200000, "x");
    EXPECT_THROW(BuildTextMask(d), ETextMaskTooLarge);
    fake.messages.clear();
    const int i = AddText(d);
    const TLayerItem& l = doc->Layers[i];
    EXPECT_EQ(l.Image.Width(), 1);
    EXPECT_EQ(l.Mask.ScanLine(0)[0], 255);
    EXPECT_EQ(fake.messages.size(), 1u);
  }
}

TEST_F(TextRenderTest, PatternFillFromRegularFilesOnly) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "brw_text_pattern";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  QImage pat(4, 4, QImage::Format_RGB32);
  pat.fill(qRgb(0, 255, 0));
  ASSERT_TRUE(pat.save(QString::fromStdString((dir / "green.png").string())));
  ASSERT_EQ(mkfifo((dir / "fifo.png").c_str(), 0600), 0);

  struct Case {
    std::string file;
    TColor fill;
  } cases[] = {{(dir / "green.png").string(), 0x00FF00},
               {(dir / "missing.png").string(), 0x0000FF},
               {(dir / "fifo.png").string(), 0x0000FF}};
  for (const Case& c : cases) {
    TTextData d = Text({"I"}, 60);
    d.FontStyle = 1;
    d.PatternFill = 1;
    d.PatternFile = c.file;
    const int i = AddText(d);
    const TLayerItem& l = doc->Layers[i];
    EXPECT_EQ(l.Image.GetPixelColor(l.Image.Width() / 2, l.Image.Height() / 2), c.fill) << c.file;
    EXPECT_EQ(static_cast<TTextData*>(l.LayerData.get())->PatternFile, c.file);
  }
  std::filesystem::remove_all(dir);
}

TEST_F(TextRenderTest, NewTextLayersArePlacedEditsRepaint) {
  fake.visible = TRect{0, 0, 100, 80};
  CreateOrUpdateTextLayer("#1", std::make_unique<TTextData>(Text({"ab"})), true, TRect{0, 0, 100, 80});
  TLayerItem* l = doc->CurrentLayer();
  ASSERT_EQ(l->Kind, lkText);
  EXPECT_EQ(l->Offset.X, (100 - l->Image.Width()) / 2);
  EXPECT_EQ(l->Offset.Y, (80 - l->Image.Height()) / 2);
  EXPECT_EQ(fake.endOperations, 0);

  static_cast<TTextData*>(l->LayerData.get())->TextColour = 0x00FF00;
  const TPoint offset = l->Offset;
  CreateOrUpdateTextLayer("", nullptr, false, TRect{});
  EXPECT_EQ(fake.endOperations, 1);
  EXPECT_EQ(fake.repaints, 1);
  EXPECT_EQ(l->Offset, offset);

  // A text for a rectangle other than the document's (the selection's)
  // goes to its top-left, the text's own size kept inside the document.
  Select(TRect{90, 5, 95, 10});
  CreateOrUpdateTextLayer("#2", std::make_unique<TTextData>(Text({"ab"})), true, TRect{90, 5, 95, 10});
  const TLayerItem* t = doc->CurrentLayer();
  EXPECT_EQ(t->Offset, (TPoint{100 - t->Image.Width(), 5}));
  CreateOrUpdateTextLayer("#3", std::make_unique<TTextData>(Text({"ab"})), true, TRect{10, 20, 15, 25});
  EXPECT_EQ(doc->CurrentLayer()->Offset, (TPoint{10, 20}));
}

// A Windows family the machine lacks is matched by fontconfig; the stored
// name is kept.
TEST_F(TextRenderTest, MissingFamilyIsSubstitutedAndKept) {
  TTextData d = Text({"Abc"});
  d.FontName = "Arial";
  const int i = AddText(d);
  const TLayerItem& l = doc->Layers[i];
  EXPECT_GT(l.Image.Width(), 10);
  EXPECT_EQ(static_cast<TTextData*>(l.LayerData.get())->FontName, "Arial");
}

TEST_F(TextRenderTest, TextBecomesTheSelectionAtThreshold128) {
  TSelectionControl* sel = selection;
  TTextData d = Text({"Hi"}, 30);
  TextToSelection(d, false);
  EXPECT_EQ(sel->Shape(), ssBitmap);
  EXPECT_FALSE(sel->Inverted());
  EXPECT_TRUE(sel->Visible());
  const TBitmap mask = BuildTextMask(d);
  TRect dark{mask.Width(), mask.Height(), 0, 0};
  for (int y = 0; y < mask.Height(); ++y)
    for (int x = 0; x < mask.Width(); ++x)
      if (mask.ScanLine(y)[3 * x] <= 128) {
        dark.Left = std::min(dark.Left, x), dark.Top = std::min(dark.Top, y);
        dark.Right = std::max(dark.Right, x + 1), dark.Bottom = std::max(dark.Bottom, y + 1);
      }
  EXPECT_EQ(sel->SelRect().Width(), dark.Width());
  EXPECT_EQ(sel->SelRect().Height(), dark.Height());
  EXPECT_EQ(sel->SelRect().TopLeft(), (TPoint{0, 0}));  // at the background's offset
  // Centred in the visible part.
  fake.visible = TRect{0, 0, 100, 80};
  TextToSelection(d, true);
  EXPECT_EQ(sel->SelRect().Left, (100 - dark.Width()) / 2);
  EXPECT_EQ(sel->SelRect().Top, (80 - dark.Height()) / 2);
}

}  // namespace
