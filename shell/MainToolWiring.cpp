// TMainForm: the tool palette's state as the mouse mode and the cursors
// read it, and the view's rubber band at work: a band becomes the
// selection, is combined with it or painted through "Contour"/"Remplir",
// and the line tool's drag draws its line.
#include <QCheckBox>

#include "document/paint/PaintDispatch.h"
#include "dialogs/base/PreviewRunner.h"
#include "document/selection/SelMask.h"
#include "document/selection/SelectionControl.h"
#include "document/tools/Outils.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "pixel/RectUtils.h"
#include "shell/MainForm.h"

TToolState TMainForm::PaletteToolState() const {
  TToolState s;
  const TOutilsForm* p = OutilsForm;
  if (!p) {
    s.SelectingToolActive = s.SelectionToolActive = true;
    return s;
  }
  s.PipetteActive = p->PipetteActive();
  s.ScrollActive = p->ScrollActive();
  s.LayerToolActive = p->LayerToolActive();
  s.FillToolActive = p->FillToolActive();
  s.MagicWandActive = p->MagicWandActive();
  s.CloneSourcePicking = p->CloneSourcePicking();
  s.PaintToolActive = p->PaintToolActive();
  s.LineToolActive = p->LineToolActive();
  s.SelectingToolActive = p->SelectingToolActive();
  s.SelectionToolActive = p->SelectionToolActive();
  s.PaintTool = p->EraserActive()              ? TPaintTool::Eraser
                : p->BlurToolActive()          ? TPaintTool::Blur
                : p->SmudgeToolActive()        ? TPaintTool::Smudge
                : p->AirbrushToolActive()      ? TPaintTool::Airbrush
                : p->CloneToolActive()         ? TPaintTool::Clone
                : p->PatternCloneToolActive()  ? TPaintTool::PatternClone
                : p->ArtBrushToolActive()      ? TPaintTool::ArtBrush
                                               : TPaintTool::Brush;
  return s;
}

void TMainForm::ShowSelection() {
  TSelectionControl* sel = ActiveDocument().Selection;
  TMyImageLayered* view = ActiveDocument().View;
  if (!sel || !view) return;
  QuickStepMark = false;
  sel->SetPassive(false);
  sel->SetShowOutline(true);
  sel->AntsColor1 = TColor(sel->Shape() == ssBitmap ? 0x37CD37 : 0x373737);
  sel->AntsColor2 = TColor(0xDCDEDC);
  view->SelectionMode = smShape;
  sel->AllowResize = sel->Shape() != ssBitmap;
  sel->Show();
  UpdateSelectionButtonHint(true);
  SetSelectionAvailable(true);
  if (BtnSelection) BtnSelection->setEnabled(!CommandPending(BtnSelection));
  ShowRectStatus(sel->SelRect());
  UpdatePluginToolBar();
}

void TMainForm::HideSelection() {
  TSelectionControl* sel = ActiveDocument().Selection;
  QuickStepMark = false;
  if (!sel) return;
  sel->Hide();
  UpdateSelectionButtonHint(false);
  UpdateStatusBar();
  UpdatePluginToolBar();
}

bool TMainForm::PushToolUndo(int Kind, const std::string& Caption) {
  // A preview computing on a worker reads the before-operation copy: it stops first.
  CancelPreviewJobs();
  return PushUndo(TUndoKind(Kind), Caption);
}

void TMainForm::EndSelectionCombineMode() {
  BandCombineMode = 0;
  if (SelectionKeyMode != 0)
    SetSelectionKeyMode(0);  // also gives panel 0 its "Prêt" back
  else
    UpdateMouseMode();
}

void TMainForm::ImageSelection(TNewImgForm* Form, const TRect& R, int Option) {
  if (!Form || !Form->Image) return;
  TMyImageLayered* view = Form->Image;
  TSelectionControl* sel = Form->Selection;
  const bool multiLine = view->SelShape() == ssPolygon && view->MultiLine;
  switch (TSelOption(Option)) {
    case soStart:
      if (view->SelectionMode == smShape) {
        // The combination in force now holds for the whole band.
        BandCombineMode = SelectionKeyMode;
        if (BandCombineMode == 0 && sel && sel->Visible()) sel->Hide();
      }
      // The band of the line is drawn at the line's width.
      if (view->SelectionMode == smLine && OutilsForm) LineWidth = OutilsForm->LineWidth();
      SetToolWindowsEnabled(false, multiLine);
      break;
    case soChanging:
      // A line's band runs from its start to its end, either way round.
      ShowRectStatus(view->ScreenToImageRect(NormalizeRect(R)));
      break;
    case soEnd:
      if (view->SelectionMode == smLine) {
        if (view->LineShape() == ssLineWidth && OutilsForm) DrawToolLine(*OutilsForm, *Form, R);
        UpdateStatusBar();
      } else if (view->SelectionMode == smShape && sel) {
        const TRect r = view->ScreenToImageRect(R);
        if (BandCombineMode != 0) {
          sel->Hide();
          TRect result;
          CombineShapeWithSelection(r, BandCombineMode == 2, result);
          if (!result.IsEmpty()) ShowSelection();
          EndSelectionCombineMode();
        } else {
          sel->CopyShapeFromView();
          sel->SetSelRect(r);
          if (OutilsForm && OutilsForm->ShapeDrawingActive()) {
            // The shape is painted through the selection, which is not
            // left behind.
            sel->SetShowOutline(false);
            sel->Show();
            DrawSelectionShape(*OutilsForm, *Form);
            sel->Hide();
          } else {
            ShowSelection();
          }
        }
        UpdateCommands();
      }
      SetToolWindowsEnabled(true, multiLine);
      break;
    case soNoValid:
      if (BandCombineMode != 0 || SelectionKeyMode != 0)
        EndSelectionCombineMode();
      else if (sel)
        sel->Hide();
      SetToolWindowsEnabled(true, multiLine);
      break;
    default: break;
  }
}
