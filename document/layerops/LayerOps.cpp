/*
 * Carries out the layer commands on the active document: naming and selecting layers, pasting,
 * cropping to the selection, alpha edge effects and whole-document geometry. The document is
 * reached through the main form services and the active layer navigator, and most commands quietly
 * do nothing when one of them is absent. Masks hold 255 - alpha, so 0 is opaque, 255 is
 * transparent, and merging by maximum keeps the more transparent value. Geometry routines loop
 * from layer 1, because layer 0 is the background and its image gives the document size. The
 * versions taking a document do the work; those named "All" apply them to the active one.
 */
#include "document/layerops/LayerOps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "document/layerops/Past.h"
#include "document/model/LayerNavigatorFacade.h"
#include "document/model/LayerUtils.h"
#include "document/model/LayeredDocument.h"
#include "document/model/TxtData.h"
#include "document/layerops/LayerOpsSelection.h"
#include "document/selection/SelMask.h"
#include "document/selection/SelectionControl.h"
#include "document/undo/Undo.h"
#include "document/view/MyGraphic.h"
#include "pixel/Blurs.h"
#include "pixel/Convolution.h"
#include "pixel/GeometryOps.h"
#include "pixel/GreyMask.h"
#include "pixel/MainFormServices.h"
#include "pixel/NoiseTextures.h"
#include "pixel/PatternOverlays.h"
#include "pixel/Pixel24.h"
#include "pixel/PixelFilters.h"
#include "pixel/Progress.h"
#include "pixel/RectUtils.h"
#include "pixel/StretchEx.h"
#include "pixel/Thumbnails.h"
#include "platform/core/FoncUtils.h"
#include "platform/graphics/Bitmap.h"
#include "platform/core/Texts.h"

namespace {

TRect WholeRect(const TBitmap& B) { return TRect{0, 0, B.Width(), B.Height()}; }

// Null when there is no active document or no current layer. A non-null result therefore also
// proves that ActiveDocument() and MainFormServices() are non-null, which several callers rely on.
TLayerItem* CurrentLayerOfActive() {
  TLayeredDocument* doc = ActiveDocument();
  return doc ? doc->CurrentLayer() : nullptr;
}

TRect DocumentRect(const TLayeredDocument& Doc) {
  if (Doc.Layers.Count() == 0) return TRect{};
  const TBitmap& bg = Doc.Layers[0].Image;
  return TRect{0, 0, bg.Width(), bg.Height()};
}

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int RoundHalfEven(double V) { return static_cast<int>(std::nearbyint(V)); }

// A 24-bit mask of W x H filled with one grey value.
TBitmap FilledMask(int W, int H, uint8_t Value) {
  TBitmap m(W, H, TPixelFormat::pf24bit);
  // Each row is filled on its own through ScanLine, three bytes per pixel, so nothing is assumed
  // about how rows follow each other in memory.
  for (int y = 0; y < H; ++y) std::fill_n(m.ScanLine(y), 3 * static_cast<size_t>(W), Value);
  return m;
}

// The alpha the edge effects work on; a layer without one gets an opaque
// mask, so its own borders are the edge.
TBitmap* EdgeAlpha() {
  TLayerItem* layer = CurrentLayerOfActive();
  if (!layer || layer->Image.Empty()) return nullptr;
  // The layer itself gains this mask. The returned pointer refers to the layer's own mask, so
  // edits through it take effect directly.
  if (layer->Mask.Empty()) layer->EnsureMask(false);
  return &layer->Mask;
}

// The bounds of what is not fully transparent, or the whole mask.
TRect AlphaContentBounds(const TBitmap& Mask) {
  TRect r;
  FindContentRect(Mask, 0, clWhite, r);
  // A mask with no content would give an empty rectangle; the whole mask is used so the effects
  // still have an area to work on.
  if (r.IsEmpty()) r = WholeRect(Mask);
  return r;
}

void RefreshPanel() {
  if (TLayerNavigatorFacade* nav = ActiveNavigator()) nav->Refresh(false);
}

}  // namespace

TLayerNavigatorFacade* ActiveNavigator() {
  TMainFormServices* s = MainFormServices();
  return s ? s->ActiveLayerNavigator() : nullptr;
}

// The navigator owns the way to the document, so this is null exactly when there is no active
// navigator.
TLayeredDocument* ActiveDocument() {
  TLayerNavigatorFacade* nav = ActiveNavigator();
  return nav ? &nav->Document() : nullptr;
}

// ---- Predicates ------------------------------------------------------------

bool CurrentLayerIsText() {
  const TLayerItem* l = CurrentLayerOfActive();
  // Both the kind and the data's real type must match, so callers may treat the data as TTextData
  // once this is true.
  return l && l->Kind == lkText && dynamic_cast<const TTextData*>(l->LayerData.get()) != nullptr;
}

