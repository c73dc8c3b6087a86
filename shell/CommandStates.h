// The command-state rules as data: a snapshot of the facts the rules read,
// and a table from each tool button or menu item (by object name) to the
// condition that enables it. The main window takes a snapshot of the
// active document and applies the answers to its actions.
#pragma once

#include <map>
#include <string>

struct TCommandFacts {
  bool I = false;      // an image is open
  bool TC = false;     // true colour
  bool TD = false;     // a tool dialog owns the image
  bool LV = false;     // current layer visible and not locked
  bool LB = false;     // current layer is a bitmap layer
  bool VIS = false;    // current layer visible
  bool BT = false;     // background in transparent-colour mode
  bool A = false;      // alpha (layer considered)
  bool L0 = false;     // layer 0 not locked
  bool S = false;      // selection shown
  bool INV = false;    // selection inverted
  bool CLIP = false;   // the clipboard holds a picture
  bool CLIPP = false;  // ... and it can be pasted (I and TC)
  bool PAT = false;    // fill pattern not empty
  bool ANYV = false;   // a layer is visible
  bool FILE = false;   // the document has a file
  bool MOD = false;    // the document is modified
  bool Printer = false;
  bool SelectionAvailable = false;
  bool CurrentHasAlpha = false;
  int LayerCount = 0;
  bool CurrentIsLayer0 = false;
  bool UndoItem = false, RedoItem = false;
};

// Enabled state by object name, for every button and item the rules name.
std::map<std::string, bool> CommandStates(const TCommandFacts& F);
// A recent-file item's caption: its number as accelerator, the name shown
// as it is (an "&" in it doubled).
std::string RecentFileCaption(int Index, const std::string& FileName);
