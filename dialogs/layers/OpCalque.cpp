/*
 * Edits the current layer's opacity and, by kind, its shadow, colour or corrections, with the
 * layer itself as the preview. On showing, Shown records an undo step and a copy of the
 * properties, and FillFromLayer loads the controls. Changes go back through ApplyToLayer, which
 * filling_ silences while code sets the controls. BOkClick completes the work and Hidden takes it
 * back on Cancel. The methods that give out remembered values load them into these same controls,
 * so they replace what the controls held.
 */
#include "dialogs/layers/OpCalque.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>

#include <algorithm>
#include <cmath>

#include "controls/ColorEditor.h"
#include "controls/FoncUtils.h"
#include "controls/FormTexts.h"
#include "controls/Spin2.h"
#include "document/layerops/LayerOps.h"
#include "document/model/LayeredDocument.h"
#include "document/tools/Outils.h"
#include "document/undo/Undo.h"
#include "pixel/MainFormServices.h"
#include "platform/core/TextFormat.h"
#include "platform/core/Texts.h"

namespace {

// These numbers are also the positions of the items in RGStyle, so the items must keep this order.
constexpr int StyleFlat = 0, StyleSoft = 1, StyleDiffuse = 2;
// The history step of a finished new layer, and the tool it leaves.
constexpr uint8_t UndoCreateLayer = 17;
constexpr int LayerToolIndex = 13;

// The range goes in before the value, because a slider clamps its value to the range it has: with
// Qt's default 0..99, a value of 100 set first would stop at 99.
QSlider* Slider(QWidget* Parent, const char* Name, int Min, int Max, int Value, int Tick, QRect Geometry) {
  auto* s = new QSlider(Qt::Horizontal, Parent);
  s->setObjectName(QString::fromLatin1(Name));
  s->setRange(Min, Max);
  s->setValue(Value);
  s->setTickInterval(Tick);
  s->setTickPosition(QSlider::TicksBelow);
  s->setGeometry(Geometry);
  return s;
}

// Plain text format keeps a translation that contains markup characters from being read as rich
// text.
QLabel* Label(QWidget* Parent, const char* Name, const char* Text, QRect Geometry) {
  auto* l = new QLabel(QString::fromUtf8(Text), Parent);
  l->setObjectName(QString::fromLatin1(Name));
  l->setTextFormat(Qt::PlainText);
  l->setGeometry(Geometry);
  return l;
}

QString Q(const std::string& S) { return QString::fromStdString(S); }

}  // namespace

// The size is tested first, so a shadow of size 0 is flat even with Diffusion set. Other sizes
// still find a style: size 9 without diffusion shows as soft, and is written back as 6 once the
// controls are applied.
int ShadowStyleOf(const TLayerShadow& Shadow) {
  if (Shadow.Size == 0) return StyleFlat;
  return Shadow.Diffusion ? StyleDiffuse : StyleSoft;
}

// Writes both fields each time, so no diffusion is left over from an earlier style. Style 2 gives
// size 4 with diffusion 1, which ShadowStyleOf reads back as 2; a style outside 0..2 is stored as
// soft.
void SetShadowStyle(TLayerShadow& Shadow, int Style) {
  Shadow.Size = Style == StyleFlat ? 0 : Style == StyleDiffuse ? 4 : 6;
  Shadow.Diffusion = Style == StyleDiffuse ? 1 : 0;
}

// The slider counts in tenths because it holds whole numbers: position 10 is a gamma of 1.0 and 22
// is 2.2.
double GammaOfSlider(int Position) { return Position / 10.0; }
// The tiny addend keeps a product that binary rounding left just under a whole number from
// dropping to the position below. A gamma of 2.25 gives 22.5 and so position 22.
int SliderOfGamma(double Gamma) { return int(std::trunc(Gamma * 10.0 + 1e-9)); }

