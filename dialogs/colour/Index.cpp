/*
 * Reduces the active layer to a limited set of colours, either with an optimised palette (page 0)
 * or with one of the fixed system reductions (page 1). The index_rules functions hold the choices
 * as plain rules that need no window; the form feeds them its current page and buttons. Option
 * changes set Changed, and BApercuClick does the reduction for the button, the live preview and
 * OK. A preview alters only the pixels: the program's colour count is set in BOkClick, after the
 * pixel work.
 */
#include "dialogs/colour/Index.h"

#include <QCheckBox>
#include <QHideEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTabWidget>

#include "controls/FormTexts.h"
#include "pixel/ColorCount.h"
#include "pixel/MainFormServices.h"
#include "pixel/NoiseTextures.h"
#include "pixel/PixelFilters.h"
#include "pixel/RectUtils.h"
#include "platform/core/Texts.h"
#include "platform/graphics/Bitmap.h"

namespace index_rules {

// Follows the order of RGManuel's items; index 5 and any value outside the list, such as -1, give
// 256.
int OptimisedColorCount(int Index) {
  switch (Index) {
    case 0: return 8;
    case 1: return 16;
    case 2: return 32;
    case 3: return 64;
    case 4: return 128;
    default: return 256;
  }
}

// The two flags can combine: 256 with diffusion sets both, 128 without it gives 0. KeepTwoFree
// goes only with the full 256.
uint8_t OptimisedFlags(int Count, bool Diffusion) {
  return uint8_t((Diffusion ? ReduceFlags::Dither : 0) | (Count == 256 ? ReduceFlags::KeepTwoFree : 0));
}

// A system reduction always runs. An optimised one runs only when the image has more colours than
// asked for: 200 colours stay as they are under 256 but are reduced under 128, and an equal count
// is no work.
bool HasWork(int Page, int OptimisedCount, int ImageColors) { return Page == 1 || ImageColors > OptimisedCount; }

// Index 4, the 256 greys, has no case of its own and shares the default with index 6, the web
// palette, which is recorded as 256 although its label says 216. The cases must stay in step with
// ReduceSystem and with RGAuto's items.
int SystemColorCount(int Index) {
  switch (Index) {
    case 0:
    case 1: return 2;
    case 2: return 4;
    case 3: return 16;
    case 5: return 20;
    default: return 256;
  }
}

void ReduceSystem(TBitmap& Bitmap, int Index) {
  const TRect all = WholeImageRect;
  switch (Index) {
    case 0:
      ThresholdRect24(Bitmap, 128, clBlack, clWhite, all);
      break;
    case 1:
      // The dithering has to come first: it turns the shades into a pattern, and the same cut as
      // in case 0 then leaves just black and white. The other way round, no shades would be left
      // to dither.
      DitherBlackWhite24(Bitmap, all);
      ThresholdRect24(Bitmap, 128, clBlack, clWhite, all);
      break;
    case 2:
      ReduceColorCount24(&Bitmap, 4, ReduceFlags::Grey | ReduceFlags::Dither, nullptr);
      break;
    case 3:
      GrayscaleRect24(Bitmap, all);
      ReduceColorCount24(&Bitmap, 16, ReduceFlags::Dither, nullptr);
      break;
    case 4:
      // Greys 2 and 252 are moved off their levels (to 3 and 253).
      GrayscaleRect24(Bitmap, all);
      // Tolerance 0 matches the exact grey only, so this must follow the greyscale step. This case
      // needs no colour reduction: 8-bit greys have at most 256 levels, and emptying two leaves at
      // most 254.
      ReplaceColorRect24(Bitmap, 0x020202, 0x030303, 0, all);
      ReplaceColorRect24(Bitmap, 0xFCFCFC, 0xFDFDFD, 0, all);
      break;
    case 5:
      ReduceColorCount24(&Bitmap, 20, ReduceFlags::SystemColors | ReduceFlags::Dither, nullptr);
      break;
    default:
      ReduceColorCount24(&Bitmap, 256, ReduceFlags::WebSafe | ReduceFlags::KeepTwoFree | ReduceFlags::Dither,
                         nullptr);
      break;
  }
}

}  // namespace index_rules

namespace {
QString U(const char* Text) { return QString::fromUtf8(Text); }
}  // namespace

