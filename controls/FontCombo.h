// The font lists of the dialogs that draw text: the installed families,
// sorted, with the program's usual face chosen. Each entry keeps its font
// type as its data: 4 for a smoothly scalable face (TrueType, OpenType,
// Type 1), 1 for a bitmap face; Linux has no device fonts (type 2).
#pragma once

#include <QString>

#include <functional>
#include <utility>
#include <vector>

class QComboBox;

constexpr int FontTypeBitmap = 1;
constexpr int FontTypeScalable = 4;

// The installed families with their types; while set, FillFontCombo takes
// this list in place of the font database's (tests give a fixed one).
using TFontListHook = std::function<std::vector<std::pair<QString, int>>()>;
extern TFontListHook FontListHook;

// Fills Combo with the sorted family names of the installed fonts and
// selects the usual face (EnsureFontSelected).
void FillFontCombo(QComboBox& Combo);
// When nothing is selected: "Arial", else a face with Arial's metrics
// ("Liberation Sans", "Arimo"), else the first name.
void EnsureFontSelected(QComboBox& Combo);
// The font type an entry keeps (0 when there is none).
int FontTypeOfEntry(const QComboBox& Combo, int Index);
