// One GIF frame: geometry and pixel buffer, rendering to a bitmap (plain or
// dithered to the web palette, with a transparency mask), making a frame
// from a bitmap, drawing it on a canvas, and its place in the file.
#include <algorithm>
#include <cstring>
#include <new>

#include "formats/GifImage.h"
#include "platform/core/Numbers.h"
#include "platform/graphics/Canvas.h"

// Holds one frame's palette indexes and turns them into a bitmap, into drawn pixels or into file
// bytes, and back. PixelData is the master copy; the rendered bitmap, the mask and the palette are
// caches derived from it, so code that changes the indexes has to drop the bitmap and the mask.
// Rendering builds both caches in a single pass, and painting asks for the mask before the bitmap.
// Bitmaps come in through colour reduction, and file data through the extension blocks, the
// descriptor, the local table and then the pixels. A frame may exist without an image, but the
// image supplies the global colour table, the reduction settings, the progress reports and the
// screen size.
TGIFSubImage::TGIFSubImage(TGIFImage* Image) : TGIFItem(Image), LocalColorMap(this), ExtensionItems(this) {}

TGIFSubImage::~TGIFSubImage() { Clear(); }

// Brings the frame back to having no pixels, and runs first in both Assign methods and in
// LoadFromStream, so these can fill the members without leftovers. Clearing a vector keeps its
// capacity, hence the shrink_to_fit that asks for the memory to be given back.
void TGIFSubImage::Clear() {
  ExtensionItems.Clear();
  LocalColorMap.FreeEntries();
  PixelData.clear();
  PixelData.shrink_to_fit();
  height_ = 0;
  width_ = 0;
  IsTransparent = false;
  ControlExtension = nullptr;
  FreeBitmap();
  FreeMask();
  FramePalette.reset();
}

// A frame can have a size but no pixels yet, or only extension blocks, so the buffer and both
// dimensions are tested.
bool TGIFSubImage::GetEmpty() const { return PixelData.empty() || width_ == 0 || height_ == 0; }

// Index picks the edge: 1 left, 2 top, 3 width, 4 height; other values are ignored. Going through
// SetFrameBounds means a single changed value still gets the range check, the new buffer and the
// screen growth.
void TGIFSubImage::SetFrameBound(int Index, int Value) {
  switch (Index) {
    case 1: SetFrameBounds(Value, top_, width_, height_); break;
    case 2: SetFrameBounds(left_, Value, width_, height_); break;
    case 3: SetFrameBounds(left_, top_, Value, height_); break;
    case 4: SetFrameBounds(left_, top_, width_, Value); break;
    default: break;
  }
}

void TGIFSubImage::StoreBounds(int Left, int Top, int Width, int Height) {
  // The descriptor holds 16-bit values, and the screen must still hold the
  // frame's right and bottom edges.
  if (Left < 0 || Top < 0 || Width < 0 || Height < 0 || Left > 65535 || Top > 65535 || Width > 65535 ||
      Height > 65535 || int64_t(Left) + Width > 65535 || int64_t(Top) + Height > 65535)
    RaiseGifError(GifExceedsScreenText);
  // Assigned only after the whole test has passed, so a rejected call leaves the old bounds in
  // place. The limit covers the sums too: left 60000 with width 6000 gives 66000 and is refused.
  left_ = Left;
  top_ = Top;
  width_ = Width;
  height_ = Height;
}

// A new size throws the pixels away and starts with a zeroed buffer, while a mere move keeps the
// pixels and the caches. Afterwards the image's screen grows if the frame's right or bottom edge
// lies outside it; it is not made smaller here.
void TGIFSubImage::SetFrameBounds(int Left, int Top, int Width, int Height) {
  if (Width != width_ || Height != height_) {
    // The bounds go in first because AllocPixels takes its size from width_ and height_, and
    // because a refused size then leaves the caches and pixels untouched.
    StoreBounds(Left, Top, Width, Height);
    FreeBitmap();
    FreeMask();
    AllocPixels();
  } else {
    StoreBounds(Left, Top, Width, Height);
  }
  if (!image_) return;
  bool noted = false;
  if (image_->ScreenHeader.Width < Left + Width) {
    // A screen width of 0 means that no size has been set yet, so the first frame defines it
    // without a warning. With a screen of 100 and a frame from 50 to 170, the width becomes 170
    // and a warning is sent.
    if (image_->ScreenHeader.Width >= 1) {
      ReportWarning(1, GifWidthTooSmallText);
      noted = true;
    }
    // The cast can't cut anything off, as StoreBounds has already limited the sum to 65535.
    image_->ScreenHeader.Width = uint16_t(Left + Width);
  }
  if (image_->ScreenHeader.Height < Top + Height) {
    if (image_->ScreenHeader.Height > 0) {
      ReportWarning(1, GifHeightTooSmallText);
      noted = true;
    }
    image_->ScreenHeader.Height = uint16_t(Top + Height);
  }
  if (noted) ReportWarning(1, GifExceedsScreenText);
}

