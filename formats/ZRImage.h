// The header of a layered .zri file read on its own: size, resolution and
// comment, for the per-format routines that need only those.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/graphics/Bitmap.h"

class TStream;

struct TZRProperties {
  uint8_t Version = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  double Resolution = 0;  // dots per inch (stored x 1000)
  std::string Comment;
  int32_t TransparentColor = 0;  // the last header field, as stored
};

class TZRImage : public TBitmap {
 public:
  TZRProperties Header;

  // The 17-byte signature, a version 1..3, then the fields; anything else
  // raises EReadError "Invalid data !" (a short file the stream's own error).
  void ReadHeader(TStream& Stream);
  void LoadHeaderFromFile(const std::filesystem::path& FileName);
};
