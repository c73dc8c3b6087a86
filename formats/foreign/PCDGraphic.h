// Kodak Photo-CD image packs: the 768 x 512 base image, PhotoYCC samples
// with half-size chroma, turned upright for portrait orientations.
#pragma once

#include "formats/foreign/GraphicEx.h"

class TPCDGraphic : public TGraphicExGraphic {
 public:
  static bool CanReadStream(TStream& Stream);
  // ImageIndex picks the resolution (192 x 2^i by 128 x 2^i, i up to 5).
  bool ReadProperties(TStream& Stream, int ImageIndex) override;
  void LoadFromStream(TStream& Stream) override;
};
