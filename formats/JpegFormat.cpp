// The JPEG format's registration: its extensions in the registry, and its
// reader and writer in the dispatcher.
#include "formats/BmpOE2.h"
#include "formats/ExifUtils.h"
#include "formats/JpegUtils.h"
#include "pixel/Progress.h"
#include "platform/core/Stream.h"

namespace {
// SOI followed by the start of any marker.
bool IsJpegContent(const uint8_t* Head, size_t Size) {
  return Size >= 3 && Head[0] == 0xFF && Head[1] == 0xD8 && Head[2] == 0xFF;
}
}  // namespace

const TGraphicClassInfo TJPEGImageClass{"TJPEGImage", &CreateGraphicOf<TJpegImage2>, IsJpegContent};

namespace {

bool AcceptsJpeg(const std::string& FileName) { return IsJpegFileName(FileName); }

// Previews decode a reduced image; the loaded size is the file's own.
void LoadJpeg(TGraphic& Graphic, const std::filesystem::path& FileName) {
  auto& jpeg = static_cast<TJpegImage2&>(Graphic);
  jpeg.ThumbnailMode = PreviewMode;
  HookJpegProgress(jpeg);
  jpeg.LoadFromFile(FileName);
  // libjpeg recovers from cut or corrupt data (a cut file's rest is grey):
  // the picture opens, and the user is told.
  if (!jpeg.LastWarning().empty()) ReportIncompleteFile();
  OptionsOE.LoadedWidth = jpeg.FileWidth;
  OptionsOE.LoadedHeight = jpeg.FileHeight;
}

// The decoded pixels move into the document's bitmap (always 24 bits).
void JpegToBitmap(TGraphic& Graphic, TBitmap& Bitmap) {
  auto& jpeg = static_cast<TJpegImage2&>(Graphic);
  Bitmap = std::move(jpeg.Bitmap());
  Bitmap.Changed();
}

std::unique_ptr<TPersistent> CreateJpegWriter(TBitmap&) { return std::make_unique<TJpegImage2>(); }

// Quality, progressive and greyscale are on the object already (the file
// hook sets them at stage 2); the metadata options come from OptionsOE.
void WriteJpeg(TPersistent& Graphic, TBitmap& Image, TSaveTarget& Target) {
  auto& jpeg = dynamic_cast<TJpegImage2&>(Graphic);
  jpeg.Assign(Image);
  jpeg.KeepExif = OptionsOE.KeepExif;
  jpeg.NewExif = OptionsOE.NewExif;
  jpeg.Comment = OptionsOE.Comment;
  jpeg.SourceFile = OptionsOE.SourceFile;
  jpeg.Dpi = OptionsOE.Dpi;
  ExifFileDate = OptionsOE.KeepDate ? SourceFileAge : -1;
  HookJpegProgress(jpeg);
  const std::vector<uint8_t> bytes = jpeg.EncodeWithMetadata();
  Target.Stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

const TFormatRegistration JpegFormat(&TJPEGImageClass, {{"jfif", 8, 11, ftRaster},
                                                        {"jpg", {}, 8, ftRaster},
                                                        {"jpe", {}, 10, ftRaster},
                                                        {"jpeg", {}, 9, ftRaster}});
const TReaderRegistration JpegReader(TReaderSlot::Jpeg,
                                     {AcceptsJpeg, &CreateGraphicOf<TJpegImage2>, LoadJpeg, JpegToBitmap, IsJpegContent});
const TWriterRegistration JpegWriter(TWriterSlot::Jpeg, {AcceptsJpeg, CreateJpegWriter, WriteJpeg});

}  // namespace
