// The list, the base item and the pixel item; the layer items are in
// UndoLayers.cpp.
#include "document/undo/Undo.h"

#include <atomic>
#include <utility>

#include "pixel/RectUtils.h"
#include "platform/graphics/Bitmap.h"

// ---- TUndoList ---------------------------------------------------------------

TUndoList::TUndoList(int MaxCount) : maxCount_(MaxCount) {}

// Clear frees the items from the newest to the oldest.
TUndoList::~TUndoList() { Clear(); }

TUndoItem* TUndoList::Add(std::unique_ptr<TUndoItem> Item) {
  if (!Item) return nullptr;
  MakeRoom();
  // Both vectors get their room before either one changes. If memory runs out here or while the
  // caption is copied, items_ and captions_ still have the same length, and the final push_back
  // only moves a pointer into reserved space.
  items_.reserve(items_.size() + 1);
  captions_.reserve(captions_.size() + 1);
  // The list keeps its own copy of the caption, so changing Item->Caption after Add does not alter
  // Captions or GetCaptions.
  captions_.push_back(Item->Caption);
  items_.push_back(std::move(Item));
  itemIndex_ = Count() - 1;
  return items_.back().get();
}

void TUndoList::MakeRoom() {
  DeleteRedoTail();
  // Tested after the redo tail is gone, so undone items make room first and overflow_ is set only
  // when an item still done is lost. With a limit of 3 and 3 done items, Delete(0) leaves 2 items
  // and index 1, and Add then brings the index back to 2.
  if (maxCount_ > 0 && Count() >= maxCount_) {
    while (Count() >= maxCount_) Delete(0);
    overflow_ = true;
  }
}

void TUndoList::Delete(int Index) {
  if (Index < 0 || Index >= Count()) return;
  // Out of the list first, so the item never sits freed in it.
  std::unique_ptr<TUndoItem> item = std::move(items_[Index]);
  items_.erase(items_.begin() + Index);
  captions_.erase(captions_.begin() + Index);
  // With items A, B, C and B current (index 1), deleting A gives index 0, still B; deleting B
  // gives index 0, now A; deleting C leaves the index at 1.
  if (Index <= itemIndex_) --itemIndex_;
  if (itemIndex_ > Count() - 1) itemIndex_ = Count() - 1;
}

void TUndoList::DeleteRedoTail() {
  while (Count() - 1 > itemIndex_) Delete(Count() - 1);
}

void TUndoList::DeleteLast() {
  // On an empty list this passes -1, which Delete ignores, and the index ends as -1.
  Delete(Count() - 1);
  itemIndex_ = Count() - 1;
}

void TUndoList::Clear() {
  while (Count() > 0) Delete(Count() - 1);
  itemIndex_ = -1;
  overflow_ = false;
}

TUndoItem* TUndoList::GetItem(int Index) const {
  // Undo, Redo, UndoAll and RedoAll rely on this range test: index -1 or one past the end gives
  // nullptr, and that is what stops them.
  return Index < 0 || Index >= Count() ? nullptr : items_[Index].get();
}

void TUndoList::Undo() {
  TUndoItem* item = Current();
  if (!item) return;
  // The index moves only after the item's Undo has returned, so an exception leaves the same item
  // current.
  item->Undo();
  --itemIndex_;
}

void TUndoList::Redo() {
  TUndoItem* item = RedoItem();
  if (!item) return;
  ++itemIndex_;
  item->Redo();
}

void TUndoList::UndoAll() {
  while (Current()) Undo();
}

void TUndoList::RedoAll() {
  while (RedoItem()) Redo();
}

int64_t TUndoList::MemorySize() const {
  int64_t sum = 0;
  for (const auto& item : items_) sum += item->MemorySize();
  return sum;
}

std::string TUndoList::GetCaptions() const {
  std::string text;
  for (const std::string& caption : captions_) {
    text += caption;
    text += '\n';
  }
  return text;
}

bool TUndoList::CaptureFailed() const {
  for (const auto& item : items_)
    if (item->CaptureFailed()) return true;
  return false;
}

// ---- TUndoItem ---------------------------------------------------------------

namespace {
// Atomic, so items created on different threads still get distinct numbers; the increment comes
// first, which makes the first number 1.
std::atomic<int32_t> lastSeqNo{0};
}

TUndoItem::TUndoItem() : seqNo_(++lastSeqNo) {}

TUndoItem::~TUndoItem() = default;

void TUndoItem::Undo() { subItems_.UndoAll(); }

void TUndoItem::Redo() { subItems_.RedoAll(); }

int64_t TUndoItem::MemorySize() const { return subItems_.MemorySize(); }

