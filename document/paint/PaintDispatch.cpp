/*
 * Turns mouse input in a document window into pixel work on the current layer, using the palette's
 * settings. Bucket and wand clicks are handled whole, while strokes go to a TStrokeEngine that
 * reaches the layer, its undo and its view through THost. The bucket and the line share one order:
 * push the undo step, convert points to layer pixels, save the planes, draw, capture the region,
 * confine to the selection, repaint and end the operation. TPaintToolDispatch stands in front of
 * an earlier dispatch and forwards what it does not handle itself.
 */
#include "document/paint/PaintDispatch.h"

#include <QCheckBox>
#include <QImage>
#include <QToolButton>

#include <algorithm>
#include <cstring>

#include "controls/MyMsgDlg.h"
#include "document/model/LayeredDocument.h"
#include "document/paint/ClickTools.h"
#include "pixel/FloodFill.h"
#include "pixel/OutlineDrawers.h"
#include "pixel/RectUtils.h"
#include "document/paint/PaintKernels.h"
#include "document/paint/StrokeTools.h"
#include "document/selection/SelMask.h"
#include "document/selection/SelectionControl.h"
#include "document/tools/Outils.h"
#include "document/tools/Pattern.h"
#include "document/undo/Undo.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "document/window/LayerNavigator.h"
#include "pixel/MainFormServices.h"
#include "pixel/Thumbnails.h"
#include "platform/core/Texts.h"

