/*
 * Carries out the pixel and bookkeeping work of single layers and of the list that owns them.
 * Geometry changes treat Image and Mask as a pair, so that both planes keep one size. Rotation and
 * skew build a pending transformation in document pixels and hand it to ApplyTransformation, which
 * turns it into pixels, moves Offset and frees it. The list holds its layers through unique
 * pointers and, when it has an owning document, keeps that document's current-layer index and
 * display in step with changes.
 */
#include "document/model/layers.h"

#include <algorithm>

#include "document/model/LayerUtils.h"
#include "document/model/LayeredDocument.h"
#include "pixel/Pixel24.h"
#include "platform/core/Exceptions.h"

TCreateLayerDataHook OnCreateLayerData;
TGetLayerDisplayNameHook OnGetLayerDisplayName;

TLayerItem::TLayerItem() = default;
TLayerItem::~TLayerItem() = default;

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

void TLayerItem::Assign(const TLayerItem& Source) {
  AssignProperties(Source);
  // Kind has just been copied by AssignProperties. The hook makes a fresh data object that is then
  // filled, so the two layers never share one.
  if (Kind == lkText && Source.LayerData && OnCreateLayerData) {
    OnCreateLayerData(*this);
    if (LayerData) LayerData->Assign(Source.LayerData.get());
  }
  Image.Assign(Source.Image);
  Mask.Assign(Source.Mask);
}

void TLayerItem::EnsureMask(bool White) {
  // A mask that exists is kept whatever White asks for; adjustment and colour layers get none.
  if (!Mask.Empty() || Kind == lkAdjustment || Kind == lkColor) return;
  NewBitmap24(Mask, Image.Width(), Image.Height(), White ? clWhite : clBlack);
}

void TLayerItem::DiscardTransformation() { PendingTransform.reset(); }

namespace {

// Moves the offset to the transformed bounds and frees the transformation
// on every exit, also when resampling fails.
class TApplyTransformationEnd {
 public:
  TApplyTransformationEnd(TLayerItem& Layer, TPoint TopLeft) : layer_(Layer), topLeft_(TopLeft) {}
  ~TApplyTransformationEnd() {
    layer_.Offset = topLeft_;
    layer_.DiscardTransformation();
  }
  TApplyTransformationEnd(const TApplyTransformationEnd&) = delete;
  TApplyTransformationEnd& operator=(const TApplyTransformationEnd&) = delete;

 private:
  TLayerItem& layer_;
  TPoint topLeft_;
};

}  // namespace

void TLayerItem::ApplyTransformation() {
  if (!PendingTransform) return;
  TTransformation& t = *PendingTransform;
  TRect bounds;
  t.GetTransformedBounds(bounds);
  // The guard keeps its own copy of the corner, so it can set Offset without asking the
  // transformation again.
  TApplyTransformationEnd end(*this, bounds.TopLeft());

  if (t.IsAxisAligned()) {
    // Mirrors and half turns pass the axis test too; their pixels are turned
    // exactly first (lossless, as a sampled half turn would lose an edge row
    // and column), and only then may the pixels stay or be resized.
    std::array<TPoint, 4> corners;
    t.GetTransformedCorners(corners);
    // Corner 0 is where the source's top-left pixel lands. After a half turn it lies at the bottom
    // right, so both flags are set and code 4 is used; a left-right mirror sets only mirrorX and
    // gives code 1.
    const bool mirrorX = corners[0].X != bounds.Left;
    const bool mirrorY = corners[0].Y != bounds.Top;
    if (mirrorX || mirrorY) {
      const int code = mirrorX && mirrorY ? 4 : mirrorX ? 1 : 0;
      FlipOrRotate(&Mask, code);
      FlipOrRotate(&Image, code);
    }
    if (!t.IsAxisAlignedSameSize()) Resize(bounds.Width(), bounds.Height());
    return;
  }
  EnsureMask(false);  // opaque, so the corners the rotation uncovers end transparent
  TransformImageAndMask(Image, Mask, t);
}

// Replaces a transformation still being previewed. The pivot is the image centre in layer pixels,
// (50, 30) for a 100 by 60 image, which is why the shift by Offset follows the turn.
void TLayerItem::RotateBy(double Angle) {
  auto t = std::make_unique<TAffineTransformation>();
  t->SetSourceRect(TRect{0, 0, Image.Width(), Image.Height()});
  t->Rotate(Image.Width() / 2.0, Image.Height() / 2.0, Angle);
  t->Translate(Offset.X, Offset.Y);  // layer pixels to document pixels
  PendingTransform = std::move(t);
  ApplyTransformation();  // frees it on every exit
}

