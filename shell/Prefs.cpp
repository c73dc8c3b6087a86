// The preferences dialog and the rules of its OK.
#include "shell/Prefs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "controls/ColorEditor.h"
#include "controls/DlgMain.h"
#include "controls/FoncUtils.h"
#include "controls/FormDesignTexts.h"
#include "controls/FormTexts.h"
#include "controls/MyMsgDlg.h"
#include "controls/Spin2.h"
#include "formats/registry.h"
#include "pixel/ColorUtils.h"
#include "platform/core/IniFile.h"
#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"
#include "shell/AppRoutines.h"
#include "shell/UiServices.h"

namespace {

// Both overloads read their input as UTF-8, so the accented French literals and translated texts
// reach Qt the same way. A string literal picks the const char* overload and needs no temporary
// std::string.
QString U(const std::string& Text) { return QString::fromStdString(Text); }
QString U(const char* Text) { return QString::fromUtf8(Text); }

// The design texts the dialog shows without a language library.
constexpr const char* kRestartNote = "Nécessite un redémarrage de Brindlewick Kestra";
constexpr const char* kMemoryLabel = "Mémoire conseillée (Mo)";
// The order is the page order: entry i names page i of the stacked widget, and the constructor
// translates these entries by the same index. Moving one means changing the FormItem indexes and
// the page numbers too.
constexpr const char* kPageNames[] = {"Dossiers",
                                      "Ouverture",
                                      "Enregistrement",
                                      "Historiques",
                                      "Palette d'outils et grille",
                                      "Valeurs par défaut",
                                      "Barre de modules externes",
                                      "8BF",
                                      "Compression JPEG",
                                      "Démarrage",
                                      "Divers"};
constexpr const char* kVistaPage = "Vista & Windows 7";

// Flags are stored as the texts "1" and "0". LoadPrefStartupValues compares against exactly these
// texts, so another spelling such as "true" would be read there as if no choice had been made.
void WriteFlag(TIniFile& Ini, const char* Section, const char* Key, bool Value) {
  Ini.WriteString(Section, Key, Value ? "1" : "0");
}

// The grid colour and the three look colours go through this one call, which keeps their text form
// the same in the ini file.
std::string ColorText(TColor C) { return ColorToText(C, true); }

// Returns the widget with its own type, so a control can be created, named and assigned to its
// member in one expression without a cast.
template <class W>
W* Named(W* Widget, const char* Name) {
  Widget->setObjectName(QString::fromLatin1(Name));
  return Widget;
}

// The caption is laid out in the parent's coordinates with a fixed width of 330. A check box
// placed in a narrower group box has to be resized after the call, as CBMemDialogParams is.
QCheckBox* Check(QWidget* Parent, const char* Name, const char* Caption, int Y) {
  auto* c = Named(new QCheckBox(U(Caption), Parent), Name);
  c->setGeometry(12, Y, 330, 20);
  return c;
}

QLabel* Label(QWidget* Parent, const char* Caption, QRect R) {
  auto* l = new QLabel(U(Caption), Parent);
  // Plain text keeps Qt from guessing at markup, since MemoryLabelText builds a caption that
  // starts with "<" and ends with ">".
  l->setTextFormat(Qt::PlainText);
  l->setGeometry(R);
  return l;
}

// The note starts with the built-in text. The constructor later replaces it, either by the
// translation or by the result of RestartNoteText, so a new note must be added to both places.
QLabel* Note(QWidget* Parent, const char* Name, int Y) {
  auto* l = Named(Label(Parent, kRestartNote, QRect(12, Y, 320, 18)), Name);
  l->setStyleSheet(QStringLiteral("color: #800000"));
  return l;
}

// The order of Items matters beyond the display: FormShow and ReadValues use the index in the list
// as the stored unit number.
QComboBox* List(QWidget* Parent, const char* Name, std::initializer_list<const char*> Items, QRect R) {
  auto* c = Named(new QComboBox(Parent), Name);
  for (const char* i : Items) c->addItem(U(i));
  c->setGeometry(R);
  return c;
}

QToolButton* FolderButton(QWidget* Parent, const char* Name, QRect R) {
  auto* b = Named(new QToolButton(Parent), Name);
  b->setIcon(Parent->style()->standardIcon(QStyle::SP_DirIcon));
  b->setGeometry(R);
  return b;
}

}  // namespace

// ---- Rules without widgets --------------------------------------------------

TPrefValues PrefValuesFromSettings(const TMainSettings& S) {
  // Takes the running settings as the dialog's starting point. The Enabled flags and VistaPage are
  // not set here and keep the defaults of TPrefValues. Start-up choices that were saved but are
  // not yet running come in afterwards through LoadPrefStartupValues.
  TPrefValues v;
  v.OpenFolder = S.OpenFolder;
  // With a single folder the settings hold an empty save folder, because ApplyPrefValues clears
  // it. The open folder is shown in its place so that the save field is not blank.
  v.SaveFolder = S.UniqueDir ? S.OpenFolder : S.SaveFolder;
  v.UniqueDir = S.UniqueDir;
  v.LockDir = S.LockDir;
  v.ExifRotation = S.ExifRotation;
  v.Force16M = S.Force16M;
  v.ToolsAlignment = S.ToolsAlignment;
  v.JpgCompression = S.JpgCompression;
  v.DefaultFormat = S.DefaultFormat;
  v.PreserveFileDate = S.PreserveFileDate;
  v.ImageUnit = S.ImageUnit;
  v.PrintUnit = S.PrintUnit;
  v.DialogParams = S.DialogParams;
  v.GridCellSize = S.GridCellSize;
  v.ColorGrid = S.ColorGrid;
  v.GridUnit = S.GridUnit;
  v.History = S.History;
  v.LoadPlugins = S.LoadPlugins;
  v.PluginButtons = S.PluginButtonList;
  // Several check boxes are worded as "disable", while the settings hold the positive sense. These
  // values are inverted here and inverted back in ApplyPrefValues or WritePrefValues, so both ends
  // must change together.
  v.DisableAdvancedDisplay = !S.AdvancedDisplay;
  v.DisableBkgTexture = !S.BkgTexture;
  v.DisableXPMenu = !S.XPMenu;
  v.AlphaBlendForm = S.AlphaBlendForm;
  v.ClearFileListe = S.ClearFileListe;
  v.PreserveExif = S.PreserveExif;
  v.RunMulti = S.RunMulti;
  v.DisableSplashScreen = !S.SplashScreen;
  v.Dir8bf = S.Dir8bf;
  v.Mode8bfRGBA = S.Mode8bf;
  v.LayerBounds = S.LayerBounds;
  v.CursorEx = S.CursorEx;
  v.AlphaDraw = S.AlphaDraw;
  v.DisableWheelZoom = !S.TrackBallZoom;
  v.AutoSelectLayer = S.AutoSelectLayer;
  v.LayerNumber = S.LayerNumber;
  v.AutoExpandLayer = S.AutoExpandLayer;
  v.OldOpenDialog = S.DialogXP;
  v.OldSkin = !S.VistaSkin;
  // At this point VistaSkinRunning is the exact opposite of OldSkin. The user may then change
  // OldSkin, while VistaSkinRunning keeps telling which look is on now.
  v.VistaSkinRunning = S.VistaSkin;
  v.VistaColor1 = S.VistaColor1;
  v.VistaColor2 = S.VistaColor2;
  // clNone means that no third colour was chosen. It is then derived from the second one with the
  // same blend as in DefaultVistaColors, so the colour editor gets a real colour to show.
  v.VistaColor3 = S.VistaColor3 == clNone ? BlendColor(clBtnFace, S.VistaColor2, 12) : S.VistaColor3;
  return v;
}

