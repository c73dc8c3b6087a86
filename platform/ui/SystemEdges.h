// The system's 3D edges (raised, sunken, etched frames and bevels) drawn
// with our canvas in the system colours, one pixel rule for all of them:
// the top-left colour takes the top row and the left column except their
// last pixel; the bottom-right colour takes the whole right column and the
// whole bottom row (so it owns the top-right and bottom-left corners).
#pragma once

#include "platform/core/Types.h"

class TCanvas;

// Edge parts: an outer and an inner ring, each raised or sunken.
enum TEdgeFlags : unsigned {
  BDR_RAISEDOUTER = 1,  // cl3DLight / cl3DDkShadow
  BDR_SUNKENOUTER = 2,  // clBtnShadow / clBtnHighlight
  BDR_RAISEDINNER = 4,  // clBtnHighlight / clBtnShadow
  BDR_SUNKENINNER = 8,  // cl3DDkShadow / cl3DLight
  EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER,
  EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER,
  EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER,
  EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER,
};

// One ring of the rule above just inside r, then r shrinks by one pixel on
// every side; Width rings in a row. Nothing once r is empty.
void Frame3D(TCanvas& canvas, TRect& r, TColor topLeft, TColor bottomRight, int width);

// The outer ring (when an outer flag is set) and then the inner ring inside
// it, on all four sides of r. Answers the rectangle inside the edge.
TRect DrawEdge(TCanvas& canvas, const TRect& r, unsigned edge);
