// A fake main window for the layer operations, the clipboard and the text
// layers: the document of a view with its facade and selection control, and
// records of what the operations asked of the main window.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/model/DocumentLayerFacade.h"
#include "document/model/LayeredDocument.h"
#include "document/selection/SelectionControl.h"
#include "document/undo/Undo.h"
#include "document/view/MyGraphic.h"
#include "pixel/MainFormServices.h"

namespace layeropstest {

class TFakeMainForm : public TMainFormServices {
 public:
  void BeginProgress(const std::string&, bool) override {}
  void EndProgress() override {}

  TMyImageLayered* ActiveImage() const override { return view; }
  TSelectionControl* ActiveSelection() const override { return selection; }
  TUndoList* ActiveUndoList() const override { return undo; }
  TBitmap* ActiveLayerBitmap() const override {
    TLayerItem* l = active ? active->Document().CurrentLayer() : nullptr;
    return l ? &l->Image : nullptr;
  }
  TBitmap* ActiveLayerAlpha() const override {
    TLayerItem* l = active ? active->Document().CurrentLayer() : nullptr;
    return l ? &l->Mask : nullptr;
  }
  TBitmap* BackgroundBitmap() const override {
    return active && active->Document().Layers.Count() ? &active->Document().Layers[0].Image : nullptr;
  }
  bool IsTrueColor() const override { return true; }
  int SelectionSmoothing() const override { return smoothing; }

  TLayerNavigatorFacade* ActiveLayerNavigator() const override { return active; }
  const void* ActiveDocumentWindow() const override { return active; }
  TRect ActiveVisibleRect() const override { return visible; }
  TRect GetOperationRect() const override { return operationRect; }
  bool ImageHasAlpha(bool) const override { return hasAlpha; }
  TLayerNavigatorFacade* NewImageWindow(const TBitmap& Image, const std::string& Title, int Colours) override {
    auto doc = std::make_unique<TLayeredDocument>();
    doc->NewFromBitmap(&Image, nullptr, "#0");
    newDocs.push_back(std::move(doc));
    newFacades.push_back(std::make_unique<TDocumentLayerFacade>(*newDocs.back()));
    newTitles.push_back(Title);
    newColours.push_back(Colours);
    active = newFacades.back().get();
    return active;
  }
  void RepaintImage() override { ++repaints; }
  void EndOperation() override { ++endOperations; }
  void ShowSelection() override {
    ++selectionsShown;
    if (selection) selection->Show();
  }
  void UpdateStatusAndCommands() override { ++statusUpdates; }
  TColor ToolForegroundColor() const override { return foreground; }
  TColor ToolBackgroundColor() const override { return background; }
  void ShowErrorMessage(const std::string& Text) override { messages.push_back(Text); }
  double ScreenPixelsPerInch() const override { return 96.0; }

  TMyImageLayered* view = nullptr;
  TLayerNavigatorFacade* active = nullptr;
  TSelectionControl* selection = nullptr;
  TUndoList* undo = nullptr;
  int smoothing = 0;  // hard masks: exact pixels to compare
  TRect visible{};
  TRect operationRect{};
  bool hasAlpha = false;
  TColor foreground = 0x000000, background = 0xFFFFFF;
  int repaints = 0, endOperations = 0, selectionsShown = 0, statusUpdates = 0;
  std::vector<std::string> messages;
  std::vector<std::unique_ptr<TLayeredDocument>> newDocs;
  std::vector<std::unique_ptr<TDocumentLayerFacade>> newFacades;
  std::vector<std::string> newTitles;
  std::vector<int> newColours;
};

// Installs the fake for the test's life over the document of a view (not
// shown) with its selection control; the document is W x H with a gradient
// background.
class TLayerOpsTest : public testing::Test {
 protected:
  void SetUp() override {
    previous = SetMainFormServices(&fake);
    view = std::make_unique<TMyImageLayered>();
    view->resize(200, 160);
    selection = new TSelectionControl(*view);  // the view owns it
    doc = &view->Document();
    facade = std::make_unique<TDocumentLayerFacade>(*doc);
    fake.view = view.get();
    fake.selection = selection;
    NewDocument(100, 80);
  }
  void TearDown() override {
    SetMainFormServices(previous);
    facade.reset();
    view.reset();
  }

  void NewDocument(int W, int H) {
    TBitmap bg = Gradient(W, H, 0);
    doc->NewFromBitmap(&bg, nullptr, "#0");
    selection->Hide();
    fake.active = facade.get();
  }
  // The selection shown on R (picture pixels) with shape Kind.
  TSelectionControl& Select(const TRect& R, TMyShape Kind = ssRect, bool Inverted = false) {
    selection->SetShape(Kind);
    selection->SetInverted(Inverted);
    selection->SetSelRect(R);
    selection->Show();
    return *selection;
  }

  static TBitmap Gradient(int W, int H, int Seed) {
    TBitmap b(W, H, TPixelFormat::pf24bit);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        uint8_t* p = b.ScanLine(y) + 3 * x;
        p[0] = uint8_t(x * 3 + Seed), p[1] = uint8_t(y * 5 + Seed * 7), p[2] = uint8_t((x ^ y) + Seed * 13);
      }
    return b;
  }

  TFakeMainForm fake;
  TMainFormServices* previous = nullptr;
  std::unique_ptr<TMyImageLayered> view;
  TSelectionControl* selection = nullptr;
  TLayeredDocument* doc = nullptr;
  std::unique_ptr<TDocumentLayerFacade> facade;
};

}  // namespace layeropstest
