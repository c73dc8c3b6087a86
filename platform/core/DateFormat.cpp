/*
 * Writes a date and time through a pattern in one left-to-right pass, and translates Qt patterns
 * into the same syntax. Both FormatDateTime overloads end in Format, which reads runs of one
 * letter as tokens and calls itself for the patterns the locale supplies. The overload without a
 * locale uses the shared gLocale, which SetDateFormatLocale replaces. DatePatternFromQt formats
 * nothing itself: it quotes literal text so that Format copies it instead of reading tokens or
 * locale separators in it.
 */
#include "platform/core/DateFormat.h"

#include <cctype>

namespace {

// No lock guards this, so a change must not overlap a call that reads it. DateFormatLocale hands
// out a reference to it, through which later changes show.
TDateFormatLocale gLocale;

// The cast matters: std::toupper is undefined for a negative char other than EOF, and bytes of
// UTF-8 text can be negative.
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Needs at <= s.size(), or the unsigned subtraction wraps round and the loop reads past the end.
bool StartsWithNoCase(std::string_view s, size_t at, std::string_view word) {
  if (s.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (Upper(s[at + i]) != Upper(word[i])) return false;
  return true;
}

// The sign is added after the padding and does not count towards width: -5 at width 2 gives "-05".
std::string Padded(int value, int width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
  return value < 0 ? "-" + digits : digits;
}

// Day of the week, 0 = Sunday (Zeller's congruence on the proleptic Gregorian calendar).
int DayOfWeek(int year, int month, int day) {
  // January and February count as months 13 and 14 of the year before, which puts the leap day at
  // the end of the counted year. For 1 March 2024, k = 24 and j = 20, so h = (1 + 10 + 24 + 6 + 5
  // + 100) % 7 = 6, and the answer is 5, Friday.
  if (month < 3) {
    month += 12;
    --year;
  }
  const int k = ((year % 100) + 100) % 100;
  const int j = year >= 0 ? year / 100 : (year - 99) / 100;
  int h = (day + 13 * (month + 1) / 5 + k + k / 4 + (j >= 0 ? j / 4 : (j - 3) / 4) + 5 * j) % 7;
  if (h < 0) h += 7;
  return (h + 6) % 7;  // Zeller gives 0 = Saturday
}

// Format asks this before it writes anything, because the marker normally follows the hour it
// changes, as in "h:nn am/pm". Quoted text is skipped, so a marker inside quotes leaves the hours
// on 24.
bool HasAmPm(std::string_view pattern) {
  char quote = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      continue;
    }
    if (StartsWithNoCase(pattern, i, "am/pm") || StartsWithNoCase(pattern, i, "a/p") ||
        StartsWithNoCase(pattern, i, "ampm"))
      return true;
  }
  return false;
}

