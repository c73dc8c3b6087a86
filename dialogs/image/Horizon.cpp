/*
 * Lets the user lay a cross of two lines along a tilted horizon and turns the background by the
 * opposite angle. A slider change is clamped, passed to the other three handles by Link, and drawn
 * on the reduced picture; ComputeAngle then derives the tilt and both rotations from the handles.
 * Handle positions are in tenths of a pixel of the reduced picture. Since only the angle is
 * carried over, BOkClick builds its own rotation for the full-size background, with a crop if
 * chosen.
 */
#include "dialogs/image/Horizon.h"

#include <QCheckBox>
#include <QEvent>
#include <QHideEvent>
#include <QLabel>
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
#include "document/view/MyGraphic.h"
#include "document/undo/Undo.h"
#include "pixel/GeometryOps.h"
#include "pixel/MainFormServices.h"
#include "pixel/Pixel24.h"
#include "pixel/PixelFilters.h"
#include "pixel/Polygon24.h"
#include "pixel/RectUtils.h"
#include "pixel/Thumbnails.h"
#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"
#include "platform/ui/BitmapImage.h"

namespace horizon_rules {

namespace {
constexpr double Pi = 3.14159265358979323846;
// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int RoundEven(double V) { return int(std::lrint(V)); }
}  // namespace

// Works out how far the handles may travel from the middle, in tenths of a pixel. The shorter side
// gets half its length and the other range follows from the aspect ratio, so both reach the same
// angle. For 400 x 300, SideRange is 1500 and TopRange 1125: 1125 over half the height and 1500
// over half the width are both 0.75. Sizes are raised to 1 first, so an empty picture does not
// divide by zero.
TRanges Ranges(int Wg, int Hg) {
  TRanges r;
  Wg = std::max(1, Wg);
  Hg = std::max(1, Hg);
  r.AspectRatio = double(Wg) / double(Hg);
  if (Wg < Hg) {
    r.TopRange = Wg * 10 / 2;
    r.SideRange = RoundEven(r.TopRange * r.AspectRatio);
  } else {
    r.SideRange = Hg * 10 / 2;
    r.TopRange = RoundEven(r.SideRange / r.AspectRatio);
  }
  // A picture under 33 pixels in one direction still gets its frame lines.
  r.Columns = std::max(1, Wg / 33);
  // A 400 x 300 picture gets 12 columns and 9 rows.
  r.Rows = std::max(1, Hg / 33);
  return r;
}

// Keeps the two lines perpendicular and through the centre. The opposite handle mirrors the moved
// one, and the other pair moves by the same slope scaled by the aspect ratio. For 400 x 300 the
// middles are 1999 and 1499: Top at 2099 puts Bottom at 1899, e is -133, Left becomes 1366 and
// Right 1632. The moved handle keeps its value.
THandles Link(THandles V, THandle Moved, int TopMid, int SideMid, double AspectRatio) {
  switch (Moved) {
    case hTop: {
      V.Bottom = 2 * TopMid - V.Top;
      const int e = RoundEven((TopMid - V.Top) * AspectRatio);
      V.Left = SideMid + e;
      V.Right = SideMid - e;
      break;
    }
    case hBottom: {
      V.Top = 2 * TopMid - V.Bottom;
      const int e = RoundEven((TopMid - V.Bottom) * AspectRatio);
      V.Left = SideMid - e;
      V.Right = SideMid + e;
      break;
    }
    // The inverse of the top case, hence the division. In the same 400 x 300 picture, Left at 1366
    // gives f = 100 and so Top = 2099 again.
    case hLeft: {
      V.Right = 2 * SideMid - V.Left;
      const int f = RoundEven((SideMid - V.Left) / AspectRatio);
      V.Top = TopMid + f;
      V.Bottom = TopMid - f;
      break;
    }
    case hRight: {
      V.Left = 2 * SideMid - V.Right;
      const int f = RoundEven((SideMid - V.Right) / AspectRatio);
      V.Top = TopMid - f;
      V.Bottom = TopMid + f;
      break;
    }
  }
  return V;
}

// Measures the tilt once from each line and averages, which evens out the rounding of the linked
// handles. For 400 x 300 with the top handle 100 right of the middle and the left one 133 above
// it, the parts are about -3.814 and -3.805 degrees, the result about -3.81.
double TiltAngle(int TopValue, int TopMid, int LeftValue, int LeftMid, int Wg, int Hg) {
  const double dT = TopValue - TopMid, dL = LeftValue - LeftMid;
  const double a1 = std::atan2(Hg * 10 / 2.0, dT) * 180 / Pi - 90;
  const double a2 = std::atan2(dL, Wg * 10 / 2.0) * 180 / Pi;
  return (a1 + a2) / 2;
}

// Gives Count + 1 positions, with both edges included. For 12 columns over 400 pixels the step is
// 33.25, so the list starts 0, 33, 66, 100 and ends at 399.
std::vector<int> GridPositions(int Count, int Size) {
  Count = std::max(1, Count);
  std::vector<int> p(size_t(Count) + 1);
  for (int i = 0; i <= Count; ++i) p[size_t(i)] = RoundEven(double(i) * (Size - 1) / Count);
  return p;
}

// Insets each side by half of what the turned picture's bounding box exceeds the original by. For
// 400 x 300 at 5 degrees the box is about 424.6 x 333.7, so dx is -12, dy is -16 and the rectangle
// runs from 12,16 to 388,284.
TRect CropRect(int W, int H, double Angle) {
  const double a = Angle * Pi / 180;
  const double bw = std::abs(W * std::cos(a)) + std::abs(H * std::sin(a));
  const double bh = std::abs(H * std::cos(a)) + std::abs(W * std::sin(a));
  const int dx = int(std::trunc((W - bw) / 2)), dy = int(std::trunc((H - bh) / 2));
  const TRect r{-dx, -dy, W + dx, H + dy};
  // An elongated picture turned far leaves no pixel: keep it whole.
  if (r.Right <= r.Left || r.Bottom <= r.Top || dx > 0 || dy > 0) return TRect{0, 0, W, H};
  return r;
}

}  // namespace horizon_rules

