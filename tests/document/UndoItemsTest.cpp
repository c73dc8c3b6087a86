// The undo items on a small document: every kind of change undone gives
// the document back exactly and redone gives the changed one again; the
// fade rule; whole-document items over a hundred layers; failed captures.
#include <gtest/gtest.h>

#include <memory>

#include "document/undo/Undo.h"
#include "pixel/RectUtils.h"
#include "pixel/ThreadPool.h"
#include "UndoFixture.h"

using test_bitmaps::MaskFrom;
using test_bitmaps::Noise;
using test_bitmaps::SamePixels;
using undo_fixture::Fingerprint;
using undo_fixture::SameDocument;
using undo_fixture::TextData;
using undo_fixture::TTextHooks;
using undo_fixture::TUndoDocument;

namespace {

int Byte(const TBitmap& B, int X, int Y, int C = 0) { return B.ScanLine(Y)[3 * X + C]; }

void Invert(TBitmap& B, TRect R) {
  ClipRectToGraphic(R, B);
  for (int y = R.Top; y < R.Bottom; ++y)
    for (int x = 3 * R.Left; x < 3 * R.Right; ++x) B.ScanLine(y)[x] = uint8_t(255 - B.ScanLine(y)[x]);
}

struct TAllocationLimit {
  explicit TAllocationLimit(int64_t Bytes) { SetPackedBlockAllocationLimit(Bytes); }
  ~TAllocationLimit() { SetPackedBlockAllocationLimit(0); }
};

// A background without a mask, a masked bitmap layer, a text layer and a
// masked layer with a drop shadow reaching past the left edge.
class UndoItemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const TBitmap bg = Noise(16, 12, 1);
    d.Doc.NewFromBitmap(&bg, nullptr, "#0");
    const TBitmap a = Noise(8, 6, 2);
    const TBitmap am = MaskFrom(8, 6, [](int x, int y) { return (x * 40 + y * 9) % 256; });
    d.Facade.AddImageLayer(&a, &am, "#1", 70, TPoint{3, 2});
    d.Doc.Layers[1].BlendMode = 3;
    const int t = d.Facade.AddTextLayer(TextData("hello", clBlue), "#2");
    d.Doc.Layers[t].Offset = TPoint{5, 5};
    d.Doc.Layers[t].LayerData->Render(d.Doc.Layers[t]);
    const TBitmap c = Noise(10, 5, 3);
    const TBitmap cm = MaskFrom(10, 5, [](int x, int) { return x < 2 ? 255 : 30; });
    const int s = d.Facade.AddImageLayer(&c, &cm, "#3", 90, TPoint{-2, 7});
    TLayerItem& shadowed = d.Doc.Layers[s];
    shadowed.Shadow.Enabled = 1;
    shadowed.Shadow.DX = 3;
    shadowed.Shadow.DY = -2;
    shadowed.Shadow.Size = 2;
    shadowed.Locked = 1;
    original = Fingerprint(d.Doc);
  }

  // The document as it is now, then undone, redone and undone again.
  void ExpectRoundTrip() {
    const auto changed = Fingerprint(d.Doc);
    EXPECT_NE(changed, original);
    d.List.Undo();
    EXPECT_TRUE(SameDocument(Fingerprint(d.Doc), original));
    d.List.Redo();
    EXPECT_TRUE(SameDocument(Fingerprint(d.Doc), changed));
    d.List.Undo();
    EXPECT_TRUE(SameDocument(Fingerprint(d.Doc), original));
  }

  TTextHooks hooks;
  TUndoDocument d;
  std::vector<std::string> original;
};

}  // namespace

