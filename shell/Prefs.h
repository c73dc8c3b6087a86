// The preferences dialog: every setting of the program on pages chosen from
// a list with arrows. What OK does is kept apart from the widgets: the
// dialog reads its controls into TPrefValues, ApplyPrefValues puts them into
// the running settings and WritePrefValues writes the settings file in its
// fixed key order, so both are tested without a window.
#pragma once

#include <string>
#include <vector>

#include "controls/DlgEx.h"
#include "platform/core/Types.h"
#include "shell/MainSettings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSlider;
class QStackedWidget;
class QToolButton;
class QGroupBox;
class TColorEdit;
class TIniFile;
class TSpinEdit2;

// What the dialog's controls say when OK is pressed.
struct TPrefValues {
  std::string OpenFolder, SaveFolder;
  bool UniqueDir = false, LockDir = false;
  bool ExifRotation = true, Force16M = true;
  int ToolsAlignment = 2;
  int JpgCompression = -1;  // -1: ask the user
  int DefaultFormat = -1;   // -1: no default format
  bool PreserveFileDate = false;
  int ImageUnit = 0, PrintUnit = 0;
  bool DialogParams = true;
  int GridCellSize = 20;
  TColor ColorGrid = 0xC0C0C0;
  int GridUnit = 0;
  int History = 12;
  bool LoadPlugins = true;
  std::vector<std::string> PluginButtons;  // checked plug-ins' file names, list order
  // The "Désactiver ..." boxes as checked; the Enabled flags say whether
  // the box could be used (its key is written only then).
  bool DisableAdvancedDisplay = false, AdvancedDisplayEnabled = true;
  bool DisableBkgTexture = false;
  bool DisableXPMenu = false, XPMenuEnabled = true;
  bool AlphaBlendForm = false, AlphaBlendEnabled = true;
  bool ClearFileListe = false;
  bool PreserveExif = true;
  bool RunMulti = false;
  bool DisableSplashScreen = false;
  std::string Dir8bf;
  bool Mode8bfRGBA = true;
  bool LayerBounds = true, CursorEx = true, AlphaDraw = true;
  bool DisableWheelZoom = false;
  bool AutoSelectLayer = true, LayerNumber = false, AutoExpandLayer = true;
  // The colour page of the program's look.
  bool VistaPage = true;
  bool OldOpenDialog = true;  // DialogXP: Qt's own file dialogs
  bool OldSkin = false;       // VistaSkin off at the next start
  bool VistaSkinRunning = true;
  TColor VistaColor1 = 0x474747, VistaColor2 = 0xC3AC73, VistaColor3 = clNone;
};

// The values the running settings give the dialog (the start-up-only keys
// come from the file, LoadPrefStartupValues).
TPrefValues PrefValuesFromSettings(const TMainSettings& S);
// The values used only at the next start, as the settings file holds them.
void LoadPrefStartupValues(const TIniFile& Ini, const TMainSettings& Running, TPrefValues& V);

// Into the running settings: what applies now and what the next start
// reads. Only the keys the dialog shows change.
void ApplyPrefValues(const TPrefValues& V, TMainSettings& S);
// The key writes, in the dialog's fixed order (booleans "1"/"0", the
// "Désactiver" boxes inverted, colours "#RRGGBB").
void WritePrefValues(TIniFile& Ini, const TPrefValues& V);
// Plugin1.. for the first MaxPluginButtons names, the later keys deleted.
void WritePluginButtons(TIniFile& Ini, const std::vector<std::string>& Names);

// "<", dashes, a blank, Text, a blank, the same dashes, ">": 58 columns in all.
std::string MemoryLabelText(const std::string& Text);
// The restart note without a language library: the family word "Kestra"
// (first occurrence, exact case) taken out.
std::string RestartNoteText(const std::string& BuiltIn);

// Colours of the look's buttons: "Réinitialiser" and "Système".
void DefaultVistaColors(TColor& C1, TColor& C2, TColor& C3);
void SystemVistaColors(TColor& C1, TColor& C2, TColor& C3);

class TPrefForm : public TDialogFormEx {
  Q_OBJECT
 public:
  explicit TPrefForm(QWidget* Owner = nullptr);

  // Page indexes of the page control (the list skips the 8BF page).
  enum { pgDir, pgOuvrir, pgEnreg, pgHisto, pgOutils, pgDefaut, pgPlugins, pg8bf, pgJpeg, pgDemarrage,
         pgOther, pgVista, PageCount };

  // The plug-ins offered for buttons: (caption, file name without folder).
  std::vector<std::pair<std::string, std::string>> Plugins;
  // Whether the 8BF plug-in file is there (its page's controls work then).
  bool Plugin8bfPresent = false;

  // Fills every control (the dialog's FormShow; the main window calls it
  // before showing). Clears both unit flags.
  void FormShow(const TPrefValues& V);
  // What the controls say.
  TPrefValues ReadValues() const;