using namespace horizon_rules;

namespace {

// The angle label: the user's decimal sign, two decimals.
const char* const AngleFormat = "%.2f°";
constexpr int OptionsWidth = 214;

QString U(const char* Text) { return QString::fromUtf8(Text); }

}  // namespace

THorizonForm::THorizonForm(QWidget* Owner) : TMainDialogForm(Owner) {
  setObjectName(QStringLiteral("HorizonForm"));
  setWindowTitle(U("Correction de ligne d'horizon"));
  resize(562, 367);
  Grid.Create(this, OptionsWidth);
  PnlOptions = new QWidget(this);
  PnlOptions->setObjectName(QStringLiteral("PnlOptions"));
  PnlOptions->setGeometry(width() - OptionsWidth, 0, OptionsWidth, height());
  Separator = new TMyBevel(PnlOptions);
  Separator->setObjectName(QStringLiteral("Separator"));
  Separator->setGeometry(0, 0, 2, height());
  ImgApercu = new QLabel(PnlOptions);
  ImgApercu->setObjectName(QStringLiteral("ImgApercu"));
  ImgApercu->setGeometry(17, 16, 185, 185);
  LblAngle = new QLabel(PnlOptions);
  LblAngle->setObjectName(QStringLiteral("LblAngle"));
  LblAngle->setTextFormat(Qt::PlainText);
  LblAngle->setGeometry(17, 204, 185, 17);
  CBGrille = new QCheckBox(U("Grille"), PnlOptions);
  CBGrille->setObjectName(QStringLiteral("CBGrille"));
  CBGrille->setGeometry(17, 226, 169, 17);
  CBGrille->setChecked(true);
  CBCrop = new QCheckBox(U("Recadrage automatique"), PnlOptions);
  CBCrop->setObjectName(QStringLiteral("CBCrop"));
  CBCrop->setGeometry(17, 244, 169, 17);
  CBCrop->setChecked(true);
  LblColor = new QLabel(QString::fromStdString(GetTrLblColor), PnlOptions);
  LblColor->setObjectName(QStringLiteral("LblColor"));
  LblColor->setTextFormat(Qt::PlainText);
  LblColor->setGeometry(17, 274, 100, 17);
  ColorEdit = new TColorEdit(PnlOptions);
  ColorEdit->setObjectName(QStringLiteral("ColorEdit"));
  ColorEdit->SetColor(clRed);
  ColorEdit->setGeometry(17, 290, 75, 21);
  BOk = new QPushButton(U("Ok"), PnlOptions);
  BOk->setObjectName(QStringLiteral("BOk"));
  BOk->setGeometry(17, 326, 79, 25);
  BAnnuler = new QPushButton(U("Annuler"), PnlOptions);
  BAnnuler->setObjectName(QStringLiteral("BAnnuler"));
  BAnnuler->setGeometry(114, 326, 85, 25);
  OkButton = BOk;
  CancelButton = BAnnuler;
  FocusControl = Grid.SliderTop;
  StorageFlags = dsfValues | dsfSilent;
  PlacementMode = dpModal;
  KeyHandling = true;

  static std::string caption;
  if (TMainFormServices* s = MainFormServices()) caption = s->MenuItemCaption("MenuImageHorizon");
  ApplyFormTexts({FormCaption(this, caption), FormCaption(BOk, GetTrBtnOk), FormCaption(BAnnuler, GetTrBtnCancel),
                  FormCaption(LblColor, GetTrLblColor), FormCaption(CBCrop, GetTrMnuAutoCrop),
                  FormCaption(CBGrille, GetTrMnuTxtGrid)});

  // The first handler may alter the value before it is set; the second reacts once it has changed.
  for (TMySlider* s : {Grid.SliderTop, Grid.SliderBottom, Grid.SliderLeft, Grid.SliderRight}) {
    connect(s, &TMySlider::OnBeforeChange, this, [this, s](int, int& v) { SliderBeforeChange(s, v); });
    connect(s, &TMySlider::OnChange, this, [this, s](int, TChangeMode) { SliderChanged(s); });
    s->installEventFilter(this);
  }
  Grid.ImgGrille->installEventFilter(this);
  // Lines are drawn into GridPicture itself, so the picture is reset before the grid is drawn
  // again; otherwise the old lines would stay.
  connect(CBGrille, &QCheckBox::clicked, this, [this] {
    RedrawGridPicture();
    DrawGrid();
  });
  connect(ColorEdit, &TColorEdit::OnChange, this, [this] {
    RedrawGridPicture();
    DrawGrid();
  });
  // The crop affects only the small preview, so the grid is left alone.
  connect(CBCrop, &QCheckBox::clicked, this, [this] { RenderPreview(); });
  connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
  connect(BAnnuler, &QPushButton::clicked, this, [this] { CloseClick(); });
}

