// Drawing selection shapes: outlines pixel by pixel in a moving dash pattern
// (the marching ants, xor outlines while dragging), the canvas primitives of
// mode 0, and the outlines and fills of bitmap shapes.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "document/selection/selection.h"
#include "pixel/RectUtils.h"
#include "platform/core/Numbers.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

namespace {

// Only these two formats have one byte per channel at a fixed pixel step, which the direct row
// writes rely on. A bitmap in another format is drawn through its canvas.
bool IsDirectFormat(const TBitmap& b) {
  return b.PixelFormat() == TPixelFormat::pf24bit || b.PixelFormat() == TPixelFormat::pf32bit;
}

// The radius follows the shorter side. Dashed and canvas round rectangles both take it from here,
// so their corners agree.
int CornerRadius(const TRect& Rect) {
  const int side = std::min(Rect.Width(), Rect.Height());
  return RoundToInt(static_cast<double>(side) / ShapeRoundRectDivisor);
}

// Fills R (already inside the drawing's area) with Colour, as the canvas's
// FillRect does (a copy, the alpha byte of 32-bit pixels cleared).
void FillArea(TPixelDrawing& D, TRect R, TColor Colour) {
  if (!IntersectRect(R, R, D.Clip)) return;
  // Writing through the canvas leaves Written alone, so EndPixelDrawing has nothing to signal for
  // it.
  if (!D.Direct) {
    FillCanvasRect(*D.Canvas, R, Colour);
    return;
  }
  // A TColor holds blue in bits 16 to 23 and red in the lowest byte, while the pixels are stored
  // blue first: 0xFF8000 gives b = FF, g = 80, r = 00.
  const TColor c = ColorToRGB(Colour);
  const uint8_t b = uint8_t(c >> 16), g = uint8_t(c >> 8), r = uint8_t(c);
  const bool four = D.Bitmap->PixelFormat() == TPixelFormat::pf32bit;
  const int step = four ? 4 : 3;
  for (int y = R.Top; y < R.Bottom; ++y) {
    uint8_t* p = D.Bitmap->ScanLine(y) + int64_t(R.Left) * step;
    for (int x = R.Left; x < R.Right; ++x, p += step) {
      p[0] = b;
      p[1] = g;
      p[2] = r;
      if (four) p[3] = 0;
    }
  }
  D.Written = true;
}

// Ends a pixel drawing also when the drawing throws.
struct TPixelDrawingGuard {
  // Held by reference, so the drawing must be declared before its guard and outlive it.
  TPixelDrawing& D;
  ~TPixelDrawingGuard() { EndPixelDrawing(D); }
};

}  // namespace

// ---------------------------------------------------------- pixel drawing

void BeginPixelDrawing(TPixelDrawing& D, TCanvas& Target) {
  // Reads the pen mode once, so the pen must be set up before this call. Colours and DashOffset
  // are left as they are, since SetStyle may have filled them already.
  D.Canvas = &Target;
  D.Bitmap = &Target.Bitmap();
  D.Clip = Target.ClipRect();
  D.Xor = Target.Pen.Mode == TPenMode::pmXor;
  D.Direct = IsDirectFormat(*D.Bitmap);
  D.Written = false;
  D.Counter = 0;
}

// Cuts the caller's rectangle down to the bitmap, so that the unchecked row pointers of the direct
// writes stay inside the pixel data.
void BeginPixelDrawing(TPixelDrawing& D, TBitmap& Target, const TRect& ClipRect) {
  D.Canvas = &Target.Canvas();
  D.Bitmap = &Target;
  IntersectRect(D.Clip, ClipRect, GraphicRect(Target));
  D.Xor = D.Canvas->Pen.Mode == TPenMode::pmXor;
  D.Direct = IsDirectFormat(Target);
  D.Written = false;
  D.Counter = 0;
}

