// TMainForm: the opener of the free transform dialog, Layer > Transformation
// > "Transformation paramétrée..." and its twins in the layer and selection
// popups. From the selection popup the selected pixels become a new layer
// first, which a cancellation removes again with its history entry.
#include <QAction>
#include <QMenu>

#include <exception>

#include "controls/DlgEx.h"
#include "controls/MyMsgDlg.h"
#include "dialogs/RotSel.h"
#include "document/layerops/LayerOps.h"
#include "document/model/LayeredDocument.h"
#include "document/undo/Undo.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "shell/MainForm.h"
#include "shell/UiServices.h"

namespace {

constexpr TUndoKind UndoWholeLayer = TUndoKind(2);
constexpr TUndoKind UndoCreateLayer = TUndoKind(17);

}  // namespace

void TMainForm::MenuCalqueTransformParamsClick(QAction* Sender) {
  if (!Sender || !HasActiveImage() || !CanRunCommand(Sender) || DistortionControl) return;
  TLayeredDocument& doc = ActiveImage()->Document();
  const std::string caption = MenuCaptionText(LayerAction("MenuCalqueTransformParams"));
  const bool fromSelection = PopSelTransform && Sender->parent() == PopSelTransform;
  if (fromSelection) {
    RepaintAllDocuments();
    const int count = doc.Layers.Count();
    try {
      CopySelectionToNewLayer(NextLayerName(doc.Layers), 0);
    } catch (const std::exception& e) {
      Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
      return;
    }
    if (doc.Layers.Count() == count) return;
    TransformFromSelection = true;
    if (!PushUndo(UndoCreateLayer, caption)) {
      TransformFromSelection = false;
      UpdateCommands();
      return;
    }
    UpdateCommands();
  } else {
    if (!LayerRuleAllows("MenuCalqueTransform")) return;
    if (!PushUndo(UndoWholeLayer, caption)) return;
  }
  // The outline becomes the selection on OK: the entry keeps the one it
  // replaces.
  KeepSelectionInUndo();
  HideSelection();
  CreateFormOnce(RotSelForm);
  RotSelForm->Closed = [this](bool Accepted) {
    if (!Accepted && TransformFromSelection) Undo();
    TransformFromSelection = false;
  };
  if (TLayerItem* layer = doc.CurrentLayer(); layer && layer->Shadow.Enabled) {
    RotSelForm->Reset();
    RotSelForm->BuildTransformation();
    RepaintImage();
    ActiveImage()->UpdateNow();
  }
  RotSelForm->show();
}