// Replaces running values by those in the ini file for the options that wait for the next start,
// so a choice saved earlier in this session shows as chosen. It must run after
// PrefValuesFromSettings, whose values it overwrites, and once the Enabled flags are set, because
// they decide what is read.
void LoadPrefStartupValues(const TIniFile& Ini, const TMainSettings& Running, TPrefValues& V) {
  auto read = [&](const char* Section, const char* Key) { return Ini.ReadString(Section, Key, IniMarker); };
  // Only an explicit "0" disables the feature; a missing key yields IniMarker and leaves it
  // enabled. When the option is not available, the value taken from the running settings stands.
  if (V.AdvancedDisplayEnabled) V.DisableAdvancedDisplay = read("Params", "AdvancedDisplay") == "0";
  if (V.XPMenuEnabled) V.DisableXPMenu = read("Params", "XPMenu") == "0";
  V.DisableBkgTexture = read("Params", "BkgTexture") == "0";
  if (V.AlphaBlendEnabled) {
    const std::string a = read("Params", "AlphaBlendForm");
    // This option has no fixed default: a missing key falls back to the running value, while a key
    // that is present counts as on only when it is "1".
    V.AlphaBlendForm = a == IniMarker ? Running.AlphaBlendForm : a == "1";
  }
  // The defaults differ by option. A missing key leaves plug-in loading on, since only "0" turns
  // it off, whereas RunMulti below needs an explicit "1".
  V.LoadPlugins = read("Plugins", "LoadPlugins") != "0";
  // The list is rebuilt from nothing, so buttons taken from the running settings do not mix with
  // the saved ones.
  V.PluginButtons.clear();
  for (int i = 1; i <= MaxPluginButtons; ++i) {
    const std::string p = read("Plugins", ("Plugin" + std::to_string(i)).c_str());
    // Missing and empty entries are skipped, and gaps close up: with Plugin1 and Plugin3 set and
    // Plugin2 absent, the list holds two names.
    if (p != IniMarker && !p.empty()) V.PluginButtons.push_back(p);
  }
  V.RunMulti = read("Params", "RunMulti") == "1";
  V.DisableSplashScreen = read("Params", "SplashScreen") == "0";
}

// Moves into the running settings just what can take effect at once. WritePrefValues stores the
// full set, so the two differ on purpose for the options that wait for a restart.
void ApplyPrefValues(const TPrefValues& V, TMainSettings& S) {
  S.UniqueDir = V.UniqueDir;
  S.LockDir = V.LockDir;
  S.OpenFolder = V.OpenFolder;
  // An empty save folder goes with UniqueDir. PrefValuesFromSettings fills the gap with the open
  // folder when the dialog is next prepared.
  S.SaveFolder = V.UniqueDir ? std::string() : V.SaveFolder;
  S.ExifRotation = V.ExifRotation;
  S.Force16M = V.Force16M;
  S.ToolsAlignment = V.ToolsAlignment;
  S.JpgCompression = V.JpgCompression;
  S.DefaultFormat = V.DefaultFormat;
  S.PreserveFileDate = V.PreserveFileDate;
  S.ImageUnit = V.ImageUnit;
  S.PrintUnit = V.PrintUnit;
  S.DialogParams = V.DialogParams;
  S.GridCellSize = V.GridCellSize;
  S.ColorGrid = V.ColorGrid;
  S.GridUnit = V.GridUnit;
  S.History = V.History;
  S.ClearFileListe = V.ClearFileListe;
  S.PreserveExif = V.PreserveExif;
  S.Dir8bf = V.Dir8bf;
  S.Mode8bf = V.Mode8bfRGBA;
  S.LayerBounds = V.LayerBounds;
  S.CursorEx = V.CursorEx;
  S.AlphaDraw = V.AlphaDraw;
  S.TrackBallZoom = !V.DisableWheelZoom;
  S.AutoSelectLayer = V.AutoSelectLayer;
  S.LayerNumber = V.LayerNumber;
  S.AutoExpandLayer = V.AutoExpandLayer;
  if (V.VistaPage) {
    S.DialogXP = V.OldOpenDialog;
    // Tests the look that is running, not the one just chosen. The colours are editable only while
    // that look is on, so with it off there is nothing new to take over.
    if (S.VistaSkin) {
      S.VistaColor1 = V.VistaColor1;
      S.VistaColor2 = V.VistaColor2;
      S.VistaColor3 = V.VistaColor3;
    }
  }
  // The look itself, the instances, the display and start-up switches and
  // the plug-in settings wait for the next start: they stay as running.
}

// Brings all the numbered keys in line with Names, from 1 to MaxPluginButtons. Names beyond that
// limit are not stored.
void WritePluginButtons(TIniFile& Ini, const std::vector<std::string>& Names) {
  const int n = std::min<int>(int(Names.size()), MaxPluginButtons);
  for (int i = 1; i <= MaxPluginButtons; ++i) {
    const std::string key = "Plugin" + std::to_string(i);
    // Keys past the end of the list are deleted, not left alone. After going from three buttons to
    // one, Plugin2 and Plugin3 would otherwise come back at the next read.
    if (i <= n)
      Ini.WriteString("Plugins", key, Names[size_t(i - 1)]);
    else
      Ini.DeleteKey("Plugins", key);
  }
}

// Stores each choice of the dialog, including those that ApplyPrefValues leaves for the next
// start. The start-up keys must keep the sections and names that LoadPrefStartupValues reads.
void WritePrefValues(TIniFile& Ini, const TPrefValues& V) {
  Ini.WriteString("Params", "Open", V.OpenFolder);
  Ini.WriteString("Params", "Save", V.UniqueDir ? std::string() : V.SaveFolder);
  WriteFlag(Ini, "Params", "UniqueDir", V.UniqueDir);
  WriteFlag(Ini, "Params", "LockDir", V.LockDir);
  WriteFlag(Ini, "Params", "ExifRotation", V.ExifRotation);
  WriteFlag(Ini, "Params", "Force16M", V.Force16M);
  Ini.WriteInteger("Tools", "ToolsAlignment", V.ToolsAlignment);
  Ini.WriteInteger("Params", "JpgCompression", V.JpgCompression);
  Ini.WriteInteger("Params", "DefaultFormat2", V.DefaultFormat);
  WriteFlag(Ini, "Params", "PreserveFileDate", V.PreserveFileDate);
  Ini.WriteInteger("Params", "ImageUnit", V.ImageUnit);
  Ini.WriteInteger("Params", "PrintUnit", V.PrintUnit);
  WriteFlag(Ini, "Params", "DialogParams", V.DialogParams);
  Ini.WriteInteger("Params", "GridCellSize", V.GridCellSize);
  Ini.WriteString("Params", "ColorGrid", ColorText(V.ColorGrid));
  Ini.WriteInteger("Params", "GridUnit", V.GridUnit);
  Ini.WriteInteger("Params", "History", V.History);
  WriteFlag(Ini, "Plugins", "LoadPlugins", V.LoadPlugins);
  WritePluginButtons(Ini, V.PluginButtons);
  // An option whose check box is unavailable is not written, so the ini file keeps its earlier
  // value and the user's choice survives until the option is available again. XPMenu and
  // AlphaBlendForm follow the same rule.
  if (V.AdvancedDisplayEnabled) WriteFlag(Ini, "Params", "AdvancedDisplay", !V.DisableAdvancedDisplay);
  WriteFlag(Ini, "Params", "BkgTexture", !V.DisableBkgTexture);
  if (V.XPMenuEnabled) WriteFlag(Ini, "Params", "XPMenu", !V.DisableXPMenu);
  if (V.AlphaBlendEnabled) WriteFlag(Ini, "Params", "AlphaBlendForm", V.AlphaBlendForm);
  WriteFlag(Ini, "Files", "ClearFileListe", V.ClearFileListe);
  WriteFlag(Ini, "Params", "PreserveExif", V.PreserveExif);
  WriteFlag(Ini, "Params", "RunMulti", V.RunMulti);
  WriteFlag(Ini, "Params", "SplashScreen", !V.DisableSplashScreen);
  Ini.WriteString("Plugins", "8bfDir", V.Dir8bf);
  Ini.WriteInteger("Plugins", "8bfMode", V.Mode8bfRGBA ? 1 : 0);
  WriteFlag(Ini, "Params", "LayerBounds", V.LayerBounds);
  WriteFlag(Ini, "Params", "CursorEx", V.CursorEx);
  WriteFlag(Ini, "Params", "AlphaDraw", V.AlphaDraw);
  WriteFlag(Ini, "Params", "TrackBallZoom", !V.DisableWheelZoom);
  WriteFlag(Ini, "Params", "AutoSelectLayer", V.AutoSelectLayer);
  WriteFlag(Ini, "Params", "LayerNumber", V.LayerNumber);
  WriteFlag(Ini, "Params", "AutoExpandLayer", V.AutoExpandLayer);
  // The page's values are stored only when they come from a dialog that has the page; ReadValues
  // sets this flag. Without the guard, plain defaults could overwrite the saved look.
  if (V.VistaPage) {
    WriteFlag(Ini, "Params", "DialogXP", V.OldOpenDialog);
    WriteFlag(Ini, "Params", "VistaSkin", !V.OldSkin);
    // The colour editors are disabled while the look is off, so the stored colours are left
    // untouched in that case.
    if (V.VistaSkinRunning) {
      Ini.WriteString("Params", "VistaColor1", ColorText(V.VistaColor1));
      Ini.WriteString("Params", "VistaColor2", ColorText(V.VistaColor2));
      Ini.WriteString("Params", "VistaColor3", ColorText(V.VistaColor3));
    }
  }
}

