// A damaged or hostile language library beside the program, alone and before
// the English one: the main window still comes up, in French or in English as
// the order says, with a caption on every menu and every item, and the status
// bar names the library refused and why.
#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "MainWindowDriving.h"
#include "ProgramFolder.h"
#include "controls/FoncUtils.h"
#include "localisation/LoadDLLTranslation.h"
#include "platform/core/Texts.h"
#include "shell/MainForm.h"

namespace fs = std::filesystem;

namespace {

std::string ReadBytes(const fs::path& File) {
  std::ifstream in(File, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
std::string Built(const char* Name) { return ReadBytes(fs::path(BRW_DAMAGED_PLG_DIR) / (std::string(Name) + ".plg")); }
std::string English() { return ReadBytes(BRW_ENGLISH_PLG); }

// The English library with one byte turned over in the section of that name
// (or in its program headers).
std::string Flipped(const char* Section) {
  std::string b = English();
  ElfW(Ehdr) eh;
  std::memcpy(&eh, b.data(), sizeof eh);
  size_t at = 0;
  if (std::strcmp(Section, "program headers") == 0) {
    at = eh.e_phoff + sizeof(ElfW(Phdr)) + offsetof(ElfW(Phdr), p_offset);
  } else {
    ElfW(Shdr) names;
    std::memcpy(&names, b.data() + eh.e_shoff + size_t(eh.e_shstrndx) * sizeof names, sizeof names);
    for (size_t i = 1; i < eh.e_shnum; ++i) {
      ElfW(Shdr) sh;
      std::memcpy(&sh, b.data() + eh.e_shoff + i * sizeof sh, sizeof sh);
      if (std::strcmp(b.data() + names.sh_offset + sh.sh_name, Section) == 0) at = sh.sh_offset + sh.sh_size / 2;
    }
  }
  if (at == 0) return std::string();
  b[at] = char(~b[at]);
  return b;
}


struct TCase {
  const char* What;
  std::function<std::string()> Bytes;
  // Refused always; for a turned-over byte, refused or taken as it happens.
  bool AlwaysRefused = true;
};

const std::vector<TCase>& Cases() {
  static const std::vector<TCase> cases = {
      {"cut to 4096 bytes", [] { return English().substr(0, 4096); }},
      {"a byte turned over in .dynsym", [] { return Flipped(".dynsym"); }, false},
      {"a byte turned over in .dynamic", [] { return Flipped(".dynamic"); }, false},
      {"a byte turned over in the program headers", [] { return Flipped("program headers"); }, false},
      {"a byte turned over in .text", [] { return Flipped(".text"); }, false},
      {"texts exported as data", [] { return Built("data-exports"); }},
      {"an export 4 KiB past its buffer", [] { return Built("overrun-4k"); }},
      {"an export 64 KiB past its buffer", [] { return Built("overrun-64k"); }},
      {"a faulting export", [] { return Built("crashing-export"); }},
      {"a faulting constructor", [] { return Built("crashing-constructor"); }},
      {"a constructor calling _exit(7)", [] { return Built("exiting-constructor"); }},
      {"a constructor that sleeps", [] { return Built("sleeping-constructor"); }},
      {"null pointers", [] { return Built("null-pointers"); }},
      {"wild pointers", [] { return Built("wild-pointers"); }},
      {"no terminating zero", [] { return Built("no-terminator"); }},
      {"placeholders in captions", [] { return Built("bad-placeholders"); }},
      {"bytes outside the code page", [] { return Built("bad-code-page"); }},
      {"UTF-16 texts", [] { return Built("utf16"); }},
      {"only GetCompatibility", [] { return Built("only-compatibility"); }},
  };
  return cases;
}

struct TStart {
  bool Shown = false, English = false;
  std::string File, Status;
  std::vector<std::string> EmptyItems;
  size_t Items = 0;
};

// Starts the program with the files beside it and reads its window.
TStart Start(const std::vector<std::pair<std::string, std::string>>& Files) {
  ResetTextsForTesting();
  TStart s;
  {
    TProgramFolder program;
    for (const auto& [name, bytes] : Files) {
      const std::string path = program.path + name;
      std::ofstream(path, std::ios::binary) << bytes;
      fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec |
                                fs::perms::group_read | fs::perms::others_read);
    }
    TMainForm form({QStringLiteral("-noplugins")});
    form.ShowMainWindow();
    s.Shown = QTest::qWaitForWindowExposed(&form);
    s.English = TranslationLoaded;
    s.Status = form.StatusPanels[0]->text().toStdString();
    std::vector<QAction*> items;
    for (QAction* top : form.menuBar()->actions()) {
      if (!top->isVisible()) continue;
      items.push_back(top);
      if (top->menu()) CollectMenuItems(top->menu(), items);
    }
    s.Items = items.size();
    for (QAction* a : items)
      if (CaptionToPlainText(a->text().toStdString()).empty()) s.EmptyItems.push_back(a->objectName().toStdString());
    if (!form.menuBar()->actions().isEmpty()) s.File = form.menuBar()->actions().front()->text().toStdString();
  }
  ResetTextsForTesting();
  return s;
}

constexpr const char* Damaged = "A-damaged.plg";
const std::string Refusal = std::string("Bibliothèque de langue ignorée : ") + Damaged + " (";

TEST(DamagedLanguageLibrary, TheWindowComesUpWholeInTheLanguageTheOrderSaysAndNamesTheRefusal) {
  for (const TCase& c : Cases()) {
    SCOPED_TRACE(c.What);
    const std::string bytes = c.Bytes();
    ASSERT_FALSE(bytes.empty());

    const TStart alone = Start({{Damaged, bytes}});
    EXPECT_TRUE(alone.Shown);
    EXPECT_GT(alone.Items, 300u);
    EXPECT_EQ(alone.EmptyItems, std::vector<std::string>{});
    const bool refused = alone.Status.find(Refusal) == 0;
    if (c.AlwaysRefused) {
      EXPECT_TRUE(refused) << alone.Status;
    }
    // French when refused; a turned-over byte that did no harm gives English.
    if (refused) {
      EXPECT_FALSE(alone.English);
      EXPECT_EQ(alone.File, "&Fichier");
    }

    const TStart before = Start({{Damaged, bytes}, {"KestraEN.plg", English()}});
    EXPECT_TRUE(before.Shown);
    EXPECT_EQ(before.EmptyItems, std::vector<std::string>{});
    EXPECT_TRUE(before.English);
    EXPECT_EQ(before.File, "&File");
    EXPECT_EQ(before.Status.find(Refusal) == 0, refused) << before.Status;
  }
}

TEST(DamagedLanguageLibrary, ALibrarysEmptyCaptionsLeaveTheFrenchOnes) {
  // The English library with its File and Help menus' captions emptied: the
  // library is taken, and those two menus keep their French captions.
  std::string b = English();
  for (const char* text : {"&File", "&Help"}) {
    const std::string needle = std::string(text) + '\0';
    const size_t at = b.find(needle);
    ASSERT_NE(at, std::string::npos) << text;
    std::memset(b.data() + at, 0, needle.size());
  }
  const TStart s = Start({{"KestraEN.plg", b}});
  EXPECT_TRUE(s.English);
  EXPECT_EQ(s.File, "&Fichier");
  EXPECT_EQ(s.EmptyItems, std::vector<std::string>{});
  EXPECT_EQ(s.Status.find("Bibliothèque"), std::string::npos);
}

}  // namespace
