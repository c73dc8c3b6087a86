/*
 * Moves pictures and their masks between layers, the system clipboard and a memory of the last
 * copy made by this process. A copy stores the mask, three sample colours and a serial in that
 * memory, and publishes the image with a private entry carrying the same serial. A paste reads the
 * clipboard afresh and takes the remembered mask back only when serial and samples agree or an SVG
 * picture was just rendered; otherwise the mask comes from the clipboard's alpha. Masks are 24-bit
 * grey, 0 opaque and 255 transparent, and the alpha sent out is 255 minus that.
 */
#include "document/layerops/Past.h"

#include <QBuffer>
#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <utility>

#include "document/model/LayerNavigatorFacade.h"
#include "document/model/LayeredDocument.h"
#include "document/layerops/LayerOpsSelection.h"
#include "document/selection/SelMask.h"
#include "document/selection/SelectionControl.h"
#include "pixel/ColorUtils.h"
#include "pixel/GeometryOps.h"
#include "pixel/GreyMask.h"
#include "pixel/MainFormServices.h"
#include "pixel/Pixel24.h"
#include "pixel/RectUtils.h"
#include "pixel/StretchEx.h"
#include "pixel/Thumbnails.h"
#include "platform/core/FoncUtils.h"
#include "platform/ui/BitmapImage.h"

// Reader and writer look the entry up by this exact name, so processes that exchange masks need
// the same one.
const char* const PrivateClipboardMime = "application/x-brindlewick-copy";

namespace {

constexpr char kMagic[4] = {'B', 'R', 'W', 'C'};
// Magic at 0, serial at 4, width at 12, height at 16 and mask flag at 20 make 21 bytes; the packed
// alpha follows directly. PrivateEntry and ParsePrivateHeader repeat these offsets as literals, so
// a change of layout touches all three places.
constexpr int kHeaderSize = 4 + 8 + 4 + 4 + 1;
// The key colour a transparent picture is drawn over.
constexpr TColor kMetafileKey = 0xDCEDCE;
// SVG documents above this size are not read.
constexpr qsizetype kMaxSvgBytes = 16 * 1024 * 1024;
// Rendered pictures are at most this many pixels on a side.
constexpr double kMaxMetafileSide = 16384;

// Raised before use, so the first copy gets 1 and 0 stays free to mean that no copy of ours is
// remembered.
uint64_t gSerialCounter = 0;

TRect WholeRect(const TBitmap& B) { return TRect{0, 0, B.Width(), B.Height()}; }

// The cast gives null when the application object is missing or has no GUI. Put then still fills
// the memory, while ReadBitmap fails.
QClipboard* SystemClipboard() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

TMainFormServices* Services() { return MainFormServices(); }

void ShowError(const std::string& Text) {
  if (TMainFormServices* s = Services()) s->ShowErrorMessage(Text);
}

TBitmap OpaqueMask(int W, int H) {
  TBitmap m(W, H, TPixelFormat::pf24bit);
  for (int y = 0; y < H; ++y) std::memset(m.ScanLine(y), 0, 3 * static_cast<size_t>(W));
  return m;
}

// Our picture with its mask as alpha (255 - mask), not premultiplied.
QImage ImageWithAlpha(const TBitmap& Bitmap, const TBitmap& Mask) {
  TBitmap src24;
  const TBitmap* src = &Bitmap;
  // The loop below reads three bytes a pixel, so another format is converted in a copy and the
  // caller's bitmap keeps its own.
  if (Bitmap.PixelFormat() != TPixelFormat::pf24bit) {
    src24 = Bitmap;
    src24.SetPixelFormat(TPixelFormat::pf24bit);
    src = &src24;
  }
  const int w = src->Width(), h = src->Height();
  // A mask of another size or format is left out. The image then gets a format without an alpha
  // channel, which SplitImage takes as fully opaque.
  const bool masked = Mask.Width() == w && Mask.Height() == h && Mask.PixelFormat() == TPixelFormat::pf24bit;
  QImage image(w, h, masked ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (image.isNull()) return image;
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = src->ScanLine(y);
    const uint8_t* m = masked ? Mask.ScanLine(y) : nullptr;
    auto* d = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x, s += 3) {
      // The mask is grey, so its first byte stands for all three: mask 0 gives alpha 255, mask 200
      // gives 55.
      const int a = m ? 255 - m[3 * x] : 255;
      d[x] = qRgba(s[2], s[1], s[0], a);
    }
  }
  return image;
}

