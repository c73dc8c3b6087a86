// A fake main window for the layer operations, the clipboard and the text
// layers: one headless document with its facade, a view (for the selection
// control) when a test needs one, rectangle selection masks, and records of
// what the operations asked of the main window.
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

// Answers the operations from public fields that a test sets beforehand, and counts or stores the
// requests that would change the window. Progress calls are ignored.
class TFakeMainForm : public TMainFormServices {
 public:
  void BeginProgress(const std::string&, bool) override {}
  void EndProgress() override {}

  TLayerNavigatorFacade* ActiveLayerNavigator() override { return active; }
  // The facade's address serves as the window's identity, so it changes whenever another document
  // becomes active.
  const void* ActiveDocumentWindow() const override { return active; }
  TSelectionControl* ActiveSelection() override { return selection; }
  TUndoList* ActiveUndoList() override { return undo; }
  TRect ActiveVisibleRect() override { return visible; }
  TRect GetOperationRect() override { return operationRect; }
  bool ImageHasAlpha(bool) override { return hasAlpha; }
  // Builds a document from the image alone and makes it the active one, so later operations work
  // on it and no longer on the fixture's document. The facade refers to its document; both sit
  // behind unique_ptr, so growing the vectors does not move them.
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
    // The request is counted even when the test has no selection control.
    ++selectionsShown;
    if (selection) selection->Show();
  }
  void UpdateStatusAndCommands() override { ++statusUpdates; }
  TColor ToolForegroundColor() override { return foreground; }
  TColor ToolBackgroundColor() override { return background; }
  void ShowErrorMessage(const std::string& Text) override { messages.push_back(Text); }
  double ScreenPixelsPerInch() override { return 96.0; }
  bool IsMaskSelection(bool) override { return maskSelection; }
  // A selection mask: black inside maskRect (picture pixels), white outside.
  bool SelectionMaskOfRect(const TRect& R, TBitmap& Mask) override {
    // R is in layer pixels and maskRect in picture pixels, so the current layer's offset is added
    // first. With the offset (10, 10), R from (5, 5) to (25, 15) becomes (15, 15) to (35, 25). An
    // active document with a current layer is required.
    const TPoint o = active->Document().CurrentLayer()->Offset;
    return MaskOf(TRect{R.Left + o.X, R.Top + o.Y, R.Right + o.X, R.Bottom + o.Y}, Mask);
  }
  bool DocumentSelectionMaskOfRect(const TRect& R, TBitmap& Mask) override { return MaskOf(R, Mask); }

  // Returns false and leaves Mask alone unless maskSelection is set. Otherwise Mask gets the size
  // of R, and its pixel (0, 0) stands for R's top left corner. The right and bottom edges of
  // maskRect are exclusive.
  bool MaskOf(const TRect& R, TBitmap& Mask) const {
    if (!maskSelection) return false;
    Mask = TBitmap(R.Width(), R.Height(), TPixelFormat::pf24bit);
    for (int y = 0; y < R.Height(); ++y)
      for (int x = 0; x < R.Width(); ++x) {
        const int px = x + R.Left, py = y + R.Top;
        const bool in = px >= maskRect.Left && px < maskRect.Right && py >= maskRect.Top && py < maskRect.Bottom;
        uint8_t* p = Mask.ScanLine(y) + 3 * x;
        p[0] = p[1] = p[2] = in ? 0 : 255;
      }
    return true;
  }

  // These three pointers are not owned here. The test must keep their targets alive, or set them
  // to null, while operations can still ask for them.
  TLayerNavigatorFacade* active = nullptr;
  TSelectionControl* selection = nullptr;
  TUndoList* undo = nullptr;
  TRect visible{};
  TRect operationRect{};
  bool hasAlpha = false;
  bool maskSelection = false;
  TRect maskRect{};
  TColor foreground = 0x000000, background = 0xFFFFFF;
  int repaints = 0, endOperations = 0, selectionsShown = 0, statusUpdates = 0;
  std::vector<std::string> messages;
  std::vector<std::unique_ptr<TLayeredDocument>> newDocs;
  // Declared after newDocs so that the facades are destroyed before the documents they refer to.
  std::vector<std::unique_ptr<TDocumentLayerFacade>> newFacades;
  std::vector<std::string> newTitles;
  std::vector<int> newColours;
};

// Installs the fake for the test's life over a W x H document whose
// background is a gradient.
class TLayerOpsTest : public testing::Test {
 protected:
  void SetUp() override {
    previous = SetMainFormServices(&fake);
    NewDocument(100, 80);
  }
  // The fake is a member of the test object, so the former services must be back before that
  // object is destroyed.
  void TearDown() override { SetMainFormServices(previous); }

  // Replaces the document and its facade, which makes references into the old layers invalid. The
  // fake must then be pointed at the new facade.
  void NewDocument(int W, int H) {
    doc = std::make_unique<TLayeredDocument>();
    facade = std::make_unique<TDocumentLayerFacade>(*doc);
    TBitmap bg = Gradient(W, H, 0);
    doc->NewFromBitmap(&bg, nullptr, "#0");
    fake.active = facade.get();
  }

  static TBitmap Gradient(int W, int H, int Seed) {
    TBitmap b(W, H, TPixelFormat::pf24bit);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        uint8_t* p = b.ScanLine(y) + 3 * x;
        // Each channel follows a different pattern, so flips, turns and shifts change the pixels,
        // and Seed tells layers apart. Values wrap at 256: with seed 0, x = 99 gives 297, stored
        // as 41.
        p[0] = uint8_t(x * 3 + Seed), p[1] = uint8_t(y * 5 + Seed * 7), p[2] = uint8_t((x ^ y) + Seed * 13);
      }
    return b;
  }

  TFakeMainForm fake;
  TMainFormServices* previous = nullptr;
  std::unique_ptr<TLayeredDocument> doc;
  std::unique_ptr<TDocumentLayerFacade> facade;
};

}  // namespace layeropstest
