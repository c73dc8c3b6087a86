// TMyCustomImage: the zoomed and scrolled picture view, and the unit's
// shared routines.
#include "document/view/MyGraphic.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "controls/FoncUtils.h"
#include "controls/MyMsgDlg.h"
#include "pixel/Pixel24.h"
#include "pixel/RectUtils.h"
#include "pixel/Shadows.h"
#include "pixel/ThreadPool.h"
#include "platform/core/Numbers.h"
#include "platform/ui/BitmapImage.h"

// Builds a square tile of 2N by 2N pixels: white, with grey in the top left and bottom right
// cells, so that copies laid side by side continue the pattern. N below 1 counts as 1, which keeps
// the tile from being empty.
TBitmap CreateCheckerBitmap(int N) {
  N = std::max(N, 1);
  TBitmap tile;
  NewBitmap24(tile, 2 * N, 2 * N, clWhite);
  TCanvas& c = tile.Canvas();
  c.Brush.Color = TColor(0xC3C3C3);
  c.Brush.Style = TBrushStyle::bsSolid;
  c.FillRect(TRect{0, 0, N, N});
  c.FillRect(TRect{N, N, 2 * N, 2 * N});
  return tile;
}

// Narrows whatever clip the canvas already has, while SetCanvasClipRect below replaces it. A
// caller that must stay inside an outer clip needs this one.
void ClipCanvasToRect(TCanvas& Canvas, const TRect& Rect) { Canvas.IntersectClipRect(Rect); }

void SetCanvasClipRect(TCanvas& Canvas, const TRect& Rect) { Canvas.SetClipRect(Rect); }

// Calls the handler directly, without DispatchMouseMove or Guarded, so an exception from a
// receiver reaches the caller. A null control is ignored, here and in the two routines below.
void CallMouseMove(TMyCustomImage* Control, TShiftState Shift, int X, int Y) {
  if (Control) Control->MouseMove(Shift, X, Y);
}

void CallMouseDown(TMyCustomImage* Control, TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Control) Control->MouseDown(Button, Shift, X, Y);
}

void CallMouseUp(TMyCustomImage* Control, TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Control) Control->MouseUp(Button, Shift, X, Y);
}

namespace {

// Moves the pixels of a 24-bit bitmap by (DX, DY); what comes into view
// keeps stale pixels, which the caller repaints.
void ShiftBitmap(TBitmap& B, int DX, int DY) {
  const int w = B.Width(), h = B.Height();
  // A shift as large as the bitmap leaves no pixel to keep. Nothing moves then, and the caller's
  // repaint has to cover the whole area.
  if (std::abs(DX) >= w || std::abs(DY) >= h || (DX == 0 && DY == 0)) return;
  const size_t bytes = size_t(w - std::abs(DX)) * 3;
  const int srcX = DX < 0 ? -DX : 0, dstX = DX > 0 ? DX : 0;
  const auto moveRow = [&](int y) {
    std::memmove(B.ScanLine(y + DY) + 3 * size_t(dstX), B.ScanLine(y) + 3 * size_t(srcX), bytes);
  };
  if (DY == 0) {
    // Each row moves within itself: the rows in bands on the pool.
    ParallelRows(0, h, std::max(1, (1 << 16) / std::max(w, 1)), [&](int y0, int y1) {
      for (int y = y0; y < y1; ++y) moveRow(y);
    });
  } else if (DY > 0) {
    // Source and target rows share one buffer, so the order matters. Moving down starts at the
    // bottom: with h = 100 and DY = 10, row 89 goes to 99 first, and each row is read before it is
    // overwritten. Moving up starts at the top for the same reason. This dependence between rows
    // is also why only the DY == 0 case runs in parallel.
    for (int y = h - 1 - DY; y >= 0; --y) moveRow(y);
  } else {
    for (int y = -DY; y < h; ++y) moveRow(y);
  }
}

TMouseButton ButtonOf(Qt::MouseButton b) {
  switch (b) {
    case Qt::RightButton: return mbRight;
    case Qt::MiddleButton: return mbMiddle;
    // Any other button, such as a side button, counts as the left one.
    default: return mbLeft;
  }
}

}  // namespace

template <class F>
void TMyCustomImage::Guarded(F&& f) {
  // Qt does not support exceptions that leave an event handler, so the handlers below run their
  // work through here and a failure ends in a message box. State changed before the throw is not
  // rolled back.
  try {
    f();
  } catch (const std::exception& e) {
    ShowMessageBox(e.what(), MsgError, MsgBtnOk);
  } catch (...) {
    ShowMessageBox("Unexpected error", MsgError, MsgBtnOk);
  }
}

