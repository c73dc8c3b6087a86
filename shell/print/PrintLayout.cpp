// The picture laid out on the printer page.
#include "shell/print/PrintLayout.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Numbers.h"
#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"

namespace {
// Works out where and how large a picture prints on a page, and converts between printer pixels
// and the print unit. The unit, the picture and the page metrics must be set before ResetLayout,
// which derives the fitting zoom, the starting zoom and the centred place from them. Zoom, Left
// and Top are the state that later calls change. The field checks, the printed rectangle and the
// crop marks work on the values passed in and leave that state alone.
constexpr double kTolerance = 0.01;
// Ends of a crop mark, measured outwards from the picture's edge. The inch pair is the same
// length: 0.8 / 2.54 = 0.31496.
constexpr double kOuterCm = 0.8, kInnerCm = 0.1;
constexpr double kOuterInch = 0.31496062992125984, kInnerInch = 0.03937007874015748;
}  // namespace

void TPrintLayout::SetPicture(int Width, int Height) {
  PictureWidth = std::max(1, Width);
  PictureHeight = std::max(1, Height);
  AspectRatio = double(PictureWidth) / PictureHeight;
}

void TPrintLayout::ReadPageMetrics(int WidthPx, int HeightPx, double ResX, double ResY) {
  PageWidthPx = std::max(1, WidthPx);
  PageHeightPx = std::max(1, HeightPx);
  DpiX = ResX > 0 ? ResX : 72;
  DpiY = ResY > 0 ? ResY : DpiX;
  PageWidth = PageWidthPx / DpiX * 2.54;
  PageHeight = PageHeightPx / DpiY * 2.54;
  if (Unit == puInches) {
    PageWidth /= 2.54;
    PageHeight /= 2.54;
  }
}

double TPrintLayout::PixelsToUnits(double Pixels, bool Horizontal) const {
  return Horizontal ? Pixels * PageWidth / PageWidthPx : Pixels * PageHeight / PageHeightPx;
}

int TPrintLayout::UnitsToPixels(double Value, bool Horizontal) const {
  const double p = Horizontal ? Value * PageWidthPx / PageWidth : Value * PageHeightPx / PageHeight;
  return int(Round(p));
}

// A picture row takes DpiY / DpiX times as many printer pixels as a column. For a 1000 x 1000
// picture on 5000 x 14000 pixels at 600 x 1200 dpi, the limits are 5 and 14000 / 2000 = 7, so 5
// wins.
double TPrintLayout::FitPageZoom() const {
  const double ry = DpiY / DpiX;
  return std::min(double(PageWidthPx) / PictureWidth, double(PageHeightPx) / (PictureHeight * ry));
}

int TPrintLayout::ZoomedWidth() const { return std::max(1, int(Round(PictureWidth * Zoom))); }
int TPrintLayout::ZoomedHeight() const { return std::max(1, int(Round(PictureHeight * Zoom * DpiY / DpiX))); }

// A picture larger than the page gets a negative Left or Top and overhangs on both sides.
void TPrintLayout::Centre() {
  Left = (PageWidthPx - ZoomedWidth()) / 2;
  Top = (PageHeightPx - ZoomedHeight()) / 2;
}

void TPrintLayout::ResetLayout() {
  FitZoom = FitPageZoom();
  // A fitting zoom of 5 starts at 4; one of 20 would give 16 and is held at 10.
  Zoom = std::min(0.8 * FitZoom, 10.0);
  Centre();
}

int TPrintLayout::ScaleBarPosition() const { return int(Round(Zoom * 100 / FitZoom)); }

// The bar is a percentage of FitZoom, so ResetLayout must have run for this page. Left and Top
// keep their values; Centre has to be called again to recentre.
void TPrintLayout::SetScaleBarPosition(int Position) { Zoom = Position * FitZoom / 100; }

double TPrintLayout::RelativeResolution(double PrintedW, double PrintedH) const {
  const bool wider = PictureWidth > PictureHeight;
  const double length = wider ? PrintedW : PrintedH;
  if (length <= 0) return 0;
  // 3000 pixels over 25.4 cm are 118.11 per cm, times 2.54 = 300 per inch.
  const double r = (wider ? PictureWidth : PictureHeight) / length;
  return Unit == puCm ? r * 2.54 : r;
}

