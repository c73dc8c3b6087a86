// Whole-image geometry: flips, quarter and half turns, crop, shifts with or
// without wrap-around, canvas size with an anchor, borders and frames, and
// free rotation by any angle through the scanline samplers.
//
// Routines named ...24 work on pf24bit bitmaps only (others are left
// alone). The others take any pixel format: pf24bit bitmaps go through a
// fast path that swaps or moves pixels in place, other formats through the
// canvas's CopyRect (mirrored corners for flips), which copies raw values
// within one format. Results keep the input's pixel format (palette copied
// for 1-, 4- and 8-bit) and its transparent colour and flag, except the
// turns and the free rotation, whose results are pf24bit.
//
// Anchors are the alignment codes of AlignRectInRect: 0..8 the 3 x 3 grid
// row by row (0 top-left, 4 centre, 8 bottom-right), 9 centred
// horizontally, 10 vertically; centring uses (container - size) div 2, and
// an axis a code does not align keeps position 0.
//
// Empty rectangles and non-positive sizes change nothing. Temporaries free
// themselves when an exception passes. When a source and its destination
// are the same bitmap, the routine works from a copy of the source.
#pragma once

#include <cstdint>

#include "pixel/scanlines.h"
#include "platform/core/Types.h"

class TBitmap;
class TCanvas;

// ---- Flips and half turns ----------------------------------------------

// pf24bit, in place, Rect clipped to the bitmap (normalised) first.
// Horizontal: pixel x swaps with Left + Right - 1 - x in each row.
void FlipRect24Horizontal(TBitmap& Bitmap, TRect Rect);
// Vertical: row y swaps with row Top + Bottom - 1 - y.
void FlipRect24Vertical(TBitmap& Bitmap, TRect Rect);
// Half turn: (x, y) swaps with (Left + Right - 1 - x, Top + Bottom - 1 - y);
// with an odd height the middle row is mirrored on its own.
void RotateRect24Half(TBitmap& Bitmap, TRect Rect);

// Any format: the 24-bit routine for pf24bit; otherwise Rect intersected
// with the canvas clip rectangle is copied onto itself with its corners
// swapped.
void FlipRectHorizontal(TBitmap& Bitmap, TRect Rect);
void FlipRectVertical(TBitmap& Bitmap, TRect Rect);
void RotateRectHalf(TBitmap& Bitmap, TRect Rect);

void FlipBitmapHorizontal(TBitmap& Bitmap);
void FlipBitmapVertical(TBitmap& Bitmap);
void RotateBitmap180(TBitmap& Bitmap);

// ---- Quarter turns -------------------------------------------------------

// Dst becomes a pf24bit bitmap H wide and W high (W x H the source size)
// with Src's transparency: source pixel (x, y) goes to (H - 1 - y, x) when
// Clockwise, else to (y, W - 1 - x). A source of another format is read
// through a 24-bit conversion.
void Rotate90Copy(const TBitmap& Src, TBitmap& Dst, bool Clockwise);
// Rotate90Copy from a copy of Bitmap into Bitmap.
void Rotate90(TBitmap& Bitmap, bool Clockwise);

// ---- Free rotation -------------------------------------------------------

// A positive Angle (degrees) turns the image clockwise on the screen: the
// source's top edge comes to the right. With t = -Angle pi / 180, c = cos t,
// s = sin t: with Grow, Dst is abs(Round(H s)) + abs(Round(W c)) wide and
// abs(Round(W s)) + abs(Round(H c)) high, else W x H. Every Dst pixel (i, r)
// samples Src at (dx c - dy s + W / 2, dx s + dy c + H / 2), dx = i - NewW / 2,
// dy = r - NewH / 2, with the sampler of Interpolation; outside the source
// the sampler gives BackColor, or the clamped edge when BackColor is clNone.
// Dst is pf24bit with Src's transparency. Angle 0: Dst becomes a copy of
// Src.
// Progress: stage 0 with the new height, stage 1 per row, stage 2 at the
// end. A source of another format is read through a 24-bit conversion.
void RotateBitmap(const TBitmap& Src, TBitmap& Dst, bool Grow, double Angle, TColor BackColor,
                  TInterpolationKind Interpolation);
