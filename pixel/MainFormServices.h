// The main window's services that the pixel core, the document and the
// dialogs call. Declared here, implemented by the main window, faked in
// tests. While no implementation is installed every call does nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "pixel/Progress.h"
#include "platform/core/Types.h"

// Dialogs pass through these services as opaque window pointers; only the
// Qt layers above ever look inside them.
class QObject;
class QWidget;
class QMenu;
class TNewImgForm;

// Document types the active-document services answer (declared above us).
class TBitmap;
class TLayerNavigatorFacade;
class TMyImageLayered;
class TSelectionControl;
class TUndoList;

class TMainFormServices {
 public:
  virtual ~TMainFormServices() = default;

  // Status text and busy cursor around an operation.
  virtual void BeginProgress(const std::string& StatusText, bool BusyCursor) = 0;
  // Calls EndFilterProgress (Progress.h) for the progress state, writes the
  // idle text into status-bar panel 0 and restores the cursor.
  virtual void EndProgress() = 0;

  // Dialog registrations of the parameter dialogs (controls/DlgMain.h); a
  // null form clears. SetModalDialog counts an open modal level (the dialog
  // itself is application-modal, so the main window need not disable
  // itself, which would disable its child dialogs too). SetToolDialog
  // registers the dialog that owns the image. SetPipetteDialog registers
  // the colour-picking dialog and then the same form as the tool dialog.
  virtual void SetModalDialog(QWidget* /*Form*/) {}
  virtual void SetToolDialog(QWidget* /*Form*/) {}
  virtual void SetPipetteDialog(QWidget* /*Form*/) {}
  virtual QWidget* ToolDialog() const { return nullptr; }
  virtual QWidget* PipetteDialog() const { return nullptr; }
  // Repaints the image view of the active document window at once.
  virtual void UpdateActiveImageView() {}

  // Document windows (document/window/ImgForm.h). Form is the TNewImgForm
  // that calls; mouse buttons are TMouseButton and key states TShiftState
  // values, passed as plain integers here.
  // Form became the active document: the zoom box shows its zoom
  // (SyncZoomEdit) unless it is the first activation; then its cursors are
  // recomputed and the commands, mouse mode and status bar refreshed.
  virtual void DocumentActivated(TNewImgForm* /*Form*/, bool /*FirstActivation*/) {}
  // Form's view and brush outline take the cursors of the current tool.
  virtual void UpdateImageCursors(TNewImgForm* /*Form*/) {}
  // The commands' states and the status bar after a change of layer.
  virtual void RefreshCommands() {}
  // Keys of the document window, after its selection had them (the
  // distortion and path controls).
  virtual void ImageKeyDown(TNewImgForm* /*Form*/, int& /*Key*/, unsigned /*Shift*/) {}
  virtual void ImageKeyUp(TNewImgForm* /*Form*/, int& /*Key*/, unsigned /*Shift*/) {}
  virtual void ImageKeyPress(TNewImgForm* /*Form*/, char32_t& /*Key*/) {}
  // The view's rubber band (OnSelection): Option is a TSelOption.
  virtual void ImageSelection(TNewImgForm* /*Form*/, const TRect& /*R*/, int /*Option*/) {}
  // 0 nothing, 1 a free transformation in progress, 2 the path tool open.
  virtual int TransformOrPathActive() { return 0; }
  virtual bool PluginRunning() { return false; }
  // Closes the modeless tool dialog that owns the image.
  virtual void CloseToolDialog() {}
  // The format check before saving Form under its own name; false when the
  // user declined a question about layers, transparency or alpha.
  virtual bool ConfirmSaveFormat(TNewImgForm* /*Form*/) { return false; }
  // Saves Form under FileName, or through the save dialog with
  // SuggestedName; answers 1 saved, 0 cancelled or failed.
  virtual int SaveDocument(TNewImgForm* /*Form*/, const std::string& /*FileName*/) { return 0; }
  virtual int SaveDocumentAs(TNewImgForm* /*Form*/, const std::string& /*SuggestedName*/) { return 0; }
  // Frees Form without asking again (with deleteLater on its sub-window:
  // the call comes from inside the sub-window's close event); false when
  // no main window is there, and the window then closes itself.
  virtual bool CloseImageWindow(TNewImgForm* /*Form*/, bool /*Force*/) { return false; }
  // Pointer position in picture pixels in the status bar, or none.
  virtual void ShowPointerStatus(int /*X*/, int /*Y*/) {}
  virtual void ClearPointerStatus() {}
  // Around a popup menu's loop.
  virtual void ClearPointerFeedback() {}
  virtual void RestorePointerFeedback() {}
  virtual void ShowLayerBoundsStatus() {}
  virtual void ShowRectStatus(const TRect& /*R*/) {}
  // Ends the chain of quick-adjustment presses merged into one undo item.
  virtual void EndQuickAdjustChain() {}
  virtual void SetToolWindowsEnabled(bool /*Enabled*/, bool /*Hints*/) {}
  // The layer-move undo item with the offset before the move, and the
  // layer-order item with the index before the user's move.
  virtual void PushLayerMoveUndo(TNewImgForm* /*Form*/, int /*OldX*/, int /*OldY*/) {}
  virtual void PushLayerOrderUndo(TNewImgForm* /*Form*/, int /*OldIndex*/, int /*NewIndex*/) {}
  // Layer > Options.
  virtual void OpenLayerOptions() {}
  // The same from a double click on the layer panel (a command with a
  // sender, unlike the picture's double click).
  virtual void OpenLayerOptionsFromPanel() { OpenLayerOptions(); }
  // The middle button with the trackball zoom: the zoom box's "<Auto>".
  virtual void ApplyAutoZoom() {}
  // Selection > bounding frame was toggled from the selection.
  virtual void SelectionFrameToggled(bool /*Shown*/) {}
  // A quadrilateral selection was set: the selection button is enabled.
  virtual void EnableSelectionButton() {}
  // A click on the picture for the running plug-in (picture pixels).
  virtual void ForwardPointClick(int /*X*/, int /*Y*/, int /*Button*/) {}
  // A colour picked on the picture for the colour-picking dialog (or the
  // running plug-in).
  virtual void ColorPickedOnImage(TColor /*Colour*/) {}
  // The main window's popup menus: PopImg (the picture), PopSel (the
  // selection), PopCalque (the layer panel).
  virtual QMenu* ImagePopupMenu() { return nullptr; }
  virtual QMenu* SelectionPopupMenu() { return nullptr; }
  virtual QMenu* LayerPanelPopupMenu() { return nullptr; }

