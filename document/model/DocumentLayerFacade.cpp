/*
 * Carries out layer operations directly on a document and calls SyncCurrentLayer after each
 * change. The functions that add a layer share one path: remember the current index, let the
 * document append the layer, then have PlaceAbove move it into place and make it current. Index 0
 * is the background, which DeleteLayer and MoveLayer refuse to touch.
 */
#include "document/model/DocumentLayerFacade.h"

#include <utility>

#include "document/model/LayeredDocument.h"
#include "document/model/TxtData.h"

void TDocumentLayerFacade::SetSingleLayer(const TBitmap* Image, const TBitmap* Mask, const std::string& Name) {
  document_.NewFromBitmap(Image, Mask, Name);
  SyncCurrentLayer();
}

void TDocumentLayerFacade::SetSingleLayer(TBitmap&& Image, const std::string& Name) {
  document_.NewFromBitmap(std::move(Image), Name);
  SyncCurrentLayer();
}

void TDocumentLayerFacade::SetSingleLayer32(const TBitmap& Bitmap32, const std::string& Name) {
  document_.NewFromBitmapWithAlpha(Bitmap32, Name);
  SyncCurrentLayer();
}

void TDocumentLayerFacade::InsertBackground(const TBitmap* Image, const TBitmap* Mask, const std::string& Name,
                                            bool AutoTransparent) {
  TLayerList& layers = document_.Layers;
  if (layers.Count() == 0) return;
  // Done before the insertion, while index 0 still names the old background, which is about to
  // become an ordinary layer.
  layers[0].EnsureMask(false);
  document_.InsertBackground(Image, Mask, Name);
  // Index 0 now names the new background; a mask given by the caller is left as it is.
  if (!Mask && AutoTransparent) layers[0].EnsureMask(true);
  SyncCurrentLayer();
}

// With layer 1 current and the new one appended at 4, the target is 2 and the layer moves there.
// If the top layer was current, the target equals NewIndex and nothing moves. A Previous of -1
// gives target 0, which is refused so that the background keeps its place.
int TDocumentLayerFacade::PlaceAbove(int Previous, int NewIndex) {
  const int target = Previous + 1;
  if (target >= 1 && target != NewIndex) {
    document_.Layers.Move(NewIndex, target);
    document_.SetCurrentLayerIndex(target);
  } else {
    document_.SetCurrentLayerIndex(NewIndex);
  }
  SyncCurrentLayer();
  return document_.CurrentLayerIndex;
}

int TDocumentLayerFacade::AddImageLayer(const TBitmap* Image, const TBitmap* Mask, const std::string& Name,
                                        int Opacity, TPoint Offset) {
  // Read before the append, which may change the current index.
  const int previous = document_.CurrentLayerIndex;
  const int index = document_.AddBitmapLayer(Image, Mask, Name, Opacity, Offset);
  document_.Layers[index].EnsureMask(false);
  return PlaceAbove(previous, index);
}

int TDocumentLayerFacade::AddImageLayer32(const TBitmap& Bitmap32, TPoint Offset, const std::string& Name,
                                          int Opacity) {
  const int previous = document_.CurrentLayerIndex;
  return PlaceAbove(previous, document_.AddLayerFromBitmap(Bitmap32, Offset, Name, Opacity));
}

int TDocumentLayerFacade::AddColorLayer(TColor Colour, int Opacity, const std::string& Name, bool Invert) {
  const int previous = document_.CurrentLayerIndex;
  return PlaceAbove(previous, document_.AppendColorLayer(Colour, Opacity, Name, Invert));
}

int TDocumentLayerFacade::AddAdjustmentLayer(const TLayerAdjustment& Adjustment, int Opacity,
                                             const std::string& Name) {
  const int previous = document_.CurrentLayerIndex;
  return PlaceAbove(previous, document_.AppendAdjustmentLayer(Adjustment, Opacity, Name));
}

int TDocumentLayerFacade::AddTextLayer(std::unique_ptr<TTextData> TextData, const std::string& Name) {
  const int previous = document_.CurrentLayerIndex;
  return PlaceAbove(previous, document_.AppendTextLayer(std::move(TextData), Name));
}

int TDocumentLayerFacade::DuplicateLayer(int Index, const std::string& Name) {
  const int previous = document_.CurrentLayerIndex;
  const int index = document_.DuplicateLayer(Index, Name);
  // A refused duplication leaves the order and the current layer as they were.
  if (index < 0) return -1;
  document_.Layers[index].EnsureMask(false);
  // The copy goes above the layer that was current, which need not be the one at Index.
  return PlaceAbove(previous, index);
}

void TDocumentLayerFacade::DeleteLayer(int Index) {
  // The background goes only through DeleteBackground, which hands the
  // document's size over to the next layer.
  if (Index < 1 || Index >= document_.Layers.Count()) return;
  document_.Layers.Delete(Index);
  SyncCurrentLayer();
}

void TDocumentLayerFacade::DeleteBackground(bool ClearMask) {
  TLayerList& layers = document_.Layers;
  if (layers.Count() == 0) return;
  document_.DeleteBackground();
  // The next layer has become the background; dropping its mask makes it opaque. The count is
  // checked again because the deleted layer may have been the only one.
  if (ClearMask && layers.Count() > 0) layers[0].Mask.Clear();
  SyncCurrentLayer();
}

void TDocumentLayerFacade::MergeDown(bool Flag) {
  // Flag is the document's CropAfter: the merged layer may be cut to its content.
  document_.MergeDown(Flag);
  SyncCurrentLayer();
}

void TDocumentLayerFacade::MoveLayer(int FromIndex, int ToIndex, bool Notify) {
  const int count = document_.Layers.Count();
  if (FromIndex <= 0 || FromIndex >= count || ToIndex <= 0 || ToIndex >= count) return;
  // Equal indices skip the move, but the layer is still made current and the callback still fires.
  if (FromIndex != ToIndex) document_.Layers.Move(FromIndex, ToIndex);
  document_.SetCurrentLayerIndex(ToIndex);
  SyncCurrentLayer();
  // Fired last, so the listener finds the new order and the new current layer in place.
  if (Notify && OnChangeLayerIndex) OnChangeLayerIndex(FromIndex, ToIndex);
}
