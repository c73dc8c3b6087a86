// The start-up rules that need no window: the command line, where the
// settings file lives and the data folders with their fallbacks.
#pragma once

#include <QStringList>
#include <string>
#include <vector>

inline constexpr int MaxCommandLineFiles = 20;

struct TCommandLine {
  bool LocalIni = false;
  std::string IniPath;  // as typed; empty when absent or its folder is missing
  bool NoPlugins = false;
  // The arguments among the first 20 that do not begin with "-", as typed.
  std::vector<std::string> Files;
};

// Switches begin with "-" and are recognised in lower case: "localini",
// "ini:PATH" (the path kept as typed, ignored when its folder does not
// exist) and "noplugins"; other switches are ignored. Arguments: without the
// program name.
TCommandLine ParseCommandLine(const QStringList& Arguments);

// The settings file: "Brindlewick.ini" in the current folder with
// "localini"; else the "ini:" path; else beside the program when a file of
// that name is there; else in the per-user "Brindlewick 7" folder (created).
std::string SettingsFileName(const TCommandLine& CommandLine, const std::string& ProgramFolder);

struct TDataFolders {
  std::string Selections, Masks, Plugins, Patterns, Brushes, Filters8bf, Nozzles, Textures, PngData, Paths;
  bool PluginsAllowed = false;
};
// Each folder is ProgramFolder + its name + "/" when it exists; a missing
// one is ProgramFolder, except Plugins (empty, plug-ins off) and 8BF
// (the Plugins folder, which may be empty). An installed program's folder
// is not the user's to write: where it is not writable, a missing folder is
// UserFolder + its name + "/" instead, made when missing (empty UserFolder:
// $XDG_DATA_HOME/brindlewick).
TDataFolders ResolveDataFolders(const std::string& ProgramFolder, const std::string& UserFolder = std::string());
// True when a file can be made in Folder: tried, since the mode bits do not
// tell (root, access lists, read-only file systems).
bool FolderWritable(const std::string& Folder);

// The program speaks French: Qt's own dialogs (the file dialogs' buttons
// and labels) follow when Qt's French translation is installed. False when
// it is not there; the dialogs then stay in Qt's English.
bool InstallQtFrenchTranslation();
// With a language library loaded, Qt's own dialogs follow its language
// (Code, as "EN", "IT"): Qt's translation for it when there is one, else
// Qt's English. "FR" and an empty code change nothing.
void MatchQtTranslationToLanguage(const std::string& Code);