// Writes the header and, when the mask has the picture's size, one alpha byte per pixel packed by
// qCompress, which leads its output with the unpacked length as four big-endian bytes. PrivateMask
// checks that length. Without a mask the header stands alone, which is enough to recognise our own
// copy by its serial.
QByteArray PrivateEntry(uint64_t Serial, const TBitmap& Mask, int W, int H) {
  QByteArray out(kHeaderSize, '\0');
  char* p = out.data();
  std::memcpy(p, kMagic, 4);
  qToLittleEndian<quint64>(Serial, p + 4);
  qToLittleEndian<quint32>(static_cast<quint32>(W), p + 12);
  qToLittleEndian<quint32>(static_cast<quint32>(H), p + 16);
  const bool masked = Mask.Width() == W && Mask.Height() == H;
  p[20] = masked ? 1 : 0;
  if (masked) {
    QByteArray alpha(static_cast<qsizetype>(W) * H, '\0');
    for (int y = 0; y < H; ++y) {
      const uint8_t* m = Mask.ScanLine(y);
      char* a = alpha.data() + static_cast<qsizetype>(y) * W;
      for (int x = 0; x < W; ++x) a[x] = static_cast<char>(255 - m[3 * x]);
    }
    out += qCompress(alpha, 1);
  }
  return out;
}

struct TPrivateHeader {
  uint64_t Serial = 0;
  int W = 0, H = 0;
  bool Masked = false;
};

bool ParsePrivateHeader(const QByteArray& Data, TPrivateHeader& Header) {
  if (Data.size() < kHeaderSize || std::memcmp(Data.constData(), kMagic, 4) != 0) return false;
  const char* p = Data.constData();
  Header.Serial = qFromLittleEndian<quint64>(p + 4);
  Header.W = static_cast<int>(qFromLittleEndian<quint32>(p + 12));
  Header.H = static_cast<int>(qFromLittleEndian<quint32>(p + 16));
  Header.Masked = p[20] == 1;
  // A stored size beyond the range of int turns negative in the casts above and is refused here
  // together with zero.
  return Header.W > 0 && Header.H > 0;
}

// The alpha plane another of our processes put beside an image that came
// without alpha; empty unless it has exactly W x H values.
TBitmap PrivateMask(const QByteArray& Data, int W, int H) {
  TPrivateHeader h;
  if (!ParsePrivateHeader(Data, h) || !h.Masked || h.W != W || h.H != H) return {};
  // qUncompress trusts the size that leads its data: it must be W x H.
  const QByteArray packed = Data.mid(kHeaderSize);
  if (packed.size() < 4 || qFromBigEndian<quint32>(packed.constData()) != static_cast<quint32>(W) * static_cast<quint32>(H))
    return {};
  const QByteArray alpha = qUncompress(packed);
  // Damaged data makes qUncompress return an empty array, which fails this test too.
  if (alpha.size() != static_cast<qsizetype>(W) * H) return {};
  TBitmap m(W, H, TPixelFormat::pf24bit);
  for (int y = 0; y < H; ++y) {
    uint8_t* d = m.ScanLine(y);
    const auto* a = reinterpret_cast<const uint8_t*>(alpha.constData()) + static_cast<qsizetype>(y) * W;
    // Undoes the inversion of PrivateEntry: alpha 55 becomes mask 200 again, in all three
    // channels.
    for (int x = 0; x < W; ++x) d[3 * x] = d[3 * x + 1] = d[3 * x + 2] = static_cast<uint8_t>(255 - a[x]);
  }
  return m;
}

// The products are taken in 64 bits, since 100000 x 100000 would already overflow an int. The
// second limit counts three bytes a pixel twice, for the picture and the mask that SplitImage
// allocates. An empty size is refused silently, an oversized one with a message.
bool SizeAllowed(int64_t W, int64_t H) {
  if (W <= 0 || H <= 0) return false;
  if (W * H > MaxPastePixels || W * H * 3 * 2 > TBitmap::MaxBytes) {
    ShowError("L'image du presse-papiers est trop grande (" + std::to_string(W) + " x " + std::to_string(H) +
              " pixels).");
    return false;
  }
  return true;
}

