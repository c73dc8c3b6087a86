// Every key sequence of the frame belongs to one action: Qt fires neither of
// two enabled actions that share a key in one window ("ambiguous shortcut").
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiSubWindow>
#include <QTest>
#include <map>
#include <vector>

#include "MainWindowDriving.h"
#include "document/window/ImgForm.h"
#include "shell/MainForm.h"

namespace {

// The widget whose focus chain an action's shortcut listens in: its window
// for window and application shortcuts, else the widget that holds it.
QWidget* ShortcutScope(const QAction* A) {
  QWidget* holder = nullptr;
  for (QObject* o : A->associatedObjects())
    if (auto* w = qobject_cast<QWidget*>(o)) {
      holder = w;
      break;
    }
  if (!holder) holder = qobject_cast<QWidget*>(A->parent());
  if (!holder) return nullptr;
  if (A->shortcutContext() == Qt::WindowShortcut || A->shortcutContext() == Qt::ApplicationShortcut)
    return holder->window();
  return holder;
}

bool Overlap(const QWidget* A, const QWidget* B) {
  return A == B || A->isAncestorOf(B) || B->isAncestorOf(A);
}

// The key sequences two enabled actions share in one scope, with their names.
std::vector<std::string> SharedShortcuts() {
  struct TEntry {
    QAction* action;
    QWidget* scope;
  };
  std::map<QString, std::vector<TEntry>> byKey;
  for (QWidget* top : QApplication::topLevelWidgets())
    for (QAction* a : top->findChildren<QAction*>()) {
      if (!a->isEnabled()) continue;
      QWidget* scope = ShortcutScope(a);
      if (!scope) continue;
      for (const QKeySequence& k : a->shortcuts())
        if (!k.isEmpty()) byKey[k.toString(QKeySequence::PortableText)].push_back({a, scope});
    }
  std::vector<std::string> shared;
  for (const auto& [key, entries] : byKey)
    for (size_t i = 0; i < entries.size(); ++i)
      for (size_t j = i + 1; j < entries.size(); ++j)
        if (entries[i].action != entries[j].action && Overlap(entries[i].scope, entries[j].scope))
          shared.push_back(key.toStdString() + ": " + entries[i].action->objectName().toStdString() + " \"" +
                           entries[i].action->text().toStdString() + "\" and " +
                           entries[j].action->objectName().toStdString() + " \"" +
                           entries[j].action->text().toStdString() + "\"");
  return shared;
}

TEST(Shortcuts, NoTwoEnabledActionsShareAKeyInOneWindow) {
  TPictureWindow window(PlainPicture(40, 30));
  auto& [program, form, doc] = window;
  ASSERT_TRUE(doc);
  ASSERT_TRUE(OpenPicture(program, form, PlainPicture(30, 20, Qt::red), "second.png"));
  QApplication::processEvents();
  const std::vector<std::string> shared = SharedShortcuts();
  for (const std::string& s : shared) ADD_FAILURE() << s;
}

TEST(Shortcuts, CtrlWClosesTheActiveDocument) {
  TPictureWindow window(PlainPicture(40, 30));
  auto& [program, form, doc] = window;
  ASSERT_TRUE(doc);
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  ASSERT_EQ(1u, DocumentList().size());
  doc->Image->setFocus();
  QApplication::processEvents();
  QTest::keyClick(doc->Image, Qt::Key_W, Qt::ControlModifier);
  QApplication::processEvents();
  EXPECT_TRUE(DocumentList().empty());
}

}  // namespace
