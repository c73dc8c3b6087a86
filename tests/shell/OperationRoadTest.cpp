/*
 * Checks how an operation is recorded for undo and how the window picks cursors, mouse modes and
 * recent files. The undo tests each build a fresh small document, push a step through
 * PushUndoItem, and look at three results: the item in the list, the working copies OpImage and
 * OpAlpha, and any change to the document itself. Undo and redo are then played back by swapping
 * parameters and stepping the list in a fixed order. The remaining tests call free functions that
 * turn a state into a choice, so they need neither a document nor a window.
 */
#include <gtest/gtest.h>

#include "document/model/DocumentLayerFacade.h"
#include "document/model/LayeredDocument.h"
#include "document/undo/PackedBlock.h"
#include "document/undo/Undo.h"
#include "pixel/TestBitmaps.h"
#include "shell/OperationRoad.h"

namespace {

using test_bitmaps::RandomBitmap;
using test_bitmaps::SamePixels;

// A 40 x 30 true-colour document of noise with one 10 x 8 layer at (5, 6)
// above it, and its history.
struct RoadDocument {
  // The declaration order matters: Facade is built on Doc, so Doc must come first. Destruction
  // runs in reverse, so List and its items go while the facade and document they were pushed with
  // still exist.
  TLayeredDocument Doc;
  TDocumentLayerFacade Facade{Doc};
  TUndoList List{20};
  // Filled by each push with the copies the operation would work on; a test reads them right after
  // Push.
  TBitmap OpImage, OpAlpha;

  RoadDocument() {
    TBitmap bg = RandomBitmap(40, 30, 7);
    Doc.NewFromBitmap(&bg, nullptr, "Fond");
    TBitmap top = RandomBitmap(10, 8, 8);
    Doc.AddBitmapLayer(&top, nullptr, "Calque 1", 100, TPoint{5, 6});
    // The upper layer is made current, so selections in document coordinates differ from layer
    // coordinates by (5, 6) unless a test switches to layer 0.
    Doc.SetCurrentLayerIndex(1);
    Doc.ColorCount = 16777216;
    Doc.ResolutionX = 300;
  }
  // Runs one push with the fixture's own document, list and copies. The caption carries a shortcut
  // in brackets on purpose, so that a test can see it cut off.
  TPushUndoResult Push(TUndoKind Kind, const TSelectionState& Sel = {}, TPushUndoOptions Options = {}) {
    return PushUndoItem(Doc, List, &Facade, Sel, Kind, "Flou [Ctrl+F]", Options, OpImage, OpAlpha);
  }
};

// A shown elliptical selection; R is in document coordinates, whichever layer is current.
TSelectionState Ellipse(TRect R, bool Inverted = false) { return TSelectionState{true, Inverted, ssEllipse, R}; }

TEST(OperationRoad, OperationRectFollowsTheSelectionInLayerCoordinates) {
  RoadDocument d;
  EXPECT_EQ(OperationRectOf(d.Doc, {}), (TRect{0, 0, 10, 8}));
  // The layer offset is subtracted: 10-5, 10-6, 20-5, 16-6 gives (5, 4, 15, 10). The result is not
  // clipped to the layer, which is just 10 wide.
  EXPECT_EQ(OperationRectOf(d.Doc, Ellipse({10, 10, 20, 16})), (TRect{5, 4, 15, 10}));
  // Inverted, the selection can touch the whole document, so its rectangle is dropped and the 40 x
  // 30 area is moved by (-5, -6).
  EXPECT_EQ(OperationRectOf(d.Doc, Ellipse({10, 10, 20, 16}, true)), (TRect{-5, -6, 35, 24}));
  d.Doc.SetCurrentLayerIndex(0);
  EXPECT_EQ(OperationRectOf(d.Doc, {}), (TRect{0, 0, 40, 30}));
}

TEST(OperationRoad, PushTakesTheRegionTheCopiesAndTheParameters) {
  RoadDocument d;
  d.Doc.SetCurrentLayerIndex(0);
  const TPushUndoResult r = d.Push(7, Ellipse({10, 10, 20, 16}), TPushUndoOptions{false, false, true, true});
  ASSERT_NE(r.Item, nullptr);
  EXPECT_FALSE(r.CaptureFailed);
  auto* item = dynamic_cast<TUndoLayerItem*>(r.Item);
  ASSERT_NE(item, nullptr);
  // typeid asks for the exact class; the cast above would also accept a class derived from
  // TUndoLayerItem.
  EXPECT_EQ(typeid(*item), typeid(TUndoLayerItem));
  // The shortcut and the space before it are gone from the recorded caption.
  EXPECT_EQ(item->Caption, "Flou");
  EXPECT_EQ(item->Region(), (TRect{10, 10, 20, 16}));
  EXPECT_EQ(item->Mode(), umColour);
  EXPECT_EQ(item->LayerIndex, 0);
  EXPECT_EQ(item->GetParam(upColorCount), 16777216);
  EXPECT_EQ(item->GetParam(upUndoKind), 7);
  // The resolution is kept as an integer in thousandths: 300 becomes 300000.
  EXPECT_EQ(item->GetParam(upResolution), 300000);
  EXPECT_TRUE(SamePixels(d.OpImage, d.Doc.Layers[0].Image));
  EXPECT_TRUE(d.OpAlpha.Empty());
  EXPECT_EQ(d.List.Count(), 1);
}

// The kind asked for is not always the kind recorded. Kind 6 on a masked layer becomes 4 when
// alpha is not drawn on, and kind 9 without a mask becomes 7. Undo depends on the recorded kind
// and mode, so both the result and the stored parameter are checked.
TEST(OperationRoad, KindsAreRecordedAfterTheAlphaSubstitutions) {
  struct Case {
    int Kind;
    bool WithMask, DrawOnAlpha;
    int Recorded;
    uint8_t Mode;
  } cases[] = {
      {6, true, false, 4, umColour},  {6, true, true, 6, umColourAndAlpha}, {9, false, false, 7, umColour},
      {9, true, false, 9, umColourAndAlpha}, {10, true, false, 7, umColour}, {8, true, false, 8, umAlpha},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.Kind));
    RoadDocument d;
    if (c.WithMask) d.Doc.Layers[1].EnsureMask(false);
    TPushUndoOptions options{c.DrawOnAlpha, c.WithMask, false, false};
    const TPushUndoResult r = d.Push(TUndoKind(c.Kind), {}, options);
    ASSERT_NE(r.Item, nullptr);
    EXPECT_EQ(r.Kind, c.Recorded);
    EXPECT_EQ(r.Item->GetParam(upUndoKind), c.Recorded);
    EXPECT_EQ(dynamic_cast<TUndoBmpItem*>(r.Item)->Mode(), c.Mode);
    // The alpha copy exists just for the combined mode; kind 8, which records alpha alone, leaves
    // OpAlpha empty too.
    EXPECT_EQ(d.OpAlpha.Empty(), c.Mode != umColourAndAlpha);
  }
}

