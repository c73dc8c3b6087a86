/*
 * Draws text data into pixels through Qt and turns the result into a layer or a selection.
 * Everything starts from BuildTextMask, whose mask uses 0 for full ink and 255 for none; the same
 * scale serves as layer alpha, so 255 is transparent. RenderTextLayer stamps that mask several
 * times, at small offsets, into an alpha and an image of equal size, while TextToSelection
 * thresholds it. Both catch ETextMaskTooLarge and show its message instead of letting it out.
 * CreateOrUpdateTextLayer inserts, renders and only then places a layer, because its size is
 * unknown until it is rendered.
 */
#include "document/layerops/TextRender.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "document/layerops/LayerOps.h"
#include "document/model/LayerNavigatorFacade.h"
#include "document/model/LayeredDocument.h"
#include "document/model/TxtData.h"
#include "document/selection/SelectionControl.h"
#include "document/tools/Pattern.h"
#include "pixel/RectUtils.h"
#include "pixel/Blurs.h"
#include "pixel/ColorUtils.h"
#include "pixel/GeometryOps.h"
#include "pixel/GreyMask.h"
#include "pixel/MainFormServices.h"
#include "pixel/Pixel24.h"
#include "pixel/PixelFilters.h"
#include "pixel/Thumbnails.h"

const char* const TextTooLargeMessage = "Le texte est trop grand pour être affiché.";

namespace {

TRect WholeRect(const TBitmap& B) { return TRect{0, 0, B.Width(), B.Height()}; }

// Falls back to 96 when no main form services are registered, so text can be measured without a
// window.
double ScreenPpi() {
  TMainFormServices* s = MainFormServices();
  return s ? s->ScreenPixelsPerInch() : 96.0;
}

// The sides are tested before the area, and in 64 bits, so the product cannot overflow. At the
// widest side, 32767 x 2048 is 67106816 pixels and passes; one more row gives 67139583, above the
// cap of 67108864, and throws.
void CheckMaskSize(int64_t W, int64_t H) {
  if (W < 1 || H < 1 || W > MaxTextMaskSide || H > MaxTextMaskSide || W * H > MaxTextMaskPixels)
    throw ETextMaskTooLarge(TextTooLargeMessage);
}

QFont TextFont(const TTextData& D) {
  QFont font(QString::fromStdString(D.FontName));
  // The em height in pixels at the screen's resolution, as the point size
  // of a screen font gives it. The font engine does not measure beyond its
  // own limits, so one em that could not fit the mask is refused here.
  const int64_t pixels = std::max<int64_t>(1, std::llround(D.FontSize * ScreenPpi() / 72.0));
  if (pixels > MaxTextMaskSide) throw ETextMaskTooLarge(TextTooLargeMessage);
  // A pixel size keeps the result independent of the paint device's own resolution: size 12 at 96
  // pixels per inch gives 16.
  font.setPixelSize(static_cast<int>(pixels));
  font.setBold(D.FontStyle & 1);
  font.setItalic(D.FontStyle & 2);
  font.setUnderline(D.FontStyle & 4);
  font.setStrikeOut(D.FontStyle & 8);
  font.setKerning(false);
  return font;
}

}  // namespace

