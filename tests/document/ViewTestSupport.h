// Helpers of the view tests: a shown view of a given client size on the
// offscreen platform, pixel probes on its surface, renders to look at, and
// mouse input with the pointer that the view reads outside events.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <memory>
#include <string>

#include "document/view/MyGraphic.h"
#include "platform/ui/InputState.h"

namespace viewtest {

// A document of W x H to look at and to compare with its flattening: a
// gradient background; a masked layer of 70 % (a soft disc); a layer in a
// blend mode other than normal; a layer keyed on red at 50 %; an adjustment
// layer and a colour layer. With Shadow, the masked layer casts a shadow.
inline void BuildSampleDocument(TLayeredDocument& doc, int W, int H, bool Shadow = false) {
  TBitmap bg(W, H, TPixelFormat::pf24bit);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      uint8_t* p = bg.ScanLine(y) + 3 * x;
      p[0] = uint8_t(255 * x / W);
      p[1] = uint8_t(255 * y / H);
      p[2] = uint8_t((x * 7 + y * 3) & 255);
    }
  doc.NewFromBitmap(&bg, nullptr, "#0");
  const int lw = W / 2, lh = H / 2;
  TBitmap disc(lw, lh, TPixelFormat::pf24bit), mask(lw, lh, TPixelFormat::pf24bit);
  for (int y = 0; y < lh; ++y)
    for (int x = 0; x < lw; ++x) {
      uint8_t* p = disc.ScanLine(y) + 3 * x;
      p[0] = 40, p[1] = uint8_t(200 - y % 50), p[2] = 230;
      const double dx = (x - lw / 2.0) / (lw / 2.0), dy = (y - lh / 2.0) / (lh / 2.0);
      const double d = dx * dx + dy * dy;
      const int m = d >= 1 ? 255 : d < 0.5 ? 0 : int(255 * (d - 0.5) / 0.5);
      uint8_t* q = mask.ScanLine(y) + 3 * x;
      q[0] = q[1] = q[2] = uint8_t(m);
    }
  const int masked = doc.AddBitmapLayer(&disc, &mask, "#1", 70, TPoint{W / 8, H / 6});
  if (Shadow) doc.Layers[masked].Shadow.Enabled = 1;
  TBitmap band(W / 3, H / 4, TPixelFormat::pf24bit);
  for (int y = 0; y < band.Height(); ++y)
    for (int x = 0; x < band.Width(); ++x) {
      uint8_t* p = band.ScanLine(y) + 3 * x;
      p[0] = uint8_t(x * 5), p[1] = 128, p[2] = uint8_t(255 - y * 4);
    }
  const int blended = doc.AddBitmapLayer(&band, nullptr, "#2", 80, TPoint{W / 2, H / 2});
  doc.Layers[blended].BlendMode = 3;
  TBitmap keyed(W / 4, H / 4, TPixelFormat::pf24bit);
  keyed.Canvas().Brush.Color = clRed;
  keyed.Canvas().FillRect({0, 0, keyed.Width(), keyed.Height()});
  keyed.Canvas().Brush.Color = clYellow;
  keyed.Canvas().FillRect({2, 2, keyed.Width() / 2, keyed.Height() - 2});
  const int key = doc.AddBitmapLayer(&keyed, nullptr, "#3", 50, TPoint{-W / 16, H - keyed.Height() - 2});
  doc.Layers[key].Image.SetTransparentColor(clRed);
  doc.Layers[key].Image.SetTransparent(true);
  TLayerAdjustment a;
  a.Brightness = 12;
  a.Contrast = 10;
  doc.AppendAdjustmentLayer(a, 100, "#4");
  doc.AppendColorLayer(clBlue, 15, "#5", false);
  doc.SetCurrentLayerIndex(1);
}

// A view whose client area is W x H (no frame; no scroll bars unless the
// content needs them), shown.
template <class V>
std::unique_ptr<V> ShownView(int W, int H) {
  auto v = std::make_unique<V>();
  v->resize(W, H);
  v->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(v.get()));
  return v;
}

// The surface pixel as a colour.
inline TColor At(const TMyCustomImage& v, int x, int y) { return v.Surface().GetPixelColor(x, y); }

// Saves what the view shows under BRW_TEST_OUTPUT_DIR/<name>.png.
inline void SaveRender(QWidget* w, const std::string& name) {
  const QString path = QStringLiteral(BRW_TEST_OUTPUT_DIR "/") + QString::fromStdString(name) + QStringLiteral(".png");
  EXPECT_TRUE(w->grab().save(path)) << path.toStdString();
}

// Mouse input at a client point, the pointer following it.
inline void Press(TMyCustomImage& v, TFakeInputState& input, QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier) {
  input.SetCursorPosIn(v.viewport(), p);
  input.SetModifiers(m);
  QTest::mousePress(v.viewport(), Qt::LeftButton, m, p);
}
inline void Move(TMyCustomImage& v, TFakeInputState& input, QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier) {
  input.SetCursorPosIn(v.viewport(), p);
  input.SetModifiers(m);
  QTest::mouseMove(v.viewport(), p);
}
inline void Release(TMyCustomImage& v, TFakeInputState& input, QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier) {
  input.SetCursorPosIn(v.viewport(), p);
  QTest::mouseRelease(v.viewport(), Qt::LeftButton, m, p);
}

}  // namespace viewtest
