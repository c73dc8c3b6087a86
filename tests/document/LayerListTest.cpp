// The layer list keeps the document's current index in range.
#include <gtest/gtest.h>

#include "document/LayeredDocument.h"

TEST(LayerList, DeletingTheLastLayersKeepsTheCurrentIndexInRange) {
  TLayeredDocument doc;
  TBitmap image(4, 4);
  doc.NewFromBitmap(&image, nullptr, "Fond");
  doc.AddBitmapLayer(&image, nullptr, "Calque 1", 100, TPoint{0, 0});
  ASSERT_EQ(doc.CurrentLayerIndex, 1);
  doc.Layers.Delete(1);
  EXPECT_EQ(doc.CurrentLayerIndex, 0);
  doc.Layers.Delete(0);
  EXPECT_EQ(doc.CurrentLayerIndex, -1);
  EXPECT_EQ(doc.CurrentLayer(), nullptr);
}
