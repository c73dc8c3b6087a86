// The PNG image as a graphic: taking its picture from a bitmap or another
// PNG object, handing it to a bitmap, drawing with bit transparency,
// resizing, the clipboard and single-pixel access.
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/pngimage.h"
#include "platform/graphics/Canvas.h"

namespace {

// Reads one palette index or grey sample; within a byte the leftmost pixel sits in the highest
// bits. At 4 bits, x = 4 is the high nibble of row[2] and x = 5 its low nibble. Any width other
// than 1 or 4 is read as one byte per pixel, so 24-bit rows must not come here.
inline int LoadIndex(const uint8_t* row, int x, int bits) {
  switch (bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
    default: return row[x];
  }
}

// The counterpart of LoadIndex. Below 8 bits it rewrites only the pixel's own bits, so the
// neighbours sharing the byte keep their values; index bits beyond the sample width are dropped.
inline void StoreIndex(uint8_t* row, int x, int bits, int index) {
  switch (bits) {
    case 1: {
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
      row[x >> 3] = static_cast<uint8_t>(index & 1 ? row[x >> 3] | bit : row[x >> 3] & ~bit);
      break;
    }
    case 4: {
      uint8_t& b = row[x >> 1];
      b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | (index & 0x0F)) : static_cast<uint8_t>((b & 0x0F) | (index << 4));
      break;
    }
    default: row[x] = static_cast<uint8_t>(index);
  }
}

// Copies the first `pixels` pixels of a row, whole bytes first.
void CopyPixels(const uint8_t* src, uint8_t* dst, int pixels, int bits) {
  // 13 pixels at 1 bit give 13 / 8 = 1 whole byte, and the loop below resumes at x = 8 for the
  // last five, leaving the rest of that byte in dst alone. At 8 and 24 bits nothing remains, so
  // the index helpers are not reached with a 24-bit row.
  const int64_t whole = int64_t(pixels) * bits / 8;
  std::memcpy(dst, src, static_cast<size_t>(whole));
  for (int x = static_cast<int>(whole * 8 / bits); x < pixels; ++x) StoreIndex(dst, x, bits, LoadIndex(src, x, bits));
}

// A QImage copy of a 24-bit bitmap and back.
QImage BitmapToImage(const TBitmap& bmp) {
  // BGR888 has the same byte order as a 24-bit bitmap row, so no channel swap is needed. Rows are
  // copied one at a time, width x 3 bytes each, because the two classes may pad their rows
  // differently.
  QImage image(bmp.Width(), bmp.Height(), QImage::Format_BGR888);
  for (int y = 0; y < bmp.Height(); ++y) std::memcpy(image.scanLine(y), bmp.ScanLine(y), size_t(bmp.Width()) * 3);
  return image;
}

// Takes an image of any format by converting it first; the alpha channel does not survive that
// step.
TBitmap ImageToBitmap(const QImage& source) {
  const QImage image = source.convertToFormat(QImage::Format_BGR888);
  TBitmap bmp(image.width(), image.height(), TPixelFormat::pf24bit);
  for (int y = 0; y < bmp.Height(); ++y) std::memcpy(bmp.ScanLine(y), image.constScanLine(y), size_t(bmp.Width()) * 3);
  return bmp;
}

QClipboard& SystemClipboard() {
  if (!QGuiApplication::instance()) throw EInvalidGraphicOperation("The clipboard needs a running application");
  return *QGuiApplication::clipboard();
}

}  // namespace

// ---------------------------------------------------------------- assignments

void TPNGObject::AssignFromBitmapHandle(const TBitmap& bitmap, bool transparent, TColor color) {
  // The old content goes first, so even an empty bitmap clears the object.
  ClearChunks();
  // An empty bitmap has no picture to hold: the object stays empty.
  if (bitmap.Empty()) return;
  auto header = std::make_unique<TChunkIHDR>(*this);
  header->FillFromBitmap(bitmap);
  TChunkIHDR& h = static_cast<TChunkIHDR&>(chunks_.Append(std::move(header)));
  if (h.Paletted()) {
    auto& plte = static_cast<TChunkPLTE&>(chunks_.Append(std::make_unique<TChunkPLTE>(*this)));
    // One entry for each value a sample can hold: 16 at 4 bits, 256 at 8.
    plte.Count = 1 << h.BitDepth;
    ApplyPalette(h.Image().Palette(), false);
  }
  TChunktRNS* trns = nullptr;
  // Appended here because PNG wants tRNS after PLTE and before IDAT. The colour itself is marked
  // only once the chunk list is complete.
  if (transparent) trns = static_cast<TChunktRNS*>(&chunks_.Append(std::make_unique<TChunktRNS>(*this)));
  chunks_.Append(std::make_unique<TChunkIDAT>(*this));
  chunks_.Append(std::make_unique<TChunkIEND>(*this));
  if (trns) trns->MarkTransparentColor(color);
}

