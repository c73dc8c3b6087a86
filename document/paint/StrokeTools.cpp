/*
 * Turns the tool palette's settings into stroke options, puts a stroke's undo step on the window's
 * list and shows the clone source as a cross. The option builders fill in the tip, textures,
 * pattern and strengths; SyncStrokeState then adjusts them and hands the palette's pending resets
 * to the engine before the stroke starts. PushStrokeUndo chooses between an enlargement of the
 * current layer and a region item. The cross is one global record that XorCloneCrossOfLayer draws
 * and takes off in turn, while a hook on the view's drawing signal keeps it whole through
 * repaints. Being drawn by exclusive or, it must be erased at the very place where it was drawn.
 */
#include "document/paint/StrokeTools.h"

#include <QPointer>
#include <QToolButton>

#include <algorithm>

#include "document/model/LayeredDocument.h"
#include "document/paint/PaintKernels.h"
#include "document/selection/SelectionControl.h"
#include "document/tools/Outils.h"
#include "document/tools/Pattern.h"
#include "document/undo/Undo.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "document/window/LayerNavigator.h"
#include "pixel/MainFormServices.h"
#include "pixel/PixelFilters.h"
#include "pixel/RectUtils.h"
#include "platform/graphics/Canvas.h"

bool AdvancedBrushOptions(const TOutilsForm& P, bool RightButton, TStrokeOptions& O) {
  if (!P.PrepareBrushSetTip(O.Tip)) return false;
  O.Tool = TStrokeTool::Brush;
  const int mode = P.DrawingMode();  // 0 colour, 1 rainbow, 2 pastel, 3 charcoal, 4 3D
  // The tip must be ready by now, because the spacing is worked out from its size.
  BrushSetStrokeRules(O.Tip.Width(), O.Tip.Height(), P.BrushSetPressure(), P.BrushSetStep(), P.BrushSetFade(),
                      mode == 4, O);
  O.Rainbow = mode == 1;
  // A tip of 2 pixels or less on either side gets no shading texture, though the rules above were
  // still set for 3D.
  if (mode == 4 && O.Tip.Width() > 2 && O.Tip.Height() > 2) {
    O.ThreeD = true;
    O.Texture = TBitmap(O.Tip.Width(), O.Tip.Height());
    Make3DTexture(O.Texture, RightButton ? O.Background : O.Foreground);
  }
  PreparePaperTexture(mode, O);
  return true;
}

void PreparePaperTexture(int DrawingMode, TStrokeOptions& O) {
  // Reads O.Tool, so the tool must be set before the call.
  if (O.Tool == TStrokeTool::Eraser || (DrawingMode != 2 && DrawingMode != 3)) return;
  MakePaperTexture(O.Texture, DrawingMode == 3);
}

bool PatternCloneOptions(const TOutilsForm& P, TStrokeOptions& O) {
  const TPattern32& pattern = GlobalPattern();
  if (pattern.IsEmpty()) return false;
  O.Tool = TStrokeTool::PatternClone;
  // The options borrow the global pattern's bitmaps, so the pattern must stay in place while the
  // options are in use.
  O.Pattern = &pattern.Image;
  O.PatternMask = pattern.IsMaskEmpty() ? nullptr : &pattern.Mask;
  O.Radius = P.CloneRadius();
  O.Pressure = PressureFromPosition(P.ClonePressure());
  O.CloneFixed = P.CloneFixed();
  O.ClonePrecise = P.ClonePrecise();
  return true;
}

std::string StrokeCaption(const TOutilsForm& P, TStrokeTool Tool) {
  const QToolButton* button = nullptr;
  switch (Tool) {
    case TStrokeTool::Brush: button = P.AdvancedBrushActive() ? P.BtnPinceau2 : P.BtnPinceau1; break;
    case TStrokeTool::Eraser: button = P.BtnGomme; break;
    case TStrokeTool::Blur: button = P.BtnGoutte; break;
    case TStrokeTool::Smudge: button = P.BtnDoigt; break;
    case TStrokeTool::Airbrush: button = P.BtnAero; break;
    case TStrokeTool::ArtBrush: button = P.BtnArt; break;
    case TStrokeTool::Clone:
    case TStrokeTool::PatternClone: button = P.BtnTampon; break;
  }
  return button ? button->toolTip().toStdString() : std::string();
}

