// TMainForm: the commands on the active picture's file: "Rétablir", the
// image manager (rename, move, copy, send to the trash, open with the
// desktop's program), the steps through the images of its folder, and the
// Help menu's help file and web pages.
#include <QAction>
#include <QMenu>
#include <filesystem>

#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"
#include "controls/FoncUtils.h"
#include "controls/MyMsgDlg.h"
#include "document/window/ImgForm.h"
#include "platform/core/Folders.h"
#include "shell/AProposForm.h"
#include "shell/MainForm.h"
#include "shell/UiServices.h"

#ifndef BRW_WEB_SITE
#define BRW_WEB_SITE ""
#endif
#ifndef BRW_FORUM
#define BRW_FORUM ""
#endif

namespace {

// The program's two web addresses, set by the build (the about box's
// placeholder until they are given).
std::string WebSite() { return *BRW_WEB_SITE ? BRW_WEB_SITE : MakerWebSite; }
std::string Forum() { return *BRW_FORUM ? BRW_FORUM : std::string(MakerWebSite) + "forum/"; }

// Without a browser to start, the user learns where the page is instead of
// seeing nothing happen.
void SayNoBrowser(const std::string& Where) {
  Ui().MessageBox(FormatText(TextNoBrowser, Where), MsgInformation, MsgBtnOk);
}

void OpenWebPage(const std::string& Url) {
  if (!Ui().OpenUrl(Url)) SayNoBrowser(Url);
}


}  // namespace

QAction* TMainForm::WireCommand(const char* Name, std::function<void(QAction*)> Handler) {
  QAction* a = findChild<QAction*>(QString::fromLatin1(Name));
  if (!a) return nullptr;
  a->setProperty(CommandPendingProperty, false);
  // Enabled from now on unless a state rule of its menu says otherwise.
  a->setEnabled(true);
  connect(a, &QAction::triggered, this, [a, Handler] { Handler(a); });
  if (QMenu* m = a->menu()) m->menuAction()->setProperty(CommandPendingProperty, false);
  return a;
}

void TMainForm::BuildToolsCommands() {
  MenuFichierRetablir = WireCommand("MenuFichierRetablir", [this](QAction*) { MenuFichierRetablirClick(); });
  for (const char* n : {"MenuRenommerImage", "MenuDeplacerImage", "MenuCopierImage", "MenuSupprimerImage", "MenuShell"})
    WireCommand(n, [this](QAction* a) { MenuGestionImageClick(a); });
  for (const char* n : {"MenuNaviguerPremier", "MenuNaviguerPrecedent", "MenuNaviguerSuivant", "MenuNaviguerDernier"})
    WireCommand(n, [this](QAction* a) { MenuNaviguerClick(a->data().toInt()); });
  for (const char* n : {"MenuGestionImage", "MenuNaviguer"})
    if (auto* m = findChild<QMenu*>(QString::fromLatin1(n))) m->menuAction()->setProperty(CommandPendingProperty, false);
  WireCommand("MenuAideInfos", [this](QAction*) { MenuAideInfosClick(); });
  WireCommand("MenuAideWeb", [](QAction*) { OpenWebPage(WebSite()); });
  WireCommand("MenuAideForum", [](QAction*) { OpenWebPage(Forum()); });
}

void TMainForm::MenuFichierRetablirClick() {
  if (!HasActiveImage()) return;
  const std::string file = GetActiveFileName();
  if (file.empty()) return;
  // Only a Yes throws the edits away: closing the question keeps them.
  if (Ui().MessageBox(GetTrDlgMain5, MsgConfirmation, MsgBtnYes | MsgBtnNo) != mrYes) return;
  Reverting = true;
  try {
    OpenFile(file, false, false);
  } catch (...) {
  }
  Reverting = false;
}

void TMainForm::MenuGestionImageClick(QAction* Item) {
  if (!Item || !CanRunCommand(Item) || !HasActiveImage()) return;
  const int tag = Item->data().toInt();
  const std::string file = GetActiveFileName();
  if (file.empty()) return;
  // Sending to the trash asks nothing about the edits: they go with it.
  if (tag != 4) {
    TNewImgForm* f = ActiveDocumentForm();
    if (f && f->ConfirmSave() == 0) return;
  }
  RepaintAllDocuments();
  FileAction(CaptionToPlainText(Item->text().toStdString()), file, tag);
}

void TMainForm::MenuNaviguerClick(int Tag) {
  if (!HasActiveImage()) return;
  const std::string file = GetActiveFileName();
  if (file.empty()) return;
  RepaintAllDocuments();
  std::string next = NeighbourImageFile(file, Tag);
  if (next.empty() && SlideshowLoop) {
    if (Tag == 1) next = NeighbourImageFile(file, 3);
    else if (Tag == 2) next = NeighbourImageFile(file, 0);
    if (next == file) next.clear();
  }
  if (next.empty()) return;
  TNewImgForm* f = ActiveDocumentForm();
  if (f && f->ConfirmSave() == 0) return;
  ReplacingDocument = true;
  try {
    OpenFile(next, false, false);
  } catch (...) {
  }
  ReplacingDocument = false;
}

void TMainForm::MenuAideInfosClick() {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const char* name : {"Brindlewick7.chm", "Brindlewick7.htm"}) {
    const fs::path help = ::ProgramFolder() / name;
    if (fs::is_regular_file(help, ec)) {
      // The page goes to the desktop's program for it: the browser.
      if (!Ui().OpenWithAssociatedProgram(help.string())) SayNoBrowser(help.string());
      return;
    }
  }
  Ui().MessageBox(GetTrDldGlb4, MsgInformation, MsgBtnOk);
}
