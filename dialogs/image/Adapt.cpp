/*
 * Fits the picture into limits typed by the user or taken from a preset, with or without keeping
 * its proportions. DialogShown records the background's size and places the buttons; the preset
 * list and the two spin boxes then keep each other in step. BOkClick works out the new size,
 * closes the dialog and resizes mask, background and, if wanted, the other layers within one undo
 * push. The ratio rests on the size recorded when the dialog was shown, so the background must
 * keep that size until OK.
 */
#include "platform/core/Texts.h"
#include "dialogs/image/Adapt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <exception>

#include "controls/FoncUtils.h"
#include "controls/FormTexts.h"
#include "controls/MyMsgDlg.h"
#include "controls/Spin2.h"
#include "dialogs/image/ImageUnits.h"
#include "document/layerops/LayerOps.h"
#include "document/model/LayeredDocument.h"
#include "document/undo/Undo.h"
#include "document/view/MyGraphic.h"
#include "pixel/ColorCount.h"
#include "pixel/MainFormServices.h"
#include "pixel/Progress.h"
#include "pixel/StretchEx.h"
#include "platform/core/FoncUtils.h"

namespace {

// Stands at item 0, where the translated caption replaces it. The handlers therefore test the
// index, not this text.
const char* const CustomSize = "<Personnalisé>";

QString U(const char* Text) { return QString::fromUtf8(Text); }

// Null when there are no services or no active image, so callers test the answer first.
TLayeredDocument* Document() {
  TMainFormServices* s = MainFormServices();
  TMyImageLayered* view = s ? s->ActiveImage() : nullptr;
  return view ? &view->Document() : nullptr;
}

}  // namespace

// FitSizeInBox works in place, so NewW and NewH must hold the source size before the call. A 1600
// x 1200 picture with limits 800 x 800 becomes 800 x 600, or 800 x 800 with Distort.
void FitImageSize(int W, int H, int LimitW, int LimitH, bool Distort, int& NewW, int& NewH) {
  if (Distort) {
    NewW = LimitW;
    NewH = LimitH;
    return;
  }
  NewW = W;
  NewH = H;
  FitSizeInBox(NewW, NewH, LimitW, LimitH);
}

