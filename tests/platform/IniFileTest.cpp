/*
 * Tests TIniFile in memory through FromText and ToText, and on disk through UpdateFile and a
 * second read. Lookups ignore case and take the first match, values that do not parse give the
 * caller's default, and writes keep the order of the existing text. Modified() turns true at the
 * first real change and false again after a successful save. The last test lowers a limit of the
 * whole process, so it restores that before checking results.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/core/IniFile.h"

namespace fs = std::filesystem;

namespace {

class TTempFolder {
 public:
  TTempFolder() {
    // mkdtemp fills in the X's of this very string, so path_ is set only after the call.
    std::string pattern = (fs::temp_directory_path() / "brw-ini-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~TTempFolder() {
    // Keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  fs::path operator/(const std::string& name) const { return path_ / name; }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Written the way a Windows editor leaves such a file: BOM, CRLF, blanks
// around names, a comment, a section named twice.
constexpr const char* kWindowsText =
    "\xEF\xBB\xBF; kept by hand\r\n"
    "[Main]\r\n"
    "  Width = 640 \r\n"
    "$Var0=#FF8000\r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Half=\"open\r\n"
    "List=a, b\r\n"
    "Path=C:\\Images\\x=1.bmp\r\n"
    "Dup=first\r\n"
    "dup=second\r\n"
    "no equals sign here\r\n"
    "Hex=$1F\r\n"
    "Hex2=0x10\r\n"
    "Neg=-$1\r\n"
    "Colour=$FFFFFFFF\r\n"
    "Junk=12abc\r\n"
    "Big=2147483648\r\n"
    "Low=-2147483648\r\n"
    "Bool0=0\r\n"
    "Bool2=2\r\n"
    "BoolText=true\r\n"
    "Float=1.5\r\n"
    "FloatComma=2,25\r\n"
    "FloatNaN=nan\r\n"
    "\r\n"
    "[ other ]\r\n"
    "k=v\r\n"
    "[MAIN]\r\n"
    "Late=merged\r\n"
    "Width=999\r\n";

class IniRead : public ::testing::Test {
 protected:
  // Each test parses the text anew. Loading does not count as a change, which the first test
  // confirms through Modified().
  void SetUp() override { ini.FromText(kWindowsText); }
  TIniFile ini;
};

}  // namespace

TEST_F(IniRead, StringsFollowTheProfileRules) {
  struct Case { const char* section; const char* key; const char* expected; } cases[] = {
      {"main", "WIDTH", "640"},                 // case-insensitive, blanks trimmed
      {"Main", "$var0", "#FF8000"},             // verbatim key and value
      {"Main", "Quoted", "  spaced  "},         // one pair of quotes stripped
      {"Main", "Half", "\"open"},               // both ends must be quotes
      {"Main", "List", "a, b"},
      {"Main", "Path", "C:\\Images\\x=1.bmp"},  // '=' after the first belongs to the value
      {"Main", "DUP", "first"},                 // the first occurrence wins
      {" Other ", "K", "v"},
      {"Main", "Late", "merged"},               // a repeated section joins the first
      {"Main", "Missing", "def"},
      {"Nowhere", "k", "def"},
  };
  for (const auto& c : cases) EXPECT_EQ(ini.ReadString(c.section, c.key, "def"), c.expected) << c.key;
  // The blanks inside "[ other ]" are trimmed, and "[MAIN]" adds no section because it joins
  // "Main", whose first spelling stays.
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Main", "other"}));
  // Keys come in file order with the file's own spelling. The repeated "dup" and the second
  // "Width" are not listed again, and neither is the line without "=".
  EXPECT_EQ(ini.ReadSection("MAIN"),
            (std::vector<std::string>{"Width", "$Var0", "Quoted", "Half", "List", "Path", "Dup", "Hex", "Hex2",
                                      "Neg", "Colour", "Junk", "Big", "Low", "Bool0", "Bool2", "BoolText", "Float",
                                      "FloatComma", "FloatNaN", "Late"}));
  EXPECT_FALSE(ini.ValueExists("Main", "no equals sign here"));
  EXPECT_FALSE(ini.Modified());
}

TEST_F(IniRead, NumbersAndBooleansFallBackToTheDefaultOnJunk) {
  // Hex is read with "$" or "0x", also after a minus sign. $FFFFFFFF fits 32 bits and wraps to -1,
  // while the decimal 2147483648 is one above INT_MAX and falls back. No value in the text is -5,
  // so that result can only be the default.
  struct Case { const char* key; int expected; } ints[] = {
      {"Width", 640}, {"Hex", 31}, {"Hex2", 16}, {"Neg", -1}, {"Colour", -1}, {"Low", INT_MIN},
      {"Junk", -5}, {"Big", -5}, {"Quoted", -5}, {"Missing", -5},
  };
  for (const auto& c : ints) EXPECT_EQ(ini.ReadInteger("Main", c.key, -5), c.expected) << c.key;

  // Here and on the next line the default is the opposite of the expected result, so it cannot
  // pass for a parsed value. Bool2 holds 2, which shows that true is not limited to 1.
  EXPECT_FALSE(ini.ReadBool("Main", "Bool0", true));
  EXPECT_TRUE(ini.ReadBool("Main", "Bool2", false));
  EXPECT_TRUE(ini.ReadBool("Main", "BoolText", true));  // not a number: the default
  EXPECT_FALSE(ini.ReadBool("Main", "BoolText", false));
  EXPECT_TRUE(ini.ReadBool("Main", "Missing", true));

  EXPECT_EQ(ini.ReadFloat("Main", "Float", 0), 1.5);
  // A comma is accepted as the decimal sign as well as a point.
  EXPECT_EQ(ini.ReadFloat("Main", "FloatComma", 0), 2.25);
  // "nan" counts as junk, although common number parsers accept it.
  EXPECT_EQ(ini.ReadFloat("Main", "FloatNaN", 7.0), 7.0);
  EXPECT_EQ(ini.ReadFloat("Main", "List", 7.0), 7.0);
}

TEST(IniFile, WritesReplaceInPlaceAndAppendAtTheEndOfTheirSection) {
  TIniFile ini;
  ini.FromText("[A]\nx=1\ny=2\n\n[B]\nz=3\n");
  ini.WriteString("a", "X", "1");  // same value: nothing changes
  EXPECT_FALSE(ini.Modified());
  // Replaces the value only: the key keeps the file's spelling "x", not the "X" asked for.
  ini.WriteString("a", "X", "10");
  ini.WriteInteger("A", "w", -4);
  ini.WriteBool("b", "On", true);
  ini.WriteBool("B", "Off", false);
  ini.WriteString("C", "k", "v");
  EXPECT_TRUE(ini.Modified());
  // "w" lands after "y" but before the blank line that separates the sections. A new section goes
  // to the end with a blank line in front of it.
  EXPECT_EQ(ini.ToText(), "[A]\nx=10\ny=2\nw=-4\n\n[B]\nz=3\nOn=1\nOff=0\n\n[C]\nk=v\n");

  ini.DeleteKey("A", "Y");
  ini.EraseSection("b");
  EXPECT_FALSE(ini.SectionExists("B"));
  EXPECT_FALSE(ini.ValueExists("A", "y"));
  // Erasing [B] takes one of the two blank lines around it along, so a single one still separates
  // [A] from [C].
  EXPECT_EQ(ini.ToText(), "[A]\nx=10\nw=-4\n\n[C]\nk=v\n");
}

TEST(IniFile, WrittenValuesRoundTripByteExact) {
  TIniFile ini;
  ini.WriteString("Colours", "$Var0", "#FF8000");
  ini.WriteString("Colours", "Names", "a, b");
  ini.WriteString("Colours", "Folder", "C:\\Images\\");
  ini.WriteString("Colours", "Eq", "=x=y");
  // The caller's own quotes protect the outer blanks: reading strips the pair and gives " padded "
  // back.
  ini.WriteString("Colours", "Quoted", "\" padded \"");
  ini.WriteString("Colours", "Accents", "été €");
  ini.WriteInteger("Numbers", "Min", INT_MIN);
  // 0.1 and 1/3 have no exact binary form and 1e-300 needs an exponent. The text must still parse
  // to the identical double, since the comparison below has no tolerance.
  const double floats[] = {0.1, -2.5, 1e-300, 123456789.125, 1.0 / 3};
  for (size_t i = 0; i < std::size(floats); ++i) ini.WriteFloat("Numbers", "F" + std::to_string(i), floats[i]);
  // A line break cannot split the entry into others.
  ini.WriteString("Files", "Recent", "a\nb=c\r\n[X]");

  const std::string text = ini.ToText();
  EXPECT_NE(text.find("\n$Var0=#FF8000\n"), std::string::npos);
  EXPECT_NE(text.find("\nF0=0.1\n"), std::string::npos);  // shortest, locale-free
  TIniFile back;
  back.FromText(text);
  EXPECT_EQ(back.ToText(), text);
  EXPECT_EQ(back.ReadString("colours", "$VAR0", ""), "#FF8000");
  EXPECT_EQ(back.ReadString("Colours", "Eq", ""), "=x=y");
  EXPECT_EQ(back.ReadString("Colours", "Quoted", ""), " padded ");
  EXPECT_EQ(back.ReadString("Colours", "Accents", ""), "été €");
  EXPECT_EQ(back.ReadInteger("Numbers", "Min", 0), INT_MIN);
  for (size_t i = 0; i < std::size(floats); ++i)
    EXPECT_EQ(back.ReadFloat("Numbers", "F" + std::to_string(i), 0), floats[i]) << i;
  // Each CR or LF became one blank, so "\r\n" gives two. Neither "b" nor "[X]" turned into an
  // entry or section.
  EXPECT_EQ(back.ReadString("Files", "Recent", ""), "a b=c  [X]");
  EXPECT_EQ(back.ReadSections(), (std::vector<std::string>{"Colours", "Numbers", "Files"}));
}

TEST(IniFile, ACarriageReturnInsideANameReadsAsTheLookupsSpellIt) {
  // A lone CR inside a section name or key (an old Mac line end): every name
  // read can be asked for, and the text written reads back the same.
  TIniFile ini;
  // Names get a blank for the CR, both when parsed and when asked for, so "A\rB" and "A B" find
  // the same section. Values keep theirs.
  ini.FromText("[A\rB]\r\nk\rey=v\rw\r\n");
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"A B"}));
  EXPECT_EQ(ini.ReadSection("A\rB"), (std::vector<std::string>{"k ey"}));
  EXPECT_TRUE(ini.SectionExists("A B"));
  EXPECT_EQ(ini.ReadString("A\rB", "k\rey", ""), "v\rw");
  TIniFile again;
  again.FromText(ini.ToText());
  EXPECT_EQ(again.ToText(), ini.ToText());
  EXPECT_EQ(again.ReadString("A B", "k ey", ""), "v\rw");
}

TEST(IniFile, BytesThatAreNotUtf8AreReadAsWindows1252) {
  TIniFile legacy;
  // A lone 0xE9 is not valid UTF-8, so the text is taken as Windows-1252, where 0xE9 is "é" and
  // 0x80 is "€".
  legacy.FromText("[Caf\xE9]\r\nNom=\xE9t\xE9 \x80\r\n");
  EXPECT_EQ(legacy.ReadSections(), std::vector<std::string>{"Café"});
  EXPECT_EQ(legacy.ReadString("Café", "Nom", ""), "été €");

  TIniFile utf8;
  utf8.FromText("[Café]\nNom=été €\n");
  EXPECT_EQ(utf8.ReadString("Café", "Nom", ""), "été €");
  // Overlong and surrogate forms are not UTF-8 either.
  struct Case { const char* text; const char* value; } bad[] = {
      {"[S]\nk=\xC0\xAF\n", "\xC3\x80\xC2\xAF"},                  // overlong '/'
      {"[S]\nk=\xED\xA0\x80\n", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},  // a surrogate
  };
  // Each byte becomes a character of its own: 0xC0 0xAF gives U+00C0 and U+00AF, two bytes each in
  // UTF-8, and the 0x80 of the second case gives the three bytes of "€".
  for (const auto& c : bad) {
    TIniFile ini;
    ini.FromText(c.text);
    EXPECT_EQ(ini.ReadString("S", "k", ""), c.value);
  }
}

TEST(IniFile, FilesSaveSafelyAndReadBack) {
  TTempFolder tmp;
  const fs::path path = tmp / "settings.ini";
  {
    // A file that does not exist is no error: the object starts empty and reads give the default.
    TIniFile missing(path);
    EXPECT_EQ(missing.FileName(), path);
    EXPECT_EQ(missing.ReadString("Main", "Lang", "fr"), "fr");
    missing.WriteString("Main", "Lang", "en");
    EXPECT_TRUE(missing.UpdateFile());
    EXPECT_FALSE(missing.Modified());
  }
  EXPECT_EQ(ReadFile(path), "[Main]\nLang=en\n");
  EXPECT_EQ(TIniFile(path).ReadString("MAIN", "lang", ""), "en");

  // The parent folder does not exist and is not created, so the save fails. The change stays
  // marked as unsaved.
  TIniFile nowhere(tmp / "missing" / "x.ini");
  nowhere.WriteString("A", "b", "c");
  EXPECT_FALSE(nowhere.UpdateFile());
  EXPECT_TRUE(nowhere.Modified());
}

TEST(IniFile, AFailedSaveLeavesTheOldFile) {
  TTempFolder tmp;
  const fs::path path = tmp / "settings.ini";
  std::ofstream(path, std::ios::binary) << "[Old]\r\nKeep=1\r\n";
  TIniFile ini(path);
  // Far above the 1024 bytes allowed below, so the new text cannot be written in full.
  ini.WriteString("Old", "Big", std::string(4096, 'x'));
  // A file size limit makes the write fail half-way, even for root.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Exceeding the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
  // write return an error instead.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered, so it can be raised again without privileges.
  small.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked after the limit and the handler are back, so test output sent
  // to a file is not held to 1024 bytes.
  const bool saved_ok = ini.UpdateFile();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_FALSE(saved_ok);
  EXPECT_EQ(ReadFile(path), "[Old]\r\nKeep=1\r\n");
  // One entry means that settings.ini is alone in the folder and the failed save left no partial
  // file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);
}
