// libFuzzer target of the layered-file readers: any bytes either open as a
// document or raise one of our exceptions, and so for the single-image
// reader in its three modes. A document that opens is saved and must open
// again with the same layers.
#include <QApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "controls/MyMsgDlg.h"
#include "document/model/LayerUtils.h"
#include "document/model/LayeredDocument.h"
#include "document/model/LayeredFile.h"
#include "document/model/TxtData.h"
#include "fuzz/FuzzSupport.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"

namespace {

// Big pictures and wide shadows only make the composition of the save slow;
// the size caps have their own tests.
bool SmallEnoughToSave(const TLayeredDocument& Doc) {
  for (int i = 0; i < Doc.Layers.Count(); ++i) {
    const TLayerItem& l = Doc.Layers[i];
    if (int64_t(l.Image.Width()) * l.Image.Height() > (1 << 16)) return false;
    if (l.Shadow.Size > 16 || l.Shadow.Size < -16 || l.Shadow.DX > 256 || l.Shadow.DX < -256 ||
        l.Shadow.DY > 256 || l.Shadow.DY < -256)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "fuzz_zri";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  WarmUpFonts();  // text layers draw text
  // A partly readable file shows the invalid-data box; here it closes at
  // once. One box now, so Qt's lazy set-up is not counted as a leak later.
  SetMessageBoxRunner([](TMsgDlgForm&) { return mrOk; });
  ShowInvalidDataFileMessage();
  // The bicubic preview of every save would take most of the time.
  LayeredPreviewSize = 8;
  OnCreateLayerData = [](TLayerItem& Layer) {
    if (!Layer.LayerData) Layer.LayerData = std::make_unique<TTextData>();
  };
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    TBufferStream stream(data, int64_t(size));
    TLayeredDocument doc;
    bool opened = false;
    try {
      doc.LoadFromStream(stream);
      opened = true;
    } catch (const Exception&) {
    }
    if (opened && SmallEnoughToSave(doc)) {
      TMemoryStream saved;
      doc.SaveToStream(saved);
      saved.SetPosition(0);
      TLayeredDocument again;
      again.LoadFromStream(saved);
      if (again.Layers.Count() != doc.Layers.Count()) std::abort();
    }
  }
  for (int mode = 0; mode < 3; ++mode) {
    TBufferStream stream(data, int64_t(size));
    TMyImageLayeredReg reg;
    reg.PreviewOnly = mode == 1;
    reg.ReadImage = mode != 2;
    try {
      reg.LoadFromStream(stream);
    } catch (const Exception&) {
    }
  }
  return 0;
}
