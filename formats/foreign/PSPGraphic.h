// Paint Shop Pro files of major version 3 and later: the general image
// attributes, the palette and the first raster layer's channels, raw,
// run-length or LZ77 packed. Other layers and blocks are skipped.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/foreign/GraphicEx.h"

class TPSPGraphic : public TGraphicExGraphic {
 public:
  static bool CanReadStream(TStream& Stream);
  bool ReadProperties(TStream& Stream, int ImageIndex) override;
  void LoadFromStream(TStream& Stream) override;

 private:
  struct TBlockHeader {
    uint8_t Marker[4] = {};
    uint16_t Id = 0;
    uint32_t Length = 0;  // bytes after the header
  };
  bool ReadBlockHeader(TStream& Stream, TBlockHeader& Header);
  void Load(TStream& Stream);
  // Reads the attribute block after the file header (from its block header on).
  void ReadAttributes(TStream& Stream, uint8_t* Attributes);
  bool ReadLayer(TStream& Stream, int64_t LayerEnd);
  void ReadChannel(TStream& Stream);
  void UnpackChannel(TStream& Stream, uint8_t* Buffer, uint32_t Packed, int64_t Room);

  int64_t stride_ = 0;
  std::vector<uint8_t> channels_[4];  // composite, red, green, blue
};
