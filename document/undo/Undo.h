// The undo history of a document: a list of items (TUndoList), each holding
// what an operation was about to destroy, so that Undo and Redo exchange
// the stored state with the live one instead of replaying the operation.
//
// Pixel items keep packed copies (BmpMem24.h, BmpMem8.h) of the region or
// the whole of a bitmap; layer items reach their layer through the layer
// facade by index (LayerIndex), never by address, and look the layer's
// bitmaps up again before every use, so an item never holds a pointer into
// a layer that a later step freed. Whole-document items hold one sub-item
// per layer, as many as the document has.
//
// Nothing here raises on a failed capture: a capture that cannot get its
// memory leaves its copy empty and the item answers CaptureFailed(), which
// the main window checks to refuse the operation. Undo and Redo raise only
// when a whole exchange (a layer whose size changed) cannot get its memory;
// the bitmap being exchanged is then left whole and the list's position
// stays.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/model/layers.h"
#include "document/undo/BmpMem24.h"
#include "document/undo/BmpMem8.h"
#include "platform/core/Types.h"

class TBitmap;
class TLayerNavigatorFacade;
class TLayeredDocument;
class TTextData;
class TUndoItem;

// The parameter slots (GetParam / SetParam, 1 to 10) as the main window
// uses them; the list itself never reads them.
constexpr int upColorCount = 1;      // colour count before the operation
constexpr int upUndoKind = 2;        // the undo kind pushed
constexpr int upFadePercent = 3;     // percent of the last fade
constexpr int upResolution = 4;      // ResolutionX x 1000, rounded
constexpr int upOffsetX = 5;         // offset applied to every layer above
constexpr int upOffsetY = 6;         //   the background
constexpr int upTransform = 7;       // flip or turn code applied to them
constexpr int upNoFade = 8;          // 1: the result cannot be faded
constexpr int upCloneSourceMoved = 9;  // 1: the clone source moved with this enlargement

// What a pixel item stores (TUndoBmpItem::Mode).
constexpr uint8_t umColourAndAlpha = 0;
constexpr uint8_t umColour = 1;
constexpr uint8_t umAlpha = 2;

class TUndoList {
 public:
  // At most MaxCount items: past it the oldest is dropped and Overflow
  // set. 0 or less: no limit (the sub-item lists of whole-document items).
  explicit TUndoList(int MaxCount);
  ~TUndoList();
  TUndoList(const TUndoList&) = delete;
  TUndoList& operator=(const TUndoList&) = delete;

  int MaxCount() const { return maxCount_; }
  int Count() const { return static_cast<int>(items_.size()); }
  // The current item, the one the next Undo reverts; -1 for none.
  int ItemIndex() const { return itemIndex_; }
  // Set when the oldest item had to be dropped.
  bool Overflow() const { return overflow_; }
  void ResetOverflow() { overflow_ = false; }

  // MakeRoom, then the item (its Caption already set) is appended and
  // becomes current. Answers the item.
  TUndoItem* Add(std::unique_ptr<TUndoItem> Item);
  // Drops the redo tail, then the oldest item when the list is full.
  void MakeRoom();
  // Frees the item at Index (nothing outside the list). An item at or
  // below ItemIndex moves ItemIndex down with it, so the current item stays
  // current, or its predecessor becomes current when it is the one deleted.
  void Delete(int Index);
  // Frees every item after ItemIndex, the last first.
  void DeleteRedoTail();
  // Withdraws the last item (an operation that was cancelled); ItemIndex
  // becomes the last remaining one.
  void DeleteLast();
  void Clear();

  TUndoItem* GetItem(int Index) const;  // nullptr outside the list
  TUndoItem* Current() const { return GetItem(itemIndex_); }
  TUndoItem* RedoItem() const { return GetItem(itemIndex_ + 1); }
  TUndoItem* PreviousItem() const { return GetItem(itemIndex_ - 1); }

  void Undo();  // the current item's Undo, then ItemIndex - 1
  void Redo();  // ItemIndex + 1, then that item's Redo
  // Every item still done, the last first; every item undone, the first
  // first.
  void UndoAll();
  void RedoAll();

  // Pixel bytes held by every item, sub-items included.
  int64_t MemorySize() const;
  // The captions, in the order of the items, oldest first.
  const std::vector<std::string>& Captions() const { return captions_; }
  // The captions as one text, a line each.
  std::string GetCaptions() const;
  // Some item of the list could not capture what it should hold.
  bool CaptureFailed() const;

 private:
  std::vector<std::unique_ptr<TUndoItem>> items_;
  std::vector<std::string> captions_;
  int maxCount_;
  int itemIndex_ = -1;
  bool overflow_ = false;
};