// Rows are stored top to bottom without padding, so with a width of 10 the pixel (3, 2) is at
// offset 23. Unlike RowAt this const method can't allocate, so a frame without pixels raises an
// error.
uint8_t TGIFSubImage::PixelAt(int X, int Y) const {
  if (X < 0 || Y < 0 || X >= width_ || Y >= height_ || GetEmpty()) RaiseGifError(GifInvalidPixelCoordsText);
  return PixelData[size_t(Y) * size_t(width_) + size_t(X)];
}

// Creates a zeroed buffer on first use, which lets a caller write rows straight after setting the
// size. If the area is still 0 there is nothing to point at and the call raises. The pointer is
// valid until the buffer is allocated or released again.
uint8_t* TGIFSubImage::RowAt(int Y) {
  if (PixelData.empty()) AllocPixels();
  if (PixelData.empty()) RaiseGifError(GifImageEmptyText);
  if (Y < 0 || Y >= height_) RaiseGifError(GifInvalidPixelCoordsText);
  return PixelData.data() + size_t(Y) * size_t(width_);
}

void TGIFSubImage::AllocPixels() {
  ReleasePixels();
  // Multiplied in 64 bits, since 65535 x 65535 does not fit in an int. A zero area is no error:
  // the frame just stays empty.
  const int64_t area = int64_t(width_) * height_;
  if (area <= 0) return;
  CheckBitmapSize(width_, height_, 8);
  try {
    PixelData.assign(size_t(area), 0);
  } catch (const std::bad_alloc&) {
    // Running out of memory is turned into a GIF error, so callers meet one kind of failure.
    RaiseGifError(GifDibAllocationText);
  }
}

void TGIFSubImage::ReleasePixels() {
  PixelData.clear();
  PixelData.shrink_to_fit();
}

// The local table wins over the global one. If both are empty the empty local table is returned,
// so callers get a usable reference but must check Count before they index it.
TGIFColorMap& TGIFSubImage::EffectiveColorMap() {
  if (LocalColorMap.Count() > 0) return LocalColorMap;
  if (image_ && image_->GlobalColorMap().Count() > 0) return image_->GlobalColorMap();
  return LocalColorMap;
}

// A local table marked as sorted, or at least one extension block, calls for version 2; a plain
// frame manages with 1.
int TGIFSubImage::RequiredVersion() const {
  return (LocalColorMap.SortedByUse || ExtensionItems.Count() > 0) ? 2 : 1;
}

// Without a control extension the answer is 0, which is also a valid index. Look at IsTransparent
// to learn whether the frame has transparency at all.
int TGIFSubImage::TransparentIndex() const { return ControlExtension ? ControlExtension->TransparentIndex() : 0; }

// ---------------------------------------------------------------- palette

TPalette TGIFSubImage::GetPalette() {
  // The order matters: a bitmap already rendered shows the palette really in use, then comes the
  // cached one, then dithering, which replaces the frame's own table with the web colours. A
  // palette taken from the image is not stored here, so a later change of the global table still
  // shows.
  if (FrameBitmap && !FrameBitmap->Palette().Empty()) return FrameBitmap->Palette();
  if (FramePalette) return *FramePalette;
  if (image_ && image_->UsesDithering()) {
    FramePalette = WebSafePalette();
    return *FramePalette;
  }
  if (LocalColorMap.Count() > 0) {
    FramePalette = LocalColorMap.CreatePaletteHandle();
    return *FramePalette;
  }
  // The image's palette may come from frame 0 again: asked from there, a
  // frame without any table has none.
  if (image_ && !image_->InGetPalette) return image_->GetPalette();
  return TPalette();
}

