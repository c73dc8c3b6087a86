#include "controls/MainImages.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QToolButton>
#include <algorithm>

#include "platform/ui/BitmapImage.h"

namespace {

int OpaqueCount(const QImage& Image) {
  int n = 0;
  for (int y = 0; y < Image.height(); ++y)
    for (int x = 0; x < Image.width(); ++x) n += qAlpha(Image.pixel(x, y)) > 0;
  return n;
}

// The largest saturation (HSV, 0..255) among the visible pixels.
int MaxSaturation(const QImage& Image) {
  int s = 0;
  for (int y = 0; y < Image.height(); ++y)
    for (int x = 0; x < Image.width(); ++x) {
      const QRgb p = Image.pixel(x, y);
      if (qAlpha(p) > 128) s = std::max(s, QColor(p).hsvSaturation());
    }
  return s;
}

QImage Picture(int Index, int Size, QIcon::Mode Mode) {
  return MainImagePixmap(Index, Size, Mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

TEST(MainImages, EverySizeHoldsTheWholeListAndTheNumberedPicturesTheDialogsAskFor) {
  for (int size : MainImageSizes) {
    const TImageList32& list = MainImageList(size);
    EXPECT_EQ(list.Count(), MainImageCount) << size;
    EXPECT_EQ(list.Width(), size);
    EXPECT_EQ(list.Height(), size);
    // Browse file, folder, the position grid, pipette, filter, pattern and
    // the three alignments keep their numbers.
    for (int index : {1, 3, 40, 41, 52, 58, 59, 97, 98, 99})
      EXPECT_GT(OpaqueCount(Picture(index, size, QIcon::Normal)), size) << "picture " << index << " at " << size;
  }
  EXPECT_EQ(MainImage::BrowseFile, 1);
  EXPECT_EQ(MainImage::Folder, 3);
  EXPECT_EQ(MainImage::Pipette, 52);
  // No picture: outside the list and the unused numbers.
  for (int index : {-1, 70, MainImageCount}) EXPECT_TRUE(MainImageIcon(index).isNull()) << index;
}

TEST(MainImages, ThemedListsShadowTheEnabledPicturesAndGreyTheDisabledOnes) {
  BuildThemedImageLists(TColor(0x808080), 37);
  EXPECT_TRUE(ThemedImageListsBuilt());
  const QImage source = BitmapToImage(MainImageList(16).Image(MainImage::Rgb));
  const QImage hot = Picture(MainImage::Rgb, 16, QIcon::Normal);
  const QImage disabled = Picture(MainImage::Rgb, 16, QIcon::Disabled);
  ASSERT_EQ(hot.size(), QSize(16, 16));
  ASSERT_EQ(disabled.size(), QSize(16, 16));
  // The shadow adds pixels below and right of the shape.
  EXPECT_GT(OpaqueCount(hot), OpaqueCount(source.convertToFormat(QImage::Format_ARGB32)));
  // The three colour discs are vivid; disabled they are nearly grey, and
  // the corner outside the shape stays transparent.
  EXPECT_GT(MaxSaturation(hot), 150);
  EXPECT_LT(MaxSaturation(disabled), 60);
  EXPECT_EQ(qAlpha(disabled.pixel(0, 0)), 0);

  BuildPlainDisabledImages(clWhite);
  EXPECT_FALSE(ThemedImageListsBuilt());
  // Plain: the enabled picture is the drawing itself (through a pixmap, as
  // the button shows it).
  EXPECT_EQ(Picture(MainImage::Rgb, 16, QIcon::Normal),
            QPixmap::fromImage(source).toImage().convertToFormat(QImage::Format_ARGB32));
  EXPECT_NE(Picture(MainImage::Rgb, 16, QIcon::Disabled), Picture(MainImage::Rgb, 16, QIcon::Normal));
}

TEST(MainImages, PictureButtonsShowTheirGlyphEnabledAndDisabled) {
  BuildPlainDisabledImages(clWhite);
  QToolButton browse, folder, pipette, align;
  browse.setText(QStringLiteral("..."));
  SetBrowseFileGlyph(&browse);
  SetBrowseFolderGlyph(&folder);
  SetPipetteGlyph(&pipette);
  SetButtonGlyph(MainImage::AlignCentre, &align);
  SetButtonGlyph(70, nullptr);  // nothing to do, no crash
  EXPECT_TRUE(browse.text().isEmpty());
  EXPECT_EQ(browse.iconSize(), QSize(16, 16));
  const struct {
    QToolButton* Button;
    int Image;
  } cases[] = {{&browse, 1}, {&folder, 3}, {&pipette, 52}, {&align, 98}};
  for (const auto& c : cases) {
    ASSERT_FALSE(c.Button->icon().isNull()) << c.Image;
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled})
      EXPECT_EQ(c.Button->icon().pixmap(QSize(16, 16), 1.0, mode).toImage().convertToFormat(QImage::Format_ARGB32),
                Picture(c.Image, 16, mode))
          << c.Image << " mode " << mode;
  }
}
