/*
 * Runs ShowMessageBox, ShowInputQuery and ShowInputBox without blocking: a runner installed
 * through SetMessageBoxRunner shows the form, passes it to a test's lambda and hands the closing
 * result back to the caller. Expectations inside a lambda therefore run in the middle of the call
 * under test, and those after the call run once the box is done. Layout tests go through LayoutOf,
 * which copies what it needs while the form exists. Texts, hooks and look switches are globals, so
 * whatever a test changes has to be put back, by the fixture or by the test itself.
 */
#include "controls/MyMsgDlg.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <string>
#include <vector>

#include "ControlsTestSupport.h"
#include "controls/DlgEx.h"
#include "controls/MyBevel.h"
#include "platform/core/Texts.h"

namespace {

// Shows each box without a modal loop, runs the script on it and answers
// the result the box was closed with (mrNone when the script did not
// close it, as the toolkit's loop would have gone on).
class TBoxScript {
 public:
  // SetMessageBoxRunner answers the runner it replaces, so this initializer both installs the
  // script and saves the old one. The installed lambda holds this, so the object has to stay where
  // it is until the destructor runs; copying is deleted for that reason.
  explicit TBoxScript(std::function<void(TMsgDlgForm&)> script)
      : previous_(SetMessageBoxRunner([this, script](TMsgDlgForm& form) {
          form.show();
          form.activateWindow();
          EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
          ++runs;
          script(form);
          return form.isVisible() ? mrNone : form.result();
        })) {}
  // Scripts stack: the newest one runs, and its end brings back the one before. They must end in
  // reverse order of creation, which block scope gives.
  ~TBoxScript() { SetMessageBoxRunner(previous_); }
  TBoxScript(const TBoxScript&) = delete;
  TBoxScript& operator=(const TBoxScript&) = delete;
  // Counts nested boxes too, since they come through the same runner.
  int runs = 0;

