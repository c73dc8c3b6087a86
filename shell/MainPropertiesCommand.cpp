// TMainForm: File > "Propriétés de l'image".
#include <QAction>
#include <QPointer>

#include "controls/DlgEx.h"
#include "dialogs/files/Prop.h"
#include "document/model/LayeredDocument.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "shell/MainForm.h"

// Opens the image-properties window for the active document and lets the user change its comment
// from there. The menu action is kept in a member, because the click handler uses it for the
// permission check and for the window title. The handler takes the active window first, fills the
// shared form under a progress display, and shows it without blocking the program.
void TMainForm::BuildPropertiesCommand() {
  MenuFichierInfos = WireCommand("MenuFichierInfos", [this](QAction*) { MenuFichierInfosClick(); });
}

void TMainForm::MenuFichierInfosClick() {
  if (!CanRunCommand(MenuFichierInfos)) return;
  TNewImgForm* form = ActiveDocumentForm();
  if (!form || !HasActiveImage()) return;
  // Either way out of the try block calls EndProgress once: the catch branch before its message,
  // the normal path before the window is shown.
  BeginProgress(std::string(), true);
  try {
    CreateFormOnce(PropForm);
    PropForm->SaveFolder = SaveFolder;
    // The dialog is modeless: the comment goes to the document it shows,
    // never to whichever is active when "Valider" is pressed.
    QPointer<TNewImgForm> shown(form);
    PropForm->OnSaveComment = [this, shown](const std::string& Comment) {
      if (!shown || shown->Closing || !shown->Image) return false;
      shown->Image->Document().Comment = Comment;
      shown->ExtraModified = true;
      UpdateUndoMenus();
      return true;
    };
    if (MenuFichierInfos) PropForm->setWindowTitle(QString::fromStdString(MenuCaptionText(MenuFichierInfos)));
    PropForm->ShowFileInfo(ImagePropertiesText() + "\r", GetActiveFileName(), true, true, form->HasExif,
                           form->Image->Document().Comment);
  } catch (const std::exception& e) {
    EndProgress();
    ShowErrorMessage(e.what());
    return;
  }
  EndProgress();
  RepaintDocumentsIfTranslucent();
  PropForm->show();
  PropForm->raise();
}