// Measures the lines, draws them black on white into a QImage, copies that to a 24-bit bitmap and
// applies the effects. Rotation takes one of two ways: FontType 4 turns the painter while drawing,
// any other type has the finished pixels turned. The mask returned can therefore be larger than
// the unrotated layout. No lines at all still give a blank 6 x 6 mask.
TBitmap BuildTextMask(const TTextData& D) {
  QFont font = TextFont(D);
  const QFontMetrics plain(font);
  const int m = plain.horizontalAdvance(QLatin1Char('M'));
  const int hm = plain.height();
  const int italicExtra = (D.FontStyle & 2) ? m : 0;
  // Spacings are percentages of the width of M and of the line height, held to one whole unit
  // either way. With M 10 wide, 150 asks for 15 and gets 10.
  const int letterSpacing = std::clamp(m * D.SpacingX / 100, -m, m);
  const int lineExtra = std::clamp(hm * D.SpacingY / 100, -hm, hm);
  const int lineHeight = hm + lineExtra;

  // Set only after the plain metrics were taken, since the spacing derives from them; the second
  // metrics then measure widths with the spacing included.
  font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  const QFontMetrics metrics(font);
  std::vector<QString> lines;
  std::vector<int> widths;
  lines.reserve(D.Lines.size());
  widths.reserve(D.Lines.size());
  int64_t largest = 0;
  // The height is known from the line count: refuse before measuring.
  int64_t h = static_cast<int64_t>(D.Lines.size()) * lineHeight + 6;
  // Tightened lines overlap, but the last one still needs its full height. Three lines of 20 with
  // lineExtra -5 give 3 * 15 + 6 + 5 = 56: the last starts at 33, ends at 53, and 3 pixels of
  // margin remain.
  if (lineExtra < 0) h += -lineExtra;
  if (h > MaxTextMaskSide) CheckMaskSize(1, h);
  for (const std::string& line : D.Lines) {
    lines.push_back(QString::fromStdString(line));
    widths.push_back(metrics.horizontalAdvance(lines.back()));
    largest = std::max<int64_t>(largest, widths.back());
  }
  int64_t w = largest + 2 * italicExtra + 6;
  if (letterSpacing < 0) w = largest - letterSpacing + 6;
  CheckMaskSize(w, h);
  const int W = static_cast<int>(w), H = static_cast<int>(h);

  const bool byFont = D.Angle != 0 && D.FontType == 4;
  double s = 0, c = 1;
  int W2 = W, H2 = H;
  if (byFont) {
    const double theta = -D.Angle * std::numbers::pi / 180.0;
    s = std::sin(theta);
    c = std::cos(theta);
    // The box that encloses the turned W x H rectangle. For 100 x 20 at 90 degrees, s is -1 and c
    // is 0, so it becomes 20 x 100. It is checked again because turning can enlarge the area.
    const int64_t w2 = std::llabs(std::llround(H * s)) + std::llabs(std::llround(W * c));
    const int64_t h2 = std::llabs(std::llround(W * s)) + std::llabs(std::llround(H * c));
    CheckMaskSize(w2, h2);
    W2 = static_cast<int>(w2);
    H2 = static_cast<int>(h2);
  }

  QImage canvas(W2, H2, QImage::Format_RGB32);
  // Qt reports a failed allocation as a null image; it is treated like a text that is too large.
  if (canvas.isNull()) throw ETextMaskTooLarge(TextTooLargeMessage);
  canvas.fill(Qt::white);
  // Subpixel antialiasing would colour the edges; without it they stay grey, so one channel is
  // enough to read the coverage below.
  font.setStyleStrategy(D.Smooth ? QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias)
                                 : QFont::NoAntialias);
  {
    // The painter has its own block so that it has finished with the canvas before the pixels are
    // read.
    QPainter painter(&canvas);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const int ascent = QFontMetrics(font).ascent();
    int y = 3;
    for (size_t i = 0; i < lines.size(); ++i, y += lineHeight) {
      const int lw = widths[i] + (letterSpacing < 0 ? -letterSpacing : 0);
      int x;
      if (D.Alignment == 1) x = (W - lw) / 2;
      else if (D.Alignment == 2) x = W - lw - italicExtra - 3;
      else x = italicExtra + 3;
      if (byFont) {
        // Turns the line's top left corner about the centre of the layout, with y pointing up,
        // then moves it to the centre of the turned box. In the 100 x 20 example, (3, 3) lies at
        // (-47, 7) from the centre and lands at (17, 3): the line starts at the top right and runs
        // down.
        const int xr = static_cast<int>(std::nearbyint((x - W / 2) * c - (H / 2 - y) * s)) + W2 / 2;
        const int yr = H2 / 2 - static_cast<int>(std::nearbyint((x - W / 2) * s + (H / 2 - y) * c));
        painter.save();
        painter.translate(xr, yr);
        // The font's escapement of -Angle: the text turns clockwise.
        painter.rotate(D.Angle);
        // drawText expects the baseline, hence the ascent below the line's top.
        painter.drawText(0, ascent, lines[i]);
        painter.restore();
      } else {
        painter.drawText(x, y + ascent, lines[i]);
      }
    }
  }

  TBitmap mask(W2, H2, TPixelFormat::pf24bit);
  for (int yy = 0; yy < H2; ++yy) {
    const auto* src = reinterpret_cast<const QRgb*>(canvas.constScanLine(yy));
    uint8_t* dst = mask.ScanLine(yy);
    for (int x = 0; x < W2; ++x, dst += 3) dst[0] = dst[1] = dst[2] = static_cast<uint8_t>(qGreen(src[x]));
  }
  const TRect whole = WholeRect(mask);
  if (D.Bevel) SmoothMask24(mask, whole);
  if (D.Blur > 0) GaussianBlurMask(&mask, whole, D.Blur + 1);
  // The corners uncovered by the rotation are filled with white, meaning no ink.
  if (D.Angle != 0 && D.FontType != 4) {
    RotateBitmapInPlace(mask, true, clWhite, D.Angle, ikBilinear);
    mask.SetPixelFormat(TPixelFormat::pf24bit);
  }
  // Inverted last, so that the corners added by a rotation are inverted too, and over a fresh
  // rectangle because the size may have changed.
  if (D.Negative) InvertRect24(mask, WholeRect(mask));
  return mask;
}

