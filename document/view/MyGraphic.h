// The document view: one class chain of Qt widgets.
//  - TMyCustomImage: the picture zoomed and scrolled in a QAbstractScrollArea
//    at a margin from the scrolled origin, with the background, border, soft
//    shadow, checkerboard and grid round it; client <-> picture conversions;
//    cursors; drawing, painting and scrolling events.
//  - TMyImage: the rubber-band selection and line drawing with the mouse:
//    rectangles and the other predefined shapes dragged corner to corner,
//    lines, free-hand lassos and polygons placed click by click, shown by
//    exclusive or while dragged; arrow-key scrolling. It hands input over the
//    live selection (TSelectionControl, an overlay it does not own as a
//    widget) to that control.
//  - TMyImageLayered: the view of a layered document. It holds the document
//    model (TLayeredDocument, reached through Document()) and composes the
//    layers at screen scale into its back buffer; it moves the current layer
//    with the mouse and the arrow keys.
//
// Drawing. The view keeps a surface: our own 24-bit bitmap the size of the
// client area, the "view canvas" on which everything is drawn with our
// canvas (ViewCanvas()). paintEvent first paints what was invalidated into
// the surface (PaintAll, with the canvas clipped to that rectangle), then
// blits the damaged part through a QImage that shares the surface's memory.
// Drawings "on the view at once" (RepaintRect, exclusive-or overlays) go into
// the surface straight away and schedule the blit of their rectangle; no
// widget painting happens outside paintEvent. Scrolling shifts the surface
// and paints only the band that comes into view.
//
// Coordinates: "client" pixels are the viewport's; "picture" pixels are the
// document picture's. GetImageRect is the zoomed picture in client pixels.
#pragma once

#include <QAbstractScrollArea>
#include <memory>

#include "document/model/LayeredDocument.h"
#include "document/model/PictureDocument.h"
#include "document/selection/selection.h"
#include "document/view/ImgZoom.h"
#include "platform/core/Types.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/InputState.h"

enum TOptimizeMode { omNone, omReduction, omAllways };
enum TDrawStage { dsStart, dsEnd };
enum TImageScrollStage { isStart, isEnd };
enum TSelMode { smNone, smShape, smLine, smMoveLayer };
enum TSelOption { soStart, soChanging, soEnd, soChanged, soNoValid };

struct TShadowDrawing;
class TSelectionControl;

// The line width of the line tool in picture pixels (set by the tool
// palette, read by the line band).
extern int LineWidth;

// A new 2N x 2N white bitmap with its top-left and bottom-right N x N cells
// in $C3C3C3: the tile shown under transparency.
TBitmap CreateCheckerBitmap(int N);
// The clip of a canvas narrowed to Rect, or replaced by it.
void ClipCanvasToRect(TCanvas& Canvas, const TRect& Rect);
void SetCanvasClipRect(TCanvas& Canvas, const TRect& Rect);

