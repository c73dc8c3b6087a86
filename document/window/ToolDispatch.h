// How a document window hands the mouse and the keys to the tool palette's
// active tool and asks it for its cursor. The palette registers one
// implementation (SetToolDispatch); the painting tools live behind it. The
// window never names a tool: it applies its own rules (only the active
// window, no modeless tool dialog, the palette shown, the left or right
// button, never the middle one) and the dispatch picks the tool.
#pragma once

#include "platform/core/Types.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/InputState.h"

class TNewImgForm;

class TToolDispatch {
 public:
  virtual ~TToolDispatch() = default;

  // The tool palette is shown; tools act only then.
  virtual bool ToolPaletteVisible() const { return false; }

  // X, Y are view-client pixels of Form's view. MouseDown comes for the
  // left and right button only; MouseMove while one of them is held;
  // MouseUp for their release. The first active tool takes the press
  // (pipette, hand, wand, fill, brushes, blur, smudge, airbrush, clone,
  // pattern clone, art brush).
  virtual void ToolMouseDown(TNewImgForm& Form, TMouseButton Button, TShiftState Shift, int X, int Y) = 0;
  virtual void ToolMouseMove(TNewImgForm& Form, TShiftState Shift, int X, int Y) = 0;
  virtual void ToolMouseUp(TNewImgForm& Form, TMouseButton Button, TShiftState Shift, int X, int Y) = 0;

  // Keys pressed while Form has the focus, after the selection had them.
  // Answers true when the tool used the key (it then goes no further).
  virtual bool ToolKeyDown(TNewImgForm& /*Form*/, int& /*Key*/, TShiftState /*Shift*/) { return false; }
  virtual bool ToolKeyUp(TNewImgForm& /*Form*/, int& /*Key*/, TShiftState /*Shift*/) { return false; }

  // The cursor the active tool shows over the picture of Form's view; false
  // leaves the view's own cursor. Asked whenever the window's cursors are
  // recomputed (activation, a tool change, a key that changes the tool's
  // mode).
  virtual bool ToolCursor(TNewImgForm& /*Form*/, TCursor& /*Cursor*/) { return false; }

  // The layer tool (moving the current layer) is the active tool.
  virtual bool LayerToolActive() const { return false; }
  // Makes tool Index active (0: the selection tool).
  virtual void SelectTool(int /*Index*/) {}
};

// The registered dispatch (nullptr: none; tools then get nothing). Answers
// the previous one. The dispatch is not owned.
TToolDispatch* SetToolDispatch(TToolDispatch* Dispatch);
TToolDispatch* ToolDispatch();
