// Camera RAW decoding through LibRaw, bound at run time: the library is
// opened by its system soname for each operation and closed afterwards, its
// C entry points looked up by name and checked before use. Decoding runs in
// memory (no temporary file): the processed picture or the camera's
// embedded thumbnail, and the camera information read without decoding.
// Callable from any thread; operations on several threads take the library
// one after the other.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/core/Exceptions.h"
#include "platform/graphics/Bitmap.h"

class ERawError : public EInvalidGraphic {
  using EInvalidGraphic::EInvalidGraphic;
};

// What a RAW file says about the shot.
struct TRawInfos {
  int Width = 0;   // size of the decoded image
  int Height = 0;
  std::string Make;
  std::string Model;
  std::string DateTime;  // the shot's time stamp as the locale's date-time text
  int Iso = 0;
  float Shutter = 0;
  float Aperture = 0;
  float FocalLength = 0;
};

struct TRawDecodeOptions {
  // The camera's white balance; otherwise LibRaw's automatic one.
  bool CameraWhiteBalance = false;
};

// The library's file name: a bare soname, found through the dynamic
// loader's normal search (never a path of the program's, the current or the
// image's folder: a name with a "/" is refused).
extern std::string RawLibraryName;

// Opens the library and looks up every entry point; false (and nothing
// left open) when the library or any entry point is missing, or when the
// library's parameter layout is not the one this program knows.
bool LoadRawLibrary();
void UnloadRawLibrary();
bool RawLibraryLoaded();

// The full decode as a 24-bit bitmap. Raises ERawError "DLL not loaded"
// without the library, and "Error in decoding RAW image. Error code = N"
// with LibRaw's code (-1 when no handle could be made).
void DecodeRawImage(const std::filesystem::path& FileName, TBitmap& Image, const TRawDecodeOptions& Options,
                    TRawInfos& Infos);
// The camera's embedded thumbnail: JPEG ones through the JPEG class's
// reduced decode, bitmap ones directly. Errors as above (-6 for a
// thumbnail of a kind that cannot be used).
void DecodeRawThumbnail(const std::filesystem::path& FileName, TBitmap& Image, TRawInfos& Infos);
// The camera information only.
void ReadRawInfos(const std::filesystem::path& FileName, TRawInfos& Infos);
// Make, model and date, each without one pair of enclosing quotes, control
// characters as blanks and trimmed; the non-empty ones joined by "\r".
// Empty when the file cannot be read.
std::string RawInfosText(const std::filesystem::path& FileName);

// The library's progress callback as a pure function: only stage 1024
// counts; iteration 0 begins a progress of Expected steps, iteration =
// Expected ends it, any other reports Iteration + 1. Always answers 0 (the
// library goes on).
int RawProgressStep(int Stage, int Iteration, int Expected, const std::function<bool(uint8_t, int)>& Step);
