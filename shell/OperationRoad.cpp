/*
 * Works out what an image operation touches, records its undo item with the copies taken before
 * the operation, and makes several small choices about cursors, mouse modes and recent names.
 * PushUndoItem is the centre: it settles the kind and the layer, builds the item with
 * OperationRectOf and the enlargement test, adds it to the list, copies the pixels and stores the
 * parameters that SwapUndoParameters later exchanges. A failure along that path leaves no new item
 * in the list. The remaining functions depend only on their arguments, and keep no state between
 * calls. Document coordinates are those of layer 0, the background, whose size is the document's
 * size.
 */
#include "shell/OperationRoad.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "document/model/LayerNavigatorFacade.h"
#include "document/model/LayeredDocument.h"
#include "document/undo/Undo.h"
#include "pixel/Pixel24.h"
#include "shell/AppRoutines.h"

namespace {

// Reads layer 0 without a check, so the document must have at least one layer; PushUndoItem
// returns early on an empty one.
TRect DocumentRect(const TLayeredDocument& Document) {
  const TBitmap& bg = Document.Layers[0].Image;
  return TRect{0, 0, bg.Width(), bg.Height()};
}

// An empty rectangle reaches nowhere, so it never counts as outside, wherever its corners lie.
// Touching an edge is still inside: Right 100 against a bound of 100 gives false.
bool ReachesOutside(const TRect& R, const TRect& Bounds) {
  if (R.IsEmpty()) return false;
  return R.Left < Bounds.Left || R.Top < Bounds.Top || R.Right > Bounds.Right || R.Bottom > Bounds.Bottom;
}

TRect Intersection(const TRect& A, const TRect& B) {
  TRect r{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
          std::min(A.Bottom, B.Bottom)};
  if (r.Right < r.Left) r.Right = r.Left;
  if (r.Bottom < r.Top) r.Bottom = r.Top;
  return r;
}

// Undo parameters are integers, so a resolution is kept in thousandths: 72.5 becomes 72500, and
// dividing by 1000 gives 72.5 back. Digits beyond the third decimal are lost.
int32_t RoundResolution(double Dpi) { return int32_t(std::nearbyint(Dpi * 1000.0)); }

}  // namespace

// The rectangle is chosen in document coordinates and converted once at the end, so each branch
// must yield document coordinates. Without a current layer the document's rectangle stands in for
// the layer's bounds.
TRect OperationRectOf(const TLayeredDocument& Document, const TSelectionState& Selection) {
  TRect r;
  if (!Selection.Shown) {
    const TLayerItem* layer = Document.CurrentLayer();
    r = layer ? layer->GetBounds() : DocumentRect(Document);
  } else if (Selection.Inverted) {
    r = DocumentRect(Document);
  } else {
    r = Selection.Rect;
  }
  return Document.DocumentToLayerRect(r);
}