TEST_F(UndoItemsTest, ARegionFilterIsUndoneExactlyInItsRegion) {
  TLayerItem& layer = d.Doc.Layers[1];
  auto* item = d.Push(TUndoLayerItem::CreateRegion(layer, umColourAndAlpha, TRect{2, -4, 6, 4}), 1);
  EXPECT_EQ(item->Region(), (TRect{2, 0, 6, 4}));
  EXPECT_EQ(item->MemorySize(), 4 * 4 * 3 + 4 * 4);
  EXPECT_FALSE(item->CaptureFailed());
  Invert(layer.Image, item->Region());
  Invert(layer.Mask, item->Region());
  ExpectRoundTrip();

  // A preview put back without leaving the stored pixels.
  d.List.Redo();
  const TBitmap filtered = layer.Image;
  item->Restore();
  const TBitmap restored = layer.Image;
  Invert(layer.Image, item->Region());
  EXPECT_TRUE(SamePixels(layer.Image, filtered));
  item->Restore();
  EXPECT_TRUE(SamePixels(layer.Image, restored));
}

TEST_F(UndoItemsTest, PixelsOutsideTheSelectionComeBackThroughTheMask) {
  TLayerItem& layer = d.Doc.Layers[1];
  const TBitmap before = layer.Image;
  auto* item = d.Push(TUndoLayerItem::CreateRegion(layer, umColour, TRect{0, 0, 8, 6}), 1);
  Invert(layer.Image, TRect{0, 0, 8, 6});
  const TBitmap selection = MaskFrom(8, 6, [](int x, int) { return x < 4 ? 0 : 255; });
  item->RestoreThroughMask(selection);
  EXPECT_EQ(Byte(layer.Image, 1, 1), Byte(before, 1, 1));
  EXPECT_EQ(Byte(layer.Image, 6, 1), 255 - Byte(before, 6, 1));
  // A whole snapshot is never blended.
  auto whole = TUndoLayerItem::CreateWhole(layer, umColour);
  whole->Navigator = &d.Facade;
  whole->LayerIndex = 1;
  const TBitmap now = layer.Image;
  Invert(layer.Image, TRect{0, 0, 8, 6});
  whole->RestoreThroughMask(selection);
  whole->Fade(50);
  EXPECT_EQ(Byte(layer.Image, 1, 1), 255 - Byte(now, 1, 1));
}

TEST_F(UndoItemsTest, AMaskGivenInPartsRestoresLikeTheWholeMask) {
  // Colour and alpha of a masked layer, through a mask given in two halves
  // from two threads, against the whole mask.
  TLayerItem& layer = d.Doc.Layers[1];
  ASSERT_FALSE(layer.Mask.Empty());
  const int w = layer.Image.Width(), h = layer.Image.Height();
  const TRect region{1, 1, w - 1, h};
  const TBitmap mask = Noise(w, h, 31);
  auto* item = d.Push(TUndoLayerItem::CreateRegion(layer, umColourAndAlpha, region), 1);
  Invert(layer.Image, region);
  Invert(layer.Mask, region);
  const TBitmap changedImage = layer.Image, changedMask = layer.Mask;
  item->RestoreThroughMask(mask);
  const TBitmap wholeImage = layer.Image, wholeMask = layer.Mask;
  layer.Image = changedImage;
  layer.Mask = changedMask;
  item->RestoreThroughMaskParts(w, h, [&](const TUndoBmpItem::TMaskPartBlend& Blend) {
    TThreadPool pool(2);
    pool.ParallelRows(0, 2, 1, [&](int y0, int) {
      const TRect part = y0 == 0 ? TRect{0, 0, w, h / 2} : TRect{0, h / 2, w, h};
      Blend(part, mask.ScanLine(part.Top), mask.Stride());
    });
  });
  EXPECT_TRUE(SamePixels(layer.Image, wholeImage));
  EXPECT_TRUE(SamePixels(layer.Mask, wholeMask));
  // A mask smaller than the region restores nothing, as the whole mask
  // would not.
  layer.Image = changedImage;
  bool called = false;
  item->RestoreThroughMaskParts(w - 2, h, [&](const TUndoBmpItem::TMaskPartBlend&) { called = true; });
  EXPECT_FALSE(called);
  EXPECT_TRUE(SamePixels(layer.Image, changedImage));
}

