// What other programs put on the clipboard: the bytes as a PNG, an SVG
// picture and our private entry beside an image, pasted through GetImage.
#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <cstddef>
#include <cstdint>

#include "document/layerops/Past.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  for (int road = 0; road < 3; ++road) {
    auto* mime = new QMimeData;
    if (road == 0) mime->setData("image/png", bytes);
    if (road == 1) mime->setData("image/svg+xml", bytes);
    if (road == 2) {
      QImage image(16, 8, QImage::Format_RGB32);
      image.fill(Qt::gray);
      mime->setImageData(image);
      mime->setData(PrivateClipboardMime, bytes);
    }
    QGuiApplication::clipboard()->setMimeData(mime);
    TBitmap picture, mask;
    ClipboardData().GetImage(picture, mask);
  }
  return 0;
}