void Format(std::string& out, std::string_view p, const TDateTimeParts& t,
            const TDateFormatLocale& loc, int depth) {
  // Locale patterns may name each other (ddddd, c, t); a pattern that names
  // itself stops here instead of recursing without end.
  if (depth > 3) return;
  // Worked out afresh at each level: a marker in the outer pattern does not turn the hours of a
  // nested t or c pattern to twelve.
  const bool twelveHour = HasAmPm(p);
  // An index out of range, such as month 0 or 13, writes no name instead of reading outside the
  // array.
  const auto safeName = [](const auto& names, int index) -> std::string {
    return index >= 0 && index < static_cast<int>(names.size()) ? names[index] : std::string();
  };
  char lastToken = 0;
  size_t i = 0;
  while (i < p.size()) {
    const char c = p[i];
    const char u = Upper(c);
    if (c == '"' || c == '\'') {
      // Quoted text has no escape: it ends at the next mark of the same kind, or at the end of the
      // pattern when none follows.
      const size_t end = p.find(c, i + 1);
      const size_t stop = end == std::string_view::npos ? p.size() : end;
      out.append(p.substr(i + 1, stop - i - 1));
      i = end == std::string_view::npos ? p.size() : end + 1;
      continue;
    }
    size_t count = 1;
    while (i + count < p.size() && Upper(p[i + count]) == u) ++count;
    char token = u;
    if (u >= 'A' && u <= 'Z') {
      // An m run means minutes when the last letter token was an hour. Separators and quoted text
      // leave lastToken alone, so "hh:mm" gives minutes; storing N afterwards makes a further m
      // the month again.
      if (u == 'M' && lastToken == 'H') token = 'N';
      lastToken = token;
    }
    switch (token) {
      case 'Y':
        // One or two letters give two digits, three or more give four: 2024 becomes "24" or
        // "2024".
        out += count <= 2 ? Padded(((t.Year % 100) + 100) % 100, 2) : Padded(t.Year, 4);
        break;
      case 'M':
        if (count == 1) out += std::to_string(t.Month);
        else if (count == 2) out += Padded(t.Month, 2);
        else if (count == 3) out += safeName(loc.ShortMonthNames, t.Month - 1);
        else out += safeName(loc.LongMonthNames, t.Month - 1);
        break;
      case 'D':
        if (count == 1) out += std::to_string(t.Day);
        else if (count == 2) out += Padded(t.Day, 2);
        else if (count == 3) out += safeName(loc.ShortDayNames, DayOfWeek(t.Year, t.Month, t.Day));
        else if (count == 4) out += safeName(loc.LongDayNames, DayOfWeek(t.Year, t.Month, t.Day));
        else if (count == 5) Format(out, loc.ShortDateFormat, t, loc, depth + 1);
        else Format(out, loc.LongDateFormat, t, loc, depth + 1);
        break;
      case 'H': {
        int hour = t.Hour;
        if (twelveHour) {
          // Hour 0 becomes 12 and hour 13 becomes 1.
          hour %= 12;
          if (hour == 0) hour = 12;
        }
        out += count == 1 ? std::to_string(hour) : Padded(hour, 2);
        break;
      }
      case 'N':
        out += count == 1 ? std::to_string(t.Minute) : Padded(t.Minute, 2);
        break;
      case 'S':
        out += count == 1 ? std::to_string(t.Second) : Padded(t.Second, 2);
        break;
      case 'Z':
        out += count < 3 ? std::to_string(t.Millisecond) : Padded(t.Millisecond, 3);
        break;
      case 'T':
        Format(out, count == 1 ? loc.ShortTimeFormat : loc.LongTimeFormat, t, loc, depth + 1);
        break;
      case 'C':
        Format(out, loc.ShortDateFormat, t, loc, depth + 1);
        out += ' ';
        Format(out, loc.LongTimeFormat, t, loc, depth + 1);
        count = 1;  // "cc" is two dates
        break;
      case 'A': {
        // The run length counted above does not fit these markers, so each branch sets count to
        // the characters it uses up. The first two copy the half they need from the pattern and
        // keep its case: at 15:00 "Am/Pm" writes "Pm", from offset 3. The ampm form takes the
        // locale's strings instead.
        const bool pm = t.Hour >= 12;
        if (StartsWithNoCase(p, i, "am/pm")) {
          const std::string_view word = p.substr(i + (pm ? 3 : 0), 2);
          out.append(word);
          count = 5;
        } else if (StartsWithNoCase(p, i, "a/p")) {
          out += p[i + (pm ? 2 : 0)];
          count = 3;
        } else if (StartsWithNoCase(p, i, "ampm")) {
          out += pm ? loc.TimePMString : loc.TimeAMString;
          count = 4;
        } else {
          out += c;
          count = 1;
        }
        break;
      }
      case '/':
        out += loc.DateSeparator;
        count = 1;
        break;
      case ':':
        out += loc.TimeSeparator;
        count = 1;
        break;
      default:
        // Copied from the pattern itself, not from the upper-case token, so the case is kept.
        out.append(p.substr(i, count));
        break;
    }
    if (token == 'C' || token == '/' || token == ':' || token == 'A') {
      i += count;
      continue;
    }
    i += count;
  }
}