bool CurrentLayerIsBackground() {
  const TLayeredDocument* d = ActiveDocument();
  return d && d->CurrentLayerIndex == 0;
}

bool CurrentLayerLockedOrHidden() {
  const TLayerItem* l = CurrentLayerOfActive();
  return l && (l->Locked || !l->Visible);
}

bool CurrentLayerLocked() {
  const TLayerItem* l = CurrentLayerOfActive();
  return l && l->Locked;
}

bool CurrentLayerVisible() {
  const TLayerItem* l = CurrentLayerOfActive();
  return l && l->Visible;
}

bool CurrentLayerNotBitmap() {
  const TLayerItem* l = CurrentLayerOfActive();
  return l && l->Kind != lkBitmap;
}

bool CurrentLayerBlendModeEditable() {
  const TLayeredDocument* d = ActiveDocument();
  const TLayerItem* l = CurrentLayerOfActive();
  // The document pointer is used without a test because a non-null layer implies it. The
  // background, locked or hidden layers and adjustment layers are refused.
  return l && d->CurrentLayerIndex >= 1 && !l->Locked && l->Visible && l->Kind != lkAdjustment;
}

namespace {
// Stops at the first layer that passes the test. Without a document it answers false, which makes
// NoParamLayers true in that case.
template <class F>
bool AnyLayer(F&& Test) {
  const TLayeredDocument* d = ActiveDocument();
  if (!d) return false;
  for (int i = 0; i < d->Layers.Count(); ++i)
    if (Test(d->Layers[i])) return true;
  return false;
}
}  // namespace

bool AnyLayerVisible() {
  return AnyLayer([](const TLayerItem& l) { return l.Visible != 0; });
}
bool AnyTextLayer() {
  return AnyLayer([](const TLayerItem& l) { return l.Kind == lkText; });
}
bool LayersPartlyHidden() {
  // True only for a mixture: at least one layer shown and at least one hidden.
  return AnyLayerVisible() && AnyLayer([](const TLayerItem& l) { return l.Visible == 0; });
}
bool NoParamLayers() {
  return !AnyLayer([](const TLayerItem& l) { return l.Kind > lkText; });
}

// ---- Layer management ------------------------------------------------------

std::string NextLayerName(const TLayerList& Layers) {
  // Every digit after "#" counts (a three-character reading repeats names
  // once they pass "#999"); a number too long to hold is no number.
  int64_t largest = 0;
  bool any = false;
  for (int i = 0; i < Layers.Count(); ++i) {
    const std::string& name = Layers[i].Name;
    // Only names starting with "#" take part. Text after the digits is ignored, so "#3 copy"
    // counts as 3, and a bare "#" counts as 0.
    if (name.empty() || name[0] != '#') continue;
    int64_t n = 0;
    size_t k = 1;
    bool overflow = false;
    for (; k < name.size() && name[k] >= '0' && name[k] <= '9'; ++k) {
      n = n * 10 + (name[k] - '0');
      // Checked after each digit, so the 64-bit number can't overflow however long the name is.
      if (n > 999999999) overflow = true;
      if (overflow) break;
    }
    if (overflow) continue;
    any = true;
    largest = std::max(largest, n);
  }
  // With "#0", "#7" and "#3 copy" in the list the result is "#8"; gaps are not filled. With no
  // numbered name it is "#1".
  return "#" + std::to_string(any ? largest + 1 : 1);
}

void NextLayerName(std::string& Name) {
  const TLayeredDocument* d = ActiveDocument();
  Name = d ? NextLayerName(d->Layers) : std::string("#1");
}

void SelectLayer(int Index) {
  TLayerNavigatorFacade* nav = ActiveNavigator();
  if (!nav) return;
  TLayeredDocument& d = nav->Document();
  if (Index < 0 || Index >= d.Layers.Count()) return;
  d.SetCurrentLayerIndex(Index);
  // The document's index is set first, then the navigator is told to follow it.
  nav->SyncCurrentLayer();
}

void SelectNextLayer() {
  const TLayeredDocument* d = ActiveDocument();
  if (!d || d->Layers.Count() == 0) return;
  // Wraps from the top layer to the background. With no current layer, index -1 gives 0, so the
  // background is selected.
  SelectLayer((d->CurrentLayerIndex + 1) % d->Layers.Count());
}

void SelectPreviousLayer() {
  const TLayeredDocument* d = ActiveDocument();
  if (!d || d->Layers.Count() == 0) return;
  // Both the background and "none" (-1) step to the top layer.
  SelectLayer(d->CurrentLayerIndex <= 0 ? d->Layers.Count() - 1 : d->CurrentLayerIndex - 1);
}

