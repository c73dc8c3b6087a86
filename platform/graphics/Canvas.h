// TCanvas: a software canvas over a TBitmap with the rules of the Windows
// graphics interface, so every drawing is the same on every machine.
//
// Lines. Every line steps with one Bresenham variant (LineDDA): the start
// point is included, the end point excluded; along the major axis x (or y)
// moves by one each step and the minor coordinate advances when the doubled
// error exceeds the major length; ties (error equal to it) stay. Step i of a
// line with major length M and minor length m is therefore offset by
// i * m / M along the minor axis, rounded with halves towards the start.
// The rule is not symmetric: a line and its reverse cover the same pixels
// (end points included) unless a step falls on a tie, which needs an even M.
// LineTo draws from the pen position up to, not including, the end point,
// and moves the pen there.
//
// Pens. A pen wider than 1 is a Width x Width square swept along the line,
// reaching Width / 2 pixels left and up and the rest right and down (the
// extra pixel of an even width goes left/up); a width of 0 or less draws as
// 1. One drawing call (a LineTo, a Polyline, a figure) touches each pixel at
// most once, so xor drawings are exact. psClear, or a pen colour of clNone,
// draws no pen. One-pixel pens draw their dashes with fixed run lengths:
// psDash 18 on 6 off, psDot 3 on 3 off, psDashDot 9-6-3-6, psDashDotDot
// 9-3-3-3-3-3; the pattern starts afresh at each call and runs on across
// the segments of a polyline, polygon or rectangle outline; the gaps are
// left untouched. Wider dashed pens, and the outlines of ellipses and
// rounded rectangles, are drawn solid.
//
// Pen modes work on the raw pixel value: the B, G, R bytes of 24- and
// 32-bit pixels, the 5-5-5 or 5-6-5 word, or the palette index. pmXor xors
// the pen's value, pmNotXor its complement, pmNot all colour bits, so
// drawing a figure twice in these modes restores the bitmap exactly; they
// keep a 32-bit pixel's alpha byte. pmCopy, pmBlack and pmWhite write the
// value and, like every other canvas write, set the alpha byte to 0. The
// pen mode also applies to the brush inside Rectangle, Ellipse, RoundRect
// and Polygon, as the system's mix mode does; FillRect, FrameRect and
// FloodFill always copy the brush.
//
// Colours. System colours are resolved through ColorToRGB; below 15 bits a
// colour becomes the nearest palette entry. clNone as a pen, brush or pixel
// colour draws nothing, as does a clear brush.
//
// Figures. Rectangle, Ellipse and RoundRect take their corners in any order;
// an empty box draws nothing. The figure lies within the box (Left, Top)-
// (Right - 1, Bottom - 1). The pen draws the one-pixel outline (the pixels
// with a 4-neighbour outside) of the same figure in the box inset by the
// pen square's reach, swept by the pen square, so a wide outline stays in
// the box; a pen wider than the box covers the whole figure. The brush
// fills what the outline encloses, or the whole figure without a pen.
//  - Ellipse: pixel (x, y) of a W x H box is inside when its centre lies in
//    the ellipse with semi-axes (W - 1/2) / 2 and (H - 1/2) / 2 (the
//    midpoint algorithm's circles for odd sizes); the middle row and column
//    (two of them for an even size) are always inside, so the ellipse
//    touches all four sides. Exact integers up to 2^30 pixels a side.
//  - RoundRect: corners are quarters of an ellipse of x3 by y3 pixels (as
//    Ellipse), x3 and y3 clamped to the box; 0 or less gives square corners.
//  - Polygon: filled with the alternate (even-odd) rule at pixel centres,
//    pixel (x, y) being centred on the point (x, y) as the pen's pixels are:
//    left and top edges are inside, right and bottom ones outside. The
//    outline is the closed polyline (an un-closed list is closed); fewer
//    than two points draw nothing.
//
// Copies. CopyRect stretches with nearest pixels: destination pixel i takes
// source pixel i * |source width| / |destination width|. A rectangle with
// Right < Left covers Left, Left - 1, ..., Right + 1 in that order (likewise
// for Bottom < Top), so (R - 1, T, L - 1, B) mirrors (L, T, R, B). Pixels
// whose source falls outside the source bitmap stay as they are. The same
// format with the same palette copies raw values (32-bit alpha included);
// other formats convert through colours. A copy within one bitmap reads as
// if from a snapshot taken before it. The source canvas's clip is ignored.
//
// The clip rectangle limits every write; without one the bitmap bounds
// clip. Every call that writes pixels signals the bitmap's change once.
#pragma once

