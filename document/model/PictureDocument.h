// The document picture and the facts kept with it: its resolution, comment
// and colour count. The image view shows one; the layered document is one
// (its picture is the flattened layers, at the background's size).
#pragma once

#include <cstdint>
#include <string>

#include "platform/graphics/Bitmap.h"

struct TPictureDocument {
  TBitmap Picture;
  double ResolutionX = 72.0;  // dots per inch
  double ResolutionY = 72.0;
  std::string Comment;
  int32_t ColorCount = 16777216;  // 2..256 indexed, 16777216 true colour
};
