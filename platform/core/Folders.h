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

// Moves a file into the user's freedesktop trash ($XDG_DATA_HOME/Trash:
// files/ and info/<name>.trashinfo with the original path and the deletion
// date). Answers False when it could not, leaving the file in place.
bool MoveToTrash(const std::filesystem::path& file);
