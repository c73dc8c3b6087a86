/*
 * Stores same-sized 32-bit pictures, renders framed thumbnails, measures what lies inside a
 * uniform border and derives new picture lists from a source list. Pictures enter a list through
 * Add, so a stored picture has the list's size and 32-bit format, which Draw relies on when it
 * steps four bytes a pixel. The derived lists share one path: BuildList loops over the source, the
 * picture is drawn onto 24-bit bitmaps and filtered there, and the result goes into the new list
 * through Add or AddMasked.
 */
#include "pixel/Thumbnails.h"

#include <cstdint>
#include <string>

#include "pixel/Bitmap32.h"
#include "pixel/Convolution.h"
#include "pixel/GreyMask.h"
#include "pixel/Pixel24.h"
#include "pixel/PixelFilters.h"
#include "pixel/RectUtils.h"
#include "pixel/Shadows.h"
#include "pixel/StretchCopy.h"
#include "platform/core/Exceptions.h"
#include "platform/core/FoncUtils.h"
#include "platform/graphics/Canvas.h"

// ---- Image list -----------------------------------------------------------

TImageList32::TImageList32(int Width, int Height)
    : width_(Width > 0 ? Width : 0), height_(Height > 0 ? Height : 0) {}

// Count is the number of pictures still to come, on top of those already held; zero or less does
// nothing.
void TImageList32::Reserve(int Count) {
  if (Count > 0) images_.reserve(images_.size() + size_t(Count));
}

int TImageList32::Add(const TBitmap& Image) {
  if (Image.Width() != width_ || Image.Height() != height_)
    throw EInvalidArgument("Image list: picture of " + std::to_string(Image.Width()) + " x " +
                           std::to_string(Image.Height()) + " in a list of " +
                           std::to_string(width_) + " x " + std::to_string(height_));
  // The size check comes first, so a refused picture leaves the list as it was. Conversion and
  // alpha fill then work on a local copy, as Image is const.
  TBitmap copy(Image);
  if (copy.PixelFormat() != TPixelFormat::pf32bit) {
    copy.SetPixelFormat(TPixelFormat::pf32bit);  // alpha 0: made opaque below
    for (int y = 0; y < height_; ++y) {
      uint8_t* p = copy.ScanLine(y);
      for (int x = 0; x < width_; ++x) p[4 * x + 3] = 255;
    }
  }
  copy.SetTransparent(false);
  images_.push_back(std::move(copy));
  return Count() - 1;
}

int TImageList32::AddMasked(const TBitmap& Image, TColor TransparentColor) {
  // Passing through 24-bit drops any alpha the source had, so Add takes its opaque branch and the
  // key pixels are the only transparent ones.
  TBitmap opaque(Image);
  opaque.SetPixelFormat(TPixelFormat::pf24bit);
  const int index = Add(opaque);
  const uint32_t key = PackPixel24(ColorToPixel24(TransparentColor));
  // Add appended the picture at the end, so back() is the one at index. The match below is exact:
  // a colour one step away from the key stays opaque.
  TBitmap& stored = images_.back();
  for (int y = 0; y < height_; ++y) {
    uint8_t* p = stored.ScanLine(y);
    for (int x = 0; x < width_; ++x, p += 4)
      if ((uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16) == key) p[3] = 0;
  }
  return index;
}

// The reference points into the vector, so a later Add, AddMasked, Reserve or Clear can invalidate
// it.
const TBitmap& TImageList32::Image(int Index) const {
  if (Index < 0 || Index >= Count())
    throw EListError("Image list index out of bounds (" + std::to_string(Index) + ")");
  return images_[size_t(Index)];
}

void TImageList32::Draw(TBitmap& Dst, int X, int Y, int Index) const {
  if (Index < 0 || Index >= Count() || Dst.PixelFormat() != TPixelFormat::pf24bit) return;
  const TBitmap& src = images_[size_t(Index)];
  TRect r;
  if (!IntersectRect(r, Bounds(X, Y, width_, height_), GraphicRect(Dst))) return;
  for (int y = r.Top; y < r.Bottom; ++y) {
    // r is clipped to Dst, so the source start moves with it: at X = -3, r.Left is 0 and reading
    // starts at source column 3.
    const uint8_t* s = src.ScanLine(y - Y) + size_t(r.Left - X) * 4;
    uint8_t* d = Dst.ScanLine(y) + size_t(r.Left) * 3;
    for (int x = r.Left; x < r.Right; ++x, s += 4, d += 3) {
      const int a = s[3];
      // The product is signed and its division truncates toward zero: d = 100, s = 200, a = 128
      // gives 100 + 50 = 150. Alpha 0 keeps d and 255 gives exactly s, and the result stays
      // between the two, so the cast loses nothing.
      for (int c = 0; c < 3; ++c) d[c] = uint8_t(d[c] + a * (s[c] - d[c]) / 255);
    }
  }
  Dst.Changed();
}

// ---- Thumbnails -------------------------------------------------------------

