/*
 * Turns pictures between key-colour, grey-mask and alpha transparency and cuts them down to small
 * palettes. The 256-colour routes keep a fixed order: the colours are reduced, pixels that happen
 * to equal the key are moved off it, and then the key is painted where the mask says transparent,
 * so the key stays exact. The GIF route builds on that result and finds the key again in the
 * frame's colour map. Flattening and the 32-bit case start from separate colour and mask planes.
 * No state is kept between calls.
 */
#include "formats/BitmapConversions.h"

#include <algorithm>
#include <cstring>

#include "formats/GifImage.h"
#include "formats/pngimage.h"
#include "formats/registry.h"
#include "pixel/ColorCount.h"
#include "pixel/Pixel24.h"

namespace {

bool Is24(const TBitmap& b) { return b.PixelFormat() == TPixelFormat::pf24bit; }
bool Is32(const TBitmap& b) { return b.PixelFormat() == TPixelFormat::pf32bit; }
bool SameSize(const TBitmap& a, const TBitmap& b) {
  return a.Width() == b.Width() && a.Height() == b.Height();
}
TRect Whole(const TBitmap& b) { return Rect(0, 0, b.Width(), b.Height()); }

// A frame number out of range falls back to frame 0, so null means only that the GIF has no
// frames.
TGIFSubImage* FrameOf(TGIFImage& Gif, int FrameIndex) {
  if (Gif.Frames.Count() == 0) return nullptr;
  if (FrameIndex < 0 || FrameIndex >= Gif.Frames.Count()) FrameIndex = 0;
  return Gif.Frames[FrameIndex];
}

bool FrameIsTransparent(const TGIFSubImage& Frame) {
  return Frame.ControlExtension && Frame.ControlExtension->Transparent();
}

// Pixels of a 24-bit bitmap equal to Key become (R, G +- 3, B), so that the
// key marks transparent pixels only.
void NudgeOffKey(TBitmap& Bitmap, TColor Key) {
  // Scan lines hold blue, green, red in that order, so the key is taken apart once into bytes of
  // the same order.
  const uint8_t kb = uint8_t(GetBValue(Key)), kg = uint8_t(GetGValue(Key)), kr = uint8_t(GetRValue(Key));
  for (int y = 0; y < Bitmap.Height(); ++y) {
    uint8_t* p = Bitmap.ScanLine(y);
    // Green moves towards the middle of its range, so the byte cannot wrap: KeyColor's green 237
    // becomes 234, and a green of 0 becomes 3.
    for (int x = 0; x < Bitmap.Width(); ++x, p += 3)
      if (p[0] == kb && p[1] == kg && p[2] == kr) p[1] = uint8_t(kg < 128 ? kg + 3 : kg - 3);
  }
}

// The reduction of TransparentTo256's colour plane to 256 colours.
void ReduceTo256(TBitmap& Plane, bool Dither, int PaletteKind, const TPalette* CallerPalette) {
  // This flag goes with every palette kind, since the steps after the reduction can add two
  // colours: the nudged key colour and the key itself.
  uint8_t flags = ReduceFlags::KeepTwoFree;
  if (Dither) flags |= ReduceFlags::Dither;
  const TPalette* palette = nullptr;
  if (PaletteKind == 1) flags |= ReduceFlags::Halftone;
  if (PaletteKind == 2) flags |= ReduceFlags::WebSafe;
  // A kind of 3 or more without a palette sets no palette flag and so runs like kind 0.
  if (PaletteKind >= 3 && CallerPalette) {
    flags |= ReduceFlags::CallerPalette;
    palette = CallerPalette;
  }
  ReduceColorCount24(&Plane, 256, flags, palette);
}

// A white 24-bit plane of the bitmap's size with 0 where the pixel is the
// colour Key.
void KeyedOpacity(const TBitmap& Bitmap, TColor Key, TBitmap& Opacity, uint8_t Keyed, uint8_t Other) {
  // The loop steps three bytes a pixel through both bitmaps, so Bitmap must be 24-bit;
  // TransparentTo256 calls this only on that branch.
  Opacity = TBitmap(Bitmap.Width(), Bitmap.Height(), TPixelFormat::pf24bit);
  const uint8_t kb = uint8_t(GetBValue(Key)), kg = uint8_t(GetGValue(Key)), kr = uint8_t(GetRValue(Key));
  for (int y = 0; y < Bitmap.Height(); ++y) {
    const uint8_t* s = Bitmap.ScanLine(y);
    uint8_t* d = Opacity.ScanLine(y);
    for (int x = 0; x < Bitmap.Width(); ++x, s += 3, d += 3) {
      const uint8_t v = (s[0] == kb && s[1] == kg && s[2] == kr) ? Keyed : Other;
      d[0] = d[1] = d[2] = v;
    }
  }
}

// Works for any pixel format because it reads colours, not bytes, and stops at the first other
// colour. A bitmap without pixels answers true, so the caller rules that out first.
bool EveryPixelBlackOrWhite(const TBitmap& Bitmap) {
  for (int y = 0; y < Bitmap.Height(); ++y)
    for (int x = 0; x < Bitmap.Width(); ++x) {
      const TColor c = Bitmap.GetPixelColor(x, y) & 0xFFFFFF;
      if (c != 0 && c != 0xFFFFFF) return false;
    }
  return true;
}

}  // namespace

