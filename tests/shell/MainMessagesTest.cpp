// The main window's application hooks: the pointer over and off the image,
// Ctrl and Alt with a selecting tool, keys before the menus' shortcuts,
// the menu loops and the clipboard.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QToolBar>

#include "FakeDocumentWindow.h"
#include "document/tools/Outils.h"
#include "ProgramFolder.h"
#include "platform/ui/SystemColors.h"
#include "shell/MainForm.h"

namespace {

// A key as the application delivers it: to the focused widget, else to
// the active window.
void SendKey(QWidget* Fallback, QEvent::Type Type, int Key) {
  QWidget* target = QApplication::focusWidget();
  if (!target) target = QApplication::activeWindow();
  if (!target) target = Fallback;
  QKeyEvent e(Type, Key, Qt::NoModifier);
  QApplication::sendEvent(target, &e);
}

void MoveMouse(QWidget* Widget, QPoint Local) {
  QMouseEvent e(QEvent::MouseMove, QPointF(Local), QPointF(Widget->mapToGlobal(Local)), Qt::NoButton,
                Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(Widget, &e);
}

struct TShownDocument {
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  TDocumentWindow doc{80, 60};
  bool selecting = true;
  std::vector<bool> outline;
  TShownDocument() {
    form.SetActiveDocument(doc.Refs());
    form.ToolStateSource = [this] {
      TToolState s;
      s.SelectingToolActive = selecting;
      s.SelectionToolActive = selecting;
      return s;
    };
    form.BrushOutlineHook = [this](bool Show) { outline.push_back(Show); };
    doc.Form.resize(200, 150);
    doc.View->setGeometry(20, 10, 120, 90);
    doc.Form.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&doc.Form));
  }
  ~TShownDocument() { form.SetActiveDocument({}); }
  std::string Panel(int I) const { return form.StatusPanels[size_t(I)]->text().toStdString(); }
};

TEST(MainMessages, CtrlAndAltOverTheImageSwitchTheSelectionKeyMode) {
  TShownDocument d;
  QWidget* client = d.doc.View->viewport();
  d.doc.SelectEllipse(TRect{5, 5, 40, 30});
  MoveMouse(client, QPoint(10, 10));

  struct {
    int Key;
    int Mode;
    const char* Text;
  } keys[] = {{Qt::Key_Control, 1, "Sélection (+)"}, {Qt::Key_Alt, 2, "Sélection (-)"}};
  for (const auto& k : keys) {
    SendKey(client, QEvent::KeyPress, k.Key);
    EXPECT_EQ(d.form.SelectionKeyMode, k.Mode);
    EXPECT_EQ(d.Panel(0), k.Text);
    SendKey(client, QEvent::KeyRelease, k.Key);
    EXPECT_EQ(d.form.SelectionKeyMode, 0);
    EXPECT_EQ(d.Panel(0), "Prêt");
  }

  // Leaving the image ends the mode and empties the pointer panel; the
  // brush outline goes without a forced hide, so it comes back with the
  // pointer.
  SendKey(client, QEvent::KeyPress, Qt::Key_Control);
  ASSERT_EQ(d.form.SelectionKeyMode, 1);
  d.form.ShowPointerStatus(4, 5);
  d.outline.clear();
  MoveMouse(&d.doc.Form, QPoint(180, 140));
  EXPECT_EQ(d.form.SelectionKeyMode, 0);
  EXPECT_EQ(d.Panel(2), "");
  EXPECT_TRUE(d.outline.empty());
  SendKey(client, QEvent::KeyRelease, Qt::Key_Control);

  // Off the image, without a shown selection or without a selecting tool,
  // Ctrl does nothing.
  SendKey(client, QEvent::KeyPress, Qt::Key_Control);
  EXPECT_EQ(d.form.SelectionKeyMode, 0);
  SendKey(client, QEvent::KeyRelease, Qt::Key_Control);
  MoveMouse(client, QPoint(10, 10));
  d.selecting = false;
  SendKey(client, QEvent::KeyPress, Qt::Key_Control);
  EXPECT_EQ(d.form.SelectionKeyMode, 0);
  SendKey(client, QEvent::KeyRelease, Qt::Key_Control);
  d.selecting = true;
  d.doc.Selection->Hide();
  SendKey(client, QEvent::KeyPress, Qt::Key_Alt);
  EXPECT_EQ(d.form.SelectionKeyMode, 0);
  SendKey(client, QEvent::KeyRelease, Qt::Key_Alt);
}

