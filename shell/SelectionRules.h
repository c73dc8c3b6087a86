// The arithmetic of the Selection menu, without a window: the ratio that
// "Adapter le rapport" gives a rectangle, and the name proposed for a saved
// selection shape.
#pragma once

#include <string>

#include "platform/core/Types.h"

// Width / height of the formats of "Adapter le rapport" by tag:
// 0 "Format 2:1", 1 "Format 3:2", 2 "Format 4:3", 3 "Format 16:9".
double SelectionFormatRatio(int Tag);

// R pushed and clipped inside Background, then given the ratio of Tag (-1
// "Carré": the square of its shorter side at the same top-left). A
// landscape rectangle keeps its width and takes the height W / ratio (or,
// when that is higher than the background, the background's height and the
// width H x ratio); a portrait or square one keeps its height likewise.
// Rounding sends halves to the even side; no side becomes smaller than one
// pixel. The result keeps its top-left and lies inside Background.
TRect AdaptSelectionRatio(TRect R, int Tag, const TRect& Background);

// "Selection" + the counter on two digits + ".zrs": Selection01.zrs first.
std::string SelectionFileProposal(const std::string& Prefix, int Counter);
