// TMainForm, the program's main window: a QMainWindow whose central widget
// is the MDI area of the document windows, with its menus, tool bars and
// status bar. One class over several files, one file per responsibility:
//   MainFormFrame.cpp      the widgets of the frame
//   MainFormStartup.cpp    start-up, first show, first paint, close, exit
//   MainFormSettings.cpp   the settings file (reading and writing)
//   MainFormLater.cpp      start-up steps whose subsystem is not there yet
// and the document services and operation road in their own files.
// Commands run on the injected user-interface services (shell/UiServices.h).
#pragma once

#include <QImage>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <functional>
#include <memory>
#include <utility>

#include "pixel/MainFormServices.h"
#include "platform/core/Types.h"
#include "platform/graphics/Bitmap.h"
#include "plugins/PluginHost.h"
#include "shell/CommandStates.h"
#include "shell/MainSettings.h"
#include "shell/SaveOptionsStep.h"
#include "shell/OperationRoad.h"
#include "shell/UndoKinds.h"

class QAction;
class QComboBox;
class QDialog;
class QDockWidget;
class TImageFileUi;
class QLabel;
class QMdiArea;
class TExplorForm;
class QMenu;
class QToolBar;
class TAProposForm;
class TOneInstance;
class TBitmap;
class TLayerNavigatorFacade;
class TMyImageLayered;
class TSelectionControl;
class TUndoList;
class QDragEnterEvent;
class THistoForm;
class TAutoForm;
class TPaintToolDispatch;
class QDropEvent;
class TLayeredDocument;
class TNewImgForm;
class TPersistent;
class TimgData;

class TMainForm : public QMainWindow, public TMainFormServices {
  Q_OBJECT
 public:
  // Arguments: the command line without the program name. Runs FormCreate;
  // afterwards SecondInstance tells that this process handed its files to
  // the running instance and must quit without showing the window.
  explicit TMainForm(const QStringList& Arguments, QWidget* Parent = nullptr);
  ~TMainForm() override;

  // ---- The frame (MainFormFrame.cpp) ------------------------------------
  QMdiArea* MdiArea = nullptr;  // the central widget
  QMenu* MenuFichier = nullptr;
  QMenu* MenuEdition = nullptr;
  QMenu* MenuImage = nullptr;
  QMenu* MenuCalque = nullptr;
  QMenu* MenuSelection = nullptr;
  QMenu* MenuReglage = nullptr;
  QMenu* MenuFiltre = nullptr;
  QMenu* MenuAffichage = nullptr;
  QMenu* MenuOutils = nullptr;
  QMenu* MenuFenetre = nullptr;  // document windows list themselves here
  QMenu* MenuAide = nullptr;
  QAction* MenuFichierOuvrir = nullptr;
  QAction* MenuFichierEnregistrerSous = nullptr;
  QAction* MenuFichierQuiter = nullptr;
  QAction* MenuAffichageBarreFiltres = nullptr;
  QAction* MenuAffichageBarrePlugins = nullptr;
  QAction* MenuAffichageOutils = nullptr;
  QAction* MenuAffichageMaximiser = nullptr;
  QMenu* MenuAffichageMiniature = nullptr;  // four exclusive items, index = [Params] ThumbSize
  std::array<QAction*, 4> MenuAffichageMiniatureItems{};
  QAction* MenuAfficherLisser = nullptr;
  QAction* MenuCadreOmbre = nullptr;
  QAction* MenuExtensionShell = nullptr;
  QAction* MenuExtensionShellSep = nullptr;
  QAction* MenuAproposBrindlewick = nullptr;
  QToolBar* ToolBar1 = nullptr;  // file and edit buttons
  QToolBar* ToolBar2 = nullptr;  // view and tool buttons
  QToolBar* ToolBar3 = nullptr;  // the filter bar
  QToolBar* ToolBar4 = nullptr;  // the plug-in bar (inside PnlPlugins)
  QWidget* PnlPlugins = nullptr;
  // The zoom box: a field whose drop-down menu PopZoom lists "<Auto>" and
  // the fifteen zoom steps (item i is step i).
  class TSpecialEdit* EdiZoom = nullptr;
  QMenu* PopZoom = nullptr;
  static constexpr int ZoomBoxItemCount = 16;
  // The zoom box shows the item of the active view's factor; "<Auto>" for
  // other factors and for 1 in automatic zoom.
  void SyncZoomBox();
  // After a bar or panel took room: the document windows kept inside the
  // client area, the status bar refreshed.
  void KeepDocumentsInView();
  // A choice from PopZoom: the zoom applied when it changed, or for "<Auto>".
  void EdiZoomSelectItem(bool Changed);
  // The box's text: the step's percentage, or in automatic zoom the active
  // view's factor ("37%").
  void EdiZoomDisplayText(QString& Text);
  // The status bar's four panels, left to right: status text and progress
  // (200), image size (110, centred), pointer (120), rectangle or file (50).
  std::array<QLabel*, 4> StatusPanels{};

  // ======================================================================
  // Start-up, settings and shut-down (MainFormStartup.cpp,
  // MainFormSettings.cpp)
  // ======================================================================

  // Folder of the executable, with a trailing "/".
  std::string ProgramFolder;
  std::string IniFileName;
  bool LocalIniSwitch = false;
  std::string IniSwitchPath;  // as typed; empty when absent or its folder is missing
  bool NoPluginsSwitch = false;
  bool RunMulti = false;
  bool SecondInstance = false;
  // The language libraries refused at start-up, said once in the status bar.
  std::vector<std::string> LanguageRefusals;
  // The command line without the program name.
  QStringList Arguments;

  // Data folders, each with a trailing "/"; a missing one is ProgramFolder
  // (Plugins: empty; 8BF: PluginsFolder).
  std::string OpenFolder, SaveFolder;
  std::string SelectionsFolder, MasksFolder, PluginsFolder, PatternsFolder, BrushesFolder, FiltersFolder8bf,
      NozzlesFolder, TexturesFolder, PngDataFolder, PathsFolder;
  bool PluginsAllowed = false;
  bool PluginsLoaded = false;
  bool PrinterAvailable = false;
  bool TwainAvailable = false;

  // Every key of the settings file, as read at start and written at exit.
  TMainSettings Settings;
  // Most recent first, at most 12.
  std::vector<std::string> RecentFiles;
  // The tool palette is shown at the first paint ([Tools] ToolsPalette).
  bool ToolsPaletteShown = true;

  // The splash copy of the about box, between FormCreate and the first paint.
  TAProposForm* Splash = nullptr;

  void FormCreate();
  void FormShow();
  // The first paint only (later calls do nothing).
  void FormPaint();
  void ReportStartupProbe();
  bool FormCloseQuery();
  void FormDestroy();

  void ReadCommandLine();
  void ReadRunMultiSetting();
  void ReadStartupSettings();
  void ResolveDataFolders();
  void DetectDevices();
  void LoadSettings();
  void SaveSettings();
  // Wiring of the lower layers' hooks to this window and its settings;
  // undone when the window goes.
  void InstallProgramHooks();
  void UninstallProgramHooks();
  // Shows the window normal or maximised, as the settings say.
  void ShowMainWindow();
  // What the metadata hook last saw (the open command reads it).
  std::string LastMetadataFile;
  bool LastHasExif = false, LastHasIptc = false, LastHasComment = false;
  void ArrangeToolBars();

  // The running instance received a second start's files.
  void InstanceStarted(const QStringList& Params);

  // True while the batch dialog runs over a folder (closing is refused).
  virtual bool BatchRunning() const { return BatchRunActive; }
  // Set by the batch run for its length.
  bool BatchRunActive = false;

  // ---- Start-up steps of subsystems not built yet (MainFormLater.cpp) -
  // Each is a no-op for now, behind its own small function.
  void LoadTranslationLibrary();   // language library and menu translation
  void LoadPluginLibraries();      // plug-ins and the plug-in bar
  void CheckShellExtension();      // the shell-extension item and its registration
  // Outils > "Extension shell" (MainDesktopIntegration.cpp): the file
  // manager knows the program's files through declarative entries in the
  // user's data folder (shell/DesktopIntegration.h).
  bool ShellExtensionPresent();
  bool ShellExtensionRegistered();
  bool RegisterShellExtension(bool Register, bool ShowError);
  void MenuExtensionShellClick();
  // The program the entries run and the data folder they go to; tests set
  // their own (empty program: the running one).
  static inline std::string DesktopIntegrationProgram;
  // The painting tools behind the document windows (freed before the palette).
  std::unique_ptr<TPaintToolDispatch> PaintDispatch;
  void CreateToolPalette();        // the tool palette, on first show
  void ShowToolPalette();          // shown at the first paint
  bool ToolPaletteVisible() const;
  // Calls later Parts fill: the command states and the status bar.
  void UpdateCommands();
  void UpdateStatusBar();
  // Opens a file in a new document window, adding it to the recent list;
  // false (after the error box) when it cannot be read. Every name asked
  // for is noted in PendingOpenFiles.
  bool OpenFile(const std::string& FileName, bool NewWindow, bool AddToRecent);
  std::vector<std::string> PendingOpenFiles;
  // Installs the Qt picture dialogs of the format unit (TImageFileUi).
  void InstallImageFileUi();

