// The painting tools behind the document window's tool dispatch: a
// dispatch that runs the stroke engine on the active document's current
// layer for the brush family, blur, smudge, airbrush and art brush, reading
// the tool palette's option values, and hands every other press to the
// dispatch registered before it (the palette's own).
#pragma once

#include <memory>

#include "document/paint/StrokeEngine.h"
#include "document/window/ToolDispatch.h"

class TOutilsForm;
class TNewImgForm;
class TSelectionControl;

// The stroke options the palette's pages give for its active painting
// tool; false when none of the stroke tools is active (or the advanced
// brush has no brush chosen).
bool StrokeOptionsFromPalette(const TOutilsForm& Palette, bool RightButton, TStrokeOptions& Options);

// The line tool at the end of its drag: R holds the start and end points in
// the view's client coordinates; the line goes into the current layer in
// one undo step, at the line's opacity.
void DrawToolLine(TOutilsForm& Palette, TNewImgForm& Form, TRect R);

// The end of a selection drag while "Contour" or "Remplir" is on: the new
// selection (shown while this runs) is filled with the background colour
// (or the fill pattern) and/or its outline stroked in the foreground colour
// at the line width, in one undo step named after both.
void DrawSelectionShape(TOutilsForm& Palette, TNewImgForm& Form);

class TPaintToolDispatch : public TToolDispatch {
 public:
  // Next: the dispatch that takes what the painting tools do not.
  TPaintToolDispatch(TOutilsForm* Palette, TToolDispatch* Next);
  ~TPaintToolDispatch() override;

  bool ToolPaletteVisible() const override;
  void ToolMouseDown(TNewImgForm& Form, TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void ToolMouseMove(TNewImgForm& Form, TShiftState Shift, int X, int Y) override;
  void ToolMouseUp(TNewImgForm& Form, TMouseButton Button, TShiftState Shift, int X, int Y) override;
  bool ToolKeyDown(TNewImgForm& Form, int& Key, TShiftState Shift) override;
  bool ToolKeyUp(TNewImgForm& Form, int& Key, TShiftState Shift) override;
  bool ToolCursor(TNewImgForm& Form, TCursor& Cursor) override;
  bool LayerToolActive() const override;
  void SelectTool(int Index) override;

  TStrokeEngine& Engine() { return *engine_; }

  // Each painting tool's press, drag and release, as the dispatch routes
  // them; all of them run the stroke engine with Options (the down steps)
  // on Form's current layer.
  void BrushMouseDown(TNewImgForm& Form, TMouseButton Button, TShiftState Shift, int X, int Y, TStrokeOptions& Options);
  void BrushMouseMove(TNewImgForm& Form, TShiftState Shift, int X, int Y);
  void BrushMouseUp(TNewImgForm& Form);
  void BlurMouseDown(TNewImgForm& Form, TMouseButton Button, TShiftState Shift, int X, int Y, TStrokeOptions& Options);
  void BlurMouseMove(TNewImgForm& Form, TShiftState Shift, int X, int Y);
  void BlurMouseUp(TNewImgForm& Form);
  void SmudgeMouseDown(TNewImgForm& Form, TMouseButton Button, TShiftState Shift, int X, int Y, TStrokeOptions& Options);
  void SmudgeMouseMove(TNewImgForm& Form, TShiftState Shift, int X, int Y);
  void SmudgeMouseUp(TNewImgForm& Form);
  void AirbrushMouseDown(TNewImgForm& Form, TMouseButton Button, TShiftState Shift, int X, int Y,
                         TStrokeOptions& Options);
  void AirbrushMouseMove(TNewImgForm& Form, TShiftState Shift, int X, int Y);
  void AirbrushMouseUp(TNewImgForm& Form);
  void ArtBrushMouseDown(TNewImgForm& Form, TMouseButton Button, TShiftState Shift, int X, int Y,
                         TStrokeOptions& Options);
  void ArtBrushMouseMove(TNewImgForm& Form, TShiftState Shift, int X, int Y);
  void ArtBrushMouseUp(TNewImgForm& Form);
  void CloneMouseDown(TNewImgForm& Form, TMouseButton Button, TShiftState Shift, int X, int Y, TStrokeOptions& Options);
  void CloneMouseMove(TNewImgForm& Form, TShiftState Shift, int X, int Y);
  void CloneMouseUp(TNewImgForm& Form);
  void PatternCloneMouseDown(TNewImgForm& Form, TMouseButton Button, TShiftState Shift, int X, int Y,
                             TStrokeOptions& Options);
  void PatternCloneMouseMove(TNewImgForm& Form, TShiftState Shift, int X, int Y);
  void PatternCloneMouseUp(TNewImgForm& Form);

  // The hand tool: a press starts scrolling, moves scroll the view by the
  // hand's step so the picture follows the mouse, the release ends it.
  void HandScrollDown(TNewImgForm& Form, int X, int Y);
  void HandScrollMove(int X, int Y);
  void HandScrollUp();
  bool HandScrolling() const { return hand_.Active; }

 private:
  struct THandState {
    bool Active = false;
    TNewImgForm* Form = nullptr;
    int Step = 8;
    TPoint Last{};
    TSelectionControl* Selection = nullptr;  // its ants wait while scrolling
  };
  THandState hand_;
  // The steps every painting tool shares.
  void StrokeMouseDown(TNewImgForm& Form, TMouseButton Button, TShiftState Shift, int X, int Y,
                       TStrokeOptions& Options);
  void StrokeMouseMove(TNewImgForm& Form, TShiftState Shift, int X, int Y);
  void StrokeMouseUp();
  class THost;
  TOutilsForm* palette_;
  TToolDispatch* next_;
  std::unique_ptr<THost> host_;
  std::unique_ptr<TStrokeEngine> engine_;
};

// Wraps the dispatch registered now (the palette's) in the painting tools'
// and registers that; answers it (owned by the caller, who keeps it while
// the palette lives).
std::unique_ptr<TPaintToolDispatch> InstallPaintToolDispatch(TOutilsForm* Palette);
