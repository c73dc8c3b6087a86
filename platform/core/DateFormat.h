// Dates and times written through a pattern in the toolkit's date syntax, the
// syntax of the file-date format text: d dd ddd dddd ddddd dddddd, m mm mmm
// mmmm (minutes right after h or hh), yy yyyy, h hh, n nn, s ss, z zzz, c, t tt,
// am/pm a/p ampm, "/" and ":" as the locale's separators, quoted text. Plain
// C++: the locale's names and patterns are injected by the ui layer.
#pragma once

#include <array>
#include <string>
#include <string_view>

struct TDateTimeParts {
  int Year = 1899, Month = 12, Day = 30;  // Month 1..12
  int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

// What the patterns take from the user's locale; the defaults are neutral.
struct TDateFormatLocale {
  std::string ShortDateFormat = "dd/mm/yyyy";  // in the syntax above
  std::string LongDateFormat = "dddd d mmmm yyyy";
  std::string ShortTimeFormat = "hh:nn";
  std::string LongTimeFormat = "hh:nn:ss";
  std::string DateSeparator = "/";
  std::string TimeSeparator = ":";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> LongMonthNames{"January", "February", "March",     "April",
                                             "May",     "June",     "July",      "August",
                                             "September", "October", "November", "December"};
  // Sunday first, as the toolkit counts.
  std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::array<std::string, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};
};

void SetDateFormatLocale(const TDateFormatLocale& locale);
const TDateFormatLocale& DateFormatLocale();
void ResetDateFormatForTesting();

// The time written through Pattern; an empty pattern writes the short date, a
// blank and the long time. Any text is a valid pattern: what is not a token is
// copied as written.
std::string FormatDateTime(std::string_view Pattern, const TDateTimeParts& Time);
std::string FormatDateTime(std::string_view Pattern, const TDateTimeParts& Time,
                           const TDateFormatLocale& Locale);

// A date or time pattern of Qt's syntax (dd.MM.yyyy, h:mm AP, 'text') in the
// syntax above, with every separator kept as written.
std::string DatePatternFromQt(std::string_view QtPattern);