TIndexForm::TIndexForm(QWidget* Owner) : TMainDialogForm(Owner) {
  setObjectName(QStringLiteral("IndexForm"));
  setWindowTitle(U("Couleurs indexées"));
  PlacementMode = dpOwnsImage;
  KeyHandling = true;

  PageControl = new QTabWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  PageControl->setGeometry(16, 16, 289, 241);
  TshMan = new QWidget;
  TshMan->setObjectName(QStringLiteral("TshMan"));
  TshAuto = new QWidget;
  TshAuto->setObjectName(QStringLiteral("TshAuto"));
  PageControl->addTab(TshMan, U("Optimisé"));
  PageControl->addTab(TshAuto, U("Système"));
  RGManuel = new TRadioGroup(TshMan);
  RGManuel->setObjectName(QStringLiteral("RGManuel"));
  RGManuel->setTitle(U(" Palette optimisée  "));
  RGManuel->SetItems({U("8 couleurs"), U("16 couleurs"), U("32 couleurs"), U("64 couleurs"), U("128 couleurs"),
                      U("256 couleurs")});
  RGManuel->setGeometry(8, 8, 265, 160);
  SetRadioGroupIndexSilently(RGManuel, 5);
  CBDiffusion = new QCheckBox(U("Diffusion"), TshMan);
  CBDiffusion->setObjectName(QStringLiteral("CBDiffusion"));
  CBDiffusion->setGeometry(12, 178, 200, 19);
  CBDiffusion->setChecked(true);
  RGAuto = new TRadioGroup(TshAuto);
  RGAuto->setObjectName(QStringLiteral("RGAuto"));
  RGAuto->setTitle(U(" Palette système "));
  RGAuto->SetItems({U("Monochrome"), U("Monochrome tramé"), U("Gris 4 couleurs"), U("Gris 16 couleurs"),
                    U("Gris 256 couleurs"), U("Windows 20 couleurs"), U("Web 216 couleurs")});
  RGAuto->setGeometry(8, 8, 265, 196);
  SetRadioGroupIndexSilently(RGAuto, 6);
  CBPreview = new QCheckBox(U("Aperçu direct"), this);
  CBPreview->setObjectName(QStringLiteral("CBPreview"));
  CBPreview->setGeometry(16, 268, 200, 19);
  BApercu = new QPushButton(U("Aperçu"), this);
  BApercu->setObjectName(QStringLiteral("BApercu"));
  BApercu->setGeometry(16, 300, 75, 25);
  BOk = new QPushButton(U("Ok"), this);
  BOk->setObjectName(QStringLiteral("BOk"));
  BOk->setGeometry(142, 300, 75, 25);
  BAnnuler = new QPushButton(U("Annuler"), this);
  BAnnuler->setObjectName(QStringLiteral("BAnnuler"));
  BAnnuler->setGeometry(230, 300, 75, 25);
  OkButton = BOk;
  CancelButton = BAnnuler;
  resize(320, 341);

  static std::string caption;
  if (TMainFormServices* s = MainFormServices()) caption = s->MenuItemCaption("MenuModeIndex");
  manualCaption_ = " " + GetTrLblOptimizedPalette + " ";
  autoCaption_ = " " + GetTrLblSystemPalette + " ";
  std::vector<TFormText> texts{FormCaption(this, caption),
                               FormCaption(BOk, GetTrBtnOk),
                               FormCaption(BAnnuler, GetTrBtnCancel),
                               FormCaption(BApercu, GetTrBtnPreview),
                               FormCaption(TshMan, GetTrLblOptimizedMode),
                               FormCaption(RGManuel, manualCaption_),
                               FormCaption(CBDiffusion, GetTrLblDiffusion),
                               FormCaption(TshAuto, GetTrLblSystemMode),
                               FormCaption(RGAuto, autoCaption_),
                               FormCaption(CBPreview, GetTrLblDirectPreview)};
  // These pointers follow the order given to SetItems, and the loop bounds must match the number
  // of buttons: 6 here, 7 for the system list.
  const std::string* manual[] = {&GetTrLblColor8,  &GetTrLblColor16,  &GetTrLblColor32,
                                 &GetTrLblColor64, &GetTrLblColor128, &GetTrLblColor256};
  for (int i = 0; i < 6; ++i) texts.push_back(FormCaption(RGManuel->Button(i), *manual[i]));
  const std::string* system[] = {&GetTrLblMonochrom, &GetTrLblDithering,  &GetTrLblGray4,        &GetTrLblGray16,
                                 &GetTrLblGray256,   &GetTrLblWindows20, &DerivedWebPaletteLabel};
  for (int i = 0; i < 7; ++i) texts.push_back(FormCaption(RGAuto->Button(i), *system[i]));
  ApplyFormTexts(texts);

  connect(RGManuel, &TRadioGroup::OnClick, this, [this] { RGClick(); });
  connect(RGAuto, &TRadioGroup::OnClick, this, [this] { RGClick(); });
  connect(CBDiffusion, &QCheckBox::clicked, this, [this] { RGClick(); });
  connect(PageControl, &QTabWidget::currentChanged, this, [this] { PageControlChange(); });
  connect(CBPreview, &QCheckBox::clicked, this, [this] { CBPreviewClick(); });
  connect(BApercu, &QPushButton::clicked, this, [this] { BApercuClick(); });
  connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
  connect(BAnnuler, &QPushButton::clicked, this, [this] { CloseClick(); });
}