namespace {

// The tip of a picture button: its picture made grey 24-bit with the white
// border trimmed. The picture at its own size, one pixel a pixel: the
// icon's larger drawing for dense screens would double the tip.
bool PictureTip(const QToolButton* Button, TBitmap& Tip) {
  const QImage picture =
      Button->icon().pixmap(Button->iconSize(), 1.0).toImage().convertToFormat(QImage::Format_RGB888);
  if (picture.isNull()) return false;
  TBitmap full(picture.width(), picture.height());
  for (int y = 0; y < picture.height(); ++y) {
    const uchar* s = picture.constScanLine(y);
    uint8_t* d = full.ScanLine(y);
    for (int x = 0; x < picture.width(); ++x) {
      // Qt's RGB888 puts red first and the bitmap puts blue first, so bytes 0 and 2 trade places.
      d[3 * x] = s[3 * x + 2];
      d[3 * x + 1] = s[3 * x + 1];
      d[3 * x + 2] = s[3 * x];
    }
  }
  TRect content;
  FindContentRect(full, 0, clWhite, content);
  // A picture without content gives no tip; StrokeOptionsFromPalette then fails and the press goes
  // to the next dispatch.
  if (content.IsEmpty()) return false;
  Tip = TBitmap(content.Width(), content.Height());
  for (int y = 0; y < content.Height(); ++y)
    std::copy_n(full.ScanLine(content.Top + y) + size_t(content.Left) * 3, size_t(content.Width()) * 3,
                Tip.ScanLine(y));
  return true;
}

const std::string& NoPixelText = GetTrDlgGlb5;
const std::string& PartialFillText = GetTrDlgTool2;

// A layer without a mask is opaque, and a point outside the mask also answers false, so callers
// that care about the bounds test them separately.
bool FullyTransparentAt(const TLayerItem& Layer, TPoint P) {
  const TBitmap& a = Layer.Mask;
  return !a.Empty() && P.X >= 0 && P.Y >= 0 && P.X < a.Width() && P.Y < a.Height() &&
         a.ScanLine(P.Y)[size_t(P.X) * 3] == 255;
}

void FillLayerRect(TBitmap& Target, TRect R, TColor Colour) {
  TCanvas& c = Target.Canvas();
  c.Brush.Color = Colour;
  c.Brush.Style = TBrushStyle::bsSolid;
  c.FillRect(R);
}

// A and B (of one size) hold the same pixels in R.
bool SameInRect(const TBitmap& A, const TBitmap& B, TRect R) {
  // Differing sizes and empty bitmaps answer false, which callers read as changed.
  if (A.Width() != B.Width() || A.Height() != B.Height() || A.Empty()) return false;
  // R is clipped to the bitmap so that the row reads stay inside it; with no overlap there is
  // nothing that could differ.
  if (!IntersectRect(R, R, GraphicRect(A))) return true;
  for (int y = R.Top; y < R.Bottom; ++y)
    if (std::memcmp(A.ScanLine(y) + size_t(R.Left) * 3, B.ScanLine(y) + size_t(R.Left) * 3,
                    size_t(R.Width()) * 3) != 0)
      return false;
  return true;
}

// A click tool that changed nothing takes back the undo step it pushed,
// so the history shows no empty step.
void WithdrawClickUndo(TNewImgForm& Form, TUndoItem* Item) {
  // Only the newest step may be withdrawn. If Item is no longer at the end of the list, deleting
  // the last entry would remove someone else's step. Callers do not use Item after this call.
  if (!Item || !Form.UndoList || Form.UndoList->GetItem(Form.UndoList->Count() - 1) != Item) return;
  // A layer enlarged for the step goes back to its size first.
  if (auto* expand = dynamic_cast<TUndoExpandLayer*>(Item)) expand->ShrinkBack();
  Form.UndoList->DeleteLast();
}

// The fill bucket's click at client point (X, Y).
void FillClick(TOutilsForm& Palette, TNewImgForm& Form, bool Right, int X, int Y) {
  TMyImageLayered* view = Form.Image;
  TLayerItem* layer = view ? view->Document().CurrentLayer() : nullptr;
  if (!layer || !Form.UndoList || !view->PointOnVisibleImage(TPoint{X, Y})) return;
  TMainFormServices* services = MainFormServices();
  // Drawing on alpha needs a mask. Without main window services there is no setting to ask, and a
  // layer with a mask is then drawn on alpha.
  const bool onAlpha = !layer->Mask.Empty() && (!services || services->AlphaDrawSetting());
  // On alpha a click beside the layer is allowed, because the undo step may enlarge the layer to
  // take it in.
  if (!onAlpha && !view->IsPointOnCurrentLayer(TPoint{X, Y})) {
    ShowMessageBox(NoPixelText, MsgWarning, MsgBtnOk);
    return;
  }
  TPoint p = view->ClientToLayerPoint(TPoint{X, Y});
  // An empty operation rectangle stands for the whole layer. The size is read at each call, so the
  // second call sees a layer that has grown in between.
  auto operationRect = [&] {
    const TRect r = services ? services->GetOperationRect() : TRect{};
    return r.IsEmpty() ? Rect(0, 0, layer->Image.Width(), layer->Image.Height()) : r;
  };
  TRect rect = operationRect();
  // A click outside the shown selection does nothing and gives no message.
  if (services && services->SelectionShown() && !rect.Contains(p)) return;
  if (!onAlpha && FullyTransparentAt(*layer, p)) {
    ShowMessageBox(NoPixelText, MsgWarning, MsgBtnOk);
    return;
  }
  BeginProgress("", true);
  // Drawing on alpha, the step may first enlarge the layer to the document:
  // the point and the rectangle are taken again after it.
  TUndoBmpItem* undo = PushStrokeUndo(Form, onAlpha ? ukImageAndAlpha : ukImage,
                                      Palette.BtnRemplir->toolTip().toStdString());
  p = view->ClientToLayerPoint(TPoint{X, Y});
  rect = operationRect();
  // The copies are taken after the undo push because that may enlarge the layer; SameInRect would
  // take planes of two sizes for a change.
  const TBitmap savedImage = layer->Image;
  const TBitmap savedAlpha = onAlpha ? layer->Mask : TBitmap{};
  const TColor colour = Palette.GetToolColor(Right);
  const TPattern32& pattern = GlobalPattern();
  const bool withPattern = Palette.FillWithPattern() && !pattern.IsEmpty();
  const int result = FillLayerAt(layer->Image, onAlpha ? &layer->Mask : nullptr, onAlpha, p, colour,
                                 Palette.FillTolerance(), Palette.FillOpacity(), rect,
                                 withPattern ? &pattern.Image : nullptr, withPattern ? &pattern.Mask : nullptr);
  // A fill that found nothing to change (the area has the colour already)
  // is refused too: no step that undoes nothing.
  const bool changed = result != FloodFillRefused &&
                       (!SameInRect(layer->Image, savedImage, rect) ||
                        (onAlpha && !SameInRect(layer->Mask, savedAlpha, rect)));
  if (changed) {
    // The step receives the pixels from before the fill, and only then does ConfineToSelection
    // alter the layer. DrawToolLine keeps the same order.
    if (undo) undo->CaptureRegion(&savedImage, onAlpha ? &savedAlpha : nullptr, rect);
    ConfineToSelection(1);
    view->RepaintLayerRect(rect);
    if (services) {
      services->EndOperation();
      services->UpdateStatusAndCommands();
    }
  } else {
    WithdrawClickUndo(Form, undo);
  }
  // A stopped fill may have painted part of the area, so it is recorded like a finished one first
  // and reported afterwards.
  if (result == FloodFillStopped) ShowMessageBox(PartialFillText, MsgWarning, MsgBtnOk);
  EndProgress();
}

// The magic wand's click at client point (X, Y): the area it finds becomes
// the selection.
void MagicWandClick(TOutilsForm& Palette, TNewImgForm& Form, int X, int Y) {
  TMyImageLayered* view = Form.Image;
  TLayerItem* layer = view ? view->Document().CurrentLayer() : nullptr;
  if (!layer) return;
  const TPoint p = view->ClientToLayerPoint(TPoint{X, Y});
  // The bounds test on p is needed as well as the layer test: the wand reads the colour at p, and
  // FullyTransparentAt answers false outside the mask.
  if (!view->IsPointOnCurrentLayer(TPoint{X, Y}) || !GraphicRect(layer->Image).Contains(p) ||
      FullyTransparentAt(*layer, p)) {
    ShowMessageBox(NoPixelText, MsgWarning, MsgBtnOk);
    return;
  }
  BeginProgress("", true);
  TMainFormServices* services = MainFormServices();
  // The combination chosen with the modifier keys holds for this click.
  const int mode = services ? services->SelectionCombineMode() : 0;
  TBitmap mask;
  const bool ok = MagicWandMask(layer->Image, layer->Mask.Empty() ? nullptr : &layer->Mask, p,
                                Palette.MagicTolerance(), Palette.MagicColor(), mask);
  // The selection control of the window itself: the main window's show and
  // hide hooks may do nothing.
  if (Form.Selection) Form.Selection->Hide();
  // The old selection is already hidden here. It stays hidden when the fill refused or when the
  // combined mask selects nothing.
  if (ok) {
    TRect selected;
    SetSelectionFromMask(mask, mode, selected);
    if (!selected.IsEmpty() && Form.Selection) {
      if (services) services->ShowSelection();
      if (!Form.Selection->Visible()) Form.Selection->Show();
    }
  }
  if (services) {
    // Runs after a refused fill too, so a combination chosen for this click cannot carry over to
    // the next one.
    services->EndSelectionCombineMode();
    services->UpdateStatusAndCommands();
  }
  EndProgress();
}

}  // namespace