// Replaces the colours used for plain rendering, not the local table or the pixel indexes.
// Dropping the bitmap is what makes the next RenderBitmap pick up the new palette.
void TGIFSubImage::SetPalette(const TPalette& Palette) {
  if (FramePalette && *FramePalette == Palette) return;
  FramePalette = Palette;
  if (FrameBitmap && FrameBitmap->Palette() != Palette) {
    FreeBitmap();
    if (image_) {
      image_->PaletteModified = true;
      image_->Changed();
    }
  }
}

// ---------------------------------------------------------------- rendering

void TGIFSubImage::FreeBitmap() { FrameBitmap.reset(); }

void TGIFSubImage::FreeMask() {
  FrameMask.reset();
  // Pending means "not tried yet", which differs from a null FrameMask: a frame that was rendered
  // and had no transparent pixel has no mask and nothing pending.
  MaskPending = true;
}

void TGIFSubImage::SetHasFrameBitmap(bool Value) {
  if (Value)
    RenderBitmap();
  else
    FreeBitmap();
}

bool TGIFSubImage::EnsureMask() {
  if (MaskPending && IsTransparent) {
    // The mask is made only while a bitmap is being built, and RenderBitmap returns at once if it
    // already has one, so the old bitmap must go first.
    FreeBitmap();
    RenderBitmap();
  }
  return FrameMask != nullptr;
}

// Returns the cached bitmap or builds it; the frame keeps ownership. The result is null for an
// empty frame and after a cancelled rendering, so callers have to test it.
TBitmap* TGIFSubImage::RenderBitmap() {
  if (FrameBitmap || GetEmpty()) return FrameBitmap.get();
  if (image_) image_->Progress(TProgressStage::psStarting, 0, false, GifRenderingText);
  bool ok = false;
  try {
    BuildBitmap(image_ && image_->UsesDithering());
    ok = true;
  } catch (const EAbort&) {
    // EAbort is a cancel, for example from a progress handler, and is not passed on: the caller
    // gets null. Other exceptions clean up in the same way but go on to the caller. FreeMask also
    // sets MaskPending again, so a later attempt can build the mask.
    FreeBitmap();
    FreeMask();
  } catch (...) {
    FreeBitmap();
    FreeMask();
    if (image_) image_->Progress(TProgressStage::psEnding, 0, image_->PaletteModified, GifRenderingText);
    throw;
  }
  if (image_) {
    image_->Progress(TProgressStage::psEnding, ok ? 100 : 0, image_->PaletteModified, GifRenderingText);
    if (image_->PaletteModified) image_->Changed();
  }
  return FrameBitmap.get();
}