TAdapterForm::TAdapterForm(QWidget* Owner) : TMainDialogForm(Owner) {
  setObjectName(QStringLiteral("AdapterForm"));
  setWindowTitle(U("Adapter l'image"));
  PlacementMode = dpModal;
  KeyHandling = true;
  GBNew = new QGroupBox(U(" Limites (pixels) "), this);
  GBNew->setObjectName(QStringLiteral("GBNew"));
  GBNew->setGeometry(8, 8, 321, 84);
  auto spin = [this](const char* name, int y, int value) {
    auto* e = new TSpinEdit2(GBNew);
    e->setObjectName(QString::fromLatin1(name));
    e->SetMinValue(10);
    e->SetMaxValue(10000);
    // Five characters are just enough for the maximum, 10000.
    e->setMaxLength(5);
    e->SetValue(value);
    e->setGeometry(90, y, 70, 21);
    return e;
  };
  auto* l3 = new QLabel(U("Largeur :"), GBNew);
  l3->setObjectName(QStringLiteral("Label3"));
  l3->setTextFormat(Qt::PlainText);
  l3->setGeometry(12, 24, 70, 17);
  EdiL = spin("EdiL", 22, 800);
  auto* l4 = new QLabel(U("Hauteur :"), GBNew);
  l4->setObjectName(QStringLiteral("Label4"));
  l4->setTextFormat(Qt::PlainText);
  l4->setGeometry(12, 52, 70, 17);
  EdiH = spin("EdiH", 50, 600);
  auto* l5 = new QLabel(U("Limites prédéfinies :"), this);
  l5->setObjectName(QStringLiteral("Label5"));
  l5->setTextFormat(Qt::PlainText);
  l5->setGeometry(12, 102, 170, 17);
  LstTaille = new QComboBox(this);
  LstTaille->setObjectName(QStringLiteral("LstTaille"));
  // Each preset must keep the form "width x height": LstTailleChange splits the text at the x and
  // reads both numbers. Only item 0 is translated below.
  LstTaille->addItems({U(CustomSize), U("100 x 100"), U("640 x 480"), U("800 x 600"), U("1024 x 768"),
                       U("1280 x 1024"), U("1600 x 1200")});
  LstTaille->setGeometry(186, 100, 140, 22);
  CBOptimiser = new QCheckBox(U("Optimiser"), this);
  CBOptimiser->setObjectName(QStringLiteral("CBOptimiser"));
  CBOptimiser->setGeometry(12, 132, 200, 19);
  CBOptimiser->setChecked(true);
  CBDeformer = new QCheckBox(U("Autoriser la déformation"), this);
  CBDeformer->setObjectName(QStringLiteral("CBDeformer"));
  CBDeformer->setGeometry(12, 156, 200, 19);
  CBTous = new QCheckBox(U("Tous les calques"), this);
  CBTous->setObjectName(QStringLiteral("CBTous"));
  CBTous->setGeometry(12, 180, 200, 19);
  CBTous->setChecked(true);
  BOk = new QPushButton(U("Ok"), this);
  BOk->setObjectName(QStringLiteral("BOk"));
  BAnnuler = new QPushButton(U("Annuler"), this);
  BAnnuler->setObjectName(QStringLiteral("BAnnuler"));
  OkButton = BOk;
  CancelButton = BAnnuler;
  resize(337, 250);
  const std::string limits = FormatCaptionText(GetTrLblLimits, 0) + "(" + GetTrLblPixels + ") ";
  const std::string limitList = FormatCaptionText(GetTrLblLimitList, 2);
  ApplyFormTexts({
      FormCaption(BOk, GetTrBtnOk),
      FormCaption(BAnnuler, GetTrBtnCancel),
      FormCaption(GBNew, limits),
      FormCaption(l3, GetTrLblWidth),
      FormCaption(l4, GetTrLblHeight),
      FormCaption(l5, limitList),
      FormItem(LstTaille, 0, GetTrLblCustomSize),
      FormCaption(CBOptimiser, GetTrLblOptimize),
      FormCaption(CBDeformer, GetTrLblAcceptDeform),
      FormCaption(CBTous, GetTrLblAllLayers),
  });
  // Connected after the items and start values are set, so filling the controls runs no handler.
  connect(LstTaille, &QComboBox::currentIndexChanged, this, [this] { LstTailleChange(); });
  connect(EdiL, &TCustomSpinEdit::OnChange, this, [this] { EdiChange(); });
  connect(EdiH, &TCustomSpinEdit::OnChange, this, [this] { EdiChange(); });
  connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
  connect(BAnnuler, &QPushButton::clicked, this, [this] { CloseClick(); });
}

// Must run with the form already on screen: isVisible answers false for a child of a hidden
// window, and the button row would then be placed as if CBTous were absent.
void TAdapterForm::DialogShown() {
  TMainFormServices* s = MainFormServices();
  const TBitmap* bg = s ? s->BackgroundBitmap() : nullptr;
  OldWidth = bg ? bg->Width() : 0;
  OldHeight = bg ? bg->Height() : 0;
  CBOptimiser->setEnabled(!(bg && bg->Transparent()));
  const TLayeredDocument* d = Document();
  CBTous->setVisible(d && d->Layers.Count() > 1);
  // With CBTous shown its bottom is 180 + 19 - 1 = 198, so the buttons go to 210 and the form
  // becomes 251 high. Without it they move up to 186.
  const int okTop = (CBTous->isVisible() ? CBTous->geometry().bottom() : CBDeformer->geometry().bottom()) + 12;
  BOk->setGeometry(168, okTop, 75, 25);
  BAnnuler->setGeometry(254, okTop, 75, 25);
  resize(width(), okTop + 25 + 16);
  // Puts the numbers of a preset still selected back into the spin boxes; with the custom item
  // nothing changes.
  LstTailleChange();
}

