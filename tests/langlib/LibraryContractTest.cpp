// The language libraries the project ships, checked on the built files: what
// they export (the dynamic symbol table), what they need (the dynamic
// section), how each export copies its text (through dlsym), what they say
// about themselves, and that every text comes back from the library's code
// page as its table wrote it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "localisation/LoadDLLTranslation.h"
#include "platform/core/Texts.h"

namespace fs = std::filesystem;

namespace {

using TExport = char* (*)(char*, int);

// The keys a library made for an older program lacks, at the end of the list.
const std::vector<std::string> NewerThanDutch = {
    "GetTrMnuFolderPNG",    "GetTrMnuAnimateSel",       "GetTrMnuOrder",          "GetTrMnuSendToBack",
    "GetTrMnuBringToFront", "GetTrMnuUp",               "GetTrMnuDown",           "GetTrCharSpacingX",
    "GetTrCharSpacingY",    "GetTrLblVistaW7",          "GetTrLblDialogXP",       "GetTrLblApplyToAlpha",
    "GetTrLblAutoExpandLayer", "GetTrMnuShellExt",      "GetTrLblVistaSkin",      "GetTrDlgPath1",
    "GetTrDlgPath2",        "GetTrMnuPath",             "GetTrMnuSelToPath",      "GetTrMnuPathAdd",
    "GetTrMnuPathMove",     "GetTrMnuPathClosed",       "GetTrMnuPathBezier",     "GetTrMnuPathSymetric",
    "GetTrMnuPathResetAll", "GetTrMnuPathAntialiasAll", "GetTrMnuPathToSel",      "GetTrMnuPathClose",
    "GetTrMnuPathRedim",    "GetTrLblDialogBox",        "GetTrLblMemDlgParams",   "GetTrLblLayerOptions",
    "GetTrDlgBoxParams"};
const std::vector<std::string> NewerThanNorwegian = {"GetTrLblDialogBox", "GetTrLblMemDlgParams",
                                                     "GetTrLblLayerOptions", "GetTrDlgBoxParams"};

// One shipped build: its file, code page, the keys it lacks, and texts it
// must give exactly (UTF-8 here, in the code page inside the library).
struct TBuild {
  const char* Name;
  const char* Table;
  const char* CodePage;
  const std::vector<std::string>* Missing;  // null: every key
  std::map<std::string, std::string> Texts;