// Clearing Written at the end makes a second call harmless.
void EndPixelDrawing(TPixelDrawing& D) {
  // Direct row writes are not seen by the bitmap; signal them once.
  if (D.Written && D.Direct && D.Bitmap) D.Bitmap->Changed();
  D.Written = false;
}

void PutDashPixel(TPixelDrawing& D, int X, int Y, TColor Color) {
  // Clipping is tested for each pixel, so callers may pass positions outside the area. A clNone
  // colour leaves a gap in the dash pattern.
  if (!D.Clip.Contains(TPoint{X, Y}) || Color == clNone || D.Bitmap == nullptr) return;
  const TColor c = ColorToRGB(Color);
  if (D.Direct) {
    const bool four = D.Bitmap->PixelFormat() == TPixelFormat::pf32bit;
    uint8_t* p = D.Bitmap->ScanLine(Y) + int64_t(X) * (four ? 4 : 3);
    const uint8_t b = uint8_t(c >> 16), g = uint8_t(c >> 8), r = uint8_t(c);
    // Xor leaves the fourth byte alone, and writing the same pixel with the same colour again
    // restores it. That is how a dragged outline is removed.
    if (D.Xor) {
      p[0] ^= b;
      p[1] ^= g;
      p[2] ^= r;
    } else {
      p[0] = b;
      p[1] = g;
      p[2] = r;
      if (four) p[3] = 0;
    }
    D.Written = true;
    return;
  }
  // Palette and 16-bit targets go through the canvas, which knows their
  // pixel values; a one-pixel xor line is its exclusive-or pixel.
  TCanvas& cv = *D.Canvas;
  if (D.Xor) {
    // The pen and its position are put back afterwards, because this runs in the middle of a line
    // and the caller still uses the canvas.
    const TPen saved = cv.Pen;
    const TPoint pos = cv.PenPos();
    cv.Pen = TPen{c, 1, TPenStyle::psSolid, TPenMode::pmXor};
    cv.MoveTo(X, Y);
    cv.LineTo(X + 1, Y);
    cv.Pen = saved;
    cv.MoveTo(pos.X, pos.Y);
  } else {
    cv.SetPixel(X, Y, c);
  }
}

void DashLine(TPixelDrawing& D, int X1, int Y1, int X2, int Y2) {
  LineDDA(X1, Y1, X2, Y2, [&D](int x, int y) {
    // Of every eight steps, four take Color1 and four Color2. With DashOffset 2, counts 0 and 1
    // take Color1, 2 to 5 Color2, and 6 starts Color1 again.
    const bool second = ((D.Counter + static_cast<uint32_t>(D.DashOffset)) & 7u) > 3;
    PutDashPixel(D, x, y, second ? D.Color2 : D.Color1);
    // Counts clipped and skipped pixels too, so the dashes do not shift when part of the line lies
    // outside the area.
    ++D.Counter;
  });
}

// The counter runs on from one segment to the next, so the dashes pass round the corners without a
// restart. Fewer than two points draw nothing.
void DashPolyline(TPixelDrawing& D, const TPoint* Points, int Count, bool Closed) {
  if (Points == nullptr || Count < 2) return;
  for (int i = 1; i < Count; ++i)
    DashLine(D, Points[i - 1].X, Points[i - 1].Y, Points[i].X, Points[i].Y);
  if (Closed) DashLine(D, Points[Count - 1].X, Points[Count - 1].Y, Points[0].X, Points[0].Y);
}

