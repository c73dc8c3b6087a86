// TMainForm: the Edit menu's commands, its tool-bar buttons and the popup
// twins: undo and redo, cut, copy and copy merged, the pastes, clear, the
// fill pattern and the purges. The dialogs of the menu (fade, assemble) are
// opened from here too. Every paste that makes a layer records it only when
// the layer was made, and the pastes into pixels read the clipboard before
// they push their undo item, so an emptied or refused clipboard leaves the
// history as it was.
#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <exception>
#include <functional>

#include "controls/DlgEx.h"
#include "controls/MyMsgDlg.h"
#include "dialogs/edit/Assembl.h"
#include "dialogs/edit/Att.h"
#include "dialogs/edit/CR.h"
#include "dialogs/edit/Detour.h"
#include "document/layerops/LayerOps.h"
#include "document/layerops/Past.h"
#include "document/model/LayerNavigatorFacade.h"
#include "document/model/LayeredDocument.h"
#include "document/selection/SelectionControl.h"
#include "document/tools/Outils.h"
#include "document/tools/Pattern.h"
#include "document/undo/Undo.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "platform/core/Texts.h"
#include "shell/MainForm.h"
#include "shell/UiServices.h"

namespace {

// Compares the sender's exact objectName with the list; a null sender matches nothing. Tool-bar
// buttons carry names of their own, so BtnCopier matches neither the cut nor the merged list and
// makes a plain copy.
bool NamedOneOf(const QObject* Sender, std::initializer_list<const char*> Names) {
  if (!Sender) return false;
  const QString name = Sender->objectName();
  for (const char* n : Names)
    if (name == QLatin1String(n)) return true;
  return false;
}

// The palette's tools a paste switches to.
constexpr int LayerToolNumber = 13;
constexpr int SelectionToolNumber = 0;

}  // namespace

// Gives null when the menu is missing or holds no action of that name, so whoever uses the result
// has to allow for null.
QAction* TMainForm::EditAction(const char* Name) const {
  return MenuEdition ? MenuEdition->findChild<QAction*>(QString::fromLatin1(Name)) : nullptr;
}

