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

#include <QMainWindow>
#include <QStringList>
#include <array>
#include <string>
#include <vector>

#include "pixel/MainFormServices.h"
#include "shell/MainSettings.h"

class QAction;
class QComboBox;
class QLabel;
class QMdiArea;
class QMenu;
class QToolBar;
class TAProposForm;
class TOneInstance;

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
  QComboBox* EdiZoom = nullptr;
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
  virtual bool BatchRunning() const { return false; }

  // ---- Start-up steps of subsystems not built yet (MainFormLater.cpp) -
  // Each is a no-op for now, behind its own small function.
  void LoadTranslationLibrary();   // language library and menu translation
  void LoadPluginLibraries();      // plug-ins and the plug-in bar
  void CheckShellExtension();      // the shell-extension item and its registration
  void CreateToolPalette();        // the tool palette, on first show
  void ShowToolPalette();          // shown at the first paint
  bool ToolPaletteVisible() const;
  // Calls later Parts fill: the command states and the status bar.
  void UpdateCommands();
  void UpdateStatusBar();
  // Opens a file in a new document window (or the active one), adding it
  // to the recent list. Until the document window exists the name is kept
  // in PendingOpenFiles.
  bool OpenFile(const std::string& FileName, bool NewWindow, bool AddToRecent);
  std::vector<std::string> PendingOpenFiles;
  // Installs the Qt picture dialogs of the format unit (TImageFileUi).
  void InstallImageFileUi();

  // ---- Main-form services used by the lower layers ----------------------
  void BeginProgress(const std::string& StatusText, bool BusyCursor) override;
  void EndProgress() override;

  // ======================================================================
  // Document services and the operation road
  // ======================================================================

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
  QStringList startQueue_;  // a second start's files that came before the first paint
  bool shown_ = false;
  bool painted_ = false;
  bool destroyed_ = false;
  int busyDepth_ = 0;
};

// The main window of the running program (nullptr before and after).
TMainForm* MainForm();