void TGIFSubImage::BuildBitmap(bool Dithered) {
  const bool wantMask = MaskPending && IsTransparent;
  // Cleared even when the frame is not transparent. Code that makes a frame transparent later must
  // therefore call FreeMask, as ApplyTransparencyMask does, or no mask will be built.
  MaskPending = false;
  const TPalette palette = Dithered ? WebSafePalette() : GetPalette();
  TPalette padded = palette;
  // Pixels can hold any value up to 255, even with a shorter colour table, so the bitmap gets a
  // full palette.
  padded.SetCount(256);
  auto bitmap = std::make_unique<TBitmap>(width_, height_, TPixelFormat::pf8bit);
  bitmap->SetPalette(padded);

  const int ti = TransparentIndex();
  std::unique_ptr<TBitmap> mask;
  int64_t maskBits = 0;
  if (wantMask && !FrameMask) {
    mask = std::make_unique<TBitmap>(width_, height_, TPixelFormat::pf1bit);
    mask->SetPalette(MonochromePalette());
    // The mask bits are only ORed in below, so the rows have to start at 0, which stands for
    // opaque.
    for (int y = 0; y < height_; ++y) std::memset(mask->ScanLine(y), 0, size_t(BytesPerScanline(width_, 1)));
  }

  if (!Dithered) {
    for (int y = 0; y < height_; ++y) {
      const uint8_t* src = PixelData.data() + size_t(y) * size_t(width_);
      std::memcpy(bitmap->ScanLine(y), src, size_t(width_));
      if (mask) {
        uint8_t* m = mask->ScanLine(y);
        for (int x = 0; x < width_; ++x)
          if (src[x] == ti) {
            // The leftmost pixel is the highest bit: x = 10 sets bit 0x20 in byte 1.
            m[x >> 3] |= uint8_t(0x80 >> (x & 7));
            ++maskBits;
          }
      }
      // Reports once per 32 rows to keep the handler's cost low. Row 31 of 200 gives 3100 / 200 =
      // 15 percent.
      if (image_ && (y & 31) == 31)
        image_->Progress(TProgressStage::psRunning, int(int64_t(y) * 100 / height_), false, GifRenderingText);
    }
  } else {
    TGIFColorMap& map = EffectiveColorMap();
    const int count = map.Count();
    const uint8_t* entries = map.Entries();
    TNetscapeColorLookup lookup(palette);
    TFloydSteinbergDitherer dither(width_, lookup);
    uint8_t transparentCube = 0;
    if (mask && count > 0) {
      const TColor c = map.ColorAt(ti < count ? ti : 0);
      transparentCube = uint8_t((MulDiv(36, GetRValue(c), 51) + MulDiv(6, GetGValue(c), 51) + GetBValue(c) / 51 + 1) & 0xFF);
    }
    for (int y = 0; y < height_; ++y) {
      const uint8_t* src = PixelData.data() + size_t(y) * size_t(width_);
      uint8_t* dst = bitmap->ScanLine(y);
      uint8_t* m = mask ? mask->ScanLine(y) : nullptr;
      // Transparent pixels are skipped in the loop, so their bytes are filled in beforehand.
      if (m) std::memset(dst, transparentCube, size_t(width_));
      // The ditherer chooses the next column, and the loop ends when it leaves the row on either
      // side. Each path through the body must therefore move it on, or the loop would not end.
      for (int x = dither.CurrentColumn; x >= 0 && x < width_; x = dither.CurrentColumn) {
        const int v = src[x];
        if (m && v == ti) {
          m[x >> 3] |= uint8_t(0x80 >> (x & 7));
          ++maskBits;
          // A transparent pixel is passed over without giving a colour to the ditherer, but the
          // column still has to advance.
          dither.AdvanceColumn();
          continue;
        }
        int r = 0, g = 0, b = 0;
        // An index beyond the table is drawn as black instead of reading past the entries.
        if (v < count) {
          r = entries[v * 3];
          g = entries[v * 3 + 1];
          b = entries[v * 3 + 2];
        }
        int mr, mg, mb;
        dst[x] = uint8_t(dither.DitherPixel(r, g, b, mr, mg, mb));
      }
      dither.NextRow();
      if (image_ && (y & 31) == 31)
        image_->Progress(TProgressStage::psRunning, int(int64_t(y) * 100 / height_), false, GifRenderingText);
    }
  }
  // A mask without a single set bit is thrown away, so EnsureMask returns false and the frame is
  // painted as opaque. Both results are stored only here at the end, so an exception further up
  // leaves no half-built bitmap behind.
  if (mask && maskBits > 0) FrameMask = std::move(mask);
  FrameBitmap = std::move(bitmap);
}

// ---------------------------------------------------------------- assignment

void TGIFSubImage::Assign(const TGIFSubImage* Source) {
  if (Source == this) return;
  Clear();
  if (!Source) return;
  // The members are copied directly and not through SetFrameBounds, so copying neither enlarges
  // the target's screen nor sends warnings. The local table's contents are copied, while a frame
  // that relied on a global table will use that of its new image.
  if (!Source->GetEmpty()) {
    left_ = Source->left_;
    top_ = Source->top_;
    width_ = Source->width_;
    height_ = Source->height_;
    Separator = Source->Separator;
    Packed = Source->Packed;
    IsTransparent = Source->IsTransparent;
    PixelData = Source->PixelData;
    LocalColorMap.Assign(Source->LocalColorMap);
  }
  // The blocks are made again through the file format. A frame without
  // pixels (a trailing comment) keeps its blocks too.
  if (Source->ExtensionItems.Count() > 0) {
    TMemoryStream s;
    // The cast is needed because SaveItemsToStream is not const.
    const_cast<TGIFExtensionList&>(Source->ExtensionItems).SaveItemsToStream(s);
    s.SetPosition(0);
    ExtensionItems.LoadItemsFromStream(s);
  }
  // Copying the rendered bitmap saves rendering it again. The mask is not copied, but Clear left
  // it pending, so EnsureMask builds it when needed.
  if (!Source->GetEmpty() && Source->FrameBitmap) FrameBitmap = std::make_unique<TBitmap>(*Source->FrameBitmap);
}