// The order matters: the kind is substituted before its description is looked up, the item joins
// the list before the copies are made, and the parameters are set only once nothing can fail any
// more. The returned Item is a borrowed pointer, because List takes over ownership.
TPushUndoResult PushUndoItem(TLayeredDocument& Document, TUndoList& List, TLayerNavigatorFacade* Navigator,
                             const TSelectionState& Selection, TUndoKind Kind, const std::string& Caption,
                             const TPushUndoOptions& Options, TBitmap& OperationImage, TBitmap& OperationAlpha) {
  TPushUndoResult result;
  OperationImage.Clear();
  OperationAlpha.Clear();
  if (Document.Layers.Count() == 0) {
    result.CaptureFailed = true;
    return result;
  }
  // From here on Kind is the substituted kind; the item's class, the enlargement test and the
  // recorded parameter all follow it and not the caller's value.
  Kind = SubstituteUndoKind(Kind, Options.DrawOnAlpha, Options.LayerHasAlpha);
  result.Kind = Kind;
  const TUndoKindInfo& info = UndoKindInfo(Kind);

  // The layer the item is about.
  int layerIndex = Document.CurrentLayerIndex;
  // Looked up before the new item is added, since kinds that continue from the current item take
  // its layer, region and mode.
  auto* currentBmp = dynamic_cast<TUndoBmpItem*>(List.Current());
  auto* currentLayerItem = dynamic_cast<TUndoLayerItem*>(List.Current());
  switch (info.Layer) {
    case TUndoLayerChoice::Background:
      layerIndex = 0;
      // Switching comes before the rectangle is worked out, because OperationRectOf asks for the
      // current layer's bounds. The navigator is told only when the index really changes.
      if (Document.CurrentLayerIndex != 0) {
        Document.SetCurrentLayerIndex(0);
        if (Navigator) Navigator->SyncCurrentLayer();
      }
      break;
    case TUndoLayerChoice::CurrentItem:
      // The current item must be both a layer item and a bitmap item, and its layer must still
      // exist; otherwise there is nothing to take the layer and region from.
      if (!currentLayerItem || !currentBmp || currentLayerItem->LayerIndex >= Document.Layers.Count()) {
        result.CaptureFailed = true;
        return result;
      }
      layerIndex = currentLayerItem->LayerIndex;
      break;
    case TUndoLayerChoice::Current: break;
  }
  // Also catches a negative current index, before the references below are formed.
  if (layerIndex < 0 || layerIndex >= Document.Layers.Count()) {
    result.CaptureFailed = true;
    return result;
  }
  TLayerItem& layer = Document.Layers[layerIndex];
  TLayerItem& background = Document.Layers[0];

  std::unique_ptr<TUndoLayerItem> item;
  int itemLayerIndex = layerIndex;
  TUndoMergeLayers* merge = nullptr;
  try {
    switch (info.ItemClass) {
      case TUndoItemClass::LayerInfos: item = std::make_unique<TUndoLayerInfos>(layer); break;
      case TUndoItemClass::AllLayers: item = std::make_unique<TUndoAllLayers>(background); break;
      case TUndoItemClass::LayerItem: item = TUndoLayerItem::CreateWhole(layer, uint8_t(info.Mode)); break;
      case TUndoItemClass::Region: {
        TRect rect;
        uint8_t mode = uint8_t(info.Mode);
        if (info.Region == TUndoRegion::OperationRect) rect = OperationRectOf(Document, Selection);
        // currentBmp is tested for null only under the CurrentItem layer choice, so a kind that
        // uses this region must also use that choice.
        if (info.Region == TUndoRegion::CurrentRegion) {
          rect = currentBmp->Region();
          mode = currentBmp->Mode();
        }
        // Kind 6 may enlarge with or without a selection, kind 10 only with one shown. A kind 6
        // operation with a plain selection needs just that rectangle; the other cases need the
        // whole document.
        const bool mayEnlarge = Options.AutoExpandLayer && (Kind == 6 || (Kind == 10 && Selection.Shown));
        TRect needed = (Kind == 6 && Selection.Shown && !Selection.Inverted) ? Selection.Rect
                                                                              : DocumentRect(Document);
        // Parts of the selection beyond the document must not cause an enlargement. In a document
        // 100 wide with a layer spanning 0..50, a selection 60..120 is cut to 60..100, which still
        // leaves the layer, so it is enlarged; a layer spanning 0..100 would stay as it is.
        needed = Intersection(needed, DocumentRect(Document));
        // The selection decides only whether: an enlarged layer covers the
        // whole document.
        if (mayEnlarge && ReachesOutside(needed, layer.GetBounds()))
          item = std::make_unique<TUndoExpandLayer>(layer, Document, DocumentRect(Document), rect);
        else
          item = TUndoLayerItem::CreateRegion(layer, mode, rect);
        break;
      }
      case TUndoItemClass::LayerIndex: item = std::make_unique<TUndoLayerIndex>(layer); break;
      case TUndoItemClass::TextData:
        if (layer.Kind != lkText) {
          result.CaptureFailed = true;
          return result;
        }
        item = std::make_unique<TUndoTextData>(layer);
        break;
      case TUndoItemClass::CreateLayer: item = std::make_unique<TUndoCreateLayer>(layer); break;
      case TUndoItemClass::DeleteLayer: item = std::make_unique<TUndoDeleteLayer>(layer); break;
      case TUndoItemClass::InsertBackground: item = std::make_unique<TUndoInsertBakground>(background); break;
      case TUndoItemClass::MergeLayers: {
        // Merging joins a layer with the one beneath it, so the background can't be the upper one.
        // The item is filed under the lower index: merging layer 3 records 2 as its layer and 3 as
        // the deleted one.
        if (layerIndex < 1) {
          result.CaptureFailed = true;
          return result;
        }
        auto m = std::make_unique<TUndoMergeLayers>(layer, Document.Layers[layerIndex - 1], layerIndex == 1);
        // Kept aside because SetDeletedLayerIndex is called later, when item holds the object only
        // through its base type.
        merge = m.get();
        itemLayerIndex = layerIndex - 1;
        item = std::move(m);
        break;
      }
      case TUndoItemClass::MergeAll: item = std::make_unique<TUndoMergeAll>(background); break;
      case TUndoItemClass::ShowHideAll: item = std::make_unique<TUndoShowHideAll>(background); break;
    }
  } catch (...) {
    // A layer item that could not be built holds nothing to undo with.
    result.CaptureFailed = true;
    return result;
  }

  item->Caption = StripHintShortcut(Caption, Options.HintShortcuts);
  item->Navigator = Navigator;
  item->LayerIndex = itemLayerIndex;
  if (merge) merge->SetDeletedLayerIndex(layerIndex);
  // The raw pointer stays usable after the move, until DeleteLast withdraws the item.
  TUndoLayerItem* added = item.get();
  List.Add(std::move(item));
  result.Item = added;

  bool failed = false;
  try {
    // These two items gather their per-layer parts only after joining the list, so a failure here
    // takes the same withdrawal path as a failed copy.
    if (auto* all = dynamic_cast<TUndoAllLayers*>(added)) all->AddLayerItems();
    if (auto* showHide = dynamic_cast<TUndoShowHideAll*>(added)) showHide->AddLayerInfos();
    TLayerItem& live = Document.Layers[layerIndex];
    switch (info.Copies) {
      case TUndoCopies::None: break;
      case TUndoCopies::Colour: AssignBitmap24(live.Image, OperationImage); break;
      // With a single copy the mask goes into OperationImage; OperationAlpha is filled only when
      // both are copied.
      case TUndoCopies::Alpha: AssignBitmap24(live.Mask, OperationImage); break;
      case TUndoCopies::ColourAndAlpha:
        AssignBitmap24(live.Image, OperationImage);
        AssignBitmap24(live.Mask, OperationAlpha);
        break;
    }
  } catch (...) {
    failed = true;
  }
  if (failed || added->CaptureFailed()) {
    // Without its copies the operation could not be undone: withdraw it,
    // giving back an enlarged layer its old size first.
    if (auto* expand = dynamic_cast<TUndoExpandLayer*>(added)) expand->ShrinkBack();
    List.DeleteLast();
    OperationImage.Clear();
    OperationAlpha.Clear();
    result.Item = nullptr;
    result.CaptureFailed = true;
    return result;
  }
  // SwapUndoParameters takes a positive colour count as the sign that the parameters were set.
  added->SetParam(upColorCount, Document.ColorCount);
  added->SetParam(upUndoKind, Kind);
  added->SetParam(upResolution, RoundResolution(Document.ResolutionX));
  return result;
}

