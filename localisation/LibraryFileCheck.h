// A look at a language library's file before any of it is loaded: it must be
// an ELF shared object of this machine's kind, whole, whose text exports are
// functions. The file is read as data; nothing of it runs.
#pragma once

#include <string>
#include <string_view>

enum class TLibraryFileCheck {
  Sound,       // nothing against it: it may be read
  Damaged,     // not an ELF file, or shorter or other than its headers say
  OtherKind,   // an ELF file of another processor, word size or type
  DataExports, // a text export that is not a function
};

// Checks the file's headers, its loadable segments and the symbols of the
// program's text keys, the way the dynamic loader would find them.
TLibraryFileCheck CheckLibraryFile(const std::string& FileName);
// The same on the file's bytes.
TLibraryFileCheck CheckLibraryImage(std::string_view Image);