bool IsQtLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

}  // namespace

void SetDateFormatLocale(const TDateFormatLocale& locale) { gLocale = locale; }
const TDateFormatLocale& DateFormatLocale() { return gLocale; }
void ResetDateFormatForTesting() { gLocale = TDateFormatLocale(); }

std::string FormatDateTime(std::string_view Pattern, const TDateTimeParts& Time) {
  return FormatDateTime(Pattern, Time, gLocale);
}

std::string FormatDateTime(std::string_view Pattern, const TDateTimeParts& Time,
                           const TDateFormatLocale& Locale) {
  std::string out;
  Format(out, Pattern.empty() ? std::string_view("c") : Pattern, Time, Locale, 0);
  return out;
}

// Text gathers in literal until a token or the end flushes it, so neighbouring literals share one
// pair of quotes. "h:mm AP" becomes h":"nn" "ampm.
std::string DatePatternFromQt(std::string_view q) {
  std::string out;
  std::string literal;  // text to copy as written, quoted on output
  const auto flush = [&] {
    if (literal.empty()) return;
    // The mark chosen must not occur in the text, since Format would end the quote there. Text
    // such as o'clock goes in double quotes.
    const char quote = literal.find('"') == std::string::npos ? '"' : '\'';
    if (quote == '\'' && literal.find('\'') != std::string::npos) {
      // Both quote marks inside: quote each character on its own.
      for (const char c : literal) {
        const char qq = c == '"' ? '\'' : '"';
        out += qq;
        out += c;
        out += qq;
      }
    } else {
      out += quote;
      out += literal;
      out += quote;
    }
    literal.clear();
  };
  size_t i = 0;
  while (i < q.size()) {
    const char c = q[i];
    if (c == '\'') {
      // 'text' is literal; '' is one quote mark, inside or outside quoted text.
      if (i + 1 < q.size() && q[i + 1] == '\'') {
        literal += '\'';
        i += 2;
        continue;
      }
      ++i;
      while (i < q.size()) {
        if (q[i] == '\'') {
          if (i + 1 < q.size() && q[i + 1] == '\'') {
            literal += '\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        literal += q[i++];
      }
      continue;
    }
    // Unlike in Format, runs are case-sensitive here, because Qt tells months (M) from minutes (m)
    // by case.
    size_t count = 1;
    while (i + count < q.size() && q[i + count] == c) ++count;
    std::string token;
    switch (c) {
      case 'd':
        // Capped at four, since five or more would make Format insert a whole locale date.
        token = std::string(count > 4 ? 4 : count, 'd');
        break;
      case 'M':
      case 'L':
        token = std::string(count > 4 ? 4 : count, 'm');
        break;
      case 'y':
        token = count <= 2 ? "yy" : "yyyy";
        break;
      case 'h':
      case 'H':
        token = count == 1 ? "h" : "hh";
        break;
      case 'm':
        // Written as n, so that it reads as minutes even with no hour before it.
        token = count == 1 ? "n" : "nn";
        break;
      case 's':
        token = count == 1 ? "s" : "ss";
        break;
      case 'z':
        token = count == 1 ? "z" : "zzz";
        break;
      case 'A':
        token = "ampm";
        // AP is one marker of two different letters, which the run count sees as one.
        if (i + 1 < q.size() && (q[i + 1] == 'P' || q[i + 1] == 'p')) count = 2;
        break;
      case 'a':
        token = "am/pm";
        if (i + 1 < q.size() && (q[i + 1] == 'p' || q[i + 1] == 'P')) count = 2;
        break;
      case 't':
        // The run is still consumed, and blanks around it stay in the output.
        token = "";  // the time zone has no token here: left out
        break;
      default:
        if (IsQtLetter(c)) {
          literal.append(q.substr(i, count));  // a letter Qt does not read is shown as written
        } else {
          literal.append(q.substr(i, count));
        }
        i += count;
        continue;
    }
    flush();
    out += token;
    i += count;
  }
  // Text after the last token is still waiting in literal.
  flush();
  return out;
}
