// The language loader against libraries made by the project's generator,
// each copied into a temporary program folder.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QString>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>
#include <string>
#include <vector>

#include "ProgramFolderForLibraries.h"
#include "localisation/LoadDLLTranslation.h"
#include "platform/core/DateFormat.h"
#include "platform/core/Folders.h"
#include "platform/core/Texts.h"
#include "shell/FileSearch.h"

namespace fs = std::filesystem;

namespace {

// The build defines this folder of generated libraries. Place copies out of it, so a test can
// change modes and names without touching the originals.
const fs::path Built = BRW_TEST_PLG_DIR;

// SetUp hands this path to a test library through the environment and Loads reads it back, so both
// must build it here. With process id 4242, library "a" gets brw-langlog-4242-a, which keeps
// parallel runs apart.
std::string LogOf(const std::string& Library) {
  return (fs::temp_directory_path() / ("brw-langlog-" + std::to_string(getpid()) + "-" + Library)).string();
}

// Fixture giving each test its own program folder, built-in texts and empty load logs. Place puts
// a library in the folder, Find runs the search over it, and Loads tells whether a library's code
// really ran.
class LoaderTest : public ::testing::Test {
 protected:
  fs::path Folder;

  void SetUp() override {
    // Texts and date formats are shared by the whole process, so they are reset before and after
    // each test; otherwise one test's library would speak in the next.
    ResetTextsForTesting();
    ResetDateFormatForTesting();
    Folder = MakeProgramFolderForLibraries("brw-loader");
    for (const char* name : {"a", "b", "old", "v18"}) {
      // Only these four names get a log variable. Loads of another name gives 0 whether or not
      // that library was opened, so a new check needs its name in this list.
      const std::string log = LogOf(name);
      fs::remove(log);
      setenv((std::string("BRW_TESTLANG_LOG_") + name).c_str(), log.c_str(), 1);
    }
  }
  void TearDown() override {
    ResetTextsForTesting();
    ResetDateFormatForTesting();
    fs::remove_all(Folder);
  }

  // The built library Name placed in the program folder as File.
  std::string Place(const std::string& Name, const std::string& File) {
    const fs::path to = Folder / File;
    fs::copy_file(Built / (Name + ".plg"), to, fs::copy_options::overwrite_existing);
    // Sets mode 0744 whatever the build left on the file, because the loader refuses a library its
    // group may write to.
    fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec |
                            fs::perms::group_read | fs::perms::others_read);
    return to.string();
  }

  // The search as start-up runs it; Shown collects the splash's lines.
  bool Find(std::vector<std::string>* Shown = nullptr) {
    const auto list = FindFiles(ProgramFolder().string(), "*.plg", false);
    // The callback receives the bare file name of each candidate as it is tried, so Shown also
    // records the ones that are then refused.
    return FindTranslationLibrary(*list, [Shown](const std::string& Name) {
      if (Shown) Shown->push_back(Name);
    });
  }

  // Counts the lines of the log. A log that was never written cannot be opened, the first read
  // fails and the result is 0.
  static int Loads(const std::string& Library) {
    std::ifstream in(LogOf(Library));
    int n = 0;
    std::string line;
    while (std::getline(in, line)) ++n;
    return n;
  }
};

TEST_F(LoaderTest, WithoutLibraryNothingChanges) {
  EXPECT_FALSE(Find());
  EXPECT_FALSE(TranslationLoaded);
  EXPECT_EQ(GetTrFmtAverage, "Moyenne : %.2f");
  EXPECT_EQ(GetTrLblDeltaX, "Delta X");
  EXPECT_EQ(GetTrMnuPath, "");
  EXPECT_EQ(GetTrFmtFileDate, "");
  EXPECT_EQ(GetTrLblDelay2, "");
  EXPECT_EQ(FormatNamePath, "Brindlewick Tracé vectoriel");
  EXPECT_EQ(GetMsgIncompleteFile, FindTextKey("GetMsgIncompleteFile")->BuiltIn);
  EXPECT_EQ(LanguagePrintUnit, 0);
}

TEST_F(LoaderTest, FirstAcceptedInCaseInsensitiveOrderWinsAndTheOtherIsNeverLoaded) {
  // In plain byte order "B" (0x42) comes before "a" (0x61), so a.plg is tried first only if case
  // is ignored.
  Place("b", "B.plg");
  Place("a", "a.plg");
  std::vector<std::string> shown;
  ASSERT_TRUE(Find(&shown));
  EXPECT_EQ(shown, (std::vector<std::string>{"a.plg"}));
  EXPECT_EQ(Loads("a"), 1);
  EXPECT_EQ(Loads("b"), 0);
  EXPECT_EQ(FormatNameSelection, "Brindlewick Selection");
}

TEST_F(LoaderTest, AnOlderVersionIsSkippedForOneAnswering18) {
  Place("old", "a-old.plg");
  Place("v18", "b-new.plg");
  std::vector<std::string> shown;
  ASSERT_TRUE(Find(&shown));
  EXPECT_EQ(shown, (std::vector<std::string>{"a-old.plg", "b-new.plg"}));
  // The old library has to be opened before it can be asked its version, hence one load even
  // though it is refused.
  EXPECT_EQ(Loads("old"), 1);
  EXPECT_EQ(FormatNameSelection, "Brindlewick Sélection");  // the old one's text never arrived
  EXPECT_EQ(GetTrFmtFileDate, "dd.mm.yyyy");
}