TEST(OperationRoad, ItemsOfTheLayerKindsAndTheLayerTheyName) {
  RoadDocument d;
  // The item class is polymorphic, so typeid evaluates its operand and the push really happens. A
  // null item would throw std::bad_typeid instead of passing.
  EXPECT_EQ(typeid(*d.Push(2).Item), typeid(TUndoLayerItem));
  EXPECT_EQ(typeid(*d.Push(12).Item), typeid(TUndoLayerIndex));
  EXPECT_EQ(typeid(*d.Push(17).Item), typeid(TUndoCreateLayer));
  EXPECT_EQ(typeid(*d.Push(18).Item), typeid(TUndoDeleteLayer));
  const TPushUndoResult merge = d.Push(20);
  ASSERT_NE(merge.Item, nullptr);
  EXPECT_EQ(typeid(*merge.Item), typeid(TUndoMergeLayers));
  // Layer 1 is current, yet the merge item names layer 0, the one beneath it.
  EXPECT_EQ(dynamic_cast<TUndoLayerItem*>(merge.Item)->LayerIndex, 0);
  // A second step works on the region and mode of the current item.
  d.Push(7, Ellipse({8, 8, 12, 12}));
  const TPushUndoResult fade = d.Push(23);
  ASSERT_NE(fade.Item, nullptr);
  // Kind 23 is pushed without a selection and takes its region from the step before: (8, 8, 12,
  // 12) less the offset (5, 6) is (3, 2, 7, 6).
  EXPECT_EQ(dynamic_cast<TUndoBmpItem*>(fade.Item)->Region(), (TRect{3, 2, 7, 6}));
  EXPECT_TRUE(d.OpImage.Empty());
  // Whole-document kinds make the background current.
  const TPushUndoResult all = d.Push(1);
  ASSERT_NE(all.Item, nullptr);
  EXPECT_EQ(typeid(*all.Item), typeid(TUndoAllLayers));
  EXPECT_EQ(d.Doc.CurrentLayerIndex, 0);
  EXPECT_EQ(all.Item->SubItems().Count(), 1);
}