  // ---- Main-form services used by the lower layers ----------------------
  void BeginProgress(const std::string& StatusText, bool BusyCursor) override;
  void EndProgress() override;
  // The tool palette's place in the frame.
  QWidget* MainWindowWidget() const override { return const_cast<TMainForm*>(this); }
  bool ApplicationTerminating() const override { return destroyed_; }
  void ToolPaletteDocked(int Side, int BevelWidth) override;
  TRect MainClientScreenRect() const override;
  int MainToolPanelHeight() const override;
  bool AdvancedDisplay() const override { return Settings.AdvancedDisplay; }
  bool LayerBoundsSetting() const override { return Settings.LayerBounds; }
  // The dock that holds the palette while it is docked.
  QDockWidget* PaletteDock = nullptr;

  // ======================================================================
  // Document services and the operation road
  // ======================================================================
  // MainServices.cpp (the active document, the recent list, cursors),
  // MainOperation.cpp (the road every command follows, Undo, Redo, the
  // dialog registrations), MainRoutines.cpp (refusals, layer undo helpers,
  // file actions).

  // The parts of a document window the main window works through.
  struct TDocumentRefs {
    QWidget* Form = nullptr;
    TMyImageLayered* View = nullptr;
    TSelectionControl* Selection = nullptr;
    TUndoList* UndoList = nullptr;
    TLayerNavigatorFacade* Navigator = nullptr;
    std::string* FileName = nullptr;  // the window's file name (or untitled name)
    bool* SelectionAvailable = nullptr;
    bool* MergedModified = nullptr;   // a merged layer step changed the document
    explicit operator bool() const { return View && UndoList; }
  };
  // The active document window (the TNewImgForm activated last); empty
  // when none is. SetActiveDocument puts other parts in its place (tests,
  // stand-ins); an empty Refs goes back to the document windows.
  TDocumentRefs ActiveDocument() const;
  void SetActiveDocument(const TDocumentRefs& Refs);
  static TDocumentRefs RefsOf(TNewImgForm* Form);

  // ---- Accessors (the active document; null or false without one) -------
  TMyImageLayered* ActiveImage() const override;
  TSelectionControl* ActiveSelection() const override;
  TUndoList* ActiveUndoList() const override;
  TLayerNavigatorFacade* ActiveLayerNavigator() const override;
  const void* ActiveDocumentWindow() const override { return ActiveDocument().Form; }
  TBitmap* ActiveLayerBitmap() const override;
  TBitmap* ActiveLayerAlpha() const override;
  TBitmap* BackgroundBitmap() const override;
  TBitmap* OperationImage() const override;
  TBitmap* OperationAlpha() const override;
  int SelectionSmoothing() const override { return SelectionSmoothingTag; }
  bool HasActiveImage() const;
  bool IsTrueColor() const override;
  // Layer 0's mask is not empty; with ConsiderLayer also when layer 0 is
  // hidden or below 100 % opacity.
  bool ImageHasAlpha(bool ConsiderLayer) const override;
  bool LayerHasAlpha() const;
  bool DrawOnAlpha() const;
  std::string GetActiveFileName() const;
  void SetActiveFileName(const std::string& Path);
  bool SelectionAvailable() const;
  void SetSelectionAvailable(bool Value);
  int GetColorCount() const;
  void SetColorCount(int Count);
  // The selection of the active document as the road reads it.
  TSelectionState ActiveSelectionState() const;
  // The checked item of Selection > "Lissage": 0 "Aucun", 1 "Lisser", 2
  // "Contour progressif".
  int SelectionSmoothingTag = 1;

  // ---- Clipboard, colour, recent list -----------------------------------
  // The clipboard holds a picture; with ForPaste an open true-colour image
  // is needed too.
  bool ClipboardHasImage(bool ForPaste) const;
  // The shared colour dialog; true with Color changed on OK.
  bool PickColor(TColor& Color);
  void AddRecentFile(const std::string& Name);
  void RemoveRecentFile(const std::string& Name);
  void RenameRecentFile(const std::string& OldName, const std::string& NewName);
  // OpenMaximised of the next document window (NextOpenMaximised).
  bool OpenMaximised = false;
  bool DecideOpenMaximised();

  // ---- Cursors and mouse mode -------------------------------------------
  // The tool palette's state; the palette installs its source, without one
  // the selection tool is active.
  std::function<TToolState()> ToolStateSource;
  TToolState CurrentToolState() const;
  bool ForegroundFlag = true;
  int SelectionKeyMode = 0;  // 0 none, 1 adding (Ctrl), 2 removing (Alt)
  void UpdateImageCursor(const TDocumentRefs& Document);
  void RefreshImageCursor();
  void UpdateMouseMode();
  // The real-size brush outline of the active document (the document
  // window shows it); called with Show false to hide it.
  std::function<void(bool Show)> BrushOutlineHook;
  void HideBrushCursor();
  // The pointer left the view: the outline goes until it comes back (a
  // hide that is not forced).
  void LeaveBrushCursor();

  // ---- The tools at work on the view (MainToolWiring.cpp) ---------------
  // The palette's predicates as the mouse mode and the cursors read them.
  TToolState PaletteToolState() const;
  // The rubber band: selections made, combined or painted; the line drawn.
  void ImageSelection(TNewImgForm* Form, const TRect& R, int Option) override;
  void ShowSelection() override;
  void HideSelection() override;
  bool PushToolUndo(int Kind, const std::string& Caption) override;
  int SelectionCombineMode() const override { return SelectionKeyMode; }
  void EndSelectionCombineMode() override;
  int BandCombineMode = 0;  // SelectionKeyMode as the running band started

  // ---- The operation road (MainOperation.cpp) ---------------------------
  // No drag on the image and no tool dialog (zoom buttons: the zoom box is
  // not read-only); else a beep or the message of the open tool.
  bool CanRunCommand(QObject* Sender);
  bool IsIdle() const;
  // A drag of a rubber band, a line or the selection outline on the view.
  bool DragInProgress() const;
  // 0 none, 1 the layer transformation is up, 2 the path tool is shown.
  std::function<int()> ActiveEditControlSource;
  int TransformOrPathActive() override { return ActiveEditControl(); }
  bool PluginIsRunning = false;
  bool PluginRunning() override { return PluginIsRunning; }
  // The caption of a menu item or button as plain text.
  std::string MenuCaptionText(const QAction* Item) const;
  // The undo item of Kind with the before-operation copies; false (after a
  // message) when it could not get its memory: the command must not run.
  bool PushUndo(TUndoKind Kind, const std::string& Caption);
  // The current undo item keeps the selection as it is now: an operation
  // that leaves a selection of its own calls it right after PushUndo, so
  // that Undo and Redo bring the selection back with the layer.
  void KeepSelectionInUndo();
  TRect GetOperationRect() const override;
  // EdgeMode 0 hard, 1 the Selection menu's smoothing, 2 antialiased.
  void ClipToSelection(int EdgeMode);
  // The selection's outline drawn into the current layer (the selection
  // routines' StrokeSelection).
  void StrokeSelection(TColor Color, int PenWidth, bool Smooth, const std::string& PatternFile);
  void RestorePreview();
  void RepaintImage() override;
  void EndOperation() override;
  void CancelOperation(bool RestoreImage);

  // Edit > Repeat: the last operation, run again by Callback(Target, Sender).
  struct TLastFilter {
    std::string Caption;
    QObject* Sender = nullptr;
    std::function<void(QObject* Target, QObject* Sender)> Callback;
    // The dialog, or the main window; guarded, since a dialog may be freed
    // and made again (the preferences' unit change).
    QPointer<QObject> Target;
    bool HadTarget = false;
    int WorkCode = 0;
    // A repeat whose dialog was freed cannot run.
    bool Runnable() const { return Callback && !(HadTarget && !Target); }
  } LastFilter;
  void SetRepeatLast(const std::string& Caption, QObject* Sender,
                     std::function<void(QObject* Target, QObject* Sender)> Callback, QObject* Target,
                     int WorkCode);
  // "Répéter " + the caption; whether Edit > Repeat is enabled now.
  std::string RepeatCaption() const;
  bool RepeatEnabled() const;
  void RepeatLastOperation();
  bool PatternEmpty = true;  // the fill pattern; the Edit commands keep it