TEST_F(UndoItemsTest, FadeBlendsColourOnlyAsFarAsTheOldPixelWasVisible) {
  TLayerItem& layer = d.Doc.Layers[1];
  layer.Image = MaskFrom(8, 6, [](int x, int) { return x < 4 ? 200 : 255; });
  layer.Mask = MaskFrom(8, 6, [](int x, int) { return x < 4 ? 0 : 255; });
  // Colour only: d + p (s - d) div 100, 200 over 100 at 50 % -> 150.
  auto* colour = d.Push(TUndoLayerItem::CreateRegion(layer, umColour, TRect{0, 0, 8, 6}), 1);
  layer.Image = MaskFrom(8, 6, [](int, int) { return 100; });
  colour->Fade(50);
  EXPECT_EQ(Byte(layer.Image, 0, 0), 150);

  // Colour and alpha: where the old pixel was opaque (stored alpha 0) the
  // colour moves at the full percent, (255 * p div 100) / 255 of the way:
  // 200 over 100 at 50 % -> 149, at 60 % -> 160 (exactly 60 %); where it
  // was transparent the new colour stays and only the alpha fades.
  layer.Image = MaskFrom(8, 6, [](int x, int) { return x < 4 ? 200 : 255; });
  auto* both = d.Push(TUndoLayerItem::CreateRegion(layer, umColourAndAlpha, TRect{0, 0, 8, 6}), 1);
  for (const auto& [percent, opaque] : {std::pair{50, 149}, std::pair{60, 160}}) {
    layer.Image = MaskFrom(8, 6, [](int, int) { return 100; });
    layer.Mask = MaskFrom(8, 6, [](int, int) { return 0; });
    both->Fade(percent);
    EXPECT_EQ(Byte(layer.Image, 0, 0), opaque) << percent;
    EXPECT_EQ(Byte(layer.Mask, 0, 0), 0);
    EXPECT_EQ(Byte(layer.Image, 6, 0), 100) << percent;
    EXPECT_EQ(Byte(layer.Mask, 6, 0), 255 * percent / 100);
  }
  // 100 % or more is the old region whole; 0 or less nothing.
  both->Fade(0);
  EXPECT_EQ(Byte(layer.Image, 0, 0), 160);
  both->Fade(100);
  EXPECT_EQ(Byte(layer.Image, 0, 0), 200);
  EXPECT_EQ(Byte(layer.Mask, 6, 0), 255);
}

TEST_F(UndoItemsTest, AWholeSnapshotUndoesAResizeWithTheOldSize) {
  TLayerItem& layer = d.Doc.Layers[1];
  d.Push(TUndoLayerItem::CreateWhole(layer, umColourAndAlpha), 1);
  layer.Resize(13, 4);
  ExpectRoundTrip();
  // The background's size is the document's: the picture follows.
  d.Push(TUndoLayerItem::CreateWhole(d.Doc.Layers[0], umColourAndAlpha), 0);
  d.Doc.Layers[0].Rotate90Clockwise();
  EXPECT_EQ(d.Doc.Picture.Width(), 12);
  ExpectRoundTrip();
  EXPECT_EQ(d.Doc.Picture.Width(), 16);
}

TEST_F(UndoItemsTest, MergingDownIntoTheBackgroundKeepsOnlyTheCoveredRegion) {
  // Layer 1 onto the background: region only.
  d.Doc.Layers[1].Locked = 1;
  d.Doc.Layers[1].Visible = 1;
  original = Fingerprint(d.Doc);
  d.Doc.SetCurrentLayerIndex(1);
  auto* merge = d.Push(std::make_unique<TUndoMergeLayers>(d.Doc.Layers[1], d.Doc.Layers[0], true), 0);
  merge->SetDeletedLayerIndex(1);
  EXPECT_TRUE(merge->RegionMode());
  EXPECT_EQ(merge->Region(), (TRect{3, 2, 11, 8}));
  EXPECT_EQ(merge->Mode(), umColour);  // the background has no mask
  EXPECT_EQ(merge->MemorySize(), 8 * 6 * 3 + merge->DeletedLayer().MemorySize());
  d.Facade.MergeDown(false);
  ASSERT_EQ(d.Doc.Layers.Count(), 3);
  ExpectRoundTrip();
  EXPECT_EQ(d.Doc.Layers[1].BlendMode, 3);
  EXPECT_EQ(d.Doc.Layers[1].Opacity, 70);
  EXPECT_EQ(d.Doc.Layers[1].Locked, 1);
}

