// What the undo tests share: a headless document with its layer facade, a
// deterministic text renderer, the main window's way of pushing an item,
// and a fingerprint of everything undo must give back (every layer's
// properties, pixels, mask and text data, and the layer order).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "document/model/DocumentLayerFacade.h"
#include "document/model/LayeredDocument.h"
#include "document/model/TxtData.h"
#include "document/undo/Undo.h"
#include "pixel/TestBitmaps.h"
#include "platform/core/Stream.h"

namespace undo_fixture {

inline uint64_t Fnv(uint64_t H, const void* Data, size_t N) {
  const auto* p = static_cast<const uint8_t*>(Data);
  for (size_t i = 0; i < N; ++i) H = (H ^ p[i]) * 1099511628211ull;
  return H;
}

inline uint64_t BitmapHash(const TBitmap& B) {
  uint64_t h = 14695981039346656037ull;
  for (int y = 0; y < B.Height(); ++y) h = Fnv(h, B.ScanLine(y), size_t(B.Width()) * 3);
  return h;
}

// One line per layer: what undo must give back exactly.
inline std::vector<std::string> Fingerprint(const TLayeredDocument& Doc) {
  std::vector<std::string> lines;
  std::ostringstream pic;
  pic << "picture " << Doc.Picture.Width() << "x" << Doc.Picture.Height();
  lines.push_back(pic.str());
  for (int i = 0; i < Doc.Layers.Count(); ++i) {
    const TLayerItem& l = Doc.Layers[i];
    std::ostringstream s;
    s << i << " '" << l.Name << "' vis " << int(l.Visible) << " lock " << int(l.Locked) << " mode " << l.BlendMode
      << " res " << l.Reserved[0] << "," << l.Reserved[1] << "," << l.Reserved[2] << " kind " << int(l.Kind)
      << " colour " << l.Colour << " inv " << l.Invert << " at " << l.Offset.X << "," << l.Offset.Y << " opacity "
      << int(l.Opacity) << " adj " << (Fnv(1, &l.Adjustment, sizeof l.Adjustment) % 100000);
    s << " shadow " << (Fnv(1, &l.Shadow, sizeof l.Shadow) % 100000);
    s << " image " << l.Image.Width() << "x" << l.Image.Height() << " t" << l.Image.Transparent() << " "
      << BitmapHash(l.Image) % 1000000007;
    s << " mask " << l.Mask.Width() << "x" << l.Mask.Height() << " " << BitmapHash(l.Mask) % 1000000007;
    if (l.LayerData) {
      TMemoryStream stream;
      l.LayerData->WriteToStream(stream);
      s << " text " << Fnv(1, stream.Bytes().data(), stream.Bytes().size()) % 1000000007;
    }
    lines.push_back(s.str());
  }
  return lines;
}

inline std::string Join(const std::vector<std::string>& Lines) {
  std::string s;
  for (const auto& l : Lines) s += l + "\n";
  return s;
}

inline ::testing::AssertionResult SameDocument(const std::vector<std::string>& Actual,
                                               const std::vector<std::string>& Expected) {
  if (Actual == Expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "document is\n" << Join(Actual) << "expected\n" << Join(Expected);
}

// A text layer's pixels from its data alone: one row per line, as wide as
// the longest line times 3, in the text colour; the mask darker per line.
inline void FakeRenderText(TLayerItem& Layer, const TTextData& Data) {
  size_t longest = 1;
  for (const auto& line : Data.Lines) longest = std::max(longest, line.size());
  const int w = int(longest) * 3, h = int(std::max<size_t>(Data.Lines.size(), 1)) + 2;
  NewBitmap24(Layer.Image, w, h, Data.TextColour);
  Layer.Mask = test_bitmaps::MaskFrom(w, h, [&](int x, int y) { return (x * 7 + y * 31 + Data.FontSize) % 256; });
}

// Installs the text hooks the main window would set, and removes them.
class TTextHooks {
 public:
  TTextHooks() {
    RenderTextLayerHook = FakeRenderText;
    OnCreateLayerData = [](TLayerItem& Layer) {
      if (!Layer.LayerData) Layer.LayerData = std::make_unique<TTextData>();
    };
  }
  ~TTextHooks() {
    RenderTextLayerHook = nullptr;
    OnCreateLayerData = nullptr;
  }
  TTextHooks(const TTextHooks&) = delete;
  TTextHooks& operator=(const TTextHooks&) = delete;
};

inline std::unique_ptr<TTextData> TextData(const std::string& Line, TColor Colour, int Opacity = 80) {
  auto data = std::make_unique<TTextData>();
  data->Lines = {Line, "x"};
  data->TextColour = Colour;
  data->Opacity = Opacity;
  data->FontSize = 12;
  return data;
}

// A document, its facade and its undo list, pushing items as the main
// window does (caption, navigator and layer index set, then added).
class TUndoDocument {
 public:
  explicit TUndoDocument(int MaxCount = 0) : List(MaxCount), Facade(Doc) {}

  TLayeredDocument Doc;
  TUndoList List;
  TDocumentLayerFacade Facade;

  template <class T>
  T* Push(std::unique_ptr<T> Item, int LayerIndex, const std::string& Caption = "op") {
    T* raw = Item.get();
    raw->Caption = Caption;
    raw->Navigator = &Facade;
    raw->LayerIndex = LayerIndex;
    List.Add(std::move(Item));
    return raw;
  }
};

}  // namespace undo_fixture
