/*
 * Corrects perspective by letting the user fit four lines to the picture and mapping the
 * quadrilateral they enclose back to a rectangle. The thumbs of the four sliders give the line
 * ends, Corners intersects the lines, and ComputeCorners stores the result in a grid
 * transformation and its inverse. Each change of a handle redraws the lines and the grid, which
 * also refreshes both transformations; the preview waits for a mouse button or key to be released.
 * OK scales the inverse from grid pixels to image pixels, applies it to the background, crops the
 * result and shifts the other layers.
 */
#include "dialogs/image/Perspective.h"

#include <QCheckBox>
#include <QEvent>
#include <QHideEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <algorithm>
#include <cmath>
#include <exception>

#include "controls/ColorEditor.h"
#include "controls/FormTexts.h"
#include "controls/MyBevel.h"
#include "controls/MySlider.h"
#include "document/layerops/LayerOps.h"
#include "document/model/LayeredDocument.h"
#include "document/undo/Undo.h"
#include "document/view/MyGraphic.h"
#include "pixel/GeometryOps.h"
#include "pixel/MainFormServices.h"
#include "pixel/Pixel24.h"
#include "pixel/PixelFilters.h"
#include "pixel/Polygon24.h"
#include "pixel/RectUtils.h"
#include "pixel/Thumbnails.h"
#include "platform/core/FoncUtils.h"
#include "platform/core/Texts.h"
#include "platform/ui/BitmapImage.h"

namespace perspective_rules {

// Integer division rounds down: a Max of 199 gives 73.
int InwardLimit(int Max) { return Max * 37 / 100; }

// Thumb 0 stays in the lower 37 percent and thumb 1 in the upper 37 percent, so they cannot meet
// or cross. With a Max of 199, thumb 0 stops at 73 and thumb 1 at 126.
int LimitThumb(int Index, int Value, int Max) {
  const int b = InwardLimit(Max);
  return Index == 0 ? std::min(Value, b) : std::max(Value, Max - b);
}

int Mirror(int Value, int Max) { return Max - Value; }

// Returns the corners clockwise from the top left, the order SetCorners, ScaleCorrection and
// BOkClick rely on. In a 201 x 101 grid, with Left0 and Right0 at 0, Top0 at 20 and Bottom0 at 0,
// the first corner is (20, 0).
std::array<TPoint, 4> Corners(const THandles& H, int Wg, int Hg) {
  const double w1 = Wg - 1, h1 = Hg - 1;
  auto cross = [&](double hy1, double hy2, double vx1, double vx2) {
    // The horizontal line first: its equation gives y.
    double x = 0, y = 0;
    LineIntersection(x, y, 0, hy1, w1, hy2, vx1, 0, vx2, h1);
    return TPoint{int(std::lrint(x)), int(std::lrint(y))};
  };
  return {cross(H.Left0, H.Right0, H.Top0, H.Bottom0), cross(H.Left0, H.Right0, H.Top1, H.Bottom1),
          cross(H.Left1, H.Right1, H.Top1, H.Bottom1), cross(H.Left1, H.Right1, H.Top0, H.Bottom0)};
}

// Positive coordinates are rounded outwards, so scaling does not shave a pixel off the area. With
// a scale of 2.5, (3, 5) becomes (7, 12) as the top left corner and (8, 13) as the bottom right
// one.
void ScaleCorrection(std::array<TPoint, 4>& C, TRect& SourceRect, double S) {
  auto lo = [S](int v) { return int(std::trunc(v * S)); };
  auto hi = [S](int v) { return int(std::ceil(v * S)); };
  C[0] = {lo(C[0].X), lo(C[0].Y)};
  C[1] = {hi(C[1].X), lo(C[1].Y)};
  C[2] = {hi(C[2].X), hi(C[2].Y)};
  C[3] = {lo(C[3].X), hi(C[3].Y)};
  SourceRect = TRect{lo(SourceRect.Left), lo(SourceRect.Top), hi(SourceRect.Right), hi(SourceRect.Bottom)};
}

// The zones are squares of half the shorter side. In a 300 x 200 grid a is 100, so X 250, Y 30 is
// zone 1, while an X from 100 to 200 belongs to no corner and gives -1.
int CornerZone(int X, int Y, int Wg, int Hg) {
  const int a = std::min(Wg / 2, Hg / 2);
  if (X < a && Y < a) return 0;
  if (X > Wg - a && Y < a) return 1;
  if (X > Wg - a && Y > Hg - a) return 2;
  if (X < a && Y > Hg - a) return 3;
  return -1;
}

}  // namespace perspective_rules

