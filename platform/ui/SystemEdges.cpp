/*
 * Draws edges as nested one-pixel rings of filled rectangles. DrawEdge passes one shrinking
 * rectangle through up to two Frame3D calls, so the inner ring lands inside the outer one.
 */
#include "platform/ui/SystemEdges.h"

#include "platform/graphics/Canvas.h"

void Frame3D(TCanvas& canvas, TRect& r, TColor topLeft, TColor bottomRight, int width) {
  const TBrush saved = canvas.Brush;
  canvas.Brush.Style = TBrushStyle::bsSolid;
  for (int i = 0; i < width && !r.IsEmpty(); ++i) {
    canvas.Brush.Color = topLeft;
    canvas.FillRect(Rect(r.Left, r.Top, r.Right - 1, r.Top + 1));
    canvas.FillRect(Rect(r.Left, r.Top, r.Left + 1, r.Bottom - 1));
    // On a 4 by 4 rectangle at 0, 0 the top row covered x 0 to 2; this colour takes x 3.
    canvas.Brush.Color = bottomRight;
    canvas.FillRect(Rect(r.Right - 1, r.Top, r.Right, r.Bottom));
    canvas.FillRect(Rect(r.Left, r.Bottom - 1, r.Right, r.Bottom));
    InflateRect(r, -1, -1);
  }
  canvas.Brush = saved;
}

TRect DrawEdge(TCanvas& canvas, const TRect& r, unsigned edge) {
  TRect inner = r;
  if (edge & BDR_RAISEDOUTER) Frame3D(canvas, inner, cl3DLight, cl3DDkShadow, 1);
  else if (edge & BDR_SUNKENOUTER) Frame3D(canvas, inner, clBtnShadow, clBtnHighlight, 1);
  if (edge & BDR_RAISEDINNER) Frame3D(canvas, inner, clBtnHighlight, clBtnShadow, 1);
  else if (edge & BDR_SUNKENINNER) Frame3D(canvas, inner, cl3DDkShadow, cl3DLight, 1);
  return inner;
}