  // The active document (selection masks, fill pattern)
  // The active document window's layered view, selection control and undo
  // list; null when no document is open.
  virtual TMyImageLayered* ActiveImage() const { return nullptr; }
  virtual TSelectionControl* ActiveSelection() const { return nullptr; }
  virtual TUndoList* ActiveUndoList() const { return nullptr; }
  // The current layer's image and grey alpha mask (empty when the layer has
  // none), and layer 0's image, whose size is the document's.
  virtual TBitmap* ActiveLayerBitmap() const { return nullptr; }
  virtual TBitmap* ActiveLayerAlpha() const { return nullptr; }
  virtual TBitmap* BackgroundBitmap() const { return nullptr; }
  // A document is open and has more than 256 colours.
  virtual bool IsTrueColor() const { return false; }
  // The copies of the current layer's colour and alpha planes that PushUndo
  // takes before an operation (empty when the operation did not take one).
  virtual TBitmap* OperationImage() const { return nullptr; }
  virtual TBitmap* OperationAlpha() const { return nullptr; }
  // The checked item of the Selection menu's "Lissage" group, by its tag:
  // 0 "Aucun", 1 "Lisser" (checked at start), 2 "Contour progressif".
  virtual int SelectionSmoothing() const { return 1; }

  // Layer operations on the active document, clipboard and text layers
  // (the view, selection control and undo list are those of the block above)
  // The active document's layer panel (its document is Document()); null
  // when no document is open.
  virtual TLayerNavigatorFacade* ActiveLayerNavigator() const { return nullptr; }
  // The active document window, as an identity only (where a copy came from).
  virtual const void* ActiveDocumentWindow() const { return nullptr; }
  // The visible part of the active view in picture pixels; empty: the
  // layer operations take the active view's client area themselves.
  virtual TRect ActiveVisibleRect() const { return TRect{}; }
  // The rectangle the next operation works on, in current-layer pixels.
  virtual TRect GetOperationRect() const { return TRect{}; }
  // The active document has transparency (CheckLayers: any layer's alpha).
  virtual bool ImageHasAlpha(bool /*CheckLayers*/) const { return false; }
  // Opens Image as a new untitled document without file (Title empty: the
  // usual untitled name); answers its layer panel, null when refused. The
  // new window becomes the active one.
  virtual TLayerNavigatorFacade* NewImageWindow(const TBitmap& /*Image*/, const std::string& /*Title*/,
                                                int /*Colours*/) {
    return nullptr;
  }
  virtual void RepaintImage() {}
  virtual void EndOperation() {}
  virtual void ShowSelection() {}
  virtual void UpdateStatusAndCommands() {}
  // The tool palette's two colours.
  virtual TColor ToolForegroundColor() const { return 0x000000; }
  virtual TColor ToolBackgroundColor() const { return 0xFFFFFF; }
  // The program's error box (plain text).
  virtual void ShowErrorMessage(const std::string& /*Text*/) {}
  virtual double ScreenPixelsPerInch() const { return 96.0; }