void TPNGObject::CopyFromPng(const TPNGObject& source) {
  // Copying onto itself would clear the very chunks that are about to be read.
  if (&source == this) return;
  Interlace = source.Interlace;
  SetIdatChunkSize(source.IdatChunkSize());
  DeflateLevel = source.DeflateLevel;
  ParallelDeflate = source.ParallelDeflate;
  FilterSet = source.FilterSet;
  ClearChunks();
  for (int i = 0; i < source.chunks_.Count(); ++i) {
    const TChunk* from = source.chunks_.ItemAt(i);
    // Each copy is created with this object as its owner and then filled, in the source's order,
    // so the chunk sequence stays the same.
    TChunk& to = chunks_.Append(from->NewOfSameClass(*this));
    to.CopyFrom(*from);
  }
}

void TPNGObject::Assign(const TBitmap& source) {
  AssignFromBitmapHandle(source, source.Transparent(), ColorToRGB(source.TransparentColor()));
}

void TPNGObject::AssignTo(TBitmap& dest) const {
  if (!HasHeader()) throw EConvertError("Cannot assign a TPNGObject to a TBitmap");
  // A plain copy: drawing through the key colour would replace the key
  // pixels by the new bitmap's background and lose the transparency.
  PaintToBitmap(dest, TargetPixelFormat());
}

// Picks the bitmap format for handing the picture out. Partial transparency is tested first, and
// at 8 or 16 bits it is the only way colour types 4 and 6 get a format; otherwise they end in the
// exception. Grey at 8 or 16 bits widens to 24 bits, while palette pictures keep their 8.
TPixelFormat TPNGObject::TargetPixelFormat() const {
  if (TransparencyKind() == TPngTransparencyKind::Partial) return TPixelFormat::pf24bit;
  const TChunkIHDR& h = HeaderChunk();
  switch (h.BitDepth) {
    case 1: return TPixelFormat::pf1bit;
    case 2:
    case 4: return TPixelFormat::pf4bit;
    case 8:
    case 16:
      if (h.ColorType == 0 || h.ColorType == 2) return TPixelFormat::pf24bit;
      if (h.ColorType == 3) return TPixelFormat::pf8bit;
      break;
  }
  throw Exception("");
}

// Goes by the bits the picture is held in, not the file's depth: 2-bit samples are held at 4 bits
// and so answer pf4bit.
TPixelFormat TPNGObject::DibPixelFormat() const {
  switch (HeaderChunk().DibBits()) {
    case 1: return TPixelFormat::pf1bit;
    case 4: return TPixelFormat::pf4bit;
    case 8: return TPixelFormat::pf8bit;
    case 32: return TPixelFormat::pf32bit;
    default: return TPixelFormat::pf24bit;
  }
}

namespace {

// The picture as the bitmap receives it: the target format, the file's key
// colour as its transparent colour, no resolution of its own. The key is
// read from the picture in hand, whose palette a move has taken out of the
// header, before its format changes.
void FinishPicture(const TPNGObject& png, TBitmap&& work, TBitmap& bitmap, TPixelFormat pixelFormat) {
  const bool keyed = png.TransparencyKind() == TPngTransparencyKind::Bit;
  TColor key = 0;
  if (keyed && work.BitsPerPixel() <= 8) {
    // The table goes through KeyedPalette and back into the picture, so that the pixels and the
    // key colour are taken from the same entries.
    TPalette table = work.Palette();
    key = png.KeyedPalette(table);
    work.SetPalette(table);
  } else if (keyed) {
    key = png.TransparentColor();
  }
  work.SetPixelFormat(pixelFormat);
  work.SetTransparent(false);
  work.XPelsPerMeter = work.YPelsPerMeter = 0;
  // The destination is first touched here, so an exception during the conversion leaves it as it
  // was. The change notice follows once pixels, key and flag agree.
  bitmap = std::move(work);
  if (keyed) {
    bitmap.SetTransparentColor(key);
    bitmap.SetTransparent(true);
  }
  bitmap.Changed();
}

}  // namespace

