// The layer list keeps the document's current index in range and tells the
// document to repaint after every change of its entries.
#include <gtest/gtest.h>

#include "document/model/LayeredDocument.h"
#include "platform/core/Exceptions.h"

namespace {

// Exercises the layer list both inside a document and alone, counting repaints by overriding the
// document's Invalidate. Filling a document goes through Add, which itself repaints, so the
// counter is set back to zero before the one operation under test. Orders are compared as
// comma-joined names, bottom first, and the current index is read from the owning document.
class TCountingDocument : public TLayeredDocument {
 public:
  void Invalidate() override { ++invalidations; }
  int invalidations = 0;
};

// The 2 x 2 image gives a copied layer a width that can be checked after Assign.
std::unique_ptr<TLayerItem> NamedLayer(const std::string& name) {
  auto layer = std::make_unique<TLayerItem>();
  layer->Name = name;
  layer->Opacity = 100;
  layer->Image = TBitmap(2, 2);
  return layer;
}

// The layer names, bottom first.
std::string Names(const TLayerList& list) {
  std::string s;
  for (int i = 0; i < list.Count(); ++i) s += (i ? "," : "") + list[i].Name;
  return s;
}

void Fill(TLayeredDocument& doc, int count) {
  // Names run from "a" upwards, so a count of 4 gives a,b,c,d.
  for (int i = 0; i < count; ++i) doc.Layers.Add(NamedLayer(std::string(1, char('a' + i))));
}

TEST(LayerList, DeletingTheLastLayersKeepsTheCurrentIndexInRange) {
  TLayeredDocument doc;
  TBitmap image(4, 4);
  doc.NewFromBitmap(&image, nullptr, "Fond");
  doc.AddBitmapLayer(&image, nullptr, "Calque 1", 100, TPoint{0, 0});
  ASSERT_EQ(doc.CurrentLayerIndex, 1);
  doc.Layers.Delete(1);
  EXPECT_EQ(doc.CurrentLayerIndex, 0);
  // Removing the only layer left gives -1 and a null current layer, not index 0.
  doc.Layers.Delete(0);
  EXPECT_EQ(doc.CurrentLayerIndex, -1);
  EXPECT_EQ(doc.CurrentLayer(), nullptr);
}

TEST(LayerList, DeleteClampsTheCurrentIndexOnlyWhenItFallsOffTheTop) {
  struct Case {
    int current, deleted;
    int expected;
    const char* names;
  };
  // Four layers become three, so 2 is the highest index left. The index is kept as a number and
  // does not follow its layer: with {1, 0} it stays 1, which meant "b" before the deletion and
  // means "c" after it.
  const Case cases[] = {
      {3, 3, 2, "a,b,c"},  // the current top layer: the new top
      {3, 0, 2, "b,c,d"},  // the index is no longer below Count
      {1, 3, 1, "a,b,c"},  // below the new Count: kept
      {1, 0, 1, "b,c,d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.current << " " << c.deleted);
    TCountingDocument doc;
    Fill(doc, 4);
    doc.CurrentLayerIndex = c.current;
    // Drops the four repaints caused by Fill, so that the deletion alone is counted.
    doc.invalidations = 0;
    doc.Layers.Delete(c.deleted);
    EXPECT_EQ(doc.CurrentLayerIndex, c.expected);
    EXPECT_EQ(Names(doc.Layers), c.names);
    EXPECT_EQ(doc.invalidations, 1);
  }
}

TEST(LayerList, AddClearAndIndexOf) {
  TCountingDocument doc;
  EXPECT_EQ(doc.Layers.Add(NamedLayer("a")), 0);
  auto b = NamedLayer("b");
  // The raw pointer has to be taken before the move below, which leaves b null.
  const TLayerItem* bp = b.get();
  EXPECT_EQ(doc.Layers.Add(std::move(b)), 1);
  EXPECT_EQ(doc.invalidations, 2);
  EXPECT_EQ(doc.Layers.IndexOf(bp), 1);
  TLayerItem stranger;
  EXPECT_EQ(doc.Layers.IndexOf(&stranger), -1);

  doc.CurrentLayerIndex = 1;
  doc.Layers.Clear();
  EXPECT_EQ(doc.Layers.Count(), 0);
  EXPECT_EQ(doc.CurrentLayerIndex, -1);
  // An empty list clears to -1 as well.
  doc.CurrentLayerIndex = 0;
  doc.Layers.Clear();
  EXPECT_EQ(doc.CurrentLayerIndex, -1);
}

TEST(LayerList, MoveReordersAndRepaints) {
  struct Case {
    int from, to;
    const char* names;
  };
  // The target is the layer's index in the finished list: for {0, 3}, taking out "a" leaves b,c,d
  // and putting it back at 3 gives b,c,d,a. A move onto its own place, {2, 2}, still repaints
  // once.
  const Case cases[] = {{0, 3, "b,c,d,a"}, {3, 0, "d,a,b,c"}, {1, 2, "a,c,b,d"}, {2, 2, "a,b,c,d"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    TCountingDocument doc;
    Fill(doc, 4);
    doc.invalidations = 0;
    doc.Layers.Move(c.from, c.to);
    EXPECT_EQ(Names(doc.Layers), c.names);
    EXPECT_EQ(doc.invalidations, 1);
  }
}

TEST(LayerList, IndicesOutsideTheListRaiseAListError) {
  TCountingDocument doc;
  Fill(doc, 2);
  EXPECT_THROW(doc.Layers.GetItem(-1), EListError);
  EXPECT_THROW(doc.Layers.GetItem(2), EListError);
  EXPECT_THROW(doc.Layers.Delete(2), EListError);
  // The target must be an existing index; Count itself, 2 here, is refused and does not mean
  // "append". The names checked below show that the failed calls changed nothing.
  EXPECT_THROW(doc.Layers.Move(0, 2), EListError);
  EXPECT_EQ(Names(doc.Layers), "a,b");
}

TEST(LayerList, AssignCopiesEveryLayerAndResetsTheCurrentIndex) {
  TCountingDocument src;
  Fill(src, 3);
  src.Layers[1].Offset = {4, 5};
  TCountingDocument dst;
  Fill(dst, 5);
  // Index 4 would lie outside the three assigned layers, but the result is 0, not the clamped 2.
  dst.CurrentLayerIndex = 4;
  dst.Layers.Assign(src.Layers);
  EXPECT_EQ(Names(dst.Layers), "a,b,c");
  EXPECT_EQ(dst.CurrentLayerIndex, 0);
  EXPECT_EQ(dst.Layers[1].Offset, (TPoint{4, 5}));
  // The target holds layer objects of its own, so editing one list's layer leaves the other's
  // alone.
  EXPECT_NE(&dst.Layers[1], &src.Layers[1]);
  EXPECT_EQ(dst.Layers[1].Image.Width(), 2);

  // From an empty list the current index stays -1.
  TCountingDocument empty;
  dst.Layers.Assign(empty.Layers);
  EXPECT_EQ(dst.Layers.Count(), 0);
  EXPECT_EQ(dst.CurrentLayerIndex, -1);
}

TEST(LayerList, AListWithoutOwnerWorksOnItsOwn) {
  // There is no document here to hold a current index or to repaint, so each operation must cope
  // without an owner. Move(1, 0) gives b,a, and Delete(0) then leaves "a".
  TLayerList list;
  list.Add(NamedLayer("a"));
  list.Add(NamedLayer("b"));
  list.Move(1, 0);
  list.Delete(0);
  EXPECT_EQ(Names(list), "a");
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