  // A direct command's whole road: CanRunCommand, BeginProgress, PushUndo,
  // Routine on the current layer's bitmap inside the operation rectangle
  // (cut to it), ClipToSelection (EdgeMode), repaint, SetRepeatLast,
  // EndProgress. An exception inside the routine shows the error box and
  // ends the operation, keeping its undo item so that Undo restores the
  // layer. Answers whether the routine ran to its end. Asks false skips
  // CanRunCommand; a RepeatHandler is what Edit > Repeat runs with Sender.
  bool RunDirectCommand(const std::string& Caption, TUndoKind Kind,
                        const std::function<void(TBitmap& Layer, const TRect& Rect)>& Routine, int EdgeMode,
                        int WorkCode, QObject* Sender = nullptr, bool Asks = true,
                        std::function<void(QObject* Sender)> RepeatHandler = nullptr);

  void Undo();
  void Redo();
  // Clean state after the document was replaced or changed size.
  void ResetDocumentState();
  // While a history caption keeps no tool-button shortcut.
  bool ShortcutsInHints = true;
  // Set by a quick-adjust step; cleared only when the selection is shown,
  // hidden or changed on the image.
  bool QuickStepMark = false;
  // The zoom box is read-only while the batch dialog runs.
  bool ZoomBoxReadOnly = false;
  // The document windows other than the tool dialog's are disabled
  // (false) or enabled again (true); the document windows install it.
  std::function<void(bool Enabled)> DocumentsEnabledHook;
  // Edit > Cut and Edit > Clear: the selected area erased to the
  // background colour, or made transparent on a layer with alpha.
  void EraseSelectionArea();
  // The tool palette's background colour.
  TColor BackgroundToolColor = clWhite;

  // ---- Dialog registrations ---------------------------------------------
  void SetToolDialog(QWidget* Form) override;
  void SetPipetteDialog(QWidget* Form) override;
  void SetModalDialog(QWidget* Form) override;
  QWidget* ToolDialog() const override { return toolDialog_; }
  QWidget* PipetteDialog() const override { return pipetteDialog_; }
  bool ShowModalDialog(QDialog* Form);
  void SetBatchDialog(QWidget* Form);
  void ModalLevelUp();
  void ModalLevelDown();
  int ModalLevel = 0;
  void UpdateActiveImageView() override { RepaintImage(); }

  // ---- Shared routines that need the document (MainRoutines.cpp) --------
  bool RequireSingleLayer();
  bool RefuseWithTextLayers();
  bool RefuseEmptyArea();
  bool RequireClipboardImage();
  bool RequireSeveralLayers();
  // Before saving the active document (or Form's) under FileName: a Yes/No
  // question when the format loses its layers, its transparency or its
  // alpha; true to go on.
  bool ConfirmSaveFormat(const std::string& FileName);
  bool ConfirmSaveFormat(TNewImgForm* Form) override;
  bool ConfirmSaveFormatOf(const TLayeredDocument& Document, const std::string& FileName);
  // The current item has Kind and the current layer: only the modified
  // mark is set.
  bool MergeIntoCurrentUndo(TUndoKind Kind);
  void PushLayerMoveUndo(TPoint StartOffset);
  void PushLayerOrderUndo(int OldIndex);
  void PushLayerOptionsUndo() override;
  void PushTextLayerUndo() override;
  void PushLayerRenameUndo();
  // Painting strokes
  bool AutoExpandLayerSetting() const override { return Settings.AutoExpandLayer; }
  bool AlphaDrawSetting() const override { return Settings.AlphaDraw; }
  std::string ImagePropertiesText();
  std::string FileAction(const std::string& Caption, const std::string& FileName, int Action);
  std::string NeighbourImageFile(const std::string& FileName, int Direction);
  int PrintUnit = 0;  // 0 cm, 1 inches

  // ---- What the document windows and the layer operations call ----------
  void DocumentActivated(TNewImgForm* Form, bool FirstActivation) override;
  void UpdateImageCursors(TNewImgForm* Form) override;
  void RefreshCommands() override;
  // Unless Force, the window's save question first; answers whether the
  // window goes.
  bool CloseImageWindow(TNewImgForm* Form, bool Force) override;
  void EndQuickAdjustChain() override { QuickStepMark = false; }
  void PushLayerMoveUndo(TNewImgForm* Form, int OldX, int OldY) override;
  void PushLayerOrderUndo(TNewImgForm* Form, int OldIndex, int NewIndex) override;
  void UpdateStatusAndCommands() override;
  // The tool palette's calls.
  bool MainWindowIdle() const override { return IsIdle(); }
  bool RunColorDialog(TColor& Color) override { return PickColor(Color); }
  void UpdateMouseModeAndCursors() override;
  void UpdateCommandStates() override { UpdateCommands(); }
  bool SelectionShown() const override { return ActiveSelectionState().Shown; }
  TColor ToolBackgroundColor() const override { return BackgroundToolColor; }
  void ShowErrorMessage(const std::string& Text) override;
  // A new document window (Part of the open, paste and duplicate commands):
  // Bitmap or a copy of Layered, maximised by the View item's rule.
  TNewImgForm* NewImageWindow(const TBitmap* Bitmap, const TMyImageLayered* Layered, const std::string& FileName,
                              int NewKind, int ColorCount);
  TLayerNavigatorFacade* NewImageWindow(const TBitmap& Image, const std::string& Title, int Colours) override;
  // The same for a single picture whose pixels the new layer takes.
  TNewImgForm* NewImageWindow(TBitmap&& Bitmap, const std::string& FileName, int NewKind, int ColorCount);
  TNewImgForm* NewImageWindow(TMyImageLayered&& Layered, const std::string& FileName, int NewKind, int ColorCount);
  // Another picture in the active window (revert, open into it).
  void ReplaceActiveImage(const TLayeredDocument& Layered, const std::string& FileName);
  int LastLoadedColorCount = 16777216;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void BuildFrame();
  void BuildMenus();
  void BuildToolBars();
  void BuildStatusBar();
  void ApplySettingsToFrame();
  void GatherSettingsFromFrame();

  TOneInstance* instance_ = nullptr;
  std::unique_ptr<TImageFileUi> imageFileUi_;
  std::vector<QStringList> startQueue_;  // second starts' files that came before the first paint
  bool shown_ = false;
  bool painted_ = false;
  bool destroyed_ = false;
  int busyDepth_ = 0;

  // Document services and the operation road.
  TDocumentRefs activeDocument_;  // set by SetActiveDocument
  mutable bool ownSelectionAvailable_ = false;
  // The before-operation copies (the lower layers read them through the
  // services, which hand out pointers).
  mutable TBitmap operationImage_, operationAlpha_;
  QWidget* toolDialog_ = nullptr;
  QWidget* pipetteDialog_ = nullptr;
  QWidget* batchDialog_ = nullptr;
  int32_t operationItem_ = 0;  // SeqNo of the item the running operation pushed
  void UndoStep(bool RedoStep);

 public:
  // ======================================================================
  // File open and save (MainFileCommands.cpp), status bar and progress
  // (MainStatusBar.cpp), the history window, the mouse wheel
  // ======================================================================
  static constexpr int MaxOpenFiles = 20;  // File > Open and drops
  QAction* MenuFichierEnregistrer = nullptr;
  QMenu* MenuFichierEnregistrerDans = nullptr;
  // Tags 0 the image's folder, 1 masks, 2 patterns, 3 textures, 4 PNG data.
  std::array<QAction*, 5> MenuEnregistrerDansItems{};
  int LoadedColorCount = -1;   // of the file just read; -1 none given
  int LoadedOrientation = 0;   // EXIF orientation applied to it
  bool ResolutionPending = false;
  bool Reverting = false;
  bool ReplacingDocument = false;
  bool SaveOptionsStep = false;
  TBitmap* SaveBitmap = nullptr;  // during a save only
  // During a save whose writer reads the background itself, not a copy.
  bool SaveReadsBackground = false;
  // The save-options dialog; null: the defaults, no dialog.
  TSaveOptionsStep* SaveOptionsSource = nullptr;
  TSaveOptionsStep& SaveOptions();
  // Absolute, with "." and ".." and links resolved where the file exists.
  static std::string AbsoluteFileName(const std::string& Name);

