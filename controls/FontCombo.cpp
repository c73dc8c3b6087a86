/*
 * Fills a combo box with font families and their types, from the hook's list when one is set and
 * from Qt's font database otherwise, sorted without regard to case.
 */
#include "controls/FontCombo.h"

#include <QComboBox>
#include <QFontDatabase>

#include <algorithm>

TFontListHook FontListHook;

void FillFontCombo(QComboBox& Combo) {
  std::vector<std::pair<QString, int>> fonts;
  if (FontListHook) {
    fonts = FontListHook();
  } else {
    for (const QString& family : QFontDatabase::families())
      fonts.emplace_back(family, QFontDatabase::isSmoothlyScalable(family) ? FontTypeScalable : FontTypeBitmap);
  }
  // Names that differ only in case compare equal and keep the order of their source.
  std::stable_sort(fonts.begin(), fonts.end(), [](const auto& A, const auto& B) {
    return A.first.compare(B.first, Qt::CaseInsensitive) < 0;
  });
  Combo.clear();
  for (const auto& [family, type] : fonts) Combo.addItem(family, type);
  EnsureFontSelected(Combo);
}

void EnsureFontSelected(QComboBox& Combo) {
  if (Combo.currentIndex() >= 0 || Combo.count() == 0) return;
  for (const char* face : {"Arial", "Liberation Sans", "Arimo"}) {
    // The whole name is compared, ignoring case: "arial" matches, "Arial Black" does not.
    const int i = Combo.findText(QString::fromLatin1(face), Qt::MatchFixedString);
    if (i >= 0) {
      Combo.setCurrentIndex(i);
      return;
    }
  }
  Combo.setCurrentIndex(0);
}

int FontTypeOfEntry(const QComboBox& Combo, int Index) {
  // Covers an empty combo and the index -1 of no selection.
  if (Index < 0 || Index >= Combo.count()) return 0;
  return Combo.itemData(Index).toInt();
}
