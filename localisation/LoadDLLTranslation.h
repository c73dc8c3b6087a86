// The language library loader: at start-up the first accepted library beside
// the program replaces the built-in texts, then it is unloaded again. No
// library handle survives the call; no message is ever shown.
//
// A library's export runs in this process: a fault inside one cannot be caught
// here, and the calls are not guarded.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Tries Candidates (full paths, in the order given) and stops at the first
// library accepted; ShowStep, when set, is told each candidate's file name
// first. True when a library was accepted.
bool FindTranslationLibrary(const std::vector<std::string>& Candidates,
                            const std::function<void(const std::string& Name)>& ShowStep);

// Loads the library at FileName (an absolute path), checks its version,
// copies its texts when it is accepted and unloads it. True when accepted.
bool LoadTranslationLibrary(const std::string& FileName);

// The export named Name's text, as a library answers it (at most 1000
// bytes); false when the export is missing or answers null.
using TTranslationTextReader = std::function<bool(const char* Name, std::string& Text)>;
// The checks of a library's texts, read through Read: its version, then
// each text converted from its code page and kept when its placeholders
// fit. True when the library is accepted (its texts are then in place).
bool AcceptTranslationTexts(const TTranslationTextReader& Read);

// The file-date pattern a library gets when it leaves its own empty: the
// system's short date, a blank and its short time. Until set, the ones of the
// installed date locale.
void SetSystemFileDatePattern(const std::string& Pattern);

// Whether a file may be loaded as native code: an absolute path to a regular
// file that neither it nor its folder can be written by another user.
bool IsTrustedLibraryFile(const std::string& FileName);

// The code page a library's texts are written in: its character set when it
// names one, else the one of its language code.
std::string LibraryCodePage(const std::string& Charset, const std::string& Code);
