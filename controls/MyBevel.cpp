/*
 * Draws lines, frames, gradients and shadow boxes. TMyBevel only stores the style, colours and
 * border width; its setters request a repaint when a value really changes, and paintEvent hands
 * everything to DrawBevelStyle. That function keeps no state between calls, so other code can use
 * it on a canvas of its own.
 */
#include "controls/MyBevel.h"

#include <QPainter>
#include <algorithm>
#include <climits>

#include "controls/CnvDraw.h"
#include "pixel/Shadows.h"
#include "platform/graphics/Canvas.h"
#include "platform/ui/BitmapImage.h"
#include "platform/ui/SystemEdges.h"

namespace {

void Fill(TCanvas& canvas, const TRect& r, TColor color) {
  canvas.Brush.Style = TBrushStyle::bsSolid;
  canvas.Brush.Color = color;
  canvas.FillRect(r);
}

// A one-pixel line along the top row (horizontal) or the left column,
// moved by offset pixels down or right.
void EdgeLine(TCanvas& canvas, int w, int h, bool horizontal, int offset, TColor color) {
  if (horizontal) Fill(canvas, Rect(0, offset, w, offset + 1), color);
  else Fill(canvas, Rect(offset, 0, offset + 1, h), color);
}

}  // namespace

void DrawBevelStyle(TCanvas& Canvas, const TRect& R, TMyBevelStyle Style, TColor DrawColor,
                    TColor Color, unsigned BorderWidth, bool Horizontal) {
  const int w = R.Right, h = R.Bottom;
  const TRect all = Rect(0, 0, w, h);
  // Frame3D stops by itself once the rings have used up the rectangle.
  const int rings = static_cast<int>(std::min<unsigned>(BorderWidth, INT_MAX));
  switch (Style) {
    case bsFill:
      Fill(Canvas, all, Color);
      break;
    case bsLine:
      EdgeLine(Canvas, w, h, Horizontal, 0, DrawColor);
      break;
    // The dark line and the light one beside it look like a groove. It takes two pixels: in a
    // control one pixel high only the dark line shows.
    case bsSeparator:
      EdgeLine(Canvas, w, h, Horizontal, 0, clBtnShadow);
      EdgeLine(Canvas, w, h, Horizontal, 1, clBtnHighlight);
      break;
    case bsBox:
      Canvas.Brush.Style = TBrushStyle::bsSolid;
      Canvas.Brush.Color = DrawColor;
      Canvas.FrameRect(all);
      break;
    case bsFrame:
      DrawEdge(Canvas, all, EDGE_ETCHED);
      break;
    // This style follows Horizontal; the two after it fix the direction whatever the shape.
    case bsGradient:
      FillGradientRect(Canvas, all, DrawColor, Color, Horizontal);
      break;
    case bsGradientV:
      FillGradientRect(Canvas, all, DrawColor, Color, false);
      break;
    case bsGradientH:
      FillGradientRect(Canvas, all, DrawColor, Color, true);
      break;
    case bsDoubleGradient:
      if (Horizontal) {
        // Three bands, Color at the ends and DrawColor in the middle. With w = 50, t is 16: the
        // fill covers columns 16 to 33 and the last gradient starts at 34. The first gradient is
        // one column longer than its third, and the fill, drawn after it, covers that column.
        const int t = w / 3;
        FillGradientRect(Canvas, Rect(0, 0, t + 1, h), Color, DrawColor, true);
        Fill(Canvas, Rect(t, 0, w - t, h), DrawColor);
        FillGradientRect(Canvas, Rect(w - t, 0, w, h), DrawColor, Color, true);
      } else {
        // The same bands by rows: h = 30 gives t = 10, with the solid part in rows 10 to 19.
        const int t = h / 3;
        FillGradientRect(Canvas, Rect(0, 0, w, t + 1), Color, DrawColor, false);
        Fill(Canvas, Rect(0, t, w, h - t), DrawColor);
        FillGradientRect(Canvas, Rect(0, h - t, w, h), DrawColor, Color, false);
      }
      break;
    case bsLowered: {
      TRect r = all;
      // Dark at the top and left with light at the bottom and right looks sunken; bsRaised swaps
      // the two colours.
      Frame3D(Canvas, r, clBtnShadow, clBtnHighlight, rings);
      break;
    }
    case bsRaised: {
      TRect r = all;
      Frame3D(Canvas, r, clBtnHighlight, clBtnShadow, rings);
      break;
    }
    // With a 50 by 30 area and BorderWidth 4 the box is 46 by 26, which leaves 4 pixels for the
    // shadow.
    case bsShadowBox:
      // A soft shadow behind the box that stops BorderWidth short of the
      // right and bottom edges, in shades of Color; the corners stay.
      DrawCanvasShadow(Canvas, Rect(0, 0, w - rings, h - rings), rings, 80, Color, true, false);
      break;
    default:
      break;
  }
}

TMyBevel::TMyBevel(QWidget* parent) : QWidget(parent) { resize(50, 3); }

void TMyBevel::SetStyle(TMyBevelStyle value) {
  if (value == style_) return;
  style_ = value;
  update();
}

void TMyBevel::SetBorderWidth(unsigned value) {
  if (value == borderWidth_) return;
  borderWidth_ = value;
  update();
}

void TMyBevel::SetDrawColor(TColor value) {
  if (value == drawColor_) return;
  drawColor_ = value;
  update();
}

void TMyBevel::SetColor(TColor value) {
  if (value == color_) return;
  color_ = value;
  update();
}

void TMyBevel::paintEvent(QPaintEvent*) {
  TPaintBuffer buffer;
  // The style is drawn into the buffer first, and the widget then receives the finished picture in
  // one step. A square control counts as vertical, since width must exceed height.
  TCanvas& canvas = buffer.Begin(width(), height());
  DrawBevelStyle(canvas, Rect(0, 0, width(), height()), style_, drawColor_, color_, borderWidth_,
                 width() > height());
  QPainter painter(this);
  buffer.Draw(painter);
}
