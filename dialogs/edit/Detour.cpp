/*
 * Cuts a subject out of the operation rectangle by a tolerance-based contour detection and
 * delivers the pixels with a mask, to the clipboard or a new image. FormShow clips the rectangle
 * and builds the preview picture and both masks, which live until FreeWork. Changing a detection
 * or effect setting only marks the form Dirty; the preview button or OK then runs ComputeMask,
 * which derives OutputMask from the untouched InputMask. The checkerboard is painted into the
 * preview picture itself, so that picture is reloaded from the layer before a detection.
 */
#include "dialogs/edit/Detour.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include <algorithm>
#include <exception>

#include "controls/FoncUtils.h"
#include "controls/FormTexts.h"
#include "dialogs/edit/Detourage.h"
#include "document/layerops/Past.h"
#include "document/model/LayerNavigatorFacade.h"
#include "document/model/LayeredDocument.h"
#include "document/selection/SelMask.h"
#include "document/selection/SelectionControl.h"
#include "document/view/MyGraphic.h"
#include "pixel/GeometryOps.h"
#include "pixel/GreyMask.h"
#include "pixel/MainFormServices.h"
#include "pixel/MaskEdgeEffects.h"
#include "pixel/Pixel24.h"
#include "pixel/PixelFilters.h"
#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"

namespace {

// The accented French literals are UTF-8 and have to be decoded as such.
QString U(const char* Text) { return QString::fromUtf8(Text); }
TRect WholeOf(const TBitmap& B) { return TRect{0, 0, B.Width(), B.Height()}; }
constexpr int OptionsWidth = 225;
constexpr int CheckerCell = 8;

}  // namespace