// ---------------------------------------------------------------- graphics and GIF frames

void RenderGraphicToBitmap(const TGraphic& Graphic, TBitmap& Bitmap) {
  // The graphic is drawn into a picture of its own first: its size and transparency must be known
  // before Bitmap can be set up.
  TBitmap picture;
  Graphic.AssignToBitmap(picture);
  const bool transparent = picture.Transparent();
  Bitmap.Clear();
  Bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  Bitmap.SetTransparent(false);
  Bitmap.SetSize(picture.Width(), picture.Height());
  // A graphic without pixels ends here, with Bitmap empty and not transparent.
  if (Bitmap.Empty()) return;
  const TColor background = transparent ? KeyColor : clWhite;
  // Only the low 24 bits are compared, on both sides. For an opaque picture key is never looked
  // at.
  const TColor key = transparent ? (picture.TransparentColor() & 0xFFFFFF) : clNone;
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) {
      const TColor c = picture.GetPixelColor(x, y) & 0xFFFFFF;
      Bitmap.SetPixelColor(x, y, transparent && c == key ? background : c);
    }
  if (transparent) {
    Bitmap.SetTransparentColor(KeyColor);
    Bitmap.SetTransparent(true);
  }
}

void GifFrameToBitmap(TGIFImage& Gif, TBitmap& Bitmap, int FrameIndex, bool UniqueKey) {
  TGIFSubImage* frame = FrameOf(Gif, FrameIndex);
  if (!frame) {
    Bitmap.Clear();
    return;
  }
  // A frame without a colour table opens without its transparency; a
  // transparent index past the table (a damaged file) is never rewritten.
  if (FrameIsTransparent(*frame) && frame->EffectiveColorMap().Count() > 0) {
    const int t = frame->ControlExtension->TransparentIndex();
    TGIFColorMap& map = frame->EffectiveColorMap();
    TColor c = map.ColorAt(t);
    // Bitmap transparency goes by colour, so a visible entry with the same colour would vanish
    // too. With red at entries 0 and 5 and t = 5, the count reaches 2, entry 5 becomes KeyColor
    // and entry 0 stays red and visible. The change is made in Gif's own map.
    if (UniqueKey) {
      int seen = 0;
      for (int i = 0; i < map.Count() && seen < 2; ++i)
        if (map.ColorAt(i) == c) ++seen;
      if (seen >= 2 && t < map.Count()) {
        map.ReplaceColor(t, KeyColor);
        // The frame's bitmap and palette were made from the old map; they are dropped before
        // AssignTo so that the new colour shows.
        frame->FreeBitmap();
        frame->ReleasePalette();
        c = KeyColor;
      }
    }
    frame->AssignTo(Bitmap);
    Bitmap.SetTransparentColor(c);
    Bitmap.SetTransparent(true);
  } else {
    frame->AssignTo(Bitmap);
    Bitmap.SetTransparent(false);
  }
}

void SetGifFrameTransparentColor(TGIFImage& Gif, int FrameIndex, TColor Color) {
  TGIFSubImage* frame = FrameOf(Gif, FrameIndex);
  // A missing frame or one without transparency is left as it is.
  if (!frame || !FrameIsTransparent(*frame)) return;
  frame->EffectiveColorMap().ReplaceColor(frame->ControlExtension->TransparentIndex(), Color);
  frame->FreeBitmap();
  frame->ReleasePalette();
}

// ---------------------------------------------------------------- 256 colours with transparency

