// The language library loader: at start-up the first accepted library beside
// the program replaces the built-in texts. Each candidate is first looked at
// as a file, then read by a short-lived child process (LibraryReader.h): no
// code of a library ever runs in the program's own process, so a damaged or
// hostile one is refused, named on the splash and the status bar, and the
// next candidate is tried.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "localisation/LibraryReader.h"

// What became of one candidate.
enum class TLibraryVerdict {
  Accepted,
  Skipped,      // untrusted, without a version export, or of another version: passed over silently
  Damaged,      // not a whole ELF shared object, or the dynamic loader refused it
  OtherKind,    // made for another processor or system
  DataExports,  // a text export that is not a function
  Crashed,      // it faulted while it was read
  NoAnswer,     // it ended the reading process, or answered nothing whole
  Overrun,      // an export wrote past its buffer
  TimedOut,     // it took longer than LibraryReadLimit
  NoTexts,      // not one of its texts passed the checks
};

// Tries Candidates (full paths, in the order given) and stops at the first
// library accepted; ShowStep, when set, is told each candidate's file name
// first, and ShowRefusal the message for each candidate refused as damaged.
// True when a library was accepted.
bool FindTranslationLibrary(const std::vector<std::string>& Candidates,
                            const std::function<void(const std::string& Name)>& ShowStep,
                            const std::function<void(const std::string& Message)>& ShowRefusal = nullptr);

// Checks the library at FileName (an absolute path), reads it out of process
// and copies its texts when it is accepted.
TLibraryVerdict ReadTranslationLibrary(const std::string& FileName);
// The same; true when accepted.
bool LoadTranslationLibrary(const std::string& FileName);

// The checks on what a library's exports answered, given as data: the
// version, each text's pointer, terminator, code page and placeholders. The
// texts are written only when the library is accepted; a refused text keeps
// the program's own.
TLibraryVerdict AcceptLibraryAnswers(const TLibraryAnswers& Answers);

// The message naming a refused library (Name without its folder); empty for
// an accepted or silently skipped one.
std::string LibraryRefusalText(TLibraryVerdict Verdict, const std::string& Name);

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