// Draws the ellipse as a polygon whose number of sides grows with the larger radius. Right and
// Bottom are exclusive, hence the - 1 in centre and radii: a rectangle from 0 to 11 has centre 5
// and radius 5, and gets Trunc(9) = 9, made even as 10 sides.
void DashEllipse(TPixelDrawing& D, const TRect& Rect) {
  const double L = Rect.Left, T = Rect.Top, R = Rect.Right, B = Rect.Bottom;
  const double cx = (L + R - 1) / 2, cy = (T + B - 1) / 2;
  const double rx = (R - 1 - L) / 2, ry = (B - 1 - T) / 2;
  int64_t n = Trunc(std::max(rx, ry) + 4);
  if (n % 2 != 0) ++n;
  TPoint prev{RoundToInt(cx + rx), RoundToInt(cy)};
  for (int64_t i = 1; i <= n; ++i) {
    const double a = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
    // The sine is subtracted because Y grows downwards, so the path runs counter-clockwise on the
    // screen.
    const TPoint p{RoundToInt(cx + rx * std::cos(a)), RoundToInt(cy - ry * std::sin(a))};
    DashLine(D, prev.X, prev.Y, p.X, p.Y);
    prev = p;
  }
}

// Draws a quarter circle counter-clockwise on the screen. Q selects it: 0 from top to left, 1 from
// right to top, 2 from bottom to right, 3 from left to bottom. Other values draw nothing.
void DashQuarterArc(TPixelDrawing& D, int CX, int CY, int R, int Q) {
  constexpr double pi = std::numbers::pi;
  double start;
  TPoint from, to;
  switch (Q) {
    case 0: start = pi / 2; from = {CX, CY - R}; to = {CX - R, CY}; break;
    case 1: start = 0; from = {CX + R, CY}; to = {CX, CY - R}; break;
    case 2: start = 3 * pi / 2; from = {CX, CY + R}; to = {CX + R, CY}; break;
    case 3: start = pi; from = {CX - R, CY}; to = {CX, CY + R}; break;
    default: return;
  }
  // For R = 5 this is 5 + 1 + 4 = 10 steps, of which the loop takes 10 / 4 = 2, reaching 72
  // degrees. The closing line after the loop covers the rest and ends exactly on the quarter's end
  // point.
  const int64_t n = int64_t(R) + R % 2 + 4;  // steps per full circle
  TPoint prev = from;
  for (int64_t m = 1; m <= n / 4; ++m) {
    const double a = start + static_cast<double>(m) * 2 * pi / static_cast<double>(n);
    const TPoint p{RoundToInt(CX + R * std::cos(a)), RoundToInt(CY - R * std::sin(a))};
    DashLine(D, prev.X, prev.Y, p.X, p.Y);
    prev = p;
  }
  DashLine(D, prev.X, prev.Y, to.X, to.Y);
}

// Goes round counter-clockwise from the bottom right corner, arcs and sides in turn. The order
// matters, because the dash counter carries on from piece to piece. A radius of 1 or less is drawn
// as a plain rectangle.
void DashRoundRect(TPixelDrawing& D, const TRect& Rect) {
  const int r = CornerRadius(Rect);
  if (r <= 1) {
    TShapePolygon poly;
    const int n = ShapeToPolygon(ssRect, Rect, poly);
    DashPolyline(D, poly.data(), n, true);
    return;
  }
  const int L = Rect.Left, T = Rect.Top, R = Rect.Right, B = Rect.Bottom;
  // The extra - 1 is due to the exclusive right and bottom edges: with R = 20 and r = 4 the centre
  // is at 15 and the arc reaches 19, the last column inside.
  DashQuarterArc(D, R - r - 1, B - r - 1, r, 2);
  DashLine(D, R - 1, B - r, R - 1, T + r);
  DashQuarterArc(D, R - r - 1, T + r, r, 1);
  DashLine(D, R - r, T, L + r, T);
  DashQuarterArc(D, L + r, T + r, r, 0);
  DashLine(D, L, T + r, L, B - r);
  DashQuarterArc(D, L + r, B - r - 1, r, 3);
  DashLine(D, L + r, B - 1, R - r, B - 1);
}

void FillCanvasRect(TCanvas& Canvas, const TRect& Rect, TColor Color) {
  const TBrush saved = Canvas.Brush;
  Canvas.Brush = TBrush{Color, TBrushStyle::bsSolid};
  Canvas.FillRect(Rect);
  Canvas.Brush = saved;
}