TEST_F(UndoItemsTest, MergingDownAShadowedLayerKeepsItsWholeShadow) {
  // The shadowed layer at index 1, sticking out on the left; then wholly
  // off the background, where only its shadow falls on it.
  d.Facade.MoveLayer(3, 1, false);
  struct TCase {
    int X;
    TRect Region;
  };
  // Covering (0, 7, 8, 12), shadow (-1, 3, 13, 12); then covering nothing,
  // shadow (-9, 3, 5, 12).
  for (const TCase c : {TCase{-2, TRect{0, 3, 13, 12}}, TCase{-12, TRect{0, 3, 5, 12}}}) {
    SCOPED_TRACE(c.X);
    d.Doc.Layers[1].Offset.X = c.X;
    d.Doc.Layers[1].Shadow.DX = c.X == -2 ? 3 : 5;
    original = Fingerprint(d.Doc);
    auto* merge = d.Push(std::make_unique<TUndoMergeLayers>(d.Doc.Layers[1], d.Doc.Layers[0], true), 0);
    merge->SetDeletedLayerIndex(1);
    EXPECT_EQ(merge->Region(), c.Region);
    d.Doc.SetCurrentLayerIndex(1);
    d.Facade.MergeDown(false);
    ExpectRoundTrip();
    EXPECT_EQ(d.Doc.Layers[1].Shadow.Enabled, 1);
    d.List.Clear();
  }
}

TEST_F(UndoItemsTest, MergingDownIntoALayerKeepsTheTargetWhole) {
  // The shadowed layer onto the text layer is refused (not a bitmap); the
  // text layer onto layer 1 changes layer 1's size and place.
  d.Doc.SetCurrentLayerIndex(2);
  auto* merge = d.Push(std::make_unique<TUndoMergeLayers>(d.Doc.Layers[2], d.Doc.Layers[1], false), 1);
  merge->SetDeletedLayerIndex(2);
  EXPECT_FALSE(merge->RegionMode());
  d.Facade.MergeDown(true);
  ASSERT_EQ(d.Doc.Layers.Count(), 3);
  ExpectRoundTrip();
  EXPECT_EQ(d.Doc.Layers[2].Kind, lkText);
}

TEST_F(UndoItemsTest, UndoingMergeAllRecreatesOnlyTheMergedLayers) {
  for (const bool all : {false, true}) {
    SCOPED_TRACE(all);
    d.Doc.Layers[2].Visible = 0;  // the hidden text layer is kept unless all are merged
    original = Fingerprint(d.Doc);
    auto* item = d.Push(std::make_unique<TUndoMergeAll>(d.Doc.Layers[0]), 0);
    item->BackgroundVisible = d.Doc.Layers[0].Visible;
    item->AddDeletedLayers(all);
    EXPECT_EQ(item->SubItems().Count(), all ? 3 : 2);
    d.Doc.MergeLayers(!all);
    EXPECT_EQ(d.Doc.Layers.Count(), all ? 1 : 2);
    ExpectRoundTrip();
    d.List.Clear();
  }
}

TEST_F(UndoItemsTest, UndoingMergeAllGivesAHiddenBackgroundItsStateBack) {
  d.Doc.Layers[0].Visible = 0;
  original = Fingerprint(d.Doc);
  auto* item = d.Push(std::make_unique<TUndoMergeAll>(d.Doc.Layers[0]), 0);
  item->BackgroundVisible = false;
  item->AddDeletedLayers(false);
  d.Doc.MergeLayers(true);
  EXPECT_FALSE(d.Doc.Layers[0].Mask.Empty());
  ExpectRoundTrip();
  EXPECT_TRUE(d.Doc.Layers[0].Mask.Empty());
}