// Enlarging happens inside the push, before the copy is taken, so the operation gets a picture of
// the new size. The last option switches it on.
TEST(OperationRoad, AStrokeReachingOutsideTheLayerEnlargesIt) {
  RoadDocument d;
  d.Doc.Layers[1].EnsureMask(false);
  const TPushUndoResult r = d.Push(6, {}, TPushUndoOptions{true, true, false, true});
  ASSERT_NE(r.Item, nullptr);
  auto* expand = dynamic_cast<TUndoExpandLayer*>(r.Item);
  ASSERT_NE(expand, nullptr);
  EXPECT_EQ(d.Doc.Layers[1].GetBounds(), (TRect{0, 0, 40, 30}));
  // A width of 40 rather than 10 shows that the copy was made from the enlarged layer.
  EXPECT_EQ(d.OpImage.Width(), 40);
  // Without the setting the layer keeps its size.
  RoadDocument plain;
  plain.Doc.Layers[1].EnsureMask(false);
  const TPushUndoResult p = plain.Push(6, {}, TPushUndoOptions{true, true, false, false});
  EXPECT_EQ(dynamic_cast<TUndoExpandLayer*>(p.Item), nullptr);
  EXPECT_EQ(plain.Doc.Layers[1].GetBounds(), (TRect{5, 6, 15, 14}));
  // A selection reaching out of the layer enlarges it to the whole
  // document, one inside it not at all.
  for (const bool inside : {false, true}) {
    RoadDocument s;
    s.Doc.Layers[1].EnsureMask(false);
    // The layer covers (5, 6) to (15, 14). A left edge at 2 lies outside it, while (6, 7, 12, 12)
    // fits entirely.
    const TRect sel = inside ? TRect{6, 7, 12, 12} : TRect{2, 7, 12, 12};
    s.Push(6, Ellipse(sel), TPushUndoOptions{true, true, false, true});
    // One side reaching out is enough, and the layer then grows to the document's bounds, not
    // merely to the union with the selection.
    EXPECT_EQ(s.Doc.Layers[1].GetBounds(), inside ? (TRect{5, 6, 15, 14}) : (TRect{0, 0, 40, 30}));
  }
}

// A push that cannot store its pixels must leave the history as it was: the earlier step stays
// current and no half-filled item remains.
TEST(OperationRoad, ACaptureWithoutMemoryIsWithdrawn) {
  RoadDocument d;
  d.Push(7);
  SetPackedBlockAllocationLimit(16);
  const TPushUndoResult r = d.Push(7, Ellipse({0, 0, 40, 30}));
  // The limit is set through a free function and not on this document, so it is put back before
  // the checks and cannot reach later tests.
  SetPackedBlockAllocationLimit(0);
  EXPECT_TRUE(r.CaptureFailed);
  EXPECT_EQ(r.Item, nullptr);
  EXPECT_EQ(d.List.Count(), 1);
  EXPECT_EQ(d.List.ItemIndex(), 0);
  // No working copy is left for an operation that could not be undone.
  EXPECT_TRUE(d.OpImage.Empty());
}