// "1024 x 768" splits into "1024 " and " 768", trimmed before conversion. The values are set
// silently, or EdiChange would throw the list back to the custom item.
void TAdapterForm::LstTailleChange() {
  if (LstTaille->currentIndex() <= 0) return;
  const QStringList parts = LstTaille->currentText().split(QLatin1Char('x'));
  if (parts.size() != 2) return;
  SetSpinValueSilently(EdiL, parts[0].trimmed().toInt());
  SetSpinValueSilently(EdiH, parts[1].trimmed().toInt());
}

void TAdapterForm::EdiChange() {
  // Keeps the index change from calling LstTailleChange while a limit is being typed.
  const QSignalBlocker block(LstTaille);
  LstTaille->setCurrentIndex(0);
}

bool TAdapterForm::BOkClick() {
  TMainFormServices* s = MainFormServices();
  if (!s || !Document()) return false;
  if (EdiL->text().trimmed().isEmpty() || EdiH->text().trimmed().isEmpty()) {
    s->DialogMessage(GetTrDldGlb1, MsgWarning, MsgBtnOk);
    return false;
  }
  // Read before CloseAccepted, since a box on a closed form no longer counts as visible. A hidden
  // box counts as unticked even though its check mark is set.
  const bool allLayers = CBTous->isVisible() && CBTous->isChecked();
  if (allLayers && s->RefuseWithTextLayers()) return false;
  int newW = 0, newH = 0;
  FitImageSize(OldWidth, OldHeight, EdiL->Value(), EdiH->Value(), CBDeformer->isChecked(), newW, newH);
  // Nothing to resize: the dialog closes without an undo step.
  if (newW == OldWidth && newH == OldHeight) {
    close();
    return false;
  }
  // A key colour would be smeared into an opaque fringe by a smooth
  // resampling: such a background is always resized nearest.
  const bool keyed = s->BackgroundBitmap()->Transparent();
  const bool smooth = CBOptimiser->isChecked() && !keyed;
  CloseAccepted();
  s->BeginProgress(std::string(), true);
  // Set as soon as the undo push succeeds, so a failure during the resize still answers true.
  bool changed = false;
  try {
    if (s->PushToolUndo(1, Caption)) {
      changed = true;
      TUndoList* undo = s->ActiveUndoList();
      // When only the background is resized, the undo item needs no entries for the other layers.
      if (!allLayers && undo && undo->Current()) undo->Current()->SubItems().Clear();
      const bool alpha = s->ImageHasAlpha(false);
      // Two passes, one for the mask and one for the colours.
      if (alpha) SetFilterPasses(2);
      TBitmap& bg = *s->BackgroundBitmap();
      TBitmap* mask = alpha ? s->ActiveLayerAlpha() : nullptr;
      if (mask) ResizeBitmapInPlace(newW, newH, smooth ? 1 : 0, *mask);
      ResizeBitmap(newW, newH, smooth ? 3 : 0, *s->OperationImage(), bg);
      // Smooth resampling mixes new colours, which a document with a limited colour count can't
      // hold, so they are reduced again with dithering. Nearest resampling only copies existing
      // colours.
      if (smooth && !s->IsTrueColor()) {
        s->BeginProgress(GetTrStaPreparingColor, true);
        ReduceColorCount24(&bg, s->GetColorCount(), ReduceFlags::Dither, nullptr);
      }
      if (allLayers) {
        SetFilterKeepStartTime(true);
        // The casts matter: going from 800 to 600 must give 0.75, where integer division would
        // give 0. The factors come from the final size, so the layers follow the background's
        // rounding.
        ResizeAllLayers(double(newW) / OldWidth, double(newH) / OldHeight);
        SetFilterKeepStartTime(false);
      }
      s->ResetDocumentState();
    }
    s->EndOperation();
  } catch (const std::exception& e) {
    s->ResetDocumentState();
    s->EndOperation();
    s->ShowErrorMessage(e.what());
  }
  s->EndProgress();
  s->UpdateCommandStates();
  return changed;
}
