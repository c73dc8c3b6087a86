// Every text table the project ships (langlib/texts/*.txt), checked key by
// key against the program's French texts: a library built from a table is
// copied onto menus and dialogs as it stands, so a lost placeholder, a
// doubled accelerator or an empty caption would reach the user unchanged.
// The last test opens the menus' dialogs with each table's texts and looks
// for captions wider than their controls.
#include <gtest/gtest.h>
#include <iconv.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "controls/DlgEx.h"
#include "platform/core/Placeholders.h"
#include "platform/core/Texts.h"
#include "document/tools/Outils.h"
#include "document/window/ImgForm.h"
#include "shell/MainForm.h"
#include "shell/MainTranslation.h"
#include "shell/ProgramFolder.h"

namespace {

// A table as the generator reads it: "Key=text", "\r" a line break, "\\" a
// backslash, "#" lines and blank lines skipped. Duplicates are kept so the
// test can report them.
std::vector<std::pair<std::string, std::string>> ReadTable(const std::filesystem::path& Path) {
  std::vector<std::pair<std::string, std::string>> rows;
  std::ifstream in(Path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      rows.emplace_back(line, "\x01no equals sign");
      continue;
    }
    std::string text;
    const std::string raw = line.substr(eq + 1);
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\\' && i + 1 < raw.size() && (raw[i + 1] == 'r' || raw[i + 1] == '\\')) {
        text += raw[i + 1] == 'r' ? '\r' : '\\';
        ++i;
      } else {
        text += raw[i];
      }
    }
    rows.emplace_back(line.substr(0, eq), text);
  }
  return rows;
}

// Converts between encodings; false when a character has no place in the target.
bool Convert(const std::string& From, const std::string& To, const std::string& Text, std::string& Out) {
  iconv_t cd = iconv_open(To.c_str(), From.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in = Text;
  Out.assign(in.size() * 4 + 4, '\0');
  char* src = in.data();
  size_t srcLeft = in.size();
  char* dst = Out.data();
  size_t dstLeft = Out.size();
  const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1) || srcLeft != 0) return false;
  Out.resize(Out.size() - dstLeft);
  return true;
}