// The item holds one set of parameters, and each swap exchanges it with the document's. After the
// undo the item therefore carries 16777216 and 72, ready for the redo.
TEST(OperationRoad, UndoOfAResizeGivesBackColourCountAndResolution) {
  RoadDocument d;
  d.Doc.ColorCount = 256;
  // A fractional value shows that the stored thousandths (150500) bring the half back.
  d.Doc.ResolutionX = 150.5;
  TUndoItem* item = d.Push(1).Item;
  ASSERT_NE(item, nullptr);
  // The resize: every layer changes size, the colour count and resolution too.
  d.Doc.Layers[0].Resize(80, 60);
  d.Doc.FitPictureToBackground();
  d.Doc.ColorCount = 16777216;
  d.Doc.ResolutionX = 72;

  // The swap comes before Undo, while the step is still the current one; Undo moves the list's
  // position away from it.
  SwapUndoParameters(d.Doc, *d.List.Current());
  d.List.Undo();
  EXPECT_EQ(d.Doc.ColorCount, 256);
  EXPECT_DOUBLE_EQ(d.Doc.ResolutionX, 150.5);
  EXPECT_EQ(d.Doc.Layers[0].Image.Width(), 40);

  d.List.Redo();
  // In redo the order is reversed: Redo must first make the step current again before its
  // parameters can be swapped.
  SwapUndoParameters(d.Doc, *d.List.Current());
  EXPECT_EQ(d.Doc.ColorCount, 16777216);
  EXPECT_DOUBLE_EQ(d.Doc.ResolutionX, 72);
  EXPECT_EQ(d.Doc.Layers[0].Image.Width(), 80);
}

// Each code is applied and then its negative, which must restore both offset and pixels exactly.
// Quarter turns change the background's size, and the layer offsets are worked out against that
// size, so the background has to turn first in both directions.
TEST(OperationRoad, LayerTransformsUndoExactly) {
  for (int code : {1, 2, 3, 4, 5}) {
    SCOPED_TRACE("code " + std::to_string(code));
    RoadDocument d;
    const TBitmap before = [&] {
      TBitmap b;
      AssignBitmap24(d.Doc.Layers[1].Image, b);
      return b;
    }();
    const bool quarter = code == 3 || code == 4;
    // Redo order: the background turns first, then the layers follow.
    if (quarter) d.Doc.Layers[0].Rotate90Clockwise();
    TransformLayersAboveBackground(d.Doc, code);
    if (code == 3) {
      // Clockwise, the distance from the layer's bottom edge to the document's becomes the new
      // left: 30 - 6 - 8 = 16. The old left, 5, becomes the top.
      EXPECT_EQ(d.Doc.Layers[1].Offset, (TPoint{30 - 6 - 8, 5}));
    }
    if (code == 2) {
      // A horizontal mirror: the old gap on the right, 40 - 5 - 10 = 25, becomes the new left, and
      // the top stays.
      EXPECT_EQ(d.Doc.Layers[1].Offset, (TPoint{40 - 5 - 10, 6}));
    }
    // Undo order: the background back first, then the inverse.
    if (quarter) d.Doc.Layers[0].Rotate90CounterClockwise();
    TransformLayersAboveBackground(d.Doc, -code);
    EXPECT_EQ(d.Doc.Layers[1].Offset, (TPoint{5, 6}));
    EXPECT_TRUE(SamePixels(d.Doc.Layers[1].Image, before));
  }
}

// Codes 1 to 3 depend on the selection and are checked against a table. Codes 4, 5 and 0 give the
// same answer for all five states, so they are checked in a loop of their own; there the two flags
// decide for 4 and 5, with opposite results.
TEST(OperationRoad, RepeatByWorkCodeAndSelection) {
  const TSelectionState none{};
  const TSelectionState rect{true, false, ssRect, {0, 0, 5, 5}};
  const TSelectionState rectInv{true, true, ssRect, {0, 0, 5, 5}};
  const TSelectionState ellipse{true, false, ssEllipse, {0, 0, 5, 5}};
  const TSelectionState ellipseInv{true, true, ssEllipse, {0, 0, 5, 5}};
  const TSelectionState states[] = {none, rect, rectInv, ellipse, ellipseInv};
  // Rows: work codes 1 to 5 and 0; columns: the states above.
  const bool expected[][5] = {
      {true, true, false, false, false},  // 1 plain rectangle only
      {true, true, false, true, false},   // 2 not inverted
      {false, true, false, true, false},  // 3 a shown, uninverted selection
  };
  for (int code = 1; code <= 3; ++code)
    for (int s = 0; s < 5; ++s)
      EXPECT_EQ(RepeatAllowedByWorkCode(code, states[s], false, true), expected[code - 1][s])
          << "code " << code << " state " << s;
  for (const TSelectionState& s : states) {
    EXPECT_TRUE(RepeatAllowedByWorkCode(4, s, true, true));
    EXPECT_FALSE(RepeatAllowedByWorkCode(4, s, false, false));
    EXPECT_TRUE(RepeatAllowedByWorkCode(5, s, false, false));
    EXPECT_FALSE(RepeatAllowedByWorkCode(5, s, true, true));
    EXPECT_TRUE(RepeatAllowedByWorkCode(0, s, false, true));
  }
}

