// The save-options step of a save: the options of the format about to be
// written (JPEG quality, PNG interlace and filters, TIFF compression, ...).
// The program asks them through the save-options dialog; tests may install
// their own step (TMainForm::SaveOptionsSource, or the UI services' one).
#pragma once

#include <cstdint>

struct TSaveOptionsValues {
  // What the pages need to know of the document being saved.
  int TiffKind = 6;          // TiffImageKind of the saved picture
  bool ExifOffered = false;  // the JPEG page offers to keep EXIF/IPTC
  // The choices; they come in with the current ones.
  int JpegQuality = 90;
  bool JpegProgressive = false;
  bool JpegGrayscale = false;
  bool KeepExif = true;  // "Conserver les informations EXIF/IPTC" (when shown)
  bool PngInterlaced = false;
  uint8_t PngFilterSet = 31;     // bit set of None, Sub, Up, Average, Paeth
  uint8_t PngDeflateLevel = 9;
  bool GifInterlace = false;
  bool GifPalette = true;
  bool TargaRle = true;
  // The TIFF writer picks its own compression unless the page chose one.
  bool TiffAutoCompression = true;
  uint8_t TiffCompression = 0;  // TTiffCompression when not automatic
  int TiffJpegQuality = 90;
  bool LayeredCompressed = true;
};

class TSaveOptionsStep {
 public:
  virtual ~TSaveOptionsStep() = default;
  // Page: 0 JPEG, 1 PNG, 2 GIF, 3 Targa, 4 TIFF, 5 layered image. Values
  // come in with the current choices; false cancels the save.
  virtual bool Ask(int Page, TSaveOptionsValues& Values) = 0;
};