TOpCalqueForm::TOpCalqueForm(QWidget* Owner) : TMainDialogForm(Owner) {
  setObjectName(QStringLiteral("OpCalqueForm"));
  setWindowTitle(QStringLiteral("Options"));
  PlacementMode = dpOwnsImage;
  KeyHandling = true;
  // One extra value for each entry of StoredOpacity; GetExtraValue and SetExtraValue accept the
  // same indexes 0..2.
  ExtraValueCount = 3;
  setFixedWidth(300);
  LblOpacite = Label(this, "LblOpacite", "", QRect(12, 8, 200, 16));
  TBOpacite = Slider(this, "TBOpacite", 10, 100, 50, 2, QRect(8, 26, 284, 28));
  PageControl = new QStackedWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  PageControl->setGeometry(4, 60, 292, 250);

  TshStd = new QWidget(PageControl);
  TshStd->setObjectName(QStringLiteral("TshStd"));
  CBOmbre = new QCheckBox(QString::fromUtf8("Ombre portée"), TshStd);
  CBOmbre->setObjectName(QStringLiteral("CBOmbre"));
  CBOmbre->setGeometry(8, 4, 200, 20);
  LblDX = Label(TshStd, "LblDX", "Delta X :", QRect(8, 34, 60, 16));
  EdiDX = new TSpinEdit2(TshStd);
  EdiDX->setObjectName(QStringLiteral("EdiDX"));
  EdiDX->setGeometry(70, 30, 56, 22);
  LblDY = Label(TshStd, "LblDY", "Delta Y :", QRect(146, 34, 60, 16));
  EdiDY = new TSpinEdit2(TshStd);
  EdiDY->setObjectName(QStringLiteral("EdiDY"));
  EdiDY->setGeometry(208, 30, 56, 22);
  for (TSpinEdit2* e : {EdiDX, EdiDY}) {
    e->SetMinValue(-50);
    e->SetMaxValue(50);
    e->SetValue(7);
  }
  LblCouleurOmbre = Label(TshStd, "LblCouleurOmbre", "Couleur :", QRect(8, 64, 60, 16));
  ColorEditOmbre = new TColorEdit(TshStd);
  ColorEditOmbre->setObjectName(QStringLiteral("ColorEditOmbre"));
  ColorEditOmbre->setGeometry(70, 60, 130, 22);
  ColorEditOmbre->SetColor(clBlack);
  LblOpaciteShadow = Label(TshStd, "LblOpaciteShadow", "", QRect(8, 90, 200, 16));
  TBOpaciteShadow = Slider(TshStd, "TBOpaciteShadow", 10, 100, 80, 5, QRect(4, 106, 280, 28));
  RGStyle = new TRadioGroup(TshStd);
  RGStyle->setObjectName(QStringLiteral("RGStyle"));
  RGStyle->setTitle(QStringLiteral(" Style "));
  RGStyle->setGeometry(8, 138, 276, 84);
  RGStyle->SetItems({QStringLiteral("Plat"), QStringLiteral("Contour progressif"), QStringLiteral("Diffusion")});
  SetRadioGroupIndexSilently(RGStyle, StyleSoft);
  PageControl->addWidget(TshStd);

  TshColor = new QWidget(PageControl);
  TshColor->setObjectName(QStringLiteral("TshColor"));
  LblCouleur = Label(TshColor, "LblCouleur", "Couleur :", QRect(8, 8, 60, 16));
  ColorEdit = new TColorEdit(TshColor);
  ColorEdit->setObjectName(QStringLiteral("ColorEdit"));
  ColorEdit->setGeometry(70, 4, 130, 22);
  ColorEdit->SetColor(clWhite);
  CBInverser = new QCheckBox(QStringLiteral("Inverser"), TshColor);
  CBInverser->setObjectName(QStringLiteral("CBInverser"));
  CBInverser->setGeometry(8, 36, 200, 20);
  PageControl->addWidget(TshColor);

  TshAdjust = new QWidget(PageControl);
  TshAdjust->setObjectName(QStringLiteral("TshAdjust"));
  LblLuminosite = Label(TshAdjust, "LblLuminosite", "", QRect(8, 2, 200, 16));
  TBLuminosite = Slider(TshAdjust, "TBLuminosite", -100, 100, 0, 10, QRect(4, 18, 280, 26));
  LblContraste = Label(TshAdjust, "LblContraste", "", QRect(8, 46, 200, 16));
  TBContraste = Slider(TshAdjust, "TBContraste", -100, 100, 0, 10, QRect(4, 62, 280, 26));
  LblSaturation = Label(TshAdjust, "LblSaturation", "", QRect(8, 90, 200, 16));
  TBSaturation = Slider(TshAdjust, "TBSaturation", -100, 100, 0, 10, QRect(4, 106, 280, 26));
  LblHue = Label(TshAdjust, "LblHue", "", QRect(8, 134, 200, 16));
  TBHue = Slider(TshAdjust, "TBHue", -180, 180, 0, 20, QRect(4, 150, 280, 26));
  LblGamma = Label(TshAdjust, "LblGamma", "", QRect(8, 178, 200, 16));
  TBGamma = Slider(TshAdjust, "TBGamma", 1, 30, 10, 1, QRect(4, 194, 280, 26));
  TBLuminosite->setPageStep(10);
  TBGamma->setPageStep(1);
  PageControl->addWidget(TshAdjust);

  BReset = new QPushButton(QString::fromUtf8("Réinitialiser"), this);
  BReset->setObjectName(QStringLiteral("BReset"));
  BOk = new QPushButton(QStringLiteral("Ok"), this);
  BOk->setObjectName(QStringLiteral("BOk"));
  BOk->setDefault(true);
  BAnnuler = new QPushButton(QStringLiteral("Annuler"), this);
  BAnnuler->setObjectName(QStringLiteral("BAnnuler"));
  for (QPushButton* b : {BReset, BOk, BAnnuler}) b->resize(85, 25);

  // The translated texts; built ones live to the end of the constructor.
  const std::string dropShadow = CaptionToPlainText(GetTrMnuDropShadow);
  const std::string style = " " + CaptionToPlainText(GetTrLblStyle) + " ";
  const std::string deltaX = GetTrLblDeltaX + " :", deltaY = GetTrLblDeltaY + " :";
  const std::string invert = CaptionToPlainText(GetTrMnuSelInvert);
  if (ApplyFormTexts({FormCaption(BOk, GetTrBtnOk), FormCaption(BAnnuler, GetTrBtnCancel),
                      FormCaption(BReset, GetTrBtnReset), FormCaption(LblCouleur, GetTrLblColor),
                      FormCaption(LblCouleurOmbre, GetTrLblColor), FormCaption(CBOmbre, dropShadow),
                      FormCaption(RGStyle, style), FormCaption(CBInverser, invert), FormCaption(LblDX, deltaX),
                      FormCaption(LblDY, deltaY)})) {
    // The item list is replaced as a whole, so the order must again be flat, soft, diffuse, and
    // the default choice is made again afterwards.
    RGStyle->SetItems({Q(GetTrLblFlat), Q(CaptionToPlainText(GetTrMnuProgressiveContour)),
                       Q(CaptionToPlainText(GetTrMnuDiffuse))});
    SetRadioGroupIndexSilently(RGStyle, StyleSoft);
  }
  OkButton = BOk;
  CancelButton = BAnnuler;

  // The sliders' moves only show their value; the layer follows when the
  // button or the key is released.
  for (QSlider* s : {TBLuminosite, TBContraste, TBSaturation, TBHue, TBGamma, TBOpacite, TBOpaciteShadow}) {
    connect(s, &QSlider::valueChanged, this, [this] { UpdateLabels(); });
    s->installEventFilter(this);
  }
  // These controls have no drag to wait for and write to the layer at once. The guards in
  // ApplyToLayer stop them while the dialog is hidden or being filled.
  connect(ColorEdit, &TColorEdit::OnChange, this, [this] { ApplyToLayer(); });
  connect(ColorEditOmbre, &TColorEdit::OnChange, this, [this] { ApplyToLayer(); });
  connect(EdiDX, &TSpinEdit2::OnChange, this, [this] { ApplyToLayer(); });
  connect(EdiDY, &TSpinEdit2::OnChange, this, [this] { ApplyToLayer(); });
  // The clicked signal comes from the user and not from setChecked, so filling the dialog does not
  // trigger it. FillFromLayer therefore calls CBOmbreClick itself.
  connect(CBInverser, &QCheckBox::clicked, this, [this] { ApplyToLayer(); });
  connect(RGStyle, &TRadioGroup::OnClick, this, [this] { ApplyToLayer(); });
  connect(CBOmbre, &QCheckBox::clicked, this, [this] { CBOmbreClick(); });
  connect(BReset, &QPushButton::clicked, this, [this] { BResetClick(); });
  connect(BOk, &QPushButton::clicked, this, [this] { BOkClick(); });
  connect(BAnnuler, &QPushButton::clicked, this, [this] { CloseClick(); });
  connect(this, &TMainDialogForm::OnShow, this, [this] { Shown(); });
  connect(this, &TMainDialogForm::OnHide, this, [this] { Hidden(); });
  UpdateLabels();
  // Sets the enabled state of the shadow controls for the unticked box; the dialog is not visible
  // yet, so no layer is touched.
  CBOmbreClick();
}

