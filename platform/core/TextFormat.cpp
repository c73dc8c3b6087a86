/*
 * Expands a format text in one left-to-right pass, copying plain characters and filling %d, %s, %f
 * and %.Nf from the argument list by position. Reals are printed by FormatReal with a separator
 * held in one process-wide variable, so setting it affects each later call. A placeholder without
 * a fitting argument stays in the output as written and raises no error.
 */
#include "platform/core/TextFormat.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {
char gDecimalSeparator = '.';

// Fixed-point text of a real, locale-free, with the program's separator.
std::string FormatReal(long double value, int decimals) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  // The largest double has 309 integer digits; with sign, point and the 99 decimals the parser
  // below allows at most, that makes 410 characters.
  char buffer[512];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                 std::chars_format::fixed, decimals);
  if (ec != std::errc()) return "?";
  std::string s(buffer, end);
  if (gDecimalSeparator != '.')
    for (char& c : s)
      if (c == '.') c = gDecimalSeparator;
  return s;
}
}  // namespace

// A zero character selects '.', so no NUL ends up inside formatted text.
void SetTextDecimalSeparator(char separator) { gDecimalSeparator = separator ? separator : '.'; }
char TextDecimalSeparator() { return gDecimalSeparator; }
void ResetTextFormatForTesting() { gDecimalSeparator = '.'; }

std::string FormatTextArgs(std::string_view format, const std::vector<TTextArg>& args) {
  std::string out;
  out.reserve(format.size() + 16);
  size_t next = 0;  // next argument to take
  for (size_t i = 0; i < format.size();) {
    char c = format[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= format.size()) {  // a lone "%" at the end
      out += c;
      ++i;
      continue;
    }
    char k = format[i + 1];
    if (k == '%') {
      out += '%';
      i += 2;
      continue;
    }
    if (k == 'd' || k == 's' || k == 'f') {
      const TTextArg* a = next < args.size() ? &args[next] : nullptr;
      // %f also takes an integer, so 3 prints as "3.00", but %d refuses a real.
      bool fits = a && ((k == 'd' && std::holds_alternative<int64_t>(*a)) ||
                        (k == 's' && std::holds_alternative<std::string>(*a)) ||
                        (k == 'f' && (std::holds_alternative<long double>(*a) ||
                                      std::holds_alternative<int64_t>(*a))));
      if (!fits) {
        // Arguments pair with placeholders by position: a mismatched one
        // still uses up its argument, so the next placeholders keep theirs.
        if (a) ++next;
        // With "x" and "y", "%d %s" gives "%d y".
        out.append(format.substr(i, 2));
        i += 2;
        continue;
      }
      ++next;
      if (k == 'd') out += std::to_string(std::get<int64_t>(*a));
      else if (k == 's') out += std::get<std::string>(*a);
      else if (std::holds_alternative<int64_t>(*a))
        out += FormatReal(static_cast<long double>(std::get<int64_t>(*a)), 2);
      else out += FormatReal(std::get<long double>(*a), 2);
      i += 2;
      continue;
    }
    if (k == '.') {  // %.Nf, N of one or two digits
      size_t j = i + 2;
      int decimals = 0, digits = 0;
      // Stopping at two digits bounds the decimals: "%.123f" meets '3' instead of 'f', so it is
      // printed as written and uses no argument.
      while (j < format.size() && digits < 2 && format[j] >= '0' && format[j] <= '9') {
        decimals = decimals * 10 + (format[j] - '0');
        ++j;
        ++digits;
      }
      if (digits > 0 && j < format.size() && format[j] == 'f') {
        const TTextArg* a = next < args.size() ? &args[next] : nullptr;
        if (a && (std::holds_alternative<long double>(*a) || std::holds_alternative<int64_t>(*a))) {
          ++next;
          long double v = std::holds_alternative<int64_t>(*a)
                              ? static_cast<long double>(std::get<int64_t>(*a))
                              : std::get<long double>(*a);
          out += FormatReal(v, decimals);
          i = j + 1;
          continue;
        }
        if (a) ++next;
        out.append(format.substr(i, j + 1 - i));
        i = j + 1;
        continue;
      }
    }
    // Anything else is printed as written.
    out += c;
    // Only the '%' is passed here; the characters after it are scanned as ordinary text.
    ++i;
  }
  return out;
}

// Doubles each '%' so that FormatTextArgs prints the text unchanged: "50%" becomes "50%%" and
// comes out as "50%".
std::string EscapePercent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}
