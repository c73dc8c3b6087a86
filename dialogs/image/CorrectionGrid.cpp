/*
 * Lays out a picture preview with a slider along each of its four edges, inside a panel to the
 * left of an options area. BuildGridBitmap makes the reduced picture and centres its label, and
 * PlaceSliders must follow it because it reads the label's position. GridBitmap stays as the
 * unmodified source, GridPicture is the working copy, and the label changes only when ShowPicture
 * is called.
 */
#include "dialogs/image/CorrectionGrid.h"

#include <QLabel>
#include <QPixmap>
#include <QWidget>
#include <algorithm>

#include "controls/MySlider.h"
#include "pixel/Pixel24.h"
#include "pixel/StretchEx.h"
#include "platform/core/FoncUtils.h"
#include "platform/ui/BitmapImage.h"

void TCorrectionGrid::Create(QWidget* Form, int OptionsWidth, int Thumbs, bool DarkSideThumbs) {
  PnlFond = new QWidget(Form);
  PnlFond->setObjectName(QStringLiteral("PnlFond"));
  // The panel takes the form's size at this moment, and SizeDialog resizes the form alone.
  PnlFond->setGeometry(0, 0, std::max(1, Form->width() - OptionsWidth), Form->height());
  ImgGrille = new QLabel(PnlFond);
  ImgGrille->setObjectName(QStringLiteral("ImgGrille"));
  ImgGrille->setGeometry(40, 40, 150, 150);
  auto slider = [this, Thumbs, DarkSideThumbs](const char* name, TSliderOrientation orientation, TBarPosition bar) {
    auto* s = new TMySlider(PnlFond);
    s->setObjectName(QString::fromLatin1(name));
    s->SetOrientation(orientation);
    s->SetBarPosition(bar);
    s->SetCursorSize(8);
    s->SetMin(0);
    s->SetPageSize(8);
    s->SetDrawBar(false);
    s->setFocusPolicy(Qt::StrongFocus);
    // The darker colours apply to the left and right sliders only.
    const bool dark = DarkSideThumbs && orientation == soVertical;
    for (int i = 0; i < Thumbs; ++i) s->AddThumb(0, dark ? clBlack : 0x373737, dark ? 0x373737 : 0xC0C0C0);
    return s;
  };
  SliderTop = slider("SliderTop", soHorizontal, bpBottomRight);
  SliderBottom = slider("SliderBottom", soHorizontal, bpTopLeft);
  SliderLeft = slider("SliderLeft", soVertical, bpBottomRight);
  SliderRight = slider("SliderRight", soVertical, bpTopLeft);
}

// A small picture still gets a usable dialog: at 100 x 50 with 200 for the options, the minimums
// 363 and 333 apply and the form becomes 617 x 387.
void TCorrectionGrid::SizeDialog(QWidget* Form, int OptionsWidth, int W, int H, int MainWidth, int MainHeight) {
  int w = std::max(1, W), h = std::max(1, H);
  FitSizeInBox(w, h, std::max(1, MainWidth - OptionsWidth - 187), std::max(1, MainHeight - 187));
  w = std::max(std::min(w, W), 363);
  h = std::max(std::min(h, H), 333);
  Form->resize(OptionsWidth + w + 54, h + 54);
}

void TCorrectionGrid::BuildGridBitmap(const TBitmap& Background) {
  const int W = Background.Width(), H = Background.Height();
  int wg = std::max(1, W), hg = std::max(1, H);
  FitSizeInBox(wg, hg, std::max(1, PnlFond->width() - 54), std::max(1, PnlFond->height() - 54));
  wg = std::max(1, wg);
  hg = std::max(1, hg);
  // A picture that fitting would enlarge, or that already has the fitted size, is copied as it is;
  // only a reduction is resampled.
  if (W < wg || H < hg || (W == wg && H == hg)) {
    AssignBitmap24(Background, GridBitmap);
  } else {
    TBitmap& src = const_cast<TBitmap&>(Background);  // read only: the resampler takes no const
    ResizeBitmap(wg, hg, 1, src, GridBitmap);
  }
  ImgGrille->setGeometry((PnlFond->width() - Wg()) / 2, (PnlFond->height() - Hg()) / 2, Wg(), Hg());
  ResetPicture();
}

// The sliders touch the picture's edges and reach 8 pixels past both ends, the same 8 as their
// cursor size. With Steps 4, a picture 300 wide gives positions 0 to 1199; the maximum is kept at
// 1 or more.
void TCorrectionGrid::PlaceSliders(int Steps) {
  const int l = ImgGrille->x(), t = ImgGrille->y(), wg = Wg(), hg = Hg();
  SliderTop->setGeometry(l - 8, t - 9, wg + 16, 9);
  SliderBottom->setGeometry(l - 8, t + hg, wg + 16, 9);
  SliderLeft->setGeometry(l - 9, t - 8, 9, hg + 16);
  SliderRight->setGeometry(l + wg, t - 8, 9, hg + 16);
  for (TMySlider* s : {SliderTop, SliderBottom}) s->SetMax(std::max(1, wg * Steps - 1));
  for (TMySlider* s : {SliderLeft, SliderRight}) s->SetMax(std::max(1, hg * Steps - 1));
}

// Discards what was drawn on the working copy without resampling again.
void TCorrectionGrid::ResetPicture() { AssignBitmap24(GridBitmap, GridPicture); }

void TCorrectionGrid::ShowPicture() {
  ImgGrille->setPixmap(QPixmap::fromImage(BitmapToImage(GridPicture)));
}
