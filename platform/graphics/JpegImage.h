// TJPEGImage: the program's JPEG image object over libjpeg (the IJG 6b
// interface of libjpeg-turbo). It decodes a JPEG file into a 24-bit bitmap
// (baseline, progressive, greyscale and CMYK/YCCK input; scaled by 1/2, 1/4
// or 1/8 on request) and encodes a bitmap with a quality, progressive scans
// or as greyscale. libjpeg errors become EJPEG exceptions: libjpeg never
// exits the program and never unwinds through a C++ frame.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Exceptions.h"
#include "platform/graphics/Bitmap.h"

class TStream;

// A libjpeg error ("JPEG error #n: text").
class EJPEG : public EInvalidGraphic {
  using EInvalidGraphic::EInvalidGraphic;
};

// Decoding scale: full size, 1/2, 1/4, 1/8.
enum class TJPEGScale : uint8_t { jsFullSize = 0, jsHalf = 1, jsQuarter = 2, jsEighth = 3 };

// Stages of the progress event.
enum class TJPEGProgressStage : uint8_t { psStarting, psRunning, psEnding };
// Stage and percent done (0..100).
using TJPEGProgressEvent = std::function<void(TJPEGProgressStage Stage, int PercentDone)>;

class TJPEGImage {
 public:
  // Largest number of scans read from one file: a crafted progressive file
  // can otherwise hold millions of tiny scans.
  static constexpr int MaxScans = 1000;

  TJPEGImage() = default;
  virtual ~TJPEGImage() = default;
  TJPEGImage(const TJPEGImage&) = default;
  TJPEGImage& operator=(const TJPEGImage&) = default;

  // ---- options
  TJPEGScale Scale = TJPEGScale::jsFullSize;  // decoding
  bool Grayscale = false;          // decode to grey, or encode one component
  int CompressionQuality = 90;     // 1..100 (clamped)
  bool ProgressiveEncoding = false;
  TJPEGProgressEvent OnProgress;

  // ---- decoding: EJPEG on a bad file, EOutOfResources over the size cap.
  virtual void LoadFromFile(const std::filesystem::path& path);
  void LoadFromStream(TStream& stream);  // reads from the position to the end
  void LoadFromMemory(const uint8_t* data, size_t size);

  // ---- encoding
  // The image to encode (any pixel format; converted to 24 bits).
  void Assign(const TBitmap& bitmap);
  // The JPEG data of the held bitmap: SOI, libjpeg's JFIF header (units 0,
  // density 1:1), tables and scans.
  std::vector<uint8_t> Encode() const;
  void SaveToStream(TStream& stream) const;
  // Safe save through a temporary file.
  void SaveToFile(const std::filesystem::path& path) const;

  // ---- the image
  const TBitmap& Bitmap() const { return bitmap_; }
  TBitmap& Bitmap() { return bitmap_; }
  int Width() const { return bitmap_.Width(); }
  int Height() const { return bitmap_.Height(); }
  bool Empty() const { return bitmap_.Empty(); }
  // Of the last decode: the file's own size (before scaling) and colour
  // components (1 grey, 3 YCbCr/RGB, 4 CMYK/YCCK).
  int SourceWidth() const { return sourceWidth_; }
  int SourceHeight() const { return sourceHeight_; }
  int SourceComponents() const { return sourceComponents_; }
  bool SourceProgressive() const { return sourceProgressive_; }
  // The last libjpeg warning of the last decode (corrupt data that libjpeg
  // worked around), empty when none.
  const std::string& LastWarning() const { return lastWarning_; }

 private:
  TBitmap bitmap_;
  int sourceWidth_ = 0;
  int sourceHeight_ = 0;
  int sourceComponents_ = 0;
  bool sourceProgressive_ = false;
  std::string lastWarning_;
};

// The denominator of a scale (1, 2, 4, 8).
int JpegScaleDenominator(TJPEGScale scale);