bool TUndoItem::CaptureFailed() const { return subItems_.CaptureFailed(); }

int32_t TUndoItem::GetParam(int Index) const {
  // Slots count from 1 and the array from 0: slot 10 is params_[9].
  return Index >= 1 && Index <= 10 ? params_[Index - 1] : 0;
}

void TUndoItem::SetParam(int Index, int32_t Value) {
  if (Index >= 1 && Index <= 10) params_[Index - 1] = Value;
}

// ---- TUndoBmpItem ------------------------------------------------------------

std::unique_ptr<TUndoBmpItem> TUndoBmpItem::CreateWhole(TBitmap* Image, TBitmap* Mask) {
  // The constructor is protected, so std::make_unique could not reach it; this static member can.
  std::unique_ptr<TUndoBmpItem> item(new TUndoBmpItem);
  item->InitWhole(Image, Mask);
  return item;
}

std::unique_ptr<TUndoBmpItem> TUndoBmpItem::CreateRegion(TBitmap* Image, TBitmap* Mask, TRect Rect) {
  std::unique_ptr<TUndoBmpItem> item(new TUndoBmpItem);
  item->InitRegion(Image, Mask, Rect);
  return item;
}

void TUndoBmpItem::Init(TBitmap* Image, TBitmap* Mask) {
  liveImage_ = Image;
  liveMask_ = Mask;
  mode_ = Image && Mask ? umColourAndAlpha : Mask ? umAlpha : umColour;
  // Emptying both copies means the one that the mode leaves out holds nothing and adds nothing to
  // MemorySize.
  pixels_.Clear();
  alpha_.Clear();
}

void TUndoBmpItem::InitWhole(TBitmap* Image, TBitmap* Mask) {
  Init(Image, Mask);
  regionMode_ = false;
  const TBitmap* reference = mode_ == umAlpha ? Mask : Image;
  region_ = reference ? GraphicRect(*reference) : TRect{};
  Capture(Image, Mask, nullptr);
}

void TUndoBmpItem::InitRegion(TBitmap* Image, TBitmap* Mask, TRect Rect) {
  Init(Image, Mask);
  regionMode_ = true;
  CaptureRegion(Image, Mask, Rect);
}

// A null Rect stands for the whole bitmap. Each capture call stands to the left of &&, so the
// alpha is still captured when the colour failed. The flag is overwritten every time: a later
// successful capture clears an earlier failure.
bool TUndoBmpItem::Capture(const TBitmap* Image, const TBitmap* Mask, const TRect* Rect) {
  bool ok = true;
  if (mode_ != umAlpha) ok = (Rect ? pixels_.CaptureRect(Image, *Rect) : pixels_.Capture(Image)) && ok;
  if (mode_ != umColour) ok = (Rect ? alpha_.CaptureRect(Mask, *Rect) : alpha_.Capture(Mask)) && ok;
  captureFailed_ = !ok;
  return ok;
}

bool TUndoBmpItem::CaptureRegion(const TBitmap* Image, const TBitmap* Mask, TRect Rect) {
  const TBitmap* reference = mode_ == umAlpha ? Mask : Image;
  if (reference)
    ClipRectToGraphic(Rect, *reference);
  else
    Rect = TRect{};
  // Stored already clipped, because swaps, blends and put-backs pass region_ again later and act
  // only if it clips to the size of the copy.
  region_ = Rect;
  return Capture(Image, Mask, &region_);
}

TBitmap* TUndoBmpItem::LiveImage() {
  RebindLive();
  return liveImage_;
}

TBitmap* TUndoBmpItem::LiveMask() {
  RebindLive();
  return liveMask_;
}

bool TUndoBmpItem::SizesMatch() {
  if (regionMode_) return true;
  RebindLive();
  const auto same = [](const TBitmap* live, int w, int h) {
    // A missing bitmap counts as a mismatch.
    return live && live->Width() == w && live->Height() == h;
  };
  const bool image = same(liveImage_, pixels_.Width(), pixels_.Height());
  const bool mask = same(liveMask_, alpha_.Width(), alpha_.Height());
  switch (mode_) {
    case umColour:
      return image;
    case umAlpha:
      return mask;
    default:
      return image && mask;
  }
}