namespace {

// Paints Colour into Target through TextMask's rectangle R placed at (DX, DY).
void PaintThrough(const TBitmap& TextMask, const TRect& R, TBitmap& Target, int DX, int DY, TColor Colour) {
  PaintColorThroughMask(TextMask, R, Target, DX, DY, WholeRect(Target), Colour, 100);
}

void CopyTextSettings(TLayerItem& Layer, const TTextData& D) {
  Layer.Opacity = static_cast<uint8_t>(std::clamp<int32_t>(D.Opacity, 0, 100));
  // With the shadow off, the layer's other shadow settings keep their former values.
  Layer.Shadow.Enabled = D.Shadow;
  if (D.Shadow) {
    Layer.Shadow.Colour = D.ShadowColour;
    Layer.Shadow.DX = D.ShadowDX;
    Layer.Shadow.DY = D.ShadowDY;
    Layer.Shadow.Opacity = D.ShadowOpacity;
    Layer.Shadow.Size = D.ShadowSize;
    Layer.Shadow.Diffusion = D.ShadowDiffusion;
  }
}

// A layer that shows nothing but is not empty (an empty image asks for a
// render again at every paint).
void MakeBlankLayer(TLayerItem& Layer) {
  Layer.Image = TBitmap(1, 1, TPixelFormat::pf24bit);
  std::memset(Layer.Image.ScanLine(0), 255, 3);
  Layer.Mask = TBitmap(1, 1, TPixelFormat::pf24bit);
  std::memset(Layer.Mask.ScanLine(0), 255, 3);
}

const TPoint kOutlineOffsets[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};

}  // namespace

// Does nothing to a layer without text data. The alpha and the image are built with the same
// stamps in the same rectangle, so a change to the outline or bevel offsets must be made in both.
void RenderTextLayer(TLayerItem& Layer) {
  auto* data = dynamic_cast<TTextData*>(Layer.LayerData.get());
  if (!data) return;
  const TTextData& D = *data;
  TBitmap textMask;
  try {
    textMask = BuildTextMask(D);
  } catch (const ETextMaskTooLarge& e) {
    MakeBlankLayer(Layer);
    CopyTextSettings(Layer, D);
    if (TMainFormServices* s = MainFormServices()) s->ShowErrorMessage(e.what());
    return;
  }
  // Two white pixels round the mask so the effects' offsets never read
  // outside it.
  {
    TBitmap padded(textMask.Width() + 4, textMask.Height() + 4, TPixelFormat::pf24bit);
    for (int y = 0; y < padded.Height(); ++y) std::memset(padded.ScanLine(y), 255, 3 * size_t(padded.Width()));
    CopyBitmap24At(textMask, padded, 2, 2);
    textMask = std::move(padded);
  }
  TRect r;
  FindContentRect(textMask, 0, clWhite, r);
  // Text without ink, such as spaces only, ends here.
  if (r.IsEmpty()) {
    MakeBlankLayer(Layer);
    CopyTextSettings(Layer, D);
    return;
  }
  // Room for the bevel's offsets of up to 2. Ink starts at 2 or more in the padded mask, so the
  // widened rectangle starts at 0 or more.
  if (D.Bevel || D.Outline) r = TRect{r.Left - 2, r.Top - 2, r.Right + 2, r.Bottom + 2};

  // The pattern file named by the text: only a regular file of bounded size
  // through the image readers; a missing or unreadable one is no pattern.
  TBitmap pattern, patternMask;
  bool havePattern = false;
  if (D.PatternFill && !D.PatternFile.empty()) {
    const std::string file = ResolvePatternFile(D.PatternFile);
    if (!file.empty()) havePattern = LoadPatternImage(file, pattern, patternMask) && !pattern.Empty();
    if (havePattern) pattern.SetPixelFormat(TPixelFormat::pf24bit);
  }

  // The alpha.
  TBitmap mask(r.Width(), r.Height(), TPixelFormat::pf24bit);
  // Starts fully transparent; each black stamp then adds opaque area.
  for (int y = 0; y < mask.Height(); ++y) std::memset(mask.ScanLine(y), 255, 3 * size_t(mask.Width()));
  if (D.Outline)
    for (TPoint o : kOutlineOffsets) PaintThrough(textMask, r, mask, o.X, o.Y, clBlack);
  if (D.Bevel)
    for (TPoint o : {TPoint{1, 1}, TPoint{2, 2}, TPoint{-1, -1}, TPoint{-2, -2}})
      PaintThrough(textMask, r, mask, o.X, o.Y, clBlack);
  PaintThrough(textMask, r, mask, 0, 0, clBlack);
  if (havePattern && !patternMask.Empty()) {
    patternMask.SetPixelFormat(TPixelFormat::pf24bit);
    MaxMergeMaskTiled24(patternMask, mask, 0, 0, WholeRect(mask));
  }

  // The colours.
  Layer.Colour = D.Outline ? D.OutlineColour : D.TextColour;
  TBitmap image(r.Width(), r.Height(), TPixelFormat::pf24bit);
  image.Canvas().Brush.Color = Layer.Colour;
  image.Canvas().FillRect(WholeRect(image));
  if (D.Outline)
    for (TPoint o : kOutlineOffsets) PaintThrough(textMask, r, image, o.X, o.Y, D.OutlineColour);
  if (D.Bevel) {
    const TColor dark = BlendColor(D.TextColour, clBlack, 70), light = BlendColor(D.TextColour, clWhite, 70);
    PaintThrough(textMask, r, image, 1, 1, dark);
    PaintThrough(textMask, r, image, 2, 2, dark);
    PaintThrough(textMask, r, image, -1, -1, light);
    PaintThrough(textMask, r, image, -2, -2, light);
  }
  if (havePattern) {
    // With an outline or bevel the pattern must stay inside the letters to leave those borders
    // visible. Otherwise it can cover the whole image, as the alpha cuts the letters out.
    if (D.Outline || D.Bevel) PaintPatternThroughMask(textMask, r, image, 0, 0, WholeRect(image), pattern, 100);
    else TileBitmap24(pattern, image, 0, 0, WholeRect(image));
  } else {
    PaintThrough(textMask, r, image, 0, 0, D.TextColour);
  }
  // Only pixels whose alpha is exactly 255, fully transparent, turn white; partly covered edges
  // keep their colour.
  PaintColorWhereMaskInRange(mask, WholeRect(mask), image, 0, 0, WholeRect(image), clWhite, 255, 255);

  Layer.Image = std::move(image);
  Layer.Mask = std::move(mask);
  CopyTextSettings(Layer, D);
}

