// The plug-in manager: discovery, registration and the one loaded library.
#include "plugins/Plugins.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCollator>
#include <QString>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "controls/FoncUtils.h"
#include "formats/FileRoutines.h"
#include "formats/JpegUtils.h"
#include "formats/TiffUtils.h"

namespace fs = std::filesystem;

namespace {

// Shared by the whole manager: ReadPluginFile appends, LoadPlugins sorts, ClearPluginList empties.
// A push, sort or clear can make an index taken earlier point at another plug-in.
std::vector<TPluginItem> pluginList;
std::vector<std::string> toolBarFiles;
std::string languageCode = "FR";
std::string languageName = "French/Français";
TStartupStep startupStep = nullptr;
// The handle and the exports change together. LoadPluginLibrary fills both and UnloadPluginLibrary
// resets both, so function pointers from one library are not called once another is loaded.
void* pluginLibrary = nullptr;
TPluginExports exports;

constexpr const char* PluginMenuCaption = "Module externe";

// Folds ASCII letters alone. Bytes of multi-byte UTF-8 characters pass unchanged, so "É" and "é"
// stay different.
std::string LowerAscii(std::string S) {
  for (char& c : S)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return S;
}

// The length of S cut to at most Max bytes without splitting a character.
size_t Utf8CutLength(const std::string& S, size_t Max) {
  if (S.size() <= Max) return S.size();
  // S[n] is the first byte left out; while it is a continuation byte the cut falls inside a
  // character and moves back. For "Fé" (3 bytes) and Max 2, S[2] continues the é, so n becomes 1
  // and "F" is kept.
  size_t n = Max;
  while (n > 0 && (uint8_t(S[n]) & 0xC0) == 0x80) --n;
  return n;
}

// At most Count characters (code points) of S.
std::string CutCharacters(const std::string& S, size_t Count) {
  size_t i = 0, chars = 0;
  // One lead byte plus the continuation bytes behind it count as one character, so "été" cut to 2
  // gives "ét", which is 3 bytes.
  while (i < S.size() && chars < Count) {
    ++i;
    while (i < S.size() && (uint8_t(S[i]) & 0xC0) == 0x80) ++i;
    ++chars;
  }
  return S.substr(0, i);
}

// True when someone other than root or the current user could change the entry: a group or other
// write bit is set, or the owner is a third user. Mode 0664 answers true; 0644 owned by root
// answers false.
bool Writable(const struct stat& st) {
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return true;
  return st.st_uid != 0 && st.st_uid != geteuid();
}

// Walks the folder tree itself, so that a symlinked folder is not entered.
void CollectPlugins(const fs::path& Folder, std::vector<std::string>& Out, int Depth) {
  // Bounds the recursion on very deep trees: the starting folder is depth 0, and folders deeper
  // than 32 are ignored.
  if (Depth > 32) return;
  std::error_code ec;
  fs::directory_iterator it(Folder, ec), end;
  if (ec) return;
  for (; it != end; it.increment(ec)) {
    if (ec) return;
    const fs::directory_entry& e = *it;
    std::error_code e2;
    // Links are tested first because is_directory follows them. A link to a .zrl file is still
    // collected, while a link to a folder is skipped, which also keeps link cycles out of the
    // walk.
    if (e.is_symlink(e2)) {
      if (e.is_regular_file(e2) && LowerAscii(e.path().extension().string()) == ".zrl")
        Out.push_back(e.path().string());
      continue;
    }
    if (e.is_directory(e2))
      CollectPlugins(e.path(), Out, Depth + 1);
    else if (e.is_regular_file(e2) && LowerAscii(e.path().extension().string()) == ".zrl")
      Out.push_back(e.path().string());
  }
}

void ShowStep(const std::string& Text) {
  if (startupStep) startupStep(Text);
}

void CopyField(char* Dest, size_t Size, const std::string& Text) {
  // Size counts the closing zero, so a 4-byte field takes at most 3 bytes of text. Size must be at
  // least 1, or the subtraction wraps.
  const size_t n = Utf8CutLength(Text, Size - 1);
  std::memcpy(Dest, Text.data(), n);
  Dest[n] = 0;
}

}  // namespace

std::vector<TPluginItem>& PluginList() { return pluginList; }
std::vector<std::string>& PluginToolBarFiles() { return toolBarFiles; }
const TPluginExports& PluginExports() { return exports; }

