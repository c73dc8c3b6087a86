// TMetafile: Windows metafile pictures (WMF, placeable or not, and EMF)
// played by our own record player onto a QPainter. The player knows the
// records drawing programs commonly write (see docs/architecture.md); any
// other record is skipped. Input is hostile: every record length, count,
// offset and object index is checked, and the picture size is capped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Types.h"
#include "platform/graphics/Bitmap.h"

class QPainter;
class QRectF;
class TStream;

class TMetafile {
 public:
  // The largest side a picture may have, in pixels.
  static constexpr int MaxSide = 16384;
  // The most bytes a metafile may have.
  static constexpr int64_t MaxBytes = int64_t(1) << 28;

  // Reads and checks the header; raises EInvalidGraphic ("Invalid metafile")
  // for anything that is not a WMF or EMF picture.
  void LoadFromStream(TStream& Stream);
  bool Empty() const { return data_.empty(); }
  bool Enhanced() const { return enhanced_; }
  // The picture's size in pixels (at 96 dpi for placeable WMF files).
  int Width() const { return width_; }
  int Height() const { return height_; }

  // Plays the records into Target (device pixels).
  void Draw(QPainter& Painter, const QRectF& Target) const;
  // A 24-bit bitmap of the picture's size on Background.
  void RenderToBitmap(TBitmap& Bitmap, TColor Background) const;

  // True when the first bytes are a WMF (placeable or plain) or EMF header.
  static bool Recognizes(const uint8_t* Head, size_t Size);

 private:
  std::vector<uint8_t> data_;
  bool enhanced_ = false;
  bool placeable_ = false;
  int width_ = 0, height_ = 0;
  // The logical rectangle the picture covers (WMF: the placeable bounds or
  // the window; EMF: the frame in reference-device pixels).
  double boundsLeft_ = 0, boundsTop_ = 0, boundsWidth_ = 1, boundsHeight_ = 1;
};