// The accelerator letters of a caption, lower case: "&x" with x a letter
// ("&&" is a literal ampersand, "& " no accelerator).
std::string Accelerators(const std::string& Text) {
  std::string letters;
  for (size_t i = 0; i + 1 < Text.size(); ++i) {
    if (Text[i] != '&') continue;
    if (Text[i + 1] == '&') {
      ++i;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(Text[i + 1]);
    if (std::isalpha(c) || c >= 0x80 || c == '?') letters += static_cast<char>(std::tolower(c));
  }
  return letters;
}

size_t Count(const std::string& Text, char C) { return static_cast<size_t>(std::count(Text.begin(), Text.end(), C)); }

bool EndsWith(const std::string& Text, const std::string& Tail) {
  return Text.size() >= Tail.size() && Text.compare(Text.size() - Tail.size(), Tail.size(), Tail) == 0;
}

// What each language's library must say about itself, and the texts it gives
// exactly as they stand (taken as written, even where they leave out an
// accelerator the French has).
struct TLanguage {
  const char* Code;
  size_t Coverage;  // the library exports the first Coverage keys of the list
  std::map<std::string, std::string> Exact;
};

const std::vector<TLanguage>& Languages() {
  static const std::vector<TLanguage> languages = {
      // The English library: the texts the program itself gives in English
      // once any library is loaded, word for word.
      {"EN", 902,
       {{"GetTrLanguage", "English"}, {"GetTrCode", "EN"}, {"GetTrFmtAverage", "Average : %.2f"},
        {"GetTrFmtMediane", "Median : %d"}, {"GetTrLblDeltaX", "Offset X"}, {"GetTrLblDeltaY", "Offset Y"},
        {"GetTrHntDeformTool", "Deform tool"}, {"GetTrHntArtTool", "Artistic paintbrush tool"},
        {"GetTrHntNozzlesTool", "Nozzle tool"}, {"GetTrLblSymmetry2", "Symmetry"},
        {"GetTrMnuPerspectiveCorrection", "Perspective correction"},
        {"GetTrMnuHorizonCorrection", "Horizon correction"}, {"GetTrMnuCircularBlur", "Circular blur"},
        {"GetTrLblCursorBig", "True size cursor for drawing"},
        {"GetTrLblLayerBounds", "Show active layer bounds"},
        {"GetTrLblRawWB", "Automatic white balance for RAW images"},
        {"GetTrLblDrawAlpha", "Draw on Alpha transparency"}, {"GetTrMnuExpTxtDir", "Textures folder"},
        {"GetTrMnuUseTexture", "Use as texture"}, {"GetTrMnuMultiline", "Display thumbnails in multiline"},
        {"GetTrLblAutoSelLayer", "Auto select layer"}, {"GetTrLblNumLayer", "Display layer number"},
        {"GetTrMnuFolderPNG", "PNG data folder"}, {"GetTrMnuAnimateSel", "Animate selection"},
        {"GetTrMnuOrder", "Order"}, {"GetTrMnuSendToBack", "Send to back"},
        {"GetTrMnuBringToFront", "Bring to front"}, {"GetTrMnuUp", "Up"}, {"GetTrMnuDown", "Down"},
        {"GetTrCharSpacingX", "X Spacing"}, {"GetTrCharSpacingY", "Y Spacing"},
        {"GetTrLblVistaW7", "Vista & Windows 7"}, {"GetTrLblDialogXP", "Use old style dialog box"},
        {"GetTrLblApplyToAlpha", "Apply to Alpha channel"},
        {"GetTrLblAutoExpandLayer", "Expand layer for drawing"}, {"GetTrMnuShellExt", "Shell Extension"},
        {"GetTrLblVistaSkin", "Use old interface skin"}, {"GetTrMnuPath", "Vectorial path"},
        {"GetTrMnuSelToPath", "Convert selection to path"}, {"GetTrMnuPathAdd", "Add"},
        {"GetTrMnuPathMove", "Move all points"}, {"GetTrMnuPathClosed", "Close path"},
        {"GetTrMnuPathBezier", "Bezier mode"}, {"GetTrMnuPathSymetric", "Symetric control points"},
        {"GetTrMnuPathResetAll", "Reset all points"}, {"GetTrMnuPathAntialiasAll", "Antialias all points"},
        {"GetTrMnuPathToSel", "Convert path to selection"}, {"GetTrMnuPathClose", "Close"},
        {"GetTrLblDialogBox", "Dialog boxes"}, {"GetTrLblMemDlgParams", "Memorize parameters"},
        {"GetTrLblLayerOptions", "Use layer options"}}},
      {"IT", 902,
       {{"GetTrLanguage", "Italian/Italiano"}, {"GetTrDate", "1/11/2008"}, {"GetTrVersion", "1.10"},
        {"GetTrBtnOk", "Ok"}, {"GetTrBtnCancel", "Annulla"}, {"GetDlgYes", "Si"}, {"GetMnuPgUp", "PgSù"},
        {"GetTrFmtAverage", "Media : %.2f"},
        {"GetTrFmtExploreProperties",
         "Nome file : %s\rCartella : %s\rDimensioni : %s\r\rDimensione file : %s\rData : %s\r\rConteggio "
         "immagine : %d"}}},
      {"HU", 902,
       {{"GetTrLanguage", "Hungarian/Magyar"}, {"GetTrDate", "1/4/2010"}, {"GetTrVersion", "1.14"},
        {"GetTrBtnOk", "Ok"}, {"GetTrBtnCancel", "Mégsem"}, {"GetDlgYes", "&Igen"}, {"GetMnuPgUp", "PgUp"},
        {"GetTrFmtAverage", "Átlagos: %.2f"}}},
      {"NL", 869,
       {{"GetTrLanguage", "Dutch/Nederlands"}, {"GetTrDate", "05/09/2006"}, {"GetTrVersion", "1.7"},
        {"GetTrBtnOk", "Ok"}, {"GetTrBtnCancel", "Annuleren"}, {"GetDlgYes", "&Ja"}, {"GetMnuPgUp", "PgUp"},
        {"GetTrFmtAverage", "Gemiddelde : %.2f"}}},
      {"NO", 898,
       {{"GetTrLanguage", "Norsk/Norwegian"}, {"GetTrDate", "10/11/2010"}, {"GetTrVersion", "1.14"},
        {"GetTrBtnOk", "OK"}, {"GetTrBtnCancel", "Avbryt"}, {"GetDlgYes", "&Ja"}, {"GetMnuPgUp", "PgUp"},
        {"GetTrFmtAverage", "Gjennomsnitt: %.2f"}}},
      {"TR", 898,
       {{"GetTrLanguage", "Turkish/Türkçe"}, {"GetTrDate", "10/05/2008"}, {"GetTrVersion", "1.10"},
        {"GetTrBtnOk", "Tamam"}, {"GetTrBtnCancel", "İptal"}, {"GetDlgYes", "&Evet"}, {"GetMnuPgUp", "PgUp"},
        {"GetTrFmtAverage", "Ortalama : %.2f"}}},
  };
  return languages;
}

// The same for every shipped library.
const std::map<std::string, std::string>& CommonExact() {
  static const std::map<std::string, std::string> common = {
      {"GetCompatibility", "1.7"}, {"GetTrCharset", ""}, {"GetTrDefaultFont", ""},
      {"GetTrFmtFileDate", ""},    {"GetTrPrnUnit", "0"},
  };
  return common;
}

// The keys whose texts share one menu as the main window and the image
// browser build them (shell/), so their accelerators must differ. Items that
// take a key in the dialog-caption form lose its "&" and are left out.
struct TMenu {
  const char* Name;
  std::vector<std::string> Keys;
};

const std::vector<TMenu>& Menus() {
  static const std::vector<TMenu> menus = {
    {"menu bar", {"GetTrMnuFile", "GetTrMnuEdit", "GetTrMnuImage", "GetTrMnuLayer", "GetTrMnuSelection", "GetTrMnuAdjust", "GetTrMnuFilter", "GetTrMnuView", "GetTrMnuTools", "GetTrMnuWindow", "GetTrMnuHelp"}},
    {"File", {"GetTrMnuRevert", "GetTrMnuRecentFiles", "GetTrMnuSave", "GetTrMnuSaveIn", "GetTrMnuClose", "GetTrMnuCloseAll", "GetTrMnuTwain", "GetTrMnuImageProperties", "GetTrMnuImport", "GetTrMnuExport", "GetTrMnuExit"}},
    {"Edit", {"GetTrMnuRepeat", "GetTrMnuFade", "GetTrMnuUndo", "GetTrMnuRedo", "GetTrMnuCut", "GetTrMnuCopy", "GetTrMnuCopyMerged", "GetTrMnuPaste", "GetTrMnuClear", "GetTrMnuPasteImage", "GetTrMnuPastSpecial", "GetTrMnuPasteInto", "GetTrMnuWallpaperCenter", "GetTrLblAdjustSize", "GetTrMnuPasteMask", "GetTrLblMask", "GetTrMnuPasteAsAlpha", "GetTrMnuDefinePattern", "GetTrMnuFillPattern", "GetTrMnuPurge", "GetTrMnuPurgeHistory", "GetTrMnuPurgeClipboard", "GetTrMnuPurgePattern"}},
    {"Layer", {"GetTrMnuNew", "GetTrMnuDuplicate", "GetTrBtnDel", "GetTrMnuTransform", "GetTrMnuSymVert", "GetTrMnuSymHorz", "GetTrMnuRotate90cw", "GetTrMnuRotate90ccw", "GetTrMnuRotate180", "GetTrMnuRedimLayer", "GetTrMnuDistort", "GetTrLblModeTransparent", "GetTrMnuBorderEffect", "GetTrMnuAntialias", "GetTrMnuBlur", "GetTrMnuTorn", "GetTrMnuGradientTransp", "GetTrMnuGradientRadial1", "GetTrMnuGradientRadial2", "GetTrMnuEditAlpha", "GetTrMnuLayerDelTransp", "GetTrMnuTextToLayer", "GetTrMnuMergeShadow", "GetTrMnuMergePrevious", "GetTrMnuMergeAll", "GetTrMnuMergeAllVisible", "GetTrMnuLayerCenter", "GetTrMnuSelCenterImg", "GetTrMnuSelCenterHorz", "GetTrMnuSelCenterVert", "GetTrMnuCropTransp", "GetTrMnuCropLayer", "GetTrMnuInsertBkg", "GetTrMnuAutoTransparency", "GetTrMnuLayerHideAll", "GetTrMnuLayerShowAll", "GetTrMnuOrder", "GetTrMnuBringToFront", "GetTrMnuUp", "GetTrMnuDown", "GetTrMnuSendToBack"}},
    {"Selection", {"GetTrMnuSelShow", "GetTrMnuSelAll", "GetTrMnuSelLayer", "GetTrMnuSelRatio", "GetTrMnuSelRatio1", "GetTrMnuSelRatio2", "GetTrMnuSelRatio3", "GetTrMnuSelRatio4", "GetTrMnuSelRatio5", "GetTrMnuSelCenter", "GetTrMnuSelCenterImg", "GetTrMnuSelCenterHorz", "GetTrMnuSelCenterVert", "GetTrMnuTransform", "GetTrMnuSymVert", "GetTrMnuSymHorz", "GetTrMnuRotate90cw", "GetTrMnuRotate90ccw", "GetTrMnuRotate180", "GetTrMnuSelShape", "GetTrMnuSelRect", "GetTrMnuSelEllipse", "GetTrMnuSelRoundRect", "GetTrMnuSelRhombus", "GetTrMnuSelTriangle1", "GetTrMnuSelTriangle3", "GetTrMnuSelTriangle2", "GetTrMnuSelTriangle4", "GetTrMnuSelPolygon", "GetTrMnuSelInvert", "GetTrMnuSelBounds", "GetTrMnuSelCopy", "GetTrMnuSelPaste", "GetTrLblAntialiasing", "GetTrLblNone", "GetTrLblAntialias", "GetTrMnuProgressiveContour", "GetTrMnuAnimateSel", "GetTrLblLow", "GetTrLblMedium", "GetTrLblHigh"}},
    {"Image", {"GetTrMnuDuplicate", "GetTrMnuMode", "GetTrMnuModeRVB", "GetTrMnuModeRGBA", "GetTrMnuTransform", "GetTrMnuSymVert", "GetTrLblLayerBkg", "GetTrLblAllLayers", "GetTrMnuSymHorz", "GetTrMnuRotate90cw", "GetTrMnuRotate90ccw", "GetTrMnuRotate180", "GetTrMnuCrop", "GetTrMnuAutoCrop", "GetTrMnuAutoTransparency", "GetTrMnuOutsideSelTransp", "GetTrMnuInsideSelTransp", "GetTrMnuImagePlugin"}},
    {"Adjust", {"GetTrMnuMoreShadows", "GetTrMnuMoreHighlights", "GetTrMnuDithering", "GetTrMnuNegative", "GetTrMnuAutoLevels", "GetTrMnuAutoCtr"}},
    {"Filter", {"GetTrMnuSoften", "GetTrMnuBlur", "GetTrMnuAntialias", "GetTrMnuNoise", "GetTrMnuEdgePreservBlur", "GetTrMnuSharpen", "GetTrMnuSharpenEdges", "GetTrMnuRelief", "GetTrMnuSoftenedRelief", "GetTrMnuReliefMore", "GetTrMnuAged", "GetTrMnuAncientBW", "GetTrMnuSepia", "GetTrMnuOldPhoto", "GetTrMnuFlatten", "GetTrMnuNotePaper", "GetTrMnuPhotocopoy", "GetTrMnuPlaster", "GetTrMnuEdges", "GetTrMnuColoredEdges", "GetTrMnuMonoEdges", "GetTrMnuWhiteChalk", "GetTrMnuTexture", "GetTrMnuTxtFissured", "GetTrMnuTxtFineMesh", "GetTrMnuTxtLargeMesh", "GetTrMnuTxtGrainedPaper", "GetTrMnuTxtOldCanvas", "GetTrMnuTxtSandstone", "GetTrMnuTxtGrid", "GetTrMnuTxtZigzag", "GetTrMnuTxt1Pixel2", "GetTrMnuTxtZebraSkin", "GetTrMnuFrame", "GetTrMnuVisualEffect", "GetTrMnuFog", "GetTrMnuFogWhite", "GetTrMnuFogBlack", "GetTrMnuArtisticBlur", "GetTrMnuFragment", "GetTrMnuArtistic", "GetTrMnuInkOutlines", "GetTrMnuColor", "GetTrMnuRevive", "GetTrMnuTarnish", "GetTrMnuGrayscale", "GetTrMnuColorize", "GetTrMnuBlue", "GetTrMnuGreen", "GetTrMnuClRed", "GetTrMnuClPurple", "GetTrMnuYellow", "GetTrMnuNightEffect", "GetTrMnuSunsetEffect", "GetTrMnuDeform", "GetTrMnuReflect", "GetTrMnuGlass", "GetTrMnuSelEllipse", "GetTrMnuStylize", "GetTrMnuDiffuse", "GetTrMnuScanlines", "GetTrMnuScanlines1", "GetTrMnuScanlines2", "GetTrMnuOther", "GetTrMnuImagePlugin", "GetTrMnuFilter"}},
    {"Tools", {"GetTrMnuExplorer", "GetTrMnuWallpaper", "GetTrMnuWallpaperCenter", "GetTrMnuWallpaperTile", "GetTrMnuWallpaperFit", "GetTrMnuImageManager", "GetTrMnuDelete", "GetTrMnuNavigate", "GetTrMnuFirstImage", "GetTrMnuPreviousImage", "GetTrMnuNextImage", "GetTrMnuLastImage", "GetTrMnuShellOpen", "GetTrMnuToolsPlugin", "GetTrMnuShellExt", "GetTrMnuPath", "GetTrMnuNew", "GetTrMnuSelToPath"}},
    {"View", {"GetTrMnuFiltersBar", "GetTrPlgBar", "GetTrMnuToolsPalette", "GetTrMnuMaximizeWindow", "GetTrMnuBoundsShadow", "GetTrMnuGrid", "GetTrMnuSnapGrid", "GetTrMnuZoomIn", "GetTrMnuZoomOut", "GetTrMnuOriginalSize", "GetTrMnuAutoZoom", "GetTrMnuFullScreen", "GetTrLblDiaporama", "GetTrLblLayerThumb0", "GetTrLblLayerThumb1", "GetTrLblLayerThumb2", "GetTrLblLayerThumb3", "GetTrMnuText", "GetTrLblAntialias"}},
    {"Window", {"GetTrMnuArrangeAll", "GetTrMnuTileHorz", "GetTrMnuTileVert", "GetTrMnuIconizeAll", "GetTrMnuRestoreAll"}},
    {"Help", {"GetTrMnuInformations", "GetTrMnuWeb", "GetTrMnuAboutPlugins", "GetTrMnuAboutBrindlewick", "GetTrMnuForum"}},
    {"popup Form", {"GetTrMnuPasteImage", "GetTrMnuCloseAll", "GetTrMnuArrangeAll"}},
    {"popup Img", {"GetTrMnuSave", "GetTrMnuClose", "GetTrMnuCopy", "GetTrMnuCopyMerged", "GetTrMnuPaste", "GetTrMnuSelAll", "GetTrMnuSelShape2"}},
    {"popup Sel", {"GetTrMnuSelInvert2", "GetTrMnuCrop", "GetTrMnuCut", "GetTrMnuCopy", "GetTrMnuCopyMerged", "GetTrMnuPasteInto", "GetTrMnuWallpaperCenter", "GetTrLblAdjustSize", "GetTrMnuClear", "GetTrMnuSelShape", "GetTrMnuTransform", "GetTrMnuSelHide", "GetTrLblAntialiasing", "GetTrLblNone", "GetTrLblAntialias", "GetTrMnuProgressiveContour", "GetTrMnuDuplicate", "GetTrLblAspectRation"}},
    {"popup Distorsion", {"GetTrMnuValidate", "GetTrBtnCancel", "GetTrLblAspectRation"}},
    {"popup Calque", {"GetTrLblVisible", "GetTrLblLocked", "GetTrMnuDuplicate", "GetTrBtnDel", "GetTrMnuRedimLayer", "GetTrMnuDistort", "GetTrMnuMergeShadow", "GetTrMnuMergePrevious", "GetTrMnuTextToLayer", "GetTrMnuEditAlpha", "GetTrMnuOrder"}},
    {"popup Path", {"GetTrMnuPathAdd", "GetTrBtnDel", "GetTrMnuEdit", "GetTrBtnReset", "GetTrMnuPathMove", "GetTrMnuPathClosed", "GetTrMnuPathBezier", "GetTrMnuPathSymetric", "GetTrMnuPathResetAll", "GetTrMnuPathAntialiasAll", "GetTrMnuPathToSel", "GetTrMnuNew", "GetTrMnuPathClose", "GetTrMnuTransform", "GetTrMnuSymVert", "GetTrMnuSymHorz", "GetTrMnuRotate90cw", "GetTrMnuRotate90ccw", "GetTrMnuRotate180", "GetTrMnuGrid", "GetTrMnuSnapGrid"}},
    {"image browser bar", {"GetTrMnuExplore"}},
    {"image browser", {"GetTrMnuExpCurrentDir", "GetTrMnuExpOpeningDir", "GetTrMnuExpSavingDir", "GetTrMnuExpSelDir", "GetTrMnuExpMaskDir", "GetTrMnuExpPatternDir", "GetTrMnuExpTxtDir", "GetTrMnuImage", "GetTrMnuDelete", "GetTrMnuAction", "GetTrMnuShellOpen", "GetTrMnuBrindlewickOpen", "GetTrMnuDefinePattern", "GetTrMnuOpenAsLayer", "GetTrMnuLoadSelShape", "GetTrMnuRefresh", "GetTrMnuImageProperties", "GetTrMnuSort", "GetTrMnuSubFolders", "GetTrMnuClearThumbs", "GetTrMnuMultiline"}},
    {"message box", {"GetDlgYes", "GetDlgNo", "GetDlgOk", "GetDlgCancel"}},
  };
  return menus;
}

// The code page a library's texts are in, as the loader picks it.
std::string CodePage(const std::map<std::string, std::string>& Texts) {
  const auto charset = Texts.find("GetTrCharset");
  if (charset != Texts.end() && !charset->second.empty()) return charset->second;
  const auto code = Texts.find("GetTrCode");
  const std::string c = code == Texts.end() ? "" : code->second;
  return c == "HU" ? "CP1250" : c == "TR" ? "CP1254" : "CP1252";
}

std::string RunCommand(const std::string& Command, int& Status) {
  std::string out;
  FILE* pipe = popen(Command.c_str(), "r");
  if (!pipe) {
    Status = -1;
    return out;
  }
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  Status = pclose(pipe);
  return out;
}

TEST(ShippedTables, EveryTextKeepsWhatTheProgramNeedsOfTheFrench) {
  std::vector<std::filesystem::path> tables;
  for (const auto& entry : std::filesystem::directory_iterator(BRW_SHIPPED_TABLES_DIR))
    if (entry.path().extension() == ".txt") tables.push_back(entry.path());
  std::sort(tables.begin(), tables.end());
  ASSERT_FALSE(tables.empty()) << "no table in " << BRW_SHIPPED_TABLES_DIR;

  std::vector<const TTextKeyInfo*> exported;
  for (const TTextKeyInfo& info : TextKeyTable())
    if (info.Exported()) exported.push_back(&info);
  // Texts a library may leave empty: the program then keeps its own value or
  // derives it.
  const std::set<std::string> mayBeEmpty = {"GetTrCharset", "GetTrDefaultFont", "GetTrFmtFileDate"};

  for (const std::filesystem::path& path : tables) {
    SCOPED_TRACE(path.filename().string());
    std::map<std::string, std::string> texts;
    for (const auto& [key, text] : ReadTable(path)) {
      const TTextKeyInfo* info = FindTextKey(key);
      EXPECT_TRUE(info && info->Exported()) << key << " is no key a library exports";
      EXPECT_TRUE(texts.emplace(key, text).second) << key << " given twice";
    }
    std::string code = texts.count("GetTrCode") ? texts["GetTrCode"] : "";
    std::string stem = path.stem().string();
    std::transform(stem.begin(), stem.end(), stem.begin(), [](unsigned char c) { return std::toupper(c); });
    EXPECT_EQ(code, stem) << "the table's language code and its file name differ";

    const auto language = std::find_if(Languages().begin(), Languages().end(),
                                       [&](const TLanguage& l) { return code == l.Code; });
    const size_t coverage = language == Languages().end() ? exported.size() : language->Coverage;
    std::map<std::string, std::string> exact = CommonExact();
    if (language != Languages().end()) exact.insert(language->Exact.begin(), language->Exact.end());
    const std::string codePage = CodePage(texts);

    for (size_t n = 0; n < exported.size(); ++n) {
      const TTextKeyInfo& info = *exported[n];
      const auto found = texts.find(info.Name);
      if (found == texts.end()) {
        EXPECT_GE(n, coverage) << info.Name << " is missing from the table";
        continue;
      }
      const std::string& text = found->second;
      const std::string french = info.BuiltIn;
      const auto wanted = exact.find(info.Name);
      if (wanted != exact.end()) {
        EXPECT_EQ(text, wanted->second) << info.Name;
        continue;
      }
      EXPECT_EQ(FormatPlaceholders(text), info.Signature) << info.Name << ": \"" << text << "\"";
      EXPECT_EQ(FormatPlaceholders(text), FormatPlaceholders(french)) << info.Name;
      EXPECT_TRUE(!text.empty() || mayBeEmpty.count(info.Name)) << info.Name << " is empty";
      if (!french.empty()) {
        EXPECT_EQ(Count(text, '\r'), Count(french, '\r')) << info.Name << ": line breaks";
        EXPECT_EQ(EndsWith(text, "..."), EndsWith(french, "...")) << info.Name << ": \"...\"";
        EXPECT_EQ(Accelerators(text).size(), Accelerators(french).size()) << info.Name << ": accelerators";
      }
      EXPECT_LE(Accelerators(text).size(), 1u) << info.Name << ": more than one accelerator";
      EXPECT_EQ(text.find('\n'), std::string::npos) << info.Name << ": a raw line feed";
      std::string bytes, back;
      if (!Convert("UTF-8", codePage, text, bytes) || !Convert(codePage, "UTF-8", bytes, back)) {
        ADD_FAILURE() << info.Name << ": not in " << codePage;
        continue;
      }
      EXPECT_EQ(back, text) << info.Name << ": changed by the round trip through " << codePage;
      EXPECT_LE(bytes.size(), 1000u) << info.Name;
    }

    for (const TMenu& menu : Menus()) {
      std::map<char, std::string> taken;
      for (const std::string& key : menu.Keys) {
        const auto found = texts.find(key);
        if (found == texts.end()) continue;
        for (char letter : Accelerators(found->second)) {
          const auto [it, fresh] = taken.emplace(letter, key);
          EXPECT_TRUE(fresh) << menu.Name << ": " << key << " and " << it->second << " share the accelerator "
                             << letter;
        }
      }
    }

    // The generator builds a shipping library only from a complete table.
    const std::filesystem::path out = std::filesystem::path(BRW_TEST_OUTPUT_DIR) / ("shipped-" + stem);
    int status = 0;
    const std::string msg =
        RunCommand("'" + std::string(BRW_LANGGEN) + "' --table '" + path.string() + "' --codepage " + codePage +
                       " --coverage " + std::to_string(coverage) + " --c '" + out.string() + ".c' --map '" +
                       out.string() + ".map' 2>&1",
                   status);
    EXPECT_EQ(status, 0) << msg;
  }
}

// Every shipped table, read as texts by key.
std::vector<std::pair<std::string, std::map<std::string, std::string>>> ShippedTexts() {
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::directory_iterator(BRW_SHIPPED_TABLES_DIR))
    if (entry.path().extension() == ".txt") paths.push_back(entry.path());
  std::sort(paths.begin(), paths.end());
  std::vector<std::pair<std::string, std::map<std::string, std::string>>> tables;
  for (const std::filesystem::path& path : paths) {
    std::map<std::string, std::string> texts;
    for (const auto& [key, text] : ReadTable(path)) texts.emplace(key, text);
    tables.emplace_back(path.filename().string(), std::move(texts));
  }
  return tables;
}