TMyCustomImage::TMyCustomImage(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setMouseTracking(true);
  // Every client pixel is painted from the surface: Qt need not erase.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAutoFillBackground(false);
  zoom_.SetAlignment(zaManual);
  zoom_.PixelExact = true;
  // This call dereferences doc_ before assigning it, so doc_ must already point to a document when
  // the constructor body runs.
  SetPictureDocument(ownDoc_);
}

// The callback captures this, and the document may outlive the view, so it is taken off here. In
// turn, a document handed to SetPictureDocument must stay alive until it is replaced or the view
// is gone.
TMyCustomImage::~TMyCustomImage() { doc_->Picture.OnChange = nullptr; }

void TMyCustomImage::SetPictureDocument(TPictureDocument& Doc) {
  // The old document is released before doc_ moves on. Otherwise its later changes would still
  // call into this view and be judged against the new picture.
  doc_->Picture.OnChange = nullptr;
  doc_ = &Doc;
  doc_->Picture.OnChange = [this](TBitmap&) { PictureChanged(); };
  pictureWidth_ = doc_->Picture.Width();
  pictureHeight_ = doc_->Picture.Height();
  zoom_.SetBitmap(nullptr);
  zoom_.SetBitmap(&doc_->Picture);
  // The scroll extent is not computed here: the flag leaves it to the next PaintAll, so several
  // changes in a row cost one update.
  sizeChanged_ = true;
  Invalidate();
}

void TMyCustomImage::PictureChanged() {
  const TBitmap& p = doc_->Picture;
  // A change that keeps the size returns here without repainting. Whoever edits pixels has to ask
  // for the repaint, for instance with RepaintImageRect.
  if (p.Width() == pictureWidth_ && p.Height() == pictureHeight_) return;
  pictureWidth_ = p.Width();
  pictureHeight_ = p.Height();
  zoom_.Recalculate();
  sizeChanged_ = true;
  // A picture of another size leaves nothing of the old view in place.
  Invalidate();
}

// ---- Properties ------------------------------------------------------------

void TMyCustomImage::SetColor(TColor Value) {
  if (Value == color_) return;
  color_ = Value;
  InvalidateView();
}

void TMyCustomImage::SetZoom(double Factor) {
  // There is no test for an equal factor, unlike in the other setters. The extent comes before the
  // cursor because new scroll ranges can move the picture under the mouse.
  zoom_.SetZoom(Factor);
  UpdateScrollExtent();
  RefreshCursor();
  InvalidateView();
}

void TMyCustomImage::SetMarge(int Value) {
  if (Value == marge_) return;
  marge_ = Value;
  UpdateScrollExtent();
  RefreshCursor();
  InvalidateView();
}

void TMyCustomImage::SetDefaultCursor(TCursor Value) {
  if (Value == defaultCursor_) return;
  defaultCursor_ = Value;
  RefreshCursor();
}

void TMyCustomImage::SetImgCursor(TCursor Value) {
  if (Value == imgCursor_) return;
  imgCursor_ = Value;
  RefreshCursor();
}

void TMyCustomImage::SetOptimizeMode(TOptimizeMode Value) {
  if (Value == optimizeMode_) return;
  optimizeMode_ = Value;
  InvalidateView();
}

void TMyCustomImage::SetBorderColor(TColor Value) {
  if (Value == borderColor_) return;
  borderColor_ = Value;
  InvalidateView();
}

void TMyCustomImage::SetShadowSize(int Value) {
  // Values outside 0 to 7 are not clamped but switch the shadow off: 9 becomes 0, not 7.
  if (Value < 0 || Value > 7) Value = 0;
  if (Value == shadowSize_) return;
  shadowSize_ = Value;
  InvalidateView();
}

void TMyCustomImage::SetCursor(TCursor Value) {
  if (Value == cursor_) return;
  cursor_ = Value;
  viewport()->setCursor(CursorFor(Value));
}

// ---- Geometry and conversions ----------------------------------------------

TRect TMyCustomImage::ClientRect() const {
  const QSize s = viewport()->size();
  return TRect{0, 0, s.width(), s.height()};
}

int TMyCustomImage::ScrollX() const { return horizontalScrollBar()->value(); }
int TMyCustomImage::ScrollY() const { return verticalScrollBar()->value(); }

