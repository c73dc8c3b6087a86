// The plug-in manager: finds the plug-in libraries below the Plugins folder
// at start-up, loads each once to read its registration, keeps one item per
// usable plug-in, and loads a plug-in again for each run. One library at a
// time is loaded; the menus and the tool bar that show the plug-ins belong
// to the main window, which reads PluginList.
#pragma once

#include <QImage>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plugins/BrindlewickPlugin.h"

// One usable plug-in, as its registration gave it.
struct TPluginItem {
  std::string FileName;  // full path of the library
  std::string Title, VersionText, Author, Comment, HostVersion;
  int32_t Kind = 0;  // BRW_KIND_*
  uint32_t Requirements = 0;
  // The plug-in's 19 x 19 picture with its transparent pixels, or null:
  // the default plug-in picture.
  std::shared_ptr<QImage> Glyph;
};

// Sorted by title once filled; its indexes are the menu items' and tool
// buttons' data.
std::vector<TPluginItem>& PluginList();
// File names (without folder) of the plug-ins that get a tool button; empty
// means every plug-in.
std::vector<std::string>& PluginToolBarFiles();
// Part 5 names of the same lists and questions.
inline std::vector<std::string>& PluginButtonList() { return PluginToolBarFiles(); }

// The language handed to every plug-in that asks for it.
void SetPluginLanguage(const std::string& Code, const std::string& Name);

// A step of the start-up shown on the splash screen ("" when none shows).
using TStartupStep = void (*)(const std::string& Text);
void SetPluginStartupStep(TStartupStep Step);

// Finds, registers and sorts every plug-in below Folder (recursively,
// symlinked folders not followed); answers their number.
int LoadPlugins(const std::string& Folder);
void ReadPluginFile(const std::string& FileName);
// Loads a library, binds its exports, hands it the language and checks it;
// on true it stays loaded until UnloadPluginLibrary.
bool LoadPluginLibrary(const std::string& FileName);
void UnloadPluginLibrary();
bool IsPluginLoaded();
void ClearPluginList();
// The case-insensitive, locale-ordered comparison of the titles (< 0, 0, > 0).
int ComparePluginNames(const TPluginItem& A, const TPluginItem& B);
bool IsPluginOnToolBar(int Index);
// The Photoshop-filter host "8bf.zrl" lies directly in Folder (case ignored).
bool Is8bfHostPresent(const std::string& Folder);
inline bool Is8bfPluginPresent(const std::string& Folder) { return Is8bfHostPresent(Folder); }
// Whether the library file may be loaded: a regular file that neither it
// nor any folder above it can be written by another user.
bool PluginFileTrusted(const std::string& FileName);

// The exports of the loaded library; each null when absent (all null while
// none is loaded).
struct TPluginExports {
  TRegisterCompatibility RegisterCompatibility = nullptr;
  TRegisterApplication RegisterApplication = nullptr;
  TRegisterPluginLanguage RegisterPluginLanguage = nullptr;
  TRegisterPluginHeader RegisterPluginHeader = nullptr;
  TRegisterPluginStruct RegisterPluginStruct = nullptr;
  TRegisterPluginGlyph RegisterPluginGlyph = nullptr;
  TExecute Execute = nullptr;
  TAboutPlugin AboutPlugin = nullptr;
  TSetColorPicker SetColorPicker = nullptr;
  TSetPointClick SetPointClick = nullptr;
};
const TPluginExports& PluginExports();

// A plug-in title "Plain name|Menu caption": the parts before and after the
// first "|"; with none, or one in front, both are the title without its
// first "|". The plain name is cut to 32 characters and cleaned like a menu
// caption; the caption is cut to 32 characters and kept as it is.
void SplitPluginTitle(const std::string& Title, std::string& PlainName, std::string& MenuCaption);

// The facts that decide whether a plug-in command is enabled.
struct TPluginDocumentFacts {
  bool ImageOpen = false;
  int DocumentCount = 0;
  bool TrueColor = false;
  bool BackgroundTransparent = false;  // layer 0 has a transparent colour
  bool SelectionShown = false;
  int LayerCount = 0;
  bool BackgroundAlpha = false;  // layer 0's mask is not empty
  bool BackgroundLockedOrHidden = false;
  bool CurrentLayerLockedOrHidden = false;
  bool CurrentLayerBitmap = false;
  std::string FileName;  // the active document's
  bool HasMetadata = false;
};
bool PluginCommandEnabled(int32_t Kind, uint32_t Requirements, const TPluginDocumentFacts& Facts);
inline bool PluginAvailable(int32_t Kind, uint32_t Requirements, const TPluginDocumentFacts& Facts) {
  return PluginCommandEnabled(Kind, Requirements, Facts);
}

// Copies Text into Dest of MaxLen characters and a zero, cut at a UTF-8
// character boundary; MaxLen 0 writes the zero alone, a negative one (or a
// null Dest) nothing.
void CopyPluginText(char* Dest, int32_t MaxLen, const std::string& Text);
// A header text field up to its first zero byte (the whole field without one).
std::string PluginFieldText(const char* Field, size_t Size);
