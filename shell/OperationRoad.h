// The decisions of the main window's operation road and document services
// that need no window: the operation rectangle, the undo item an undo kind
// creates with its before-operation copies, the parameter exchange of Undo
// and Redo, when Edit > Repeat is allowed, which cursors and mouse mode a
// tool gives the view, the maximised rule of new windows and the recent
// list. TMainForm gathers the state from its active document and calls
// these; tests call them on a document of their own.
#pragma once

#include <string>
#include <vector>

#include "document/selection/selection.h"
#include "document/view/MyGraphic.h"
#include "platform/core/Types.h"
#include "platform/ui/Cursors.h"
#include "shell/UndoKinds.h"

class TBitmap;
class TLayerNavigatorFacade;
class TLayeredDocument;
class TUndoItem;
class TUndoList;
struct TPictureDocument;

// The selection as the road reads it, in document pixels.
struct TSelectionState {
  bool Shown = false;
  bool Inverted = false;
  TMyShape Shape = ssRect;
  TRect Rect{};
  // Needs a mask to confine an operation: not the plain rectangle, or
  // inverted.
  bool NeedsMask() const { return Shown && (Shape != ssRect || Inverted); }
};

// With no selection shown the current layer's bounds; with an inverted one
// the whole document; else the selection's rectangle; in the current
// layer's coordinates and not cut to the layer.
TRect OperationRectOf(const TLayeredDocument& Document, const TSelectionState& Selection);

struct TPushUndoOptions {
  bool DrawOnAlpha = false;     // [Params] AlphaDraw and the layer has alpha
  bool LayerHasAlpha = false;   // the current layer's mask is not empty
  bool HintShortcuts = false;   // tool-button hints carry " [shortcut]"
  bool AutoExpandLayer = true;  // [Params] AutoExpandLayer
};

struct TPushUndoResult {
  TUndoItem* Item = nullptr;  // the item added, nullptr when none was
  TUndoKind Kind = 0;         // the kind recorded (after the substitutions)
  bool CaptureFailed = false;  // the item or a copy could not get its memory
};

// Creates the item of Kind for the document's current layer (or the layer
// the kind names), adds it to List and takes the before-operation copies
// into OperationImage and OperationAlpha (both emptied first), then sets
// parameters 1, 2 and 4. When a capture or a copy fails the item is
// withdrawn again (DeleteLast), the copies are emptied and the result says
// so: the caller refuses the operation.
TPushUndoResult PushUndoItem(TLayeredDocument& Document, TUndoList& List, TLayerNavigatorFacade* Navigator,
                             const TSelectionState& Selection, TUndoKind Kind, const std::string& Caption,
                             const TPushUndoOptions& Options, TBitmap& OperationImage, TBitmap& OperationAlpha);

// Exchanges the document's colour count with parameter 1 of Item and its
// resolution with parameter 4 (x 1000).
void SwapUndoParameters(TPictureDocument& Document, TUndoItem& Item);

// Adds (DX, DY) to every layer above the background; applies the flip or
// turn Code (1 vertical flip, 2 horizontal, 3 clockwise, 4 anticlockwise,
// 5 half turn; negative the inverse) to every layer above the background,
// moving each offset with the document.
void OffsetLayersAboveBackground(TLayeredDocument& Document, int DX, int DY);
void TransformLayersAboveBackground(TLayeredDocument& Document, int Code);

// Whether Edit > Repeat of a command with WorkCode may run (beyond the
// conditions every repeat needs).
bool RepeatAllowedByWorkCode(int WorkCode, const TSelectionState& Selection, bool LayerHasAlpha,
                             bool PatternEmpty);

// The state of the tool palette and the main window that chooses the
// view's cursors and mouse mode.
enum class TPaintTool { Brush, Eraser, Blur, Smudge, Retouch, Airbrush, Clone, PatternClone, Deformation,
                        ArtBrush, Nozzle };
struct TToolState {
  bool IsActiveDocument = true;  // the window is the active document
  bool PipetteDialogSet = false;
  bool PipetteActive = false;
  bool ToolDialogSet = false;
  int ModalLevel = 0;
  bool Foreground = true;        // the main window is in the foreground
  bool LineMode = false;         // the view's selection mode is the line
  bool ScrollActive = false;
  bool LayerToolActive = false;
  bool FillToolActive = false;
  bool MagicWandActive = false;
  bool CloneSourcePicking = false;
  bool PaintToolActive = false;
  TPaintTool PaintTool = TPaintTool::Brush;
  bool CursorEx = true;          // [Params] CursorEx: the real-size brush outline
  bool PolygonShape = false;     // the view's selection shape is the polygon
  bool PolylineMode = false;     // the view places it click by click
  bool LineToolActive = false;
  bool SelectingToolActive = false;
  bool SelectionToolActive = false;
  int SelectionKeyMode = 0;      // 0 none, 1 adding, 2 removing
};

struct TImageCursors {
  TCursor Picture = crDefault;  // ImgCursor
  TCursor Outside = crDefault;  // DefaultCursor
  bool ShowBrushOutline = false;
};
TImageCursors ChooseImageCursors(const TToolState& State);

struct TMouseModeChoice {
  TSelMode SelectionMode = smNone;
  bool KeyScroll = false;
  bool Passive = true;  // the selection control is passive, no popup menus
  enum TPopup { None, Image, Layer } ViewPopup = None;
};
TMouseModeChoice ChooseMouseMode(const TToolState& State);

// OpenMaximised of the next document window: on when the View item is
// ticked; otherwise off when no image is open; else it keeps its value.
bool NextOpenMaximised(bool MenuTicked, bool ImageOpen, bool Current);

// The recent list: at most RecentFilesMax names, most recent first, names
// compared as canonical paths, exactly.
constexpr int RecentFilesMax = 12;
void RecentListAdd(std::vector<std::string>& List, const std::string& Name);
void RecentListRemove(std::vector<std::string>& List, const std::string& Name);
void RecentListRename(std::vector<std::string>& List, const std::string& OldName, const std::string& NewName);
