// Feeds arbitrary bytes to the selection file reader: it may refuse them,
// never crash, read out of bounds, leak or allocate beyond the input. A
// shape it accepts is drawn, hit-tested and turned once, so that points,
// flags and bounds that disagree would show.
#include <cstddef>
#include <cstdint>

#include "document/selection/selection.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"
#include "pixel/Pixel24.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ShowFileErrors = false;  // no message box without an application
  TBufferStream stream(data, static_cast<int64_t>(size));
  TShapeManager manager;
  TMyShape shape = ssRect;
  TRect rect;
  if (!manager.LoadFromStream(stream, shape, rect)) return 0;

  TBitmap target;
  NewBitmap24(target, 64, 48, clWhite);
  for (int mode = 0; mode <= 4; ++mode) manager.DrawShape(target, TRect{1, 2, 61, 45}, mode, shape);
  volatile bool hit = manager.HitTest(TRect{0, 0, 60, 43}, TPoint{17, 9}, shape);
  (void)hit;
  // Masks of shapes that are small enough to trace stay cheap.
  if ((int64_t(manager.Bounds.Right) + 1) * (int64_t(manager.Bounds.Bottom) + 1) <
      (int64_t(1) << 12)) {
    TRect r;
    manager.FlipRotate(2);
    manager.GrowShape(1, r);
  }
  return 0;
}