bool TIndexForm::HasWork() const {
  TMainFormServices* s = MainFormServices();
  return index_rules::HasWork(PageControl->currentIndex(), index_rules::OptimisedColorCount(RGManuel->ItemIndex()),
                              s ? s->GetColorCount() : index_rules::TrueColorCount);
}

void TIndexForm::ReduceOptimised() {
  TMainFormServices* s = MainFormServices();
  TBitmap* b = s ? s->ActiveLayerBitmap() : nullptr;
  if (!b) return;
  const int n = index_rules::OptimisedColorCount(RGManuel->ItemIndex());
  ReduceColorCount24(b, n, index_rules::OptimisedFlags(n, CBDiffusion->isChecked()), nullptr);
}

void TIndexForm::ReduceSystem() {
  TMainFormServices* s = MainFormServices();
  if (TBitmap* b = s ? s->ActiveLayerBitmap() : nullptr) index_rules::ReduceSystem(*b, RGAuto->ItemIndex());
}

void TIndexForm::SetOptimisedColorCount() {
  if (TMainFormServices* s = MainFormServices())
    s->SetColorCount(index_rules::OptimisedColorCount(RGManuel->ItemIndex()));
}

void TIndexForm::SetSystemColorCount() {
  if (TMainFormServices* s = MainFormServices()) s->SetColorCount(index_rules::SystemColorCount(RGAuto->ItemIndex()));
}

void TIndexForm::RGClick() {
  Changed = true;
  if (CBPreview->isChecked()) BApercuClick();
}

void TIndexForm::CBPreviewClick() {
  const bool live = CBPreview->isChecked();
  BApercu->setEnabled(!live);
  if (live && Changed) {
    BApercuClick();
  } else if (!live && PreviewShown) {
    TMainFormServices* s = MainFormServices();
    // Turning live mode off takes the preview away, so Changed must be true again, or OK would
    // find nothing to do and leave the picture unreduced.
    Changed = true;
    PreviewShown = false;
    if (s) {
      s->RestorePreview();
      s->RepaintImage();
    }
  }
}

void TIndexForm::BApercuClick() {
  if (PreviewShown && !Changed) return;
  TMainFormServices* s = MainFormServices();
  if (!s) return;
  s->BeginProgress(GetTrStaPreparingColor, true);
  try {
    // Reductions must not pile up: after a preview with 8 colours, one with 256 would otherwise
    // start from the 8 that are left.
    if (PreviewShown) s->RestorePreview();
    // Marked before the pixels change, so that Cancel restores them even
    // when the work stops halfway.
    PreviewShown = true;
    // Having no work still counts as a preview: the unchanged picture is the result, Changed is
    // cleared and a second click returns at once.
    if (HasWork()) {
      if (PageControl->currentIndex() == 0)
        ReduceOptimised();
      else
        ReduceSystem();
    }
    s->RepaintImage();
    Changed = false;
  } catch (const std::exception& e) {
    // The layer may be half reduced here, so it is repainted as it stands. Changed is still true,
    // so a further click does not return early.
    s->RepaintImage();
    s->EndProgress();
    s->ShowErrorMessage(e.what());
    return;
  }
  s->EndProgress();
}

void TIndexForm::BOkClick() {
  TMainFormServices* s = MainFormServices();
  CloseAccepted();
  if (!s) return;
  if (Changed) BApercuClick();
  // The count comes after the reduction because HasWork reads it: with 64 chosen, a count already
  // set to 64 could make the test 64 > 64 fail, and the layer would be left alone.
  if (PageControl->currentIndex() == 0)
    SetOptimisedColorCount();
  else
    SetSystemColorCount();
  s->UpdateCommandStates();
  s->UpdateStatusBar();
  s->EndOperation();
}

void TIndexForm::DialogShown() {
  BApercu->setEnabled(!CBPreview->isChecked());
  // The live option can still be on from an earlier showing, so the preview is made at once rather
  // than waiting for a click.
  if (CBPreview->isChecked()) {
    BApercuClick();
    if (TMainFormServices* s = MainFormServices()) s->UpdateActiveImageView();
  }
}

void TIndexForm::FilterStoredControl(QWidget* Component, bool& Store) {
  // Only adds: for any other control Store keeps the value it came with.
  if (Component == PageControl) Store = true;
}

void TIndexForm::showEvent(QShowEvent* event) {
  if (!event->spontaneous() && !Suspended) {
    PreviewShown = false;
    // Needed for a second showing: a successful preview leaves Changed false, and OK would then
    // skip the reduction.
    Changed = true;
  }
  TMainDialogForm::showEvent(event);
}

void TIndexForm::hideEvent(QHideEvent* event) {
  TMainDialogForm::hideEvent(event);
  if (event->spontaneous() || Suspended) return;
  // The layer may have been changed by a preview or by the opener, and either one has to reach
  // CancelOperation.
  if (!Accepted)
    if (TMainFormServices* s = MainFormServices()) s->CancelOperation(PreviewShown || OpenerChangedLayer);
  PreviewShown = false;
  OpenerChangedLayer = false;
}