#include <functional>
#include <vector>

#include "platform/core/Types.h"

class TBitmap;

enum class TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear };
enum class TPenMode { pmCopy, pmXor, pmNotXor, pmNot, pmBlack, pmWhite };
enum class TBrushStyle { bsSolid, bsClear };
enum class TFillStyle { fsSurface, fsBorder };

struct TPen {
  TColor Color = clBlack;
  int Width = 1;
  TPenStyle Style = TPenStyle::psSolid;
  TPenMode Mode = TPenMode::pmCopy;
};

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = TBrushStyle::bsSolid;
};

// Calls plot(x, y) for every point of the line from (x1, y1) up to, not
// including, (x2, y2), in order. Nothing for a zero-length line.
void LineDDA(int x1, int y1, int x2, int y2, const std::function<void(int, int)>& plot);
// The same points as a list.
std::vector<TPoint> LinePoints(int x1, int y1, int x2, int y2);

class TCanvas {
 public:
  explicit TCanvas(TBitmap& bitmap);

  TPen Pen;
  TBrush Brush;

  TBitmap& Bitmap() { return bitmap_; }
  const TBitmap& Bitmap() const { return bitmap_; }

  // Clipping. ClipRect is the clip rectangle within the bitmap bounds, or
  // the bounds when there is none; IntersectClipRect narrows it.
  TRect ClipRect() const;
  void SetClipRect(const TRect& r);
  void IntersectClipRect(const TRect& r);
  void ClearClipRect();
  bool HasClipRect() const { return hasClip_; }

  TPoint PenPos() const { return penPos_; }
  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  // Lines through the points as one drawing: each segment leaves out its
  // end, which the next one starts with, so the last point of the list is
  // not drawn (as with LineTo). The pen position does not move.
  void Polyline(const std::vector<TPoint>& points);
  // A cubic Bezier chain of 1 + 3n points (extra points ignored), drawn as a
  // Polyline of chords: about one per 4 pixels of control polygon, at most
  // 4096 per curve, their points rounded halves to even.
  void PolyBezier(const std::vector<TPoint>& points);

  // The brush over r, right and bottom excluded; r is not normalised, so an
  // inverted r fills nothing (the pen is not used).
  void FillRect(const TRect& r);
  // A one-pixel frame of the brush colour just inside r (not normalised).
  void FrameRect(const TRect& r);
  void Rectangle(int x1, int y1, int x2, int y2);
  void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
  void Ellipse(int x1, int y1, int x2, int y2);
  void Ellipse(const TRect& r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }
  // Corners are quarter ellipses of width x3 and height y3.
  void RoundRect(int x1, int y1, int x2, int y2, int x3, int y3);
  void Polygon(const std::vector<TPoint>& points);

  // Pixels: the colour at (x, y), or clNone outside the bitmap or the clip.
  TColor Pixel(int x, int y) const;
  // Writes the colour (pen mode not used) inside the clip.
  void SetPixel(int x, int y, TColor color);

  // Copies source's srcRect onto dest, stretching with nearest pixels when
  // the sizes differ; swapped corners on either side mirror the copy. Copies
  // within one bitmap may overlap.
  void CopyRect(const TRect& dest, const TCanvas& source, const TRect& srcRect);
  // Draws a bitmap at (x, y); when it is transparent, its pixels of the
  // transparent colour are skipped. StretchDraw does the same into dest,
  // stretched as CopyRect does.
  void Draw(int x, int y, const TBitmap& source);
  void StretchDraw(const TRect& dest, const TBitmap& source);

  // Fills the 4-connected area around (x, y) with the brush: fsSurface
  // spreads over pixels of exactly color, fsBorder over pixels of any other
  // colour (clNone matches no pixel). The area stays inside the clip; the
  // fill keeps its own stack, so no area is too large or too winding.
  void FloodFill(int x, int y, TColor color, TFillStyle style);

 private:
  TBitmap& bitmap_;
  TPoint penPos_{};
  TRect clip_{};
  bool hasClip_ = false;
};
