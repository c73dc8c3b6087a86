// The Image menu's decisions that need no window: which flip or turn an
// item or button stands for, the selection "Recadrer" proposes, the nudge
// that keeps existing key-coloured pixels opaque, a duplicate's title.
// TMainForm (shell/MainImageCommands.cpp) calls them; their tests are
// tables.
#pragma once

#include <string>

#include "platform/core/Types.h"

// The transparent key colour of automatic transparency (red 206, green 237,
// blue 220).
constexpr TColor ImageKeyColor = 0xDCEDCE;

// One flip or turn of the Image menu's "Transformation" sub-menu.
struct TFlipTurn {
  int Code = 0;               // 1 upside down, 2 mirrored, 3 clockwise, 4 counter-clockwise, 5 half turn
  bool AllLayers = false;     // the "Tous les calques" item
  const char* Caption = "";   // the history caption: the item's parent
};

// The flip or turn of a "Transformation" item by its name; Code 0 for any
// other name.
TFlipTurn FlipTurnOfItem(const std::string& ItemName);

// The filter bar's four buttons: the "Fond" item they run on the
// background, and the Layer menu's item on any other layer; empty names
// for an unknown button.
struct TFlipButtonRoute {
  std::string BackgroundItem;
  std::string LayerItem;
};
TFlipButtonRoute FlipButtonRoute(const std::string& ButtonName);

// The visible part of the view shrunk on each side by a tenth of its
// smaller side (integer division).
TRect InsetByTenth(const TRect& Visible);

// The colour existing key pixels take so that they stay opaque: green
// lowered by 3 above 127, else raised by 3.
TColor NudgedKeyColor(TColor Key);

// "photo.jpg (2)".
std::string DuplicateTitle(const std::string& Caption, int Counter);
