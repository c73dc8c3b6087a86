/*
 * Loads a selection file as a 24-bit bitmap by way of a reader object from an installed factory.
 * The reader must read first, since the kind and rectangle it yields size the bitmap it then draws
 * into. The dispatcher entries at the end copy the preview flag in, load, and hand the selection's
 * own size and the pixels back out.
 */
#include "formats/ZrsImage.h"

#include "formats/BmpOE2.h"
#include "formats/FileRoutines.h"
#include "pixel/GreyMask.h"
#include "platform/core/Exceptions.h"
#include "platform/core/FoncUtils.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Canvas.h"

namespace {

TZrsShapeReaderFactory& ShapeReaderFactory() {
  static TZrsShapeReaderFactory factory = nullptr;
  return factory;
}

}  // namespace

TZrsShapeReaderFactory SetZrsShapeReaderFactory(TZrsShapeReaderFactory Factory) {
  TZrsShapeReaderFactory old = ShapeReaderFactory();
  ShapeReaderFactory() = Factory;
  return old;
}

void TZrsImage::LoadFromStream(TStream& Stream) {
  const TZrsShapeReaderFactory factory = ShapeReaderFactory();
  if (!factory) throw EReadError("");
  std::unique_ptr<TZrsShapeReader> reader = factory();
  int kind = 0;
  TRect rect;
  if (!reader->Read(Stream, kind, rect)) throw EReadError("");
  const int w = rect.Right - rect.Left;
  const int h = rect.Bottom - rect.Top;
  if (w <= 0 || h <= 0) throw EReadError("");

  TBitmap drawing;
  drawing.SetPixelFormat(TPixelFormat::pf24bit);
  // In preview the rectangle is replaced by the fitted size at the origin, while w and h keep the
  // selection's size for the caller.
  if (ThumbnailMode) {
    int fw = w, fh = h;
    FitSizeInBox(fw, fh, OwnFilePreviewBox, OwnFilePreviewBox);
    rect = TRect{0, 0, fw, fh};
  }
  drawing.Canvas().Brush.Color = OwnFileBackColor;
  drawing.SetSize(rect.Right - rect.Left, rect.Bottom - rect.Top);
  drawing.Canvas().FillRect(TRect{0, 0, drawing.Width(), drawing.Height()});
  drawing.Canvas().Brush.Color = OwnFileDrawColor;
  drawing.Canvas().Pen.Color = OwnFileDrawColor;
  reader->Draw(drawing, rect, kind);
  if (!ThumbnailMode && kind != 0)
    AntialiasMaskStairs(drawing, TRect{0, 0, drawing.Width(), drawing.Height()}, 33);

  // Taking over the finished drawing last means an exception while reading or drawing leaves the
  // earlier picture and sizes as they were.
  TBitmap::operator=(std::move(drawing));
  ShapeWidth = w;
  ShapeHeight = h;
}

namespace {

void LoadZrsForDispatcher(TGraphic& Graphic, const std::filesystem::path& FileName) {
  auto& image = static_cast<TZrsImage&>(Graphic);
  // Must precede the load, which decides on fitting and smoothing by it.
  image.ThumbnailMode = PreviewMode;
  image.LoadFromFile(FileName);
  OptionsOE.LoadedWidth = image.ShapeWidth;
  OptionsOE.LoadedHeight = image.ShapeHeight;
}

void ZrsToBitmap(TGraphic& Graphic, TBitmap& Bitmap) {
  auto& image = static_cast<TZrsImage&>(Graphic);
  // The pixels are moved, not copied, so the graphic is spent afterwards.
  Bitmap = std::move(static_cast<TBitmap&>(image));
  Bitmap.Changed();
}

const TReaderRegistration ZrsReader(TReaderSlot::Zrs, {IsZrsFileName, &CreateGraphicOf<TZrsImage>,
                                                       LoadZrsForDispatcher, ZrsToBitmap});

}  // namespace
