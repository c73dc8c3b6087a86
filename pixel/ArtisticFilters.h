// The artistic filters: fixed recipes built from the basic pixel operations
// (convolution, rank filters, noise and scatter, tone filters, masks and
// blurs) with set constants, an edge image made by convolution, and strokes
// drawn at random places with the antialiased thin line.
//
// Shared rules: every routine works in place on a 24-bit working bitmap over
// a rectangle, which the operations it calls clip; bad input does nothing.
// A recipe that counts several passes announces them with SetFilterPasses
// and sets the count back to 1 when it ends, also when an exception passes;
// the operations it calls report their own progress. A refusal of the
// progress inside one step ends that step and the recipe goes on with the
// next. Temporary bitmaps are locals of the call. UI thread only.
//
// A second bitmap (Copy or Work) is an unchanged copy of the image made by
// the caller, used as the source of strokes or to put pixels back.
//
// Randomness: the stroke painters and the random operations they are
// composed with reseed the program-wide generator from the clock, so the
// pictures differ from run to run. With ReseedFromClock = false nothing is
// reseeded and every draw comes from the generator as it stands, which
// makes a run repeatable after SetRandSeed.
#pragma once

#include "platform/core/Types.h"

class TBitmap;

// Dst becomes a copy of Src on which Rect holds a grey (or, with Threshold,
// black-and-white) picture with dark lines where Src has edges: the 5 x 5
// edge kernel with its centre set to Level - 33 (Level clamped into 0..9, so
// the weights sum to Level - 9), inverted, then thresholded at grey 222
// (above: white, else black) or made grey. Usable as a grey mask.
void MakeEdgeImage(const TBitmap& Src, TBitmap& Dst, int Level, bool Threshold, TRect Rect);

// For each pixel of Rect (clipped to Graphic), row by row, whose brightness
// (R + G + B) div 3 as it stands now lies in MinBrightness..MaxBrightness:
// with a chance of 1 in Chance, a stroke of Color at 100 % with its end
// point, clipped to Rect, L = Length - Random(Length div 2) pixels each way
// from the pixel plus Random(Jitter) per coordinate: a rising diagonal, or
// horizontal with Horizontal. Earlier strokes change what later pixels see.
// Reports progress by rows.
void PaintRandomStrokes(TBitmap& Graphic, int Length, int Chance, int Jitter, int MinBrightness,
                        int MaxBrightness, TColor Color, bool Horizontal, TRect Rect,
                        bool ReseedFromClock = true);

// Pencil strokes into Dst coloured from Src: for each pixel of Rect (clipped
// to Src), with e = brightness div Step and D = 10 - Density (Density
// clamped into 0..9), a stroke starts with a chance of 1 in
// Step (e + 1) D div 3, so dark pixels start more. Its colour is the pixel
// with each channel brought down to a multiple of Step (ColourMode) or the
// grey Step e; L = Length - Random(Length div 2); Direction 0 rising, 1
// falling, any other horizontal, each coordinate moved by Random(Jitter).
// Drawn at 100 % with the end point, clipped to Rect. Nothing when Step <= 0.
// Reports progress by rows.
void PaintSourceStrokes(const TBitmap& Src, TBitmap& Dst, int Length, int Jitter, int Step,
                        int Density, bool ColourMode, int Direction, TRect Rect,
                        bool ReseedFromClock = true);

// Sharpened pixels on the edges, Copy's pixels elsewhere (3 passes).
void FilterSharperEdges(TBitmap& Bitmap, const TBitmap& Copy, TRect Rect);
// Blurred inside areas, Copy's pixels on the edges (3 passes).
void FilterInnerBlur(TBitmap& Bitmap, const TBitmap& Copy, TRect Rect);
// Optional 3 x 3 Gaussian pre-blur, then the unsharp kernel of Radius
// (falloff 1.77, gain 1.33) at strength Amount with the convolution
// threshold Mode. Nothing unless Radius > 0 and Amount > 0. Counts 2 passes
// when MultiPass and PreBlur.
void FilterUnsharpMask(TBitmap& Bitmap, int Radius, int Amount, int Mode, bool PreBlur, TRect Rect,
                       bool MultiPass);
// Edge kernel with centre Level - 33 (Level not clamped), inverted, grey,
// stairs softened. Counts 2 passes when MultiPass.
void FilterBlackOutlines(TBitmap& Bitmap, int Level, TRect Rect, bool MultiPass);
void FilterWhiteChalk(TBitmap& Bitmap, TRect Rect, bool ReseedFromClock = true);
void FilterColorOutlines(TBitmap& Graphic, const TBitmap& Copy, TRect Rect);
// Color painted at Amount % through blurred plasma clouds.
void FilterMist(TBitmap& Graphic, TColor Color, int Amount, TRect Rect,
                bool ReseedFromClock = true);
void FilterFragment(TBitmap& Graphic, const TBitmap& Copy, TRect Rect);
void FilterOldPhoto(TBitmap& Graphic, TRect Rect, bool ReseedFromClock = true);
// A ripple from Work moving rows, then one in place moving columns, both of
// wavelength and amplitude Size.
void FilterGlass(TBitmap& Graphic, const TBitmap& Work, int Size, TRect Rect);
void FilterInkedOutlines(TBitmap& Bitmap, TRect Rect);
void FilterPhotocopy(TBitmap& Bitmap, TRect Rect);
void FilterEmbossedPaper(TBitmap& Graphic, TRect Rect, bool ReseedFromClock = true);
void FilterSmudge(TBitmap& Bitmap, int Size, TRect Rect, bool ReseedFromClock = true);
void FilterCrystal(TBitmap& Graphic, int Size, TRect Rect, bool ReseedFromClock = true);
void FilterKnife(TBitmap& Graphic, int Size, TRect Rect, bool ReseedFromClock = true);
void FilterOilPaint(TBitmap& Graphic, int Size, TRect Rect, bool ReseedFromClock = true);
void FilterAquarelle(TBitmap& Bitmap, int Size, bool Strong, bool BlackEdges, TRect Rect,
                     bool ReseedFromClock = true);
void FilterIndiaInk(TBitmap& Bitmap, int Level, int Threshold, TRect Rect,
                    bool ReseedFromClock = true);
// Charcoal on grey paper (cream with a red-brown drawing when Tinted), the
// bright areas drawn white with Highlights (4 passes).
void FilterCharcoal(TBitmap& Graphic, int Threshold, int HighlightLevel, bool Tinted,
                    bool Highlights, TRect Rect, bool ReseedFromClock = true);
// Grey pencil strokes from Work on white in three directions, with inked
// edges when Edges (5 passes with Edges, else 3).
void FilterBlackPencil(TBitmap& Graphic, const TBitmap& Work, int Length, int Density, bool Edges,
                       TRect Rect, bool ReseedFromClock = true);
// Coloured pencil strokes from Work on a light grid, Work merged back at
// 60 - 3 Amount % (Amount clamped into 1..20) (6 passes).
void FilterColorPencil(TBitmap& Graphic, const TBitmap& Work, int Amount, TRect Rect,
                       bool ReseedFromClock = true);
void FilterPastels(TBitmap& Graphic, int Size, bool Strokes, bool Texture, TRect Rect,
                   bool ReseedFromClock = true);
// Strokes, when asked for, go over pixels of brightness 0..max(MidLevel,
// DarkLevel) and 0..DarkLevel.
void FilterComics(TBitmap& Graphic, int DarkLevel, int MidLevel, bool Posterize, bool Strokes,
                  TRect Rect, bool ReseedFromClock = true);