void SetDocumentImage(TLayerNavigatorFacade& Navigator, const TBitmap& Bitmap) {
  // A 32-bit bitmap goes in by the call made for that format; other formats go in with no mask.
  // Either way the document ends up with one layer named "#0".
  if (Bitmap.PixelFormat() == TPixelFormat::pf32bit) Navigator.SetSingleLayer32(Bitmap, "#0");
  else Navigator.SetSingleLayer(&Bitmap, nullptr, "#0");
}

void InsertNewBackground(const TBitmap& Bitmap, bool AutoTransparent) {
  TLayerNavigatorFacade* nav = ActiveNavigator();
  if (!nav || nav->Document().Layers.Count() == 0) return;
  TLayeredDocument& d = nav->Document();
  // The old background gives up the name "#0" before the new one takes it. In a document holding
  // only "#0" it becomes "#1".
  d.Layers[0].Name = NextLayerName(d.Layers);
  nav->InsertBackground(&Bitmap, nullptr, "#0", AutoTransparent);
}

void AddImageLayer(const std::string& Name, const TBitmap& Image, const TBitmap* Mask, int X, int Y) {
  TLayerNavigatorFacade* nav = ActiveNavigator();
  if (!nav) return;
  // An empty mask is treated like a null one: the image is then handed over alone, through the
  // 32-bit call.
  if (Mask && !Mask->Empty()) nav->AddImageLayer(&Image, Mask, Name, 100, TPoint{X, Y});
  else nav->AddImageLayer32(Image, TPoint{X, Y}, Name, 100);
}

void AddColorLayer(const std::string& Name, TColor Colour, int Opacity, bool Invert) {
  if (TLayerNavigatorFacade* nav = ActiveNavigator()) nav->AddColorLayer(Colour, Opacity, Name, Invert);
}

void AddAdjustmentLayer(const std::string& Name, const TLayerAdjustment& Adjustment, int Opacity) {
  if (TLayerNavigatorFacade* nav = ActiveNavigator()) nav->AddAdjustmentLayer(Adjustment, Opacity, Name);
}

void DeleteCurrentLayer() {
  if (TLayerNavigatorFacade* nav = ActiveNavigator()) nav->DeleteLayer(nav->Document().CurrentLayerIndex);
}

void DuplicateCurrentLayer() {
  TLayerNavigatorFacade* nav = ActiveNavigator();
  if (!nav) return;
  TLayeredDocument& d = nav->Document();
  nav->DuplicateLayer(d.CurrentLayerIndex, NextLayerName(d.Layers));
}

// Works out where a rectangle of Src's size goes in the visible part of the picture. The visible
// area comes from the main window, else from the active view, else it is the whole document.
// Without a document Dst is simply Src.
void PlaceRectInView(const TRect& Src, TRect& Dst) {
  Dst = Src;
  const TLayeredDocument* d = ActiveDocument();
  if (!d) return;
  const TRect docRect = DocumentRect(*d);
  TMainFormServices* s = MainFormServices();
  TRect container = s->ActiveVisibleRect();
  // Without the main window's answer, the active view's client area in
  // picture pixels.
  if (container.IsEmpty())
    if (TMyImageLayered* view = s->ActiveImage()) IntersectRect(container, view->ScreenToImageRect(view->ClientRect()), docRect);
  if (container.IsEmpty()) container = docRect;
  AlignRectInRect(Dst, container, 4);
  // Done last, because aligning to the visible area can leave a large rectangle reaching past the
  // document's edges.
  KeepRectInBounds(Dst, docRect, false);
}

void PlaceRectAtSelection(const TRect& Src, bool KeepInside, TRect& Dst) {
  TPoint at{};
  // Without a selection the point stays at 0,0. Only Src's width and height are used, not its
  // position.
  if (TSelectionControl* sel = MainFormServices() ? MainFormServices()->ActiveSelection() : nullptr)
    at = sel->SelRect().TopLeft();
  Dst = Bounds(at.X, at.Y, Src.Width(), Src.Height());
  if (KeepInside)
    if (const TLayeredDocument* d = ActiveDocument()) KeepRectInBounds(Dst, DocumentRect(*d), false);
}

// ---- Pastes ------------------------------------------------------------------

namespace {
void AddCentred(const std::string& Name, const TBitmap& Image, const TBitmap& Mask) {
  TRect r;
  PlaceRectInView(WholeRect(Image), r);
  AddImageLayer(Name, Image, Mask.Empty() ? nullptr : &Mask, r.Left, r.Top);
}
}  // namespace

