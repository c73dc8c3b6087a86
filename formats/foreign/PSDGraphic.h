// Photoshop files: the merged image of bitmap, grey, duotone, indexed, RGB,
// multichannel, CMYK and Lab files, 1, 8 or 16 bits, raw or PackBits
// packed. Layers, extra channels and resources are skipped.
#pragma once

#include "formats/foreign/GraphicEx.h"

class TPSDGraphic : public TGraphicExGraphic {
 public:
  static bool CanReadStream(TStream& Stream);
  bool ReadProperties(TStream& Stream, int ImageIndex) override;
  void LoadFromStream(TStream& Stream) override;

 private:
  void Load(TStream& Stream);
};