// A 24-bit copy of Image; with Mask, the alpha of an image that has
// transparency as a mask (255 - alpha), else Mask emptied.
void SplitImage(const QImage& Image, TBitmap& Bitmap, TBitmap* Mask) {
  // Emptied before the early return, so an image without alpha leaves no earlier mask with the
  // caller.
  if (Mask) *Mask = TBitmap();
  if (!Image.hasAlphaChannel()) {
    Bitmap = ImageToBitmap(Image);
    return;
  }
  // Format_ARGB32 holds colours that are not premultiplied, so half-transparent pixels keep their
  // full colour instead of coming out darkened.
  const QImage argb = Image.convertToFormat(QImage::Format_ARGB32);
  const int w = argb.width(), h = argb.height();
  Bitmap = TBitmap(w, h, TPixelFormat::pf24bit);
  TBitmap mask(w, h, TPixelFormat::pf24bit);
  bool anyTransparent = false;
  for (int y = 0; y < h; ++y) {
    const auto* s = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    uint8_t* d = Bitmap.ScanLine(y);
    uint8_t* m = mask.ScanLine(y);
    for (int x = 0; x < w; ++x, d += 3, m += 3) {
      d[0] = static_cast<uint8_t>(qBlue(s[x])), d[1] = static_cast<uint8_t>(qGreen(s[x]));
      d[2] = static_cast<uint8_t>(qRed(s[x]));
      const int a = qAlpha(s[x]);
      m[0] = m[1] = m[2] = static_cast<uint8_t>(255 - a);
      anyTransparent |= a != 255;
    }
  }
  // An alpha channel that is 255 throughout counts as no transparency. Mask then stays empty, and
  // ReadBitmap goes on to try the private entry.
  if (Mask && anyTransparent) *Mask = std::move(mask);
}

}  // namespace

// ---- TClipboardData -------------------------------------------------------------

void TClipboardData::Put(const TBitmap* Bitmap, const TBitmap* MaskIn, double Resolution) {
  if (!Bitmap || Bitmap->Empty()) {
    Purge();
    return;
  }
  Mask = MaskIn && !MaskIn->Empty() ? *MaskIn : TBitmap();
  if (!Mask.Empty()) Mask.SetPixelFormat(TPixelFormat::pf24bit);
  // This has to run after Mask is set and before anything is published: it works the key colour
  // into Mask and sets the Width and Height that the private entry is written with.
  TakeFingerprint(*Bitmap);
  ResolutionX = Resolution;
  Serial = ++gSerialCounter;
  if (QClipboard* cb = SystemClipboard()) {
    auto* mime = new QMimeData;
    mime->setImageData(ImageWithAlpha(*Bitmap, Mask));
    mime->setData(QString::fromLatin1(PrivateClipboardMime), PrivateEntry(Serial, Mask, Width, Height));
    cb->setMimeData(mime);  // the clipboard owns it
  }
}

// Remembers the size and three sample pixels for Matches. For a bitmap with a key colour it also
// raises the mask to 255 at the key's pixels and leaves the others as they were, so a mask handed
// to Put is kept where its size fits. The bitmap must not be empty, because its corner pixels are
// read.
void TClipboardData::TakeFingerprint(const TBitmap& Bitmap) {
  if (Bitmap.Transparent()) {
    TransparentColor = Bitmap.TransparentColor();
    // MaskFromTransparentColor: an empty mask starts opaque; pixels of
    // exactly the key colour become transparent.
    if (Mask.Empty() || Mask.Width() != Bitmap.Width() || Mask.Height() != Bitmap.Height())
      Mask = OpaqueMask(Bitmap.Width(), Bitmap.Height());
    // 24-bit rows hold blue, green, red, while a TColor has red in its low byte, hence the split
    // into kr, kg and kb. Other formats take the slower way through GetPixelColor.
    const bool direct = Bitmap.PixelFormat() == TPixelFormat::pf24bit;
    const uint8_t kr = TransparentColor & 0xFF, kg = (TransparentColor >> 8) & 0xFF,
                  kb = (TransparentColor >> 16) & 0xFF;
    for (int y = 0; y < Bitmap.Height(); ++y) {
      const uint8_t* p = Bitmap.ScanLine(y);
      uint8_t* m = Mask.ScanLine(y);
      for (int x = 0; x < Bitmap.Width(); ++x, m += 3) {
        const bool key = direct ? (p[3 * x] == kb && p[3 * x + 1] == kg && p[3 * x + 2] == kr)
                                : Bitmap.GetPixelColor(x, y) == TransparentColor;
        if (key) m[0] = m[1] = m[2] = 255;
      }
    }
  } else {
    TransparentColor = clNone;
  }
  Width = Bitmap.Width();
  Height = Bitmap.Height();
  PixelTopLeft = Bitmap.GetPixelColor(0, 0);
  PixelBottomRight = Bitmap.GetPixelColor(Width - 1, Height - 1);
  PixelCentre = Bitmap.GetPixelColor(Width / 2, Height / 2);
}