// Releases are observed, not consumed: the base filter still receives the event. A key released on
// the picture does not count as a slider key.
bool THorizonForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::MouseButtonRelease) SliderMouseUp();
  if (Event->type() == QEvent::KeyRelease && Watched != Grid.ImgGrille) SlideKeyUp();
  return TMainDialogForm::eventFilter(Watched, Event);
}

// The order top, bottom, left, right has to match the fields of THandles.
THandles THorizonForm::Handles() const {
  return {Grid.SliderTop->GetThumbValue(0), Grid.SliderBottom->GetThumbValue(0), Grid.SliderLeft->GetThumbValue(0),
          Grid.SliderRight->GetThumbValue(0)};
}

// Without an image or main window it falls back to 100 x 100 and 1024 x 768. The panels are laid
// out after the form is resized, since they take their places from its new width and height.
void THorizonForm::SizeDialog() {
  TMainFormServices* s = MainFormServices();
  const TBitmap* bg = s ? s->BackgroundBitmap() : nullptr;
  QWidget* main = s ? s->MainWindowWidget() : nullptr;
  TCorrectionGrid::SizeDialog(this, OptionsWidth, bg ? bg->Width() : 100, bg ? bg->Height() : 100,
                              main ? main->width() : 1024, main ? main->height() : 768);
  Grid.PnlFond->setGeometry(0, 0, width() - OptionsWidth, height());
  PnlOptions->setGeometry(width() - OptionsWidth, 0, OptionsWidth, height());
  Separator->setGeometry(0, 0, 2, height());
  CentreOnMainForm();
}