void TLayerItem::SkewBy(double FX, double FY) {
  auto t = std::make_unique<TAffineTransformation>();
  t->SetSourceRect(TRect{0, 0, Image.Width(), Image.Height()});
  t->Skew(FX, FY);
  t->Translate(Offset.X, Offset.Y);  // layer pixels to document pixels
  PendingTransform = std::move(t);
  ApplyTransformation();  // frees it on every exit
}

void TLayerItem::FlipHorizontal() {
  FlipOrRotate(&Mask, 1);
  FlipOrRotate(&Image, 1);
}

void TLayerItem::FlipVertical() {
  FlipOrRotate(&Mask, 0);
  FlipOrRotate(&Image, 0);
}

// Offset is not touched, so the top-left corner stays put and the centre moves when the sides
// differ.
void TLayerItem::Rotate90Clockwise() {
  FlipOrRotate(&Mask, 2);
  FlipOrRotate(&Image, 2);
}

void TLayerItem::Rotate90CounterClockwise() {
  FlipOrRotate(&Mask, 3);
  FlipOrRotate(&Image, 3);
}

void TLayerItem::Rotate180() {
  FlipOrRotate(&Mask, 4);
  FlipOrRotate(&Image, 4);
}

void TLayerItem::Resize(int W, int H) {
  W = std::max(W, 1);
  H = std::max(H, 1);
  // An unchanged size returns before resampling, so the pixels stay exact.
  if (Image.Width() == W && Image.Height() == H) return;
  ResizeLayerBitmaps(W, H, Image, Mask);
}

bool TLayerItem::IsTransparentAt(TPoint P) const {
  if (P.X < 0 || P.Y < 0 || P.X >= Image.Width() || P.Y >= Image.Height()) return true;
  if (Mask.Empty()) return false;
  return IsMaskTransparentAt(Mask, P.X, P.Y);
}

bool TLayerItem::CropToContent() {
  const TPoint before = Offset;
  CropImageAndMaskToContent(Image, Mask, Offset);
  // Only a moved corner counts: a cut at the right or bottom edge alone changes the size but
  // answers false.
  return Offset != before;
}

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
  // The hook edits a copy; the stored Name stays as it is.
  if (OnGetLayerDisplayName) OnGetLayerDisplayName(*this, name);
  return name;
}

TLayerList::TLayerList(TLayeredDocument* Owner) : owner_(Owner) {}
TLayerList::~TLayerList() { items_.clear(); }

// Because the vector holds pointers, the reference survives adding and moving layers and ends only
// with its own layer.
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
  // Called for its range check, which raises before anything is erased.
  GetItem(Index);
  items_.erase(items_.begin() + Index);
  if (owner_) {
    // With three layers and index 2, deleting layer 2 leaves Count 2 and index 1; deleting the
    // last remaining layer gives -1.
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

void TLayerList::Move(int CurIndex, int NewIndex) {
  GetItem(CurIndex);
  GetItem(NewIndex);
  auto item = std::move(items_[CurIndex]);
  items_.erase(items_.begin() + CurIndex);
  // NewIndex is the place in the finished list: moving 0 to 2 in A, B, C first leaves B, C and
  // then gives B, C, A.
  items_.insert(items_.begin() + NewIndex, std::move(item));
  if (owner_) owner_->Invalidate();
}

void TLayerList::Assign(const TLayerList& Source) {
  Clear();
  for (const auto& src : Source.items_) {
    auto layer = std::make_unique<TLayerItem>();
    layer->Assign(*src);
    Add(std::move(layer));
  }
  if (owner_ && Count() > 0) owner_->CurrentLayerIndex = 0;
}

void TLayerList::TakeFrom(TLayerList& Source) {
  // Without this test Clear would destroy the very layers to be taken.
  if (&Source == this) return;
  Clear();
  // The layer objects themselves change hands, keeping their addresses and serial numbers.
  items_ = std::move(Source.items_);
  Source.items_.clear();
  if (Source.owner_) {
    Source.owner_->CurrentLayerIndex = -1;
    Source.owner_->Invalidate();
  }
  if (owner_) {
    if (Count() > 0) owner_->CurrentLayerIndex = 0;
    owner_->Invalidate();
  }
}
