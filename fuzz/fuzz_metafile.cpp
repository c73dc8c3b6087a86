// Feeds arbitrary bytes to the metafile player: the header check may refuse
// them with one of our exceptions; a picture it accepts is played in full.
// Never a crash, an out-of-bounds read or a leak.
#include <QGuiApplication>

#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"
#include "platform/ui/Metafile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "fuzz_metafile";
  static char* argv[] = {name, nullptr};
  static QGuiApplication app(argc, argv);  // text needs the fonts
  WarmUpFonts();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TBufferStream stream(data, static_cast<int64_t>(size));
  TMetafile metafile;
  try {
    metafile.LoadFromStream(stream);
    // Keep the rendered picture small: the player, not the rasteriser, is
    // under test.
    if (int64_t(metafile.Width()) * metafile.Height() > 512 * 512) return 0;
    TBitmap bitmap;
    metafile.RenderToBitmap(bitmap, clWhite);
  } catch (const Exception&) {
  }
  return 0;
}