// An exchange, not a restore: the same call serves Undo and then Redo. With the document at 72 and
// the parameter at 300000, the document becomes 300 and the parameter 72000; a second call puts
// both back.
void SwapUndoParameters(TPictureDocument& Document, TUndoItem& Item) {
  // Items that did not come through PushUndo hold no colour count.
  if (Item.GetParam(upColorCount) <= 0) return;
  const int32_t count = Document.ColorCount;
  Document.ColorCount = Item.GetParam(upColorCount);
  Item.SetParam(upColorCount, count);
  const double resolution = Document.ResolutionX;
  Document.ResolutionX = Item.GetParam(upResolution) / 1000.0;
  Item.SetParam(upResolution, RoundResolution(resolution));
}

// Undoing a shift is the same call with both signs reversed. A zero shift returns before
// Invalidate, so it causes no repaint.
void OffsetLayersAboveBackground(TLayeredDocument& Document, int DX, int DY) {
  if (DX == 0 && DY == 0) return;
  for (int i = 1; i < Document.Layers.Count(); ++i) {
    TLayerItem& l = Document.Layers[i];
    l.Offset.X += DX;
    l.Offset.Y += DY;
  }
  Document.Invalidate();
}

// Codes outside -5..5, zero and a document with only a background change nothing. Negative codes
// are turned into their positive inverse first, so the switch handles just 1 to 5.
void TransformLayersAboveBackground(TLayeredDocument& Document, int Code) {
  if (Code == 0 || Document.Layers.Count() < 2) return;
  // The inverse of a quarter turn is the other quarter turn; flips and the
  // half turn are their own inverses.
  if (Code < 0) Code = Code == -3 ? 4 : Code == -4 ? 3 : -Code;
  if (Code > 5) return;
  const TBitmap& bg = Document.Layers[0].Image;
  // The frame the layers lie in now: quarter turns are applied after the
  // background changed shape (redo) or before it changed back (undo), so
  // their frame has the background's sides exchanged.
  const bool quarter = Code == 3 || Code == 4;
  const int fw = quarter ? bg.Height() : bg.Width();
  const int fh = quarter ? bg.Width() : bg.Height();
  for (int i = 1; i < Document.Layers.Count(); ++i) {
    TLayerItem& l = Document.Layers[i];
    // Size and offset are read before the layer is turned, because a quarter turn exchanges the
    // image's width and height while the formulas need the old ones.
    const int w = l.Image.Width(), h = l.Image.Height();
    const TPoint o = l.Offset;
    switch (Code) {
      case 1:
        l.FlipVertical();
        // The gap below the layer becomes the gap above it: in a frame 60 high, a layer 10 high at
        // Y 7 moves to 60 - 7 - 10 = 43.
        l.Offset = TPoint{o.X, fh - o.Y - h};
        break;
      case 2:
        l.FlipHorizontal();
        l.Offset = TPoint{fw - o.X - w, o.Y};
        break;
      case 3:
        l.Rotate90Clockwise();
        // Example: a 100x60 picture was turned, so the background is now 60x100 and the frame is
        // fw 100, fh 60. A 20x10 layer at (5, 7) goes to X = 60 - 7 - 10 = 43 and Y = 5.
        l.Offset = TPoint{fh - o.Y - h, o.X};
        break;
      case 4:
        l.Rotate90CounterClockwise();
        l.Offset = TPoint{o.Y, fw - o.X - w};
        break;
      case 5:
        l.Rotate180();
        l.Offset = TPoint{fw - o.X - w, fh - o.Y - h};
        break;
    }
  }
  Document.Invalidate();
}