bool TClipboardData::Matches(const TBitmap& Bitmap) const {
  // Width is 0 after Reset, so a cleared memory matches nothing, whatever the old sample colours
  // were.
  if (Width <= 0 || Bitmap.Width() != Width || Bitmap.Height() != Height) return false;
  return ColorsWithinTolerance(Bitmap.GetPixelColor(0, 0), PixelTopLeft, 12) &&
         ColorsWithinTolerance(Bitmap.GetPixelColor(Width - 1, Height - 1), PixelBottomRight, 12) &&
         ColorsWithinTolerance(Bitmap.GetPixelColor(Width / 2, Height / 2), PixelCentre, 12);
}

// Forgets the copy without touching the system clipboard. The sample colours may stay, because
// zero sizes stop Matches and serial 0 stops ClipboardIsOurs.
void TClipboardData::Reset() {
  Mask = TBitmap();
  TransparentColor = clNone;
  Width = Height = 0;
  ResolutionX = 0;
  Serial = 0;
}

void TClipboardData::Purge() {
  if (QClipboard* cb = SystemClipboard()) cb->clear();
  Reset();
}

// Asked anew each time, since another program can replace the clipboard at any moment. The test
// for serial 0 keeps an entry that itself carries 0 from passing after a Reset.
bool TClipboardData::ClipboardIsOurs() const {
  QClipboard* cb = SystemClipboard();
  const QMimeData* md = cb ? cb->mimeData() : nullptr;
  if (!md || Serial == 0 || !md->hasFormat(QString::fromLatin1(PrivateClipboardMime))) return false;
  TPrivateHeader h;
  return ParsePrivateHeader(md->data(QString::fromLatin1(PrivateClipboardMime)), h) && h.Serial == Serial;
}

// Takes the first source that fits: decoded image data if it is ours or no PNG is offered, then
// PNG, then SVG. ForeignMask receives the image's own alpha or, failing that, the one in the
// private entry. With Fingerprint set, an SVG picture with a key colour replaces the remembered
// copy.
bool TClipboardData::ReadBitmap(TBitmap& Bitmap, bool Fingerprint, TBitmap* ForeignMask) {
  // GetImage reads this flag right after the call; left over from an earlier SVG paste, it would
  // give the remembered mask to an unrelated picture of the same size.
  renderedFingerprint_ = false;
  if (ForeignMask) *ForeignMask = TBitmap();
  QClipboard* cb = SystemClipboard();
  const QMimeData* md = cb ? cb->mimeData() : nullptr;
  if (!md) return false;
  const QString privateMime = QString::fromLatin1(PrivateClipboardMime);
  QImage image;
  if (md->hasImage() && (ClipboardIsOurs() || !md->hasFormat(QStringLiteral("image/png")))) {
    // Our own copy in this process, or an image Qt already holds decoded.
    image = qvariant_cast<QImage>(md->imageData());
    if (!image.isNull() && !SizeAllowed(image.width(), image.height())) return false;
  } else if (md->hasFormat(QStringLiteral("image/png"))) {
    // The size is read from the header before anything is decoded.
    QByteArray data = md->data(QStringLiteral("image/png"));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    const QSize size = reader.size();
    if (!size.isValid()) return false;
    if (!SizeAllowed(size.width(), size.height())) return false;
    image = reader.read();
  } else if (md->hasFormat(QStringLiteral("image/svg+xml"))) {
    TMyMetaFile metafile;
    if (!metafile.LoadFromData(md->data(QStringLiteral("image/svg+xml")))) return false;
    if (!MetafileToBitmap(metafile, Bitmap, true)) return false;
    if (Fingerprint && Bitmap.Transparent()) {
      // A fresh mask of this picture's own size from its key colour.
      Mask = TBitmap();
      TakeFingerprint(Bitmap);
      // This picture was not copied by us, so no serial may claim it. The flag set below is what
      // lets GetImage use the mask just made.
      Serial = 0;
      ResolutionX = 0;
      renderedFingerprint_ = true;
    }
    return true;
  }
  // Catches a PNG that failed to decode, image data that holds no QImage, and a clipboard with
  // none of the three formats.
  if (image.isNull()) return false;
  SplitImage(image, Bitmap, ForeignMask);
  if (ForeignMask && ForeignMask->Empty() && md->hasFormat(privateMime))
    *ForeignMask = PrivateMask(md->data(privateMime), Bitmap.Width(), Bitmap.Height());
  return !Bitmap.Empty();
}

