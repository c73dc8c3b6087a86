// A layered document without its window: the layers, the current layer,
// the document picture kept at the background's size, resolution, comment
// and colour count; building documents and layers, composition and merges,
// hit tests in picture pixels, and the layered file.
//
// The document view derives from this class and adds what needs a window
// (scrolling, zoom, the mouse and the keys); it overrides Invalidate and
// RefreshCursor. Everything here runs headless.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "document/model/PictureDocument.h"
#include "document/model/layers.h"
#include "formats/registry.h"
#include "platform/core/Types.h"
#include "platform/graphics/Bitmap.h"

class TStream;

// A TPersistent so that the file hook can be handed the document it saves.
class TLayeredDocument : public TPersistent, public TPictureDocument {
 public:
  TLayeredDocument();
  virtual ~TLayeredDocument();
  TLayeredDocument(const TLayeredDocument&) = delete;
  TLayeredDocument& operator=(const TLayeredDocument&) = delete;

  TLayerList Layers{this};
  int CurrentLayerIndex = -1;  // -1 exactly when Layers is empty
  // Picture (TPictureDocument) is the flattened document at the
  // background's size.
  // Layer move state of the view: 0 idle, 1 pressed, 2 dragging the current
  // layer (its drop shadow is not drawn while it is dragged).
  int MoveState = 0;
  bool ShowLayerOutline = false;

  // The view repaints; nothing headless.
  virtual void Invalidate() {}
  virtual void RefreshCursor() {}

  // Current layer and coordinates.
  TLayerItem* CurrentLayer() const;
  void SetCurrentLayerIndex(int Index);
  void SetShowLayerOutline(bool Value);
  TRect DocumentToLayerRect(const TRect& R) const;
  TRect LayerToDocumentRect(const TRect& R) const;
  TPoint DocumentToLayerPoint(const TPoint& P) const;
  TPoint LayerToDocumentPoint(const TPoint& P) const;

  // Building documents and layers.
  void NewFromBitmap(const TBitmap* Image, const TBitmap* Mask, const std::string& Name);
  // The same without a mask, taking Image's pixels instead of copying them
  // (Image is left empty).
  void NewFromBitmap(TBitmap&& Image, const std::string& Name);
  void NewFromBitmapWithAlpha(const TBitmap& Bitmap, const std::string& Name);
  int AddBitmapLayer(const TBitmap* Image, const TBitmap* Mask, const std::string& Name, int Opacity,
                     TPoint Offset);
  int AddLayerFromBitmap(const TBitmap& Bitmap, TPoint Offset, const std::string& Name, int Opacity);
  int AppendColorLayer(TColor Colour, int Opacity, const std::string& Name, bool Invert);
  int AppendAdjustmentLayer(const TLayerAdjustment& Adjustment, int Opacity, const std::string& Name);
  int AppendTextLayer(std::unique_ptr<TLayerData> TextData, const std::string& Name);
  int DuplicateLayer(int Index, const std::string& Name);
  void InsertBackground(const TBitmap* Image, const TBitmap* Mask, const std::string& Name);
  void DeleteBackground();
  void FitPictureToBackground();
  // A white picture of Width x Height (photo sizes only) filled ahead on a
  // thread of its own while the caller does something else, such as
  // decoding the file: the next FitPictureToBackground that needs a new
  // picture of that size takes it instead of filling one, with the same
  // bytes. Another size leaves it; DropPreparedPicture frees it unused.
  static void PreparePicture(int Width, int Height);
  static void DropPreparedPicture();
  void AssignLayered(const TLayeredDocument* Source);
  // AssignLayered without the copies: the picture and the layers of Source
  // (a document nothing shows, such as one just read from a file) move
  // here, and Source is left empty.
  void TakeLayered(TLayeredDocument& Source);
  bool ExpandLayerToRect(TLayerItem& Layer, TRect Rect);
  // Hooks layer 0's image change notification to FitPictureToBackground
  // (and unhooks any other layer).
  void HookBackground();

  // Hit tests, in picture pixels.
  TColor GetPixelAt(int X, int Y, bool Composite);
  // The topmost visible bitmap or text layer whose image holds (X, Y), and
  // with HitTestAlpha, that is not fully transparent there; nullptr outside
  // the picture.
  TLayerItem* LayerAtPicturePoint(int X, int Y, bool HitTestAlpha) const;

  // Composition and merges.
  bool IsBackgroundTransparent() const;
  void ComposeLayerInto(int Index, TBitmap& Dst, bool IncludeHidden, TRect Rect, int DX, int DY);
  void ComposeLayerWithMaskInto(int Index, TBitmap& Dst, TRect Rect, int DY, int DX, TBitmap& DstMask);
  void ComposeInto(TBitmap& Dst, int DX, bool IncludeHidden, TRect Rect, int DY);
  void ComposeWithMaskInto(TBitmap& Dst, TBitmap& DstMask, int DY, int DX);
  void FlattenToPicture(bool IncludeHidden);
  void ComposeRegionInto(int X, int Y, TBitmap& Dst);
  void ComposeRegionWithMaskInto(int X, int Y, TBitmap& DstMask, TBitmap& Dst);
  void GetFlattenedWithAlpha(TBitmap& Bitmap);
  std::unique_ptr<TLayerItem> CreateShadowLayer(const TLayerItem& Layer);
  void ApplyShadow(TLayerItem& Layer);
  void MergeLayerInto(TLayerItem& Source, TLayerItem& Target, bool CropAfter, bool KeepInSource);
  void MergeDown(bool CropAfter);
  int MergeLayers(bool KeepHidden);

  // The layered file (LayeredFile.cpp).
  void SaveToFile(const std::filesystem::path& FileName);
  void LoadFromFile(const std::filesystem::path& FileName);
  void SaveToStream(TStream& Stream);
  void LoadFromStream(TStream& Stream);
};