TOpCalqueForm::~TOpCalqueForm() = default;

bool TOpCalqueForm::eventFilter(QObject* Watched, QEvent* Event) {
  // A click on the groove moves the slider without a drag: the release of
  // any button or key over it is what applies.
  if (qobject_cast<QSlider*>(Watched) &&
      (Event->type() == QEvent::KeyRelease || Event->type() == QEvent::MouseButtonRelease)) {
    // The base class sees the event first and its answer is passed on unchanged. The slider has
    // not handled the release yet, but with tracking on its value has already followed the move.
    const bool handled = TMainDialogForm::eventFilter(Watched, Event);
    ApplyToLayer();
    return handled;
  }
  return TMainDialogForm::eventFilter(Watched, Event);
}

void TOpCalqueForm::UpdateLabels() {
  LblOpacite->setText(Q(FormatText(GetTrFmtOpacity, TBOpacite->value())));
  LblOpaciteShadow->setText(Q(FormatText(GetTrFmtOpacity, TBOpaciteShadow->value())));
  LblLuminosite->setText(Q(FormatText(GetTrFmtBrightness, TBLuminosite->value())));
  LblContraste->setText(Q(FormatText(GetTrFmtContrast, TBContraste->value())));
  LblSaturation->setText(Q(FormatText(GetTrFmtSaturation, TBSaturation->value())));
  LblHue->setText(Q(FormatText(GetTrFmtHue, TBHue->value())));
  LblGamma->setText(Q(FormatText(GetTrFmtGamma, GammaOfSlider(TBGamma->value()))));
}