  void BuildFileCommands();
  void MenuFichierOuvrirClick();
  // The first MaxOpenFiles of Files, each made absolute, in new windows.
  void OpenFiles(const std::vector<std::string>& Files);
  void DropFiles(const std::vector<std::string>& Files);
  bool CheckNotOpen(const std::string& FileName);
  void TakeLoadedColorCount(const std::string& FileName, TBitmap& Bitmap, TLayeredDocument& Temp);
  void ApplyExifRotation(const std::string& FileName, TBitmap& Bitmap);
  // Before a photograph is decoded: its document picture filled meanwhile.
  void PrepareDocumentPicture(const std::string& FileName);
  bool OpeningInNewWindow = false;  // during OpenFile only
  void MetadataRead(TimgData& Data, bool HasExif);
  void FileHookHandler(TPersistent* Graphic, const std::string& FileName, int Stage, bool& Allow);
  TNewImgForm* NewDocumentWindow(const TMyImageLayered* Layered, const TBitmap* Bitmap, const std::string& FileName,
                                 int ColorCount);
  TNewImgForm* NewDocumentWindow(TBitmap&& Bitmap, const std::string& FileName, int ColorCount);
  TNewImgForm* NewDocumentWindow(TMyImageLayered&& Layered, const std::string& FileName, int ColorCount);
  // What every new document window gets once made: the close handler, the
  // wheel, the activation and the zoom box.
  TNewImgForm* WireImageWindow(TNewImgForm* Form);
  // Make's window (told whether to open maximised), made while the MDI
  // area does not paint, then wired.
  TNewImgForm* MakeImageWindow(const std::function<TNewImgForm*(bool Maximised)>& Make);
  void MenuFichierEnregistrerClick();
  void MenuFichierEnregistrerSousClick();
  void MenuEnregistrerDansClick(int Tag);
  // 1 saved, 0 not (cancelled, refused or failed).
  int SaveDocument(const std::string& FileName, const std::string& SuggestedName, bool UpdateFolders,
                   bool OptionsStep);
  void PrepareSaveName(std::string& SuggestedName);
  void PrepareSaveBitmap(const std::string& FileName);
  // The save's copy of the background would be the background itself,
  // unchanged, whatever the format: the writer may read the layer.
  bool SavesBackgroundAsIs() const;
  // The Yes/No question before a format that loses layers, transparency or
  // alpha; true to go on.
  int SaveDocument(TNewImgForm* Form, const std::string& FileName) override;
  int SaveDocumentAs(TNewImgForm* Form, const std::string& SuggestedName) override;

  // Status bar and progress (MainStatusBar.cpp).
  // Panel 0; "Prêt" and texts ending in "%" stand, others get "...".
  void SetStatusText(const std::string& Text);
  void ShowRectStatus(const TRect& R) override;
  void ShowLayerBoundsStatus() override;
  void ShowPointerStatus(int X, int Y) override;
  void ClearPointerStatus() override;
  // The progress callback: stage 0 begin, 1 percent, 2 end (multi-pass runs
  // show one bar).
  void ProgressDisplay(uint8_t Stage, int Value);
  // Panel 0's bar: Percent 0..100, below 0 hides it.
  void ShowProgressBar(int Percent);
  int ProgressPercent = 0;

  // ---- Edit tools in the status bar, application messages, background,
  // hand-over (MainStatusBar.cpp, MainMessages.cpp, MainBackground.cpp,
  // MainFormStartup.cpp) ----
  // The layer transformation's frame while it is up, and the path tool's
  // control while it is shown; their tools set them.
  class TDeformControl* DistortionControl = nullptr;
  class TPathControl* PathTool = nullptr;
  // 1 the layer transformation is up, 2 the path tool is shown, else 0.
  int ActiveEditControl() const;
  // Panel 3 while the distortion or path tool is open; false when neither is.
  bool ShowEditControlStatus();
  // ---- The vector path tool (MainPathTool.cpp) ----
  // The Tools menu's "Tracé vectoriel" items (hidden, reached by their
  // handlers) and the path popup PopPath.
  void BuildPathCommands();
  void MenuOutilsPathClick();
  void MenuOutilsPathNewClick(QObject* Sender);
  void MenuOutilsPathConvertSelClick(QObject* Sender);
  void MenuOutilsPathOpenClick(QObject* Sender);
  void OpenPathTool(const std::string& FileName, bool FromSelection);
  void ClosePathTool();
  void FreePathControl();
  // True when the path was written.
  bool SavePathAs();
  void PathChanged(int Kind);
  // "Enregistrer le tracé avant de continuer ?" for a modified path: true to
  // go on (No, or Yes and saved).
  bool AskSavePath();
  void PopPathPopup();
  void PopPathModeClick(QAction* Item);
  void PopPathClosedClick();
  void PopPathBezierClick();
  void PopPathSymetricClick();
  void PopPathGridClick();
  void PopPathGridMagnetClick();
  void PopPathResetAllClick();
  void PopPathAntialiasClick();
  void PopPathFlipClick(QAction* Item);
  void PopPathTransformFreeClick();
  void PopPathContourRemplirClick();
  void PopPathToSelClick();
  void PopPathClearClick();
  void PopPathOpenClick();
  void PopPathSaveClick();
  void PopPathFermerClick();
  // The file dialogs of path files; empty when cancelled.
  std::string AskPathFile(bool Save, const QAction* Item);
  QMenu* PopPath = nullptr;
  class TRotPathForm* RotPathForm = nullptr;
  class TCRPathForm* CRPathForm = nullptr;
  // The view's grid switches as they were when the tool opened.
  bool PathGridShown = false, PathGridAlign = false;
  // Panel 0's progress bar, painted under its text.
  void StatusBarDrawPanel(class QPainter& Painter);
  // Installs the application-wide message hooks (once, at start-up);
  // removed before the window goes.
  void InstallApplicationHooks();
  void UninstallApplicationHooks();
  // Every event of the application, before its receiver; true: handled.
  bool AppMessage(QObject* Receiver, QEvent* Event);
  // Keys before the menus' shortcuts; true: handled.
  bool AppShortCut(int Key);
  // Menu shortcuts run only while idle and no palette field takes typing.
  bool MenuShortcutsAllowed() const;
  void AppActivate();
  void AppDeactivate();
  // The clipboard's content changed.
  void ClipboardChanged();
  // A menu's loop begins or ends.
  void MenuLoopEntered();
  void MenuLoopExited();
  void ClearPointerFeedback() override { MenuLoopEntered(); }
  void RestorePointerFeedback() override { MenuLoopExited(); }
  // Ctrl (1) or Alt (2) held over the image with a selecting tool; 0 ends it.
  void SetSelectionKeyMode(int Mode);
  // Ctrl, Alt and Space pressed (Down) or released over the image.
  void KeyMessage(int Key, bool Down);
  // A key pressed during a batch run asks it to stop; the run reads it.
  bool BatchCancelRequested = false;
  // The texture behind the document windows ([Params] BkgTexture): the
  // form's colour with a grain and a relief, tiled; null without one.
  QImage MdiBackgroundTexture;
  TColor MainFormColor() const;
  void RebuildMdiBackground();
  void RepaintMdiBackground();
  // With the advanced display the tool bars paint their band: a glass band
  // of the band colour (Vista look) or a band gradient, a separator, a grip.
  TColor ToolBandColor() const;
  // The band a tool bar of that size shows under its buttons (the
  // advanced display); null for an empty size.
  QImage ToolBandImage(int Width, int Height) const;
  void InstallToolBandPainters();
  // The mouse (global) of the wheel's zoom step.
  QPoint WheelZoomPoint;
  // The F5 key's image browser; installed by the browser.
  std::function<void()> ImageBrowserHook;

 private:
  bool mouseOverView_ = false;  // the pointer is over the active view's client area
  int swallowKey_ = 0;          // a key AppShortCut took, kept from its receiver

 public:
  // Edit > History: the undo-history window, created once, shown without a
  // modal loop; while shown it owns the image.
  QAction* MenuEditionHistoriques = nullptr;
  THistoForm* HistoForm = nullptr;
  void MenuEditionHistoriquesClick();

  // Outils > "Automatisation..." and its tool button: the batch dialog,
  // created once and shown without a modal loop (MainBatchCommands.cpp).
  QAction* MenuAutomatisation = nullptr;
  TAutoForm* AutoForm = nullptr;
  void BuildBatchCommands();
  void MenuAutomatisationClick();

  // The file and tool buttons of the main tool bars (BtnNew ... BtnParams),
  // each of its own beside the menu item whose command it runs
  // (MainFileToolButtons.cpp).
  void BuildFileToolButtons();

  // The facts the command-state rules read (MainCommandStates.cpp).
  TCommandFacts CommandFacts() const;

