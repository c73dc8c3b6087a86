// Small routines that tell formats apart by file name. Each test compares
// the file name's extension, lower-cased with its dot, exactly; a name
// without an extension matches nothing.
#pragma once

#include <initializer_list>
#include <string>

// The extension of FileName lower-cased with its dot (".png"); '' when the
// name part has no dot.
std::string LowerFileExt(const std::string& FileName);
// True when the lower-cased extension is one of Extensions (each with its dot).
bool HasFileExt(const std::string& FileName, std::initializer_list<const char*> Extensions);

bool IsBmpFileName(const std::string& FileName);       // .bmp .dib
bool IsRleFileName(const std::string& FileName);       // .rle
bool IsGifFileName(const std::string& FileName);       // .gif
bool IsZriFileName(const std::string& FileName);       // .zri
bool IsZrsFileName(const std::string& FileName);       // .zrs
bool IsZrvFileName(const std::string& FileName);       // .zrv
bool IsPcxFileName(const std::string& FileName);       // .pcx .pcc .scr
bool IsPspFileName(const std::string& FileName);       // .psp
bool IsTgaFileName(const std::string& FileName);       // .tga
bool IsIcoFileName(const std::string& FileName);       // .ico
bool IsMetafileFileName(const std::string& FileName);  // .wmf .emf