// Works on a copy, so the object keeps its picture, at the price of holding two for a while.
void TPNGObject::PaintToBitmap(TBitmap& bitmap, TPixelFormat pixelFormat) const {
  FinishPicture(*this, TBitmap(HeaderChunk().Image()), bitmap, pixelFormat);
}

// Saves the copy by emptying the header's picture. The move is done before FinishPicture runs, so
// anything that function asks of the object must not depend on the header's image. Use it only
// when the object's picture is no longer needed.
void TPNGObject::MovePictureToBitmap(TBitmap& bitmap, TPixelFormat pixelFormat) {
  FinishPicture(*this, TBitmap(std::move(HeaderChunk().Image())), bitmap, pixelFormat);
}

// ---------------------------------------------------------------- size

void TPNGObject::Resize(int width, int height) {
  if (width < 1 || height < 1) throw EPNGInvalidNewSize();
  TChunkIHDR& h = HeaderChunk();
  if (!h.HasImage()) throw EPNGHeaderNotPresent();
  const TBitmap& old = h.Image();
  const int bits = old.BitsPerPixel();
  CheckBitmapSize(width, height, bits);

  // The picture is cropped or extended at the right and bottom, not scaled. Added pixels are zero,
  // which in a palette picture means entry 0.
  TBitmap image = ZeroPngBitmap(width, height, old.PixelFormat(), old.Palette());
  const int keepW = std::min(width, h.Width), keepH = std::min(height, h.Height);
  for (int y = 0; y < keepH; ++y) CopyPixels(old.ScanLine(y), image.ScanLine(y), keepW, bits);

  std::vector<uint8_t> alpha, low;
  if (!h.AlphaPlane().empty()) {
    // Added pixels are opaque. Alpha rows are packed without padding, so the old and new widths
    // serve as row lengths.
    alpha.assign(size_t(width) * size_t(height), 255);
    for (int y = 0; y < keepH; ++y)
      std::memcpy(alpha.data() + size_t(y) * size_t(width), h.AlphaPlane().data() + size_t(y) * size_t(h.Width), size_t(keepW));
  }
  if (!h.LowBytePlane().empty()) {
    // The low bytes have the picture's row layout (8 or 24 bits).
    low.assign(static_cast<size_t>(image.ImageSize()), 0);
    // One byte per pixel at 8 bits, three at 24; row starts use the stride, since these rows may
    // be padded like the picture's.
    const size_t bytes = size_t(keepW) * size_t(bits / 8);
    for (int y = 0; y < keepH; ++y)
      std::memcpy(low.data() + size_t(y) * size_t(image.Stride()), h.LowBytePlane().data() + size_t(y) * size_t(old.Stride()), bytes);
  }
  // All new planes are built before any is installed, so a failed allocation leaves the object
  // intact. The reference old names this same image and must not be read as the old one from here
  // on; Width and Height change last because the copies above need the old values.
  h.Image() = std::move(image);
  h.AlphaPlane() = std::move(alpha);
  h.LowBytePlane() = std::move(low);
  h.Width = width;
  h.Height = height;
}

// ---------------------------------------------------------------- drawing

