/*
 * Copies the state of a selection control and trades it with the live one at each Swap, so one
 * routine serves both directions.
 */
#include "document/undo/UndoSelection.h"

#include <utility>

#include "document/selection/SelectionControl.h"

TUndoSelection::TUndoSelection(TSelectionControl& Selection) : selection_(&Selection) {
  shape_.Assign(Selection.Manager);
  rect_ = Selection.SelRect();
  kind_ = Selection.Shape();
  inverted_ = Selection.Inverted();
  visible_ = liveVisible_ = Selection.Visible();
}

void TUndoSelection::Swap() {
  TSelectionControl& s = *selection_;
  TShapeManager live;
  // Copied out before the stored shape overwrites it.
  live.Assign(s.Manager);
  const TRect liveRect = s.SelRect();
  const TMyShape liveKind = s.Shape();
  // Visibility is read before Hide, to keep what it was before the step.
  const bool liveInverted = s.Inverted(), shown = s.Visible();
  // Hidden while it changes, so the old outline is erased whole.
  s.Hide();
  s.Manager.Assign(shape_);
  s.SetShape(kind_);
  s.SetSelRect(rect_);
  s.SetInverted(inverted_);
  s.SetVisible(visible_);
  liveVisible_ = visible_;
  shape_.Assign(live);
  rect_ = liveRect;
  kind_ = liveKind;
  inverted_ = liveInverted;
  visible_ = shown;
}
