// Canvas decorations of the toolbars, panels, layer panel and document
// window: tiled bitmaps, separator lines, grip dots and three kinds of
// gradient fill. They draw with the canvas's brush (leaving its colour
// changed) and keep no state.
#pragma once

#include "platform/core/Types.h"

class TBitmap;
class TCanvas;

// Separators use one themed line; starts as ThemesOn, and the settings
// reader clears it for the plain look.
extern bool ThemedSeparators;

// Bitmap repeated over r with plain copies from r's top-left, row by row;
// the last row and column cut to r. Nothing for an empty bitmap.
void TileBitmap(TCanvas& Canvas, const TRect& R, const TBitmap& Bitmap);

// A one-pixel line from x 0 to Width (excluded) at row Y in Color; without
// ThemedSeparators, or with Color clNone, a clBtnShadow line at Y and a
// clBtnHighlight line at Y + 1 instead.
void DrawSeparatorLine(TCanvas& Canvas, TColor Color, int Y, int Width);

// One 3 x 3 grip dot at (X, Y): two darker shades of Color on the top-left
// diagonal, a lighter one on the bottom-right; the corners (X + 2, Y) and
// (X, Y + 2) untouched.
void DrawGripDot(TCanvas& Canvas, TColor Color, int X, int Y);
// Grip dots at (X, Top), (X, Top + 4), ... while a dot's top + 3 is above
// Top + Height; nothing when the strip X..X+3 x Top..Top+Height lies outside
// the canvas's clip rectangle.
void DrawGripDots(TCanvas& Canvas, TColor Color, int X, int Top, int Height);

// A linear gradient in one-pixel columns (Horizontal) or rows: step d of N
// (r's width or height) has channels C1 + d * (C2 - C1) div N, so the last
// step stops short of Color2.
void FillGradientRect(TCanvas& Canvas, const TRect& R, TColor Color1, TColor Color2,
                      bool Horizontal);

// The toolbar band background: rows cycling every Period rows from Color 7 %
// toward black to Color 37 % toward white, aligned with R.Top (shifted by
// Phase) so that repainting part of R gives the rows of a full paint. Only
// the part of R inside the clip rectangle is drawn; nothing for Period <= 0.
void FillBandGradient(TCanvas& Canvas, TColor Color, const TRect& R, int Period, int Phase);

// One two-part glass band Height rows high, starting at the multiple of
// Height at or above R.Top less Offset mod Height: the upper half from
// Color 67 % toward white to Color, the lower half from Color 33 % toward
// black to Color 12 % toward white. Rows past the band are not drawn; only
// the part of R inside the clip rectangle is; nothing for Height <= 0.
void FillGlassBand(TCanvas& Canvas, TColor Color, const TRect& R, int Height, int Offset);
// The glass bands of a two-row area: [0, RowHeight) and [RowHeight,
// 2 x RowHeight), each where R (within the clip rectangle) reaches it.
void FillGlassBands(TCanvas& Canvas, TColor Color, const TRect& R, int RowHeight);