std::string Lower(std::string Text) {
  std::transform(Text.begin(), Text.end(), Text.begin(), [](unsigned char c) { return std::tolower(c); });
  return Text;
}

std::string Trim(const std::string& Text) {
  const size_t first = Text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return Text.substr(first, Text.find_last_not_of(' ') - first + 1);
}

// The French menus give these items an accelerator in their own captions, and
// the translation routine copies the library's text onto them as it stands: a
// text without "&" would leave the item unreachable from the keyboard.
TEST(ShippedTables, ItemsWithAFrenchAcceleratorKeepOne) {
  const std::vector<std::pair<const char*, const char*>> items = {
      {"GetTrMnuFile", "&Fichier"},       {"GetTrMnuEdit", "&Edition"},   {"GetTrMnuImage", "&Image"},
      {"GetTrMnuLayer", "&Calque"},       {"GetTrMnuSelection", "&Sélection"}, {"GetTrMnuAdjust", "&Réglage"},
      {"GetTrMnuFilter", "F&iltre"},      {"GetTrMnuView", "&Affichage"}, {"GetTrMnuTools", "&Outils"},
      {"GetTrMnuWindow", "Fe&nêtre"},     {"GetTrMnuHelp", "&?"},         {"GetTrMnuSave", "&Enregistrer"},
      {"GetTrMnuSaveIn", "Enregistrer &dans"}, {"GetTrMnuExit", "&Quitter"},
  };
  for (const auto& [table, texts] : ShippedTexts()) {
    SCOPED_TRACE(table);
    for (const auto& [key, french] : items) {
      const auto found = texts.find(key);
      if (found == texts.end()) continue;  // outside the table's coverage; the other test says so
      EXPECT_EQ(Accelerators(found->second).size(), 1u) << key << " (\"" << french << "\"): \"" << found->second << "\"";
    }
  }
}

