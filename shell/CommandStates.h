// The command-state rules as data: a snapshot of the facts the rules read,
// and a table from each tool button or menu item (by object name) to the
// condition that enables it. The main window takes a snapshot of the
// active document and applies the answers to its actions.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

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

  // What the menus' own updates read besides.
  bool TWAIN = false;          // a scanner interface is there
  bool BGT = false;            // the background is transparent in any way
  bool Layer0Visible = false;
  bool Layer0HasMask = false;
  int SelShape = 0;            // the current selection's shape; 12 a traced mask
  bool SelFrame = false;       // the selection's bounding frame
  bool SelAnimate = false;     // marching ants
  bool ShapeCopied = false;    // "Copier la forme" remembered a shape
  bool PaletteShown = false;   // the tool palette
  bool BorderShadow = false;   // frame and shadow round the views
  bool ShowGrid = false, GridAlign = false;  // the active view's grid
  bool PluginsLoaded = false;
  bool ZoomIn = false, ZoomOut = false;  // a larger / smaller zoom step exists
  bool ZoomBoxAt100 = false;   // the zoom box is on its 100 % entry
  bool BrowserShown = false;   // the image browser
  int DocumentCount = 0;       // document windows
  bool AnyUndoSteps = false;   // some document's undo list is not empty
  std::string UndoCaption, RedoCaption;  // of the current and the redo item
  int UndoKind = 0;            // the current item's undo kind
  bool UndoNoFade = false;     // the current item cannot be faded
  bool RepeatSet = false;      // Edit > Repeat has a callback
  bool RepeatAllowed = false;  // ... and its work-code rule lets it run
  std::string RepeatCaption;
  std::vector<std::string> RecentFiles;  // most recent first

  // What the Layer menu and the layer panel's popup read besides.
  bool BatchDialog = false;        // the batch dialog is registered
  bool CurrentLocked = false;      // the current layer is locked
  bool CurrentIsText = false;      // ... is a text layer
  bool CurrentShadow = false;      // ... has its drop shadow on
  bool BelowMergeable = false;     // the layer below is a visible, unlocked bitmap layer
  bool LayersPartlyHidden = false; // some layers visible, others hidden
  int CurrentLayerIndex = 0;
};

// What a state update sets on one item; an unset field is left as it is.
struct TItemState {
  std::optional<bool> Enabled, Checked, Visible;
  std::optional<std::string> Caption;  // shown as it is ("&&" for an ampersand)
  std::optional<std::string> Hint;     // a tool button's, before its shortcut
};

// One menu's update: every direct item takes All first (when set), then
// the named items take their own states. An unnamed item keeps All.
struct TMenuState {
  std::optional<bool> All;
  std::map<std::string, TItemState> Items;
  // The enabled state the update leaves on Name (true when nothing sets it).
  bool Enabled(const std::string& Name) const;
};

// The top menus and sub-menus that have an update of their own, by object
// name, in the order of the menu bar.
const std::vector<std::string>& UpdatedMenus();
// The update of Menu (an object name of UpdatedMenus) for the facts F.
TMenuState MenuState(const std::string& Menu, const TCommandFacts& F);
// The undo and redo items and buttons, Historiques and the save button,
// kept up to date after every change.
TMenuState UndoMenuState(const TCommandFacts& F);
// Filters that work on a rectangle may run: true colour, and the selection
// hidden or a rectangle that is not inverted.
bool RepeatOnRectangleAllowed(const TCommandFacts& F);

// The layer panel's popup as it opens: its items' states and ticks.
TMenuState LayerPopupState(const TCommandFacts& F);

// Enabled state by object name, for every button and item the rules name.
std::map<std::string, bool> CommandStates(const TCommandFacts& F);
// A recent-file item's caption: its number, two blanks, the file's name
// without its folder, cut to 30 characters and "...", every "&" doubled.
std::string RecentFileCaption(int Index, const std::string& FileName);