// Centres the text between two runs of dashes. "Mémoire conseillée (Mo)" has 23 characters, so (58
// - 23) / 2 gives 17 dashes on each side. Counting its 25 UTF-8 bytes would give 16.
std::string MemoryLabelText(const std::string& Text) {
  // Columns are characters, not bytes: a translated text may be UTF-8.
  const int length = int(QString::fromStdString(Text).size());
  // A text longer than 58 characters would make the count negative, and the conversion to size_t
  // below would turn that into a huge length. The floor of 0 leaves such a text without dashes.
  const int dashes = std::max(0, (58 - length) / 2);
  const std::string d(size_t(dashes), '-');
  return "<" + d + " " + Text + " " + d + ">";
}

// Used only when no translation is loaded. It works on a copy, and the 6 passed to erase is the
// length of the searched word, so the two must change together.
std::string RestartNoteText(const std::string& BuiltIn) {
  std::string s = BuiltIn;
  const size_t at = s.find("Kestra");
  // A text without the word is returned unchanged; erase must not be given npos, which would make
  // it throw.
  if (at != std::string::npos) s.erase(at, 6);
  return s;
}

// Fills the three colours in the order of the editors on the page: background, first colour,
// second colour. The last is derived from the middle one, so C2 must be set before C3.
void DefaultVistaColors(TColor& C1, TColor& C2, TColor& C3) {
  C1 = RGB(71, 71, 71);
  C2 = RGB(115, 172, 195);
  C3 = BlendColor(clBtnFace, C2, 12);
}

// Uses system colour constants in the same three places. The second and third colours are equal
// here, whereas DefaultVistaColors blends one from the other.
void SystemVistaColors(TColor& C1, TColor& C2, TColor& C3) {
  C1 = clAppWorkSpace;
  C2 = clBtnFace;
  C3 = clBtnFace;
}

// ---- The dialog ------------------------------------------------------------