class TUndoItem {
 public:
  TUndoItem();
  virtual ~TUndoItem();
  TUndoItem(const TUndoItem&) = delete;
  TUndoItem& operator=(const TUndoItem&) = delete;

  // Sub-items: Undo the last first, Redo the first first.
  virtual void Undo();
  virtual void Redo();
  virtual int64_t MemorySize() const;
  // A capture of the item, or of an item it holds, could not get its
  // memory: the item cannot give back what the operation destroys.
  virtual bool CaptureFailed() const;

  // Program-wide, from 1, never repeated while the program runs.
  int32_t SeqNo() const { return seqNo_; }
  std::string Caption;  // set before the item is added to a list

  // Parameters 1 to 10, all 0 at first; 0 / nothing outside that range.
  int32_t GetParam(int Index) const;
  void SetParam(int Index, int32_t Value);

  TUndoList& SubItems() { return subItems_; }
  const TUndoList& SubItems() const { return subItems_; }

 private:
  int32_t seqNo_;
  std::array<int32_t, 10> params_{};
  TUndoList subItems_{0};
};

// Pixels of a colour bitmap and / or its grey alpha mask, of a region or
// the whole. The live bitmaps are not owned; for a plain pixel item they
// must outlive it (layer items look them up by index instead).
class TUndoBmpItem : public TUndoItem {
 public:
  // Mode 0 with both bitmaps, 2 with only Mask, else 1. A whole snapshot
  // keeps the whole bitmaps (the Mask's rectangle in Mode 2, else the
  // Image's); a region snapshot keeps Rect clipped to the same bitmap.
  static std::unique_ptr<TUndoBmpItem> CreateWhole(TBitmap* Image, TBitmap* Mask);
  static std::unique_ptr<TUndoBmpItem> CreateRegion(TBitmap* Image, TBitmap* Mask, TRect Rect);

  TRect Region() const { return region_; }  // clipped, in the bitmap's coordinates
  bool RegionMode() const { return regionMode_; }
  uint8_t Mode() const { return mode_; }
  const TBmp24& Pixels() const { return pixels_; }
  const TBmp8& Alpha() const { return alpha_; }
  // The bitmaps restored into (null when there is none, or the layer is gone).
  TBitmap* LiveImage();
  TBitmap* LiveMask();

  // Takes Rect (clipped to Mask in Mode 2, else to Image) as the region and
  // stores that region of the given bitmaps by Mode; the live bitmaps and
  // RegionMode stay. Operations that keep copies of the layer aside call it
  // when they end, with those copies and the rectangle they touched. False
  // when the capture could not get its memory.
  bool CaptureRegion(const TBitmap* Image, const TBitmap* Mask, TRect Rect);

  // True in RegionMode; else the live bitmaps still have the stored sizes
  // (Mode 1 the image, 2 the mask, 0 both; a missing bitmap does not).
  virtual bool SizesMatch();
  // Exchanges the stored pixels with the live ones: in place in RegionMode
  // or while the sizes match, else whole bitmaps with their sizes.
  void SwapPixels();
  // The same choice, putting the stored pixels back and keeping them.
  void Restore();
  // Region items, Percent > 0 (>= 100 is Restore): the stored pixels
  // blended back over the live ones at Percent. The colour of a Mode 0
  // item is weighted by its stored alpha as well (TBmp24::BlendRectWithAlpha),
  // so the colour of pixels that were transparent before does not come
  // back into the result.
  void Fade(int Percent);
  // Region items: the stored pixels back through a grey bitmap of the
  // layer's size: 0 puts the stored pixel back, 255 keeps the live one.
  void RestoreThroughMask(const TBitmap& Mask);
  // RestoreThroughMask for a mask of MaskWidth x MaskHeight that is never
  // built whole. Parts is called once, on the calling thread, with a blend
  // function: Blend(Part, MaskRows, Stride) puts back the part Part (layer
  // pixels) through the mask's bytes of that part, given as
  // TBmp24::BlendPartThroughMask takes them. Parts may call it from several
  // threads at once for parts that do not overlap. What the parts cover gets
  // the bytes the whole mask would give it; the rest stays live, as under
  // a mask byte of 255.
  using TMaskPartBlend = std::function<void(TRect Part, const uint8_t* MaskRows, int64_t Stride)>;
  void RestoreThroughMaskParts(int MaskWidth, int MaskHeight,
                               const std::function<void(const TMaskPartBlend& Blend)>& Parts);

  void Undo() override;  // pixels, then sub-items
  void Redo() override;
  int64_t MemorySize() const override;
  bool CaptureFailed() const override;

