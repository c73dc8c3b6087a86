// What the tool palette needs to know of the active document, and the edits
// its layer page makes on the current layer. The document side implements
// it and installs it; without one the palette sees no open image.
#pragma once

#include <cstdint>
#include <string>

// The facts the tools are enabled by (UpdateToolStates).
struct TToolDocumentFacts {
  bool ImageOpen = false;             // an image is open
  bool TrueColour = false;            // it has more than 256 colours
  bool LayerPaintable = false;        // the current layer is a bitmap layer, neither locked nor hidden
  bool BackgroundWithoutKey = false;  // the background layer uses no transparent key colour
  bool LayerLockedOrHidden = false;   // the current layer is locked or hidden
  uint8_t LayerKind = 0;              // the current layer's kind (lkBitmap ...)
};

// The current layer as the layer page shows it.
struct TLayerPageFacts {
  std::string DisplayName;
  bool Locked = false;
  bool Visible = true;
  int BlendMode = 0;  // 0..11
  int Opacity = 100;  // percent
  uint8_t Kind = 0;
  bool IsBackground = true;
  bool BackgroundHasAlpha = false;  // the background layer has an alpha mask
};

class TToolPaletteDocument {
 public:
  virtual ~TToolPaletteDocument() = default;
  virtual TToolDocumentFacts ToolFacts() const { return {}; }
  // False when there is no current layer.
  virtual bool CurrentLayerFacts(TLayerPageFacts& /*Facts*/) const { return false; }
  // A layer-options undo step (consecutive changes of one layer merge).
  virtual void PushLayerOptionsUndo() {}
  // The setters repaint and close the operation as each change needs; a
  // text layer's text data takes the opacity too.
  virtual void SetLayerOpacity(int /*Percent*/) {}
  virtual void SetLayerVisible(bool /*Visible*/) {}
  virtual void SetLayerLocked(bool /*Locked*/) {}
  virtual void SetLayerBlendMode(int /*Mode*/) {}
};

// The installed document side; nullptr removes it. Answers the previous one.
TToolPaletteDocument* SetToolPaletteDocument(TToolPaletteDocument* Document);
TToolPaletteDocument& ToolPaletteDocument();
