// The layered image file (.zri): the settings of the format, the colour,
// mask and preview blocks, the small flattened preview, and the reader of a
// file's header and one of its images for previews and single-image
// readers. The document, layer-list and layer records are methods of their
// classes (LayeredDocument.h, layers.h), built in LayeredFile.cpp.
//
// All integers are little-endian. Every reader takes its input as hostile:
// sizes, counts and lengths are checked before anything is allocated, and a
// damaged file raises EReadError with the text LayeredReadErrorText
// ("Fichier de données invalide !").
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "formats/ZRImage.h"
#include "formats/registry.h"
#include "platform/graphics/Bitmap.h"

class TStream;

// The header (formats/ZRImage.h) carries this version byte.
inline constexpr uint8_t LayeredFileVersion = 3;  // written; 1 to 3 are read

// Program-wide settings of the format.
// The compression of every block written: 0 raw, 1 zlib (default 1).
extern uint8_t LayeredFileCompression;
// Bitmap layers above the background are stored cut to their content
// (default true).
extern bool CropLayersOnSave;
// The box the stored preview is fitted into (default 150).
extern int LayeredPreviewSize;
// Documents are opened with their zlib blocks inflated ahead on the
// thread pool (default true); false reads every block in sequence.
extern bool LayeredFileParallelInflate;
// Back to the defaults (tests).
void ResetLayeredFileSettings();

// Colour block: the compression byte, the colour pixel data (raw: W, H,
// rows top-down of W x 3 bytes; zlib: W, H, a length, one zlib stream of
// the rows bottom-up padded to 4 bytes), the Transparent byte and the
// transparent colour. The bitmap is read as 24 bits.
void WriteImageBlock(const TBitmap& Bitmap, TStream& Stream);
void ReadImageBlock(TBitmap& Bitmap, TStream& Stream);
// Mask block: one byte per pixel (the first byte of each mask pixel), rows
// top-down, raw or as one zlib stream; read back into all three bytes.
void WriteMaskBlock(const TBitmap& Bitmap, TStream& Stream);
void ReadMaskBlock(TBitmap& Bitmap, TStream& Stream);
// Preview block: its length (these 4 bytes included), "Thumbnail", the
// compression as an int32 and the colour pixel data, with no trailer.
void WritePreviewBlock(const TBitmap& Bitmap, TStream& Stream);
void ReadPreviewBlock(TBitmap& Bitmap, TStream& Stream);

// The picture fitted into Size x Size (smaller pictures are enlarged) and
// resampled bicubically; nullptr when it cannot be made (an empty picture,
// a failed resampling).
std::unique_ptr<TBitmap> MakePreviewBitmap(TBitmap& Picture, int Size);

// Reads the header of a layered file and either its small preview or one
// full-size image into Bitmap: the flattened "Preview" record of a version
// 2 or 3 file of several layers, else the background.
class TMyImageLayeredReg : public TGraphic {
 public:
  bool PreviewOnly = false;  // only the small preview
  // False: the header only (the document reads the layers itself).
  bool ReadImage = true;
  TZRProperties Header;
  TBitmap Bitmap;

  void ReadHeader(TStream& Stream);
  void LoadPreview(const std::filesystem::path& FileName);
  void LoadFromFile(const std::filesystem::path& FileName) override;
  void LoadFromStream(TStream& Stream) override;
  void AssignToBitmap(TBitmap& Dest) const override;
};