// R carries the two ends of the line in client coordinates, start in Left and Top, end in Right
// and Bottom. It need not be a sorted box: a line drawn leftwards has Right below Left.
void DrawToolLine(TOutilsForm& Palette, TNewImgForm& Form, TRect R) {
  TMyImageLayered* view = Form.Image;
  TLayerItem* layer = view ? view->Document().CurrentLayer() : nullptr;
  if (!layer || !Form.UndoList) return;
  TMainFormServices* services = MainFormServices();
  const bool onAlpha = !layer->Mask.Empty() && (!services || services->AlphaDrawSetting());
  // The layer may grow to the document for the step: the points are
  // converted after it.
  TUndoBmpItem* undo = PushStrokeUndo(Form, onAlpha ? ukImageAndAlpha : ukImage,
                                      Palette.BtnLigne->toolTip().toStdString());
  const TPoint a = view->ClientToLayerPoint(R.TopLeft());
  const TPoint b = view->ClientToLayerPoint(TPoint{R.Right, R.Bottom});
  const int width = std::max(1, Palette.LineWidth());
  const TColor edge = Palette.GetToolColor(false);
  // A second colour needs an inside between the edges, so a line one pixel wide uses the edge
  // colour throughout.
  const TColor fill = Palette.LineDuotone() && width > 1 ? Palette.GetToolColor(true) : edge;
  // The line is drawn at full strength and weakened at the end through the undo step: opacity 30
  // calls Fade with 70.
  const int opacity = Palette.LineOpacity();
  const int arrows = Palette.LineArrows();
  TRect clip = services ? services->GetOperationRect() : TRect{};
  if (clip.IsEmpty()) clip = GraphicRect(layer->Image);
  const TBitmap savedImage = layer->Image;
  const TBitmap savedAlpha = onAlpha ? layer->Mask : TBitmap{};
  // Arrow heads grow with the line, in whole numbers: width 1 gives size 3 and length 9, width 10
  // gives size 8 and length 27.
  const int size = width / 2 + 3, length = 2 * width + 7;
  // With arrows 0 both head flags are off, with 1 both are on, and any other value sets only the
  // second.
  DrawArrowLine(layer->Image, a.X, a.Y, b.X, b.Y, edge, fill, width, size, length, arrows == 1, arrows != 0,
                Palette.LineSmooth(), clip);
  // Black in the mask is opaque, so the line also shows where the layer was transparent. The same
  // geometry is used, which keeps colour and alpha aligned.
  if (onAlpha)
    DrawArrowLine(layer->Mask, a.X, a.Y, b.X, b.Y, clBlack, clBlack, width, size, length, arrows == 1,
                  arrows != 0, Palette.LineSmooth(), clip);
  // The ends are sorted here, as the line may run in any direction.
  TRect region = Rect(std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y));
  // The region must cover every pixel drawn, because only it is captured, compared and repainted.
  // Width 10 grows it by 11, and with arrow heads by 11 + 9 = 20.
  int grow = width + 1;
  if (arrows != 0) grow += width / 2 + 4;
  InflateRect(region, grow, grow);
  if (!IntersectRect(region, region, clip)) {
    // Nothing of the line lies in the operation rectangle.
    WithdrawClickUndo(Form, undo);
    return;
  }
  if (undo) {
    undo->CaptureRegion(&savedImage, onAlpha ? &savedAlpha : nullptr, region);
    ConfineToSelection(2);
    // Across the box of a shaped selection the line may still miss the
    // shape: no step that undoes nothing.
    if (SameInRect(layer->Image, savedImage, region) && (!onAlpha || SameInRect(layer->Mask, savedAlpha, region))) {
      WithdrawClickUndo(Form, undo);
      return;
    }
    // The stored pixels show through what is left of the line's opacity.
    if (opacity < 100) undo->Fade(100 - opacity);
  }
  view->RepaintLayerRect(region);
  if (services) {
    services->EndOperation();
    services->UpdateStatusAndCommands();
  }
}

