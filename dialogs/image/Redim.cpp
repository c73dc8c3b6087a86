/*
 * Resizes the image, or changes only its resolution while the pixels stay. CBResample chooses
 * between the two: checked, the size fields set the pixel count; unchecked, a typed printed size
 * sets the resolution instead. DialogShown loads the old size and AspectRatio, and each field
 * handler then updates the dependent fields through ShowWidth and ShowHeight, with UnitIndex as
 * the unit they are written in. BOkClick checks the input, closes the dialog, takes an undo step,
 * resizes the background with its alpha and, on request, the other layers, and finally stores the
 * resolution.
 */
#include "platform/core/Texts.h"
#include "dialogs/image/Redim.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <exception>

#include "controls/FoncUtils.h"
#include "controls/FormTexts.h"
#include "controls/MyMsgDlg.h"
#include "controls/Spin2.h"
#include "dialogs/image/ImageUnits.h"
#include "dialogs/image/OldSizeGroup.h"
#include "document/layerops/LayerOps.h"
#include "document/model/LayeredDocument.h"
#include "document/undo/Undo.h"
#include "document/view/MyGraphic.h"
#include "pixel/ColorCount.h"
#include "pixel/MainFormServices.h"
#include "pixel/Progress.h"
#include "pixel/StretchEx.h"

namespace {


QString U(const char* Text) { return QString::fromUtf8(Text); }

// Null when there is no active image; ResetFields then falls back to 72 dpi and BOkClick gives up.
TLayeredDocument* Document() {
  TMainFormServices* s = MainFormServices();
  TMyImageLayered* view = s ? s->ActiveImage() : nullptr;
  return view ? &view->Document() : nullptr;
}

// The label that toggles its check box when clicked.
class TCaptionLabel : public QLabel {
 public:
  TCaptionLabel(const QString& Text, QCheckBox* Box, QWidget* Parent) : QLabel(Text, Parent), box_(Box) {
    setTextFormat(Qt::PlainText);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* Event) override {
    // click() makes the box emit clicked, so CBResampleClick runs as if the box itself had been
    // pressed; setChecked would change the tick without it.
    if (Event->button() == Qt::LeftButton && box_->isEnabled()) box_->click();
  }

 private:
  // Not owned: the box and this label are both children of the same group.
  QCheckBox* box_;
};

QLabel* Label(const char* Text, QWidget* Parent, int X, int Y, int W = 80) {
  auto* l = new QLabel(U(Text), Parent);
  l->setTextFormat(Qt::PlainText);
  l->setGeometry(X, Y, W, 17);
  return l;
}

}  // namespace

