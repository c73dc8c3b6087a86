// The palette behind the document window's tool dispatch, and the document
// facts and layer edits of the active document that the palette works on.
#include "document/tools/PaletteDispatch.h"

#include "document/layerops/LayerOps.h"
#include "document/model/LayeredDocument.h"
#include "document/model/TxtData.h"
#include "document/tools/Outils.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "pixel/MainFormServices.h"

// ---- Document facts and layer edits ----------------------------------------------

TToolDocumentFacts TActiveDocumentForPalette::ToolFacts() const {
  TToolDocumentFacts f;
  TLayeredDocument* doc = ActiveLayeredDocument();
  // A document without layers counts as no open image: the default facts go back, and Layers[0]
  // below is never read from an empty list.
  if (!doc || doc->Layers.Count() == 0) return f;
  f.ImageOpen = true;
  f.TrueColour = doc->ColorCount > 256;
  const TLayerItem* layer = doc->CurrentLayer();
  const TLayerItem& background = doc->Layers[0];
  f.BackgroundWithoutKey = !background.Image.Transparent();
  // Without a current layer the layer facts keep their defaults, while the facts of the image and
  // of its background are already set.
  if (layer) {
    f.LayerLockedOrHidden = layer->Locked || !layer->Visible;
    f.LayerKind = layer->Kind;
    f.LayerPaintable = layer->Kind == lkBitmap && !f.LayerLockedOrHidden;
  }
  return f;
}

// Fills F from the current layer of the active document; on false F is left as the caller passed
// it.
bool TActiveDocumentForPalette::CurrentLayerFacts(TLayerPageFacts& F) const {
  TLayeredDocument* doc = ActiveLayeredDocument();
  const TLayerItem* layer = doc ? doc->CurrentLayer() : nullptr;
  if (!layer) return false;
  F.DisplayName = layer->GetDisplayName();
  F.Locked = layer->Locked != 0;
  F.Visible = layer->Visible != 0;
  // Only the low seven bits go to the page, so a stored 0x83 is shown as mode 3.
  F.BlendMode = layer->BlendMode & 0x7F;
  F.Opacity = layer->Opacity;
  F.Kind = layer->Kind;
  F.IsBackground = doc->CurrentLayerIndex == 0;
  F.BackgroundHasAlpha = !doc->Layers[0].Mask.Empty();
  return true;
}

void TActiveDocumentForPalette::PushLayerOptionsUndo() {
  if (TMainFormServices* services = MainFormServices()) services->PushLayerOptionsUndo();
}

void TActiveDocumentForPalette::SetLayerOpacity(int Percent) {
  TLayeredDocument* doc = ActiveLayeredDocument();
  TLayerItem* layer = doc ? doc->CurrentLayer() : nullptr;
  if (!layer) return;
  // Clamped before it is narrowed to a byte: 130 is stored as 100 and -5 as 0, whereas an
  // unclamped 260 would wrap to 4.
  layer->Opacity = static_cast<uint8_t>(std::clamp(Percent, 0, 100));
  // A text layer carries a second opacity in its text data, which has to stay equal to the
  // layer's; for other layer data the cast gives null and nothing more is written.
  if (auto* text = dynamic_cast<TTextData*>(layer->LayerData.get())) text->Opacity = layer->Opacity;
  TMainFormServices* services = MainFormServices();
  services->RepaintImage();
  services->EndOperation();
}

void TActiveDocumentForPalette::SetLayerVisible(bool Visible) {
  TLayeredDocument* doc = ActiveLayeredDocument();
  TLayerItem* layer = doc ? doc->CurrentLayer() : nullptr;
  if (!layer) return;
  layer->Visible = Visible ? 1 : 0;
  TMainFormServices* services = MainFormServices();
  services->RepaintImage();
  services->EndOperation();
}

// Only closes the operation: unlike opacity and visibility, the lock asks for no repaint.
void TActiveDocumentForPalette::SetLayerLocked(bool Locked) {
  TLayeredDocument* doc = ActiveLayeredDocument();
  TLayerItem* layer = doc ? doc->CurrentLayer() : nullptr;
  if (!layer) return;
  layer->Locked = Locked ? 1 : 0;
  MainFormServices()->EndOperation();
}

void TActiveDocumentForPalette::SetLayerBlendMode(int Mode) {
  TLayeredDocument* doc = ActiveLayeredDocument();
  TLayerItem* layer = doc ? doc->CurrentLayer() : nullptr;
  if (!layer) return;
  layer->BlendMode = Mode;
  MainFormServices()->RepaintImage();
}

// ---- Tool dispatch -----------------------------------------------------------------

bool TPaletteToolDispatch::ToolPaletteVisible() const { return ::ToolPaletteVisible(); }

bool TPaletteToolDispatch::LayerToolActive() const { return palette_->LayerToolActive(); }

void TPaletteToolDispatch::SelectTool(int Index) { palette_->SelectTool(Index); }

void TPaletteToolDispatch::ToolMouseDown(TNewImgForm& Form, TMouseButton Button, TShiftState, int X, int Y) {
  // The pipette picks the composite colour under the point; the painting
  // tools arrive with the stroke engine.
  if (!palette_->PipetteActive() || !Form.Image) return;
  TLayeredDocument* doc = ActiveLayeredDocument();
  if (!doc) return;
  const TPoint p = Form.Image->ScreenToImagePoint(TPoint{X, Y});
  const TColor c = doc->GetPixelAt(p.X, p.Y, true);
  TMainFormServices* services = MainFormServices();
  // While the pipette dialog is open it receives the colour, and the palette's own tool colour
  // stays as it was.
  if (services && services->PipetteDialog()) {
    services->ColorPickedOnImage(c);
    return;
  }
  palette_->SetToolColor(c, Button == mbRight);
}

void TPaletteToolDispatch::ToolMouseMove(TNewImgForm& Form, TShiftState Shift, int X, int Y) {
  // Dragging with a button held repeats the pick at each new point, the right button winning when
  // both are down; a move without a button picks nothing.
  if (!(Shift & (ssLeft | ssRight)) || !palette_->PipetteActive()) return;
  ToolMouseDown(Form, (Shift & ssRight) ? mbRight : mbLeft, Shift, X, Y);
}

// Nothing to finish on release, since each press or move completes its own pick.
void TPaletteToolDispatch::ToolMouseUp(TNewImgForm&, TMouseButton, TShiftState, int, int) {}

// The first active tool in the order pipette, scroll, layer decides the cursor; on false Cursor is
// unchanged.
bool TPaletteToolDispatch::ToolCursor(TNewImgForm&, TCursor& Cursor) {
  if (palette_->PipetteActive()) {
    Cursor = crPipette;
    return true;
  }
  if (palette_->ScrollActive()) {
    Cursor = crHandPoint;
    return true;
  }
  if (palette_->LayerToolActive()) {
    Cursor = crMoveAll;
    return true;
  }
  return false;
}
