// Vector shapes drawn into 24-bit working bitmaps (and grey masks, which are
// 24-bit bitmaps too): TPolygon24 holds floating-point contours, grows and
// strokes them, and fills them with 12 x 12 supersampled coverage (even-odd
// or non-zero winding); free routines fill contours and draw plain, thin
// antialiased and dashed lines. The thick-line, arrow and shape-outline
// drawers built on this unit are in OutlineDrawers.h.
//
// Geometry: a point (x, y) is in pixel units; pixel (x, y) is the unit square
// whose top-left corner is (x, y). Contour vertices name pixels inclusively,
// as the shape builders do (AddRect puts its corners on the corner pixels):
// a fill covers every sub-row span from its left crossing to one pixel past
// its right crossing, vertices at or below the contour's centroid count at
// the bottom of their pixel row, and horizontal boundary edges are covered.
//
// Every colour is turned into a pixel with ColorToPixel24 and every pixel is
// written with BlendPixelPercent (100 replaces it). Every clip rectangle is
// first reduced to the bitmap (ClipRectToGraphic); nothing is drawn when that
// leaves nothing, for bitmaps that are not 24-bit, or at an opacity <= 0.
// Rounding is Round (halves to even); truncation goes toward zero.
//
// Input from files is treated as hostile: points that are not finite are
// left out of fills, coordinates far outside the bitmap cost no time or
// memory (work is limited to the clip), and curves are flattened into at
// most MaxCurvePoints points each.
//
// Fills run in row bands on the shared thread pool and may be called from
// any thread. The shape builders read, and the dashed line advances, the
// program-wide settings below: UI thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/core/Types.h"  // TColor, TRect, TPoint, TFloatPoint, TFloatPointArray
#include "platform/graphics/Canvas.h"  // TPenStyle
#include "pixel/RectUtils.h"  // WholeImageRect

class TBitmap;

// The contours of a polygon (also its normals, one per point).
using TPolyPoints = std::vector<TFloatPointArray>;

// Sub-samples per pixel in each direction of antialiased fills.
constexpr int PolygonSuperSampling = 12;

// The most points one curve (ellipse, arc, Bezier segment) is flattened
// into: a radius of up to about a million pixels is flattened exactly as
// asked; beyond that the step count stops growing (up to the largest
// coordinates the chords still lie within a hundredth of a pixel of the
// curve).
constexpr int64_t MaxCurvePoints = int64_t(1) << 20;

// Program-wide settings of the unit, one instance (UI thread only).
struct TPolygon24Settings {
  // Corner radius of rounded rectangles = Round(min(width, height) /
  // RoundRectDivisor). The main window's rounded-corner menu writes 4, 3 or
  // 2 here together with the selection shapes' own divisor, while previews
  // of selection files may draw on workers.
  std::atomic<int> RoundRectDivisor{4};
  // A new curve point is kept only when it differs from the last kept one by
  // at least this much in x or in y.
  int PolygonMinStep = 1;
  // Running phase 0..7 of dashed lines, advanced by every point of
  // DrawStyledLine, never reset by the program.
  int LineDashPhase = 0;
};
TPolygon24Settings& Polygon24Settings();
// Back to the values at start (tests).
void ResetPolygon24Settings();

class TPolygon24 {
 public:
  // Starts with one empty contour.
  TPolygon24();
  virtual ~TPolygon24() = default;
  TPolygon24(const TPolygon24&) = default;
  TPolygon24& operator=(const TPolygon24&) = default;
  TPolygon24(TPolygon24&&) noexcept = default;
  TPolygon24& operator=(TPolygon24&&) noexcept = default;

  bool Antialiased = true;  // supersampled fills, antialiased edges
  bool Closed = true;       // contours are loops for edges, normals and growing
  bool Winding = false;     // fill rule: false even-odd, true non-zero
  TRect ClipRect = WholeImageRect;
  int EdgeOpacity = 100;    // percent, DrawEdges
  int FillOpacity = 100;    // percent, Fill

