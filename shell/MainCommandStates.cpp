// TMainForm: the states of the commands (enabled, checked, shown, caption)
// from the state of the active document.
#include <QAction>
#include <QMenu>

#include "shell/MainForm.h"

void TMainForm::UpdateCommands() {
  const bool image = HasActiveImage();
  if (MenuFichierEnregistrer) MenuFichierEnregistrer->setEnabled(image);
  if (MenuFichierEnregistrerSous) MenuFichierEnregistrerSous->setEnabled(image);
  if (MenuFichierEnregistrerDans) MenuFichierEnregistrerDans->setEnabled(image);
}
