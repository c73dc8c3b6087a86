// TMainForm: the image browser's place in the main window: the Tools command
// and its button, F5 and Esc, the strip below the document area and the
// file actions' call-backs.
#include <QCoreApplication>
#include <QMdiArea>
#include <QToolBar>
#include <QVBoxLayout>
#include <filesystem>

#include "controls/MyMsgDlg.h"
#include "dialogs/files/Prop.h"
#include "document/window/ImgForm.h"
#include "shell/Explore.h"
#include "shell/MainForm.h"
#include "shell/UiServices.h"

void TMainForm::BuildExplorerCommands() {
  WireCommand("MenuExplore", [this](QAction*) { MenuExploreClick(); });
  // The tool button is the menu's own action.
  if (QAction* a = findChild<QAction*>(QStringLiteral("MenuExplore")); a && ToolBar1)
    ToolBar1->insertAction(MenuFichierEnregistrerSous, a);
  ImageBrowserHook = [this] { ImageBrowserRefreshKey(); };
  BuildBrowserHandOvers();
}

void TMainForm::ShowImageBrowser(bool Show) {
  if (Show && !ExplorForm) {
    // The strip sits below the document area, the full width of the window.
    QWidget* old = takeCentralWidget();
    auto* holder = new QWidget(this);
    holder->setObjectName(QStringLiteral("ClientHolder"));
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (old) layout->addWidget(old, 1);
    ExplorForm = new TExplorForm(*this);
    layout->addWidget(ExplorForm);
    ExplorForm->hide();
    setCentralWidget(holder);
    // Moved into the holder, the document area is shown again.
    if (old) old->show();
    holder->show();
  }
  if (!ExplorForm) return;
  ImageBrowserShown = Show;
  ExplorForm->setVisible(Show);
  if (Show) {
    ExplorForm->DetectFolders();
    ExplorForm->UpdateFolderButtons(true);
    // The document windows keep inside the smaller area.
    FitAllDocumentsInClient();
  }
  UpdateCommands();
}

void TMainForm::MenuExploreClick() { ShowImageBrowser(!ImageBrowserVisible()); }

void TMainForm::ImageBrowserRefreshKey() {
  if (!ImageBrowserVisible()) {
    ShowImageBrowser(true);
    QCoreApplication::processEvents();
  }
  if (ExplorForm) ExplorForm->Refresh();
}

bool TMainForm::ImageBrowserVisible() const { return ExplorForm && !ExplorForm->isHidden(); }
bool TMainForm::ImageBrowserScanning() const { return ExplorForm && ExplorForm->Scanning(); }
void TMainForm::StopImageBrowserScan() {
  if (ExplorForm) ExplorForm->StopScan();
}

void TMainForm::ImageBrowserFileRenamed(const std::string& OldName, const std::string& NewName) {
  if (!ExplorForm) return;
  namespace fs = std::filesystem;
  // A new name in the same folder renames the thumbnail; a move takes it away.
  if (fs::path(OldName).parent_path() == fs::path(NewName).parent_path())
    ExplorForm->RenameFile(OldName, NewName);
  else
    ExplorForm->ForgetFile(OldName);
}

void TMainForm::ImageBrowserFileForgotten(const std::string& FileName) {
  if (ExplorForm) ExplorForm->ForgetFile(FileName);
}

void TMainForm::ShowBrowserFileInfo(const std::string& Text, const std::string& File, bool HasComment,
                                    bool HasMetadata) {
  BeginProgress(std::string(), true);
  try {
    CreateFormOnce(PropForm);
    // The dialog may still be up, modeless, from File > "Propriétés de
    // l'image": it comes back modal, for the browser's file only.
    if (PropForm->isVisible()) PropForm->hide();
    PropForm->SaveFolder = SaveFolder;
    // A file on disk: nothing to write back into a document.
    PropForm->OnSaveComment = nullptr;
    if (MenuFichierInfos) PropForm->setWindowTitle(QString::fromStdString(MenuCaptionText(MenuFichierInfos)));
    PropForm->ShowFileInfo(Text, File, false, HasComment, HasMetadata);
  } catch (const std::exception& e) {
    EndProgress();
    ShowErrorMessage(e.what());
    return;
  }
  // The busy pointer is over before the dialog waits for the user.
  EndProgress();
  RepaintDocumentsIfTranslucent();
  ShowModalDialog(PropForm);
}

QWidget* TMainForm::ImageBrowserWidget() const { return ExplorForm; }