void SyncStrokeState(TOutilsForm& P, TStrokeEngine& E, TNewImgForm& Form, TStrokeOptions& O) {
  if (const TMainFormServices* services = MainFormServices()) O.AlphaDraw = services->AlphaDrawSetting();
  const bool keyed = Form.Image && Form.Image->Document().Layers.Count() > 0 &&
                     Form.Image->Document().Layers[0].Image.Transparent();
  if (keyed && !O.Tip.Empty()) ThresholdRect24(O.Tip, 128, clBlack, clWhite, GraphicRect(O.Tip));
  if (P.CloneOffsetForgotten) {
    P.CloneOffsetForgotten = false;
    E.ClearCloneOffset();
  }
  // The flag is read before the next line sets it; in the other order a newly chosen tip would
  // still continue the old stroke.
  if (!P.HasLastBrushPoint) E.ForgetLastBrushPoint();
  if (O.Tool == TStrokeTool::Brush || O.Tool == TStrokeTool::Eraser) P.HasLastBrushPoint = true;
}

bool StrokeEnlargesLayer(bool Setting, int Kind, TRect LayerBounds, TRect DocumentRect, bool SelectionShown,
                         bool SelectionInverted, TRect SelectionRect) {
  if (!Setting || Kind != ukImageAndAlpha) return false;
  // With a document of 0..100 and a layer of 10..50 on both axes, a selection of 20..40 gives
  // false and one of 40..60 gives true, as 60 > 50. A selection wholly off the document gives
  // false.
  TRect r = DocumentRect;
  if (SelectionShown && !SelectionInverted && !IntersectRect(r, SelectionRect, DocumentRect)) return false;
  return r.Left < LayerBounds.Left || r.Top < LayerBounds.Top || r.Right > LayerBounds.Right ||
         r.Bottom > LayerBounds.Bottom;
}

TUndoBmpItem* PushStrokeUndo(TNewImgForm& Form, int Kind, const std::string& Caption) {
  if (!Form.Image || !Form.UndoList) return nullptr;
  TLayeredDocument& doc = Form.Image->Document();
  TLayerItem* layer = doc.CurrentLayer();
  if (!layer || doc.Layers.Count() == 0) return nullptr;
  const TBitmap& background = doc.Layers[0].Image;
  const TRect whole = Rect(0, 0, background.Width(), background.Height());
  const TSelectionControl* sel = Form.Selection;
  const bool shown = sel && sel->Visible();
  const TMainFormServices* services = MainFormServices();
  // Without the main form's services, enlarging counts as switched on.
  const bool setting = services ? services->AutoExpandLayerSetting() : true;
  std::unique_ptr<TUndoLayerItem> item;
  // The selection decides only whether; an enlarged layer covers the
  // whole document, so later strokes outside the selection need no more.
  if (StrokeEnlargesLayer(setting, Kind, layer->GetBounds(), whole, shown, shown && sel->Inverted(),
                          shown ? sel->SelRect() : TRect{}))
    item = std::make_unique<TUndoExpandLayer>(*layer, doc, whole, TRect{});
  else
    item = TUndoLayerItem::CreateRegion(
        *layer, Kind == ukAlphaOnly ? umAlpha : Kind == ukImageAndAlpha ? umColourAndAlpha : umColour, TRect{});
  // The tool's hint names the step, without the " [key]" the hint shows.
  std::string caption = Caption;
  // "Brush [B]" has its bracket at 6 and is cut to 5 characters, "Brush": the character before the
  // bracket is taken to be a space.
  if (!caption.empty() && caption.back() == ']')
    if (const size_t open = caption.find('['); open != std::string::npos) caption.resize(open == 0 ? 0 : open - 1);
  item->Caption = caption;
  item->LayerIndex = doc.CurrentLayerIndex;
  item->Navigator = Form.LayerPanel;
  item->SetParam(upUndoKind, Kind);
  // The list takes over the item; the caller gets a borrowed pointer.
  return static_cast<TUndoBmpItem*>(Form.UndoList->Add(std::move(item)));
}