namespace {
// One-pixel raised frame just inside R: light along the top and left, dark
// along the right and bottom, the dark side owning the two shared corners.
void Frame3D(TCanvas& Canvas, const TRect& R, TColor Light, TColor Dark) {
  Canvas.Brush.Style = TBrushStyle::bsSolid;
  Canvas.Brush.Color = Light;
  Canvas.FillRect(Rect(R.Left, R.Top, R.Right - 1, R.Top + 1));
  Canvas.FillRect(Rect(R.Left, R.Top, R.Left + 1, R.Bottom - 1));
  Canvas.Brush.Color = Dark;
  Canvas.FillRect(Rect(R.Right - 1, R.Top, R.Right, R.Bottom));
  Canvas.FillRect(Rect(R.Left, R.Bottom - 1, R.Right, R.Bottom));
}

// Does not stop at zero size: a width of 6 shrunk by 4 leaves Right two less than Left, so the
// caller has to test the result.
void Shrink(TRect& R, int By) {
  R.Left += By;
  R.Top += By;
  R.Right -= By;
  R.Bottom -= By;
}
}  // namespace

void DrawThumbnail(TBitmap& Src, TBitmap& Dst, TColor BackColor, int Margin, int ShadowSize,
                   TColor ShadowBackColor, TRect& PlacedRect) {
  // Cleared first, so the early return below reports that no picture was placed although the
  // background is already drawn.
  PlacedRect = TRect{};
  Src.SetPixelFormat(TPixelFormat::pf24bit);
  Dst.SetPixelFormat(TPixelFormat::pf24bit);
  TRect r = GraphicRect(Dst);
  TCanvas& canvas = Dst.Canvas();
  if (ShadowSize > 0) {
    BlendRectWithColor24(Dst, ShadowBackColor, 100, r);
    // Leaves a strip for the shadow at the right and bottom: a 100 x 80 Dst with ShadowSize 4
    // keeps 96 x 76 for the framed area.
    r.Right -= ShadowSize;
    r.Bottom -= ShadowSize;
    DropShadow24(Dst, r, ShadowSize, 70, true);
  }
  // Filled after the shadow, so r ends up in plain BackColor whatever the shadow step left inside
  // it.
  canvas.Brush.Style = TBrushStyle::bsSolid;
  canvas.Brush.Color = BackColor;
  canvas.FillRect(r);
  if (ShadowSize > 0) {
    Frame3D(canvas, r, 0xCCCCCC, 0x555555);
    Shrink(r, 1);
  }
  if (Margin > 0) Shrink(r, Margin);
  if (r.IsEmpty() || Src.Empty()) return;

  int w = Src.Width(), h = Src.Height();
  FitSizeInBox(w, h, r.Width(), r.Height());
  // Fitting a very long, thin picture can round its short side down to 0; one pixel is kept so
  // there is something to draw.
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  if (Src.Width() <= w && Src.Height() <= h) {  // thumbnails never enlarge
    w = Src.Width();
    h = Src.Height();
  }
  // Spare space is halved and an odd pixel goes to the right or bottom: a height of 42 in a box of
  // 64 starting at 6 lands at 6 + 11 = 17.
  const TRect t = Bounds(r.Left + (r.Width() - w) / 2, r.Top + (r.Height() - h) / 2, w, h);
  StretchCopy24Bicubic(Src, GraphicRect(Src), Dst, t, GraphicRect(Dst));
  PlacedRect = t;
}

// ---- Content bounds ---------------------------------------------------------

void FindContentRect(const TBitmap& Bitmap, int Tolerance, TColor BackColor, TRect& Rect) {
  Rect = TRect{};
  if (Bitmap.Empty()) return;
  const TBitmap* bmp = &Bitmap;
  // Declared at function level because bmp may point to it until the last scan.
  TBitmap converted;
  if (Bitmap.PixelFormat() != TPixelFormat::pf24bit) {
    converted.Assign(Bitmap);
    converted.SetPixelFormat(TPixelFormat::pf24bit);
    bmp = &converted;
  }
  const int w = bmp->Width(), h = bmp->Height();
  auto at = [bmp](int x, int y) {
    const uint8_t* p = bmp->ScanLine(y) + size_t(x) * 3;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
  };
  // With clNone the colour is read anew for each side, so borders may differ in colour from side
  // to side.
  auto reference = [&](int x, int y) {
    return BackColor != clNone ? PackPixel24(ColorToPixel24(BackColor)) : at(x, y);
  };
  auto rowIsBack = [&](int y, uint32_t ref) {
    for (int x = 0; x < w; ++x)
      if (!PixelsWithinTolerance(Tolerance, at(x, y), ref)) return false;
    return true;
  };
  // Tests the full height, trimmed rows included, so a column goes only if its pixels in the top
  // and bottom borders match too.
  auto columnIsBack = [&](int x, uint32_t ref) {
    for (int y = 0; y < h; ++y)
      if (!PixelsWithinTolerance(Tolerance, at(x, y), ref)) return false;
    return true;
  };
  // The parameter Rect hides the function of the same name, hence the leading ::.
  Rect = ::Rect(0, 0, w, h);
  uint32_t ref = reference(w / 2, 0);
  while (Rect.Top < Rect.Bottom && rowIsBack(Rect.Top, ref)) ++Rect.Top;
  // In a single-colour image the top scan has already run to h, and the Top < Bottom test keeps
  // this one from crossing it; left and right work the same way.
  ref = reference(w / 2, h - 1);
  while (Rect.Top < Rect.Bottom && rowIsBack(Rect.Bottom - 1, ref)) --Rect.Bottom;
  ref = reference(0, h / 2);
  while (Rect.Left < Rect.Right && columnIsBack(Rect.Left, ref)) ++Rect.Left;
  ref = reference(w - 1, h / 2);
  while (Rect.Left < Rect.Right && columnIsBack(Rect.Right - 1, ref)) --Rect.Right;
}

