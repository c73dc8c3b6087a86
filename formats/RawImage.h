// The camera RAW image class: a full decode, or in thumbnail mode the
// camera's embedded thumbnail with the full decode as fallback, and the
// table of RAW extensions (one class per camera family) that decides which
// files are RAW.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formats/RawInt.h"
#include "formats/registry.h"
#include "platform/graphics/Bitmap.h"

class TRawImage : public TBitmap, public TGraphic {
 public:
  TRawImage() = default;

  // The class's name, for the families below.
  virtual const char* ClassName() const { return "TRawImage"; }

  // Set by the dispatcher for previews.
  bool ThumbnailMode = false;
  // Cleared at every load.
  TRawInfos Infos;

  // In thumbnail mode the embedded thumbnail, else (or when that fails) the
  // full decode. Errors as DecodeRawImage.
  void LoadFromFile(const std::filesystem::path& FileName) override;
  // LibRaw reads RAW files by name only: raises EInvalidGraphicOperation.
  void LoadFromStream(TStream& Stream) override;
  void AssignToBitmap(TBitmap& Dest) const override { Dest.Assign(*this); }
};

// One class per RAW family; they add nothing.
#define BRW_RAW_FAMILY(name)                                             \
  class name : public TRawImage {                                        \
   public:                                                                \
    const char* ClassName() const override { return #name; }             \
  };
BRW_RAW_FAMILY(TRawImageRaw)
BRW_RAW_FAMILY(TRawImageKodak)
BRW_RAW_FAMILY(TRawImageCanon)
BRW_RAW_FAMILY(TRawImageMinolta)
BRW_RAW_FAMILY(TRawImageNikon)
BRW_RAW_FAMILY(TRawImageOlympus)
BRW_RAW_FAMILY(TRawImagePentax)
BRW_RAW_FAMILY(TRawImageFuji)
BRW_RAW_FAMILY(TRawImageSony)
BRW_RAW_FAMILY(TRawImageSigma)
BRW_RAW_FAMILY(TRawImageCasio)
BRW_RAW_FAMILY(TRawImageAdobe)
#undef BRW_RAW_FAMILY

// A family's class: makes a new image of it.
using TRawImageClass = std::unique_ptr<TRawImage> (*)();

struct TRawFilters {
  std::string Extensions;   // ";"-separated, without dots (at most 40 characters)
  std::string Description;  // at most 100 characters
  TRawImageClass GraphicClass;
};

// The twelve families in table order: raw, Kodak, Canon, Minolta, Nikon,
// Olympus, Pentax, Fuji, Sony, Sigma, Casio, DNG.
const std::vector<TRawFilters>& RawFormats();

// The row whose extension list contains the file's lower-cased extension
// (without its dot) as a substring, searched from the last row; -1 for none
// or an empty extension.
int RawFormatIndex(const std::filesystem::path& FileName);
bool IsRawFileName(const std::filesystem::path& FileName);

// Whether the camera white balance is chosen ([Params] RawCameraWB = "1");
// installed by the main window over its settings file, off while none is.
extern std::function<bool()> RawCameraWBSetting;
