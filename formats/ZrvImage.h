// A path file (.zrv) as a picture: the outline drawn black on white. In
// preview mode a path larger than the 200-pixel box is shrunk to fit it.
// The file is read by the program's one path-file reader (PathFile.h), the
// path editor's too, with its limits.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/registry.h"
#include "platform/core/Types.h"
#include "platform/graphics/Bitmap.h"

class TStream;

struct TZrvVertex {
  int32_t X = 0, Y = 0;
  int32_t C1X = 0, C1Y = 0;
  bool C1Set = false;
  int32_t C2X = 0, C2Y = 0;
  bool C2Set = false;
};

class TZrvImage : public TBitmap, public TGraphic {
 public:
  bool ThumbnailMode = false;
  bool Bezier = false;
  bool Closed = false;
  std::vector<TZrvVertex> Vertices;
  int PathWidth = 0;  // the path's size as stored
  int PathHeight = 0;

  // ReadPath, the size, DrawPath. A refused file raises EReadError with an
  // empty message.
  void LoadFromStream(TStream& Stream) override;
  using TGraphic::LoadFromFile;
  void AssignToBitmap(TBitmap& Dest) const override { Dest.Assign(*this); }

  // The signature, the flags and the vertices through ReadPathData; a file
  // it refuses (signature, count, coordinates past PathCoordinateLimit) and
  // fewer than two vertices are refused.
  void ReadPath(TStream& Stream);
  // The bounds of the vertices (and, with Bezier, of the control points),
  // right and bottom one past the last pixel. 64-bit: stored coordinates
  // may lie anywhere.
  struct TBounds {
    int64_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    int64_t Width() const { return Right - Left; }
    int64_t Height() const { return Bottom - Top; }
  };
  TBounds PathBounds() const;
  // Shrinks the path (never enlarges it) to fit Box x Box with the scale
  // (box - 1) / (size - 1) of the tighter axis, rounding halves to even.
  // Only axes more than one pixel long count; a path one pixel long on
  // both stays as it is.
  void FitPathToBox(int Box);
  TFloatPointArray BuildPolyline() const;
  void DrawPath();
};
