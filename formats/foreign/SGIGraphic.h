// SGI image files: verbatim or run-length packed, 1, 3 or 4 channels of 8
// or 16 bits, rows stored bottom first.
#pragma once

#include <memory>
#include <vector>

#include "formats/foreign/GraphicCompression.h"
#include "formats/foreign/GraphicEx.h"

class TSGIGraphic : public TGraphicExGraphic {
 public:
  static bool CanReadStream(TStream& Stream);
  bool ReadProperties(TStream& Stream, int ImageIndex) override;
  void LoadFromStream(TStream& Stream) override;

 private:
  // Fills each given buffer (red, green, blue, alpha) with file row Row of
  // its channel.
  void ReadRowPlanes(uint8_t* Red, uint8_t* Green, uint8_t* Blue, uint8_t* Alpha, int Row, int BytesPerSample);
  void ReadChannelRow(uint8_t* Buffer, int Channel, int Row, int BytesPerSample);

  std::vector<uint32_t> RowStarts;
  std::vector<uint32_t> RowLengths;
  std::unique_ptr<TSGIRLEDecoder> RowDecoder;
  std::vector<uint8_t> packed_;
  std::vector<uint8_t> whole_;  // the packed file, from StartPosition
};
