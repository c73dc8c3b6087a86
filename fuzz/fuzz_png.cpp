// libFuzzer target of the PNG reader: any bytes either load or raise one of
// our exceptions; whatever was read is then written, converted and drawn.
#include <cstddef>
#include <cstdint>

#include "formats/pngimage.h"
#include "platform/graphics/Canvas.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Large declared pictures only make runs slow (the size cap has its own
  // tests); keep the fuzzer on small ones.
  if (size >= 24) {
    const uint64_t w = (uint64_t(data[16]) << 24) | (data[17] << 16) | (data[18] << 8) | data[19];
    const uint64_t h = (uint64_t(data[20]) << 24) | (data[21] << 16) | (data[22] << 8) | data[23];
    if (w * h > (uint64_t(1) << 16)) return 0;
  }
  TBufferStream stream(data, int64_t(size));
  TPNGObject png;
  try {
    png.LoadFromStream(stream);
  } catch (const Exception&) {
  }
  try {
    png.DeflateLevel = 1;
    TMemoryStream out;
    png.SaveToStream(out);
    if (png.HasHeader()) {
      TBitmap bitmap;
      png.PaintToBitmap(bitmap, png.DibPixelFormat());
      (void)png.ReadPixel(png.Width() / 2, png.Height() / 2);
      TBitmap canvasBitmap(16, 16, TPixelFormat::pf24bit);
      png.Draw(canvasBitmap.Canvas(), Rect(0, 0, 16, 16));
      TPNGObject copy;
      copy.Assign(png);
      copy.AddAlphaChannel();
      TMemoryStream again;
      copy.SaveToStream(again);
    }
  } catch (const Exception&) {
  }
  return 0;
}
