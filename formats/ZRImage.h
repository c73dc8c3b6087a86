// The header of a layered .zri file: the one reader and writer of its
// bytes, used by the document, by its single-image reader and by the
// routines that need only the size, resolution and comment.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/graphics/Bitmap.h"

class TStream;

inline constexpr char LayeredFileSignature[] = "Brindlewick Image";
inline constexpr int LayeredFileSignatureSize = 17;
inline constexpr int LayeredCommentSize = 256;

struct TZRProperties {
  uint8_t Version = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  double Resolution = 0;   // dots per inch, horizontal (stored x 1000)
  double ResolutionY = 0;  // vertical, written equal to the horizontal one
  std::string Comment;     // at most 255 bytes
  // The last field: the colour count of the background, -1 when it has a
  // mask (the transparent colour of older writers).
  int32_t ColorCount = 0;
};

// True when the bytes start with the signature.
bool HasZriSignature(const uint8_t* Head, size_t Size);

// The 17-byte signature, a version 1..3, then the fields; a foreign
// signature or version raises EReadError "Invalid data !", a header cut
// short the stream's own read error.
TZRProperties ReadZriHeader(TStream& Stream);
// Writes the fields as ReadZriHeader reads them: the resolutions x 1000
// truncated and held to int32, the comment cut to 255 bytes.
void WriteZriHeader(TStream& Stream, const TZRProperties& Header);

class TZRImage : public TBitmap {
 public:
  TZRProperties Header;

  void ReadHeader(TStream& Stream) { Header = ReadZriHeader(Stream); }
  void LoadHeaderFromFile(const std::filesystem::path& FileName);
};
