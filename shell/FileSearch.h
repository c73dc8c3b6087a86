// Recursive file search with several masks ("*.jpg;*.png"), the folder
// browser and the copy-to-folder question's folder chain. One search runs at
// a time, program-wide; AbortFileSearch stops it at its next file.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Called with the folder (ending in "/") and the file's name; answers
// whether to go on.
using TFileFoundCallback = std::function<bool(const std::string& Folder, const std::string& Name)>;

// The matching files as full names in the locale's order without regard to
// case (ties in byte order), without duplicates; nullptr
// when the search failed. Masks: separated by ";", blanks ignored. A file
// matches a mask by its name without regard to case, and its extension
// must equal the mask's (so "*.jpe" does not list "x.jpeg"). With Recurse
// the sub-folders are searched too, except those whose name begins with
// "." and folders reached through a symbolic link (a link to an ancestor
// would never end).
std::unique_ptr<std::vector<std::string>> FindFiles(const std::string& Folder, const std::string& Masks,
                                                    bool Recurse);
// The same search calling Callback for each file; false when it failed.
bool SearchFiles(const std::string& Folder, const std::string& Masks, bool Recurse, TFileFoundCallback Callback);
void AbortFileSearch();
// The same search with a state of its own, for a thread of its own: it
// leaves the program-wide search alone and stops when Stop becomes true.
bool SearchFilesUntil(const std::string& Folder, const std::string& Masks, bool Recurse,
                      TFileFoundCallback Callback, const std::atomic<bool>& Stop);

// The folder browser (the injected services' one) with Title, starting in
// InitialFolder. True with Folder chosen; on cancel Folder is empty.
bool BrowseForFolder(const std::string& Title, const std::string& InitialFolder, std::string& Folder);
bool BrowseForFolderHere(const std::string& Title, const std::string& InitialFolder, std::string& Folder);