bool TClipboardData::GetImage(TBitmap& Image, TBitmap& MaskOut) {
  MaskOut = TBitmap();
  TBitmap foreign;
  if (!ReadBitmap(Image, true, &foreign)) return false;
  // Our own copy only when the clipboard's private entry carries our serial;
  // the fingerprint alone would hand an old alpha to a look-alike.
  const bool ours = renderedFingerprint_ || (ClipboardIsOurs() && Matches(Image));
  if (ours) {
    // The mask is copied and not moved out, so the same copy can be pasted again.
    if (!Mask.Empty() && Mask.Width() == Image.Width() && Mask.Height() == Image.Height()) {
      MaskOut = Mask;
      MaskOut.SetPixelFormat(TPixelFormat::pf24bit);
    }
    Image.SetTransparentColor(TransparentColor);
    Image.SetTransparent(TransparentColor != clNone);
  } else {
    // The clipboard now holds something else, so the old copy is dropped. An empty foreign mask
    // tells the caller that the picture is opaque.
    Reset();
    MaskOut = std::move(foreign);
  }
  return true;
}

// Reads the picture from the left half and its mask from the right. A width of 101 gives halves of
// 50, columns 0 to 49 and 50 to 99, and drops the last column; a width below 2 fails. The
// remembered copy is left alone.
bool TClipboardData::GetHalves(TBitmap& Image, TBitmap& MaskOut) {
  TBitmap both;
  if (!ReadBitmap(both, false) || both.Width() < 2) return false;
  const int half = both.Width() / 2;
  CopyBitmapRect(both, Image, TRect{0, 0, half, both.Height()});
  CopyBitmapRect(both, MaskOut, TRect{half, 0, 2 * half, both.Height()});
  Image.SetTransparent(false);
  MaskOut.SetTransparent(false);
  return true;
}

// The clipboard's picture itself becomes the mask, over an image filled with the tool's foreground
// colour, or black without the services.
bool TClipboardData::GetMaskWithForeground(TBitmap& Image, TBitmap& MaskOut) {
  if (!ReadBitmap(MaskOut, false)) return false;
  Image = TBitmap(MaskOut.Width(), MaskOut.Height(), TPixelFormat::pf24bit);
  const TColor c = Services() ? Services()->ToolForegroundColor() : clBlack;
  Image.Canvas().Brush.Color = c;
  Image.Canvas().FillRect(WholeRect(Image));
  return true;
}

// Copies the operation rectangle of the current layer, cut to the layer's image. A whole layer
// without a mask selection is handed to Put as it is; otherwise the selection's mask is combined
// with the layer's by the larger value, so a pixel is transparent as soon as either says so:
// selection 0 with layer 80 gives 80, selection 255 gives 255.
void TClipboardData::CopyLayer() {
  TMainFormServices* s = Services();
  TLayerNavigatorFacade* nav = s ? s->ActiveLayerNavigator() : nullptr;
  TLayerItem* layer = nav ? nav->Document().CurrentLayer() : nullptr;
  if (!layer) return;
  TLayeredDocument& doc = nav->Document();
  const TRect whole = WholeRect(layer->Image);
  TRect r;
  IntersectRect(r, s->GetOperationRect(), whole);
  // Clearing also removes the private entry, so the copy still in memory no longer counts as ours.
  // The remembered copy position keeps its former value.
  if (r.IsEmpty()) {
    if (QClipboard* cb = SystemClipboard()) cb->clear();
    return;
  }
  const bool hasAlpha = !layer->Mask.Empty();
  const bool maskSelection = IsMaskSelection(false);
  if (r == whole && !maskSelection) {
    Put(&layer->Image, hasAlpha ? &layer->Mask : nullptr, doc.ResolutionX);
  } else if (r == whole) {
    TBitmap mask;
    if (!SelectionMaskForLayerRect(whole, mask) || mask.Width() != whole.Width() || mask.Height() != whole.Height())
      mask = OpaqueMask(whole.Width(), whole.Height());
    if (hasAlpha) MaxMergeMask24(layer->Mask, mask, 0, 0, WholeRect(mask));
    Put(&layer->Image, &mask, doc.ResolutionX);
  } else {
    TBitmap copy, mask;
    CopyBitmapRect(layer->Image, copy, r);
    if (maskSelection) {
      if (!SelectionMaskForLayerRect(r, mask) || mask.Width() != r.Width() || mask.Height() != r.Height())
        mask = OpaqueMask(r.Width(), r.Height());
      // Pixel 0, 0 of mask is pixel r.Left, r.Top of the layer, hence the negative shift: with r
      // starting at 30, 20, layer pixel 30, 20 lands at 0, 0.
      if (hasAlpha) MaxMergeMask24(layer->Mask, mask, -r.Left, -r.Top, WholeRect(mask));
    } else if (hasAlpha) {
      CopyBitmapRect(layer->Mask, mask, r);
    }
    Put(&copy, mask.Empty() ? nullptr : &mask, doc.ResolutionX);
  }
  // r counts from the layer's corner, so the offset turns it into a document position: 10 in a
  // layer placed at 40 is stored as 50. The document's size is read from layer 0.
  CopyMemory() = TCopyMemory{s->ActiveDocumentWindow(), TPoint{r.Left + layer->Offset.X, r.Top + layer->Offset.Y},
                             doc.Layers[0].Image.Width(), doc.Layers[0].Image.Height()};
}