namespace {

// An 8-bit mask of a bitmap's transparent colour: 255 where the pixel has
// it, 0 elsewhere.
TBitmap TransparencyMaskOf(const TBitmap& bitmap) {
  TBitmap mask(bitmap.Width(), bitmap.Height(), TPixelFormat::pf8bit);
  mask.SetPalette(GrayPalette256());
  const TColor key = bitmap.TransparentColor() & 0xFFFFFF;
  const int w = bitmap.Width(), h = bitmap.Height();
  if (bitmap.PixelFormat() == TPixelFormat::pf8bit) {
    uint8_t hit[256] = {};
    const TPalette& p = bitmap.Palette();
    // Each palette entry is compared once and the pixels then only look up the result. Two entries
    // with the key colour both count as transparent, and indexes past the palette stay opaque.
    for (int i = 0; i < p.Count(); ++i) hit[i] = QuadToColor(p[i]) == key ? 255 : 0;
    for (int y = 0; y < h; ++y) {
      const uint8_t* s = bitmap.ScanLine(y);
      uint8_t* d = mask.ScanLine(y);
      for (int x = 0; x < w; ++x) d[x] = hit[s[x]];
    }
  } else if (bitmap.PixelFormat() == TPixelFormat::pf24bit) {
    // The rows hold blue, green, red in that order, so the key is taken apart once and compared
    // byte by byte.
    const uint8_t r = GetRValue(key), g = GetGValue(key), b = GetBValue(key);
    for (int y = 0; y < h; ++y) {
      const uint8_t* s = bitmap.ScanLine(y);
      uint8_t* d = mask.ScanLine(y);
      for (int x = 0; x < w; ++x, s += 3) d[x] = (s[0] == b && s[1] == g && s[2] == r) ? 255 : 0;
    }
  } else {
    for (int y = 0; y < h; ++y) {
      uint8_t* d = mask.ScanLine(y);
      for (int x = 0; x < w; ++x) d[x] = (bitmap.GetPixelColor(x, y) & 0xFFFFFF) == key ? 255 : 0;
    }
  }
  return mask;
}

}  // namespace

