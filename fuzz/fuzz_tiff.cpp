// libFuzzer target of the TIFF reader: any bytes either load or raise one of
// our exceptions; whatever was read is then written back in each layout.
#include <tiffio.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "formats/TiffUtils.h"
#include "platform/core/Stream.h"

namespace {

// Large declared pictures only make runs slow (the size cap has its own
// tests): the first directory's size, read with libtiff over the bytes.
struct TMemory {
  const uint8_t* data;
  toff_t size, pos;
};
tmsize_t MemRead(thandle_t h, void* buf, tmsize_t n) {
  auto* m = static_cast<TMemory*>(h);
  const toff_t left = m->pos < m->size ? m->size - m->pos : 0;
  const toff_t k = toff_t(n) < left ? toff_t(n) : left;
  std::memcpy(buf, m->data + m->pos, size_t(k));
  m->pos += k;
  return tmsize_t(k);
}
tmsize_t MemWrite(thandle_t, void*, tmsize_t) { return -1; }
toff_t MemSeek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<TMemory*>(h);
  m->pos = whence == SEEK_SET ? off : whence == SEEK_CUR ? m->pos + off : m->size + off;
  return m->pos;
}
int MemClose(thandle_t) { return 0; }
toff_t MemSize(thandle_t h) { return static_cast<TMemory*>(h)->size; }
int MemMap(thandle_t, void**, toff_t*) { return 0; }
void MemUnmap(thandle_t, void*, toff_t) {}
int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

bool SmallPicture(const uint8_t* data, size_t size) {
  TMemory m{data, toff_t(size), 0};
  TIFFOpenOptions* o = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(o, Quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(o, Quiet, nullptr);
  TIFF* t = TIFFClientOpenExt("fuzz", "r", &m, MemRead, MemWrite, MemSeek, MemClose, MemSize, MemMap, MemUnmap, o);
  TIFFOpenOptionsFree(o);
  if (!t) return true;  // our reader refuses it quickly
  uint32_t w = 0, h = 0;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  TIFFClose(t);
  return uint64_t(w) * h <= (uint64_t(1) << 18);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!SmallPicture(data, size)) return 0;
  TBufferStream stream(data, int64_t(size));
  TTiffImage tiff;
  try {
    tiff.LoadFromStream(stream);
  } catch (const Exception&) {
    return 0;
  }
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