// Works on the current selection: fills it, outlines it or both, in one undo step. Without main
// window services it does nothing, since they supply the step and the operation rectangle.
void DrawSelectionShape(TOutilsForm& Palette, TNewImgForm& Form) {
  TMainFormServices* services = MainFormServices();
  TMyImageLayered* view = Form.Image;
  if (!services || !view || !view->Document().CurrentLayer()) return;
  // A box that is ticked but disabled does not count.
  const bool outline = Palette.CBContour->isChecked() && Palette.CBContour->isEnabled();
  const bool fill = Palette.CBRemplir->isChecked() && Palette.CBRemplir->isEnabled();
  if (!outline && !fill) return;
  // The caption names what was done, with a slash between the two texts when both parts are drawn.
  QString caption;
  if (outline) caption = Palette.CBContour->text();
  if (fill) caption += (caption.isEmpty() ? QString() : QStringLiteral("/")) + Palette.CBRemplir->text();
  // The undo kind of an operation that paints inside the selection and may
  // draw on alpha (the layer may grow to it).
  constexpr int ukSelectionPaint = 10;
  BeginProgress("", true);
  // The destructor closes the progress display on every exit, including the return when the undo
  // push is refused.
  struct TEnd {
    ~TEnd() { EndProgress(); }
  } end;
  if (!services->PushToolUndo(ukSelectionPaint, caption.toStdString())) return;
  // The layer is fetched after the push, which may have changed it.
  TLayerItem* layer = view->Document().CurrentLayer();
  const TBitmap* savedAlpha = services->OperationAlpha();
  // Alpha is painted only when the operation holds alpha data and the layer has a mask to paint
  // into.
  const bool onAlpha = savedAlpha && !savedAlpha->Empty() && !layer->Mask.Empty();
  if (fill) {
    TRect rect = services->GetOperationRect();
    if (rect.IsEmpty()) rect = GraphicRect(layer->Image);
    const TPattern32& pattern = GlobalPattern();
    if (Palette.FillWithPattern() && !pattern.IsEmpty()) {
      pattern.FillRectMasked(layer->Image, onAlpha ? &layer->Mask : nullptr, rect);
    } else {
      // The fill takes the second tool colour and the outline the first, as the two-colour line
      // does.
      FillLayerRect(layer->Image, rect, Palette.GetToolColor(true));
      // Makes the filled area opaque, otherwise the colour would stay invisible on transparent
      // parts.
      if (onAlpha) FillLayerRect(layer->Mask, rect, clBlack);
    }
    // A hard edge under an outline, which covers it.
    ConfineToSelection(outline ? 0 : 1);
  }
  // The outline comes last so that it lies over the edge of the fill, and after
  // ConfineToSelection, so that call does not cut it.
  if (outline)
    StrokeSelection(Palette.GetToolColor(false), Palette.LineWidth(), services->SelectionSmoothing() != 0, "");
  view->RepaintLayerRect(GraphicRect(layer->Image));
  services->EndOperation();
  services->UpdateStatusAndCommands();
}