// The near marker sits at minus the scroll position the view last took
// note of (UpdateScrollPos), so handlers told that a scroll starts still see
// the picture where it was.
void TMyCustomImage::UpdateImageOrigin() {
  // With a scroll position of 120 and a margin of 10 the picture starts at -110 in client
  // coordinates. Code that moves the scroll bars must call UpdateScrollPos before it relies on
  // this origin.
  zoom_.SetX(-scrollPosX_ + marge_);
  zoom_.SetY(-scrollPosY_ + marge_);
}

TRect TMyCustomImage::GetImageRect() {
  UpdateImageOrigin();
  return zoom_.GetImageRect();
}

TRect TMyCustomImage::GetVisibleImageRect() {
  TRect r;
  IntersectRect(r, ClientRect(), GetImageRect());
  return r;
}

bool TMyCustomImage::PointOnVisibleImage(TPoint P) { return GetVisibleImageRect().Contains(P); }

TRect TMyCustomImage::ScreenToImageRect(const TRect& R) {
  const TRect i = GetImageRect();
  const double z = Zoom();
  const int w = Picture().Width(), h = Picture().Height();
  // The division drops the fraction toward zero, so a point slightly left of or above the picture
  // also gives 0. The result is not limited to the picture: a rectangle reaching outside it gives
  // coordinates outside it.
  TRect r{TruncToInt((R.Left - i.Left) / z), TruncToInt((R.Top - i.Top) / z), TruncToInt((R.Right - i.Left) / z),
          TruncToInt((R.Bottom - i.Top) / z)};
  // Edges that coincide with the picture's edges are set exactly, as the shown size is a whole
  // number of pixels and the division can miss. If a picture 10 wide is shown 2 pixels wide at
  // zoom 0.25, the right edge would give 2 / 0.25 = 8, and this makes it 10. ImageToScreenRect
  // does the same in the other direction.
  if (R.Left == i.Left) r.Left = 0;
  if (R.Top == i.Top) r.Top = 0;
  if (R.Right == i.Right) r.Right = w;
  if (R.Bottom == i.Bottom) r.Bottom = h;
  return r;
}

TRect TMyCustomImage::ImageToScreenRect(const TRect& R) {
  const TRect i = GetImageRect();
  const double z = Zoom();
  const int w = Picture().Width(), h = Picture().Height();
  TRect r{ClampToInt32(Round(z * R.Left) + i.Left), ClampToInt32(Round(z * R.Top) + i.Top),
          ClampToInt32(Round(z * R.Right) + i.Left), ClampToInt32(Round(z * R.Bottom) + i.Top)};
  if (R.Left == 0) r.Left = i.Left;
  if (R.Top == 0) r.Top = i.Top;
  if (R.Right == w) r.Right = i.Right;
  if (R.Bottom == h) r.Bottom = i.Bottom;
  return r;
}

TPoint TMyCustomImage::ScreenToImagePoint(TPoint P) {
  const TRect i = GetImageRect();
  const double z = Zoom();
  const int w = Picture().Width(), h = Picture().Height();
  // Here the far edge means the last pixel, i.Right - 1, as a point names a pixel while a
  // rectangle's right side lies one past it. The far edge is tested first, so a picture shown one
  // pixel wide maps to its last column.
  const int x = P.X == i.Right - 1 ? w - 1 : P.X == i.Left ? 0 : TruncToInt((P.X - i.Left) / z);
  const int y = P.Y == i.Bottom - 1 ? h - 1 : P.Y == i.Top ? 0 : TruncToInt((P.Y - i.Top) / z);
  return TPoint{x, y};
}

TPoint TMyCustomImage::ImageToScreenPoint(TPoint P) {
  const TRect i = GetImageRect();
  const double z = Zoom();
  const int w = Picture().Width(), h = Picture().Height();
  // The last image pixel maps to the last screen pixel of the picture, not to the start of its
  // enlarged block: at zoom 4 with a width of 100, column 99 gives offset 399 instead of 396.
  // Other columns map to the start of their block.
  const int x = P.X == w - 1 ? i.Right - 1 : P.X == 0 ? i.Left : ClampToInt32(i.Left + Round(z * P.X));
  const int y = P.Y == h - 1 ? i.Bottom - 1 : P.Y == 0 ? i.Top : ClampToInt32(i.Top + Round(z * P.Y));
  return TPoint{x, y};
}

void TMyCustomImage::InflateForZoom(TRect& R) const {
  const double z = zoom_.Zoom();
  // A zoom of 0 (a fit mode on an empty picture) must not overflow.
  const int d = z >= 1 ? 2 : z > 1e-6 ? TruncToInt(std::ceil(1 / z)) + 1 : 1000001;
  InflateRect(R, d, d);
}

