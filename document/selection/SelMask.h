// Masks of the selection.
//
// Two mask conventions live side by side and never mix:
// - selection masks: black (0) = selected, white (255) = not selected;
// - restore masks: white (255) = selected, black (0) = not selected; the undo
//   item puts its saved pixel back where a restore mask is not white.
#pragma once

#include "document/selection/selection.h"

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