void TransparentTo256(const TBitmap& Bitmap, TBitmap& Result, bool Dither, int PaletteKind,
                      const TPalette* CallerPalette) {
  const bool is32 = Is32(Bitmap);
  if (!is32 && !(Is24(Bitmap) && Bitmap.Transparent())) return;
  TBitmap color, opacity;
  TColor key;
  if (is32) {
    SplitBitmap32ToColorAndMask(Bitmap, color, opacity);
    // The split gives 255 - alpha but the painting below tests opacity, so each byte is turned
    // back: alpha 100 arrived as 155, becomes 100 again and falls in the transparent range 0..128.
    for (int y = 0; y < opacity.Height(); ++y) {
      uint8_t* p = opacity.ScanLine(y);
      for (int i = 0; i < opacity.Width() * 3; ++i) p[i] = uint8_t(255 - p[i]);
    }
    key = KeyColor;
  } else {
    color.Assign(Bitmap);
    color.SetTransparent(false);
    key = Bitmap.TransparentColor() & 0xFFFFFF;
    // The mask comes from the unreduced source, because the reduction may give key pixels another
    // colour. 0 and 255 lie on either side of the limit of 128.
    KeyedOpacity(Bitmap, key, opacity, 0, 255);
  }
  ReduceTo256(color, Dither, PaletteKind, CallerPalette);
  NudgeOffKey(color, key);
  PaintColorWhereMaskInRange(opacity, Whole(opacity), color, 0, 0, Whole(color), key, 0, 128);
  // Bitmap is not read after this point, so the caller may pass one object as both source and
  // result.
  Result = std::move(color);
  Result.SetTransparentColor(key);
  Result.SetTransparent(true);
}

void MaskedBitmapToTransparent256(const TBitmap& Bitmap, const TBitmap& Mask, TBitmap& Result,
                                  bool Dither, int PaletteKind, const TPalette* CallerPalette) {
  if (!Is24(Bitmap) || !Is24(Mask)) return;
  TBitmap color(Bitmap);
  color.SetTransparent(false);
  ReduceTo256(color, Dither, PaletteKind, CallerPalette);
  NudgeOffKey(color, KeyColor);
  // High mask values mean transparent here. The limit is not the exact mirror of TransparentTo256:
  // mask 128 keeps its colour, while there the same pixel, at opacity 127, takes the key.
  PaintColorWhereMaskInRange(Mask, Whole(Mask), color, 0, 0, Whole(color), KeyColor, 129, 255);
  Result = std::move(color);
  Result.SetTransparentColor(KeyColor);
  Result.SetTransparent(true);
}

void BitmapToTransparentGif(const TBitmap& Bitmap, TGIFImage& Gif, bool Dither, int PaletteKind,
                            const TPalette* CallerPalette) {
  // The test of TransparentTo256 is repeated so that a bitmap it would refuse leaves Gif
  // untouched.
  if (!Is32(Bitmap) && !(Is24(Bitmap) && Bitmap.Transparent())) return;
  TBitmap reduced;
  TransparentTo256(Bitmap, reduced, Dither, PaletteKind, CallerPalette);
  const TColor key = reduced.TransparentColor() & 0xFFFFFF;
  // The key is read first, then the flag goes off, so that the GIF takes the key pixels as
  // ordinary ones and the key gets a map entry.
  reduced.SetTransparent(false);
  // The colours are already reduced; a second reduction could shift the key, and FindColor would
  // then miss it.
  Gif.ReductionMode = TReductionMode::None;
  Gif.Assign(reduced);
  if (Gif.Frames.Count() == 0) return;
  TGIFSubImage* frame = Gif.Frames[0];
  const int index = frame->EffectiveColorMap().FindColor(key);
  if (index < 0) return;  // no pixel was transparent
  if (!frame->ControlExtension) {
    auto gce = std::make_unique<TGIFGraphicControlExtension>(frame);
    frame->ExtensionItems.Add(std::move(gce));
  }
  // The extension is reached through the frame, so these lines rely on the steps above having
  // linked a new one to it.
  frame->ControlExtension->SetTransparentFlag(true);
  frame->ControlExtension->SetTransparentIndex(index);
  frame->IsTransparent = true;
}

// ---------------------------------------------------------------- 32-bit splits and merges