// Fills O from the first active tool in the order tested below. False means that no stroke tool is
// active or that its options could not be made; ToolMouseDown then forwards the press.
bool StrokeOptionsFromPalette(const TOutilsForm& P, bool RightButton, TStrokeOptions& O) {
  // Starts from defaults so that nothing set for an earlier tool remains.
  O = TStrokeOptions{};
  O.Foreground = P.GetToolColor(false);
  O.Background = P.GetToolColor(true);
  if (P.BrushToolActive()) {
    if (P.AdvancedBrushActive()) return AdvancedBrushOptions(P, RightButton, O);
    O.Tool = P.EraserActive() ? TStrokeTool::Eraser : TStrokeTool::Brush;
    const int mode = P.DrawingMode();  // 0 colour, 1 rainbow, 2 pastel, 3 charcoal, 4 3D
    // The eraser shares the brush page and its drawing mode, but is never drawn in 3D.
    const bool threeD = mode == 4 && O.Tool == TStrokeTool::Brush;
    const QToolButton* button = P.BrushTipButton();
    const QString name = button->objectName();
    int s = 0;
    // These three buttons have tips computed from the radius; any other button uses its own
    // picture as the tip.
    if (name == QLatin1String("ToolButton5") || name == QLatin1String("ToolButton6") ||
        name == QLatin1String("ToolButton9")) {
      const int r = P.BrushRadius();
      // ToolButton6 is the one whose shape depends on the mode: kind 3 in mode 4, kind 1
      // otherwise.
      const int kind = name == QLatin1String("ToolButton5") ? 0
                       : name == QLatin1String("ToolButton9") ? 2
                       : mode == 4                            ? 3
                                                              : 1;
      MakeBrushTip(O.Tip, kind, r);
      s = r;
    } else {
      if (!PictureTip(button, O.Tip)) return false;
      // Half the picture's width plays the part of the radius: a tip 24 pixels wide gives 12.
      s = O.Tip.Width() / 2;
    }
    O.Pressure = PressureFromPosition(P.BrushPressure());
    O.FadeStep = 0;
    // A 3D brush gets spacing 0. ToolButton9 uses whole steps of 37, so radius 30 gives 0 and
    // radius 74 gives 2. An eraser in mode 4 falls through to the ordinary rules.
    O.Spacing = mode == 4 && O.Tool != TStrokeTool::Eraser ? 0
                : name == QLatin1String("ToolButton9")     ? s / 37
                                                           : SpacingFromSize(s);
    O.Rainbow = mode == 1;
    // A tip of two pixels or less on a side gets no 3D texture and is painted as an ordinary tip,
    // though with the spacing of 0 set above.
    if (threeD && O.Tip.Width() > 2 && O.Tip.Height() > 2) {
      O.ThreeD = true;
      O.Texture = TBitmap(O.Tip.Width(), O.Tip.Height());
      // The texture is coloured once, here, with the colour of the pressed button.
      Make3DTexture(O.Texture, RightButton ? O.Background : O.Foreground);
    }
    PreparePaperTexture(mode, O);
    return true;
  }
  if (P.BlurToolActive()) {
    O.Tool = TStrokeTool::Blur;
    O.Radius = P.BlurRadius();
    // The palette value is scaled by ten, so 7 becomes 70; smudge, airbrush and art brush do the
    // same, while brush and clone convert theirs through PressureFromPosition.
    O.Pressure = P.BlurPressure() * 10;
    return true;
  }
  if (P.SmudgeToolActive()) {
    O.Tool = TStrokeTool::Smudge;
    O.Radius = P.SmudgeRadius();
    O.Pressure = P.SmudgePressure() * 10;
    return true;
  }
  if (P.AirbrushToolActive()) {
    O.Tool = TStrokeTool::Airbrush;
    O.Radius = P.AirbrushRadius();
    O.Pressure = P.AirbrushPressure() * 10;
    O.Dispersion = P.AirbrushDispersion() * 2;
    O.Rainbow = P.AirbrushRainbow();
    return true;
  }
  // Asked before the plain clone stamp, which is taken only when the pattern form is off.
  if (P.PatternCloneToolActive()) return PatternCloneOptions(P, O);
  if (P.CloneToolActive() && !P.PatternCloneToolActive()) {
    O.Tool = TStrokeTool::Clone;
    O.Radius = P.CloneRadius();
    O.Pressure = PressureFromPosition(P.ClonePressure());
    O.CloneFixed = P.CloneFixed();
    O.ClonePrecise = P.ClonePrecise();
    return true;
  }
  if (P.ArtBrushToolActive()) {
    O.Tool = TStrokeTool::ArtBrush;
    O.ArtMode = P.ArtMode();
    O.Radius = P.ArtRadius();
    // Art mode 8 gets spacing 0; the other modes use three times the spacing a brush of this size
    // would have.
    O.Spacing = O.ArtMode == 8 ? 0 : 3 * SpacingFromSize(O.Radius);
    O.Pressure = P.ArtPressure() * 10;
    return true;
  }
  return false;
}