using namespace perspective_rules;

namespace {
constexpr int OptionsWidth = 214;
QString U(const char* Text) { return QString::fromUtf8(Text); }

void SetCorners(TProjectiveTransformation& T, const std::array<TPoint, 4>& C) {
  T.SetTopLeft(C[0]);
  T.SetTopRight(C[1]);
  T.SetBottomRight(C[2]);
  T.SetBottomLeft(C[3]);
}
}  // namespace

TPerspectiveForm::TPerspectiveForm(QWidget* Owner) : TMainDialogForm(Owner) {
  setObjectName(QStringLiteral("PerspectiveForm"));
  setWindowTitle(U("Correction de perspective"));
  resize(558, 367);
  Grid.Create(this, OptionsWidth, 2, true);
  PnlOptions = new QWidget(this);
  PnlOptions->setObjectName(QStringLiteral("PnlOptions"));
  PnlOptions->setGeometry(width() - OptionsWidth, 0, OptionsWidth, height());
  Separator = new TMyBevel(PnlOptions);
  Separator->setObjectName(QStringLiteral("Separator"));
  Separator->setGeometry(0, 0, 2, height());
  ImgApercu = new QLabel(PnlOptions);
  ImgApercu->setObjectName(QStringLiteral("ImgApercu"));
  ImgApercu->setGeometry(17, 16, 185, 185);
  CBGrille = new QCheckBox(U("Grille"), PnlOptions);
  CBGrille->setObjectName(QStringLiteral("CBGrille"));
  CBGrille->setGeometry(17, 212, 145, 17);
  CBGrille->setChecked(true);
  CBSymetrie = new QCheckBox(U("Symétrie"), PnlOptions);
  CBSymetrie->setObjectName(QStringLiteral("CBSymetrie"));
  CBSymetrie->setGeometry(17, 228, 137, 17);
  CBSymetrie->setChecked(true);
  LblColor = new QLabel(QString::fromStdString(GetTrLblColor), PnlOptions);
  LblColor->setObjectName(QStringLiteral("LblColor"));
  LblColor->setTextFormat(Qt::PlainText);
  LblColor->setGeometry(17, 260, 100, 17);
  ColorEdit = new TColorEdit(PnlOptions);
  ColorEdit->setObjectName(QStringLiteral("ColorEdit"));
  ColorEdit->SetColor(clRed);
  ColorEdit->setGeometry(17, 276, 75, 21);
  BOk = new QPushButton(U("Ok"), PnlOptions);
  BOk->setObjectName(QStringLiteral("BOk"));
  BOk->setGeometry(17, 326, 85, 25);
  BAnnuler = new QPushButton(U("Annuler"), PnlOptions);
  BAnnuler->setObjectName(QStringLiteral("BAnnuler"));
  BAnnuler->setGeometry(114, 326, 85, 25);
  OkButton = BOk;
  CancelButton = BAnnuler;
  FocusControl = Grid.SliderTop;
  StorageFlags = dsfValues | dsfSilent;
  PlacementMode = dpModal;
  KeyHandling = true;

  // Static because the text pairs refer to the string, which must outlive this constructor.
  static std::string caption;
  if (TMainFormServices* s = MainFormServices()) caption = s->MenuItemCaption("MenuImagePerspective");
  ApplyFormTexts({FormCaption(this, caption), FormCaption(BOk, GetTrBtnOk), FormCaption(BAnnuler, GetTrBtnCancel),
                  FormCaption(CBSymetrie, GetTrLblSymmetry2), FormCaption(CBGrille, GetTrMnuTxtGrid),
                  FormCaption(LblColor, GetTrLblColor)});

  for (TMySlider* s : {Grid.SliderTop, Grid.SliderBottom, Grid.SliderLeft, Grid.SliderRight}) {
    connect(s, &TMySlider::OnBeforeChange, this, [this, s](int i, int& v) { SliderBeforeChange(s, i, v); });
    connect(s, &TMySlider::OnChange, this, [this, s](int i, TChangeMode) { SliderChanged(s, i); });
    // The filter sees the releases on the sliders, which is when the preview is rendered.
    s->installEventFilter(this);
  }
  Grid.ImgGrille->installEventFilter(this);
  // The handle lines are redrawn on a fresh picture first; DrawGrid then adds the grid and shows
  // the result.
  auto redraw = [this] {
    RedrawGridPicture();
    DrawGrid();
  };
  connect(CBGrille, &QCheckBox::clicked, this, redraw);
  connect(ColorEdit, &TColorEdit::OnChange, this, redraw);
  connect(CBSymetrie, &QCheckBox::clicked, this, [this] { CBSymetrieClick(); });
  connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
  connect(BAnnuler, &QPushButton::clicked, this, [this] { CloseClick(); });
}