// Once a library is loaded the program builds a few texts out of others: the
// hue and saturation labels from the part of their formats before ":", the
// quick-adjust hints from the halves of the brightness/contrast and
// hue/saturation captions, the web palette item by rewriting "Windows" and
// "256" in the Windows palette item, the date macro of the caption stamp from
// the first word of the sixth line of the file properties, and the EXIF item
// by rewriting "exif". A table without what these look for gives empty or
// odd labels.
TEST(ShippedTables, TextsTheProgramDerivesOthersFromHoldWhatItLooksFor) {
  for (const auto& [table, texts] : ShippedTexts()) {
    SCOPED_TRACE(table);
    const auto text = [&](const char* Key) {
      const auto found = texts.find(Key);
      return found == texts.end() ? std::string() : found->second;
    };
    for (const char* key : {"GetTrFmtHue", "GetTrFmtSaturation"}) {
      const std::string t = text(key);
      const size_t colon = t.find(':');
      EXPECT_TRUE(colon != std::string::npos && !Trim(t.substr(0, colon)).empty())
          << key << ": no label before \":\" in \"" << t << "\"";
    }
    for (const char* key : {"GetTrMnuBC", "GetTrMnuHS"}) {
      const std::string t = text(key);
      const size_t slash = t.find('/');
      EXPECT_TRUE(slash != std::string::npos && !Trim(t.substr(0, slash)).empty() &&
                  !Trim(t.substr(slash + 1)).empty())
          << key << ": not two names joined by \"/\": \"" << t << "\"";
    }
    const std::string windows = Lower(text("GetTrLblWindows256"));
    EXPECT_TRUE(windows.find("windows") != std::string::npos && windows.find("256") != std::string::npos)
        << "GetTrLblWindows256: \"" << text("GetTrLblWindows256") << "\"";
    EXPECT_NE(Lower(text("GetTrLblPreserveExif")).find("exif"), std::string::npos)
        << "GetTrLblPreserveExif: \"" << text("GetTrLblPreserveExif") << "\"";

    std::vector<std::string> lines(1);
    for (char c : text("GetTrFmtExploreProperties")) {
      if (c == '\r')
        lines.emplace_back();
      else
        lines.back() += c;
    }
    ASSERT_GE(lines.size(), 6u) << "GetTrFmtExploreProperties has no sixth line";
    const std::string date = lines[5].substr(0, lines[5].find(' '));
    EXPECT_FALSE(date.empty() || date.find(':') != std::string::npos || date.find('%') != std::string::npos)
        << "the date label taken from GetTrFmtExploreProperties would read \"" << date << "\"";
  }
}

