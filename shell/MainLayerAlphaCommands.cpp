// TMainForm: the layer-transparency dialogs opened from the Layer menu
// (opacity, transparency gradient, transparency colour, progressive and
// scattered edges). Each is one history step on the alpha plane (kind 8),
// its dialog created once and kept.
#include <QAction>
#include <exception>
#include <string>

#include "controls/MyMsgDlg.h"
#include "dialogs/filters/FiltreCmp.h"
#include "shell/DialogOnce.h"
#include "shell/MainForm.h"
#include "shell/UiServices.h"

namespace {

// How an item's command starts before its undo item.
enum class TBefore { RefuseEmptyArea, HideSelection };

// The Layer menu's captions as built in, for a window whose Layer menu does
// not hold the item (the history and the dialog still get their names).
struct TBuiltInCaption {
  const char* Item;
  const char* Caption;
};
constexpr TBuiltInCaption kCaptions[] = {
    {"MenuCalqueEffetBord", "Effet de bord"},
    {"MenuCalqueBordProgressif", "Contour progressif..."},
    {"MenuCalqueBordDispersion", "Dispersion..."},
    {"MenuCalqueDegrade", "Dégradé transparent"},
    {"MenuCalqueOpacite", "Opacité..."},
    {"MenuCalqueCouleurTrans", "Couleur de transparence..."},
};

std::string CaptionOf(const TMainForm& F, const char* Item) {
  std::string caption = F.MenuItemCaption(Item);
  if (!caption.empty()) return caption;
  for (const TBuiltInCaption& c : kCaptions)
    if (std::string(c.Item) == Item) {
      caption = c.Caption;
      if (caption.size() > 3 && caption.compare(caption.size() - 3, 3, "...") == 0) caption.resize(caption.size() - 3);
    }
  return caption;
}

}  // namespace

// The undo item (kind 8, CaptionItem's caption), then the dialog shown; a
// failure takes the item back and says why.
static void OpenAlphaDialog(TMainForm& F, const char* CaptionItem, const char* TitleItem, TBefore Before,
                            TFilterNForm* (*Open)()) {
  if (!F.HasActiveImage()) return;
  if (Before == TBefore::RefuseEmptyArea) {
    if (F.RefuseEmptyArea()) return;
  } else {
    F.HideSelection();
  }
  try {
    if (!F.PushUndo(8, CaptionOf(F, CaptionItem))) return;
    TFilterNForm* dialog = Open();
    if (F.MenuItemCaption(TitleItem).empty()) {
      dialog->setWindowTitle(QString::fromStdString(CaptionOf(F, TitleItem)));
    }
    dialog->show();
  } catch (const std::exception& e) {
    F.CancelOperation(true);
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
}

void TMainForm::MenuCalqueBordProgressifClick() {
  OpenAlphaDialog(*this, "MenuCalqueEffetBord", "MenuCalqueBordProgressif", TBefore::HideSelection,
                  Once<TAlphaProgContour, &AlphaProgContour>);
}

void TMainForm::MenuCalqueBordDispersionClick() {
  OpenAlphaDialog(*this, "MenuCalqueEffetBord", "MenuCalqueBordDispersion", TBefore::HideSelection,
                  Once<TAlphaDispContour, &AlphaDispContour>);
}

void TMainForm::MenuCalqueDegrade1Click() {
  OpenAlphaDialog(*this, "MenuCalqueDegrade", "MenuCalqueDegrade", TBefore::RefuseEmptyArea,
                  Once<TAlphaGradientForm, &AlphaGradientForm>);
}

void TMainForm::OpenAlphaOpacityDialog() {
  OpenAlphaDialog(*this, "MenuCalqueOpacite", "MenuCalqueOpacite", TBefore::RefuseEmptyArea,
                  Once<TAlphaOpacity, &AlphaOpacity>);
}

void TMainForm::OpenAlphaColorDialog() {
  OpenAlphaDialog(*this, "MenuCalqueCouleurTrans", "MenuImageCouleurTrans", TBefore::HideSelection,
                  Once<TAlphaColorForm, &AlphaColorForm>);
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