TEST_F(UndoItemsTest, InsertingABackgroundIsUndoneWithAndWithoutAnOldMask) {
  for (const bool hadAlpha : {false, true}) {
    SCOPED_TRACE(hadAlpha);
    if (hadAlpha) d.Doc.Layers[0].EnsureMask(false);
    original = Fingerprint(d.Doc);
    d.Doc.Layers[0].Name = "#4";
    const TBitmap white = test_bitmaps::Solid(16, 12, clWhite);
    d.Facade.InsertBackground(&white, nullptr, "#0", true);
    auto* item = d.Push(std::make_unique<TUndoInsertBakground>(d.Doc.Layers[0]), 0);
    item->OldBackgroundName = "#4";
    item->HadAlpha = hadAlpha;
    item->AutoTransparent = true;
    ASSERT_EQ(d.Doc.Layers.Count(), 5);
    EXPECT_FALSE(d.Doc.Layers[0].Mask.Empty());
    ExpectRoundTrip();
    d.List.Clear();
  }
}

TEST_F(UndoItemsTest, CreatedAndDeletedLayersOfEveryKindComeAndGo) {
  d.Doc.SetCurrentLayerIndex(1);
  const int colour = d.Facade.AddColorLayer(clRed, 40, "#5", true);
  EXPECT_EQ(colour, 2);
  d.Push(std::make_unique<TUndoCreateLayer>(d.Doc.Layers[colour]), colour);
  TLayerAdjustment adjustment;
  adjustment.Contrast = 15;
  const int adjust = d.Facade.AddAdjustmentLayer(adjustment, 60, "#6");
  d.Push(std::make_unique<TUndoCreateLayer>(d.Doc.Layers[adjust]), adjust);
  const auto withNew = Fingerprint(d.Doc);
  d.List.UndoAll();
  EXPECT_TRUE(SameDocument(Fingerprint(d.Doc), original));
  d.List.RedoAll();
  EXPECT_TRUE(SameDocument(Fingerprint(d.Doc), withNew));
  d.List.Clear();

  // Deleting each layer in turn, text and masked shadowed layers included,
  // and the background's layer without a mask made from a file.
  d.Doc.Layers[1].Mask.Clear();
  d.Doc.Layers[2].Visible = 0;
  d.Doc.Layers[2].Opacity = 33;  // not what its text data says
  original = withNew;
  for (int i = d.Doc.Layers.Count() - 1; i >= 1; --i) {
    SCOPED_TRACE(i);
    original = Fingerprint(d.Doc);
    d.Push(std::make_unique<TUndoDeleteLayer>(d.Doc.Layers[i]), i);
    d.Facade.DeleteLayer(i);
    ExpectRoundTrip();
    d.List.Clear();
  }
}

TEST_F(UndoItemsTest, PropertiesMovesAndShowHideAllAreUndone) {
  TLayerItem& layer = d.Doc.Layers[1];
  d.Push(std::make_unique<TUndoLayerInfos>(layer), 1);
  layer.Name = "renamed";
  layer.Visible = 0;
  layer.Opacity = 12;
  layer.Shadow.Enabled = 1;
  ExpectRoundTrip();
  d.List.Clear();

  // A move pushed after the offset changed, with the old offset stored.
  const TPoint before = layer.Offset;
  layer.Offset = TPoint{-4, 9};
  d.Push(std::make_unique<TUndoLayerInfos>(layer), 1)->SetStoredOffset(before);
  ExpectRoundTrip();
  d.List.Clear();

  d.Facade.MoveLayer(1, 3, true);
  auto* order = d.Push(std::make_unique<TUndoLayerIndex>(d.Doc.Layers[3]), 3);
  order->OtherIndex = 1;
  ExpectRoundTrip();
  d.List.Clear();

  auto* all = d.Push(std::make_unique<TUndoShowHideAll>(d.Doc.Layers[0]), 0);
  all->AddLayerInfos();
  for (int i = 1; i < d.Doc.Layers.Count(); ++i) d.Doc.Layers[i].Visible = 0;
  ExpectRoundTrip();
}

