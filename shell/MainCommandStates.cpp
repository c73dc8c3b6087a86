// TMainForm: the states of the commands from the state of the active
// document, through the rule table of CommandStates.h.
#include <QAction>
#include <QMenu>

#include "document/model/LayeredDocument.h"
#include "document/selection/SelectionControl.h"
#include "document/undo/Undo.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "document/tools/Outils.h"
#include "shell/CommandStates.h"
#include "shell/MainForm.h"

TCommandFacts TMainForm::CommandFacts() const {
  TCommandFacts f;
  f.TD = ToolDialog() != nullptr;
  f.CLIP = ClipboardHasImage(false);
  f.PAT = !PatternEmpty;
  f.Printer = PrinterAvailable;
  f.I = HasActiveImage();
  if (!f.I) return f;
  TLayeredDocument& doc = ActiveImage()->Document();
  const TLayerItem* layer = doc.CurrentLayer();
  f.TC = IsTrueColor();
  f.VIS = layer && layer->Visible;
  f.LV = f.VIS && !layer->Locked;
  f.LB = layer && layer->Kind == lkBitmap;
  f.BT = doc.Layers[0].Image.Transparent();
  f.A = ImageHasAlpha(true);
  f.L0 = !doc.Layers[0].Locked;
  const TSelectionControl* sel = ActiveSelection();
  f.S = sel && sel->Visible();
  f.INV = f.S && sel->Inverted();
  f.CLIPP = f.CLIP && f.TC;
  for (int i = 0; i < doc.Layers.Count(); ++i) f.ANYV = f.ANYV || doc.Layers[i].Visible;
  f.FILE = true;
  if (auto* form = qobject_cast<TNewImgForm*>(ActiveDocument().Form)) {
    f.FILE = !form->NoFile;
    f.MOD = form->IsModified();
  }
  f.SelectionAvailable = SelectionAvailable();
  f.CurrentHasAlpha = layer && !layer->Mask.Empty();
  f.LayerCount = doc.Layers.Count();
  f.CurrentIsLayer0 = doc.CurrentLayerIndex == 0;
  if (const TUndoList* undo = ActiveUndoList()) {
    f.UndoItem = undo->Current() != nullptr;
    f.RedoItem = undo->RedoItem() != nullptr;
  }
  return f;
}

void TMainForm::UpdateCommands() {
  const std::map<std::string, bool> states = CommandStates(CommandFacts());
  for (QAction* a : findChildren<QAction*>()) {
    auto it = states.find(a->objectName().toStdString());
    if (it != states.end()) a->setEnabled(it->second);
  }
  for (QMenu* m : findChildren<QMenu*>()) {
    auto it = states.find(m->objectName().toStdString());
    if (it != states.end()) m->menuAction()->setEnabled(it->second);
  }
  // The palette's tools follow the active document too.
  if (OutilsForm) OutilsForm->UpdateToolStates();
}