bool PasteAsNewLayer(const std::string& Name) {
  TLayeredDocument* d = ActiveDocument();
  if (!d) return false;
  TBitmap image, mask;
  if (!ClipboardData().GetImage(image, mask)) return false;
  TCopyMemory& memory = CopyMemory();
  const TRect docRect = DocumentRect(*d);
  // The copied position is reused only when pasting into the window it was copied from and the
  // document still has the same size. After a resize or crop the old coordinates would point
  // elsewhere, so the layer is placed in view instead.
  if (memory.Window && memory.Window == MainFormServices()->ActiveDocumentWindow() &&
      memory.DocWidth == docRect.Width() && memory.DocHeight == docRect.Height()) {
    // Copied out before Clear, since memory is a reference to the shared record that Clear resets.
    const TPoint at = memory.TopLeft;
    memory.Clear();  // a second paste is centred
    AddImageLayer(Name, image, mask.Empty() ? nullptr : &mask, at.X, at.Y);
  } else {
    AddCentred(Name, image, mask);
  }
  return true;
}

bool PasteImageAndMaskAsNewLayer(const std::string& Name) {
  if (!ActiveDocument()) return false;
  TBitmap image, mask;
  if (!ClipboardData().GetHalves(image, mask)) return false;
  AddCentred(Name, image, mask);
  return true;
}

bool PasteMaskAsNewLayer(const std::string& Name) {
  if (!ActiveDocument()) return false;
  TBitmap image, mask;
  if (!ClipboardData().GetMaskWithForeground(image, mask)) return false;
  AddCentred(Name, image, mask);
  return true;
}

bool PasteAsNewImage() {
  TMainFormServices* s = MainFormServices();
  if (!s) return false;
  TBitmap image, mask;
  if (!ClipboardData().GetImage(image, mask)) return false;
  const double resolution = ClipboardData().ResolutionX;
  if (image.Transparent() && !mask.Empty()) {
    // Flattened onto its transparent colour.
    const TColor key = image.TransparentColor();
    const uint8_t kr = key & 0xFF, kg = (key >> 8) & 0xFF, kb = (key >> 16) & 0xFF;
    for (int y = 0; y < image.Height(); ++y) {
      uint8_t* p = image.ScanLine(y);
      const uint8_t* m = mask.ScanLine(y);
      // Pixels with a mask value of 12 or more, an alpha of 243 or less, take the key colour.
      // Bytes are written blue, green, red, while TColor holds red in its low byte.
      for (int x = 0; x < image.Width(); ++x, p += 3, m += 3)
        if (m[0] >= 12) p[0] = kb, p[1] = kg, p[2] = kr;
    }
    // Transparency now lives in the key colour; emptying the mask keeps it from being attached to
    // the new background below.
    mask = TBitmap();
  }
  TLayerNavigatorFacade* nav = s->NewImageWindow(image, std::string(), 16777216);
  if (!nav) return false;
  TLayeredDocument& d = nav->Document();
  // The window is created from the image alone, so a remaining mask is attached to its background
  // afterwards and the view and commands are refreshed.
  if (!mask.Empty() && d.Layers.Count() > 0) {
    d.Layers[0].Mask = mask;
    d.Invalidate();
    s->UpdateStatusAndCommands();
  }
  if (resolution > 0) d.ResolutionX = resolution;
  return true;
}

// Turns the clipboard image into the current layer's mask by brightness: white becomes opaque and
// black transparent. True means the clipboard held an image, even when the layer has no mask and
// nothing changes.
bool PasteIntoLayerAlpha() {
  TLayerItem* layer = CurrentLayerOfActive();
  if (!layer) return false;
  TBitmap image, mask;
  if (!ClipboardData().GetImage(image, mask)) return false;
  if (layer->Mask.Empty()) return true;  // no alpha to paste into
  image.SetPixelFormat(TPixelFormat::pf24bit);
  const TRect whole = WholeRect(image);
  GrayscaleRect24(image, whole);
  // Masks store 255 - alpha, so a grey of 200 must become 55 before it can serve as a mask.
  InvertRect24(image, whole);
  // Parts that were transparent in the pasted image stay transparent, whatever their brightness.
  if (!mask.Empty()) MaxMergeMask24(mask, image, 0, 0, whole);
  if (image.Width() == layer->Mask.Width() && image.Height() == layer->Mask.Height()) {
    layer->Mask = std::move(image);
  } else {
    TBitmap resized;
    // A mask must match its image's size, so a paste of another size is stretched to fit rather
    // than placed.
    ResizeBitmap(layer->Mask.Width(), layer->Mask.Height(), 1, image, resized);
    resized.SetPixelFormat(TPixelFormat::pf24bit);
    layer->Mask = std::move(resized);
  }
  if (TLayeredDocument* d = ActiveDocument()) d->Invalidate();
  return true;
}

