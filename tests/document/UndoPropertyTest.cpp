// A thousand random operations of every kind on a small layered document,
// pushed as the main window pushes them, with undos and redos in between:
// every step back gives exactly the document from before that step,
// undoing everything gives the original, redoing everything the last one.
// Seeded, so a failure repeats; the seed and the step are in the message.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "document/undo/Undo.h"
#include "pixel/RectUtils.h"
#include "UndoFixture.h"

using test_bitmaps::MaskFrom;
using test_bitmaps::Noise;
using undo_fixture::Fingerprint;
using undo_fixture::SameDocument;
using undo_fixture::TextData;
using undo_fixture::TTextHooks;
using undo_fixture::TUndoDocument;

namespace {

using TState = std::vector<std::string>;

// Holds one document with its undo list and a snapshot for every number of done items. Operations
// change the document and push an item, and each undo or redo is checked by comparing the document
// with the snapshot at ItemIndex() + 1.
class TRandomSession {
 public:
  // Builds a background, a masked image, a text layer and an image hanging over the left edge,
  // without pushing any item. The first snapshot is therefore the original, with nothing done.
  explicit TRandomSession(uint32_t Seed) : rng_(Seed) {
    const TBitmap bg = Noise(14, 10, Seed);
    d_.Doc.NewFromBitmap(&bg, nullptr, "#0");
    const TBitmap a = Noise(7, 5, Seed + 1);
    const TBitmap am = MaskFrom(7, 5, [](int x, int y) { return (x * 50 + y * 20) % 256; });
    d_.Facade.AddImageLayer(&a, &am, "#1", 80, TPoint{2, 3});
    const int t = d_.Facade.AddTextLayer(TextData("text", clRed), "#2");
    d_.Doc.Layers[t].Offset = TPoint{4, 1};
    d_.Doc.Layers[t].LayerData->Render(d_.Doc.Layers[t]);
    const TBitmap c = Noise(9, 6, Seed + 2);
    d_.Facade.AddImageLayer(&c, nullptr, "#3", 60, TPoint{-3, 6});
    states_.push_back(Fingerprint(d_.Doc));
  }

  // Of 100 rolls, 8 undo, 5 redo and 87 try an operation. Some operations find no suitable layer
  // and return without pushing.
  void Run(int Operations) {
    for (step_ = 0; step_ < Operations; ++step_) {
      const int roll = Rand(100);
      if (roll < 8)
        UndoSome();
      else if (roll < 13)
        RedoSome();
      else
        RandomOperation();
      // A failed ASSERT in a helper returns from that helper only, so the run has to be stopped
      // here.
      if (::testing::Test::HasFatalFailure()) return;
    }
  }

  // Everything undone step by step, then redone.
  void CheckUndoAllAndRedoAll() {
    // The run may end with items undone, so this state need not be the newest snapshot. The number
    // of done items is kept to get back to it.
    const TState last = Fingerprint(d_.Doc);
    const int done = d_.List.ItemIndex() + 1;
    while (d_.List.Current()) {
      d_.List.Undo();
      // After the undo, ItemIndex() + 1 is the number of items still done. With the index at 2,
      // three are done and the document must equal states_[3].
      ASSERT_TRUE(SameDocument(Fingerprint(d_.Doc), states_[d_.List.ItemIndex() + 1]))
          << "undoing back to " << d_.List.ItemIndex() + 1 << " " << Where();
    }
    ASSERT_TRUE(SameDocument(Fingerprint(d_.Doc), states_[0]));
    for (int i = 0; i < done; ++i) d_.List.Redo();
    ASSERT_TRUE(SameDocument(Fingerprint(d_.Doc), last));
    d_.List.UndoAll();
    ASSERT_TRUE(SameDocument(Fingerprint(d_.Doc), states_[0]));
    // Unlike the counted redos above, this also redoes items that were undone when the run ended,
    // so the result is compared with the newest snapshot.
    d_.List.RedoAll();
    EXPECT_TRUE(SameDocument(Fingerprint(d_.Doc), Fingerprint(d_.Doc)));
    ASSERT_TRUE(SameDocument(Fingerprint(d_.Doc), states_.back()));
  }

