// TMainForm: the layer panel's popup (PopCalque) and the layer commands it
// offers so far: a copy of the current layer as a new layer, and deleting
// the current layer, each one undo step.
#include <QAction>
#include <QMenu>

#include "controls/MyMsgDlg.h"
#include "document/layerops/LayerOps.h"
#include "document/model/LayeredDocument.h"
#include "document/selection/SelectionControl.h"
#include "document/tools/Outils.h"
#include "document/view/MyGraphic.h"
#include "shell/MainForm.h"
#include "shell/UiServices.h"

void TMainForm::BuildLayerPopup() {
  PopCalque = new QMenu(this);
  PopCalque->setObjectName(QStringLiteral("PopCalque"));
  PopCalqueDupliquer = PopCalque->addAction(QStringLiteral("Dupliquer"));
  PopCalqueDupliquer->setObjectName(QStringLiteral("PopCalqueDupliquer"));
  connect(PopCalqueDupliquer, &QAction::triggered, this, [this] { MenuCalqueDupliquerClick(); });
  PopCalqueSupprimer = PopCalque->addAction(QStringLiteral("Supprimer"));
  PopCalqueSupprimer->setObjectName(QStringLiteral("PopCalqueSupprimer"));
  connect(PopCalqueSupprimer, &QAction::triggered, this, [this] { MenuCalqueSupprimerClick(); });
  BuildLayerPopupItems();
  connect(PopCalque, &QMenu::aboutToShow, this, [this] { PopCalquePopup(); });
}

void TMainForm::MenuCalqueDupliquerClick() {
  if (!CanRunCommand(PopCalqueDupliquer) || !HasActiveImage()) return;
  try {
    DuplicateCurrentLayer();
    if (OutilsForm) OutilsForm->SelectTool(13);
    PushUndo(TUndoKind(17), MenuCaptionText(PopCalqueDupliquer));
    UpdateCommands();
  } catch (const std::exception& e) {
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
}

void TMainForm::MenuCalqueSupprimerClick() {
  if (!CanRunCommand(PopCalqueSupprimer) || !HasActiveImage()) return;
  const TLayeredDocument& d = ActiveImage()->Document();
  const TLayerItem* layer = d.CurrentLayer();
  if (!layer || d.CurrentLayerIndex == 0 || layer->Locked) return;
  // Ctrl+Del may come on a stale state: the rule is asked again.
  if (!LayerRuleAllows("MenuCalqueSupprimer")) return;
  try {
    if (TSelectionControl* s = ActiveSelection()) s->Hide();
    if (!PushUndo(TUndoKind(18), MenuCaptionText(PopCalqueSupprimer))) return;
    DeleteCurrentLayer();
    UpdateCommands();
  } catch (const std::exception& e) {
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
}
