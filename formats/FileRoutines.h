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

// ---------------------------------------------------------------- resolution and comment

class TGIFImage;

// The resolution of an image file in dots per inch, to one decimal (ties to
// even); 72 when it is missing, unreadable or below 10 dpi. Never raises.
double ReadImageDpi(const std::string& FileName);
// The horizontal resolution of a BMP file (the full 32-bit pixels-per-metre
// field); 0 for a missing file or a header without one (OS/2 core headers).
double ReadBmpDpi(const std::string& FileName);
// Writes trunc(Dpi x 100 / 2.54) into both pixels-per-metre fields; false
// for a missing file or one that is not a BMP with a 40-byte header.
bool WriteBmpDpi(const std::string& FileName, double Dpi);
// The layered file's header resolution; 0 for a missing or damaged file.
double ReadZriDpi(const std::string& FileName);
// The horizontal resolution of a PCX header; 0 for a missing file or
// another format.
double ReadPcxDpi(const std::string& FileName);
// The resolution of a Paint Shop Pro file's image attributes (centimetres
// converted); 0 for a missing file or another format.
double ReadPspDpi(const std::string& FileName);

// The comment of a PNG, GIF or layered file; '' for other formats and on
// any error. Never raises.
void ReadImageComment(const std::string& FileName, std::string& Comment);
void ReadZriComment(const std::string& FileName, std::string& Comment);
// The first comment extension of the GIF's last frame, each line followed
// by CR LF.
void ReadGifComment(const std::string& FileName, std::string& Comment);
// Appends Comment as one line to the last frame (after a new empty frame
// when the GIF has several). Nothing for an empty comment or an empty GIF.
void AddGifComment(TGIFImage& Gif, const std::string& Comment);

// Readers of formats that live in other libraries or come later: each
// format's own source file sets its entry. An unset entry answers 0 or ''.
struct TFileInfoReaders {
  // The layered file's header: its resolution and comment.
  bool (*ZriHeader)(const std::string& FileName, double& Dpi, std::string& Comment) = nullptr;
};
TFileInfoReaders& FileInfoReaders();
