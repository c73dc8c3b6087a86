// Feeds arbitrary bytes to the path file reader: it may refuse them, never
// crash, read out of bounds, overflow or allocate beyond the input. A path
// it accepts is fitted into a small picture by the editor (on an unshown
// view of Qt's offscreen platform), measured, turned, written again and
// rendered, so that counts, coordinates and bounds that disagree would show.
#include <QApplication>
#include <cstddef>
#include <cstdint>

#include "document/paths/PathControl.h"
#include "pixel/Pixel24.h"
#include "pixel/RectUtils.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"

namespace {

TPathControl& Path() {
  static int argc = 1;
  static char name[] = "fuzz_zrv";
  static char* argv[] = {name, nullptr};
  static TPathControl* path = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
    auto* view = new TMyImageLayered;
    TBitmap bg;
    NewBitmap24(bg, 64, 48, clWhite);
    view->Document().NewFromBitmap(&bg, nullptr, "#0");
    return new TPathControl(*view);
  }();
  return *path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ShowPathFileErrors = false;  // no message box
  {
    // The plain reader, and a path kept at the file's own coordinates.
    TBufferStream stream(data, static_cast<int64_t>(size));
    TPathFileData file;
    try {
      ReadPathData(stream, file);
    } catch (const EReadError&) {
    }
  }
  TPathControl& path = Path();
  TBufferStream stream(data, static_cast<int64_t>(size));
  if (!path.LoadPathFile(stream, TRect{0, 0, 64, 48})) return 0;
  volatile int32_t w = path.GetBounds(3).Right;
  (void)w;
  path.FlipRotate(2);
  TMemoryStream out;
  path.SavePathFile(out);
  TBitmap target;
  NewBitmap24(target, 64, 48, clWhite);
  const TRect b = path.GetBounds(2);
  if (int64_t(b.Right) - b.Left < 4096 && int64_t(b.Bottom) - b.Top < 4096)
    path.RenderPath(target, 0, 0, clBlack, 3, clRed, true, 100, WholeImageRect);
  return 0;
}