void TMyCustomImage::RepaintImageRect(TRect R) {
  // The rectangle grows while still in image coordinates, so screen pixels that only partly depend
  // on the changed area are redrawn too.
  InflateForZoom(R);
  RepaintRect(ImageToScreenRect(R));
}

void TMyCustomImage::SnapRectToGrid(TRect& R) {
  TRect r = ScreenToImageRect(R);
  const double s = GridStep();
  if (GridAlign && s > 0) {  // a step of 0 (no resolution) cannot snap
    // Snaps toward zero to a multiple of the step, then drops the fraction: with a step of 2.5, 27
    // gives 10 * 2.5 = 25. The work is done in image pixels, so the grid stays tied to the picture
    // at every zoom and scroll position.
    const auto snap = [s](int32_t& v) { v = TruncToInt(s * double(Trunc(v / s))); };
    snap(r.Left);
    snap(r.Top);
    snap(r.Right);
    snap(r.Bottom);
  }
  R = ImageToScreenRect(r);
}

double TMyCustomImage::GridStep() const {
  // The step is in image pixels. Unit 0 takes GridWidth as it is; the other units derive it from
  // the horizontal resolution, for both axes: at 300, unit 1 gives about 118.11 and the remaining
  // case 300.
  if (GridUnit == 0) return GridWidth;
  if (GridUnit == 1) return doc_->ResolutionX / 2.54;
  return doc_->ResolutionX;
}

TPoint TMyCustomImage::GridPointToScreen(double X, double Y) {
  const double s = GridStep();
  const TRect i = GetImageRect();
  const double z = Zoom();
  // DrawGrid reaches its lines by adding the step repeatedly, so a sum can end just below a
  // multiple. Adding 0.33 before the division keeps such a value on its own line instead of
  // dropping it to the previous one. The outer truncation then puts the line on a whole image
  // pixel.
  const double gx = double(Trunc(double(Trunc((X + 0.33) / s)) * s));
  const double gy = double(Trunc(double(Trunc((Y + 0.33) / s)) * s));
  return TPoint{ClampToInt32(Round(gx * z + i.Left)), ClampToInt32(Round(gy * z + i.Top))};
}

// ---- Zoom and scrolling ----------------------------------------------------

void TMyCustomImage::FitToSize(int W, int H) {
  // Fits the width first and goes by the height only if the result is too tall. A 400 by 300
  // picture in 220 by 120 with a margin of 10 first becomes 200 by 150; as 150 exceeds 100, the
  // height is then set to 100.
  zoom_.SetZoomedWidth(W - 2 * marge_);
  if (zoom_.ZoomedHeight() > H - 2 * marge_) zoom_.SetZoomedHeight(H - 2 * marge_);
  UpdateScrollExtent();
  RefreshCursor();
  InvalidateView();
}

void TMyCustomImage::ZoomToFit() {
  // Emptying both ranges brings the scroll position to 0 before the size is measured. The raised
  // counter marks the move as the program's own, so scrollContentsBy emits no OnScroll.
  ++programmaticScroll_;
  horizontalScrollBar()->setRange(0, 0);
  verticalScrollBar()->setRange(0, 0);
  --programmaticScroll_;
  UpdateScrollPos(false);
  // The client without scroll bars.
  const QSize s = maximumViewportSize();
  FitToSize(s.width(), s.height());
}

void TMyCustomImage::ApplyScrollRanges() {
  const QSize client = viewport()->size();
  // Setting a range can clamp the current value and so scroll the view, hence the counter. The
  // caller must follow with UpdateScrollPos, since scrollContentsBy does not take note of the
  // position for programmatic moves. An extent of 420 in a client of 300 gives the range 0 to 120.
  ++programmaticScroll_;
  horizontalScrollBar()->setRange(0, std::max(0, extent_.cx - client.width()));
  horizontalScrollBar()->setPageStep(std::max(1, client.width()));
  horizontalScrollBar()->setSingleStep(16);
  verticalScrollBar()->setRange(0, std::max(0, extent_.cy - client.height()));
  verticalScrollBar()->setPageStep(std::max(1, client.height()));
  verticalScrollBar()->setSingleStep(16);
  --programmaticScroll_;
}

void TMyCustomImage::UpdateScrollExtent() {
  const TSize target{ClampToInt32(int64_t(zoom_.ZoomedWidth()) + 2 * marge_),
                     ClampToInt32(int64_t(zoom_.ZoomedHeight()) + 2 * marge_)};
  if (target == extent_) return;
  extent_ = target;
  ApplyScrollRanges();
  UpdateScrollPos(false);
}