// Copies the layers composed together. A visible selection that is not inverted limits the region
// to its rectangle; an inverted one selects what lies outside, so the whole document is taken and
// any cutting is left to the selection mask.
void TClipboardData::CopyMerged() {
  TMainFormServices* s = Services();
  TLayerNavigatorFacade* nav = s ? s->ActiveLayerNavigator() : nullptr;
  if (!nav || nav->Document().Layers.Count() == 0) return;
  TLayeredDocument& doc = nav->Document();
  const TRect docRect = WholeRect(doc.Layers[0].Image);
  TSelectionControl* sel = s->ActiveSelection();
  TRect r = sel && sel->Visible() && !sel->Inverted() ? sel->SelRect() : docRect;
  IntersectRect(r, r, docRect);
  if (r.IsEmpty()) {
    if (QClipboard* cb = SystemClipboard()) cb->clear();
    return;
  }
  const bool maskSelection = IsMaskSelection(false);
  TBitmap selMask;
  const bool haveSelMask = maskSelection && SelectionMaskForDocumentRect(r, selMask) &&
                           selMask.Width() == r.Width() && selMask.Height() == r.Height();
  if (s->ImageHasAlpha(true)) {
    TBitmap image(r.Width(), r.Height(), TPixelFormat::pf24bit), mask(r.Width(), r.Height(), TPixelFormat::pf24bit);
    // 255 is transparent, so the composition starts with nothing covered.
    for (int y = 0; y < r.Height(); ++y) std::memset(mask.ScanLine(y), 255, 3 * static_cast<size_t>(r.Width()));
    doc.ComposeRegionWithMaskInto(r.Left, r.Top, mask, image);
    if (haveSelMask) MaxMergeMask24(selMask, mask, 0, 0, WholeRect(mask));
    Put(&image, &mask, doc.ResolutionX);
  } else if (r == docRect) {
    doc.FlattenToPicture(false);
    TBitmap picture = doc.Picture;
    // Switched off on the copy, so the document's own Picture is not altered. Left on,
    // TakeFingerprint would make the key-coloured pixels transparent.
    picture.SetTransparent(false);
    Put(&picture, haveSelMask ? &selMask : nullptr, doc.ResolutionX);
  } else {
    TBitmap image(r.Width(), r.Height(), TPixelFormat::pf24bit);
    doc.ComposeRegionInto(r.Left, r.Top, image);
    Put(&image, haveSelMask ? &selMask : nullptr, doc.ResolutionX);
  }
  CopyMemory() = TCopyMemory{s->ActiveDocumentWindow(), r.TopLeft(), docRect.Width(), docRect.Height()};
}

// Like the two accessors below, returns an object built on first use and kept until the program
// ends, so copies and pastes share one state.
TClipboardData& ClipboardData() {
  static TClipboardData data;
  return data;
}

TMemSel& ShapeMemory() {
  static TMemSel memory;
  return memory;
}

TCopyMemory& CopyMemory() {
  static TCopyMemory memory;
  return memory;
}

// ---- Pictures from SVG -------------------------------------------------------