// A caption wider than its control: the user sees it cut off.
struct TClipped {
  std::string Text;
  int Need;
  int Have;
};

// The cut captions of a window as it shows now, by menu item and control.
void FindClippedOnShow(QWidget* Top, const std::string& Item, std::map<std::string, TClipped>& Out) {
  int index = 0;
  for (QWidget* w : Top->findChildren<QWidget*>()) {
    ++index;
    if (!w->isVisibleTo(Top)) continue;
    const QFontMetrics fm(w->font());
    QString text;
    int need = 0, have = w->width();
    if (auto* label = qobject_cast<QLabel*>(w)) {
      if (label->wordWrap() || label->textFormat() == Qt::RichText) continue;
      text = label->text();
      have = label->contentsRect().width();
      // A label with a buddy shows its mnemonic underlined, not as "&".
      const QString shown = label->buddy() ? QString(text).replace(QRegularExpression(QStringLiteral("&(.)")), QStringLiteral("\\1")) : text;
      for (const QString& line : shown.split(QRegularExpression(QStringLiteral("[\r\n]"))))
        need = std::max(need, fm.horizontalAdvance(line) - 1);
    } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
      text = static_cast<QAbstractButton*>(w)->text();
      need = w->sizeHint().width() - 4;  // the hint keeps a margin past the text
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
      text = button->text();
      need = fm.horizontalAdvance(QString(text).remove(QLatin1Char('&'))) + 4;
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
      text = group->title();
      need = fm.horizontalAdvance(text) + 8;
    } else {
      continue;
    }
    if (text.isEmpty() || need <= have) continue;
    const std::string control = w->objectName().isEmpty()
                                    ? std::string(w->metaObject()->className()) + " #" + std::to_string(index)
                                    : w->objectName().toStdString();
    Out.emplace(Item + " > " + control, TClipped{text.toStdString(), need, have});
  }
}

// Calls Visit on the window as it shows now and once more for every page of
// its page controls (tab pages too).
void ForEveryPage(QWidget* Top, const std::function<void()>& Visit) {
  Visit();
  for (QStackedWidget* pages : Top->findChildren<QStackedWidget*>()) {
    const int shown = pages->currentIndex();
    for (int i = 0; i < pages->count(); ++i) {
      pages->setCurrentIndex(i);
      Visit();
    }
    pages->setCurrentIndex(shown);
  }
}

void FindClipped(QWidget* Top, const std::string& Item, std::map<std::string, TClipped>& Out) {
  ForEveryPage(Top, [&] { FindClippedOnShow(Top, Item, Out); });
}

// Opens every dialog the main window's menus lead to ("..." items enabled
// with a picture open and wholly selected) with the texts in place now, and
// calls Visit on each while it shows, then on the tool palette.
using TVisit = std::function<void(QWidget* Top, const std::string& Item)>;
void OpenEveryMenuDialog(const TVisit& Visit) {
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  QImage picture(200, 150, QImage::Format_RGB32);
  picture.fill(Qt::white);
  const std::string file = program.path + "white.png";
  if (!picture.save(QString::fromStdString(file), "PNG") || !form.OpenFile(file, true, false)) {
    ADD_FAILURE() << "cannot open a picture";
    return;
  }
  form.show();
  form.ShowToolPalette();
  if (auto* all = form.findChild<QAction*>(QStringLiteral("MenuSelTout"))) all->trigger();

  std::string item;
  QTimer closer;  // modal dialogs run their own loop: read and close them from inside it
  closer.setInterval(20);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    for (int n = 0; n < 5; ++n) {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal) break;
      Visit(modal, item);
      if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->done(0);
      else
        modal->close();
    }
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  });
  closer.start();

  std::vector<std::pair<QMenu*, QAction*>> items;
  for (QMenu* menu : form.findChildren<QMenu*>())
    for (QAction* action : menu->actions())
      if (!action->menu() && action->text().endsWith(QStringLiteral("..."))) items.emplace_back(menu, action);
  for (auto [menu, action] : items) {
    if (DocumentList().empty()) break;
    emit menu->aboutToShow();
    if (!action->isEnabled()) continue;
    item = (action->objectName().isEmpty() ? action->text() : action->objectName()).toStdString();
    action->trigger();
    QApplication::processEvents();
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->isVisible() && qobject_cast<QDialog*>(top)) {
        Visit(top, item);
        top->close();
      }
    QApplication::processEvents();
  }
  closer.stop();
  if (OutilsForm) Visit(OutilsForm, "tool palette");  // each tool's page of options
}  // the window closes its documents as it goes

// Puts a table's texts in place of the program's, as a library loaded at
// start-up would.
void LoadTableTexts(const std::map<std::string, std::string>& Texts) {
  ResetTextsForTesting();
  for (const auto& [key, text] : Texts) {
    const TTextKeyInfo* info = FindTextKey(key);
    if (info && info->Variable && info->Use == TTextUse::Text) *info->Variable = text;
  }
  TranslationLoaded = true;
}

// One application for the whole run: the sweeps of every table share it.
void EnsureApplication() {
  static int argc = 1;
  static char name[] = "test_localisation";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);  // lives until the process ends
}

// The pages the user can turn to: a tab widget's, or a stack beside a list
// naming its pages (the preferences' combo box, which leaves out a page the
// desktop does not offer). A dialog that shows one page of its stack for the
// task at hand sizes the stack for that page alone.
void ForEveryPageShown(QWidget* Top, const std::function<void()>& Visit) {
  Visit();
  for (QStackedWidget* pages : Top->findChildren<QStackedWidget*>()) {
    bool turned = qobject_cast<QTabWidget*>(pages->parentWidget()) != nullptr;
    for (QComboBox* list : pages->parentWidget()->findChildren<QComboBox*>(Qt::FindDirectChildrenOnly))
      turned = turned || (list->count() > 1 && list->count() <= pages->count() && list->count() + 1 >= pages->count());
    if (!turned) continue;
    const int shown = pages->currentIndex();
    for (int i = 0; i < pages->count(); ++i) {
      pages->setCurrentIndex(i);
      Visit();
    }
    pages->setCurrentIndex(shown);
  }
}

// Whether W is one of the dialog's own controls, placed by the dialog in a
// window, a page, a group or a panel (not a part of a compound control,
// which places its parts itself).
bool PlacedByTheDialog(QWidget* W, QWidget* Top) {
  QWidget* p = W->parentWidget();
  if (!p || W->isWindow() || W->objectName().startsWith(QLatin1String("qt_"))) return false;
  const QMetaObject* kind = p->metaObject();
  return p == Top || qobject_cast<QGroupBox*>(p) || kind == &QWidget::staticMetaObject ||
         kind == &QFrame::staticMetaObject;
}