// Inverted and Shape count only while a selection is shown, so leftovers of a hidden one don't
// block codes 1 and 2. Code 3 is the one that demands a selection. Codes without a case are
// allowed.
bool RepeatAllowedByWorkCode(int WorkCode, const TSelectionState& Selection, bool LayerHasAlpha,
                             bool PatternEmpty) {
  switch (WorkCode) {
    case 1: return !Selection.Shown || (Selection.Shape == ssRect && !Selection.Inverted);
    case 2: return !Selection.Shown || !Selection.Inverted;
    case 3: return Selection.Shown && !Selection.Inverted;
    case 4: return LayerHasAlpha;
    case 5: return !PatternEmpty;
    default: return true;
  }
}

// The tests run in order of precedence and the first match decides, so moving one changes which
// tool wins. Both cursors start as the default, which is what an inactive document, an open tool
// dialog, a modal level or a background window gets.
TImageCursors ChooseImageCursors(const TToolState& S) {
  TImageCursors c;
  if (!S.IsActiveDocument) return c;
  if (S.PipetteDialogSet || S.PipetteActive) {
    c.Picture = 5;
    return c;
  }
  if (S.ToolDialogSet || S.ModalLevel > 0 || !S.Foreground) return c;
  if (S.LineMode) {
    c.Picture = c.Outside = 7;
    return c;
  }
  // Scrolling changes only the cursor over the picture; the line after the return resets it for
  // the tools below.
  c.Picture = 21;
  if (S.ScrollActive) return c;
  c.Picture = c.Outside = crDefault;
  if (S.LayerToolActive) return c;
  if (S.FillToolActive) {
    c.Picture = 8;
  } else if (S.MagicWandActive) {
    c.Picture = 16;
  } else if (S.CloneSourcePicking) {
    c.Picture = 11;
  } else if (S.PaintToolActive) {
    if (S.CursorEx) {
      // The outline takes the place of the pointer, and the shared assignment below hides the
      // pointer outside the picture as well.
      c.Picture = crNone;
      c.ShowBrushOutline = true;
    } else {
      switch (S.PaintTool) {
        case TPaintTool::Blur: c.Picture = 9; break;
        case TPaintTool::Smudge: c.Picture = 17; break;
        case TPaintTool::Airbrush: c.Picture = 10; break;
        case TPaintTool::Deformation: c.Picture = 20; break;
        case TPaintTool::ArtBrush:
        case TPaintTool::Nozzle: c.Picture = 19; break;
        default: c.Picture = crCross; break;  // brush, eraser, retouch, clones
      }
    }
    c.Outside = c.Picture;
  } else if (S.PolygonShape) {
    c.Picture = c.Outside = S.PolylineMode ? 12 : 6;
  }
  return c;
}