  // The contours. After construction and Clear there is at least one, the
  // last possibly empty, and new points go to the last one; polygons made by
  // Grow and Outline may hold none (adding to one starts a contour).
  const TPolyPoints& Points() const noexcept { return points_; }
  // One unit normal per point, built by BuildNormals; empty after every
  // change of the points.
  const TPolyPoints& Normals() const noexcept { return normals_; }

  void Clear();
  void Add(TFloatPoint P);
  void AddPoints(std::span<const TFloatPoint> Points);
  // The first Count points (at most all of them).
  void AddPointsCount(std::span<const TFloatPoint> Points, int Count);
  void AddIntPoints(std::span<const TPoint> Points, int Count);
  // Starts a new contour unless the last one is empty.
  void NewLine();
  // Fills Normals when it is empty: for point k the left-hand unit normal of
  // the edge to the next point (to the first for the last point of a closed
  // contour); a zero-length edge repeats the previous point's normal (the
  // first point takes the first real one after it); an open contour's last
  // point repeats the one before it; contours of one point get zero normals.
  void BuildNormals();

  // Nothing for Color = clNone; else DrawPolyPolyline of every contour with
  // ClipRect, EdgeOpacity, Antialiased and Closed.
  void DrawEdges(TBitmap& Bitmap, TColor Color) const;
  // Nothing for Color = clNone; else FillPolyPolygon of every contour with
  // ClipRect, FillOpacity, Antialiased and Winding.
  void Fill(TBitmap& Bitmap, TColor Color) const;
  // Fill with FillColor, then DrawEdges with EdgeColor when it differs from
  // FillColor (equal colours fill only; a clNone FillColor edges only).
  void Draw(TBitmap& Bitmap, TColor EdgeColor, TColor FillColor) const;

  // A new polygon offset by Delta along the normals (flags copied, clip and
  // opacities at their defaults). Sharpness is clamped into [0, 0.99]; a
  // corner whose normals turn by theta gets one miter point while
  // Delta (1 + cos theta) > (1 - Sharpness) Delta, else two bevel points.
  // Delta 0 copies every contour.
  TPolygon24 Grow(double Delta, double Sharpness);
  // A new polygon whose non-zero fill, once grown, is the stroke of this
  // one: each closed contour forward and then reversed as two contours, each
  // open contour forward followed by its reverse as one. Flags and ClipRect
  // copied; its FillOpacity is this polygon's EdgeOpacity.
  TPolygon24 Outline() const;
  // Width <= 1: Outline. Else the outline grown by Width / 2 (sharpness 0),
  // filled with non-zero winding, with the outline's ClipRect and
  // FillOpacity: the band of Width pixels along every contour.
  TPolygon24 StrokeOutline(int Width) const;

  // A new contour (Left, Top), (Right - 1, Top), (Right - 1, Bottom - 1),
  // (Left, Bottom - 1).
  void AddRect(const TRect& Rect);
  // A new contour around the inscribed ellipse, counter-clockwise on screen
  // from its rightmost point, about one point per pixel of radius; a rect 2
  // pixels wide or high or less gives AddRect.
  void AddEllipse(const TRect& Rect);
  // Appends the arc of a circle from StartAngle to EndAngle (radians,
  // counter-clockwise on screen) to the last contour; a Radius of 1 or less
  // appends the centre only.
  void AddArc(int CX, int CY, int Radius, double StartAngle, double EndAngle);
  // A new contour of the rounded rectangle with corner radius
  // Round(min(width, height) / RoundRectDivisor); AddRect when that is 1 or
  // less.
  void AddRoundRect(const TRect& Rect);
  // Appends the flattened cubic Bezier path of 3k + 1 points to the last
  // contour (one point per 8 pixels of control-leg length); any other count
  // appends nothing.
  void AddBezier(std::span<const TFloatPoint> Points);

 private:
  TFloatPointArray& LastContour();
  TPolyPoints points_;
  TPolyPoints normals_;
};

// A polygon's Fill and then DrawEdges over a bitmap of Width x Height,
// prepared once and drawn a window at a time: each window gets exactly the
// bytes the whole drawing gives it, for the work of the window. The
// polygon's points, flags, clip and opacities are taken at construction.
// Draw may be called from several threads at once.
class TPolygonWindows {
 public:
  TPolygonWindows(const TPolygon24& Polygon, TColor FillColor, TColor EdgeColor, int Width,
                  int Height);
  ~TPolygonWindows();
  TPolygonWindows(TPolygonWindows&&) noexcept;
  TPolygonWindows& operator=(TPolygonWindows&&) noexcept;

