// The selection as a history entry keeps it: a sub-item of an operation
// that leaves a selection of its own (a layer transformation leaves its
// frame selected), so that Undo and Redo bring the selection back with the
// layer. Like the pixel items it exchanges the stored state with the live
// one at each step.
#pragma once

#include "document/selection/selection.h"
#include "document/undo/Undo.h"
#include "platform/core/Types.h"

class TSelectionControl;

class TUndoSelection : public TUndoItem {
 public:
  // Keeps Selection as it is now: the state an Undo brings back. The
  // control is the document window's and outlives the window's history.
  explicit TUndoSelection(TSelectionControl& Selection);

  void Undo() override { Swap(); }
  void Redo() override { Swap(); }
  // Whether the last step left the selection shown (the main window then
  // shows or hides it with its own marks, status and buttons).
  bool LiveVisible() const { return liveVisible_; }

 private:
  void Swap();

  TSelectionControl* selection_;
  TShapeManager shape_;
  TRect rect_{};
  TMyShape kind_ = ssRect;
  bool inverted_ = false;
  bool visible_ = false;
  bool liveVisible_ = false;
};
