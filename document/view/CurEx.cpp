/*
 * Keeps an xor outline of the brush under the mouse. MoveTo takes the outline off at the last
 * point and draws one at the new point, both through XorAt, since a second identical drawing
 * cancels the first. That holds while shape, size, zoom and picture position are those of the last
 * drawing, so the outline has to be hidden before they change. LastX and LastY are -1 when nothing
 * is drawn.
 */
#include "document/view/CurEx.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "document/view/MyGraphic.h"
#include "platform/core/Numbers.h"
#include "platform/graphics/Canvas.h"

// Copied by MoveTo, so a change shows once the mouse reaches another point.
uint8_t BrushOutlineShape = 0;
int BrushOutlineWidth = 0;
int BrushOutlineHeight = 0;

TCursorEx::TCursorEx(TMyImageLayered* View) : View(View) {}

void TCursorEx::Show(bool Force) {
  if (Force) HiddenByCaller = false;
  if (HiddenByCaller || Shown || !View) return;
  const QPoint p = CursorPosIn(View->viewport());
  if (!View->ClientRect().Contains(TPoint{p.x(), p.y()})) return;
  // The outline must land on the final picture.
  View->PaintPending();
  // Set before MoveTo, which does nothing while the outline is not shown.
  Shown = true;
  MoveTo(p.x(), p.y());
}

void TCursorEx::Hide(bool Force) {
  // The flag is set even when nothing is drawn, so that unforced calls of Show stay without effect
  // until a forced one.
  if (Force) HiddenByCaller = true;
  else if (HiddenByCaller) return;
  if (!Shown) return;
  EraseLast();
  Shown = false;
  LastX = LastY = -1;
}

void TCursorEx::MoveTo(int X, int Y) {
  if (HiddenByCaller || !Shown || !View || (X == LastX && Y == LastY)) return;
  EraseLast();
  if (View->ClientRect().Contains(TPoint{X, Y})) {
    // Taken over only after EraseLast, which must draw with the old shape and size to cancel them.
    Shape = BrushOutlineShape;
    Width = BrushOutlineWidth;
    Height = BrushOutlineHeight;
    XorAt(X, Y);
    LastX = X;
    LastY = Y;
  } else {
    LastX = LastY = -1;
  }
}

void TCursorEx::EraseLast() {
  // The -1, -1 of an undrawn outline lies outside the client area, so nothing is xored then.
  if (View && View->ClientRect().Contains(TPoint{LastX, LastY})) XorAt(LastX, LastY);
}

TPoint TCursorEx::ImageToScreenXY(int X, int Y) {
  const TRect i = View->GetImageRect();
  const double z = View->Zoom();
  return TPoint{ClampToInt32(Round(z * X) + i.Left), ClampToInt32(Round(z * Y) + i.Top)};
}

void TCursorEx::XorAt(int X, int Y) {
  if (Width == 0 || Height == 0) return;
  // The whole client, also when called while the view paints (the owner
  // hides the outline around drawings): that drawing's clip is kept.
  TCanvas& canvas = View->ViewCanvas();
  const bool clipped = canvas.HasClipRect();
  const TRect clip = canvas.ClipRect();
  const TPen pen = canvas.Pen;
  const TBrush brush = canvas.Brush;
  canvas.ClearClipRect();
  DrawOutline(canvas, X, Y);
  canvas.Pen = pen;
  canvas.Brush = brush;
  if (clipped) canvas.SetClipRect(clip);
  // Everything drawn lies within the shape's box grown by the ticks (at
  // most 7 out) and the cross.
  const double z = View->Zoom();
  const TPoint p = View->ScreenToImagePoint(TPoint{X, Y});
  // Centres the brush on the pixel under the mouse; an even size has its extra pixel to the right
  // and below. At pixel 20 a width of 5 starts at 18, a width of 4 at 19.
  const TPoint tl = ImageToScreenXY(p.X - (Width - 1) / 2, p.Y - (Height - 1) / 2);
  TRect dirty{tl.X, tl.Y, ClampToInt32(tl.X + int64_t(std::ceil(z * Width))),
              ClampToInt32(tl.Y + int64_t(std::ceil(z * Height)))};
  InflateRect(dirty, 8, 8);
  View->FlushRect(dirty);
}