TPrefForm::TPrefForm(QWidget* Owner) : TDialogFormEx(Owner) {
  setObjectName(QStringLiteral("PrefForm"));
  setWindowTitle(U("Préférences"));
  // The layout is absolute and keeps a margin of 8. The page area (8 + 346), the next button (330
  // + 24) and the cancel button (279 + 75) all end at 354 of the 362 wide dialog.
  setFixedSize(362, 320);

  CmbPrefs = Named(new QComboBox(this), "CmbPrefs");
  CmbPrefs->setMaxVisibleItems(99);
  CmbPrefs->setGeometry(8, 8, 290, 24);
  BtnPrev = Named(new QToolButton(this), "BtnPrev");
  BtnPrev->setArrowType(Qt::LeftArrow);
  BtnPrev->setGeometry(302, 8, 24, 24);
  BtnNext = Named(new QToolButton(this), "BtnNext");
  BtnNext->setArrowType(Qt::RightArrow);
  BtnNext->setGeometry(330, 8, 24, 24);
  PageControl = Named(new QStackedWidget(this), "PageControl");
  PageControl->setGeometry(8, 40, 346, 236);
  PageControl->setFrameShape(QFrame::StyledPanel);
  QWidget* pages[PageCount];
  static const char* const pageNames[PageCount] = {"TshDir",   "TshOuvrir", "TshEnreg",     "TshHisto",
                                                   "TshOutils", "TshDefaut", "TshPlugins",  "Tsh8bf",
                                                   "TshJpeg",  "TshDemarrage", "tshOther", "TshVista"};
  // A page's index in the stacked widget equals its index in this array, because the pages are
  // added in loop order. The pg constants used below must follow the order of pageNames.
  for (int i = 0; i < PageCount; ++i) {
    pages[i] = Named(new QWidget(PageControl), pageNames[i]);
    PageControl->addWidget(pages[i]);
  }

  // Dossiers
  QWidget* p = pages[pgDir];
  LblOuvrir = Label(p, "Dossier d'ouverture :", QRect(12, 10, 320, 18));
  EdiDirOuvrir = Named(new QLineEdit(p), "EdiDirOuvrir");
  EdiDirOuvrir->setGeometry(12, 30, 290, 22);
  SBOuvrir = FolderButton(p, "SBOuvrir", QRect(306, 30, 24, 22));
  LblEnregistrer = Label(p, "Dossier d'enregistrement :", QRect(12, 62, 320, 18));
  EdiDirEnregistrer = Named(new QLineEdit(p), "EdiDirEnregistrer");
  EdiDirEnregistrer->setGeometry(12, 82, 290, 22);
  SBEnregistrer = FolderButton(p, "SBEnregistrer", QRect(306, 82, 24, 22));
  CBVerrouiller = Check(p, "CBVerrouiller", "Verrouiller les dossiers", 120);
  CBUnDossier = Check(p, "CBUnDossier", "Dossier unique pour l'ouverture et l'enregistrement", 146);

  // Ouverture
  p = pages[pgOuvrir];
  CBRotExif = Check(p, "CBRotExif", "Rotation basée sur l'orientation EXIF", 12);
  CB16M = Check(p, "CB16M", "Ouvrir les images en 16 millions de couleurs", 38);
  CBCameraWB = Check(p, "CBCameraWB", "", 64);
  CBCameraWB->hide();

  // Enregistrement
  p = pages[pgEnreg];
  CBFormatDefaut = Check(p, "CBFormatDefaut", "Utiliser un format par défaut", 12);
  LstFormatDefaut = Named(new QComboBox(p), "LstFormatDefaut");
  LstFormatDefaut->setGeometry(30, 36, 290, 24);
  // The formats are added in registry order without gaps, so the index in the list is the format
  // number kept in DefaultFormat.
  for (int i = 0; i < SaveFormatCount(); ++i) LstFormatDefaut->addItem(U(SaveFormatText(i, 0)));
  CBDateFichier = Check(p, "CBDateFichier", "Conserver la date du fichier", 76);
  CBExif = Check(p, "CBExif", "Conserver les informations EXIF/IPTC", 102);

  // Historiques
  p = pages[pgHisto];
  LblHisto = Label(p, "", QRect(12, 10, 320, 18));
  LblHisto->setObjectName(QStringLiteral("LblHisto"));
  TBHisto = Named(new QSlider(Qt::Horizontal, p), "TBHisto");
  // The slider holds half of the number shown: TBHistoChange doubles it, so 1 to 24 reads as 2 to
  // 48. The setting itself stores the undoubled value.
  TBHisto->setRange(1, 24);
  TBHisto->setGeometry(12, 32, 320, 26);
  {
    // The marks spread under the slider, the last one ending with it.
    static const char* const scale[] = {"512", "1024", "2048", "3072"};
    // Integer steps place the marks at x = 12, 98, 185 and 272. The last one is 60 wide and ends
    // at 332, exactly where the slider ends.
    for (int i = 0; i < 4; ++i) {
      auto* l = Label(p, scale[i], QRect(12 + i * (320 - 60) / 3, 62, 60, 18));
      l->setFrameShape(QFrame::Panel);
      l->setAlignment(Qt::AlignCenter);
    }
  }
  // The temporary string behind c_str() lives until the end of this statement, and Label has
  // copied it into a QString by then.
  LblMemoire = Label(p, MemoryLabelText(kMemoryLabel).c_str(), QRect(12, 84, 320, 18));
  LblMemoire->setObjectName(QStringLiteral("LblMemoire"));
  LblProchaine = Label(p, "Utilisé par la prochaine image ouverte", QRect(12, 110, 320, 18));
  LblProchaine->setStyleSheet(QStringLiteral("color: #800000"));

  // Palette d'outils et grille
  p = pages[pgOutils];
  RGPosOutils = Named(new QGroupBox(U(" Alignement de la palette d'outils "), p), "RGPosOutils");
  RGPosOutils->setGeometry(12, 8, 320, 80);
  {
    static const char* const items[] = {"Flottante", "Gauche", "Droite"};
    for (int i = 0; i < 3; ++i) {
      // Sharing the group box as parent makes the three buttons exclude one another. Their index
      // is the stored ToolsAlignment value, so the order is fixed.
      RBOutils[i] = new QRadioButton(U(items[i]), RGPosOutils);
      RBOutils[i]->setGeometry(12, 20 + i * 19, 200, 18);
    }
  }
  GBGrille = Named(new QGroupBox(U(" Grille "), p), "GBGrille");
  GBGrille->setGeometry(12, 96, 320, 120);
  Label(GBGrille, "Unité :", QRect(12, 22, 100, 18));
  LstUnitGrid = List(GBGrille, "LstUnitGrid", {"pixels", "cm", "pouces"}, QRect(120, 20, 120, 24));
  Label(GBGrille, "Couleur :", QRect(12, 54, 100, 18));
  ColorEditGrid = Named(new TColorEdit(GBGrille), "ColorEditGrid");
  ColorEditGrid->move(120, 52);
  LblTailleGrille = Label(GBGrille, "Taille :", QRect(12, 86, 100, 18));
  SETailleGrille = Named(new TSpinEdit2(GBGrille), "SETailleGrille");
  SETailleGrille->SetMinValue(1);
  SETailleGrille->SetMaxValue(300);
  SETailleGrille->setGeometry(120, 84, 70, 22);

  // Valeurs par défaut
  p = pages[pgDefaut];
  GBUnites = Named(new QGroupBox(U(" Unités "), p), "GBUnites");
  GBUnites->setGeometry(12, 8, 320, 86);
  Label(GBUnites, "Image :", QRect(12, 24, 100, 18));
  LstUnit = List(GBUnites, "LstUnit", {"pixels", "cm", "pouces"}, QRect(120, 22, 120, 24));
  Label(GBUnites, "Impression :", QRect(12, 54, 100, 18));
  // This list has no pixels, so its numbers are shifted against LstUnit: centimetres is 0 here but
  // 1 there. ImageUnit and PrintUnit cannot be compared or copied to each other directly.
  LstUnitPrn = List(GBUnites, "LstUnitPrn", {"cm", "pouces"}, QRect(120, 52, 120, 24));
  GBDialogues = Named(new QGroupBox(U(" Boites de dialogue "), p), "GBDialogues");
  GBDialogues->setGeometry(12, 104, 320, 80);
  CBMemDialogParams = Check(GBDialogues, "CBMemDialogParams", "Mémoriser les paramètres", 22);
  CBMemDialogParams->resize(GBDialogues->width() - 24, 20);  // inside its group, with its margin
  BResetDialog = Named(new QPushButton(U("Réinitialiser"), GBDialogues), "BResetDialog");
  BResetDialog->setGeometry(12, 46, 110, 25);

  // Barre de modules externes
  p = pages[pgPlugins];
  LblPlugins = Label(p, "Créer des boutons pour ces modules :", QRect(12, 8, 320, 18));
  LstPlgPerso = Named(new QListWidget(p), "LstPlgPerso");
  LstPlgPerso->setGeometry(12, 28, 320, 174);
  Label11 = Note(p, "Label11", 208);

  // 8BF
  p = pages[pg8bf];
  Edi8bfDir = Named(new QLineEdit(p), "Edi8bfDir");
  Edi8bfDir->setGeometry(12, 30, 290, 22);
  SB8bfDir = FolderButton(p, "SB8bfDir", QRect(306, 30, 24, 22));
  RB8bfRGB = Named(new QRadioButton(U("Couleurs RVB"), p), "RB8bfRGB");
  RB8bfRGB->setGeometry(12, 64, 300, 18);
  RB8bfRGBA = Named(new QRadioButton(U("RVBA (couche Alpha)"), p), "RB8bfRGBA");
  RB8bfRGBA->setGeometry(12, 86, 300, 18);

  // Compression JPEG
  p = pages[pgJpeg];
  // These two buttons exclude each other because they share the page as parent. The radio buttons
  // on other pages have other parents and are not affected.
  RBDialogJpeg = Named(new QRadioButton(U("Interroger l'utilisateur"), p), "RBDialogJpeg");
  RBDialogJpeg->setGeometry(12, 12, 300, 18);
  RBForcer = Named(new QRadioButton(U("Forcer une compression par défaut"), p), "RBForcer");
  RBForcer->setGeometry(12, 36, 300, 18);
  LblTaux = Named(Label(p, "", QRect(30, 64, 290, 18)), "LblTaux");
  TBCompress = Named(new QSlider(Qt::Horizontal, p), "TBCompress");
  // The lower end of 10 also limits what can be shown: a stored compression of 5 appears as 10,
  // and OK returns 10.
  TBCompress->setRange(10, 100);
  TBCompress->setPageStep(10);
  TBCompress->setGeometry(30, 86, 290, 26);

  // Démarrage
  p = pages[pgDemarrage];
  CBRunMulti = Check(p, "CBRunMulti", "Autoriser plusieurs instances", 6);
  CBAffichageAvance = Check(p, "CBAffichageAvance", "Désactiver l'affichage avancé", 28);
  CBAffichageFond = Check(p, "CBAffichageFond", "Désactiver la texture du fond", 50);
  CBmenuXP = Check(p, "CBmenuXP", "Désactiver les menus XP", 72);
  CBPlugins = Check(p, "CBPlugins", "Charger les modules externes au démarrage", 94);
  CBViderListe = Check(p, "CBViderListe", "Vider l'historique des derniers fichiers ouverts", 116);
  CBSplashScreen = Check(p, "CBSplashScreen", "Désactiver l'écran de démarrage", 138);
  CBAlphaBlend = Check(p, "CBAlphaBlend", "Boîtes de dialogue translucides", 160);
  Label13 = Note(p, "Label13", 190);

  // Divers
  p = pages[pgOther];
  CBLayerBounds = Check(p, "CBLayerBounds", "Afficher les limites du calque actif", 6);
  CBCursorBig = Check(p, "CBCursorBig", "Curseur taille réelle pour le dessin", 30);
  CBDessinAlpha = Check(p, "CBDessinAlpha", "Dessiner sur la transparence Alpha", 54);
  CBZoomMolette = Check(p, "CBZoomMolette", "Désactiver le zoom avec la molette de la souris", 78);
  CBAutoSelLayer = Check(p, "CBAutoSelLayer", "Sélection automatique de calque", 102);
  CBNumCalque = Check(p, "CBNumCalque", "Numérotation des calques", 126);
  CBExpandLayer = Check(p, "CBExpandLayer", "Etendre le calque pour le dessin", 150);

  // Vista & Windows 7: the colours of the program's look.
  p = pages[pgVista];
  {
    static const char* const labels[] = {"Fond :", "Couleur 1 :", "Couleur 2 :"};
    static const char* const names[] = {"VistaColorEdit1", "VistaColorEdit2", "VistaColorEdit3"};
    for (int i = 0; i < 3; ++i) {
      LblVista[i] = Label(p, labels[i], QRect(12, 12 + i * 28, 100, 18));
      VistaColorEdit[i] = Named(new TColorEdit(p), names[i]);
      VistaColorEdit[i]->move(120, 10 + i * 28);
    }
  }
  BtnVistaColors = Named(new QPushButton(U("Réinitialiser"), p), "BtnVistaColors");
  BtnVistaColors->setGeometry(230, 10, 100, 25);
  BtnSystemColors = Named(new QPushButton(U("Système"), p), "BtnSystemColors");
  BtnSystemColors->setGeometry(230, 40, 100, 25);
  CBOldOpenDialog = Check(p, "CBOldOpenDialog", "Utiliser les boîtes de dialogue XP", 104);
  CBOldSkin = Check(p, "CBOldSkin", "Utiliser le style d'affichage XP", 128);
  Label16 = Note(p, "Label16", 156);

  Label9 = Note(pages[pgDemarrage], "Label9", 210);
  Label9->hide();  // the text the other notes copy; Label13 shows it on this page

  BOk = Named(new QPushButton(U("Ok"), this), "BOk");
  BOk->setDefault(true);
  BOk->setGeometry(196, 286, 75, 25);
  BAnnuler = Named(new QPushButton(U("Annuler"), this), "BAnnuler");
  BAnnuler->setGeometry(279, 286, 75, 25);

  // The page list: the eleven entries, "8BF" (index 7) taken out at once,
  // and the look's colour page, which the newest look always offers.
  for (const char* n : kPageNames) CmbPrefs->addItem(U(n));
  CmbPrefs->addItem(U(kVistaPage));

  // The indexes for CmbPrefs count the full list of twelve entries, before the 8BF entry is
  // removed. Compression is therefore 8 here, although it ends up at 7.
  ApplyFormTexts({
      FormCaption(this, GetTrMnuPreferences),
      FormItem(CmbPrefs, 0, GetTrLblFolders),
      FormItem(CmbPrefs, 2, GetTrLblSaving),
      FormItem(CmbPrefs, 3, GetTrLblHistory),
      FormItem(CmbPrefs, 4, GetTrLblToolsGrid),
      FormItem(CmbPrefs, 5, GetTrLblDefaultValues),
      FormItem(CmbPrefs, 6, GetTrPlgBar),
      FormItem(CmbPrefs, 8, GetTrLblCompression),
      FormItem(CmbPrefs, 9, GetTrLblStartup),
      FormItem(CmbPrefs, 11, GetTrLblVistaW7),
      FormCaption(CBVerrouiller, GetTrLblLockDir),
      FormCaption(CBUnDossier, GetTrLblUniqueDir),
      FormCaption(CBRotExif, GetTrLblExifRotation),
      FormCaption(CB16M, GetTrLblForce16M),
      FormCaption(CBFormatDefaut, GetTrLblDefaultFormat),
      FormCaption(CBDateFichier, GetTrLblPreserveFileDate),
      FormCaption(CBExif, GetTrLblPreserveExif),
      FormCaption(LblProchaine, GetTrLblUsedByNextImage),
      FormCaption(RBOutils[0], GetTrLblFloating),
      FormCaption(RBOutils[1], GetTrLblLeft),
      FormCaption(RBOutils[2], GetTrLblRight),
      FormCaption(LstUnitGrid, GetTrLblUnit),
      FormItem(LstUnitGrid, 0, GetTrLblPixels),
      FormItem(LstUnitGrid, 1, GetTrLblCm),
      FormItem(LstUnitGrid, 2, GetTrLblInches),
      FormItem(LstUnit, 0, GetTrLblPixels),
      FormItem(LstUnit, 1, GetTrLblCm),
      FormItem(LstUnit, 2, GetTrLblInches),
      FormItem(LstUnitPrn, 0, GetTrLblCm),
      FormItem(LstUnitPrn, 1, GetTrLblInches),
      FormCaption(CBMemDialogParams, GetTrLblMemDlgParams),
      FormCaption(BResetDialog, GetTrBtnReset),
      FormCaption(RBDialogJpeg, GetTrLblAskToUser),
      FormCaption(RBForcer, GetTrLblForceCompression),
      FormCaption(CBRunMulti, GetTrLblRunMulti),
      FormCaption(CBAffichageAvance, GetTrLblDisableDisplay),
      FormCaption(CBAffichageFond, GetTrLblDisableBkgTexture),
      FormCaption(CBmenuXP, GetTrLblMenuXP),
      FormCaption(CBPlugins, GetTrLblLoadPlugins),
      FormCaption(CBViderListe, GetTrLblClearRecent),
      FormCaption(CBSplashScreen, GetTrLblSplashScreen),
      FormCaption(CBAlphaBlend, GetTrLblAlphaBlendForm),
      FormCaption(CBLayerBounds, GetTrLblLayerBounds),
      FormCaption(CBCursorBig, GetTrLblCursorBig),
      FormCaption(CBDessinAlpha, GetTrLblDrawAlpha),
      FormCaption(CBZoomMolette, GetTrLblDisableZoom),
      FormCaption(CBAutoSelLayer, GetTrLblAutoSelLayer),
      FormCaption(CBNumCalque, GetTrLblNumLayer),
      FormCaption(CBExpandLayer, GetTrLblAutoExpandLayer),
      FormCaption(CBOldOpenDialog, GetTrLblDialogXP),
      FormCaption(CBOldSkin, GetTrLblVistaSkin),
      FormCaption(BtnVistaColors, GetTrBtnReset),
      FormCaption(Label9, GetTrLblNeedRestart),
      FormCaption(Label11, GetTrLblNeedRestart),
      FormCaption(Label13, GetTrLblNeedRestart),
      FormCaption(Label16, GetTrLblNeedRestart),
      FormCaption(BOk, GetTrBtnOk),
      FormCaption(BAnnuler, GetTrBtnCancel),
  });
  // These captions need extra formatting, which is done only for a loaded translation. Otherwise
  // the French design texts set above already have their padding and colons.
  if (TranslationLoaded) {
    // Group captions padded, field labels ending in " :".
    SetFormText(FormCaption(RGPosOutils, FormatCaptionText(GetTrLblToolsAlign, 0)));
    SetFormText(FormCaption(GBGrille, FormatCaptionText(GetTrMnuGrid, 0)));
    SetFormText(FormCaption(GBUnites, FormatCaptionText(GetTrLblUnits, 0)));
    SetFormText(FormCaption(GBDialogues, FormatCaptionText(GetTrLblDialogBox, 0)));
    LblMemoire->setText(U(MemoryLabelText(GetTrLblRequiredMemory)));
    // The pages without an entry of the list above, the field labels and
    // the 8BF page's modes.
    const std::string opening = CaptionToPlainText(GetTrStaOpening), other = CaptionToPlainText(GetTrMnuOther);
    // The texts are kept in named strings because some are passed by address below and must live
    // until ApplyFormTexts has run.
    const std::string openFolder = FormatCaptionText(GetTrMnuExpOpeningDir, 2),
                      saveFolder = FormatCaptionText(GetTrMnuExpSavingDir, 2),
                      unit = FormatCaptionText(GetTrLblUnit, 2), colour = FormatCaptionText(GetTrLblColor, 2),
                      size = FormatCaptionText(GetTrLblSize, 2), image = FormatCaptionText(GetTrLblPicture, 2),
                      print = FormatCaptionText(GetTrBtnPrint, 2), background = FormatCaptionText(GetTrLblBkg, 2),
                      colour1 = FormatCaptionText(GetTrLblColor1, 2), colour2 = FormatCaptionText(GetTrLblColor2, 2),
                      buttons = FormatCaptionText(GetTrPlgButton, 2);
    // The field labels created without a member are found by their French design text. The strings
    // here must match those given to Label exactly, or the label stays untranslated.
    std::vector<TFormText> texts = FormTextsByDesign(
        this, {{"Unité :", &unit}, {"Couleur :", &colour}, {"Image :", &image}, {"Impression :", &print}});
    for (const TFormText& t :
         {FormItem(CmbPrefs, 1, opening), FormItem(CmbPrefs, 10, other), FormCaption(LblOuvrir, openFolder),
          FormCaption(LblEnregistrer, saveFolder), FormCaption(LblTailleGrille, size),
          FormCaption(LblVista[0], background), FormCaption(LblVista[1], colour1), FormCaption(LblVista[2], colour2),
          FormCaption(LblPlugins, buttons), FormCaption(RB8bfRGB, GetTrMnuModeRVB),
          FormCaption(RB8bfRGBA, GetTrMnuModeRGBA)})
      texts.push_back(t);
    ApplyFormTexts(texts);
  } else {
    // Without a translation the four notes still hold the built-in text, so each gets the
    // shortened form. Label9 is included although it is hidden, since BResetDialogClick takes its
    // text.
    const std::string note = RestartNoteText(kRestartNote);
    for (QLabel* l : {Label9, Label11, Label13, Label16}) l->setText(U(note));
  }
  // This must come after the texts are set, since it moves the later entries down by one. The page
  // itself stays in the stack, and its controls still carry the 8BF values from FormShow to
  // ReadValues, so OK keeps them.
  CmbPrefs->removeItem(7);

  // activated is sent only when the user picks an entry, not by setCurrentIndex. Code that moves
  // the list therefore has to call CmbPrefsChange itself, as the arrow buttons do.
  connect(CmbPrefs, &QComboBox::activated, this, [this] { CmbPrefsChange(); });
  connect(BtnPrev, &QToolButton::clicked, this, [this] { BtnPrevClick(); });
  connect(BtnNext, &QToolButton::clicked, this, [this] { BtnNextClick(); });
  connect(CBUnDossier, &QCheckBox::toggled, this, [this] { CBUnDossierClick(); });
  connect(TBHisto, &QSlider::valueChanged, this, [this] { TBHistoChange(); });
  connect(TBCompress, &QSlider::valueChanged, this, [this] { TBCompressChange(); });
  connect(RBDialogJpeg, &QRadioButton::toggled, this, [this] { RBClick(); });
  connect(RBForcer, &QRadioButton::toggled, this, [this] { RBClick(); });
  connect(CBFormatDefaut, &QCheckBox::toggled, this, [this] { CBFormatDefautClick(); });
  connect(LstUnitGrid, &QComboBox::currentIndexChanged, this, [this] { LstUnitGridChange(); });
  // currentIndexChanged is also sent for changes made by code. FormShow blocks both unit lists
  // while filling them and clears the flags at its end, so that the flags stand for changes made
  // by the user.
  connect(LstUnit, &QComboBox::currentIndexChanged, this, [this] { ImageUnitChanged = true; });
  connect(LstUnitPrn, &QComboBox::currentIndexChanged, this, [this] { PrintUnitChanged = true; });
  connect(CBMemDialogParams, &QCheckBox::toggled, this, [this] { CBMemDialogParamsClick(); });
  connect(CBOldSkin, &QCheckBox::toggled, this, [this] { CBOldSkinClick(); });
  connect(SBOuvrir, &QToolButton::clicked, this, [this] { SBOuvrirClick(); });
  connect(SBEnregistrer, &QToolButton::clicked, this, [this] { SBEnregistrerClick(); });
  connect(BResetDialog, &QPushButton::clicked, this, [this] { BResetDialogClick(); });
  connect(BtnVistaColors, &QPushButton::clicked, this, [this] { BtnVistaColorsClick(); });
  connect(BtnSystemColors, &QPushButton::clicked, this, [this] { BtnSystemColorsClick(); });
  // OK only ends the dialog with an accepted result. The choices stay in the controls until
  // ReadValues collects them for ApplyPrefValues and WritePrefValues.
  connect(BOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BAnnuler, &QPushButton::clicked, this, &QDialog::reject);

  // Brings the page in line with the first entry. The explicit call is needed because
  // setCurrentIndex does not send activated.
  CmbPrefs->setCurrentIndex(0);
  CmbPrefsChange();
}

