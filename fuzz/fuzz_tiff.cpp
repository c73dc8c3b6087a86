// libFuzzer target of the TIFF reader: any bytes either load or raise one of
// our exceptions; whatever was read is then written back in each layout.
#include <cstddef>
#include <cstdint>

#include "formats/TiffUtils.h"
#include "platform/core/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TBufferStream stream(data, int64_t(size));
  TTiffImage tiff;
  try {
    tiff.LoadFromStream(stream);
  } catch (const Exception&) {
    return 0;
  }
  // Large declared pictures only make runs slow (the size cap has its own
  // tests): write back small ones only.
  if (int64_t(tiff.Width()) * tiff.Height() > (int64_t(1) << 16)) return 0;
  for (uint8_t code : {tcNone, tcLZW, tcPackBits, tcCCITTGroup4, tcJPEG}) {
    try {
      tiff.AutoCompression = false;
      tiff.Compression = code;
      TMemoryStream out;
      tiff.SaveToStream(out);
      out.SetPosition(0);
      TTiffImage again;
      again.LoadFromStream(out);
    } catch (const Exception&) {
    }
  }
  return 0;
}
