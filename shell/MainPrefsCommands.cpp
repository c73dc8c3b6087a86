// TMainForm: Outils > Préférences: the dialog shown from the running
// settings, and its OK applied to the program and written to the settings
// file. Also the wiring of the printing and scanning items.
#include <QAction>
#include <QToolBar>
#include <filesystem>

#include "dialogs/files/New.h"
#include "dialogs/image/Rec.h"
#include "dialogs/image/Redim.h"
#include "document/tools/Outils.h"
#include "document/window/ImgForm.h"
#include "pixel/ColorUtils.h"
#include "platform/core/IniFile.h"
#include "plugins/Plugins.h"
#include "shell/AppRoutines.h"
#include "shell/MainForm.h"
#include "shell/Prefs.h"
#include "shell/UiServices.h"
#include "shell/print/Impr.h"

void TMainForm::BuildPrefsPrintScanCommands() {
  QAction* params = WireCommand("MenuParams", [this](QAction*) { MenuParamsClick(); });
  if (params && ToolBar2) ToolBar2->addAction(params);
  BuildPrintCommands();
  BuildScanCommands();
}

void TMainForm::MenuParamsClick() {
  QAction* item = findChild<QAction*>(QStringLiteral("MenuParams"));
  if (!CanRunCommand(item)) return;
  CreateFormOnce(PrefForm);
  PrefForm->Plugins.clear();
  for (const TPluginItem& p : PluginList()) {
    std::string caption, shortName;
    SplitPipeTitle(p.Title, caption, shortName);
    PrefForm->Plugins.emplace_back(caption, std::filesystem::path(p.FileName).filename().string());
  }
  PrefForm->Plugin8bfPresent = !PluginsFolder.empty() && Is8bfPluginPresent(PluginsFolder);
  TPrefValues v = PrefValuesFromSettings(Settings);
  v.OpenFolder = OpenFolder;
  v.SaveFolder = Settings.UniqueDir ? OpenFolder : SaveFolder;
  LoadPrefStartupValues(TIniFile(IniFileName), Settings, v);
  PrefForm->FormShow(v);
  if (!ShowModalDialog(PrefForm)) return;
  ApplyPreferences(PrefForm->ReadValues(), PrefForm->ImageUnitChanged, PrefForm->PrintUnitChanged);
}

void TMainForm::ApplyPreferences(const TPrefValues& V, bool ImageUnitChanged, bool PrintUnitChanged) {
  ApplyPrefValues(V, Settings);
  OpenFolder = Settings.OpenFolder;
  SaveFolder = Settings.SaveFolder;
  OptionsOE.ExifRotation = Settings.ExifRotation;
  OptionsOE.KeepDate = Settings.PreserveFileDate;
  DialogParamsSwitch = Settings.DialogParams;
  if (OutilsForm) OutilsForm->SetDocking(Settings.ToolsAlignment);
  ApplySettingsToDocumentLook();
  DocumentWindowLook.AutoSelectLayer = Settings.AutoSelectLayer;
  DocumentWindowLook.LayerBounds = Settings.LayerBounds;
  DocumentWindowLook.LayerNumber = Settings.LayerNumber;
  DocumentWindowLook.TrackBallZoom = Settings.TrackBallZoom;
  ApplyGridSettingsToAllDocuments();
  ShowLayerBoundsInAllDocuments(Settings.LayerBounds && OutilsForm && OutilsForm->LayerToolActive());
  RefreshImageCursor();
  SetAutoSelectLayerInAllDocuments(Settings.AutoSelectLayer);
  ShowLayerIndexesInAllDocuments(Settings.LayerNumber);
  if (V.VistaPage && Settings.VistaSkin) ApplySkinColors();

  // The settings the user has just accepted go to the file at once; a
  // failure to write must not keep the dialog from closing.
  try {
    TIniFile ini(IniFileName);
    WritePrefValues(ini, V);
    ini.UpdateFile();
  } catch (...) {
  }

  // Dialogs that took the old unit when they were made are made again.
  if (ImageUnitChanged) {
    delete RedimForm;
    RedimForm = nullptr;
    delete RecadrerForm;
    RecadrerForm = nullptr;
    delete NewForm;
    NewForm = nullptr;
  }
  if (PrintUnitChanged) {
    delete ImprForm;
    ImprForm = nullptr;
  }
}

void TMainForm::ApplySettingsToDocumentLook() {
  // The grid and the history length new windows take; the layer options
  // follow the preferences' OK (ApplyPreferences).
  DocumentWindowLook.GridCellSize = Settings.GridCellSize;
  DocumentWindowLook.ColorGrid = Settings.ColorGrid;
  DocumentWindowLook.GridUnit = Settings.GridUnit;
  DocumentWindowLook.History = Settings.History;
  QtOwnFileDialogs = Settings.DialogXP;
}

void TMainForm::ApplySkinColors() {
  if (Settings.VistaColor3 == clNone) Settings.VistaColor3 = BlendColor(clBtnFace, Settings.VistaColor2, 12);
  RebuildMdiBackground();
  RepaintMdiBackground();
  for (QToolBar* bar : {ToolBar1, ToolBar2, ToolBar3})
    if (bar) bar->update();
  ApplyVistaColorsToAllDocuments();
}
