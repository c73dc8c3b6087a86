// TMyImageLayered: the layered document's view: client-coordinate
// conversions, hit tests under the mouse, and moving the current layer with
// the mouse and the arrow keys. Its drawing is in LayeredDrawing.cpp.
#include <QKeyEvent>

#include "document/model/LayerUtils.h"
#include "document/selection/SelectionControl.h"
#include "document/view/MyGraphic.h"
#include "pixel/RectUtils.h"
#include "platform/core/Numbers.h"

// Turns client points into layer coordinates and moves the current layer by mouse or arrow keys. A
// press records the picture position and the layer's offset and sets MoveState to 1; the first
// move to another picture pixel makes it 2, and from then on the offset is worked out from those
// two recorded values, so no error adds up. Release, Escape or another press ends the drag through
// NotifyLayerMove(2), after which MoveState must be reset. Arrow keys outside a drag leave
// MoveState alone and move the layer at once.
TMyImageLayered::TMyImageLayered(QWidget* parent)
    : TMyImage(parent), document_(std::make_unique<TViewDocument>(*this)) {
  CheckerCellSize = 8;
  SetPictureDocument(*document_);
}

TMyImageLayered::~TMyImageLayered() {
  // The selection control works on this view: it goes first.
  delete SelectionControl;
  // The model goes before the base view, which then unhooks its own picture.
  UseOwnPictureDocument();
}

TRect TMyImageLayered::ClientToLayerRect(const TRect& R) {
  return document_->DocumentToLayerRect(ScreenToImageRect(R));
}

TPoint TMyImageLayered::ClientToLayerPoint(TPoint P) {
  return document_->DocumentToLayerPoint(ScreenToImagePoint(P));
}

bool TMyImageLayered::IsPointOnCurrentLayer(TPoint P) {
  const TLayerItem* layer = document_->CurrentLayer();
  if (!layer) return false;
  // Layer 0 counts as hit wherever the picture is visible; other layers are tested against their
  // image's rectangle, transparent pixels included.
  if (document_->CurrentLayerIndex == 0) return PointOnVisibleImage(P);
  return GraphicRect(layer->Image).Contains(ClientToLayerPoint(P));
}

void TMyImageLayered::RepaintLayerRect(TRect R) {
  const TLayerItem* layer = document_->CurrentLayer();
  if (!layer) return;
  // The shadow's area is added to R: 0,0,10,10 with a shadow offset of 5,5 and size 3 gives
  // 2,2,18,18, so 0,0,18,18 is repainted.
  if (layer->Shadow.Enabled) {
    TRect s = R;
    OffsetRect(s, layer->Shadow.DX, layer->Shadow.DY);
    InflateRect(s, layer->Shadow.Size, layer->Shadow.Size);
    UnionRect(R, R, s);
  }
  RepaintImageRect(document_->LayerToDocumentRect(R));
}

void TMyImageLayered::AssignLayered(const TMyImageLayered* Source) {
  document_->AssignLayered(Source ? &Source->Document() : nullptr);
}

void TMyImageLayered::TakeLayered(TMyImageLayered& Source) { document_->TakeLayered(Source.Document()); }

TLayerItem* TMyImageLayered::LayerAtPoint(int X, int Y) {
  if (!PointOnVisibleImage(TPoint{X, Y})) return nullptr;
  const TPoint p = ScreenToImagePoint(TPoint{X, Y});
  return document_->LayerAtPicturePoint(p.X, p.Y, HitTestAlpha);
}

void TMyImageLayered::PickLayerAt(int X, int Y) {
  TLayerItem* layer = LayerAtPoint(X, Y);
  // A miss keeps the current layer and emits nothing.
  if (!layer) return;
  document_->SetCurrentLayerIndex(document_->Layers.IndexOf(layer));
  emit OnLayerPicked(layer);
}