  std::string Path() const { return std::string(BRW_LANGLIB_DIR) + "/" + Name + ".plg"; }
};

void PrintTo(const TBuild& Build, std::ostream* Out) { *Out << Build.Name; }

// The same in every build.
const std::map<std::string, std::string> CommonTexts = {
    {"GetCompatibility", "1.7"}, {"GetTrCharset", ""}, {"GetTrDefaultFont", ""},
    {"GetTrFmtFileDate", ""},    {"GetTrPrnUnit", "0"},
};

const std::vector<TBuild>& Builds() {
  static const std::vector<TBuild> builds = {
      {"KestraEN", "en.txt", "CP1252", nullptr,
       {{"GetTrLanguage", "English"}, {"GetTrCode", "EN"}, {"GetTrBtnOk", "Ok"}, {"GetTrBtnCancel", "Cancel"},
        {"GetDlgYes", "&Yes"}, {"GetMnuPgUp", "PgUp"}, {"GetTrFmtAverage", "Average : %.2f"},
        {"GetTrFmtMediane", "Median : %d"}, {"GetTrLblDeltaX", "Offset X"}, {"GetTrLblDeltaY", "Offset Y"},
        {"GetTrMnuPath", "Vectorial path"}, {"GetTrLblDialogBox", "Dialog boxes"}}},
      {"KestraIT", "it.txt", "CP1252", nullptr,
       {{"GetTrLanguage", "Italian/Italiano"}, {"GetTrCode", "IT"}, {"GetTrDate", "1/11/2008"},
        {"GetTrVersion", "1.10"}, {"GetTrBtnOk", "Ok"}, {"GetTrBtnCancel", "Annulla"}, {"GetDlgYes", "Si"},
        {"GetMnuPgUp", "PgSù"}, {"GetTrFmtAverage", "Media : %.2f"},
        {"GetTrFmtExploreProperties",
         "Nome file : %s\rCartella : %s\rDimensioni : %s\r\rDimensione file : %s\rData : %s\r\rConteggio "
         "immagine : %d"}}},
      {"KestraHU", "hu.txt", "CP1250", nullptr,
       {{"GetTrLanguage", "Hungarian/Magyar"}, {"GetTrCode", "HU"}, {"GetTrDate", "1/4/2010"},
        {"GetTrVersion", "1.14"}, {"GetTrBtnOk", "Ok"}, {"GetTrBtnCancel", "Mégsem"}, {"GetDlgYes", "&Igen"},
        {"GetMnuPgUp", "PgUp"}, {"GetTrFmtAverage", "Átlagos: %.2f"}}},
      {"KestraNL", "nl.txt", "CP1252", &NewerThanDutch,
       {{"GetTrLanguage", "Dutch/Nederlands"}, {"GetTrCode", "NL"}, {"GetTrDate", "05/09/2006"},
        {"GetTrVersion", "1.7"}, {"GetTrBtnOk", "Ok"}, {"GetTrBtnCancel", "Annuleren"}, {"GetDlgYes", "&Ja"},
        {"GetMnuPgUp", "PgUp"}, {"GetTrFmtAverage", "Gemiddelde : %.2f"}}},
      {"KestraNO", "no.txt", "CP1252", &NewerThanNorwegian,
       {{"GetTrLanguage", "Norsk/Norwegian"}, {"GetTrCode", "NO"}, {"GetTrDate", "10/11/2010"},
        {"GetTrVersion", "1.14"}, {"GetTrBtnOk", "OK"}, {"GetTrBtnCancel", "Avbryt"}, {"GetDlgYes", "&Ja"},
        {"GetMnuPgUp", "PgUp"}, {"GetTrFmtAverage", "Gjennomsnitt: %.2f"}}},
      {"KestraTR", "tr.txt", "CP1254", &NewerThanNorwegian,
       {{"GetTrLanguage", "Turkish/Türkçe"}, {"GetTrCode", "TR"}, {"GetTrDate", "10/05/2008"},
        {"GetTrVersion", "1.10"}, {"GetTrBtnOk", "Tamam"}, {"GetTrBtnCancel", "İptal"}, {"GetDlgYes", "&Evet"},
        {"GetMnuPgUp", "PgUp"}, {"GetTrFmtAverage", "Ortalama : %.2f"}}},
  };
  return builds;
}

std::string RunCommand(const std::string& Command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(Command.c_str(), "r"), pclose);
  std::string out;
  if (!pipe) return out;
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe.get())) > 0) out.append(buf.data(), n);
  return out;
}

// Every key a library exports, in the order of the list.
std::vector<std::string> KeyList() {
  std::vector<std::string> keys;
  for (const TTextKeyInfo& info : TextKeyTable())
    if (info.Exported()) keys.emplace_back(info.Name);
  return keys;
}

std::vector<std::string> ExportedKeys(const TBuild& Build) {
  std::vector<std::string> keys = KeyList();
  if (Build.Missing) keys.resize(keys.size() - Build.Missing->size());
  return keys;
}

// A text table as the generator reads it ("\r" a line break, "\\" a backslash).
std::map<std::string, std::string> ReadTable(const fs::path& Path) {
  std::map<std::string, std::string> texts;
  std::ifstream in(Path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string text;
    for (size_t i = eq + 1; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == 'r' || line[i + 1] == '\\')) {
        text += line[i + 1] == 'r' ? '\r' : '\\';
        ++i;
      } else {
        text += line[i];
      }
    }
    texts[line.substr(0, eq)] = text;
  }
  return texts;
}

