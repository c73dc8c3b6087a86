// A selection file (.zrs) as a picture: the shape drawn black on white. In
// preview mode the drawing is fitted into a 200-pixel box (small shapes are
// enlarged); otherwise it has the shape's own size and its stair steps are
// smoothed (every kind but the rectangle).
//
// The selection shapes live in the document layer, which installs the
// reader and drawer of their file (SetZrsShapeReaderFactory); without one a
// selection file does not load.
#pragma once

#include <memory>

#include "formats/registry.h"
#include "platform/core/Types.h"
#include "platform/graphics/Bitmap.h"

class TStream;

// What reads a selection file and draws its shape.
class TZrsShapeReader {
 public:
  virtual ~TZrsShapeReader() = default;
  // Reads the selection; false when the file is refused. Kind is the shape
  // kind (0 the rectangle), Rect the rectangle it was saved with.
  virtual bool Read(TStream& Stream, int& Kind, TRect& Rect) = 0;
  // Draws the shape read into Rect of Target with its canvas's pen and brush.
  virtual void Draw(TBitmap& Target, const TRect& Rect, int Kind) = 0;
};
using TZrsShapeReaderFactory = std::unique_ptr<TZrsShapeReader> (*)();
// Answers the factory installed before.
TZrsShapeReaderFactory SetZrsShapeReaderFactory(TZrsShapeReaderFactory Factory);

// The box of preview mode, and the colours.
inline constexpr int OwnFilePreviewBox = 200;
inline constexpr TColor OwnFileBackColor = 0xFFFFFF;
inline constexpr TColor OwnFileDrawColor = 0;

class TZrsImage : public TBitmap, public TGraphic {
 public:
  bool ThumbnailMode = false;
  int ShapeWidth = 0;   // the selection's size as stored
  int ShapeHeight = 0;

  // A refused file raises EReadError with an empty message.
  void LoadFromStream(TStream& Stream) override;
  using TGraphic::LoadFromFile;
  void AssignToBitmap(TBitmap& Dest) const override { Dest.Assign(*this); }
};
