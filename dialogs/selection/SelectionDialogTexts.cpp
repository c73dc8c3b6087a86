/*
 * Fills a format text with integers: each %d takes the next value and %% gives one percent sign. A
 * %d with no value left gives nothing, so "%d:%d" with only 3 becomes "3:".
 */
#include "dialogs/selection/SelectionDialogTexts.h"

std::string FillIntegerFormat(const std::string& Fmt, std::initializer_list<long long> Values) {
  std::string out;
  auto next = Values.begin();
  for (size_t i = 0; i < Fmt.size(); ++i) {
    if (Fmt[i] == '%' && i + 1 < Fmt.size()) {
      if (Fmt[i + 1] == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (Fmt[i + 1] == 'd') {
        if (next != Values.end()) out += std::to_string(*next++);
        ++i;
        continue;
      }
    }
    out += Fmt[i];
  }
  return out;
}
