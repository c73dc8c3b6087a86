/*
 * Holds a layer's copying and bounds, and the ordered list that owns the layers. The list reports
 * additions, removals and moves to its owner document, when it has one, through Invalidate, and
 * keeps the owner's CurrentLayerIndex in range on removal. Text data is created through a hook, so
 * this code need not know its concrete type.
 */
#include "document/layers.h"

#include <algorithm>

#include "document/LayeredDocument.h"
#include "platform/core/Exceptions.h"

// Both hooks are tested before each call, so layers also work with none installed.
TCreateLayerDataHook OnCreateLayerData;
TGetLayerDisplayNameHook OnGetLayerDisplayName;

TLayerItem::TLayerItem() = default;
TLayerItem::~TLayerItem() = default;

// Leaves the pixels, LayerData and any pending transform alone.
void TLayerItem::AssignProperties(const TLayerItem& Source) {
  Name = Source.Name;
  Visible = Source.Visible;
  Locked = Source.Locked;
  BlendMode = Source.BlendMode;
  Reserved = Source.Reserved;
  Kind = Source.Kind;
  Colour = Source.Colour;
  Invert = Source.Invert;
  Offset = Source.Offset;
  Opacity = Source.Opacity;
  Adjustment = Source.Adjustment;
  Shadow = Source.Shadow;
}

// The properties go first because they set Kind, which decides whether text data is copied. The
// data is created anew and then filled, so the two layers do not share it.
void TLayerItem::Assign(const TLayerItem& Source) {
  AssignProperties(Source);
  if (Kind == lkText && Source.LayerData && OnCreateLayerData) {
    OnCreateLayerData(*this);
    if (LayerData) LayerData->Assign(Source.LayerData.get());
  }
  Image.Assign(Source.Image);
  Mask.Assign(Source.Mask);
}

void TLayerItem::EnsureMask(bool) {}
void TLayerItem::DiscardTransformation() { PendingTransform.reset(); }
void TLayerItem::ApplyTransformation() {}
void TLayerItem::RotateBy(double) {}
void TLayerItem::SkewBy(double, double) {}
void TLayerItem::FlipHorizontal() {}
void TLayerItem::FlipVertical() {}
void TLayerItem::Rotate90Clockwise() {}
void TLayerItem::Rotate90CounterClockwise() {}
void TLayerItem::Rotate180() {}
void TLayerItem::Resize(int, int) {}
bool TLayerItem::IsTransparentAt(TPoint) const { return false; }
bool TLayerItem::CropToContent() { return false; }

// A pending transform replaces offset and size. Otherwise offset (10, -5) with a 30 x 20 image
// gives (10, -5, 40, 15), right and bottom exclusive.
TRect TLayerItem::GetBounds() const {
  if (PendingTransform) {
    TRect r;
    PendingTransform->GetTransformedBounds(r);
    return r;
  }
  return TRect{Offset.X, Offset.Y, Offset.X + Image.Width(), Offset.Y + Image.Height()};
}

std::string TLayerItem::GetDisplayName() const {
  std::string name = Name;
  if (OnGetLayerDisplayName) OnGetLayerDisplayName(*this, name);
  return name;
}

TLayerList::TLayerList(TLayeredDocument* Owner) : owner_(Owner) {}
// Frees the layers without going through Clear, so the owner is not called.
TLayerList::~TLayerList() { items_.clear(); }

TLayerItem& TLayerList::GetItem(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return *items_[Index];
}

int TLayerList::Add(std::unique_ptr<TLayerItem> Layer) {
  items_.push_back(std::move(Layer));
  if (owner_) owner_->Invalidate();
  return Count() - 1;
}

void TLayerList::Delete(int Index) {
  // Called only for its range check, which throws before anything changes.
  GetItem(Index);
  items_.erase(items_.begin() + Index);
  if (owner_) {
    // Deleting the last of three layers while it is current moves the index from 2 to 1; deleting
    // the only layer gives -1.
    if (owner_->CurrentLayerIndex >= Count()) owner_->CurrentLayerIndex = Count() - 1;
    owner_->Invalidate();
  }
}

void TLayerList::Clear() {
  while (Count() > 0) Delete(0);
  if (owner_) owner_->CurrentLayerIndex = -1;
}

int TLayerList::IndexOf(const TLayerItem* Layer) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[i].get() == Layer) return i;
  return -1;
}

// NewIndex is the position in the finished list, as the item is taken out before it is inserted:
// moving 0 to 2 in A B C D gives B C A D. CurrentLayerIndex is left to the caller.
void TLayerList::Move(int CurIndex, int NewIndex) {
  GetItem(CurIndex);
  GetItem(NewIndex);
  auto item = std::move(items_[CurIndex]);
  items_.erase(items_.begin() + CurIndex);
  items_.insert(items_.begin() + NewIndex, std::move(item));
  if (owner_) owner_->Invalidate();
}

void TLayerList::Assign(const TLayerList& Source) {
  // The list is emptied before the copying starts, so Source must be a different list.
  Clear();
  for (const auto& src : Source.items_) {
    auto layer = std::make_unique<TLayerItem>();
    layer->Assign(*src);
    Add(std::move(layer));
  }
  if (owner_ && Count() > 0) owner_->CurrentLayerIndex = 0;
}