  void CmbPrefsChange();
  void BtnPrevClick();
  void BtnNextClick();
  int CurrentPage() const;
  void CBUnDossierClick();
  void TBHistoChange();
  void TBCompressChange();
  void RBClick();
  void CBFormatDefautClick();
  void LstUnitGridChange();
  void CBMemDialogParamsClick();
  void CBOldSkinClick();
  void SBOuvrirClick();
  void SBEnregistrerClick();
  void BResetDialogClick();
  void BtnVistaColorsClick();
  void BtnSystemColorsClick();

  bool ImageUnitChanged = false;
  bool PrintUnitChanged = false;

  QComboBox* CmbPrefs = nullptr;
  QToolButton* BtnPrev = nullptr;
  QToolButton* BtnNext = nullptr;
  QStackedWidget* PageControl = nullptr;
  QPushButton* BOk = nullptr;
  QPushButton* BAnnuler = nullptr;
  // Dossiers
  QLabel* LblOuvrir = nullptr;
  QLineEdit* EdiDirOuvrir = nullptr;
  QToolButton* SBOuvrir = nullptr;
  QLabel* LblEnregistrer = nullptr;
  QLineEdit* EdiDirEnregistrer = nullptr;
  QToolButton* SBEnregistrer = nullptr;
  QCheckBox* CBVerrouiller = nullptr;
  QCheckBox* CBUnDossier = nullptr;
  // Ouverture
  QCheckBox* CBRotExif = nullptr;
  QCheckBox* CB16M = nullptr;
  QCheckBox* CBCameraWB = nullptr;
  // Enregistrement
  QCheckBox* CBFormatDefaut = nullptr;
  QComboBox* LstFormatDefaut = nullptr;
  QCheckBox* CBDateFichier = nullptr;
  QCheckBox* CBExif = nullptr;
  // Historiques
  QSlider* TBHisto = nullptr;
  QLabel* LblHisto = nullptr;
  QLabel* LblMemoire = nullptr;
  QLabel* LblProchaine = nullptr;
  // Palette d'outils et grille
  QGroupBox* RGPosOutils = nullptr;
  QRadioButton* RBOutils[3] = {};
  QGroupBox* GBGrille = nullptr;
  QComboBox* LstUnitGrid = nullptr;
  TColorEdit* ColorEditGrid = nullptr;
  QLabel* LblTailleGrille = nullptr;
  TSpinEdit2* SETailleGrille = nullptr;
  // Valeurs par défaut
  QGroupBox* GBUnites = nullptr;
  QComboBox* LstUnit = nullptr;
  QComboBox* LstUnitPrn = nullptr;
  QGroupBox* GBDialogues = nullptr;
  QCheckBox* CBMemDialogParams = nullptr;
  QPushButton* BResetDialog = nullptr;
  // Barre de modules externes
  QLabel* LblPlugins = nullptr;
  QListWidget* LstPlgPerso = nullptr;
  // 8BF (never offered)
  QLineEdit* Edi8bfDir = nullptr;
  QToolButton* SB8bfDir = nullptr;
  QRadioButton* RB8bfRGB = nullptr;
  QRadioButton* RB8bfRGBA = nullptr;
  // Compression JPEG
  QRadioButton* RBDialogJpeg = nullptr;
  QRadioButton* RBForcer = nullptr;
  QSlider* TBCompress = nullptr;
  QLabel* LblTaux = nullptr;
  // Démarrage
  QCheckBox* CBRunMulti = nullptr;
  QCheckBox* CBAffichageAvance = nullptr;
  QCheckBox* CBAffichageFond = nullptr;
  QCheckBox* CBmenuXP = nullptr;
  QCheckBox* CBPlugins = nullptr;
  QCheckBox* CBViderListe = nullptr;
  QCheckBox* CBSplashScreen = nullptr;
  QCheckBox* CBAlphaBlend = nullptr;
  // Divers
  QCheckBox* CBLayerBounds = nullptr;
  QCheckBox* CBCursorBig = nullptr;
  QCheckBox* CBDessinAlpha = nullptr;
  QCheckBox* CBZoomMolette = nullptr;
  QCheckBox* CBAutoSelLayer = nullptr;
  QCheckBox* CBNumCalque = nullptr;
  QCheckBox* CBExpandLayer = nullptr;
  // Vista & Windows 7
  QLabel* LblVista[3] = {};
  TColorEdit* VistaColorEdit[3] = {};
  QPushButton* BtnVistaColors = nullptr;
  QPushButton* BtnSystemColors = nullptr;
  QCheckBox* CBOldOpenDialog = nullptr;
  QCheckBox* CBOldSkin = nullptr;
  // The restart notes (Label9, Label11, Label13, Label16).
  QLabel* Label9 = nullptr;
  QLabel* Label11 = nullptr;
  QLabel* Label13 = nullptr;
  QLabel* Label16 = nullptr;

 private:
  void FillPluginList();
  void CheckPluginButtons(const std::vector<std::string>& Buttons);
  bool vistaSkinRunning_ = true;
};