  // ---- Command and menu states (MainCommandStates.cpp, items built in
  // MainFormFrame.cpp) ------------------------------------------------------
  // An action with this property set has no command yet: it stays disabled.
  static constexpr const char* CommandPendingProperty = "commandPending";
  static bool CommandPending(const QAction* Action);
  // The sub-menu Name has its commands: no longer pending, enabled.
  void ReadyMenu(const char* Name);
  // A tool button's menu item whose shortcut its hint shows.
  static constexpr const char* HintShortcutProperty = "hintShortcutItem";
  QMenu* MenuFichierRecents = nullptr;
  std::array<QAction*, 12> MenuFichierRecentItems{};  // data: the index in RecentFiles
  QAction* MenuFichierFermer = nullptr;
  QAction* MenuFichierFermerTout = nullptr;
  QAction* MenuEditionUndo = nullptr;
  QAction* MenuEditionRedo = nullptr;
  QAction* MenuAttenuer = nullptr;
  QAction* MenuEditionRepeter = nullptr;
  QMenu* MenuSelLissage = nullptr;  // data of its items: SelectionSmoothingTag
  QAction* MenuAfficherGrille = nullptr;
  QAction* MenuAfficherMagnGrille = nullptr;
  QAction* MenuZoomAvant = nullptr;
  QAction* MenuZoomArriere = nullptr;
  QAction* MenuFenetreCascade = nullptr;
  QAction* MenuFenetreReduire = nullptr;
  QAction* MenuFenetreRestaure = nullptr;
  QAction* BtnUndo = nullptr;  // tool-bar buttons; the hint names the step
  QAction* BtnRedo = nullptr;
  // Kind of the shape "Copier la forme" remembered; -1 none.
  int RememberedShapeKind = -1;
  bool ImageBrowserShown = false;
  TAProposForm* AboutForm = nullptr;  // Help > About, created once
  // Connects every updated menu's aboutToShow to its update and puts
  // Historiques in its place.
  void BuildMenuStates();
  void UpdateUndoMenus();
  void UpdateClipboardButtons();
  // The update of one menu of UpdatedMenus(), applied to its items.
  void UpdateMenu(const std::string& Name);
  void ApplyMenuState(QMenu* Menu, const TMenuState& State);
  bool RepeatOnRectangleAllowed() const;
  void MenuFichierNClick(int Index);
  void MenuFichierFermerToutClick();
  // The document windows as "Fermer tout" takes them: the active one first,
  // then the others in their order.
  std::vector<QPointer<TNewImgForm>> DocumentsInClosingOrder() const;
  // The windows' close when the program quits: every modified window asks
  // first, then the others close; false (nothing more closed) at the first
  // window that refuses.
  bool CloseDocumentsToQuit();
  void MenuAproposBrindlewickClick();

  // ---- The layer panel's popup (MainLayerCommands.cpp)
  QMenu* PopCalque = nullptr;
  QAction* PopCalqueDupliquer = nullptr;
  QAction* PopCalqueSupprimer = nullptr;
  QMenu* LayerPanelPopupMenu() override { return PopCalque; }
  void BuildLayerPopup();
  void MenuCalqueDupliquerClick();
  void MenuCalqueSupprimerClick();
  // The shape of new selections in every document window (the palette's
  // selection bar; MainSelectionShape.cpp).
  int NewSelectionShape = 0;  // a TMyShape
  bool NewSelectionMultiLine = false;
  void SetSelectionShape(int Shape, bool MultiLine) override;
  void ApplySelectionShape(TNewImgForm* Form);

  // ---- The Image menu (MainImageCommands.cpp) ---------------------------
  // Connects the Image menu's items and their tool-bar buttons.
  void BuildImageCommands();
  QAction* BtnRVB = nullptr;
  QAction* BtnRedim = nullptr;
  QAction* BtnZone = nullptr;
  QAction* BtnSymVert = nullptr;
  QAction* BtnSymHorz = nullptr;
  QAction* BtnRotation90a = nullptr;
  QAction* BtnRotation90h = nullptr;
  void MenuModeRGBClick(QObject* Sender);
  void MenuModeRGBAClick();
  void MenuDupliquerClick();
  // Every "Transformation" item: the flip or turn its name stands for.
  void MenuImageFlipTurnClick(QAction* Item);
  void FlipTurnButtonClick(QAction* Button);
  // "Recadrer", and by the Sender's name the Layer menu's "Recadrer le
  // calque" (MenuCalqueRecadrer) and the selection popup's (PopSelRecadrer).
  void MenuImageRecadrerClick(QObject* Sender);
  void MenuImageRecadrerAutoClick(QObject* Sender);
  // Outside (Inside false) or inside the selection.
  void MenuTransAutoClick(bool Inside);
  // The visible part of the active view inset by a tenth of its smaller
  // side, in picture pixels.
  TRect DefaultSelectionRect() const;
  // The Image menu's item of that name.
  QAction* ImageAction(const char* Name) const;
  // The services of the Image menu's dialogs.
  int ImageUnit() const override { return Settings.ImageUnit; }
  void RepaintDocumentsIfTranslucent() override;
  int DialogMessage(const std::string& Text, int DlgType, unsigned Buttons) override;
  // The dialogs, created on first use.
  class TRedimForm* RedimForm = nullptr;
  void MenuImageRedimClick(QObject* Sender);
  class TRecadrerForm* RecadrerForm = nullptr;
  void MenuImageZoneClick(QObject* Sender);
  class TAdapterForm* AdapterForm = nullptr;
  void MenuImageAdapterClick(QObject* Sender);
  // The geometry dialogs (MainImageDialogs.cpp): free rotation, skew,
  // offset, outer frame and outer shadow.
  void BuildImageGeometryDialogs();
  class TRotForm* RotForm = nullptr;
  void MenuImageRotLibreClick(QObject* Sender);
  class TInclinerForm* InclinerForm = nullptr;
  void MenuImageInclinerClick(QObject* Sender);
  class TDecalerForm* DecalerForm = nullptr;
  void MenuImageDecalerClick(QObject* Sender);
  class TCadreExtForm* CadreExtForm = nullptr;
  void MenuImageEncadrerExtClick(QObject* Sender);
  class TOmbreExtForm* OmbreExtForm = nullptr;
  void MenuImageOmbrageExtClick(QObject* Sender);
  template <class FormClass>
  void ShowImageGeometryDialog(FormClass*& Form, QObject* Sender, const char* Item);
  // A colour clicked on the image goes to the colour-picking dialog.
  // Hands a colour picked on the image to the shown colour-picking dialog.
  bool PassColorToPipetteDialog(TColor Colour);
  // The Image menu's colour dialogs (MainImageColourCommands.cpp).
  QAction* BtnIndex = nullptr;
  QAction* BtnTransparent = nullptr;
  class TIndexForm* IndexForm = nullptr;
  class TCouleurTransForm* CouleurTransForm = nullptr;
  class TMaskCoulForm* MaskCoulForm = nullptr;
  void BuildImageColourCommands();
  // Mode > "Couleurs indexées..." and BtnIndex.
  void MenuModeIndexClick(QObject* Sender);
  // "Couleur de transparence..." and BtnTransparent.
  void MenuImageCouleurTransClick(QObject* Sender);
  void MenuImageMaskTranspClick(QObject* Sender);
  class TCopyrightForm* CopyrightForm = nullptr;
  void MenuImageCopyrightClick(QObject* Sender);
  // The two correction dialogs (the menu keeps their items hidden).
  class THorizonForm* HorizonForm = nullptr;
  void MenuImageHorizonClick(QObject* Sender);
  class TPerspectiveForm* PerspectiveForm = nullptr;
  void MenuImagePerspectiveClick(QObject* Sender);

  // The mouse wheel (MainWheel.cpp).
  static constexpr int WheelScrollStep = 33;  // pixels a notch
  // True only during a zoom step the wheel started.
  bool WheelZooming = false;
  // The wheel of View reaches WheelTurned.
  void InstallWheelHandler(TMyImageLayered* View);
  // 1 over the active view's vertical scroll bar, 2 its horizontal one, 0 elsewhere.
  int ScrollBarAt(QPoint Global) const;
  // Qt's angle delta (120 a notch, positive away from the user).
  void WheelTurned(int AngleDelta, QPoint Global);
  // One notch; Down is towards the user (scroll down, zoom in).
  bool MouseWheelStep(bool Down, QPoint Global);
  // One step of the zoom box's levels; false at the end.
  bool ZoomStep(bool In);
  // The zoom box's choice (index 0 "<Auto>"): the view takes the level and
  // the window is fitted round the picture (kept as it is with Ctrl held).
  void ApplyZoom();