void THorizonForm::BuildGrid() {
  TMainFormServices* s = MainFormServices();
  if (const TBitmap* bg = s ? s->BackgroundBitmap() : nullptr) Grid.BuildGridBitmap(*bg);
  // The ranges come from the reduced picture, so it must be built first. The position lists get
  // their length here and their values in ComputeGridPositions.
  Ranges = horizon_rules::Ranges(Grid.Wg(), Grid.Hg());
  GridX.assign(size_t(Ranges.Columns) + 1, 0);
  GridY.assign(size_t(Ranges.Rows) + 1, 0);
}

// Centring the thumbs must not count as a user's move, so SliderChanged is switched off meanwhile.
// The 10 steps a pixel must agree with the factor 10 in Ranges and TiltAngle and the division in
// DrawHandleLines.
void THorizonForm::PlaceHandles() {
  SlidersActive = false;
  Grid.PlaceSliders(10);
  for (TMySlider* s : {Grid.SliderTop, Grid.SliderBottom, Grid.SliderLeft, Grid.SliderRight})
    s->SetThumbValue(0, s->Max() / 2);
  SlidersActive = true;
}

// Holds the value within the travel on both sides of the middle. For a 400 x 300 picture the top
// slider is limited to 874 to 3124, that is 1999 plus or minus 1125.
void THorizonForm::SliderBeforeChange(TMySlider* Slider, int& Value) {
  const bool horizontal = Slider == Grid.SliderTop || Slider == Grid.SliderBottom;
  const int mid = (horizontal ? Grid.SliderTop : Grid.SliderLeft)->Max() / 2;
  const int range = horizontal ? Ranges.TopRange : Ranges.SideRange;
  Value = std::clamp(Value, mid - range, mid + range);
}

void THorizonForm::LinkHandles(TMySlider* Slider) {
  const THandle moved = Slider == Grid.SliderTop      ? hTop
                        : Slider == Grid.SliderBottom ? hBottom
                        : Slider == Grid.SliderLeft   ? hLeft
                                                      : hRight;
  const THandles v = Link(Handles(), moved, Grid.SliderTop->Max() / 2, Grid.SliderLeft->Max() / 2, Ranges.AspectRatio);
  // Setting the other three thumbs would otherwise call SliderChanged again and link from a handle
  // the user did not move.
  SlidersActive = false;
  if (moved != hTop) Grid.SliderTop->SetThumbValue(0, v.Top);
  if (moved != hBottom) Grid.SliderBottom->SetThumbValue(0, v.Bottom);
  if (moved != hLeft) Grid.SliderLeft->SetThumbValue(0, v.Left);
  if (moved != hRight) Grid.SliderRight->SetThumbValue(0, v.Right);
  Slider->SetCurrentThumb(0);
  SlidersActive = true;
}

// The handles are linked before anything is drawn, because the lines and the angle read them.
// repaint draws at once, where update would wait for the event loop, so the picture keeps up with
// a drag.
void THorizonForm::SliderChanged(TMySlider* Slider) {
  if (!SlidersActive) return;
  LinkHandles(Slider);
  RedrawGridPicture();
  DrawGrid();
  Grid.ImgGrille->repaint();
}

// Prepares two opposite rotations about the centre: the grid turns with the tilt, the correction
// against it. The label shows the correction's angle, so a TiltAngle of -3.81 reads 3.81.
void THorizonForm::ComputeAngle() {
  const int wg = Grid.Wg(), hg = Grid.Hg();
  GridTransformation.Clear();
  GridTransformation.SetSourceRect(TRect{0, 0, wg, hg});
  TiltAngle = horizon_rules::TiltAngle(Grid.SliderTop->GetThumbValue(0), Grid.SliderTop->Max() / 2,
                                       Grid.SliderLeft->GetThumbValue(0), Grid.SliderLeft->Max() / 2, wg, hg);
  GridTransformation.Rotate(wg / 2.0, hg / 2.0, TiltAngle);
  // + 0.0: no "-0.00" for an untilted line.
  LblAngle->setText(QString::fromStdString(FormatText(AngleFormat, -TiltAngle + 0.0)));
  CorrectionTransformation.Clear();
  CorrectionTransformation.Rotate(wg / 2.0, hg / 2.0, -TiltAngle);
  CorrectionTransformation.SetSourceRect(TRect{0, 0, wg, hg});
}

