// PCX (and SCR) files: 1, 2, 4 or 8 bits in one plane, four 1-bit planes
// (16 colours) or three 8-bit planes (true colour), verbatim or run-length
// packed, with the header's 16-colour palette or the 256-colour trailer.
#pragma once

#include <cstdint>

#include "formats/foreign/GraphicEx.h"

class TPCXGraphic : public TGraphicExGraphic {
 public:
  static bool CanReadStream(TStream& Stream);
  bool ReadProperties(TStream& Stream, int ImageIndex) override;
  void LoadFromStream(TStream& Stream) override;

 private:
  void ApplyPalette(TStream& Stream, const uint8_t* Header);
  bool hasTrailer_ = false;  // an 8-bit file ending in the 769-byte palette
};