TDetourForm::TDetourForm(QWidget* Owner) : TMainDialogForm(Owner) {
  setObjectName(QStringLiteral("DetourForm"));
  setWindowTitle(U("Détourage optimisé"));
  PlacementMode = dpModal;
  StorageFlags = dsfValues | dsfSilent;
  KeyHandling = true;
  resize(617, 421);

  PnlImage = new QFrame(this);
  PnlImage->setObjectName(QStringLiteral("PnlImage"));
  PnlImage->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  BApercu = new QPushButton(U("Aperçu"), this);
  BApercu->setObjectName(QStringLiteral("BApercu"));
  PnlOptions = new QWidget(this);
  PnlOptions->setObjectName(QStringLiteral("PnlOptions"));

  GBAuto = new QGroupBox(U(" Détection de contour "), PnlOptions);
  GBAuto->setObjectName(QStringLiteral("GBAuto"));
  GBAuto->setGeometry(0, 8, 217, 150);
  LblN = new QLabel(GBAuto);
  LblN->setObjectName(QStringLiteral("LblN"));
  LblN->setTextFormat(Qt::PlainText);
  LblN->setGeometry(10, 20, 190, 16);
  TBN = new QSlider(Qt::Horizontal, GBAuto);
  TBN->setObjectName(QStringLiteral("TBN"));
  TBN->setRange(0, 100);
  TBN->setPageStep(5);
  TBN->setTickInterval(5);
  TBN->setTickPosition(QSlider::TicksBelow);
  TBN->setValue(12);
  TBN->setGeometry(6, 38, 205, 30);
  const auto radio = [this](const char* Text, const char* Name, int Y) {
    auto* r = new QRadioButton(U(Text), GBAuto);
    r->setObjectName(QString::fromLatin1(Name));
    r->setGeometry(10, Y, 190, 19);
    return r;
  };
  RBAll = radio("Bidirectionnel", "RBAll", 72);
  RBHorz = radio("Horizontal", "RBHorz", 92);
  RBVert = radio("Vertical", "RBVert", 112);
  RBAll->setChecked(true);
  CBOptimised = new QCheckBox(U("Optimiser"), GBAuto);
  CBOptimised->setObjectName(QStringLiteral("CBOptimised"));
  CBOptimised->setGeometry(120, 92, 90, 19);

  RGEffet = new TRadioGroup(PnlOptions);
  RGEffet->setObjectName(QStringLiteral("RGEffet"));
  RGEffet->setTitle(U(" Effet "));
  RGEffet->SetItems({U("Aucun"), U("Lissage"), U("Flou"), U("Contour progressif"), U("Diffusion")});
  RGEffet->setGeometry(0, 166, 217, 136);
  SetRadioGroupIndexSilently(RGEffet, 1);
  RGResultat = new TRadioGroup(PnlOptions);
  RGResultat->setObjectName(QStringLiteral("RGResultat"));
  RGResultat->setTitle(U(" Résultat "));
  RGResultat->SetItems({U("Envoyer vers le presse-papiers"), U("Créer une nouvelle image")});
  RGResultat->setGeometry(0, 310, 217, 70);
  SetRadioGroupIndexSilently(RGResultat, 1);
  BOk = new QPushButton(U("Ok"), PnlOptions);
  BOk->setObjectName(QStringLiteral("BOk"));
  BAnnuler = new QPushButton(U("Annuler"), PnlOptions);
  BAnnuler->setObjectName(QStringLiteral("BAnnuler"));

  TMainFormServices* s = MainFormServices();
  const std::string caption = s ? s->MenuItemCaption("MenuEditionDetourage") : std::string();
  // Group titles carry a space at both ends, like the built-in ones they replace.
  const auto style0 = [](const std::string& T) { return " " + CaptionToPlainText(T) + " "; };
  const std::string auto0 = style0(GetTrLblFindEdges), effect0 = style0(GetTrLblEffect),
                    result0 = style0(GetTrLblResult);
  if (ApplyFormTexts({FormCaption(this, caption), FormCaption(BOk, GetTrBtnOk),
                      FormCaption(BAnnuler, GetTrBtnCancel), FormCaption(BApercu, GetTrBtnPreview),
                      FormCaption(GBAuto, auto0), FormCaption(RGEffet, effect0), FormCaption(RGResultat, result0),
                      FormCaption(RBHorz, GetTrLblHorz), FormCaption(RBVert, GetTrLblVert),
                      FormCaption(RBAll, GetTrLblBoth), FormCaption(CBOptimised, GetTrLblOptimize),
                      FormCaption(RGEffet->Button(0), GetTrLblNone),
                      FormCaption(RGEffet->Button(1), GetTrLblAntialiasing),
                      FormCaption(RGEffet->Button(2), GetTrMnuBlur),
                      FormCaption(RGEffet->Button(3), GetTrMnuProgressiveContour),
                      FormCaption(RGEffet->Button(4), GetTrMnuDiffuse),
                      FormCaption(RGResultat->Button(0), GetTrLblSendToClipboard),
                      FormCaption(RGResultat->Button(1), GetTrLblNewImage)})) {
    SetRadioGroupIndexSilently(RGEffet, 1);
    SetRadioGroupIndexSilently(RGResultat, 1);
  }
  OkButton = BOk;
  CancelButton = BAnnuler;
  // Settings do not start a detection by themselves; they only make the next preview or OK
  // recompute.
  const auto dirty = [this] { Dirty = true; };
  connect(TBN, &QSlider::valueChanged, this, [this] {
    LblN->setText(QString::fromStdString(FormatText(GetTrFmtTolerance, TBN->value())));
    Dirty = true;
  });
  for (QRadioButton* r : {RBAll, RBHorz, RBVert}) connect(r, &QRadioButton::toggled, this, dirty);
  connect(CBOptimised, &QCheckBox::toggled, this, dirty);
  // RGResultat is left out on purpose of this wiring: the destination does not alter the mask, so
  // changing it needs no new detection.
  connect(RGEffet, &TRadioGroup::OnClick, this, dirty);
  connect(BApercu, &QPushButton::clicked, this, [this] { BApercuClick(); });
  connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
  connect(BAnnuler, &QPushButton::clicked, this, [this] { CloseClick(); });
  connect(this, &TMainDialogForm::OnShow, this, [this] { FormShow(); });
  connect(this, &TMainDialogForm::OnHide, this, [this] { FormHide(); });
  // The slider got its value before its signal was connected, so the first label text is set by
  // hand.
  LblN->setText(QString::fromStdString(FormatText(GetTrFmtTolerance, TBN->value())));
}

// Sizes the dialog to the rectangle, with 617 x 421 as the minimum and the main window less 133 as
// the cap. A rectangle of 800 x 300 under a 1600 x 1200 main window gives 1051 x 421. The cap wins
// over the minimum: a main window 700 wide gives 567.
void TDetourForm::FitToOperationRect() {
  TMainFormServices* s = MainFormServices();
  const QWidget* main = s ? s->MainWindowWidget() : nullptr;
  const int mainW = main ? main->width() : 1600, mainH = main ? main->height() : 1200;
  const int w = std::min(mainW - 133, std::max(Rect.Width() + OptionsWidth + 26, 617));
  const int h = std::min(mainH - 133, std::max(Rect.Height() + 25 + 50, 421));
  setFixedSize(w, h);
  PnlOptions->setGeometry(w - OptionsWidth - 8, 0, OptionsWidth, h);
  // OK and Cancel are children of PnlOptions, so their x is relative to that panel, while the
  // preview button is placed on the form.
  BOk->setGeometry(40, h - 37, 80, 25);
  BAnnuler->setGeometry(130, h - 37, 80, 25);
  BApercu->setGeometry(8, h - 37, 80, 25);
  // Computed from the positions of PnlOptions and BApercu, which therefore have to be placed
  // first.
  PnlImage->setGeometry(8, 8, PnlOptions->x() - 24, BApercu->y() - 32 + 16);
  CentreOnMainForm();
}