// A library opened for the length of one test.
class TLibrary {
 public:
  explicit TLibrary(const std::string& Path) : Handle(dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~TLibrary() {
    if (Handle) dlclose(Handle);
  }
  bool Loaded() const { return Handle != nullptr; }
  TExport Find(const std::string& Name) const { return reinterpret_cast<TExport>(dlsym(Handle, Name.c_str())); }
  // The bytes of a text, read through a buffer as large as the program's.
  std::string Text(const std::string& Name) const {
    const TExport fn = Find(Name);
    if (!fn) return "<no export>";
    std::vector<char> buf(1001, '#');
    return std::string(fn(buf.data(), 1000));
  }

 private:
  void* Handle;
};

// The texts converted by the system's iconv program from the library's code
// page, one text per line (no text holds a line feed). The file is the
// calling test's own: the tests run side by side in separate processes.
std::vector<std::string> ConvertedBack(const std::vector<std::string>& Texts, const std::string& CodePage) {
  std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
  test += std::string(".") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::replace(test.begin(), test.end(), '/', '-');
  const fs::path file = fs::path(BRW_TEST_OUTPUT_DIR) / ("texts-" + test + ".txt");
  {
    std::ofstream out(file, std::ios::binary);
    for (const std::string& t : Texts) out << t << '\n';
  }
  std::istringstream utf8(RunCommand("iconv -f " + CodePage + " -t UTF-8 '" + file.string() + "'"));
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(utf8, line)) lines.push_back(line);
  return lines;
}

class ShippedLibrary : public ::testing::TestWithParam<TBuild> {};

TEST_P(ShippedLibrary, ExportsExactlyItsLeadingKeysAndNeedsOnlyLibc) {
  const TBuild& build = GetParam();
  const std::vector<std::string> all = KeyList();
  ASSERT_EQ(all.size(), 902u);
  std::istringstream nm(RunCommand("nm -D --defined-only '" + build.Path() + "'"));
  std::set<std::string> names;
  std::string line;
  while (std::getline(nm, line)) {
    std::istringstream fields(line);
    std::string addr, kind, name;
    if (fields >> addr >> kind >> name) names.insert(name);
  }
  const std::vector<std::string> expected = ExportedKeys(build);
  EXPECT_EQ(names, std::set<std::string>(expected.begin(), expected.end()));
  std::vector<std::string> missing;
  for (const std::string& key : all)
    if (!names.count(key)) missing.push_back(key);
  EXPECT_EQ(missing, build.Missing ? *build.Missing : std::vector<std::string>{});

  std::istringstream dyn(RunCommand("readelf -d '" + build.Path() + "'"));
  int needed = 0;
  while (std::getline(dyn, line)) {
    if (line.find("(NEEDED)") == std::string::npos) continue;
    ++needed;
    EXPECT_NE(line.find("[libc.so"), std::string::npos) << line;
  }
  EXPECT_LE(needed, 1);
}

TEST_P(ShippedLibrary, CopiesAtMostMaxLenAndAZeroAndReturnsDest) {
  const TBuild& build = GetParam();
  const TLibrary lib(build.Path());
  ASSERT_TRUE(lib.Loaded()) << dlerror();
  const TExport cancel = lib.Find("GetTrBtnCancel");
  const TExport charset = lib.Find("GetTrCharset");
  ASSERT_TRUE(cancel && charset);
  const std::string text = lib.Text("GetTrBtnCancel");
  ASSERT_GT(text.size(), 3u);

  struct TCase {
    TExport Fn;
    int MaxLen;
    std::string Written;  // the bytes up to and including the zero
  };
  const TCase cases[] = {
      {cancel, 0, std::string(1, '\0')},
      {cancel, 3, text.substr(0, 3) + '\0'},
      {cancel, static_cast<int>(text.size()), text + '\0'},
      {cancel, 1000, text + '\0'},
      {cancel, -1, text + '\0'},  // read as unsigned: no limit
      {charset, 0, std::string(1, '\0')},
      {charset, 1, std::string(1, '\0')},
      {charset, 1000, std::string(1, '\0')},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE("MaxLen " + std::to_string(c.MaxLen));
    char buf[1001];
    std::fill(std::begin(buf), std::end(buf), '#');
    EXPECT_EQ(c.Fn(buf, c.MaxLen), buf);
    EXPECT_EQ(std::string(buf, c.Written.size()), c.Written);
    EXPECT_EQ(buf[c.Written.size()], '#') << "wrote past its text";
  }
}

