// THistoForm: the undo-history window.
#include "shell/HistoForm.h"

#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <cstdlib>

#include "controls/FormTexts.h"
#include "platform/core/Texts.h"
#include "controls/MyMsgDlg.h"
#include "document/model/LayerNavigatorFacade.h"
#include "document/model/LayeredDocument.h"
#include "document/undo/Undo.h"
#include "document/view/MyGraphic.h"
#include "document/window/LayerNavigator.h"
#include "shell/MainForm.h"
#include "shell/UiServices.h"

THistoForm::THistoForm(TMainForm& Main, QWidget* Owner) : TMainDialogForm(Owner), main_(Main) {
  setObjectName(QStringLiteral("HistoForm"));
  setWindowTitle(QStringLiteral("Historiques"));
  resize(368, 248);
  StorageFlags = 1;  // the position only
  List = new QListWidget(this);
  List->setObjectName(QStringLiteral("List"));
  List->setGeometry(16, 16, 336, 180);
  List->setUniformItemSizes(true);
  BUndoRedo = new QPushButton(QStringLiteral("Défaire"), this);
  BUndoRedo->setObjectName(QStringLiteral("BUndoRedo"));
  BUndoRedo->setGeometry(16, 210, 105, 25);
  BCopy = new QPushButton(QStringLiteral("Copier"), this);
  BCopy->setObjectName(QStringLiteral("BCopy"));
  BCopy->setGeometry(190, 210, 75, 25);
  BOk = new QPushButton(QStringLiteral("Ok"), this);
  BOk->setObjectName(QStringLiteral("BOk"));
  BOk->setGeometry(277, 210, 75, 25);
  connect(List, &QListWidget::currentRowChanged, this, [this] { ListClick(); });
  connect(BUndoRedo, &QPushButton::clicked, this, [this] { BUndoRedoClick(); });
  connect(BCopy, &QPushButton::clicked, this, [this] { BCopyClick(); });
  connect(BOk, &QPushButton::clicked, this, &QWidget::close);
  // The caption follows the menu item that opens the window, translated or not.
  if (TranslationLoaded) {
    windowCaption_ = Main.MenuCaptionText(Main.MenuEditionHistoriques);
    ApplyFormTexts({FormCaption(this, windowCaption_), FormCaption(BOk, GetTrBtnOk),
                    FormCaption(BCopy, GetTrMnuCopy), FormCaption(BUndoRedo, GetTrMnuUndo)});
    NoneText = "<" + GetTrLblNone + ">";
  }
}

// The list is refilled at each show, since the history or the active document itself can change
// while the window is hidden.
void THistoForm::showEvent(QShowEvent* Event) {
  TMainDialogForm::showEvent(Event);
  FormShow();
}

void THistoForm::FormShow() {
  // Refilling and selecting change the current row, which would run ListClick on a half-built
  // list. The signals stay blocked until the list is complete, and the call at the end of this
  // method sets the button once.
  List->blockSignals(true);
  List->clear();
  List->addItem(QString::fromStdString(NoneText));
  CurrentRow = 0;
  // Without an undo list only the first row remains, and it is the present one. Otherwise an index
  // of 2 selects row 3, and -1 selects row 0.
  if (TUndoList* undo = main_.ActiveDocument().UndoList) {
    for (const std::string& c : undo->Captions()) List->addItem(QString::fromStdString(c));
    CurrentRow = undo->ItemIndex() + 1;
  }
  for (int i = 0; i < List->count(); ++i) List->item(i)->setSizeHint(QSize(0, 16));
  List->setCurrentRow(CurrentRow);
  List->blockSignals(false);
  PaintRows();
  ListClick();
}

void THistoForm::PaintRows() {
  const QPalette pal = palette();
  for (int i = 0; i < List->count(); ++i) {
    QListWidgetItem* it = List->item(i);
    // Starting from the list's own font drops the bold of a row that was the present one before
    // the last move.
    QFont f = List->font();
    f.setBold(i == 0 || i == CurrentRow);
    it->setFont(f);
    if (i == 0) it->setForeground(QColor(128, 0, 0));
    else if (i > CurrentRow) it->setForeground(pal.color(QPalette::Disabled, QPalette::Text));
    else it->setForeground(pal.color(QPalette::Text));
  }
}

void THistoForm::ListClick() {
  const int row = List->currentRow();
  BUndoRedo->setText(QString::fromStdString(CaptionText(row > CurrentRow ? GetTrMnuRedo : GetTrMnuUndo)));
  // No selection gives row -1, and the present row has no step to run, so both disable the button.
  // With CurrentRow 3, row 5 offers redo and row 1 undo.
  BUndoRedo->setEnabled(row >= 0 && row != CurrentRow);
}

void THistoForm::BUndoRedoClick() {
  main_.BeginProgress(GetTrStaReady, true);
  // A step that throws a std::exception ends the move and its message is shown here, so
  // EndProgress still closes what BeginProgress opened.
  try {
    GoToSelectedRow();
  } catch (const std::exception& e) {
    Ui().MessageBox(e.what(), MsgError, MsgBtnOk);
  }
  main_.EndProgress();
}

void THistoForm::GoToSelectedRow() {
  const int row = List->currentRow();
  if (row < 0 || row == CurrentRow) return;
  // From row 5 to row 2 this gives 3 undos, from 2 to 5 it gives 3 redos. CurrentRow keeps its old
  // value until the loop is over, so the direction can't flip midway.
  const int steps = std::abs(row - CurrentRow);
  auto* panel = dynamic_cast<TLayerNavigator*>(main_.ActiveDocument().Navigator);
  // With 3 layers, 4 steps suspend the thumbnails and 3 do not.
  const bool suspend = panel && main_.ActiveImage() && steps > main_.ActiveImage()->Document().Layers.Count();
  if (suspend) panel->SuspendThumbnails(true);
  for (int i = 0; i < steps; ++i) {
    if (row > CurrentRow) main_.Redo();
    else main_.Undo();
  }
  if (suspend) panel->SuspendThumbnails(false);
  if (TLayerNavigatorFacade* nav = main_.ActiveDocument().Navigator) nav->Refresh(false);
  CurrentRow = row;
  PaintRows();
  ListClick();
  List->update();
}

void THistoForm::BCopyClick() {
  std::string text;
  for (int i = 0; i < List->count(); ++i) {
    // The break goes before each row but the first, so the text has no trailing line break.
    if (i) text += '\n';
    text += List->item(i)->text().toStdString();
  }
  Ui().SetClipboardText(text);
}