bool TPerspectiveForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == Grid.ImgGrille && Event->type() == QEvent::MouseButtonPress) {
    const QPoint p = static_cast<QMouseEvent*>(Event)->position().toPoint();
    // A press moves the handles at once, and the release that follows renders the preview.
    ImgGrilleMouseDown(p.x(), p.y());
  }
  if (Event->type() == QEvent::MouseButtonRelease || (Event->type() == QEvent::KeyRelease && Watched != Grid.ImgGrille))
    RenderPreview();
  return TMainDialogForm::eventFilter(Watched, Event);
}

THandles TPerspectiveForm::Handles() const {
  return {Grid.SliderTop->GetThumbValue(0),    Grid.SliderTop->GetThumbValue(1),
          Grid.SliderBottom->GetThumbValue(0), Grid.SliderBottom->GetThumbValue(1),
          Grid.SliderLeft->GetThumbValue(0),   Grid.SliderLeft->GetThumbValue(1),
          Grid.SliderRight->GetThumbValue(0),  Grid.SliderRight->GetThumbValue(1)};
}

void TPerspectiveForm::SizeDialog() {
  TMainFormServices* s = MainFormServices();
  const TBitmap* bg = s ? s->BackgroundBitmap() : nullptr;
  QWidget* main = s ? s->MainWindowWidget() : nullptr;
  // Without a background or a main window, fixed sizes stand in, so the dialog still gets a usable
  // size.
  TCorrectionGrid::SizeDialog(this, OptionsWidth, bg ? bg->Width() : 100, bg ? bg->Height() : 100,
                              main ? main->width() : 1024, main ? main->height() : 768);
  Grid.PnlFond->setGeometry(0, 0, width() - OptionsWidth, height());
  PnlOptions->setGeometry(width() - OptionsWidth, 0, OptionsWidth, height());
  Separator->setGeometry(0, 0, 2, height());
  CentreOnMainForm();
}

void TPerspectiveForm::BuildGrid() {
  TMainFormServices* s = MainFormServices();
  const TBitmap* bg = s ? s->BackgroundBitmap() : nullptr;
  if (bg) Grid.BuildGridBitmap(*bg);
  const int wg = std::max(1, Grid.Wg()), hg = std::max(1, Grid.Hg());
  // The longer side gives the scale, which keeps the rounding error of the reduced size small: a
  // 3000 x 2000 background shown at 600 x 400 gives 5.
  ScaleToImage = !bg ? 1.0 : wg < hg ? double(bg->Height()) / hg : double(bg->Width()) / wg;
  // A picture under 33 pixels in one direction still gets its frame lines.
  GridColumns = std::max(1, wg / 33);
  // At 600 x 400 this makes 18 columns and 12 rows. The positions stay zero until
  // ComputeGridPositions fills them.
  GridRows = std::max(1, hg / 33);
  GridX.assign(size_t(GridColumns) + 1, 0);
  GridY.assign(size_t(GridRows) + 1, 0);
}

void TPerspectiveForm::PlaceHandles() {
  // While this is false SliderChanged returns at once, so placing the eight thumbs neither mirrors
  // nor redraws anything halfway through.
  SlidersActive = false;
  Grid.PlaceSliders(1);
  for (TMySlider* s : {Grid.SliderTop, Grid.SliderBottom, Grid.SliderLeft, Grid.SliderRight}) {
    s->SetThumbValue(0, 0);
    s->SetThumbValue(1, s->Max());
    s->SetCurrentThumb(0);
  }
  SlidersActive = true;
}

