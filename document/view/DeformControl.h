// Overlays lying on the picture of a document view, and the distortion
// frame.
//
// TOverlayControl is the common ground of the frames and paths the user
// drags on the view: an object of the view (not a widget) over the view's
// picture rectangle, fed with the view's mouse input by an event filter on
// its viewport, drawing itself by exclusive or into the view's surface (so
// drawing twice erases exactly) and again after every picture drawing
// (the view's OnPaint). Control pixels are client pixels of the view minus
// the control's top-left corner.
//
// TDeformControl is the frame with eight handles with which the main window
// resizes (rectangle mode) or distorts (free mode) the active layer: corners
// 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left, then the midpoints
// 4 top, 5 right, 6 bottom, 7 left, all in picture pixels.
#pragma once

#include <QObject>
#include <array>
#include <vector>

#include "document/view/MyGraphic.h"
#include "platform/core/Types.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/InputState.h"

class QEvent;

// The colour of the xor overlays.
constexpr TColor OverlayXorColor = TColor(0xFFD8CE);

// One xor drawing of an overlay, in control pixels.
struct TOverlayOp {
  enum TKind { okSquare, okLine, okDotLine, okCircle, okBezier };
  TKind Kind = okLine;
  // Squares and circles: the 7 x 7 box around P[0]; lines P[0] to P[1] (end
  // excluded); Bezier curves P[0] .. P[3].
  std::array<TPoint, 4> P{};
};
using TOverlayOps = std::vector<TOverlayOp>;
inline TOverlayOp MakeOverlayOp(TOverlayOp::TKind Kind, TPoint A, TPoint B = {}, TPoint C = {},
                                TPoint D = {}) {
  TOverlayOp op;
  op.Kind = Kind;
  op.P = {A, B, C, D};
  return op;
}

class TOverlayControl : public QObject {
  Q_OBJECT

 public:
  // Hidden, over the view's picture rectangle.
  explicit TOverlayControl(TMyCustomImage& AView);
  ~TOverlayControl() override;
  TOverlayControl(const TOverlayControl&) = delete;
  TOverlayControl& operator=(const TOverlayControl&) = delete;

  TMyCustomImage& BaseView;
  // A visibility change drops any grab (without notifications).
  bool ResetOnVisibility = true;

  bool Visible() const { return visible_; }
  void SetVisible(bool Value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // The control in view-client pixels.
  const TRect& BoundsRect() const { return bounds_; }
  TCursor Cursor() const { return cursor_; }
  // What is drawn on the view now (empty when nothing is).
  const TOverlayOps& DrawnOverlay() const { return drawn_; }

  // Picture point of a control point, and back.
  TPoint ControlToPicture(TPoint P);
  TPoint PictureToControl(TPoint P);

  // The mouse in control pixels (the event filter calls them; tests too).
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) = 0;
  virtual void MouseMove(TShiftState Shift, int X, int Y) = 0;
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) = 0;
  virtual void DblClick(int X, int Y) = 0;
  // Draws what is shown again (the view calls it after a picture drawing,
  // within its clip).
  void Paint();

 signals:
  void OnDblClick();

 protected:
  // The drawing of the current state.
  virtual void BuildOverlay(TOverlayOps& Ops) = 0;
  // False while drawing is suspended.
  virtual bool DrawingAllowed() const { return true; }
  // The grab is dropped, without notifications.
  virtual void DropGrab() {}
  // Takes off what is drawn and draws the current state (nothing while
  // hidden or suspended: what was drawn stays recorded and is taken off by
  // the next redraw).
  void Redraw();
  void EraseOverlay();
  // Re-places the control over the picture rectangle.
  void PlaceOverPicture();
  // Sets the cursor; shown at once while the mouse is over the control.
  void ApplyCursor(TCursor Value);
  // Notes the mouse position of a handler called directly.
  void NoteMouse(int X, int Y);
  bool MouseOver() const { return mouseOver_; }
  TPoint LastMouse() const { return lastMouse_; }
  // Whether moves and presses go on to the view after the control.
  virtual bool PassMoveToView() const { return false; }
  virtual bool PassPressToView() const { return false; }
  // While grabbed the control gets the mouse wherever it is.
  virtual bool Grabbing() const { return false; }
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void DrawOps(const TOverlayOps& Ops, bool InPaint);
  void PaintFromView();
  TRect bounds_{};
  bool visible_ = false;
  bool mouseOver_ = false;
  TPoint lastMouse_{};
  TCursor cursor_ = crDefault;
  TOverlayOps drawn_;
  bool shown_ = false;
  bool viewGone_ = false;
  TSize drawnSize_{};
};

class TDeformControl : public TOverlayControl {
  Q_OBJECT

 public:
  explicit TDeformControl(TMyCustomImage& AView);
  ~TDeformControl() override;

  TMyCustomImage& View;
  bool ShiftDown = false;
  std::array<TPoint, 8> Points{};
  std::array<TPoint, 8> SavedPoints{};
  // -1 nothing, -2 the whole frame, 0..7 a handle.
  int Grabbed = -1;
  TPoint PressPoint{};
  TCursor InsideCursor = crSizeAll;
  TCursor HandleCursor = crDrag;
  // Free distortion: every corner moves on its own.
  bool FreeMode = false;
  // Mouse moves go on to the view after the frame handled them.
  bool PassMouseToView = false;
  // Width / height, stored by SetRect.
  double Ratio = 1.0;
  // The ratio is kept unless Shift is held (with false: kept while held).
  bool KeepRatio = true;

  void UpdateBounds();
  void UpdateCursor();
  bool IsDragging() const { return Grabbed != -1; }
  void SetRect(const TRect& Rect, bool StoreRatio);
  // (min x, min y, max x, max y) of the corners.
  TRect GetBounds() const;
  void GetCorners(TPoint& TopLeft, TPoint& TopRight, TPoint& BottomRight, TPoint& BottomLeft) const;
  // Qt key codes.
  void KeyDown(int Key, TShiftState Shift);
  void KeyUp(int Key, TShiftState Shift);

  // The first handle within 7 control pixels on both axes, or -1.
  int HandleAt(int X, int Y);
  // Whether a picture point lies inside the frame.
  bool IsInside(TPoint P) const;

  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void DblClick(int X, int Y) override;

 signals:
  // 0 a drag started, 1 dragged, 2 the drag ended, 3 the frame changed.
  void OnChange(int Stage);

 protected:
  void BuildOverlay(TOverlayOps& Ops) override;
  void DropGrab() override { Grabbed = -1; }
  bool PassMoveToView() const override { return PassMouseToView; }
  bool Grabbing() const override { return Grabbed != -1; }

 private:
  void DeriveMidpoints();
  void EndDrag();
  void DragTo(int X, int Y, bool CheckNoChange);
  int GrabbedPoint() const { return Grabbed == -2 ? 0 : Grabbed; }
};