TEST(MainMessages, KeysBeforeTheMenusShortcuts) {
  TShownDocument d;
  int browser = 0;
  d.form.ImageBrowserHook = [&] { ++browser; };
  // F5 opens the browser, and is taken also when it may not (a tool
  // dialog owns the image).
  EXPECT_TRUE(d.form.AppShortCut(Qt::Key_F5));
  EXPECT_EQ(browser, 1);
  QWidget toolDialog;
  d.form.SetToolDialog(&toolDialog);
  EXPECT_TRUE(d.form.AppShortCut(Qt::Key_F5));
  EXPECT_EQ(browser, 1);
  // Menu shortcuts wait while the window is not idle.
  EXPECT_FALSE(d.form.MenuShortcutsAllowed());
  d.form.SetToolDialog(nullptr);
  EXPECT_TRUE(d.form.MenuShortcutsAllowed());
  d.form.ModalLevelUp();
  EXPECT_FALSE(d.form.MenuShortcutsAllowed());
  d.form.ModalLevelDown();
  EXPECT_FALSE(d.form.AppShortCut(Qt::Key_A));

  // Through the application: a shortcut override taken by F5 blocks any
  // shortcut and keeps the key from its receiver.
  QKeyEvent over(QEvent::ShortcutOverride, Qt::Key_F5, Qt::NoModifier);
  over.ignore();
  QWidget* client = d.doc.View->viewport();
  QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget()
                    : QApplication::activeWindow() ? QApplication::activeWindow()
                                                   : client;
  QApplication::sendEvent(target, &over);
  EXPECT_TRUE(over.isAccepted());
  EXPECT_EQ(browser, 2);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
  EXPECT_TRUE(d.form.AppMessage(target, &press));

  // In the main window while it is not idle the override is accepted, so
  // the key stays a plain key and no menu shortcut runs.
  d.form.ShowMainWindow();
  d.form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d.form));
  QWidget* inMain = QApplication::focusWidget() ? QApplication::focusWidget() : &d.form;
  ASSERT_EQ(inMain->window(), &d.form);
  for (const bool idle : {false, true}) {
    if (!idle) d.form.ModalLevelUp();
    QKeyEvent plain(QEvent::ShortcutOverride, Qt::Key_O, Qt::ControlModifier);
    plain.ignore();
    QApplication::sendEvent(inMain, &plain);
    EXPECT_EQ(plain.isAccepted(), !idle);
    if (!idle) d.form.ModalLevelDown();
  }
}

TEST(MainMessages, MenuLoopsAndTheClipboard) {
  TShownDocument d;
  d.form.ShowPointerStatus(3, 4);
  d.outline.clear();
  QMenu menu;
  menu.addAction(QStringLiteral("Un"));
  menu.popup(QPoint(0, 0));
  EXPECT_EQ(d.Panel(2), "");
  EXPECT_EQ(d.outline, std::vector<bool>{false});
  menu.hide();

  // A paste button follows the clipboard as it changes.
  auto* paste = new QAction(&d.form);
  paste->setObjectName(QStringLiteral("BtnCollerImg"));
  d.form.UpdateCommands();
  EXPECT_FALSE(paste->isEnabled());
  d.program.ui.Clipboard = QImage(4, 4, QImage::Format_RGB32);
  QGuiApplication::clipboard()->setText(QStringLiteral("changed"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return paste->isEnabled(); }, 2000));
}

}  // namespace