bool TMyImageLayered::CanMoveLayer(int X, int Y, bool TestPoint) {
  // Layer 0 never moves. Callers dereference CurrentLayer() once this has passed, so they rely on
  // an index above 0.
  if (SelectionMode != smMoveLayer || document_->CurrentLayerIndex <= 0) return false;
  const TLayerItem& layer = *document_->CurrentLayer();
  if (!layer.Visible || layer.Locked || (layer.Kind != lkBitmap && layer.Kind != lkText)) return false;
  // Without TestPoint the layer can be moved from anywhere, which the key handlers and presses
  // without AutoSelectLayer use.
  if (!TestPoint) return true;
  const TPoint p = ClientToLayerPoint(TPoint{X, Y});
  if (!GraphicRect(layer.Image).Contains(p)) return false;
  return !(AutoSelectLayer && HitTestAlpha && IsMaskTransparentAt(layer.Mask, p.X, p.Y));
}

void TMyImageLayered::NotifyLayerMove(int Stage) {
  emit OnLayerMove(Stage);
  TLayerItem* layer = document_->CurrentLayer();
  // MoveState has to be 0 before the layer is painted again at its own offset. Notify is false so
  // that this repaint reports no further move. Without a shadow MoveState stays 2 here, and the
  // caller resets it.
  if (Stage == 2 && document_->MoveState == 2 && layer && layer->Shadow.Enabled) {
    // The shadow left out during the drag comes back.
    document_->MoveState = 0;
    MoveCurrentLayerTo(layer->Offset.X, layer->Offset.Y, false);
  }
}

void TMyImageLayered::MoveCurrentLayerTo(int X, int Y, bool Notify) {
  TLayerItem* layer = document_->CurrentLayer();
  if (!layer) return;
  const TRect before = layer->GetBounds();
  layer->Offset = TPoint{X, Y};
  TRect both;
  UnionRect(both, before, layer->GetBounds());
  // The old and new places are repainted together, so the layer vanishes from one and appears in
  // the other. The conversion uses the new offset, as does the one back in RepaintLayerRect, so
  // the two cancel out.
  RepaintLayerRect(document_->DocumentToLayerRect(both));
  if (Notify) NotifyLayerMove(document_->MoveState == 2 ? 1 : 3);
}

// Reads the cursor itself, so the key handlers can call it when Shift changes and the mouse stands
// still.
void TMyImageLayered::DragLayerToCursor() {
  ShiftDown = IsShiftDown();
  const QPoint c = CursorPosIn(viewport());
  TPoint p = ScreenToImagePoint(TPoint{c.x(), c.y()});
  if (ShiftDown) {
    // The axis with the longer travel wins: from 10,10 to 30,15 the Y goes back to 10. Equal
    // travel keeps X fixed.
    if (std::abs(p.Y - DragStart.Y) < std::abs(p.X - DragStart.X))
      p.Y = DragStart.Y;
    else
      p.X = DragStart.X;
  }
  // With the press at 100,50, a starting offset of 20,10 and the cursor at 130,45, the new offset
  // is 50,5.
  TPoint offset{p.X + DragStartOffset.X - DragStart.X, p.Y + DragStartOffset.Y - DragStart.Y};
  const double s = GridStep();
  if (GridAlign && s > 0) {
    // The layer's offset is snapped, not the cursor, and by cutting off rather than rounding: with
    // a step of 16, both 37 and 47 become 32.
    const auto snap = [s](int32_t& v) { v = TruncToInt(double(Trunc(v / s)) * s); };
    snap(offset.X);
    snap(offset.Y);
  }
  MoveCurrentLayerTo(offset.X, offset.Y, true);
}

void TMyImageLayered::Scrolled(int DX, int DY) {
  if (SelectionControl && SelectionControl->Visible()) {
    // Negated because a growing scroll position moves the content the opposite way.
    SelectionControl->ScrollBackBuffer(-DX, -DY);
    // The outline moved with the surface; the control follows it.
    SelectionControl->UpdateBounds();
  }
  TMyImage::Scrolled(DX, DY);
}