void TPerspectiveForm::SliderBeforeChange(TMySlider* Slider, int Index, int& Value) {
  Value = LimitThumb(Index, Value, Slider->Max());
}

// Sets the other thumb of the same slider to the mirrored place: with a Max of 199, thumb 0 at 50
// puts thumb 1 at 149. The flag is off meanwhile, or the change would come back through
// SliderChanged and mirror again; the former value is restored because the caller may have had it
// off already.
void TPerspectiveForm::MirrorThumb(TMySlider* Slider, int Index) {
  const bool was = SlidersActive;
  SlidersActive = false;
  if (Index == 0)
    Slider->SetThumbValue(1, Mirror(Slider->GetThumbValue(0), Slider->Max()));
  else
    Slider->SetThumbValue(0, Mirror(Slider->GetThumbValue(1), Slider->Max()));
  // The thumb that was moved stays the current one.
  Slider->SetCurrentThumb(Index);
  SlidersActive = was;
}

void TPerspectiveForm::SliderChanged(TMySlider* Slider, int Index) {
  if (!SlidersActive) return;
  if (CBSymetrie->isChecked()) MirrorThumb(Slider, Index);
  RedrawGridPicture();
  DrawGrid();
  // Paints immediately, so the lines follow the thumb during a drag.
  Grid.ImgGrille->repaint();
}

// A slider value is a grid pixel, so the click's coordinates serve directly as thumb values. Each
// zone sets the two thumbs next to its corner: in zone 1, X goes to the top slider's second thumb
// and Y to the right slider's first.
void TPerspectiveForm::ImgGrilleMouseDown(int X, int Y) {
  switch (CornerZone(X, Y, Grid.Wg(), Grid.Hg())) {
    case 0:
      Grid.SliderTop->SetThumbValue(0, X);
      Grid.SliderLeft->SetThumbValue(0, Y);
      break;
    case 1:
      Grid.SliderTop->SetThumbValue(1, X);
      Grid.SliderRight->SetThumbValue(0, Y);
      break;
    case 2:
      Grid.SliderBottom->SetThumbValue(1, X);
      Grid.SliderRight->SetThumbValue(1, Y);
      break;
    case 3:
      Grid.SliderBottom->SetThumbValue(0, X);
      Grid.SliderLeft->SetThumbValue(1, Y);
      break;
    default:
      break;
  }
}

void TPerspectiveForm::CBSymetrieClick() {
  if (CBSymetrie->isChecked())
    for (TMySlider* s : {Grid.SliderLeft, Grid.SliderRight, Grid.SliderTop, Grid.SliderBottom}) MirrorThumb(s, 0);
  RedrawGridPicture();
  DrawGrid();
}

// The grid transformation maps the whole grid picture onto the handles' quadrilateral. The
// correction is a copy of it, inverted, whose source is the bounds of that quadrilateral, so the
// corners must be set before the copy and the bounds taken. RenderPreview and BOkClick read the
// result and do not compute it themselves.
void TPerspectiveForm::ComputeCorners() {
  const int wg = Grid.Wg(), hg = Grid.Hg();
  GridTransformation.SetSourceRect(TRect{0, 0, wg, hg});
  SetCorners(GridTransformation, Corners(Handles(), wg, hg));
  CorrectionTransformation.Assign(GridTransformation);
  CorrectionTransformation.SetInverted(true);
  TRect bounds;
  GridTransformation.GetTransformedBounds(bounds);
  CorrectionTransformation.SetSourceRect(bounds);
}

void TPerspectiveForm::ComputeGridPositions() {
  const int wg = Grid.Wg(), hg = Grid.Hg();
  GridX.resize(size_t(GridColumns) + 1);
  GridY.resize(size_t(GridRows) + 1);
  // Multiplying before dividing spreads the remainder: 600 pixels in 18 columns give 0, 33, 67,
  // 100 and so on up to exactly 600.
  for (int i = 0; i <= GridColumns; ++i) GridX[size_t(i)] = int(std::lrint(double(i) * wg / GridColumns));
  for (int j = 0; j <= GridRows; ++j) GridY[size_t(j)] = int(std::lrint(double(j) * hg / GridRows));
}

