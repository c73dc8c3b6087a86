// The undo kinds a command passes to TMainForm::PushUndo: for each code,
// which undo item it creates, what that item stores, on which layer, and
// which before-operation copies the main window takes. One table, read by
// PushUndo and by its tests.
#pragma once

#include <cstdint>
#include <string>

using TUndoKind = uint8_t;

// The class of undo item a kind creates (document/undo/Undo.h).
enum class TUndoItemClass : uint8_t {
  LayerInfos,        // TUndoLayerInfos
  AllLayers,         // TUndoAllLayers
  LayerItem,         // whole TUndoLayerItem
  Region,            // region TUndoLayerItem (or TUndoExpandLayer, see ExpandLayerRect)
  LayerIndex,        // TUndoLayerIndex
  TextData,          // TUndoTextData
  CreateLayer,       // TUndoCreateLayer
  DeleteLayer,       // TUndoDeleteLayer
  InsertBackground,  // TUndoInsertBakground
  MergeLayers,       // TUndoMergeLayers
  MergeAll,          // TUndoMergeAll
  ShowHideAll,       // TUndoShowHideAll
};

// The region a pixel item keeps.
enum class TUndoRegion : uint8_t {
  None,            // no pixels
  Whole,           // every layer whole
  WholeLayer,      // the layer whole
  Stroke,          // empty until the painting tool captures its region
  OperationRect,   // TMainForm::GetOperationRect
  CurrentRegion,   // the region of the current undo item
};

// The layer the item is about.
enum class TUndoLayerChoice : uint8_t {
  Current,      // the current layer
  Background,   // layer 0, made current
  CurrentItem,  // the layer of the current undo item
};

// The copies of the layer taken aside before the operation.
enum class TUndoCopies : uint8_t {
  None,
  Colour,          // OperationImage := colour plane
  Alpha,           // OperationImage := alpha plane
  ColourAndAlpha,  // OperationImage := colour, OperationAlpha := alpha
};

// Item mode: umColourAndAlpha, umColour or umAlpha; this value for "none"
// and for "the current item's mode".
constexpr int UndoModeNone = -1;
constexpr int UndoModeOfCurrentItem = -2;

struct TUndoKindInfo {
  TUndoItemClass ItemClass;
  TUndoRegion Region;
  int Mode;
  TUndoCopies Copies;
  TUndoLayerChoice Layer;
  bool HidesSelection;  // the selection is hidden first when shown
};

// The row of Kind; kinds from 24 up act as 7 without copies.
const TUndoKindInfo& UndoKindInfo(TUndoKind Kind);

// Kinds that draw on the alpha plane degrade to colour only when the layer
// cannot take it: 6 becomes 4 and 10 becomes 7 unless DrawOnAlpha, 9
// becomes 7 unless LayerHasAlpha.
TUndoKind SubstituteUndoKind(TUndoKind Kind, bool DrawOnAlpha, bool LayerHasAlpha);

// The history caption of a tool-button hint: while hints carry shortcuts,
// a caption ending with "]" loses everything from the character before its
// first "[" ("Flou [Ctrl+F]" gives "Flou").
std::string StripHintShortcut(const std::string& Caption, bool HintsCarryShortcuts);