  // The File menu's dialogs (MainFileDialogs.cpp): the save options, the
  // new image.
  class TSaveOpForm* SaveOpForm = nullptr;
  // Asks the save-options dialog for Page, filled from the document saved.
  bool AskSaveOptionsDialog(int Page, TSaveOptionsValues& Values);
  // The image kind of the TIFF page for the picture saved under FileName.
  int SavedTiffKind(const std::string& FileName);
  class TNewForm* NewForm = nullptr;
  QAction* MenuFichierNouveau = nullptr;
  void BuildFileDialogCommands();
  void MenuFichierNouveauClick();
  // Opens "Sans titre N" as the new-image dialog asks.
  TNewImgForm* NewImageFromRequest(const struct TNewImageRequest& Request);
  // File > "Propriétés de l'image" (MainPropertiesCommand.cpp): the dialog
  // is created once; its "Valider" writes into the document it was opened
  // for, and does nothing once that document is closed.
  class TPropForm* PropForm = nullptr;
  QAction* MenuFichierInfos = nullptr;
  void BuildPropertiesCommand();
  void MenuFichierInfosClick();
  // An item built as pending, now with its handler (MainToolsCommands.cpp):
  // Handler runs on every trigger with the item. The item, or null.
  QAction* WireCommand(const char* Name, std::function<void(QAction*)> Handler);
  // "Rétablir", the image manager, the folder steps and Help.
  QAction* MenuFichierRetablir = nullptr;
  bool SlideshowLoop = false;  // the full-screen view's "Boucler"
  void BuildToolsCommands();
  void MenuFichierRetablirClick();
  void MenuGestionImageClick(QAction* Item);
  // Tag 0 first, 1 previous, 2 next, 3 last image of the folder.
  void MenuNaviguerClick(int Tag);
  void MenuAideInfosClick();
  // The zoom items and tilings (MainWindowCommands.cpp).
  void BuildWindowCommands();
  void ZoomBoxCommand(QAction* Item, int Index);
  // Horizontal: strips one above the other; else side by side.
  void TileDocuments(bool Horizontal);
  // Frame defects a new user met (MainNewUserFixes.cpp): the layer panels'
  // thumbnail mode, the frame placed with its title bar on the screen.
  // Checks the item of Index (0..3) alone; every layer panel takes its mode.
  void MenuAffichageMiniatureClick(int Index);
  // Places the whole window, frame included, on R (the outer rectangle).
  void PlaceFrame(const TRect& R);
  // The frame's border around the client area, both sides added (empty
  // until a window manager has framed the window).
  QSize FrameBorder() const;
  // The usable screen area the window is placed in, when set; else the
  // screen's own (tests place the window on a screen of their own).
  static inline std::optional<TRect> MainScreenOverride;
  // ---- The full-screen view and slideshow (MainFullScreenCommands.cpp) --
  class TPeForm* PeForm = nullptr;
  QAction* MenuZoomPe = nullptr;
  void BuildFullScreenCommands();
  // View > "Plein écran / Diaporama": the view created once, shown modally.
  void MenuZoomPeClick();
  bool FullScreenShown() const;
  bool SlideshowRunning() const;
  // A file that failed to load ends the slideshow (the file hook).
  void StopSlideshow();
  // Outils > "Définir comme papier peint": Tag 0 centred, 1 tiled, 2
  // fitted to the screen (MainWallpaperCommands.cpp).
  void BuildWallpaperCommands();
  void MenuPapierPeintClick(int Tag);
  // The screen a fitted wallpaper is made for (tests set their own).
  static inline std::optional<QSize> DesktopScreenSizeOverride;
  QSize DesktopScreenSize() const;
  // Outils > "Exportation en icône...": the dialog created once, modeless.
  class TIconForm* IconForm = nullptr;
  void MenuExportIconeClick();
  // Outils > "Gif animé..." (hidden by the menu's states; reached by code).
  class TGifAnimForm* GifAnimForm = nullptr;
  void MenuGifAnimClick();
  // ---- The Filter menu and the filter tool bar (MainFilterCommands.cpp) --
 public:
  // Wires the Filter menu's rows to their commands and puts the filter
  // buttons on ToolBar3.
  void BuildFilterCommands();
  // The handler of every Filter menu row (Sender: its menu item or its
  // tool button); unknown senders do nothing.
  void FilterCommandClick(QObject* Sender);
  // The dialog rows (Sender: the item or its tool button): the undo item,
  // then the dialog created once and shown.
  void FilterDialogClick(QObject* Sender);
  // ---- The layer-transparency dialogs (MainLayerAlphaCommands.cpp) --------
  // Calque > Effet de bord and Calque > Transparence > Dégradé transparent:
  // the layer's alpha plane through its dialog, one history step (kind 8).
  void MenuCalqueBordProgressifClick();
  void MenuCalqueBordDispersionClick();
  void MenuCalqueDegrade1Click();
  // The dialogs of "Opacité..." and "Couleur de transparence..." for the
  // Layer menu's handlers: the first refuses an area off the layer, the
  // second hides the selection first.
  void OpenAlphaOpacityDialog();
  void OpenAlphaColorDialog();
  // Connects the items above that the Layer menu holds.
  void BuildLayerAlphaCommands();
  // The texture picture Name (TXT1 to TXT8) made 24-bit, then tiled over
  // Graphic with red as the key (ColorKeyed) or applied as a black and
  // white texture.
  void ApplyTextureResource(TBitmap& Graphic, const std::string& ResourceName, int Percent, bool ColorKeyed,
                            const TRect& Rect);
  QAction* BtnAdoucir = nullptr;
  QAction* BtnFlou = nullptr;
  QAction* BtnDurcir = nullptr;
  QAction* BtnReinforce = nullptr;
  QAction* BtnAntipoussiere = nullptr;
  QAction* BtnGris = nullptr;
  QAction* BtnSepia = nullptr;
  QAction* BtnPhotoAncienne = nullptr;
  // The services the filter dialogs call beyond the operation road's own.
  void ClearRepeatLast() override;
  std::string MenuItemCaption(const std::string& Name) const override;
  // ---- The custom kernel, gradient, texture and distortion dialogs
  // (MainFilterCommands.cpp): their rows, the gradient's tool-bar button.
  void BuildKernelGradientDistortCommands();
  void AddKernelGradientDistortButtons();
  void OwnFilterDialogClick(QObject* Sender);
  void MenuFiltrePersoClick();
  void MenuTextureAutreClick();
  void MenuQuesselClick();
  void MenuFiltreDegradeClick();
  void MenuFiltreTapezeClick();
  void MenuFiltreSphereClick();
  void MenuFiltreSpiraleClick();
  QAction* BtnDegrade = nullptr;
  std::string TexturesDataFolder() const override { return TexturesFolder; }
  std::string PngDataFolderPath() const override { return PngDataFolder; }
  std::string MasksDataFolder() const override { return MasksFolder; }
  bool ActiveLayerIsBackground() const override;
  int ActiveLayerCount() const override;
  void MenuGorvaneClick();
  // The image browser's hand-over of a mask file to the mask tool.
  void OpenMaskToolWithFile(const std::string& FileName);
  // Sets the browser's hand-overs (mask tool, texture dialog, new layer).
  void BuildBrowserHandOvers();
  // The image browser's strip (null until it is first shown).
  QWidget* ImageBrowserWidget() const;
 public:
  // ---- The Adjust menu and the quick-adjust buttons (MainAdjustCommands.cpp)
  // Wires the Adjust menu's rows and the two colour rows of the Filter menu,
  // and puts the adjustment buttons in front of the filter buttons.
  void BuildAdjustCommands();
  // The hints (and history captions) of the eight quick-adjust buttons from
  // the captions of the Adjust menu; run again after the menus are
  // translated.
  void BuildQuickAdjustHints();
  // A direct row of the Adjust menu (Sender: its item or its button).
  void AdjustCommandClick(QObject* Sender);
  // A dialog row (Sender: its item or its button): the undo item, then the
  // dialog created once and shown.
  void AdjustDialogClick(QObject* Sender);
  // The quick step the current history item holds is the opposite of
  // Sender's, on the current layer, with no selection change since.
  bool IsOppositeQuickStep(QObject* Sender, const QAction* MinusButton, const QAction* PlusButton) const;
  void BtnLumClick(QObject* Sender);
  void BtnCtrClick(QObject* Sender);
  void BtnColClick(QObject* Sender);
  void BtnGamClick(QObject* Sender);
  QAction* BtnAutoNiv = nullptr;
  QAction* BtnAutoCtr = nullptr;
  QAction* BtnLumMoins = nullptr;
  QAction* BtnLumPlus = nullptr;
  QAction* BtnCtrMoins = nullptr;
  QAction* BtnCtrPlus = nullptr;
  QAction* BtnColMoins = nullptr;
  QAction* BtnColPlus = nullptr;
  QAction* BtnGamMoins = nullptr;
  QAction* BtnGamPlus = nullptr;
  QAction* BtnRGB = nullptr;
  QAction* BtnHistog = nullptr;
  QAction* BtnVariante = nullptr;

 private:
  void QuickAdjustStep(QObject* Sender, QAction* Minus, QAction* Plus,
                       const std::function<void(TBitmap& Layer, const TRect& Rect, bool Plus)>& Routine);