TEST_P(ShippedLibrary, SaysWhatItIsAndGivesItsSampleTexts) {
  const TBuild& build = GetParam();
  const TLibrary lib(build.Path());
  ASSERT_TRUE(lib.Loaded()) << dlerror();
  std::map<std::string, std::string> wanted = CommonTexts;
  wanted.insert(build.Texts.begin(), build.Texts.end());
  std::vector<std::string> keys, raw;
  for (const auto& [key, text] : wanted) {
    keys.push_back(key);
    raw.push_back(lib.Text(key));
  }
  const std::vector<std::string> back = ConvertedBack(raw, build.CodePage);
  ASSERT_EQ(back.size(), keys.size());
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(back[i], wanted[keys[i]]) << keys[i];
  for (const char* credits : {"GetTrTranslation", "GetTrDate", "GetTrVersion"})
    EXPECT_FALSE(lib.Text(credits).empty()) << credits;
}

// The generator encodes; the system's iconv decodes: any text that does not
// come back as its table wrote it was mangled on the way into the library.
TEST_P(ShippedLibrary, EveryTextComesBackFromItsCodePageAsTheTableWroteIt) {
  const TBuild& build = GetParam();
  const TLibrary lib(build.Path());
  ASSERT_TRUE(lib.Loaded()) << dlerror();
  const std::map<std::string, std::string> table = ReadTable(fs::path(BRW_LANGLIB_TABLES_DIR) / build.Table);
  const std::vector<std::string> keys = ExportedKeys(build);
  std::vector<std::string> raw;
  for (const std::string& key : keys) raw.push_back(lib.Text(key));
  const std::vector<std::string> back = ConvertedBack(raw, build.CodePage);
  ASSERT_EQ(back.size(), keys.size()) << "iconv stopped at a byte it could not convert";
  for (size_t i = 0; i < keys.size(); ++i) {
    const auto found = table.find(keys[i]);
    ASSERT_NE(found, table.end()) << keys[i];
    EXPECT_EQ(back[i], found->second) << keys[i];
  }
}

// The program's own loader takes the library's code page from its language
// code: a library whose code and code page disagree shows garbled texts.
TEST_P(ShippedLibrary, TheLoaderReadsItsTextsInTheRightCodePage) {
  const TBuild& build = GetParam();
  ResetTextsForTesting();
  ASSERT_TRUE(LoadTranslationLibrary(build.Path()));
  EXPECT_EQ(GetTrBtnCancel, build.Texts.at("GetTrBtnCancel"));
  EXPECT_EQ(GetTrCode, build.Texts.at("GetTrCode"));
  EXPECT_EQ(GetTrFmtAverage, build.Texts.at("GetTrFmtAverage"));
  ResetTextsForTesting();
}

INSTANTIATE_TEST_SUITE_P(Builds, ShippedLibrary, ::testing::ValuesIn(Builds()),
                         [](const ::testing::TestParamInfo<TBuild>& Info) { return std::string(Info.param.Name); });

TEST(LanguageLibraryGenerator, RefusesAnIncompleteTableAndWritesNothing) {
  const std::string table = std::string(BRW_TEST_OUTPUT_DIR) + "/incomplete.txt";
  {
    std::ofstream out(table);
    out << "GetCompatibility=1.7\nGetTrStaFmtExploring=Exploring %s\n";
  }
  const std::string out = std::string(BRW_TEST_OUTPUT_DIR) + "/incomplete";
  fs::remove(out + ".c");
  fs::remove(out + ".map");
  const std::string msg = RunCommand("'" + std::string(BRW_LANGGEN) + "' --table '" + table +
                                     "' --codepage CP1252 --coverage 902 --c '" + out + ".c' --map '" + out +
                                     ".map' 2>&1");
  EXPECT_NE(msg.find("no text for GetTrLanguage"), std::string::npos) << msg;
  EXPECT_NE(msg.find("GetTrStaFmtExploring: placeholders"), std::string::npos) << msg;
  EXPECT_FALSE(fs::exists(out + ".c"));
  EXPECT_FALSE(fs::exists(out + ".map"));
}

}  // namespace
