// Autodesk Animator cels and pictures: 8-bit indexed rows with a 6-bit
// palette.
#pragma once

#include "formats/foreign/GraphicEx.h"

class TAutodeskGraphic : public TGraphicExGraphic {
 public:
  static bool CanReadStream(TStream& Stream);
  bool ReadProperties(TStream& Stream, int ImageIndex) override;
  void LoadFromStream(TStream& Stream) override;
};
