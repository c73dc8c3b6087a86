// How the layered view shows its layers: the visible part of the document
// is composed at screen scale into the back buffer (nearest pixels), or,
// when smoothing an opaque document, composed at full size into the picture
// and reduced with our area average; then the buffer is copied to the view.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "document/model/LayerPaint.h"
#include "document/selection/SelectionControl.h"
#include "document/view/MyGraphic.h"
#include "pixel/BlendModes.h"
#include "pixel/Pixel24.h"
#include "pixel/RectUtils.h"
#include "pixel/StretchCopy.h"
#include "pixel/ThreadPool.h"

void PaintLayerScaled(const TBitmap& Image, TBitmap& Dst, const TRect& DstRect, int BlendMode,
                      const TBitmap& Mask, int Opacity, const TRect& ClipRect) {
  const TRect src = GraphicRect(Image);
  const TBitmap* mask = Mask.Empty() ? nullptr : &Mask;
  // "Normal" through a mask is the masked stretch copy pixel for pixel;
  // the blend's row forms run it in vectors.
  if (BlendMode != 0 || mask)
    BlendBitmapStretched(Image, src, Dst, DstRect, ClipRect, BlendMode, Opacity, mask);
  else if (Image.Transparent())
    StretchCopy24KeyColor(Image, src, Dst, DstRect, ClipRect, Opacity, Image.TransparentColor(), 0);
  else
    StretchCopy24Opacity(Image, src, Dst, DstRect, ClipRect, Opacity);
}

// ---- Coordinates -------------------------------------------------------------

TPoint TMyImageLayered::GetBackBufferOrigin() {
  const TRect i = GetImageRect();
  return TPoint{std::max(0, i.Left), std::max(0, i.Top)};
}

TRect TMyImageLayered::PictureToBufferRect(const TRect& R) {
  TRect r = ImageToScreenRect(R);
  const TPoint o = GetBackBufferOrigin();
  OffsetRect(r, -o.X, -o.Y);
  return r;
}

TRect TMyImageLayered::BufferToPictureRect(const TRect& R) {
  TRect r = R;
  const TPoint o = GetBackBufferOrigin();
  OffsetRect(r, o.X, o.Y);
  return ScreenToImageRect(r);
}

TRect TMyImageLayered::ClientToBufferRect(const TRect& R) {
  TRect r = R;
  const TPoint o = GetBackBufferOrigin();
  OffsetRect(r, -o.X, -o.Y);
  return r;
}

TRect TMyImageLayered::BufferToClientRect(const TRect& R) {
  TRect r = R;
  const TPoint o = GetBackBufferOrigin();
  OffsetRect(r, o.X, o.Y);
  return r;
}

// ---- Painting ----------------------------------------------------------------

void TMyImageLayered::PrepareBackBuffer() {
  const TRect v = GetVisibleImageRect();
  if (BackBuffer.Width() != v.Width() || BackBuffer.Height() != v.Height() ||
      BackBuffer.PixelFormat() != TPixelFormat::pf24bit) {
    NewBitmap24(BackBuffer, v.Width(), v.Height(), clWhite);
    if (SelectionControl && SelectionControl->Visible()) SelectionControl->RefreshBackBuffer(true);
  }
}

void TMyImageLayered::DrawPicture(bool DrawBackground) {
  if (document_->Layers.Count() == 0) {
    TMyImage::DrawPicture(DrawBackground);
    return;
  }
  TCanvas& canvas = ViewCanvas();
  const TRect c = canvas.ClipRect();
  if (c.IsEmpty()) return;
  if (DrawBackground) this->DrawBackground(canvas);
  RenderBackBuffer(c);
  BlitBackBuffer(c);
}

void TMyImageLayered::RenderBackBuffer(const TRect& ClientRect) {
  TRect a;
  if (!IntersectRect(a, ClientRect, GetVisibleImageRect())) return;
  const bool smooth = OptimizeMode() == omAllways || (OptimizeMode() == omReduction && Zoom() < 1);
  a = ClientToBufferRect(a);
  TCanvas& canvas = BackBuffer.Canvas();
  canvas.SetClipRect(a);
  if (ShowPictureOnly) {
    composed_ = TRect{};  // the picture is someone else's now
    DrawPictureOnly(a);
  } else if (document_->IsBackgroundTransparent() || !smooth)
    ComposeLayersToBuffer(a);
  else
    ComposeFullThenStretch(a);
  if (ShowLayerOutline()) DrawLayerOutline();
  if (ShowGrid) {
    const TPoint o = GetBackBufferOrigin();
    DrawGrid(canvas, -o.X, -o.Y);
  }
  canvas.ClearClipRect();
}

