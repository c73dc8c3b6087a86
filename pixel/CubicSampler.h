#pragma once

// Runs of cubic samples: the loops of the free rotation and of the
// transformations sample one point after another with the same kernel, and
// this takes a row of points at a time, so that the processor's vector form
// can be chosen once per row instead of once per pixel.

#include "pixel/scanlines.h"

// Out[i] := the sample of M at (Xs[i], Ys[i]) for i < N, with the cubic
// kernel of Kind (ikBicubic, ikMitchell or ikLagrange; any other kind samples
// bilinearly). The bytes are those of M.SampleCubic with that kernel on
// every instruction set; only the speed differs.
void SampleCubicRun(const TScanLinesManagerEx& M, TInterpolationKind Kind, const double* Xs,
                    const double* Ys, int N, TPixel24* Out) noexcept;

// True for the kinds SampleCubicRun samples with a cubic kernel.
inline bool IsCubicKind(TInterpolationKind Kind) noexcept {
  return Kind == ikBicubic || Kind == ikMitchell || Kind == ikLagrange;
}
