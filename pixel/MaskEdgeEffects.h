// The five edge effects that soften the border of a black-and-white grey
// mask once it is computed: the transparency mask from a colour and the
// optimised cut-out offer the same list, in this order, as their " Effet "
// radio group.
#pragma once

class TBitmap;

// The items of the effect list; the value is the radio group's index.
enum class TMaskEdgeEffect : int {
  None = 0,                // "Aucun"
  Smoothing = 1,           // "Lissage"
  Blur = 2,                // "Flou"
  ProgressiveContour = 3,  // "Contour progressif"
  Diffusion = 4,           // "Diffusion"
};

// Runs the effect on the whole 24-bit grey mask (0 black, 255 white):
//   None                nothing;
//   Smoothing           the black area shrinks by one pixel, then its stair
//                       steps are antialiased (runs up to 33);
//   Blur                shrinks by one pixel, then a Gaussian blur of 1.0;
//   ProgressiveContour  shrinks by six pixels, then a Gaussian blur of 3.0;
//   Diffusion           shrinks by four pixels, then each pixel takes a random
//                       neighbour within 4 on both axes (the program-wide
//                       generator, reseeded from the clock unless
//                       ReseedFromClock is false, for tests).
// An index outside the list does nothing.
void ApplyMaskEdgeEffect(TBitmap& Mask, TMaskEdgeEffect Effect, bool ReseedFromClock = true);
// The same from the radio group's index.
void ApplyMaskEdgeEffect(TBitmap& Mask, int EffectIndex, bool ReseedFromClock = true);