void TPNGObject::Draw(TCanvas& canvas, const TRect& rect) const {
  if (Empty() || !HasHeader()) return;
  const TChunkIHDR& h = HeaderChunk();
  if (!h.HasImage()) return;
  const TBitmap& src = h.Image();
  TBitmap& dst = canvas.Bitmap();

  // Swapped corners mirror, as a stretch blit with negative extents does.
  const bool mirrorX = rect.Right < rect.Left, mirrorY = rect.Bottom < rect.Top;
  const TRect area{std::min(rect.Left, rect.Right), std::min(rect.Top, rect.Bottom),
                   std::max(rect.Left, rect.Right), std::max(rect.Top, rect.Bottom)};
  // Computed in 64 bits, as the distance between two far corners can exceed an int.
  const int64_t w = int64_t(area.Right) - area.Left, hgt = int64_t(area.Bottom) - area.Top;
  TRect clip;
  if (w <= 0 || hgt <= 0 || !IntersectRect(clip, area, canvas.ClipRect())) return;
  // The second clip, to the bitmap's own bounds, is what keeps the direct writes below inside its
  // rows.
  if (!IntersectRect(clip, clip, Rect(0, 0, dst.Width(), dst.Height()))) return;

  const bool keyed = TransparencyKind() == TPngTransparencyKind::Bit;
  const int bits = src.BitsPerPixel();
  TPalette table = src.Palette();
  // KeyedPalette must run before any row is decoded, because the decoding uses this same table; it
  // is a local copy, so the picture keeps its palette.
  const TColor key = !keyed ? clNone : bits <= 8 ? KeyedPalette(table) : TransparentColor();

  // Source columns of the destination columns (nearest pixel).
  std::vector<int> column(static_cast<size_t>(clip.Width()));
  // Offsets count from the area's edge, not the clip's, so clipping does not shift the picture.
  // Four source columns drawn 8 wide map to 0,0,1,1,2,2,3,3, and mirrored to 3,3,2,2,1,1,0,0. As d
  // stays below w, the result stays below the source width.
  for (int x = clip.Left; x < clip.Right; ++x) {
    int64_t d = x - area.Left;
    if (mirrorX) d = w - 1 - d;
    column[size_t(x - clip.Left)] = static_cast<int>(d * src.Width() / w);
  }

  // One source row as B, G, R and a flag for "key colour", decoded once.
  struct TPx {
    uint8_t b, g, r, keyed;
  };
  std::vector<TPx> line(static_cast<size_t>(src.Width()));
  // -1 matches no row, so the first pass decodes. When a picture is enlarged threefold, each
  // source row is decoded once for its three destination rows.
  int decodedRow = -1;
  const int dstBits = dst.BitsPerPixel();
  const bool direct = dst.PixelFormat() == TPixelFormat::pf24bit || dst.PixelFormat() == TPixelFormat::pf32bit;
  // Other destination formats go through the bitmap's colour matching; one
  // change notice at the end, not one per pixel.
  auto onChange = std::move(dst.OnChange);
  // A moved-from handler need not be empty, so it is cleared explicitly.
  dst.OnChange = nullptr;
  for (int y = clip.Top; y < clip.Bottom; ++y) {
    int64_t d = y - area.Top;
    if (mirrorY) d = hgt - 1 - d;
    const int sy = static_cast<int>(d * src.Height() / hgt);
    if (sy != decodedRow) {
      const uint8_t* s = src.ScanLine(sy);
      for (int x = 0; x < src.Width(); ++x) {
        TPx px;
        if (bits == 24) {
          px = {s[3 * x], s[3 * x + 1], s[3 * x + 2], 0};
        } else {
          const int i = LoadIndex(s, x, bits);
          // An index beyond the palette draws as black.
          const TRGBQuad q = i < table.Count() ? table[i] : TRGBQuad{};
          px = {q.rgbBlue, q.rgbGreen, q.rgbRed, 0};
        }
        // The comparison is by colour, not index, so every palette entry equal to the key is left
        // out.
        px.keyed = keyed && RGB(px.r, px.g, px.b) == key;
        line[size_t(x)] = px;
      }
      decodedRow = sy;
    }
    if (direct) {
      // 3 or 4 bytes; at 32 bits the fourth byte of each pixel is left as it was.
      const int step = dstBits / 8;
      uint8_t* out = dst.ScanLine(y) + int64_t(clip.Left) * step;
      for (size_t i = 0; i < column.size(); ++i, out += step) {
        const TPx& px = line[size_t(column[i])];
        if (px.keyed) continue;
        out[0] = px.b;
        out[1] = px.g;
        out[2] = px.r;
      }
    } else {
      for (size_t i = 0; i < column.size(); ++i) {
        const TPx& px = line[size_t(column[i])];
        if (!px.keyed) dst.SetPixelColor(clip.Left + int(i), y, RGB(px.r, px.g, px.b));
      }
    }
  }
  // The handler must be back before Changed, or the single notice would not reach it.
  dst.OnChange = std::move(onChange);
  dst.Changed();
}

