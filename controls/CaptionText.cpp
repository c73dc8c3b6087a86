/*
 * Dresses a plain caption for display, upper-casing it through QString so that an accented first
 * letter, two bytes in UTF-8, changes as one character.
 */
#include "controls/CaptionText.h"

#include <QString>

#include "controls/FoncUtils.h"

std::string FormatCaptionText(const std::string& Text, int Style) {
  QString plain = QString::fromStdString(CaptionToPlainText(Text));
  if (plain.isEmpty()) return std::string();
  plain[0] = plain[0].toUpper();
  const std::string s = plain.toStdString();
  switch (Style) {
    case 0: return " " + s + " ";
    case 1: return s + "...";
    case 2: return s + " :";
    case 3: return "- " + s;
    default: return s;
  }
}
