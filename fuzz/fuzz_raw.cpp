// libFuzzer target of the camera RAW road: any bytes, as a file LibRaw
// reads by name, either decode (in full and as a thumbnail) or raise one of
// our exceptions. LibRaw itself is not instrumented; this checks what we do
// with what it answers.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "formats/RawInt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    char name[] = "/tmp/fuzz_raw_XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    return std::string(name);
  }();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  TBitmap image;
  TRawInfos infos;
  try {
    DecodeRawThumbnail(path, image, infos);
  } catch (const Exception&) {
  }
  try {
    DecodeRawImage(path, image, TRawDecodeOptions{}, infos);
  } catch (const Exception&) {
  }
  (void)RawInfosText(path);
  return 0;
}