void TGIFSubImage::Assign(const TBitmap& Source) {
  Clear();
  if (Source.Empty()) return;
  // Setting the bounds also grows the image's screen if needed. The width goes in while the height
  // is still 0, so the pixels are first allocated by the second call.
  SetFrameBound(3, Source.Width());
  SetFrameBound(4, Source.Height());

  const int bpp = Source.BitsPerPixel();
  if (bpp == 1 || bpp == 4 || bpp == 8) {
    // A palette bitmap keeps its colours and indexes. The copy stays on as the rendered bitmap,
    // and its transparent flag is switched off because transparency is handled by the mask at the
    // end.
    FrameBitmap = std::make_unique<TBitmap>(Source);
    FrameBitmap->SetTransparent(false);
  } else {
    TBitmap work(Source);
    FrameBitmap = QuantizeBitmapColors(work, image_ ? image_->ReductionMode : GifDefaultReductionMode,
                                       image_ ? image_->DitherKind : GifDefaultDitherKind, nullptr,
                                       uint8_t(image_ ? image_->QuantizeBits() : GifDefaultQuantizeBits));
    if (!FrameBitmap || FrameBitmap->Empty()) {
      FreeBitmap();
      RaiseGifError(GifUnsupportedObjectText);
    }
  }
  AllocPixels();
  if (image_) image_->Progress(TProgressStage::psStarting, 0, false, GifConvertingText);
  try {
    TBitmap& fb = *FrameBitmap;
    const int fbpp = fb.BitsPerPixel();
    // Reduction may return a bitmap without a palette. It is brought to 24 bits because the
    // default case below steps three bytes per pixel and collects its colours one at a time.
    if (fbpp != 1 && fbpp != 4 && fbpp != 8) fb.SetPixelFormat(TPixelFormat::pf24bit);
    const int w = width_, h = height_;
    if (fbpp == 1 || fbpp == 4 || fbpp == 8) LocalColorMap.LoadFromPalette(fb.Palette());
    struct TCacheSlot {
      TColor Color = clNone;
      // The last eight colours are remembered, since neighbouring pixels often repeat and a search
      // of the whole table for each one would be slow. An unused slot holds clNone, which no RGB
      // value equals.
      int Index = -1;
    } cache[8];
    int lastHit = 0;
    for (int y = 0; y < h; ++y) {
      const uint8_t* src = fb.ScanLine(y);
      uint8_t* dst = PixelData.data() + size_t(y) * size_t(w);
      switch (fb.BitsPerPixel()) {
        case 1:
          // Bits run from high to low: pixel 10 is bit 5 of byte 1.
          for (int x = 0; x < w; ++x) dst[x] = (src[x >> 3] >> (7 - (x & 7))) & 1;
          break;
        case 4:
          // The even pixel is in the upper half of the byte, the odd one in the lower half.
          for (int x = 0; x < w; ++x) dst[x] = (x & 1) ? (src[x >> 1] & 0x0F) : (src[x >> 1] >> 4);
          break;
        case 8:
          std::memcpy(dst, src, size_t(w));
          break;
        default:
          for (int x = 0; x < w; ++x, src += 3) {
            const TColor c = RGB(src[2], src[1], src[0]);
            int index = -1;
            // Searches backwards from the latest hit and wraps around: from slot 2 it goes 2, 1,
            // 0, 7 and so on. Adding 7 and masking with 7 is a step of minus one.
            for (int k = 0, slot = lastHit; k < 8; ++k, slot = (slot + 7) & 7)
              if (cache[slot].Color == c) {
                index = cache[slot].Index;
                lastHit = slot;
                break;
              }
            if (index < 0) {
              index = LocalColorMap.AppendUniqueColor(c);
              // A new colour goes into the slot after the last hit, overwriting what was there.
              lastHit = (lastHit + 1) & 7;
              cache[lastHit] = TCacheSlot{c, index};
            }
            dst[x] = uint8_t(index);
          }
          break;
      }
      if (image_ && (y & 31) == 31)
        image_->Progress(TProgressStage::psRunning, int(int64_t(y) * 100 / h), false, GifConvertingText);
    }
    // Comes last because it rewrites indexes in PixelData and adds to the local table, both of
    // which must be complete by then.
    if (Source.Transparent()) ApplyTransparencyMask(TransparencyMaskOf(Source));
  } catch (...) {
    if (image_) image_->Progress(TProgressStage::psEnding, 0, image_->PaletteModified, GifConvertingText);
    throw;
  }
  if (image_) image_->Progress(TProgressStage::psEnding, 100, image_->PaletteModified, GifConvertingText);
}

void TGIFSubImage::AssignTo(TBitmap& Dest) {
  TBitmap* b = RenderBitmap();
  if (b)
    Dest.Assign(*b);
  else
    Dest.Clear();
}

// Gives the pixels marked in Mask an index of their own and adds a control extension that names
// it. Nonzero mask pixels are the transparent ones; frame pixels outside a smaller mask stay as
// they are.
void TGIFSubImage::ApplyTransparencyMask(const TBitmap& Mask) {
  int ti;
  if (FixedTransparentIndex) {
    // A shorter table (the 216 web colours) grows to 256 entries so that
    // the fixed index exists.
    if (LocalColorMap.Count() < 256) {
      LocalColorMap.Reserve(256);
      while (LocalColorMap.Count() < 256) LocalColorMap.AppendColor(clBlack);
    }
    LocalColorMap.ReplaceColor(255, clBlack);
    ti = 255;
  } else {
    LocalColorMap.SortByUse();
    // The extra entry needs a free place. An empty or full table means returning with the frame
    // still opaque; with 200 entries the transparent index becomes 200. The sort comes before the
    // append so that it can't move the new entry.
    if (LocalColorMap.Count() == 0 || LocalColorMap.Count() >= 256) return;
    ti = LocalColorMap.AppendColor(clBlack);
  }
  bool any = false;
  const int w = std::min(width_, Mask.Width()), h = std::min(height_, Mask.Height());
  for (int y = 0; y < h; ++y) {
    uint8_t* dst = PixelData.data() + size_t(y) * size_t(width_);
    if (Mask.PixelFormat() == TPixelFormat::pf8bit) {
      const uint8_t* m = Mask.ScanLine(y);
      for (int x = 0; x < w; ++x)
        if (m[x] != 0) {
          dst[x] = uint8_t(ti);
          any = true;
        }
    } else {
      for (int x = 0; x < w; ++x)
        if ((Mask.GetPixelColor(x, y) & 0xFFFFFF) != 0) {
          dst[x] = uint8_t(ti);
          any = true;
        }
    }
  }
  if (any) {
    auto gce = std::make_unique<TGIFGraphicControlExtension>(this);
    gce->SetTransparentFlag(true);
    gce->SetTransparentIndex(ti);
    ExtensionItems.Add(std::move(gce));
    // The cached bitmap was made from the old indexes, and the mask has to be pending again for
    // the new transparency to show.
    FreeBitmap();
    FreeMask();
  } else {
    // No pixel was marked, so the entry added for transparency is taken out again.
    LocalColorMap.RemoveColor(ti);
  }
}

