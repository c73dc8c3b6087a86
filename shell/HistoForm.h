// THistoForm, the undo-history window: the active document's undo steps,
// one row each after "<Aucun>" (the state before them all), and a button
// that undoes or redoes every step up to the chosen row.
#pragma once

#include <string>

#include "controls/DlgMain.h"

class QListWidget;
class QPushButton;
class TMainForm;

class THistoForm : public TMainDialogForm {
  Q_OBJECT
 public:
  explicit THistoForm(TMainForm& Main, QWidget* Owner = nullptr);

  QListWidget* List = nullptr;
  QPushButton* BUndoRedo = nullptr;
  QPushButton* BCopy = nullptr;
  QPushButton* BOk = nullptr;
  // The row of the document's present state (the undo list's index + 1).
  int CurrentRow = 0;
  std::string NoneText = "<Aucun>";

  // Fills the list from the active document's history.
  void FormShow();
  // The button's caption and state for the selected row.
  void ListClick();
  void BUndoRedoClick();
  void GoToSelectedRow();
  // The list's text, one row a line, to the clipboard.
  void BCopyClick();
  // The rows' looks: row 0 bold maroon, the present row bold, rows after
  // it (redoable) grey.
  void PaintRows();

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  std::string windowCaption_;  // the translated caption the window shows
  TMainForm& main_;
};