// ---------------------------------------------------------- DrawShape

void TShapeManager::SetStyle(TCanvas& Canvas, TPixelDrawing& D, int Index) {
  // The pen mode set here reaches the pixel drawing only through BeginPixelDrawing, which must
  // therefore come later. The canvas keeps these pen and brush settings after the drawing.
  const TShapeStyle& s = Styles[Index];
  Canvas.Brush.Style = TBrushStyle::bsClear;
  Canvas.Pen.Style = TPenStyle::psSolid;
  Canvas.Pen.Width = 1;
  Canvas.Pen.Mode = s.PenMode;
  D.Color1 = ColorToRGB(s.Color1);
  D.Color2 = ColorToRGB(s.Color2);
  D.DashOffset = DashOffset;
}

// Mode 0 leaves the canvas with the caller's own pen and brush. Modes 1 and 2 use the first two
// styles, and anything higher the third.
void TShapeManager::ApplyMode(TCanvas& Canvas, TPixelDrawing& D, int Mode) {
  if (Mode == 1) {
    SetStyle(Canvas, D, 0);
  } else if (Mode == 2) {
    SetStyle(Canvas, D, 1);
  } else if (Mode >= 3) {
    // Only mode 3 moves the ants on; higher modes redraw them where they stand. The offset wraps
    // at the pattern length of 8, so offset 6 with step 3 becomes 1.
    if (Mode == 3) DashOffset = PositiveMod(DashOffset + DashStep, 8);
    SetStyle(Canvas, D, 2);
  }
}

void TShapeManager::DrawShape(TCanvas& Target, TRect Rect, int Mode, TMyShape Shape) {
  TPixelDrawing D;
  // Must precede BeginPixelDrawing, which takes the xor setting from the pen this call prepares.
  ApplyMode(Target, D, Mode);
  BeginPixelDrawing(D, Target);
  TPixelDrawingGuard guard{D};
  DrawShapeOn(Target, D, Rect, Mode, Shape);
}

void TShapeManager::DrawShape(TBitmap& Target, TRect Rect, int Mode, TMyShape Shape) {
  TCanvas& canvas = Target.Canvas();
  TPixelDrawing D;
  ApplyMode(canvas, D, Mode);
  // Here the manager's own ClipRect limits the pixel drawing, in place of the canvas's clip
  // rectangle.
  BeginPixelDrawing(D, Target, ClipRect);
  TPixelDrawingGuard guard{D};
  DrawShapeOn(canvas, D, Rect, Mode, Shape);
}