  // Tool palette
  // The main window, which a docked palette joins and gives the focus back to.
  virtual QWidget* MainWindowWidget() const { return nullptr; }
  // The application is closing (the palette then keeps its state as it is).
  virtual bool ApplicationTerminating() const { return false; }
  // No command or drag is under way.
  virtual bool MainWindowIdle() const { return true; }
  // The main window's colour dialog on Color; true when confirmed.
  virtual bool RunColorDialog(TColor& /*Color*/) { return false; }
  virtual void HideSelection() {}
  // The layer-bounds setting ([Params] LayerBounds).
  virtual bool LayerBoundsSetting() const { return false; }
  // After a tool change: the mouse mode and image cursors, the status bar.
  virtual void UpdateMouseModeAndCursors() {}
  virtual void UpdateStatusBar() {}
  virtual void UpdateCommandStates() {}
  // The selection bar's commands: load a shape, adapt the shown selection to
  // a ratio (0 "Carré", 1 "Format 4:3", 2 "Format 3:2"), the shape of new
  // selections.
  virtual bool SelectionShown() const { return false; }
  virtual void RunSelectionLoadCommand() {}
  virtual void RunSelectionRatioCommand(int /*Entry*/) {}
  virtual void SetSelectionShape(int /*Shape*/, bool /*MultiLine*/) {}
  // The palette docked or floated: the plug-in bar moves to the other side
  // (Side 1: bar right; 0, 2: bar left) and document windows are kept inside
  // the client area.
  virtual void ToolPaletteDocked(int /*Side*/, int /*BevelWidth*/) {}
  // The main window's client area in screen coordinates and the height of
  // its tool panel, for placing the floating palette; empty: no placement.
  virtual TRect MainClientScreenRect() const { return TRect{}; }
  virtual int MainToolPanelHeight() const { return 0; }
  // Visual themes on and [Params] AdvancedDisplay not "0".
  virtual bool AdvancedDisplay() const { return true; }
  // The layer page's undo step (layer options, kind 13) for the current
  // layer of the active document; consecutive changes merge into one.
  virtual void PushLayerOptionsUndo() {}
  // The text dialog's undo step (kind 16) for the current text layer; an
  // earlier edit of the same layer takes the new one in.
  virtual void PushTextLayerUndo() {}

  // Painting and click tools on the active document
  // The main window's undo step of kind Kind (its undo kinds) with Caption
  // for an operation on the current layer: the item pushed and the planes
  // the kind names copied into OperationImage / OperationAlpha. False when
  // refused (no document, no memory).
  virtual bool PushToolUndo(int /*Kind*/, const std::string& /*Caption*/) { return false; }
  // The pending selection-combination mode: 0 replace, 1 add, 2 subtract;
  // EndSelectionCombineMode clears it (the mouse mode follows).
  virtual int SelectionCombineMode() const { return 0; }
  virtual void EndSelectionCombineMode() {}

  // Painting strokes
  // [Params] AutoExpandLayer: a stroke on a layer with alpha whose area
  // reaches outside the layer first enlarges the layer to the document.
  virtual bool AutoExpandLayerSetting() const { return true; }
  // [Params] AlphaDraw: strokes paint into a layer's alpha mask too.
  virtual bool AlphaDrawSetting() const { return true; }