  // The part Window (in the whole bitmap's pixels) of the drawing into
  // Bitmap, whose pixel (0, 0) stands for the whole bitmap's pixel Origin;
  // nothing outside Window is written.
  void Draw(TBitmap& Bitmap, TRect Window, TPoint Origin) const;

 private:
  struct TData;
  std::unique_ptr<TData> data_;
};

// Fills one contour of at least 3 points.
void FillPolygon(TBitmap& Bitmap, std::span<const TFloatPoint> Points, TColor Color, bool Winding,
                 bool Antialiased, int Opacity, const TRect& ClipRect);
// Fills several contours as one shape (contours of fewer than 3 points add
// nothing, but their points count in the bounds).
void FillPolyPolygon(TBitmap& Bitmap, const TPolyPoints& Contours, TColor Color, bool Winding,
                     bool Antialiased, int Opacity, const TRect& ClipRect);

// Aliased 1-pixel line: a horizontal or vertical span when the ends share a
// row or a column, else the program's midpoint stepping (error starting at
// half the major length, the minor coordinate advancing when the error
// exceeds the major length). The end point only with IncludeEnd.
void DrawPixelLine(TBitmap& Bitmap, int X1, int Y1, int X2, int Y2, TColor Color, bool IncludeEnd,
                   int Opacity, const TRect& ClipRect);
// Antialiased 1-pixel line: Round(length) + 1 points one pixel apart (one
// fewer without IncludeEnd), each splatted bilinearly on its four pixels.
void DrawThinLine(TBitmap& Bitmap, TColor Color, bool IncludeEnd, double X1, double Y1, double X2,
                  double Y2, int Opacity, const TRect& ClipRect);
// DrawThinLine that leaves every row outside RowTop .. RowBottom - 1 alone:
// the line is measured against the whole ClipRect, so each pixel of those
// rows gets exactly what DrawThinLine gives it, and bands of rows can draw
// the same lines apart, each its own rows, in the same order.
void DrawThinLineRows(TBitmap& Bitmap, TColor Color, bool IncludeEnd, double X1, double Y1,
                      double X2, double Y2, int Opacity, const TRect& ClipRect, int RowTop,
                      int RowBottom);
// DrawThinLine with the end point, each point gated by the running dash
// phase: psDash draws while the phase is below 4, psDot while it is even,
// psClear never, the other styles always; every point advances the phase.
void DrawStyledLine(TBitmap& Bitmap, TColor Color, int Opacity, double X1, double Y1, double X2,
                    double Y2, TPenStyle PenStyle, const TRect& ClipRect);
// The segments of one contour, each without its end point, closed back to
// the first point when Closed: DrawThinLine when Antialiased, else
// DrawPixelLine on the rounded coordinates.
void DrawPolyline(TBitmap& Bitmap, std::span<const TFloatPoint> Points, TColor Color, bool Closed,
                  bool Antialiased, int Opacity, const TRect& ClipRect);
void DrawPolyPolyline(TBitmap& Bitmap, const TPolyPoints& Contours, TColor Color, bool Closed,
                      bool Antialiased, int Opacity, const TRect& ClipRect);

// (1 - T)^3 P0 + 3T(1 - T)^2 P1 + 3T^2(1 - T) P2 + T^3 P3.
TFloatPoint BezierPoint(TFloatPoint P0, TFloatPoint P1, TFloatPoint P2, TFloatPoint P3, double T);
// Bounds of the points, starting from MinX = MinY = 9999999 and MaxX = MaxY
// = -9999999 (what an empty contour gives).
void FloatPointsBounds(std::span<const TFloatPoint> Points, double& MinX, double& MinY,
                       double& MaxX, double& MaxY);
void PolyPointsBounds(const TPolyPoints& Contours, double& MinX, double& MinY, double& MaxX,
                      double& MaxY);
// Mean of the points; (0, 0) for none.
TFloatPoint FloatPointsCentroid(std::span<const TFloatPoint> Points);
