/*
 * Turns what a language library's exports answered into the program's own text variables. A
 * candidate passes a path and ownership test, then a check of the file itself, and is then read in
 * a child process; the answers come back as plain data. They are filtered by version, code page
 * and placeholders, and collected before one of them is stored, so a refused library leaves the
 * program's texts as they were. After the store, names built from those texts are refreshed and
 * gaps are filled in English. The search over candidates stops at the first accepted one and
 * reports the others by verdict.
 */
#include "localisation/LoadDLLTranslation.h"

#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "formats/registry.h"
#include "localisation/LibraryFileCheck.h"
#include "platform/core/DateFormat.h"
#include "platform/core/Placeholders.h"
#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"

namespace {

// Must stay equal to the length the reader allows an export: a text of this size is taken as
// possibly cut, a shorter one as whole.
constexpr std::int32_t MaxTextLength = LibraryTextMaxLen;

// Kept apart from the string so that a pattern set to empty still counts as set and is not
// replaced by the locale's.
bool systemPatternSet = false;
std::string systemPattern;

// Cuts a UTF-8 text cut short at the buffer's end back to a character boundary.
void TrimPartialUtf8(std::string& Text) {
  // Only a text that filled the buffer can have lost its end, so a shorter one is left alone even
  // if its last bytes are malformed.
  if (Text.size() < static_cast<size_t>(MaxTextLength)) return;
  size_t end = Text.size();
  size_t lead = end;
  while (lead > 0 && (static_cast<unsigned char>(Text[lead - 1]) & 0xC0) == 0x80) --lead;
  // Nothing but continuation bytes: there is no boundary to cut back to, and the conversion that
  // follows refuses such a text.
  if (lead == 0) return;
  const unsigned char c = static_cast<unsigned char>(Text[lead - 1]);
  // The lead byte tells how long its character is. With 1000 bytes ending in E2 82, lead stops at
  // 999, E2 needs 3 bytes and only 2 are there, so the text is cut to 998. A complete last
  // character is kept.
  const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  if (end - (lead - 1) < need) Text.resize(lead - 1);
}

// Owns one iconv descriptor from a given code page to UTF-8. An unknown code page does not fail
// here: the descriptor stays -1 and every Convert then answers false.
class TConverter {
 public:
  explicit TConverter(const std::string& CodePage) {
    Cd = iconv_open("UTF-8", CodePage.c_str());
  }
  ~TConverter() {
    if (Cd != reinterpret_cast<iconv_t>(-1)) iconv_close(Cd);
  }
  // A copy would hold the same descriptor and close it a second time.
  TConverter(const TConverter&) = delete;
  TConverter& operator=(const TConverter&) = delete;

  // The library contract carries zero-terminated single-byte texts: a code
  // page that does not keep ASCII as it is (UTF-16, UTF-32, EBCDIC ...)
  // cannot be one a library's texts are written in.
  bool KeepsAscii() {
    // The sample must come back byte for byte. UTF-16, for instance, would read the bytes of "01"
    // as one character, so the output differs. A code page iconv could not open fails here too.
    const std::string ascii = "0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz";
    std::string out;
    return Convert(ascii, out) && out == ascii;
  }