  // ---- The operation road as the filter dialogs drive it -----------------
  // (the main window's own names). Sender and Target are the menu item or
  // dialog that runs the operation, as identities.
  // No drag on the image and no tool dialog other than the calling one;
  // else a beep or a message and false.
  virtual bool CanRunCommand(QObject* /*Sender*/) { return true; }
  // The undo item of Kind with the before-operation copies; false when the
  // operation must not run.
  virtual bool PushUndo(uint8_t /*Kind*/, const std::string& /*Caption*/) { return false; }
  // The layer's planes put back from the current undo item's copies.
  virtual void RestorePreview() {}
  // Pixels outside the selection come back from the undo item (EdgeMode 0
  // hard, 1 the Selection menu's smoothing, 2 antialiased).
  virtual void ClipToSelection(int /*EdgeMode*/) {}
  // The undo item this operation pushed is removed (the layer put back
  // first with RestoreImage); Edit > Repeat is cleared.
  virtual void CancelOperation(bool /*RestoreImage*/) {}
  // Edit > Repeat runs Callback(Target, Sender) later; also ends the
  // operation. WorkCode is the repeat condition.
  virtual void SetRepeatLast(const std::string& /*Caption*/, QObject* /*Sender*/,
                             std::function<void(QObject* Target, QObject* Sender)> /*Callback*/,
                             QObject* /*Target*/, int /*WorkCode*/) {}
  // Edit > Repeat has nothing to run any more.
  virtual void ClearRepeatLast() {}
  virtual bool DrawOnAlpha() const { return false; }
  virtual bool LayerHasAlpha() const { return false; }
  // The selection's outline drawn into the current layer.
  virtual void StrokeSelection(TColor /*Color*/, int /*PenWidth*/, bool /*Smooth*/,
                               const std::string& /*PatternFile*/) {}
  // The caption of the main window's menu item (by object name) as plain
  // text; empty for an unknown name.
  virtual std::string MenuItemCaption(const std::string& /*Name*/) const { return {}; }
  // The Image menu's dialogs (image size, canvas size and the others)
  // After the document was resized or cropped: the selection hidden and
  // reset, layer 0 current, view, layer panel and status bar refreshed.
  virtual void ResetDocumentState() {}
  // True, after its message, when the document holds a text layer.
  virtual bool RefuseWithTextLayers() { return false; }
  // The active image's colour count (2..256, or 16777216; 0 without one).
  virtual int GetColorCount() const { return 0; }
  virtual void SetColorCount(int /*Count*/) {}
  // [Params] ImageUnit: 0 pixels, 1 cm, 2 inches.
  virtual int ImageUnit() const { return 0; }
  // With translucent dialogs, every document window repainted at once.
  virtual void RepaintDocumentsIfTranslucent() {}
  // The program's message box (plain text): a MsgWarning... type and
  // MsgBtn... buttons; answers the modal result.
  virtual int DialogMessage(const std::string& /*Text*/, int /*DlgType*/, unsigned /*Buttons*/) { return 0; }
  // ---- The selection's commands, for the selection dialogs ----
  // Target 0 or 2: the shape of new selections; 0 or 1: the current one.
  virtual void SetSelectionShape(int /*Shape*/, bool /*MultiLine*/, int /*Target*/) {}
  // Selection > Inverser.
  virtual void MenuSelInverserClick() {}
  // The visible part of the view less a tenth of its smaller side on each
  // side (picture pixels).
  virtual TRect DefaultSelectionRect() { return TRect{}; }
  // The active document's horizontal resolution in dots per inch, 72 when
  // it has none.
  virtual double DocumentResolution() const { return 72.0; }
  // ---- The texture dialog and the image tube ----
  // The program's Textures and PngData folders (where their open dialogs
  // start).
  virtual std::string TexturesDataFolder() const { return {}; }
  virtual std::string PngDataFolderPath() const { return {}; }
  // ---- The mask tool ----
  // The program's Masks folder; whether the current layer is layer 0, and
  // how many layers the active document has.
  virtual std::string MasksDataFolder() const { return {}; }
  virtual bool ActiveLayerIsBackground() const { return true; }
  virtual int ActiveLayerCount() const { return 1; }
  // ---- The filter dialogs' preview on a worker thread ----
  // What a preview computed off the interface thread needs to confine its
  // result as ClipToSelection(EdgeMode) would (EdgeMode -1: no confinement):
  // Mask, the restore mask of the layer's size (null: nothing to confine),
  // and Region, the rectangle it blends. False when this implementation
  // cannot tell: the dialogs then preview on the interface thread.
  virtual bool PreviewConfinement(int /*EdgeMode*/, std::shared_ptr<const TBitmap>& /*Mask*/, TRect& /*Region*/) {
    return false;
  }
};

// The installed implementation; nullptr removes it. Answers the previous one.
TMainFormServices* SetMainFormServices(TMainFormServices* Services);
TMainFormServices* MainFormServices();

// Forwarders to the installed implementation (nothing when none).
void BeginProgress(const std::string& StatusText, bool BusyCursor);
void EndProgress();

// The main window installs its progress display on its first paint: the
// callback is installed when none is yet, so later calls change nothing and
// the display stays for the life of the program. Answers whether this call
// installed it.
bool InstallProgressCallbackOnce(TFilterProgressCallback Callback);