void TOpCalqueForm::FilterStoredControl(QWidget* Component, bool& Store) {
  // This one slider serves three kinds of layer, so its position says nothing about the next one.
  // The opacities are remembered by kind in StoredOpacity instead.
  if (Component == TBOpacite) Store = false;
}

void TOpCalqueForm::GetExtraValue(int Index, QString& Value) {
  Value = Index >= 0 && Index < 3 ? QString::number(StoredOpacity[size_t(Index)]) : QString();
}

void TOpCalqueForm::SetExtraValue(int Index, const QString& Value) {
  static constexpr int defaults[3] = {100, 50, 100};
  if (Index < 0 || Index >= 3) return;
  bool ok = false;
  const int v = Value.toInt(&ok);
  // Text that is not a number, an empty one included, falls back to the default of its kind: index
  // 1 then gives 50.
  StoredOpacity[size_t(Index)] = ok ? v : defaults[Index];
}

// Reads the remembered values into the controls without touching a layer. StorageFlags and
// filling_ get their former values back, not fixed ones, so the call does not disturb a showing or
// a filling already under way.
void TOpCalqueForm::LoadStoredValues() {
  const uint8_t flags = StorageFlags;
  const bool filling = filling_;
  filling_ = true;
  StorageFlags = dsfValues | dsfSilent | dsfSilentTrackBars;
  LoadSettings();
  StorageFlags = flags;
  filling_ = filling;
  UpdateLabels();
}

