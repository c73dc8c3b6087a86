// TMainForm: start-up (FormCreate in its order), first show, first paint,
// the close query and the end of the program.
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QMenu>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <cstdio>
#include <utility>
#include <ctime>

#include "platform/graphics/ScanSource.h"
#include "controls/ColorEditor.h"
#include "dialogs/base/PreviewRunner.h"
#include "controls/DlgEx.h"
#include "controls/DlgMain.h"
#include "controls/FoncUtils.h"
#include "controls/MyMenu.h"
#include "controls/MyMsgDlg.h"
#include "controls/TextLocale.h"
#include "platform/core/Folders.h"
#include "platform/core/IniFile.h"
#include "platform/core/Random.h"
#include "platform/core/Texts.h"
#include "platform/ui/SystemColors.h"
#include "document/window/ImgForm.h"
#include "shell/AProposForm.h"
#include "document/paint/PaintDispatch.h"
#include "controls/SpecialEdit.h"
#include "shell/MainForm.h"
#include "shell/Explore.h"
#include "shell/OneInstance.h"
#include "platform/ui/Printers.h"
#include "shell/StartupRules.h"
#include "shell/UiServices.h"

namespace {
TMainForm* mainForm = nullptr;
}

TMainForm* MainForm() { return mainForm; }

TMainForm::TMainForm(const QStringList& Args, QWidget* Parent) : QMainWindow(Parent), Arguments(Args) {
  setObjectName(QStringLiteral("MainForm"));
  BuildFrame();
  FormCreate();
}

TMainForm::~TMainForm() {
  // A preview computing on a worker reads the before-operation copy: it stops first.
  CancelPreviewJobs();
  // The image browser goes while this window is whole: hidden later by the
  // window's own destruction, it would save its settings through a window
  // already taken apart.
  if (ExplorForm) {
    if (ImageBrowserVisible()) ExplorForm->SaveSettings();
    delete ExplorForm;
    ExplorForm = nullptr;
  }
  FormDestroy();
  if (mainForm == this) mainForm = nullptr;
}

void TMainForm::FormCreate() {
  // The window itself carries the task-bar entry on this desktop: nothing to
  // move from a hidden application window.
  setWindowTitle(QStringLiteral("Brindlewick 7"));
  ProgramFolder = AddTrailingBackslash(::ProgramFolder().string());
  Randomize();

  ReadCommandLine();
  TCommandLine commandLine;
  commandLine.LocalIni = LocalIniSwitch;
  commandLine.IniPath = IniSwitchPath;
  IniFileName = SettingsFileName(commandLine, ProgramFolder);
  DialogParamsSwitch = true;
  SetDialogsIniFileName(IniFileName);

  ReadRunMultiSetting();
  if (!RunMulti) {
    instance_ = new TOneInstance(this);
    connect(instance_, &TOneInstance::OnInstanceStarted, this, &TMainForm::InstanceStarted);
    if (!instance_->FirstInstance(MakeInstanceParams(Arguments, QDir::currentPath()))) {
      SecondInstance = true;
      return;
    }
  }
  mainForm = this;
  SetApplicationMainForm(this);
  SetMainFormServices(this);

  ReadStartupSettings();
  if (Settings.SplashScreen) {
    Splash = new TAProposForm(nullptr);
    // The splash belongs to the application, not to this window: shown as
    // this window's child it would make this window's native window before
    // the frame is placed, and the window manager would then take the
    // frame's position as the client area's.
    Splash->setParent(nullptr, Splash->windowFlags());
    Splash->SetMode(0);
    Splash->show();
    Splash->repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }

  OpenFolder = StartFolder();
  ResolveDataFolders();

  LoadTranslationLibrary();
  // The about item names the program without its family word.
  MenuAproposBrindlewick->setText(
      QString::fromStdString(RemoveSubString("Kestra", MenuAproposBrindlewick->text().toStdString(), false))
          .trimmed());

  RecentFiles.clear();
  setAcceptDrops(true);
  LoadProgramCursors();

  LoadSettings();

  DialogAlphaSwitch = Settings.AlphaBlendForm;
  QFont f = font();
  ApplyDialogFont(f);
  setFont(f);
  if (Splash) Splash->setFont(f);

  SetColorEditCustomText(QString::fromStdString(GetDlgOtherColors));
  InstallTextLocale(QLocale());
  SetColorEditDefaultText(QStringLiteral("bidon"));

  // Document windows list themselves under the Window menu.
  WindowMenu = MenuFenetre;

  // The form's colour behind the document windows, textured unless switched off.
  RebuildMdiBackground();
  RepaintMdiBackground();
  InstallToolBandPainters();

  OptionsOE.OpenTitle = CaptionToPlainText(MenuFichierOuvrir->text().toStdString());
  OptionsOE.SaveTitle = CaptionToPlainText(MenuFichierEnregistrerSous->text().toStdString());

  ArrangeToolBars();

  HidePluginMenus();
  PnlPlugins->hide();
  PluginsLoaded = false;
  if (!NoPluginsSwitch && PluginsAllowed && Settings.LoadPlugins) LoadPluginLibraries();
  if (!PluginsLoaded) MenuAffichageBarrePlugins->setChecked(false);
  PnlPlugins->setVisible(MenuAffichageBarrePlugins->isChecked());
  if (Splash) Splash->ShowStartupStep("Préférences");

  // The tool bars' pictures and their highlighted and disabled looks.
  if (Settings.AdvancedDisplay)
    BuildThemedImageLists();
  else
    BuildPlainDisabledImages();

  // The program's own menu look; the bar itself keeps the desktop's.
  if (Settings.XPMenu) {
    InitMyMenu();
    SetMainMenuOwnerDraw(menuBar(), false);
  }

  UpdateCommands();
  UpdateStatusBar();
  if (!LanguageRefusals.empty()) {
    // The panel shows what fits; its hint every refusal, one a line.
    QStringList refusals;
    for (const std::string& r : LanguageRefusals) refusals << QString::fromStdString(r);
    StatusPanels[0]->setText(refusals.join(QStringLiteral(" ; ")));
    StatusPanels[0]->setToolTip(refusals.join(QLatin1Char('\n')));
  }
  InstallProgramHooks();
  InstallApplicationHooks();
  InstallImageFileUi();
  CheckShellExtension();

  // The first paint of the window (or of its MDI area) ends the start-up.
  installEventFilter(this);
  MdiArea->viewport()->installEventFilter(this);
}