TEST_F(LoaderTest, RejectedCandidatesLeaveTheBuiltInTexts) {
  // Each case is a function, so its file is made inside the loop, after the previous x.plg has
  // gone.
  const std::vector<std::pair<std::string, std::function<std::string()>>> cases = {
      {"1.80", [&] { return Place("v180", "x.plg"); }},
      {"1.7 with a blank", [&] { return Place("v17blank", "x.plg"); }},
      {"no version export", [&] { return Place("nocompat", "x.plg"); }},
      {"a text file", [&] {
         const std::string f = (Folder / "x.plg").string();
         std::ofstream(f) << "not a library";
         return f;
       }},
      {"a group-writable library", [&] {
         const std::string f = Place("a", "x.plg");
         // Turns 0744 into 0764. Library "a" is otherwise acceptable, so this one bit decides the
         // refusal.
         fs::permissions(f, fs::perms::group_write, fs::perm_options::add);
         return f;
       }},
      {"a folder named like one", [&] {
         fs::create_directory(Folder / "x.plg");
         return (Folder / "x.plg").string();
       }},
      {"a relative path", [&] {
         Place("a", "x.plg");
         return std::string("x.plg");
       }},
  };
  for (const auto& [what, make] : cases) {
    SCOPED_TRACE(what);
    ResetTextsForTesting();
    // Must precede make(): x.plg may be a file or a folder from the case before, and creating a
    // folder over a file, or copying over a folder, would fail.
    fs::remove_all(Folder / "x.plg");
    const std::string file = make();
    EXPECT_FALSE(LoadTranslationLibrary(file));
    EXPECT_EQ(FormatNameSelection, "Brindlewick Sélection");
    EXPECT_EQ(GetTrLblDeltaX, "Delta X");
    // Refusal alone is not enough: the library's code must not have run, so permissions have to be
    // checked before it is opened.
    EXPECT_EQ(Loads("a"), 0);
  }
}

TEST_F(LoaderTest, AWritableFolderMakesItsLibrariesUntrusted) {
  const std::string f = Place("a", "a.plg");
  // The library keeps its normal mode here; only the folder around it differs from the accepted
  // cases.
  fs::permissions(Folder, fs::perms::others_write, fs::perm_options::add);
  EXPECT_FALSE(LoadTranslationLibrary(f));
  EXPECT_EQ(Loads("a"), 0);
}

TEST_F(LoaderTest, AcceptedLibraryTextsAndTheRulesAfterThem) {
  TDateFormatLocale locale;
  locale.ShortDateFormat = "yyyy-mm-dd";
  locale.ShortTimeFormat = "hh:nn";
  // Set before loading, since the library leaves its file date empty and the loader then joins
  // these two patterns with a blank: "yyyy-mm-dd hh:nn".
  SetDateFormatLocale(locale);
  ASSERT_TRUE(LoadTranslationLibrary(Place("a", "a.plg")));
  EXPECT_EQ(GetTrMnuPath, "Vectorial path");  // exported empty: the English default
  EXPECT_EQ(FormatNamePath, "Brindlewick Vectorial path");
  EXPECT_EQ(GetTrFmtAverage, "Average : %.2f");
  EXPECT_EQ(GetTrLblDeltaX, "Offset X");
  EXPECT_EQ(GetTrLblDeltaY, "Shift Y");
  EXPECT_EQ(GetTrFmtMediane, "Median : %d");  // not exported: still the built-in value
  EXPECT_EQ(GetTrLblDialogBox, "Dialog boxes");
  EXPECT_EQ(GetTrLblDelay2, "<== Enter 0 to skip this layer");
  EXPECT_EQ(GetTrFmtFileDate, "yyyy-mm-dd hh:nn");
  EXPECT_EQ(LanguagePrintUnit, 1);
  EXPECT_EQ(LayeredReadErrorText, "Invalid data file!");
  EXPECT_EQ(FormatNameLayered, "Brindlewick Image");  // GetTrMnuImage not exported
  // No library exports the readers' words for a cut file: they are English.
  EXPECT_EQ(GetMsgIncompleteFile, "The file is incomplete or damaged: only the readable part of the image was loaded.");
}

