// The layered documents the benchmarks share: ten layers of every kind on a
// 6000 x 4000 background (bitmap layers with masks in mixed blend modes, one
// with a soft drop shadow, an adjustment layer, colour layers).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

#include "bench/BenchImages.h"
#include "document/model/LayeredDocument.h"
#include "pixel/Pixel24.h"
#include "platform/graphics/Bitmap.h"

namespace bench {

// A mask with a fully transparent border, a ramp and an opaque middle, so
// every member of the masked routines runs.
inline TBitmap RampMask(int w, int h) {
  TBitmap m(w, h, TPixelFormat::pf24bit);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = m.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const int edge = std::min(std::min(x, w - 1 - x), std::min(y, h - 1 - y));
      const int v = edge < w / 20 ? 255 : edge < w / 5 ? 255 - (edge - w / 20) * 255 / (w / 5 - w / 20) : 0;
      row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = uint8_t(v);
    }
  }
  return m;
}

inline void AddBitmap(TLayeredDocument& doc, int w, int h, TPoint at, int mode, int opacity, bool masked, uint32_t seed) {
  const TBitmap image = seed == 0 ? bench::PhotoBitmap(w, h) : bench::NoiseBitmap(w, h, seed);
  const TBitmap mask = masked ? RampMask(w, h) : TBitmap();
  const int i = doc.AddBitmapLayer(&image, masked ? &mask : nullptr, "", opacity, at);
  doc.Layers[i].BlendMode = mode;
}

inline void AddKind(TLayeredDocument& doc, uint8_t kind, int opacity, int mode, TColor colour) {
  auto l = std::make_unique<TLayerItem>();
  l->Kind = kind;
  l->Opacity = uint8_t(opacity);
  l->BlendMode = mode;
  l->Colour = colour;
  l->Adjustment.Brightness = 10;
  l->Adjustment.Contrast = 15;
  doc.Layers.Add(std::move(l));
}

// Ten layers on a 6000 x 4000 background.
inline void BuildTenLayers(TLayeredDocument* d) {
  const TBitmap bg = bench::PhotoBitmap();
  d->NewFromBitmap(&bg, nullptr, "Fond");
  AddBitmap(*d, kWidth, kHeight, {0, 0}, 0, 100, true, 11);             // "Normal"
  AddBitmap(*d, 3000, 2000, {500, 400}, 4, 70, true, 12);                // "Superposition"
  d->Layers[2].Shadow.Enabled = 1;                                        // soft, size 6
  AddKind(*d, lkAdjustment, 80, 0, clWhite);
  AddBitmap(*d, kWidth, kHeight, {0, 0}, 6, 60, true, 13);               // "Produit"
  AddKind(*d, lkColor, 30, 0, RGB(255, 200, 0));
  AddBitmap(*d, 4000, 3000, {1500, 800}, 2, 50, false, 0);               // "Minimum"
  AddBitmap(*d, 2000, 2000, {3500, 1500}, 10, 90, true, 14);             // "Luminosité"
  AddKind(*d, lkColor, 20, 11, RGB(0, 80, 255));                         // "Couleur"
  AddBitmap(*d, kWidth, kHeight, {0, 0}, 0, 40, true, 15);               // "Normal"
}

// One shared instance.
inline TLayeredDocument& TenLayers() {
  static TLayeredDocument* doc = [] {
    auto* d = new TLayeredDocument;
    BuildTenLayers(d);
    return d;
  }();
  return *doc;
}

}  // namespace bench