// ---- Selection and alpha -------------------------------------------------------

void CopySelectionToNewLayer(const std::string& Name, int Transform) {
  TMainFormServices* s = MainFormServices();
  TLayerItem* layer = CurrentLayerOfActive();
  if (!s || !layer) return;
  TRect r;
  // The rectangle is in the layer's own coordinates, cut to its image; a selection lying wholly
  // outside the layer copies nothing.
  IntersectRect(r, s->GetOperationRect(), WholeRect(layer->Image));
  if (r.IsEmpty()) return;
  TBitmap copy, mask;
  CopyBitmapRect(layer->Image, copy, r);
  if (copy.Empty()) return;
  copy.SetTransparent(false);
  const bool hasAlpha = !layer->Mask.Empty();
  if (IsMaskSelection(false) || hasAlpha) {
    // For a plain rectangle, or when the shape can't be had at exactly this size, an all-opaque
    // mask is the starting point, so the layer's own alpha can still be merged in.
    if (!SelectionMaskForLayerRect(r, mask) || mask.Width() != r.Width() || mask.Height() != r.Height())
      mask = FilledMask(r.Width(), r.Height(), 0);
    // The offset moves the layer's mask so that its pixel at r.Left, r.Top lands on 0,0 of the
    // copy's mask.
    if (hasAlpha) MaxMergeMask24(layer->Mask, mask, -r.Left, -r.Top, WholeRect(mask));
  }
  // Our flip and turn codes are one below the command's.
  if (Transform >= 1 && Transform <= 5) {
    // Image and mask get the same turn so they stay aligned. Command 3, for example, is code 2, a
    // clockwise turn.
    FlipOrRotate(&copy, Transform - 1);
    FlipOrRotate(&mask, Transform - 1);
  }
  // Hidden only now, after the operation rectangle and the shape have been read from the
  // selection.
  if (TSelectionControl* sel = s->ActiveSelection()) sel->Hide();
  // Back to document coordinates: with r.Left 10 and a layer offset of 30 the copy starts at 40,
  // over its source. A quarter turn keeps this top left corner, not the centre.
  const TPoint at{r.Left + layer->Offset.X, r.Top + layer->Offset.Y};
  AddImageLayer(Name, copy, mask.Empty() ? nullptr : &mask, at.X, at.Y);
}

void EditLayerAlphaAsImage() {
  TMainFormServices* s = MainFormServices();
  TLayerItem* layer = CurrentLayerOfActive();
  if (!s || !layer || layer->Image.Empty()) return;
  // A layer without a mask is shown as fully opaque, an all-white image after the inversion.
  TBitmap copy = layer->Mask.Empty() ? FilledMask(layer->Image.Width(), layer->Image.Height(), 0) : layer->Mask;
  copy.SetPixelFormat(TPixelFormat::pf24bit);
  InvertRect24(copy, WholeRect(copy));  // opaque shows white
  s->NewImageWindow(copy, layer->GetDisplayName() + " (" + GetTrLblMask + ")", 16777216);
}

void CropCurrentLayerToSelection() {
  TMainFormServices* s = MainFormServices();
  TLayeredDocument* d = ActiveDocument();
  TSelectionControl* sel = s ? s->ActiveSelection() : nullptr;
  if (!d || !sel || !d->CurrentLayer()) return;
  TLayerItem& layer = *d->CurrentLayer();
  TRect r;
  // The selection is in document coordinates, so it is converted to the layer's before being cut
  // to the image.
  IntersectRect(r, d->DocumentToLayerRect(sel->SelRect()), WholeRect(layer.Image));
  if (r.IsEmpty()) return;
  const bool shaped = IsMaskSelection(false);
  // A shaped selection needs a mask to record what lies outside the shape; a plain rectangle
  // doesn't.
  if (shaped && layer.Mask.Empty()) layer.EnsureMask(false);
  if (!layer.Mask.Empty()) {
    CropBitmap(layer.Mask, r);
    TBitmap shape;
    // The shape is fetched for r before the layer's image and offset change, since r is expressed
    // in the uncropped layer.
    if (shaped && SelectionMaskForLayerRect(r, shape)) MaxMergeMask24(shape, layer.Mask, 0, 0, WholeRect(layer.Mask));
  }
  CropBitmap(layer.Image, r);
  // The offset grows by what was cut at the left and top, so the remaining pixels stay in place:
  // offset 5 with 20 columns removed becomes 25.
  layer.Offset.X += r.Left;
  layer.Offset.Y += r.Top;
  d->Invalidate();
}

