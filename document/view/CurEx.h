// TCursorEx: the outline of the painting tool's brush on the document view,
// drawn by exclusive or at the mouse position and scaled with the zoom, so
// drawing it a second time removes it and it follows the mouse without a
// repaint. Shapes: ellipse, rectangle, triangle, and calligraphic bands;
// tiny brushes get corner ticks, large ones a cross in the middle.
#pragma once

#include <cstdint>

#include "platform/core/Types.h"

class TMyImageLayered;
class TCanvas;

// The brush the tool palette shows (read at every move): shape 0 ellipse,
// 1 rectangle, 2 triangle (apex up), 3 band rising to the right, 4 band
// falling to the right; the size in picture pixels (a width of 0: none).
extern uint8_t BrushOutlineShape;
extern int BrushOutlineWidth;
extern int BrushOutlineHeight;

// The outline's colour, xored into the picture.
constexpr TColor BrushOutlineColor = TColor(0xFFD8CE);

class TCursorEx {
 public:
  explicit TCursorEx(TMyImageLayered* View);

  TMyImageLayered* View;
  bool Shown = false;
  int LastX = -1, LastY = -1;
  uint8_t Shape = 0;
  int Width = 0, Height = 0;
  bool HiddenByCaller = true;

  // Force clears HiddenByCaller; otherwise nothing while it is set.
  void Show(bool Force);
  // Force sets HiddenByCaller; otherwise nothing while it is set.
  void Hide(bool Force);
  // View-client coordinates.
  void MoveTo(int X, int Y);
  void EraseLast();
  // The client position of a picture pixel.
  TPoint ImageToScreenXY(int X, int Y);
  // Draws (or, drawn again, removes) the outline at the client point.
  void XorAt(int X, int Y);
  void DrawOutline(TCanvas& Canvas, int X, int Y);
};