  // Converts the whole of In or nothing: on a byte that is invalid or a character that is
  // incomplete it answers false and leaves Out untouched.
  bool Convert(const std::string& In, std::string& Out) {
    if (Cd == reinterpret_cast<iconv_t>(-1)) return false;
    // Puts the descriptor back in its initial state, since a conversion that failed midway may
    // have left a shift state behind for the next text.
    iconv(Cd, nullptr, nullptr, nullptr, nullptr);
    std::string src = In;
    // Four bytes of room for each input byte, plus four so that the buffer is not empty for an
    // empty text. One byte E9 in CP1252 gets 8 bytes, uses 2 (C3 A9), and the resize below drops
    // the 6 left over.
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
  // With a Signature of "ds", a text whose placeholders give "d" or none at all fits, while "s" or
  // "dsd" does not. Order counts as much as number, because arguments are matched by position.
  const std::string sig = FormatPlaceholders(Text);
  return std::string_view(Signature).substr(0, sig.size()) == sig && sig.size() <= std::strlen(Signature);
}

// The whole text must be one decimal number in range: "12" gives 12, while "12 ", "+5", an empty
// text and 99999999999 all give 0. A caller cannot tell these from a real "0".
std::int32_t DecimalOrZero(const std::string& Text) {
  std::int32_t value = 0;
  const char* end = Text.data() + Text.size();
  const auto [ptr, ec] = std::from_chars(Text.data(), end, value);
  if (ec != std::errc() || ptr != end || Text.empty()) return 0;
  return value;
}

// Passes when the owner is the current user or root and neither group nor others have write
// permission: mode 0755 passes, 0775 does not.
bool OwnedSafely(const struct stat& St) {
  if (St.st_uid != getuid() && St.st_uid != 0) return false;
  return (St.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Works by content in two passes, so it must run after the library's texts are stored. The first
// swaps a text that still equals its French built-in; the second fills texts that are empty. What
// a library translated itself is kept.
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
      // Said by every reader of a cut file; no library has an export for it.
      {&GetMsgIncompleteFile,
       "Le fichier est incomplet ou endommagé : seule la partie lisible de l'image a été chargée.",
       "The file is incomplete or damaged: only the readable part of the image was loaded."},
      // Newer than every library, like the line above: why a save or a
      // worker failed, and the printing and help texts.
      {&GetMsgDiskFull, "Le disque est plein.", "The disk is full."},
      {&GetMsgReadOnlyMedium, "Le support est en lecture seule.", "The medium is read-only."},
      {&GetMsgAccessDenied, "Accès refusé.", "Access denied."},
      {&GetMsgFolderGone, "Le dossier n'existe plus.", "The folder no longer exists."},
      {&GetMsgOutOfMemory, "Mémoire insuffisante pour terminer l'opération !",
       "Not enough memory to finish the operation!"},
      {&GetMsgUnexpectedError, "Erreur inattendue pendant l'opération !", "Unexpected error during the operation!"},
      {&TextPdfFilePrinter, "Imprimer dans un fichier (PDF)", "Print to file (PDF)"},
      {&TextPdfFileType, "Document PDF", "PDF document"},
      {&BatchEndWithErrorsText, "Traitement terminé avec des erreurs !", "Processing completed with errors!"},
      {&TextNoBrowser, "Aucun navigateur n'a pu être lancé pour afficher :\r%s", "No web browser could be started to show:\r%s"},
  };
  // The test is an exact match, accents and spacing included, so a built-in text changed elsewhere
  // must be changed in this table too or it stays French. A library that answers the very same
  // French text has it replaced as well.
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

// Takes effect at the next accepted library, so it has to be called before the search for one.
void SetSystemFileDatePattern(const std::string& Pattern) {
  systemPattern = Pattern;
  systemPatternSet = true;
}

std::string LibraryCodePage(const std::string& Charset, const std::string& Code) {
  // The name is passed on as given; one that iconv does not know is refused later by the ASCII
  // test. Language codes are compared exactly, in capitals.
  if (!Charset.empty()) return Charset;
  if (Code == "HU") return "CP1250";
  if (Code == "TR") return "CP1254";
  return "CP1252";
}

// For /opt/app/lang.so, both the file and the folder /opt/app must pass the owner and mode test. A
// failing stat, as for a missing file, answers false.
bool IsTrustedLibraryFile(const std::string& FileName) {
  const std::filesystem::path path(FileName);
  if (!path.is_absolute()) return false;
  struct stat file {};
  if (stat(FileName.c_str(), &file) != 0 || !S_ISREG(file.st_mode) || !OwnedSafely(file)) return false;
  struct stat folder {};
  const std::string dir = path.parent_path().string();
  return stat(dir.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode) && OwnedSafely(folder);
}

// Works in two stages: up to the check for an empty list nothing global is written and each
// refusal simply returns; after it, the texts are stored and no refusal can follow. Keep new
// checks in the first stage, or a refused library would leave a mix of languages for the next
// candidate.
TLibraryVerdict AcceptLibraryAnswers(const TLibraryAnswers& Answers) {
  // There is no default case, so a new outcome needs its own line here; without one it would be
  // handled as Answered.
  switch (Answers.Outcome) {
    case TReaderOutcome::Answered: break;
    case TReaderOutcome::NotLoadable: return TLibraryVerdict::Damaged;
    case TReaderOutcome::Crashed: return TLibraryVerdict::Crashed;
    case TReaderOutcome::ExitedWithoutAnswer: return TLibraryVerdict::NoAnswer;
    case TReaderOutcome::Overrun: return TLibraryVerdict::Overrun;
    case TReaderOutcome::TimedOut: return TLibraryVerdict::TimedOut;
  }
  // Each key's first answer; the version's first two, in order.
  const auto table = TextKeyTable();
  // Indexed by key. The pointers refer into Answers.Answers, which must not change while they are
  // in use.
  std::vector<const TExportAnswer*> answer(table.size(), nullptr);
  const TExportAnswer* versions[2] = {nullptr, nullptr};
  for (const TExportAnswer& a : Answers.Answers) {
    // The key comes from the child's reply and is used as an index, so one beyond the table is
    // dropped.
    if (a.Key >= table.size()) continue;
    if (table[a.Key].Use == TTextUse::Version) {
      if (!versions[0]) versions[0] = &a;
      else if (!versions[1]) versions[1] = &a;
    } else if (!answer[a.Key]) {
      answer[a.Key] = &a;
    }
  }
  // Skipped has no refusal message, so a library with a missing or unaccepted version is passed
  // over silently.
  if (!versions[0] || !IsAcceptedLibraryVersion(*versions[0], versions[1])) return TLibraryVerdict::Skipped;

  // An export's text counts only when it answered its own buffer with a
  // terminated text; anything else is refused and the program's text stays.
  const auto usable = [&](const TTextKeyInfo* Info) -> const std::string* {
    if (!Info) return nullptr;
    // The index is found by pointer subtraction, so Info has to point into this same table.
    const TExportAnswer* a = answer[size_t(Info - table.data())];
    return a && a->ReturnedDest && a->Terminated ? &a->Text : nullptr;
  };

  // The code page first: every other text is converted from it.
  const std::string* charset = usable(FindTextKey("GetTrCharset"));
  const std::string* code = usable(FindTextKey("GetTrCode"));
  // Without a code of its own, the library is judged by the language code the program holds now,
  // since the new texts are not stored yet.
  const std::string codePage = LibraryCodePage(charset ? *charset : std::string(), code ? *code : GetTrCode);
  const bool utf8 = codePage == "UTF-8" || codePage == "utf-8" || codePage == "UTF8";
  TConverter converter(codePage);
  if (!converter.KeepsAscii()) return TLibraryVerdict::NoTexts;

  // Holds each target variable with its converted text until the library is known to be accepted.
  std::vector<std::pair<std::string*, std::string>> accepted;
  bool hasPrintUnit = false;
  std::int32_t printUnit = 0;
  for (const TTextKeyInfo& info : table) {
    if (!info.ReadByProgram()) continue;
    const std::string* raw = usable(&info);
    if (!raw) continue;
    // The number bypasses the accepted list, so a library that answers only this one still ends as
    // NoTexts. A malformed number is stored as 0, not ignored.
    if (info.Use == TTextUse::Number) {
      hasPrintUnit = true;
      printUnit = DecimalOrZero(*raw);
      continue;
    }
    std::string cut = *raw;
    // Has to come before the conversion: half a character at the end would make Convert fail and
    // lose the whole text instead of its last character.
    if (utf8) TrimPartialUtf8(cut);
    std::string text;
    if (!converter.Convert(cut, text)) continue;
    // Checked on the converted text, the form in which it will later be formatted. A misfit drops
    // this text alone, and the program's own stays.
    if (!PlaceholdersFit(text, info.Signature)) continue;
    accepted.emplace_back(info.Variable, std::move(text));
  }
  // Not one text of its own: the next candidate may do better.
  if (accepted.empty()) return TLibraryVerdict::NoTexts;
  for (auto& [variable, text] : accepted) *variable = std::move(text);
  if (hasPrintUnit) LanguagePrintUnit = printUnit;

  // These names are built from texts stored just above, so they must follow that loop. An empty
  // source leaves the current name in place.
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
  // Must come before the next line: GetTrMnuPath may still be empty here and gets its English
  // default in this call. The format names are registered once they all have their final text.
  ApplyEnglishRules();
  FormatNamePath = "Brindlewick " + GetTrMnuPath;
  RegisterTranslatedFormatNames();
  return TLibraryVerdict::Accepted;
}

// The checks run from cheap to costly, and a file refused by one of the first two never gets a
// child process started for it.
TLibraryVerdict ReadTranslationLibrary(const std::string& FileName) {
  if (!IsTrustedLibraryFile(FileName)) return TLibraryVerdict::Skipped;
  switch (CheckLibraryFile(FileName)) {
    case TLibraryFileCheck::Sound: break;
    case TLibraryFileCheck::Damaged: return TLibraryVerdict::Damaged;
    case TLibraryFileCheck::OtherKind: return TLibraryVerdict::OtherKind;
    case TLibraryFileCheck::DataExports: return TLibraryVerdict::DataExports;
  }
  return AcceptLibraryAnswers(ReadLibraryOutOfProcess(FileName));
}

bool LoadTranslationLibrary(const std::string& FileName) {
  return ReadTranslationLibrary(FileName) == TLibraryVerdict::Accepted;
}

// An empty result means there is nothing to tell. Every other verdict must set format, as it is
// dereferenced after the switch; a new verdict needs a case here.
std::string LibraryRefusalText(TLibraryVerdict Verdict, const std::string& Name) {
  const std::string* format = nullptr;
  switch (Verdict) {
    case TLibraryVerdict::Accepted:
    case TLibraryVerdict::Skipped: return std::string();
    case TLibraryVerdict::Damaged: format = &MsgLanguageLibraryDamaged; break;
    case TLibraryVerdict::OtherKind: format = &MsgLanguageLibraryOtherKind; break;
    case TLibraryVerdict::DataExports: format = &MsgLanguageLibraryDataExports; break;
    case TLibraryVerdict::Crashed: format = &MsgLanguageLibraryCrashed; break;
    case TLibraryVerdict::NoAnswer: format = &MsgLanguageLibraryNoAnswer; break;
    case TLibraryVerdict::Overrun: format = &MsgLanguageLibraryOverrun; break;
    case TLibraryVerdict::TimedOut: format = &MsgLanguageLibraryTimedOut; break;
    case TLibraryVerdict::NoTexts: format = &MsgLanguageLibraryNoTexts; break;
  }
  return FormatText(*format, Name);
}

// Either callback may be unset. A refused candidate has changed no text, so the next one starts
// from the same state; false means that none was accepted, or that the list was empty.
bool FindTranslationLibrary(const std::vector<std::string>& Candidates,
                            const std::function<void(const std::string& Name)>& ShowStep,
                            const std::function<void(const std::string& Message)>& ShowRefusal) {
  for (const std::string& candidate : Candidates) {
    const std::string name = std::filesystem::path(candidate).filename().string();
    // Announced before the read, which can last as long as the reader's time limit.
    if (ShowStep) ShowStep(name);
    const TLibraryVerdict verdict = ReadTranslationLibrary(candidate);
    if (verdict == TLibraryVerdict::Accepted) return true;
    const std::string message = LibraryRefusalText(verdict, name);
    if (ShowRefusal && !message.empty()) ShowRefusal(message);
  }
  return false;
}
