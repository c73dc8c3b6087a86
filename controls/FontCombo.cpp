#include "controls/FontCombo.h"

#include <QComboBox>
#include <QFontDatabase>

void FillFontCombo(QComboBox& Combo) {
  QStringList families = QFontDatabase::families();
  families.sort(Qt::CaseInsensitive);
  Combo.clear();
  for (const QString& family : families) Combo.addItem(family, QFontDatabase::isScalable(family));
  EnsureFontSelected(Combo);
}

void EnsureFontSelected(QComboBox& Combo) {
  if (Combo.currentIndex() >= 0 || Combo.count() == 0) return;
  for (const char* face : {"Arial", "Liberation Sans", "Arimo"}) {
    const int i = Combo.findText(QString::fromLatin1(face), Qt::MatchFixedString);
    if (i >= 0) {
      Combo.setCurrentIndex(i);
      return;
    }
  }
  Combo.setCurrentIndex(0);
}