// Nothing when Angle is 0; else RotateBitmap from a copy into Bitmap.
void RotateBitmapInPlace(TBitmap& Bitmap, bool Grow, TColor BackColor, double Angle,
                         TInterpolationKind Interpolation);
// Where point P of a Width x Height image lands in the NewWidth x NewHeight
// image that RotateBitmap makes with Angle.
void RotatePoint(TPoint P, int Width, int Height, double Angle, int NewWidth, int NewHeight,
                 TPoint& Q);

// ---- Crop and copy -----------------------------------------------------

// Rect clipped to Src; Dst is emptied and takes Src's pixel format (and
// palette), the clipped rect's size and pixels, then Src's transparency.
// An empty clipped rect changes nothing.
void CopyBitmapRect(TBitmap& Src, TBitmap& Dst, TRect Rect);
// Bitmap becomes its clipped Rect; nothing for an empty bitmap or rect.
void CropBitmap(TBitmap& Bitmap, TRect Rect);

// ---- Shifts ----------------------------------------------------------------

// With Wrap: WrapShiftHorizontal(DX), then WrapShiftVertical(DY). Without:
// the image moves by DX columns (positive to the right), then DY rows
// (positive downward), and the uncovered strips keep their old pixels.
void OffsetBitmap(TBitmap& Bitmap, int DX, int DY, bool Wrap);
// Cyclic shifts by DX columns (positive to the right) or DY rows (positive
// downward), taken modulo the width or height first.
void WrapShiftHorizontal(TBitmap& Bitmap, int DX);
void WrapShiftVertical(TBitmap& Bitmap, int DY);

// ---- Canvas size -------------------------------------------------------

// Any format. Dst is emptied, takes Src's pixel format (and palette) and is
// sized NewWidth x NewHeight with BackColor in the new area; Src is placed
// at (0, 0, W, H) aligned in the new size by Anchor, parts outside being
// cut; Dst takes Src's transparency; PlacedRect is where Src landed.
// NewWidth or NewHeight <= 0: nothing, PlacedRect (0, 0, 0, 0).
void ResizeCanvas(TBitmap& Src, TBitmap& Dst, int NewWidth, int NewHeight, TColor BackColor,
                  uint8_t Anchor, TRect& PlacedRect);
void ResizeCanvasInPlace(TBitmap& Bitmap, int NewWidth, int NewHeight, TColor BackColor,
                         uint8_t Anchor, TRect& PlacedRect);
// pf24bit: Dst filled with BackColor, then, when Pattern is given and not
// empty, the pattern tiled from (0, 0) over the whole of Dst through
// PatternMask at 100 %, then Src at the anchored place.
void ResizeCanvas24(const TBitmap& Src, TBitmap& Dst, int NewWidth, int NewHeight,
                    TColor BackColor, uint8_t Anchor, const TBitmap* Pattern,
                    const TBitmap* PatternMask, TRect& PlacedRect);

// ---- Borders and frames ------------------------------------------------

// Four bands of Width pixels just inside Rect filled with a solid brush of
// Color: top and bottom full width, left and right between them.
void FillRectFrame(TCanvas& Canvas, TRect Rect, TColor Color, int Width);
// The same bands with Pattern tiled from (0, 0) through PatternMask at 100 %.
void FillRectFramePattern(TBitmap& Dst, TRect Rect, int Width, const TBitmap& Pattern,
                          const TBitmap* PatternMask);
// Outside: the canvas grows by Width on every side (centred, Color as
// background); otherwise a frame of Width pixels is painted inside the
// canvas clip rectangle. Nothing for a Width of 0 or below.
void AddBorder(TBitmap& Bitmap, int Width, TColor Color, bool Outside);
// Fills (X, Y, Width, Height) of Dst with copies of the TileWidth x
// TileHeight block at (0, 0) of Src, row by row from the top-left, the last
// column and row cut to the area.
void TileBitBlt(TCanvas& Dst, int X, int Y, int Width, int Height, const TCanvas& Src,
                int TileWidth, int TileHeight);
