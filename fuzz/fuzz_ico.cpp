// Feeds arbitrary bytes to the icon reader and writes what it read back:
// it may refuse them with one of our exceptions, never crash or read out of
// bounds.
#include <cstddef>
#include <cstdint>

#include "formats/IconImage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TBufferStream stream(data, static_cast<int64_t>(size));
  try {
    const TIcon icon = ReadIconHandle(stream);
    const int depthClass = IconDepthClass(icon);
    TMemoryStream out;
    WriteIconFile(out, icon, depthClass);
  } catch (const Exception&) {
  }
  return 0;
}
