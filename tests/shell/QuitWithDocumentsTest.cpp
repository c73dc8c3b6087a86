// Fichier > Quitter and Fichier > Fermer tout with several documents, two of
// them changed: Quitter asks every question before it closes anything the
// user did not answer for, and its first Annuler keeps the program; Fermer
// tout closes the windows in turn, the active one first, and stops at its
// first Annuler. On a real main window offscreen.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "MainWindowDriving.h"
#include "controls/MyMsgDlg.h"
#include "platform/core/Texts.h"

namespace {

// The windows still open, by file name part, in their order.
std::vector<std::string> OpenNames() {
  std::vector<std::string> names;
  for (TNewImgForm* f : DocumentList()) names.push_back(f->Caption());
  return names;
}

// The windows that were closed go, as the event loop lets them.
void LetClosedWindowsGo() {
  for (int i = 0; i < 5; ++i) {
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
}

TEST(QuitWithDocuments, QuestionsComeFirstAndTheFirstAnnulerStopsFermerToutClosesInTurn) {
  struct TRow {
    const char* Item;
    std::deque<int> Answers;
    std::vector<std::string> Left;  // the windows still open after
    size_t Questions;
    bool ProgramShown;
  };
  const TRow rows[] = {
      {"MenuFichierQuiter", {mrCancel}, {"a.png", "b.png", "c.png"}, 1, true},
      {"MenuFichierQuiter", {mrNo, mrCancel}, {"b.png", "c.png"}, 2, true},
      {"MenuFichierQuiter", {mrNo, mrNo}, {}, 2, false},
      // The active window, unchanged, goes at once; then the others in turn.
      {"MenuFichierFermerTout", {mrCancel}, {"a.png", "c.png"}, 1, true},
      {"MenuFichierFermerTout", {mrNo, mrCancel}, {"c.png"}, 2, true},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(std::string(row.Item) + " after " + std::to_string(row.Answers.size()) + " answers");
    TProgramFolder program;
    TMainForm form{{QStringLiteral("-noplugins")}};
    // a and c changed, b as opened and active.
    TNewImgForm* a = OpenPicture(program, form, PlainPicture(40, 30, Qt::red), "a.png");
    ASSERT_NE(a, nullptr);
    ChooseMenuItem(form, form.MenuReglage, "MenuReglageNegatif");
    TNewImgForm* b = OpenPicture(program, form, PlainPicture(40, 30, Qt::green), "b.png");
    ASSERT_NE(b, nullptr);
    TNewImgForm* c = OpenPicture(program, form, PlainPicture(40, 30, Qt::blue), "c.png");
    ASSERT_NE(c, nullptr);
    ChooseMenuItem(form, form.MenuReglage, "MenuReglageNegatif");
    ASSERT_TRUE(ShowWithPalette(form));
    b->BringToFront();
    ASSERT_EQ(ActiveDocumentForm(), b);
    ASSERT_TRUE(a->IsModified() && !b->IsModified() && c->IsModified());

    // The windows ask with the program's own box: answered by its buttons
    // from the row, Annuler once the row has no more answers.
    std::deque<int> answers = row.Answers;
    size_t questions = 0;
    const auto previous = MessageBoxShowHook;
    MessageBoxShowHook = [&](QWidget* Box) {
      ++questions;
      auto* box = static_cast<TMsgDlgForm*>(Box);
      const int answer = answers.empty() ? mrCancel : answers.front();
      if (!answers.empty()) answers.pop_front();
      QPushButton* button = answer == mrNo ? box->BtnNo : answer == mrYes ? box->BtnYes : box->BtnCancel;
      QTimer::singleShot(0, Box, [button] { button->click(); });
    };
    ChooseMenuItem(form, form.MenuFichier, row.Item);
    MessageBoxShowHook = previous;
    LetClosedWindowsGo();
    EXPECT_EQ(questions, row.Questions);
    EXPECT_EQ(OpenNames(), row.Left);
    EXPECT_EQ(form.isVisible(), row.ProgramShown);
    // What is left closes without a question.
    for (TNewImgForm* f : DocumentList()) f->MarkSaved();
    CloseDocuments();
  }
}

}  // namespace
