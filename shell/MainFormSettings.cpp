// TMainForm: the settings file read at start and written at exit, and the
// lower layers' hooks that follow the settings.
#include <QAction>
#include <QGuiApplication>
#include <QMdiArea>
#include <QScreen>
#include <QToolBar>

#include "controls/DlgMain.h"
#include "controls/MyMsgDlg.h"
#include "document/model/TxtData.h"
#include "document/layerops/TextRender.h"
#include "document/model/layers.h"
#include "document/tools/Pattern.h"
#include "formats/FormatServices.h"
#include "formats/BmpOE2.h"
#include "formats/ExifUtils.h"
#include "formats/RawImage.h"
#include "formats/RawInt.h"
#include "formats/TiffUtils.h"
#include "formats/dEXIF.h"
#include "formats/registry.h"
#include "platform/core/IniFile.h"
#include "shell/MainForm.h"
#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"

namespace {

TRect ScreenRect(const QWidget* w) {
  if (TMainForm::MainScreenOverride) return *TMainForm::MainScreenOverride;
  const QScreen* s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  const QRect r = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
  return TRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// "#0" is the background, "#n" the n-th layer, in the user's language.
void LayerDisplayName(const TLayerItem&, std::string& Name) {
  if (Name.size() < 2 || Name[0] != '#') return;
  int n = 0;
  for (size_t i = 1; i < Name.size(); ++i) {
    if (Name[i] < '0' || Name[i] > '9' || n > 100000000) return;
    n = n * 10 + (Name[i] - '0');
  }
  Name = n == 0 ? GetTrLblLayerBkg : FormatText(GetTrFmtLayerName, n);
}

bool ReadRawExifInfo(const std::filesystem::path& FileName, TRawExifInfo& Info) {
  try {
    TRawInfos r;
    ReadRawInfos(FileName, r);
    Info.Width = r.Width;
    Info.Height = r.Height;
    Info.Make = r.Make;
    Info.Model = r.Model;
    Info.DateTime = r.DateTime;
    Info.Iso = r.Iso;
    Info.Shutter = r.Shutter;
    Info.Aperture = r.Aperture;
    Info.FocalLength = r.FocalLength;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

void TMainForm::LoadSettings() {
  const TIniFile ini(IniFileName);
  TSettingsContext context;
  context.StartFolder = StartFolder();
  context.SaveFormatCount = SaveFormatCount();
  context.PluginsAllowed = PluginsAllowed;
  context.PrintUnitDefault = (TranslationLoaded && LanguagePrintUnit != 0) ? 1 : 0;
  ReadMainSettings(ini, context, Settings);
  OpenFolder = Settings.OpenFolder;
  SaveFolder = Settings.SaveFolder;
  RecentFiles = Settings.RecentFiles;
  if (!Settings.LoadPlugins) PluginsAllowed = false;
  if (!Settings.Dir8bf.empty()) FiltersFolder8bf = Settings.Dir8bf;
  ApplySettingsToFrame();
  ApplySettingsToDocumentLook();
}

void TMainForm::ApplySettingsToFrame() {
  const TRect r = MainWindowRect(Settings.X, Settings.Y, Settings.W, Settings.H, ScreenRect(this));
  PlaceFrame(r);
  MenuAffichageMaximiser->setChecked(Settings.MaximizeImgWin);
  MenuAfficherLisser->setChecked(Settings.Antialias);
  MenuCadreOmbre->setChecked(Settings.BorderShadow);
  MenuAffichageMiniatureClick(Settings.ThumbSize);
  MenuAffichageBarreFiltres->setChecked(Settings.FilterBar);
  ToolBar3->setVisible(Settings.FilterBar);
  MenuAffichageBarrePlugins->setChecked(Settings.PluginsBar);
  MenuAffichageOutils->setChecked(Settings.ToolsPalette);
  OptionsOE.ShowPreview = Settings.Preview;
  OptionsOE.ExifRotation = Settings.ExifRotation;
  OptionsOE.KeepDate = Settings.PreserveFileDate;
  DialogParamsSwitch = Settings.DialogParams;
  VistaLook = Settings.VistaSkin;
}

void TMainForm::GatherSettingsFromFrame() {
  const QRect g = isMaximized() || isFullScreen() ? normalGeometry() : geometry();
  // The stored position is the frame's, as PlaceFrame applies it: a client
  // position would move the window down by its title bar at every start.
  const QPoint frame = g.topLeft() - (geometry().topLeft() - frameGeometry().topLeft());
  Settings.X = frame.x();
  Settings.Y = frame.y();
  // The stored size is the frame's, the border PlaceFrame takes off added
  // back.
  const QSize border = FrameBorder();
  Settings.W = g.width() + border.width();
  Settings.H = g.height() + border.height();
  Settings.Maximize = isMaximized();
  Settings.OpenFolder = OpenFolder;
  Settings.SaveFolder = SaveFolder;
  Settings.MaximizeImgWin = MenuAffichageMaximiser->isChecked();
  Settings.Preview = OptionsOE.ShowPreview;
  Settings.Antialias = MenuAfficherLisser->isChecked();
  Settings.BorderShadow = MenuCadreOmbre->isChecked();
  for (int i = 0; i < 4; ++i)
    if (MenuAffichageMiniatureItems[size_t(i)]->isChecked()) Settings.ThumbSize = i;
  Settings.ExtensionShell = MenuExtensionShell->isChecked();
  Settings.RecentFiles = RecentFiles;
  Settings.FilterBar = MenuAffichageBarreFiltres->isChecked();
  Settings.ToolsPalette = ToolPaletteVisible();
  Settings.PluginsBar = MenuAffichageBarrePlugins->isChecked();
}

void TMainForm::SaveSettings() {
  // The settings are the user's, but failing to write them must never
  // disturb the end of the program.
  try {
    GatherSettingsFromFrame();
    TIniFile ini(IniFileName);
    WriteMainSettings(ini, Settings, Settings.Maximize);
    ini.UpdateFile();
  } catch (...) {
  }
}

void TMainForm::InstallProgramHooks() {
  // The colour reducer of the pixel core (resampled indexed pictures go
  // back to their colour count through it).
  InstallImageFormatServices();
  ExifSoftware = "Brindlewick 7";
  TiffSoftware = "Brindlewick 7";
  RawCameraWBSetting = [this] { return Settings.RawCameraWB; };
  MetadataHook = [this](const std::filesystem::path& FileName, TimgData&, bool HasExif, bool HasIptc,
                        bool HasComment) {
    LastMetadataFile = FileName.string();
    LastHasExif = HasExif;
    LastHasIptc = HasIptc;
    LastHasComment = HasComment;
  };
  TRawMetadataProvider raw;
  raw.IsRawFileName = [](const std::filesystem::path& f) { return IsRawFileName(f); };
  raw.ReadRawInfos = ReadRawExifInfo;
  raw.RawInfosText = [](const std::filesystem::path& f) { return RawInfosText(f); };
  SetRawMetadataProvider(std::move(raw));
  SetPatternFileDialog([](const std::string& InitialDir) {
    const std::vector<std::string> files = AskOpenImageFiles(InitialDir);
    return files.empty() ? std::string() : files.front();
  });
  // The tool palette replaces this with its own when it is created.
  OnPatternCleared = [] {};
  OnCreateLayerData = [](TLayerItem& Layer) {
    if (!Layer.LayerData) Layer.LayerData = std::make_unique<TTextData>();
  };
  OnGetLayerDisplayName = LayerDisplayName;
  // Text layers are drawn from their text data when a document needs them.
  InstallTextLayerRenderer();
  // A message box counts as a modal level: the pointer feedback pauses.
  MessageBoxShowHook = [this](QWidget*) { ModalLevelUp(); };
  MessageBoxCloseHook = [this](QWidget*) { ModalLevelDown(); };
}

void TMainForm::UninstallProgramHooks() {
  if (imageFileUi_) SetImageFileUi(nullptr);
  RawCameraWBSetting = nullptr;
  MetadataHook = nullptr;
  SetRawMetadataProvider({});
  SetPatternFileDialog(nullptr);
  OnPatternCleared = nullptr;
  OnCreateLayerData = nullptr;
  OnGetLayerDisplayName = nullptr;
  RenderTextLayerHook = nullptr;
  MessageBoxShowHook = nullptr;
  MessageBoxCloseHook = nullptr;
}