// ---------------------------------------------------------------- drawing

TRect TGIFSubImage::ScaleToTarget(const TRect& Target) const {
  const int iw = image_ && image_->Width() > 0 ? image_->Width() : std::max(1, left_ + width_);
  const int ih = image_ && image_->Height() > 0 ? image_->Height() : std::max(1, top_ + height_);
  const int tw = Target.Right - Target.Left, th = Target.Bottom - Target.Top;
  // The edges are scaled, not the size, so frames that touch on the screen still touch when
  // stretched. On a screen 200 wide, a frame from 50 to 150 drawn into a target from 0 to 400
  // covers 100 to 300.
  return Rect(Target.Left + MulDiv(left_, tw, iw), Target.Top + MulDiv(top_, th, ih),
              Target.Left + MulDiv(left_ + width_, tw, iw), Target.Top + MulDiv(top_ + height_, th, ih));
}

void TGIFSubImage::PaintFrame(TCanvas& Canvas, TRect Target, bool Tile, bool Transparent) {
  // Tiles are drawn in their natural size, so only a single picture is scaled from screen to
  // target coordinates.
  if (!Tile) Target = ScaleToTarget(Target);
  PaintFrameStretched(Canvas, Target, Tile, Transparent);
}

namespace {

// Copies the frame's pixels stretched onto Dest where the mask is 0; the
// destination stays where it is 1.
void MaskedStretch(TCanvas& canvas, const TRect& dest, const TBitmap& source, const TBitmap& mask) {
  TBitmap& target = canvas.Bitmap();
  const int dw = dest.Right - dest.Left, dh = dest.Bottom - dest.Top;
  // Also protects the divisions by dw and dh below.
  if (dw <= 0 || dh <= 0 || source.Empty()) return;
  const TRect clip = canvas.ClipRect();
  const int x0 = std::max(dest.Left, clip.Left), x1 = std::min(dest.Right, clip.Right);
  const int y0 = std::max(dest.Top, clip.Top), y1 = std::min(dest.Bottom, clip.Bottom);
  if (x0 >= x1 || y0 >= y1) return;
  const int sw = source.Width(), sh = source.Height();
  TColor colors[256];
  const TPalette& p = source.Palette();
  // Filled up to 256 entries so that any 8-bit index has a colour. The source must be an 8-bit
  // bitmap and the mask a 1-bit one of the same size.
  for (int i = 0; i < 256; ++i) colors[i] = i < p.Count() ? QuadToColor(p[i]) : clBlack;
  const bool direct = target.PixelFormat() == TPixelFormat::pf24bit || target.PixelFormat() == TPixelFormat::pf32bit;
  const int step = target.PixelFormat() == TPixelFormat::pf32bit ? 4 : 3;
  for (int y = y0; y < y1; ++y) {
    const int sy = int(int64_t(y - dest.Top) * sh / dh);
    const uint8_t* srow = source.ScanLine(sy);
    const uint8_t* mrow = mask.ScanLine(sy);
    uint8_t* drow = direct ? target.ScanLine(y) : nullptr;
    for (int x = x0; x < x1; ++x) {
      // Measured from the full rectangle and not from the clipped one, so clipping doesn't shift
      // the picture. Stretching 100 pixels to 300, offset 299 reads column 99, so the last column
      // is never passed.
      const int sx = int(int64_t(x - dest.Left) * sw / dw);
      if (mrow[sx >> 3] & (0x80 >> (sx & 7))) continue;
      const TColor c = colors[srow[sx]];
      if (direct) {
        uint8_t* d = drow + x * step;
        d[0] = GetBValue(c);
        d[1] = GetGValue(c);
        d[2] = GetRValue(c);
      } else {
        target.SetPixelColor(x, y, c);
      }
    }
  }
  // Rows written through ScanLine pointers bypass the canvas, so the change is announced once
  // here.
  target.Changed();
}

}  // namespace

