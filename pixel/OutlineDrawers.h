// Ready-made drawers on the polygon rasteriser (Polygon24.h): thick lines
// and arrows for the line tool, built as polygons and drawn with
// TPolygon24::Draw, and the 1-pixel outlines of rectangles, ellipses, arcs,
// rounded rectangles and Bezier paths as chains of DrawThinLine or
// DrawPixelLine segments.
//
// Everything works in place on a 24-bit bitmap, clipped to ClipRect reduced
// to the bitmap; nothing is drawn when that is empty. EdgeColor and
// FillColor follow TPolygon24::Draw: the shape is filled with FillColor and
// edged with EdgeColor only when the two differ (the line tool passes one
// colour twice for a plain line). UI thread only (the curve drawers read
// the unit's settings).
#pragma once

#include <span>

#include "pixel/Polygon24.h"

// Line frame: for a line from P1 to P2 of length L, u runs along the line
// and v to its left as seen on the screen (rows grow downward). With h =
// Width div 2 and h' = (Width + 1) div 2 a thick line covers v from -h' to
// h, so an odd width reaches one pixel further to the right.

// Width < 1: nothing. Width 1: a thin line in FillColor with its end point
// (DrawThinLine when Antialiased, else DrawPixelLine), EdgeColor ignored.
// Wider: the polygon (0, h), (L, h), (L, -h'), (0, -h'), cut square at the
// two end points.
void DrawThickLine(TBitmap& Bitmap, int X1, int Y1, int X2, int Y2, TColor EdgeColor,
                   TColor FillColor, int Width, bool Antialiased, const TRect& ClipRect);
// The line tool's line: heads at both ends when Arrow1 and Arrow2 are both
// set, one head at (X2, Y2) when exactly one is, a plain thick line when
// neither is.
void DrawArrowLine(TBitmap& Bitmap, int X1, int Y1, int X2, int Y2, TColor EdgeColor,
                   TColor FillColor, int Width, int ArrowSize, int ArrowLength, bool Arrow1,
                   bool Arrow2, bool Antialiased, const TRect& ClipRect);
// A shaft ending ArrowLength pixels before (X2, Y2) and a triangular head
// with its tip at (X2, Y2) whose base reaches ArrowSize pixels beyond the
// shaft on each side. A plain thick line when ArrowSize <= 0 or the head
// does not fit (ArrowLength >= L).
void DrawLineOneArrow(TBitmap& Bitmap, int X1, int Y1, int X2, int Y2, TColor EdgeColor,
                      TColor FillColor, int Width, int ArrowSize, int ArrowLength,
                      bool Antialiased, const TRect& ClipRect);
// Heads with tips at both ends; a plain thick line when ArrowSize <= 0 or
// 2 ArrowLength >= L.
void DrawLineTwoArrows(TBitmap& Bitmap, int X1, int Y1, int X2, int Y2, TColor EdgeColor,
                       TColor FillColor, int Width, int ArrowSize, int ArrowLength,
                       bool Antialiased, const TRect& ClipRect);

// The rectangle's border pixels (Rect taken as given, Right and Bottom
// exclusive), each drawn once, aliased.
void DrawRectOutline(TBitmap& Bitmap, const TRect& Rect, TColor Color, const TRect& ClipRect);
// The inscribed ellipse, antialiased; DrawRectOutline for a rect 2 pixels
// wide or high or less.
void DrawEllipseOutline(TBitmap& Bitmap, const TRect& Rect, TColor Color, const TRect& ClipRect);
// A circular arc, antialiased, from StartAngle to EndAngle (radians,
// counter-clockwise on the screen).
void DrawArcOutline(TBitmap& Bitmap, int CX, int CY, int Radius, double StartAngle,
                    double EndAngle, TColor Color, const TRect& ClipRect);
// The rounded rectangle of TPolygon24::AddRoundRect, antialiased;
// DrawRectOutline when the corner radius is 1 or less.
void DrawRoundRectOutline(TBitmap& Bitmap, const TRect& Rect, TColor Color, const TRect& ClipRect);
// The cubic Bezier path of 3k + 1 points, antialiased; points after the last
// complete segment are ignored, fewer than 4 points draw nothing.
void DrawBezierOutline(TBitmap& Bitmap, std::span<const TFloatPoint> Points, TColor Color,
                       const TRect& ClipRect);
