// Reading and writing the main settings file's keys.
#include "shell/MainSettings.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "controls/FoncUtils.h"
#include "pixel/ColorUtils.h"
#include "platform/core/IniFile.h"

namespace {

namespace fs = std::filesystem;

// A missing key comes back as IniMarker, so a key whose stored text is literally "ERR" cannot be
// told from an absent one.
std::string Read(const TIniFile& Ini, const char* Section, const char* Key) {
  return Ini.ReadString(Section, Key, IniMarker);
}

// A key that is on by default is turned off only by "0"; one that is off
// only by "1". Any other text keeps the default.
bool ReadFlag(const TIniFile& Ini, const char* Section, const char* Key, bool Default) {
  // The marker needs no test of its own: "ERR" is neither "0" nor "1", so a missing key falls
  // through to the default.
  const std::string v = Read(Ini, Section, Key);
  if (Default) return v != "0";
  return v == "1";
}

int ReadInt(const TIniFile& Ini, const char* Section, const char* Key, int Default, int Min, int Max) {
  const std::string v = Read(Ini, Section, Key);
  // A missing key returns Default without passing Min and Max, so the caller must hand in a
  // default that already fits the range.
  if (v == IniMarker) return Default;
  return StrToIntClamp(v, Default, Min, Max);
}

TColor ReadColor(const TIniFile& Ini, const char* Section, const char* Key, TColor Default) {
  const std::string v = Read(Ini, Section, Key);
  if (v == IniMarker) return Default;
  return TextToColor(v, Default, true);
}

// The error_code overload makes an unreadable path or absent drive answer false instead of
// throwing.
bool FolderExists(const std::string& Folder) {
  std::error_code ec;
  return !Folder.empty() && fs::is_directory(fs::path(Folder), ec);
}

bool FileExists(const std::string& Name) {
  std::error_code ec;
  return !Name.empty() && fs::is_regular_file(fs::path(Name), ec);
}

// A folder key: used only when the folder exists; with a trailing "/".
std::string ReadFolder(const TIniFile& Ini, const char* Section, const char* Key) {
  const std::string v = Read(Ini, Section, Key);
  // A missing key, an empty value and a folder that has gone all give "". Only OpenFolder gets a
  // replacement in ReadMainSettings; SaveFolder and Dir8bf stay empty.
  if (v == IniMarker || !FolderExists(v)) return {};
  return AddTrailingBackslash(v);
}

void WriteFlag(TIniFile& Ini, const char* Section, const char* Key, bool Value) {
  Ini.WriteString(Section, Key, Value ? "1" : "0");
}

std::string Numbered(const char* Stem, int N) { return std::string(Stem) + std::to_string(N); }

}  // namespace

bool ReadRunMulti(const TIniFile& Ini) { return ReadFlag(Ini, "Params", "RunMulti", false); }

void ReadStartupKeys(const TIniFile& Ini, TMainSettings& S) {
  S.SplashScreen = ReadFlag(Ini, "Params", "SplashScreen", true);
  const std::string font = Read(Ini, "Params", "DefaultFont");
  // The marker must not travel on as if it were a font name, so a missing key becomes an empty
  // string.
  S.DefaultFont = font == IniMarker ? std::string() : font;
}