// An exchange is its own inverse, so Undo and Redo both call this: after one call the copies hold
// what was live, and the next call returns it.
void TUndoBmpItem::SwapPixels() {
  const bool inPlace = SizesMatch();  // rebinds the live bitmaps
  if (inPlace) {
    const TBitmap* reference = mode_ == umAlpha ? liveMask_ : liveImage_;
    const TRect r = regionMode_ ? region_ : reference ? GraphicRect(*reference) : TRect{};
    if (mode_ != umAlpha && liveImage_) pixels_.SwapRect(*liveImage_, r);
    if (mode_ != umColour && liveMask_) alpha_.SwapRect(*liveMask_, r);
  } else {
    // The sizes differ, so each bitmap is exchanged whole and the copy takes over the live size
    // for the way back.
    if (mode_ != umAlpha && liveImage_) pixels_.SwapAll(*liveImage_);
    if (mode_ != umColour && liveMask_) alpha_.SwapAll(*liveMask_);
  }
}

void TUndoBmpItem::Restore() {
  const bool inPlace = SizesMatch();
  if (inPlace) {
    const TBitmap* reference = mode_ == umAlpha ? liveMask_ : liveImage_;
    const TRect r = regionMode_ ? region_ : reference ? GraphicRect(*reference) : TRect{};
    // PutRect leaves the copy as it was, so Restore can be repeated, or followed by a Fade.
    if (mode_ != umAlpha && liveImage_) pixels_.PutRect(*liveImage_, r);
    if (mode_ != umColour && liveMask_) alpha_.PutRect(*liveMask_, r);
  } else {
    if (mode_ != umAlpha && liveImage_) pixels_.PutAll(*liveImage_);
    if (mode_ != umColour && liveMask_) alpha_.PutAll(*liveMask_);
  }
}

void TUndoBmpItem::Fade(int Percent) {
  if (!regionMode_ || Percent <= 0) return;
  if (Percent >= 100) {
    Restore();
    return;
  }
  RebindLive();
  if (liveImage_) {
    // The weighting reads the stored alpha_, not the live mask, so the mask blend further down
    // does not influence the colour.
    if (mode_ == umColourAndAlpha)
      pixels_.BlendRectWithAlpha(*liveImage_, region_, alpha_, Percent);
    else if (mode_ == umColour)
      pixels_.BlendRect(*liveImage_, region_, Percent);
  }
  // For example, a stored 200 over a live 100 at 25 percent gives 100 + 25 x 100 div 100 = 125.
  if (mode_ != umColour && liveMask_) alpha_.BlendRect(*liveMask_, region_, Percent);
}

void TUndoBmpItem::RestoreThroughMask(const TBitmap& Mask) {
  if (!regionMode_) return;
  RebindLive();
  if (mode_ != umAlpha && liveImage_) pixels_.BlendRectThroughMask(*liveImage_, region_, &Mask);
  // For example, a stored 200 over a live 100 under mask byte 155 gives 100 + 100 x 100 div 255 =
  // 139.
  if (mode_ != umColour && liveMask_) alpha_.BlendRectThroughMask(*liveMask_, region_, &Mask);
}

void TUndoBmpItem::RestoreThroughMaskParts(
    int MaskWidth, int MaskHeight, const std::function<void(const TMaskPartBlend& Blend)>& Parts) {
  if (!regionMode_ || MaskWidth <= 0 || MaskHeight <= 0) return;
  RebindLive();
  // The whole mask's checks, once: the region as the blends clip it must
  // lie inside the mask.
  auto target = [&](TBitmap* Live, bool Wanted) -> TBitmap* {
    if (!Wanted || !Live) return nullptr;
    // Clips a copy, since region_ itself must stay unchanged. Image and mask are judged
    // separately: a region reaching x = 300 under a mask 256 wide yields nullptr, and that bitmap
    // is left alone.
    TRect r = region_;
    ClipRectToGraphic(r, *Live);
    return r.Right > MaskWidth || r.Bottom > MaskHeight ? nullptr : Live;
  };
  TBitmap* image = target(liveImage_, mode_ != umAlpha);
  TBitmap* mask = target(liveMask_, mode_ != umColour);
  // Parts is not called at all when there is nothing to blend into.
  if (!image && !mask) return;
  // The blend function refers to locals of this call, so Parts must not keep it or use it after
  // returning.
  Parts([&](TRect Part, const uint8_t* MaskRows, int64_t Stride) {
    if (image) pixels_.BlendPartThroughMask(*image, region_, Part, MaskRows, Stride);
    if (mask) alpha_.BlendPartThroughMask(*mask, region_, Part, MaskRows, Stride);
  });
}

void TUndoBmpItem::Undo() {
  SwapPixels();
  TUndoItem::Undo();
}

void TUndoBmpItem::Redo() {
  SwapPixels();
  TUndoItem::Redo();
}

int64_t TUndoBmpItem::MemorySize() const {
  return TUndoItem::MemorySize() + pixels_.MemorySize() + alpha_.MemorySize();
}

bool TUndoBmpItem::CaptureFailed() const { return captureFailed_ || TUndoItem::CaptureFailed(); }
