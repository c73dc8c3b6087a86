// Damaged and hostile language libraries: each is refused, said by name,
// and leaves the program's texts as they were, alone or before a good
// library, which is then taken. The broken libraries are built from one small
// source (damaged/damaged.c); the cut and altered files are made here from
// the shipped English library.
#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "localisation/LibraryFileCheck.h"
#include "localisation/LibraryReader.h"
#include "ProgramFolderForLibraries.h"
#include "localisation/LoadDLLTranslation.h"
#include "platform/core/Texts.h"
#include "platform/core/Folders.h"
#include "shell/FileSearch.h"

namespace fs = std::filesystem;

namespace {

// Feeds spoiled language libraries to the program and checks the verdict, the refusal message and
// the texts afterwards. The DamagedLibrary fixture writes images into a temporary program folder,
// where Find searches for them or a test hands them to the file check or the reader. The
// LibraryAnswers tests need no files and pass hand-made answers to the accepting and decoding
// steps. The texts are global to the program, so tests that change them reset them before each
// case; a text taken earlier would otherwise look like one taken now.
std::string ReadBytes(const fs::path& File) {
  std::ifstream in(File, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The sections of an ELF file with bytes in it: name, offset, size.
struct TSection {
  std::string Name;
  size_t Offset, Size;
};
// Image must be a whole, valid ELF file: the offsets in its headers are used without bounds
// checks, so this is called before any byte is altered.
std::vector<TSection> SectionsOf(const std::string& Image) {
  std::vector<TSection> out;
  ElfW(Ehdr) eh;
  std::memcpy(&eh, Image.data(), sizeof eh);
  ElfW(Shdr) names;
  std::memcpy(&names, Image.data() + eh.e_shoff + size_t(eh.e_shstrndx) * sizeof(ElfW(Shdr)), sizeof names);
  for (size_t i = 1; i < eh.e_shnum; ++i) {
    ElfW(Shdr) sh;
    std::memcpy(&sh, Image.data() + eh.e_shoff + i * sizeof sh, sizeof sh);
    // A section such as .bss takes no space in the file, so a flip at its offset would hit other
    // bytes, and a size of 0 would make Size - 1 wrap round in the flip test.
    if (sh.sh_type == SHT_NOBITS || sh.sh_size == 0) continue;
    out.push_back({Image.data() + names.sh_offset + sh.sh_name, size_t(sh.sh_offset), size_t(sh.sh_size)});
  }
  return out;
}

class DamagedLibrary : public ::testing::Test {
 protected:
  fs::path Folder;

  void SetUp() override {
    ResetTextsForTesting();
    Folder = MakeProgramFolderForLibraries("brw-damaged");
  }
  void TearDown() override {
    ResetTextsForTesting();
    // The override is taken back before the folder is deleted, so the program folder does not
    // point at a missing path.
    SetProgramFolderForTesting({});
    fs::remove_all(Folder);
  }

  std::string Write(const std::string& File, const std::string& Bytes) {
    const fs::path to = Folder / File;
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the mode is set and the path is used. An existing file of that name is replaced.
    std::ofstream(to, std::ios::binary | std::ios::trunc) << Bytes;
    fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec |
                            fs::perms::group_read | fs::perms::others_read);
    return to.string();
  }
  static std::string English() { return ReadBytes(BRW_ENGLISH_PLG); }

  // The search as start-up runs it; the splash's names and the refusals.
  bool Find(std::vector<std::string>& Refusals) {
    const auto list = FindFiles(ProgramFolder().string(), "*.plg", false);
    // Refusals are appended, so a caller that searches twice clears the list in between. The
    // result tells whether a library was taken.
    return FindTranslationLibrary(*list, nullptr, [&](const std::string& M) { Refusals.push_back(M); });
  }
};

struct TCase {
  const char* What;
  std::function<std::string()> Bytes;
  TLibraryVerdict Verdict;
};

// A missing file reads as an empty string, which the test catches before it writes the case.
std::string Built(const char* Name) { return ReadBytes(fs::path(BRW_DAMAGED_PLG_DIR) / (std::string(Name) + ".plg")); }

std::vector<TCase> Cases() {
  const auto english = [] { return ReadBytes(BRW_ENGLISH_PLG); };
  return {
      {"cut to 4096 bytes", [=] { return english().substr(0, 4096); }, TLibraryVerdict::Damaged},
      {"cut inside its headers", [=] { return english().substr(0, 40); }, TLibraryVerdict::Damaged},
      {"text, not a library", [] { return std::string("not a library\n"); }, TLibraryVerdict::Damaged},
      {"another processor", [=] {
         std::string b = english();
         // Only the processor number changes and the file stays whole: x86-64 is 62, and 62 ^ 0x7f
         // gives 65.
         b[offsetof(ElfW(Ehdr), e_machine)] ^= 0x7f;
         return b;
       }, TLibraryVerdict::OtherKind},
      {"texts exported as data", [] { return Built("data-exports"); }, TLibraryVerdict::DataExports},
      {"an export 4 KiB past its buffer", [] { return Built("overrun-4k"); }, TLibraryVerdict::Overrun},
      {"an export 64 KiB past its buffer", [] { return Built("overrun-64k"); }, TLibraryVerdict::Crashed},
      {"a faulting export", [] { return Built("crashing-export"); }, TLibraryVerdict::Crashed},
      {"a faulting constructor", [] { return Built("crashing-constructor"); }, TLibraryVerdict::Crashed},
      {"a constructor calling _exit(7)", [] { return Built("exiting-constructor"); }, TLibraryVerdict::NoAnswer},
      {"a constructor that sleeps", [] { return Built("sleeping-constructor"); }, TLibraryVerdict::TimedOut},
      {"null pointers", [] { return Built("null-pointers"); }, TLibraryVerdict::NoTexts},
      {"wild pointers", [] { return Built("wild-pointers"); }, TLibraryVerdict::NoTexts},
      {"no terminating zero", [] { return Built("no-terminator"); }, TLibraryVerdict::NoTexts},
      {"placeholders in captions", [] { return Built("bad-placeholders"); }, TLibraryVerdict::NoTexts},
      {"bytes outside the code page", [] { return Built("bad-code-page"); }, TLibraryVerdict::NoTexts},
      {"UTF-16 texts", [] { return Built("utf16"); }, TLibraryVerdict::NoTexts},
      {"only GetCompatibility", [] { return Built("only-compatibility"); }, TLibraryVerdict::NoTexts},
  };
}

// Each case is searched twice, first with the damaged file alone, then with the English library
// beside it. The refusal must be the same both times, and the second search must go on to the good
// library.
TEST_F(DamagedLibrary, EachIsRefusedByNameAloneAndTheNextCandidateIsTaken) {
  // The small source itself makes a sound library: the faults are the cases'.
  ASSERT_TRUE(LoadTranslationLibrary(Write("sound.plg", Built("sound"))));
  EXPECT_EQ(GetTrMnuFile, "&File");
  fs::remove(Folder / "sound.plg");

  for (const TCase& c : Cases()) {
    SCOPED_TRACE(c.What);
    // This name has to come before KestraEN.plg in the search, since the second half expects both
    // the refusal and the good library.
    const std::string name = "a-damaged.plg";
    const std::string bytes = c.Bytes();
    ASSERT_FALSE(bytes.empty());
    const auto started = std::chrono::steady_clock::now();
    ResetTextsForTesting();
    // The previous case left this good library behind; if it stayed, the first search would
    // succeed.
    fs::remove(Folder / "KestraEN.plg");
    Write(name, bytes);
    std::vector<std::string> refusals;
    EXPECT_FALSE(Find(refusals));
    EXPECT_EQ(refusals, (std::vector<std::string>{LibraryRefusalText(c.Verdict, name)}));
    EXPECT_EQ(refusals.empty() ? "" : refusals[0].substr(0, refusals[0].find(name) + name.size()),
              "Bibliothèque de langue ignorée : " + name);
    EXPECT_EQ(GetTrMnuFile, "");  // the menus keep their French captions
    EXPECT_EQ(GetTrStaReady, "Prêt");
    EXPECT_EQ(FormatNameSelection, "Brindlewick Sélection");

    ResetTextsForTesting();
    Write("KestraEN.plg", English());
    refusals.clear();
    EXPECT_TRUE(Find(refusals));
    EXPECT_EQ(refusals, (std::vector<std::string>{LibraryRefusalText(c.Verdict, name)}));
    EXPECT_EQ(GetTrMnuFile, "&File");
    EXPECT_EQ(GetTrStaReady, "Ready");
    // Only the sleeper waits out the limit.
    if (c.Verdict != TLibraryVerdict::TimedOut) {
      // The clock started before the first search, so both searches together must stay below the
      // limit.
      EXPECT_LT(std::chrono::steady_clock::now() - started, LibraryReadLimit);
    }
  }
}

// Lengths 63 and 64 lie on both sides of a complete 64-bit ELF header, so the check must hold
// whether the header itself is cut or only what it points to. The longest cut lacks a single byte.
TEST_F(DamagedLibrary, TheFileIsRefusedBeforeAnyOfItIsLoaded) {
  const std::string english = English();
  EXPECT_EQ(CheckLibraryImage(english), TLibraryFileCheck::Sound);
  EXPECT_EQ(CheckLibraryFile(Write("data.plg", Built("data-exports"))), TLibraryFileCheck::DataExports);
  // Every length short of the whole file says so, headers included.
  for (size_t cut : {size_t(0), size_t(63), size_t(64), size_t(1000), size_t(4096), english.size() / 2,
                     english.size() - 1})
    EXPECT_EQ(CheckLibraryImage(std::string_view(english).substr(0, cut)), TLibraryFileCheck::Damaged) << cut;
  std::string shared = english;
  // ET_REL marks an object file for the linker instead of a shared library. The file is complete,
  // so the verdict is another kind and not damage.
  shared[offsetof(ElfW(Ehdr), e_type)] = ET_REL;
  EXPECT_EQ(CheckLibraryImage(shared), TLibraryFileCheck::OtherKind);
}

TEST_F(DamagedLibrary, AFlippedByteInAnySectionNeverTakesTheProgramDown) {
  const std::string english = English();
  std::vector<TSection> places = SectionsOf(english);
  ElfW(Ehdr) eh;
  std::memcpy(&eh, english.data(), sizeof eh);
  // The program headers belong to no section, so they are added by hand; the system's loader maps
  // the file by them.
  places.push_back({"program headers", size_t(eh.e_phoff), size_t(eh.e_phnum) * eh.e_phentsize});
  ASSERT_GE(places.size(), 10u);
  // A section of 4 bytes is hit at offsets 2 and 3, a long one at its middle and at offset 9.
  for (const TSection& s : places) {
    // A byte of the middle and of the first bytes, each turned over.
    for (size_t at : {s.Offset + s.Size / 2, s.Offset + std::min<size_t>(s.Size - 1, 9)}) {
      SCOPED_TRACE(s.Name + " at " + std::to_string(at));
      std::string bytes = english;
      bytes[at] = char(~bytes[at]);
      ResetTextsForTesting();
      // Getting past this line is half the test: a crash while reading must come back as a
      // verdict.
      const TLibraryVerdict verdict = ReadTranslationLibrary(Write("x.plg", bytes));
      // Accepted when the byte did not matter; otherwise nothing changed.
      if (verdict != TLibraryVerdict::Accepted) {
        EXPECT_EQ(GetTrMnuFile, "");
        EXPECT_EQ(FormatNameSelection, "Brindlewick Sélection");
      }
    }
  }
}

// The checks on the answers as data, one text at a time.
TExportAnswer Answer(const char* Key, const std::string& Text, bool Dest = true, bool Terminated = true) {
  // The key number is the entry's distance from the start of the table, so Key must be a name the
  // table holds. An answer without a terminating zero carries no text.
  const TTextKeyInfo* info = FindTextKey(Key);
  return {std::uint16_t(info - TextKeyTable().data()), Dest, Terminated, Terminated ? Text : std::string()};
}

TEST(LibraryAnswers, ARefusedTextKeepsTheProgramsOwnAndTheOthersAreTaken) {
  ResetTextsForTesting();
  TLibraryAnswers a;
  a.Outcome = TReaderOutcome::Answered;
  a.Answers = {Answer("GetCompatibility", "1.7"),
               Answer("GetTrMnuFile", "&File"),
               Answer("GetTrStaReady", "Ready", false),                  // another pointer than the buffer
               Answer("GetTrStaSaving", "", true, false),                // no terminating zero
               Answer("GetTrFmtOpacity", "Opacity: %s"),                 // a placeholder of another kind
               Answer("GetTrStaOpening", "Op\x81ning"),                  // not Windows-1252
               Answer("GetTrStaProcessing", "Processing")};
  // Four of the six texts are refused, yet the library as a whole is accepted.
  EXPECT_EQ(AcceptLibraryAnswers(a), TLibraryVerdict::Accepted);
  EXPECT_EQ(GetTrMnuFile, "&File");
  EXPECT_EQ(GetTrStaProcessing, "Processing");
  EXPECT_EQ(GetTrStaReady, "Prêt");
  EXPECT_EQ(GetTrStaSaving, "Enregistrement");
  EXPECT_EQ(GetTrFmtOpacity, "Opacité : %d%%");
  EXPECT_EQ(GetTrStaOpening, "Ouverture");
  ResetTextsForTesting();
}

TEST(LibraryAnswers, TheVersionAndTheReadersOutcomeDecideFirst) {
  ResetTextsForTesting();
  // A version counts only if its export returned the buffer, so the second case is skipped like
  // the first, which has none. A version without one usable text gives NoTexts. A crash or an
  // overrun outweighs the good answers that came with it.
  const std::vector<std::pair<TLibraryAnswers, TLibraryVerdict>> cases = {
      {{TReaderOutcome::Answered, {Answer("GetTrMnuFile", "&File")}}, TLibraryVerdict::Skipped},
      {{TReaderOutcome::Answered, {Answer("GetCompatibility", "1.7", false), Answer("GetTrMnuFile", "&File")}},
       TLibraryVerdict::Skipped},
      {{TReaderOutcome::Answered, {Answer("GetCompatibility", "1.6"), Answer("GetCompatibility", "1.8"),
                                   Answer("GetTrMnuFile", "&File")}},
       TLibraryVerdict::Accepted},
      {{TReaderOutcome::Answered, {Answer("GetCompatibility", "1.7"), Answer("GetTrStaReady", "Ready", false)}},
       TLibraryVerdict::NoTexts},
      {{TReaderOutcome::Crashed, {Answer("GetCompatibility", "1.7"), Answer("GetTrMnuFile", "&File")}},
       TLibraryVerdict::Crashed},
      {{TReaderOutcome::Overrun, {Answer("GetCompatibility", "1.7"), Answer("GetTrMnuFile", "&File")}},
       TLibraryVerdict::Overrun},
      {{TReaderOutcome::NotLoadable, {}}, TLibraryVerdict::Damaged},
      {{TReaderOutcome::TimedOut, {}}, TLibraryVerdict::TimedOut},
  };
  for (const auto& [answers, verdict] : cases) {
    // The accepted case in the middle would otherwise leave "&File" for those after it.
    ResetTextsForTesting();
    EXPECT_EQ(AcceptLibraryAnswers(answers), verdict);
    EXPECT_EQ(GetTrMnuFile, verdict == TLibraryVerdict::Accepted ? "&File" : "");
  }
  ResetTextsForTesting();
}

TEST(LibraryAnswers, TheReplyDecodesWholeOrNotAtAll) {
  TLibraryAnswers a;
  a.Outcome = TReaderOutcome::Answered;
  // The mix covers what the encoding has to carry, including an unterminated answer with no text
  // and a text of 1000 characters.
  a.Answers = {Answer("GetCompatibility", "1.7"), Answer("GetTrMnuFile", "&File"),
               Answer("GetTrStaReady", "", true, false), Answer("GetTrBtnOk", std::string(1000, 'x'))};
  const std::string bytes = EncodeLibraryAnswers(a);
  TLibraryAnswers back;
  ASSERT_TRUE(DecodeLibraryAnswers(bytes, back));
  ASSERT_EQ(back.Answers.size(), a.Answers.size());
  for (size_t i = 0; i < a.Answers.size(); ++i) {
    EXPECT_EQ(back.Answers[i].Key, a.Answers[i].Key);
    EXPECT_EQ(back.Answers[i].Text, a.Answers[i].Text);
    EXPECT_EQ(back.Answers[i].ReturnedDest, a.Answers[i].ReturnedDest);
    EXPECT_EQ(back.Answers[i].Terminated, a.Answers[i].Terminated);
  }
  // Cut anywhere, or with a byte more, it is no reply.
  for (size_t cut = 0; cut < bytes.size(); ++cut) EXPECT_FALSE(DecodeLibraryAnswers(bytes.substr(0, cut), back)) << cut;
  EXPECT_FALSE(DecodeLibraryAnswers(bytes + "x", back));
  std::string badKey = bytes;
  // Two bytes of 0xff make key 65535 while the length stays right, so only the key can be the
  // reason for refusal.
  std::memset(badKey.data() + 9, 0xff, 2);  // the first answer's key, past the table
  EXPECT_FALSE(DecodeLibraryAnswers(badKey, back));
}

}  // namespace