// Some fields depend on ones read just before: VistaSkin on AdvancedDisplay, DialogXP on
// VistaSkin, VistaColor3 on VistaColor2, RecentFiles on ClearFileListe. Keep that order when
// adding or moving keys.
void ReadMainSettings(const TIniFile& Ini, const TSettingsContext& Context, TMainSettings& S) {
  // The position is taken over the full int range and not fitted here; MainWindowRect does that
  // and treats -1 as "nothing stored".
  S.X = ReadInt(Ini, "Position", "X", -1, INT32_MIN, INT32_MAX);
  S.Y = ReadInt(Ini, "Position", "Y", -1, INT32_MIN, INT32_MAX);
  S.W = ReadInt(Ini, "Position", "W", -1, INT32_MIN, INT32_MAX);
  S.H = ReadInt(Ini, "Position", "H", -1, INT32_MIN, INT32_MAX);
  S.Maximize = ReadFlag(Ini, "Position", "Maximize", false);

  S.OpenFolder = ReadFolder(Ini, "Params", "Open");
  // StartFolder is taken as it comes, without the existence test or the trailing separator that
  // ReadFolder applies.
  if (S.OpenFolder.empty()) S.OpenFolder = Context.StartFolder;
  S.SaveFolder = ReadFolder(Ini, "Params", "Save");
  S.LockDir = ReadFlag(Ini, "Params", "LockDir", false);
  S.UniqueDir = ReadFlag(Ini, "Params", "UniqueDir", false);
  S.ExifRotation = ReadFlag(Ini, "Params", "ExifRotation", true);
  S.Force16M = ReadFlag(Ini, "Params", "Force16M", true);
  S.MaximizeImgWin = ReadFlag(Ini, "Params", "MaximizeImgWin", false);
  // The user's last choice of the preview pane stands at the next start.
  S.Preview = ReadFlag(Ini, "Params", "Preview", true);
  S.XPMenu = ReadFlag(Ini, "Params", "XPMenu", true);
  S.AdvancedDisplay = ReadFlag(Ini, "Params", "AdvancedDisplay", true);
  // With AdvancedDisplay off the skin is off too, whatever its own key holds.
  S.VistaSkin = S.AdvancedDisplay && ReadFlag(Ini, "Params", "VistaSkin", true);
  S.BkgTexture = ReadFlag(Ini, "Params", "BkgTexture", true);
  S.Antialias = ReadFlag(Ini, "Params", "Antialias", false);
  S.BorderShadow = ReadFlag(Ini, "Params", "BorderShadow", true);
  S.History = ReadInt(Ini, "Params", "History", 12, 1, 24);
  S.JpgCompression = ReadInt(Ini, "Params", "JpgCompression", -1, -1, 100);
  // The range above lets 0 to 9 through, and they are lifted to 10: a stored 5 becomes 10, while
  // -1 stays -1.
  if (S.JpgCompression >= 0 && S.JpgCompression < 10) S.JpgCompression = 10;
  // With 5 save formats the range is -1..4; with none it shrinks to -1 alone. The max keeps the
  // upper limit from dropping below the lower one.
  S.DefaultFormat = ReadInt(Ini, "Params", "DefaultFormat2", -1, -1, std::max(-1, Context.SaveFormatCount - 1));
  S.PreserveFileDate = ReadFlag(Ini, "Params", "PreserveFileDate", false);
  S.ImageUnit = ReadInt(Ini, "Params", "ImageUnit", 0, 0, 2);
  S.PrintUnit = ReadInt(Ini, "Params", "PrintUnit", Context.PrintUnitDefault, 0, 1);
  // The preferences write up to 300; reading with the same range keeps it.
  S.GridCellSize = ReadInt(Ini, "Params", "GridCellSize", 20, 1, 300);
  S.ColorGrid = ReadColor(Ini, "Params", "ColorGrid", 0xC0C0C0);
  S.GridUnit = ReadInt(Ini, "Params", "GridUnit", 0, 0, 2);
  S.PreserveExif = ReadFlag(Ini, "Params", "PreserveExif", true);
  S.ThumbSize = ReadInt(Ini, "Params", "ThumbSize", 1, 0, 3);
  S.AlphaBlendForm = ReadFlag(Ini, "Params", "AlphaBlendForm", false);
  S.TrackBallZoom = ReadFlag(Ini, "Params", "TrackBallZoom", true);
  S.CursorEx = ReadFlag(Ini, "Params", "CursorEx", true);
  S.LayerBounds = ReadFlag(Ini, "Params", "LayerBounds", true);
  S.RawCameraWB = ReadFlag(Ini, "Params", "RawCameraWB", false);
  S.AlphaDraw = ReadFlag(Ini, "Params", "AlphaDraw", true);
  S.AutoSelectLayer = ReadFlag(Ini, "Params", "AutoSelectLayer", true);
  S.LayerNumber = ReadFlag(Ini, "Params", "LayerNumber", false);
  S.AutoExpandLayer = ReadFlag(Ini, "Params", "AutoExpandLayer", true);
  // Without the Vista skin this is true and the key is not looked at; the stored value counts only
  // while the skin is on.
  S.DialogXP = !S.VistaSkin || ReadFlag(Ini, "Params", "DialogXP", true);
  S.VistaColor1 = ReadColor(Ini, "Params", "VistaColor1", 0x474747);
  S.VistaColor2 = ReadColor(Ini, "Params", "VistaColor2", 0xC3AC73);
  // The default is mixed from the VistaColor2 just read, so a user who stored only that colour
  // still gets a matching third one.
  S.VistaColor3 = ReadColor(Ini, "Params", "VistaColor3",
                            BlendColor(ColorToRGB(clBtnFace), ColorToRGB(S.VistaColor2), 12));
  S.ExtensionShell = Read(Ini, "Params", "ExtensionShell") == "1";
  S.DialogParams = ReadFlag(Ini, "Params", "DialogParams", true);
  S.RunMulti = ReadRunMulti(Ini);
  ReadStartupKeys(Ini, S);

  S.ClearFileListe = ReadFlag(Ini, "Files", "ClearFileListe", false);
  // With ClearFileListe on, the stored names are ignored. If the list is still empty when
  // WriteMainSettings runs, all the File keys are deleted.
  S.RecentFiles = S.ClearFileListe ? std::vector<std::string>() : ReadRecentFiles(Ini);

  S.FilterBar = ReadFlag(Ini, "Tools", "FilterBar", true);
  S.ToolsPalette = ReadFlag(Ini, "Tools", "ToolsPalette", true);
  S.ToolsAlignment = ReadInt(Ini, "Tools", "ToolsAlignment", 2, 0, 2);

  S.PluginsBar = ReadFlag(Ini, "Plugins", "PluginsBar", false);
  S.LoadPlugins = ReadFlag(Ini, "Plugins", "LoadPlugins", true);
  // The loop below appends, so without this a second read into the same record would double the
  // list.
  S.PluginButtonList.clear();
  if (Context.PluginsAllowed) {
    for (int i = 1; i <= MaxPluginButtons; ++i) {
      const std::string v = Read(Ini, "Plugins", Numbered("Plugin", i).c_str());
      // Gaps are closed: with only Plugin1 and Plugin3 stored, they become entries 0 and 1.
      if (v != IniMarker && !v.empty()) S.PluginButtonList.push_back(v);
    }
  }
  S.Dir8bf = ReadFolder(Ini, "Plugins", "8bfDir");
  S.Mode8bf = ReadFlag(Ini, "Plugins", "8bfMode", true);
}