// What a window shows wrongly whatever its texts say: a control that lies
// partly outside its parent (the user sees it cut by the parent's edge), a
// title wider than the window's title bar, and a picture button showing a
// character no font of the button has (an empty box) for its picture.
void FindMisplaced(QWidget* Top, const std::string& Item, std::set<std::string>& Out) {
  const std::string where = Item + " > ";
  if (Top->isWindow() && Top->width() < DialogTitleWidth(Top, Top->windowTitle()))
    Out.insert(where + "title \"" + Top->windowTitle().toStdString() + "\" wider than " +
               std::to_string(Top->width()) + " pixels");
  ForEveryPageShown(Top, [&] {
    for (QWidget* w : Top->findChildren<QWidget*>()) {
      if (!w->isVisibleTo(Top) || !PlacedByTheDialog(w, Top)) continue;
      QWidget* parent = w->parentWidget();
      const std::string name = w->objectName().isEmpty() ? std::string(w->metaObject()->className())
                                                          : w->objectName().toStdString();
      if (!parent->rect().contains(w->geometry())) {
        const QRect g = w->geometry();
        Out.insert(where + name + " (" + std::to_string(g.left()) + "," + std::to_string(g.top()) + " " +
                   std::to_string(g.width()) + "x" + std::to_string(g.height()) + ") outside its parent of " +
                   std::to_string(parent->width()) + "x" + std::to_string(parent->height()));
      }
      if (auto* b = qobject_cast<QToolButton*>(w); b && b->icon().isNull()) {
        const QString text = b->text();
        const QFontMetrics fm(b->font());
        for (const uint c : text.toUcs4())
          if (!QChar::isSpace(c) && !fm.inFontUcs4(c))
            Out.insert(where + name + " shows \"" + text.toStdString() + "\", a character without a glyph");
      }
    }
  });
}

// The labels of a window as it shows now, by menu item and control.
void CollectLabels(QWidget* Top, const std::string& Item, std::map<std::string, std::string>& Out) {
  ForEveryPageShown(Top, [&] {
    int index = 0;
    for (QWidget* w : Top->findChildren<QWidget*>()) {
      ++index;
      auto* label = qobject_cast<QLabel*>(w);
      if (!label || !label->isVisibleTo(Top) || label->text().isEmpty()) continue;
      const std::string control = w->objectName().isEmpty() ? "QLabel #" + std::to_string(index)
                                                             : w->objectName().toStdString();
      Out[Item + " > " + control] = label->text().toStdString();
    }
  });
}

// What opening every dialog of the menus found, in French (an empty table
// name) or with a table's texts; each sweep runs once for all the tests.
struct TDialogSweep {
  std::map<std::string, TClipped> Clipped;
  std::set<std::string> Misplaced;
  std::map<std::string, std::string> Labels;
};

const TDialogSweep& SweepWith(const std::string& Table) {
  static std::map<std::string, TDialogSweep> sweeps;
  const auto known = sweeps.find(Table);
  if (known != sweeps.end()) return known->second;
  EnsureApplication();
  if (Table.empty()) {
    ResetTextsForTesting();
  } else {
    for (const auto& [name, texts] : ShippedTexts())
      if (name == Table) LoadTableTexts(texts);
  }
  TDialogSweep& sweep = sweeps[Table];
  OpenEveryMenuDialog([&](QWidget* Top, const std::string& Item) {
    FindClipped(Top, Item, sweep.Clipped);
    if (Top == OutilsForm) return;  // the palette is not a dialog of the menus
    FindMisplaced(Top, Item, sweep.Misplaced);
    CollectLabels(Top, Item, sweep.Labels);
  });
  ResetTextsForTesting();
  return sweep;
}

// The dialogs are laid out for the French captions; a translation that does
// not fit is cut off on screen. Captions the French texts already overflow
// are the dialogs' business, not the tables'.
TEST(ShippedTables, NoCaptionOfTheMenusDialogsIsCutShort) {
  const std::map<std::string, TClipped>& french = SweepWith("").Clipped;
  for (const auto& [table, texts] : ShippedTexts()) {
    SCOPED_TRACE(table);
    for (const auto& [where, cut] : SweepWith(table).Clipped)
      if (!french.count(where))
        ADD_FAILURE() << where << ": \"" << cut.Text << "\" needs " << cut.Need << " pixels, has " << cut.Have;
  }
}

// In French and with every table: each dialog of the menus at its designed
// size keeps its controls inside their parents, shows its title whole and
// gives its picture buttons their pictures.
TEST(ShippedTables, EveryMenuDialogKeepsItsControlsInsideAndItsTitleWhole) {
  for (const std::string& table : {std::string()}) {
    for (const std::string& w : SweepWith(table).Misplaced) ADD_FAILURE() << "French: " << w;
  }
  for (const auto& [table, texts] : ShippedTexts()) {
    SCOPED_TRACE(table);
    for (const std::string& w : SweepWith(table).Misplaced) ADD_FAILURE() << w;
  }
}

// A label that names the control beside it ends with a colon in French; the
// same label in another language ends with one too, as its neighbours do.
// A few keys are words the program also uses bare (it adds the colon itself
// where it formats them as a label, or puts them on a group or a list): the
// dialogs that copy them onto a label show them as the tables give them.
TEST(ShippedTables, LabelsOfTheMenusDialogsKeepTheFrenchColon) {
  const std::vector<std::string> bareWords = {"GetTrLblBkg", "GetTrLblPosition", "GetTrCharSpacingX",
                                              "GetTrCharSpacingY"};
  const auto endsWithColon = [](const std::string& Text) { return EndsWith(Trim(Text), ":"); };
  const std::map<std::string, std::string>& french = SweepWith("").Labels;
  for (const auto& [table, texts] : ShippedTexts()) {
    SCOPED_TRACE(table);
    std::set<std::string> bare;
    for (const std::string& key : bareWords)
      if (texts.count(key)) bare.insert(texts.at(key));
    for (const auto& [where, text] : SweepWith(table).Labels) {
      const auto f = french.find(where);
      if (f != french.end() && endsWithColon(f->second) && !endsWithColon(text) && !bare.count(text))
        ADD_FAILURE() << where << ": \"" << text << "\" for \"" << f->second << "\"";
    }
  }
}

// What a caption says, in French and in each shipped table: the caption of
// every sub-menu (a sub-menu captioned with the text of one of its items
// reads like a command) and the labels that come in pairs, where swapping
// or inverting one gives the other's meaning. Reviewed against the French;
// a change to one of these texts is reviewed here too.
struct TMeaning {
  const char* Object;  // the French program's item showing the text, when it is one
  const char* Key;
  const char* French;
  // en, hu, it, nl, no, tr; nullptr past the table's coverage
  std::array<const char*, 6> Texts;
};

