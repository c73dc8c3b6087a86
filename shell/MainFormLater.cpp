// TMainForm: start-up steps whose subsystem is not part of the program yet,
// each a no-op behind its own function, and the few calls that later parts
// of the main window fill (command states, status bar, opening files).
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

void TMainForm::UpdateCommands() {}

void TMainForm::UpdateStatusBar() {
  StatusPanels[0]->setText(QStringLiteral("Prêt"));
  for (size_t i = 1; i < StatusPanels.size(); ++i) StatusPanels[i]->clear();
}

bool TMainForm::OpenFile(const std::string& FileName, bool NewWindow, bool AddToRecent) {
  (void)NewWindow;
  (void)AddToRecent;
  // Kept until the document window can show it.
  PendingOpenFiles.push_back(FileName);
  return false;
}

void TMainForm::InstallImageFileUi() {
  // The Qt picture dialogs (TImageFileUi) are installed here once the
  // dialogs library provides them.
}

void TMainForm::BeginProgress(const std::string& StatusText, bool BusyCursor) {
  StatusPanels[0]->setText(QString::fromStdString(StatusText));
  if (BusyCursor) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ++busyDepth_;
  }
}

void TMainForm::EndProgress() {
  EndFilterProgress();
  StatusPanels[0]->setText(QStringLiteral("Prêt"));
  while (busyDepth_ > 0) {
    QApplication::restoreOverrideCursor();
    --busyDepth_;
  }
}
