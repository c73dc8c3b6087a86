// The active document the selection-mask routines work on, as the main
// window would report it: a shown layered view with a selection control, an
// undo list and the saved copies of an operation.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "document/selection/SelMask.h"
#include "document/selection/SelectionControl.h"
#include "document/undo/Undo.h"
#include "document/view/MyGraphic.h"
#include "pixel/MainFormServices.h"
#include "pixel/RectUtils.h"
#include "pixel/TestBitmaps.h"
#include "ViewTestSupport.h"

namespace selmasktest {

class TFakeMainForm : public TMainFormServices {
 public:
  void BeginProgress(const std::string&, bool) override {}
  void EndProgress() override {}
  TMyImageLayered* ActiveImage() const override { return view; }
  TSelectionControl* ActiveSelection() const override { return sel; }
  TUndoList* ActiveUndoList() const override { return undo; }
  TBitmap* ActiveLayerBitmap() const override { return &view->Document().CurrentLayer()->Image; }
  TBitmap* ActiveLayerAlpha() const override { return &view->Document().CurrentLayer()->Mask; }
  TBitmap* BackgroundBitmap() const override { return &view->Document().Layers[0].Image; }
  bool IsTrueColor() const override { return trueColor; }
  TBitmap* OperationImage() const override { return &opImage; }
  TBitmap* OperationAlpha() const override { return &opAlpha; }
  int SelectionSmoothing() const override { return smoothing; }

  TMyImageLayered* view = nullptr;
  TSelectionControl* sel = nullptr;
  TUndoList* undo = nullptr;
  bool trueColor = true;
  int smoothing = 1;
  mutable TBitmap opImage, opAlpha;
};

// A 200 x 150 document of grey 100 with a second layer of 120 x 100 at
// (30, 20), grey 100 too; the background is current.
class SelMaskTest : public testing::Test {
 protected:
  void SetUp() override {
    view = viewtest::ShownView<TMyImageLayered>(260, 200);
    TBitmap bg = test_bitmaps::Filled(200, 150, test_bitmaps::Grey(100));
    view->Document().NewFromBitmap(&bg, nullptr, "#0");
    TBitmap upper = test_bitmaps::Filled(120, 100, test_bitmaps::Grey(100));
    view->Document().AddBitmapLayer(&upper, nullptr, "#1", 100, TPoint{30, 20});
    view->Document().SetCurrentLayerIndex(0);
    view->PaintPending();
    sel = new TSelectionControl(*view);  // the view owns it
    main.view = view.get();
    main.sel = sel;
    main.undo = &undo;
    previous = SetMainFormServices(&main);
  }
  void TearDown() override { SetMainFormServices(previous); }

  // Shows the selection: Kind on document rectangle R.
  void Select(TMyShape Kind, TRect R, bool Inverted = false) {
    sel->SetShape(Kind);
    sel->SetSelRect(R);
    sel->SetInverted(Inverted);
    sel->Show();
  }
  TLayerItem& Layer(int i) { return view->Document().Layers[i]; }
  TBitmap& Current() { return view->Document().CurrentLayer()->Image; }
  // Stands for an operation: the undo item keeps the layer as it is, then
  // the whole layer becomes grey Value.
  void RunOperation(uint8_t Value) {
    TBitmap& image = Current();
    main.opImage = image;
    undo.Add(TUndoBmpItem::CreateRegion(&image, nullptr, GraphicRect(image)));
    Fill(image, Value);
  }
  static void Fill(TBitmap& B, uint8_t Value) {
    for (int y = 0; y < B.Height(); ++y) std::fill_n(B.ScanLine(y), 3 * B.Width(), Value);
  }

  std::unique_ptr<TMyImageLayered> view;
  TSelectionControl* sel = nullptr;
  TUndoList undo{0};
  TFakeMainForm main;
  TMainFormServices* previous = nullptr;
};

inline int Grey(const TBitmap& b, int x, int y) { return b.ScanLine(y)[3 * x]; }

}  // namespace selmasktest