class TMyCustomImage : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit TMyCustomImage(QWidget* parent = nullptr);
  ~TMyCustomImage() override;

  // ---- Properties ----
  // The background of the margins and the shadow.
  TColor Color() const { return color_; }
  void SetColor(TColor Value);
  double Zoom() const { return zoom_.Zoom(); }
  // Custom zoom (a factor not above 0 is 1.0).
  void SetZoom(double Factor);
  int Marge() const { return marge_; }
  void SetMarge(int Value);
  TCursor DefaultCursor() const { return defaultCursor_; }
  void SetDefaultCursor(TCursor Value);
  TCursor ImgCursor() const { return imgCursor_; }
  void SetImgCursor(TCursor Value);
  // Kept for callers; the surface already is a back buffer.
  bool DoubleBuffer = false;
  TOptimizeMode OptimizeMode() const { return optimizeMode_; }
  void SetOptimizeMode(TOptimizeMode Value);
  TColor BorderColor() const { return borderColor_; }
  void SetBorderColor(TColor Value);
  int ShadowSize() const { return shadowSize_; }
  // A value outside 0..7 becomes 0.
  void SetShadowSize(int Value);
  int GridWidth = 16;   // grid spacing in pixels when GridUnit is 0
  bool GridAlign = false;  // snap bands and drags to the grid
  TColor GridColor = clSilver;
  int GridUnit = 0;  // 0 pixels, 1 centimetres, other values inches
  bool ShowGrid = false;
  bool KeyScroll = true;  // arrow keys scroll the view
  // Cell size of the checkerboard tile (4 here; the layered view uses 8).
  int CheckerCellSize = 4;
  // The canvas clip of the last picture drawing.
  TRect LastPaintRect{};

  // The picture, its resolution, comment and colour count: the view's own,
  // or the layered document's.
  TPictureDocument& PictureDocument() { return *doc_; }
  TBitmap& Picture() { return doc_->Picture; }
  TImageZoom& ImageZoom() { return zoom_; }
  // The cursor the view shows now.
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor Value);

  // ---- Geometry and conversions ----
  TRect ClientRect() const;
  // The scrollable content: the zoomed picture and one margin on each side.
  TSize ScrollExtent() const { return extent_; }
  int ScrollX() const;
  int ScrollY() const;
  TRect GetImageRect();
  TRect GetVisibleImageRect();
  bool PointOnVisibleImage(TPoint P);
  TRect ScreenToImageRect(const TRect& R);
  TRect ImageToScreenRect(const TRect& R);
  TPoint ScreenToImagePoint(TPoint P);
  TPoint ImageToScreenPoint(TPoint P);
  // Grows a picture rectangle so a repaint covers one whole client pixel
  // beyond it.
  void InflateForZoom(TRect& R) const;
  void RepaintImageRect(TRect R);
  void SnapRectToGrid(TRect& R);
  // The grid spacing in picture pixels.
  double GridStep() const;
  TPoint GridPointToScreen(double X, double Y);

  // ---- Zoom, scrolling, painting ----
  void FitToSize(int W, int H);
  void ZoomToFit();
  void ScrollBy(int DX, int DY);
  void CenterOnRect(const TRect& R);
  // Calls must be paired; while suspended nothing is painted.
  void SuspendPaint(bool Suspend);
  int PaintSuspendCount() const { return paintSuspendCount_; }
  void RefreshCursor();
  void UpdateScrollExtent();
  void UpdateScrollPos(bool Notify);

  // The surface and its canvas (the view canvas).
  TCanvas& ViewCanvas() { return surface_.Canvas(); }
  const TBitmap& Surface() const { return surface_; }
  // Marks the whole client (or R) for painting at the next paint, the
  // picture's content having changed there.
  void Invalidate();
  void InvalidateRect(const TRect& R);
  // The same when only the view changed (zoom, margin, colours, size,
  // scrolling): what the view keeps of the picture stays valid.
  void InvalidateView();
  void InvalidateViewRect(const TRect& R);
  // Paints what is invalid into the surface now (paintEvent does it first).
  void PaintPending();
  // PaintPending, then the blit of what changed, at once.
  void UpdateNow();
  // Schedules the blit of a client rectangle drawn into the surface.
  void FlushRect(const TRect& R);

  void DrawBackground(TCanvas& Canvas);
  void DrawChecker(TCanvas& Canvas);
  void DrawGrid(TCanvas& Canvas, int DX, int DY);

  // ---- The seven virtual operations ----
  virtual void PrepareBackBuffer() {}
  virtual void PaintAll();
  virtual void DrawPicture(bool DrawBackground);
  virtual void DrawWithEvents(bool DrawBackground);
  // Repaints the client rectangle R of the picture at once.
  virtual void RepaintRect(TRect R);
  // The content scrolled by DX, DY (positive: the scroll position grew).
  virtual void Scrolled(int DX, int DY) { (void)DX; (void)DY; }
  virtual void UpdateCursorAt(int X, int Y);

  // Where the Qt mouse events go first; the view with a selection control
  // hands input over the selection to it (TMyImage).
  virtual void DispatchMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    MouseDown(Button, Shift, X, Y);
  }
  virtual void DispatchMouseMove(TShiftState Shift, int X, int Y) { MouseMove(Shift, X, Y); }
  virtual void DispatchMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    MouseUp(Button, Shift, X, Y);
  }
  virtual void DispatchDblClick(int X, int Y) { (void)X, (void)Y; emit OnDblClick(); }

  // The mouse and key handlers; overlay controls call them to hand input
  // through (CallMouseMove, CallMouseDown).
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseMove(TShiftState Shift, int X, int Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void KeyDown(int& Key, TShiftState Shift);
  virtual void KeyUp(int& Key, TShiftState Shift);

 signals:
  void OnDraw(TDrawStage Stage);
  void OnPaint(TCanvas& Canvas);
  void OnScroll(TImageScrollStage Stage);
  void OnMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  void OnMouseMove(TShiftState Shift, int X, int Y);
  void OnMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  void OnDblClick();
  // A context menu is wanted at a client point (the owner shows its menu).
  void OnContextPopup(int X, int Y);
  void OnKeyDown(int& Key, TShiftState Shift);
  void OnKeyUp(int& Key, TShiftState Shift);

 protected:
  // The content under a client rectangle changed (Invalidate, RepaintRect);
  // the layered view drops its full-size composition there.
  virtual void ContentChanged(const TRect& ClientRect) { (void)ClientRect; }
  // The layered view shows its document's picture.
  void SetPictureDocument(TPictureDocument& Doc);
  void UseOwnPictureDocument() { SetPictureDocument(ownDoc_); }
  void PictureChanged();
  void UpdateImageOrigin();
  void DoPaint();

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  // Whether a context-menu request is to be honoured (TMyImage swallows the
  // one of the right click that finished a polygon).
  virtual bool AcceptContextMenu() { return true; }
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void EnsureSurfaceSize();
  void ApplyScrollRanges();
  // Runs an input handler; an error is shown, never passed to Qt.
  template <class F>
  void Guarded(F&& f);

  TPictureDocument ownDoc_;
  TPictureDocument* doc_ = &ownDoc_;
  TImageZoom zoom_;
  TBitmap surface_;
  TRect pending_{};
  TBitmap checker_;
  int checkerCell_ = 0;
  TColor color_ = clBtnFace;
  int marge_ = 8;
  TCursor defaultCursor_ = crDefault;
  TCursor imgCursor_ = crDefault;
  TCursor cursor_ = crDefault;
  TOptimizeMode optimizeMode_ = omNone;
  TColor borderColor_ = clNone;
  int shadowSize_ = 0;
  TSize extent_{};
  int pictureWidth_ = 0, pictureHeight_ = 0;
  bool sizeChanged_ = false;
  int paintSuspendCount_ = 0;
  int scrollPosX_ = 0, scrollPosY_ = 0;
  int programmaticScroll_ = 0;

  friend void CallMouseMove(TMyCustomImage* Control, TShiftState Shift, int X, int Y);
  friend void CallMouseDown(TMyCustomImage* Control, TMouseButton Button, TShiftState Shift, int X, int Y);
  friend void CallMouseUp(TMyCustomImage* Control, TMouseButton Button, TShiftState Shift, int X, int Y);
};

