/*
 * Formats fixed dates through FormatDateTime and compares the whole output with French texts. Two
 * tests pass their locale as an argument, while a third installs it for the process and has to
 * reset it before it ends. The last test formats no date: it only compares the pattern strings
 * that DatePatternFromQt makes from Qt's.
 */
#include <gtest/gtest.h>

#include "platform/core/DateFormat.h"

namespace {

// The short formats are what "ddddd" and "t" expand to, the long ones what "dddddd" and "tt"
// expand to. Day names start at Sunday, so samedi has index 6. The separators keep their defaults.
TDateFormatLocale French() {
  TDateFormatLocale l;
  l.ShortDateFormat = "dd/mm/yyyy";
  l.LongDateFormat = "dddd d mmmm yyyy";
  l.ShortTimeFormat = "hh:nn";
  l.LongTimeFormat = "hh:nn:ss";
  l.LongMonthNames = {"janvier", "février", "mars",      "avril",   "mai",      "juin",
                      "juillet", "août",    "septembre", "octobre", "novembre", "décembre"};
  l.ShortMonthNames = {"janv.", "févr.", "mars", "avr.", "mai", "juin",
                       "juil.", "août",  "sept.", "oct.", "nov.", "déc."};
  l.LongDayNames = {"dimanche", "lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi"};
  l.ShortDayNames = {"dim.", "lun.", "mar.", "mer.", "jeu.", "ven.", "sam."};
  return l;
}

}  // namespace

TEST(DateFormat, TokensOfThePatternSyntax) {
  // Seven different values, so a token that picks the wrong part shows in the output. The
  // one-digit day tells "d" (7) from "dd" (07), and 42 ms tells "z" from "zzz" (042).
  const TDateTimeParts t{2009, 3, 7, 14, 5, 9, 42};  // a Saturday
  const TDateFormatLocale fr = French();
  struct Row {
    const char* Pattern;
    const char* Want;
  };
  const Row rows[] = {
      {"d/m/yy", "7/3/09"},
      {"dd/mm/yyyy", "07/03/2009"},
      {"ddd dddd", "sam. samedi"},
      {"mmm mmmm", "mars mars"},
      {"ddddd", "07/03/2009"},
      {"dddddd", "samedi 7 mars 2009"},
      {"h:m:s", "14:5:9"},  // m right after h is the minute
      {"hh:mm:ss", "14:05:09"},
      {"hh nn", "14 05"},
      {"h dd m", "14 07 3"},  // after another token m is the month again
      {"z zzz", "42 042"},
      {"t", "14:05"},
      {"tt", "14:05:09"},
      {"c", "07/03/2009 14:05:09"},
      {"", "07/03/2009 14:05:09"},
      {"h:nn am/pm", "2:05 pm"},
      {"h:nn AM/PM", "2:05 PM"},
      {"h a/p", "2 p"},
      {"hh ampm", "02 PM"},
      {"\"dd\" 'mm' dd", "dd mm 07"},
      {"yyyy\"unterminated", "2009unterminated"},
      {"Le d", "Le 7"},  // "L" and "e" are not tokens
  };
  for (const Row& r : rows) EXPECT_EQ(FormatDateTime(r.Pattern, t, fr), r.Want) << r.Pattern;

  TDateFormatLocale dots = fr;
  dots.DateSeparator = ".";
  dots.TimeSeparator = "h";
  // "/" and ":" stand for the locale's separators. The "h" put in for ":" is output text and is
  // not read again as an hour token.
  EXPECT_EQ(FormatDateTime("dd/mm hh:nn", t, dots), "07.03 14h05");
  // Midnight and noon on the twelve-hour clock.
  EXPECT_EQ(FormatDateTime("h am/pm", TDateTimeParts{2000, 1, 1, 0, 0, 0, 0}, fr), "12 am");
  EXPECT_EQ(FormatDateTime("h am/pm", TDateTimeParts{2000, 1, 1, 12, 0, 0, 0}, fr), "12 pm");
  // The parts carry no weekday, so it is worked out from year, month and day.
  EXPECT_EQ(FormatDateTime("dddd", TDateTimeParts{2000, 1, 1, 0, 0, 0, 0}, fr), "samedi");
  EXPECT_EQ(FormatDateTime("dddd", TDateTimeParts{2026, 12, 17, 0, 0, 0, 0}, fr), "jeudi");
}

TEST(DateFormat, PatternsThatNameThemselvesStop) {
  TDateFormatLocale loop = French();
  loop.ShortDateFormat = "ddddd";
  loop.LongTimeFormat = "c";
  // "c" expands to the short date and the long time, and here each of them names itself again.
  // Expansion without a bound would never return.
  EXPECT_NO_THROW(FormatDateTime("c", TDateTimeParts{}, loop));
  // Out-of-range parts give no name, never a read outside the tables.
  EXPECT_EQ(FormatDateTime("mmmm|", TDateTimeParts{2000, 13, 1, 0, 0, 0, 0}, loop), "|");
}

TEST(DateFormat, TheInstalledLocaleIsUsedAndReset) {
  TDateFormatLocale l = French();
  l.ShortDateFormat = "yyyy-mm-dd";
  SetDateFormatLocale(l);
  EXPECT_EQ(FormatDateTime("ddddd", TDateTimeParts{2010, 4, 1, 0, 0, 0, 0}), "2010-04-01");
  // The installed locale outlives the test, so later tests depend on this reset.
  ResetDateFormatForTesting();
  EXPECT_EQ(DateFormatLocale().ShortDateFormat, "dd/mm/yyyy");
}

TEST(DateFormat, QtPatternsInThePatternSyntax) {
  struct Row {
    const char* Qt;
    const char* Want;
  };
  // Qt's month "M" becomes "m", and its minute "m" becomes "n". Literal text is put in double
  // quotes, since the "d" of "de" would otherwise be read as a day. Both "H" and "h" give "h"; the
  // twelve-hour clock comes from "ampm" alone.
  const Row rows[] = {
      {"dd/MM/yyyy", "dd\"/\"mm\"/\"yyyy"},
      {"M/d/yy", "m\"/\"d\"/\"yy"},
      {"dd.MM.yy", "dd\".\"mm\".\"yy"},
      {"yyyy. MM. dd.", "yyyy\". \"mm\". \"dd\".\""},
      {"HH:mm", "hh\":\"nn"},
      {"h:mm AP", "h\":\"nn\" \"ampm"},
      {"H:mm:ss", "h\":\"nn\":\"ss"},
      {"d 'de' MMMM", "d\" de \"mmmm"},
      {"h 'o''clock'", "h\" o'clock\""},
      {"dddd", "dddd"},
  };
  for (const Row& r : rows) EXPECT_EQ(DatePatternFromQt(r.Qt), r.Want) << r.Qt;
}