// The current layer of the window's document, its undo list and view.
class TPaintToolDispatch::THost : public TStrokeHost {
 public:
  // Set by ToolMouseDown before the engine starts. It is null until the first stroke, so the
  // methods below test it.
  TNewImgForm* Form = nullptr;

  // Looked up at each call and never kept, so a change of current layer or a closed image is
  // noticed.
  TLayerItem* Layer() const {
    return Form && Form->Image ? Form->Image->Document().CurrentLayer() : nullptr;
  }
  TBitmap* LayerImage() override {
    TLayerItem* l = Layer();
    return l ? &l->Image : nullptr;
  }
  TBitmap* LayerAlpha() override {
    TLayerItem* l = Layer();
    // An empty mask is passed as null, so the engine sees an opaque layer as one without alpha.
    // FindLayer differs and hands out the mask even when it is empty.
    return l && !l->Mask.Empty() ? &l->Mask : nullptr;
  }
  TRect OperationRect() override {
    TMainFormServices* services = MainFormServices();
    const TRect r = services ? services->GetOperationRect() : TRect{};
    if (!r.IsEmpty()) return r;
    TBitmap* image = LayerImage();
    return image ? Rect(0, 0, image->Width(), image->Height()) : TRect{};
  }
  const TBitmap* SelectionGuardMask() override {
    // The flag also remembers the answer "no mask", so a selection without one is not asked about
    // again at every call. PushNamedUndo, PrepareSelectionGuard and EndOperation reset it.
    if (!guardAsked_) {
      guardAsked_ = true;
      if (IsMaskSelection(false)) guard_ = SelectionMaskWithEdge(0);
    }
    return guard_ ? guard_.get() : nullptr;
  }
  void PrepareSelectionGuard() override {
    guardAsked_ = false;
    guard_.reset();
    SelectionGuardMask();
  }
  TUndoBmpItem* PushUndo(int Kind, TBitmap* Image, TBitmap* Mask) override {
    return PushNamedUndo(Kind, Image, Mask, std::string());
  }
  // The bitmaps passed in are ignored; the step is made from Form. The guard is dropped first
  // because the push may enlarge the layer, and a mask made for the old size would no longer fit.
  TUndoBmpItem* PushNamedUndo(int Kind, TBitmap*, TBitmap*, const std::string& Caption) override {
    guardAsked_ = false;
    guard_.reset();
    return Form ? PushStrokeUndo(*Form, Kind, Caption) : nullptr;
  }
  void XorCloneCross(uint64_t Serial, TPoint Point) override { XorCloneCrossOfLayer(Serial, Point); }
  void RepaintLayerRect(TRect R) override {
    if (Form && Form->Image) Form->Image->RepaintLayerRect(R);
  }
  uint64_t CurrentLayerSerial() override {
    TLayerItem* l = Layer();
    return l ? l->Serial : 0;
  }
  bool FindLayer(uint64_t Serial, TBitmap*& Image, TBitmap*& Mask) override {
    // The layer may have been deleted since its serial was noted; false then tells the engine so
    // and leaves the two pointers unset.
    TLayerItem* l = OpenLayerWithSerial(Serial);
    if (!l) return false;
    Image = &l->Image;
    Mask = &l->Mask;
    return true;
  }
  void ShowMessage(const std::string& Text) override { ShowMessageBox(Text, MsgInformation, MsgBtnOk); }
  void EndOperation() override {
    guard_.reset();
    guardAsked_ = false;
    if (TMainFormServices* services = MainFormServices()) services->EndOperation();
  }