 private:
  TMessageBoxRunner previous_;
};

// A key pressed where the user's key would go: the focused control.
void Press(TMsgDlgForm& form, Qt::Key key) {
  // With no focused child, focusWidget() is null and the form itself gets the key.
  QWidget* target = form.focusWidget() ? form.focusWidget() : &form;
  QTest::keyClick(target, key);
}

class MyMsgDlgTest : public ::testing::Test {
 protected:
  // Hooks hold references to a test's locals, so they must not outlive it. The dialog settings and
  // MsgButtonAlignment are not reset here; tests that change them restore them on their own.
  void TearDown() override {
    ResetTextsForTesting();
    MessageBoxShowHook = nullptr;
    MessageBoxCloseHook = nullptr;
    VistaLook = true;
    EXPECT_FALSE(IsMessageBoxShowing());
    EXPECT_EQ(MsgForm, nullptr);
  }
};

// Holds copies and flags rather than relying on the form, which is freed once its call returns.
struct TLayout {
  QSize client;
  std::vector<QRect> buttons;  // the visible ones, Yes, No, Ok, Cancel order
  QString heading;
  QString yes, no, ok, cancel;
  QPushButton* defaultButton = nullptr;
  QPushButton* cancelButton = nullptr;
  bool defaultIsOk = false, defaultIsYes = false, cancelIsCancel = false, cancelIsNo = false;
};

// The layout of a box for Msg, and its close result from the script.
TLayout LayoutOf(const std::string& msg, int type, unsigned buttons,
                 const std::string& heading = std::string()) {
  TLayout l;
  TBoxScript script([&](TMsgDlgForm& f) {
    l.client = f.size();
    // Hidden buttons are skipped, so an index counts visible buttons only: index 0 is Yes in a
    // Yes/No box but Ok in a box with Ok alone.
    for (QPushButton* b : {f.BtnYes, f.BtnNo, f.BtnOk, f.BtnCancel})
      if (b->isVisible()) l.buttons.push_back(b->geometry());
    l.heading = f.LblCaption->text();
    l.yes = f.BtnYes->text();
    l.no = f.BtnNo->text();
    l.ok = f.BtnOk->text();
    l.cancel = f.BtnCancel->text();
    l.defaultIsOk = f.DefaultButton() == f.BtnOk;
    l.defaultIsYes = f.DefaultButton() == f.BtnYes;
    l.cancelIsCancel = f.CancelButton() == f.BtnCancel;
    l.cancelIsNo = f.CancelButton() == f.BtnNo;
    // Closes with mrCancel whichever buttons the box has, so the check on the call's result shows
    // that the code given to done() comes through unchanged.
    f.done(mrCancel);
  });
  EXPECT_EQ(ShowMessageBox(msg, type, buttons, heading), mrCancel);
  return l;
}

TEST_F(MyMsgDlgTest, OneWordWithOk) {
  const TLayout l = LayoutOf("Fini", MsgInformation, MsgBtnOk);
  EXPECT_EQ(l.client.width(), 377);
  EXPECT_EQ(l.client.height(), 108 + 56);
  ASSERT_EQ(l.buttons.size(), 1u);
  EXPECT_EQ(l.buttons[0], QRect(287, 17, 75, 25));
  // QRect::right() is left + width - 1, here 287 + 75 - 1 = 361, hence the extra - 1: 377 - 361 -
  // 1 leaves a margin of 15.
  EXPECT_EQ(l.client.width() - l.buttons[0].right() - 1, 15);
  EXPECT_EQ(l.heading, QStringLiteral("Information"));
  EXPECT_TRUE(l.defaultIsOk);
  EXPECT_EQ(l.ok, QStringLiteral("Ok"));
}

TEST_F(MyMsgDlgTest, HeadingsAndButtonsByType) {
  struct Row {
    int type;
    unsigned buttons;
    const char* heading;
    std::vector<int> lefts;
  };
  // Buttons line up from the right in steps of 80, a width of 75 plus a gap of 5: the last is at
  // 287, the one before at 207 and a third at 127.
  const Row rows[] = {
      {MsgWarning, MsgBtnOk, "Avertissement", {287}},
      {MsgError, MsgBtnOk, "Erreur", {287}},
      {MsgConfirmation, MsgBtnYes | MsgBtnNo, "Confirmation", {207, 287}},
      {MsgConfirmation, MsgBtnYes | MsgBtnNo | MsgBtnCancel, "Confirmation", {127, 207, 287}},
      {MsgApplication, MsgBtnOk | MsgBtnCancel, "test_controls", {207, 287}},
  };
  for (const Row& r : rows) {
    const TLayout l = LayoutOf("x", r.type, r.buttons);
    EXPECT_EQ(l.heading, QString::fromUtf8(r.heading)) << r.type;
    ASSERT_EQ(l.buttons.size(), r.lefts.size()) << r.buttons;
    for (size_t i = 0; i < r.lefts.size(); ++i) EXPECT_EQ(l.buttons[i].left(), r.lefts[i]);
  }
  // A heading argument wins over the type's.
  EXPECT_EQ(LayoutOf("x", MsgError, MsgBtnOk, "Ouvrir").heading, QStringLiteral("Ouvrir"));
}

TEST_F(MyMsgDlgTest, OtherAlignments) {
  const int saved = MsgButtonAlignment;
  MsgButtonAlignment = 2;
  // Two buttons and their gap take 75 + 5 + 75 = 155, so the centred row starts at 222 / 2 = 111.
  EXPECT_EQ(LayoutOf("x", MsgConfirmation, 3).buttons[0].left(), (377 - 155) / 2);
  MsgButtonAlignment = 0;
  EXPECT_EQ(LayoutOf("x", MsgConfirmation, 3).buttons[0].left(), 16);
  MsgButtonAlignment = saved;
}

TEST_F(MyMsgDlgTest, LongAndTallMessages) {
  const std::string wide(120, 'W');
  const TLayout w = LayoutOf(wide, MsgWarning, MsgBtnOk);
  EXPECT_GT(w.client.width(), 377);
  // The button follows the wider box and keeps its margin of 15. The width itself depends on the
  // font, so it is only compared with 377.
  EXPECT_EQ(w.buttons[0].right() + 1, w.client.width() - 15);
  // Five short lines, split by CR, CRLF and LF, make the box taller but not wider.
  const TLayout t = LayoutOf("un\rdeux\r\ntrois\nquatre\rcinq", MsgWarning, MsgBtnOk);
  EXPECT_GT(t.client.height(), 108 + 56);
  EXPECT_EQ(t.client.width(), 377);
}

TEST_F(MyMsgDlgTest, MessageTextIsPlainAndKeepsAmpersands) {
  TBoxScript script([](TMsgDlgForm& f) {
    EXPECT_EQ(f.LblMsg->textFormat(), Qt::PlainText);
    // The tags stay literal characters because the label does not read rich text, and the lone CR
    // of the message arrives as LF.
    EXPECT_EQ(f.LblMsg->text(), QStringLiteral("<b>A & B</b>\nfin"));
    f.done(mrOk);
  });
  EXPECT_EQ(ShowMessageBox("<b>A & B</b>\rfin", MsgWarning, MsgBtnOk), mrOk);
}

TEST_F(MyMsgDlgTest, Keys) {
  struct Row {
    unsigned buttons;
    Qt::Key key;
    int result;
  };
  // Escape takes Cancel if there is one, else No, else Ok. Return and Enter take Yes, or Ok in a
  // box with Ok alone.
  const Row rows[] = {
      {MsgBtnYes | MsgBtnNo | MsgBtnCancel, Qt::Key_O, mrYes},
      {MsgBtnYes | MsgBtnNo | MsgBtnCancel, Qt::Key_N, mrNo},
      {MsgBtnYes | MsgBtnNo | MsgBtnCancel, Qt::Key_Escape, mrCancel},
      {MsgBtnYes | MsgBtnNo | MsgBtnCancel, Qt::Key_Return, mrYes},
      {MsgBtnYes | MsgBtnNo, Qt::Key_Return, mrYes},
      {MsgBtnYes | MsgBtnNo, Qt::Key_Escape, mrNo},
      {MsgBtnOk, Qt::Key_Enter, mrOk},
      {MsgBtnOk | MsgBtnCancel, Qt::Key_Escape, mrCancel},
      {MsgBtnOk, Qt::Key_O, mrNone},      // no Yes button: no accelerator
      {MsgBtnOk, Qt::Key_Escape, mrOk},    // dismissed as with OK
  };
  for (const Row& r : rows) {
    TBoxScript script([&](TMsgDlgForm& f) { Press(f, r.key); });
    EXPECT_EQ(ShowMessageBox("Continuer ?", MsgConfirmation, r.buttons), r.result)
        << r.buttons << " key " << r.key;
  }
}

TEST_F(MyMsgDlgTest, FocusedButtonTakesEnter) {
  TBoxScript script([](TMsgDlgForm& f) {
    // The same key gives mrYes in the Yes/No row of Keys; moving the focus has to win over the
    // default button.
    f.BtnNo->setFocus();
    Press(f, Qt::Key_Return);
  });
  EXPECT_EQ(ShowMessageBox("?", MsgConfirmation, 3), mrNo);
}

TEST_F(MyMsgDlgTest, ClickedButtonAndClosing) {
  {
    TBoxScript script([](TMsgDlgForm& f) { QTest::mouseClick(f.BtnCancel, Qt::LeftButton); });
    EXPECT_EQ(ShowMessageBox("?", MsgConfirmation, 11), mrCancel);
  }
  {
    // Closing the window gives mrCancel even though the box has no Cancel button, whereas Escape
    // on such a box gives mrOk.
    TBoxScript script([](TMsgDlgForm& f) { f.close(); });
    EXPECT_EQ(ShowMessageBox("?", MsgWarning, MsgBtnOk), mrCancel);
  }
}

TEST_F(MyMsgDlgTest, TranslatedTexts) {
  GetDlgYes = "&Yes";
  GetDlgNo = "N&o";
  GetDlgCancel = "Cancel";
  GetDlgConfirmation = "Question";
  const TLayout l = LayoutOf("?", MsgConfirmation, 11);
  EXPECT_EQ(l.heading, QStringLiteral("Question"));
  EXPECT_EQ(l.yes, QStringLiteral("&Yes"));
  EXPECT_EQ(l.cancel, QStringLiteral("Cancel"));
  TBoxScript y([](TMsgDlgForm& f) { Press(f, Qt::Key_Y); });
  EXPECT_EQ(ShowMessageBox("?", MsgConfirmation, 11), mrYes);
  // This script covers y while both are alive. The accelerator follows the caption: O answered Yes
  // in Keys, but "N&o" makes it answer No.
  TBoxScript o([](TMsgDlgForm& f) { Press(f, Qt::Key_O); });
  EXPECT_EQ(ShowMessageBox("?", MsgConfirmation, 11), mrNo);
}

TEST_F(MyMsgDlgTest, InputQuery) {
  // Carried through the first two blocks: a cancelled query must leave it alone, an accepted one
  // replaces it.
  std::string value = "avant";
  {
    TBoxScript script([](TMsgDlgForm& f) {
      EXPECT_TRUE(f.InputMode);
      EXPECT_EQ(f.focusWidget(), f.EdiInput);
      EXPECT_EQ(f.EdiInput->selectedText(), QStringLiteral("avant"));
      EXPECT_EQ(f.LblCaption->text(), QStringLiteral("Saisie"));
      // The field sits 5 below the message label and is 377 - 80 = 297 wide, which leaves 64 free
      // on the left and 16 on the right.
      EXPECT_EQ(f.EdiInput->geometry(), QRect(64, 56 + f.LblMsg->height() + 5, 377 - 80, 21));
      QTest::keyClicks(f.EdiInput, "xyz");
      Press(f, Qt::Key_Escape);
    });
    EXPECT_FALSE(ShowInputQuery("", "Nom :", value));
    EXPECT_EQ(value, "avant");
  }
  {
    TBoxScript script([](TMsgDlgForm& f) {
      // The old value starts out selected, so the first typed character replaces "avant" instead
      // of adding to it.
      QTest::keyClicks(f.EdiInput, "Calque ");
      f.EdiInput->insert(QStringLiteral("é"));
      Press(f, Qt::Key_Return);
    });
    EXPECT_TRUE(ShowInputQuery("Renommer", "Nom :", value));
    EXPECT_EQ(value, "Calque é");
  }
  {
    TBoxScript script([](TMsgDlgForm& f) {
      EXPECT_EQ(f.LblCaption->text(), QStringLiteral("Renommer"));
      EXPECT_EQ(f.EdiInput->text(), QStringLiteral("défaut"));
      QTest::mouseClick(f.BtnOk, Qt::LeftButton);
    });
    // Must be overwritten: the field starts from the default argument, not from what result held.
    std::string result = "ignoré";
    EXPECT_TRUE(ShowInputBox("Renommer", "Nom :", "défaut", result));
    EXPECT_EQ(result, "défaut");
  }
}

TEST_F(MyMsgDlgTest, HooksSeeTheShowingBox) {
  std::vector<std::string> calls;
  MessageBoxShowHook = [&](QWidget* s) {
    EXPECT_EQ(s, MsgForm);
    EXPECT_TRUE(IsMessageBoxShowing());
    calls.push_back("show");
  };
  // MsgForm still points at the box here, so it may be cleared only after this hook has run.
  MessageBoxCloseHook = [&](QWidget* s) {
    EXPECT_EQ(s, MsgForm);
    calls.push_back("close");
  };
  TBoxScript script([&](TMsgDlgForm& f) {
    calls.push_back("run");
    f.done(mrOk);
  });
  EXPECT_EQ(ShowMessageBox("x", MsgWarning, MsgBtnOk), mrOk);
  EXPECT_EQ(calls, (std::vector<std::string>{"show", "run", "close"}));
}

// A box opened from inside another one has a form of its own; the outer box
// lives on and answers its own button.
TEST_F(MyMsgDlgTest, NestedBoxesKeepTheOuterBox) {
  int innerResult = -1;
  // Becomes null by itself when the form is destroyed. That tells the first entry into the script
  // from the nested one, and later proves that the outer form was freed.
  QPointer<TMsgDlgForm> outerForm;
  TBoxScript script([&](TMsgDlgForm& f) {
    if (!outerForm) {
      outerForm = &f;
      EXPECT_EQ(MessageBoxDepth(), 1);
      // Enters this same lambda again before the first run has ended; the inner run takes the else
      // branch, and MsgForm and the depth must be back to the outer box on return.
      innerResult = ShowMessageBox("dedans", MsgError, MsgBtnOk);
      // A failed ASSERT leaves only the lambda, not the test.
      ASSERT_FALSE(outerForm.isNull());
      EXPECT_EQ(MsgForm, outerForm.data());
      EXPECT_EQ(MessageBoxDepth(), 1);
      EXPECT_EQ(f.LblMsg->text(), QStringLiteral("dehors"));
      Press(f, Qt::Key_N);
    } else {
      EXPECT_NE(&f, outerForm.data());
      EXPECT_EQ(f.parentWidget(), outerForm.data());  // above the outer box
      EXPECT_EQ(MessageBoxDepth(), 2);
      Press(f, Qt::Key_Return);
    }
  });
  EXPECT_EQ(ShowMessageBox("dehors", MsgConfirmation, 3), mrNo);
  EXPECT_EQ(innerResult, mrOk);
  EXPECT_EQ(script.runs, 2);
  EXPECT_TRUE(outerForm.isNull());  // freed after its call
}

TEST_F(MyMsgDlgTest, DialogLook) {
  DialogAlphaSwitch = true;
  TBoxScript script([](TMsgDlgForm& f) {
    EXPECT_TRUE(f.AlphaBlend());
    EXPECT_EQ(f.AlphaBlendValue(), 233);
    EXPECT_EQ(f.CaptionSep->Style(), bsGradient);
    EXPECT_EQ(f.CaptionSep->geometry(), QRect(16, 39, 377 - 32, 1));
    EXPECT_EQ(f.CaptionSep->DrawColor(), 0xDE3C12);
    EXPECT_EQ(f.LblCaption->font().pointSize(), f.font().pointSize() + 2);
    // The panel fills the bottom 56 pixels, the same 56 that OneWordWithOk adds to 108.
    EXPECT_EQ(f.PnlButtons->geometry(), QRect(0, f.height() - 56, f.width(), 56));
    f.done(mrOk);
  });
  ShowMessageBox("x", MsgWarning, MsgBtnOk);
  VistaLook = false;
  DialogAlphaSwitch = false;
  // Replaces the first script, which is still alive, so only these expectations meet the second
  // box.
  TBoxScript plain([](TMsgDlgForm& f) {
    EXPECT_FALSE(f.AlphaBlend());
    EXPECT_EQ(f.CaptionSep->Style(), bsFill);
    EXPECT_EQ(f.CaptionSep->geometry(), QRect(16, 36, 377 - 32, 2));
    EXPECT_TRUE(f.LblCaption->font().bold());
    f.done(mrOk);
  });
  ShowMessageBox("x", MsgWarning, MsgBtnOk);
  ResetDialogSettingsForTesting();
}

TEST_F(MyMsgDlgTest, Render) {
  DialogAlphaSwitch = false;  // an opaque grab
  {
    // The picture has to be taken inside the script, while the form exists and is shown.
    TBoxScript script([](TMsgDlgForm& f) {
      brwtest::SaveRender(&f, "MyMsgDlg_confirmation");
      f.done(mrOk);
    });
    ShowMessageBox("Ce format d'image ne gère pas les calques.\rVoulez-vous tout de même "
                   "continuer ?",
                   MsgConfirmation, MsgBtnYes | MsgBtnNo | MsgBtnCancel);
  }
  {
    TBoxScript script([](TMsgDlgForm& f) {
      brwtest::SaveRender(&f, "MyMsgDlg_input");
      f.done(mrOk);
    });
    std::string v = "Calque 1";
    ShowInputQuery("", "Nom du calque :", v);
  }
  ResetDialogSettingsForTesting();
}

}  // namespace