// Takes effect at the next LoadPluginLibrary, which copies both texts into the plug-in's buffer;
// call it before LoadPlugins for the registration pass to use it.
void SetPluginLanguage(const std::string& Code, const std::string& Name) {
  languageCode = Code;
  languageName = Name;
}

void SetPluginStartupStep(TStartupStep Step) { startupStep = Step; }

std::string PluginFieldText(const char* Field, size_t Size) {
  // The search stops at Size, so a field filled to its last byte without a zero is still read
  // within its bounds.
  const void* zero = std::memchr(Field, 0, Size);
  return std::string(Field, zero ? size_t(static_cast<const char*>(zero) - Field) : Size);
}

void CopyPluginText(char* Dest, int32_t MaxLen, const std::string& Text) {
  if (!Dest || MaxLen < 0) return;
  // MaxLen excludes the closing zero, so Dest needs room for MaxLen + 1 bytes.
  const size_t n = Utf8CutLength(Text, size_t(MaxLen));
  std::memcpy(Dest, Text.data(), n);
  Dest[n] = 0;
}

void SplitPluginTitle(const std::string& Title, std::string& PlainName, std::string& MenuCaption) {
  const size_t bar = Title.find('|');
  // "Blur|&Blur more" gives "Blur" and "&Blur more"; "|Blur" has nothing before the bar and gives
  // "Blur" twice. A second bar stays in the menu caption.
  if (bar != std::string::npos && bar > 0) {
    PlainName = Title.substr(0, bar);
    MenuCaption = Title.substr(bar + 1);
  } else {
    std::string whole = Title;
    if (bar != std::string::npos) whole.erase(bar, 1);
    PlainName = MenuCaption = whole;
  }
  // The cut comes before the clean-up, so caption markers that CaptionToPlainText removes still
  // count towards the 32 characters.
  PlainName = CaptionToPlainText(CutCharacters(PlainName, 32));
  MenuCaption = CutCharacters(MenuCaption, 32);
}

bool PluginFileTrusted(const std::string& FileName) {
  struct stat st {};
  if (::stat(FileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || Writable(st)) return false;
  // Every folder above it too: a writable folder lets its file be swapped.
  fs::path p = fs::path(FileName).parent_path();
  // Climbs one parent at a time up to the root. A stat that fails on the way refuses the file, and
  // the guard bounds the climb at 256 folders.
  for (int guard = 0; guard < 256 && !p.empty(); ++guard) {
    struct stat ds {};
    if (::stat(p.c_str(), &ds) != 0) return false;
    // The sticky temporary folder lets nobody replace another user's file.
    const bool sticky = (ds.st_mode & S_ISVTX) != 0 && ds.st_uid == 0;
    if (!sticky && Writable(ds)) return false;
    if (p == p.root_path()) break;
    p = p.parent_path();
  }
  return true;
}

// Drops the previous library first, even when the new one is then refused. An absolute path is
// required: dlopen would look up a bare name in the system's library folders, and the folder check
// needs a path that leads up to the root.
bool LoadPluginLibrary(const std::string& FileName) {
  UnloadPluginLibrary();
  if (FileName.empty() || FileName[0] != '/' || !PluginFileTrusted(FileName)) return false;
  // RTLD_NOW makes a library with unresolved symbols fail here instead of in the middle of a later
  // call; RTLD_LOCAL keeps its symbols from serving libraries loaded afterwards.
  void* handle = dlopen(FileName.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) return false;
  // Stored before the exports are checked, so that UnloadPluginLibrary can close the handle on
  // each failure path below.
  pluginLibrary = handle;
  auto bind = [handle](auto& slot, const char* name) {
    // dlsym answers null for a missing name, which leaves the slot null.
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(handle, name));
  };
  bind(exports.RegisterCompatibility, "RegisterCompatibility");
  bind(exports.RegisterApplication, "RegisterApplication");
  bind(exports.RegisterPluginLanguage, "RegisterPluginLanguage");
  bind(exports.RegisterPluginHeader, "RegisterPluginHeader");
  bind(exports.RegisterPluginStruct, "RegisterPluginStruct");
  bind(exports.RegisterPluginGlyph, "RegisterPluginGlyph");
  bind(exports.Execute, "Execute");
  bind(exports.AboutPlugin, "AboutPlugin");
  bind(exports.SetColorPicker, "SetColorPicker");
  bind(exports.SetPointClick, "SetPointClick");
  // These four are required. The other exports may be absent, so code that calls them has to test
  // for null first.
  if (!exports.RegisterCompatibility || !exports.RegisterPluginHeader || !exports.RegisterPluginStruct ||
      !exports.Execute) {
    UnloadPluginLibrary();
    return false;
  }
  try {
    if (exports.RegisterPluginLanguage) {
      if (char* buffer = exports.RegisterPluginLanguage()) {
        // The plug-in's buffer holds the code in bytes 0 to 3 and the name in bytes 4 to 67, each
        // with its closing zero. It is filled before the header is requested, so the plug-in
        // already knows the language when it answers.
        CopyField(buffer + 4, 64, languageName);
        CopyField(buffer, 4, languageCode);
      }
    }
    const TPluginHeader* header = exports.RegisterPluginHeader();
    // An empty host version is accepted as fitting; otherwise the first character has to be '7'.
    if (!header || (header->HostVersion[0] != 0 && header->HostVersion[0] != '7')) {
      UnloadPluginLibrary();
      return false;
    }
  } catch (...) {
    UnloadPluginLibrary();
    return false;
  }
  return true;
}

