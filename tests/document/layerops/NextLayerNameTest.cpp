/*
 * Tests the name offered for the next layer: one more than the largest number that follows "#" in
 * the current layer names. A table of name lists is run, with a new document for each list.
 */
#include <gtest/gtest.h>

#include "document/layerops/LayerOps.h"
#include "LayerOpsFixture.h"

using namespace layeropstest;

namespace {

class NextLayerNameTest : public TLayerOpsTest {};

// The number after "#" is read whole: names past "#999" never repeat.
TEST_F(NextLayerNameTest, OneMoreThanTheLargestNumber) {
  struct Case {
    std::vector<std::string> names;
    std::string next;
  } cases[] = {
      {{"#0", "#1", "#5", "Fond"}, "#6"},
      {{"Fond", "Texte"}, "#1"},
      {{"#0"}, "#1"},
      {{"#0", "#998", "#999", "#1000"}, "#1001"},
      {{"#0", "#12a", "#3"}, "#13"},
      {{"#0", "#", "#x", "#2"}, "#3"},
      {{"#0", "#007"}, "#8"},
      {{"#0", "#99999999999999999999"}, "#1"},
  };
  // Digits count up to the first other character, so "#12a" gives 12; a number too large to hold
  // is passed over.
  for (const Case& c : cases) {
    NewDocument(10, 10);
    doc->Layers[0].Name = c.names[0];
    TBitmap img(2, 2, TPixelFormat::pf24bit);
    for (size_t i = 1; i < c.names.size(); ++i) doc->AddBitmapLayer(&img, nullptr, c.names[i], 100, {});
    std::string name;
    NextLayerName(name);
    EXPECT_EQ(name, c.next) << c.names.back();
  }
}

}  // namespace
