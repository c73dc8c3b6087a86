// The font lists of the dialogs that draw text: the installed families,
// sorted, with the program's usual face chosen.
#pragma once

class QComboBox;

// Fills Combo with the sorted family names of the installed fonts and
// selects the usual face (EnsureFontSelected).
void FillFontCombo(QComboBox& Combo);
// When nothing is selected: "Arial", else a face with Arial's metrics
// ("Liberation Sans", "Arimo"), else the first name.
void EnsureFontSelected(QComboBox& Combo);
