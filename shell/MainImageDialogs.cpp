// TMainForm: the openers of the Image menu's geometry dialogs: free
// rotation, skew, offset, outer frame and outer shadow. Each dialog is
// created once and shown modeless; the offset pushes its undo step before
// showing (the dialog previews on the document), the others at OK.
#include <QAction>
#include <exception>
#include <type_traits>

#include "controls/MyMsgDlg.h"
#include "dialogs/image/CadreExt.h"
#include "dialogs/image/Decaler.h"
#include "dialogs/image/Inclin.h"
#include "dialogs/image/Rot.h"
#include "document/undo/Undo.h"
#include "shell/MainForm.h"
#include "shell/UiServices.h"

void TMainForm::BuildImageGeometryDialogs() {
  const auto wire = [this](const char* name, void (TMainForm::*handler)(QObject*)) {
    WireCommand(name, [this, handler](QAction* a) { (this->*handler)(a); });
  };
  wire("MenuImageRotLibre", &TMainForm::MenuImageRotLibreClick);
  wire("MenuImageIncliner", &TMainForm::MenuImageInclinerClick);
  wire("MenuImageDecaler", &TMainForm::MenuImageDecalerClick);
  wire("MenuImageEncadrerExt", &TMainForm::MenuImageEncadrerExtClick);
  wire("MenuImageOmbrageExt", &TMainForm::MenuImageOmbrageExtClick);
}

namespace {

// The background's key colour or an image with alpha leaves no colour to
// pick: the dialog is then simply modal.
uint8_t GeometryPlacement(const TMainForm& Form) {
  const TBitmap* bg = Form.BackgroundBitmap();
  return (bg && bg->Transparent()) || Form.ImageHasAlpha(true) ? dpModal : dpPicksColors;
}

}  // namespace

template <class FormClass>
void TMainForm::ShowImageGeometryDialog(FormClass*& Form, QObject* Sender, const char* Item) {
  if (!HasActiveImage() || !CanRunCommand(Sender)) return;
  try {
    const bool first = !Form;
    CreateFormOnce(Form);
    Form->Caption = MenuCaptionText(ImageAction(Item));
    // The rotation dialog keeps its own title.
    if (first && !std::is_same_v<FormClass, TRotForm>) Form->setWindowTitle(QString::fromStdString(Form->Caption));
    if constexpr (std::is_base_of_v<TGeometryPreviewForm, FormClass>) Form->PlacementMode = GeometryPlacement(*this);
    HideSelection();
    RepaintDocumentsIfTranslucent();
    Form->show();
  } catch (const std::exception& e) {
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
}

void TMainForm::MenuImageRotLibreClick(QObject* Sender) { ShowImageGeometryDialog(RotForm, Sender, "MenuImageRotLibre"); }

void TMainForm::MenuImageInclinerClick(QObject* Sender) {
  ShowImageGeometryDialog(InclinerForm, Sender, "MenuImageIncliner");
}

void TMainForm::MenuImageDecalerClick(QObject* Sender) {
  if (!HasActiveImage() || !CanRunCommand(Sender)) return;
  try {
    const std::string caption = MenuCaptionText(ImageAction("MenuImageDecaler"));
    if (!PushUndo(1, caption)) return;
    // The other layers move back by the item's offset, not from copies.
    if (TUndoItem* item = ActiveUndoList() ? ActiveUndoList()->Current() : nullptr) item->SubItems().Clear();
    if (!DecalerForm) {
      CreateFormOnce(DecalerForm);
      DecalerForm->setWindowTitle(QString::fromStdString(caption));
    }
    DecalerForm->show();
  } catch (const std::exception& e) {
    CancelOperation(false);
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
}

void TMainForm::MenuImageEncadrerExtClick(QObject* Sender) {
  ShowImageGeometryDialog(CadreExtForm, Sender, "MenuImageEncadrerExt");
}

void TMainForm::MenuImageOmbrageExtClick(QObject* Sender) {
  ShowImageGeometryDialog(OmbreExtForm, Sender, "MenuImageOmbrageExt");
}
