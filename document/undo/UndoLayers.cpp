// The layer items of the undo history.
#include <algorithm>
#include <utility>

#include "document/model/LayerNavigatorFacade.h"
#include "document/model/LayeredDocument.h"
#include "document/model/LayerPaint.h"
#include "document/model/LayerUtils.h"
#include "document/model/TxtData.h"
#include "document/undo/Undo.h"
#include "pixel/GeometryOps.h"
#include "pixel/RectUtils.h"

// May stay empty: NotifyCloneSource tests it before the call.
TShiftCloneSourceHook OnShiftCloneSource;

namespace {

// A copy of the layer's text data (empty data for a layer without any).
std::unique_ptr<TTextData> CopyTextData(const TLayerItem& Layer) {
  // The cast gives null both for a layer without data and for data of another type, so callers get
  // an object in either case and SwapTextData can dereference its copy untested.
  if (const auto* data = dynamic_cast<const TTextData*>(Layer.LayerData.get()))
    return std::make_unique<TTextData>(*data);
  return std::make_unique<TTextData>();
}

}  // namespace

// ---- TUndoLayerItem ----------------------------------------------------------

std::unique_ptr<TUndoLayerItem> TUndoLayerItem::CreateWhole(TLayerItem& Layer, uint8_t Mode) {
  std::unique_ptr<TUndoLayerItem> item(new TUndoLayerItem);
  TBitmap *image, *mask;
  item->InitLayer(Layer, Mode, image, mask);
  item->InitWhole(image, mask);
  return item;
}

std::unique_ptr<TUndoLayerItem> TUndoLayerItem::CreateRegion(TLayerItem& Layer, uint8_t Mode, TRect Rect) {
  std::unique_ptr<TUndoLayerItem> item(new TUndoLayerItem);
  TBitmap *image, *mask;
  item->InitLayer(Layer, Mode, image, mask);
  item->InitRegion(image, mask, Rect);
  return item;
}

// Hands back the bitmaps to be captured, null for one the mode leaves out: umAlpha gives a null
// Image and the layer's Mask. The two flags are kept because RebindLive has to make the same
// choice again later.
void TUndoLayerItem::InitLayer(TLayerItem& Layer, uint8_t Mode, TBitmap*& Image, TBitmap*& Mask) {
  wantsImage_ = Mode == umColourAndAlpha || Mode == umColour;
  wantsMask_ = Mode == umColourAndAlpha || Mode == umAlpha;
  Image = wantsImage_ ? &Layer.Image : nullptr;
  Mask = wantsMask_ ? &Layer.Mask : nullptr;
  layerCopy_.AssignProperties(Layer);
}

// The layer is looked up by index at each use and not held by pointer, since steps of the history
// delete, recreate and move layers. Null without a navigator or with an index outside the list, so
// callers must test the result.
TLayerItem* TUndoLayerItem::GetLayer() const {
  if (!Navigator) return nullptr;
  TLayerList& layers = Navigator->Document().Layers;
  return LayerIndex >= 0 && LayerIndex < layers.Count() ? &layers[LayerIndex] : nullptr;
}

// Points the item at the bitmaps the layer has now. A bitmap left out at capture stays null, as do
// both when the layer can't be found.
void TUndoLayerItem::RebindLive() {
  TLayerItem* layer = GetLayer();
  liveImage_ = layer && wantsImage_ ? &layer->Image : nullptr;
  liveMask_ = layer && wantsMask_ ? &layer->Mask : nullptr;
}

// Exchanges the stored properties with the layer's, so a second call puts the first one right back
// and Undo and Redo can share it. The third item is needed because AssignProperties copies one
// way.
void TUndoLayerItem::SwapProperties() {
  TLayerItem* layer = GetLayer();
  if (!layer) return;
  TLayerItem aside;
  aside.AssignProperties(*layer);
  layer->AssignProperties(layerCopy_);
  layerCopy_.AssignProperties(aside);
}

void TUndoLayerItem::SwapOffset() {
  if (TLayerItem* layer = GetLayer()) std::swap(layer->Offset, layerCopy_.Offset);
}

// The base compares against the live bitmaps, so these are looked up afresh first.
bool TUndoLayerItem::SizesMatch() {
  RebindLive();
  return TUndoBmpItem::SizesMatch();
}