void TShapeManager::DrawShapeOn(TCanvas& Canvas, TPixelDrawing& D, TRect Rect, int Mode,
                                TMyShape Shape) {
  // Points of polygons and bitmaps are inclusive pixel positions.
  if (Shape == ssPolygon || Shape == ssPolyline || Shape == ssBitmap) {
    // Rect arrives with exclusive right and bottom edges. Without this step the outermost points
    // would land one pixel outside it.
    --Rect.Right;
    --Rect.Bottom;
  }
  if (Shape == ssBitmap) {
    DrawBitmapShape(D, Rect, Canvas.Pen, Canvas.Brush, Mode);
    return;
  }
  const bool dashed = Mode >= 1;
  TShapePolygon poly;
  auto asVector = [](const TPoint* p, int n) { return std::vector<TPoint>(p, p + n); };
  switch (Shape) {
    case ssRect:
      if (dashed) {
        const int n = ShapeToPolygon(ssRect, Rect, poly);
        DashPolyline(D, poly.data(), n, true);
      } else {
        Canvas.Rectangle(Rect);
      }
      break;
    case ssEllipse:
      if (dashed) DashEllipse(D, Rect);
      else Canvas.Ellipse(Rect);
      break;
    case ssRoundRect:
      if (dashed) {
        DashRoundRect(D, Rect);
      } else {
        // RoundRect takes the full width and height of the corner ellipse, hence twice the radius.
        const int c = 2 * CornerRadius(Rect);
        Canvas.RoundRect(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom, c, c);
      }
      break;
    case ssLine:
      if (dashed) {
        // For a line the rectangle gives the start and end points, not an area.
        DashLine(D, Rect.Left, Rect.Top, Rect.Right, Rect.Bottom);
      } else {
        Canvas.MoveTo(Rect.Left, Rect.Top);
        Canvas.LineTo(Rect.Right, Rect.Bottom);
      }
      break;
    case ssLineWidth: {
      // The polygon buffer can hold more points than the shape uses; only the first n are valid.
      const int n = LineWidthPolygon(Rect, poly);
      if (dashed) DashPolyline(D, poly.data(), n, true);
      else Canvas.Polygon(asVector(poly.data(), n));
      break;
    }
    case ssTriangle1:
    case ssTriangle2:
    case ssTriangle3:
    case ssTriangle4:
    case ssLosange: {
      const int n = ShapeToPolygon(Shape, Rect, poly);
      if (dashed) DashPolyline(D, poly.data(), n, true);
      else Canvas.Polygon(asVector(poly.data(), n));
      break;
    }
    case ssPolygon:
      // Must come before the drawing, which reads the fitted LivePoints and not the stored Points.
      FitToRect(Rect);
      if (dashed) DashPolyline(D, LivePoints.data(), static_cast<int>(LivePoints.size()), true);
      else if (!LivePoints.empty()) Canvas.Polygon(LivePoints);
      break;
    case ssPolyline:
      FitToRect(Rect);
      // Unlike the polygon, the last point is not joined to the first.
      if (dashed) DashPolyline(D, LivePoints.data(), static_cast<int>(LivePoints.size()), false);
      else if (!LivePoints.empty()) Canvas.Polyline(LivePoints);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------- bitmap shapes

TBitmapShapeScale TShapeManager::BitmapShapeScale(const TRect& Rect) const {
  // Rect and Bounds are both inclusive here, so each length is the difference plus 1. Rect columns
  // 0 to 19 over Bounds.Right 9 give 20 / 10, a scale of 2. The sums are done in 64 bits, as the
  // span of two 32-bit coordinates can overflow 32.
  TBitmapShapeScale s;
  s.XNum = int64_t(Rect.Right) - Rect.Left + 1;
  s.XDen = int64_t(Bounds.Right) + 1;
  s.YNum = int64_t(Rect.Bottom) - Rect.Top + 1;
  s.YDen = int64_t(Bounds.Bottom) + 1;
  s.X0 = Rect.Left;
  s.Y0 = Rect.Top;
  return s;
}

namespace {
// A rectangle turned inside out gives a numerator of zero or less and so draws nothing. The
// denominators are tested before they are used for scaling.
bool UsableScale(const TBitmapShapeScale& S) {
  return S.XNum > 0 && S.XDen > 0 && S.YNum > 0 && S.YDen > 0;
}
}  // namespace

void TShapeManager::DrawBitmapShape(TPixelDrawing& D, const TRect& Rect, const TPen& Pen,
                                    const TBrush& Brush, int Mode) {
  if (Points.empty()) return;
  const TBitmapShapeScale S = BitmapShapeScale(Rect);
  if (Mode >= 1) {
    // Modes 1 and 2 share the colours of the first style here, replacing those from ApplyMode. The
    // xor setting was already read from the pen and stays as it is.
    const TShapeStyle& style = Styles[Mode <= 2 ? 0 : 2];
    D.Color1 = ColorToRGB(style.Color1);
    D.Color2 = ColorToRGB(style.Color2);
    DrawBitmapOutline(D, S);
    return;
  }
  // The fill comes first, so that the outline lies on top of it.
  if (Brush.Style != TBrushStyle::bsClear && Brush.Color != clNone)
    FillBitmapShape(*D.Canvas, S, Brush.Color);
  if (Pen.Style != TPenStyle::psClear && Pen.Color != clNone) {
    if (Pen.Width < 2) {
      // With both colours equal the stripes disappear and the outline is solid.
      D.Color1 = D.Color2 = ColorToRGB(Pen.Color);
      DrawBitmapOutline(D, S);
    } else {
      DrawBitmapOutlineThick(D, S, Pen.Width, Pen.Color);
    }
  }
}

void TShapeManager::DrawBitmapOutline(TPixelDrawing& D, const TBitmapShapeScale& S) const {
  if (Points.empty() || !UsableScale(S) || D.Clip.IsEmpty()) return;
  const TRect area = D.Clip;
  // Positions are kept relative to the shape's origin, so the stripes move with the shape and not
  // with the area it is drawn in.
  const int64_t X0 = S.X0, Y0 = S.Y0;
  // Area bounds in scaled coordinates.
  const int64_t aL = area.Left - X0, aR = area.Right - X0;
  const int64_t aT = area.Top - Y0, aB = area.Bottom - Y0;
  const uint32_t phase = static_cast<uint32_t>(DashOffset);
  // The ants of bitmap shapes run as diagonal stripes.
  auto put = [&](int64_t X, int64_t Y) {
    if (X < aL || X >= aR || Y < aT || Y >= aB) return;
    // Pixels with the same X + Y share a colour. With DashOffset 1, sums 0 to 2 take Color1 and
    // sums 3 to 6 Color2.
    const bool second = ((static_cast<uint32_t>(X + Y) + phase) & 7u) > 3;
    PutDashPixel(D, static_cast<int>(X + X0), static_cast<int>(Y + Y0),
                 second ? D.Color2 : D.Color1);
  };
  auto hrun = [&](int64_t Y, int64_t X1, int64_t X2) {
    if (Y < aT || Y >= aB) return;
    // The run, whose end is exclusive, is cut to the area first. At a large magnification it would
    // otherwise step through many pixels that are never shown.
    for (int64_t X = std::max(X1, aL), e = std::min(X2, aR); X < e; ++X) put(X, Y);
  };
  auto vrun = [&](int64_t X, int64_t Y1, int64_t Y2) {
    if (X < aL || X >= aR) return;
    for (int64_t Y = std::max(Y1, aT), e = std::min(Y2, aB); Y < e; ++Y) put(X, Y);
  };
  const bool bigX = S.XAbove1(), bigY = S.YAbove1();
  const size_t n = Points.size();

  if (bigX || bigY) {
    for (size_t i = 0; i < n; ++i) {
      const TPoint p = Points[i];
      const uint8_t f = FlagAt(i);
      // On a magnified axis a point covers everything up to the start of the next point. On the
      // other axis it covers one pixel.
      const int64_t y1 = S.SY(p.Y), y2 = bigY ? S.SY(int64_t(p.Y) + 1) : y1 + 1;
      // Points run row by row: stop below the area, skip rows above it.
      if (y1 >= aB) break;
      if (y2 <= aT) continue;
      const int64_t x1 = S.SX(p.X), x2 = bigX ? S.SX(int64_t(p.X) + 1) : x1 + 1;
      // The point is a block here, and its flags say which sides belong to the outline. At scale 3
      // the point at column 2 covers 6 to 8, so its right edge is drawn at x2 - 1 = 8.
      if (bigX && bigY) {
        if (f & efLeft) vrun(x1, y1, y2);
        if (f & efTop) hrun(y1, x1, x2);
        if (f & efRight) vrun(x2 - 1, y1, y2);
        if (f & efBottom) hrun(y2 - 1, x1, x2);
      } else if (bigX) {
        if (f & efLeft) put(x1, y1);
        if (f & efRight) put(x2 - 1, y1);
        // The block is one pixel high, so its top and bottom edges fall on the same row and are
        // drawn as one run.
        if (f & (efTop | efBottom)) hrun(y1, x1, x2);
      } else {
        if (f & efTop) put(x1, y1);
        if (f & efBottom) put(x1, y2 - 1);
        if (f & (efLeft | efRight)) vrun(x1, y1, y2);
      }
    }
    return;
  }

  // Reduced: several points share a screen pixel; each is written once.
  std::vector<uint8_t> marked(static_cast<size_t>(area.Width()), 0);
  // Remembers which columns were marked, so that clearing them costs no more than the points
  // drawn, however wide the area is.
  std::vector<int64_t> columns;
  size_t i = 0;
  while (i < n) {
    // Takes all points that fall on one screen row together, from i up to but not including j.
    // This relies on the points being stored row by row.
    const int64_t y = S.SY(Points[i].Y);
    size_t j = i;
    while (j < n && S.SY(Points[j].Y) == y) ++j;
    if (y >= aB) break;
    if (y >= aT) {
      for (size_t k = i; k < j; ++k) {
        const int64_t X = S.SX(Points[k].X);
        if (X < aL || X >= aR) continue;
        uint8_t& m = marked[static_cast<size_t>(X - aL)];
        // A second write of the same pixel would undo the first in xor mode.
        if (!m) {
          m = 1;
          columns.push_back(X);
        }
      }
      for (const int64_t X : columns) {
        put(X, y);
        marked[static_cast<size_t>(X - aL)] = 0;
      }
      columns.clear();
    }
    i = j;
  }
}

void TShapeManager::DrawBitmapOutlineThick(TPixelDrawing& D, const TBitmapShapeScale& S,
                                           int Width, TColor Colour) const {
  if (Points.empty() || !UsableScale(S) || D.Clip.IsEmpty() || Width < 1) return;
  const int64_t w = Width;
  // Shifts the pen so that it is centred on the edge: width 3 reaches one pixel to either side,
  // width 4 one before and two after.
  const int64_t X0 = int64_t(S.X0) - (w - 1) / 2, Y0 = int64_t(S.Y0) - (w - 1) / 2;
  const TRect area = D.Clip;
  auto fill = [&](int64_t l, int64_t t, int64_t r, int64_t b) {
    // Tested in 64 bits, before the values are clamped to the range of a rectangle.
    if (r <= area.Left || l >= area.Right || b <= area.Top || t >= area.Bottom) return;
    FillArea(D, TRect{ClampToInt32(l), ClampToInt32(t), ClampToInt32(r), ClampToInt32(b)},
             Colour);
  };
  // A vertical edge at column x over rows y1..y2 (exclusive), a horizontal
  // one at row y over columns x1..x2, and single pixels, swept by the pen.
  auto vband = [&](int64_t x, int64_t y1, int64_t y2) {
    // With width 3, an edge at column 10 over rows 5 to 7 fills columns 9 to 11 and rows 4 to 8
    // when the shape's origin is 0.
    fill(x + X0, y1 + Y0, x + X0 + w, y2 + Y0 + w - 1);
  };
  auto hband = [&](int64_t y, int64_t x1, int64_t x2) {
    fill(x1 + X0, y + Y0, x2 + X0 + w - 1, y + Y0 + w);
  };
  auto square = [&](int64_t x, int64_t y) { fill(x + X0, y + Y0, x + X0 + w, y + Y0 + w); };
  const bool bigX = S.XAbove1(), bigY = S.YAbove1();
  for (size_t i = 0; i < Points.size(); ++i) {
    const TPoint p = Points[i];
    const uint8_t f = FlagAt(i);
    const int64_t y1 = S.SY(p.Y), y2 = bigY ? S.SY(int64_t(p.Y) + 1) : y1 + 1;
    if (y1 + Y0 >= area.Bottom) break;
    // Includes the pen's reach, so a point above the area whose stroke extends into it is still
    // drawn.
    if (y2 + Y0 + w - 1 <= area.Top) continue;
    const int64_t x1 = S.SX(p.X), x2 = bigX ? S.SX(int64_t(p.X) + 1) : x1 + 1;
    if (bigX && bigY) {
      if (f & efLeft) vband(x1, y1, y2);
      if (f & efTop) hband(y1, x1, x2);
      if (f & efRight) vband(x2 - 1, y1, y2);
      if (f & efBottom) hband(y2 - 1, x1, x2);
    } else if (bigX) {
      if (f & efLeft) square(x1, y1);
      if (f & efRight) square(x2 - 1, y1);
      if (f & (efTop | efBottom)) hband(y1, x1, x2);
    } else if (bigY) {
      if (f & efTop) square(x1, y1);
      if (f & efBottom) square(x1, y2 - 1);
      if (f & (efLeft | efRight)) vband(x1, y1, y2);
    } else {
      // At this scale a point is one pixel, and the pen's square covers whichever edges it has.
      square(x1, y1);
    }
  }
}

// Fills run by run: a run starts at a point with efLeft and ends at the next one in that row with
// efRight, which may be the same point. Points at columns 2, 5 and 9, of which only the first has
// efLeft and the last efRight, fill 2 to 9.
void TShapeManager::FillBitmapShape(TCanvas& Target, const TBitmapShapeScale& S,
                                    TColor Colour) const {
  if (Points.empty() || !UsableScale(S)) return;
  TPixelDrawing D;
  BeginPixelDrawing(D, Target);
  TPixelDrawingGuard guard{D};
  if (D.Clip.IsEmpty()) return;
  const size_t n = Points.size();
  size_t i = 0;
  while (i < n && (FlagAt(i) & efLeft)) {
    const int32_t y = Points[i].Y;
    size_t j = i;
    while (j < n && Points[j].Y == y && !(FlagAt(j) & efRight)) ++j;
    if (j >= n || Points[j].Y != y) break;  // a run without its end
    const int64_t top = S.SY(y) + S.Y0;
    if (top >= D.Clip.Bottom) break;  // rows run downwards
    // A row of a reduced shape still gets a height of at least one pixel.
    const int64_t bottom = std::max(S.SY(int64_t(y) + 1), S.SY(y) + 1) + S.Y0;
    const int64_t left = S.SX(Points[i].X) + S.X0;
    const int64_t right = S.SX(int64_t(Points[j].X) + 1) + S.X0;
    if (bottom > D.Clip.Top && right > D.Clip.Left && left < D.Clip.Right)
      FillArea(D, TRect{ClampToInt32(left), ClampToInt32(top), ClampToInt32(right),
                        ClampToInt32(bottom)},
               Colour);
    i = j + 1;
  }
}

// Walks the same runs as FillBitmapShape with the same scaling, so a change to either must be made
// in both, or clicks no longer match the picture.
bool TShapeManager::PointInBitmapShape(const TRect& Rect, TPoint P) const {
  if (!Rect.Contains(P) || Points.empty()) return false;
  TRect r = Rect;
  --r.Right;
  --r.Bottom;
  TBitmapShapeScale S = BitmapShapeScale(r);
  if (!UsableScale(S)) return false;
  S.X0 = S.Y0 = 0;  // callers pass rectangles at (0, 0)
  const size_t n = Points.size();
  size_t i = 0;
  while (i < n && (FlagAt(i) & efLeft)) {
    const int32_t y = Points[i].Y;
    size_t j = i;
    while (j < n && Points[j].Y == y && !(FlagAt(j) & efRight)) ++j;
    if (j >= n || Points[j].Y != y) break;
    const int64_t top = S.SY(y);
    // Rows run downwards, so no later run can contain the point.
    if (top > P.Y) break;
    const int64_t bottom = std::max(S.SY(int64_t(y) + 1), top + 1);
    if (P.Y < bottom && P.X >= S.SX(Points[i].X) && P.X < S.SX(int64_t(Points[j].X) + 1))
      return true;
    i = j + 1;
  }
  return false;
}
