// TMainForm: start-up steps whose subsystem is not part of the program yet,
// each a no-op behind its own function, and the few calls that later parts
// of the main window fill elsewhere.
#include <QAction>
#include <QApplication>
#include <QLabel>

#include "shell/MainForm.h"

void TMainForm::LoadTranslationLibrary() {
  // No language library is loaded yet: the built-in French texts stand.
}

void TMainForm::LoadPluginLibraries() {
  // No plug-in host yet: no plug-in is loaded and the bar stays empty.
  PluginsLoaded = false;
}

void TMainForm::CheckShellExtension() {
  // No file-manager integration yet: the item stays hidden.
  MenuExtensionShellSep->setVisible(false);
  MenuExtensionShell->setVisible(false);
}

void TMainForm::CreateToolPalette() {
  // The tool palette is created here on first show once it exists.
}

void TMainForm::ShowToolPalette() {}

bool TMainForm::ToolPaletteVisible() const { return Settings.ToolsPalette; }