void TUndoLayerItem::UpdateThumbnail() {
  if (Navigator && GetLayer()) Navigator->UpdateThumbnail(LayerIndex);
}

// The thumbnail comes last, when both properties and pixels are back.
void TUndoLayerItem::Undo() {
  SwapProperties();
  TUndoBmpItem::Undo();
  UpdateThumbnail();
}

void TUndoLayerItem::Redo() {
  SwapProperties();
  TUndoBmpItem::Redo();
  UpdateThumbnail();
}

// ---- Properties and order ----------------------------------------------------

TUndoLayerInfos::TUndoLayerInfos(TLayerItem& Layer) {
  TBitmap *image, *mask;
  InitLayer(Layer, umColour, image, mask);
  InitRegion(image, mask, TRect{});
}

void TUndoLayerInfos::Undo() {
  SwapProperties();
  UpdateThumbnail();
}

void TUndoLayerInfos::Redo() {
  SwapProperties();
  UpdateThumbnail();
}

TUndoLayerIndex::TUndoLayerIndex(TLayerItem& Layer) {
  TBitmap *image, *mask;
  InitLayer(Layer, umColour, image, mask);
  InitRegion(image, mask, TRect{});
}

// Moves the layer and swaps the two indices, so the next call goes the other way. With LayerIndex
// 2 and OtherIndex 5 the layer goes to 5 and the fields become 5 and 2; the call after that takes
// it from 5 back to 2.
void TUndoLayerIndex::SwapIndex() {
  if (OtherIndex == LayerIndex) return;
  if (Navigator) Navigator->MoveLayer(LayerIndex, OtherIndex, false);
  std::swap(LayerIndex, OtherIndex);
}

// ---- Creation and deletion ---------------------------------------------------

TUndoCreateDeleteLayer::TUndoCreateDeleteLayer(TLayerItem& Layer) {
  TBitmap *image, *mask;
  InitLayer(Layer, umColourAndAlpha, image, mask);
  // A bitmap layer can come back from its pixels alone, so they are stored whole. The other kinds
  // are rebuilt by RecreateLayer from their properties or text data and need none.
  if (Layer.Kind == lkBitmap)
    InitWhole(image, mask);
  else
    InitRegion(image, mask, TRect{});
  if (Layer.Kind == lkText) textData_ = CopyTextData(Layer);
}

TUndoCreateDeleteLayer::~TUndoCreateDeleteLayer() = default;

void TUndoCreateDeleteLayer::DeleteLayer() {
  if (Navigator && GetLayer()) Navigator->DeleteLayer(LayerIndex);
}

// Adds a new layer of the stored kind, then lays the stored properties over it. The stored copies
// are left intact, so the layer can be deleted and recreated again and again.
void TUndoCreateDeleteLayer::RecreateLayer() {
  if (!Navigator) return;
  // LayerIndex may equal the count, as for a layer that was on top: with 3 layers left, 3 is
  // accepted and 4 is not. Index 0 is refused because there is no layer below it to add above.
  TLayeredDocument& doc = Navigator->Document();
  // The layer goes just above layer LayerIndex - 1, which must exist.
  if (LayerIndex < 1 || LayerIndex > doc.Layers.Count()) return;
  doc.SetCurrentLayerIndex(LayerIndex - 1);
  Navigator->SyncCurrentLayer();

  const TLayerItem& copy = layerCopy_;
  int index = -1;
  switch (copy.Kind) {
    case lkText: {
      // The new layer gets its own copy of the text, since the item needs textData_ again at the
      // next recreation.
      index = Navigator->AddTextLayer(textData_ ? std::make_unique<TTextData>(*textData_)
                                                : std::make_unique<TTextData>(),
                                      copy.Name);
      TLayerItem& layer = doc.Layers[index];
      // The offset is set before Render, which is handed the layer and so finds it in its stored
      // place.
      layer.Offset = copy.Offset;
      if (layer.LayerData) layer.LayerData->Render(layer);
      break;
    }
    case lkAdjustment:
      index = Navigator->AddAdjustmentLayer(copy.Adjustment, copy.Opacity, copy.Name);
      break;
    case lkColor:
      index = Navigator->AddColorLayer(copy.Colour, copy.Opacity, copy.Name, copy.Invert != 0);
      break;
    default: {
      // Added empty, then given the stored pixels straight from the packed
      // copies (one copy of a layer-sized picture, not two). Without a
      // stored mask the layer comes back without one, as it was (the add
      // gives an empty layer an empty mask).
      index = Navigator->AddImageLayer(nullptr, nullptr, copy.Name, copy.Opacity, copy.Offset);
      TLayerItem& layer = doc.Layers[index];
      Pixels().PutAll(layer.Image);
      Alpha().PutAll(layer.Mask);
      break;
    }
  }
  if (index < 0 || index >= doc.Layers.Count()) return;
  // Every stored property: the blend mode, visibility, lock and shadow the
  // adds do not set, and the text layer's opacity and shadow as they were
  // rather than as its data renders them.
  doc.Layers[index].AssignProperties(copy);
  Navigator->UpdateThumbnail(index);
}

