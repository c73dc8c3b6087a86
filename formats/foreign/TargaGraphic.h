// Targa files: read in 8 (mapped or grey), 15/16, 24 and 32 bits, raw or
// run-length packed, either vertical origin; written raw or packed.
#pragma once

#include "formats/foreign/GraphicEx.h"

class TTargaGraphic : public TGraphicExGraphic {
 public:
  static bool CanReadStream(TStream& Stream);
  bool ReadProperties(TStream& Stream, int ImageIndex) override;
  void LoadFromStream(TStream& Stream) override;

  // Writes the bitmap as it is (1- and 4-bit pictures as 8-bit mapped,
  // 5-6-5 pictures as 5-5-5); an empty bitmap writes nothing.
  void WriteTarga(TStream& Stream, bool UseRLE) const;
  // The plain save packs the rows.
  void SaveToStream(TStream& Stream) const override { WriteTarga(Stream, true); }
  // Safe saves through a temporary file.
  void SaveToFile(const std::filesystem::path& FileName) const override { SaveToFile(FileName, true); }
  void SaveToFile(const std::filesystem::path& FileName, bool UseRLE) const;
};
