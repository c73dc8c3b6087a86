/*
 * Holds the layer list's basic state: which layer is current, how a bitmap becomes a layer, and
 * the size of Picture. Layer 0 is the background, and its image sets the size of Picture.
 * NewFromBitmap runs the full path: it clears the list, adds the layer, then fits Picture to it.
 * The coordinate conversions return their input unchanged.
 */
#include "document/LayeredDocument.h"

TLayeredDocument::TLayeredDocument() = default;
TLayeredDocument::~TLayeredDocument() = default;

TLayerItem* TLayeredDocument::CurrentLayer() const {
  // A negative index means no current layer, so callers must test for null.
  return CurrentLayerIndex < 0 ? nullptr : &Layers.GetItem(CurrentLayerIndex);
}

void TLayeredDocument::SetCurrentLayerIndex(int Index) {
  // An index outside the list is ignored and the former layer stays current; -1 therefore can't be
  // used here to deselect.
  if (Index < 0 || Index > Layers.Count() - 1) return;
  CurrentLayerIndex = Index;
  RefreshCursor();
  if (ShowLayerOutline) Invalidate();
}

void TLayeredDocument::SetShowLayerOutline(bool Value) {
  if (Value == ShowLayerOutline) return;
  ShowLayerOutline = Value;
  Invalidate();
}

TRect TLayeredDocument::DocumentToLayerRect(const TRect& R) const { return R; }
TRect TLayeredDocument::LayerToDocumentRect(const TRect& R) const { return R; }
TPoint TLayeredDocument::DocumentToLayerPoint(const TPoint& P) const { return P; }
TPoint TLayeredDocument::LayerToDocumentPoint(const TPoint& P) const { return P; }

void TLayeredDocument::NewFromBitmap(const TBitmap* Image, const TBitmap* Mask, const std::string& Name) {
  // The list is cleared first so that the new layer becomes the background, which
  // FitPictureToBackground reads.
  Layers.Clear();
  AddBitmapLayer(Image, Mask, Name, 100, TPoint{0, 0});
  HookBackground();
  FitPictureToBackground();
}

void TLayeredDocument::NewFromBitmapWithAlpha(const TBitmap&, const std::string&) {}

int TLayeredDocument::AddBitmapLayer(const TBitmap* Image, const TBitmap* Mask, const std::string& Name,
                                     int Opacity, TPoint Offset) {
  auto layer = std::make_unique<TLayerItem>();
  if (Image) {
    layer->Image.Assign(*Image);
    // Image and mask are both brought to 24 bits, the format the layer routines expect. A null
    // mask leaves the layer's mask empty, which means fully opaque.
    layer->Image.SetPixelFormat(TPixelFormat::pf24bit);
  }
  if (Mask) {
    layer->Mask.Assign(*Mask);
    layer->Mask.SetPixelFormat(TPixelFormat::pf24bit);
  }
  layer->Name = Name;
  // Opacity is narrowed to one byte without clamping, so 256 would become 0.
  layer->Opacity = static_cast<uint8_t>(Opacity);
  layer->Offset = Offset;
  const int index = Layers.Add(std::move(layer));
  CurrentLayerIndex = index;
  return index;
}

int TLayeredDocument::AddLayerFromBitmap(const TBitmap&, TPoint, const std::string&, int) { return -1; }
int TLayeredDocument::AppendColorLayer(TColor, int, const std::string&, bool) { return -1; }
int TLayeredDocument::AppendAdjustmentLayer(const TLayerAdjustment&, int, const std::string&) { return -1; }
int TLayeredDocument::AppendTextLayer(std::unique_ptr<TLayerData>, const std::string&) { return -1; }
int TLayeredDocument::DuplicateLayer(int, const std::string&) { return -1; }
void TLayeredDocument::InsertBackground(const TBitmap*, const TBitmap*, const std::string&) {}
void TLayeredDocument::DeleteBackground() {}

void TLayeredDocument::FitPictureToBackground() {
  if (Layers.Count() == 0) return;
  const TBitmap& bg = Layers[0].Image;
  // Picture is replaced only when its size differs; otherwise its pixels are kept.
  if (Picture.Width() != bg.Width() || Picture.Height() != bg.Height()) {
    Picture = TBitmap(bg.Width(), bg.Height(), TPixelFormat::pf24bit);
  }
}

void TLayeredDocument::AssignLayered(const TLayeredDocument*) {}
bool TLayeredDocument::ExpandLayerToRect(TLayerItem&, TRect) { return false; }
void TLayeredDocument::HookBackground() {}
TColor TLayeredDocument::GetPixelAt(int, int, bool) { return clNone; }
TLayerItem* TLayeredDocument::LayerAtPicturePoint(int, int, bool) const { return nullptr; }
