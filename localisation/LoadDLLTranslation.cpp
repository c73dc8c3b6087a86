#include "localisation/LoadDLLTranslation.h"

#include <dlfcn.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "formats/registry.h"
#include "platform/core/DateFormat.h"
#include "platform/core/Placeholders.h"
#include "platform/core/Texts.h"

namespace {

using TTextExport = char* (*)(char* Dest, std::int32_t MaxLen);

constexpr std::int32_t MaxTextLength = 1000;

bool systemPatternSet = false;
std::string systemPattern;

// The library stays loaded only within one call.
class TLibrary {
 public:
  explicit TLibrary(const std::string& FileName) { Handle = dlopen(FileName.c_str(), RTLD_NOW | RTLD_LOCAL); }
  ~TLibrary() {
    if (Handle) dlclose(Handle);
  }
  TLibrary(const TLibrary&) = delete;
  TLibrary& operator=(const TLibrary&) = delete;
  bool Loaded() const { return Handle != nullptr; }
  TTextExport Find(const char* Name) const {
    return reinterpret_cast<TTextExport>(dlsym(Handle, Name));
  }

  // The export's text read from our own buffer, whatever pointer it returns;
  // false when the export is missing or answers null.
  bool Read(const char* Name, std::string& Text) {
    const TTextExport fn = Find(Name);
    if (!fn) return false;
    std::memset(Buffer, 0, sizeof Buffer);
    if (!fn(Buffer, MaxTextLength)) return false;
    Buffer[MaxTextLength] = 0;
    Text.assign(Buffer);
    return true;
  }

 private:
  void* Handle = nullptr;
  char Buffer[MaxTextLength + 1] = {};
};

// Cuts a UTF-8 text cut short at the buffer's end back to a character boundary.
void TrimPartialUtf8(std::string& Text) {
  if (Text.size() < static_cast<size_t>(MaxTextLength)) return;
  size_t end = Text.size();
  size_t lead = end;
  while (lead > 0 && (static_cast<unsigned char>(Text[lead - 1]) & 0xC0) == 0x80) --lead;
  if (lead == 0) return;
  const unsigned char c = static_cast<unsigned char>(Text[lead - 1]);
  const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  if (end - (lead - 1) < need) Text.resize(lead - 1);
}

class TConverter {
 public:
  explicit TConverter(const std::string& CodePage) {
    Cd = iconv_open("UTF-8", CodePage.c_str());
  }
  ~TConverter() {
    if (Cd != reinterpret_cast<iconv_t>(-1)) iconv_close(Cd);
  }
  TConverter(const TConverter&) = delete;
  TConverter& operator=(const TConverter&) = delete;

