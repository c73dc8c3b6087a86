/*
 * Describes undo steps as constant rows: which item to create, which pixels it keeps and what is
 * copied aside first. A kind that involves the alpha plane can first go through
 * SubstituteUndoKind; the code that comes back picks a row in UndoKindInfo by plain array index.
 * Nothing here keeps state, so the calls may come in any order. StripHintShortcut is a separate
 * string helper for captions.
 */
#include "shell/UndoKinds.h"

#include <array>

#include "document/undo/Undo.h"

namespace {

using C = TUndoItemClass;
using R = TUndoRegion;
using P = TUndoCopies;
using L = TUndoLayerChoice;

// The defaults (current layer, selection left alone) fit the common rows, so a row names these two
// only where it differs.
constexpr TUndoKindInfo Info(C ItemClass, R Region, int Mode, P Copies, L Layer = L::Current,
                             bool Hides = false) {
  return TUndoKindInfo{ItemClass, Region, Mode, Copies, Layer, Hides};
}

constexpr int none = UndoModeNone;

// The position in the array is the kind itself. A row put in the middle would shift the meaning of
// every later code, so new rows belong at the end, with the size raised to match.
const std::array<TUndoKindInfo, 24> kinds = {
    Info(C::LayerInfos, R::None, none, P::None, L::Background),                 // 0 layer properties
    Info(C::AllLayers, R::Whole, none, P::Colour, L::Background, true),         // 1 all layers
    Info(C::LayerItem, R::WholeLayer, umColourAndAlpha, P::None, L::Current, true),  // 2 whole layer
    Info(C::LayerItem, R::WholeLayer, umAlpha, P::Alpha, L::Current, true),     // 3 whole layer, alpha
    Info(C::Region, R::Stroke, umColour, P::Colour),                            // 4 paint stroke
    Info(C::Region, R::Stroke, umAlpha, P::Alpha),                              // 5 stroke on alpha
    Info(C::Region, R::Stroke, umColourAndAlpha, P::ColourAndAlpha),            // 6 stroke on both
    Info(C::Region, R::OperationRect, umColour, P::Colour),                     // 7 operation on colour
    Info(C::Region, R::OperationRect, umAlpha, P::Alpha),                       // 8 operation on alpha
    Info(C::Region, R::OperationRect, umColourAndAlpha, P::ColourAndAlpha),     // 9 on both
    Info(C::Region, R::OperationRect, umColourAndAlpha, P::ColourAndAlpha),     // 10 also draws on alpha
    Info(C::LayerInfos, R::None, none, P::None),                                // 11 layer move
    Info(C::LayerIndex, R::None, none, P::None),                                // 12 layer order
    Info(C::LayerInfos, R::None, none, P::None),                                // 13 layer options
    Info(C::LayerInfos, R::None, none, P::None),                                // 14 text layer state
    Info(C::LayerInfos, R::None, none, P::None),                                // 15 layer rename
    Info(C::TextData, R::None, none, P::None),                                  // 16 text layer edit
    Info(C::CreateLayer, R::None, none, P::None),                               // 17 create layer
    Info(C::DeleteLayer, R::None, none, P::None),                               // 18 delete layer
    Info(C::InsertBackground, R::None, none, P::None, L::Background),           // 19 insert background
    Info(C::MergeLayers, R::None, none, P::None),                               // 20 merge down
    Info(C::MergeAll, R::None, none, P::None, L::Background),                   // 21 merge all
    Info(C::ShowHideAll, R::None, none, P::None, L::Background),                // 22 show or hide all
    Info(C::Region, R::CurrentRegion, UndoModeOfCurrentItem, P::None, L::CurrentItem),  // 23 second step
};

constexpr TUndoKindInfo beyondTable = Info(C::Region, R::OperationRect, umColour, P::None);

}  // namespace

const TUndoKindInfo& UndoKindInfo(TUndoKind Kind) {
  // The bound check keeps codes 24 to 255 off the array. Both possible results are constants of
  // this unit, so the reference stays valid.
  return Kind < kinds.size() ? kinds[Kind] : beyondTable;
}

// One pass is enough, since the results 4 and 7 are not replaced themselves. Kind 9 depends on the
// layer and not on DrawOnAlpha.
TUndoKind SubstituteUndoKind(TUndoKind Kind, bool DrawOnAlpha, bool LayerHasAlpha) {
  if (Kind == 6 && !DrawOnAlpha) return 4;
  if (Kind == 10 && !DrawOnAlpha) return 7;
  if (Kind == 9 && !LayerHasAlpha) return 7;
  return Kind;
}

std::string StripHintShortcut(const std::string& Caption, bool HintsCarryShortcuts) {
  if (!HintsCarryShortcuts || Caption.empty() || Caption.back() != ']') return Caption;
  const size_t open = Caption.find('[');
  if (open == std::string::npos) return Caption;
  // In "Flou [Ctrl+F]" the bracket is at 5, so 4 characters stay. A bracket at 0 gives an empty
  // caption, as 0 - 1 would wrap to a huge length.
  return Caption.substr(0, open == 0 ? 0 : open - 1);
}