void TPerspectiveForm::RedrawGridPicture() {
  // Lines are drawn into the picture itself, so it is reset first or the former ones would remain.
  Grid.ResetPicture();
  DrawHandleLines();
}

void TPerspectiveForm::DrawHandleLines() {
  const THandles h = Handles();
  const TColor c = ColorEdit->Color();
  const double w1 = Grid.Wg() - 1, h1 = Grid.Hg() - 1;
  auto line = [&](double x1, double y1, double x2, double y2) {
    DrawStyledLine(Grid.GridPicture, c, 100, x1, y1, x2, y2, TPenStyle::psDash, WholeImageRect);
  };
  line(0, h.Left0, w1, h.Right0);
  line(0, h.Left1, w1, h.Right1);
  line(h.Top0, 0, h.Bottom0, h1);
  line(h.Top1, 0, h.Bottom1, h1);
}

void TPerspectiveForm::DrawGrid() {
  // Runs even when the grid is unchecked, because the preview and OK need the current
  // transformations.
  ComputeCorners();
  if (CBGrille->isChecked() && Grid.Wg() > 0 && Grid.Hg() > 0) {
    GridTransformation.PrepareTransform();
    const TColor c = ColorEdit->Color();
    const int wg = Grid.Wg(), hg = Grid.Hg();
    double x1, y1, x2, y2;
    for (int x : GridX) {
      // Transforming the two ends is enough, since a projective mapping keeps straight lines
      // straight.
      GridTransformation.Transform(x, 0, x1, y1);
      GridTransformation.Transform(x, hg, x2, y2);
      DrawStyledLine(Grid.GridPicture, c, 100, x1, y1, x2, y2, TPenStyle::psSolid, WholeImageRect);
    }
    for (int y : GridY) {
      GridTransformation.Transform(0, y, x1, y1);
      GridTransformation.Transform(wg, y, x2, y2);
      DrawStyledLine(Grid.GridPicture, c, 100, x1, y1, x2, y2, TPenStyle::psSolid, WholeImageRect);
    }
  }
  Grid.ShowPicture();
}

void TPerspectiveForm::RenderPreview() {
  // The grid picture is empty once the dialog has been hidden, and there is nothing to render.
  if (Grid.GridBitmap.Empty()) return;
  try {
    TBitmap straight;
    // The correction is drawn at grid size first and reduced to the label's size afterwards. The
    // white ground shows wherever the corrected picture does not reach.
    NewBitmap24(straight, Grid.Wg(), Grid.Hg(), clWhite);
    TransformBitmap(Grid.GridBitmap, straight, CorrectionTransformation, ikBilinear, clWhite);
    NewBitmap24(PreviewPicture, ImgApercu->width(), ImgApercu->height(), clWhite);
    TRect placed;
    DrawThumbnail(straight, PreviewPicture, clWhite, 2, 4, ColorToRGB(clBtnFace), placed);
    ImgApercu->setPixmap(QPixmap::fromImage(BitmapToImage(PreviewPicture)));
  } catch (const std::exception&) {
    // A failed rendering empties the preview; the exception must not leave an event handler.
    ImgApercu->clear();
  }
}

void TPerspectiveForm::showEvent(QShowEvent* event) {
  // Skips shows that come from the window system, such as restoring a minimised window, and those
  // during a suspension, so that the handles and pictures are kept.
  if (!event->spontaneous() && !Suspended) {
    SizeDialog();
    BuildGrid();
    TMainFormServices* s = MainFormServices();
    const TBitmap* bg = s ? s->BackgroundBitmap() : nullptr;
    // The handles keep their places only for the same background at the same size. The stored
    // pointer is compared, not followed, so it may outlive its bitmap.
    if (!bg || bg != PlacedBackground || bg->Width() != PlacedWidth || bg->Height() != PlacedHeight) PlaceHandles();
    PlacedBackground = bg;
    PlacedWidth = bg ? bg->Width() : 0;
    PlacedHeight = bg ? bg->Height() : 0;
    SlidersActive = true;
    ComputeCorners();
    RenderPreview();
  }
  TMainDialogForm::showEvent(event);
}