void CropDocumentToSelection() {
  TMainFormServices* s = MainFormServices();
  TLayeredDocument* d = ActiveDocument();
  TSelectionControl* sel = s ? s->ActiveSelection() : nullptr;
  if (!d || !sel || d->Layers.Count() == 0) return;
  TRect r;
  IntersectRect(r, sel->SelRect(), DocumentRect(*d));
  if (r.IsEmpty()) return;
  TLayerItem& bg = d->Layers[0];
  const bool shaped = IsMaskSelection(false);
  TBitmap shape;
  // The size is checked because the shape is merged or painted pixel for pixel over the cropped
  // area.
  const bool haveShape = shaped && SelectionMaskForDocumentRect(r, shape) && shape.Width() == r.Width() &&
                         shape.Height() == r.Height();
  // A background with a mask becomes transparent outside the shape. One without a mask stays
  // opaque and is painted there instead.
  if (!bg.Mask.Empty()) {
    CropBitmap(bg.Mask, r);
    if (haveShape) MaxMergeMask24(shape, bg.Mask, 0, 0, WholeRect(bg.Mask));
  } else if (haveShape) {
    // Outside the shape takes the background colour: paint through the
    // inverted shape (black = outside).
    InvertRect24(shape, WholeRect(shape));
    // Painting comes before the image is cropped, so the shape is placed at r.Left, r.Top of the
    // full background.
    PaintColorThroughMask(shape, WholeRect(shape), bg.Image, r.Left, r.Top, r, s->ToolBackgroundColor(), 100);
  }
  CropBitmap(bg.Image, r);
  if (TUndoList* undo = s->ActiveUndoList())
    if (TUndoItem* item = undo->Current()) {
      // The undo entry receives the same shift as the layers get below, so the two must stay
      // equal.
      item->SetParam(5, -r.Left);
      item->SetParam(6, -r.Top);
    }
  // The document's origin moves to the selection's corner. With r.Left 40, a layer at 100 goes to
  // 60 and keeps its place over the background, which is itself not offset.
  OffsetAllLayers(-r.Left, -r.Top, true);
  d->Invalidate();
}

void FeatherLayerAlphaEdge(int Width) {
  if (Width <= 0) return;
  TBitmap* alpha = EdgeAlpha();
  if (!alpha) return;
  // The bounds are taken before the mask changes, so both steps work on the same area.
  const TRect r = AlphaContentBounds(*alpha);
  GrowMask24(*alpha, -Width, r);
  // The blur grows with the width: 5 gives 3, and a width of 1 still gives 1.
  GaussianBlurMask(alpha, r, Width / 2 + 1);
  if (TLayeredDocument* d = ActiveDocument()) d->Invalidate();
}

void DiffuseLayerAlphaEdge(int Width) {
  if (Width <= 0) return;
  TBitmap* alpha = EdgeAlpha();
  if (!alpha) return;
  const TRect r = AlphaContentBounds(*alpha);
  GrowMask24(*alpha, -Width, r);
  ScatterPixels24(*alpha, Width, 0, r);
  if (TLayeredDocument* d = ActiveDocument()) d->Invalidate();
}

// Roughens the edge of a mask in place: the edge is moved, dotted, scattered by a pixel and
// blurred. The closing threshold at 177 turns the greys from the blur back into black or white, so
// soft edges don't survive and the caller smooths afterwards.
void RaggedEdgePass(TBitmap& Mask, int Size) {
  if (Mask.Empty()) return;
  const TRect whole = WholeRect(Mask);
  GrowMask24(Mask, -(Size + 1), whole);
  FilterPoints(Mask, Size, Size, clNone, whole);
  ScatterPixels24(Mask, 1, 0, whole);
  Blur3x3(&Mask, whole);
  ThresholdRect24(Mask, 177, clBlack, clWhite, whole);
}

// Up to 800 pixels on the larger side the size follows the image, from 7 to 11: 552 gives 8 and
// 800 gives 11. Above that the work is done on a reduced copy with a fixed size of 12.
int AlphaEdgeEffectSize(int W, int H, bool& Reduced) {
  const int larger = std::max(W, H);
  Reduced = larger > 800;
  return Reduced ? 12 : std::max(larger / 69, 7);
}

