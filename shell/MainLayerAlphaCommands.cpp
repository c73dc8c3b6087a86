// TMainForm: the layer-transparency dialogs opened from the Layer menu
// (opacity, transparency gradient, transparency colour, progressive and
// scattered edges). Each is one history step on the alpha plane (kind 8),
// its dialog created once and kept.
#include <QAction>
#include <exception>

#include "controls/MyMsgDlg.h"
#include "dialogs/filters/FiltreCmp.h"
#include "shell/DialogOnce.h"
#include "shell/MainForm.h"
#include "shell/UiServices.h"

namespace {

// How an item's command starts before its undo item.
enum class TBefore { RefuseEmptyArea, HideSelection };

}  // namespace

// The undo item (kind 8, CaptionItem's caption), then the dialog shown; a
// failure takes the item back and says why.
static void OpenAlphaDialog(TMainForm& F, const char* CaptionItem, TBefore Before, TFilterNForm* (*Open)()) {
  if (!F.HasActiveImage()) return;
  if (Before == TBefore::RefuseEmptyArea) {
    if (F.RefuseEmptyArea()) return;
  } else {
    F.HideSelection();
  }
  try {
    if (!F.PushUndo(8, F.MenuItemCaption(CaptionItem))) return;
    Open()->show();
  } catch (const std::exception& e) {
    F.CancelOperation(true);
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
}

void TMainForm::MenuCalqueBordProgressifClick() {
  OpenAlphaDialog(*this, "MenuCalqueEffetBord", TBefore::HideSelection,
                  Once<TAlphaProgContour, &AlphaProgContour>);
}

void TMainForm::MenuCalqueBordDispersionClick() {
  OpenAlphaDialog(*this, "MenuCalqueEffetBord", TBefore::HideSelection,
                  Once<TAlphaDispContour, &AlphaDispContour>);
}

void TMainForm::MenuCalqueDegrade1Click() {
  OpenAlphaDialog(*this, "MenuCalqueDegrade", TBefore::RefuseEmptyArea,
                  Once<TAlphaGradientForm, &AlphaGradientForm>);
}

void TMainForm::OpenAlphaOpacityDialog() {
  OpenAlphaDialog(*this, "MenuCalqueOpacite", TBefore::RefuseEmptyArea, Once<TAlphaOpacity, &AlphaOpacity>);
}

void TMainForm::OpenAlphaColorDialog() {
  OpenAlphaDialog(*this, "MenuCalqueCouleurTrans", TBefore::HideSelection, Once<TAlphaColorForm, &AlphaColorForm>);
}

void TMainForm::BuildLayerAlphaCommands() {
  const std::pair<const char*, void (TMainForm::*)()> items[] = {
      {"MenuCalqueBordProgressif", &TMainForm::MenuCalqueBordProgressifClick},
      {"MenuCalqueBordDispersion", &TMainForm::MenuCalqueBordDispersionClick},
      {"MenuCalqueDegrade1", &TMainForm::MenuCalqueDegrade1Click},
  };
  for (const auto& [name, handler] : items) {
    QAction* item = findChild<QAction*>(QString::fromLatin1(name));
    if (!item) continue;
    item->setProperty(CommandPendingProperty, false);
    connect(item, &QAction::triggered, this, [this, h = handler] { (this->*h)(); });
  }
}
