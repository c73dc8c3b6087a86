// The size and geometry half of the program's small utility routines: fitting
// a size into a box and integer and floating geometry on points. Plain C++ so
// that the pixel core can use them; controls/FoncUtils.h adds the rest.
#pragma once

#include <cstdint>

#include "platform/core/Types.h"

// ---- Sizes and geometry --------------------------------------------------

// Scales w x h to touch the box maxW x maxH keeping its proportions (a size
// smaller than the box is enlarged). Each side is at least 1. Nothing when
// any of the four is 0 or negative.
void FitSizeInBox(int& w, int& h, int maxW, int maxH);
// Integer distance of two points; see IntDistanceFromSquare.
int IntDistance(int x1, int y1, int x2, int y2);
inline int IntDistance(TPoint a, TPoint b) { return IntDistance(a.X, a.Y, b.X, b.Y); }
// The integer root of a squared distance as IntDistance computes it: the
// program's historical 12-step Newton result wherever those 12 steps have
// settled, the exact floor square root elsewhere. Saturates at INT32_MAX.
int IntDistanceFromSquare(uint64_t d);
// The Euclidean distance.
double FloatDistance(double x1, double y1, double x2, double y2);
// Distance of P to the segment A-B; a horizontal or vertical segment measures
// to its whole line.
double PointToSegmentDistance(int px, int py, int ax, int ay, int bx, int by);
// The direction angle of b1->b2 minus that of a1->a2, in radians. Each angle
// is 0 pointing up and grows clockwise on the screen, taken in [0, 2pi).
double AngleBetweenLines(TPoint a1, TPoint a2, TPoint b1, TPoint b2);
// A point on the bisector of the angle p1-apex-p2: the middle of the shorter
// arm's end and the point of the longer arm at the same (rounded) distance.
void AngleBisectorPoint(TPoint apex, TPoint p1, TPoint p2, TPoint& out);
// The crossing of the line (x1,y1)-(x2,y2) with the line (x3,y3)-(x4,y4); y
// comes from the first line's equation. x and y are left unchanged when the
// lines are parallel or the first line is vertical.
void LineIntersection(double& x, double& y, double x1, double y1, double x2, double y2, double x3,
                      double y3, double x4, double y4);
bool PointsEqual(TPoint a, TPoint b);