void TMyCustomImage::UpdateScrollPos(bool Notify) {
  const int x = ScrollX(), y = ScrollY();
  const int dx = x - scrollPosX_, dy = y - scrollPosY_;
  // The new position is stored before Scrolled is called, so code run from there already sees the
  // new picture origin. With Notify false the difference is absorbed silently.
  scrollPosX_ = x;
  scrollPosY_ = y;
  if (Notify && (dx != 0 || dy != 0)) Scrolled(dx, dy);
}

void TMyCustomImage::ScrollBy(int DX, int DY) {
  if (DX == 0 && DY == 0) return;
  emit OnScroll(isStart);
  ++programmaticScroll_;
  // Each axis is moved, noted and painted in turn. UpdateScrollPos has to come before UpdateNow:
  // the surface has already been shifted by then, and painting the uncovered band with the old
  // origin would not join up with it.
  horizontalScrollBar()->setValue(ScrollX() + DX);
  UpdateScrollPos(true);
  UpdateNow();
  verticalScrollBar()->setValue(ScrollY() + DY);
  UpdateScrollPos(true);
  UpdateNow();
  --programmaticScroll_;
  emit OnScroll(isEnd);
}

void TMyCustomImage::CenterOnRect(const TRect& R) {
  TRect centred = R;
  AlignRectInRect(centred, ClientRect(), 4);
  ++programmaticScroll_;
  // R is in client coordinates, and the bars move by the distance between R and its aligned copy.
  // If alignment takes the left edge from 500 to 150, the bar advances by 350, within its range.
  horizontalScrollBar()->setValue(ScrollX() + R.Left - centred.Left);
  verticalScrollBar()->setValue(ScrollY() + R.Top - centred.Top);
  --programmaticScroll_;
  UpdateScrollPos(false);
}

void TMyCustomImage::scrollContentsBy(int dx, int dy) {
  Guarded([&] {
    // A scroll by the user (scroll bar, wheel): told before the content
    // moves, as the overlays drawn by exclusive or must be taken off first.
    const bool byUser = programmaticScroll_ == 0;
    if (byUser) emit OnScroll(isStart);
    // The surface follows the content; only the band that comes into view
    // is painted again.
    EnsureSurfaceSize();
    ShiftBitmap(surface_, dx, dy);
    // An area still waiting for paint travels with the content, or the stale pixels would be moved
    // away from the rectangle that marks them.
    if (!pending_.IsEmpty()) OffsetRect(pending_, dx, dy);
    const TRect c = ClientRect();
    if (dx > 0) InvalidateViewRect(TRect{0, 0, dx, c.Bottom});
    // Scrolling right by 30 arrives as dx = -30: the content moves left and the last 30 columns
    // are uncovered.
    if (dx < 0) InvalidateViewRect(TRect{c.Right + dx, 0, c.Right, c.Bottom});
    if (dy > 0) InvalidateViewRect(TRect{0, 0, c.Right, dy});
    if (dy < 0) InvalidateViewRect(TRect{0, c.Bottom + dy, c.Right, c.Bottom});
    // The whole viewport is copied again because all its pixels moved, but pending_ stays as it
    // is, so only the uncovered band is redrawn.
    viewport()->update();
    if (!byUser) return;
    UpdateScrollPos(true);
    UpdateNow();
    emit OnScroll(isEnd);
  });
}

// Calls nest and must be paired. While the count is above 0, PaintPending leaves pending_
// untouched, so the area is painted by the first paint after release; the release itself requests
// none.
void TMyCustomImage::SuspendPaint(bool Suspend) { paintSuspendCount_ += Suspend ? 1 : -1; }

void TMyCustomImage::RefreshCursor() {
  if (!isVisible()) return;
  const QPoint p = CursorPosIn(viewport());
  if (!ClientRect().Contains(TPoint{p.x(), p.y()})) return;
  UpdateCursorAt(p.x(), p.y());
  if (!QApplication::overrideCursor()) SetCursorNow(cursor_);
}

void TMyCustomImage::UpdateCursorAt(int X, int Y) {
  SetCursor(GetImageRect().Contains(TPoint{X, Y}) ? imgCursor_ : defaultCursor_);
}

// ---- Painting --------------------------------------------------------------

void TMyCustomImage::EnsureSurfaceSize() {
  const TRect c = ClientRect();
  if (surface_.Width() == c.Width() && surface_.Height() == c.Height() &&
      surface_.PixelFormat() == TPixelFormat::pf24bit)
    return;
  surface_.SetPixelFormat(TPixelFormat::pf24bit);
  surface_.SetSize(c.Width(), c.Height());
  // After a change of size the old pixels no longer fit the view, so everything becomes pending.
  pending_ = c;
}