namespace {
// A reference to anything outside the document (a file, a URL): only
// fragment links and inline data are allowed.
bool HasExternalReference(const QByteArray& Data) {
  // The search runs over raw bytes, so a match inside text or a comment refuses the document as
  // well. Entities are refused outright because their expansion could form a reference that is not
  // spelled out in the data.
  if (Data.contains("<!ENTITY") || Data.contains("<!entity") || Data.contains("xml:base")) return true;
  for (qsizetype at = Data.indexOf("href"); at >= 0; at = Data.indexOf("href", at + 4)) {
    qsizetype p = at + 4;
    while (p < Data.size() && (Data[p] == ' ' || Data[p] == '\t' || Data[p] == '\n' || Data[p] == '\r')) ++p;
    if (p >= Data.size() || Data[p] != '=') continue;
    ++p;
    while (p < Data.size() && (Data[p] == ' ' || Data[p] == '\t' || Data[p] == '\n' || Data[p] == '\r')) ++p;
    if (p >= Data.size() || (Data[p] != '"' && Data[p] != '\'')) return true;
    // Five characters suffice to tell the cases apart: #grad1 is cut to #grad and passes, pic.png
    // becomes pic.p and is refused.
    const QByteArray value = Data.mid(p + 1, 5).trimmed();
    if (!value.startsWith('#') && !value.startsWith("data:")) return true;
  }
  // url(...) in styles may name a file too.
  for (qsizetype at = Data.indexOf("url("); at >= 0; at = Data.indexOf("url(", at + 4)) {
    qsizetype p = at + 4;
    while (p < Data.size() && (Data[p] == ' ' || Data[p] == '"' || Data[p] == '\'')) ++p;
    // Stricter than the test for href: inline data is refused here too, and only a fragment such
    // as url(#name) passes.
    if (p >= Data.size() || Data[p] != '#') return true;
  }
  return Data.contains("@import");
}
}  // namespace

// Parses the SVG once to validate and measure it, then keeps the raw bytes, which StretchDraw
// parses again for each drawing. The old data is cleared first, so a refusal by the checks that
// follow leaves no earlier picture behind.
bool TMyMetaFile::LoadFromData(const QByteArray& Data) {
  data_.clear();
  MMWidth = MMHeight = 0;
  if (Data.isEmpty() || Data.size() > kMaxSvgBytes || HasExternalReference(Data)) return false;
  QSvgRenderer renderer(Data);
  if (!renderer.isValid()) return false;
  const QSizeF size = renderer.defaultSize();
  if (size.width() <= 0 || size.height() <= 0) return false;
  // The SVG's user units are CSS pixels: 96 per inch.
  const double mm100 = 2540.0 / 96.0;
  // Sizes are kept in hundredths of a millimetre: 96 units are one inch and give 2540.
  const double w = size.width() * mm100, h = size.height() * mm100;
  // The limit lies within the range of int, so the conversions below cannot overflow.
  if (w > 1e9 || h > 1e9) return false;
  MMWidth = static_cast<int>(std::lround(w));
  MMHeight = static_cast<int>(std::lround(h));
  data_.assign(Data.constData(), static_cast<size_t>(Data.size()));
  return MMWidth > 0 && MMHeight > 0;
}

// The fill comes first because the SVG paints only its own shapes and the rest must show
// Background. The renderer draws through a view on the bitmap's pixels, so the format has to be
// settled before that view is taken.
void TMyMetaFile::StretchDraw(TBitmap& Bitmap, TColor Background) const {
  if (data_.empty() || Bitmap.Empty()) return;
  Bitmap.SetPixelFormat(TPixelFormat::pf24bit);
  Bitmap.Canvas().Brush.Color = Background;
  Bitmap.Canvas().FillRect(WholeRect(Bitmap));
  QSvgRenderer renderer(QByteArray(data_.data(), static_cast<qsizetype>(data_.size())));
  QImage view = BitmapImageView(Bitmap);
  QPainter painter(&view);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(0, 0, Bitmap.Width(), Bitmap.Height()));
}

