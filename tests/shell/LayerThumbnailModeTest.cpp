// View > "Miniature des calques": every layer panel, of the documents open
// and of those opened later, takes the chosen mode at once.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>

#include "MainWindowDriving.h"
#include "document/window/ImgForm.h"
#include "document/window/LayerNavigator.h"
#include "shell/MainForm.h"

namespace {

struct TPanelGeometry {
  bool shown = false;
  bool thumbs = false;
  int width = 0;
  int rowHeight = 0;
};

TPanelGeometry GeometryOf(const TNewImgForm& Doc) {
  const TLayerNavigator& p = *Doc.LayerPanel;
  return {!p.isHidden(), p.ShowThumb(), p.width(), p.RowHeight()};
}

TEST(LayerThumbnailMode, EveryPanelTakesTheChosenMode) {
  TPictureWindow window(PlainPicture(60, 40));
  auto& [program, form, doc] = window;
  ASSERT_TRUE(doc);
  TPanelGeometry geometry[4];
  for (const int mode : {2, 0, 3, 1}) {
    form.MenuAffichageMiniatureItems[size_t(mode)]->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(form.MenuAffichageMiniatureItems[size_t(mode)]->isChecked());
    // A document opened after the choice has the same panel.
    TNewImgForm* later = OpenPicture(program, form, PlainPicture(50, 30), "later" + std::to_string(mode) + ".png");
    ASSERT_TRUE(later);
    QApplication::processEvents();
    geometry[mode] = GeometryOf(*doc);
    const TPanelGeometry g = GeometryOf(*later);
    EXPECT_EQ(geometry[mode].shown, g.shown) << "mode " << mode;
    if (g.shown) {
      EXPECT_EQ(geometry[mode].thumbs, g.thumbs) << "mode " << mode;
      EXPECT_EQ(geometry[mode].width, g.width) << "mode " << mode;
      EXPECT_EQ(geometry[mode].rowHeight, g.rowHeight) << "mode " << mode;
    }
    delete later->SubWindow();
    QApplication::processEvents();
  }
  // "Masquer": no panel.
  EXPECT_FALSE(geometry[0].shown);
  // "Taille standard" and "Taille large": thumbnails, the large ones larger.
  for (const int mode : {1, 2, 3}) EXPECT_TRUE(geometry[mode].shown) << "mode " << mode;
  EXPECT_TRUE(geometry[1].thumbs);
  EXPECT_TRUE(geometry[2].thumbs);
  EXPECT_GT(geometry[2].width, geometry[1].width);
  EXPECT_GT(geometry[2].rowHeight, geometry[1].rowHeight);
  // "Texte": names only, in rows lower than the thumbnails'.
  EXPECT_FALSE(geometry[3].thumbs);
  EXPECT_LT(geometry[3].rowHeight, geometry[1].rowHeight);
}

}  // namespace