// ---------------------------------------------------------------- clipboard

void TPNGObject::LoadFromClipboardFormat() {
  const QImage image = SystemClipboard().image();
  if (image.isNull()) throw EInvalidGraphic("The clipboard holds no image");
  // The result is a 24-bit picture without a tRNS chunk.
  AssignFromBitmapHandle(ImageToBitmap(image), false, 0);
}

void TPNGObject::SaveToClipboardFormat() const {
  QClipboard& clipboard = SystemClipboard();
  TBitmap bitmap(Width(), Height(), TPixelFormat::pf24bit);
  // Draw skips pixels of the key colour, so the clipboard shows the new bitmap's background there.
  Draw(bitmap.Canvas(), Rect(0, 0, Width(), Height()));
  clipboard.setImage(BitmapToImage(bitmap));
}

// ---------------------------------------------------------------- pixels

TColor TPNGObject::ReadPixel(int x, int y) const {
  const TChunkIHDR& h = HeaderChunk();
  // A position outside the picture answers 0, which cannot be told from a black pixel.
  if (!h.HasImage() || x < 0 || y < 0 || x >= h.Width || y >= h.Height) return 0;
  const uint8_t* row = h.Image().ScanLine(y);
  const auto& gamma = GammaTable;
  switch (h.ColorType) {
    case 0:
    case 3: {
      const int bits = h.DibBits();
      const int s = LoadIndex(row, x, bits);
      if (h.ColorType == 3) {
        const TChunkPLTE* plte = chunks_.FirstOfClass<TChunkPLTE>();
        // Unlike Draw, an index without a palette entry is an error here.
        if (!plte || s >= plte->Count) throw EPngError(PngNoSuchPaletteEntryText);
        const TColor c = plte->EntryColor(s);
        return RGB(gamma[size_t(GetRValue(c))], gamma[size_t(GetGValue(c))], gamma[size_t(GetBValue(c))]);
      }
      // Widened to 8 bits; 2-bit samples are held at 4 bits as v x 5.
      const int w = bits == 1 ? s * 255 : bits == 4 ? s * 17 : s;
      // A 2-bit sample of 2 is held as 10 and widens to 10 x 17 = 170, the same as 2 x 85.
      return RGB(gamma[size_t(w)], gamma[size_t(w)], gamma[size_t(w)]);
    }
    case 4: return RGB(row[x], row[x], row[x]);
    // Colour types 2 and 6, stored as B, G, R. Their samples passed through the gamma table when
    // the rows were decoded, so applying it here would count it twice.
    default: return RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
  }
}

void TPNGObject::WritePixel(int x, int y, TColor color) {
  TChunkIHDR& h = HeaderChunk();
  if (!h.HasImage() || x < 0 || y < 0 || x >= h.Width || y >= h.Height) return;
  const TColor c = ColorToRGB(color);
  uint8_t* row = h.Image().ScanLine(y);
  switch (h.ColorType) {
    case 0:
    case 3: {
      // Only entries the samples can address and the palette defines.
      const int bits = h.DibBits();
      TPalette choices = h.ImagePalette().Empty() ? h.Image().Palette() : h.ImagePalette();
      // Without the cut, the nearest entry could have an index such as 20, which StoreIndex would
      // shorten to 4 at 4 bits.
      if (choices.Count() > (1 << bits)) choices.SetCount(1 << bits);
      // A negative answer from the search is stored as index 0.
      StoreIndex(row, x, bits, std::max(0, choices.NearestIndex(c)));
      break;
    }
    case 4: row[x] = static_cast<uint8_t>(GetRValue(c)); break;
    default:
      // The alpha plane of colour type 6 is not touched, so the pixel keeps its opacity.
      row[3 * x] = static_cast<uint8_t>(GetBValue(c));
      row[3 * x + 1] = static_cast<uint8_t>(GetGValue(c));
      row[3 * x + 2] = static_cast<uint8_t>(GetRValue(c));
  }
}
