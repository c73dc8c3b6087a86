// Layer operations on the active document: predicates for the commands,
// naming, selecting, adding, duplicating and deleting layers, pastes that
// make layers or documents, cropping to the selection, alpha edge effects
// and the whole-document geometry applied to every layer above the
// background. The active document, its panel, selection and undo list come
// from the main window's services (MainFormServices.h); everything goes
// through the layer panel so its thumbnails follow. None of these push an
// undo item: the caller does, before.
#pragma once

#include <string>

#include "document/model/layers.h"
#include "platform/core/Types.h"

class TBitmap;
class TLayerNavigatorFacade;
class TLayeredDocument;

// The active document's panel and document (null when none is open).
TLayerNavigatorFacade* ActiveNavigator();
TLayeredDocument* ActiveLayeredDocument();

// Predicates on the current layer of the active document (false without one).
bool CurrentLayerIsText();
bool CurrentLayerIsBackground();
bool CurrentLayerLockedOrHidden();
bool CurrentLayerLocked();
bool CurrentLayerVisible();
bool CurrentLayerNotBitmap();
bool CurrentLayerBlendModeEditable();
bool AnyLayerVisible();
bool AnyTextLayer();
bool LayersPartlyHidden();
bool NoParamLayers();

// "#" and one more than the largest number of the names "#<digits>" (1 when
// there is none).
void NextLayerName(std::string& Name);
std::string NextLayerName(const TLayerList& Layers);

void SelectLayer(int Index);
void SelectNextLayer();
void SelectPreviousLayer();

// The document becomes the single background "#0" from Bitmap (a 32-bit
// bitmap's alpha becomes the mask).
void SetDocumentImage(TLayerNavigatorFacade& Navigator, const TBitmap& Bitmap);
void InsertNewBackground(const TBitmap& Bitmap, bool AutoTransparent);
// Mask null: the mask comes from Image's own transparency.
void AddImageLayer(const std::string& Name, const TBitmap& Image, const TBitmap* Mask, int X, int Y);
void AddColorLayer(const std::string& Name, TColor Colour, int Opacity, bool Invert);
void AddAdjustmentLayer(const std::string& Name, const TLayerAdjustment& Adjustment, int Opacity);
void DeleteCurrentLayer();
void DuplicateCurrentLayer();

// Src centred in the visible part of the view, then pushed inside the
// document without being cut.
void PlaceRectInView(const TRect& Src, TRect& Dst);
// Src's size at the selection's top-left (KeepInside: pushed inside).
void PlaceRectAtSelection(const TRect& Src, bool KeepInside, TRect& Dst);

// Pastes from the clipboard (Past.h). False when the clipboard held no
// usable image (a message was shown where the image was refused).
bool PasteAsNewLayer(const std::string& Name);
bool PasteImageAndMaskAsNewLayer(const std::string& Name);
bool PasteMaskAsNewLayer(const std::string& Name);
bool PasteAsNewImage();
bool PasteIntoLayerAlpha();

// Selection and alpha. Transform: 0 none, 1 upside down, 2 mirrored,
// 3 90 degrees clockwise, 4 counter-clockwise, 5 180 degrees.
void CopySelectionToNewLayer(const std::string& Name, int Transform);
void EditLayerAlphaAsImage();
void CropCurrentLayerToSelection();
void CropDocumentToSelection();

void FeatherLayerAlphaEdge(int Width);
void DiffuseLayerAlphaEdge(int Width);
void LayerAlphaEdgeEffect();
// One ragged-edge pass on a grey mask (255 transparent).
void RaggedEdgePass(TBitmap& Mask, int Size);
// The pass size LayerAlphaEdgeEffect uses for a layer image of W x H, and
// whether it works on a copy reduced to fit 800 x 800.
int AlphaEdgeEffectSize(int W, int H, bool& Reduced);

// Whole-document geometry on every layer above the background; the caller
// has transformed the background first.
void ShowHideAllLayers(bool Visible);
void OffsetAllLayers(int DX, int DY, bool RefreshPanel);
// Codes 1..5 as TransformLayers; the negative code is the inverse.
void TransformAllLayers(int Code);
// Width x Height: the document size before the rotation.
void RotateAllLayers(int Width, int Height, double Angle);
void ResizeAllLayers(double ScaleX, double ScaleY);
// Width x Height: the document size before skewing.
void SkewAllLayers(int Width, int Height, double SkewX, double SkewY);

// The same on a given document (the routines above call these on the
// active one). TransformLayers reads the background's size as already
// transformed.
void TransformLayers(TLayeredDocument& Document, int Code);
void RotateLayers(TLayeredDocument& Document, int Width, int Height, double Angle);
void ResizeLayers(TLayeredDocument& Document, double ScaleX, double ScaleY);
void SkewLayers(TLayeredDocument& Document, int Width, int Height, double SkewX, double SkewY);
void OffsetLayers(TLayeredDocument& Document, int DX, int DY);