// Gives the index in the stacked widget, not the one in the list. On the JPEG page this returns 8
// while the list stands at 7.
int TPrefForm::CurrentPage() const { return PageControl->currentIndex(); }

void TPrefForm::CmbPrefsChange() {
  const int i = CmbPrefs->currentIndex();
  // The list lacks the 8BF entry that the stack still has at 7. Entries 0 to 6 match their page,
  // and from 7 on the page is one higher: the last entry, 10, shows page 11.
  PageControl->setCurrentIndex(i + (i > 6 ? 1 : 0));
  // The constructor also comes through here, before the dialog is shown, and the focus is left
  // alone then.
  if (isVisible()) PageControl->setFocus();
}

void TPrefForm::BtnPrevClick() {
  const int n = CmbPrefs->count();
  // Adding n before subtracting keeps the left side of % from going negative. With eleven entries,
  // going back from 0 gives (0 + 11 - 1) % 11 = 10, the last page.
  CmbPrefs->setCurrentIndex((CmbPrefs->currentIndex() + n - 1) % n);
  CmbPrefsChange();
}

void TPrefForm::BtnNextClick() {
  const int n = CmbPrefs->count();
  // Wraps from the last entry to the first: with eleven entries, (10 + 1) % 11 = 0.
  CmbPrefs->setCurrentIndex((CmbPrefs->currentIndex() + 1) % n);
  CmbPrefsChange();
}