void TMainForm::ReadCommandLine() {
  const TCommandLine c = ParseCommandLine(Arguments);
  LocalIniSwitch = c.LocalIni;
  IniSwitchPath = c.IniPath;
  NoPluginsSwitch = c.NoPlugins;
}

void TMainForm::ReadRunMultiSetting() { RunMulti = ReadRunMulti(TIniFile(IniFileName)); }

void TMainForm::ReadStartupSettings() {
  ReadStartupKeys(TIniFile(IniFileName), Settings);
  if (!Settings.DefaultFont.empty()) SetDialogFontFromText(Settings.DefaultFont);
}

void TMainForm::ResolveDataFolders() {
  const TDataFolders d = ::ResolveDataFolders(ProgramFolder);
  SelectionsFolder = d.Selections;
  MasksFolder = d.Masks;
  PluginsFolder = d.Plugins;
  PatternsFolder = d.Patterns;
  BrushesFolder = d.Brushes;
  FiltersFolder8bf = d.Filters8bf;
  NozzlesFolder = d.Nozzles;
  TexturesFolder = d.Textures;
  PngDataFolder = d.PngData;
  PathsFolder = d.Paths;
  PluginsAllowed = d.PluginsAllowed;
}

void TMainForm::DetectDevices() {
  // The PDF file printer is always among them.
  PrinterAvailable = !PrinterNames().isEmpty();
  // The scanner library loads (scanners are looked for when a scan is asked for).
  TwainAvailable = ScanSource().Available();
}

void TMainForm::ArrangeToolBars() {
  // Qt scales for the screen's density; only the wide-screen layout is ours.
  const QScreen* screen = this->screen();
  const bool wide = screen && screen->geometry().width() > 1133;
  const QSize button = wide ? QSize(30, 28) : QSize(24, 24);
  for (QToolBar* t : {ToolBar1, ToolBar2, ToolBar3}) t->setIconSize(button - QSize(8, 8));
  EdiZoom->setFixedWidth(wide ? 73 : 64);
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

void TMainForm::FormShow() { CreateToolPalette(); }

bool TMainForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (!painted_ && Event->type() == QEvent::Paint && (Watched == this || Watched == MdiArea->viewport())) {
    // After the paint itself, so the window is on screen before files load.
    QTimer::singleShot(0, this, &TMainForm::FormPaint);
  }
  return QMainWindow::eventFilter(Watched, Event);
}

