// Decoding for the picture open dialog's preview, off the UI thread: the
// dialog asks for a file, one loader thread decodes it through the
// dispatcher's preview road (reduced decoding where the format can),
// renders it into the preview box and hands the result back. Only the
// newest request is kept; a request made while a file decodes waits for it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/core/Types.h"
#include "platform/graphics/Bitmap.h"

struct TPreviewResult {
  uint64_t Generation = 0;
  std::string FileName;
  bool Loaded = false;
  TBitmap Bitmap;            // the preview rendered into the box (24-bit); empty when not loaded
  int LoadedWidth = 0;       // the file's own size
  int LoadedHeight = 0;
  bool MultiFrame = false;   // a GIF of several frames
  uint8_t FileDepth = 6;     // 1 = 1 bit, 2 = 4 bits, 3 = 8 bits, 6 = 24 bits, 7 = 32 bits
  int Transparency = 0;      // 0 none, 1 key colour, 2 alpha
  std::string CameraText;    // for JPEG, TIFF and RAW files
};

// The whole road for one file, on the calling thread: decode, depth,
// transparency flattened on white, DrawThumbnail into Box (white, margin 2,
// shadow 4 on ShadowBack), camera text. Never raises; a file that fails
// gives Loaded false. A folder, a missing file and anything that is not a
// regular file (a pipe would block the read) are not decoded. Runs on any
// thread, several at once, beside opens on the interface thread: what it
// reads and reports is this call's or this thread's own.
TPreviewResult LoadPreview(const std::string& FileName, TSize Box, TColor ShadowBack);

class TPreviewLoader {
 public:
  // Done runs on the loader's thread with each finished result.
  using TDone = std::function<void(TPreviewResult)>;
  explicit TPreviewLoader(TDone Done);
  // Waits for the decode under way; pending requests are dropped.
  ~TPreviewLoader();
  TPreviewLoader(const TPreviewLoader&) = delete;
  TPreviewLoader& operator=(const TPreviewLoader&) = delete;

  void Request(uint64_t Generation, const std::string& FileName, TSize Box, TColor ShadowBack);
  // Drops the request not yet started.
  void Cancel();
  // Returns once no decode is under way and none is pending.
  void WaitIdle();

 private:
  struct TRequest {
    uint64_t Generation;
    std::string FileName;
    TSize Box;
    TColor ShadowBack;
  };
  void Run();

  TDone done_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::optional<TRequest> pending_;
  bool busy_ = false;
  bool stop_ = false;
  std::thread thread_;
};
