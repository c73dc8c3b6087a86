// Single instance: the bounded message, and the hand-over between this test
// (the running instance) and a real second start of the program.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

#include "ProgramFolder.h"
#include "shell/MainForm.h"
#include "shell/OneInstance.h"

namespace {

// A private runtime folder for the socket, removed with the object.
struct TRuntimeDir {
  QTemporaryDir dir;
  QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
  TRuntimeDir() {
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8());
  }
  ~TRuntimeDir() {
    if (previous.isEmpty())
      qunsetenv("XDG_RUNTIME_DIR");
    else
      qputenv("XDG_RUNTIME_DIR", previous);
  }
};

}  // namespace

TEST(OneInstance, MessageIsBoundedAndCheckedWhole) {
  const QStringList params{QStringLiteral("/a/é b.png"), QStringLiteral("-noplugins"), QString()};
  const QByteArray m = EncodeInstanceMessage(params);
  QStringList back;
  bool complete = false;
  ASSERT_TRUE(DecodeInstanceMessage(m, back, complete));
  EXPECT_TRUE(complete);
  EXPECT_EQ(back, params);

  // Every prefix is incomplete but acceptable; one byte more is refused.
  for (qsizetype n = 0; n < m.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_TRUE(DecodeInstanceMessage(m.left(n), back, complete));
    EXPECT_FALSE(complete);
  }
  EXPECT_FALSE(DecodeInstanceMessage(m + 'x', back, complete));
  EXPECT_FALSE(DecodeInstanceMessage(QByteArray("EVIL") + m.mid(4), back, complete));

  // A count above 20 or an entry above the length limit is refused.
  QByteArray many = m;
  many[7] = 21;
  EXPECT_FALSE(DecodeInstanceMessage(many, back, complete));
  QByteArray longEntry = m;
  longEntry[8] = 0x7f;
  EXPECT_FALSE(DecodeInstanceMessage(longEntry, back, complete));

  // The sender keeps 20 entries and never cuts a long name.
  QStringList thirty;
  for (int i = 0; i < 30; ++i) thirty << QStringLiteral("/f%1").arg(i);
  thirty[2] = QStringLiteral("/") + QString(5000, QLatin1Char('x'));
  ASSERT_TRUE(DecodeInstanceMessage(EncodeInstanceMessage(thirty), back, complete));
  EXPECT_EQ(back.size(), 19);
  EXPECT_FALSE(back.contains(thirty[2]));
  EXPECT_EQ(back.first(), QStringLiteral("/f0"));
}

TEST(OneInstance, SenderMakesFileNamesAbsolute) {
  const QStringList out = MakeInstanceParams(
      {QStringLiteral("pic.png"), QStringLiteral("-localini"), QStringLiteral("../up/x.jpg"), QStringLiteral("/abs/y.gif")},
      QStringLiteral("/home/u/work"));
  EXPECT_EQ(out, (QStringList{QStringLiteral("/home/u/work/pic.png"), QStringLiteral("-localini"),
                              QStringLiteral("/home/u/up/x.jpg"), QStringLiteral("/abs/y.gif")}));
}

TEST(OneInstance, RuntimeFolderMustBePrivate) {
  TRuntimeDir runtime;
  EXPECT_EQ(PrivateRuntimeFolder(), runtime.dir.path());
  QFile::setPermissions(runtime.dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                QFileDevice::ExeOther);
  // An open runtime folder is not used.
  EXPECT_NE(PrivateRuntimeFolder(), runtime.dir.path());
}

TEST(OneInstance, SecondStartHandsItsFilesOverAndQuits) {
  TRuntimeDir runtime;
  QTemporaryDir work;
  const QString cwd = work.path() + QStringLiteral("/cwd");
  QDir().mkpath(cwd);

  TOneInstance first;
  ASSERT_TRUE(first.FirstInstance({}));
  QSignalSpy received(&first, &TOneInstance::OnInstanceStarted);

  QProcess second;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.dir.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), work.path() + QStringLiteral("/config"));
  second.setProcessEnvironment(env);
  second.setWorkingDirectory(cwd);
  second.start(QStringLiteral(BRW_PROGRAM),
               {QStringLiteral("one.png"), QStringLiteral("-noplugins"), QStringLiteral("sub/../two.jpg")});
  ASSERT_TRUE(second.waitForStarted());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty() && second.state() == QProcess::NotRunning; }, 60000));

  ASSERT_EQ(received.size(), 1);
  EXPECT_EQ(received[0][0].toStringList(),
            (QStringList{cwd + QStringLiteral("/one.png"), QStringLiteral("-noplugins"), cwd + QStringLiteral("/two.jpg")}));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  // The second process wrote no settings.
  EXPECT_FALSE(QFile::exists(work.path() + QStringLiteral("/config/Brindlewick 7/Brindlewick.ini")));
}

// The running instance opens at most 20 of a second start's entries, only
// absolute file names, and only when a command may run; hand-overs that
// came while it started are each taken on their own at the first paint.
TEST(OneInstance, RunningWindowOpensTheHandedOverFiles) {
  TProgramFolder program;
  TMainForm form{{QStringLiteral("-noplugins")}};
  QStringList first{QStringLiteral("-noplugins")}, second;
  for (int i = 0; i < 24; ++i) first << QStringLiteral("/a%1.png").arg(i);
  for (int i = 0; i < 3; ++i) second << QStringLiteral("/b%1.png").arg(i);
  form.InstanceStarted(first);
  form.InstanceStarted(second);
  EXPECT_TRUE(form.PendingOpenFiles.empty());
  form.FormPaint();
  ASSERT_EQ(form.PendingOpenFiles.size(), 22u);  // 19 of the first 20 entries, then the 3 of the second start
  EXPECT_EQ(form.PendingOpenFiles[18], "/a18.png");
  EXPECT_EQ(form.PendingOpenFiles[19], "/b0.png");
  EXPECT_EQ(form.ModalLevel, 0);

  // A long name arrives whole; a relative one is never resolved here.
  const QString deep = QStringLiteral("/") + QString(300, QLatin1Char('d')) + QStringLiteral("/x.png");
  form.InstanceStarted({QStringLiteral("relative.png"), deep});
  ASSERT_EQ(form.PendingOpenFiles.size(), 23u);
  EXPECT_EQ(form.PendingOpenFiles.back(), deep.toStdString());

  // While a tool dialog owns the image nothing opens (a beep says so).
  QWidget toolDialog;
  form.SetToolDialog(&toolDialog);
  const int beeps = program.ui.Beeps;
  form.InstanceStarted({QStringLiteral("/c.png")});
  EXPECT_EQ(form.PendingOpenFiles.size(), 23u);
  EXPECT_EQ(program.ui.Beeps, beeps + 1);
  form.SetToolDialog(nullptr);
  form.InstanceStarted({QStringLiteral("/c.png")});
  EXPECT_EQ(form.PendingOpenFiles.back(), "/c.png");
}
