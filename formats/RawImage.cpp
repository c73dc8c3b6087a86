/*
 * Decides by extension whether a file is camera RAW, and loads such files through the decode
 * functions of RawInt. The registered reader accepts a name found in the extension table, creates
 * a plain TRawImage rather than a family class, loads it, then moves its pixels into the
 * document's bitmap. LoadRaw must set ThumbnailMode before loading, because LoadFromFile chooses
 * its decode by it.
 */
#include "formats/RawImage.h"

#include <algorithm>
#include <cctype>

#include "formats/BmpOE2.h"

std::function<bool()> RawCameraWBSetting;

namespace {

template <class T>
std::unique_ptr<TRawImage> Make() {
  return std::make_unique<T>();
}

}  // namespace

const std::vector<TRawFilters>& RawFormats() {
  static const std::vector<TRawFilters> table = {
      {"raw", "RAW", &Make<TRawImageRaw>},
      {"kdc;dcr;dc2", "Kodak raw", &Make<TRawImageKodak>},
      {"crw;cr2", "Canon raw", &Make<TRawImageCanon>},
      {"mrw", "Minolta raw", &Make<TRawImageMinolta>},
      {"nef", "Nikon raw", &Make<TRawImageNikon>},
      {"orf", "Olympus raw", &Make<TRawImageOlympus>},
      {"pef", "Pentax raw", &Make<TRawImagePentax>},
      {"raf", "Fuji raw", &Make<TRawImageFuji>},
      {"srf", "Sony raw", &Make<TRawImageSony>},
      {"x3f", "Sigma raw", &Make<TRawImageSigma>},
      {"cam", "Casio raw", &Make<TRawImageCasio>},
      {"dng", "DNG", &Make<TRawImageAdobe>},
  };
  return table;
}

int RawFormatIndex(const std::filesystem::path& FileName) {
  std::string ext = FileName.extension().string();
  if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
  if (ext.empty()) return -1;
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  const auto& table = RawFormats();
  // Substring match, so row order matters: "cr" occurs in both "kdc;dcr;dc2" (row 1) and "crw;cr2"
  // (row 2), and the search from the end returns 2.
  for (int i = int(table.size()) - 1; i >= 0; --i)
    if (table[size_t(i)].Extensions.find(ext) != std::string::npos) return i;
  return -1;
}

bool IsRawFileName(const std::filesystem::path& FileName) { return RawFormatIndex(FileName) >= 0; }

void TRawImage::LoadFromFile(const std::filesystem::path& FileName) {
  Infos = TRawInfos{};
  if (ThumbnailMode) {
    // DecodeRawThumbnail replaces the bitmap only as its last step, so a failure leaves no partial
    // picture, and the full decode fills Infos afresh.
    try {
      DecodeRawThumbnail(FileName, *this, Infos);
      return;
    } catch (const std::exception&) {
      // No usable thumbnail: the full decode below.
    }
  }
  TRawDecodeOptions options;
  // The setting is asked at each load; testing it first matters because calling an empty
  // std::function throws.
  options.CameraWhiteBalance = RawCameraWBSetting && RawCameraWBSetting();
  DecodeRawImage(FileName, *this, options, Infos);
}

void TRawImage::LoadFromStream(TStream&) {
  throw EInvalidGraphicOperation("Camera RAW files are read from their file only");
}

// ---------------------------------------------------------------- registration

namespace {

bool AcceptsRaw(const std::string& FileName) { return IsRawFileName(FileName); }

// Previews take the camera's thumbnail; the loaded size is the full
// picture's, also when only the thumbnail was decoded.
void LoadRaw(TGraphic& Graphic, const std::filesystem::path& FileName) {
  auto& raw = static_cast<TRawImage&>(Graphic);
  raw.ThumbnailMode = PreviewMode;
  raw.LoadFromFile(FileName);
  OptionsOE.LoadedWidth = raw.Infos.Width;
  OptionsOE.LoadedHeight = raw.Infos.Height;
}

void RawToBitmap(TGraphic& Graphic, TBitmap& Bitmap) {
  auto& raw = static_cast<TRawImage&>(Graphic);
  // The casts select the bitmap part alone; afterwards the RAW object no longer holds the picture,
  // though its Infos remain.
  static_cast<TBitmap&>(Bitmap) = std::move(static_cast<TBitmap&>(raw));
  Bitmap.Changed();
}

// RAW files are not in the registry: the dispatcher knows them by the table
// above, and tries every extension nobody reads as RAW.
const TReaderRegistration RawReader(TReaderSlot::Raw,
                                    {AcceptsRaw, &CreateGraphicOf<TRawImage>, LoadRaw, RawToBitmap});

}  // namespace