void SplitBitmap32ToColorAndMask(const TBitmap& Bitmap32, TBitmap& Color, TBitmap& Mask) {
  if (!Is32(Bitmap32)) return;
  const int w = Bitmap32.Width(), h = Bitmap32.Height();
  // Both outputs are replaced before the first source row is read, so neither may be the source
  // bitmap itself.
  Color = TBitmap(w, h, TPixelFormat::pf24bit);
  Mask = TBitmap(w, h, TPixelFormat::pf24bit);
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = Bitmap32.ScanLine(y);
    uint8_t* c = Color.ScanLine(y);
    uint8_t* m = Mask.ScanLine(y);
    for (int x = 0; x < w; ++x, s += 4, c += 3, m += 3) {
      c[0] = s[0];
      c[1] = s[1];
      c[2] = s[2];
      // Alpha 255 gives 0 and alpha 0 gives 255. The three bytes are equal, so later code may read
      // any one of them.
      m[0] = m[1] = m[2] = uint8_t(255 - s[3]);
    }
  }
}

void Bitmap32To24(const TBitmap& Bitmap32, TBitmap& Target) {
  if (!Is32(Bitmap32)) return;
  const int w = Bitmap32.Width(), h = Bitmap32.Height();
  // Built aside and moved in last, so Target may be the source. Alpha is dropped, not blended: a
  // fully transparent pixel shows its stored colour.
  TBitmap out(w, h, TPixelFormat::pf24bit);
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = Bitmap32.ScanLine(y);
    uint8_t* d = out.ScanLine(y);
    for (int x = 0; x < w; ++x, s += 4, d += 3) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    }
  }
  Target = std::move(out);
}

void MaskedBitmapToPngObject(const TBitmap& Color, const TBitmap& Mask, TPNGObject& Png,
                             bool WhiteUnderTransparent) {
  if (!Is24(Color) || !Is24(Mask) || !SameSize(Color, Mask)) return;
  Png.AssignFromBitmapHandle(Color, false, 0);
  if (Png.Empty()) return;
  // The channel must exist before the loop asks for alpha rows.
  Png.AddAlphaChannel();
  int rowBytes = 0, pixelBytes = 0;
  Png.RowInfo(rowBytes, pixelBytes);
  for (int y = 0; y < Color.Height(); ++y) {
    const uint8_t* m = Mask.ScanLine(y);
    uint8_t* alpha = Png.AlphaRow(y);
    uint8_t* row = Png.PixelRow(y);
    for (int x = 0; x < Color.Width(); ++x) {
      alpha[x] = uint8_t(255 - m[3 * x]);
      // Only a mask of exactly 255 turns white; at 254 the colour still shows faintly and is kept.
      // Rows with fewer than three bytes a pixel hold no full colour to overwrite. With three
      // bytes, pixel 5 fills bytes 15 to 17.
      if (WhiteUnderTransparent && m[3 * x] == 255 && row && pixelBytes >= 3)
        std::memset(row + size_t(x) * size_t(pixelBytes), 255, 3);
    }
  }
}

// ---------------------------------------------------------------- colour counts

void Pack8To4(TBitmap& Bitmap) {
  if (Bitmap.PixelFormat() != TPixelFormat::pf8bit) return;
  const TBitmap copy(Bitmap);
  const int w = copy.Width(), h = copy.Height();
  TPalette palette = copy.Palette();
  if (palette.Count() > 16) palette.SetCount(16);
  TBitmap packed(w, h, TPixelFormat::pf4bit);
  packed.SetPalette(palette);
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = copy.ScanLine(y);
    uint8_t* d = packed.ScanLine(y);
    // The pixels are ORed in, so the row must start at zero; this also clears the unused nibble of
    // an odd width.
    std::memset(d, 0, size_t(packed.Stride()));
    for (int x = 0; x < w; ++x) {
      // The cut to four bits keeps an index from spilling into its neighbour: 17 becomes 1.
      const uint8_t v = uint8_t(s[x] & 0x0F);
      // Indices 3 and 10 side by side give the byte 0x3A.
      d[x / 2] |= (x & 1) ? v : uint8_t(v << 4);
    }
  }
  // Only a transparent colour that was set explicitly is carried over.
  if (!copy.TransparentColorIsAuto()) packed.SetTransparentColor(copy.TransparentColor());
  packed.SetTransparent(copy.Transparent());
  packed.XPelsPerMeter = copy.XPelsPerMeter;
  packed.YPelsPerMeter = copy.YPelsPerMeter;
  Bitmap = std::move(packed);
}