void TMyCustomImage::Invalidate() {
  // Also reports the content as changed, while InvalidateView only asks for the same content to be
  // drawn again, as for a new colour or zoom.
  ContentChanged(ClientRect());
  InvalidateView();
}

void TMyCustomImage::InvalidateRect(const TRect& R) {
  ContentChanged(R);
  InvalidateViewRect(R);
}

void TMyCustomImage::InvalidateView() {
  pending_ = ClientRect();
  viewport()->update();
}

void TMyCustomImage::InvalidateViewRect(const TRect& R) {
  TRect r;
  if (!IntersectRect(r, R, ClientRect())) return;
  // One bounding rectangle holds all that is pending: adding the area from 90 to 100 to one from 0
  // to 10 repaints everything from 0 to 100.
  UnionRect(pending_, pending_, r);
  viewport()->update(QRect(r.Left, r.Top, r.Width(), r.Height()));
}

void TMyCustomImage::PaintPending() {
  EnsureSurfaceSize();
  if (pending_.IsEmpty() || paintSuspendCount_ > 0) return;
  const TRect r = pending_;
  // Cleared before painting, so that an area invalidated by a handler during PaintAll is kept for
  // the next round.
  pending_ = TRect{};
  TCanvas& canvas = ViewCanvas();
  canvas.SetClipRect(r);
  PaintAll();
  canvas.ClearClipRect();
}

void TMyCustomImage::UpdateNow() {
  // repaint() runs paintEvent at once, which calls PaintPending. A hidden widget gets no paint
  // event, so its surface is brought up to date directly.
  if (isVisible())
    viewport()->repaint();
  else
    PaintPending();
}

void TMyCustomImage::FlushRect(const TRect& R) {
  // Schedules a copy from the surface to the screen without adding to pending_, for pixels that
  // are already drawn.
  if (!R.IsEmpty()) viewport()->update(QRect(R.Left, R.Top, R.Width(), R.Height()));
}

void TMyCustomImage::PaintAll() {
  if (paintSuspendCount_ > 0) return;
  if (sizeChanged_) {
    UpdateScrollExtent();
    RefreshCursor();
    sizeChanged_ = false;
  }
  PrepareBackBuffer();
  TCanvas& canvas = ViewCanvas();
  if (Picture().Empty()) {
    canvas.Brush.Style = TBrushStyle::bsSolid;
    canvas.Brush.Color = color_;
    canvas.FillRect(ClientRect());
  } else {
    const double z = Zoom();
    zoom_.Halftone = (optimizeMode_ == omReduction && z < 1) || optimizeMode_ == omAllways;
    UpdateImageOrigin();
    DrawWithEvents(true);
  }
  DoPaint();
}

void TMyCustomImage::DoPaint() {
  // Without a receiver the clip changes are spared. Otherwise the receiver draws inside
  // LastPaintRect and the caller's clip is put back afterwards.
  if (!isSignalConnected(QMetaMethod::fromSignal(&TMyCustomImage::OnPaint))) return;
  TCanvas& canvas = ViewCanvas();
  const bool hadClip = canvas.HasClipRect();
  const TRect oldClip = canvas.ClipRect();
  canvas.SetClipRect(LastPaintRect);
  emit OnPaint(canvas);
  if (hadClip)
    canvas.SetClipRect(oldClip);
  else
    canvas.ClearClipRect();
}

void TMyCustomImage::DrawWithEvents(bool DrawBackground) {
  emit OnDraw(dsStart);
  DrawPicture(DrawBackground);
  // Recorded before dsEnd is emitted, so its receivers can read which area was just drawn.
  LastPaintRect = ViewCanvas().ClipRect();
  emit OnDraw(dsEnd);
}

void TMyCustomImage::DrawPicture(bool DrawBackground) {
  TCanvas& canvas = ViewCanvas();
  // The layers go from back to front: background, checker for a transparent picture, picture,
  // grid. Another order would cover one with the next.
  if (DrawBackground) this->DrawBackground(canvas);
  if (Picture().Transparent()) DrawChecker(canvas);
  zoom_.SetBitmap(&Picture());
  zoom_.SetCanvas(&canvas);
  zoom_.SetDestRect(ClientRect());
  zoom_.Draw(false);
  if (ShowGrid) DrawGrid(canvas, 0, 0);
}

