/*
 * Reduces a format text to its conversion letters in order: "%d of %.2f, 5%%" gives "df".
 */
#include "platform/core/Placeholders.h"

#include <cctype>
#include <cstring>

std::string FormatPlaceholders(std::string_view Text) {
  std::string sig;
  for (size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] != '%') continue;
    size_t j = i + 1;
    if (j < Text.size() && Text[j] == '%') {
      i = j;
      continue;
    }
    while (j < Text.size() && Text[j] != '\0' && std::strchr("-+ #0123456789.", Text[j])) ++j;
    // The scan resumes just after this '%', so in "%5%d" the second '%' still starts a
    // placeholder.
    if (j >= Text.size() || !std::isalpha(static_cast<unsigned char>(Text[j]))) continue;
    const char c = Text[j];
    sig += (c == 'd' || c == 's' || c == 'f') ? c : '?';
    i = j;
  }
  return sig;
}
