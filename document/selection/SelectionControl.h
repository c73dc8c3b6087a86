// The document's live selection: an overlay object of the layered view, not
// a widget, lying on the selection's bounding rectangle. It shows the
// outline as marching ants (a bounding frame round other shapes than the
// rectangle on request, and ants round the whole picture for an inverted
// selection), moves and resizes the selection with the mouse (the interior
// and eight handles) and the keys, flips and turns it.
//
// The view hands it the mouse input over the selection (TMyImage), asks it
// for the cursor there and lets it draw after each picture drawing. It
// draws into the view's surface with our canvas: the surface already is
// the buffer between the picture and the screen, so the outline lands in
// it and only its rectangle is blitted.
#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>

#include "document/selection/selection.h"
#include "document/view/MyGraphic.h"

// A QTimer whose ticks follow the injectable clock: a tick is due when the
// clock has moved on by the interval since the last one. Qt's timeouts poll
// it; tests move a fake clock and call Poll.
class TClockTimer : public QObject {
  Q_OBJECT

 public:
  explicit TClockTimer(QObject* parent = nullptr);
  void Start(int IntervalMs);
  void Stop();
  bool IsActive() const { return active_; }
  int Interval() const { return interval_; }
  // Fires OnTimer when a tick is due.
  void Poll();

 signals:
  void OnTimer();

 private:
  QTimer timer_;
  bool active_ = false;
  int interval_ = 0;
  int64_t due_ = 0;
};

class TSelectionControl : public QObject {
  Q_OBJECT

 public:
  // Registers itself with View (TMyImage::SelectionControl). Hidden.
  explicit TSelectionControl(TMyImageLayered& View);
  ~TSelectionControl() override;
  TSelectionControl(const TSelectionControl&) = delete;
  TSelectionControl& operator=(const TSelectionControl&) = delete;

  TMyImageLayered& View;
  bool AllowResize = true;
  bool AllowMove = true;
  // -1 none, 0 top-left, 1 top, 2 top-right, 3 right, 4 bottom-right,
  // 5 bottom, 6 bottom-left, 7 left, 8 move.
  int HitZone = -1;
  int HandleSize = 4;
  TRect DragStartRect{};
  TColor AntsColor1 = TColor(0xFFFFFF);
  TColor AntsColor2 = TColor(0x000000);
  TCursor MoveCursor = crSizeAll;
  TShapeManager Manager;
  // Mouse moves over the selection go to the view as well.
  bool ForwardMouseMove = false;
  // Keep the ratio of the rectangle at drag start while resizing (Shift
  // inverts it).
  bool KeepRatio = false;
  // The outline goes into the view's surface (the only mode here; the
  // layered view's BackBuffer is recomposed at every paint, so nothing
  // drawn into it would last).
  const bool DrawInBackBuffer = false;

  // ---- State ----
  const TRect& SelRect() const { return selRect_; }
  TMyShape Shape() const { return shape_; }
  bool Inverted() const { return inverted_; }
  bool ShowFrame() const { return showFrame_; }
  bool ShowOutline() const { return showOutline_; }
  bool Passive() const { return passive_; }
  bool Animate() const { return animate_; }
  int AnimSuspendCount() const { return animSuspendCount_; }
  bool Visible() const { return visible_; }
  bool IsDragging() const { return dragState_ == 2; }
  int DragState() const { return dragState_; }
  // The control's rectangle in view-client pixels.
  const TRect& BoundsRect() const { return bounds_; }
  int Left() const { return bounds_.Left; }
  int Top() const { return bounds_.Top; }
  int Width() const { return bounds_.Width(); }
  int Height() const { return bounds_.Height(); }
  TRect ClientRect() const { return TRect{0, 0, Width(), Height()}; }
  TCursor Cursor() const { return cursor_; }
  TClockTimer& Timer() { return timer_; }

  // ---- Commands ----
  void SetVisible(bool Value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // An empty R is ignored.
  void SetSelRect(const TRect& R);
  // Follows the view after zooming or scrolling, without an event.
  void UpdateBounds();
  // ssLine, ssLineWidth and ssPolyline become ssRect.
  void SetShape(TMyShape Value);
  // The band just drawn on the view becomes the selection's shape.
  void CopyShapeFromView();
  void SetShowOutline(bool Value);
  void SetInverted(bool Value);
  void SetShowFrame(bool Value);
  void SetAnimate(bool Value);
  void SetPassive(bool Value);
  void SuspendAnimation(bool Suspend);
  // 0 upside down, 1 mirrored, 2 turned clockwise, 3 anticlockwise, 4 half
  // turn.
  void FlipRotate(int Code);
  // Key codes are Qt's.
  void KeyDown(int& Key, TShiftState Shift);
  void KeyUp(int& Key, TShiftState Shift);
  void MoveBy(int DX, int DY);
  void ResizeBy(int DW, int DH);
  void ScrollBackBuffer(int DX, int DY);
  void RefreshBackBuffer(bool Redraw);
  void CancelDrag();

  // ---- Overlay: 1 outline, 2 bounding frame, 4 ants round the picture,
  // 8 advance the ants one step, 16 show the repaired area at once. ----
  int FilterOverlayFlags(int Flags) const;
  void DrawOverlay(int Flags);
  void EraseOverlay(int Flags);
  // The outline and frame, within the view canvas's clip (the view calls it
  // after drawing the picture).
  void Paint();
  // The visible part of the control in view-client pixels, within the view
  // canvas's clip.
  TRect VisibleClip();

  // ---- Timer ----
  void UpdateTimer();
  void TimerTick();

  // ---- Hit tests and cursor (control-client points) ----
  bool HitTest(TPoint P);
  void UpdateHitZone(int X, int Y);
  void RefreshCursor();

  // ---- Mouse, in view-client pixels (TMyImage hands it over) ----
  void ViewMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  void ViewMouseMove(TShiftState Shift, int X, int Y);
  void ViewMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  void ViewDblClick(int X, int Y);
  // Whether a view-client point belongs to the control now.
  bool OwnsPoint(int X, int Y);

  // M: the mouse in screen pixels.
  void DragTo(TPoint M);

 signals:
  void OnSelChange(TSelOption Option);
  void OnDblClick();
  // Control-client coordinates.
  void OnMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  void OnMouseMove(TShiftState Shift, int X, int Y);
  void OnMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);

 private:
  void SetClientBounds(const TRect& R);
  void BeginDrag();
  void EndDrag();
  bool HandlesShown() const;
  TPoint MouseScreenPos() const;
  // Draws with the view canvas clipped to Clip, restoring it afterwards.
  template <class F>
  void WithViewClip(const TRect& Clip, F&& Draw);
  void DrawParts(int Flags, bool InPaint);

  TRect selRect_{};
  TRect bounds_{};
  TMyShape shape_ = ssRect;
  bool inverted_ = false;
  bool showFrame_ = false;
  bool showOutline_ = true;
  bool passive_ = false;
  bool animate_ = true;
  bool visible_ = false;
  bool shiftDown_ = false;
  bool tickGuard_ = false;
  int dragState_ = 0;
  int animSuspendCount_ = 0;
  TPoint mouseDown_{};
  TCursor cursor_ = crDefault;
  TClockTimer timer_;
};