// ---- Derived image lists ----------------------------------------------------

namespace {
// A 24-bit W x H bitmap filled with Color with picture Index drawn on it.
TBitmap DrawOn(const TImageList32& List, int Index, int W, int H, int X, int Y, TColor Color) {
  TBitmap b;
  NewBitmap24(b, W, H, Color);
  // Draw accepts only a 24-bit target. Translucent pixels mix with Color here, so the choice of
  // Color shows at soft edges.
  List.Draw(b, X, Y, Index);
  return b;
}

// 255 where the key colour shows, 0 on the picture.
TBitmap KeyMask(const TBitmap& Drawn) {
  TBitmap mask;
  NewBitmap24(mask, Drawn.Width(), Drawn.Height(), clWhite);
  MaskExcludingColor(Drawn, mask, ImageListKeyColor, 7, true, GraphicRect(Drawn));
  return mask;
}

// perImage has to append exactly one picture per call, or indices in the new list stop matching
// those of List.
template <class F>
std::unique_ptr<TImageList32> BuildList(const TImageList32& List, F&& perImage) {
  try {
    auto out = std::make_unique<TImageList32>(List.Width(), List.Height());
    out->Reserve(List.Count());
    for (int i = 0; i < List.Count(); ++i) perImage(*out, i);
    return out;
  } catch (...) {
    // A derived list is a nicety: without it the toolbar falls back to the
    // source pictures, so no error goes further.
    return nullptr;
  }
}
}  // namespace

std::unique_ptr<TImageList32> BuildTintedImageList(const TImageList32& List, TColor Color,
                                                   int Amount) {
  const int w = List.Width(), h = List.Height();
  return BuildList(List, [&](TImageList32& out, int i) {
    TBitmap work = DrawOn(List, i, w, h, 0, 0, ImageListKeyColor);
    TintGrayKeyed24(work, ImageListKeyColor, Color, Amount);
    // After the tint the background is Color, not the key colour, so Color is what becomes
    // transparent.
    out.AddMasked(work, Color);
  });
}

std::unique_ptr<TImageList32> BuildDisabledImageList(const TImageList32& List, TColor TintColor,
                                                     int TintAmount, int BlurStrength) {
  const int w = List.Width(), h = List.Height();
  return BuildList(List, [&](TImageList32& out, int i) {
    // The shape comes from a drawing on the key colour, the colours from a second one on grey, so
    // the blur mixes grey and not the key colour into the edges.
    const TBitmap mask = KeyMask(DrawOn(List, i, w, h, 0, 0, ImageListKeyColor));
    TBitmap color = DrawOn(List, i, w, h, 0, 0, clGray);
    const TRect all = GraphicRect(color);
    // Grey comes before the tint; the other way round the tint would lose its hue as well.
    GrayscaleRect24(color, all);
    BlendRectWithColor24(color, TintColor, TintAmount, all);
    BlurRect3x3(&color, BlurStrength, false, all);
    TBitmap merged;
    MergeColorAndMaskToBitmap32(color, mask, merged, false);
    out.Add(merged);
  });
}

std::unique_ptr<TImageList32> BuildHotImageList(const TImageList32& List, int ShadowOpacity,
                                                int BlurStrength) {
  const int w = List.Width(), h = List.Height();
  return BuildList(List, [&](TImageList32& out, int i) {
    TBitmap mask = KeyMask(DrawOn(List, i, w, h, 0, 0, ImageListKeyColor));
    // The outline one pixel down and right, softened: the shadow's shape.
    TBitmap shadow = KeyMask(DrawOn(List, i, w + 2, h + 2, 1, 1, ImageListKeyColor));
    // For a 16 x 16 picture this mask is 18 x 18 with the shape in columns and rows 1 to 16, so
    // the blur has a pixel of room on each side.
    BlurRect3x3(&shadow, 100, true, GraphicRect(shadow));
    TBitmap color = DrawOn(List, i, w, h, 0, 0, clGray);
    CopyBitmap24Masked(color, GraphicRect(color), shadow, 0, 0, GraphicRect(shadow), &mask);
    CopyBitmap24Whole(shadow, color);
    PaintColorThroughMask(shadow, GraphicRect(shadow), mask, 0, 0, GraphicRect(mask), clBlack,
                          ShadowOpacity);
    BlurRect3x3(&color, BlurStrength, false, GraphicRect(color));
    TBitmap merged;
    MergeColorAndMaskToBitmap32(color, mask, merged, false);
    out.Add(merged);
  });
}
