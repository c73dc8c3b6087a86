/*
 * Checks helper routines for text, colours, geometry, files and widgets, mostly with tables of
 * inputs and expected results run through one loop. Some of these routines depend on state of the
 * whole process, such as the locale, environment variables, system colours or the program folder.
 * Guards, the FoncUtilsFolders fixture or explicit resets put that state back, so the order of the
 * tests does not matter. File tests work inside a temporary folder, and the integer distance is
 * compared with two small reference roots written out here.
 */
#include "controls/FoncUtils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLocale>
#include <QMenu>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>
#include <climits>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <optional>

#include "platform/core/Folders.h"
#include "platform/core/Texts.h"

namespace fs = std::filesystem;

namespace {

// Switches the application's default locale for one test.
class TLocaleGuard {
 public:
  explicit TLocaleGuard(QLocale::Language language) { QLocale::setDefault(QLocale(language)); }
  ~TLocaleGuard() { QLocale::setDefault(saved_); }
  // A copy would put the old locale back a second time, at an unexpected moment, so copying is
  // ruled out.
  TLocaleGuard(const TLocaleGuard&) = delete;
  TLocaleGuard& operator=(const TLocaleGuard&) = delete;

 private:
  // A default-made QLocale is the current default, and members are built before the constructor's
  // body runs. So this already holds the old locale when the new one is set.
  QLocale saved_;
};

// Sets an environment variable for one test and puts the old value back.
class TEnvGuard {
 public:
  TEnvGuard(const char* name, const std::string& value) : name_(name) {
    // Copied into a string at once, because the pointer from getenv may no longer be valid after
    // setenv.
    if (const char* old = std::getenv(name)) saved_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~TEnvGuard() {
    if (saved_) ::setenv(name_, saved_->c_str(), 1);
    else ::unsetenv(name_);
  }
  TEnvGuard(const TEnvGuard&) = delete;
  TEnvGuard& operator=(const TEnvGuard&) = delete;

 private:
  // Just the pointer is kept, so the name must outlive the guard; the string literals used here
  // do.
  const char* name_;
  // Empty when the variable did not exist. The destructor then removes it instead of leaving it
  // set to an empty text, which programs may treat differently.
  std::optional<std::string> saved_;
};

void WriteFile(const fs::path& path, const std::string& content) {
  // The unnamed stream is closed at the end of the statement, so the content is in the file when
  // the function returns. An existing file is replaced, and a failure is not reported.
  std::ofstream(path, std::ios::binary) << content;
}

}  // namespace

// ---- Text ----------------------------------------------------------------

TEST(FoncUtilsText, HexRoundTrip) {
  EXPECT_EQ(StringToHex("AB"), "4142");
  EXPECT_EQ(StringToHex(""), "");
  // The length is given because the text starts with a zero byte, where a plain C string would
  // end.
  EXPECT_EQ(StringToHex(std::string("\x00\xFF\x7f", 3)), "00FF7F");
  // Digits are read in pairs and a single one left at the end is dropped before it is looked at.
  // So 414 gives A, and 41x does too, although x is no digit. A bad character inside a pair costs
  // the whole result: 4G42 gives nothing, not B.
  const struct {
    const char* hex;
    std::string text;
  } cases[] = {
      {"414", "A"},        // odd last digit ignored
      {"4G42", ""},        // one bad pair empties everything
      {"41x", "A"},        // the bad character is the ignored odd one
      {"00ff", std::string("\x00\xFF", 2)},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(HexToString(c.hex), c.text) << c.hex;
}

TEST(FoncUtilsText, CaptionToPlainText) {
  // The ending is removed before the outer blanks are. "&Rayon :" loses the & and the colon and
  // then the blank, leaving Rayon; in "Taille: " the last character is a blank, so the colon is
  // not at the end and stays.
  const struct {
    const char* caption;
    const char* plain;
  } cases[] = {
      {"&Ouvrir...", "Ouvrir"},
      {"Noir && blanc", "Noir & blanc"},     // only the first "&" goes
      {"&Rayon :", "Rayon"},                // "..." or ":" then the blanks
      {"Options...:", "Options..."},        // "..." first, then the colon
      {"Taille: ", "Taille:"},              // a colon before a blank stays
      {"  Flou  ", "Flou"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CaptionToPlainText(c.caption), c.plain) << c.caption;
}

TEST(FoncUtilsText, SmallConversions) {
  EXPECT_EQ(StripQuotes("\"a b\""), "a b");
  // One quote alone counts as both the opening and the closing one. A text with a quote at just
  // one end keeps it.
  EXPECT_EQ(StripQuotes("\""), "");
  EXPECT_EQ(StripQuotes("\"a"), "\"a");
  // Tab, CR, LF and 0x1F each become one blank, so the length stays the same. The two bytes of é
  // lie above the control range and pass through.
  EXPECT_EQ(ControlCharsToSpaces("a\tb\r\n\x1f" "\xC3\xA9"), "a b   \xC3\xA9");
  EXPECT_EQ(EscapeAmpersands("R&D &&"), "R&&D &&&&");
}

TEST(FoncUtilsText, TruncateCountsCharactersNotBytes) {
  const std::string name = "\xC3\xA9l\xC3\xA9phant";  // "éléphant", 8 characters, 10 bytes
  // maxLen counts the characters kept and the dots come on top, so 3 gives a result of six
  // characters. A name that fits, here from 8 on, is unchanged, and 0 or less leaves the dots
  // alone.
  const struct {
    int maxLen;
    std::string result;
  } cases[] = {
      {3, "\xC3\xA9l\xC3\xA9..."},  // never cuts inside "é"
      {1, "\xC3\xA9..."},
      {8, name},
      {9, name},
      {0, "..."},
      {-4, "..."},
  };
  for (const auto& c : cases) EXPECT_EQ(TruncateWithEllipsis(name, c.maxLen), c.result) << c.maxLen;
  // An empty text already fits into 0 characters, so it gets no dots.
  EXPECT_EQ(TruncateWithEllipsis("", 0), "");
}

TEST(FoncUtilsText, RemoveSubString) {
  // Ignoring case also covers accented letters. The blanks on both sides of a removed word stay,
  // which is why "Un  chaud" has two.
  const struct {
    const char* sub;
    const char* s;
    bool ignoreCase;
    const char* result;
  } cases[] = {
      {"ab", "xabyab", false, "xyab"},  // first occurrence only
      {"AB", "xabyab", false, "xabyab"},
      {"AB", "xabyab", true, "xyab"},
      {"\xC3\x89t\xC3\xA9", "Un \xC3\xA9t\xC3\x89 chaud", true, "Un  chaud"},  // "Été" in "été"
      {"", "abc", true, "abc"},
      {"zz", "abc", true, "abc"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(RemoveSubString(c.sub, c.s, c.ignoreCase), c.result) << c.sub << " in " << c.s;
  // Text that is not UTF-8 keeps its other bytes.
  EXPECT_EQ(RemoveSubString("AB", "\xFF" "ab\xFE", true), "\xFF\xFE");
}

TEST(FoncUtilsText, StrToIntClamp) {
  // The default is 8 and the range 7 to 12. Readable numbers are clamped, so 3 gives 7 and 20
  // gives 12; unreadable text gives 8. A $ or 0x marks hexadecimal, but a prefix or sign without
  // digits is no number.
  const struct {
    const char* s;
    int result;
  } cases[] = {
      {"x", 8}, {"", 8}, {"20", 12}, {"3", 7}, {"10", 10}, {"+9", 9},
      {"  10", 10},   // leading blanks are read
      {"10 ", 8},     // trailing ones are not
      {"1 0", 8}, {"$A", 10}, {"0xb", 11}, {"0X0B", 11}, {"$", 8}, {"0x", 8}, {"-", 8},
      {"9.5", 8},
  };
  for (const auto& c : cases) EXPECT_EQ(StrToIntClamp(c.s, 8, 7, 12), c.result) << c.s;

  // The full int range is allowed here, so a 0 can only mean that the text was refused. Decimal
  // numbers must fit in 32 signed bits, while hexadecimal ones may use all 32: $FFFFFFFF is -1,
  // but $100000000 needs a 33rd bit.
  const struct {
    const char* s;
    int result;
  } wide[] = {
      {"-2147483648", INT_MIN}, {"2147483647", INT_MAX},
      {"2147483648", 0},        // beyond 32 bits: not an integer
      {"-2147483649", 0},
      {"$FFFFFFFF", -1},        // hexadecimal wraps into 32 bits
      {"-$10", -16}, {"$100000000", 0},
  };
  for (const auto& c : wide) EXPECT_EQ(StrToIntClamp(c.s, 0, INT_MIN, INT_MAX), c.result) << c.s;
  // The default is clamped too.
  EXPECT_EQ(StrToIntClamp("x", 100, 7, 12), 12);
}

TEST(FoncUtilsText, StrToFloatClampReadsTheLocaleSeparator) {
  {
    // The block ends this guard before the English one is made, so each of them saves and restores
    // the original locale.
    TLocaleGuard french(QLocale::French);
    // The default is 7 and the range -10 to 9. The results can be compared exactly because the
    // fractions used, such as 1.5 and 0.25, are exact in binary. Digit grouping is refused: "1
    // 000" gives the default.
    const struct {
      const char* s;
      long double result;
    } cases[] = {
        {"1,5", 1.5L}, {" -0,25 ", -0.25L}, {"2", 2.0L}, {",5", 0.5L}, {"3,", 3.0L},
        {"1,5e1", 9.0L},            // 15 clamped to the maximum
        {"1.5", 7.0L},              // the other separator is not a number: default
        {"1,5,0", 7.0L}, {"", 7.0L}, {",", 7.0L}, {"e3", 7.0L}, {"1e", 7.0L}, {"inf", 7.0L},
        {"1 000", 7.0L}, {"-20", -10.0L},
    };
    for (const auto& c : cases) EXPECT_EQ(StrToFloatClamp(c.s, 7, -10, 9), c.result) << c.s;
  }
  TLocaleGuard english(QLocale::English);
  EXPECT_EQ(StrToFloatClamp("1.5", 7, -10, 9), 1.5L);
  EXPECT_EQ(StrToFloatClamp("1,5", 7, -10, 9), 7.0L);
}

TEST(FoncUtilsText, FormatByteSize) {
  TLocaleGuard french(QLocale::French);
  // The unit is chosen before rounding: 1048575 is still below 1048576, stays in Ko and is shown
  // as 1024 Ko, not 1 Mo. Whole numbers round halves to even, so 1.5 and 2.5 both give 2. The
  // plural starts at 2, so 0 and negative sizes keep the singular.
  const struct {
    int64_t size;
    const char* rounded;
    const char* exact;
  } cases[] = {
      {-3, "-3 octet", "-3 octet"},
      {0, "0 octet", "0 octet"},
      {1, "1 octet", "1 octet"},
      {2, "2 octets", "2 octets"},
      {1023, "1023 octets", "1023 octets"},
      {1024, "1 Ko", "1,00 Ko"},
      {1536, "2 Ko", "1,50 Ko"},
      {2560, "2 Ko", "2,50 Ko"},        // a half goes to the even neighbour
      {1152, "1 Ko", "1,13 Ko"},        // 1.125: the second decimal rounds up
      {1048575, "1024 Ko", "1024,00 Ko"},
      {1048576, "1 Mo", "1,00 Mo"},
      {1073741823, "1024 Mo", "1024,00 Mo"},
      {1073741824, "1 Go", "1,00 Go"},
      {5'000'000'000, "5 Go", "4,66 Go"},
      {INT64_MAX, "8589934592 Go", "8589934592,00 Go"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatByteSize(c.size, true), c.rounded) << c.size;
    EXPECT_EQ(FormatByteSize(c.size, false), c.exact) << c.size;
  }
}

TEST(FoncUtilsText, FormatByteSizeUsesTheTranslatedWords) {
  TLocaleGuard english(QLocale::English);
  // These texts are globals read at each call, so a translation takes effect at once.
  // ResetTextsForTesting must run before other tests format sizes.
  GetDlgKb = "KB";
  GetDlgByte = "byte";
  EXPECT_EQ(FormatByteSize(1536, false), "1.50 KB");
  EXPECT_EQ(FormatByteSize(1, false), "1 byte");
  ResetTextsForTesting();
  EXPECT_EQ(FormatByteSize(1536, false), "1.50 Ko");
  EXPECT_EQ(FormatByteSize(1, true), "1 octet");
}

// ---- Colours as text -----------------------------------------------------

TEST(FoncUtilsColor, TextToColor) {
  // An unusual colour as the default, so that a refused text cannot be confused with a colour from
  // the table.
  const TColor def = RGB(1, 2, 3);
  // The flag and not the prefix sets the order of the digits. With html they are red, green, blue;
  // without it they form a number with blue in the highest byte, so FF0000 is blue. Six digits are
  // required, which rules out #F00, and colour names match in any case.
  const struct {
    const char* s;
    bool html;
    TColor result;
  } cases[] = {
      {"#FF0000", true, clRed},
      {"$FF0000", false, clBlue},
      {"FF0000", false, clBlue},
      {"#123456", false, static_cast<TColor>(0x123456)},  // either prefix in either order
      {"$123456", true, RGB(0x12, 0x34, 0x56)},
      {"clRed", true, clRed},
      {"clred", false, clRed},
      {"clBtnFace", true, clBtnFace},
      {"#F00", true, def},
      {"##FF0000", true, def},
      {"#FF000G", true, def},
      {"#FF00000", true, def},
      {"", true, def},
  };
  for (const auto& c : cases) EXPECT_EQ(TextToColor(c.s, def, c.html), c.result) << c.s;
}

TEST(FoncUtilsColor, ColorToTextResolvesSystemColours) {
  EXPECT_EQ(ColorToText(clRed, true), "#FF0000");
  EXPECT_EQ(ColorToText(clRed, false), "$0000FF");
  EXPECT_EQ(ColorToText(RGB(0x12, 0xAB, 0x0C), true), "#12AB0C");
  EXPECT_EQ(ColorToText(RGB(0x12, 0xAB, 0x0C), false), "$0CAB12");
  // Gives the system colour a known value, so that the text does not depend on the default
  // colours.
  SetSysColor(COLOR_BTNFACE, RGB(0xD4, 0xD0, 0xC8));
  EXPECT_EQ(ColorToText(clBtnFace, true), "#D4D0C8");
  ResetSysColors();
  // The text holds a plain colour and no longer the name of the system colour, so the comparison
  // is with the resolved value and not with clBtnFace itself.
  EXPECT_EQ(TextToColor(ColorToText(clBtnFace, true), clNone, true), ColorToRGB(clBtnFace));
}

// ---- Sizes and geometry --------------------------------------------------

TEST(FoncUtilsGeometry, FitSizeInBox) {
  // Both sides are divided by the larger of w / maxW and h / maxH. For 200 by 100 in 100 by 100
  // that is 2, giving 100 by 50. For 4000 by 10 in 150 by 150 the short side would be 0.375 and is
  // raised to 1.
  const struct {
    int w, h, maxW, maxH, outW, outH;
  } cases[] = {
      {200, 100, 100, 100, 100, 50},
      {50, 25, 100, 100, 100, 50},      // smaller sizes are enlarged
      {4000, 10, 150, 150, 150, 1},     // never a zero side
      {10, 4000, 150, 150, 1, 150},
      {3, 5, 4, 4, 2, 4},               // 2.4 -> 2
      {5, 3, 2, 2, 2, 1},               // 1.2 -> 1
      {1, 3, 2, 2, 1, 2},               // 0.667 -> 1
      {7, 2, 4, 100, 4, 1},             // 1.142857.. -> 1
      {5, 4, 10, 2, 2, 2},              // F = 2: 2.5 -> 2, halves to even
      {7, 4, 10, 2, 4, 2},              // 3.5 -> 4
      {0, 50, 100, 100, 0, 50},         // any value <= 0: nothing happens
      {50, -1, 100, 100, 50, -1},
      {50, 50, 0, 100, 50, 50},
      {50, 50, 100, -5, 50, 50},
  };
  for (const auto& c : cases) {
    // Sizes are changed in place, so copies go in and the row stays intact for the messages.
    int w = c.w, h = c.h;
    FitSizeInBox(w, h, c.maxW, c.maxH);
    EXPECT_EQ(w, c.outW) << c.w << "x" << c.h << " in " << c.maxW << "x" << c.maxH;
    EXPECT_EQ(h, c.outH) << c.w << "x" << c.h << " in " << c.maxW << "x" << c.maxH;
  }
}

namespace {

// The historical root: 12 Newton steps from (d + 1) div 2.
int64_t TwelveStepRoot(int64_t d) {
  int64_t r = (d + 1) / 2;
  // When d + 1 is a square the steps do not settle but swing between two values. For d = 8, r runs
  // 4, 3, 2, 3, 2 and ends on 2; for d = 288 it ends on 17, one above the floor root. The test on
  // r matters for d = 0, where r starts at 0 and would be a divisor.
  for (int i = 0; i < 12; ++i)
    if (r > 0) r = (r + d / r) / 2;
  return r;
}

int64_t FloorSqrt(int64_t d) {
  // The floating-point root is just a first guess. The two loops correct it in whole numbers, so
  // the result is exact even if the guess is off by one either way. (s + 1) squared must fit in 64
  // bits.
  auto s = static_cast<int64_t>(std::sqrt(static_cast<long double>(d)));
  while (s * s > d) --s;
  while ((s + 1) * (s + 1) <= d) ++s;
  return s;
}

}  // namespace

TEST(FoncUtilsGeometry, IntDistanceKeepsSettledValuesAndIsExactBeyond) {
  // Up to the last d where 12 steps have settled, the historical values stay,
  // swings included; from there on the floor root, or the swing value.
  constexpr int64_t kLastSettled = 1'357'220;
  // Shows that the limit is tight: one step further the twelve steps still give 1165, while the
  // floor root is 1164. The routine must switch to the floor root right there.
  EXPECT_EQ(TwelveStepRoot(kLastSettled + 1), FloorSqrt(kLastSettled + 1) + 1);
  EXPECT_EQ(IntDistanceFromSquare(kLastSettled + 1), FloorSqrt(kLastSettled + 1));
  for (int64_t d = 0; d <= 4'000'000; ++d) {
    const int64_t got = IntDistanceFromSquare(static_cast<uint64_t>(d));
    if (d <= kLastSettled) {
      // Asserts instead of expecting, so a fault stops the loop at the first bad d and does not
      // print millions of lines.
      ASSERT_EQ(got, TwelveStepRoot(d)) << "d = " << d;
    } else {
      const int64_t s = FloorSqrt(d);
      // True where d is one less than a square, the case in which the twelve steps swing. Beyond
      // the limit, one above the floor root is accepted only there, and only if the reference ends
      // on it too.
      const bool swing = (s + 1) * (s + 1) == d + 1;
      ASSERT_TRUE(got == s || (swing && got == s + 1 && got == TwelveStepRoot(d))) << "d = " << d;
    }
  }
}

TEST(FoncUtilsGeometry, IntDistanceTable) {
  // Large coordinates test the width of the arithmetic: 46341 squared is 2147488281, just over the
  // 32-bit limit. From INT_MIN to INT_MAX the distance does not fit an int, so the result stops at
  // INT_MAX.
  const struct {
    int x1, y1, x2, y2, result;
  } cases[] = {
      {0, 0, 3, 4, 5},         {0, 0, 1, 1, 1},         {0, 0, 2, 2, 2},
      {0, 0, 1, 0, 1},         {5, 5, 5, 5, 0},         {12, 12, 0, 0, 17},  // swing kept
      {0, 0, 1979, 0, 1979},   {0, 0, 2000, 0, 2000},   {0, 0, 0, -5000, 5000},
      {0, 0, 10000, 0, 10000}, {0, 0, 46341, 0, 46341},  // 32-bit square overflow
      {-50000, 0, 50000, 0, 100000},
      {0, 0, 3000, 4000, 5000},
      {INT_MIN, 0, INT_MAX, 0, INT_MAX},  // saturates
      {0, INT_MIN, 0, 0, INT_MAX},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IntDistance(c.x1, c.y1, c.x2, c.y2), c.result)
        << "(" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2 << ")";
  // The largest differences that still fit give the exact floor root.
  EXPECT_EQ(IntDistance(0, 0, INT_MAX, 0), INT_MAX);
  // The root of the largest 64-bit number is 4294967295, which is again cut to INT_MAX.
  EXPECT_EQ(IntDistanceFromSquare(UINT64_MAX), INT_MAX);
  EXPECT_EQ(IntDistanceFromSquare(uint64_t{50001} * 50001 - 1), 50000);  // unsettled swing: floor
}

TEST(FoncUtilsGeometry, PointToSegmentDistance) {
  // Horizontal and vertical segments are treated as endless lines, so x = 50 still gives 4. On a
  // slanted segment the ends count: (8, 8) is 3 and 4 away from B, which gives 5. In the last row
  // just the vertical gap of 2 is measured, not the true distance.
  const struct {
    int px, py, ax, ay, bx, by;
    double result;
  } cases[] = {
      {5, 7, 0, 3, 10, 3, 4},           // horizontal: distance to the line
      {50, 7, 0, 3, 10, 3, 4},          // even beyond the segment's end
      {-8, 50, 2, 0, 2, 10, 10},        // vertical, the same
      {0, 0, 1, 1, 4, 5, std::sqrt(2.0)},   // before A: to A
      {8, 8, 1, 1, 4, 5, 5},            // past B: to B
      {4, 0, 0, 0, 4, 4, std::sqrt(8.0)},   // the foot of the perpendicular
      {1, 1, 3, 3, 3, 3, 2},            // a point segment counts as horizontal
  };
  for (const auto& c : cases)
    EXPECT_NEAR(PointToSegmentDistance(c.px, c.py, c.ax, c.ay, c.bx, c.by), c.result, 1e-12)
        << c.px << "," << c.py;
}

TEST(FoncUtilsGeometry, AngleBetweenLines) {
  constexpr double pi = std::numbers::pi;
  const TPoint o{10, 10};
  // y grows downwards, so (10, 0) lies above the origin. Each arm has an angle clockwise from up
  // within one turn, and the result is the second minus the first without wrapping. Left is 3pi/2
  // and right pi/2, so left to right gives -pi and not pi.
  const struct {
    TPoint a2, b2;
    double result;
  } cases[] = {
      {{10, 0}, {20, 10}, pi / 2},       // up, then right: a quarter turn clockwise
      {{20, 10}, {10, 0}, -pi / 2},
      {{10, 0}, {0, 10}, 3 * pi / 2},    // up to left, taken in [0, 2pi)
      {{10, 0}, {10, 20}, pi},           // straight down is pi
      {{0, 10}, {20, 10}, -pi},          // left (3pi/2) to right (pi/2)
      {{10, 10}, {20, 10}, pi / 2},      // a zero arm points up
      {{20, 0}, {20, 0}, 0},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(AngleBetweenLines(o, c.a2, o, c.b2), c.result, 1e-12)
        << c.a2.X << "," << c.a2.Y << " / " << c.b2.X << "," << c.b2.Y;
}

TEST(FoncUtilsGeometry, AngleBisectorPoint) {
  // The longer arm is cut to the length of the shorter one, and the middle of the two ends is the
  // result. In the second row (20, 0) is cut to (10, 0), and with (0, 10) the middle is (5, 5).
  const struct {
    TPoint apex, p1, p2, out;
  } cases[] = {
      {{0, 0}, {10, 0}, {0, 10}, {5, 5}},     // equal arms: the middle
      {{0, 0}, {20, 0}, {0, 10}, {5, 5}},     // long arm cut at 10
      {{0, 0}, {0, 10}, {30, 0}, {5, 5}},     // the other way round
      {{0, 0}, {-7, 0}, {0, -7}, {-3, -3}},   // div truncates toward zero
      {{5, 5}, {5, 5}, {5, 5}, {5, 5}},
      {{0, 0}, {0, 0}, {9, 0}, {0, 0}},       // a zero arm: its end and the apex
  };
  for (const auto& c : cases) {
    // Starts from a point no row expects, so an output that was left unwritten would fail.
    TPoint out{-99, -99};
    AngleBisectorPoint(c.apex, c.p1, c.p2, out);
    EXPECT_EQ(out, c.out) << c.p1.X << "," << c.p1.Y << " / " << c.p2.X << "," << c.p2.Y;
  }
}

TEST(FoncUtilsGeometry, LineIntersection) {
  double x = 0, y = 0;
  LineIntersection(x, y, 0, 0, 10, 10, 0, 10, 10, 0);
  EXPECT_DOUBLE_EQ(x, 5);
  EXPECT_DOUBLE_EQ(y, 5);
  // The second line climbs 5 for each step in x, so it reaches y = 3 at x = 4 + 3 / 5 = 4.6.
  LineIntersection(x, y, 0, 3, 8, 3, 4, 0, 6, 10);  // horizontal first line
  EXPECT_DOUBLE_EQ(x, 4.6);
  EXPECT_DOUBLE_EQ(y, 3);
  // Parallel lines and a vertical first line leave the values alone.
  x = -1, y = -2;
  LineIntersection(x, y, 0, 0, 10, 10, 0, 1, 10, 11);
  EXPECT_EQ(x, -1);
  EXPECT_EQ(y, -2);
  // These two lines meet at (3, 5), yet a vertical first line gives no result. There is no return
  // value to tell this, so x and y simply hold what the caller put in.
  LineIntersection(x, y, 3, 0, 3, 10, 0, 5, 10, 5);
  EXPECT_EQ(x, -1);
  EXPECT_EQ(y, -2);
  EXPECT_TRUE(PointsEqual({3, -4}, {3, -4}));
  EXPECT_FALSE(PointsEqual({3, -4}, {-4, 3}));
}

// ---- Files and folders ---------------------------------------------------

TEST(FoncUtilsFiles, NameRoutines) {
  EXPECT_EQ(AddTrailingBackslash("/a/b"), "/a/b/");
  EXPECT_EQ(AddTrailingBackslash("/a/b/"), "/a/b/");
  // Despite the name a slash is added. An empty folder turns into the root folder, so it matters
  // to callers whether the name is empty.
  EXPECT_EQ(AddTrailingBackslash(""), "/");
  EXPECT_EQ(ReplaceFileFolder("/x/y/photo.jpg", "/tmp/out"), "/tmp/out/photo.jpg");
  EXPECT_EQ(ReplaceFileFolder("photo.jpg", "/tmp/out/"), "/tmp/out/photo.jpg");
  // With no folder the bare file name remains; no slash is put before it.
  EXPECT_EQ(ReplaceFileFolder("/x/y/photo.jpg", ""), "photo.jpg");
  EXPECT_EQ(ReplaceFileFolder("", "/tmp"), "");

  const std::string filter = "JPEG|*.jpg;*.jpeg|PNG|*.png|Tous|*.*";
  // The filter is a list of name and mask pairs, counted from 1. Index 2 without mask is the third
  // field, PNG. Index 0 is read as 1, and an index past the end gives the last field, even when a
  // name was asked for.
  const struct {
    int index;
    bool mask;
    const char* field;
  } fields[] = {
      {1, false, "JPEG"}, {1, true, "*.jpg;*.jpeg"}, {2, false, "PNG"}, {3, true, "*.*"},
      {4, false, "*.*"},  // past the end: the last field
      {0, true, "*.jpg;*.jpeg"},
  };
  for (const auto& f : fields)
    EXPECT_EQ(GetFilterField(filter, f.index, f.mask), f.field) << f.index << " " << f.mask;
  EXPECT_EQ(GetFilterField("", 2, true), "");
  EXPECT_EQ(GetFilterField("Seul", 1, true), "Seul");

  // The first mask counts, from its first point on, so *.tar.gz keeps both parts. A mask without a
  // point gets one in front, and an empty mask stays empty.
  const struct {
    const char* mask;
    const char* ext;
  } masks[] = {
      {"*.jpg;*.jpeg", ".jpg"}, {"*.tar.gz", ".tar.gz"}, {"png", ".png"}, {"*.*", ".*"}, {"", ""},
  };
  for (const auto& m : masks) EXPECT_EQ(FirstExtensionOfMask(m.mask), m.ext) << m.mask;
}

class FoncUtilsFolders : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    root_ = dir_.path().toStdString();
    fs::create_directory(root_ / "prog");
    // Points the program folder at a place inside the temporary one, where the fallback can be
    // observed. TearDown hands over an empty path to end this.
    SetProgramFolderForTesting(root_ / "prog");
  }
  void TearDown() override { SetProgramFolderForTesting({}); }

  // Removes the folder and its content when the fixture is destroyed, which is after TearDown.
  QTemporaryDir dir_;
  fs::path root_;
};

TEST_F(FoncUtilsFolders, AppDataFolderIsCreatedUnderTheConfigFolder) {
  const fs::path config = root_ / "missing" / "config";  // not there yet
  TEnvGuard env("XDG_CONFIG_HOME", config.string());
  const std::string folder = GetAppDataFolder("Brindlewick 7");
  EXPECT_EQ(folder, config.string() + "/Brindlewick 7/");
  EXPECT_TRUE(fs::is_directory(folder));
  // A newly made configuration folder is open to its owner alone, with no rights for group or
  // others.
  EXPECT_EQ(fs::status(config).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(GetAppDataFolder("Brindlewick 7"), folder);  // already there
  EXPECT_EQ(GetAppDataFolder(""), config.string() + "/");

  // Two levels are created here, Identities and the name below it, both missing before.
  EXPECT_EQ(GetIdentitiesFolder("Moi"), config.string() + "/Identities/Moi/");
  EXPECT_TRUE(fs::is_directory(config / "Identities" / "Moi"));
}

TEST_F(FoncUtilsFolders, AppDataFolderFallsBackToTheProgramFolder) {
  const std::string program = (root_ / "prog").string() + "/";
  TEnvGuard env("XDG_CONFIG_HOME", (root_ / "config").string());
  fs::create_directory(root_ / "config");
  // A plain file already has this name, so the folder cannot be made and the program folder is
  // returned instead.
  WriteFile(root_ / "config" / "taken", "a file, not a folder");
  EXPECT_EQ(GetAppDataFolder("taken"), program);
  EXPECT_EQ(GetAppDataFolder("two/levels"), program);  // only one level is made
  // The refused request must not leave its first level behind.
  EXPECT_FALSE(fs::exists(root_ / "config" / "two"));
}

TEST_F(FoncUtilsFolders, TrueFileName) {
  const fs::path d = root_ / "pics";
  fs::create_directory(d);
  WriteFile(d / "Photo.JPG", "x");
  WriteFile(d / "same.txt", "x");
  // Needs a file system that tells capitals apart; otherwise this would overwrite same.txt and
  // there would be no two candidates.
  WriteFile(d / "SAME.TXT", "x");
  WriteFile(d / "\xC3\x89t\xC3\xA9.png", "x");  // "Été.png"
  const std::string f = d.string() + "/";
  // An exact name is returned as it is. Otherwise the one entry that differs only in case replaces
  // the name, accents included. With two such entries, or none, the input comes back unchanged.
  const struct {
    std::string in, out;
  } cases[] = {
      {f + "photo.jpg", f + "Photo.JPG"},
      {f + "Photo.JPG", f + "Photo.JPG"},
      {f + "\xC3\xA9T\xC3\x89.PNG", f + "\xC3\x89t\xC3\xA9.png"},
      {f + "same.txt", f + "same.txt"},   // exact name wins
      {f + "Same.Txt", f + "Same.Txt"},   // two candidates: unchanged
      {f + "absent.jpg", f + "absent.jpg"},
      {f, f},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(GetTrueFileName(c.in), c.out) << c.in;
}

TEST_F(FoncUtilsFolders, FileSizeIsSixtyFourBits) {
  WriteFile(root_ / "small", std::string(12345, 'z'));
  EXPECT_EQ(GetFileSizeBytes((root_ / "small").string()), 12345);
  EXPECT_EQ(GetFileSizeBytes((root_ / "absent").string()), -1);
  EXPECT_EQ(GetFileSizeBytes(root_.string()), -1);  // a folder
  // A sparse file beyond 4 GiB costs no disk space.
  WriteFile(root_ / "big", "");
  std::error_code ec;
  // The error code keeps a file system that refuses such a size from throwing; the check is then
  // left out. 5 << 30 is 5368709120, more than 32 bits can hold.
  fs::resize_file(root_ / "big", int64_t{5} << 30, ec);
  if (!ec) {
    EXPECT_EQ(GetFileSizeBytes((root_ / "big").string()), int64_t{5} << 30);
  }
  // The superuser can read files whatever their permissions, so this part makes sense only for
  // ordinary users.
  if (::geteuid() != 0) {
    WriteFile(root_ / "secret", "abc");
    fs::permissions(root_ / "secret", fs::perms::none);
    EXPECT_EQ(GetFileSizeBytes((root_ / "secret").string()), -1);
  }
}

namespace {

// Packs a date into the DOS form: year since 1980, month and day in the upper 16 bits, hour,
// minute and half the seconds in the lower. 2021-03-04 05:06:08 gives the halves 0x5264 and
// 0x28C4. Nothing is checked, so impossible dates can be built on purpose.
constexpr int32_t DosStamp(int year, int month, int day, int hour, int minute, int second) {
  const uint32_t date = static_cast<uint32_t>(((year - 1980) << 9) | (month << 5) | day);
  const uint32_t time = static_cast<uint32_t>((hour << 11) | (minute << 5) | (second / 2));
  return static_cast<int32_t>((date << 16) | time);
}

}  // namespace

TEST_F(FoncUtilsFolders, SetFileAgeRoundTrip) {
  const std::string file = (root_ / "dated").string();
  WriteFile(file, "x");
  // The seconds are even because a stamp counts in steps of two; an odd one would come back one
  // lower.
  const struct {
    int year, month, day, hour, minute, second;
  } dates[] = {
      {2021, 3, 4, 5, 6, 8}, {1980, 1, 1, 0, 0, 0}, {2024, 2, 29, 23, 59, 58},
      {2050, 12, 31, 12, 30, 0},  // the stamp's sign bit is set from 2044 on
  };
  for (const auto& d : dates) {
    ASSERT_TRUE(SetFileAge(file, DosStamp(d.year, d.month, d.day, d.hour, d.minute, d.second)))
        << d.year;
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    std::tm tm{};
    // Read back as local time, the way the stamp is meant. Comparing in UTC would fail in other
    // time zones.
    localtime_r(&st.st_mtime, &tm);
    EXPECT_EQ(tm.tm_year + 1900, d.year);
    EXPECT_EQ(tm.tm_mon + 1, d.month);
    EXPECT_EQ(tm.tm_mday, d.day);
    EXPECT_EQ(tm.tm_hour, d.hour);
    EXPECT_EQ(tm.tm_min, d.minute);
    EXPECT_EQ(tm.tm_sec, d.second);
  }
}

TEST_F(FoncUtilsFolders, SetFileAgeRefusesBadStampsAndFiles) {
  const std::string file = (root_ / "dated").string();
  WriteFile(file, "x");
  // Each wrong part still fits its bit field, month 13 in four bits for example, so it reaches the
  // routine as it is and does not spill over into its neighbour.
  const int32_t invalid[] = {
      0,                                   // day and month 0
      DosStamp(2021, 13, 1, 0, 0, 0),
      DosStamp(2021, 2, 29, 0, 0, 0),      // not a leap year
      DosStamp(2021, 4, 31, 0, 0, 0),
      DosStamp(2021, 1, 1, 24, 0, 0),
      DosStamp(2021, 1, 1, 0, 60, 0),
      DosStamp(2021, 1, 1, 0, 0, 0) | 30,  // 60 seconds
  };
  for (int32_t stamp : invalid) EXPECT_FALSE(SetFileAge(file, stamp)) << std::hex << stamp;
  // A valid stamp, so that the refusals below can only be due to the file.
  const int32_t good = DosStamp(2021, 3, 4, 5, 6, 8);
  EXPECT_FALSE(SetFileAge((root_ / "absent").string(), good));
  EXPECT_FALSE(SetFileAge(root_.string(), good));  // a folder cannot be opened for writing
  if (::geteuid() != 0) {
    fs::permissions(file, fs::perms::owner_read);
    EXPECT_FALSE(SetFileAge(file, good));
  }
}

TEST_F(FoncUtilsFolders, DeleteToRecycleBinMovesIntoTheTrash) {
  // The trash is found through this variable, so the test leaves the user's own trash alone.
  TEnvGuard env("XDG_DATA_HOME", (root_ / "data").string());
  fs::create_directory(root_ / "data");
  const fs::path trashFiles = root_ / "data" / "Trash" / "files";

  std::vector<std::string> asked;
  bool answer = false;
  // Both locals are captured by reference. Changing answer later therefore changes the reply, and
  // the handler has to be removed before they go out of scope.
  SetDeleteConfirmHandler([&](const std::string& name) {
    asked.push_back(name);
    return answer;
  });
  const std::string kept = (root_ / "kept.png").string();
  WriteFile(kept, "x");
  EXPECT_FALSE(DeleteToRecycleBin(kept, true));  // the user says no
  EXPECT_TRUE(fs::exists(kept));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], kept);

  answer = true;
  EXPECT_TRUE(DeleteToRecycleBin(kept, true));
  EXPECT_FALSE(fs::exists(kept));
  EXPECT_TRUE(fs::exists(trashFiles / "kept.png"));

  const std::string quiet = (root_ / "quiet.png").string();
  WriteFile(quiet, "y");
  EXPECT_TRUE(DeleteToRecycleBin(quiet, false));  // no question without confirm
  // Still the two questions from before: without confirm the handler is not called.
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_TRUE(fs::exists(trashFiles / "quiet.png"));

  SetDeleteConfirmHandler({});
  const std::string unasked = (root_ / "unasked.png").string();
  WriteFile(unasked, "z");
  EXPECT_TRUE(DeleteToRecycleBin(unasked, true));  // no handler: it goes
  EXPECT_FALSE(fs::exists(unasked));

  // A missing file and an empty name report failure; neither counts as already deleted.
  EXPECT_FALSE(DeleteToRecycleBin((root_ / "absent.png").string(), false));
  EXPECT_FALSE(DeleteToRecycleBin("", false));
}

// ---- Widgets, menus and the cursor ---------------------------------------

namespace {

// Records which widgets see their enabled state change, in order.
class TEnabledLog : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::EnabledChange) order.push_back(watched->objectName().toStdString());
    // False lets the event go on to the widget; true would swallow it.
    return false;
  }
  std::vector<std::string> order;
};

}  // namespace

TEST(FoncUtilsWidgets, ControlAndDirectChildren) {
  QWidget panel;
  panel.setObjectName("panel");
  auto* a = new QWidget(&panel);
  a->setObjectName("a");
  auto* b = new QWidget(&panel);
  b->setObjectName("b");
  auto* grandchild = new QWidget(b);
  grandchild->setObjectName("grandchild");
  auto* dialog = new QDialog(&panel);  // a window of its own, not a control
  dialog->setObjectName("dialog");
  new QObject(&panel);  // not a widget at all

  TEnabledLog log;
  // The grandchild gets no filter, so the log shows just the three widgets that the routine should
  // set itself.
  for (QWidget* w : {static_cast<QWidget*>(&panel), a, b}) w->installEventFilter(&log);
  SetControlAndChildrenEnabled(&panel, false);
  // The children come before the panel. Had the panel gone first, Qt would have passed its
  // disabled state down and the children would have been logged by that.
  EXPECT_EQ(log.order, (std::vector<std::string>{"b", "a", "panel"}));  // last to first
  EXPECT_FALSE(panel.isEnabled());
  EXPECT_FALSE(a->isEnabled());
  EXPECT_FALSE(b->isEnabled());
  EXPECT_FALSE(grandchild->isEnabled());                          // through its parent only
  // Qt sets this attribute when a widget is disabled by a call of its own and not through its
  // parent, which tells the two cases apart.
  EXPECT_FALSE(grandchild->testAttribute(Qt::WA_ForceDisabled));  // not set itself
  EXPECT_FALSE(dialog->testAttribute(Qt::WA_ForceDisabled));

  // A grandchild disabled on its own stays so when the group comes back.
  grandchild->setEnabled(false);
  SetControlAndChildrenEnabled(&panel, true);
  EXPECT_TRUE(panel.isEnabled());
  EXPECT_TRUE(a->isEnabled());
  EXPECT_TRUE(b->isEnabled());
  EXPECT_FALSE(grandchild->isEnabled());
  // A null control is accepted and ignored.
  SetControlAndChildrenEnabled(nullptr, true);
}

TEST(FoncUtilsWidgets, MenuItems) {
  QMenu menu;
  QAction* first = menu.addAction("Un");
  QMenu* sub = menu.addMenu("Sous-menu");
  QAction* inner = sub->addAction("Dedans");
  QAction* second = menu.addAction("Deux");
  QAction* third = menu.addAction("Trois");

  EXPECT_EQ(FindCheckedMenuItem(&menu), nullptr);
  for (QAction* action : {first, second, third}) action->setCheckable(true);
  // Checked in the reverse of menu order, so a search that returned the item checked first would
  // give the wrong one.
  third->setChecked(true);
  second->setChecked(true);
  EXPECT_EQ(FindCheckedMenuItem(&menu), second);  // the lowest index wins
  inner->setCheckable(true);
  inner->setChecked(true);
  EXPECT_EQ(FindCheckedMenuItem(&menu), second);  // sub-menus are not searched
  EXPECT_EQ(FindCheckedMenuItem(nullptr), nullptr);

  SetMenuItemsEnabled(&menu, false);
  // The list includes the entry that opens the sub-menu, so that one is disabled as well.
  for (QAction* action : menu.actions()) EXPECT_FALSE(action->isEnabled());
  EXPECT_TRUE(inner->isEnabled());  // direct items only
  SetPopupItemsEnabled(&menu, true);
  for (QAction* action : menu.actions()) EXPECT_TRUE(action->isEnabled());
}

TEST(FoncUtilsWidgets, SetCursorNowLeavesTheProgramCursorAlone) {
  QWidget window;
  window.setGeometry(100, 100, 200, 150);
  auto* child = new QWidget(&window);
  child->setGeometry(10, 10, 50, 50);
  child->setCursor(Qt::IBeamCursor);
  window.show();
  ASSERT_NE(window.windowHandle(), nullptr);
  // The centre lies outside the child, which covers just the upper left corner, so the pointer is
  // over the window itself.
  QCursor::setPos(window.geometry().center());
  QApplication::processEvents();
  // Some platforms do not let a program move the pointer or ask what lies under it. The test is
  // skipped there, since it would prove nothing.
  if (QGuiApplication::topLevelAt(QCursor::pos()) != window.windowHandle())
    GTEST_SKIP() << "this platform does not report the window under the pointer";

  SetCursorNow(crHandPoint);
  EXPECT_EQ(window.windowHandle()->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  // The cursor was set on the native window and not on the widget, so the widget's own cursor and
  // the child's remain as they were.
  EXPECT_FALSE(window.testAttribute(Qt::WA_SetCursor));
  EXPECT_EQ(child->cursor().shape(), Qt::IBeamCursor);

  QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  SetCursorNow(crSizeAll);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);  // not replaced
  QGuiApplication::restoreOverrideCursor();
  // One restore empties the stack, so SetCursorNow has not pushed an override cursor of its own on
  // top.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