// ---- Background insertion ----------------------------------------------------

TUndoInsertBakground::TUndoInsertBakground(TLayerItem& Layer) {
  TBitmap *image, *mask;
  InitLayer(Layer, umColour, image, mask);
  InitWhole(image, mask);
}

void TUndoInsertBakground::Undo() {
  if (!Navigator) return;
  TLayerList& layers = Navigator->Document().Layers;
  // Removing the background must leave a layer behind to take its place at index 0.
  if (layers.Count() < 2) return;
  Navigator->DeleteBackground(!HadAlpha);
  layers[0].Name = layerCopy_.Name;
  Navigator->UpdateThumbnail(0);
}

void TUndoInsertBakground::Redo() {
  if (!Navigator) return;
  TLayerList& layers = Navigator->Document().Layers;
  if (layers.Count() < 1) return;
  TBitmap image;
  Pixels().PutAll(image);
  Navigator->InsertBackground(&image, nullptr, layerCopy_.Name, AutoTransparent);
  // The list is held by reference, so the count now includes the inserted layer. The former
  // background has moved up to index 1.
  if (layers.Count() > 1) {
    layers[1].Name = OldBackgroundName;
    Navigator->UpdateThumbnail(1);
  }
}

// ---- Merges ------------------------------------------------------------------

TUndoMergeLayers::TUndoMergeLayers(TLayerItem& Upper, TLayerItem& Target, bool RegionOnly) {
  TBitmap *image, *mask;
  // Without an image the upper layer gives no box that would limit the change, so the whole target
  // is kept.
  if (!RegionOnly || Upper.Image.Empty()) {
    InitLayer(Target, umColourAndAlpha, image, mask);
    InitWhole(image, mask);
  } else {
    // Target is the background, so document and layer pixels agree. The
    // drop shadow counts wherever it falls on the target, also when the
    // upper layer itself lies wholly outside it.
    const TRect targetRect = GraphicRect(Target.Image);
    // The part of the target the merge can change. For a target of 100 x 80 and an upper layer at
    // (60, 50)-(160, 120) this is (60, 50)-(100, 80), before the shadow's part is added.
    TRect r;
    IntersectRect(r, Upper.GetBounds(), targetRect);
    if (Upper.Shadow.Enabled) {
      TRect shadow;
      IntersectRect(shadow, ShadowRect(Upper.GetBounds(), Upper.Shadow), targetRect);
      UnionRect(r, r, shadow);
    }
    InitLayer(Target, Target.Mask.Empty() ? umColour : umColourAndAlpha, image, mask);
    InitRegion(image, mask, r);
  }
  deletedLayer_ = std::make_unique<TUndoDeleteLayer>(Upper);
}

TUndoMergeLayers::~TUndoMergeLayers() = default;

// Passes this item's own Navigator on, so that has to be set before the call; otherwise the
// deleted layer's item has none to work with.
void TUndoMergeLayers::SetDeletedLayerIndex(int Index) {
  deletedLayer_->LayerIndex = Index;
  deletedLayer_->Navigator = Navigator;
}

// The target is put back first, then the upper layer returns above it. The target's index is the
// same with and without that layer.
void TUndoMergeLayers::Undo() {
  TUndoLayerItem::Undo();
  deletedLayer_->Undo();
}

void TUndoMergeLayers::Redo() {
  TUndoLayerItem::Redo();
  deletedLayer_->Redo();
}

int64_t TUndoMergeLayers::MemorySize() const { return TUndoLayerItem::MemorySize() + deletedLayer_->MemorySize(); }