void TMyImageLayered::UpdateCursorAt(int X, int Y) {
  if (SelectionCursorAt(X, Y)) return;
  if (CanMoveLayer(X, Y, AutoSelectLayer))
    SetCursor(LayerMoveCursor);
  else
    TMyImage::UpdateCursorAt(X, Y);
}

void TMyImageLayered::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // A drag still running when another button goes down is ended first, before MoveState is
  // overwritten below.
  if (document_->MoveState == 2) NotifyLayerMove(2);
  // Picking comes before CanMoveLayer, which judges the layer that is current by then.
  if (AutoSelectLayer && SelectionMode == smMoveLayer) PickLayerAt(X, Y);
  if (Button == mbLeft && !(Shift & ssDouble) && CanMoveLayer(X, Y, AutoSelectLayer)) {
    document_->MoveState = 1;
    DragStart = ScreenToImagePoint(TPoint{X, Y});
    DragStartOffset = document_->CurrentLayer()->Offset;
  } else {
    document_->MoveState = 0;
  }
  TMyImage::MouseDown(Button, Shift, X, Y);
}

void TMyImageLayered::MouseMove(TShiftState Shift, int X, int Y) {
  // Compared in picture pixels, so when zoomed in, a slight movement within one picture pixel
  // starts no drag.
  if (document_->MoveState == 1 && ScreenToImagePoint(TPoint{X, Y}) != DragStart) {
    document_->MoveState = 2;
    NotifyLayerMove(0);
  }
  if (document_->MoveState == 2) DragLayerToCursor();
  TMyImage::MouseMove(Shift, X, Y);
}

void TMyImageLayered::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (document_->MoveState == 2) {
    // Stage 3 is reported only if the layer ended up elsewhere, and before stage 2; a drag brought
    // back to its start reports only the end.
    if (document_->CurrentLayer() && document_->CurrentLayer()->Offset != DragStartOffset) NotifyLayerMove(3);
    NotifyLayerMove(2);
  }
  document_->MoveState = 0;
  TMyImage::MouseUp(Button, Shift, X, Y);
}

void TMyImageLayered::KeyDown(int& Key, TShiftState Shift) {
  TMyImage::KeyDown(Key, Shift);
  if (!CanMoveLayer(0, 0, false)) return;
  const bool shift = (Shift & ssShift) != 0;
  if (shift != ShiftDown) {
    ShiftDown = shift;
    if (document_->MoveState == 2) DragLayerToCursor();
  }
  TLayerItem& layer = *document_->CurrentLayer();
  if (Key == Qt::Key_Escape && document_->MoveState == 2) {
    // MoveState is still 2 here, so going back is reported as stage 1, and NotifyLayerMove(2) can
    // bring the shadow back. It is cleared only afterwards.
    MoveCurrentLayerTo(DragStartOffset.X, DragStartOffset.Y, true);
    NotifyLayerMove(2);
    document_->MoveState = 0;
    return;
  }
  int dx, dy;
  if (!ArrowKeyStep(Key, dx, dy)) return;
  const int step = (shift || IsCapsLockOn()) ? 8 : 1;
  MoveCurrentLayerTo(layer.Offset.X + dx * step, layer.Offset.Y + dy * step, true);
  // The layer may have moved under or away from a pointer that stands still.
  RefreshCursor();
}

void TMyImageLayered::KeyUp(int& Key, TShiftState Shift) {
  TMyImage::KeyUp(Key, Shift);
  if (!CanMoveLayer(0, 0, false)) return;
  const bool shift = (Shift & ssShift) != 0;
  if (shift != ShiftDown) {
    ShiftDown = shift;
    // The straight-line constraint is applied or lifted at once, without waiting for a mouse move.
    if (document_->MoveState == 2) DragLayerToCursor();
  }
}