// Hand mouse input to a view as if it had arrived there.
void CallMouseMove(TMyCustomImage* Control, TShiftState Shift, int X, int Y);
void CallMouseDown(TMyCustomImage* Control, TMouseButton Button, TShiftState Shift, int X, int Y);
void CallMouseUp(TMyCustomImage* Control, TMouseButton Button, TShiftState Shift, int X, int Y);

class TMyImage : public TMyCustomImage {
  Q_OBJECT

 public:
  explicit TMyImage(QWidget* parent = nullptr);
  ~TMyImage() override;

  // What a drag on the view does; smMoveLayer moves the current layer.
  TSelMode SelectionMode = smNone;
  TMyShape SelShape() const { return selShape_; }
  // Ignored during a drag, for lines and when unchanged.
  void SetSelShape(TMyShape Value);
  TMyShape LineShape() const { return lineShape_; }
  // Only ssLine and ssLineWidth, never during a drag.
  void SetLineShape(TMyShape Value);
  // ssPolygon is placed click by click instead of drawn free-hand.
  bool MultiLine = false;
  // The smallest accepted band, in client pixels.
  int MinSelectSize = 8;

  // The band's rectangle in client pixels (for lines: start to end point,
  // not normalised).
  const TRect& BandRect() const { return bandRect_; }
  // The points of the band being drawn (client pixels while collecting).
  TShapeManager& BandManager() { return band_; }
  // The document's selection control, set by the control itself.
  TSelectionControl* SelectionControl = nullptr;