void TMainForm::BuildEditCommands() {
  // Undo and Redo were connected with the frame; from the menu (and the
  // popup) every document is repainted first, from the buttons not.
  for (QAction* a : {MenuEditionUndo, MenuEditionRedo, BtnUndo, BtnRedo}) {
    if (!a) continue;
    // Drops every connection from this action to the form before the new one is made; with the old
    // one left in place, a single click would run two handlers.
    disconnect(a, &QAction::triggered, this, nullptr);
    const bool redo = a == MenuEditionRedo || a == BtnRedo;
    // The action passes itself along as the sender, since the handler must tell the buttons from
    // the menu items. The direction is fixed here, once for each action.
    connect(a, &QAction::triggered, this, [this, a, redo] { MenuEditionUndoClick(a, redo); });
  }
  WireCommand("MenuAttenuer", [this](QAction* a) { MenuAttenuerClick(a); });
  for (const char* name : {"MenuEditionCouper", "MenuEditionCopier", "MenuEditionCopierFusion"})
    WireCommand(name, [this](QAction* a) { MenuEditionCopierClick(a); });
  WireCommand("MenuEditionCollerSel", [this](QAction* a) { MenuEditionCollerSelClick(a); });
  WireCommand("MenuEditionEffacer", [this](QAction* a) { MenuEditionEffacerClick(a); });
  WireCommand("MenuEditionCollerImg", [this](QAction* a) { MenuEditionCollerImgClick(a); });
  ReadyMenu("MenuEditionCollageSpecial");
  WireCommand("MenuEditionAssembler", [this](QAction* a) { MenuEditionAssemblerClick(a); });
  ReadyMenu("MenuEditionCollerIn");
  for (const char* name : {"MenuEditionCollerIn1", "MenuEditionCollerIn2"})
    if (QAction* a = WireCommand(name, [this](QAction* a) { MenuEditionCollerInClick(a); })) a->setEnabled(true);
  WireCommand("MenuEditionCollageMasque2", [this](QAction* a) { MenuEditionCollageMasque2Click(a); });
  WireCommand("MenuEditionCollageMasque", [this](QAction* a) { MenuEditionCollageMasqueClick(a); });
  WireCommand("MenuEditionCollageAlpha", [this](QAction* a) { MenuEditionCollageAlphaClick(a); });
  WireCommand("MenuEditionContourRempl", [this](QAction* a) { MenuEditionContourRemplClick(a); });
  WireCommand("MenuEditionDetourage", [this](QAction* a) { MenuEditionDetourageClick(a); });
  WireCommand("MenuEditionMotif", [this](QAction* a) { MenuEditionMotifClick(a); });
  WireCommand("MenuEditionRemplirMotif", [this](QAction* a) { MenuEditionRemplirMotifClick(a); });
  ReadyMenu("MenuEditionPurger");
  if (QAction* a = WireCommand("MenuPurgerHistorique", [this](QAction*) { MenuPurgerHistoriqueClick(); })) a->setEnabled(true);
  if (QAction* a = WireCommand("MenuPurgerClipboard", [this](QAction*) { MenuPurgerClipboardClick(); })) a->setEnabled(true);
  if (QAction* a = WireCommand("MenuPurgerMotif", [this](QAction*) { MenuPurgerMotifClick(); })) a->setEnabled(true);
  // The sub-menus' items follow the Edit menu's rule as they drop down.
  for (const char* sub : {"MenuEditionCollageSpecial", "MenuEditionCollerIn", "MenuEditionPurger"})
    if (QMenu* m = findChild<QMenu*>(QString::fromLatin1(sub)))
      connect(m, &QMenu::aboutToShow, this, [this] { UpdateMenu("MenuEdition"); });

  // The main tool bar's clipboard buttons, after Undo and Redo.
  if (ToolBar1 && BtnRedo) {
    const QList<QAction*> actions = ToolBar1->actions();
    // The buttons go in front of whatever follows Redo. With Redo at index 4 of 8 actions, before
    // is actions[5]; with Redo last or not on the bar it is null, and insertAction then appends.
    // As all of them are inserted before the same action, they stay in the order in which they are
    // created.
    const qsizetype at = actions.indexOf(BtnRedo);
    QAction* before = at >= 0 && at + 1 < actions.size() ? actions[at + 1] : nullptr;
    auto button = [this, before](const char* name, const char* hint, QAction* item) {
      auto* b = new QAction(QString::fromUtf8(hint), ToolBar1);
      b->setObjectName(QString::fromLatin1(name));
      b->setToolTip(QString::fromUtf8(hint));
      // The button only refers to its menu item here and gets no shortcut of its own: a key
      // sequence set on both actions would be ambiguous to Qt, and neither would be triggered.
      if (item) b->setProperty(HintShortcutProperty, QVariant::fromValue<QObject*>(item));
      ToolBar1->insertAction(before, b);
      return b;
    };
    BtnCopier = button("BtnCopier", "Copier", EditAction("MenuEditionCopier"));
    BtnCollerSel = button("BtnCollerSel", "Coller", EditAction("MenuEditionCollerSel"));
    BtnCollerImg = button("BtnCollerImg", "Coller en tant qu'image", EditAction("MenuEditionCollerImg"));
    // Each button sends itself, not its menu item: the paste handlers compare the sender with
    // BtnCollerSel and BtnCollerImg to decide whether the clipboard is tested first.
    connect(BtnCopier, &QAction::triggered, this, [this] { MenuEditionCopierClick(BtnCopier); });
    connect(BtnCollerSel, &QAction::triggered, this, [this] { MenuEditionCollerSelClick(BtnCollerSel); });
    connect(BtnCollerImg, &QAction::triggered, this, [this] { MenuEditionCollerImgClick(BtnCollerImg); });
  }
}

// ---- Undo and Redo -------------------------------------------------------------