void TGIFSubImage::PaintFrameStretched(TCanvas& Canvas, const TRect& Target, bool Tile, bool Transparent) {
  // Must come before RenderBitmap: EnsureMask may free the bitmap and build another, which would
  // leave an earlier pointer dangling.
  const bool masked = Transparent && IsTransparent && EnsureMask();
  TBitmap* bitmap = RenderBitmap();
  if (!bitmap) return;
  auto paint = [&](const TRect& dest) {
    if (masked && FrameMask && bitmap->PixelFormat() == TPixelFormat::pf8bit)
      MaskedStretch(Canvas, dest, *bitmap, *FrameMask);
    else
      Canvas.StretchDraw(dest, *bitmap);
  };
  if (Tile) {
    // The step is the whole screen, not the frame, so each tile shows the frame at its own offset.
    // With a screen width of 100 and left 10, tiles start at 10, 110, 210.
    const int stepX = image_ && image_->Width() > 0 ? image_->Width() : std::max(1, width_);
    const int stepY = image_ && image_->Height() > 0 ? image_->Height() : std::max(1, height_);
    for (int y = Target.Top + top_; y < Target.Bottom; y += stepY)
      for (int x = Target.Left + left_; x < Target.Right; x += stepX) paint(Rect(x, y, x + width_, y + height_));
  } else {
    paint(Target);
  }
}

// ---------------------------------------------------------------- file

void TGIFSubImage::LoadFromStream(TStream& Stream) {
  Clear();
  ExtensionItems.LoadItemsFromStream(Stream);
  uint8_t b = 0;
  if (Stream.Read(&b, 1) != 1) return;
  // The byte was only a peek and is put back, as it may be the first byte of the descriptor. A
  // trailer, a zero byte or the end of the data means that the blocks just read belong to a frame
  // without pixels.
  Stream.Seek(-1, TSeekOrigin::soCurrent);
  if (b == ';' || b == 0) return;
  uint8_t d[10];
  ReadExact(Stream, d, 10);
  Separator = d[0];
  // Values are stored low byte first: 0x2C followed by 0x01 is 300.
  int left = d[1] | (d[2] << 8), top = d[3] | (d[4] << 8);
  int width = d[5] | (d[6] << 8), height = d[7] | (d[8] << 8);
  Packed = d[9];
  // A missing size is replaced by the screen's, with a warning instead of an error.
  if (width == 0 || height == 0) {
    width = image_ ? image_->Width() : 0;
    height = image_ ? image_->Height() : 0;
    ReportWarning(1, GifExceedsScreenText);
  }
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  // The low three bits give the table size: 0 means 2 entries and 7 means 256.
  if (Packed & 0x80) LocalColorMap.LoadFromStream(Stream, 2 << (Packed & 7));
  DecodePixels(Stream);
}

void TGIFSubImage::SaveToStream(TStream& Stream) {
  ExtensionItems.SaveItemsToStream(Stream);
  // A frame without pixels writes only its extension blocks, the counterpart of the early returns
  // when loading.
  if (GetEmpty()) return;
  // Only the interlace bit and two reserved bits survive; the table bits are worked out again
  // because the table may have changed since loading.
  uint8_t packed = Packed & (0x40 | 0x10 | 0x08);
  if (LocalColorMap.Count() > 0) {
    packed |= 0x80;
    if (LocalColorMap.SortedByUse) packed |= 0x20;
    // The size is stored less one: 8 bits become 7, which loading turns back into 2 << 7 = 256
    // entries.
    packed |= uint8_t((LocalColorMap.EntryBits() - 1) & 7);
  }
  Packed = packed;
  const uint8_t d[10] = {0x2C, uint8_t(left_), uint8_t(left_ >> 8), uint8_t(top_), uint8_t(top_ >> 8),
                         uint8_t(width_), uint8_t(width_ >> 8), uint8_t(height_), uint8_t(height_ >> 8), Packed};
  Stream.WriteBuffer(d, 10);
  LocalColorMap.SaveToStream(Stream);
  EncodePixels(Stream);
}