TEST(DocumentServices, ImageCursorByTool) {
  // Each row starts from a default TToolState and sets just what differs. The defaults describe an
  // active document in a foreground window, with the brush outline switched on.
  auto with = [](auto Set) {
    TToolState s;
    Set(s);
    return ChooseImageCursors(s);
  };
  // Many rows set two competing flags to pin down which one wins. An inactive document, a tool
  // dialog, a modal level or a background window beats the fill tool; the pipette dialog beats the
  // general tool dialog; fill beats the wand, giving 8 and not 16. With the brush outline shown,
  // both cursors are crNone, as the outline takes their place.
  struct Case {
    const char* Name;
    TImageCursors Cursors;
    TCursor Picture, Outside;
    bool Outline;
  } cases[] = {
      {"not active", with([](TToolState& s) { s.IsActiveDocument = false; s.FillToolActive = true; }), 0, 0, false},
      {"pipette dialog", with([](TToolState& s) { s.PipetteDialogSet = true; s.ToolDialogSet = true; }), 5, 0, false},
      {"pipette tool", with([](TToolState& s) { s.PipetteActive = true; }), 5, 0, false},
      {"tool dialog", with([](TToolState& s) { s.ToolDialogSet = true; s.FillToolActive = true; }), 0, 0, false},
      {"modal", with([](TToolState& s) { s.ModalLevel = 1; s.FillToolActive = true; }), 0, 0, false},
      {"background", with([](TToolState& s) { s.Foreground = false; s.FillToolActive = true; }), 0, 0, false},
      {"line", with([](TToolState& s) { s.LineMode = true; }), 7, 7, false},
      {"scroll", with([](TToolState& s) { s.ScrollActive = true; s.FillToolActive = true; }), 21, 0, false},
      {"layer", with([](TToolState& s) { s.LayerToolActive = true; s.FillToolActive = true; }), 0, 0, false},
      {"fill", with([](TToolState& s) { s.FillToolActive = true; s.MagicWandActive = true; }), 8, 0, false},
      {"wand", with([](TToolState& s) { s.MagicWandActive = true; }), 16, 0, false},
      {"clone source", with([](TToolState& s) { s.CloneSourcePicking = true; s.PaintToolActive = true; }), 11, 0, false},
      {"brush outline", with([](TToolState& s) { s.PaintToolActive = true; }), crNone, crNone, true},
      {"brush", with([](TToolState& s) { s.PaintToolActive = true; s.CursorEx = false; }), crCross, crCross, false},
      {"blur", with([](TToolState& s) { s.PaintToolActive = true; s.CursorEx = false; s.PaintTool = TPaintTool::Blur; }), 9, 9, false},
      {"smudge", with([](TToolState& s) { s.PaintToolActive = true; s.CursorEx = false; s.PaintTool = TPaintTool::Smudge; }), 17, 17, false},
      {"airbrush", with([](TToolState& s) { s.PaintToolActive = true; s.CursorEx = false; s.PaintTool = TPaintTool::Airbrush; }), 10, 10, false},
      {"deform", with([](TToolState& s) { s.PaintToolActive = true; s.CursorEx = false; s.PaintTool = TPaintTool::Deformation; }), 20, 20, false},
      {"nozzle", with([](TToolState& s) { s.PaintToolActive = true; s.CursorEx = false; s.PaintTool = TPaintTool::Nozzle; }), 19, 19, false},
      {"clone", with([](TToolState& s) { s.PaintToolActive = true; s.CursorEx = false; s.PaintTool = TPaintTool::Clone; }), crCross, crCross, false},
      {"polygon", with([](TToolState& s) { s.PolygonShape = true; }), 6, 6, false},
      {"polyline", with([](TToolState& s) { s.PolygonShape = true; s.PolylineMode = true; }), 12, 12, false},
      {"selection", with([](TToolState&) {}), 0, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.Cursors.Picture, c.Picture) << c.Name;
    EXPECT_EQ(c.Cursors.Outside, c.Outside) << c.Name;
    EXPECT_EQ(c.Cursors.ShowBrushOutline, c.Outline) << c.Name;
  }
}