  int Pushed() const { return pushed_; }
  const TUndoList& List() const { return d_.List; }

 private:
  // Gives 0 to N - 1, and 0 for an N of zero or less, which also avoids a division by zero.
  int Rand(int N) { return N <= 0 ? 0 : int(rng_() % uint32_t(N)); }
  bool Coin() { return Rand(2) == 0; }
  std::string Where() const { return "(step " + std::to_string(step_) + ", " + kind_ + ")"; }
  TLayerList& Layers() { return d_.Doc.Layers; }

  // Undo and redo check each state against the recorded one.
  void UndoSome() {
    // One to four steps, fewer when the beginning of the list is reached.
    for (int n = 1 + Rand(4); n > 0 && d_.List.Current(); --n) {
      d_.List.Undo();
      ASSERT_TRUE(SameDocument(Fingerprint(d_.Doc), states_[d_.List.ItemIndex() + 1])) << "undo " << Where();
    }
  }
  void RedoSome() {
    for (int n = 1 + Rand(4); n > 0 && d_.List.RedoItem(); --n) {
      d_.List.Redo();
      ASSERT_TRUE(SameDocument(Fingerprint(d_.Doc), states_[d_.List.ItemIndex() + 1])) << "redo " << Where();
    }
  }

  template <class T>
  T* Push(std::unique_ptr<T> Item, int LayerIndex) {
    // Must come before the push moves the index. With the index at 4, five items are done and
    // states_[0] to states_[5] stay. Record() then adds states_[6], which matches the new index of
    // 5.
    states_.resize(size_t(d_.List.ItemIndex() + 2));  // the redo tail goes
    ++pushed_;
    // The list takes over the item, and the typed pointer lets the caller fill in the rest of it.
    T* item = d_.Push(std::move(Item), LayerIndex, kind_);
    EXPECT_FALSE(item->CaptureFailed());
    return item;
  }
  // After the operation changed the document.
  void Record() { states_.push_back(Fingerprint(d_.Doc)); }

  TRect RandomRect(int W, int H) {
    // The left edge runs from -3 to W + 2 and the width from 1 to W, so a rectangle may stick out
    // or miss the image entirely. For W = 10 a left edge of 12 lies outside.
    const int l = Rand(W + 6) - 3, t = Rand(H + 6) - 3;
    return TRect{l, t, l + 1 + Rand(W), t + 1 + Rand(H)};
  }
  // R is a copy, so clipping it does not change the caller's rectangle. A rectangle that misses
  // the bitmap changes nothing.
  void Scramble(TBitmap& B, TRect R, bool Grey) {
    if (!ClipRectToGraphic(R, B)) return;
    // Never 0 modulo 256, so every grey pixel in the rectangle really changes. The sums wrap: 200
    // with k = 100 becomes 44.
    const int k = 1 + Rand(250);
    for (int y = R.Top; y < R.Bottom; ++y)
      for (int x = R.Left; x < R.Right; ++x) {
        uint8_t* p = B.ScanLine(y) + 3 * x;
        if (Grey)
          p[0] = p[1] = p[2] = uint8_t(p[0] + k);
        else
          for (int c = 0; c < 3; ++c) p[c] = uint8_t(p[c] * 3 + k + c);
      }
  }
  // Picks evenly among the bitmap layers that have pixels, or returns -1 when there are none.
  // Callers must test for that.
  int PixelLayer(bool AllowBackground) {
    std::vector<int> candidates;
    for (int i = AllowBackground ? 0 : 1; i < Layers().Count(); ++i)
      if (Layers()[i].Kind == lkBitmap && !Layers()[i].Image.Empty()) candidates.push_back(i);
    return candidates.empty() ? -1 : candidates[size_t(Rand(int(candidates.size())))];
  }
  // Any layer above the background, from 1 to Count() - 1, or -1 when the background is alone.
  int UpperLayer() { return Layers().Count() < 2 ? -1 : 1 + Rand(Layers().Count() - 1); }

