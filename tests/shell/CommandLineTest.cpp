// The command line, the settings location and the data folders.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "shell/StartupRules.h"

namespace fs = std::filesystem;

namespace {

// Covers what the program settles as it starts: its arguments, the settings file, the data
// folders, and the language of Qt's standard buttons. Args and Touch prepare input for the first
// three, whose tests each work in a temporary folder of their own. The answers depend on which
// files and folders exist at the moment of the call, so a test repeats the same call after each
// thing it adds, and its steps can't be reordered. The two Qt tests instead work on translators
// shared by the whole process, and are skipped where the French one can't be installed.
QStringList Args(std::initializer_list<const char*> list) {
  QStringList out;
  for (const char* a : list) out << QString::fromUtf8(a);
  return out;
}

// The temporary stream closes at the end of the statement, so the file is on disk before the next
// call looks for it.
void Touch(const fs::path& p) { std::ofstream(p) << "x"; }

}  // namespace

TEST(CommandLine, SwitchesFilesAndTheTwentyArgumentLimit) {
  QTemporaryDir dir;
  // Capitals and a space in the folder name show up a parser that changes the case of the whole
  // argument or splits it.
  const std::string folder = dir.path().toStdString() + "/Mixed Case";
  fs::create_directory(folder);
  const std::string ini = folder + "/My.ini";

  struct Case {
    QStringList args;
    bool localIni, noPlugins;
    std::string iniPath;
    std::vector<std::string> files;
  };
  QStringList many;
  for (int i = 0; i < 25; ++i) many << (i == 3 ? QStringLiteral("-xyz") : QStringLiteral("f%1.png").arg(i));
  // Argument 3 is an unknown switch, and it still uses up one of the twenty places: 19 names are
  // expected, f0 to f19 without f3, and f20 is not taken in its stead.
  std::vector<std::string> first20;
  for (int i = 0; i < 20; ++i)
    if (i != 3) first20.push_back("f" + std::to_string(i) + ".png");

  const Case cases[] = {
      {Args({"a.png", "-LocalIni", "b.jpg"}), true, false, "", {"a.png", "b.jpg"}},
      {Args({"-NOPLUGINS", "localini"}), false, true, "", {"localini"}},
      // The switch is recognised in any case; the path keeps its letters.
      {QStringList{QStringLiteral("-INI:") + QString::fromStdString(ini)}, false, false, ini, {}},
      // A path whose folder is missing is ignored.
      {QStringList{QStringLiteral("-ini:") + dir.path() + QStringLiteral("/none/x.ini")}, false, false, "", {}},
      {Args({"-unknown", "-", "--ini"}), false, false, "", {}},
      {many, false, false, "", first20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
    const TCommandLine r = ParseCommandLine(c.args);
    EXPECT_EQ(r.LocalIni, c.localIni);
    EXPECT_EQ(r.NoPlugins, c.noPlugins);
    EXPECT_EQ(r.IniPath, c.iniPath);
    EXPECT_EQ(r.Files, c.files);
  }
}

TEST(CommandLine, SettingsFileLocation) {
  QTemporaryDir dir;
  const std::string root = dir.path().toStdString();
  const std::string program = root + "/prog/";
  fs::create_directories(program);
  const std::string config = root + "/config";
  // Must be set before the first SettingsFileName call, which creates the per-user folder; this
  // keeps that folder inside the temporary one.
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config));

  TCommandLine c;
  // Nothing beside the program: the per-user folder, created.
  EXPECT_EQ(SettingsFileName(c, program), config + "/Brindlewick 7/Brindlewick.ini");
  EXPECT_TRUE(fs::is_directory(config + "/Brindlewick 7"));
  Touch(program + "Brindlewick.ini");
  EXPECT_EQ(SettingsFileName(c, program), program + "Brindlewick.ini");
  // Other.INI is never created; only its folder exists. The path given still wins over the file
  // beside the program.
  c.IniPath = root + "/Other.INI";
  EXPECT_EQ(SettingsFileName(c, program), root + "/Other.INI");
  // "localini" wins over "ini:".
  c.LocalIni = true;
  // A bare name without a folder, although IniPath is still set.
  EXPECT_EQ(SettingsFileName(c, program), "Brindlewick.ini");
  // Later tests in the same process must not be sent to a folder that is deleted with dir.
  qunsetenv("XDG_CONFIG_HOME");
}

TEST(CommandLine, DataFoldersFallBack) {
  QTemporaryDir dir;
  const std::string p = dir.path().toStdString() + "/";
  TDataFolders d = ResolveDataFolders(p);
  EXPECT_EQ(d.Selections, p);
  EXPECT_EQ(d.Paths, p);
  EXPECT_EQ(d.Plugins, "");
  EXPECT_EQ(d.Filters8bf, "");  // no 8BF and no Plugins folder
  EXPECT_FALSE(d.PluginsAllowed);

  // Masks is left out on purpose: it must go on falling back to the program folder while its
  // neighbours are found. Filters8bf takes Plugins only until an 8BF folder exists.
  for (const char* f : {"Brushes", "Plugins", "Textures"}) fs::create_directory(p + f);
  d = ResolveDataFolders(p);
  EXPECT_EQ(d.Brushes, p + "Brushes/");
  EXPECT_EQ(d.Textures, p + "Textures/");
  EXPECT_EQ(d.Masks, p);
  EXPECT_EQ(d.Filters8bf, p + "Plugins/");
  EXPECT_TRUE(d.PluginsAllowed);
  fs::create_directory(p + "8BF");
  EXPECT_EQ(ResolveDataFolders(p).Filters8bf, p + "8BF/");
}

// Qt's own dialogs speak French with the program once Qt's translation is
// there (the install script brings it).
TEST(CommandLine, QtDialogsSpeakFrench) {
  if (!InstallQtFrenchTranslation()) GTEST_SKIP() << "Qt's French translation is not installed";
  EXPECT_TRUE(InstallQtFrenchTranslation()) << "a second call keeps the first translator";
  QDialogButtonBox box(QDialogButtonBox::Open | QDialogButtonBox::Cancel);
  EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove('&'), QStringLiteral("Annuler"));
  EXPECT_EQ(box.button(QDialogButtonBox::Open)->text().remove('&'), QStringLiteral("Ouvrir"));
}

// With a language library loaded, Qt's dialogs leave French for the
// library's language (English where Qt has no translation of it).
TEST(CommandLine, QtDialogsFollowTheLoadedLanguage) {
  if (!InstallQtFrenchTranslation()) GTEST_SKIP() << "Qt's French translation is not installed";
  // Builds a new box on each call, so the text comes from the translator in force at that moment.
  const auto cancel = [] {
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    return box.button(QDialogButtonBox::Cancel)->text().remove('&');
  };
  MatchQtTranslationToLanguage("FR");
  EXPECT_EQ(cancel(), QStringLiteral("Annuler"));
  MatchQtTranslationToLanguage("EN");
  EXPECT_EQ(cancel(), QStringLiteral("Cancel"));
  // Going back to French has to work after English has replaced it, not just on the first
  // installation.
  EXPECT_TRUE(InstallQtFrenchTranslation());
  EXPECT_EQ(cancel(), QStringLiteral("Annuler"));
}
