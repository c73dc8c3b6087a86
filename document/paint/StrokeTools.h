// What the painting tools need beyond the stroke engine on a real document
// window: the advanced brush's and the pattern clone's options from the tool
// palette, the undo step's name, the stroke's undo step (enlarging the layer
// when the setting asks), and the clone source's cross on the view that
// shows the source.
#pragma once

#include <cstdint>
#include <string>

#include "document/paint/StrokeEngine.h"
#include "platform/core/Types.h"

class TLayerItem;
class TMyCustomImage;
class TNewImgForm;
class TOutilsForm;
class TUndoBmpItem;

// The advanced brush: the selected brush of the brush list as the tip
// (scaled by "Echelle (%)"), pressure, spacing and fading by the brush
// page's sliders, the drawing mode's rainbow and 3D shading. False without
// a brush in the list.
bool AdvancedBrushOptions(const TOutilsForm& Palette, bool RightButton, TStrokeOptions& Options);
// The paper grain of the drawing modes "Pastel" (2) and "Fusain" (3) into
// Options.Texture; nothing for other modes nor for the eraser.
void PreparePaperTexture(int DrawingMode, TStrokeOptions& Options);
// The pattern clone: the global fill pattern; false when it is empty.
bool PatternCloneOptions(const TOutilsForm& Palette, TStrokeOptions& Options);
// The undo step's name of a stroke of Tool: the hint of its tool button.
std::string StrokeCaption(const TOutilsForm& Palette, TStrokeTool Tool);
// Before a stroke of Options starts: "Fixe" toggled on the palette since
// the last stroke makes the engine forget its clone offset (the next
// aligned stroke sets it afresh); a tool, tip or brush chosen since the
// last brush stroke (the palette's HasLastBrushPoint cleared) makes it
// forget where that stroke ended, so Shift+click starts afresh; a brush
// stroke sets the palette's flag again. Options takes the settings
// ([Params] AlphaDraw) and, when Form's background uses a transparent key
// colour, a brush tip made pure black and white at 128 (a key colour
// allows no partial paint).
void SyncStrokeState(TOutilsForm& Palette, TStrokeEngine& Engine, TNewImgForm& Form, TStrokeOptions& Options);

// Whether a stroke's undo step enlarges the layer: the setting is on, the
// kind is colour and alpha, and the selection's rectangle (or, without a
// shown uninverted selection, the document's) reaches outside the layer.
// All rectangles in document pixels.
bool StrokeEnlargesLayer(bool Setting, int Kind, TRect LayerBounds, TRect DocumentRect, bool SelectionShown,
                         bool SelectionInverted, TRect SelectionRect);
// The undo step of a stroke on Form's current layer, named Caption: a layer
// enlargement to the whole document when StrokeEnlargesLayer says so
// (TUndoExpandLayer; the layer has grown when this returns), else a region
// item; its region is captured when the stroke ends.
TUndoBmpItem* PushStrokeUndo(TNewImgForm& Form, int Kind, const std::string& Caption);

// The clone source's cross, drawn by exclusive or into View's surface at
// client point (X, Y), clipped to the visible picture: a horizontal line of
// 17 pixels and a vertical one of 17 through it, no pixel drawn twice, so a
// second call gives the surface back byte for byte.
void XorCloneCross(TMyCustomImage& View, TPoint Client);
// The layer with Serial in the open documents, and the window that holds
// it; null when it is gone.
TLayerItem* OpenLayerWithSerial(uint64_t Serial, TNewImgForm** Form = nullptr);

// The same at Point of the layer with Serial, in the open document that
// holds it (nothing when it is gone); the next call erases it where it was
// drawn. While it is shown, every picture drawing of that view keeps it.
void XorCloneCrossOfLayer(uint64_t Serial, TPoint Point);