void UnloadPluginLibrary() {
  // RTLD_NODELETE keeps the code mapped: a widget or timer the plug-in
  // left behind never points into unmapped memory.
  if (pluginLibrary) dlclose(pluginLibrary);
  pluginLibrary = nullptr;
  exports = TPluginExports{};
}

bool IsPluginLoaded() { return pluginLibrary != nullptr; }

// Loads the library just long enough to copy its registration into a new list item, then unloads
// it. A file that fails to load, throws or gives an unknown kind adds nothing.
void ReadPluginFile(const std::string& FileName) {
  ShowStep(std::string(PluginMenuCaption) + " : " + fs::path(FileName).filename().string());
  if (!LoadPluginLibrary(FileName)) return;
  try {
    const TPluginHeader* h = exports.RegisterPluginHeader();
    // The cast turns a negative kind into a huge number, so one comparison keeps 0 to 4 and
    // rejects -1 (4294967295) as well.
    if (h && uint32_t(h->Kind) <= 4) {
      TPluginItem item;
      item.FileName = FileName;
      // The fields are copied into strings because the header belongs to the library, which is
      // unloaded at the end.
      item.Title = PluginFieldText(h->Title, sizeof h->Title);
      item.VersionText = PluginFieldText(h->VersionText, sizeof h->VersionText);
      item.Author = PluginFieldText(h->Author, sizeof h->Author);
      item.Comment = PluginFieldText(h->Comment, sizeof h->Comment);
      item.HostVersion = PluginFieldText(h->HostVersion, sizeof h->HostVersion);
      item.Kind = h->Kind;
      item.Requirements = h->Requirements;
      if (exports.RegisterPluginGlyph) {
        // The plug-in hands over a new picture at each call: ours to delete.
        std::unique_ptr<QImage> glyph(static_cast<QImage*>(exports.RegisterPluginGlyph()));
        if (glyph && glyph->width() == 19 && glyph->height() == 19) {
          QImage argb = glyph->convertToFormat(QImage::Format_ARGB32);
          // The bottom right pixel names the transparent colour. Alpha is forced to opaque here
          // and in the comparison, so pixels match on red, green and blue alone. The key is read
          // before the loop, which clears that pixel too.
          const QRgb key = argb.pixel(18, 18) | 0xFF000000u;
          for (int y = 0; y < 19; ++y)
            for (int x = 0; x < 19; ++x)
              if ((argb.pixel(x, y) | 0xFF000000u) == key) argb.setPixel(x, y, 0);
          item.Glyph = std::make_shared<QImage>(std::move(argb));
        }
      }
      pluginList.push_back(std::move(item));
    }
  } catch (...) {
    // A registration that throws makes the plug-in unusable.
  }
  // Reached after a caught exception as well, so no library stays loaded after the registration
  // pass.
  UnloadPluginLibrary();
}

int ComparePluginNames(const TPluginItem& A, const TPluginItem& B) {
  // The locale of the moment: the user's text order.
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  return collator.compare(QString::fromStdString(A.Title), QString::fromStdString(B.Title));
}