void TPrintLayout::SetPrintedSize(double Width, double Height) {
  // The page's orientation, not the picture's, decides which value counts; the other is ignored
  // because one zoom fixes both sides. The divisor is the printed size at zoom 1.
  if (PageWidthPx > PageHeightPx)
    Zoom = Width / PixelsToUnits(PictureWidth, true);
  else
    Zoom = Height / PixelsToUnits(PictureHeight * DpiY / DpiX, false);
}

void TPrintLayout::SetPosition(double LeftValue, double TopValue) {
  Left = UnitsToPixels(LeftValue, true);
  Top = UnitsToPixels(TopValue, false);
}

bool TPrintLayout::RealSize(double Resolution, double& Width, double& Height) const {
  const double dpi = Resolution > 0 ? Resolution : 72;
  const double perUnit = Unit == puCm ? dpi / 2.54 : dpi;
  // Both sizes are filled in even when the answer is false.
  Width = PictureWidth / perUnit;
  Height = PictureHeight / perUnit;
  return Width <= PageWidth + kTolerance && Height <= PageHeight + kTolerance;
}

std::string TPrintLayout::CheckFieldRanges(double W, double H, double X, double Y, int& Field) const {
  Field = -1;
  if (W < 1 - kTolerance || W > PageWidth + kTolerance) {
    Field = 0;
    return FormatText(GetTrDlgPrint1, 1.0, PageWidth);
  }
  if (H < 1 - kTolerance || H > PageHeight + kTolerance) {
    Field = 1;
    return FormatText(GetTrDlgPrint2, 1.0, PageHeight);
  }
  // The size is checked first because the room left depends on it: a page 21 wide with a width of
  // 15 allows a left of 6. A width accepted through the tolerance may slightly exceed the page,
  // hence the floor at 0.
  const double freeW = std::max(0.0, PageWidth - W), freeH = std::max(0.0, PageHeight - H);
  if (X > freeW + kTolerance) {
    Field = 2;
    return FormatText(GetTrDlgPrint3, freeW);
  }
  if (Y > freeH + kTolerance) {
    Field = 3;
    return FormatText(GetTrDlgPrint4, freeH);
  }
  return {};
}

TRect TPrintLayout::PrintRect(double W, double H, double X, double Y) const {
  const int l = UnitsToPixels(X, true), t = UnitsToPixels(Y, false);
  // The size is rounded apart from the place, so moving the picture never changes its size in
  // pixels.
  return TRect{l, t, l + UnitsToPixels(W, true), t + UnitsToPixels(H, false)};
}

std::vector<TPrintLine> TPrintLayout::CropMarks(const TRect& R) const {
  const double outer = Unit == puCm ? kOuterCm : kOuterInch;
  const double inner = Unit == puCm ? kInnerCm : kInnerInch;
  const int dh = UnitsToPixels(outer, true), ih = UnitsToPixels(inner, true);
  const int dv = UnitsToPixels(outer, false), iv = UnitsToPixels(inner, false);
  std::vector<TPrintLine> m;
  // Each corner: the horizontal mark on its row, the vertical on its column.
  for (int x : {R.Left, R.Right})
    for (int y : {R.Top, R.Bottom}) {
      // The signs point away from the picture, which keeps the marks outside it.
      const int sx = x == R.Left ? -1 : 1, sy = y == R.Top ? -1 : 1;
      m.push_back({x + sx * dh, y, x + sx * ih, y});
      m.push_back({x, y + sy * dv, x, y + sy * iv});
    }
  const double w = R.Right - R.Left, h = R.Bottom - R.Top;
  // The sides are doubles so that the ratio keeps its fraction: 300 x 200 gives exactly 1.5 and
  // gets the extra marks.
  if (w > 0 && h > 0 && (w / h >= 1.5 || h / w >= 1.5)) {
    if (w > h) {
      const int cx = (R.Left + R.Right) / 2;
      m.push_back({cx, R.Top - dv, cx, R.Top - iv});
      m.push_back({cx, R.Bottom + dv, cx, R.Bottom + iv});
    } else {
      const int cy = (R.Top + R.Bottom) / 2;
      m.push_back({R.Left - dh, cy, R.Left - ih, cy});
      m.push_back({R.Right + dh, cy, R.Right + ih, cy});
    }
  }
  return m;
}
