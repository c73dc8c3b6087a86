// libFuzzer target of the PCX, Photo-CD, Photoshop and Paint Shop Pro
// readers: the first byte picks the reader, the rest is the file. Any bytes
// either load or raise one of our exceptions.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "formats/foreign/PCDGraphic.h"
#include "formats/foreign/PCXGraphic.h"
#include "formats/foreign/PSDGraphic.h"
#include "formats/foreign/PSPGraphic.h"

namespace {
std::unique_ptr<TGraphicExGraphic> Reader(uint8_t kind) {
  switch (kind % 4) {
    case 0: return std::make_unique<TPCXGraphic>();
    case 1: return std::make_unique<TPSDGraphic>();
    case 2: return std::make_unique<TPSPGraphic>();
    default: return std::make_unique<TPCDGraphic>();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  auto reader = Reader(data[0]);
  TBufferStream stream(data + 1, int64_t(size - 1));
  // Large declared pictures only make runs slow (the size caps have their
  // own tests); keep the fuzzer on small ones.
  try {
    reader->ReadProperties(stream, 0);
  } catch (const Exception&) {
  }
  if (int64_t(reader->Info.ImageWidth) * reader->Info.ImageHeight > (int64_t(1) << 18)) return 0;
  stream.SetPosition(0);
  try {
    reader->LoadFromStream(stream);
  } catch (const Exception&) {
  }
  return 0;
}