  TMyShape CurrentShape() const { return SelectionMode == smShape ? selShape_ : lineShape_; }
  bool IsPolygonClicks() const { return MultiLine && CurrentShape() == ssPolygon; }
  // A band is being drawn (mouse state 2).
  bool IsDragging() const { return mouseState_ == 2; }
  // P onto the client position of the nearest picture pixel.
  void ClampPointToImage(TPoint& P);
  // R grows to contain the pixel at P.
  static void ExtendRectByPoint(TRect& R, TPoint P);
  // Narrows the view canvas's clip to the picture (less its border pixels
  // while an inverted selection's ants run round it).
  void ClipViewCanvasToImage();

  void DrawWithEvents(bool DrawBackground) override;
  void PaintAll() override;
  void Scrolled(int DX, int DY) override;
  void UpdateCursorAt(int X, int Y) override;
  // The selection control's cursor where it owns (X, Y); false elsewhere.
  bool SelectionCursorAt(int X, int Y);
  void DispatchMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void DispatchMouseMove(TShiftState Shift, int X, int Y) override;
  void DispatchMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void DispatchDblClick(int X, int Y) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void KeyDown(int& Key, TShiftState Shift) override;
  void KeyUp(int& Key, TShiftState Shift) override;

 signals:
  void OnSelection(const TRect& R, TSelOption Option);

 protected:
  bool AcceptContextMenu() override;

 private:
  void BeginBand(int X, int Y);
  void DragBand(int X, int Y);
  void AddPolygonPoint(int X, int Y, bool Draw);
  void MoveSegmentEnd(int X, int Y);
  void EraseSegment();
  void RedrawBand();
  void DrawBand();
  void DrawSegment();
  // The moving segment is long enough to be drawn.
  bool SegmentShown() const;
  bool IsValidBand() const;
  void EndBand(bool AddEndPoint);
  void CancelBand();
  void RemoveLastPoint();
  bool IsNearFirstPoint(int X, int Y) const;
  void RestartBandAtMouse();
  void ResumeSelectionAnimation();
  // The normalised band grown by the outline's width, repainted.
  void RepaintBandArea(TRect R);
  // Draws by exclusive or with the canvas clip narrowed to the picture, and
  // shows what changed in Area.
  template <class F>
  void XorOnView(const TRect& Area, F&& Draw);
  bool SelectionShown() const;

  TMyShape selShape_ = ssRect;
  TMyShape lineShape_ = ssLineWidth;
  int x0_ = 0, y0_ = 0;
  int mouseState_ = 0;
  bool shiftDown_ = false;
  TRect bandRect_{};
  TPoint endPoint_{};
  TShapeManager band_;
  bool cancelContextMenu_ = false;
  bool antsSuspended_ = false;
};

// The whole of Image stretched onto DstRect of Dst, within ClipRect, by its
// blend mode, mask, key colour and opacity (nearest pixels).
void PaintLayerScaled(const TBitmap& Image, TBitmap& Dst, const TRect& DstRect, int BlendMode,
                      const TBitmap& Mask, int Opacity, const TRect& ClipRect);

