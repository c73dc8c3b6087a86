// The texts of the main window's status bar, as plain functions.
#pragma once

#include <string>

#include "platform/core/Types.h"

// "640x480x16M", "320x200x256", or "640x480 (Alpha)".
std::string ImageSizeStatusText(int Width, int Height, int ColorCount, bool Alpha);
// "%d:%d => %d:%d (L=%d  H=%d  L/H=%s)" with right and bottom inclusive and
// the ratio "%.3f" ("?" for an empty side); without WithRatio the part
// "  L/H=..." is left out.
std::string RectStatusText(const TRect& R, bool WithRatio);
// "X:Y = %d:%d".
std::string PointerStatusText(int X, int Y);
// The format of a progress run: the panel text cut before its first ":"
// and trimmed ("Traitement en cours" for "Prêt" or nothing), then " : %d%%".
std::string ProgressFormatText(const std::string& PanelText);
// The format filled with Percent.
std::string ProgressText(const std::string& Format, int Percent);