void LayerAlphaEdgeEffect() {
  TLayerItem* layer = CurrentLayerOfActive();
  TBitmap* alpha = EdgeAlpha();
  // EdgeAlpha looks up the same layer, so a non-null mask also means that layer is non-null below.
  if (!alpha) return;
  bool reduced = false;
  const int size = AlphaEdgeEffectSize(layer->Image.Width(), layer->Image.Height(), reduced);
  const TRect whole = WholeRect(*alpha);
  // The progress display counts the passes of the routines below.
  struct TPasses {
    explicit TPasses(int N) { SetFilterPasses(N); }
    // The destructor puts the pass count back to 1 on leaving the function, so later filters don't
    // report progress as part of this effect.
    ~TPasses() { SetFilterPasses(1); }
  } passes(reduced ? 5 : 3);
  if (reduced) {
    TBitmap work(alpha->Width(), alpha->Height(), TPixelFormat::pf24bit);
    for (int y = 0; y < alpha->Height(); ++y) {
      const uint8_t* m = alpha->ScanLine(y);
      uint8_t* w = work.ScanLine(y);
      // Only fully transparent pixels stay white; partly transparent ones count as opaque, giving
      // the passes a hard edge.
      for (int x = 0; x < 3 * alpha->Width(); x += 3) w[x] = w[x + 1] = w[x + 2] = m[x] < 255 ? 0 : 255;
    }
    int w = work.Width(), h = work.Height();
    FitSizeInBox(w, h, 800, 800);
    // The pass works on a copy fitted in 800 x 800, which is then enlarged to the mask's exact
    // size so the two can be merged.
    ResizeBitmapInPlace(w, h, 1, work);
    RaggedEdgePass(work, size);
    ResizeBitmapInPlace(alpha->Width(), alpha->Height(), 1, work);
    work.SetPixelFormat(TPixelFormat::pf24bit);
    // Enlarging brings in greys along the edge; the threshold makes it crisp again before the
    // controlled smoothing.
    ThresholdRect24(work, 128, clBlack, clWhite, whole);
    SmoothRect24(&work, 100, whole);
    // The result is merged into the mask rather than replacing it, so partial transparency
    // flattened in the work copy is kept.
    MaxMergeMask24(work, *alpha, 0, 0, whole);
  } else {
    RaggedEdgePass(*alpha, size);
    SmoothRect24(alpha, 100, whole);
  }
  if (TLayeredDocument* d = ActiveDocument()) d->Invalidate();
}

// ---- Whole-document geometry -------------------------------------------------------

void ShowHideAllLayers(bool Visible) {
  TLayeredDocument* d = ActiveDocument();
  if (!d) return;
  // Showing includes the background; hiding starts at layer 1 and leaves the background as it is.
  for (int i = Visible ? 0 : 1; i < d->Layers.Count(); ++i) d->Layers[i].Visible = Visible ? 1 : 0;
  d->Invalidate();
  RefreshPanel();
}

void OffsetLayers(TLayeredDocument& Document, int DX, int DY) {
  if (DX == 0 && DY == 0) return;
  // The background is skipped because the other layers' offsets are measured from it.
  for (int i = 1; i < Document.Layers.Count(); ++i) {
    Document.Layers[i].Offset.X += DX;
    Document.Layers[i].Offset.Y += DY;
  }
  Document.Invalidate();
}

void OffsetAllLayers(int DX, int DY, bool Refresh) {
  TLayeredDocument* d = ActiveDocument();
  if (!d || (DX == 0 && DY == 0)) return;
  OffsetLayers(*d, DX, DY);
  if (Refresh) RefreshPanel();
}

// Flips or turns the layers above the background and moves each to its matching place. A negative
// code undoes the positive one: flips and the half turn are their own inverse, while -3 and -4
// swap the two quarter turns. The background must already be transformed, since its present size
// is used as the new document size.
void TransformLayers(TLayeredDocument& Document, int Code) {
  if (Code == 0 || Code < -5 || Code > 5 || Document.Layers.Count() == 0) return;
  const int W = Document.Layers[0].Image.Width(), H = Document.Layers[0].Image.Height();
  for (int i = 1; i < Document.Layers.Count(); ++i) {
    TLayerItem& l = Document.Layers[i];
    const TPoint o = l.Offset;
    switch (Code) {
      case 1:
      case -1:
        l.FlipVertical();
        l.Offset = TPoint{o.X, H - o.Y - l.Image.Height()};
        break;
      case 2:
      case -2:
        l.FlipHorizontal();
        l.Offset = TPoint{W - o.X - l.Image.Width(), o.Y};
        break;
      case 3:
      case -4:
        l.Rotate90Clockwise();
        // Uses the size after the turn, so the turn comes first. A 100 x 60 document turned
        // clockwise is 60 x 100; a 20 x 10 layer at 5,8 becomes 10 x 20 and goes to 60 - 8 - 10 =
        // 42, 5.
        l.Offset = TPoint{W - o.Y - l.Image.Width(), o.X};
        break;
      case 4:
      case -3:
        l.Rotate90CounterClockwise();
        l.Offset = TPoint{o.Y, H - o.X - l.Image.Height()};
        break;
      default:  // 5, -5
        l.Rotate180();
        l.Offset = TPoint{W - o.X - l.Image.Width(), H - o.Y - l.Image.Height()};
        break;
    }
  }
  Document.Invalidate();
}

