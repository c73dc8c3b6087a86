// TMainForm: Outils > "Extension shell", the file manager's knowledge of the
// program's own files, and its registration at start.
#include <QAction>

#include "controls/MyMsgDlg.h"
#include "platform/core/Folders.h"
#include "platform/core/Texts.h"
#include "shell/DesktopIntegration.h"
#include "shell/MainForm.h"
#include "shell/UiServices.h"

namespace {

TDesktopIntegration Integration() {
  if (TMainForm::DesktopIntegrationProgram.empty()) return TDesktopIntegration::ForThisProgram();
  return TDesktopIntegration(TMainForm::DesktopIntegrationProgram, UserDataFolder());
}

}  // namespace

bool TMainForm::ShellExtensionPresent() { return Integration().Present(); }

bool TMainForm::ShellExtensionRegistered() { return Integration().Registered(); }

bool TMainForm::RegisterShellExtension(bool Register, bool ShowError) {
  TDesktopIntegration integration = Integration();
  if (!integration.Present()) {
    if (ShowError) Ui().MessageBox(GetShpMsgStreamError, MsgError, MsgBtnOk);
    return false;
  }
  return Register ? integration.Register() : integration.Unregister();
}

void TMainForm::MenuExtensionShellClick() {
  // The item toggled its own mark on the way here: the mark shown before the
  // click decides, and it changes only when the registration did.
  const bool wanted = MenuExtensionShell->isChecked();
  MenuExtensionShell->setChecked(!wanted);
  if (RegisterShellExtension(wanted, true)) MenuExtensionShell->setChecked(wanted);
}

void TMainForm::CheckShellExtension() {
  static const char* const wired = "brwShellExtensionWired";
  if (!MenuExtensionShell->property(wired).toBool()) {
    MenuExtensionShell->setProperty(wired, true);
    WireCommand("MenuExtensionShell", [this](QAction*) { MenuExtensionShellClick(); });
  }
  TDesktopIntegration integration = Integration();
  const bool present = integration.Present();
  MenuExtensionShellSep->setVisible(present);
  MenuExtensionShell->setVisible(present);
  if (!present) {
    MenuExtensionShell->setChecked(false);
    return;
  }
  // The first start registers without asking; once the item was checked at
  // an exit, an unregistered state stays so.
  if (!Settings.ExtensionShell && !integration.Registered()) integration.Register();
  // Entries left by the program at another place run this one from now on.
  else if (integration.Registered() && integration.NamesAnotherProgram())
    integration.Register();
  MenuExtensionShell->setChecked(integration.Registered());
}