void TMainForm::MenuEditionUndoClick(QObject* Sender, bool RedoStep) {
  if (!CanRunCommand(Sender)) return;
  BeginProgress(std::string(), true);
  try {
    // The menu has just closed over the pictures.
    if (Sender != BtnUndo && Sender != BtnRedo) RepaintAllDocuments();
    if (RedoStep)
      Redo();
    else
      Undo();
  } catch (const std::exception& e) {
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
  // Reached after success and after a caught exception alike, so the BeginProgress above always
  // gets its counterpart. The early return stands before BeginProgress for the same reason.
  EndProgress();
}

// ---- Copy, cut, clear ------------------------------------------------------------

void TMainForm::MenuEditionCopierClick(QObject* Sender) {
  if (!HasActiveImage() || !CanRunCommand(Sender)) return;
  const bool merged = NamedOneOf(Sender, {"MenuEditionCopierFusion", "PopImgCopierFusion", "PopSelCopierFusion"});
  const bool cut = NamedOneOf(Sender, {"MenuEditionCouper", "PopSelCouper"});
  // Only the plain copy and the cut stop at an empty area; a merged copy goes on without the test.
  if (!merged && RefuseEmptyArea()) return;
  BeginProgress(std::string(), true);
  try {
    if (merged)
      ClipboardData().CopyMerged();
    else
      ClipboardData().CopyLayer();
    // The copy is complete before anything is erased: if it throws, the layer is untouched and no
    // undo item was pushed. A plain copy stops at the first operand and never reaches PushUndo.
    // When PushUndo declines, the pixels stay and the cut has ended as a copy.
    if (cut && PushUndo(LayerHasAlpha() ? 8 : 7, MenuCaptionText(EditAction("MenuEditionCouper")))) {
      EraseSelectionArea();
      // Hidden only after the erase, which still needs the selection to know its area. The clear
      // command below leaves its selection showing.
      HideSelection();
      RepaintImage();
      EndOperation();
    }
  } catch (const std::exception& e) {
    RepaintImage();
    EndOperation();
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
  EndProgress();
  UpdateCommands();
}

void TMainForm::MenuEditionEffacerClick(QObject* Sender) {
  // The order of the tests matters: the area is looked at only once there is an image and the
  // command may run.
  if (!HasActiveImage() || !CanRunCommand(Sender) || RefuseEmptyArea()) return;
  BeginProgress(std::string(), true);
  try {
    if (PushUndo(LayerHasAlpha() ? 8 : 7, MenuCaptionText(EditAction("MenuEditionEffacer")))) {
      EraseSelectionArea();
      RepaintImage();
      EndOperation();
    }
  } catch (const std::exception& e) {
    RepaintImage();
    EndOperation();
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
  EndProgress();
}

// ---- Pastes ------------------------------------------------------------------------

void TMainForm::ClipboardRefused() {
  // A refused image (too large) had its own message from the reader.
  if (!ClipboardHasImage(false)) Ui().MessageBox(GetTrDlgGlb7, MsgWarning, MsgBtnOk);
}

// The common course of the pastes that make a layer. Paste receives the new layer's name and
// returns whether it made the layer; false leads to ClipboardRefused, with no undo item and no
// change of tool. The caller must have checked HasActiveImage(), because the active image is used
// here without a test.
void TMainForm::PasteNewLayer(const std::function<bool(const std::string&)>& Paste, const std::string& Caption) {
  BeginProgress(std::string(), true);
  try {
    HideSelection();
    RepaintAllDocuments();
    const std::string name = NextLayerName(ActiveImage()->Document().Layers);
    if (Paste(name)) {
      if (OutilsForm) OutilsForm->SelectTool(LayerToolNumber);
      // Pushed after the change, unlike the items of the pastes into pixels, which are pushed
      // before it: only now is it known that there is a layer to record.
      PushUndo(17, Caption);
    } else {
      ClipboardRefused();
    }
  } catch (const std::exception& e) {
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
  UpdateCommands();
  EndProgress();
}

void TMainForm::MenuEditionCollerSelClick(QObject* Sender) {
  if (!HasActiveImage() || !CanRunCommand(Sender)) return;
  // Only the button tests the clipboard beforehand. From the menu an unsuitable clipboard shows up
  // later, as a false result of the paste.
  if (Sender == BtnCollerSel && !RequireClipboardImage()) return;
  PasteNewLayer([](const std::string& Name) { return PasteAsNewLayer(Name); },
                MenuCaptionText(EditAction("MenuEditionCollerSel")));
}

void TMainForm::MenuEditionCollageMasqueClick(QObject*) {
  if (!HasActiveImage()) return;
  PasteNewLayer([](const std::string& Name) { return PasteImageAndMaskAsNewLayer(Name); },
                MenuCaptionText(findChild<QMenu*>(QStringLiteral("MenuEditionCollageSpecial"))->menuAction()));
}

void TMainForm::MenuEditionCollageMasque2Click(QObject*) {
  if (!HasActiveImage()) return;
  PasteNewLayer([](const std::string& Name) { return PasteMaskAsNewLayer(Name); },
                MenuCaptionText(findChild<QMenu*>(QStringLiteral("MenuEditionCollageSpecial"))->menuAction()));
}

void TMainForm::MenuEditionCollerImgClick(QObject* Sender) {
  // No active image is asked for, unlike in the layer pastes: the result is an image of its own,
  // so this also works with no document open.
  if (!CanRunCommand(Sender)) return;
  BeginProgress(std::string(), true);
  try {
    // For any sender but the button the first operand is true and RequireClipboardImage is not
    // called. When the button's test fails, the tool stays as it was; once past this line the tool
    // is switched, even if the paste is then refused.
    if (Sender != BtnCollerImg || RequireClipboardImage()) {
      if (OutilsForm) OutilsForm->SelectTool(SelectionToolNumber);
      RepaintAllDocuments();
      if (!PasteAsNewImage()) ClipboardRefused();
    }
  } catch (const std::exception& e) {
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
  UpdateCommands();
  EndProgress();
}

void TMainForm::MenuEditionCollerInClick(QObject* Sender) {
  if (!HasActiveImage()) return;
  // Tag 0 "Centrer", 1 "Ajuster la taille" (the popup's twins alike).
  const auto* item = qobject_cast<const QAction*>(Sender);
  // Data 0 centres and 1 fits. A sender that is no action, or an action without data, also counts
  // as 0 and centres.
  const bool fit = item && item->data().toInt() > 0;
  BeginProgress(std::string(), true);
  try {
    // The clipboard first: nothing is recorded when it holds no image.
    TBitmap image, mask;
    if (!ClipboardData().GetImage(image, mask)) {
      ClipboardRefused();
    } else {
      QMenu* in = findChild<QMenu*>(QStringLiteral("MenuEditionCollerIn"));
      // The bitmaps read above are handed on, so the paste uses the very image that was tested. If
      // PushUndo declines, nothing is pasted.
      if (PushUndo(7, MenuCaptionText(in ? in->menuAction() : nullptr))) PasteIntoSelection(fit, image, mask);
    }
  } catch (const std::exception& e) {
    RepaintImage();
    EndOperation();
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
  EndProgress();
}

void TMainForm::MenuEditionCollageAlphaClick(QObject* Sender) {
  if (!HasActiveImage()) return;
  BeginProgress(std::string(), true);
  try {
    TBitmap image, mask;
    // This read is only a test made before the undo item is pushed: image and mask are not passed
    // on, as PasteIntoLayerAlpha takes no arguments.
    if (!ClipboardData().GetImage(image, mask)) {
      ClipboardRefused();
    } else if (PushUndo(2, MenuCaptionText(qobject_cast<QAction*>(Sender)))) {
      // Read again by the paste: when the clipboard went meanwhile, the
      // step is withdrawn.
      if (PasteIntoLayerAlpha()) {
        RepaintImage();
        EndOperation();
      } else {
        CancelOperation(true);
        ClipboardRefused();
      }
    }
  } catch (const std::exception& e) {
    RepaintImage();
    EndOperation();
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
  EndProgress();
}

void TMainForm::MenuEditionAssemblerClick(QObject*) {
  if (!HasActiveImage()) return;
  CreateFormOnce(AssemblerForm);
  HideSelection();
  RepaintDocumentsIfTranslucent();
  AssemblerForm->show();
}

// ---- Fade --------------------------------------------------------------------------

void TMainForm::MenuAttenuerClick(QObject* Sender) {
  if (!HasActiveImage() || !CanRunCommand(Sender)) return;
  TUndoItem* current = ActiveUndoList()->Current();
  if (!current) return;
  // The caption names the step faded, also when a shortcut ran it.
  UpdateMenu("MenuEdition");
  // When the current step is already a fade, its dialog is reopened on the stored percentage and
  // no second item is pushed. A fade left at 60 reopens with OpenOn(false, 60); after any other
  // step a new item of kind 23 is pushed and the dialog starts with OpenOn(true, 100).
  if (current->GetParam(upUndoKind) == 23) {
    CreateFormOnce(AttenuerForm);
    AttenuerForm->OpenOn(false, current->GetParam(upFadePercent));
    RepaintDocumentsIfTranslucent();
  } else {
    if (!PushUndo(23, MenuCaptionText(MenuAttenuer))) return;
    CreateFormOnce(AttenuerForm);
    AttenuerForm->OpenOn(true, 100);
  }
  AttenuerForm->show();
}

// ---- Stroke and fill ------------------------------------------------------------

void TMainForm::MenuEditionContourRemplClick(QObject* Sender) {
  if (!HasActiveImage() || !CanRunCommand(Sender) || RefuseEmptyArea()) return;
  // The undo item is pushed before the dialog exists; if it is declined, the dialog does not open.
  if (!PushUndo(10, MenuCaptionText(EditAction("MenuEditionContourRempl")))) return;
  CreateFormOnce(CRForm);
  CRForm->show();
}

// ---- The optimised cut-out ------------------------------------------------------

void TMainForm::MenuEditionDetourageClick(QObject* Sender) {
  // Nothing is pushed to the history here, unlike for the stroke and fill dialog above; this
  // method only opens the dialog.
  if (!HasActiveImage() || !CanRunCommand(Sender) || RefuseEmptyArea()) return;
  CreateFormOnce(DetourForm);
  RepaintDocumentsIfTranslucent();
  DetourForm->show();
}

// ---- The fill pattern ----------------------------------------------------------

void TMainForm::MenuEditionMotifClick(QObject* Sender) {
  if (!HasActiveImage() || !CanRunCommand(Sender) || RefuseEmptyArea()) return;
  BeginProgress(std::string(), true);
  try {
    DefinePatternFromSelection();
  } catch (const std::exception& e) {
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
  // Read back from the pattern itself instead of being set to false, so the flag is also right
  // when defining the pattern threw an exception.
  PatternEmpty = GlobalPattern().IsEmpty();
  EndProgress();
  UpdateCommands();
}

void TMainForm::MenuEditionRemplirMotifClick(QObject* Sender) {
  // Repeating the command comes through here too, so a pattern purged since the last fill makes
  // the repeat do nothing.
  if (!HasActiveImage() || GlobalPattern().IsEmpty()) return;
  const std::string caption = MenuCaptionText(EditAction("MenuEditionRemplirMotif"));
  BeginProgress(caption, true);
  try {
    if (PushUndo(10, caption)) {
      const TRect rect = GetOperationRect();
      if (DrawOnAlpha())
        GlobalPattern().FillRectMasked(*ActiveLayerBitmap(), ActiveLayerAlpha(), rect);
      else
        GlobalPattern().FillRect(*ActiveLayerBitmap(), rect);
      // The fill covers the whole operation rectangle; the selection's shape is applied only now.
      // Without this call, pixels inside the rectangle but outside the selection would keep the
      // pattern.
      ClipToSelection(1);
      RepaintImage();
      // The repeat runs this whole method again with the sender it is given, so each repeat takes
      // the rectangle, the active layer and the pattern of that moment and pushes its own undo
      // item.
      SetRepeatLast(
          caption, Sender, [this](QObject*, QObject* S) { MenuEditionRemplirMotifClick(S); }, this, 5);
    }
  } catch (const std::exception& e) {
    RepaintImage();
    EndOperation();
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
  EndProgress();
}

// ---- Purges ------------------------------------------------------------------------

void TMainForm::MenuPurgerHistoriqueClick() {
  if (!CanRunCommand(nullptr)) return;
  for (TNewImgForm* f : DocumentList()) {
    if (!f->UndoList) continue;
    // The modified mark outlives the history it came from.
    f->ModifiedBeforePurge = f->IsModified();
    f->UndoList->Clear();
    f->UndoList->ResetOverflow();
    // Taken after Clear, so that the saved and current numbers agree on the emptied list. From
    // here ModifiedBeforePurge alone carries changes made before the purge.
    f->SavedSeqNo = f->CurrentSeqNo();
  }
  UpdateStatusBar();
  UpdateUndoMenus();
  UpdateCommands();
}

void TMainForm::MenuPurgerClipboardClick() {
  // Two separate stores are emptied, the clipboard data and the copy memory; purging one does not
  // touch the other here.
  ClipboardData().Purge();
  CopyMemory().Clear();
  UpdateCommands();
}

void TMainForm::MenuPurgerMotifClick() {
  GlobalPattern().Clear();
  // PatternEmpty is kept apart from the pattern, so it has to be set along with Clear, and before
  // the commands are refreshed.
  PatternEmpty = true;
  UpdateCommands();
}
