// Cursor identifiers as the program uses them: the standard cursors
// (zero and negative numbers) mapped to Qt cursor shapes, and a registry for
// the program's own cursors under positive numbers.
#pragma once

#include <QCursor>

using TCursor = int;

constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeNESW = -6;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeNWSE = -8;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crUpArrow = -10;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crDrag = -12;
constexpr TCursor crNoDrop = -13;
constexpr TCursor crHSplit = -14;
constexpr TCursor crVSplit = -15;
constexpr TCursor crMultiDrag = -16;
constexpr TCursor crSQLWait = -17;
constexpr TCursor crNo = -18;
constexpr TCursor crAppStart = -19;
constexpr TCursor crHelp = -20;
constexpr TCursor crHandPoint = -21;
constexpr TCursor crSizeAll = -22;

// The program's own cursors, drawn as PNG pictures with a hot spot and kept
// in the resources (platform/ui/cursors/, made by scripts/make-cursors.py).
constexpr TCursor crPipette = 5;     // picks a colour on the picture
constexpr TCursor crEditPoint = 13;  // edits a point of a path or frame
constexpr TCursor crMoveAll = 15;    // moves a layer, a path or a frame

// Registers the program's own cursors under their ids. The program calls it
// once after creating the application object.
void LoadProgramCursors();

// Makes Cursor available under a positive id (a later registration under the
// same id replaces the earlier one). Ids of zero or below name the standard
// cursors and are left alone. The registry is emptied when the application
// object is destroyed, so no pixmap outlives it.
void RegisterCursor(TCursor id, const QCursor& cursor);

// The cursor of an identifier. An id that is neither standard nor registered
// gives the arrow.
QCursor CursorFor(TCursor id);