void TOpCalqueForm::StoredColorOptions(TLayerColorOptions& Options) {
  LoadStoredValues();
  // Index 1 is the colour layers' opacity. TBOpacite cannot be used here, as it is left out of the
  // remembered values.
  Options.Opacity = StoredOpacity[1];
  Options.Colour = ColorEdit->Color();
  Options.Invert = CBInverser->isChecked();
}

void TOpCalqueForm::StoredAdjustOptions(TLayerAdjustOptions& Options) {
  LoadStoredValues();
  Options.Opacity = StoredOpacity[2];
  Options.Adjustment = AdjustmentFromControls();
}

void TOpCalqueForm::StoredShadowOptions(int& Opacity, TLayerShadow& Shadow) {
  LoadStoredValues();
  Opacity = StoredOpacity[0];
  // Starting from a default shadow gives the fields without a control their default values, not
  // those of some existing layer.
  Shadow = ShadowFromControls(TLayerShadow{});
}

TLayerShadow TOpCalqueForm::ShadowFromControls(const TLayerShadow& Base) const {
  TLayerShadow s = Base;  // the bytes the dialog does not show stay
  s.Enabled = CBOmbre->isChecked() ? 1 : 0;
  s.Colour = ColorEditOmbre->Color();
  s.DX = EdiDX->Value();
  s.DY = EdiDY->Value();
  s.Opacity = TBOpaciteShadow->value();
  // With no item chosen the index is -1, which is taken as flat.
  SetShadowStyle(s, std::max(RGStyle->ItemIndex(), 0));
  return s;
}

TLayerAdjustment TOpCalqueForm::AdjustmentFromControls() const {
  TLayerAdjustment a;
  // The slider ranges, at most -180..180, fit in 16 bits, so the casts lose nothing.
  a.Brightness = int16_t(TBLuminosite->value());
  a.Contrast = int16_t(TBContraste->value());
  a.Saturation = int16_t(TBSaturation->value());
  a.Hue = int16_t(TBHue->value());
  a.Gamma = GammaOfSlider(TBGamma->value());
  return a;
}

// Prepares what Cancel needs before a control can change the layer. A new layer gets no options
// step here, because BOkClick records its creation instead.
void TOpCalqueForm::Shown() {
  TMainFormServices* s = MainFormServices();
  const std::string caption =
      s ? s->MenuItemCaption(NewLayerMode ? "MenuCalqueNouveau" : "MenuCalqueOptions") : std::string();
  if (!caption.empty()) setWindowTitle(Q(caption));
  pushedAtShow_ = false;
  TLayeredDocument* d = ActiveDocument();
  TLayerItem* layer = d ? d->CurrentLayer() : nullptr;
  if (!NewLayerMode && s) {
    // An earlier step of the same kind on this layer takes this one in:
    // only a step pushed now may be taken away by Annuler.
    TUndoList* list = s->ActiveUndoList();
    const int before = list ? list->Count() : 0;
    s->PushLayerOptionsUndo();
    // The count tells a new step from a merged one: going from 5 to 6 means this showing owns the
    // step, staying at 5 means it belongs to an earlier showing.
    pushedAtShow_ = list && list->Count() > before;
  }
  saved_.reset();
  if (layer) {
    saved_ = std::make_unique<TLayerItem>();
    // A separate copy is needed because a merged step cannot be cancelled without losing the
    // earlier changes too.
    saved_->AssignProperties(*layer);
  }
  // The controls show the layer, not the remembered values.
  StorageFlags = dsfPosition;
}

