// TMainForm: the textured background behind the document windows and the
// painted tool bands.
#include <QMdiArea>
#include <QPaintEvent>
#include <QPainter>
#include <QToolBar>

#include "controls/CnvDraw.h"
#include "pixel/ColorUtils.h"

#include "pixel/Convolution.h"
#include "pixel/NoiseTextures.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/BitmapImage.h"
#include "platform/ui/SystemColors.h"
#include "shell/MainForm.h"

namespace {

// Paints a tool bar's band in place of the style's panel; its buttons
// paint themselves over it.
// The band is drawn once per size and colours and kept: every button whose
// state changes repaints the band behind it, many times on an open.
class TToolBandPainter : public QObject {
 public:
  TToolBandPainter(TMainForm& Main, QToolBar* Bar) : QObject(Bar), main_(Main) {}
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() != QEvent::Paint || !main_.Settings.AdvancedDisplay) return false;
    auto* bar = static_cast<QToolBar*>(Watched);
    const bool skin = main_.Settings.VistaSkin;
    const TColor colour = main_.ToolBandColor();
    if (band_.width() != bar->width() || band_.height() != bar->height() || skin != skin_ || colour != colour_) {
      band_ = main_.ToolBandImage(bar->width(), bar->height());
      skin_ = skin;
      colour_ = colour;
    }
    QPainter painter(bar);
    if (!band_.isNull()) painter.drawImage(0, 0, band_);
    return true;
  }

 private:
  TMainForm& main_;
  QImage band_;
  bool skin_ = false;
  TColor colour_ = 0;
};

}  // namespace

static TBitmap BackgroundGrainTexture() {
  // A fine black-and-white grain, 135 x 71 pixels, the same on every start.
  TBitmap t(135, 71);
  uint32_t seed = 0x2F6E2B1u;
  for (int y = 0; y < t.Height(); ++y) {
    uint8_t* row = t.ScanLine(y);
    for (int x = 0; x < t.Width(); ++x) {
      seed = seed * 1103515245u + 12345u;
      const uint8_t v = (seed >> 16) & 1 ? 255 : 0;
      row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = v;
    }
  }
  return t;
}

TColor TMainForm::MainFormColor() const { return Settings.VistaSkin ? Settings.VistaColor1 : clBtnFace; }

void TMainForm::RebuildMdiBackground() {
  MdiBackgroundTexture = QImage();
  if (!Settings.BkgTexture) return;
  try {
    TBitmap b(270, 142);
    const TColor c = ColorToRGB(MainFormColor());
    for (int y = 0; y < b.Height(); ++y) {
      uint8_t* row = b.ScanLine(y);
      for (int x = 0; x < b.Width(); ++x) {
        row[3 * x] = uint8_t(c >> 16);
        row[3 * x + 1] = uint8_t(c >> 8);
        row[3 * x + 2] = uint8_t(c);
      }
    }
    const TRect all{0, 0, b.Width(), b.Height()};
    ApplyBlackWhiteTexture(BackgroundGrainTexture(), b, all, 3);
    const TKernelConst3x3 relief{{0, 1, 0, 1, 1, -1, 0, -1, 0}, 1, 0};
    ApplyKernel3x3(&b, relief, 100, all);
    MdiBackgroundTexture = BitmapToImage(b);
  } catch (...) {
    MdiBackgroundTexture = QImage();  // no texture, the plain colour
  }
}

void TMainForm::RepaintMdiBackground() {
  if (!MdiArea) return;
  if (!MdiBackgroundTexture.isNull())
    MdiArea->setBackground(QBrush(MdiBackgroundTexture));
  else
    MdiArea->setBackground(ToQColor(MainFormColor()));
}

TColor TMainForm::ToolBandColor() const { return Settings.VistaSkin ? Settings.VistaColor2 : clBtnFace; }

QImage TMainForm::ToolBandImage(int Width, int Height) const {
  if (Width <= 0 || Height <= 0) return QImage();
  TPaintBuffer buffer;
  TCanvas& c = buffer.Begin(Width, Height);
  const TRect r{0, 0, Width, Height};
  if (Settings.VistaSkin)
    FillGlassBand(c, ToolBandColor(), r, Height, 0);
  else
    FillBandGradient(c, ToolBandColor(), r, Height, 0);
  // The separator under the band and the grip at its left.
  const TColor separator = BlendColor(ColorToRGB(ToolBandColor()), clBlack, 37);
  c.Pen.Color = separator;
  c.MoveTo(0, Height - 1);
  c.LineTo(Width, Height - 1);
  DrawGripDots(c, separator, 3, 3, Height - 4);
  return buffer.Image();
}

void TMainForm::InstallToolBandPainters() {
  for (QToolBar* bar : {ToolBar1, ToolBar2, ToolBar3})
    if (bar && !bar->property("ToolBandPainter").toBool()) {
      bar->installEventFilter(new TToolBandPainter(*this, bar));
      bar->setProperty("ToolBandPainter", true);
    }
}