void TMyImageLayered::DrawPictureOnly(const TRect& A) {
  const TRect all = GraphicRect(Picture());
  const TRect dst = PictureToBufferRect(all);
  if (ImageZoom().Halftone)
    StretchCopyHalftone(Picture(), all, BackBuffer, dst, A);
  else
    StretchCopy24(Picture(), all, BackBuffer, dst, A);
}

namespace {

bool Holds(const TRect& Outer, const TRect& Inner) {
  return Inner.Left >= Outer.Left && Inner.Top >= Outer.Top && Inner.Right <= Outer.Right &&
         Inner.Bottom <= Outer.Bottom;
}

// Two rectangles whose union is exactly their area: side by side or one
// above the other along a common edge (or overlapping there).
bool UnionIsExact(const TRect& A, const TRect& B) {
  if (A.Top == B.Top && A.Bottom == B.Bottom) return A.Left <= B.Right && B.Left <= A.Right;
  if (A.Left == B.Left && A.Right == B.Right) return A.Top <= B.Bottom && B.Top <= A.Bottom;
  return false;
}

}  // namespace

// The picture is the full-size cache of the smooth display: what was
// composed stays valid until the content changes there (Invalidate,
// InvalidateRect, RepaintRect and the document's own invalidations), so a
// repaint of an unchanged document only reduces. The composition itself is
// unchanged, just not repeated.
void TMyImageLayered::ComposeFullThenStretch(const TRect& A) {
  TRect d = BufferToPictureRect(A);
  InflateForZoom(d);
  if (!IntersectRect(d, d, GraphicRect(Picture()))) return;
  if (composed_.IsEmpty() || !Holds(composed_, d)) {
    document_->ComposeInto(Picture(), 0, false, d, 0);
    if (composed_.IsEmpty() || Holds(d, composed_))
      composed_ = d;
    else if (UnionIsExact(composed_, d))
      UnionRect(composed_, composed_, d);
    else if (int64_t(d.Width()) * d.Height() >= int64_t(composed_.Width()) * composed_.Height())
      composed_ = d;
  }
  DrawPictureOnly(A);
}

void TMyImageLayered::ContentChanged(const TRect& ClientRect) {
  if (composed_.IsEmpty()) return;
  if (ClientRect == this->ClientRect()) {
    composed_ = TRect{};
    return;
  }
  // A part changed: composing it again now keeps the rest of the cache.
  TRect r = ScreenToImageRect(ClientRect);
  InflateForZoom(r);
  TRect common;
  if (IntersectRect(common, r, composed_)) document_->ComposeInto(Picture(), 0, false, common, 0);
}

void TMyImageLayered::BlitBackBuffer(const TRect& ClientRect) {
  TRect b = ClientToBufferRect(ClientRect);
  if (!IntersectRect(b, b, GraphicRect(BackBuffer))) return;
  const TPoint o = GetBackBufferOrigin();
  // The destination on the surface, within the view canvas's clip.
  TRect d = b;
  OffsetRect(d, o.X, o.Y);
  TBitmap& surface = ViewCanvas().Bitmap();
  if (!IntersectRect(d, d, ViewCanvas().ClipRect())) return;
  const size_t bytes = size_t(d.Width()) * 3;
  ParallelRows(d.Top, d.Bottom, std::max(1, (1 << 16) / std::max(d.Width(), 1)), [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y)
      std::memcpy(surface.ScanLine(y) + 3 * size_t(d.Left), BackBuffer.ScanLine(y - o.Y) + 3 * size_t(d.Left - o.X),
                  bytes);
  });
}