void TOpCalqueForm::DialogShown() { FillFromLayer(); }

// Loads the page that matches the layer's kind, then fits the dialog's height to it. filling_ is
// set throughout, so the controls' change signals do not write half-loaded values back to the
// layer.
void TOpCalqueForm::FillFromLayer() {
  TLayeredDocument* d = ActiveDocument();
  TLayerItem* layer = d ? d->CurrentLayer() : nullptr;
  if (!layer) return;
  filling_ = true;
  TBOpacite->setValue(layer->Opacity);  // below 10 shows 10; the layer keeps its own until a change
  // Layer 0 is the background; it shows the opacity slider without a page of options.
  const bool background = d->CurrentLayerIndex == 0;
  PageControl->setVisible(!background);
  BReset->setVisible(layer->Kind == lkAdjustment);
  int pageHeight = 0;
  if (layer->Kind == lkAdjustment) {
    PageControl->setCurrentWidget(TshAdjust);
    TBLuminosite->setValue(layer->Adjustment.Brightness);
    TBContraste->setValue(layer->Adjustment.Contrast);
    TBSaturation->setValue(layer->Adjustment.Saturation);
    TBHue->setValue(layer->Adjustment.Hue);
    TBGamma->setValue(SliderOfGamma(layer->Adjustment.Gamma));
    pageHeight = TBGamma->geometry().bottom() + 16;
  } else if (layer->Kind == lkColor) {
    PageControl->setCurrentWidget(TshColor);
    ColorEdit->SetColor(layer->Colour);
    CBInverser->setChecked(layer->Invert != 0);
    pageHeight = CBInverser->geometry().bottom() + 28;
  } else {
    PageControl->setCurrentWidget(TshStd);
    const TLayerShadow& sh = layer->Shadow;
    CBOmbre->setChecked(sh.Enabled != 0);
    EdiDX->SetValue(sh.DX);
    EdiDY->SetValue(sh.DY);
    ColorEditOmbre->SetColor(sh.Colour);
    TBOpaciteShadow->setValue(sh.Opacity);
    SetRadioGroupIndexSilently(RGStyle, ShadowStyleOf(sh));
    // Called directly to enable or disable the shadow controls; its ApplyToLayer does nothing
    // while filling_ is set.
    CBOmbreClick();
    pageHeight = RGStyle->geometry().bottom() + 28;
  }
  // Text layers keep just the opacity here, which matches the default case of ApplyToLayer.
  if (layer->Kind == lkText) PageControl->setVisible(false);
  const int top = PageControl->geometry().top();
  // isVisibleTo is used because isVisible would answer false for as long as the dialog itself is
  // hidden.
  if (PageControl->isVisibleTo(this)) PageControl->resize(PageControl->width(), pageHeight);
  // For a colour layer CBInverser ends at 55, so the page is 83 high, the buttons start at 60 + 83
  // + 12 = 155 and the dialog is 195 high. Without a page the buttons start at 72 and the height
  // is 112.
  const int buttonsTop = (PageControl->isVisibleTo(this) ? top + pageHeight : top) + 12;
  BReset->move(8, buttonsTop);
  BOk->move(116, buttonsTop);
  BAnnuler->move(206, buttonsTop);
  setFixedHeight(buttonsTop + 25 + 15);
  UpdateLabels();
  filling_ = false;
}