  void RandomOperation() {
    switch (Rand(17)) {
      case 0:
      case 1:
        return RegionFilter();
      case 2:
        return Stroke();
      case 3:
        return Fade();
      case 4:
        return WholeLayer();
      case 5:
        return MergeDown();
      case 6:
        // A third of one case in 17, so about one operation in 51 tries to merge everything. The
        // other two thirds go to Properties().
        if (Rand(3) == 0) return MergeAll();
        return Properties();
      case 7:
        return InsertBackground();
      case 8:
        return Enlarge();
      case 9:
        return Text();
      case 10:
      case 11:
        return Properties();
      case 12:
        return Order();
      case 13:
        return Create();
      case 14:
        return Delete();
      case 15:
        return AllLayers();
      default:
        return ShowHideAll();
    }
  }

  void RegionFilter() {
    const int i = PixelLayer(true);
    if (i < 0) return;
    kind_ = "region filter";
    TLayerItem& layer = Layers()[i];
    // A layer without a mask has only colour to change, so the other modes are drawn only when a
    // mask exists.
    const uint8_t mode = layer.Mask.Empty() ? umColour : uint8_t(Rand(3));
    // Pushed before the pixels change, because the item has to capture the old ones.
    auto* item = Push(TUndoLayerItem::CreateRegion(layer, mode, RandomRect(layer.Image.Width(), layer.Image.Height())), i);
    if (mode != umAlpha) Scramble(layer.Image, item->Region(), false);
    if (mode != umColour) Scramble(layer.Mask, item->Region(), true);
    if (Coin()) {  // confined to a selection
      // Columns left of cut get mask value 0, the others a value that depends on the row: 0, 80,
      // 160, 240, 64 and so on. A cut of 0 leaves no such columns, a cut of the full width leaves
      // nothing else.
      const int cut = Rand(layer.Image.Width() + 1);
      item->RestoreThroughMask(MaskFrom(layer.Image.Width(), layer.Image.Height(),
                                        [cut](int x, int y) { return x < cut ? 0 : (y * 80) % 256; }));
    }
    Record();
  }

  // The painting road: an empty region first, the touched rectangle
  // captured from the copies kept aside when the stroke ends.
  void Stroke() {
    const int i = PixelLayer(true);
    if (i < 0) return;
    kind_ = "stroke";
    TLayerItem& layer = Layers()[i];
    const uint8_t mode = layer.Mask.Empty() ? umColour : umColourAndAlpha;
    auto* item = Push(TUndoLayerItem::CreateRegion(layer, mode, TRect{}), i);
    // The item was pushed with an empty region and holds no pixels yet, so these copies are the
    // only record of the old ones until CaptureRegion.
    const TBitmap beforeImage = layer.Image, beforeMask = layer.Mask;
    const TRect r = RandomRect(layer.Image.Width(), layer.Image.Height());
    Scramble(layer.Image, r, false);
    if (mode == umColourAndAlpha) Scramble(layer.Mask, r, true);
    // r is passed unclipped and may lie partly or wholly outside the image. The capture must
    // succeed even then.
    EXPECT_TRUE(item->CaptureRegion(&beforeImage, mode == umColour ? nullptr : &beforeMask, r));
    Record();
  }

  // Fading the last region operation: a fade item holding its result, then
  // the operation's own pixels blended back over it.
  void Fade() {
    auto* last = dynamic_cast<TUndoLayerItem*>(d_.List.Current());
    // The cast also accepts derived item types, so the typeid test narrows it to TUndoLayerItem
    // itself. Whole-layer items and items whose layer is not found are skipped too.
    if (!last || typeid(*last) != typeid(TUndoLayerItem) || !last->RegionMode() || !last->GetLayer()) return;
    kind_ = "fade";
    TLayerItem& layer = *last->GetLayer();
    auto* fade = Push(TUndoLayerItem::CreateRegion(layer, last->Mode(), last->Region()), last->LayerIndex);
    fade->Restore();
    // The fade item is current now, which makes the operation being faded the previous one. The
    // strength stays between 1 and 99, so neither end of the scale is used.
    static_cast<TUndoBmpItem*>(d_.List.PreviousItem())->Fade(1 + Rand(99));
    Record();
  }

