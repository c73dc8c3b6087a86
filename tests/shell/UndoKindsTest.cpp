/*
 * Pins the undo kind codes by value: a constant table of expected properties is compared with what
 * UndoKindInfo returns for each listed code, then SubstituteUndoKind is given kinds with two alpha
 * flags, and StripHintShortcut is given captions with and without a bracketed shortcut. The tests
 * use no fixture and share no mutable state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "document/undo/Undo.h"
#include "shell/UndoKinds.h"

namespace {

using C = TUndoItemClass;
using R = TUndoRegion;
using P = TUndoCopies;
using L = TUndoLayerChoice;

// One expected row. The rows fill it by position, so the field order must stay that of the table.
// Kind is a plain int, cast to TUndoKind at the call, so that 200 and 255 can stand beside the run
// 0 to 24.
struct KindRow {
  int Kind;
  C ItemClass;
  R Region;
  int Mode;
  P Copies;
  L Layer;
  bool Hides;
};

// Stands in the Mode column of every row whose class is neither Region nor LayerItem.
constexpr int none = UndoModeNone;

// The whole code table: item class, region, mode, copies, layer.
const KindRow kTable[] = {
    {0, C::LayerInfos, R::None, none, P::None, L::Background, false},
    {1, C::AllLayers, R::Whole, none, P::Colour, L::Background, true},
    {2, C::LayerItem, R::WholeLayer, umColourAndAlpha, P::None, L::Current, true},
    {3, C::LayerItem, R::WholeLayer, umAlpha, P::Alpha, L::Current, true},
    {4, C::Region, R::Stroke, umColour, P::Colour, L::Current, false},
    {5, C::Region, R::Stroke, umAlpha, P::Alpha, L::Current, false},
    {6, C::Region, R::Stroke, umColourAndAlpha, P::ColourAndAlpha, L::Current, false},
    {7, C::Region, R::OperationRect, umColour, P::Colour, L::Current, false},
    {8, C::Region, R::OperationRect, umAlpha, P::Alpha, L::Current, false},
    {9, C::Region, R::OperationRect, umColourAndAlpha, P::ColourAndAlpha, L::Current, false},
    {10, C::Region, R::OperationRect, umColourAndAlpha, P::ColourAndAlpha, L::Current, false},
    {11, C::LayerInfos, R::None, none, P::None, L::Current, false},
    {12, C::LayerIndex, R::None, none, P::None, L::Current, false},
    {13, C::LayerInfos, R::None, none, P::None, L::Current, false},
    {14, C::LayerInfos, R::None, none, P::None, L::Current, false},
    {15, C::LayerInfos, R::None, none, P::None, L::Current, false},
    {16, C::TextData, R::None, none, P::None, L::Current, false},
    {17, C::CreateLayer, R::None, none, P::None, L::Current, false},
    {18, C::DeleteLayer, R::None, none, P::None, L::Current, false},
    {19, C::InsertBackground, R::None, none, P::None, L::Background, false},
    {20, C::MergeLayers, R::None, none, P::None, L::Current, false},
    {21, C::MergeAll, R::None, none, P::None, L::Background, false},
    {22, C::ShowHideAll, R::None, none, P::None, L::Background, false},
    {23, C::Region, R::CurrentRegion, UndoModeOfCurrentItem, P::None, L::CurrentItem, false},
    {24, C::Region, R::OperationRect, umColour, P::None, L::Current, false},
    {200, C::Region, R::OperationRect, umColour, P::None, L::Current, false},
    {255, C::Region, R::OperationRect, umColour, P::None, L::Current, false},
};

// Codes 200 and 255 must give the same answer as 24, so a code beyond the run still yields a
// usable Region entry.
TEST(UndoKinds, EveryCodeGivesItsItemRegionModeCopiesAndLayer) {
  for (const KindRow& row : kTable) {
    SCOPED_TRACE("kind " + std::to_string(row.Kind));
    const TUndoKindInfo& info = UndoKindInfo(TUndoKind(row.Kind));
    EXPECT_EQ(info.ItemClass, row.ItemClass);
    EXPECT_EQ(info.Region, row.Region);
    EXPECT_EQ(info.Mode, row.Mode);
    EXPECT_EQ(info.Copies, row.Copies);
    EXPECT_EQ(info.Layer, row.Layer);
    EXPECT_EQ(info.HidesSelection, row.Hides);
  }
}

// Kinds 9 and 10 have equal table rows but differ here: without drawing on alpha, 10 becomes 7
// while 9 stays 9, and 9 falls to 7 only when the layer has no alpha. The alpha-only kinds 3, 5
// and 8 come back unchanged even then.
TEST(UndoKinds, AlphaKindsDegradeWhenTheLayerCannotTakeAlpha) {
  struct Case {
    int Kind;
    bool DrawOnAlpha, LayerHasAlpha;
    int Recorded;
  } cases[] = {
      {6, false, true, 4},  {6, true, true, 6},  {10, false, true, 7}, {10, true, true, 10},
      {9, true, false, 7},  {9, false, true, 9}, {7, false, false, 7}, {5, false, false, 5},
      {3, false, false, 3}, {8, false, false, 8},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SubstituteUndoKind(TUndoKind(c.Kind), c.DrawOnAlpha, c.LayerHasAlpha), c.Recorded)
        << "kind " << c.Kind << " draw on alpha " << c.DrawOnAlpha << " has alpha " << c.LayerHasAlpha;
}

// Only a bracket group that ends the caption goes, together with the space before it, so "Niveaux
// [a] b" is kept whole. A caption that is nothing but a shortcut becomes empty.
TEST(UndoKinds, HintShortcutLeavesTheHistoryCaption) {
  EXPECT_EQ(StripHintShortcut("Flou [Ctrl+F]", true), "Flou");
  EXPECT_EQ(StripHintShortcut("Flou [Ctrl+F]", false), "Flou [Ctrl+F]");
  EXPECT_EQ(StripHintShortcut("Flou", true), "Flou");
  EXPECT_EQ(StripHintShortcut("Niveaux [a] b", true), "Niveaux [a] b");
  EXPECT_EQ(StripHintShortcut("[F5]", true), "");
}

}  // namespace
