// The headless layer facade: where added layers land, what the background
// operations do to masks, and the moves it refuses.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "document/model/DocumentLayerFacade.h"
#include "document/model/LayeredDocument.h"
#include "document/model/TxtData.h"
#include "pixel/TestBitmaps.h"

using test_bitmaps::MaskFrom;
using test_bitmaps::Noise;

namespace {

// Builds a four-layer document, "#0" at the bottom, and drives it through the facade while reading
// the results straight from the document. Both members work on the same document, so an index
// returned by the facade can be used on doc.Layers. Googletest makes a new fixture for each test,
// so the edits of one test never reach the next. Calls within a test do build on each other: an
// added layer's place depends on the current index left by the call before.
class LayerFacadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const TBitmap bg = Noise(10, 8, 1);
    facade.SetSingleLayer(&bg, nullptr, "#0");
    for (const char* name : {"#1", "#2", "#3"}) {
      const TBitmap image = Noise(4, 4, 2);
      facade.AddImageLayer(&image, nullptr, name, 100, TPoint{});
    }
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int i = 0; i < doc.Layers.Count(); ++i) names.push_back(doc.Layers[i].Name);
    return names;
  }
  TLayeredDocument doc;
  // Members are constructed in declaration order, so doc must stay above the facade that is built
  // from it.
  TDocumentLayerFacade facade{doc};
};

}  // namespace

TEST_F(LayerFacadeTest, AddedLayersLandJustAboveTheCurrentOne) {
  EXPECT_EQ(Names(), (std::vector<std::string>{"#0", "#1", "#2", "#3"}));
  EXPECT_FALSE(doc.Layers[1].Mask.Empty());  // an explicit opaque mask
  EXPECT_EQ(doc.Layers[1].Mask.ScanLine(0)[0], 0);
  doc.SetCurrentLayerIndex(1);
  EXPECT_EQ(facade.AddColorLayer(clRed, 50, "c", false), 2);
  EXPECT_EQ(doc.CurrentLayerIndex, 2);
  EXPECT_EQ(facade.AddAdjustmentLayer(TLayerAdjustment{}, 50, "a"), 3);
  doc.SetCurrentLayerIndex(0);
  EXPECT_EQ(facade.AddTextLayer(std::make_unique<TTextData>(), "t"), 1);
  // Index 5 is "#2" at this point, yet the copy lands at 2, just above the current text layer and
  // not above its source.
  EXPECT_EQ(facade.DuplicateLayer(5, "d"), 2);
  EXPECT_EQ(facade.DuplicateLayer(9, "x"), -1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"#0", "t", "d", "#1", "c", "a", "#2", "#3"}));
}

TEST_F(LayerFacadeTest, MovesOfTheBackgroundOrOutsideTheListAreIgnored) {
  std::vector<std::pair<int, int>> notified;
  facade.OnChangeLayerIndex = [&notified](int From, int To) { notified.push_back({From, To}); };
  // In turn: moving the background, a source past the end, a target in the background's slot, a
  // target past the end, and a negative source.
  for (const auto& [from, to] : {std::pair{0, 2}, std::pair{4, 1}, std::pair{2, 0}, std::pair{1, 4}, std::pair{-1, 2}})
    facade.MoveLayer(from, to, true);
  EXPECT_EQ(Names(), (std::vector<std::string>{"#0", "#1", "#2", "#3"}));
  EXPECT_TRUE(notified.empty());
  // With false the move happens but is not reported: the order becomes #0, #3, #1, #2, and
  // notified later holds just {1, 2}.
  facade.MoveLayer(3, 1, false);
  EXPECT_EQ(doc.CurrentLayerIndex, 1);
  facade.MoveLayer(1, 2, true);
  EXPECT_EQ(Names(), (std::vector<std::string>{"#0", "#1", "#3", "#2"}));
  EXPECT_EQ(notified, (std::vector<std::pair<int, int>>{{1, 2}}));
  facade.DeleteLayer(0);  // the background goes only through DeleteBackground
  EXPECT_EQ(doc.Layers.Count(), 4);
  facade.DeleteLayer(2);
  EXPECT_EQ(Names(), (std::vector<std::string>{"#0", "#1", "#2"}));
}

TEST_F(LayerFacadeTest, BackgroundInsertionAndDeletionHandleTheMasks) {
  const TBitmap image = Noise(10, 8, 3);
  facade.InsertBackground(&image, nullptr, "new", true);
  EXPECT_EQ(doc.Layers[0].Name, "new");
  EXPECT_EQ(doc.CurrentLayerIndex, 0);
  EXPECT_EQ(doc.Layers[0].Mask.ScanLine(0)[0], 255);  // made transparent
  EXPECT_FALSE(doc.Layers[1].Mask.Empty());          // the old one got an opaque mask
  // Byte 27 is pixel 9 at three bytes each, so this reads the last pixel of the last row.
  EXPECT_EQ(doc.Layers[1].Mask.ScanLine(7)[27], 0);
  facade.DeleteBackground(true);
  EXPECT_EQ(doc.Layers[0].Name, "#0");
  EXPECT_TRUE(doc.Layers[0].Mask.Empty());
  const TBitmap mask = MaskFrom(10, 8, [](int, int) { return 9; });
  facade.InsertBackground(&image, &mask, "masked", true);
  // A mask passed in wins over the transparent flag: 9 stays instead of 255.
  EXPECT_EQ(doc.Layers[0].Mask.ScanLine(0)[0], 9);
  facade.DeleteBackground(false);
  EXPECT_FALSE(doc.Layers[0].Mask.Empty());
}
