// Single instance: the bounded message, and the hand-over between this test
// (the running instance) and a real second start of the program.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>

#include <unistd.h>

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

// Environment variables set for the lifetime of the object (an empty value
// unsets), put back afterwards.
struct TEnvironment {
  std::vector<std::pair<const char*, std::optional<QByteArray>>> saved;
  void Set(const char* Name, const QString& Value) {
    if (std::none_of(saved.begin(), saved.end(), [&](const auto& s) { return !std::strcmp(s.first, Name); }))
      saved.emplace_back(Name, qEnvironmentVariableIsSet(Name) ? std::optional(qgetenv(Name)) : std::nullopt);
    if (Value.isEmpty())
      qunsetenv(Name);
    else
      qputenv(Name, Value.toUtf8());
  }
  ~TEnvironment() {
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
      if (it->second)
        qputenv(it->first, *it->second);
      else
        qunsetenv(it->first);
    }
  }
};

// The socket a start on that desktop would use.
QString SocketFor(TEnvironment& Env, const QString& Display, const QString& Wayland = QString()) {
  Env.Set("DISPLAY", Display);
  Env.Set("WAYLAND_DISPLAY", Wayland);
  return TOneInstance().ServerPath();
}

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

// Each desktop has its own instance: the socket's name follows the X display
// (not its screen) and the Wayland display, with a runtime folder and
// without one (then in the user's private folder under the temporary
// folder, no longer one socket for every display of the user).
TEST(OneInstance, EachDesktopHasItsOwnSocket) {
  for (const bool withRuntime : {true, false}) {
    SCOPED_TRACE(withRuntime ? "XDG_RUNTIME_DIR" : "no XDG_RUNTIME_DIR");
    QTemporaryDir temp;
    TEnvironment env;
    env.Set("TMPDIR", temp.path());
    std::optional<TRuntimeDir> runtime;
    if (withRuntime)
      runtime.emplace();
    else
      env.Set("XDG_RUNTIME_DIR", QString());
    const QString folder = withRuntime ? runtime->dir.path() : temp.path() + QStringLiteral("/brindlewick-%1").arg(getuid());

    const QString first = SocketFor(env, QStringLiteral(":91"));
    EXPECT_EQ(QFileInfo(first).path(), folder);
    EXPECT_TRUE(QFileInfo(first).fileName().startsWith(QStringLiteral("brindlewick-%1-").arg(getuid())));
    EXPECT_NE(SocketFor(env, QStringLiteral(":92")), first);
    EXPECT_NE(SocketFor(env, QStringLiteral("remote:91")), first);
    EXPECT_NE(SocketFor(env, QStringLiteral(":91"), QStringLiteral("wayland-1")), first);
    EXPECT_NE(SocketFor(env, QString()), first);
    // Another screen of the same display is the same desktop.
    EXPECT_EQ(SocketFor(env, QStringLiteral(":91.1")), first);
    EXPECT_EQ(SocketFor(env, QStringLiteral(":91")), first);
    // A display name of any length still makes a short socket name.
    EXPECT_LE(QFileInfo(SocketFor(env, QString(500, QLatin1Char('d')))).fileName().size(), 40);
  }
}

// Two fake displays of one user without a runtime folder: a start on the
// second display runs on its own; a start on another screen of the first
// hands its files over.
TEST(OneInstance, SecondDisplayRunsItsOwnInstance) {
  QTemporaryDir temp, work;
  TEnvironment env;
  env.Set("TMPDIR", temp.path());
  env.Set("XDG_RUNTIME_DIR", QString());
  const QString otherSocket = SocketFor(env, QStringLiteral(":92"));
  SocketFor(env, QStringLiteral(":91"));
  TOneInstance first;
  ASSERT_TRUE(first.FirstInstance({}));
  QSignalSpy received(&first, &TOneInstance::OnInstanceStarted);

  auto start = [&](QProcess& P, const QString& Display, const QString& File) {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    e.insert(QStringLiteral("DISPLAY"), Display);
    e.remove(QStringLiteral("WAYLAND_DISPLAY"));
    e.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    e.insert(QStringLiteral("TMPDIR"), temp.path());
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), work.path() + QStringLiteral("/config"));
    P.setProcessEnvironment(e);
    P.setWorkingDirectory(work.path());
    P.start(QStringLiteral(BRW_PROGRAM), {File});
    return P.waitForStarted();
  };

  QProcess other;
  ASSERT_TRUE(start(other, QStringLiteral(":92"), QStringLiteral("other.png")));
  // It listens on its own desktop's socket, and hands nothing to this one.
  EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo(otherSocket).exists() || other.state() == QProcess::NotRunning; },
                              60000));
  EXPECT_EQ(other.state(), QProcess::Running);
  EXPECT_TRUE(QFileInfo(otherSocket).exists());
  QTest::qWait(200);
  EXPECT_TRUE(received.isEmpty());
  other.kill();
  other.waitForFinished();

  QProcess same;
  ASSERT_TRUE(start(same, QStringLiteral(":91.0"), QStringLiteral("same.png")));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty() && same.state() == QProcess::NotRunning; }, 60000));
  ASSERT_EQ(received.size(), 1);
  EXPECT_EQ(received[0][0].toStringList(), QStringList{work.path() + QStringLiteral("/same.png")});
  if (same.state() != QProcess::NotRunning) {
    same.kill();
    same.waitForFinished();
  }
}