// The save folder's controls are only disabled, and their text stays. Unticking the box brings
// back what was typed there.
void TPrefForm::CBUnDossierClick() {
  const bool on = !CBUnDossier->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{LblEnregistrer, EdiDirEnregistrer, SBEnregistrer})
    w->setEnabled(on);
}

void TPrefForm::TBHistoChange() { LblHisto->setText(U(FormatText(GetTrFmtHistory, 2 * TBHisto->value()))); }

void TPrefForm::TBCompressChange() { LblTaux->setText(U(FormatText(GetTrFmtCompress, TBCompress->value()))); }

// Connected to both radio buttons, so one switch runs it twice. That does no harm, because it only
// derives the enabled state from RBForcer.
void TPrefForm::RBClick() {
  const bool forced = RBForcer->isChecked();
  LblTaux->setEnabled(forced);
  TBCompress->setEnabled(forced);
}

void TPrefForm::CBFormatDefautClick() { LstFormatDefaut->setEnabled(CBFormatDefaut->isChecked()); }

// The cell size applies only to a grid in pixels, which is entry 0. For the other units the field
// is disabled but keeps its number, and ReadValues still returns it.
void TPrefForm::LstUnitGridChange() {
  const bool pixels = LstUnitGrid->currentIndex() == 0;
  SETailleGrille->setEnabled(pixels);
  LblTailleGrille->setEnabled(pixels);
}