 private:
  bool guardAsked_ = false;
  std::unique_ptr<TBitmap> guard_;
};

// The engine is built on *host_, and members are initialised in the order the class declares them,
// so host_ must stay declared before engine_.
TPaintToolDispatch::TPaintToolDispatch(TOutilsForm* Palette, TToolDispatch* Next)
    : palette_(Palette), next_(Next), host_(std::make_unique<THost>()),
      engine_(std::make_unique<TStrokeEngine>(*host_)) {}

// If another dispatch has been installed since, the receiver is left as it is.
TPaintToolDispatch::~TPaintToolDispatch() {
  // Hand the receiver back to the palette's own dispatch, never leave ours.
  if (ToolDispatch() == this) SetToolDispatch(next_);
}

bool TPaintToolDispatch::ToolPaletteVisible() const { return next_ && next_->ToolPaletteVisible(); }

// Each press is either used here or forwarded to the next dispatch, never both. Forwarded are
// presses without an image, with the pipette, and those for which no stroke options can be made.
void TPaintToolDispatch::ToolMouseDown(TNewImgForm& Form, TMouseButton Button, TShiftState Shift, int X,
                                       int Y) {
  if (!Form.Image) {
    if (next_) next_->ToolMouseDown(Form, Button, Shift, X, Y);
    return;
  }
  // The first active tool gets the press: pipette, hand, magic wand, fill,
  // then the stroke tools.
  if (palette_->PipetteActive()) {
    if (next_) next_->ToolMouseDown(Form, Button, Shift, X, Y);
    return;
  }
  if (palette_->ScrollActive()) {
    HandScrollDown(Form, X, Y);
    return;
  }
  if (palette_->MagicWandActive()) {
    // Other buttons are swallowed while the wand is active, so they do not reach the next
    // dispatch.
    if (Button == mbLeft) MagicWandClick(*palette_, Form, X, Y);
    return;
  }
  if (palette_->FillToolActive()) {
    FillClick(*palette_, Form, Button == mbRight, X, Y);
    return;
  }
  // Ctrl+click with the clone stamp sets its source.
  if (palette_->CloneSourcePicking()) {
    if (TLayerItem* layer = Form.Image->Document().CurrentLayer())
      engine_->SetCloneSource(layer->Serial, Form.Image->ClientToLayerPoint(TPoint{X, Y}));
    return;
  }
  TStrokeOptions options;
  if (!StrokeOptionsFromPalette(*palette_, Button == mbRight, options)) {
    if (next_) next_->ToolMouseDown(Form, Button, Shift, X, Y);
    return;
  }
  TLayerItem* layer = Form.Image->Document().CurrentLayer();
  // A press on a layer that cannot be painted ends here; forwarding it would let another tool act
  // on it.
  if (!layer || layer->Kind != lkBitmap || layer->Locked || !layer->Visible) return;
  // Must come before the engine is used, since THost finds the layer, undo list and view through
  // Form.
  host_->Form = &Form;
  options.Caption = StrokeCaption(*palette_, options.Tool);
  SyncStrokeState(*palette_, *engine_, Form, options);
  const TPoint p = Form.Image->ClientToLayerPoint(TPoint{X, Y});
  // When the engine declines the press, no stroke is marked as running and no repeat is started.
  if (!engine_->MouseDown(options, p, (Shift & ssShift) != 0, Button == mbRight)) return;
  SetStrokeInProgress(true);
  if (options.Tool == TStrokeTool::Airbrush) {
    TNewImgForm* form = &Form;
    // Lets the airbrush go on spraying while the mouse rests. Each call asks for the point under
    // the cursor, and false means there is none because the image is gone or the cursor has left
    // it.
    engine_->StartRepeat([form](TPoint& P) {
      if (!form->Image) return false;
      const QPoint c = CursorPosIn(form->Image);
      if (!form->Image->rect().contains(c)) return false;
      P = form->Image->ClientToLayerPoint(TPoint{c.x(), c.y()});
      return true;
    });
  }
}

void TPaintToolDispatch::ToolMouseMove(TNewImgForm& Form, TShiftState Shift, int X, int Y) {
  // A running hand drag takes all moves. Those from another window are dropped, because their
  // coordinates do not belong to the drag.
  if (hand_.Active) {
    if (hand_.Form == &Form) HandScrollMove(X, Y);
    return;
  }
  // Only the window where the stroke began may feed the engine. Moves without a button held are
  // swallowed, which matters during a clone preview.
  if ((engine_->Active() || engine_->ClonePreview()) && host_->Form == &Form && Form.Image) {
    if (Shift & (ssLeft | ssRight))
      engine_->MouseMove(Form.Image->ClientToLayerPoint(TPoint{X, Y}), (Shift & ssShift) != 0);
    return;
  }
  if (next_) next_->ToolMouseMove(Form, Shift, X, Y);
}