void TransformAllLayers(int Code) {
  TLayeredDocument* d = ActiveDocument();
  if (!d || Code == 0) return;
  TransformLayers(*d, Code);
  RefreshPanel();
}

// Width and Height are the document's size before the rotation; the background must already be
// rotated, as its image gives the size after it. Layers that aren't bitmaps are neither turned nor
// moved.
void RotateLayers(TLayeredDocument& Document, int Width, int Height, double Angle) {
  if (Angle == 0 || Document.Layers.Count() == 0) return;
  const int W2 = Document.Layers[0].Image.Width(), H2 = Document.Layers[0].Image.Height();
  for (int i = 1; i < Document.Layers.Count(); ++i) {
    TLayerItem& l = Document.Layers[i];
    if (l.Kind != lkBitmap || l.Image.Empty()) continue;
    TPoint q1, q2;
    RotatePoint(l.Offset, Width, Height, Angle, W2, H2, q1);
    // The old size is kept because RotateBy replaces the image, and the corner below is computed
    // from both sizes.
    const int ow = l.Image.Width(), oh = l.Image.Height();
    l.RotateBy(-Angle);
    RotatePoint(TPoint{0, 0}, ow, oh, Angle, l.Image.Width(), l.Image.Height(), q2);
    // q1 is where the layer's old top left corner lands in the rotated document, q2 where it lies
    // inside the rotated layer image. Their difference is the new offset: 120,80 less 20,0 gives
    // 100,80.
    l.Offset = TPoint{q1.X - q2.X, q1.Y - q2.Y};
  }
  Document.Invalidate();
}

void RotateAllLayers(int Width, int Height, double Angle) {
  TLayeredDocument* d = ActiveDocument();
  if (!d || Angle == 0) return;
  RotateLayers(*d, Width, Height, Angle);
  RefreshPanel();
}

void ResizeLayers(TLayeredDocument& Document, double ScaleX, double ScaleY) {
  if (ScaleX == 1 && ScaleY == 1) return;
  for (int i = 1; i < Document.Layers.Count(); ++i) {
    TLayerItem& l = Document.Layers[i];
    if (l.Kind != lkBitmap || l.Image.Empty()) continue;
    // Size and offset are rounded separately. At a scale of 0.5 a layer 5 wide at X 7 becomes 2
    // wide at X 4, since 2.5 and 3.5 both round to even.
    l.Resize(RoundHalfEven(ScaleX * l.Image.Width()), RoundHalfEven(ScaleY * l.Image.Height()));
    l.Offset = TPoint{RoundHalfEven(ScaleX * l.Offset.X), RoundHalfEven(ScaleY * l.Offset.Y)};
  }
  Document.Invalidate();
}

void ResizeAllLayers(double ScaleX, double ScaleY) {
  if (TLayeredDocument* d = ActiveDocument()) ResizeLayers(*d, ScaleX, ScaleY);
}

void SkewLayers(TLayeredDocument& Document, int Width, int Height, double SkewX, double SkewY) {
  for (int i = 1; i < Document.Layers.Count(); ++i) {
    TLayerItem& l = Document.Layers[i];
    if (l.Kind != lkBitmap || l.Image.Empty()) continue;
    // Both shifts are computed from the position before the skew, so the horizontal one doesn't
    // influence the vertical one.
    const TPoint o = l.Offset;
    l.SkewBy(SkewX, SkewY);
    const int w = l.Image.Width(), h = l.Image.Height();
    // With a positive skew the shift grows with the distance from the top: 0.5 moves a layer at Y
    // 40 by 20 pixels to the right.
    const int dx = SkewX >= 0 ? RoundHalfEven(SkewX * o.Y)
                              : -RoundHalfEven(SkewX * h) - RoundHalfEven(SkewX * (Height - o.Y - h));
    const int dy = SkewY >= 0 ? RoundHalfEven(SkewY * o.X)
                              : -RoundHalfEven(SkewY * w) - RoundHalfEven(SkewY * (Width - o.X - w));
    l.Offset = TPoint{o.X + dx, o.Y + dy};
  }
  Document.Invalidate();
}

void SkewAllLayers(int Width, int Height, double SkewX, double SkewY) {
  TLayeredDocument* d = ActiveDocument();
  if (!d) return;
  SkewLayers(*d, Width, Height, SkewX, SkewY);
  RefreshPanel();
}