// Passive is settled first because the mode and the popup depend on it. A selection key makes the
// view passive yet still gives smShape: with a brush and SelectionKeyMode 1 the result is Passive,
// smShape and no popup. The line and layer tools set their mode even when passive.
TMouseModeChoice ChooseMouseMode(const TToolState& S) {
  TMouseModeChoice m;
  m.Passive = S.SelectionKeyMode != 0 || S.ToolDialogSet || !(S.LayerToolActive || S.SelectingToolActive);
  if (S.LineToolActive)
    m.SelectionMode = smLine;
  else if (S.LayerToolActive)
    m.SelectionMode = smMoveLayer;
  else if (S.MagicWandActive)
    m.SelectionMode = smNone;
  else if (!m.Passive || S.SelectionKeyMode != 0)
    m.SelectionMode = smShape;
  else
    m.SelectionMode = smNone;
  m.KeyScroll = S.SelectionToolActive || S.ScrollActive;
  m.ViewPopup = m.Passive ? TMouseModeChoice::None
                          : S.LayerToolActive ? TMouseModeChoice::Layer : TMouseModeChoice::Image;
  return m;
}

bool NextOpenMaximised(bool MenuTicked, bool ImageOpen, bool Current) {
  if (MenuTicked) return true;
  if (!ImageOpen) return false;
  return Current;
}

namespace {
// Both sides go through ComparableFileName, so differently written forms of one path can match.
// Returns end() when nothing does.
std::vector<std::string>::iterator FindName(std::vector<std::string>& List, const std::string& Name) {
  const std::string wanted = ComparableFileName(Name);
  return std::find_if(List.begin(), List.end(),
                      [&](const std::string& n) { return ComparableFileName(n) == wanted; });
}
}  // namespace

void RecentListAdd(std::vector<std::string>& List, const std::string& Name) {
  if (Name.empty()) return;
  auto it = FindName(List, Name);
  if (it != List.end()) {
    // Moves the found entry to the front and keeps the others in order: a, b, c, d with c added
    // gives c, a, b, d. The spelling already stored stays, not the new one.
    std::rotate(List.begin(), it, it + 1);
    return;
  }
  // Makes room before inserting: a full list of 12 is cut to 11, dropping the oldest, and the
  // insertion brings it back to 12.
  if (int(List.size()) >= RecentFilesMax) List.resize(RecentFilesMax - 1);
  List.insert(List.begin(), Name);
}

void RecentListRemove(std::vector<std::string>& List, const std::string& Name) {
  auto it = FindName(List, Name);
  if (it != List.end()) List.erase(it);
}

// The entry keeps its place in the order; a rename doesn't count as a recent use.
void RecentListRename(std::vector<std::string>& List, const std::string& OldName, const std::string& NewName) {
  auto it = FindName(List, OldName);
  if (it != List.end()) *it = NewName;
}