void THorizonForm::ComputeGridPositions() {
  GridX = GridPositions(Ranges.Columns, Grid.Wg());
  GridY = GridPositions(Ranges.Rows, Grid.Hg());
}

// Wipes the earlier lines by starting from the clean copy. DrawGrid adds to this picture and shows
// it, so it comes second.
void THorizonForm::RedrawGridPicture() {
  Grid.ResetPicture();
  DrawHandleLines();
}

void THorizonForm::DrawHandleLines() {
  const TColor c = ColorEdit->Color();
  const int wg = Grid.Wg(), hg = Grid.Hg();
  // Dividing by 10 turns slider values into pixels: the middle 1999 of a 400-pixel side lands on
  // 199.
  DrawStyledLine(Grid.GridPicture, c, 100, 0, Grid.SliderLeft->GetThumbValue(0) / 10, wg - 1,
                 Grid.SliderRight->GetThumbValue(0) / 10, TPenStyle::psDash, WholeImageRect);
  DrawStyledLine(Grid.GridPicture, c, 100, Grid.SliderTop->GetThumbValue(0) / 10, 0,
                 Grid.SliderBottom->GetThumbValue(0) / 10, hg - 1, TPenStyle::psDash, WholeImageRect);
}

void THorizonForm::DrawGrid() {
  // Runs even with the grid switched off, since the label and the correction used by RenderPreview
  // depend on it.
  ComputeAngle();
  if (CBGrille->isChecked() && !GridX.empty() && !GridY.empty()) {
    GridTransformation.PrepareTransform();
    const TColor c = ColorEdit->Color();
    const int wg = Grid.Wg(), hg = Grid.Hg();
    double x1, y1, x2, y2;
    // A rotation keeps lines straight, so turning the two end points is enough.
    for (int x : GridX) {
      GridTransformation.Transform(x, 0, x1, y1);
      GridTransformation.Transform(x, hg - 1, x2, y2);
      DrawStyledLine(Grid.GridPicture, c, 100, x1, y1, x2, y2, TPenStyle::psSolid, WholeImageRect);
    }
    for (int y : GridY) {
      GridTransformation.Transform(0, y, x1, y1);
      GridTransformation.Transform(wg - 1, y, x2, y2);
      DrawStyledLine(Grid.GridPicture, c, 100, x1, y1, x2, y2, TPenStyle::psSolid, WholeImageRect);
    }
  }
  // Outside the grid test, so the dashed handle lines appear without the grid too.
  Grid.ShowPicture();
}

// Uses the rotation left by the last ComputeAngle, so that has to run first. The preview
// interpolates bilinearly, while BOkClick uses bicubic on the full picture. A failure clears the
// preview and leaves the dialog usable.
void THorizonForm::RenderPreview() {
  if (Grid.GridBitmap.Empty()) return;
  try {
    TBitmap turned;
    NewBitmap24(turned, Grid.Wg(), Grid.Hg(), clWhite);
    TransformBitmap(Grid.GridBitmap, turned, CorrectionTransformation, ikBilinear, clWhite);
    if (CBCrop->isChecked()) {
      const TRect r = CropRect(turned.Width(), turned.Height());
      if (r != TRect{0, 0, turned.Width(), turned.Height()}) CropBitmap(turned, r);
    }
    NewBitmap24(PreviewPicture, ImgApercu->width(), ImgApercu->height(), clWhite);
    TRect placed;
    DrawThumbnail(turned, PreviewPicture, clWhite, 2, 4, ColorToRGB(clBtnFace), placed);
    ImgApercu->setPixmap(QPixmap::fromImage(BitmapToImage(PreviewPicture)));
  } catch (const std::exception&) {
    ImgApercu->clear();
  }
}