TEST_F(UndoItemsTest, TextDataIsSwappedAndTheLayerRenderedAgain) {
  TLayerItem& text = d.Doc.Layers[2];
  d.Push(std::make_unique<TUndoTextData>(text), 2);
  auto* data = static_cast<TTextData*>(text.LayerData.get());
  data->Lines = {"a much longer line"};
  data->TextColour = clLime;
  data->Opacity = 45;
  text.Offset = TPoint{1, 1};
  text.Image.Clear();
  text.LayerData->Render(text);
  ExpectRoundTrip();
  EXPECT_EQ(d.Doc.Layers[2].Opacity, 80);
}

TEST_F(UndoItemsTest, AnEnlargementIsUndoneToTheOldSizeAndPlace) {
  TLayerItem& layer = d.Doc.Layers[1];  // 8 x 6 at (3, 2)
  layer.Mask.Clear();                   // and no mask, as read from some files
  original = Fingerprint(d.Doc);
  auto* item = d.Push(std::make_unique<TUndoExpandLayer>(layer, d.Doc, WholeImageRect, TRect{-3, -2, 4, 4}), 1);
  EXPECT_TRUE(item->Expanded());
  EXPECT_EQ(item->OldBounds(), (TRect{3, 2, 11, 8}));
  EXPECT_EQ(item->NewBounds(), (TRect{0, 0, 16, 12}));
  EXPECT_EQ(item->GetShift(), (TPoint{3, 2}));
  EXPECT_EQ(item->Region(), (TRect{0, 0, 7, 6}));  // moved with the old pixels
  Invert(layer.Image, item->Region());
  Invert(layer.Mask, item->Region());
  ExpectRoundTrip();

  // Nothing to enlarge: an ordinary region item.
  d.List.Clear();
  auto* inside = d.Push(std::make_unique<TUndoExpandLayer>(layer, d.Doc, TRect{4, 3, 6, 5}, TRect{1, 1, 3, 3}), 1);
  EXPECT_FALSE(inside->Expanded());
  EXPECT_EQ(inside->GetShift(), (TPoint{0, 0}));
  EXPECT_EQ(inside->Region(), (TRect{1, 1, 3, 3}));
}

TEST_F(UndoItemsTest, TheCloneSourceMovesBackAndForthWithItsEnlargement) {
  std::vector<std::pair<TPoint, bool>> calls;
  OnShiftCloneSource = [&calls](const TUndoExpandLayer& Item, bool Redo) {
    calls.push_back({Item.GetShift(), Redo});
  };
  TLayerItem& layer = d.Doc.Layers[1];
  auto* plain = d.Push(std::make_unique<TUndoExpandLayer>(layer, d.Doc, WholeImageRect, TRect{0, 0, 2, 2}), 1);
  d.List.Undo();
  d.List.Redo();
  EXPECT_TRUE(calls.empty());  // the clone stroke did not move its source
  d.List.Undo();
  d.List.Clear();
  auto* clone = d.Push(std::make_unique<TUndoExpandLayer>(layer, d.Doc, WholeImageRect, TRect{0, 0, 2, 2}), 1);
  clone->SetParam(upCloneSourceMoved, 1);
  d.List.Undo();
  d.List.Redo();
  OnShiftCloneSource = nullptr;
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], std::make_pair(TPoint{3, 2}, false));
  EXPECT_EQ(calls[1], std::make_pair(TPoint{3, 2}, true));
  (void)plain;
}

TEST_F(UndoItemsTest, AnOlderItemFindsItsLayerAgainAfterItWasRecreated) {
  TLayerItem& layer = d.Doc.Layers[1];
  auto* region = d.Push(TUndoLayerItem::CreateRegion(layer, umColour, TRect{0, 0, 4, 4}), 1);
  Invert(layer.Image, TRect{0, 0, 4, 4});
  d.Push(std::make_unique<TUndoDeleteLayer>(d.Doc.Layers[1]), 1);
  d.Facade.DeleteLayer(1);
  d.List.Undo();  // a new layer object at index 1
  // The region item (now current) previews into the layer that is there.
  region->Restore();
  EXPECT_TRUE(SamePixels(d.Doc.Layers[1].Image, Noise(8, 6, 2)));
  d.List.Undo();
  EXPECT_TRUE(SameDocument(Fingerprint(d.Doc), original));
}

