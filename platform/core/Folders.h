// Per-user and program folders on Linux (XDG base directories), and deletion
// into the freedesktop trash.
#pragma once

#include <filesystem>
#include <string>

// $XDG_CONFIG_HOME, or ~/.config when unset or not absolute.
std::filesystem::path UserConfigFolder();
// $XDG_DATA_HOME, or ~/.local/share.
std::filesystem::path UserDataFolder();
// $XDG_CACHE_HOME, or ~/.cache.
std::filesystem::path UserCacheFolder();
// The folder of the running executable (/proc/self/exe).
std::filesystem::path ProgramFolder();
// A test may pin the program folder; an empty path restores the real one.
void SetProgramFolderForTesting(const std::filesystem::path& folder);

// File paths stored inside documents (a text layer's pattern file) name the
// program folder by the macro "%zrsdir%", so a document still finds the
// program's own files when the program is installed elsewhere.
// StorePathMacro: a path that is the program folder or lies below it gets
// the macro in place of that leading folder; other paths are unchanged.
std::string StorePathMacro(const std::string& Path);
// ExpandPathMacro: "%zrsdir%" at the very start, alone or followed by a
// separator, becomes the program folder; after "%zrsdir%\" (a path saved
// on Windows) every backslash becomes "/". Nothing else is expanded: no
// other macro, no environment variable, no "~".
std::string ExpandPathMacro(const std::string& Path);

// Moves a file into the user's freedesktop trash ($XDG_DATA_HOME/Trash:
// files/ and info/<name>.trashinfo with the original path and the deletion
// date). Answers False when it could not, leaving the file in place.
bool MoveToTrash(const std::filesystem::path& file);