void TCursorEx::DrawOutline(TCanvas& Canvas, int X, int Y) {
  if (Width == 0 || Height == 0) return;
  Canvas.Pen = TPen{BrushOutlineColor, 1, TPenStyle::psSolid, TPenMode::pmXor};
  Canvas.Brush.Style = TBrushStyle::bsClear;
  const double z = View->Zoom();
  const TPoint p = View->ScreenToImagePoint(TPoint{X, Y});
  const TPoint tl = ImageToScreenXY(p.X - (Width - 1) / 2, p.Y - (Height - 1) / 2);
  // Rounded up, so a small brush keeps some size: 5 pixels at zoom 0.5 give 3.
  const int w = ClampToInt32(int64_t(std::ceil(z * Width)));
  const int h = ClampToInt32(int64_t(std::ceil(z * Height)));
  const int L = tl.X, T = tl.Y, R = ClampToInt32(int64_t(L) + w), B = ClampToInt32(int64_t(T) + h);
  if (w > 1 || h > 1) {
    switch (Shape) {
      case 0: Canvas.Ellipse(L, T, R, B); break;
      case 1: Canvas.Rectangle(L, T, R, B); break;
      case 2: Canvas.Polyline({{R - 1, B - 1}, {L, B - 1}, {(L + R) / 2, T}, {R - 1, B - 1}}); break;
      case 3:
      case 4: {
        // The band's thickness grows with the brush. A width of 41 at zoom 1 gives t = 2, d = 4
        // and g = 8 / 1.414, cut to 5; g is then held between 1 and half the width.
        const int t = (Width - 1) / 20;
        const int d = t - (t % 2) + 2;
        int g = TruncToInt(z * (d + d / 2 + 2) / 1.414);
        g = std::max(std::min(g, w / 2), 1);
        if (Shape == 3)
          Canvas.Polyline({{L, B - 1}, {L, B - g - 1}, {R - g - 1, T}, {R - 1, T}, {R - 1, T + g}, {L + g, B - 1},
                           {L, B - 1}});
        else
          Canvas.Polyline({{L, T}, {L, T + g}, {R - g - 1, B - 1}, {R - 1, B - 1}, {R - 1, B - g - 1}, {L + g, T},
                           {L, T}});
        break;
      }
      default: break;
    }
  } else {
    Canvas.MoveTo(L, T);
    Canvas.LineTo(L + 1, T);
  }
  if (w <= 9 && h <= 9) {
    // The smaller the brush, the longer the ticks: 6 for one pixel, 2 for nine.
    const int k = 6 - (std::min(w, h) - 1) / 2;
    const TRect r{L - 1, T - 1, R, B};
    const auto tick = [&](int x0, int y0, int x1, int y1) {
      Canvas.MoveTo(x0, y0);
      Canvas.LineTo(x1, y1);
    };
    tick(r.Left - k, r.Top - k, r.Left, r.Top);
    tick(r.Right + k, r.Top - k, r.Right, r.Top);
    tick(r.Left - k, r.Bottom + k, r.Left, r.Bottom);
    tick(r.Right + k, r.Bottom + k, r.Right, r.Bottom);
  }
  // Ellipse and rectangle get the cross from 50 x 50 on, the other shapes from a width of 250.
  if (h >= 50 && (((Shape == 0 || Shape == 1) && w >= 50) || w / 5 >= 50)) {
    const int cx = L + w / 2, cy = T + h / 2;
    Canvas.MoveTo(cx - 7, cy);
    Canvas.LineTo(cx + 8, cy);
    Canvas.MoveTo(cx, cy - 7);
    Canvas.LineTo(cx, cy + 8);
  }
}