namespace {

// Behind the document windows: the form's colour with a faint grain and
// relief, tiled; the plain colour with the texture switched off.
TEST(MainMessages, TexturedBackgroundBehindTheDocuments) {
  for (const bool textured : {true, false}) {
    TProgramFolder program(std::string("[Params]\nRunMulti=1\nSplashScreen=0\nBkgTexture=") + (textured ? "1" : "0") +
                           "\n");
    TMainForm form{{QStringLiteral("-noplugins")}};
    const QColor base = ToQColor(form.MainFormColor());
    const QBrush brush = form.MdiArea->background();
    if (!textured) {
      EXPECT_TRUE(form.MdiBackgroundTexture.isNull());
      EXPECT_EQ(brush.color(), base);
      continue;
    }
    const QImage& t = form.MdiBackgroundTexture;
    ASSERT_EQ(t.size(), QSize(270, 142));
    EXPECT_EQ(brush.textureImage().size(), t.size());
    int darker = 0, lighter = 0;
    for (int y = 0; y < t.height(); ++y)
      for (int x = 0; x < t.width(); ++x) {
        const QColor c = t.pixelColor(x, y);
        ASSERT_LE(std::abs(c.green() - base.green()), 12) << x << "," << y;
        darker += c.green() < base.green();
        lighter += c.green() > base.green();
      }
    // A grain, not a flat colour.
    EXPECT_GT(darker, 1000);
    EXPECT_GT(lighter, 1000);
  }
}

}  // namespace

namespace {

// A click beside the palette's focused field takes what was typed there;
// a click on the field itself does not.
TEST(MainMessages, ClickBesideAPaletteFieldCommitsIt) {
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  form.ShowMainWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  form.FormPaint();
  ASSERT_TRUE(OutilsForm && OutilsForm->isVisible());
  QLineEdit* field = OutilsForm->EdiHTML;
  field->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 2000));
  const TColor before = OutilsForm->GetToolColor(false);
  const auto press = [](QWidget* W, QPoint Local) {
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(Local), QPointF(W->mapToGlobal(Local)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(W, &e);
  };
  field->setText(QStringLiteral("#a0b0c0"));
  press(field, QPoint(2, 2));
  EXPECT_EQ(OutilsForm->GetToolColor(false), before);
  press(form.MdiArea->viewport(), QPoint(5, 5));
  EXPECT_EQ(OutilsForm->GetToolColor(false), TColor(0xC0B0A0));
}

}  // namespace

namespace {

// With the advanced display the tool bars show the band under their
// buttons; without it the style's own panel.
TEST(MainMessages, ToolBarsPaintTheirBand) {
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  form.resize(900, 600);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QToolBar* bar = form.ToolBar1;
  // The band as the main window draws it for the bar's size.
  const auto freshBand = [&] { return form.ToolBandImage(bar->width(), bar->height()); };
  // Right of the last button the bar is bare band.
  const auto bareBandMatches = [&] {
    const QImage now = bar->grab().toImage(), band = freshBand();
    const int right = bar->width() - 3;
    for (int y : {1, bar->height() / 2, bar->height() - 1})
      if (now.pixelColor(right, y).rgb() != band.pixelColor(right, y).rgb()) return false;
    return true;
  };
  const int x = bar->width() - 3;
  const QImage shown = bar->grab().toImage(), band = freshBand();
  EXPECT_TRUE(bareBandMatches());
  EXPECT_NE(band.pixelColor(x, 1).rgb(), band.pixelColor(x, bar->height() - 2).rgb());
  // The band a bar keeps follows its colour, the skin and its size.
  form.Settings.VistaColor2 = 0x3060C0;
  EXPECT_TRUE(bareBandMatches()) << "another colour";
  EXPECT_NE(bar->grab().toImage().pixelColor(x, 1).rgb(), shown.pixelColor(x, 1).rgb());
  form.Settings.VistaSkin = false;
  EXPECT_TRUE(bareBandMatches()) << "the plain gradient";
  form.resize(1100, 600);
  QApplication::processEvents();
  EXPECT_TRUE(bareBandMatches()) << "a wider bar";
  form.Settings.AdvancedDisplay = false;
  EXPECT_NE(bar->grab().toImage().pixelColor(x, 1).rgb(), band.pixelColor(x, 1).rgb());
}

}  // namespace
