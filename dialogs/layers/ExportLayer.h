// TExportLayerForm, Layer > "Exporter le calque...": the current layer alone
// written with its transparency as PNG, TIFF, BMP or GIF. The document is not
// changed.
#pragma once

#include <string>

#include "controls/DlgMain.h"

class QPushButton;
class TBitmap;

// The formats of RGFormat, in its order.
constexpr int elfPng = 0, elfTiff = 1, elfBmp = 2, elfGif = 3;

// "png", "tif", "bmp" or "gif": the first three letters of the format's
// name in lower case.
std::string ExportLayerExtension(int Format);

// The file name proposed for a layer shown as LayerName: a base name, its
// "/", NUL and control characters made "_" and leading dots removed
// (names come from foreign files), its extension replaced by "." + Ext (a
// name without a dot gets it added). "_" stands for a name left empty.
std::string ExportLayerFileName(const std::string& LayerName, const std::string& Ext);

// The layer's colour plane (24-bit) and grey mask (255 - alpha; null or
// empty: opaque) written to FileName in Format through a temporary file
// renamed over it, so a failed write leaves an existing file whole. PNG
// without row filters, RGBA with alpha; TIFF and BMP 32-bit with alpha;
// GIF of 256 colours whose mask values 129..255 are the transparent entry.
// Raises on failure.
void ExportLayerToFile(int Format, const TBitmap& Color, const TBitmap* Mask, const std::string& FileName);

class TExportLayerForm : public TMainDialogForm {
  Q_OBJECT
 public:
  explicit TExportLayerForm(QWidget* Owner = nullptr);

  TRadioGroup* RGFormat = nullptr;  // " Format d'export ": PNG, TIFF, BMP, GIF
  QPushButton* BOk = nullptr;       // "Exporter"
  QPushButton* BAnnuler = nullptr;
  std::string FileName;             // the file being written
  std::string Folder;               // where the save dialog starts (the main window's save folder)

  void BOkClick();
  // The chosen format's writer between the busy cursor's start and end; an
  // error box names the file when it fails. False then.
  bool ExportToFile();
};
