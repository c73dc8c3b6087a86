#include "formats/FileRoutines.h"

#include <cctype>

std::string LowerFileExt(const std::string& FileName) {
  const size_t slash = FileName.find_last_of('/');
  const size_t dot = FileName.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = FileName.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

bool HasFileExt(const std::string& FileName, std::initializer_list<const char*> Extensions) {
  const std::string ext = LowerFileExt(FileName);
  if (ext.empty()) return false;
  for (const char* e : Extensions)
    if (ext == e) return true;
  return false;
}

bool IsBmpFileName(const std::string& FileName) { return HasFileExt(FileName, {".bmp", ".dib"}); }
bool IsRleFileName(const std::string& FileName) { return HasFileExt(FileName, {".rle"}); }
bool IsGifFileName(const std::string& FileName) { return HasFileExt(FileName, {".gif"}); }
bool IsZriFileName(const std::string& FileName) { return HasFileExt(FileName, {".zri"}); }
bool IsZrsFileName(const std::string& FileName) { return HasFileExt(FileName, {".zrs"}); }
bool IsZrvFileName(const std::string& FileName) { return HasFileExt(FileName, {".zrv"}); }
bool IsPcxFileName(const std::string& FileName) { return HasFileExt(FileName, {".pcx", ".pcc", ".scr"}); }
bool IsPspFileName(const std::string& FileName) { return HasFileExt(FileName, {".psp"}); }
bool IsTgaFileName(const std::string& FileName) { return HasFileExt(FileName, {".tga"}); }
bool IsIcoFileName(const std::string& FileName) { return HasFileExt(FileName, {".ico"}); }
bool IsMetafileFileName(const std::string& FileName) { return HasFileExt(FileName, {".wmf", ".emf"}); }
