// Dr. Halo CUT images: run-length packed 8-bit rows whose palette lives in
// a separate ".pal" file beside the image (a grey ramp without one).
#pragma once

#include <filesystem>

#include "formats/foreign/GraphicEx.h"

class TCUTGraphic : public TGraphicExGraphic {
 public:
  // CUT files carry no signature.
  static bool CanReadStream(TStream&) { return false; }
  bool ReadProperties(TStream& Stream, int ImageIndex) override;
  void LoadFromStream(TStream& Stream) override;
  // Sets PaletteFileName beside FileName, then loads.
  void LoadFromFile(const std::filesystem::path& FileName) override;

  // The palette file of an image: its name with the extension ".pal",
  // found in any letter case (files copied from other systems keep their
  // upper-case names). Empty when none exists.
  static std::filesystem::path FindPaletteFile(const std::filesystem::path& ImageFile);

  std::filesystem::path PaletteFileName;

 private:
  void LoadPalette();
};
