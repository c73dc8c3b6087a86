// Masks of the selection of the active document, and the selection's shape
// drawn into bitmaps (filled, outlined, hard, antialiased or feathered).
//
// Two mask conventions live side by side and never mix:
// - selection masks: black (0) = selected, white (255) = not selected
//   (SelectionMaskOfRect and its variants, the working masks of the
//   combining routines);
// - restore masks: white (255) = selected, black (0) = not selected
//   (SelectionMaskWithEdge and its variants); the undo item puts its saved
//   pixel back where a restore mask is not white.
// Every mask is a 24-bit grey bitmap, read from its first byte.
//
// The routines work on the active document the main window reports
// (MainFormServices: view, selection control, layer bitmaps, undo list);
// without an open document they do nothing and answer null. The shape
// drawn is always the active selection control's kind and points. Rects of
// the drawing routines are in the target's coordinates; the out rectangles
// are in document pixels and (0, 0, 0, 0) when nothing is left.
#pragma once

#include <memory>
#include <string>

#include "document/selection/selection.h"

class TBitmap;

// The checked item of the Selection menu's smoothing group.
enum class TSelSmoothing { None, Smooth, Feathered };  // "Aucun", "Lisser", "Contour progressif"

// The restore-mask edge ConfineToSelection uses for an operation asking for
// EdgeMode (0 hard, 1 feathered, other antialiased), or -1 when no mask is
// needed: palette images (256 colours or fewer) and "Aucun" always get a hard
// edge; without "Contour progressif" a feathered edge becomes antialiased; a
// rectangle has no edge to antialias; an uninverted rectangle needs no mask
// unless it is feathered.
int ConfineEdgeMode(int EdgeMode, bool IsTrueColor, TSelSmoothing Smoothing, TMyShape Kind,
                    bool Inverted);

// A selection is shown and needs a mask: its kind is not ssRect, or it is
// inverted, or AcceptRect is set.
bool IsMaskSelection(bool AcceptRect);
// A 24-bit bitmap of the active layer bitmap's size, white or black.
std::unique_ptr<TBitmap> NewSelectionMaskBitmap(bool White);

// ---- The selection's shape drawn into a bitmap ----
// Antialias (and Smooth) is not used for ssRect; a bitmap shape is
// smoothed only by the DrawSelectionShape* pair. A PenWidth of 0 or less
// counts as 1.
void FillSelectionShape(TBitmap& Target, TRect Rect, TColor Colour, bool Antialias);
void OutlineSelectionShape(TBitmap& Target, TRect Rect, TColor Colour, int PenWidth,
                           bool Antialias);
void DrawSelectionShapeFilled(TBitmap& Target, TRect Rect, TColor Colour, bool Smooth);
void DrawSelectionShapeOutline(TBitmap& Target, TRect Rect, TColor Colour, int PenWidth,
                               bool Smooth);

// ---- Selection masks (black = selected) ----
// Rect of the active layer (layer pixels), clipped to it; null when that
// is empty. Inverted: a black mask with the shape in white. Without a
// shown selection the shape lies on the current layer's bounds.
std::unique_ptr<TBitmap> SelectionMaskOfRect(TRect Rect, bool Inverted, bool Smooth);
std::unique_ptr<TBitmap> ImageSelectionMask(bool Inverted, bool Smooth);
// The same over the document picture (document pixels).
std::unique_ptr<TBitmap> DocumentSelectionMaskOfRect(TRect Rect, bool Inverted, bool Smooth);
std::unique_ptr<TBitmap> DocumentSelectionMask(bool Inverted, bool Smooth);

// ---- Restore masks (white = selected), of the active layer's size ----
std::unique_ptr<TBitmap> HardSelectionMask();
std::unique_ptr<TBitmap> SmoothSelectionMask();
// The selected area fades out over about 8 pixels inside the shape's edge;
// for every kind but ssPolygon and ssBitmap.
std::unique_ptr<TBitmap> FeatheredSelectionMask();
// The feathered edge of ssPolygon and ssBitmap.
std::unique_ptr<TBitmap> FeatheredPointSelectionMask();
// EdgeMode 0 hard, 1 feathered (by kind), any other antialiased.
std::unique_ptr<TBitmap> SelectionMaskWithEdge(int EdgeMode);

// GaussianBlurMask (Mask, Rect, Radius) to the byte, blurring only the tiles
// whose surroundings are not flat (a flat area stays as it is): the edge
// of a feathered selection is a thin band of a large mask.
void GaussianBlurMaskNearEdges(TBitmap& Mask, TRect Rect, double Radius);

// ---- Operations on the active layer and the selection ----
// After an operation: puts back, from the current undo item, the pixels
// outside the shown selection, with the edge ConfineEdgeMode decides.
void ConfineToSelection(int EdgeMode);
// The restore mask ConfineToSelection(EdgeMode) blends through and, in
// Region, the rectangle of the undo item it blends (layer pixels); null
// when it would change nothing.
std::unique_ptr<TBitmap> ConfineMask(int EdgeMode, TRect* Region);
// Draws the selection's outline (or, with no selection shown or an
// inverted one, a frame inside the layer's edges) into the active layer,
// and into its alpha in black when the operation saved an alpha copy; a
// non-empty PatternFile paints with that picture instead of Colour.
void StrokeSelection(TColor Colour, int PenWidth, bool Smooth, const std::string& PatternFile);
// A band of Width pixels inside Rect's edges filled with the pattern of
// PatternFile; nothing when it cannot be loaded.
void FrameImageWithPattern(TBitmap& Target, TRect Rect, int Width, const std::string& PatternFile);
// The selection's outline at Rect painted with the pattern of PatternFile;
// nothing when it cannot be loaded.
void StrokeSelectionWithPattern(TBitmap& Target, TRect Rect, int PenWidth, bool Smooth,
                                const std::string& PatternFile);

// ---- Masks back into the selection ----
// These trace into a temporary shape and change the selection only with a
// non-empty result: it then becomes an uninverted ssBitmap on the traced
// rectangle. A result that is empty although the selection was changed (a
// subtraction that removes everything) hides and clears the selection
// (ssRect, no points); otherwise an empty result leaves it as it was.

// The selection's outline becomes the complement of its shape; kind and
// inversion flag are left to the caller.
void InvertedSelectionToBitmap(TRect& Rect);
// Rect: the finished rubber band in document pixels; its shape (the view's
// SelShape and band points) is added to the selection, or subtracted.
void CombineShapeWithSelection(TRect Rect, bool Subtract, TRect& SelRect);
// Mask: a grey mask of the active layer (dark = selected, every pixel
// below 255 counts). Mode 0 replaces, 1 adds, 2 subtracts.
void SetSelectionFromMask(const TBitmap& Mask, int Mode, TRect& Rect);
// The selection becomes its border band of Width pixels (an inverted
// selection's border includes the image's edge).
void SelectionToBorder(int Width, TRect& Rect);