 public:
  // ---- Plug-ins (MainPluginCommands.cpp) --------------------------------
  // The plug-in places of the menus (found by name in the frame), the
  // separators shown with them and the Photoshop-filter item, kept hidden.
  QMenu* MenuPluginFiltre = nullptr;
  QMenu* MenuPluginImage = nullptr;
  QMenu* MenuPluginImport = nullptr;
  QMenu* MenuPluginExport = nullptr;
  QMenu* MenuPluginOutil = nullptr;
  QMenu* MenuPluginAPropos = nullptr;
  QAction* MenuSepPluginFiltre = nullptr;
  QAction* MenuSepPluginImage = nullptr;
  QAction* MenuSepPluginFichier = nullptr;
  QAction* MenuSepPluginOutil = nullptr;
  QAction* Menu8bfFiltre = nullptr;
  std::unique_ptr<TPluginHost> PluginHostAdapter;
  void HidePluginMenus();
  void AddPluginMenuItem(int Index);
  int BuildPluginToolBar(QToolBar* ToolBar);
  void AddPluginToolButton(int Index, QToolBar* ToolBar);
  // The facts of the active document that enable plug-in commands.
  struct TPluginDocumentFacts PluginFacts() const;
  bool PluginCommandEnabled(int Kind, uint32_t Requirements) const;
  bool PluginAvailable(int Kind, uint32_t Requirements) const { return PluginCommandEnabled(Kind, Requirements); }
  // A plug-in sub-menu opens: each entry enabled by its plug-in.
  void MenuPluginClick(QMenu* Menu);
  void UpdatePluginToolBar();
  void UpdatePluginButtons() { UpdatePluginToolBar(); }
  void PluginMenuItemClick(QObject* Sender);
  void PluginItemClick(QObject* Sender) { PluginMenuItemClick(Sender); }
  void PluginToolButtonClick(QObject* Sender);
  void PluginButtonClick(QObject* Sender) { PluginToolButtonClick(Sender); }
  bool RunPluginOnImage(int Index);
  void RunPluginDirect(int Index);
  void RunPluginCommand(int Index) { RunPluginDirect(Index); }
  void PluginAboutClick(QObject* Sender);
  // The "Menu/Sub-menu" path of a plug-in kind's command, plain captions.
  std::string PluginMenuPath(int Kind) const;
  // A plug-in raised an error: its text, for the error box after cleanup.
  void ReportPluginError(const std::string& Text);
  // Tab while a plug-in window is up and the focus is elsewhere: the key
  // goes to the plug-in window; true when taken.
  bool PluginTabKey();
  void ForwardPointClick(int X, int Y, int Button) override;
  void ColorPickedOnImage(TColor Colour) override;
  // Where a picked colour goes while no plug-in takes it (the colour-picking
  // dialog installs it).
  std::function<void(TColor)> PipetteColorHook;
  // ---- The Selection menu (MainSelectionCommands.cpp), the document
  // window's keys (MainDocumentKeys.cpp), the popup menus (MainPopups.cpp)
  // Connects the Selection menu's items to their commands.
  void BuildSelectionCommands();
  // Target 0 or 2: the shape of new selections; 0 or 1: the current
  // selection's shape (its points cleared; a shown bitmap selection is
  // shown again in its new shape).
  void SetSelectionShape(int Shape, bool MultiLine, int Target) override;
  // R's size centred in the visible part of the picture, pushed inside it.
  void PlaceSelectionInView(const TRect& R);
  // A ".zrs" file, or an extension (starting with ".") to ask for one.
  void LoadSelectionShape(const std::string& FileNameOrExtension);
  void SetToolWindowsEnabled(bool Enabled, bool AlsoWindows) override;
  // The selection button of the main tool bar (made with the Selection
  // menu); its hint names what a click does: hide or show the selection.
  QAction* BtnSelection = nullptr;
  void UpdateSelectionButtonHint(bool Shown);
  // Whether the tool palette, tool panel and plug-in bar show their hints
  // (off while a band, a layer or a handle is dragged).
  bool ToolHintsShown() const;
  TRect DefaultSelectionRect() override;
  double DocumentResolution() const override;
  void MenuSelToutClick();
  void MenuSelCalqueClick();
  // Item: one of the shape items (its data the shape); ForNewSelections
  // for the image popup's copy.
  void MenuSelNouvelleFormeClick(int Shape, bool ForNewSelections);
  void MenuSelInverserClick() override;
  void MenuSelParamsClick();
  void MenuSelCentreClick(int AlignCode);
  // Tag -1 "Carré", 0..3 the formats 2:1, 3:2, 4:3, 16:9.
  void MenuSelAdapterClick(int Tag);
  void MenuSelModifClick(bool Contract, const QAction* Sender);
  void MenuSelFrangeClick();
  void MenuTransformClick(int Tag, bool FromPopup, const QAction* Sender);
  void MenuSelLissageClick(int Tag);
  void MenuSelRoundRectDivisor1Click(int Divisor);
  void MenuSelCopierClick();
  void MenuSelCollerClick();
  void MenuSelEnregistrerClick();
  void PopSelDupliquerClick();
  // Checks and enables a shape submenu's items: CurrentSelection for the
  // two "Changer la forme" menus, else the shape of new selections.
  void ShapeSubmenuPopup(QMenu* Menu, bool CurrentSelection);
  // The "Yes" of "keep the current size?" when a selection is shown.
  bool AskKeepSelectionSize();
  int SelectionFileCounter = 1;  // numbers the proposed file names
  class TSelParamsForm* SelParamsForm = nullptr;
  class TOptionSelForm* OptionSelForm = nullptr;
  class TFrangeForm* FrangeForm = nullptr;

  // Keys of the document windows; the palette forwards its own to them.
  void DocumentKeyDown(int& Key, unsigned Shift);
  void DocumentKeyPress(char32_t& Key);
  void DocumentKeyUp(int& Key, unsigned Shift);
  void ImageKeyDown(TNewImgForm* Form, int& Key, unsigned Shift) override;
  void ImageKeyUp(TNewImgForm* Form, int& Key, unsigned Shift) override;
  void ImageKeyPress(TNewImgForm* Form, char32_t& Key) override;

  // The popup menus of the view and of the selection, made once.
  QMenu* PopSel = nullptr;
  QMenu* PopImg = nullptr;
  QMenu* PopSelForme = nullptr;
  QMenu* PopImgForme = nullptr;
  QMenu* PopSelTransform = nullptr;
  QMenu* PopSelLissage = nullptr;
  // The image popup's File and Image menu items (MainPopups.cpp).
  void BuildImagePopupFileAndSizeItems();
  void BuildPopups();
  // The submenus copied from the main menu's (shapes, transformations,
  // layer order).
  void ClonePopupItems();
  // On a popup's copy of a main-menu item: the original (a QObject*).
  static constexpr const char* PopupCopyProperty = "popupCopyOf";
  // PopForm, on the empty document area, and its states as it opens.
  QMenu* PopForm = nullptr;
  static constexpr const char* PopFormOriginalProperty = "popFormOriginal";
  void BuildFormPopup();
  void PopFormPopup();
  // The states of PopSel as it opens.
  void PopSelPopup();
  QMenu* SelectionPopupMenu() override;
  QMenu* ImagePopupMenu() override;
  // ---- The filter dialogs' preview on a worker (MainFilterPreview.cpp) ----
  bool PreviewConfinement(int EdgeMode, std::shared_ptr<const TBitmap>& Mask, TRect& Region) override;