// Fills the work bitmaps, all with Rect's top-left corner as their origin. Needs Rect and Preview,
// both set by FormShow.
void TDetourForm::PrepareBitmaps() {
  TMainFormServices* s = MainFormServices();
  TBitmap* layer = s ? s->ActiveLayerBitmap() : nullptr;
  if (!layer || !Preview) return;
  checker_ = CreateCheckerBitmap(CheckerCell);
  TBitmap picture;
  CopyBitmapRect(*layer, picture, Rect);
  picture.SetPixelFormat(TPixelFormat::pf24bit);
  Preview->Picture() = std::move(picture);
  const TSelectionControl* sel = s->ActiveSelection();
  std::unique_ptr<TBitmap> mask = SelectionMaskOfRect(Rect, sel && sel->Inverted(), s->SelectionSmoothing() != 0);
  // A missing mask, or one of another size, is replaced by an all-black one, so that InputMask
  // matches the preview picture pixel for pixel.
  if (mask && mask->Width() == Rect.Width() && mask->Height() == Rect.Height()) {
    InputMask = std::move(*mask);
  } else {
    InputMask = TBitmap(Rect.Width(), Rect.Height(), TPixelFormat::pf24bit);
    BlendRectWithColor24(InputMask, clBlack, 100, WholeOf(InputMask));
  }
  // The layer's alpha is merged in, shifted to the mask's origin: with Rect.Left at 40, layer
  // column 45 meets mask column 5.
  if (s->LayerHasAlpha())
    if (const TBitmap* alpha = s->ActiveLayerAlpha()) MaxMergeMask24(*alpha, InputMask, -Rect.Left, -Rect.Top, WholeOf(InputMask));
  // Until a detection has run, the output is the input mask, which is what the first preview
  // shows.
  AssignBitmap24(InputMask, OutputMask);
}

void TDetourForm::DrawPreview() {
  if (!Preview || OutputMask.Empty()) return;
  TBitmap& picture = Preview->Picture();
  const TRect whole = WholeOf(OutputMask);
  // The mask is inverted in place just for the painting. The second inversion brings back the
  // exact values, which matters because OutputMask is also what OK delivers.
  InvertRect24(OutputMask, whole);
  PaintPatternThroughMask(OutputMask, whole, picture, 0, 0, WholeOf(picture), checker_, 100);
  InvertRect24(OutputMask, whole);
  Preview->Invalidate();
}

// Copies the layer's pixels back over the preview picture, which removes the checkerboard drawn by
// DrawPreview. The negative offsets bring Rect's corner to (0, 0).
void TDetourForm::RestoreView() {
  TMainFormServices* s = MainFormServices();
  TBitmap* layer = s ? s->ActiveLayerBitmap() : nullptr;
  if (layer && Preview) CopyBitmap24At(*layer, Preview->Picture(), -Rect.Left, -Rect.Top);
}

void TDetourForm::ComputeMask() {
  if (!Preview) return;
  // Has to come before the detection, which reads the preview picture and would otherwise take the
  // checkerboard for image content.
  RestoreView();
  ++Detections;
  // Starts from InputMask, not from the last result, so repeated previews do not build on each
  // other. The two flags are the horizontal and vertical directions, and RBAll sets both.
  CutOutByTolerance(Preview->Picture(), InputMask, TBN->value(), RBAll->isChecked() || RBHorz->isChecked(),
                    RBAll->isChecked() || RBVert->isChecked(), CBOptimised->isChecked(),
                    WholeOf(Preview->Picture()), OutputMask);
  ApplyMaskEdgeEffect(OutputMask, RGEffet->ItemIndex());
  // Reached only when the detection and the effect succeed; after an exception the form stays
  // Dirty and the next click tries again.
  Dirty = false;
  DrawPreview();
}