// The exposed rectangle is composed in row bands on the pool, every layer
// in turn within a band, so the band stays in the processor's cache from
// the first layer to the last. What must run once and on this thread comes
// first: text layers rendered, shadow masks found or built for the whole
// rectangle. A layer that draws random numbers in pixel order ("Diffusion")
// or has a pending transformation makes the whole rectangle compose layer
// after layer, as a flattening does.
void TMyImageLayered::ComposeLayersToBuffer(TRect A) {
  const TRect picture = PictureToBufferRect(GraphicRect(Picture()));
  if (!IntersectRect(A, A, picture) || !IntersectRect(A, A, GraphicRect(BackBuffer))) return;
  if (document_->IsBackgroundTransparent()) DrawCheckerboard(A);
  TLayeredDocument& doc = *document_;
  const int count = doc.Layers.Count();
  std::vector<std::unique_ptr<TShadowDrawing>> shadows(size_t(std::max(count, 0)));
  bool banded = true;
  for (int i = 0; i < count; ++i) {
    TLayerItem& L = doc.Layers[i];
    if (!L.Visible || L.Opacity == 0) continue;
    if ((L.BlendMode & 0x7F) == 1) banded = false;
    if (L.Kind != lkBitmap && L.Kind != lkText) continue;
    if (L.Kind == lkText) {
      if (!L.LayerData) continue;
      L.LayerData->Render(L);
    }
    if (L.PendingTransform) banded = false;
    const bool dragged = doc.MoveState == 2 && i == doc.CurrentLayerIndex;
    if (L.Shadow.Enabled && !L.PendingTransform && !dragged) {
      const TRect bounds = L.GetBounds();
      const TRect shadowDoc = ShadowRect(bounds, L.Shadow);
      TRect clipDoc = BufferToPictureRect(A);
      InflateForZoom(clipDoc);
      auto s = std::make_unique<TShadowDrawing>();
      if (PrepareShadowScaled(*s, L.Mask, BackBuffer, bounds, L.Shadow, L.Opacity, PictureToBufferRect(clipDoc),
                              clipDoc, PictureToBufferRect(shadowDoc), shadowDoc, PictureToBufferRect(bounds)))
        shadows[size_t(i)] = std::move(s);
    }
  }
  if (!banded) {
    for (int i = 0; i < count; ++i) ComposeLayerToBuffer(i, A, shadows[size_t(i)].get());
    return;
  }
  constexpr int kBandPixels = 1 << 16;
  ParallelRows(A.Top, A.Bottom, std::max(8, kBandPixels / std::max(1, A.Width())), [&](int y0, int y1) {
    const TRect band{A.Left, y0, A.Right, y1};
    for (int i = 0; i < count; ++i) ComposeLayerToBuffer(i, band, shadows[size_t(i)].get());
  });
}

void TMyImageLayered::DrawCheckerboard(const TRect& A) {
  if (checkerTile_.Empty()) checkerTile_ = CreateCheckerBitmap(8);
  const TRect i = GetImageRect();
  const TPoint o = GetBackBufferOrigin();
  MergeTileBitmap24(checkerTile_, BackBuffer, i.Left - o.X, i.Top - o.Y, A, 100);
}

void TMyImageLayered::ComposeLayerToBuffer(int Index, const TRect& A, const TShadowDrawing* Shadow) {
  TLayeredDocument& doc = *document_;
  TLayerItem& L = doc.Layers[Index];
  if (!L.Visible || L.Opacity == 0) return;
  switch (L.Kind) {
    case lkBitmap:
    case lkText: {
      if (L.Kind == lkText && !L.LayerData) return;
      if (Shadow) PaintPreparedShadow(*Shadow, BackBuffer, A);
      const TRect r = PictureToBufferRect(L.GetBounds());
      if (L.PendingTransform)
        PaintLayerTransformed(L.Image, BackBuffer, r, L.BlendMode, L.Mask, L.Opacity, *L.PendingTransform, A);
      else
        PaintLayerScaled(L.Image, BackBuffer, r, L.BlendMode, L.Mask, L.Opacity, A);
      break;
    }
    case lkAdjustment:
      ApplyAdjustment(BackBuffer, L.Adjustment, L.Opacity, A);
      break;
    case lkColor:
      PaintColorLayer(BackBuffer, L.Colour, L.Opacity, L.BlendMode, L.Invert != 0, A);
      break;
    default:
      break;
  }
}

void TMyImageLayered::DrawLayerOutline() {
  if (document_->CurrentLayerIndex <= 0) return;
  TCanvas& canvas = BackBuffer.Canvas();
  canvas.Pen = TPen{TColor(0xFFD8CE), 1, TPenStyle::psDot, TPenMode::pmXor};
  canvas.Brush.Style = TBrushStyle::bsClear;
  const TRect r = PictureToBufferRect(document_->CurrentLayer()->GetBounds());
  canvas.Polyline({{r.Left, r.Top}, {r.Right - 1, r.Top}, {r.Right - 1, r.Bottom - 1}, {r.Left, r.Bottom - 1},
                   {r.Left, r.Top}});
}