TRedimForm::TRedimForm(QWidget* Owner) : TMainDialogForm(Owner) {
  setObjectName(QStringLiteral("RedimForm"));
  setWindowTitle(U("Taille de l'image"));
  PlacementMode = dpModal;
  StorageFlags = dsfPosition;
  KeyHandling = true;

  OldSize = BuildOldSizeGroup(this, U(" Taille en pixels / Mémoire (Fond) "));
  GBOld = OldSize.Box;
  EdiLargeur = OldSize.Width;
  EdiHauteur = OldSize.Height;
  EdiMem = OldSize.Memory;

  GroupBox1 = new QGroupBox(U(" Nouvelle taille "), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(8, 92, 329, 180);
  // The limits are parameters because the resolution field shares this builder with the two sizes
  // but has its own range, 10 to 20000.
  auto spin = [this](const char* name, int x, int y, double lo, double hi) {
    auto* e = new TFloatSpinEdit(GroupBox1);
    e->setObjectName(QString::fromLatin1(name));
    e->SetMinValue(lo);
    e->SetMaxValue(hi);
    e->SetIncrement(1);
    e->setMaxLength(7);
    e->setGeometry(x, y, 80, 21);
    return e;
  };
  QLabel* newWidth = Label("Largeur :", GroupBox1, 12, 24, 70);
  EdiL = spin("EdiL", 86, 22, 0, MaxImageSide);
  QLabel* newHeight = Label("Hauteur :", GroupBox1, 12, 52, 70);
  EdiH = spin("EdiH", 86, 50, 0, MaxImageSide);
  CmbUnit = new QComboBox(GroupBox1);
  CmbUnit->setObjectName(QStringLiteral("CmbUnit"));
  FillUnitList(CmbUnit);
  CmbUnit->setGeometry(176, 36, 90, 22);
  QLabel* LblRes = Label("Résolution :", GroupBox1, 12, 82, 70);
  LblRes->setObjectName(QStringLiteral("LblRes"));
  EdiRes = spin("EdiRes", 86, 80, 10, 20000);
  EdiRes->SetFormat(QStringLiteral("0.00"));
  EdiRes->SetValue(72);
  CmbRes = new QComboBox(GroupBox1);
  CmbRes->setObjectName(QStringLiteral("CmbRes"));
  // The order matters: the conversions treat index 1 as pixels per centimetre and anything else as
  // pixels per inch.
  CmbRes->addItems({U("pixels/pouces"), U("pixels/cm")});
  CmbRes->setGeometry(176, 80, 120, 22);
  CBProportions = new QCheckBox(U("Conserver les proportions"), GroupBox1);
  CBProportions->setObjectName(QStringLiteral("CBProportions"));
  CBProportions->setGeometry(12, 112, 220, 19);
  CBResample = new QCheckBox(GroupBox1);
  CBResample->setObjectName(QStringLiteral("CBResample"));
  CBResample->setGeometry(12, 144, 18, 19);
  LblResample = new TCaptionLabel(U("Rééchantillonnage :"), CBResample, GroupBox1);
  LblResample->setObjectName(QStringLiteral("LblResample"));
  LblResample->setGeometry(32, 145, 126, 17);
  CmbFiltres = new QComboBox(GroupBox1);
  CmbFiltres->setObjectName(QStringLiteral("CmbFiltres"));
  // The position in this list is the value handed to ResampleFilterFor and UsesFilteredResize, so
  // entries cannot be reordered here alone.
  CmbFiltres->addItems({U("<Automatique>"), U("Au plus proche"), U("Bilinéaire"), U("Hermite"), U("Bell"),
                        U("B-Spline"), U("Lanczos"), U("Mitchell")});
  CmbFiltres->setCurrentIndex(0);
  CmbFiltres->setGeometry(160, 142, 140, 22);

  CBTous = new QCheckBox(U("Tous les calques"), this);
  CBTous->setObjectName(QStringLiteral("CBTous"));
  CBTous->setGeometry(16, 280, 200, 19);
  BOk = new QPushButton(U("Ok"), this);
  BOk->setObjectName(QStringLiteral("BOk"));
  BAnnuler = new QPushButton(U("Annuler"), this);
  BAnnuler->setObjectName(QStringLiteral("BAnnuler"));
  OkButton = BOk;
  CancelButton = BAnnuler;
  resize(345, 340);

  // The composed captions and the rebuilt lists of the form rule.
  const std::string newSize = FormatCaptionText(GetTrLblNewSize, 0);
  const std::string resample = FormatCaptionText(GetTrLblResampling, 2);
  const std::string autoFilter = "<" + GetTrLblAutoFilter + ">";
  const std::string perInch = GetTrLblPixels + "/" + GetTrLblInch;
  const std::string perCm = GetTrLblPixels + "/" + GetTrLblCm;
  std::vector<TFormText> texts = OldSizeGroupTexts(OldSize);
  for (TFormText& t : UnitListTexts(CmbUnit)) texts.push_back(std::move(t));
  // Only filter entries 0 to 2 get a translated text; the later ones keep the names given when the
  // list was built.
  texts.insert(texts.end(), {
      FormCaption(BOk, GetTrBtnOk),
      FormCaption(BAnnuler, GetTrBtnCancel),
      FormCaption(GroupBox1, newSize),
      FormCaption(newWidth, GetTrLblWidth),
      FormCaption(newHeight, GetTrLblHeight),
      FormCaption(CBProportions, GetTrLblAspectRation),
      FormCaption(LblRes, GetTrLblResolution),
      FormItem(CmbRes, 0, perInch),
      FormItem(CmbRes, 1, perCm),
      FormCaption(CBTous, GetTrLblAllLayers),
      FormCaption(LblResample, resample),
      FormItem(CmbFiltres, 0, autoFilter),
      FormItem(CmbFiltres, 1, GetTrLblNearest),
      FormItem(CmbFiltres, 2, GetTrLblBilinear),
  });
  ApplyFormTexts(texts);

  // The unit list starts at the image unit setting.
  if (TMainFormServices* s = MainFormServices()) {
    // 1 selects centimetres, 2 inches, anything else pixels. No handler is connected yet, so this
    // does not count as a unit change by the user.
    const int unit = s->ImageUnit();
    CmbUnit->setCurrentIndex(unit == 1 ? iuCm : unit == 2 ? iuInches : iuPixels);
  }
  UnitIndex = CmbUnit->currentIndex();
  SetFieldFormats();

  connect(CmbUnit, &QComboBox::currentIndexChanged, this, [this] { CmbUnitChange(); });
  connect(CmbRes, &QComboBox::currentIndexChanged, this, [this] { CmbResChange(); });
  connect(EdiL, &TCustomSpinEdit::OnChange, this, [this] { EdiLChange(); });
  connect(EdiH, &TCustomSpinEdit::OnChange, this, [this] { EdiHChange(); });
  connect(EdiRes, &TCustomSpinEdit::OnChange, this, [this] { EdiResChange(); });
  // Both boxes are connected to clicked, not toggled: the setChecked calls in DialogShown and
  // UpdateResampleState must not start these handlers, which would call back into
  // UpdateResampleState.
  connect(CBProportions, &QCheckBox::clicked, this, [this] { CBProportionsClick(); });
  connect(CBResample, &QCheckBox::clicked, this, [this] { CBResampleClick(); });
  connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
  connect(BAnnuler, &QPushButton::clicked, this, [this] { CloseClick(); });
}

// ---- Conversions -------------------------------------------------------------

double TRedimForm::ResolutionDpi() const {
  // Taken from the field being edited, not from the document, so the printed sizes follow what is
  // typed. 100 pixels per centimetre count as 254 dpi.
  const double v = EdiRes->Value();
  return CmbRes->currentIndex() == 1 ? v * 2.54 : v;
}

// The field is read in UnitIndex, which may lag behind the list for a moment; CmbUnitChange relies
// on that.
int TRedimForm::NewWidthPixels() const { return UnitToPixels(EdiL->Value(), UnitIndex, OldWidth, ResolutionDpi()); }
int TRedimForm::NewHeightPixels() const {
  return UnitToPixels(EdiH->Value(), UnitIndex, OldHeight, ResolutionDpi());
}

// The result depends on the resolution field as well as on UnitIndex and OldWidth, so those must
// be written first.
void TRedimForm::ShowWidth(int Pixels) {
  SetFloatSpinValueSilently(EdiL, PixelsToUnit(Pixels, UnitIndex, OldWidth, ResolutionDpi()));
}
void TRedimForm::ShowHeight(int Pixels) {
  SetFloatSpinValueSilently(EdiH, PixelsToUnit(Pixels, UnitIndex, OldHeight, ResolutionDpi()));
}

// True when the background has a transparent colour. Filters mix neighbouring colours and would
// blur the key colour's exact edge, so the filter list is disabled for such an image.
bool TRedimForm::KeyColour() const {
  TMainFormServices* s = MainFormServices();
  const TBitmap* bg = s ? s->BackgroundBitmap() : nullptr;
  return bg && bg->Transparent();
}

void TRedimForm::ShowMemory(int W, int H) {
  ShowOldSizeMemory(OldSize, W, H);
}

// The format comes from UnitIndex, so callers update that first. Signals are blocked since a new
// format alone is not an edit and should not recompute the other side.
void TRedimForm::SetFieldFormats() {
  const QString f = UnitIndex == iuPixels ? QStringLiteral("0") : QStringLiteral("0.00");
  const QSignalBlocker bl(EdiL), bh(EdiH);
  EdiL->SetFormat(f);
  EdiH->SetFormat(f);
}

int TRedimForm::ResampleFilter(int NewW, int NewH) const {
  return ResampleFilterFor(CmbFiltres->currentIndex(), OldWidth, OldHeight, NewW, NewH);
}

void TRedimForm::UpdateResampleState(bool ForceResample) {
  // Keeping the pixels makes sense only for a printed size with fixed proportions, because one
  // resolution serves both sides. In any other state the box is locked.
  CBResample->setEnabled((UnitIndex == iuCm || UnitIndex == iuInches) && CBProportions->isChecked());
  // Callers that change the unit or the proportions force the tick, so the box cannot be locked
  // while unchecked.
  if (ForceResample) CBResample->setChecked(true);
  CmbFiltres->setEnabled(CBResample->isChecked() && !KeyColour());
}

// ---- Showing -----------------------------------------------------------------

void TRedimForm::ResetFields() {
  // Drops whatever was typed and returns every field to the document's current size and
  // resolution.
  EdiLargeur->setText(QString::number(OldWidth));
  EdiHauteur->setText(QString::number(OldHeight));
  ShowMemory(OldWidth, OldHeight);
  const TLayeredDocument* d = Document();
  const double dpi = UsableDpi(d ? d->ResolutionX : 72.0);
  // The resolution goes in before the sizes, which are converted with it. For 600 pixels at 300
  // dpi the width is 2.00 inches; with 72 still in the field it would show 8.33.
  SetFloatSpinValueSilently(EdiRes, CmbRes->currentIndex() == 1 ? dpi / 2.54 : dpi);
  ShowWidth(OldWidth);
  ShowHeight(OldHeight);
}

void TRedimForm::DialogShown() {
  TMainFormServices* s = MainFormServices();
  const TBitmap* bg = s ? s->BackgroundBitmap() : nullptr;
  OldWidth = bg ? bg->Width() : 0;
  OldHeight = bg ? bg->Height() : 0;
  // A height of 0 gives a ratio of 1 in place of a division by zero. EdiLChange later divides by
  // this value.
  AspectRatio = OldHeight > 0 ? double(OldWidth) / OldHeight : 1.0;
  UnitIndex = CmbUnit->currentIndex();
  SetFieldFormats();
  CmbFiltres->setEnabled(!KeyColour());
  if (KeyColour()) CmbFiltres->setCurrentIndex(0);
  CBProportions->setChecked(true);
  const TLayeredDocument* d = Document();
  // With a single layer the box is hidden and unchecked, so "all layers" cannot be requested from
  // a tick left by an earlier image.
  const bool several = d && d->Layers.Count() > 1;
  CBTous->setVisible(several);
  CBTous->setChecked(several);
  // Set before UpdateResampleState, which derives the filter list's state from this tick.
  CBResample->setChecked(true);
  ResetFields();
  UpdateResampleState(false);
  // The buttons follow the last visible control. With the positions set in the constructor, the
  // group ends at 271, so they sit at 283 and the dialog is 324 high; with the layers box, which
  // ends at 298, these become 310 and 351.
  const int okTop = (several ? CBTous->geometry().bottom() : GroupBox1->geometry().bottom()) + 12;
  BOk->setGeometry(176, okTop, 75, 25);
  BAnnuler->setGeometry(262, okTop, 75, 25);
  resize(width(), okTop + 25 + 16);
}

// ---- The fields' handlers ------------------------------------------------------

void TRedimForm::CmbUnitChange() {
  // Both sizes are taken in pixels while UnitIndex is still the old unit, then written back in the
  // new one, so the chosen size survives the change apart from rounding.
  const int h = NewHeightPixels(), w = NewWidthPixels();
  UnitIndex = CmbUnit->currentIndex();
  SetFieldFormats();
  ShowHeight(h);
  ShowWidth(w);
  UpdateResampleState(true);
}

void TRedimForm::CmbResChange() {
  // The index is already the new one, so 1 means the value was per inch: 254 becomes 100. The
  // resolution itself is the same, hence the size fields need no update.
  const double v = EdiRes->Value();
  SetFloatSpinValueSilently(EdiRes, CmbRes->currentIndex() == 1 ? v / 2.54 : v * 2.54);
}

// Converts only centimetres and returns anything else as it is, so it is meaningful for
// centimetres and inches alone. The callers reach it only in those units.
double TRedimForm::FieldInches(double Value) const { return UnitIndex == iuCm ? Value / 2.54 : Value; }

void TRedimForm::EdiLChange() {
  if (EdiL->text().trimmed().isEmpty()) return;
  // With resampling the typed width is a new pixel count. For an 800 x 600 image, typing 400
  // pixels with proportions kept gives a height of 400 / 1.333, or 300.
  if (CBResample->isChecked()) {
    const int w = NewWidthPixels();
    EdiLargeur->setText(QString::number(w));
    int h = NewHeightPixels();
    if (CBProportions->isChecked()) {
      h = RoundHalfEven(w / AspectRatio);
      ShowHeight(h);
      EdiHauteur->setText(QString::number(h));
    }
    ShowMemory(w, h);
    return;
  }
  // The pixels stay; the resolution follows the printed size. A size of 0
  // or less leaves everything as it is.
  const double inches = FieldInches(EdiL->Value());
  if (inches <= 0) return;
  // 600 pixels over 2 inches, or 5.08 cm, give 300 dpi, shown as 118.11 when the list is per
  // centimetre. The limits apply to the value per inch, before that conversion.
  const double dpi = std::clamp(OldWidth / inches, 10.0, 20000.0);
  SetFloatSpinValueSilently(EdiRes, CmbRes->currentIndex() == 1 ? dpi / 2.54 : dpi);
  // The argument works out to the old pixel height; only its printed length changes. It must
  // follow the resolution write, since ShowHeight converts with that field.
  ShowHeight(RoundHalfEven(OldWidth / AspectRatio));
}

void TRedimForm::EdiHChange() {
  if (EdiH->text().trimmed().isEmpty()) return;
  // Mirror of EdiLChange: the ratio is width over height, so the width is found by multiplying. On
  // an 800 x 600 image a height of 300 gives 400.
  if (CBResample->isChecked()) {
    const int h = NewHeightPixels();
    EdiHauteur->setText(QString::number(h));
    int w = NewWidthPixels();
    if (CBProportions->isChecked()) {
      w = RoundHalfEven(h * AspectRatio);
      ShowWidth(w);
      EdiLargeur->setText(QString::number(w));
    }
    ShowMemory(w, h);
    return;
  }
  const double inches = FieldInches(EdiH->Value());
  if (inches <= 0) return;
  // The pixels stay here too: the old height over the typed inches sets the resolution, then the
  // width is shown again at that resolution.
  const double dpi = std::clamp(OldHeight / inches, 10.0, 20000.0);
  SetFloatSpinValueSilently(EdiRes, CmbRes->currentIndex() == 1 ? dpi / 2.54 : dpi);
  ShowWidth(RoundHalfEven(OldHeight * AspectRatio));
}

void TRedimForm::EdiResChange() {
  // In the other units the resolution does not affect the size fields, so there is nothing to
  // recompute.
  if (UnitIndex != iuCm && UnitIndex != iuInches) return;
  if (EdiRes->text().trimmed().isEmpty()) return;
  const double r = std::clamp(ResolutionDpi(), 10.0, 20000.0);
  // With resampling the printed size stays and the pixels follow: 2 inches at 150 dpi make 300.
  // Without it the pixels stay, and the two size fields are rewritten for the new resolution.
  if (CBResample->isChecked()) {
    const int w = RoundHalfEven(r * FieldInches(EdiL->Value()));
    const int h = RoundHalfEven(r * FieldInches(EdiH->Value()));
    EdiLargeur->setText(QString::number(w));
    EdiHauteur->setText(QString::number(h));
    ShowMemory(w, h);
  } else {
    ShowWidth(OldWidth);
    ShowHeight(OldHeight);
  }
}

// Freeing the proportions lets the sides change separately, which is possible only by resampling,
// so the tick is forced.
void TRedimForm::CBProportionsClick() { UpdateResampleState(true); }

// Switching mode starts again from the document's values. Otherwise a size typed for resampling
// would remain in the fields when the pixels are meant to stay as they are.
void TRedimForm::CBResampleClick() {
  UpdateResampleState(false);
  ResetFields();
}

// ---- OK ------------------------------------------------------------------------

bool TRedimForm::BOkClick() {
  TMainFormServices* s = MainFormServices();
  TLayeredDocument* d = Document();
  if (!s || !d) return false;
  if (EdiL->text().trimmed().isEmpty() || EdiH->text().trimmed().isEmpty() || EdiRes->text().trimmed().isEmpty()) {
    s->DialogMessage(GetTrDldGlb1, MsgWarning, MsgBtnOk);
    return false;
  }
  // Read while the dialog is still open: isVisible would answer false for a child of a closed
  // window, and the other layers would be skipped.
  const bool allLayers = CBTous->isVisible() && CBTous->isChecked();
  if (allLayers && s->RefuseWithTextLayers()) return false;
  const int newW = ClampSide(NewWidthPixels()), newH = ClampSide(NewHeightPixels());
  // An unchanged pixel size counts as no resampling even with the box checked, so only the
  // resolution is stored.
  const bool resample = CBResample->isChecked() && (newW != OldWidth || newH != OldHeight);
  if (resample) {
    // Every layer to be made must fit the bitmap's limit.
    const double sx = OldWidth > 0 ? double(newW) / OldWidth : 1, sy = OldHeight > 0 ? double(newH) / OldHeight : 1;
    bool fits = SizeWithinBitmapCap(newW, newH);
    // Starts at 1 since the background's size has just been tested, and stops at the first layer
    // that does not fit. A layer 3 pixels wide scaled by 0.1 rounds to 0 and is counted as 1. The
    // rounding is done in 64 bits, so a large product does not overflow before the test.
    for (int i = 1; fits && allLayers && i < d->Layers.Count(); ++i)
      fits = SizeWithinBitmapCap(std::max<int64_t>(1, std::llround(d->Layers[i].Image.Width() * sx)),
                                 std::max<int64_t>(1, std::llround(d->Layers[i].Image.Height() * sy)));
    if (!fits) {
      s->DialogMessage(QString::fromUtf8(ImageTooLargeFormat).arg(newW).arg(newH).toStdString(), MsgWarning, MsgBtnOk);
      return false;
    }
  }
  const double dpi = ResolutionDpi();
  const int filterItem = CmbFiltres->currentIndex();
  CloseAccepted();
  s->BeginProgress(std::string(), true);
  bool changed = false;
  try {
    if (!resample) {
      // Resolution only: no pixel is touched, but the change is still a step in the history. If
      // the step is refused, the resolution below is not written either.
      changed = s->PushToolUndo(0, Caption);
    } else if (s->PushToolUndo(1, Caption)) {
      changed = true;
      TUndoList* undo = s->ActiveUndoList();
      // The road records every layer; without "Tous les calques" only the
      // background changes.
      if (!allLayers && undo && undo->Current()) undo->Current()->SubItems().Clear();
      const bool alpha = s->ImageHasAlpha(false);
      if (alpha) SetFilterPasses(2);
      TBitmap& bg = *s->BackgroundBitmap();
      TBitmap* mask = alpha ? s->ActiveLayerAlpha() : nullptr;
      TBitmap* before = s->OperationImage();
      const bool keyed = bg.Transparent();
      if (UsesFilteredResize(filterItem, keyed, OldWidth, OldHeight, newW, newH)) {
        // Both branches bring the alpha to the background's new size, so the two still match pixel
        // for pixel.
        if (mask) ResizeBitmapInPlace(newW, newH, 1, *mask);
        FilteredResize(newW, newH, uint8_t(ResampleFilter(newW, newH)), 0, *before, bg);
        // Filtering creates in-between colours that a palette image cannot hold, so the result is
        // reduced again, with dithering, to the image's colour count.
        if (!s->IsTrueColor()) {
          s->BeginProgress(GetTrStaPreparingColor, true);
          ReduceColorCount24(&bg, s->GetColorCount(), ReduceFlags::Dither, nullptr);
        }
      } else {
        if (mask) ResizeBitmapInPlace(newW, newH, 0, *mask);
        ResizeBitmap(newW, newH, 0, *before, bg);
      }
      if (allLayers) {
        SetFilterKeepStartTime(true);
        // The factors come from the size the background really has now: 800 reduced to 400 gives
        // 0.5 for the layers as well. The background must therefore be resized first.
        ResizeAllLayers(double(bg.Width()) / OldWidth, double(bg.Height()) / OldHeight);
        SetFilterKeepStartTime(false);
      }
      s->ResetDocumentState();
    }
    // Serves both branches, and only once an undo step has been taken.
    if (changed) d->ResolutionX = dpi;
    s->RepaintImage();
    s->EndOperation();
  } catch (const std::exception& e) {
    // Ends the operation as the normal path does, but the resolution is not written. If the undo
    // step had been taken for a resize, the result still reports a change.
    s->ResetDocumentState();
    s->EndOperation();
    s->ShowErrorMessage(e.what());
  }
  // Reached after success and failure alike, to close the progress opened before the try block.
  s->EndProgress();
  s->UpdateCommandStates();
  return changed;
}