int LoadPlugins(const std::string& Folder) {
  if (Folder.empty()) return 0;
  ShowStep(PluginMenuCaption);
  std::vector<std::string> files;
  CollectPlugins(fs::path(Folder), files, 0);
  // Folds case first and falls back to the exact bytes, so the loading order does not depend on
  // the order the file system lists entries in. Equal paths end up side by side, as std::unique
  // needs.
  std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
    const std::string la = LowerAscii(a), lb = LowerAscii(b);
    return la != lb ? la < lb : a < b;
  });
  files.erase(std::unique(files.begin(), files.end()), files.end());
  for (const std::string& f : files) ReadPluginFile(f);
  // Sorts the whole list, including items that were there before this call, and the returned count
  // covers them too.
  std::sort(pluginList.begin(), pluginList.end(),
            [](const TPluginItem& a, const TPluginItem& b) { return ComparePluginNames(a, b) < 0; });
  return int(pluginList.size());
}

void ClearPluginList() {
  while (!pluginList.empty()) pluginList.pop_back();
}

bool IsPluginOnToolBar(int Index) {
  if (Index < 0 || Index >= int(pluginList.size())) return false;
  if (toolBarFiles.empty()) return true;
  // The tool bar list holds bare file names, so the folder is dropped before comparing; two
  // plug-ins with the same file name in different folders both match.
  const std::string name = LowerAscii(fs::path(pluginList[size_t(Index)].FileName).filename().string());
  for (const std::string& f : toolBarFiles)
    if (LowerAscii(f) == name) return true;
  return false;
}

bool Is8bfHostPresent(const std::string& Folder) {
  if (Folder.empty()) return false;
  std::error_code ec;
  if (!fs::is_directory(Folder, ec)) return false;
  for (fs::directory_iterator it(Folder, ec), end; !ec && it != end; it.increment(ec))
    if (LowerAscii(it->path().filename().string()) == "8bf.zrl" && it->is_regular_file(ec)) return true;
  return false;
}

bool PluginCommandEnabled(int32_t Kind, uint32_t R, const TPluginDocumentFacts& F) {
  bool ok = true;
  if (Kind == 0 || Kind == 1 || Kind == 3) ok = F.ImageOpen;
  // Without an image, kinds 0, 1 and 3 are already refused. Other kinds stay enabled unless they
  // ask for an image, and their remaining requirement bits are not looked at.
  if (!F.ImageOpen) return ok && !(R & BRW_REQ_IMAGE);
  // Past this point an image is open. Each test can turn ok to false but none turns it back, so
  // the conditions add up.
  if (Kind == 1) ok = ok && !F.BackgroundLockedOrHidden && F.LayerCount == 1;
  if (Kind == 0) ok = ok && F.TrueColor && !F.CurrentLayerLockedOrHidden && F.CurrentLayerBitmap;
  if (R & BRW_REQ_TWO_DOCUMENTS) ok = ok && F.DocumentCount >= 2;
  // In these opposed pairs the first bit wins when both are set: a plug-in asking for true colour
  // and 256 colours is enabled for true colour.
  if (R & BRW_REQ_TRUE_COLOR)
    ok = ok && F.TrueColor;
  else if (R & BRW_REQ_256_COLORS)
    ok = ok && !F.TrueColor;
  if (R & BRW_REQ_TRANSPARENT)
    ok = ok && F.BackgroundTransparent;
  else if (R & BRW_REQ_NOT_TRANSPARENT)
    ok = ok && !F.BackgroundTransparent;
  if (R & BRW_REQ_SELECTION)
    ok = ok && F.SelectionShown;
  else if (R & BRW_REQ_NO_SELECTION)
    ok = ok && !F.SelectionShown;
  if (R & BRW_REQ_LAYERS)
    ok = ok && F.LayerCount > 1;
  else if (R & BRW_REQ_ONE_LAYER)
    ok = ok && F.LayerCount == 1;
  if (R & BRW_REQ_ALPHA)
    ok = ok && F.BackgroundAlpha;
  else if (R & BRW_REQ_NO_ALPHA)
    ok = ok && !F.BackgroundAlpha;
  const std::string& n = F.FileName;
  if (R & BRW_REQ_JPEG) ok = ok && IsJpegFileName(n);
  if (R & BRW_REQ_GIF) ok = ok && IsGifFileName(n);
  if (R & BRW_REQ_PNG) ok = ok && HasFileExt(n, {".png"});
  if (R & BRW_REQ_BMP) ok = ok && HasFileExt(n, {".bmp", ".dib", ".rle"});
  if (R & BRW_REQ_TIFF) ok = ok && HasFileExt(n, {".tif", ".tiff", ".fax"});
  if (R & BRW_REQ_SELECTION_FILE) ok = ok && IsZrsFileName(n);
  if (R & BRW_REQ_METADATA) ok = ok && F.HasMetadata;
  return ok;
}
