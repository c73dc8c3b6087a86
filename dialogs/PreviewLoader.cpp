#include "dialogs/PreviewLoader.h"

#include <filesystem>

#include "formats/BitmapConversions.h"
#include "formats/BmpOE2.h"
#include "formats/ExifUtils.h"
#include "formats/FileRoutines.h"
#include "formats/PngUtils.h"
#include "formats/TiffUtils.h"
#include "pixel/Progress.h"
#include "pixel/Thumbnails.h"
#include "platform/core/Random.h"

namespace {

constexpr uint32_t kPreviewSeed = 1;  // replaced by the clock's at the shadow

uint8_t PixelFormatDepth(TPixelFormat Format) {
  switch (Format) {
    case TPixelFormat::pf1bit: return 1;
    case TPixelFormat::pf4bit: return 2;
    case TPixelFormat::pf8bit: return 3;
    case TPixelFormat::pf15bit: return 4;
    case TPixelFormat::pf16bit: return 5;
    case TPixelFormat::pf32bit: return 7;
    default: return 6;
  }
}

}  // namespace

TPreviewResult LoadPreview(const std::string& FileName, TSize Box, TColor ShadowBack) {
  TPreviewResult r;
  r.FileName = FileName;
  // The readers report their progress (JPEG, GIF, a RAW decoded in full):
  // a preview shows none, and on a worker it must not touch the program's
  // progress state, which belongs to the interface thread.
  TFilterProgressState quiet;
  quiet.Disabled = true;
  TFilterProgressThreadScope progress(quiet, nullptr);
  // The shadow's grain reseeds the random generator from the clock and draws
  // from it: a generator of this call's own, so a preview on a worker
  // neither races the program's generator nor moves its sequence under the
  // interface thread (a noise filter's numbers, say).
  TRandomThreadScope random(kPreviewSeed);
  try {
    std::error_code ec;
    if (FileName.empty() || !std::filesystem::is_regular_file(FileName, ec)) return r;
    TBitmap picture;
    std::string name = FileName;
    if (OpenImagePreview(name, picture) <= 0 || picture.Empty()) return r;
    // The size read, the GIF's frames and the depths are this thread's own.
    r.LoadedWidth = OptionsOE.LoadedWidth;
    r.LoadedHeight = OptionsOE.LoadedHeight;
    r.MultiFrame = OptionsOE.MultiFrame && IsGifFileName(FileName);
    // The preview shows the picture as opening it will. ExifRotation is a
    // setting: written on the interface thread when the options are
    // applied, only read here.
    if (OptionsOE.ExifRotation && CanHoldMetadata(FileName))
      ApplyExifOrientation(ReadExifOrientation(FileName), picture);
    if (IsTiffFileName(FileName))
      r.FileDepth = LastTiffColorClass;
    else if (IsPngFileName(FileName))
      r.FileDepth = LastPngPixelFormat;
    else
      r.FileDepth = PixelFormatDepth(picture.PixelFormat());

    if (picture.Transparent() || picture.PixelFormat() == TPixelFormat::pf32bit)
      r.Transparency = FlattenTransparencyOnColor(picture, clWhite);
    else if (picture.PixelFormat() != TPixelFormat::pf24bit)
      picture.SetPixelFormat(TPixelFormat::pf24bit);
    if (Box.cx > 0 && Box.cy > 0) {
      r.Bitmap.SetPixelFormat(TPixelFormat::pf24bit);
      r.Bitmap.SetSize(Box.cx, Box.cy);
      TRect placed;
      DrawThumbnail(picture, r.Bitmap, clWhite, 2, 4, ShadowBack, placed);
    }
    if (CanHoldMetadata(FileName)) CameraInfoText(FileName, r.CameraText);
    r.Loaded = true;
  } catch (...) {
    // A file the preview cannot show leaves it empty; nothing reaches the dialog.
    TPreviewResult empty;
    empty.FileName = FileName;
    return empty;
  }
  return r;
}

TPreviewLoader::TPreviewLoader(TDone Done) : done_(std::move(Done)), thread_([this] { Run(); }) {}

TPreviewLoader::~TPreviewLoader() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    pending_.reset();
  }
  wake_.notify_all();
  thread_.join();
}

void TPreviewLoader::Request(uint64_t Generation, const std::string& FileName, TSize Box,
                             TColor ShadowBack) {
  {
    std::lock_guard lock(mutex_);
    pending_ = TRequest{Generation, FileName, Box, ShadowBack};
  }
  wake_.notify_all();
}

void TPreviewLoader::Cancel() {
  std::lock_guard lock(mutex_);
  pending_.reset();
  idle_.notify_all();
}

void TPreviewLoader::WaitIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return !busy_ && !pending_; });
}

void TPreviewLoader::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || pending_.has_value(); });
    if (stop_) return;
    TRequest request = std::move(*pending_);
    pending_.reset();
    busy_ = true;
    lock.unlock();
    try {
      TPreviewResult result = LoadPreview(request.FileName, request.Box, request.ShadowBack);
      result.Generation = request.Generation;
      if (done_) done_(std::move(result));
    } catch (...) {
      // Nothing may leave the loader's thread: a preview that cannot be
      // handed over is not shown, as a file that fails to decode.
    }
    lock.lock();
    busy_ = false;
    idle_.notify_all();
  }
}