void TDetourForm::BApercuClick() {
  // With no setting changed since the last detection, the picture shown is already current.
  if (!Dirty) return;
  TMainFormServices* s = MainFormServices();
  if (s) s->BeginProgress(std::string(), true);
  try {
    ComputeMask();
  } catch (const std::exception& e) {
    if (s) s->ShowErrorMessage(e.what());
  }
  // Placed after the catch, so the progress display also ends when the detection fails.
  if (s) s->EndProgress();
}

void TDetourForm::ResultToNewImage() {
  TMainFormServices* s = MainFormServices();
  TBitmap* layer = s ? s->ActiveLayerBitmap() : nullptr;
  if (!layer) return;
  TBitmap image;
  // Taken from the layer, because the preview picture has the checkerboard painted into it.
  CopyBitmapRect(*layer, image, Rect);
  image.SetPixelFormat(TPixelFormat::pf24bit);
  image.SetTransparent(false);
  // Read before the new window is opened, as that may change which document is the active one.
  const double resolution = s->DocumentResolution();
  TBitmap mask;
  AssignBitmap24(OutputMask, mask);
  TLayerNavigatorFacade* nav = s->NewImageWindow(image, std::string(), 16777216);
  if (!nav || nav->Document().Layers.Count() == 0) return;
  TLayeredDocument& d = nav->Document();
  // The cut-out is kept as the layer's mask; the image itself holds the whole rectangle, so the
  // pixels around the subject are not erased.
  d.Layers[0].Mask = std::move(mask);
  d.ResolutionX = resolution;
  d.Invalidate();
  s->UpdateStatusBar();
  s->UpdateCommandStates();
}

void TDetourForm::ResultToClipboard() {
  TMainFormServices* s = MainFormServices();
  TBitmap* layer = s ? s->ActiveLayerBitmap() : nullptr;
  if (!layer) return;
  TBitmap image;
  CopyBitmapRect(*layer, image, Rect);
  image.SetPixelFormat(TPixelFormat::pf24bit);
  // As with a new image, the full rectangle of pixels goes out with the mask beside it.
  ClipboardData().Put(&image, &OutputMask, s->DocumentResolution());
}

// Can be called repeatedly: deleting a null pointer does nothing, and the null Preview makes
// PrepareBitmaps, DrawPreview and ComputeMask return early. Deleting the widget also detaches it
// from PnlImage, its Qt parent.
void TDetourForm::FreeWork() {
  delete Preview;
  Preview = nullptr;
  InputMask = TBitmap();
  OutputMask = TBitmap();
  checker_ = TBitmap();
}

void TDetourForm::BOkClick() {
  // The dialog closes before the work is done, so the bitmaps must outlive its hiding; FormHide
  // leaves them alone once Accepted is set.
  CloseAccepted();
  TMainFormServices* s = MainFormServices();
  if (s) s->BeginProgress(std::string(), true);
  try {
    // A preview that is up to date is delivered as it stands, without a second detection.
    if (Dirty) ComputeMask();
    if (RGResultat->ItemIndex() == 0)
      ResultToClipboard();
    else
      ResultToNewImage();
  } catch (const std::exception& e) {
    if (s) s->ShowErrorMessage(e.what());
  }
  // Runs after a failure too, since FormHide does not free anything for an accepted dialog.
  FreeWork();
  if (s) s->EndProgress();
}

void TDetourForm::FormShow() {
  TMainFormServices* s = MainFormServices();
  TBitmap* layer = s ? s->ActiveLayerBitmap() : nullptr;
  Rect = TRect{};
  if (layer) {
    const TRect r = s->GetOperationRect();
    // Clipped to the layer: on a layer 40 wide, an operation rectangle from -10 to 50 becomes 0 to
    // 40. Without a layer, Rect stays empty.
    Rect = TRect{std::max(r.Left, 0), std::max(r.Top, 0), std::min(r.Right, layer->Width()),
                 std::min(r.Bottom, layer->Height())};
  }
  // Comes before the preview is created, because the preview takes its geometry from the resized
  // PnlImage.
  FitToOperationRect();
  Dirty = true;
  FreeWork();
  Preview = new TMyCustomImage(PnlImage);
  Preview->setObjectName(QStringLiteral("_Preview"));
  Preview->setFrameStyle(QFrame::NoFrame);
  Preview->SetMarge(0);
  Preview->setGeometry(PnlImage->contentsRect());
  // Qt does not show a child added to a parent that is already visible, so this has to be
  // explicit.
  Preview->show();
  PrepareBitmaps();
  DrawPreview();
}

void TDetourForm::FormHide() {
  // Cancelling frees the work here; after OK, BOkClick still needs it and frees it itself.
  if (!Accepted) FreeWork();
}
