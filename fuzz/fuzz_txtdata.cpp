// Feeds arbitrary bytes to the text layer data reader: it may refuse them
// with a read error, never crash, read out of bounds or allocate beyond the
// input. Data it accepts must write and read back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "document/model/TxtData.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TBufferStream stream(data, static_cast<int64_t>(size));
  TTextData text;
  try {
    text.ReadFromStream(stream);
  } catch (const EReadError&) {
    return 0;
  }
  TMemoryStream first;
  text.WriteToStream(first);
  first.SetPosition(0);
  TTextData again;
  again.ReadFromStream(first);
  TMemoryStream second;
  again.WriteToStream(second);
  if (first.Size() != second.Size() ||
      std::memcmp(first.Memory(), second.Memory(), static_cast<size_t>(first.Size())) != 0)
    std::abort();
  return 0;
}