// Spontaneous events come from the window system, for example on restoring a minimised window, and
// must not rebuild anything. The rest is ready before the base class handles the event. The
// handles stay where they were if the same background returns at the same size.
void THorizonForm::showEvent(QShowEvent* event) {
  if (!event->spontaneous() && !Suspended) {
    SizeDialog();
    BuildGrid();
    TMainFormServices* s = MainFormServices();
    const TBitmap* bg = s ? s->BackgroundBitmap() : nullptr;
    if (!bg || bg != PlacedBackground || bg->Width() != PlacedWidth || bg->Height() != PlacedHeight) PlaceHandles();
    PlacedBackground = bg;
    PlacedWidth = bg ? bg->Width() : 0;
    PlacedHeight = bg ? bg->Height() : 0;
    SlidersActive = true;
    ComputeAngle();
    RenderPreview();
    QFont bold = LblAngle->font();
    bold.setBold(true);
    LblAngle->setFont(bold);
  }
  TMainDialogForm::showEvent(event);
}

void THorizonForm::DialogShown() {
  RedrawGridPicture();
  // BuildGrid left only zeros in the position lists, so they are filled before the grid is drawn.
  ComputeGridPositions();
  DrawGrid();
}

// Frees the bitmaps while hidden, since showEvent builds them again; a suspended dialog keeps
// them.
void THorizonForm::hideEvent(QHideEvent* event) {
  TMainDialogForm::hideEvent(event);
  if (event->spontaneous() || Suspended) return;
  Grid.GridBitmap = TBitmap();
  Grid.GridPicture = TBitmap();
  Grid.ImgGrille->clear();
  // A cancel places the handles afresh next time.
  if (!Accepted) PlacedBackground = nullptr;
}

void THorizonForm::BOkClick() {
  TMainFormServices* s = MainFormServices();
  // A tilt below a hundredth of a degree closes without an undo step, leaving the document as it
  // was.
  if (std::abs(TiltAngle) < 0.01 || !s) {
    close();
    return;
  }
  // Copied before closing, so the work below does not depend on the dialog's state.
  const double tilt = TiltAngle;
  const bool crop = CBCrop->isChecked();
  CloseAccepted();
  s->BeginProgress(std::string(), true);
  try {
    if (s->PushUndo(1, windowTitle().toStdString())) {
      TUndoList* undo = s->ActiveUndoList();
      // The other layers move by the item's offset, not from copies.
      if (undo && undo->Current()) undo->Current()->SubItems().Clear();
      TBitmap& bg = *s->BackgroundBitmap();
      // The copy from before the operation is the source and the background the target, so no
      // pixel is read after being overwritten.
      const TBitmap& before = *s->OperationImage();
      const int wb = bg.Width(), hb = bg.Height();
      // The dialog's own rotations turn about the centre of the reduced picture. The angle holds
      // at full size, but the centre must be the background's.
      TAffineTransformation correction;
      correction.Rotate(wb / 2.0, hb / 2.0, -tilt);
      correction.SetSourceRect(TRect{0, 0, wb, hb});
      // Clears the old pixels to white, so nothing of the unturned picture remains in the corners
      // the rotation leaves uncovered.
      BlendRectWithColor24(bg, clWhite, 100, WholeImageRect);
      TransformBitmap(before, bg, correction, ikBicubic, clWhite);
      const TRect r = horizon_rules::CropRect(wb, hb, tilt);
      if (crop && r != TRect{0, 0, wb, hb}) {
        CropBitmap(bg, r);
        if (undo && undo->Current()) {
          // Cropping moves the background's origin, so the layers shift back by the same amount to
          // stay over the same content. With a rectangle starting at 12,16 the offset is -12,-16,
          // both stored in the item and applied below.
          undo->Current()->SetParam(upOffsetX, -r.Left);
          undo->Current()->SetParam(upOffsetY, -r.Top);
        }
        OffsetAllLayers(-r.Left, -r.Top, true);
      }
      if (s->ActiveImage()) s->ActiveImage()->Document().Invalidate();
      // A crop can change the document's size, so its state is reset; without one the size is
      // unchanged and a repaint is enough.
      if (crop) {
        s->ResetDocumentState();
        s->EndOperation();
      } else {
        s->RepaintImage();
        s->EndOperation();
      }
    }
  } catch (const std::exception& e) {
    s->ResetDocumentState();
    s->EndOperation();
    s->ShowErrorMessage(e.what());
  }
  s->EndProgress();
  s->UpdateCommandStates();
}
