// Wavefront RLA and RPF images: red, green and blue channels of 8 or 16
// bits and an optional matte, each channel of each row packed separately;
// the gamma the file states is applied.
#pragma once

#include "formats/foreign/GraphicEx.h"

class TRLAGraphic : public TGraphicExGraphic {
 public:
  static bool CanReadStream(TStream& Stream);
  // Answers false for "xyz" images, which the load then leaves empty.
  bool ReadProperties(TStream& Stream, int ImageIndex) override;
  void LoadFromStream(TStream& Stream) override;

 private:
  int colorChannels_ = 0;
  int matteChannels_ = 0;
};