void TPerspectiveForm::DialogShown() {
  RedrawGridPicture();
  // Needed before DrawGrid, because BuildGrid left all the positions at zero.
  ComputeGridPositions();
  DrawGrid();
  Grid.SliderTop->SetCurrentThumb(0);
}

void TPerspectiveForm::hideEvent(QHideEvent* event) {
  TMainDialogForm::hideEvent(event);
  if (event->spontaneous() || Suspended) return;
  // Frees the pictures between two uses; the next real show builds them again.
  Grid.GridBitmap = TBitmap();
  Grid.GridPicture = TBitmap();
  Grid.ImgGrille->clear();
  // After a cancel, forgetting the background makes the next show put the handles back at the
  // ends.
  if (!Accepted) PlacedBackground = nullptr;
}

void TPerspectiveForm::BOkClick() {
  TMainFormServices* s = MainFormServices();
  const int w1 = Grid.Wg() - 1, h1 = Grid.Hg() - 1;
  // Corners still on the corners of the grid picture mean no correction, so the dialog closes
  // without an undo step.
  if (!s || (GridTransformation.GetTopLeft() == TPoint{0, 0} && GridTransformation.GetTopRight() == TPoint{w1, 0} &&
             GridTransformation.GetBottomRight() == TPoint{w1, h1} &&
             GridTransformation.GetBottomLeft() == TPoint{0, h1})) {
    close();
    return;
  }
  // These values are copied before the dialog closes, since hiding it empties the grid pictures;
  // the work below relies on the copies.
  std::array<TPoint, 4> corners{CorrectionTransformation.GetTopLeft(), CorrectionTransformation.GetTopRight(),
                                CorrectionTransformation.GetBottomRight(), CorrectionTransformation.GetBottomLeft()};
  TRect source = CorrectionTransformation.SourceRect;
  const double scale = ScaleToImage;
  CloseAccepted();
  s->BeginProgress(std::string(), true);
  try {
    // Without an undo step the picture is left alone.
    if (s->PushUndo(1, windowTitle().toStdString())) {
      TUndoList* undo = s->ActiveUndoList();
      // The other layers move by the item's offset, not from copies.
      if (undo && undo->Current()) undo->Current()->SubItems().Clear();
      TBitmap& bg = *s->BackgroundBitmap();
      const TBitmap& before = *s->OperationImage();
      // Turns grid pixels into image pixels; the transformation is then built anew from the scaled
      // corners rather than from the dialog's own.
      ScaleCorrection(corners, source, scale);
      TProjectiveTransformation correction;
      SetCorners(correction, corners);
      correction.SetInverted(true);
      correction.SetSourceRect(source);
      TRect r;
      correction.GetTransformedBounds(r);
      // The target area is whitened first, so that pixels of the old picture do not remain where
      // the correction leaves gaps. The source is the separate operation image, so writing to the
      // background does not disturb what is read.
      BlendRectWithColor24(bg, clWhite, 100, r);
      TransformBitmap(before, bg, correction, ikBicubic, clWhite);
      TRect inside;
      // The corrected area may reach past the bitmap, so only the part inside is cropped. With no
      // common part, neither the crop nor the shift takes place.
      if (IntersectRect(inside, r, TRect{0, 0, bg.Width(), bg.Height()})) {
        r = inside;
        CropBitmap(bg, r);
        if (undo && undo->Current()) {
          // The crop moves the origin, so the layers shift the opposite way: a crop starting at
          // (40, 25) moves them by -40 and -25. The undo item records the same offset.
          undo->Current()->SetParam(upOffsetX, -r.Left);
          undo->Current()->SetParam(upOffsetY, -r.Top);
        }
        OffsetAllLayers(-r.Left, -r.Top, true);
      }
      if (s->ActiveImage()) s->ActiveImage()->Document().Invalidate();
      s->ResetDocumentState();
      s->EndOperation();
    }
  } catch (const std::exception& e) {
    // The operation is ended here as on success, before the message appears.
    s->ResetDocumentState();
    s->EndOperation();
    s->ShowErrorMessage(e.what());
  }
  // Outside the try block, so the progress begun above also ends after a failure or a refused undo
  // step.
  s->EndProgress();
  s->UpdateCommandStates();
}