const std::vector<TMeaning>& Meanings() {
  static const std::vector<TMeaning> rows = {
      // Every sub-menu of the main window's menus and popups, by its caption's key.
      {"MenuSelLissage", "GetTrLblAntialiasing", "Lissage", {"Antialiasing", "Élsimítás", "Smussatura", "Anti-aliasing", "Kantutjevning", "Düzgünleştirme"}},
      {"MenuAffichageMiniature", "GetTrLblLayerThumb0", "Miniature des calques", {"Layer thumbnails", "Rétegbélyegképek", "Miniature dei livelli", "Laagminiaturen", "Miniatyrbilder av lag", "Katman önizlemeleri"}},
      {"MenuCalqueTransp", "GetTrLblModeTransparent", "Transparence", {"Transparency", "Átlátszóság", "Trasparenza", "Transparantie", "Gjennomsiktighet", "Saydamlık"}},
      {"MenuPluginAPropos", "GetTrMnuAboutPlugins", "A propos du module", {"About the plug-in", "A modul névjegye", "Informazioni sul modulo", "Over de plug-in", "Om tillegget", "Eklenti hakkında"}},
      {"MenuReglage", "GetTrMnuAdjust", "&Réglage", {"&Adjust", "K&orrekció", "&Regolazioni", "Aan&passen", "&Juster", "&Ayarlar"}},
      {"MenuFiltreVieillir", "GetTrMnuAged", "Vieillir", {"Aging", "Öregítés", "Invecchia", "Verouderen", "Aldring", "Eskitme"}},
      {"MenuDessin", "GetTrMnuArtistic", "Artistique", {"Artistic", "Művészi", "Artistico", "Artistiek", "Kunstnerisk", "Sanatsal"}},
      {"MenuImageTransAuto", "GetTrMnuAutoTransparency", "Transparence automatique", {"Automatic transparency", "Automatikus átlátszóság", "Trasparenza automatica", "Automatische transparantie", "Automatisk gjennomsiktighet", "Otomatik saydamlık"}},
      {"MenuCalqueEffetBord", "GetTrMnuBorderEffect", "Effet de bord", {"Edge effect", "Szegélyhatás", "Effetto bordo", "Randeffect", "Kanteffekt", "Kenar efekti"}},
      {"MenuCouleur", "GetTrMnuColor", "Couleur", {"Color", "Szín", "Colore", "Kleur", "Farge", "Renk"}},
      {"MenuColoriser", "GetTrMnuColorize", "Coloriser", {"Colorize", "Színezés", "Colora", "Inkleuren", "Fargelegg", "Renklendir"}},
      {"MenuDeformation", "GetTrMnuDeform", "Déformation", {"Deform", "Torzítás", "Deformazione", "Vervorming", "Forvrengning", "Bozulma"}},
      {"MenuTrace", "GetTrMnuEdges", "Contours", {"Edges", "Körvonalak", "Contorni", "Randen", "Kanter", "Kenarlar"}},
      {"MenuEdition", "GetTrMnuEdit", "&Edition", {"&Edit", "&Szerkesztés", "&Modifica", "Be&werken", "&Rediger", "Dü&zen"}},
      {"MenuPluginExport", "GetTrMnuExport", "Exportation", {"Export", "Exportálás", "Esporta", "Exporteren", "Eksporter", "Dışa aktar"}},
      {"MenuFichier", "GetTrMnuFile", "&Fichier", {"&File", "&Fájl", "&File", "&Bestand", "&Fil", "&Dosya"}},
      {"MenuFiltre", "GetTrMnuFilter", "F&iltre", {"Filte&r", "S&zűrő", "Filtr&o", "&Filter", "Fil&ter", "&Filtre"}},
      {"MenuAplatir", "GetTrMnuFlatten", "Aplatir", {"Flatten", "Lapítás", "Appiattisci", "Afvlakken", "Gjør flat", "Düzleştir"}},
      {"MenuFiltreBrume", "GetTrMnuFog", "Brume", {"Fog", "Köd", "Nebbia", "Mist", "Tåke", "Sis"}},
      {"MenuEncadrement", "GetTrMnuFrame", "Encadrement", {"Frame", "Keret", "Cornice", "Lijst", "Ramme", "Çerçeve"}},
      {"MenuCalqueDegrade", "GetTrMnuGradientTransp", "Dégradé transparent", {"Transparent gradient", "Átlátszó színátmenet", "Sfumatura trasparente", "Transparant verloop", "Gjennomsiktig fargeovergang", "Saydam degrade"}},
      {"MenuAide", "GetTrMnuHelp", "&?", {"&Help", "&?", "&?", "&Help", "&Hjelp", "&Yardım"}},
      {"MenuImage", "GetTrMnuImage", "&Image", {"&Image", "&Kép", "&Immagine", "&Afbeelding", "&Bilde", "&Resim"}},
      {"MenuGestionImage", "GetTrMnuImageManager", "Gestionnaire d'images", {"Image management", "Képkezelő", "Gestione immagini", "Afbeeldingsbeheer", "Bildebehandling", "Resim yöneticisi"}},
      {"MenuPluginImage", "GetTrMnuImagePlugin", "Module externe", {"Plug-in", "Külső modul", "Modulo esterno", "Plug-in", "Tillegg", "Eklenti"}},
      {"MenuPluginImport", "GetTrMnuImport", "Importation", {"Import", "Importálás", "Importa", "Importeren", "Importer", "İçe aktar"}},
      {"MenuCalqueFond", "GetTrMnuInsertBkg", "Insérer un nouveau fond", {"Insert a new background", "Új háttér beszúrása", "Inserisci un nuovo sfondo", "Een nieuwe achtergrond invoegen", "Sett inn en ny bakgrunn", "Yeni arka plan ekle"}},
      {"MenuCalque", "GetTrMnuLayer", "&Calque", {"&Layer", "&Réteg", "&Livello", "&Laag", "&Lag", "&Katman"}},
      {"MenuCalqueCentre", "GetTrMnuLayerCenter", "Centrer le calque", {"Center the layer", "Réteg középre igazítása", "Centra il livello", "De laag centreren", "Midtstill laget", "Katmanı ortala"}},
      {"MenuImageMode", "GetTrMnuMode", "Mode", {"Mode", "Mód", "Modalità", "Modus", "Modus", "Mod"}},
      {"MenuNaviguer", "GetTrMnuNavigate", "Naviguer dans le dossier", {"Navigate in the folder", "Tallózás a mappában", "Naviga nella cartella", "Door de map bladeren", "Bla gjennom mappen", "Klasörde gezin"}},
      {"MenuCalqueNouveau", "GetTrMnuNew", "Nouveau", {"New", "Új", "Nuovo", "Nieuw", "Ny", "Yeni"}},
      {"MenuBruit", "GetTrMnuNoise", "Bruit", {"Noise", "Zaj", "Disturbo", "Ruis", "Støy", "Gürültü"}},
      {"MenuCalqueOrdre", "GetTrMnuOrder", "Ordre", {"Order", "Sorrend", "Ordine", nullptr, "Rekkefølge", "Sıra"}},
      {"MenuAutre", "GetTrMnuOther", "Autre", {"Other", "Egyéb", "Altro", "Overige", "Annet", "Diğer"}},
      {"MenuEditionCollageSpecial", "GetTrMnuPastSpecial", "Collage spécial", {"Paste special", "Irányított beillesztés", "Incolla speciale", "Plakken speciaal", "Lim inn spesielt", "Özel yapıştır"}},
      {"MenuEditionCollerIn", "GetTrMnuPasteInto", "Coller dedans", {"Paste into", "Beillesztés a kijelölésbe", "Incolla dentro", "Plakken in", "Lim inn i", "İçine yapıştır"}},
      {"MenuOutilsPath", "GetTrMnuPath", "Tracé vectoriel", {"Vectorial path", "Vektoros útvonal", "Tracciato vettoriale", nullptr, "Vektorbane", "Vektör yolu"}},
      {"MenuEditionPurger", "GetTrMnuPurge", "Purger", {"Purge", "Ürítés", "Svuota", "Leegmaken", "Tøm", "Boşalt"}},
      {"MenuFichierRecents", "GetTrMnuRecentFiles", "Fichiers récents", {"Recent files", "Legutóbbi fájlok", "File recenti", "Recente bestanden", "Nylige filer", "Son kullanılan dosyalar"}},
      {"MenuRelief", "GetTrMnuRelief", "Relief", {"Relief", "Dombornyomás", "Rilievo", "Reliëf", "Relieff", "Kabartma"}},
      {"MenuImageRot180", "GetTrMnuRotate180", "Rotation 180°", {"Rotate 180°", "Forgatás 180°-kal", "Rotazione 180°", "180° draaien", "Roter 180°", "180° döndür"}},
      {"MenuImageRot270", "GetTrMnuRotate90ccw", "Rotation 90° antihoraire", {"Rotate 90° counter-clockwise", "Forgatás 90°-kal balra", "Rotazione 90° antiorario", "90° linksom draaien", "Roter 90° mot klokken", "Saatin tersine 90° döndür"}},
      {"MenuImageRot90", "GetTrMnuRotate90cw", "Rotation 90° horaire", {"Rotate 90° clockwise", "Forgatás 90°-kal jobbra", "Rotazione 90° orario", "90° rechtsom draaien", "Roter 90° med klokken", "Saat yönünde 90° döndür"}},
      {"MenuFichierEnregistrerDans", "GetTrMnuSaveIn", "Enregistrer &dans", {"Save &in", "Mentés &ide", "Salva &in", "Opslaan &in", "Lagre &i", "Şu&raya kaydet"}},
      {"MenuFiltreLignes", "GetTrMnuScanlines", "Lignes de balayage", {"Scan lines", "Pásztázó vonalak", "Linee di scansione", "Scanlijnen", "Skannelinjer", "Tarama çizgileri"}},
      {"MenuSelCentre", "GetTrMnuSelCenter", "Centrer la sélection", {"Center selection", "Kijelölés középre igazítása", "Centra la selezione", "Selectie centreren", "Sentrer utvalget", "Seçimi ortala"}},
      {"MenuSelAdapter", "GetTrMnuSelRatio", "Adapter le rapport", {"Fit to ratio", "Méretarány igazítása", "Adatta le proporzioni", "Aan verhouding aanpassen", "Tilpass til forhold", "Orana uydur"}},
      {"MenuSelRoundRectDivisor", "GetTrMnuSelRoundRect", "Coins arrondis", {"Rounded corners", "Lekerekített sarkok", "Angoli arrotondati", "Afgeronde hoeken", "Avrundede hjørner", "Yuvarlatılmış köşeler"}},
      {"MenuSelForme", "GetTrMnuSelShape", "Changer la forme", {"Change shape", "Alakzat módosítása", "Cambia la forma", "Vorm wijzigen", "Endre form", "Şekli değiştir"}},
      {"PopImgForme", "GetTrMnuSelShape2", "Forme de la sélection", {"Selection shape", "Kijelölés alakja", "Forma della selezione", "Selectievorm", "Utvalgsform", "Seçim şekli"}},
      {"MenuSelection", "GetTrMnuSelection", "&Sélection", {"&Selection", "Ki&jelölés", "&Selezione", "&Selectie", "&Utvalg", "&Seçim"}},
      {"MenuRenforcement", "GetTrMnuSharpen", "Netteté", {"Sharpen", "Élesítés", "Nitidezza", "Verscherpen", "Gjør skarpere", "Keskinleştir"}},
      {"MenuAttenuation", "GetTrMnuSoften", "Atténuation", {"Soften", "Lágyítás", "Ammorbidisci", "Verzachten", "Myk opp", "Yumuşat"}},
      {"MenuEsthetique", "GetTrMnuStylize", "Esthétique", {"Stylize", "Stilizálás", "Stilizzazione", "Stileren", "Stiliser", "Stilize et"}},
      {"MenuImageSymVerti", "GetTrMnuSymHorz", "Symétrie horizontale", {"Flip horizontally", "Vízszintes tükrözés", "Rifletti orizzontalmente", "Horizontaal spiegelen", "Vend vannrett", "Yatay çevir"}},
      {"MenuImageSymHoriz", "GetTrMnuSymVert", "Symétrie verticale", {"Flip vertically", "Függőleges tükrözés", "Rifletti verticalmente", "Verticaal spiegelen", "Vend loddrett", "Dikey çevir"}},
      {"MenuTexture", "GetTrMnuTexture", "Texture", {"Texture", "Textúra", "Texture", "Textuur", "Tekstur", "Doku"}},
      {"MenuOutils", "GetTrMnuTools", "&Outils", {"&Tools", "&Eszközök", "S&trumenti", "E&xtra", "Ver&ktøy", "Araç&lar"}},
      {"MenuPluginOutil", "GetTrMnuToolsPlugin", "Module externe", {"Plug-in", "Külső modul", "Modulo esterno", "Plug-in", "Tillegg", "Eklenti"}},
      {"MenuCalqueTransform", "GetTrMnuTransform", "Transformation", {"Transform", "Átalakítás", "Trasformazione", "Transformeren", "Transformer", "Dönüştür"}},
      {"MenuTwain", "GetTrMnuTwain", "Importation Twain", {"Twain import", "Twain importálás", "Importazione Twain", "Twain-import", "Twain-import", "Twain ile al"}},
      {"MenuAffichage", "GetTrMnuView", "&Affichage", {"&View", "&Nézet", "&Visualizza", "Beel&d", "&Vis", "&Görünüm"}},
      {"MenuOptique", "GetTrMnuVisualEffect", "Effet d'optique", {"Optical effect", "Optikai effektus", "Effetto ottico", "Optische effecten", "Optiske effekter", "Optik efektler"}},
      {"MenuPapierPeint", "GetTrMnuWallpaper", "Définir comme papier peint", {"Set as desktop wallpaper", "Beállítás háttérképként", "Imposta come sfondo del desktop", "Als bureaubladachtergrond instellen", "Bruk som skrivebordsbakgrunn", "Duvar kâğıdı yap"}},
      {"MenuFenetre", "GetTrMnuWindow", "Fe&nêtre", {"&Window", "&Ablak", "Fi&nestra", "&Venster", "Vi&ndu", "&Pencere"}},
      // The items of the layer-thumbnail sub-menu.
      {"MenuAffichageMiniature1", "GetTrLblLayerThumb1", "Masquer", {"Hide", "Elrejtés", "Nascondi", "Verbergen", "Skjul", "Gizle"}},
      {"MenuAffichageMiniature2", "GetTrLblLayerThumb2", "Taille standard", {"Standard size", "Normál méret", "Dimensione standard", "Standaardformaat", "Standard størrelse", "Standart boyut"}},
      {"MenuAffichageMiniature3", "GetTrLblLayerThumb3", "Taille large", {"Large size", "Nagy méret", "Dimensione grande", "Groot formaat", "Stor størrelse", "Büyük boyut"}},
      // The labels at the two ends of the JPEG quality slider (the batch and
      // save-options dialogs): the left end is the lower quality.
      {nullptr, "GetTrlLblCompressLow", "Qualité inférieure", {"Lower quality", "Gyengébb minőség", "Qualità inferiore", "Lagere kwaliteit", "Lavere kvalitet", "Düşük kalite"}},
      {nullptr, "GetTrlLblCompressHigh", "Qualité supérieure", {"Higher quality", "Jobb minőség", "Qualità superiore", "Hogere kwaliteit", "Høyere kvalitet", "Yüksek kalite"}},
  };
  return rows;
}

