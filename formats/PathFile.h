// The path file (.zrv): one vector path, all integers 32-bit little-endian
// and signed.
//
//   0   16  "Brindlewick Path" (ASCII, no terminator)
//   16  32  reserved: written as zeros, skipped when read
//   48  4   Bezier flag (written 0 or 1; set when > 0)
//   52  4   Closed flag (likewise)
//   56  4   vertex count n
//   60  ... n records: X, Y (8 bytes); with Bezier also Control1 X, Y,
//           Control1 enabled, Control2 X, Y, Control2 enabled (32 bytes)
//
// Coordinates are relative to the top-left corner of the path's bounds with
// handles when it was written, so a written path starts at (0, 0). A
// disabled handle is written at its effective (one-third) point, flag 0.
//
// The reader takes every file as hostile: the count must fit in the bytes
// that remain, and a coordinate outside +-PathCoordinateLimit is a bad file
// (bounds and scales of such a path would overflow), before anything is
// allocated.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/core/Types.h"

class TStream;

// One vertex of a path: its point and two handles. A disabled handle keeps
// its coordinates but they are not used.
struct TPathVertexData {
  TPoint Point{};
  TPoint Control1{};  // incoming handle, toward the previous vertex
  bool Control1Enabled = false;
  TPoint Control2{};  // outgoing handle, toward the next vertex
  bool Control2Enabled = false;
  bool operator==(const TPathVertexData&) const = default;
};

inline constexpr std::string_view PathFileSignature = "Brindlewick Path";
inline constexpr int64_t PathFileReservedSize = 32;
inline constexpr int64_t PathFileHeaderSize = 60;
inline constexpr int64_t PathVertexSizeLine = 8;
inline constexpr int64_t PathVertexSizeBezier = 32;
// Largest magnitude a coordinate read from a file may have.
inline constexpr int32_t PathCoordinateLimit = int32_t(1) << 20;

// A path as the file holds it.
struct TPathFileData {
  bool Bezier = false;
  bool Closed = false;
  // With Bezier off the handles are disabled.
  std::vector<TPathVertexData> Vertices;
};

// A bad path file (signature, count, coordinates); a short file raises the
// stream's own EReadError.
class EPathFileError : public EReadError {
 public:
  EPathFileError() : EReadError("Invalid path file") {}
};

// Reads a path file from the stream's position. Raises EReadError (or
// EPathFileError) for a bad or short file; Data is then unspecified.
void ReadPathData(TStream& Stream, TPathFileData& Data);
// Writes Data as it stands (coordinates already relative to the bounds);
// a handle's flag is written as its Enabled value. Raises on a write error.
void WritePathData(TStream& Stream, const TPathFileData& Data);

// A failed read or write of a path file shows "Fichier de données invalide !"
// while this is set; cleared while file dialogs preview path files. Only the
// path editor's own reads and writes look at it: the picture reader of path
// files (the previews' road, on workers too) raises instead.
extern bool ShowPathFileErrors;