TEST_F(UndoItemsTest, ACaptureThatFailsMarksItsItem) {
  const TAllocationLimit limit(100);
  auto small = TUndoLayerItem::CreateRegion(d.Doc.Layers[1], umColourAndAlpha, TRect{0, 0, 2, 2});
  EXPECT_FALSE(small->CaptureFailed());
  auto whole = TUndoLayerItem::CreateWhole(d.Doc.Layers[1], umColourAndAlpha);
  EXPECT_TRUE(whole->CaptureFailed());
  EXPECT_TRUE(whole->Pixels().Empty());
  // Through a merge's deleted layer and an all-layers item's sub-items.
  auto merge = std::make_unique<TUndoMergeLayers>(d.Doc.Layers[1], d.Doc.Layers[0], true);
  EXPECT_TRUE(merge->CaptureFailed());
  TUndoDocument other;
  const TBitmap bg = Noise(4, 4, 5);
  other.Doc.NewFromBitmap(&bg, nullptr, "#0");
  const TBitmap big = Noise(20, 20, 6);
  other.Facade.AddImageLayer(&big, nullptr, "#1", 100, TPoint{});
  auto* all = other.Push(std::make_unique<TUndoAllLayers>(other.Doc.Layers[0]), 0);
  EXPECT_FALSE(all->CaptureFailed());
  all->AddLayerItems();
  EXPECT_TRUE(all->CaptureFailed());
  EXPECT_TRUE(other.List.CaptureFailed());
  // A later capture that succeeds clears it.
  SetPackedBlockAllocationLimit(0);
  EXPECT_TRUE(whole->CaptureRegion(&d.Doc.Layers[1].Image, &d.Doc.Layers[1].Mask, TRect{0, 0, 8, 6}));
  EXPECT_FALSE(whole->CaptureFailed());
}

TEST(UndoManyLayers, AHundredLayersMergedAllComeBack) {
  TTextHooks hooks;
  TUndoDocument d;
  const TBitmap bg = Noise(12, 9, 1);
  d.Doc.NewFromBitmap(&bg, nullptr, "#0");
  for (int i = 1; i <= 100; ++i) {
    const TBitmap image = Noise(3 + i % 5, 2 + i % 4, uint32_t(i));
    const TBitmap mask = MaskFrom(image.Width(), image.Height(), [i](int x, int y) { return (x + y + i) * 17 % 256; });
    d.Facade.AddImageLayer(&image, &mask, "#" + std::to_string(i), 50 + i % 50, TPoint{i % 9, i % 7});
    d.Doc.Layers[i].BlendMode = i % 12;
  }
  const auto original = Fingerprint(d.Doc);

  auto* merge = d.Push(std::make_unique<TUndoMergeAll>(d.Doc.Layers[0]), 0);
  merge->AddDeletedLayers(true);
  EXPECT_EQ(merge->SubItems().Count(), 100);
  d.Doc.MergeLayers(false);
  ASSERT_EQ(d.Doc.Layers.Count(), 1);
  const auto merged = Fingerprint(d.Doc);
  d.List.Undo();
  ASSERT_EQ(d.Doc.Layers.Count(), 101);
  EXPECT_TRUE(SameDocument(Fingerprint(d.Doc), original));
  d.List.Redo();
  EXPECT_TRUE(SameDocument(Fingerprint(d.Doc), merged));
  d.List.Undo();

  // An operation on all hundred layers.
  auto* all = d.Push(std::make_unique<TUndoAllLayers>(d.Doc.Layers[0]), 0);
  all->AddLayerItems();
  EXPECT_EQ(all->SubItems().Count(), 100);
  for (int i = 0; i < d.Doc.Layers.Count(); ++i) {
    d.Doc.Layers[i].FlipHorizontal();
    d.Doc.Layers[i].Offset.X += 1;
  }
  d.List.Undo();
  EXPECT_TRUE(SameDocument(Fingerprint(d.Doc), original));
}
