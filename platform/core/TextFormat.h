// The typed formatter for the program's format texts. A text that may come
// from a language library is never handed to a printf-style call: this walks
// the format itself and takes each argument by its type, so any format with
// any arguments is safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

// One argument of a format text: an integer, a real or a text.
using TTextArg = std::variant<int64_t, long double, std::string>;

// The decimal separator of %f and %.Nf: the user's, installed by the ui layer
// at start-up; "." until then and after ResetTextFormatForTesting.
void SetTextDecimalSeparator(char separator);
char TextDecimalSeparator();
void ResetTextFormatForTesting();

// %d takes an integer, %s a text, %f a real with two decimals, %.Nf a real with
// N decimals, %% prints "%". A placeholder without an argument, or whose
// argument is of another type, and any other placeholder (%n, %x, ...) is
// printed as written (a mismatched placeholder still uses up its argument:
// arguments pair with placeholders by position); extra arguments are ignored.
std::string FormatTextArgs(std::string_view format, const std::vector<TTextArg>& args);

namespace text_format_detail {
template <typename T>
TTextArg ToTextArg(const T& value) {
  using U = std::decay_t<T>;
  if constexpr (std::is_same_v<U, bool>) {
    return TTextArg(static_cast<int64_t>(value ? 1 : 0));
  } else if constexpr (std::is_integral_v<U> || std::is_enum_v<U>) {
    return TTextArg(static_cast<int64_t>(value));
  } else if constexpr (std::is_floating_point_v<U>) {
    return TTextArg(static_cast<long double>(value));
  } else {
    return TTextArg(std::string(std::string_view(value)));
  }
}
}  // namespace text_format_detail

template <typename... Args>
std::string FormatText(std::string_view format, const Args&... args) {
  std::vector<TTextArg> list;
  list.reserve(sizeof...(Args));
  (list.push_back(text_format_detail::ToTextArg(args)), ...);
  return FormatTextArgs(format, list);
}

// A caption glued in front of a placeholder ("Bruit" + " : %d") has every "%"
// doubled first, so that it can never become a placeholder itself.
std::string EscapePercent(std::string_view text);
