/*
 * Keeps a pattern check box, its file field and its browse button consistent. The field and button
 * are enabled only while the box is enabled and checked. The file is resolved again when the
 * choice is read, so one that has vanished since gives an empty name.
 */
#include "dialogs/image/PatternChoice.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QToolButton>

#include "document/tools/Pattern.h"

void PatternBoxClicked(QCheckBox* Box, QLineEdit* Field, QToolButton* Browse) {
  if (Box->isChecked() && Field->text().isEmpty()) {
    std::string name;
    SelectPatternFile(name);
    if (name.empty()) {
      // Unchecking here leaves the field and button as they were.
      Box->setChecked(false);
      return;
    }
    Field->setText(QString::fromStdString(name));
  }
  Field->setEnabled(Box->isEnabled() && Box->isChecked());
  Browse->setEnabled(Field->isEnabled());
}

void PatternBrowseClicked(QLineEdit* Field) {
  std::string name = Field->text().toStdString();
  SelectPatternFile(name);
  // An empty name leaves the field's earlier file in place.
  if (!name.empty()) Field->setText(QString::fromStdString(name));
}

void PatternControlsShown(QCheckBox* Box, QLineEdit* Field, QToolButton* Browse) {
  // A remembered file that is gone is not offered again.
  if (!Field->text().isEmpty() && ResolvePatternFile(Field->text().toStdString()).empty()) Field->clear();
  if (Field->text().isEmpty()) Box->setChecked(false);
  Field->setEnabled(Box->isEnabled() && Box->isChecked());
  Browse->setEnabled(Field->isEnabled());
}

std::string ChosenPatternFile(const QCheckBox* Box, const QLineEdit* Field) {
  if (!Box->isEnabled() || !Box->isChecked()) return std::string();
  return ResolvePatternFile(Field->text().toStdString());
}