void TMainForm::FormPaint() {
  if (painted_ || SecondInstance) return;
  painted_ = true;
  removeEventFilter(this);
  MdiArea->viewport()->removeEventFilter(this);
  try {
    // Asking the print system can take a while; nothing needs the answer
    // before the window is on screen and the files are open.
    QTimer::singleShot(0, this, &TMainForm::DetectDevices);
    // Installed once for the program: it reaches whichever main window is there.
    InstallProgressCallbackOnce([](uint8_t Stage, int Value, int) {
      if (TMainForm* m = MainForm()) m->ProgressDisplay(Stage, Value);
    });
    if (Splash) {
      Splash->hide();
      Splash->deleteLater();
      Splash = nullptr;
    }
    if (Settings.ToolsPalette) {
      ShowToolPalette();
      activateWindow();
    }
    if (!Arguments.isEmpty()) {
      repaint();
      for (qsizetype i = 0; i < Arguments.size() && i < MaxCommandLineFiles; ++i) {
        const QString& a = Arguments[i];
        if (a.isEmpty() || a.startsWith(QLatin1Char('-'))) continue;
        OpenFile(GetTrueFileName(a.toStdString()), true, true);
      }
    }
    for (const QStringList& files : std::exchange(startQueue_, {})) InstanceStarted(files);
  } catch (const std::exception& e) {
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
  ReportStartupProbe();
}

void TMainForm::ReportStartupProbe() {
  // The start-up benchmark sets BRINDLEWICK_STARTUP_PROBE: the program then
  // prints the monotonic time of its first paint and closes at once.
  if (!qEnvironmentVariableIsSet("BRINDLEWICK_STARTUP_PROBE")) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::printf("first-paint %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
  std::fflush(stdout);
  QTimer::singleShot(0, this, &QWidget::close);
}

void TMainForm::InstanceStarted(const QStringList& Params) {
  // Bring the window to the front, then open what the second start named.
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
  if (!painted_) {
    // Still starting: opened after the command line's files, each start's
    // files as a hand-over of its own.
    startQueue_.push_back(Params);
    return;
  }
  if (Params.isEmpty() || !CanRunCommand(MenuFichierOuvrir)) return;
  ModalLevelUp();
  try {
    for (qsizetype i = 0; i < Params.size() && i < MaxInstanceEntries; ++i) {
      const QString& p = Params[i];
      // Only absolute file names: the sender resolved them in its folder.
      if (p.startsWith(QLatin1Char('-')) || !QDir::isAbsolutePath(p)) continue;
      OpenFile(p.toStdString(), true, true);
    }
  } catch (const std::exception& e) {
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
  ModalLevelDown();
}

bool TMainForm::FormCloseQuery() {
  if (BatchRunning()) {
    Ui().MessageBox(GetTrDlgBatch3, MsgWarning, MsgBtnOk);
    return false;
  }
  return true;
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (!FormCloseQuery() || !CloseDocumentsToQuit()) {
    event->ignore();
    return;
  }
  // Closed windows go when the event loop runs again: the program closes
  // once they are gone.
  if (!DocumentList().empty()) {
    event->ignore();
    QTimer::singleShot(0, this, [this] {
      if (DocumentList().empty()) close();
    });
    return;
  }
  event->accept();
}

void TMainForm::FormDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  if (SecondInstance) return;
  SaveSettings();
  if (Splash) {
    delete Splash;
    Splash = nullptr;
  }
  UninstallProgramHooks();
  UninstallApplicationHooks();
  // Before the palette it reads goes.
  PaintDispatch.reset();
  if (MainFormServices() == this) SetMainFormServices(nullptr);
  if (ApplicationMainForm() == this) SetApplicationMainForm(nullptr);
}

void TMainForm::ShowMainWindow() {
  if (Settings.Maximize)
    showMaximized();
  else
    show();
}

// The header has no source file of its own name, so its moc output is
// compiled here.
#include "moc_MainForm.cpp"
