// The base of the foreign-format readers: a bitmap that fills itself from a
// file of its format, the image description each reader takes from its
// header, the progress notifications of a load, and the small helpers the
// readers share. Every reader treats its input as hostile: sizes, counts
// and offsets are checked before use and refusals raise EInvalidGraphic
// with the format's own text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/foreign/GraphicColor.h"
#include "formats/registry.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"
#include "platform/core/Types.h"
#include "platform/graphics/Bitmap.h"

using TImageFlags = uint8_t;
constexpr TImageFlags ifBigEndian = 1 << 1;
constexpr TImageFlags ifMinIsWhite = 1 << 2;
constexpr TImageFlags ifGammaApplied = 1 << 4;

// Packing codes.
enum TImagePacking : uint8_t {
  ctUnknown = 0,
  ctNone = 1,
  ctRLE = 2,
  ctPackedBits = 3,
  ctLZ77 = 9,
  ctJPEG = 10,
  ctPlainZip = 22,  // Photo-CD Huffman
};

struct TImageProperties {
  uint32_t FileVersion = 0;
  TImageFlags Flags = 0;
  int32_t ImageWidth = 0;
  int32_t ImageHeight = 0;
  TSampleScheme Scheme = scNone;
  uint8_t SampleBits = 0;
  uint8_t SampleCount = 0;
  uint8_t PixelBits = 0;
  uint8_t Packing = ctUnknown;
  float Gamma = 1.0f;
  float DpiX = 0;
  float DpiY = 0;
  bool IsOverview = false;
  uint8_t Orientation = 0;
  uint16_t StoredImages = 0;
  bool RowsBottomUp = false;
  uint8_t ChannelCount = 0;
  // Lists no reader here fills; they travel with the record.
  std::vector<uint32_t> CardinalList;
  std::vector<uint8_t> ByteList1;
  std::vector<uint8_t> ByteList2;
};

enum class TProgressStage { psStarting, psRunning, psEnding };

// Resource texts of the readers; %s is the format's name.
extern const char* const gesInvalidImage;   // "Cannot load image. Invalid or unexpected %s image format."
extern const char* const gesInvalidColorFormat;
extern const char* const gesStreamReadError;
extern const char* const gesPreparing;
extern const char* const gesLoadingData;
extern const char* const gesUpsampling;
extern const char* const gesTransfering;

// Raises EInvalidGraphic with Message, its %s replaced by Arg.
[[noreturn]] void RaiseGraphicError(const char* Message, const std::string& Arg);

void SwapWords(void* Values, int64_t Count);
void SwapLongs(void* Values, int64_t Count);
uint32_t SwapLong(uint32_t Value);
uint16_t SwapWord(uint16_t Value);

// Interpolates a chroma plane stored at half size (HalfWidth x HalfHeight
// samples at the top left of Plane, rows Stride apart) to full size in
// place. Raises EInvalidArgument when the plane cannot hold the full size.
void UpsampleHalfPlane(int HalfWidth, int HalfHeight, int Stride, std::span<uint8_t> Plane);

// A reader is both the bitmap it fills and a graphic of the registry; its
// own load, save and file operations stand for those of both bases.
class TGraphicExGraphic : public TBitmap, public TGraphic {
 public:
  TGraphicExGraphic() = default;
  ~TGraphicExGraphic() override = default;
  TGraphicExGraphic(const TGraphicExGraphic&) = delete;
  TGraphicExGraphic& operator=(const TGraphicExGraphic&) = delete;

  // Copies the pixels; a reader's Info comes along too.
  void Assign(const TBitmap& Source) { TBitmap::Assign(Source); }
  void Assign(const TGraphicExGraphic& Source);

  // The probe of the base answers false; each reader has its own, which
  // leaves the stream where it found it.
  static bool CanReadStream(TStream& Stream);
  // Opens the file and asks the probe of the class T.
  template <class T>
  static bool CanReadFile(const std::filesystem::path& FileName) {
    try {
      TFileStream s(FileName, fmOpenRead);
      return T::CanReadStream(s);
    } catch (const Exception&) {
      return false;
    }
  }

  // Empties Info (Gamma 1.0) and answers false; a reader reads its header
  // from the stream's position and answers whether it takes it.
  virtual bool ReadProperties(TStream& Stream, int ImageIndex);

  // Reads an image of the reader's format from the stream's position.
  void LoadFromStream(TStream& Stream) override = 0;
  void LoadFromFile(const std::filesystem::path& FileName) override;
  // The readers only read: these raise EInvalidGraphicOperation (the Targa
  // writer has its own).
  void SaveToStream(TStream& Stream) const override { TGraphic::SaveToStream(Stream); }
  void SaveToFile(const std::filesystem::path& FileName) const override { TGraphic::SaveToFile(FileName); }
  void AssignToBitmap(TBitmap& Dest) const override { Dest.Assign(*this); }
  // Reads an image held in memory (thumbnails embedded in other files).
  void LoadFromMemory(const void* Data, int64_t Size);

  TColorManager Converter;
  TImageProperties Info;
  int64_t StartPosition = 0;
  TStream* Source = nullptr;  // valid during a load only
  mutable TRect ProgressBand{};  // moves while a save reports its rows too

  // Stage, percent, redraw requested, band, stage text.
  std::function<void(const TGraphicExGraphic&, TProgressStage, int, bool, const TRect&, const std::string&)> OnProgress;

 protected:
  void Progress(TProgressStage Stage, int Percent, bool Redraw, const TRect& Band, const std::string& Message) const;
  // Per row: percent with rounding, then the band moves down a row.
  void RowProgress(int Row, int Height) const;
  // Releases the pixels.
  void ReleaseImage();
  // Gives the bitmap its format and a zeroed picture of Width x Height (and
  // the format's default palette) after checking the size: sides of 0 or less, or a picture over the bitmap's
  // caps, raise the format's invalid-image error. An empty format (one no
  // bitmap holds) raises "Invalid pixel format".
  void SetupBitmap(std::optional<TPixelFormat> Format, int64_t Width, int64_t Height, const std::string& FormatName);
};