 protected:
  TUndoBmpItem() = default;
  void InitWhole(TBitmap* Image, TBitmap* Mask);
  void InitRegion(TBitmap* Image, TBitmap* Mask, TRect Rect);
  // Layer items point LiveImage and LiveMask at their layer's bitmaps.
  virtual void RebindLive() {}

  TBitmap* liveImage_ = nullptr;
  TBitmap* liveMask_ = nullptr;

 private:
  void Init(TBitmap* Image, TBitmap* Mask);
  bool Capture(const TBitmap* Image, const TBitmap* Mask, const TRect* Rect);

  TRect region_{};
  bool regionMode_ = false;
  uint8_t mode_ = umColour;
  bool captureFailed_ = false;
  TBmp24 pixels_;
  TBmp8 alpha_;
};

// Pixels and properties of one layer of the document behind Navigator.
// The creator sets LayerIndex and Navigator right after creating the item
// and before adding it.
class TUndoLayerItem : public TUndoBmpItem {
 public:
  // Mode 0 or 1 keeps the layer's image, 0 or 2 its mask.
  static std::unique_ptr<TUndoLayerItem> CreateWhole(TLayerItem& Layer, uint8_t Mode);
  static std::unique_ptr<TUndoLayerItem> CreateRegion(TLayerItem& Layer, uint8_t Mode, TRect Rect);

  int32_t LayerIndex = 0;  // in the document's layer list, 0 = background
  TLayerNavigatorFacade* Navigator = nullptr;  // not owned

  // The layer's properties at creation (no pixels, no text data).
  const TLayerItem& LayerCopy() const { return layerCopy_; }
  // The layer at LayerIndex; nullptr without a navigator or such a layer.
  TLayerItem* GetLayer() const;
  // Exchanges every property AssignProperties copies with LayerCopy.
  void SwapProperties();
  void SwapOffset();
  // The layer-move command pushes its item after the move and stores the
  // offset from before it this way.
  void SetStoredOffset(TPoint Point) { layerCopy_.Offset = Point; }

  bool SizesMatch() override;
  // Properties, pixels, sub-items, then the layer's thumbnail.
  void Undo() override;
  void Redo() override;

 protected:
  TUndoLayerItem() = default;
  // The layer's image by Mode 0 or 1 and its mask by Mode 0 or 2 into
  // Image and Mask, its properties into LayerCopy.
  void InitLayer(TLayerItem& Layer, uint8_t Mode, TBitmap*& Image, TBitmap*& Mask);
  void RebindLive() override;
  void UpdateThumbnail();

  TLayerItem layerCopy_;

 private:
  bool wantsImage_ = false;
  bool wantsMask_ = false;
};

// Layer properties only (visibility, lock, options, name, a move).
class TUndoLayerInfos : public TUndoLayerItem {
 public:
  explicit TUndoLayerInfos(TLayerItem& Layer);
  void Undo() override;  // properties, thumbnail
  void Redo() override;
};

// A change of the layer order. The layer-order command creates it after
// the move (LayerIndex the new place) and sets OtherIndex to the old one.
class TUndoLayerIndex : public TUndoLayerItem {
 public:
  explicit TUndoLayerIndex(TLayerItem& Layer);
  int32_t OtherIndex = 0;
  // Moves the layer between the two places and exchanges the indexes.
  void SwapIndex();
  void Undo() override { SwapIndex(); }
  void Redo() override { SwapIndex(); }
};

// A whole layer, to put back (deletion) or take away again (creation):
// a bitmap layer's image and mask, a text layer's data, every property.
class TUndoCreateDeleteLayer : public TUndoLayerItem {
 public:
  explicit TUndoCreateDeleteLayer(TLayerItem& Layer);
  ~TUndoCreateDeleteLayer() override;
  const TTextData* TextData() const { return textData_.get(); }
  // Adds the stored layer again at LayerIndex, through the navigator, with
  // every stored property, and makes it current. Nothing when LayerIndex
  // is not a place in the list.
  void RecreateLayer();
  void DeleteLayer();

 private:
  std::unique_ptr<TTextData> textData_;
};

// Pushed right after a layer was created: Undo deletes it (then its
// sub-items), Redo brings it back (then its sub-items).
class TUndoCreateLayer : public TUndoCreateDeleteLayer {
 public:
  using TUndoCreateDeleteLayer::TUndoCreateDeleteLayer;
  void Undo() override {
    DeleteLayer();
    TUndoItem::Undo();
  }
  void Redo() override {
    RecreateLayer();
    TUndoItem::Redo();
  }
};

// Pushed before a layer is deleted: Undo brings it back.
class TUndoDeleteLayer : public TUndoCreateDeleteLayer {
 public:
  using TUndoCreateDeleteLayer::TUndoCreateDeleteLayer;
  void Undo() override { RecreateLayer(); }
  void Redo() override { DeleteLayer(); }
};