bool MetafileToBitmap(const TMyMetaFile& Metafile, TBitmap& Bitmap, bool Trim) {
  Bitmap = TBitmap();
  if (Metafile.Empty()) return false;
  const double ppi = Services() ? Services()->ScreenPixelsPerInch() : 96.0;
  // At 96 pixels per inch a width of 2540 becomes 96 pixels; a higher screen resolution gives a
  // larger bitmap from the same SVG.
  const double w = std::nearbyint(Metafile.MMWidth / 2540.0 * ppi);
  const double h = std::nearbyint(Metafile.MMHeight / 2540.0 * ppi);
  // Tested while the values are still doubles, so the casts to int that follow stay in range.
  if (w < 1 || h < 1 || w > kMaxMetafileSide || h > kMaxMetafileSide ||
      !SizeAllowed(static_cast<int64_t>(w), static_cast<int64_t>(h)))
    return false;
  Bitmap = TBitmap(static_cast<int>(w), static_cast<int>(h), TPixelFormat::pf24bit);
  Metafile.StretchDraw(Bitmap, Metafile.Transparent ? kMetafileKey : clWhite);
  if (Metafile.Transparent) {
    Bitmap.SetTransparentColor(kMetafileKey);
    Bitmap.SetTransparent(true);
  }
  if (Trim) {
    // The second pass works on what the first one left. An empty r means that no content was
    // found, and the bitmap then stays uncut.
    for (TColor back : {kMetafileKey, clNone}) {
      TRect r;
      FindContentRect(Bitmap, 0, back, r);
      if (!r.IsEmpty() && r != WholeRect(Bitmap)) {
        // Key colour and flag are read before the crop and set again after it, so the result does
        // not depend on CropBitmap keeping them.
        const bool transparent = Bitmap.Transparent();
        const TColor key = Bitmap.TransparentColor();
        CropBitmap(Bitmap, r);
        Bitmap.SetTransparentColor(key);
        Bitmap.SetTransparent(transparent);
      }
    }
  }
  return true;
}

// ---- Paste into the selection ---------------------------------------------------

void PasteIntoSelection(bool Fit) {
  TBitmap image, mask;
  if (!ClipboardData().GetImage(image, mask)) return;
  PasteIntoSelection(Fit, std::move(image), std::move(mask));
}

// Places the picture in the operation rectangle, scaled to it when Fit is set, and merges it
// straight into the current layer's pixels. The bitmaps come by value, so resizing them and
// writing the selection into the mask leaves the caller's own untouched.
void PasteIntoSelection(bool Fit, TBitmap Image, TBitmap Mask) {
  TMainFormServices* s = Services();
  TLayerNavigatorFacade* nav = s ? s->ActiveLayerNavigator() : nullptr;
  TLayerItem* layer = nav ? nav->Document().CurrentLayer() : nullptr;
  if (!layer || Image.Empty()) return;
  TBitmap image = std::move(Image), mask = std::move(Mask);
  // From here on the mask alone decides what shows; for a picture from GetImage the key colour is
  // already part of it.
  image.SetTransparent(false);
  const TRect r = s->GetOperationRect();
  if (r.IsEmpty()) return;
  if (Fit) {
    int w = image.Width(), h = image.Height();
    FitSizeInBox(w, h, r.Width(), r.Height());
    // Image and mask are brought to the same w and h, or the mask would no longer fit the picture
    // and would be replaced by an opaque one below.
    ResizeBitmapInPlace(w, h, 3, image);
    image.SetPixelFormat(TPixelFormat::pf24bit);
    if (!mask.Empty()) {
      ResizeBitmapInPlace(w, h, 1, mask);
      mask.SetPixelFormat(TPixelFormat::pf24bit);
    }
  }
  TRect p = WholeRect(image);
  AlignRectInRect(p, r, 4);
  TRect c;
  // Only the part lying on the layer has a selection mask. With p starting at -20 and c at 0, that
  // mask belongs 20 columns into the picture, which is what c.Left - p.Left gives.
  IntersectRect(c, p, WholeRect(layer->Image));
  TBitmap selMask;
  if (!c.IsEmpty() && SelectionMaskForLayerRect(c, selMask)) {
    if (mask.Empty() || mask.Width() != image.Width() || mask.Height() != image.Height())
      mask = OpaqueMask(image.Width(), image.Height());
    MaxMergeMask24(selMask, mask, c.Left - p.Left, c.Top - p.Top, WholeRect(mask));
  }
  MergeBitmap24Masked(image, WholeRect(image), layer->Image, p.Left, p.Top, r, 100, mask.Empty() ? nullptr : &mask);
  // The layer's pixels were changed directly, so the document is invalidated before the repaint
  // shows it.
  nav->Document().Invalidate();
  s->RepaintImage();
  s->EndOperation();
}
