// The export contract of a generated language library, checked from outside
// (the dynamic symbol table, the needed libraries) and through dlsym.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace {

// Checks one generated library from outside: nm and readelf list what it exports and needs, then
// dlopen and dlsym give access to its functions, which are called directly. A last test runs the
// generator on a faulty table and expects messages and no C file. RunCommand brings the output of
// the command-line tools to the tests that use them.
const std::string Library = std::string(BRW_TEST_PLG_DIR) + "/it.plg";

// Returns standard output only. The exit status is dropped and a pipe that cannot be opened gives
// an empty string, so callers judge by the text alone.
std::string RunCommand(const std::string& Command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(Command.c_str(), "r"), pclose);
  std::string out;
  if (!pipe) return out;
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe.get())) > 0) out.append(buf.data(), n);
  return out;
}

using TExport = char* (*)(char*, int);

TEST(LanguageLibraryContract, ExportsExactlyItsKeysAndNeedsOnlyLibc) {
  std::istringstream nm(RunCommand("nm -D --defined-only '" + Library + "'"));
  std::set<std::string> names;
  std::string addr, kind, name;
  while (nm >> addr >> kind >> name) names.insert(name);
  // Whole sets are compared, so one export too many fails as surely as a missing one.
  EXPECT_EQ(names, (std::set<std::string>{"GetCompatibility", "GetTrLanguage", "GetTrCode", "GetTrCharset",
                                          "GetTrBtnCancel", "GetMnuPgUp", "GetTrFmtExploreProperties"}));
  std::istringstream dyn(RunCommand("readelf -d '" + Library + "'"));
  std::string line;
  int needed = 0;
  while (std::getline(dyn, line)) {
    if (line.find("(NEEDED)") == std::string::npos) continue;
    ++needed;
    EXPECT_NE(line.find("libc.so"), std::string::npos) << line;
  }
  EXPECT_LE(needed, 1);
}

TEST(LanguageLibraryContract, CopiesAtMostMaxLenAndAZeroAndReturnsDest) {
  void* h = dlopen(Library.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr);
  const auto cancel = reinterpret_cast<TExport>(dlsym(h, "GetTrBtnCancel"));
  const auto charset = reinterpret_cast<TExport>(dlsym(h, "GetTrCharset"));
  const auto props = reinterpret_cast<TExport>(dlsym(h, "GetTrFmtExploreProperties"));
  const auto pgup = reinterpret_cast<TExport>(dlsym(h, "GetMnuPgUp"));
  ASSERT_TRUE(cancel && charset && props && pgup);

  struct TCase {
    TExport Fn;
    int MaxLen;
    std::string Written;  // the bytes up to and including the zero
  };
  // MaxLen leaves out the zero: a limit of 3 writes four bytes, "Ann" and the zero, and a limit of
  // 0 still writes the zero.
  const TCase cases[] = {
      {cancel, 0, std::string(1, '\0')},
      {cancel, 3, std::string("Ann") + '\0'},
      {cancel, 1000, std::string("Annulla") + '\0'},
      {charset, 0, std::string(1, '\0')},
      {charset, 1000, std::string(1, '\0')},
      {pgup, 1000, std::string("PgS\xf9") + '\0'},  // Windows-1252
  };
  for (const TCase& c : cases) {
    char buf[1001];
    // The filler shows where writing stopped: after a limit of 3, buf[4] must still be '#'.
    std::fill(std::begin(buf), std::end(buf), '#');
    EXPECT_EQ(c.Fn(buf, c.MaxLen), buf);
    EXPECT_EQ(std::string(buf, c.Written.size()), c.Written);
    EXPECT_EQ(buf[c.Written.size()], '#') << "wrote past its text";
  }
  char buf[1001];
  props(buf, 1000);
  EXPECT_EQ(std::string(buf),
            "Nome file : %s\rCartella : %s\rDimensioni : %s\r\rDimensione file : %s\rData : %s\r\rConteggio "
            "immagine : %d");
  // The function pointers are dead after this, so it comes last.
  dlclose(h);
}

TEST(LanguageLibraryContract, GeneratorRefusesAnIncompleteTable) {
  const std::string table = std::string(BRW_TEST_OUTPUT_DIR) + "/incomplete.txt";
  FILE* f = fopen(table.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("GetCompatibility=1.7\nGetTrStaFmtExploring=Exploring %s\n", f);
  fclose(f);
  const std::string out = std::string(BRW_TEST_OUTPUT_DIR) + "/incomplete";
  // 2>&1 is needed because RunCommand captures standard output only, and messages may go to
  // standard error.
  const std::string msg = RunCommand("'" + std::string(BRW_LANGGEN) + "' --table '" + table +
                              "' --codepage CP1252 --coverage 902 --c '" + out + ".c' --map '" + out + ".map' 2>&1");
  // Both faults must be reported by one run, so the generator may not stop at the first.
  EXPECT_NE(msg.find("no text for GetTrLanguage"), std::string::npos) << msg;
  EXPECT_NE(msg.find("GetTrStaFmtExploring: placeholders"), std::string::npos) << msg;
  EXPECT_EQ(fopen((out + ".c").c_str(), "r"), nullptr);
}

}  // namespace