// Messages newer than every library have no export: once a library speaks
// for the user, none of them may stay French.
TEST_F(LoaderTest, MessagesNewerThanTheLibrariesLeaveFrenchWithALibrary) {
  ASSERT_TRUE(LoadTranslationLibrary(Place("a", "a.plg")));
  for (const char* name : {"GetMsgIncompleteFile", "GetMsgDiskFull", "GetMsgReadOnlyMedium", "GetMsgAccessDenied",
                           "GetMsgFolderGone", "GetMsgOutOfMemory", "GetMsgUnexpectedError", "TextPdfFilePrinter",
                           "TextPdfFileType", "TextNoBrowser", "BatchEndWithErrorsText"}) {
    const TTextKeyInfo* info = FindTextKey(name);
    ASSERT_NE(info, nullptr) << name;
    EXPECT_NE(*info->Variable, info->BuiltIn) << name;
    // An emptied text would also differ from the French, so the check above needs this one beside
    // it.
    EXPECT_FALSE(info->Variable->empty()) << name;
  }
  EXPECT_EQ(GetMsgDiskFull, "The disk is full.");
  EXPECT_EQ(TextNoBrowser, "No web browser could be started to show:\r%s");
}

TEST_F(LoaderTest, ALibraryWithoutTheSelectionKeyKeepsTheFormatName) {
  ASSERT_TRUE(LoadTranslationLibrary(Place("v18", "v.plg")));
  EXPECT_EQ(FormatNameSelection, "Brindlewick Sélection");
  EXPECT_EQ(LanguagePrintUnit, 0);  // "x"
  EXPECT_EQ(GetTrFmtFileDate, "dd.mm.yyyy");
}

TEST_F(LoaderTest, InjectedSystemPatternFillsAnEmptyFileDate) {
  // Must come before the load, which is when the empty file date gets filled.
  SetSystemFileDatePattern("d/m/yy h:nn");
  ASSERT_TRUE(LoadTranslationLibrary(Place("a", "a.plg")));
  EXPECT_EQ(GetTrFmtFileDate, "d/m/yy h:nn");
  SetSystemFileDatePattern(DateFormatLocale().ShortDateFormat + " " + DateFormatLocale().ShortTimeFormat);
}

TEST_F(LoaderTest, PrintUnitIsADecimalNumberOrZero) {
  ASSERT_TRUE(LoadTranslationLibrary(Place("tr", "tr.plg")));
  EXPECT_EQ(LanguagePrintUnit, 0);  // "99999999999" does not fit
  ResetTextsForTesting();
  // A value no library here gives, so the 0 below shows that the load wrote it and not that the
  // reset left it.
  LanguagePrintUnit = 5;
  ASSERT_TRUE(LoadTranslationLibrary(Place("hu", "hu.plg")));
  EXPECT_EQ(LanguagePrintUnit, 0);  // ""
}

TEST_F(LoaderTest, TextsAreConvertedFromTheLibrarysCodePage) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"tr", "İptal"}, {"hu", "Mégsem"}, {"utf8", "Отмена"}};
  for (const auto& [lib, expected] : cases) {
    SCOPED_TRACE(lib);
    // Without this, a text left by the previous library could stand in for one that failed to
    // arrive.
    ResetTextsForTesting();
    ASSERT_TRUE(LoadTranslationLibrary(Place(lib, lib + ".plg")));
    EXPECT_EQ(GetTrBtnCancel, expected);
    EXPECT_EQ(QString::fromStdString(GetTrBtnCancel), QString::fromUtf8(expected.c_str()));
  }
}

// Texts are judged one by one: an unfit one keeps its built-in value while the others of the same
// library are still taken.
TEST_F(LoaderTest, LongTextsAreCutAndUnfitFormatTextsKeepTheirValue) {
  ASSERT_TRUE(LoadTranslationLibrary(Place("long", "long.plg")));
  EXPECT_EQ(GetTrBtnOk, std::string(1000, 'x'));
  EXPECT_EQ(GetTrStaFmtExploring, "Exploration : %d image(s)");  // one placeholder too many
  EXPECT_EQ(GetTrDlgMain1, "Save the changes?");                   // fewer is allowed
  EXPECT_EQ(GetTrMnuSelection, "");                                // another conversion
}

TEST_F(LoaderTest, NoLibraryHandleSurvivesTheCall) {
  const std::string f = Place("a", "a.plg");
  ASSERT_TRUE(LoadTranslationLibrary(f));
  // RTLD_NOLOAD gives a handle only for a library already in memory, so null means the loader
  // closed it. The texts must therefore be copies, not pointers into the library.
  EXPECT_EQ(dlopen(f.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
  EXPECT_FALSE(LoadTranslationLibrary(Place("v180", "v.plg")));
  // A refused library must be closed as well, not only an accepted one.
  EXPECT_EQ(dlopen((Folder / "v.plg").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST(FileSearchOrder, CaseInsensitiveWithTiesByExactName) {
  const fs::path folder = fs::temp_directory_path() / ("brw-order-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const char* n : {"b.plg", "A.plg", "a.plg", "C.plg"}) std::ofstream(folder / n) << "x";
  const auto list = FindFiles(folder.string() + "/", "*.plg", false);
  ASSERT_TRUE(list);
  std::vector<std::string> names;
  for (const std::string& f : *list) names.push_back(fs::path(f).filename().string());
  // Byte order would give A, C, a, b. Ignoring case puts C last, and the tie between A.plg and
  // a.plg goes to the smaller byte, "A".
  EXPECT_EQ(names, (std::vector<std::string>{"A.plg", "a.plg", "b.plg", "C.plg"}));
  fs::remove_all(folder);
}

}  // namespace