  void WholeLayer() {
    const int i = PixelLayer(true);
    if (i < 0) return;
    kind_ = "whole layer";
    TLayerItem& layer = Layers()[i];
    Push(TUndoLayerItem::CreateWhole(layer, umColourAndAlpha), i);
    switch (Rand(3)) {
      case 0:
        // The background is not resized. It falls through to the rotation instead.
        if (i > 0) {
          layer.Resize(2 + Rand(10), 2 + Rand(8));
          break;
        }
        [[fallthrough]];
      case 1:
        layer.Rotate90Clockwise();
        break;
      default:
        layer.EnsureMask(true);
        layer.FlipVertical();
    }
    Record();
  }

  void MergeDown() {
    const int c = UpperLayer();
    // The first test also catches the -1 of UpperLayer() and so protects the index c - 1.
    if (c < 1 || Layers()[c - 1].Kind != lkBitmap) return;
    if (Coin() && Layers()[c].Kind == lkBitmap) {
      kind_ = "shadow on";
      TLayerItem& upper = Layers()[c];
      // The shadow is an operation of its own, with its own item and snapshot, so one call can
      // push two items and undo can stop between them.
      Push(std::make_unique<TUndoLayerInfos>(upper), c);
      upper.Shadow.Enabled = 1;
      upper.Shadow.DX = Rand(9) - 4;
      upper.Shadow.DY = Rand(9) - 4;
      upper.Shadow.Size = Rand(3);
      Record();
    }
    kind_ = "merge down";
    d_.Doc.SetCurrentLayerIndex(c);
    // Built while both layers still exist. It is pushed under the lower layer's index, the one
    // that survives, and the index of the upper layer is stored separately.
    auto* item = Push(std::make_unique<TUndoMergeLayers>(Layers()[c], Layers()[c - 1], c == 1), c - 1);
    item->SetDeletedLayerIndex(c);
    d_.Facade.MergeDown(Coin());
    Record();
  }

  void MergeAll() {
    if (Layers().Count() < 2) return;
    kind_ = "merge all";
    const bool all = Coin();
    auto* item = Push(std::make_unique<TUndoMergeAll>(Layers()[0]), 0);
    item->BackgroundVisible = Layers()[0].Visible != 0;
    // The layers have to be handed to the item before the merge removes them. The two calls take
    // the flag in opposite senses, so all here goes with !all below.
    item->AddDeletedLayers(all);
    d_.Doc.MergeLayers(!all);
    Record();
  }

  void InsertBackground() {
    if (Layers().Count() >= 9) return;
    kind_ = "insert background";
    // Read now, because after the insertion Layers()[0] is the new background.
    const bool hadAlpha = !Layers()[0].Mask.Empty();
    // No item records this rename. Undoing the insertion gives the old background the name "#0",
    // the one it had in the snapshot before.
    const std::string oldName = "#b" + std::to_string(step_);
    Layers()[0].Name = oldName;
    const TBitmap image = Noise(Layers()[0].Image.Width(), Layers()[0].Image.Height(), uint32_t(step_));
    const bool automatic = Coin();
    d_.Facade.InsertBackground(&image, nullptr, "#0", automatic);
    // Pushed after the insertion, since the item refers to the new background. What belongs to the
    // old one is filled in from the values kept above.
    auto* item = Push(std::make_unique<TUndoInsertBakground>(Layers()[0]), 0);
    item->OldBackgroundName = oldName;
    item->HadAlpha = hadAlpha;
    item->AutoTransparent = automatic;
    Record();
  }

  void Enlarge() {
    const int i = PixelLayer(false);
    if (i < 0) return;
    kind_ = "enlarge";
    TLayerItem& layer = Layers()[i];
    // Either the whole image or a random rectangle based on the 14 x 10 of the starting
    // background.
    const TRect needed = Coin() ? WholeImageRect : RandomRect(14, 10);
    auto* item = Push(std::make_unique<TUndoExpandLayer>(
                          layer, d_.Doc, needed, RandomRect(layer.Image.Width(), layer.Image.Height())),
                      i);
    Scramble(layer.Image, item->Region(), false);
    Scramble(layer.Mask, item->Region(), true);
    Record();
  }