void TPrefForm::CBMemDialogParamsClick() { BResetDialog->setEnabled(CBMemDialogParams->isChecked()); }

// Shows the restart note only while the chosen look differs from the running one. With the new
// look running, an unticked box gives true != true and hides the note; ticking it gives false !=
// true and shows it.
void TPrefForm::CBOldSkinClick() { Label16->setVisible(!CBOldSkin->isChecked() != vistaSkinRunning_); }

// The title of the folder dialog is the field's own label, so it follows the translation. The same
// variable gives the starting folder and receives the chosen one; if the user cancels, the field
// and the lock stay as they were.
void TPrefForm::SBOuvrirClick() {
  std::string folder = EdiDirOuvrir->text().toStdString();
  if (!Ui().BrowseForFolder(LblOuvrir->text().toStdString(), folder, folder)) return;
  EdiDirOuvrir->setText(U(folder));
  // Choosing a folder with the button also ticks the lock. Typing a path into the field does not.
  CBVerrouiller->setChecked(true);
}

void TPrefForm::SBEnregistrerClick() {
  std::string folder = EdiDirEnregistrer->text().toStdString();
  if (!Ui().BrowseForFolder(LblEnregistrer->text().toStdString(), folder, folder)) return;
  EdiDirEnregistrer->setText(U(folder));
  CBVerrouiller->setChecked(true);
}

// Acts as soon as the user confirms, not on OK: cancelling the preferences afterwards does not
// bring the stored dialog parameters back.
void TPrefForm::BResetDialogClick() {
  // The restart note is taken from the hidden Label9, which holds the text in the language in use.
  const std::string msg = GetTrDlgBoxParams + "\r(" + Label9->text().toStdString() + ")";
  if (Ui().MessageBox(msg, MsgConfirmation, MsgBtnYes | MsgBtnNo) != mrYes) return;
  // The error_code overload keeps remove from throwing out of the click handler, for instance when
  // the file is in use. A file that does not exist is not an error for it.
  std::error_code ec;
  if (!DialogsIniFileName.empty()) std::filesystem::remove(DialogsIniFileName, ec);
}

// Changes only the editors. The running colours and the ini file stay as they are until the values
// are read back after OK, and the same holds for the system colours below.
void TPrefForm::BtnVistaColorsClick() {
  TColor c[3];
  DefaultVistaColors(c[0], c[1], c[2]);
  for (int i = 0; i < 3; ++i) VistaColorEdit[i]->SetColor(c[i]);
}

void TPrefForm::BtnSystemColorsClick() {
  TColor c[3];
  SystemVistaColors(c[0], c[1], c[2]);
  for (int i = 0; i < 3; ++i) VistaColorEdit[i]->SetColor(c[i]);
}

// Rebuilds the list on each showing, with the caption as visible text and the file name kept in
// the item's user data. All boxes start unticked, so CheckPluginButtons has to follow.
void TPrefForm::FillPluginList() {
  LstPlgPerso->clear();
  for (const auto& [caption, file] : Plugins) {
    auto* item = new QListWidgetItem(U(caption), LstPlgPerso);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    item->setData(Qt::UserRole, U(file));
  }
}

// Matches by file name, not by caption, because file names are what the settings store. Every box
// is set either way, so ticks from an earlier call do not remain.
void TPrefForm::CheckPluginButtons(const std::vector<std::string>& Buttons) {
  for (int i = 0; i < LstPlgPerso->count(); ++i) {
    QListWidgetItem* item = LstPlgPerso->item(i);
    const std::string file = item->data(Qt::UserRole).toString().toStdString();
    const bool listed = std::find(Buttons.begin(), Buttons.end(), file) != Buttons.end();
    item->setCheckState(listed ? Qt::Checked : Qt::Unchecked);
  }
}