// Writes the controls into the current layer and has the image redrawn. It also notes the opacity
// for the layer's kind, which becomes the remembered one when the dialog saves its values.
void TOpCalqueForm::ApplyToLayer() {
  if (filling_ || !isVisible()) return;
  TLayeredDocument* d = ActiveDocument();
  TLayerItem* layer = d ? d->CurrentLayer() : nullptr;
  if (!layer) return;
  layer->Opacity = uint8_t(TBOpacite->value());
  switch (layer->Kind) {
    case lkBitmap:
      StoredOpacity[0] = layer->Opacity;
      // The present shadow is the base, so fields that have no control survive the change.
      layer->Shadow = ShadowFromControls(layer->Shadow);
      break;
    case lkAdjustment:
      StoredOpacity[2] = layer->Opacity;
      layer->Adjustment = AdjustmentFromControls();
      break;
    case lkColor:
      StoredOpacity[1] = layer->Opacity;
      layer->Colour = ColorEdit->Color();
      layer->Invert = CBInverser->isChecked() ? 1 : 0;
      break;
    default: break;
  }
  d->Invalidate();
  if (TMainFormServices* s = MainFormServices()) s->RepaintImage();
}

// The enabling is done even while the dialog is being filled or hidden; just the write to the
// layer is held back then.
void TOpCalqueForm::CBOmbreClick() {
  const bool on = CBOmbre->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{LblDX, EdiDX, LblDY, EdiDY, LblCouleurOmbre, ColorEditOmbre,
                                                   LblOpaciteShadow, TBOpaciteShadow, RGStyle})
    w->setEnabled(on);
  ApplyToLayer();
}

void TOpCalqueForm::BResetClick() {
  // The values are set as one change and applied once at the end. The labels still follow, because
  // UpdateLabels does not look at filling_.
  filling_ = true;
  TBOpacite->setValue(100);
  TBLuminosite->setValue(0);
  TBContraste->setValue(0);
  TBSaturation->setValue(0);
  TBHue->setValue(0);
  TBGamma->setValue(10);
  filling_ = false;
  ApplyToLayer();
}

void TOpCalqueForm::BOkClick() {
  // A new layer made through this dialog is a colour or an adjustment layer, so the page alone
  // tells which menu caption names the undo step.
  const bool colourPage = PageControl->currentWidget() == TshColor;
  CloseAccepted();
  TMainFormServices* s = MainFormServices();
  if (OutilsForm) OutilsForm->UpdateLayerPage();
  if (!s) return;
  s->EndOperation();
  if (OutilsForm) OutilsForm->SelectTool(LayerToolIndex);
  // In options mode nothing is pushed here: Shown has already recorded the step.
  if (NewLayerMode)
    s->PushUndo(UndoCreateLayer, s->MenuItemCaption("MenuCalqueNouveau") + " > " +
                                     s->MenuItemCaption(colourPage ? "MenuCalqueCouleur" : "MenuCalqueReglage"));
  s->UpdateCommandStates();
}

// Runs after OK as well as after Cancel. The flag for the values is put back because Shown had
// left the position alone, and saving needs both the memory setting and an accepted dialog.
void TOpCalqueForm::Hidden() {
  SaveOnHide = RememberSettings && Accepted;
  StorageFlags = dsfPosition | dsfValues;
  TMainFormServices* s = MainFormServices();
  if (!Accepted && s) {
    TLayeredDocument* d = ActiveDocument();
    if (NewLayerMode) {
      // The layer the menu command made goes again, leaving no step.
      DeleteCurrentLayer();
      s->UpdateCommandStates();
    } else if (TLayerItem* layer = d ? d->CurrentLayer() : nullptr) {
      // The properties are restored from the copy in both cases below, so a merged step ends up as
      // it was before this showing.
      if (saved_) layer->AssignProperties(*saved_);
      d->Invalidate();
      // An earlier step that took this showing in stays.
      if (pushedAtShow_)
        s->CancelOperation(false);
      else
        s->RepaintImage();
    }
  }
  // The copy belongs to one showing; the next one takes its own.
  saved_.reset();
  pushedAtShow_ = false;
}