void TPaintToolDispatch::ToolMouseUp(TNewImgForm& Form, TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (hand_.Active) {
    HandScrollUp();
    return;
  }
  if ((engine_->Active() || engine_->ClonePreview()) && host_->Form == &Form) {
    engine_->MouseUp();
    // Cleared before the commands are updated, so that they no longer see a stroke running.
    SetStrokeInProgress(false);
    // Save and the other commands follow the changed document at once.
    if (TMainFormServices* services = MainFormServices()) services->UpdateStatusAndCommands();
    return;
  }
  if (next_) next_->ToolMouseUp(Form, Button, Shift, X, Y);
}

void TPaintToolDispatch::HandScrollDown(TNewImgForm& Form, int X, int Y) {
  hand_.Active = true;
  hand_.Form = &Form;
  hand_.Step = HandStep(palette_->ScrollMode());
  // Positions are compared on a grid of Step pixels, so small tremors of the hand do not scroll.
  hand_.Last = SnapToStep(TPoint{X, Y}, hand_.Step);
  hand_.Selection = Form.Selection && Form.Selection->Visible() ? Form.Selection : nullptr;
  // The animation rests during the drag and HandScrollUp resumes it, so the control is remembered
  // here.
  if (hand_.Selection) hand_.Selection->SuspendAnimation(true);
}

void TPaintToolDispatch::HandScrollMove(int X, int Y) {
  if (!hand_.Active || !hand_.Form || !hand_.Form->Image) return;
  const TPoint p = SnapToStep(TPoint{X, Y}, hand_.Step);
  // With Step 8 a press at x 21 snaps to 16. Moving to 30 gives 24, only 8 away, and nothing
  // happens; at 33 the point is 32, 16 away, and the image scrolls by -16.
  if (!HandShouldScroll(p, hand_.Last, hand_.Step)) return;
  // The picture follows the mouse.
  hand_.Form->Image->ScrollBy(hand_.Last.X - p.X, hand_.Last.Y - p.Y);
  // Updated only after a scroll, so slow movement adds up until it passes the threshold.
  hand_.Last = p;
}

void TPaintToolDispatch::HandScrollUp() {
  if (!hand_.Active) return;
  // The window's selection control may have been replaced during the drag. The pointers are
  // compared first, so a control that is no longer the window's is not touched.
  if (hand_.Selection && hand_.Form && hand_.Form->Selection == hand_.Selection)
    hand_.Selection->SuspendAnimation(false);
  // Clears the window and selection pointers together with Active, so none of them outlives the
  // drag.
  hand_ = THandState{};
}

bool TPaintToolDispatch::ToolKeyDown(TNewImgForm& Form, int& Key, TShiftState Shift) {
  // Keys, the cursor and the layer tool query are left to the next dispatch; without one the
  // answer is false.
  return next_ && next_->ToolKeyDown(Form, Key, Shift);
}
bool TPaintToolDispatch::ToolKeyUp(TNewImgForm& Form, int& Key, TShiftState Shift) {
  return next_ && next_->ToolKeyUp(Form, Key, Shift);
}
bool TPaintToolDispatch::ToolCursor(TNewImgForm& Form, TCursor& Cursor) {
  return next_ && next_->ToolCursor(Form, Cursor);
}
bool TPaintToolDispatch::LayerToolActive() const { return next_ && next_->LayerToolActive(); }

void TPaintToolDispatch::SelectTool(int Index) {
  // Done for every choice, even of the same tool, so the next stroke starts without the remembered
  // point.
  engine_->ForgetLastBrushPoint();
  if (next_) next_->SelectTool(Index);
}

std::unique_ptr<TPaintToolDispatch> InstallPaintToolDispatch(TOutilsForm* Palette) {
  // The dispatch in place is read before it is replaced and becomes Next, so installing twice
  // builds a chain. The receiver gets only a plain pointer: the caller owns the result and must
  // keep it alive while tools are in use, and the earlier dispatch must outlive it.
  auto dispatch = std::make_unique<TPaintToolDispatch>(Palette, ToolDispatch());
  SetToolDispatch(dispatch.get());
  return dispatch;
}
