// The layer facade over a document without a panel: the document side of
// every layer operation, with no thumbnails to keep. Tests and headless
// code use it where the document window would use its layer panel.
#pragma once

#include <functional>

#include "document/model/LayerNavigatorFacade.h"

class TDocumentLayerFacade : public TLayerNavigatorFacade {
 public:
  explicit TDocumentLayerFacade(TLayeredDocument& Document) : document_(Document) {}

  TLayeredDocument& Document() override { return document_; }

  void SetSingleLayer(const TBitmap* Image, const TBitmap* Mask, const std::string& Name) override;
  void SetSingleLayer32(const TBitmap& Bitmap32, const std::string& Name) override;
  // Takes Image's pixels (no mask) instead of copying them.
  void SetSingleLayer(TBitmap&& Image, const std::string& Name);
  void InsertBackground(const TBitmap* Image, const TBitmap* Mask, const std::string& Name,
                        bool AutoTransparent) override;
  int AddImageLayer(const TBitmap* Image, const TBitmap* Mask, const std::string& Name, int Opacity,
                    TPoint Offset) override;
  int AddImageLayer32(const TBitmap& Bitmap32, TPoint Offset, const std::string& Name, int Opacity) override;
  int AddColorLayer(TColor Colour, int Opacity, const std::string& Name, bool Invert) override;
  int AddAdjustmentLayer(const TLayerAdjustment& Adjustment, int Opacity, const std::string& Name) override;
  int AddTextLayer(std::unique_ptr<TTextData> TextData, const std::string& Name) override;
  int DuplicateLayer(int Index, const std::string& Name) override;
  void DeleteLayer(int Index) override;
  void DeleteBackground(bool ClearMask) override;
  void MergeDown(bool Flag) override;
  void MoveLayer(int FromIndex, int ToIndex, bool Notify) override;

  // Nothing to show headless.
  void SyncCurrentLayer() override {}
  void Refresh(bool /*RebuildNow*/) override {}
  void UpdateThumbnail(int /*Index*/) override {}

  // Fired by MoveLayer with Notify (old index, new index).
  std::function<void(int FromIndex, int ToIndex)> OnChangeLayerIndex;

 private:
  // Moves the layer just appended at NewIndex to just above the layer that
  // was current before (Previous) and answers where it went.
  int PlaceAbove(int Previous, int NewIndex);

  TLayeredDocument& document_;
};