class TMyImageLayered : public TMyImage {
  Q_OBJECT

 public:
  explicit TMyImageLayered(QWidget* parent = nullptr);
  ~TMyImageLayered() override;

  // The document model; everything that works in picture pixels lives there.
  TLayeredDocument& Document() { return *document_; }
  const TLayeredDocument& Document() const { return *document_; }

  bool ShowPictureOnly = false;  // show the picture instead of the layers
  TPoint DragStart{};            // picture position of the press
  TPoint DragStartOffset{};      // the current layer's offset at the press
  TCursor LayerMoveCursor = crMoveAll;
  bool ShiftDown = false;
  bool AutoSelectLayer = false;
  bool HitTestAlpha = false;
  TBitmap BackBuffer;

  // ---- Current layer and client coordinates ----
  bool ShowLayerOutline() const { return document_->ShowLayerOutline; }
  void SetShowLayerOutline(bool Value) { document_->SetShowLayerOutline(Value); }
  TRect ClientToLayerRect(const TRect& R);
  TPoint ClientToLayerPoint(TPoint P);
  bool IsPointOnCurrentLayer(TPoint P);
  // R in current-layer coordinates (its drop shadow included).
  void RepaintLayerRect(TRect R);
  void AssignLayered(const TMyImageLayered* Source);
  // The same, the document of Source moving here (Source is left empty).
  void TakeLayered(TMyImageLayered& Source);

  // ---- Hit tests (client points) ----
  TLayerItem* LayerAtPoint(int X, int Y);
  void PickLayerAt(int X, int Y);
  bool CanMoveLayer(int X, int Y, bool TestPoint);

  // ---- Moving the current layer ----
  // Stage 0 a drag starts, 1 moved during a drag, 2 the drag or move ends,
  // 3 the layer was moved.
  void NotifyLayerMove(int Stage);
  void MoveCurrentLayerTo(int X, int Y, bool Notify);
  void DragLayerToCursor();

  // ---- Drawing ----
  TPoint GetBackBufferOrigin();
  TRect PictureToBufferRect(const TRect& R);
  TRect BufferToPictureRect(const TRect& R);
  TRect ClientToBufferRect(const TRect& R);
  TRect BufferToClientRect(const TRect& R);
  void RenderBackBuffer(const TRect& ClientRect);
  void BlitBackBuffer(const TRect& ClientRect);
  void DrawPictureOnly(const TRect& A);
  void ComposeFullThenStretch(const TRect& A);
  void ComposeLayersToBuffer(TRect A);
  // One layer within A, its text rendered and its shadow prepared (null:
  // none) beforehand.
  void ComposeLayerToBuffer(int Index, const TRect& A, const TShadowDrawing* Shadow);
  void DrawCheckerboard(const TRect& A);
  void DrawLayerOutline();

  // The part of the picture composed at full size and unchanged since
  // (the smooth display's cache); empty when none is.
  const TRect& ComposedPictureRect() const { return composed_; }

  void PrepareBackBuffer() override;
  void DrawPicture(bool DrawBackground) override;
  void Scrolled(int DX, int DY) override;
  void UpdateCursorAt(int X, int Y) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void KeyDown(int& Key, TShiftState Shift) override;
  void KeyUp(int& Key, TShiftState Shift) override;

 signals:
  void OnLayerMove(int Stage);
  void OnLayerPicked(TLayerItem* Layer);

 private:
  // The model, telling this view to repaint and to refresh its cursor.
  class TViewDocument : public TLayeredDocument {
   public:
    explicit TViewDocument(TMyImageLayered& View) : view_(View) {}
    void Invalidate() override { view_.Invalidate(); }
    void RefreshCursor() override { view_.RefreshCursor(); }

   private:
    TMyImageLayered& view_;
  };
  std::unique_ptr<TViewDocument> document_;
  TBitmap checkerTile_;
  TRect composed_{};

 protected:
  void ContentChanged(const TRect& ClientRect) override;
};