// Writes only part of what ReadMainSettings reads. Keys not named here, such as History or
// GridCellSize, are left in the file as they are.
void WriteMainSettings(TIniFile& Ini, const TMainSettings& S, bool Maximized) {
  if (!Maximized) {
    Ini.WriteInteger("Position", "X", S.X);
    Ini.WriteInteger("Position", "Y", S.Y);
    Ini.WriteInteger("Position", "W", S.W);
    Ini.WriteInteger("Position", "H", S.H);
  }
  WriteFlag(Ini, "Position", "Maximize", Maximized);
  // With LockDir on, the folders already in the file stay, whatever folders the session ended in.
  if (!S.LockDir) {
    Ini.WriteString("Params", "Open", S.OpenFolder);
    Ini.WriteString("Params", "Save", S.SaveFolder);
  }
  WriteFlag(Ini, "Params", "MaximizeImgWin", S.MaximizeImgWin);
  WriteFlag(Ini, "Params", "Preview", S.Preview);
  WriteFlag(Ini, "Params", "Antialias", S.Antialias);
  WriteFlag(Ini, "Params", "BorderShadow", S.BorderShadow);
  Ini.WriteInteger("Params", "ThumbSize", S.ThumbSize);
  // Only the true state is written; a false one leaves the key untouched.
  if (S.ExtensionShell) Ini.WriteString("Params", "ExtensionShell", "1");
  WriteRecentFiles(Ini, S.RecentFiles);
  WriteFlag(Ini, "Tools", "FilterBar", S.FilterBar);
  WriteFlag(Ini, "Tools", "ToolsPalette", S.ToolsPalette);
  WriteFlag(Ini, "Plugins", "PluginsBar", S.PluginsBar);
}

TRect MainWindowRect(int X, int Y, int W, int H, const TRect& Screen) {
  // One -1 is enough, so a window really stored at X = -1 also opens at the default place.
  if (X == -1 || Y == -1 || W == -1 || H == -1) return TRect{10, 10, 810, 610};
  // 64-bit so that stored extremes cannot overflow.
  int64_t l = X, t = Y, r = int64_t(X) + W, b = int64_t(Y) + H;
  // A negative width puts the right edge before the left: X = 500, W = -300 gives 200..500, which
  // the minimum then widens to 200..840.
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  if (r - l < 640) r = l + 640;
  if (b - t < 480) b = t + 480;
  // Pushing moves both edges and so keeps the size: on a screen ending at 1920, 1500..2300 becomes
  // 1120..1920.
  if (r > Screen.Right) { l -= r - Screen.Right; r = Screen.Right; }
  if (b > Screen.Bottom) { t -= b - Screen.Bottom; b = Screen.Bottom; }
  if (l < Screen.Left) { r += Screen.Left - l; l = Screen.Left; }
  if (t < Screen.Top) { b += Screen.Top - t; t = Screen.Top; }
  // Needed when the window is larger than the screen. On a screen 0..600, 0..800 is pushed to
  // -200..600, then back to 0..800, and cut here to 0..600, so the result may be under the minimum
  // size.
  r = std::min<int64_t>(r, Screen.Right);
  b = std::min<int64_t>(b, Screen.Bottom);
  return TRect{int32_t(l), int32_t(t), int32_t(r), int32_t(b)};
}

std::vector<std::string> ReadRecentFiles(const TIniFile& Ini) {
  std::vector<std::string> files;
  for (int i = 1; i <= MaxRecentFiles; ++i) {
    const std::string v = Read(Ini, "Files", Numbered("File", i).c_str());
    // Files that cannot be found drop out and later ones move up. Once the list is written back, a
    // file on a drive that was absent at the start has lost its entry.
    if (v != IniMarker && FileExists(v)) files.push_back(v);
  }
  return files;
}

void WriteRecentFiles(TIniFile& Ini, const std::vector<std::string>& Files) {
  // A longer list is cut to its first MaxRecentFiles names; the rest are not stored.
  const int n = std::min<int>(int(Files.size()), MaxRecentFiles);
  // The loop covers every slot, not just the used ones, so a list that got shorter leaves no old
  // names behind.
  for (int i = 1; i <= MaxRecentFiles; ++i) {
    if (i <= n)
      Ini.WriteString("Files", Numbered("File", i), Files[i - 1]);
    else
      Ini.DeleteKey("Files", Numbered("File", i));
  }
}
