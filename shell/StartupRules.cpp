// Command line, settings location and data folders.
#include "shell/StartupRules.h"

#include <cctype>
#include <filesystem>
#include <system_error>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "controls/FoncUtils.h"
#include "platform/core/Folders.h"

#include <stdlib.h>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;

// Turns the arguments into a TCommandLine, derives the settings path from it and finds the data
// folders, each with its own fallback. Folder tests take an error_code, so a path that cannot be
// examined counts as no folder instead of throwing. The Qt translation part stands apart: it keeps
// the installed translator and its language code in two variables that must change together.
bool IsFolder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}
}  // namespace

TCommandLine ParseCommandLine(const QStringList& Arguments) {
  TCommandLine c;
  for (qsizetype i = 0; i < Arguments.size(); ++i) {
    const QString& arg = Arguments[i];
    if (!arg.startsWith(QLatin1Char('-'))) {
      // i counts switches too: with three switches in front, at most 17 files are taken. Switches
      // themselves are read at any position.
      if (i < MaxCommandLineFiles && !arg.isEmpty()) c.Files.push_back(arg.toStdString());
      continue;
    }
    const QString sw = arg.mid(1);
    // Lower case only to recognise the switch: a path keeps its letters,
    // which matter on this file system.
    const QString lower = sw.toLower();
    if (lower == QLatin1String("localini")) {
      c.LocalIni = true;
    } else if (lower.startsWith(QLatin1String("ini:"))) {
      const std::string path = sw.mid(4).toStdString();
      const fs::path folder = fs::path(path).parent_path();
      // A bare name such as "my.ini" has an empty parent path, so the current folder is tested
      // instead. The file itself need not exist yet. A later "ini:" whose folder is missing clears
      // an earlier good one.
      c.IniPath = !path.empty() && IsFolder(folder.empty() ? fs::path(".") : folder) ? path : std::string();
    } else if (lower == QLatin1String("noplugins")) {
      c.NoPlugins = true;
    }
  }
  return c;
}

std::string SettingsFileName(const TCommandLine& CommandLine, const std::string& ProgramFolder) {
  if (CommandLine.LocalIni) return "Brindlewick.ini";
  if (!CommandLine.IniPath.empty()) return CommandLine.IniPath;
  const std::string beside = AddTrailingBackslash(ProgramFolder) + "Brindlewick.ini";
  std::error_code ec;
  if (fs::is_regular_file(beside, ec)) return beside;
  return GetAppDataFolder("Brindlewick 7") + "Brindlewick.ini";
}

bool FolderWritable(const std::string& Folder) {
  if (Folder.empty()) return false;
  std::string probe = AddTrailingBackslash(Folder) + ".brindlewick-XXXXXX";
  // mkstemp writes the unique name over the six X's in place, so probe must be modifiable, and
  // unlink below then removes exactly that file.
  const int fd = mkstemp(probe.data());
  if (fd < 0) return false;
  close(fd);
  unlink(probe.c_str());
  return true;
}

TDataFolders ResolveDataFolders(const std::string& ProgramFolder, const std::string& UserFolder) {
  const std::string base = AddTrailingBackslash(ProgramFolder);
  // Asked once, and only when a folder is missing.
  int writable = -1;
  // writable starts at -1 for not yet tried, then holds 0 or 1, so several missing folders cost
  // one probe file.
  auto fallback = [&](const char* name) {
    if (writable < 0) writable = FolderWritable(base) ? 1 : 0;
    if (writable) return base;
    const fs::path user = UserFolder.empty() ? UserDataFolder() / "brindlewick" : fs::path(UserFolder);
    const std::string f = AddTrailingBackslash((user / name).string());
    std::error_code ec;
    fs::create_directories(f, ec);
    // The creation error is ignored because this test decides: if the folder could not be made,
    // base is returned although it is not writable.
    return IsFolder(f) ? f : base;
  };
  auto folder = [&](const char* name) {
    const std::string f = base + name;
    return IsFolder(f) ? f + "/" : fallback(name);
  };
  TDataFolders d;
  d.Selections = folder("Selections");
  d.Masks = folder("Masks");
  const std::string plugins = base + "Plugins";
  // Goes round the fallback, so that empty keeps meaning no plug-ins; PluginsAllowed below is read
  // from it.
  d.Plugins = IsFolder(plugins) ? plugins + "/" : std::string();
  d.Patterns = folder("Patterns");
  d.Brushes = folder("Brushes");
  // Needs d.Plugins already set.
  d.Filters8bf = IsFolder(base + "8BF") ? base + "8BF/" : d.Plugins;
  d.Nozzles = folder("Nozzles");
  d.Textures = folder("Textures");
  d.PngData = folder("PngData");
  d.Paths = folder("Paths");
  d.PluginsAllowed = !d.Plugins.empty();
  return d;
}

namespace {

// Qt's own translation in use, made once per language and kept for the
// program's life: the application holds it.
QTranslator* QtTranslation = nullptr;
// May name a language while QtTranslation is null: that code was tried and Qt's English is in use.
std::string QtTranslationLanguage;

bool InstallQtTranslation(const QLocale& Language, const std::string& Code) {
  if (QtTranslation && QtTranslationLanguage == Code) return true;
  auto* t = new QTranslator(QCoreApplication::instance());
  // Loaded before the old translator is removed, so a failure leaves the current one working.
  if (!t->load(Language, QStringLiteral("qtbase"), QStringLiteral("_"),
               QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete t;
    return false;
  }
  if (QtTranslation) QCoreApplication::removeTranslator(QtTranslation);
  QCoreApplication::installTranslator(t);
  QtTranslation = t;
  QtTranslationLanguage = Code;
  return true;
}

}  // namespace

bool InstallQtFrenchTranslation() { return InstallQtTranslation(QLocale(QLocale::French, QLocale::France), "FR"); }

void MatchQtTranslationToLanguage(const std::string& Code) {
  std::string code;
  for (char c : Code) code += char(std::toupper(static_cast<unsigned char>(c)));
  // Stored codes are upper case, so "it" and "IT" count as the same language and nothing is
  // reloaded.
  if (code.empty() || code == QtTranslationLanguage) return;
  std::string lower;
  for (char c : code) lower += char(std::tolower(static_cast<unsigned char>(c)));
  const QLocale language(QString::fromStdString(lower));
  // QLocale turns a name it does not know into the C locale, which is treated as having no
  // translation.
  if (language.language() != QLocale::C && InstallQtTranslation(language, code)) return;
  // No Qt translation for that language: Qt's own English rather than French.
  if (QtTranslation) QCoreApplication::removeTranslator(QtTranslation);
  QtTranslation = nullptr;
  // Remembered even without a translator, so the next call with the same code returns early.
  QtTranslationLanguage = code;
}
