// The layer operations that keep a document and its layer panel in step.
//
// Every addition, duplication, deletion, move or merge of layers goes
// through this facade, so the panel's thumbnails follow the layer list in
// the same call. The layer panel implements it over its document; the
// headless TDocumentLayerFacade (DocumentLayerFacade.h) implements the
// document side alone for tests and for code that runs without a window.
// The undo history reaches its layers through it, by index.
#pragma once

#include <memory>
#include <string>

#include "document/model/layers.h"
#include "platform/core/Types.h"

class TBitmap;
class TLayeredDocument;
class TTextData;

class TLayerNavigatorFacade {
 public:
  virtual ~TLayerNavigatorFacade() = default;

  // The document whose layers are shown.
  virtual TLayeredDocument& Document() = 0;

  // Every layer is replaced by one background (opacity 100 at 0, 0).
  virtual void SetSingleLayer(const TBitmap* Image, const TBitmap* Mask, const std::string& Name) = 0;
  // The same from a 32-bit picture whose alpha becomes the mask.
  virtual void SetSingleLayer32(const TBitmap& Bitmap32, const std::string& Name) = 0;
  // The old background gets an explicit opaque mask when it has none; the
  // new one (opacity 100 at 0, 0) goes to index 0 and becomes current; with
  // no Mask and AutoTransparent it is made fully transparent.
  virtual void InsertBackground(const TBitmap* Image, const TBitmap* Mask, const std::string& Name,
                                bool AutoTransparent) = 0;

  // Each of these adds a layer just above the current one, makes it current
  // and answers its index.
  // A bitmap layer; an explicit opaque mask when Mask is empty.
  virtual int AddImageLayer(const TBitmap* Image, const TBitmap* Mask, const std::string& Name, int Opacity,
                            TPoint Offset) = 0;
  // A bitmap layer split from a 32-bit picture.
  virtual int AddImageLayer32(const TBitmap& Bitmap32, TPoint Offset, const std::string& Name, int Opacity) = 0;
  virtual int AddColorLayer(TColor Colour, int Opacity, const std::string& Name, bool Invert) = 0;
  virtual int AddAdjustmentLayer(const TLayerAdjustment& Adjustment, int Opacity, const std::string& Name) = 0;
  // The layer takes ownership of TextData.
  virtual int AddTextLayer(std::unique_ptr<TTextData> TextData, const std::string& Name) = 0;
  // A full copy of layer Index named Name, visible and unlocked; -1 for an
  // index outside the list.
  virtual int DuplicateLayer(int Index, const std::string& Name) = 0;

  // Removes and frees layer Index (nothing outside 1 .. last); the current
  // index stays within the list.
  virtual void DeleteLayer(int Index) = 0;
  // Layer 0 goes and the next layer becomes the background; with ClearMask
  // its mask is emptied.
  virtual void DeleteBackground(bool ClearMask) = 0;
  // The current layer merged into the one below (Flag: crop the result).
  virtual void MergeDown(bool Flag) = 0;
  // Nothing when FromIndex is the background or beyond the last layer, or
  // ToIndex is not a layer above the background; else the layer moves and
  // ToIndex becomes current. Notify tells the panel's listeners that the
  // user moved a layer.
  virtual void MoveLayer(int FromIndex, int ToIndex, bool Notify) = 0;

  // The panel follows the document's current layer.
  virtual void SyncCurrentLayer() = 0;
  // Every thumbnail again (at once with RebuildNow, else at the next paint).
  virtual void Refresh(bool RebuildNow) = 0;
  virtual void UpdateThumbnail(int Index) = 0;
};