void TPrefForm::FormShow(const TPrefValues& V) {
  // Set before anything else, because CBOldSkinClick compares against it and may already run while
  // the boxes below are being filled.
  vistaSkinRunning_ = V.VistaSkinRunning;
  {
    // The change handlers run once at the end, from the values set here.
    const QSignalBlocker b1(LstUnit), b2(LstUnitPrn);
    EdiDirOuvrir->setText(U(V.OpenFolder));
    // In single-folder mode both fields start with the open folder. If the user then unticks the
    // option, that folder is the starting point for the save folder.
    EdiDirEnregistrer->setText(U(V.UniqueDir ? V.OpenFolder : V.SaveFolder));
    CBVerrouiller->setChecked(V.LockDir);
    CBUnDossier->setChecked(V.UniqueDir);
    CBRotExif->setChecked(V.ExifRotation);
    CB16M->setChecked(V.Force16M);
    // Any negative compression means that the user is asked each time. The slider then starts at
    // 90, ready in case the user switches to a forced value.
    const bool ask = V.JpgCompression < 0;
    RBDialogJpeg->setChecked(ask);
    RBForcer->setChecked(!ask);
    TBCompress->setValue(ask ? 90 : V.JpgCompression);
    CBFormatDefaut->setChecked(V.DefaultFormat >= 0);
    // Keeps the index within the list. A value of -1 selects the first format while the box above
    // stays unticked, and a number past the end selects the last one.
    LstFormatDefaut->setCurrentIndex(std::max(0, std::min(V.DefaultFormat, LstFormatDefaut->count() - 1)));
    CBDateFichier->setChecked(V.PreserveFileDate);
    CBExif->setChecked(V.PreserveExif);
    TBHisto->setValue(V.History);
    // The clamp protects the array access: a value of 7 from the settings selects the third button
    // instead of reading past the end.
    RBOutils[std::clamp(V.ToolsAlignment, 0, 2)]->setChecked(true);
    LstUnitGrid->setCurrentIndex(std::clamp(V.GridUnit, 0, 2));
    ColorEditGrid->SetColor(V.ColorGrid);
    SETailleGrille->SetValue(V.GridCellSize);
    LstUnit->setCurrentIndex(std::clamp(V.ImageUnit, 0, 2));
    LstUnitPrn->setCurrentIndex(std::clamp(V.PrintUnit, 0, 1));
    CBMemDialogParams->setChecked(V.DialogParams);
    Edi8bfDir->setText(U(V.Dir8bf));
    RB8bfRGBA->setChecked(V.Mode8bfRGBA);
    RB8bfRGB->setChecked(!V.Mode8bfRGBA);
    // Without the 8BF module these controls are disabled, but they were filled above, so
    // ReadValues returns the stored folder and mode unchanged.
    for (QWidget* w : std::initializer_list<QWidget*>{Edi8bfDir, SB8bfDir, RB8bfRGB, RB8bfRGBA})
      w->setEnabled(Plugin8bfPresent);
    CBLayerBounds->setChecked(V.LayerBounds);
    CBCursorBig->setChecked(V.CursorEx);
    CBDessinAlpha->setChecked(V.AlphaDraw);
    CBZoomMolette->setChecked(V.DisableWheelZoom);
    CBAutoSelLayer->setChecked(V.AutoSelectLayer);
    CBNumCalque->setChecked(V.LayerNumber);
    CBExpandLayer->setChecked(V.AutoExpandLayer);
    CBViderListe->setChecked(V.ClearFileListe);
    // The colour page: the colours work only while the look is on.
    const TColor colours[3] = {V.VistaColor1, V.VistaColor2, V.VistaColor3};
    for (int i = 0; i < 3; ++i) {
      VistaColorEdit[i]->SetColor(colours[i]);
      VistaColorEdit[i]->setEnabled(V.VistaSkinRunning);
      LblVista[i]->setEnabled(V.VistaSkinRunning);
    }
    BtnVistaColors->setEnabled(V.VistaSkinRunning);
    BtnSystemColors->setEnabled(V.VistaSkinRunning);
    CBOldOpenDialog->setChecked(V.OldOpenDialog);
    CBOldSkin->setChecked(V.OldSkin);
    Label16->hide();
    // The start-up page.
    CBAffichageAvance->setEnabled(V.AdvancedDisplayEnabled);
    CBmenuXP->setEnabled(V.XPMenuEnabled);
    CBAlphaBlend->setEnabled(V.AlphaBlendEnabled);
    CBAffichageAvance->setChecked(V.DisableAdvancedDisplay);
    CBmenuXP->setChecked(V.DisableXPMenu);
    CBAffichageFond->setChecked(V.DisableBkgTexture);
    CBAlphaBlend->setChecked(V.AlphaBlendForm);
    CBPlugins->setChecked(V.LoadPlugins);
    CBRunMulti->setChecked(V.RunMulti);
    CBSplashScreen->setChecked(V.DisableSplashScreen);
  }
  // The list must be filled before the ticks are set, since CheckPluginButtons only visits items
  // that exist.
  FillPluginList();
  CheckPluginButtons(V.PluginButtons);
  // These handlers are called directly because Qt sends a change signal only when a value really
  // changes. A box that was already in the wanted state would otherwise leave its dependent
  // controls and labels out of date.
  CBFormatDefautClick();
  CBMemDialogParamsClick();
  LstUnitGridChange();
  CBUnDossierClick();
  TBCompressChange();
  RBClick();
  TBHistoChange();
  CBOldSkinClick();
  BOk->setFocus();
  // Cleared last, so that nothing done while filling the dialog counts as a change of unit by the
  // user.
  ImageUnitChanged = false;
  PrintUnitChanged = false;
}

// The counterpart of FormShow: it rebuilds the values from the controls alone and changes nothing.
// Calling it before FormShow would return the bare state of the controls, not the settings.
TPrefValues TPrefForm::ReadValues() const {
  TPrefValues v;
  v.OpenFolder = EdiDirOuvrir->text().toStdString();
  // Read even when a single folder is chosen and the field is disabled. ApplyPrefValues and
  // WritePrefValues then drop it in favour of an empty text.
  v.SaveFolder = EdiDirEnregistrer->text().toStdString();
  v.UniqueDir = CBUnDossier->isChecked();
  v.LockDir = CBVerrouiller->isChecked();
  v.ExifRotation = CBRotExif->isChecked();
  v.Force16M = CB16M->isChecked();
  for (int i = 0; i < 3; ++i)
    if (RBOutils[i]->isChecked()) v.ToolsAlignment = i;
  // -1 is the stored form of "ask the user" and fits the negative test in FormShow. The slider's
  // own position is lost in that case, and the next showing starts at 90 again.
  v.JpgCompression = RBForcer->isChecked() ? TBCompress->value() : -1;
  // -1 stands for no default format. FormShow treats every negative number as an unticked box.
  v.DefaultFormat = CBFormatDefaut->isChecked() ? LstFormatDefaut->currentIndex() : -1;
  v.PreserveFileDate = CBDateFichier->isChecked();
  v.ImageUnit = LstUnit->currentIndex();
  v.PrintUnit = LstUnitPrn->currentIndex();
  v.DialogParams = CBMemDialogParams->isChecked();
  v.GridCellSize = SETailleGrille->Value();
  v.ColorGrid = ColorEditGrid->Color();
  v.GridUnit = LstUnitGrid->currentIndex();
  v.History = TBHisto->value();
  v.LoadPlugins = CBPlugins->isChecked();
  // The buttons come out in list order, not in the order in which they were ticked, and that order
  // decides the numbers of the Plugin keys.
  for (int i = 0; i < LstPlgPerso->count(); ++i) {
    const QListWidgetItem* item = LstPlgPerso->item(i);
    if (item->checkState() == Qt::Checked) v.PluginButtons.push_back(item->data(Qt::UserRole).toString().toStdString());
  }
  // The Enabled flags travel through the enabled state of the check boxes: FormShow sets it from
  // the values and it is read back here. WritePrefValues relies on them to skip options that were
  // not available.
  v.AdvancedDisplayEnabled = CBAffichageAvance->isEnabled();
  v.DisableAdvancedDisplay = CBAffichageAvance->isChecked();
  v.DisableBkgTexture = CBAffichageFond->isChecked();
  v.XPMenuEnabled = CBmenuXP->isEnabled();
  v.DisableXPMenu = CBmenuXP->isChecked();
  v.AlphaBlendEnabled = CBAlphaBlend->isEnabled();
  v.AlphaBlendForm = CBAlphaBlend->isChecked();
  v.ClearFileListe = CBViderListe->isChecked();
  v.PreserveExif = CBExif->isChecked();
  v.RunMulti = CBRunMulti->isChecked();
  v.DisableSplashScreen = CBSplashScreen->isChecked();
  v.Dir8bf = Edi8bfDir->text().toStdString();
  v.Mode8bfRGBA = RB8bfRGBA->isChecked();
  v.LayerBounds = CBLayerBounds->isChecked();
  v.CursorEx = CBCursorBig->isChecked();
  v.AlphaDraw = CBDessinAlpha->isChecked();
  v.DisableWheelZoom = CBZoomMolette->isChecked();
  v.AutoSelectLayer = CBAutoSelLayer->isChecked();
  v.LayerNumber = CBNumCalque->isChecked();
  v.AutoExpandLayer = CBExpandLayer->isChecked();
  // This dialog always has the page, so its values are marked as valid for ApplyPrefValues and
  // WritePrefValues.
  v.VistaPage = true;
  v.OldOpenDialog = CBOldOpenDialog->isChecked();
  v.OldSkin = CBOldSkin->isChecked();
  // Comes from the value remembered in FormShow, not from a control. It tells WritePrefValues
  // whether the colours could be edited and should be stored.
  v.VistaSkinRunning = vistaSkinRunning_;
  v.VistaColor1 = VistaColorEdit[0]->Color();
  v.VistaColor2 = VistaColorEdit[1]->Color();
  v.VistaColor3 = VistaColorEdit[2]->Color();
  return v;
}
