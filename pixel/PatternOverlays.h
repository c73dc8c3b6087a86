// Filters that draw a regular pattern over an image or rebuild it from
// cells: jigsaw outlines, shifted tiles, a grid, cross-stitch strokes,
// half-cell triangles and pointillist dots. They draw through the bitmap's
// canvas; those that rebuild the image read Src and draw into Dst, which
// takes Src's size (Src and Dst may be the same bitmap).
//
// Each clips Rect to the bitmap it draws on and does nothing for an empty
// result or a parameter outside its limits; all work on 24-bit bitmaps
// (a source of another format does nothing). A canvas clip set while
// drawing is taken off again afterwards.
#pragma once

#include "platform/core/Types.h"

class TBitmap;

// The number of cells of Size that fit Extent: Extent div Size, plus one
// when the remainder exceeds (2 x Size) div 3.
int FitCellCount(int Extent, int Size);

// Jigsaw outlines of Color, LineWidth wide, over cells fitted to the rect.
// Limits: PieceSize 5..500, LineWidth 1..10, at least 2 pieces each way
// (width div 2 and height div 2 of the rect at least PieceSize).
void FilterPuzzle(TBitmap& Bitmap, int PieceSize, TColor Color, int LineWidth, TRect Rect);

// Squares of TileSize copied from Src to Dst, each shifted by a random
// offset of up to about MaxOffset / 2 on each axis, over Color, with
// Outline framed in Color. Reseeds the random generator. Limits: TileSize
// 2..200, MaxOffset 0..30.
void FilterTiles(const TBitmap& Src, TBitmap& Dst, int TileSize, int MaxOffset, TColor Color,
                 bool Outline, TRect Rect);

// Lines of Color, LineWidth wide, between cells of CellSize (fitted to the
// rect with FitCells), never on the rect's outer edge; Border adds a frame
// of LineWidth inside the rect. Limits: CellSize > 0, LineWidth > 0, at
// least 2 cells each way.
void FilterGrid(TBitmap& Graphic, int CellSize, TColor Color, int LineWidth, bool Border,
                bool Vertical, bool Horizontal, bool FitCells, TRect Rect);

// Dst's rect filled with BackColor, then for each cell one or two diagonal
// strokes of PenWidth in the colour of the cell's top-left source pixel.
// Reports progress by rows. Limits: CellSize 3..50, PenWidth 1..5.
void FilterCrossStitch(const TBitmap& Src, TBitmap& Dst, TColor BackColor, int CellSize,
                       int PenWidth, bool Backslash, bool Slash, TRect Rect);

// As FilterCrossStitch with filled half-cell triangles (lower left, lower
// right). Limit: CellSize 3..50.
void FilterCrossTriangles(const TBitmap& Src, TBitmap& Dst, TColor BackColor, int CellSize,
                          bool LowerLeft, bool LowerRight, TRect Rect);

// Dots of DotSize at every Step pixels, each of its source pixel's colour
// and jittered up and left by up to DotSize - 1, over BackColor (clNone:
// over Dst's existing pixels). Reseeds the random generator; reports
// progress by rows. Limits: DotSize 3..50, Step at least 1.
void FilterPointsCore(const TBitmap& Src, TBitmap& Dst, int DotSize, int Step, TColor BackColor,
                      TRect Rect);
// FilterPointsCore from a copy of Graphic into Graphic.
void FilterPoints(TBitmap& Graphic, int DotSize, int Step, TColor BackColor, TRect Rect);
