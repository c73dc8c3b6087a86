// TMainForm: the mask tool's side of the main window (the facts it asks of
// the current layer) and the image browser's hand-overs to the texture
// dialog, the mask tool and the Layer menu.
#include <QAction>

#include "dialogs/filters/GV.h"
#include "dialogs/filters/TextureDlg.h"
#include "document/model/LayeredDocument.h"
#include "document/view/MyGraphic.h"
#include "controls/MyMsgDlg.h"
#include "shell/DialogOnce.h"
#include "shell/MainForm.h"
#include "shell/UiServices.h"

bool TMainForm::ActiveLayerIsBackground() const {
  const TMyImageLayered* view = ActiveDocument().View;
  return view && view->Document().CurrentLayerIndex == 0;
}

int TMainForm::ActiveLayerCount() const {
  const TMyImageLayered* view = ActiveDocument().View;
  return view ? view->Document().Layers.Count() : 0;
}

namespace {

// A dialog opened on a file the browser hands over: its undo step first,
// then the file, then the dialog shown modeless.
template <class T, T** Ref>
void OpenDialogOnFile(TMainForm& Main, uint8_t Kind, const char* CaptionItem, const std::string& FileName,
                      void (T::*Open)(const std::string&)) {
  // Another tool dialog (or this one) owning the picture refuses.
  if (!Main.HasActiveImage() || !Main.CanRunCommand(nullptr)) return;
  try {
    if (!Main.PushUndo(Kind, Main.MenuItemCaption(CaptionItem))) return;
    auto* form = static_cast<T*>(Once<T, Ref, TMainDialogForm>());
    (form->*Open)(FileName);
    form->show();
  } catch (const std::exception& e) {
    Main.CancelOperation(true);
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
}

}  // namespace

void TMainForm::OpenMaskToolWithFile(const std::string& FileName) {
  OpenDialogOnFile<TGVForm, &GVForm>(*this, 9, "MenuGorvane", FileName, &TGVForm::OpenWithMaskFile);
}

void TMainForm::BuildBrowserHandOvers() {
  BrowserMaskTool = [this](const std::string& f) { OpenMaskToolWithFile(f); };
  BrowserTexture = [this](const std::string& f) {
    OpenDialogOnFile<TTextureForm, &TextureForm>(*this, 7, "MenuTexture", f, &TTextureForm::OpenWithTextureFile);
  };
  BrowserOpenAsLayer = [this](const std::string& f) { OpenFileAsLayer(f, std::string()); };
}
