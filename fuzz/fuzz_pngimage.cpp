// libFuzzer target of the PNG image class and of the resolution and comment
// readers, which read files by name: any bytes give a picture, 0 / '' or one
// of our exceptions.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "formats/PngUtils.h"
#include "platform/core/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Large declared pictures only make runs slow; keep to small ones.
  if (size >= 24) {
    const uint64_t w = (uint64_t(data[16]) << 24) | (data[17] << 16) | (data[18] << 8) | data[19];
    const uint64_t h = (uint64_t(data[20]) << 24) | (data[21] << 16) | (data[22] << 8) | data[23];
    if (w * h > (uint64_t(1) << 16)) return 0;
  }
  static const std::string file = "/tmp/fuzz_pngimage_" + std::to_string(::getpid()) + ".png";
  if (FILE* f = std::fopen(file.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  try {
    (void)ReadPngDpi(file);
  } catch (const Exception&) {
  }
  try {
    std::string comment;
    ReadPngComment(file, comment);
  } catch (const Exception&) {
  }
  TBufferStream stream(data, int64_t(size));
  TPngImage png;
  try {
    png.LoadFromStream(stream);
    TBitmap copy;
    png.AssignToBitmap(copy);
  } catch (const Exception&) {
  }
  return 0;
}
