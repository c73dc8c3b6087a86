#include <QAction>

#include "shell/MainForm.h"

void TMainForm::MenuCalqueTransformParamsClick(QAction* Sender) { (void)Sender; }