  void Text() {
    std::vector<int> texts;
    for (int i = 1; i < Layers().Count(); ++i)
      if (Layers()[i].Kind == lkText) texts.push_back(i);
    // Create() may make a text layer or any other kind, so this step is not lost when there is no
    // text to edit.
    if (texts.empty()) return Create();
    kind_ = "text";
    const int i = texts[size_t(Rand(int(texts.size())))];
    TLayerItem& layer = Layers()[i];
    Push(std::make_unique<TUndoTextData>(layer), i);
    auto* data = static_cast<TTextData*>(layer.LayerData.get());
    data->Lines.assign(size_t(1 + Rand(3)), std::string(size_t(1 + Rand(5)), 'a'));
    data->TextColour = TColor(rng_() & 0xFFFFFF);
    data->Opacity = Rand(101);
    data->FontSize = uint16_t(8 + Rand(30));
    if (Coin()) layer.Offset = TPoint{Rand(12) - 2, Rand(8) - 2};
    // Changing the data does not redraw the layer, so the old pixels are cleared and the text is
    // rendered before the snapshot is taken.
    layer.Image.Clear();
    layer.LayerData->Render(layer);
    Record();
  }

  void Properties() {
    const int i = Rand(Layers().Count());
    kind_ = "properties";
    TLayerItem& layer = Layers()[i];
    const TPoint before = layer.Offset;
    const bool move = i > 0 && Coin();
    if (move) layer.Offset = TPoint{Rand(16) - 4, Rand(12) - 4};  // pushed after the move
    auto* item = Push(std::make_unique<TUndoLayerInfos>(layer), i);
    if (move) {
      // The item was built after the move and holds the new offset. Without the old one put in
      // here, undo would leave the layer where it is.
      item->SetStoredOffset(before);
    } else {
      // The background keeps its name: undoing a background insertion
      // names the old background after the new one, "#0".
      if (i > 0) layer.Name = "#p" + std::to_string(step_);
      layer.Visible = uint8_t(Rand(2));
      layer.Locked = uint8_t(Rand(2));
      layer.BlendMode = Rand(12);
      layer.Reserved[Rand(3)] = Rand(1000);
      // A text layer's opacity and shadow follow its text data (rendering
      // sets them), so they change with the data, not here.
      if (layer.Kind != lkText) {
        layer.Opacity = uint8_t(Rand(101));
        layer.Shadow.Enabled = uint8_t(Rand(2));
        layer.Shadow.Opacity = Rand(101);
      }
      layer.Colour = TColor(rng_() & 0xFFFFFF);
      layer.Invert = Rand(2);
      layer.Adjustment.Brightness = int16_t(Rand(201) - 100);
    }
    Record();
  }

  void Order() {
    // Reordering needs two layers above the background, which itself never moves.
    if (Layers().Count() < 3) return;
    kind_ = "order";
    const int from = UpperLayer();
    int to = UpperLayer();
    // Forces two different positions: 1 and 1 become 1 and 2, 3 and 3 become 3 and 1.
    if (to == from) to = from == 1 ? 2 : 1;
    d_.Facade.MoveLayer(from, to, true);
    // The layer has already moved, so it is found at its new index, and OtherIndex tells where it
    // came from.
    auto* item = Push(std::make_unique<TUndoLayerIndex>(Layers()[to]), to);
    item->OtherIndex = from;
    Record();
  }

