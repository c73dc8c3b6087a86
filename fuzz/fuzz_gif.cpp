// libFuzzer target of the GIF reader: any bytes either load or raise one of
// our exceptions; whatever was read is then rendered, flattened, merged,
// written and read again.
#include <cstddef>
#include <cstdint>

#include "formats/GifImage.h"
#include "platform/graphics/Canvas.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TBufferStream stream(data, int64_t(size));
  TGIFImage gif;
  // Large frames only make runs slow (the caps have their own tests).
  gif.MaxTotalPixels = int64_t(1) << 22;
  try {
    gif.LoadFromStream(stream);
  } catch (const Exception&) {
  }
  if (gif.GetEmpty()) return 0;
  try {
    if (TBitmap* b = gif.Frames[0]->RenderBitmap()) (void)b->Width();
    if (int64_t(gif.Width()) * gif.Height() <= (int64_t(1) << 22)) {
      TBitmap flat;
      gif.AssignTo(flat);
      TBitmap canvas(16, 16, TPixelFormat::pf24bit);
      gif.PaintFlags = dfTransparent;
      gif.Draw(canvas.Canvas(), Rect(0, 0, 16, 16));
    }
  } catch (const Exception&) {
  }
  try {
    TMemoryStream out;
    gif.SaveToStream(out);
    TGIFImage again;
    out.SetPosition(0);
    again.LoadFromStream(out);
    gif.UnifyColorMaps();
    TMemoryStream merged;
    gif.SaveToStream(merged);
  } catch (const Exception&) {
  }
  return 0;
}
