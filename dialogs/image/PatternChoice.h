// The "Motif de fond :" box, file field and browse button the canvas, frame
// and shadow dialogs share.
#pragma once

#include <string>

class QCheckBox;
class QLineEdit;
class QToolButton;

// The box was clicked: checked with an empty field asks for a file (none
// chosen unchecks it); then the field and button follow the box.
void PatternBoxClicked(QCheckBox* Box, QLineEdit* Field, QToolButton* Browse);
// The browse button: a chosen file goes into the field.
void PatternBrowseClicked(QLineEdit* Field);
// The field and button enabled when the box is enabled and checked; a
// field naming no readable file is emptied, and an empty one unchecks the
// box first.
void PatternControlsShown(QCheckBox* Box, QLineEdit* Field, QToolButton* Browse);
// The file the field names when the box is enabled and checked and it is a
// readable regular file; empty otherwise.
std::string ChosenPatternFile(const QCheckBox* Box, const QLineEdit* Field);
