// The pending transformation of the layer resize and distortion tool, built
// from the frame's four corners.
#pragma once

#include <array>
#include <memory>

#include "pixel/Transformation.h"
#include "platform/core/Types.h"

// Mode 0 (resizing): an affine scaling of the W x H layer image onto the
// rectangle from Corners[0] to Corners[2], placed at Corners[0]. Mode 1
// (distortion): the projective map of the image onto the quadrilateral
// Corners (top-left, top-right, bottom-right, bottom-left, document pixels).
// Null when the frame cannot be mapped: an empty image or target rectangle,
// or a quadrilateral that is crossed, concave, mirrored or flat (three
// corners on a line), whose map has no usable inverse.
std::unique_ptr<TTransformation> DistortionTransformation(int Mode, const std::array<TPoint, 4>& Corners, int W,
                                                          int H);