// Pushed after a new background was inserted under the old one (the item's
// layer is the new background, layer 0).
class TUndoInsertBakground : public TUndoLayerItem {
 public:
  explicit TUndoInsertBakground(TLayerItem& Layer);
  std::string OldBackgroundName;  // the name the old background received
  bool HadAlpha = false;          // the old background had a mask before
  bool AutoTransparent = false;   // the new background was made transparent
  void Undo() override;
  void Redo() override;
};

// Merging Upper into Target, the layer below it. With RegionOnly (only when
// Target is the background) and a non-empty Upper, only the part of Target
// that Upper and its drop shadow cover is kept; else Target whole.
class TUndoMergeLayers : public TUndoLayerItem {
 public:
  TUndoMergeLayers(TLayerItem& Upper, TLayerItem& Target, bool RegionOnly);
  ~TUndoMergeLayers() override;
  // The upper layer's index; call after Navigator is set.
  void SetDeletedLayerIndex(int Index);
  const TUndoDeleteLayer& DeletedLayer() const { return *deletedLayer_; }
  void Undo() override;  // the target back, then the upper layer back
  void Redo() override;
  int64_t MemorySize() const override;
  bool CaptureFailed() const override;

 private:
  std::unique_ptr<TUndoDeleteLayer> deletedLayer_;
};

// An operation on every layer: the background whole, and one sub-item per
// layer above it (AddLayerItems, right after the item is pushed).
class TUndoAllLayers : public TUndoLayerItem {
 public:
  explicit TUndoAllLayers(TLayerItem& Background);
  void AddLayerItems();
};

// Merging every layer (or every visible one) into the background.
class TUndoMergeAll : public TUndoLayerItem {
 public:
  explicit TUndoMergeAll(TLayerItem& Background);
  bool BackgroundVisible = true;  // set by the creator
  // A deletion sub-item for every layer above the background that is
  // visible, or for every one with AllLayers.
  void AddDeletedLayers(bool AllLayers);
  // Background pixels and visibility; layers re-created from the lowest
  // index up (Undo) and deleted from the highest down (Redo), so the
  // stored indexes hold. The background's other properties stay.
  void Undo() override;
  void Redo() override;
};

// Showing or hiding every layer: the background's properties and one
// property sub-item per layer above it (AddLayerInfos).
class TUndoShowHideAll : public TUndoLayerItem {
 public:
  explicit TUndoShowHideAll(TLayerItem& Background);
  void AddLayerInfos();
  void Undo() override;
  void Redo() override;
};

// A text layer's data and offset; its pixels are rendered again from the
// data on every exchange.
class TUndoTextData : public TUndoLayerItem {
 public:
  explicit TUndoTextData(TLayerItem& Layer);
  ~TUndoTextData() override;
  const TTextData& TextData() const { return *textData_; }
  void SwapTextData();
  void Undo() override;
  void Redo() override;

 private:
  std::unique_ptr<TTextData> textData_;
};

// An operation that first enlarges the layer to cover NeededRect (cut to
// the document) and then changes SnapshotRect (layer coordinates before
// the enlargement). Undo cuts the layer back to its old size and place.
class TUndoExpandLayer : public TUndoLayerItem {
 public:
  TUndoExpandLayer(TLayerItem& Layer, TLayeredDocument& Document, TRect NeededRect, TRect SnapshotRect);
  TRect OldBounds() const { return oldBounds_; }
  TRect NewBounds() const { return newBounds_; }
  bool Expanded() const { return expanded_; }
  // How far the old pixels moved inside the bigger bitmaps (never negative).
  TPoint GetShift() const { return shift_; }
  // The old size, content and place again (nothing unless Expanded); a
  // layer that had no mask before is left without one.
  void ShrinkBack();
  void Undo() override;  // the layer item's undo, then ShrinkBack
  void Redo() override;  // enlarged again, then the layer item's redo

 private:
  void NotifyCloneSource(bool Redo);

  TRect oldBounds_{};
  TRect newBounds_{};
  bool expanded_ = false;
  bool hadMask_ = false;
  TPoint shift_{};
};

// Undo and Redo of an enlargement whose parameter upCloneSourceMoved is 1
// call this hook after the layer changed size, so that the clone stamp
// moves its source back (Redo false) or forward again (Redo true) by the
// item's shift: the clone stroke that enlarged the layer moved the source
// by that shift and sets the parameter. Set by the tool palette; empty by
// default.
using TShiftCloneSourceHook = std::function<void(const TUndoExpandLayer& Item, bool Redo)>;
extern TShiftCloneSourceHook OnShiftCloneSource;
