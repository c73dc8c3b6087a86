// GIF files through the registry and the dispatcher.
#include "formats/GifFormat.h"

#include <cstring>
#include <memory>

#include "formats/BitmapConversions.h"
#include "formats/BmpOE2.h"
#include "formats/ColorReduction.h"
#include "formats/FileRoutines.h"
#include "formats/GifRows.h"
#include "platform/graphics/Bitmap.h"

namespace {

// The two versions every GIF writer uses. (A file named .gif is read with
// any version; only content sniffing is strict.)
bool RecognizesGif(const uint8_t* head, size_t size) {
  return size >= 6 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0);
}

}  // namespace

const TGraphicClassInfo TGIFImageClass{"TGIFImage", &CreateGraphicOf<TGifGraphic>, RecognizesGif};

void TGifGraphic::AssignToBitmap(TBitmap& Dest) const { GifFrameToBitmap(Gif, Dest, 0, true); }

namespace {

// An 8-bit mask of what a picture shows as transparent: alpha up to 128 in
// a 32-bit picture, the key colour in a transparent one.
TBitmap TransparencyMask(const TBitmap& image) {
  const int w = image.Width(), h = image.Height();
  TBitmap mask(w, h, TPixelFormat::pf8bit);
  mask.SetPalette(GrayPalette256());
  const TColor key = image.TransparentColor() & 0xFFFFFF;
  for (int y = 0; y < h; ++y) {
    uint8_t* m = mask.ScanLine(y);
    if (image.PixelFormat() == TPixelFormat::pf32bit) {
      const uint8_t* s = image.ScanLine(y);
      for (int x = 0; x < w; ++x) m[x] = s[4 * x + 3] <= 128 ? 255 : 0;
    } else {
      for (int x = 0; x < w; ++x) m[x] = (image.GetPixelColor(x, y) & 0xFFFFFF) == key ? 255 : 0;
    }
  }
  return mask;
}

// A transparent or 32-bit picture: 255 colours at most, optimised and
// dithered, and a black entry for the transparent pixels.
void FillTransparent(TGIFImage& gif, const TBitmap& image) {
  TBitmap rgb(image);
  rgb.SetPixelFormat(TPixelFormat::pf24bit);
  rgb.SetTransparent(false);
  const TBitmap mask = TransparencyMask(image);
  const TPalette palette = OptimizedPaletteFromBitmap(rgb, 255, 8, false);
  std::unique_ptr<TBitmap> reduced =
      QuantizeBitmapColors(rgb, TReductionMode::CallerPalette, TDitherKind::FloydSteinberg, &palette, 8);
  if (!reduced || reduced->Empty()) RaiseGifError(GifUnsupportedObjectText);
  // The 255 entries only (not padded to 256), so the black entry fits.
  reduced->SetPalette(palette);
  gif.ReductionMode = TReductionMode::None;
  const int index = gif.AddFrame(*reduced);
  gif.Frames[index]->ApplyTransparencyMask(mask);
}

}  // namespace

void FillGifForSave(TGIFImage& Gif, const TBitmap& Bitmap) {
  Gif.Clear();
  const bool transparent = Bitmap.PixelFormat() == TPixelFormat::pf32bit || Bitmap.Transparent();
  switch (Bitmap.PixelFormat()) {
    // A palette bitmap goes out with its own colours: a two-colour picture
    // need not be black and white.
    case TPixelFormat::pf1bit:
    case TPixelFormat::pf4bit:
      Gif.AddFrame(Bitmap);
      break;
    default:
      if (transparent) {
        FillTransparent(Gif, Bitmap);
      } else {
        Gif.ReductionMode = TReductionMode::Octree;
        Gif.DitherKind = TDitherKind::FloydSteinberg;
        Gif.AddFrame(Bitmap);
      }
      break;
  }
  TGIFSubImage& frame = *Gif.Frames[0];
  frame.SetInterlacedFlag(OptionsOE.GifInterlace);
  if (OptionsOE.GifPalette) {
    try {
      Gif.UnifyColorMaps();
    } catch (const Exception&) {
      // A failed merge leaves the frames as they were; the file is still good.
    }
  }
  if (Bitmap.Transparent() && frame.IsTransparent && frame.ControlExtension) {
    TGIFColorMap& map = frame.EffectiveColorMap();
    const int t = frame.TransparentIndex();
    if (t < map.Count()) map.ReplaceColor(t, Bitmap.TransparentColor() & 0xFFFFFF);
  }
  AddGifComment(Gif, OptionsOE.Comment);
}

namespace {

void LoadGif(TGraphic& graphic, const std::filesystem::path& fileName) {
  auto& g = dynamic_cast<TGifGraphic&>(graphic);
  // A cut file keeps the rows its data holds; the user is told once.
  g.Gif.OnCodecWarning = [](void*, int, const std::string& Message) {
    if (Message == GifPrematureEndText) ReportIncompleteFile();
  };
  struct TUnhook {
    TGIFImage& gif;
    ~TUnhook() { gif.OnCodecWarning = nullptr; }
  } unhook{g.Gif};
  g.Gif.LoadFromFile(fileName);
  // Only frames with pixels count: a trailing comment is not a second image.
  OptionsOE.MultiFrame = g.Gif.ImageCount() > 1;
  // Blocks without any image would open as an empty document.
  if (g.Gif.ImageCount() == 0) RaiseGifError(GifImageEmptyText);
}

std::unique_ptr<TPersistent> CreateGifWriter(TBitmap&) { return std::make_unique<TGifGraphic>(); }

void WriteGif(TPersistent& graphic, TBitmap& image, TSaveTarget& target) {
  auto& g = dynamic_cast<TGifGraphic&>(graphic);
  FillGifForSave(g.Gif, image);
  g.Gif.SaveToStream(target.Stream);
}

const TFormatRegistration GifFormat(&TGIFImageClass, {{"gif", 31, {}, ftAnimated | ftMultiImage | ftRaster}});
const TReaderRegistration GifReader(TReaderSlot::Gif, {IsGifFileName, &CreateGraphicOf<TGifGraphic>, LoadGif, nullptr, RecognizesGif});
const TWriterRegistration GifWriter(TWriterSlot::Gif, {IsGifFileName, CreateGifWriter, WriteGif});

}  // namespace