void ReduceBitmapToColorCount(TBitmap* Bitmap, int Colors, bool Quantize, bool Dither) {
  if (!Bitmap || Bitmap->Empty() || Colors < 1 || Colors > 256) return;
  const int bpp = Bitmap->BitsPerPixel();
  const bool indexed = bpp == 1 || bpp == 4 || bpp == 8;
  int target = Colors <= 2 ? 1 : Colors <= 16 ? 4 : 8;
  // An indexed bitmap that is already small enough only changes depth, possibly upwards: 1-bit
  // with Colors 16 becomes 4-bit. Quantize and Dither play no part.
  if (indexed && bpp <= target) {
    Bitmap->SetPixelFormat(target == 1 ? TPixelFormat::pf1bit : target == 4 ? TPixelFormat::pf4bit
                                                                           : TPixelFormat::pf8bit);
    return;
  }
  // Two colours go to 1 bit only for a black-and-white picture: any other
  // pair would lose its colours on the way to monochrome.
  if (target == 1) {
    if (EveryPixelBlackOrWhite(*Bitmap)) {
      const bool transparent = Bitmap->Transparent();
      Bitmap->SetPalette(MonochromePalette());
      Bitmap->SetPixelFormat(TPixelFormat::pf1bit);
      Bitmap->SetTransparent(transparent);
      return;
    }
    target = 4;
  }
  TGIFImage gif;
  gif.SetQuantizeBits(target == 8 ? 8 : 4);
  gif.ReductionMode = Quantize ? TReductionMode::Octree : TReductionMode::None;
  gif.DitherKind = Dither ? TDitherKind::FloydSteinberg : TDitherKind::Nearest;
  const bool transparent = Bitmap->Transparent();
  const TColor key = Bitmap->TransparentColor();
  // The flag and key are kept aside so that the GIF sees a plain opaque picture; both are put back
  // at the end.
  Bitmap->SetTransparent(false);
  gif.Assign(*Bitmap);
  if (gif.Frames.Count() == 0) return;
  TGIFSubImage* frame = gif.Frames[0];
  frame->SetHasFrameBitmap(false);
  // AssignTo overwrites Bitmap, so the resolution is saved before it.
  const int xppm = Bitmap->XPelsPerMeter, yppm = Bitmap->YPelsPerMeter;
  frame->AssignTo(*Bitmap);
  // Pack8To4 ignores anything that is not 8-bit, so the depth is made certain first.
  if (Bitmap->PixelFormat() != TPixelFormat::pf8bit) Bitmap->SetPixelFormat(TPixelFormat::pf8bit);
  Bitmap->XPelsPerMeter = xppm;
  Bitmap->YPelsPerMeter = yppm;
  if (target == 4) Pack8To4(*Bitmap);
  if (transparent) {
    Bitmap->SetTransparentColor(key);
    Bitmap->SetTransparent(true);
  }
}

// ---------------------------------------------------------------- transparency splits

int FlattenTransparencyOnColor(TBitmap& Bitmap, TColor Background) {
  // Nothing to blend: an opaque bitmap only changes its pixel format and never meets Background.
  if (!Bitmap.Transparent() && !Is32(Bitmap)) {
    Bitmap.SetPixelFormat(TPixelFormat::pf24bit);
    return 0;
  }
  TBitmap color, mask;
  const int kind = SplitBitmapTransparency(Bitmap, color, mask);
  TBitmap flat(color.Width(), color.Height(), TPixelFormat::pf24bit);
  flat.XPelsPerMeter = Bitmap.XPelsPerMeter;
  flat.YPelsPerMeter = Bitmap.YPelsPerMeter;
  const TPixel24 bg{uint8_t(GetBValue(Background)), uint8_t(GetGValue(Background)),
                    uint8_t(GetRValue(Background))};
  for (int y = 0; y < flat.Height(); ++y) {
    auto* p = reinterpret_cast<TPixel24*>(flat.ScanLine(y));
    std::fill(p, p + flat.Width(), bg);
  }
  // An empty mask means the split gave no transparency plane, so the colours replace the
  // background whole.
  if (mask.Empty())
    CopyBitmap24Whole(color, flat);
  else
    MergeBitmap24Masked(color, Whole(color), flat, 0, 0, Whole(flat), 100, &mask);
  Bitmap = std::move(flat);
  return kind;
}