// Either half failing spoils the whole item, since a merge can't be taken back with one of its two
// layers.
bool TUndoMergeLayers::CaptureFailed() const {
  return TUndoLayerItem::CaptureFailed() || deletedLayer_->CaptureFailed();
}

// ---- Whole-document items ----------------------------------------------------

TUndoAllLayers::TUndoAllLayers(TLayerItem& Background) {
  TBitmap *image, *mask;
  InitLayer(Background, umColourAndAlpha, image, mask);
  InitWhole(image, mask);
}

void TUndoAllLayers::AddLayerItems() {
  if (!Navigator) return;
  TLayerList& layers = Navigator->Document().Layers;
  for (int i = 1; i < layers.Count(); ++i) {
    std::unique_ptr<TUndoLayerItem> sub;
    // A text layer is kept as its text and rendered again at Undo, so it needs no stored pixels.
    if (layers[i].Kind == lkText)
      sub = std::make_unique<TUndoTextData>(layers[i]);
    else
      sub = CreateWhole(layers[i], umColourAndAlpha);
    sub->LayerIndex = i;
    sub->Navigator = Navigator;
    SubItems().Add(std::move(sub));
  }
}

TUndoMergeAll::TUndoMergeAll(TLayerItem& Background) {
  TBitmap *image, *mask;
  InitLayer(Background, umColourAndAlpha, image, mask);
  InitWhole(image, mask);
}

// To be called before the merge, while the indices still are those of the full document. Without
// AllLayers the hidden layers are passed over, as they are not merged away: of layers 0 to 4 with
// 2 hidden, 1, 3 and 4 are recorded.
void TUndoMergeAll::AddDeletedLayers(bool AllLayers) {
  if (!Navigator) return;
  TLayerList& layers = Navigator->Document().Layers;
  for (int i = 1; i < layers.Count(); ++i) {
    if (!AllLayers && !layers[i].Visible) continue;
    auto sub = std::make_unique<TUndoDeleteLayer>(layers[i]);
    sub->LayerIndex = i;
    sub->Navigator = Navigator;
    SubItems().Add(std::move(sub));
  }
}

void TUndoMergeAll::Undo() {
  // Only the pixels are exchanged, not the properties; the background's visibility is set by hand
  // just below.
  SwapPixels();
  if (TLayerItem* background = GetLayer()) background->Visible = BackgroundVisible ? 1 : 0;
  // Going up, each layer finds those below it already in place. With 0 and the hidden 2 left,
  // recreating 1, 3 and 4 in turn gives back the old order.
  for (int i = 0; i < SubItems().Count(); ++i) SubItems().GetItem(i)->Undo();
  UpdateThumbnail();
}

void TUndoMergeAll::Redo() {
  SwapPixels();
  if (TLayerItem* background = GetLayer()) background->Visible = 1;
  // Going down, a deletion does not shift the indices still to be deleted.
  for (int i = SubItems().Count() - 1; i >= 0; --i) SubItems().GetItem(i)->Redo();
  UpdateThumbnail();
}

TUndoShowHideAll::TUndoShowHideAll(TLayerItem& Background) {
  TBitmap *image, *mask;
  InitLayer(Background, umColour, image, mask);
  InitRegion(image, mask, TRect{});
}

void TUndoShowHideAll::AddLayerInfos() {
  if (!Navigator) return;
  TLayerList& layers = Navigator->Document().Layers;
  for (int i = 1; i < layers.Count(); ++i) {
    auto sub = std::make_unique<TUndoLayerInfos>(layers[i]);
    sub->LayerIndex = i;
    sub->Navigator = Navigator;
    SubItems().Add(std::move(sub));
  }
}

// Exchanges the background's properties here and the other layers' through the sub-items, then
// refreshes the view once for the lot.
void TUndoShowHideAll::Undo() {
  SwapProperties();
  SubItems().UndoAll();
  if (Navigator) Navigator->Refresh(false);
}

void TUndoShowHideAll::Redo() {
  SwapProperties();
  SubItems().RedoAll();
  if (Navigator) Navigator->Refresh(false);
}

// ---- Text data ---------------------------------------------------------------

TUndoTextData::TUndoTextData(TLayerItem& Layer) : textData_(CopyTextData(Layer)) {
  TBitmap *image, *mask;
  InitLayer(Layer, umColour, image, mask);
  InitRegion(image, mask, TRect{});
}