void InstallTextLayerRenderer() {
  // The hook's second argument is ignored because RenderTextLayer takes the data from the layer
  // itself.
  RenderTextLayerHook = [](TLayerItem& Layer, const TTextData&) { RenderTextLayer(Layer); };
}

// An update ignores Name, TextData and Rect: it renders the current layer from the data already in
// it, so the caller changes that data first.
void CreateOrUpdateTextLayer(const std::string& Name, std::unique_ptr<TTextData> TextData, bool IsNew,
                             const TRect& Rect) {
  TMainFormServices* s = MainFormServices();
  TLayerNavigatorFacade* nav = s ? s->ActiveLayerNavigator() : nullptr;
  if (!nav) return;
  TLayeredDocument& doc = nav->Document();
  if (IsNew) {
    if (!TextData) return;
    nav->AddTextLayer(std::move(TextData), Name);
  }
  TLayerItem* layer = doc.CurrentLayer();
  if (!layer) return;
  RenderTextLayer(*layer);
  if (IsNew) {
    const TRect docRect =
        doc.Layers.Count() ? WholeRect(doc.Layers[0].Image) : TRect{};
    TRect placed;
    if (Rect == docRect) {
      PlaceRectInView(WholeRect(layer->Image), placed);
    } else {
      // The text's own size at the rectangle's corner, moved inside.
      placed = Bounds(Rect.Left, Rect.Top, layer->Image.Width(), layer->Image.Height());
      KeepRectInBounds(placed, docRect, false);
    }
    // Only the position is taken from the placed rectangle; the image is not scaled.
    layer->Offset = placed.TopLeft();
  }
  nav->UpdateThumbnail(doc.CurrentLayerIndex);
  doc.Invalidate();
  if (!IsNew) {
    s->RepaintImage();
    s->EndOperation();
  }
}

void TextToSelection(const TTextData& TextData, bool Centre) {
  TMainFormServices* s = MainFormServices();
  TSelectionControl* sel = s ? s->ActiveSelection() : nullptr;
  if (!sel) return;
  TBitmap mask;
  try {
    mask = BuildTextMask(TextData);
  } catch (const ETextMaskTooLarge& e) {
    s->ShowErrorMessage(e.what());
    return;
  }
  TRect b;
  if (!sel->Manager.SetFromMask(&mask, 128, b)) return;
  sel->SetShape(ssBitmap);
  sel->SetInverted(false);
  // Only the size of the mask's bounds is kept. The position comes from the view or from the
  // current layer's offset, or is (0, 0) when there is no such layer.
  const TRect size{0, 0, b.Width(), b.Height()};
  TRect placed;
  if (Centre) {
    PlaceRectInView(size, placed);
  } else {
    TPoint at{};
    if (TLayeredDocument* d = ActiveDocument())
      if (d->CurrentLayer()) at = d->CurrentLayer()->Offset;
    placed = Bounds(at.X, at.Y, b.Width(), b.Height());
  }
  sel->SetSelRect(placed);
  s->ShowSelection();
}
