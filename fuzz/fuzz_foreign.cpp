// libFuzzer target of the foreign-format readers (Targa, SGI, RLA, Autodesk,
// Dr. Halo CUT, portable maps, PCX, Photoshop, Paint Shop Pro, Photo-CD)
// and their decoders: the first byte picks the
// reader, the rest is the file. Any bytes either load or raise one of our
// exceptions; a loaded picture is then written as Targa and read again.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "formats/foreign/AutodeskGraphic.h"
#include "formats/foreign/CUTGraphic.h"
#include "formats/foreign/PCDGraphic.h"
#include "formats/foreign/PCXGraphic.h"
#include "formats/foreign/PPMGraphic.h"
#include "formats/foreign/PSDGraphic.h"
#include "formats/foreign/PSPGraphic.h"
#include "formats/foreign/RLAGraphic.h"
#include "formats/foreign/SGIGraphic.h"
#include "formats/foreign/TargaGraphic.h"

namespace {
std::unique_ptr<TGraphicExGraphic> Reader(uint8_t kind) {
  switch (kind % 10) {
    case 0: return std::make_unique<TTargaGraphic>();
    case 1: return std::make_unique<TSGIGraphic>();
    case 2: return std::make_unique<TRLAGraphic>();
    case 3: return std::make_unique<TAutodeskGraphic>();
    case 4: return std::make_unique<TCUTGraphic>();
    case 5: return std::make_unique<TPPMGraphic>();
    case 6: return std::make_unique<TPCXGraphic>();
    case 7: return std::make_unique<TPSDGraphic>();
    case 8: return std::make_unique<TPSPGraphic>();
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
  if (reader->Empty()) return 0;
  try {
    TTargaGraphic targa;
    targa.Assign(static_cast<const TBitmap&>(*reader));
    TMemoryStream out;
    targa.WriteTarga(out, (data[0] & 0x40) != 0);
    TTargaGraphic again;
    again.LoadFromMemory(out.Memory(), out.Size());
  } catch (const Exception&) {
  }
  return 0;
}
