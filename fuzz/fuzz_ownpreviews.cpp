// Feeds arbitrary bytes to the pictures of the program's own files: the
// layered file's header, the path file (in preview mode and, when the
// drawing stays small, at its own size) and the selection file's picture in
// preview mode. Each may refuse the bytes, never crash, read out of bounds
// or allocate beyond what the input can describe.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "document/selection/selection.h"
#include "formats/ZRImage.h"
#include "formats/ZrsImage.h"
#include "formats/ZrvImage.h"
#include "platform/core/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ShowFileErrors = false;  // no message box without an application
  try {
    TBufferStream stream(data, static_cast<int64_t>(size));
    TZRImage header;
    header.ReadHeader(stream);
  } catch (const std::exception&) {
  }
  try {
    TBufferStream stream(data, static_cast<int64_t>(size));
    TZrvImage path;
    path.ThumbnailMode = true;
    path.LoadFromStream(stream);
  } catch (const std::exception&) {
  }
  try {
    TBufferStream stream(data, static_cast<int64_t>(size));
    TZrvImage path;
    path.ReadPath(stream);
    const TZrvImage::TBounds b = path.PathBounds();
    // Compared without a product that could overflow.
    if (b.Width() > 0 && b.Height() > 0 && b.Height() < (int64_t(1) << 16) / b.Width()) {
      stream.SetPosition(0);
      path.LoadFromStream(stream);
    }
  } catch (const std::exception&) {
  }
  try {
    TBufferStream stream(data, static_cast<int64_t>(size));
    TZrsImage selection;
    selection.ThumbnailMode = true;
    selection.LoadFromStream(stream);
  } catch (const std::exception&) {
  }
  return 0;
}
