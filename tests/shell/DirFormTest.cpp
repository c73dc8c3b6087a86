// The copy-to-folder question and the Qt services' refusals.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "FakeUiServices.h"
#include "controls/SpecialEdit.h"
#include "platform/core/IniFile.h"
#include "shell/DirForm.h"

namespace fs = std::filesystem;

// The runner set by SetDirFormRunner stands in for showing the form: it gets the filled form and
// returns the answer, 1 for OK or 2 for Cancel. One form serves all the calls, so AskFolder must
// refill the edit each time.
TEST(DirForm, StartFolderChainOkStoresAndCancelLeavesCopyTo) {
  QTemporaryDir dir;
  const std::string d = dir.path().toStdString();
  const std::string ini = d + "/Brindlewick.ini";
  fs::create_directory(d + "/target");
  TFakeUiServices ui;
  TScopedUiServices scoped(ui);
  TDirForm form;

  struct Case {
    std::string copyTo, save;
    std::string expected;
  };
  // The stored folder wins while it exists; "gone" is not created, so the save folder follows, and
  // with that empty, the open folder.
  const Case cases[] = {
      {d + "/target", "/save/", d + "/target"},
      {d + "/gone", "/save/", "/save/"},
      {d + "/gone", "", "/open/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.copyTo + " " + c.save);
    TIniFile f(ini);
    f.WriteString("Params", "CopyTo", c.copyTo);
    ASSERT_TRUE(f.UpdateFile());
    QString shown;
    SetDirFormRunner([&](TDirForm& F) {
      shown = F.EdiDir->Text();
      return 2;  // Annuler
    });
    // The "x" shows that Cancel empties the caller's string instead of leaving it as it was.
    std::string folder = "x";
    form.AskFolder("Copier", "Dans le dossier :", folder, ini, c.save, "/open/");
    EXPECT_EQ(shown.toStdString(), c.expected);
    EXPECT_EQ(folder, "");
    EXPECT_EQ(TIniFile(ini).ReadString("Params", "CopyTo", ""), c.copyTo);
  }

  // OK takes the edit's text, after the browse button picked a folder.
  ui.FolderAnswers = {d + "/target"};
  // The click takes the queued folder answer from the fake services, so the edit holds the target
  // before OK reads it.
  SetDirFormRunner([](TDirForm& F) {
    QTest::mouseClick(F.SBDir, Qt::LeftButton);
    return 1;
  });
  std::string folder;
  form.AskFolder("Copier", "Dans le dossier :", folder, ini, "", "/open/");
  EXPECT_EQ(folder, d + "/target");
  EXPECT_EQ(TIniFile(ini).ReadString("Params", "CopyTo", ""), d + "/target");
  ASSERT_EQ(ui.FolderTitles.size(), 1u);
  EXPECT_EQ(ui.FolderTitles[0], "Dans le dossier :");
  // The runner outlives the test unless it is reset here.
  SetDirFormRunner(nullptr);
}

TEST(UiServices, QtServicesOpenOnlyRegularFilesAndWebPages) {
  QTemporaryDir dir;
  auto qt = NewQtUiServices();
  // Nothing is handed to the desktop for these.
  EXPECT_FALSE(qt->OpenWithAssociatedProgram(dir.path().toStdString()));
  EXPECT_FALSE(qt->OpenWithAssociatedProgram(dir.path().toStdString() + "/missing.png"));
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x/y", "not a url"})
    EXPECT_FALSE(qt->OpenUrl(url)) << url;

  // Timers: a single shot runs once and ends.
  int ticks = 0;
  const int id = qt->StartTimer(1, true, [&] { ++ticks; });
  EXPECT_TRUE(qt->TimerActive(id));
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticks == 1; }));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !qt->TimerActive(id); }));
  const int repeating = qt->StartTimer(1, false, [&] { ++ticks; });
  // The single shot left ticks at 1, so reaching 3 needs two firings of the repeating timer.
  // qWaitFor runs the event loop, without which no timer fires.
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 3; }));
  qt->StopTimer(repeating);
  EXPECT_FALSE(qt->TimerActive(repeating));
}
