// The read-only "old size" group the image size and canvas size dialogs
// both show above their new size: width, height and memory of the
// background, and the four units of their size lists.
#pragma once

#include <QString>
#include <string>
#include <vector>

#include "controls/FormTexts.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QWidget;

struct TOldSizeGroup {
  QGroupBox* Box = nullptr;
  QLineEdit* Width = nullptr;
  QLineEdit* Height = nullptr;
  QLineEdit* Memory = nullptr;
  QLabel* WidthLabel = nullptr;
  QLabel* HeightLabel = nullptr;
  QLabel* MemoryLabel = nullptr;
  // The title in the program's language: the form rule reads it when it
  // applies the texts, so it lives with the group.
  std::string TitleText;
};

// The group at the dialog's top left, disabled, titled Title.
TOldSizeGroup BuildOldSizeGroup(QWidget* Dialog, const QString& Title);
// Its title and labels in the program's language (the pairs point into
// Group, which must outlive their use).
std::vector<TFormText> OldSizeGroupTexts(TOldSizeGroup& Group);
// The memory a W x H picture of 24 bits takes, in the memory field.
void ShowOldSizeMemory(const TOldSizeGroup& Group, int W, int H);

// The units list ("pixels", "%", "cm", "pouces") and its items' texts.
void FillUnitList(QComboBox* Units);
std::vector<TFormText> UnitListTexts(QComboBox* Units);
