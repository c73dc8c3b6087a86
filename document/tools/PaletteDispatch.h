// The tool palette as the document window sees it: the tool dispatch the
// palette registers, and the default document side of the palette (the
// active document of the main window's services).
#pragma once

#include "document/tools/ToolPaletteHost.h"
#include "document/window/ToolDispatch.h"

class TOutilsForm;

class TActiveDocumentForPalette : public TToolPaletteDocument {
 public:
  TToolDocumentFacts ToolFacts() const override;
  bool CurrentLayerFacts(TLayerPageFacts& Facts) const override;
  void PushLayerOptionsUndo() override;
  void SetLayerOpacity(int Percent) override;
  void SetLayerVisible(bool Visible) override;
  void SetLayerLocked(bool Locked) override;
  void SetLayerBlendMode(int Mode) override;
};

class TPaletteToolDispatch : public TToolDispatch {
 public:
  explicit TPaletteToolDispatch(TOutilsForm* Palette) : palette_(Palette) {}
  bool ToolPaletteVisible() const override;
  void ToolMouseDown(TNewImgForm& Form, TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void ToolMouseMove(TNewImgForm& Form, TShiftState Shift, int X, int Y) override;
  void ToolMouseUp(TNewImgForm& Form, TMouseButton Button, TShiftState Shift, int X, int Y) override;
  bool ToolCursor(TNewImgForm& Form, TCursor& Cursor) override;
  bool LayerToolActive() const override;
  void SelectTool(int Index) override;

 private:
  TOutilsForm* palette_;
};
