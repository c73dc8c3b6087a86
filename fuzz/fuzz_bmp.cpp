// Feeds arbitrary bytes to the BMP reader: it may refuse them with one of
// our exceptions, never crash, read out of bounds or leak.
#include <cstddef>
#include <cstdint>

#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TBufferStream stream(data, static_cast<int64_t>(size));
  TBitmap bitmap;
  try {
    bitmap.LoadFromStream(stream);
  } catch (const Exception&) {
    return 0;
  }
  // Touch what was read so that a wrong size or stride shows.
  if (!bitmap.Empty()) {
    volatile TColor sink = bitmap.GetPixelColor(bitmap.Width() - 1, bitmap.Height() - 1);
    (void)sink;
    volatile uint8_t last = bitmap.Bits()[bitmap.ImageSize() - 1];
    (void)last;
  }
  return 0;
}
