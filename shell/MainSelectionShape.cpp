// TMainForm: the shape of new selections, as the tool palette's selection
// bar chooses it. Every document window draws the same shape, so the button
// shown pressed holds whichever window the user drags in.
#include "document/view/MyGraphic.h"
#include "document/window/ImgForm.h"
#include "shell/MainForm.h"

void TMainForm::SetSelectionShape(int Shape, bool MultiLine) {
  if (Shape < ssRect || Shape > ssPolygon || Shape == ssLine || Shape == ssLineWidth) return;
  NewSelectionShape = Shape;
  NewSelectionMultiLine = MultiLine;
  for (TNewImgForm* f : DocumentList()) ApplySelectionShape(f);
  RefreshImageCursor();
}

void TMainForm::ApplySelectionShape(TNewImgForm* Form) {
  if (!Form || !Form->Image) return;
  Form->Image->SetSelShape(TMyShape(NewSelectionShape));
  Form->Image->MultiLine = NewSelectionMultiLine;
}
