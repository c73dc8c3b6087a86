// Framed thumbnails, the content bounds of an image (trimming a uniform
// border), and the toolbar's derived image lists (tinted, disabled and
// highlighted pictures built at start-up from one source list).
#pragma once

#include <memory>
#include <vector>

#include "platform/core/Types.h"
#include "platform/graphics/Bitmap.h"

// The background key colour under the toolbar pictures while they are
// redrawn into derived lists.
constexpr TColor ImageListKeyColor = 0xDCEDCE;

// A list of same-sized 32-bit pictures with straight alpha; the ui layer
// turns them into icons.
class TImageList32 {
 public:
  TImageList32(int Width, int Height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Count() const { return static_cast<int>(images_.size()); }
  void Reserve(int Count);

  // Adds a picture of the list's size and answers its index. A 32-bit one
  // keeps its alpha; any other is opaque. A picture of another size raises
  // EInvalidArgument.
  int Add(const TBitmap& Image);
  // Adds an opaque picture whose pixels of TransparentColor become fully
  // transparent.
  int AddMasked(const TBitmap& Image, TColor TransparentColor);
  // The stored 32-bit picture; raises EListError outside the list.
  const TBitmap& Image(int Index) const;
  // Draws picture Index enabled onto a 24-bit Dst with its top-left at
  // (X, Y): each pixel moves toward the picture by its alpha,
  // d + a x (s - d) div 255. Other formats and indices outside do nothing.
  void Draw(TBitmap& Dst, int X, int Y, int Index) const;
  void Clear() { images_.clear(); }

 private:
  int width_;
  int height_;
  std::vector<TBitmap> images_;
};

// Renders Src into the existing Dst (its size kept): the background, with
// ShadowSize > 0 a soft shadow on ShadowBackColor and a 3D frame, then Src
// fitted into what remains inside Margin, never enlarged, centred, with a
// bicubic stretch. PlacedRect receives where Src landed ((0, 0, 0, 0) when
// nothing was drawn). Both bitmaps are switched to 24-bit.
void DrawThumbnail(TBitmap& Src, TBitmap& Dst, TColor BackColor, int Margin, int ShadowSize,
                   TColor ShadowBackColor, TRect& PlacedRect);

// The bounds of what differs from the background: the top, bottom, left and
// right edges are trimmed in that order while their whole row or column lies
// within Tolerance of the reference (BackColor, or with clNone the pixel at
// the middle of that side of the bitmap). A single-colour image gives the
// empty (W, H, W, H); an empty bitmap (0, 0, 0, 0).
void FindContentRect(const TBitmap& Bitmap, int Tolerance, TColor BackColor, TRect& Rect);

// Derived lists of List's size with one picture per source picture, in the
// same order. On any error they answer nullptr.
//
// Tinted: each picture in grey moved toward Color by Amount percent (capped
// at 100; <= 0 leaves it unchanged), its background Color and transparent.
std::unique_ptr<TImageList32> BuildTintedImageList(const TImageList32& List, TColor Color,
                                                   int Amount);
// Disabled: grey, tinted toward TintColor by TintAmount percent, blurred at
// BlurStrength percent, transparent outside the picture's shape.
std::unique_ptr<TImageList32> BuildDisabledImageList(const TImageList32& List, TColor TintColor,
                                                     int TintAmount, int BlurStrength);
// Highlighted: the picture with a soft shadow below and right of it at
// ShadowOpacity percent, blurred at BlurStrength percent.
std::unique_ptr<TImageList32> BuildHotImageList(const TImageList32& List, int ShadowOpacity,
                                                int BlurStrength);
