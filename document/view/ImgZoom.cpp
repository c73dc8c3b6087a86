/*
 * Works out how large and where a bitmap appears in a rectangle, then stretches the part that can
 * be seen. A change of bitmap, canvas, rectangle, mode or factor runs through Recalculate, which
 * settles the zoom before the zoomed size and hands over to Reposition, since alignment needs that
 * size. Drawing passes the stored position and zoom to ZoomedStretchDraw, which keeps no state of
 * its own.
 */
#include "document/view/ImgZoom.h"

#include <cmath>
#include <optional>

#include "pixel/StretchCopy.h"
#include "platform/core/Numbers.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Canvas.h"

double FitZoomRatio(const TBitmap* Bitmap, const TRect& Rect, uint8_t Mode) {
  if (!Bitmap || Bitmap->Empty() || Rect.IsEmpty()) return 0.0;
  const double rx = double(Rect.Width()) / Bitmap->Width();
  const double ry = double(Rect.Height()) / Bitmap->Height();
  switch (Mode) {
    case zmFitWidth: return rx;
    case zmFitHeight: return ry;
    // The smaller ratio keeps both sides inside: 200 x 100 in a 100 x 100 rectangle gives 0.5 and
    // 1.0, so 0.5 is taken and 100 x 50 shown.
    case zmFitWhole: return rx < ry ? rx : ry;
    default: return 1.0;
  }
}

TRect ZoomedStretchDraw(const TBitmap& BitmapIn, TCanvas& Canvas, const TRect& D, int X, int Y, double Zoom,
                        bool FillMargins, bool Halftone, bool PixelExact) {
  const TRect z{X, Y, ClampToInt32(X + Round(BitmapIn.Width() * Zoom)),
                ClampToInt32(Y + Round(BitmapIn.Height() * Zoom))};
  TRect p;
  // Leaving here for a zoom of 0 or less also protects the divisions by Zoom below.
  if (!IntersectRect(p, z, D) || Zoom <= 0) {
    if (FillMargins) Canvas.FillRect(D);
    return p;
  }
  // The pixel routines work on 24-bit rows; another format is shown through
  // a 24-bit copy.
  std::optional<TBitmap> copy;
  const TBitmap* bitmap = &BitmapIn;
  if (BitmapIn.PixelFormat() != TPixelFormat::pf24bit) {
    copy.emplace(BitmapIn);
    copy->SetPixelFormat(TPixelFormat::pf24bit);
    bitmap = &*copy;
  }
  // Near edges round down and far edges up, so partly visible source pixels are included: at zoom
  // 4 with X = 0, screen columns 10 to 30 need source columns 2 to 8.
  TRect s{TruncToInt((p.Left - X) / Zoom), TruncToInt((p.Top - Y) / Zoom),
          ClampToInt32(int64_t(std::ceil((p.Right - X) / Zoom))),
          ClampToInt32(int64_t(std::ceil((p.Bottom - Y) / Zoom)))};
  // The rounded zoomed size can reach past the source: 5 pixels at 1.15 become 6, and 6 / 1.15
  // rounds up to 6.
  IntersectRect(s, s, TRect{0, 0, bitmap->Width(), bitmap->Height()});
  TRect clip = Canvas.ClipRect();
  // Maps the whole source pixels back to the screen; source columns 2 to 8 at zoom 4 give 8 to 32
  // instead of 10 to 30, four screen pixels each.
  if (PixelExact && Zoom > 1) {
    p.Left = TruncToInt(Zoom * s.Left + X);
    p.Top = TruncToInt(Zoom * s.Top + Y);
    p.Right = TruncToInt(Zoom * (s.Right - s.Left) + p.Left);
    p.Bottom = TruncToInt(Zoom * (s.Bottom - s.Top) + p.Top);
    // The edge blocks that are partly visible are cut at D.
    IntersectRect(clip, clip, D);
  }
  const bool transparent = bitmap->Transparent();
  if (!transparent) {
    if (Halftone)
      StretchCopyHalftone(*bitmap, s, Canvas.Bitmap(), p, clip);
    else
      StretchCopy24(*bitmap, s, Canvas.Bitmap(), p, clip);
  } else {
    // The brush must go down before the stretch, because key-coloured pixels leave it showing.
    if (FillMargins) Canvas.FillRect(p);
    StretchCopy24KeyColor(*bitmap, s, Canvas.Bitmap(), p, clip, 100, bitmap->TransparentColor(), 0);
  }
  Canvas.Bitmap().Changed();
  if (FillMargins) {
    const auto band = [&](int l, int t, int r, int b) {
      if (r > l && b > t) Canvas.FillRect(TRect{l, t, r, b});
    };
    band(D.Left, D.Top, D.Right, p.Top);
    band(D.Left, p.Bottom, D.Right, D.Bottom);
    band(D.Left, p.Top, p.Left, p.Bottom);
    band(p.Right, p.Top, D.Right, p.Bottom);
  }
  TRect result;
  IntersectRect(result, p, D);
  return result;
}

