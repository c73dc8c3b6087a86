// The pixel work of the click tools on a layer: the magic wand's selection
// mask, the fill bucket's fill, and the hand tool's stepping. The document
// window side (messages, undo steps, the selection) is the callers'.
#pragma once

#include "platform/core/Types.h"

class TBitmap;

// The magic wand's selection mask (black = selected) of the layer's size:
// with ByColour every pixel of the layer within Tolerance of the pixel at P,
// the layer's alpha merged in keeping the larger value (transparent pixels
// stay unselected); else the area connected to P (the flood fill's
// footprint over the image and its alpha). False when the fill refused.
bool MagicWandMask(const TBitmap& Image, const TBitmap* Alpha, TPoint P, int Tolerance, bool ByColour,
                   TBitmap& Mask);

// The fill bucket on a layer at P within Rect, Colour at Opacity percent.
// OnAlpha (the main window draws on alpha): the fill area is found on the
// alpha alone when its value at P is at least 128, else on the image with
// its alpha, and Colour is painted through it into both planes (or Pattern
// tiled from the origin, when given). Not on alpha: with a Pattern the
// footprint of the image is filled with it at Opacity; otherwise the flood
// fill paints Colour directly. Answers the flood fill's result
// (FloodFillDone, FloodFillStopped, FloodFillRefused).
int FillLayerAt(TBitmap& Image, TBitmap* Alpha, bool OnAlpha, TPoint P, TColor Colour, int Tolerance,
                int Opacity, TRect Rect, const TBitmap* Pattern, const TBitmap* PatternMask);

// The hand tool: the mouse point snapped to Step, and whether it moved far
// enough (more than Step along an axis) from Last to scroll.
constexpr TPoint SnapToStep(TPoint P, int Step) noexcept { return {P.X / Step * Step, P.Y / Step * Step}; }
constexpr bool HandShouldScroll(TPoint Snapped, TPoint Last, int Step) noexcept {
  const int dx = Snapped.X - Last.X, dy = Snapped.Y - Last.Y;
  return !((dx < 0 ? -dx : dx) <= Step && (dy < 0 ? -dy : dy) <= Step);
}
// Step of the hand's modes: 0 "Précis" 3, 1 "Moyen" 8, 2 "Saccadé" 16.
constexpr int HandStep(int Mode) noexcept { return Mode == 0 ? 3 : Mode == 1 ? 8 : 16; }