  bool Convert(const std::string& In, std::string& Out) {
    if (Cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv(Cd, nullptr, nullptr, nullptr, nullptr);
    std::string src = In;
    std::string dst(src.size() * 4 + 4, '\0');
    char* s = src.data();
    size_t sLeft = src.size();
    char* d = dst.data();
    size_t dLeft = dst.size();
    if (iconv(Cd, &s, &sLeft, &d, &dLeft) == static_cast<size_t>(-1) || sLeft != 0) return false;
    dst.resize(dst.size() - dLeft);
    Out = std::move(dst);
    return true;
  }

 private:
  iconv_t Cd;
};

// A library's placeholders must be a leading part of the ones the program
// passes; fewer are allowed, more or others would misread the arguments.
bool PlaceholdersFit(const std::string& Text, const char* Signature) {
  const std::string sig = FormatPlaceholders(Text);
  return std::string_view(Signature).substr(0, sig.size()) == sig && sig.size() <= std::strlen(Signature);
}

std::int32_t DecimalOrZero(const std::string& Text) {
  std::int32_t value = 0;
  const char* end = Text.data() + Text.size();
  const auto [ptr, ec] = std::from_chars(Text.data(), end, value);
  if (ec != std::errc() || ptr != end || Text.empty()) return 0;
  return value;
}

bool OwnedSafely(const struct stat& St) {
  if (St.st_uid != getuid() && St.st_uid != 0) return false;
  return (St.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

void ApplyEnglishRules() {
  struct TReplace {
    std::string* Text;
    const char* BuiltIn;
    const char* English;
  };
  const TReplace replacements[] = {
      {&GetTrFmtAverage, "Moyenne : %.2f", "Average : %.2f"},
      {&GetTrFmtMediane, "Médiane : %d", "Median : %d"},
      {&GetTrLblDeltaX, "Delta X", "Offset X"},
      {&GetTrLblDeltaY, "Delta Y", "Offset Y"},
  };
  for (const TReplace& r : replacements)
    if (*r.Text == r.BuiltIn) *r.Text = r.English;

  struct TDefault {
    std::string* Text;
    const char* English;
  };
  const TDefault defaults[] = {
      {&GetTrHntDeformTool, "Deform tool"},
      {&GetTrHntArtTool, "Artistic paintbrush tool"},
      {&GetTrHntNozzlesTool, "Nozzle tool"},
      {&GetTrLblSymmetry2, "Symmetry"},
      {&GetTrMnuPerspectiveCorrection, "Perspective correction"},
      {&GetTrMnuHorizonCorrection, "Horizon correction"},
      {&GetTrMnuCircularBlur, "Circular blur"},
      {&GetTrLblCursorBig, "True size cursor for drawing"},
      {&GetTrLblLayerBounds, "Show active layer bounds"},
      {&GetTrLblRawWB, "Automatic white balance for RAW images"},
      {&GetTrLblDrawAlpha, "Draw on Alpha transparency"},
      {&GetTrMnuExpTxtDir, "Textures folder"},
      {&GetTrMnuUseTexture, "Use as texture"},
      {&GetTrMnuMultiline, "Display thumbnails in multiline"},
      {&GetTrLblAutoSelLayer, "Auto select layer"},
      {&GetTrLblNumLayer, "Display layer number"},
      {&GetTrMnuFolderPNG, "PNG data folder"},
      {&GetTrMnuAnimateSel, "Animate selection"},
      {&GetTrMnuOrder, "Order"},
      {&GetTrMnuSendToBack, "Send to back"},
      {&GetTrMnuBringToFront, "Bring to front"},
      {&GetTrMnuUp, "Up"},
      {&GetTrMnuDown, "Down"},
      {&GetTrCharSpacingX, "X Spacing"},
      {&GetTrCharSpacingY, "Y Spacing"},
      {&GetTrLblVistaW7, "Vista & Windows 7"},
      {&GetTrLblDialogXP, "Use old style dialog box"},
      {&GetTrLblApplyToAlpha, "Apply to Alpha channel"},
      {&GetTrLblAutoExpandLayer, "Expand layer for drawing"},
      {&GetTrMnuShellExt, "Shell Extension"},
      {&GetTrLblVistaSkin, "Use old interface skin"},
      {&GetTrMnuPath, "Vectorial path"},
      {&GetTrMnuSelToPath, "Convert selection to path"},
      {&GetTrMnuPathAdd, "Add"},
      {&GetTrMnuPathMove, "Move all points"},
      {&GetTrMnuPathClosed, "Close path"},
      {&GetTrMnuPathBezier, "Bezier mode"},
      {&GetTrMnuPathSymetric, "Symetric control points"},
      {&GetTrMnuPathResetAll, "Reset all points"},
      {&GetTrMnuPathAntialiasAll, "Antialias all points"},
      {&GetTrMnuPathToSel, "Convert path to selection"},
      {&GetTrMnuPathClose, "Close"},
      {&GetTrLblDialogBox, "Dialog boxes"},
      {&GetTrLblMemDlgParams, "Memorize parameters"},
      {&GetTrLblLayerOptions, "Use layer options"},
      // No library exports it, and forms copy empty texts once a library is
      // loaded: without this the animated-GIF dialog's instruction would vanish.
      {&GetTrLblDelay2, "<== Enter 0 to skip this layer"},
  };
  for (const TDefault& d : defaults)
    if (d.Text->empty()) *d.Text = d.English;
}

}  // namespace

void SetSystemFileDatePattern(const std::string& Pattern) {
  systemPattern = Pattern;
  systemPatternSet = true;
}

std::string LibraryCodePage(const std::string& Charset, const std::string& Code) {
  if (!Charset.empty()) return Charset;
  if (Code == "HU") return "CP1250";
  if (Code == "TR") return "CP1254";
  return "CP1252";
}

bool IsTrustedLibraryFile(const std::string& FileName) {
  const std::filesystem::path path(FileName);
  if (!path.is_absolute()) return false;
  struct stat file {};
  if (stat(FileName.c_str(), &file) != 0 || !S_ISREG(file.st_mode) || !OwnedSafely(file)) return false;
  struct stat folder {};
  const std::string dir = path.parent_path().string();
  return stat(dir.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode) && OwnedSafely(folder);
}

bool LoadTranslationLibrary(const std::string& FileName) {
  if (!IsTrustedLibraryFile(FileName)) return false;
  TLibrary library(FileName);
  if (!library.Loaded()) {
    dlerror();  // the reason goes nowhere: a bad candidate is simply skipped
    return false;
  }
  return AcceptTranslationTexts(
      [&library](const char* Name, std::string& Text) { return library.Read(Name, Text); });
}

bool AcceptTranslationTexts(const TTranslationTextReader& Read) {
  std::string version;
  if (!Read("GetCompatibility", version)) return false;
  if (version != "1.7") {
    if (!Read("GetCompatibility", version) || version != "1.8") return false;
  }

  // The code page first: every other text is converted from it.
  std::string charset, code;
  Read("GetTrCharset", charset);
  if (!Read("GetTrCode", code)) code = GetTrCode;
  const std::string codePage = LibraryCodePage(charset, code);
  const bool utf8 = codePage == "UTF-8" || codePage == "utf-8" || codePage == "UTF8";
  TConverter converter(codePage);

  for (const TTextKeyInfo& info : TextKeyTable()) {
    if (!info.ReadByProgram()) continue;
    std::string raw;
    if (!Read(info.Name, raw)) continue;
    if (info.Use == TTextUse::Number) {
      LanguagePrintUnit = DecimalOrZero(raw);
      continue;
    }
    if (utf8) TrimPartialUtf8(raw);
    std::string text;
    if (!converter.Convert(raw, text)) continue;
    if (!PlaceholdersFit(text, info.Signature)) continue;
    *info.Variable = std::move(text);
  }

  if (!GetTrMnuSelection.empty()) FormatNameSelection = "Brindlewick " + GetTrMnuSelection;
  if (!GetTrMnuImage.empty()) FormatNameLayered = "Brindlewick " + GetTrMnuImage;
  if (!GetTrMnuImageProperties.empty()) PictureDialogProperties = GetTrMnuImageProperties;
  if (!GetTrLblModeTransparent.empty()) PictureInfoTransparency = GetTrLblModeTransparent;
  if (!GetTrMnuModeRGBA.empty()) PictureInfoRgba = GetTrMnuModeRGBA;
  if (!GetTrMnuAnimatedGif.empty()) PictureInfoAnimatedGif = GetTrMnuAnimatedGif;
  LayeredReadErrorText = GetShpMsgStreamError;
  if (GetTrFmtFileDate.empty())
    GetTrFmtFileDate = systemPatternSet ? systemPattern
                                        : DateFormatLocale().ShortDateFormat + " " + DateFormatLocale().ShortTimeFormat;
  ApplyEnglishRules();
  FormatNamePath = "Brindlewick " + GetTrMnuPath;
  RegisterTranslatedFormatNames();
  return true;
}

bool FindTranslationLibrary(const std::vector<std::string>& Candidates,
                            const std::function<void(const std::string& Name)>& ShowStep) {
  for (const std::string& candidate : Candidates) {
    if (ShowStep) ShowStep(std::filesystem::path(candidate).filename().string());
    if (LoadTranslationLibrary(candidate)) return true;
  }
  return false;
}