void XorCloneCross(TMyCustomImage& View, TPoint C) {
  TCanvas& canvas = View.ViewCanvas();
  const bool clipped = canvas.HasClipRect();
  const TRect clip = canvas.ClipRect();
  const TPen pen = canvas.Pen;
  canvas.SetClipRect(View.GetVisibleImageRect());
  canvas.Pen = TPen{TColor(0xFFD8CE), 1, TPenStyle::psSolid, TPenMode::pmXor};
  // LineTo leaves out its end point: the three lines share no pixel.
  canvas.MoveTo(C.X - 8, C.Y);
  canvas.LineTo(C.X + 9, C.Y);
  // The vertical line is drawn in two halves round C.Y, since the horizontal one has already
  // inverted the centre pixel and a second pass would clear it.
  canvas.MoveTo(C.X, C.Y - 8);
  canvas.LineTo(C.X, C.Y);
  canvas.MoveTo(C.X, C.Y + 1);
  canvas.LineTo(C.X, C.Y + 9);
  canvas.Pen = pen;
  if (clipped)
    canvas.SetClipRect(clip);
  else
    canvas.ClearClipRect();
  TRect r;
  if (IntersectRect(r, Rect(C.X - 8, C.Y - 8, C.X + 9, C.Y + 9), View.ClientRect())) View.FlushRect(r);
}

namespace {

// The cross on the screen: its view and client point. Every picture
// drawing of that view takes it off first and puts it back after, so a
// repaint never leaves half a cross behind.
struct TCrossOnView {
  // Becomes null when the view is destroyed, so the erasing call then has nothing to draw on.
  QPointer<TMyCustomImage> View;
  TPoint Client{};
  bool Shown = false;
  bool OffForDrawing = false;
} gCross;

void FollowDrawingsOf(TMyCustomImage* View) {
  // One view is followed at a time. A destroyed view empties this pointer, so a new view at the
  // same address is connected afresh.
  static QPointer<TMyCustomImage> followed;
  static QMetaObject::Connection connection;
  if (followed == View) return;
  QObject::disconnect(connection);
  followed = View;
  connection = QObject::connect(View, &TMyCustomImage::OnDraw, View, [View](TDrawStage Stage) {
    if (gCross.View != View) return;
    if (Stage == dsStart && gCross.Shown && !gCross.OffForDrawing) {
      XorCloneCross(*View, gCross.Client);
      gCross.OffForDrawing = true;
    } else if (Stage == dsEnd && gCross.OffForDrawing) {
      gCross.OffForDrawing = false;
      XorCloneCross(*View, gCross.Client);
    }
  });
}

}  // namespace

void XorCloneCrossOfLayer(uint64_t Serial, TPoint Point) {
  // The second call erases where the first drew, even if the view has
  // scrolled or the layer moved since.
  if (gCross.Shown) {
    // This call only erases: Serial and Point are ignored, and moving the cross takes a second
    // call.
    gCross.Shown = false;
    if (gCross.View) XorCloneCross(*gCross.View, gCross.Client);
    return;
  }
  TNewImgForm* form = nullptr;
  const TLayerItem* layer = OpenLayerWithSerial(Serial, &form);
  if (!layer) return;
  // Point is in layer pixels; the layer's offset makes it a document point, which the view turns
  // into a client point.
  const TPoint o = layer->Offset;
  gCross.View = form->Image;
  gCross.Client = form->Image->ImageToScreenPoint(TPoint{Point.X + o.X, Point.Y + o.Y});
  gCross.Shown = true;
  gCross.OffForDrawing = false;
  FollowDrawingsOf(form->Image);
  XorCloneCross(*form->Image, gCross.Client);
}

TLayerItem* OpenLayerWithSerial(uint64_t Serial, TNewImgForm** Form) {
  // The first match wins. When there is none, *Form keeps its old value.
  for (TNewImgForm* form : DocumentList()) {
    if (!form || !form->Image) continue;
    TLayeredDocument& doc = form->Image->Document();
    for (int i = 0; i < doc.Layers.Count(); ++i)
      if (doc.Layers[i].Serial == Serial) {
        if (Form) *Form = form;
        return &doc.Layers[i];
      }
  }
  return nullptr;
}