  void Create() {
    // The stack stops growing at nine layers. Delete() always finds an upper layer then, so the
    // two functions cannot call each other in circles.
    if (Layers().Count() >= 9) return Delete();
    kind_ = "create";
    d_.Doc.SetCurrentLayerIndex(Rand(Layers().Count()));
    int index = -1;
    switch (Rand(5)) {
      case 0: {
        const TBitmap image = Noise(1 + Rand(10), 1 + Rand(8), uint32_t(step_));
        const TBitmap mask = MaskFrom(image.Width(), image.Height(), [this](int x, int y) { return (x * y * 37 + step_) % 256; });
        index = d_.Facade.AddImageLayer(&image, Coin() ? &mask : nullptr, "#n", Rand(101),
                                        TPoint{Rand(14) - 4, Rand(10) - 4});
        break;
      }
      case 1:
        index = d_.Facade.AddColorLayer(TColor(rng_() & 0xFFFFFF), Rand(101), "#c", Coin());
        break;
      case 2: {
        TLayerAdjustment adjustment;
        adjustment.Saturation = int16_t(Rand(201) - 100);
        index = d_.Facade.AddAdjustmentLayer(adjustment, Rand(101), "#a");
        break;
      }
      case 3: {
        index = d_.Facade.AddTextLayer(TextData(std::string(size_t(1 + Rand(4)), 'q'), TColor(rng_() & 0xFFFFFF)), "#t");
        TLayerItem& text = Layers()[index];
        text.Offset = TPoint{Rand(10), Rand(8)};
        text.LayerData->Render(text);
        break;
      }
      default:
        index = d_.Facade.DuplicateLayer(Rand(Layers().Count()), "#d");
    }
    // No layer was made, so there must be neither an item nor a snapshot.
    if (index < 0) return;
    // Pushed last, when the layer has its final offset and rendered text, so that redo can bring
    // back exactly that.
    Push(std::make_unique<TUndoCreateLayer>(Layers()[index]), index);
    Record();
  }

  void Delete() {
    const int i = UpperLayer();
    if (i < 1) return;
    kind_ = "delete";
    // The item needs the layer while it still exists, so the push comes before the deletion.
    Push(std::make_unique<TUndoDeleteLayer>(Layers()[i]), i);
    d_.Facade.DeleteLayer(i);
    Record();
  }

  void AllLayers() {
    kind_ = "all layers";
    auto* item = Push(std::make_unique<TUndoAllLayers>(Layers()[0]), 0);
    // Must run before the first change below, as the sub-items have to hold every layer's old
    // state.
    item->AddLayerItems();
    const int dx = Rand(5) - 2, dy = Rand(5) - 2;
    Layers()[0].FlipHorizontal();
    for (int i = 1; i < Layers().Count(); ++i) {
      TLayerItem& layer = Layers()[i];
      layer.Offset.X += dx;
      layer.Offset.Y += dy;
      // Each kind changes in its own way: text is enlarged and rendered again, bitmaps are turned,
      // and the remaining kinds get a new opacity.
      if (layer.Kind == lkText) {
        auto* data = static_cast<TTextData*>(layer.LayerData.get());
        data->FontSize = uint16_t(data->FontSize + 1);
        layer.Image.Clear();
        layer.LayerData->Render(layer);
      } else if (layer.Kind == lkBitmap) {
        layer.Rotate90CounterClockwise();
      } else {
        layer.Opacity = uint8_t(Rand(101));
      }
    }
    Record();
  }

  void ShowHideAll() {
    kind_ = "show or hide all";
    auto* item = Push(std::make_unique<TUndoShowHideAll>(Layers()[0]), 0);
    item->AddLayerInfos();
    const uint8_t visible = uint8_t(Rand(2));
    for (int i = 1; i < Layers().Count(); ++i) Layers()[i].Visible = visible;
    // The background stays visible even when all the others are hidden.
    Layers()[0].Visible = 1;
    Record();
  }

  std::mt19937 rng_;
  TUndoDocument d_;
  // The indexing holds only while the list drops no items from its front, so its capacity must
  // cover the whole run.
  std::vector<TState> states_;  // states_[n]: the document with n items done
  // Also used for layer names and as the seed of some pictures, so these differ from step to step.
  int step_ = 0;
  int pushed_ = 0;
  std::string kind_;
};

}  // namespace

class UndoProperty : public ::testing::TestWithParam<uint32_t> {};

TEST_P(UndoProperty, AThousandRandomOperationsUndoAndRedoExactly) {
  // Declared before the session, whose constructor already renders text, and therefore destroyed
  // after it.
  TTextHooks hooks;
  TRandomSession session(GetParam());
  session.Run(1000);
  ASSERT_FALSE(HasFatalFailure());
  // Guards against a run that passes because most operations returned early. About 870 of the 1000
  // steps try one.
  EXPECT_GT(session.Pushed(), 700);
  session.CheckUndoAllAndRedoAll();
  EXPECT_GT(session.List().MemorySize(), 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, UndoProperty, ::testing::Values(1u, 2u, 3u, 20261217u));