TUndoTextData::~TUndoTextData() = default;

// Exchanges the text and drops the picture made from the old one. Until the caller renders the
// layer again it has no pixels.
void TUndoTextData::SwapTextData() {
  TLayerItem* layer = GetLayer();
  if (!layer) return;
  layer->Image.Clear();
  layer->Mask.Clear();
  auto* live = dynamic_cast<TTextData*>(layer->LayerData.get());
  // No data or data of another type: the layer gets empty text data, so that there are two objects
  // to swap.
  if (!live) {
    layer->LayerData = std::make_unique<TTextData>();
    live = static_cast<TTextData*>(layer->LayerData.get());
  }
  std::swap(*live, *textData_);
}

// Text and offset must both be exchanged before Render makes the picture from them. Since both
// steps are swaps, Redo is the same call.
void TUndoTextData::Undo() {
  SwapTextData();
  SwapOffset();
  if (TLayerItem* layer = GetLayer(); layer && layer->LayerData) layer->LayerData->Render(*layer);
  UpdateThumbnail();
}

void TUndoTextData::Redo() { Undo(); }

// ---- Enlargement -------------------------------------------------------------

TUndoExpandLayer::TUndoExpandLayer(TLayerItem& Layer, TLayeredDocument& Document, TRect NeededRect,
                                   TRect SnapshotRect) {
  // The constructor does the enlargement itself, so the old bounds and the lack of a mask have to
  // be noted before it.
  oldBounds_ = Layer.GetBounds();
  hadMask_ = !Layer.Mask.Empty();
  expanded_ = Document.ExpandLayerToRect(Layer, NeededRect);
  newBounds_ = Layer.GetBounds();
  // Where the old picture's corner lies in the enlarged one. Old bounds starting at (10, 5) and
  // new ones at (-20, 0) give a shift of (30, 5), and a snapshot rectangle (0, 0)-(8, 8) becomes
  // (30, 5)-(38, 13).
  shift_ = TPoint{oldBounds_.Left - newBounds_.Left, oldBounds_.Top - newBounds_.Top};
  if (expanded_) OffsetRect(SnapshotRect, shift_.X, shift_.Y);
  TBitmap *image, *mask;
  InitLayer(Layer, umColourAndAlpha, image, mask);
  InitRegion(image, mask, SnapshotRect);
}

void TUndoExpandLayer::ShrinkBack() {
  if (!expanded_) return;
  TLayerItem* layer = GetLayer();
  if (!layer) return;
  // The old picture in the coordinates of the enlarged one: with the shift (30, 5) and an old size
  // of 100 x 80, (30, 5)-(130, 85).
  const TRect old{shift_.X, shift_.Y, shift_.X + oldBounds_.Width(), shift_.Y + oldBounds_.Height()};
  CropBitmap(layer->Image, old);
  if (hadMask_)
    CropBitmap(layer->Mask, old);
  else
    layer->Mask.Clear();
  layer->Offset = oldBounds_.TopLeft();
}

void TUndoExpandLayer::NotifyCloneSource(bool Redo) {
  if (expanded_ && GetParam(upCloneSourceMoved) == 1 && OnShiftCloneSource) OnShiftCloneSource(*this, Redo);
}

// The snapshot is in the coordinates of the enlarged layer, so its pixels go back before the layer
// is cut down. The size changes after the base has made its thumbnail, hence the second one.
void TUndoExpandLayer::Undo() {
  TUndoLayerItem::Undo();
  ShrinkBack();
  UpdateThumbnail();
  NotifyCloneSource(false);
}

void TUndoExpandLayer::Redo() {
  if (TLayerItem* layer = GetLayer(); layer && expanded_) {
    // As the enlargement did: an opaque mask first, the new area white in
    // the image and transparent in the mask.
    layer->EnsureMask(false);
    ExpandBitmap(&layer->Image, newBounds_.Width(), newBounds_.Height(), shift_.X, shift_.Y);
    ExpandBitmap(&layer->Mask, newBounds_.Width(), newBounds_.Height(), shift_.X, shift_.Y);
    layer->Offset = newBounds_.TopLeft();
  }
  // After the enlargement, as the stored region fits only the enlarged bitmaps.
  TUndoLayerItem::Redo();
  NotifyCloneSource(true);
}