void TImageZoom::SetBitmap(const TBitmap* Bitmap) {
  // Only the pointer is compared, so a bitmap resized in place needs a call to Recalculate.
  if (Bitmap == bitmap_) return;
  bitmap_ = Bitmap;
  Recalculate();
}

void TImageZoom::SetCanvas(TCanvas* Canvas) {
  if (Canvas == canvas_) return;
  canvas_ = Canvas;
  destRect_ = Canvas ? Canvas->ClipRect() : TRect{};
  Recalculate();
}

void TImageZoom::SetDestRect(const TRect& Rect) {
  if (Rect == destRect_) return;
  destRect_ = Rect;
  Recalculate();
}

void TImageZoom::SetZoomMode(uint8_t Mode) {
  if (Mode == zoomMode_) return;
  zoomMode_ = Mode;
  Recalculate();
}

void TImageZoom::SetZoom(double Factor) {
  // Written as a negation so that NaN is caught too.
  if (!(Factor > 0)) Factor = 1.0;
  // Set before the equality test, so even an unchanged factor ends a fit mode.
  zoomMode_ = zmCustom;
  if (Factor == zoom_) return;
  zoom_ = Factor;
  Recalculate();
}

void TImageZoom::SetAlignment(uint8_t Value) {
  if (Value == alignment_) return;
  alignment_ = Value;
  Reposition();
}

void TImageZoom::SetX(int Value) {
  x_ = Value;
  alignment_ = zaManual;
}

void TImageZoom::SetY(int Value) {
  y_ = Value;
  alignment_ = zaManual;
}

void TImageZoom::SetZoomedWidth(int Width) {
  if (!bitmap_ || bitmap_->Empty() || Width <= 0 || Width == zoomedWidth_) return;
  zoomedWidth_ = Width;
  zoom_ = double(Width) / bitmap_->Width();
  zoomedHeight_ = ClampToInt32(Round(bitmap_->Height() * zoom_));
  zoomMode_ = zmCustom;
  Reposition();
}

void TImageZoom::SetZoomedHeight(int Height) {
  if (!bitmap_ || bitmap_->Empty() || Height <= 0 || Height == zoomedHeight_) return;
  zoomedHeight_ = Height;
  zoom_ = double(Height) / bitmap_->Height();
  zoomedWidth_ = ClampToInt32(Round(bitmap_->Width() * zoom_));
  zoomMode_ = zmCustom;
  Reposition();
}

TRect TImageZoom::GetImageRect() const { return TRect{x_, y_, x_ + zoomedWidth_, y_ + zoomedHeight_}; }

TRect TImageZoom::Draw(bool FillMargins) {
  if (!bitmap_ || !canvas_) return TRect{};
  return ZoomedStretchDraw(*bitmap_, *canvas_, destRect_, x_, y_, zoom_, FillMargins, Halftone, PixelExact);
}

void TImageZoom::Recalculate() {
  if (!bitmap_) {
    zoomedWidth_ = zoomedHeight_ = 0;
    return;
  }
  // With an empty rectangle the last zoom stays in force.
  if (!destRect_.IsEmpty()) {
    if (zoomMode_ == zmActualSize)
      zoom_ = 1.0;
    else if (zoomMode_ >= zmFitWidth && zoomMode_ <= zmFitWhole)
      zoom_ = FitZoomRatio(bitmap_, destRect_, zoomMode_);
  }
  zoomedWidth_ = ClampToInt32(Round(bitmap_->Width() * zoom_));
  zoomedHeight_ = ClampToInt32(Round(bitmap_->Height() * zoom_));
  Reposition();
}

void TImageZoom::Reposition() {
  if (!bitmap_ || destRect_.IsEmpty() || alignment_ == zaManual) return;
  const TRect& d = destRect_;
  const uint8_t a = alignment_;
  // Values 0 to 8 form a three by three grid, row by row from the top left; 9 centres only across
  // and 10 only down, leaving the other coordinate alone. A picture wider than the rectangle gets
  // a negative offset: 140 in 100 starts 20 to the left.
  if (a == 1 || a == 4 || a == 7 || a == 9) x_ = d.Left + (d.Width() - zoomedWidth_) / 2;
  if (a == 3 || a == 4 || a == 5 || a == 10) y_ = d.Top + (d.Height() - zoomedHeight_) / 2;
  if (a == 0 || a == 3 || a == 6) x_ = d.Left;
  if (a == 0 || a == 1 || a == 2) y_ = d.Top;
  if (a == 2 || a == 5 || a == 8) x_ = d.Right - zoomedWidth_;
  if (a == 6 || a == 7 || a == 8) y_ = d.Bottom - zoomedHeight_;
}
