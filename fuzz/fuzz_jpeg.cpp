// libFuzzer target of the JPEG open road: any bytes either decode (at full
// size and scaled) or raise one of our exceptions; libjpeg never exits.
#include <cstddef>
#include <cstdint>

#include "formats/JpegUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Large declared frames only make runs slow (the size cap has its own
  // tests); keep the fuzzer on small ones.
  for (size_t i = 0; i + 9 <= size; ++i) {
    if (data[i] != 0xFF || (data[i + 1] & 0xF0) != 0xC0) continue;
    const uint8_t m = data[i + 1] & 0x0F;
    if (m == 4 || m == 8 || m == 12) continue;
    const uint64_t h = (data[i + 5] << 8) | data[i + 6], w = (data[i + 7] << 8) | data[i + 8];
    if (w * h > (uint64_t(1) << 20)) return 0;
  }
  for (int scale = 0; scale < 4; scale += 3) {
    TJpegImage2 j;
    j.Scale = static_cast<TJPEGScale>(scale);
    j.Grayscale = size % 2 == 1;
    try {
      j.LoadFromMemory(data, size);
      if (!j.Empty() && scale == 3) {
        j.CompressionQuality = 50;
        (void)j.Encode();
      }
    } catch (const Exception&) {
    }
  }
  return 0;
}