void TMyCustomImage::RepaintRect(TRect R) {
  ContentChanged(R);
  if (paintSuspendCount_ > 0) return;
  EnsureSurfaceSize();
  // Draws into the surface at once, outside a paint event. Cutting to the visible picture is what
  // allows the background to be left out below. OnPaint is not emitted on this path, and a call
  // during suspension adds nothing to pending_.
  if (!IntersectRect(R, R, GetVisibleImageRect())) return;
  TCanvas& canvas = ViewCanvas();
  canvas.SetClipRect(R);
  DrawWithEvents(false);
  canvas.ClearClipRect();
  FlushRect(R);
}

void TMyCustomImage::DrawBackground(TCanvas& Canvas) {
  TRect f = GetImageRect();
  if (borderColor_ != clNone) {
    // The frame lies one pixel outside the picture and hides none of it. f keeps this larger size,
    // so the bands below leave the frame alone.
    InflateRect(f, 1, 1);
    Canvas.Pen = TPen{borderColor_, 1, TPenStyle::psSolid, TPenMode::pmCopy};
    Canvas.Brush.Style = TBrushStyle::bsClear;
    Canvas.Rectangle(f);
  }
  Canvas.Brush.Style = TBrushStyle::bsSolid;
  Canvas.Brush.Color = color_;
  if (shadowSize_ > 0 && f.Width() > 7 && f.Height() > 7) {
    DrawCanvasShadow(Canvas, f, shadowSize_, 77, color_, true, true);
    // The shadow falls to the right and below, so f grows there to keep the bands from painting
    // over it.
    f.Right += shadowSize_;
    f.Bottom += shadowSize_;
  }
  Canvas.Brush.Style = TBrushStyle::bsSolid;
  Canvas.Brush.Color = color_;
  const TRect c = ClientRect();
  const auto band = [&](int l, int t, int r, int b) {
    if (r > l && b > t) Canvas.FillRect(TRect{l, t, r, b});
  };
  // Four bands surround f instead of one fill beneath it. With a client of 200 by 100 and f from
  // (50, 20) to (150, 80), they are the top 20 rows, the bottom 20 rows, and 50 columns on each
  // side between them. A side scrolled out of view gives an empty or inverted band, which is
  // skipped.
  band(c.Left, c.Top, c.Right, f.Top);
  band(c.Left, f.Bottom, c.Right, c.Bottom);
  band(c.Left, f.Top, f.Left, f.Bottom);
  band(f.Right, f.Top, c.Right, f.Bottom);
}

void TMyCustomImage::DrawChecker(TCanvas& Canvas) {
  if (checker_.Empty() || checkerCell_ != CheckerCellSize) {
    checker_ = CreateCheckerBitmap(CheckerCellSize);
    checkerCell_ = CheckerCellSize;
  }
  const TRect i = GetImageRect();
  const int tw = checker_.Width(), th = checker_.Height();
  TRect r;
  if (!IntersectRect(r, GetVisibleImageRect(), Canvas.ClipRect())) return;
  // The pattern is anchored to the picture, so shifted pixels and newly painted ones match after a
  // scroll. The remainder of a negative number is negative in C++, hence the second step: for
  // i.Left = -110 and a tile of 16, -14 + 16 gives 2.
  MergeTileBitmap24(checker_, Canvas.Bitmap(), ((i.Left % tw) + tw) % tw, ((i.Top % th) + th) % th, r, 100);
}

void TMyCustomImage::DrawGrid(TCanvas& Canvas, int DX, int DY) {
  const double s = GridStep();
  const double z = Zoom();
  // Lines less than 2 screen pixels apart are not drawn: a step of 10 at zoom 0.1 gives 1. The
  // first test also keeps the loops from running forever on a step of 0.
  if (!(s > 0) || Trunc(z * s) < 2) return;
  TRect clip = Canvas.ClipRect();
  TRect area = clip;
  // DX and DY shift the drawing relative to the view. They are taken off the clip before it is
  // converted to image coordinates and added back to each line's end points.
  OffsetRect(area, -DX, -DY);
  area = ScreenToImageRect(area);
  InflateForZoom(area);
  Canvas.Pen = TPen{GridColor, 1, TPenStyle::psSolid, TPenMode::pmCopy};
  const int w = Picture().Width(), h = Picture().Height();
  // Lines are axis-parallel, so cutting them to the clip first changes no
  // pixel and spares stepping through what cannot show.
  for (double x = 0; x < w; x += s) {
    if (x < area.Left || x > area.Right) continue;
    TPoint a = GridPointToScreen(x, 0), b = GridPointToScreen(x, h + s);
    a.X += DX, a.Y += DY, b.X += DX, b.Y += DY;
    if (a.X < clip.Left || a.X >= clip.Right) continue;
    const int y0 = std::max(a.Y, clip.Top - 1), y1 = std::min(b.Y, clip.Bottom);
    if (y1 <= y0) continue;
    Canvas.MoveTo(a.X, y0);
    Canvas.LineTo(a.X, y1);
  }
  for (double y = 0; y < h; y += s) {
    if (y < area.Top || y > area.Bottom) continue;
    TPoint a = GridPointToScreen(0, y), b = GridPointToScreen(w + s, y);
    a.X += DX, a.Y += DY, b.X += DX, b.Y += DY;
    if (a.Y < clip.Top || a.Y >= clip.Bottom) continue;
    const int x0 = std::max(a.X, clip.Left - 1), x1 = std::min(b.X, clip.Right);
    if (x1 <= x0) continue;
    Canvas.MoveTo(x0, a.Y);
    Canvas.LineTo(x1, a.Y);
  }
}

