// The keys of the main settings file Brindlewick.ini that the main window
// reads at start and writes at exit, as one plain record, with the rules
// that read and write them. Headless: the window applies the record to its
// menus and fields (MainFormSettings.cpp).
#pragma once

#include <string>
#include <vector>

#include "platform/core/Types.h"

class TIniFile;

// What a missing key reads as.
inline constexpr const char* IniMarker = "ERR";
inline constexpr int MaxRecentFiles = 12;
inline constexpr int MaxPluginButtons = 20;

struct TMainSettings {
  // [Position]
  int X = -1, Y = -1, W = -1, H = -1;
  bool Maximize = false;
  // [Params]
  std::string OpenFolder;  // existing folders only ("" = the default)
  std::string SaveFolder;
  bool LockDir = false;
  bool UniqueDir = false;
  bool ExifRotation = true;
  bool Force16M = true;
  bool MaximizeImgWin = false;
  bool Preview = true;
  bool XPMenu = true;
  bool AdvancedDisplay = true;
  bool VistaSkin = true;
  bool BkgTexture = true;
  bool Antialias = false;
  bool BorderShadow = true;
  int History = 12;          // 1..24
  int JpgCompression = -1;   // -1 (ask) or 10..100
  int DefaultFormat = -1;    // -1 or an index of the save-format table
  bool PreserveFileDate = false;
  int ImageUnit = 0;         // 0 pixels, 1 cm, 2 inches
  int PrintUnit = 0;         // 0 cm, 1 inches
  int GridCellSize = 20;     // 1..300
  TColor ColorGrid = 0xC0C0C0;
  int GridUnit = 0;
  bool PreserveExif = true;
  int ThumbSize = 1;         // 0..3
  bool AlphaBlendForm = false;
  bool TrackBallZoom = true;
  bool CursorEx = true;
  bool LayerBounds = true;
  bool RawCameraWB = false;
  bool AlphaDraw = true;
  bool AutoSelectLayer = true;
  bool LayerNumber = false;
  bool AutoExpandLayer = true;
  bool DialogXP = true;
  TColor VistaColor1 = 0x474747;
  TColor VistaColor2 = 0xC3AC73;  // #73ACC3
  TColor VistaColor3 = clNone;    // clNone: derived from VistaColor2
  bool ExtensionShell = false;    // the key holds "1"
  bool DialogParams = true;
  bool RunMulti = false;
  bool SplashScreen = true;
  std::string DefaultFont;        // "Name,Size"
  // [Files]
  bool ClearFileListe = false;
  std::vector<std::string> RecentFiles;  // existing files, in order
  // [Tools]
  bool FilterBar = true;
  bool ToolsPalette = true;
  int ToolsAlignment = 2;  // 0 floating, 1 docked left, 2 docked right
  // [Plugins]
  bool PluginsBar = false;
  bool LoadPlugins = true;
  std::vector<std::string> PluginButtonList;
  std::string Dir8bf;  // existing folder only
  bool Mode8bf = true;
};

// What the reading rules need from the program.
struct TSettingsContext {
  std::string StartFolder;    // the open folder when none is stored: where the program was started
  int SaveFormatCount = 0;    // DefaultFormat is clamped to -1..count - 1
  int PrintUnitDefault = 0;   // 1 when the language library says inches
  bool PluginsAllowed = true; // the plug-in list is read only then
};

// Every key LoadSettings reads. A missing or unreadable value leaves the
// field's default; integers are clamped to their ranges.
void ReadMainSettings(const TIniFile& Ini, const TSettingsContext& Context, TMainSettings& S);
// The early readers: RunMulti, then SplashScreen and DefaultFont.
bool ReadRunMulti(const TIniFile& Ini);
void ReadStartupKeys(const TIniFile& Ini, TMainSettings& S);
// The keys written at exit; Maximized: the window is maximised, so its
// rectangle is not written (the last normal one stays in the file).
void WriteMainSettings(TIniFile& Ini, const TMainSettings& S, bool Maximized);

// The main window's rectangle from [Position]: -1 anywhere gives 800 x 600
// at (10, 10); otherwise the corners ordered, at least 640 x 480, pushed
// inside Screen (right and bottom first, then left and top) and cut to it.
TRect MainWindowRect(int X, int Y, int W, int H, const TRect& Screen);

// The recent list: File1 .. File12 in order, values that are not the
// marker, not empty and name an existing file.
std::vector<std::string> ReadRecentFiles(const TIniFile& Ini);
// File1 .. Fn from the list, File(n+1) .. File12 deleted.
void WriteRecentFiles(TIniFile& Ini, const std::vector<std::string>& Files);
