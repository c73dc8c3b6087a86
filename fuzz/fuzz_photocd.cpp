// Feeds small inputs to the Photo-CD image decoder, which only decodes a
// base image of 786 KB: the input is laid into a pack of that size (the
// rest of the pack repeats the input), as a full image pack or an overview
// file by the first byte, so the decoder and its orientations see fuzzed
// samples without the fuzzer having to grow its inputs that far. The
// header itself is fuzzed by fuzz_foreign. Any pack either loads as a
// picture of the base image's size or raises one of our exceptions.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/foreign/PCDGraphic.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t how = data[0];
  ++data, --size;
  constexpr size_t sector = 2048, base = 768 * 512 * 3 / 2;
  const bool overview = how & 1;
  const size_t start = (overview ? 5 : 96) * sector;
  // A few packs come out a little short, so that the size check is fuzzed too.
  const size_t cut = how & 0x80 ? size_t(how & 0x7F) * 97 : 0;
  std::vector<uint8_t> pack(start + base - std::min(cut, base));
  for (size_t i = 0; i < pack.size(); ++i) pack[i] = data[i % size];
  if (overview) std::memcpy(pack.data(), "PCD_OPA", 7);
  else std::memcpy(pack.data() + sector, "PCD", 3);
  pack[3586] = uint8_t((pack[3586] & ~3) | ((how >> 1) & 3));  // the orientation
  TBufferStream stream(pack.data(), int64_t(pack.size()));
  TPCDGraphic pcd;
  try {
    pcd.LoadFromStream(stream);
  } catch (const Exception&) {
    return 0;
  }
  if (pcd.Empty()) return 0;
  const bool portrait = ((how >> 1) & 3) % 2 == 1;
  if (pcd.Width() != (portrait ? 512 : 768) || pcd.Height() != (portrait ? 768 : 512)) std::abort();
  return 0;
}
