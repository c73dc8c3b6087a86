// TMainForm: the keys of the document windows (also forwarded by the tool
// palette). Keys are read as the characters they type, so the letters and
// "*", "+", "-", "=" work on every keyboard layout.
#include <QComboBox>

#include "document/layerops/LayerOps.h"
#include "document/model/LayeredDocument.h"
#include "document/paths/PathControl.h"
#include "document/selection/SelectionControl.h"
#include "document/tools/Outils.h"
#include "document/view/DeformControl.h"
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "platform/ui/InputState.h"
#include "controls/SpecialEdit.h"
#include "shell/MainForm.h"

namespace {

// The zoom box's entries for "*" and "=".
constexpr int ZoomBoxAuto = 0;
constexpr int ZoomBoxActualSize = 7;

// The shapes of new selections the letters A to J choose.
constexpr TMyShape LetterShapes[] = {ssRect,      ssEllipse,   ssRoundRect, ssLosange,  ssTriangle1,
                                     ssTriangle2, ssTriangle3, ssTriangle4, ssPolygon, ssPolygon};

}  // namespace

void TMainForm::DocumentKeyDown(int& Key, unsigned Shift) {
  const int edit = ActiveEditControl();
  if (edit == 1 && DistortionControl) {
    // Enter applies the distortion; Esc drops it, or only the drag of a
    // handle while one is dragged; the frame takes the other keys.
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
      ApplyDistortion();
      Key = 0;
      return;
    }
    if (Key == Qt::Key_Escape && !DistortionControl->IsDragging()) {
      CancelDistortion();
      Key = 0;
      return;
    }
    DistortionControl->KeyDown(Key, Shift);
    return;
  }
  if (edit == 2 && PathTool) {
    PathTool->KeyDown(Key, Shift);
    return;
  }
  if (ToolDialog() || !HasActiveImage()) return;
  TMyImageLayered* view = ActiveImage();
  if (view->Document().Layers.Count() > 1) {
    if (Key == Qt::Key_F6) {
      SelectNextLayer();
      RefreshCommands();
      return;
    }
    if (Key == Qt::Key_F7) {
      SelectPreviousLayer();
      RefreshCommands();
      return;
    }
  }
  TSelectionControl* sel = ActiveSelection();
  if (Key == Qt::Key_Escape && sel && sel->Visible() && !sel->IsDragging() && SelectionKeyMode == 0) {
    HideSelection();
    UpdateCommands();
  }
}

void TMainForm::DocumentKeyUp(int& Key, unsigned Shift) {
  const int edit = ActiveEditControl();
  if (edit == 1 && DistortionControl) {
    DistortionControl->KeyUp(Key, Shift);
    return;
  }
  if (edit == 2 && PathTool) {
    PathTool->KeyUp(Key, Shift);
    return;
  }
}

void TMainForm::DocumentKeyPress(char32_t& Key) {
  if (ActiveEditControl() != 0 || ToolDialog() || !HasActiveImage() || DragInProgress()) return;
  switch (Key) {
    case U'*':
    case U'=':
      if (EdiZoom && !ZoomBoxReadOnly) {
        EdiZoom->SetItemIndex(Key == U'*' ? ZoomBoxAuto : ZoomBoxActualSize);
        ApplyZoom();
      }
      Key = 0;
      return;
    case U'+':
    case U'-':
      if (!ZoomBoxReadOnly) ZoomStep(Key == U'+');
      Key = 0;
      return;
    default: break;
  }
  // Letters with Shift are left to other uses.
  if (InputState().Modifiers().testFlag(Qt::ShiftModifier)) return;
  char32_t c = Key;
  if (c >= U'a' && c <= U'z') c = c - U'a' + U'A';
  if (c >= U'A' && c <= U'J') {
    const int index = int(c - U'A');
    SetSelectionShape(LetterShapes[index], c == U'J', 2);
    if (OutilsForm) OutilsForm->SelectTool(tnSelection);
    Key = 0;
  } else if ((c >= U'K' && c <= U'Z') || c == U'0') {
    const int number = c == U'0' ? 17 : int(c - U'K') + 1;
    if (OutilsForm) OutilsForm->SelectTool(number);
    Key = 0;
  }
}

void TMainForm::ImageKeyDown(TNewImgForm* /*Form*/, int& Key, unsigned Shift) { DocumentKeyDown(Key, Shift); }
void TMainForm::ImageKeyUp(TNewImgForm* /*Form*/, int& Key, unsigned Shift) { DocumentKeyUp(Key, Shift); }
void TMainForm::ImageKeyPress(TNewImgForm* /*Form*/, char32_t& Key) { DocumentKeyPress(Key); }
