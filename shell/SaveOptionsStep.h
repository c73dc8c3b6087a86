// The save-options step of a save: the options of the format about to be
// written (JPEG quality, PNG interlace, GIF palette, ...). The program's
// stand-in takes every default without a dialog; the save-options dialog
// plugs in behind the same interface (TMainForm::SaveOptionsSource).
#pragma once

struct TSaveOptionsValues {
  int JpegQuality = 90;
  bool JpegProgressive = false;
  bool JpegGrayscale = false;
  bool KeepExif = true;  // "Conserver les informations EXIF/IPTC" (when shown)
  bool PngInterlaced = false;
  bool GifInterlace = false;
  bool GifPalette = true;
  bool TargaRle = true;
  bool LayeredCompressed = true;
};

class TSaveOptionsStep {
 public:
  virtual ~TSaveOptionsStep() = default;
  // Page: 0 JPEG, 1 PNG, 2 GIF, 3 Targa, 4 TIFF, 5 layered image. Values
  // come in with the current choices; false cancels the save.
  virtual bool Ask(int Page, TSaveOptionsValues& Values) = 0;
};