TEST(ShippedTables, SubMenuCaptionsAndPairedLabelsSayWhatTheFrenchSays) {
  EnsureApplication();
  ResetTextsForTesting();
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  const TObjectNames objects(&form);
  std::map<std::string, const TMeaning*> byKey;
  for (const TMeaning& m : Meanings()) {
    EXPECT_TRUE(byKey.emplace(m.Key, &m).second) << m.Key << " twice";
    if (!m.Object) continue;
    const QAction* item = objects.Action(m.Object);
    ASSERT_TRUE(item) << m.Object;
    EXPECT_EQ(item->text().toStdString(), m.French) << m.Object;
  }
  // Every sub-menu the translation captions is in the list.
  std::vector<const TTranslationTable*> tables;
  for (const TTranslationTable& t : MainMenuTables()) tables.push_back(&t);
  tables.push_back(&PopupMenuTable());
  for (const TTranslationTable* t : tables)
    for (size_t i = 0; i < t->Count; ++i) {
      const TTranslationRow& row = t->Rows[i];
      if (!objects.Menu(row.Name)) continue;
      std::string key;
      for (const TTextKeyInfo& k : TextKeyTable())
        if (k.Variable == row.Key) key = k.Name;
      EXPECT_TRUE(byKey.count(key)) << "the sub-menu " << row.Name << " (" << key << ") is not reviewed here";
    }

  const std::vector<std::string> codes = {"en.txt", "hu.txt", "it.txt", "nl.txt", "no.txt", "tr.txt"};
  for (const auto& [table, texts] : ShippedTexts()) {
    SCOPED_TRACE(table);
    const auto code = std::find(codes.begin(), codes.end(), table);
    ASSERT_NE(code, codes.end()) << "a table this list does not know";
    const size_t column = size_t(code - codes.begin());
    for (const TMeaning& m : Meanings()) {
      const auto found = texts.find(m.Key);
      const char* wanted = m.Texts[column];
      if (!wanted) {
        EXPECT_EQ(found, texts.end()) << m.Key;
        continue;
      }
      ASSERT_NE(found, texts.end()) << m.Key;
      EXPECT_EQ(found->second, wanted) << m.Key << " (\"" << m.French << "\")";
    }
  }
}

}  // namespace