  // ---- The Edit menu (MainEditCommands.cpp) -----------------------------
  // Connects the Edit menu's items, its tool-bar buttons and popup twins.
  void BuildEditCommands();
  // The Edit menu's item of that name.
  QAction* EditAction(const char* Name) const;
  QAction* BtnCopier = nullptr;
  QAction* BtnCollerSel = nullptr;
  QAction* BtnCollerImg = nullptr;
  // Undo (RedoStep false) or Redo; every document is repainted first
  // unless Sender is the tool button.
  void MenuEditionUndoClick(QObject* Sender, bool RedoStep);
  // "Couper", "Copier" and "Copier avec fusion", told apart by the Sender's
  // name (menu items, buttons and popup twins).
  void MenuEditionCopierClick(QObject* Sender);
  void MenuEditionEffacerClick(QObject* Sender);
  void MenuEditionCollerSelClick(QObject* Sender);
  void MenuEditionCollerImgClick(QObject* Sender);
  // Sender's data: 0 "Centrer", 1 "Ajuster la taille".
  void MenuEditionCollerInClick(QObject* Sender);
  void MenuEditionCollageMasqueClick(QObject* Sender);
  void MenuEditionCollageMasque2Click(QObject* Sender);
  void MenuEditionCollageAlphaClick(QObject* Sender);
  void MenuEditionAssemblerClick(QObject* Sender);
  void MenuAttenuerClick(QObject* Sender);
  void MenuEditionMotifClick(QObject* Sender);
  void MenuEditionContourRemplClick(QObject* Sender);
  void MenuEditionDetourageClick(QObject* Sender);
  void MenuEditionRemplirMotifClick(QObject* Sender);
  void MenuPurgerHistoriqueClick();
  void MenuPurgerClipboardClick();
  void MenuPurgerMotifClick();
  // A paste that makes a layer: the layer tool and undo kind 17 only when
  // Paste made one, else the clipboard's refusal and no step.
  void PasteNewLayer(const std::function<bool(const std::string&)>& Paste, const std::string& Caption);
  // "Le presse-papiers est vide ou non reconnu !" unless the reader has
  // already said why it refused the image.
  void ClipboardRefused();
  // The Edit items of PopImg and PopSel (MainPopups.cpp).
  void BuildEditPopupItems();
  void EditPopupStates();
  class TAttenuerForm* AttenuerForm = nullptr;
  class TAssemblerForm* AssemblerForm = nullptr;
  class TCRForm* CRForm = nullptr;
  class TDetourForm* DetourForm = nullptr;
  // ---- The Layer menu and the layer popup's other items (MainLayerMenu.cpp)
  // The items of MenuCalque (BuildMenus) and their commands.
  void BuildLayerMenu();
  // PopCalque's items beside "Dupliquer" and "Supprimer".
  void BuildLayerPopupItems();
  // PopCalque opens: the layer tool is selected, the items take their rules.
  void PopCalquePopup();
  // The Layer menu's or the popup's item of that name.
  QAction* LayerAction(const char* Name) const;
  // What the item's rule answers now (a shortcut may run on a stale state).
  bool LayerRuleAllows(const char* Name) const;
  void MenuCalqueViergeClick();
  // A colour or adjustment layer made at once from the remembered options,
  // then finished in the options dialog (whose Annuler removes it).
  void MenuCalqueCouleurClick();
  void MenuCalqueReglageClick();
  // Sender null: a double click on the layer panel or the view.
  void MenuCalqueOptionsClick(QObject* Sender);
  void OpenLayerOptions() override;
  void OpenLayerOptionsFromPanel() override;
  class TOpCalqueForm* OpCalqueForm = nullptr;
  void MenuCalqueOuvrirClick();
  // A picture file added as a new layer placed in the view; an empty name
  // asks for one in Folder. False when nothing was added.
  bool OpenFileAsLayer(const std::string& FileName, const std::string& Folder);
  void MenuCalqueTxtToCalqueClick();
  // "Transparence automatique": a transparent white background below.
  void MenuCalqueFondClick();
  // "Vierge...": the new-background dialog, created once.
  void MenuCalqueFond1Click();
  class TNewBkgForm* NewBkgForm = nullptr;
  // Layer > Nouveau > "Texte..." and the options of a text layer.
  class TTextForm* TextForm = nullptr;
  QAction* BtnText = nullptr;
  void MenuTexteClick(QObject* Sender);
  // "Exporter le calque...": the export dialog, created once.
  void MenuCalqueExporterClick();
  class TExportLayerForm* ExportLayerForm = nullptr;
  // Tags 1..5: the two flips and three turns of the current layer.
  void MenuCalqueTransform1Click(QAction* Item);
  void MenuCalqueCropTransClick();
  void MenuCalqueDelTransClick();
  // Effet de bord > "Bords déchirés": the torn edge of the current layer's
  // alpha plane, one history step on the alpha (MainLayerMenu.cpp).
  void MenuCalqueBordDechireClick();
  void MenuCalqueEditAlphaClick();
  void MenuCalqueRenommerClick();
  void MenuCalqueParamsClick();
  // 4 in the image, 9 horizontally, 10 vertically.
  void MenuCalqueCentreClick(int AlignCode);
  // 1 to the top, 2 one up, 3 one down, 4 just above the background.
  void MenuCalqueOrdreClick(int Which);
  void MenuCalqueMasquerToutClick(bool Show);
  void MenuCalqueFusionOmbreClick();
  void MenuCalqueFusionPrevClick();
  // Every layer merged into the background; VisibleOnly keeps the hidden ones.
  void MenuCalqueFusionAllClick(bool VisibleOnly);
  // ---- Layer resize, distortion and free transform (MainDistortion.cpp) --
  void BuildDistortionCommands();
  // Tag 0 "Redimensionner le calque", 1 "Distorsion"; from the selection
  // popup's copy the selected pixels become a new layer first.
  void MenuCalqueTransform2Click(QAction* Sender);
  // "Transformation paramétrée...": the sliders dialog, created once.
  void MenuCalqueTransformParamsClick(QAction* Sender);
  class TRotSelForm* RotSelForm = nullptr;
  void StartDistortion(int Mode);
  // Builds the pending transformation from the frame's corners and shows it;
  // a frame that cannot be mapped keeps the last valid one.
  void PreviewDistortion();
  // The frame changed: one preview is queued, and runs with the frame as it
  // is by then (changes meanwhile are coalesced, the latest wins).
  void QueueDistortionPreview();
  void ApplyDistortion();
  void CancelDistortion();
  void FreeDistortionControl();
  void DistortionChanged(int Kind);
  void DistortionDblClick();
  void PopDistorsionValiderClick();
  void PopDistorsionRatioClick();
  void PopDistorsionAnnulerClick();
  // The selection popup's copies of "Distorsion" and "Transformation
  // paramétrée...".
  void SelectionTransformItemClick(QAction* Copy);
  QMenu* PopTortion = nullptr;
  QAction* PopDistorsionValider = nullptr;
  QAction* PopDistorsionRatio = nullptr;
  QAction* PopDistorsionAnnuler = nullptr;
  int DistortionMode = 0;
  // The tool or the sliders dialog runs on a layer made from the selection.
  bool TransformFromSelection = false;
  bool DistortionPreviewQueued = false;
  // The frame's corners can be mapped; false keeps the last valid preview.
  bool DistortionQuadValid = true;
  void PopCalqueVisibleClick();
  void PopCalqueVerrouClick();
  // ---- Preferences, printing, scanning (MainPrefsCommands.cpp,
  // MainPrintCommands.cpp, MainScanCommands.cpp) --------------------------
  void BuildPrefsPrintScanCommands();
  class TPrefForm* PrefForm = nullptr;
  void MenuParamsClick();
  // The accepted preferences into the running program and the settings
  // file; frees the dialogs that took the old units.
  void ApplyPreferences(const struct TPrefValues& Values, bool ImageUnitChanged, bool PrintUnitChanged);
  // The document windows' look from the settings (grid, layers, history).
  void ApplySettingsToDocumentLook();
  void ApplySkinColors();
  void BuildPrintCommands();
  class TImprForm* ImprForm = nullptr;
  class TAnnulerForm* AnnulerForm = nullptr;
  void MenuFichierImprimerClick();
  void BuildScanCommands();
  std::shared_ptr<class TInternalTwain> InternalTwain;  // shared: its type stays incomplete here
  class TInternalTwain& Twain();
  class TScanLotForm* ScanLotForm = nullptr;
  int AcquiredCount = 0;
  bool BatchMode = false;
  std::string ScanFolder, ScanPrefix, ScanExtension;
  // The chosen scanner ([Params] ScanSource), empty when none was chosen.
  std::string ScanSourceName() const;
  void TwainSelectSource();
  void TwainAcquire();
  void TwainAcquireBatch();
  void RunAcquisition(bool Batch);
  bool RunBatchDialog();
  void OnTwainImageAcquired(TBitmap& Bitmap, bool& Cancel);
  void NewDocumentFromScan(TBitmap& Bitmap);
  double ScanResolution() const;
  void ReplaceDocumentImage(TBitmap& Bitmap);
  void SaveBatchImage();
  void OnTwainAcquireError(int Status, int Page, const std::string& Text);

 public:
  // ---- Pictures of the tool bars and menu items (MainToolBarPictures.cpp)
  // The derived image lists: with the advanced display the highlighted and
  // disabled lists, else the plain pictures with disabled ones tinted
  // toward the band colour; then every button and item gets its picture.
  void BuildThemedImageLists();
  void BuildPlainDisabledImages();
  // Gives every action named in the picture table its picture (buttons of
  // ToolBar1 to ToolBar4 and the filter bar, and the menu items that show
  // one); a button added to a bar later gets its picture as it arrives.
  void ApplyToolBarPictures();

  // ---- The image browser (shell/MainExplorer.cpp) ------------------------------
  TExplorForm* ExplorForm = nullptr;  // created on first use, kept
  void BuildExplorerCommands();
  // Tools > "Explorateur d'images": shows or hides the strip.
  void MenuExploreClick();
  void ShowImageBrowser(bool Show);
  // F5: shows the strip when hidden and scans its folder again.
  void ImageBrowserRefreshKey();
  bool ImageBrowserVisible() const;
  bool ImageBrowserScanning() const;
  void StopImageBrowserScan();
  // The file actions tell the browser what became of a file.
  void ImageBrowserFileRenamed(const std::string& OldName, const std::string& NewName);
  void ImageBrowserFileForgotten(const std::string& FileName);
  // Browser actions run by commands of other menus; empty until those are
  // built, and the browser does not offer them meanwhile.
  std::function<void(const std::string& File)> BrowserOpenAsLayer, BrowserMaskTool, BrowserTexture;
  // The image-properties box on a browser file, shown modally.
  void ShowBrowserFileInfo(const std::string& Text, const std::string& File, bool HasComment, bool HasMetadata);

 protected:
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;

 private:
  std::string progressSavedText_, progressFormat_;
  bool progressShown_ = false;
  int wheelRemainder_ = 0;
};

// Count strips that fill Area exactly without overlapping.
std::vector<QRect> TileRects(const QRect& Area, int Count, bool Horizontal);

// The main window of the running program (nullptr before and after).
TMainForm* MainForm();

// The folder the program was started in, with its trailing "/": the open
// folder until the user has opened a file.
std::string StartFolder();
