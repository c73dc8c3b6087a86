// The system-colour table (platform/core/Types.h) on the Qt side: filling it
// from the desktop's palette, building Qt palettes from it, and converting
// colour values to and from QColor.
//
// The table starts with fixed defaults, so renders are the same on every
// machine. The program calls ApplyDesktopPalette once at start-up to follow
// the desktop; tests never do.
#pragma once

#include <QColor>
#include <QPalette>

#include "platform/core/Types.h"

// Sets the system colours from the roles of a desktop palette (button face
// from Button, window from Base, shadows from Dark and Shadow, grey text from
// the disabled Text, ...). Colours without a Qt role keep their values.
void ApplyDesktopPalette(const QPalette& palette);

// A palette whose roles carry the current system colours, for the
// application and for Qt's own widgets, so that they and the program's
// painted controls agree.
QPalette PaletteFromSysColors();

// The colour as a QColor, system colours resolved; clNone is transparent and
// any other non-colour (clDefault) is the invalid QColor.
QColor ToQColor(TColor color);
// The opaque colour value of a QColor (alpha dropped); an invalid or fully
// transparent QColor gives clNone.
TColor FromQColor(const QColor& color);