TEST(DocumentServices, MouseModeByTool) {
  TToolState s;
  s.SelectingToolActive = s.SelectionToolActive = true;
  TMouseModeChoice m = ChooseMouseMode(s);
  EXPECT_EQ(m.SelectionMode, smShape);
  EXPECT_FALSE(m.Passive);
  EXPECT_TRUE(m.KeyScroll);
  EXPECT_EQ(m.ViewPopup, TMouseModeChoice::Image);

  // Set on top of the flags above, so the shape tool is still active: the mode stays smShape, but
  // the popup goes away.
  s.SelectionKeyMode = 1;  // Ctrl held: passive but still drawing shapes
  m = ChooseMouseMode(s);
  EXPECT_EQ(m.SelectionMode, smShape);
  EXPECT_TRUE(m.Passive);
  EXPECT_EQ(m.ViewPopup, TMouseModeChoice::None);

  TToolState layer;
  layer.LayerToolActive = true;
  m = ChooseMouseMode(layer);
  EXPECT_EQ(m.SelectionMode, smMoveLayer);
  EXPECT_EQ(m.ViewPopup, TMouseModeChoice::Layer);

  TToolState line;
  line.LineToolActive = true;
  EXPECT_EQ(ChooseMouseMode(line).SelectionMode, smLine);
  TToolState brush;
  brush.PaintToolActive = true;
  m = ChooseMouseMode(brush);
  EXPECT_EQ(m.SelectionMode, smNone);
  EXPECT_TRUE(m.Passive);
  TToolState wand;
  // The wand counts as a selecting tool, but without SelectionToolActive it draws no shape.
  wand.MagicWandActive = wand.SelectingToolActive = true;
  EXPECT_EQ(ChooseMouseMode(wand).SelectionMode, smNone);
}

// The previous answer is fed back in as the last argument. With the menu unticked, an open
// document carries that answer on, whether maximised or normal; with none open it falls back to
// normal.
TEST(DocumentServices, NewWindowsOpenMaximisedByTheMenuAndTheLastState) {
  bool maximised = false;
  maximised = NextOpenMaximised(true, false, maximised);
  EXPECT_TRUE(maximised);
  // Unticked while a document is open: windows keep opening maximised.
  maximised = NextOpenMaximised(false, true, maximised);
  EXPECT_TRUE(maximised);
  // Once no document is open the next one opens normal.
  maximised = NextOpenMaximised(false, false, maximised);
  EXPECT_FALSE(maximised);
  EXPECT_FALSE(NextOpenMaximised(false, true, maximised));
}

TEST(DocumentServices, RecentListKeepsTwelveMostRecentFirst) {
  std::vector<std::string> list;
  // Thirteen additions to a list of twelve: f1, the oldest, drops out and f2 becomes the last.
  for (int i = 1; i <= 13; ++i) RecentListAdd(list, "/img/f" + std::to_string(i) + ".png");
  ASSERT_EQ(list.size(), 12u);
  EXPECT_EQ(list.front(), "/img/f13.png");
  EXPECT_EQ(list.back(), "/img/f2.png");
  // The path is compared in its cleaned form, so this is the f5 already listed: it moves to the
  // front and the size stays 12.
  RecentListAdd(list, "/img/./f5.png");
  EXPECT_EQ(list.size(), 12u);
  EXPECT_EQ(list.front(), "/img/f5.png");
  EXPECT_EQ(list[1], "/img/f13.png");
  // Names differing in case are other files.
  RecentListAdd(list, "/img/F13.png");
  EXPECT_EQ(list.front(), "/img/F13.png");
  EXPECT_EQ(list[2], "/img/f13.png");
  // Renaming keeps the entry's place; it does not count as a new use.
  RecentListRename(list, "/img/f13.png", "/img/g.png");
  EXPECT_EQ(list[2], "/img/g.png");
  EXPECT_EQ(list.front(), "/img/F13.png");
  RecentListRemove(list, "/img/F13.png");
  EXPECT_EQ(list.front(), "/img/f5.png");
  // The list was full at 12 after F13 pushed out f2, so one removal leaves 11.
  EXPECT_EQ(list.size(), 11u);
}

}  // namespace