// ---- Qt events -------------------------------------------------------------

void TMyCustomImage::paintEvent(QPaintEvent* event) {
  try {
    PaintPending();
  } catch (const std::exception& e) {
    // Logged rather than passed to Guarded, whose message box would open in the middle of
    // painting.
    qWarning("Painting the view failed: %s", e.what());
  }
  if (surface_.Empty()) return;
  QPainter painter(viewport());
  const QImage image = BitmapImageView(surface_);
  // Only the exposed rectangles are copied, each from the same place in the surface, which has the
  // viewport's size.
  for (const QRect& r : event->region()) painter.drawImage(r.topLeft(), image, r);
}

void TMyCustomImage::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  Guarded([&] {
    EnsureSurfaceSize();
    // A larger client shortens the ranges and can pull the position back: at 120 of 120, a client
    // 50 wider gives 70 of 70, and UpdateScrollPos then reports -50.
    ApplyScrollRanges();
    UpdateScrollPos(true);
    InvalidateView();
  });
}

void TMyCustomImage::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  Guarded([&] { DispatchMouseDown(ButtonOf(event->button()), ShiftStateOf(*event), p.x(), p.y()); });
}

void TMyCustomImage::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  Guarded([&] {
    // Qt sends a double-click event in place of the second press, so the button press is
    // dispatched here first to keep presses and releases paired.
    DispatchMouseDown(ButtonOf(event->button()), ShiftStateOf(*event), p.x(), p.y());
    DispatchDblClick(p.x(), p.y());
  });
}

void TMyCustomImage::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  Guarded([&] { DispatchMouseMove(ShiftStateOf(*event), p.x(), p.y()); });
}

void TMyCustomImage::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  Guarded([&] { DispatchMouseUp(ButtonOf(event->button()), ShiftStateOf(*event), p.x(), p.y()); });
}

void TMyCustomImage::contextMenuEvent(QContextMenuEvent* event) {
  // Stays true if AcceptContextMenu throws, so the popup signal is still emitted. The event is
  // accepted in either case and does not pass on to the parent widget.
  bool accept = true;
  Guarded([&] { accept = AcceptContextMenu(); });
  event->accept();
  if (accept) {
    emit OnContextPopup(event->pos().x(), event->pos().y());
  }
}

void TMyCustomImage::keyPressEvent(QKeyEvent* event) {
  Guarded([&] {
    // A local copy, as KeyDown takes the key by reference; a change made there does not reach the
    // Qt event.
    int key = event->key();
    KeyDown(key, ShiftStateOf(*event));
  });
}

void TMyCustomImage::keyReleaseEvent(QKeyEvent* event) {
  Guarded([&] {
    int key = event->key();
    KeyUp(key, ShiftStateOf(*event));
  });
}

void TMyCustomImage::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  emit OnMouseDown(Button, Shift, X, Y);
}

void TMyCustomImage::MouseMove(TShiftState Shift, int X, int Y) {
  // The cursor is chosen before the signal, so a receiver can still set another one with
  // SetCursor.
  UpdateCursorAt(X, Y);
  emit OnMouseMove(Shift, X, Y);
}

void TMyCustomImage::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  emit OnMouseUp(Button, Shift, X, Y);
}

void TMyCustomImage::KeyDown(int& Key, TShiftState Shift) { emit OnKeyDown(Key, Shift); }

void TMyCustomImage::KeyUp(int& Key, TShiftState Shift) { emit OnKeyUp(Key, Shift); }


