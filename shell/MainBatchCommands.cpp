// TMainForm: Outils > "Automatisation..." opens the batch dialog.
#include <QAction>
#include <QToolBar>

#include "shell/MainForm.h"
#include "shell/batch/AutoForm.h"

void TMainForm::BuildBatchCommands() {
  MenuAutomatisation = WireCommand("MenuAutomatisation", [this](QAction*) { MenuAutomatisationClick(); });
  // The tool button of the file bar is the same command.
  if (MenuAutomatisation && ToolBar1) ToolBar1->addAction(MenuAutomatisation);
}

void TMainForm::MenuAutomatisationClick() {
  if (!CanRunCommand(MenuAutomatisation)) return;
  // Created once, kept until the program ends; shown without a modal loop.
  if (!AutoForm) AutoForm = new TAutoForm(*this, this);
  AutoForm->show();
  AutoForm->raise();
  AutoForm->activateWindow();
}
