// Geometric distortions by inverse mapping: for every destination pixel a
// formula gives the source point, and a sampler (TScanLinesManagerEx) reads
// the source there. Trapezoid, skew, ellipse, twirl, lens, ripple and
// reflection filters, and the three local distortions of the distortion
// brush (bulge, swirl, pinch).
//
// The filters read Src and write Dst (the commands pass the saved copy of
// the layer and the layer); Src may be Dst itself, which gives the result of
// reading a copy taken before the call. Both must be 24-bit, otherwise
// nothing happens. BackColor clNone switches the sampler's edge clamping on
// (points beyond its bounds read the nearest edge pixel); any other colour
// is read beyond the bounds. Rectangles are clipped to Dst (and to Src where
// Src is read within them); an empty one does nothing. Degenerate parameters
// that would turn the formulas into divisions by zero do nothing.
#pragma once

#include <cstdint>

#include "pixel/scanlines.h"
#include "platform/core/Types.h"

class TBitmap;

// Each row of the rectangle is centred and stretched from its width RW =
// TopScale W + (BottomScale W - TopScale W) (y - Top) / H to W, each column
// from its height CH (LeftScale .. RightScale) to H: scales below 1 narrow
// the image to a trapezoid with the background around it. All four scales 1:
// nothing (no progress). Sampler bounds: the rectangle.
void FilterTrapezoid(const TBitmap& Src, TBitmap& Dst, TColor BackColor, double LeftScale,
                     double TopScale, double RightScale, double BottomScale, TRect Rect,
                     TInterpolationKind Interpolation);

// Shears the whole of Src into Dst, which grows by round(|FactorX| H) columns
// and round(|FactorY| W) rows and is filled with BackColor first. A positive
// FactorX shifts lower rows to the right, a negative one upper rows; a
// positive FactorY shifts right-hand columns down. Both factors 0, or a
// result one pixel high or wide (no rows or columns to shear over): Dst
// becomes a copy of Src. A result over the bitmap size cap raises
// EOutOfResources and leaves Dst as it was.
void FilterSkew(const TBitmap& Src, TBitmap& Dst, TColor BackColor, double FactorX, double FactorY,
                TInterpolationKind Interpolation);
void FilterSkewInPlace(TBitmap& Bitmap, TColor BackColor, TInterpolationKind Interpolation,
                       double FactorX, double FactorY);

// Maps the rectangle into its inscribed ellipse: each row of the ellipse
// takes the whole source row, each column the whole column. Sampler bounds:
// the rectangle shrunk by 2 on every side, so the corners read BackColor
// (or the clamped edge).
void FilterEllipse(const TBitmap& Src, TBitmap& Dst, TColor BackColor, TRect Rect,
                   TInterpolationKind Interpolation);

// Turns by Angle pi / 8 at the centre ((Left + Right) div 2, (Top + Bottom)
// div 2), falling linearly to 0 at the radius R = max of the half sides and
// slightly negative beyond. Angle 0 copies the rect; R = 0 (a 1 x 1
// rectangle): nothing.
void FilterTwirl(const TBitmap& Src, TBitmap& Dst, TColor BackColor, double Angle, TRect Rect,
                 TInterpolationKind Interpolation);

// Magnifies within the circle of radius min(W, H) x Strength about the
// rectangle's centre; outside it the pixel becomes BackColor, or is left
// with clNone.
void FilterLens(const TBitmap& Src, TBitmap& Dst, TColor BackColor, double Strength, TRect Rect,
                TInterpolationKind Interpolation);

// Sine displacement along one axis (Vertical: rows move, else columns), read
// bilinearly from the whole of Src; a pixel whose source point falls outside
// Src is left. Wavelength 0: nothing.
void FilterRipple(const TBitmap& Src, TBitmap& Dst, int Wavelength, int Amplitude, bool Vertical,
                  TRect Rect);
void FilterRippleInPlace(TBitmap& Graphic, int Wavelength, int Amplitude, bool Vertical,
                         TRect Rect);

// Water reflection: each row reads the source row displaced by a sine whose
// amplitude grows and frequency falls with the depth below the rectangle's
// top; read bilinearly from the whole of Src with the background Color.
// Period 0: nothing.
void FilterReflection(const TBitmap& Src, TBitmap& Dst, int Phase, int Period, TColor Color,
                      TRect Rect);

// The distortion brush's local distortions, in place within Rect (the brush
// square), with no progress: each changes only the pixels nearer than its
// radius of effect M to the centre. One call counter shared by the three
// alternates their interpolation between cubic Lagrange and bicubic; it is
// atomic, so brushes may run on any thread.
void BrushBulge(TBitmap& Bitmap, TRect Rect, double Strength);
void BrushSwirl(TBitmap& Bitmap, bool Clockwise, TRect Rect, double Strength);
void BrushPinch(TBitmap& Bitmap, bool Outward, TRect Rect, double Strength);

// The brush call counter (0 at start), for tests.
int BrushDistortionCallCount();
void SetBrushDistortionCallCount(int Count);
