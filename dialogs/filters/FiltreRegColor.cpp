// The colour adjustment dialogs: brightness and contrast, hue and
// saturation, gamma, channel swap, two-colour threshold, posterization,
// added noise, colour filter and colour replacement.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <cmath>

#include "controls/ColorEditor.h"
#include "controls/DlgMain.h"
#include "dialogs/filters/FiltreReg.h"
#include "pixel/NoiseTextures.h"
#include "pixel/PixelFilters.h"
#include "platform/core/Texts.h"
#include "platform/graphics/Bitmap.h"

TLumCtrForm* LumCtrForm = nullptr;
THueSatForm* HueSatForm = nullptr;
TGammaForm* GammaForm = nullptr;
TSwapRGBForm* SwapRGBForm = nullptr;
TDuotoneForm* DuotoneForm = nullptr;
TPosterizeForm* PosterizeForm = nullptr;
TNoizeForm* NoizeForm = nullptr;
TColoredLayerForm* ColoredLayerForm = nullptr;
TReplaceColorForm* ReplaceColorForm = nullptr;

namespace {

// Text tables hold std::string in UTF-8, which is what fromStdString expects; every caption in
// these dialogs built from such a string needs this conversion.
QString Q(const std::string& S) { return QString::fromStdString(S); }

// A format text as built in, the fallback of a translation unfit for it.
const char* BuiltIn(const char* Key) { return FindTextKey(Key)->BuiltIn; }

// Maroon: red 128, green 0, blue 0.
constexpr TColor Maroon = clMaroon;

}  // namespace

// The position of each entry is the channel number later given to SplitChannelValue or
// SplitChannelFactor, so reordering this list changes which channel a dialog acts on. Entry 0
// stands for all the channels and is the one selected at the end.
void FillChannelList(QComboBox* List) {
  // Held until the function returns, so neither the refill nor the final selection sends a change
  // signal to a connected handler.
  QSignalBlocker block(List);
  List->clear();
  for (const std::string* t : {&GetTrLblChannelAlls, &GetTrLblChannelRed, &GetTrLblChannelGreen, &GetTrLblChannelBlue,
                               &GetTrLblChannelCyan, &GetTrLblChannelMagenta, &GetTrLblChannelYellow})
    List->addItem(Q(*t));
  List->setCurrentIndex(0);
}

// Narrows a slider range of -100 to 100 to -80 to 80, rounded to the nearest whole number. For
// example -7 gives -560 / 100.0 = -5.6, hence -6, where a plain cast would give -5.
int FourFifths(int Value) { return int(std::lround(Value * 80 / 100.0)); }

void TNeutralStartForm::showEvent(QShowEvent* event) {
  // Window system shows and shows during a suspension are left entirely to the base. HasEffect is
  // asked before the base handler runs, so it judges the values the controls hold on entry.
  const bool own = !event->spontaneous() && !Suspended;
  // Neutral values: the base shows the dialog without applying anything;
  // remembered values are applied at once, as the base does.
  const bool neutral = own && !HasEffect();
  // Lowered only for the length of the base call, which reads it; it goes back up right after,
  // since the dialogs built on this class have no visible preview controls.
  if (neutral) PreviewControlsHidden = false;
  TFilterNForm::showEvent(event);
  if (neutral) {
    PreviewControlsHidden = true;
    ParamsChanged = false;
  }
}

// ---- Brightness and contrast -----------------------------------------------------

TLumCtrForm::TLumCtrForm(QWidget* Owner) : TNeutralStartForm(Owner) {
  // The slider runs from -100 to 100 and starts at 0, the value HasEffect and ResetParams treat as
  // neutral.
  Setup("LCForm", "MenuReglageLC", -100, 100, 0, 10, GetTrFmtBrightness, BuiltIn("GetTrFmtBrightness"));
  LblContrast = AddLabel("", 8);
  TrackBar1 = AddTrackBar(-100, 100, 4, 0, 10, 10);
  LinkTrackBarLabel(TrackBar1, LblContrast, GetTrFmtContrast, BuiltIn("GetTrFmtContrast"));
  LblChannel = AddLabel(GetTrLblChannel, 8);
  ComboBox2 = AddComboBox(4);
  FillChannelList(ComboBox2);
  HidePreviewControls();
  BReset = AddResetButton();
  LayoutControls();
}
// The channel list is left out on purpose of the test: with both sliders at 0, choosing another
// channel changes no pixel.
bool TLumCtrForm::HasEffect() { return Level() != 0 || TrackBar1->value() != 0; }
// ParamsChanged is cleared last, so that whatever the setters above trigger cannot leave it set.
// The neutral values here must stay the ones HasEffect tests.
void TLumCtrForm::ResetParams() {
  TBN->setValue(0);
  TrackBar1->setValue(0);
  ComboBox2->setCurrentIndex(0);
  ParamsChanged = false;
}
// The controls are read here, once, and the returned function holds copies. It can therefore run
// later without touching a widget, and a slider moved meanwhile does not alter a render in
// progress. The other MakeRender methods follow the same rule.
TFilterRender TLumCtrForm::MakeRender() {
  const int channel = ComboBox2->currentIndex();
  int br, bg, bb, cr, cg, cb;
  // Both sliders are scaled before the split, so a brightness of 50 reaches the pixels as 40.
  SplitChannelValue(br, bg, bb, FourFifths(Level()), channel);
  SplitChannelValue(cr, cg, cb, FourFifths(TrackBar1->value()), channel);
  return [=](TBitmap& L, const TBitmap&, const TRect& R) {
    // Contrast works on pixels already brightened, in place; swapping the two calls would give
    // another picture.
    ChannelBrightnessRect24(L, br, bg, bb, R);
    ChannelContrastRect24(L, cr, cg, cb, R);
  };
}

// ---- Hue and saturation -------------------------------------------------------------

THueSatForm::THueSatForm(QWidget* Owner) : TNeutralStartForm(Owner) {
  Setup("HSForm", "MenuReglageTS", -180, 180, 0, 20, GetTrFmtHue, BuiltIn("GetTrFmtHue"));
  AddBevel(8);
  LblSaturation = AddLabel("", 8);
  TrackBar1 = AddTrackBar(-100, 100, 4, 0, 10, 10);
  LinkTrackBarLabel(TrackBar1, LblSaturation, GetTrFmtSaturation, BuiltIn("GetTrFmtSaturation"));
  LblChannel = AddLabel(GetTrLblChannel, 8);
  ComboBox2 = AddComboBox(4);
  FillChannelList(ComboBox2);
  HidePreviewControls();
  BReset = AddResetButton();
  LayoutControls();
}
bool THueSatForm::HasEffect() { return Level() != 0 || TrackBar1->value() != 0; }
// Same order as in the brightness dialog: controls first, the changed flag last.
void THueSatForm::ResetParams() {
  TBN->setValue(0);
  TrackBar1->setValue(0);
  ComboBox2->setCurrentIndex(0);
  ParamsChanged = false;
}
TFilterRender THueSatForm::MakeRender() {
  const int hue = Level();
  int r, g, b;
  // Unlike brightness and contrast, saturation is not reduced by FourFifths: a slider at 50 is
  // passed on as 50.
  SplitChannelValue(r, g, b, TrackBar1->value(), ComboBox2->currentIndex());
  return [=](TBitmap& L, const TBitmap&, const TRect& R) {
    // The hue turns on every channel, whatever the list says.
    HueShiftRect24(L, hue, R);
    ChannelSaturationRect24(L, r, g, b, R);
  };
}

// ---- Gamma ---------------------------------------------------------------------------

TGammaForm::TGammaForm(QWidget* Owner) : TNeutralStartForm(Owner) {
  // The slider holds hundredths of the gamma factor: 10 to 300 means 0.10 to 3.00, and the
  // starting 100 is the neutral 1.00. The "%d" label of the base is replaced by ShowGammaLabel.
  Setup("GammaForm", "MenuReglageGamma", 10, 300, 100, 10, "%d", "%d");
  // Connected after the base's handler: the label shows the factor.
  connect(TBN, &QSlider::valueChanged, this, [this] { ShowGammaLabel(); });
  // The connection above serves later moves only, so the first text is set by hand.
  ShowGammaLabel();
  LblChannel = AddLabel(GetTrLblChannel, 8);
  ComboBox1 = AddComboBox(4);
  FillChannelList(ComboBox1);
  HidePreviewControls();
  BReset = AddResetButton();
  LayoutControls();
}
// Shows the slider divided by 100, so 145 appears as 1.45 in the translated format. The label is
// resized because the text can change length.
void TGammaForm::ShowGammaLabel() {
  LblN->setText(Q(FormatText(GetTrFmtLevel, Level() / 100.0)));
  LblN->adjustSize();
}
// Neutral is 100 here, not 0, since a gamma factor of 1 leaves the pixels alone.
bool TGammaForm::HasEffect() { return Level() != 100; }
void TGammaForm::ResetParams() {
  TBN->setValue(100);
  ComboBox1->setCurrentIndex(0);
  ParamsChanged = false;
}
TFilterRender TGammaForm::MakeRender() {
  double r, g, b;
  SplitChannelFactor(r, g, b, Level() / 100.0, ComboBox1->currentIndex());
  return [=](TBitmap& L, const TBitmap&, const TRect& R) { ChannelGammaRect24(L, R, r, g, b); };
}

// ---- Channel swap --------------------------------------------------------------------

TSwapRGBForm::TSwapRGBForm(QWidget* Owner) : TFilterNForm(Owner) {
  setObjectName(QStringLiteral("SwapRGBForm"));
  CaptionFromMenu("MenuReglageInversionRVB");
  RemoveSlider();
  RadioGroup1 = AddRadioGroup(GetTrMnuOptions, 12);
  RadioGroup1->resize(RadioGroup1->width(), 112);
  // The five orders other than RGB itself, so there is no choice without effect and no neutral
  // start is needed. The position in this list is the mode given to SwapChannelsRect24, and the
  // two must stay in step.
  RadioGroup1->SetItems({Q(GetTrLblRGB_RBG), Q(GetTrLblRGB_GRB), Q(GetTrLblRGB_GBR), Q(GetTrLblRGB_BRG),
                         Q(GetTrLblRGB_BGR)});
  {
    // Selecting the first order while the dialog is being built must not count as a change by the
    // user.
    QSignalBlocker block(RadioGroup1);
    RadioGroup1->SetItemIndex(0);
  }
  HidePreviewControls();
  LayoutControls();
}
TFilterRender TSwapRGBForm::MakeRender() {
  const int mode = RadioGroup1->ItemIndex();
  return [mode](TBitmap& L, const TBitmap&, const TRect& R) { SwapChannelsRect24(L, mode, R); };
}

// ---- Two-colour threshold ------------------------------------------------------------

TDuotoneForm::TDuotoneForm(QWidget* Owner) : TFilterNForm(Owner) {
  Setup("DuotoneForm", "MenuReglageBichromie", 0, 255, 128, 8, GetTrFmtThreshold, BuiltIn("GetTrFmtThreshold"));
  QLabel* first = AddLabel(GetTrLblColor1, 8);
  ColorEdit1 = AddColorEdit(clBlack, 4);
  ColorEdit1->resize(Scale(89), ColorEdit1->height());
  QLabel* second = AddLabel(GetTrLblColor2, 0);
  // Puts the second label on the row of the first, making two columns; its box below likewise
  // takes its row and size from ColorEdit1, which must be resized before that.
  second->move(Scale(120), first->y());
  ColorEdit2 = AddColorEdit(clWhite, 0);
  ColorEdit2->setGeometry(second->x(), ColorEdit1->y(), ColorEdit1->width(), ColorEdit1->height());
  // Its colours are chosen in the boxes, not picked on the image.
  HasPickColorEdit = false;
  PickColorEdit = nullptr;
  HidePreviewControls();
  LayoutControls();
}
TFilterRender TDuotoneForm::MakeRender() {
  const int level = Level();
  // The first box gives the colour for the dark side of the threshold, the second the one for the
  // light side.
  const TColor dark = ColorEdit1->Color(), light = ColorEdit2->Color();
  return [=](TBitmap& L, const TBitmap&, const TRect& R) { ThresholdRect24(L, level, dark, light, R); };
}

// ---- Posterization -------------------------------------------------------------------

TPosterizeForm::TPosterizeForm(QWidget* Owner) : TFilterNForm(Owner) {
  Setup("PosterizeForm", "MenuReglagePosteriser", 2, 120, 50, 8, GetTrFmtLevel2, BuiltIn("GetTrFmtLevel2"));
  HidePreviewControls();
}
TFilterRender TPosterizeForm::MakeRender() {
  // The slider starts at 2, so the step is never 0 or 1.
  const int step = Level();
  return [step](TBitmap& L, const TBitmap&, const TRect& R) { PosterizeRect24(L, step, R); };
}

// ---- Added noise ---------------------------------------------------------------------

TNoizeForm::TNoizeForm(QWidget* Owner) : TFilterNForm(Owner) {
  Setup("NoizeForm", "MenuFiltreBruit", 1, 150, 30, 5, GetTrFmtAmount, BuiltIn("GetTrFmtAmount"));
  CheckBox1 = AddCheckBox(GetTrLblUniform, false, 8);
  HidePreviewControls();
  LayoutControls();
}
TFilterRender TNoizeForm::MakeRender() {
  const int amount = Level();
  const bool uniform = CheckBox1->isChecked();
  return [=](TBitmap& L, const TBitmap&, const TRect& R) {
    // The choice was captured as a plain bool, so the tick box is not read while pixels are being
    // worked on.
    if (uniform)
      AddGrayNoise24(L, amount, R);
    else
      AddColorNoise24(L, amount, R);
  };
}

// ---- Colour filter -------------------------------------------------------------------

TColoredLayerForm::TColoredLayerForm(QWidget* Owner) : TFilterNForm(Owner) {
  Setup("ColoredLayerForm", "MenuFiltreFiltre", 10, 100, 30, 5, GetTrFmtOpacity, BuiltIn("GetTrFmtOpacity"));
  AddLabel(GetTrLblColor, 8);
  ColorEdit1 = AddColorEdit(Maroon, 4);
  CheckBox2 = AddCheckBox(ItemText("MenuSelInverser"), false, 8);
  LayoutControls();
}
TFilterRender TColoredLayerForm::MakeRender() {
  const TColor colour = ColorEdit1->Color();
  // The sign carries the inversion: 30 with the box ticked becomes -30. This is unambiguous
  // because the slider never goes below 10, so the value is never 0.
  const int percent = CheckBox2->isChecked() ? -Level() : Level();
  return [=](TBitmap& L, const TBitmap&, const TRect& R) { BlendRectWithColor24(L, colour, percent, R); };
}

// ---- Colour replacement --------------------------------------------------------------

TReplaceColorForm::TReplaceColorForm(QWidget* Owner) : TFilterNForm(Owner) {
  Setup("ReplaceColorForm", "MenuReglageRemplacer", 0, 100, 30, 5, GetTrFmtTolerance, BuiltIn("GetTrFmtTolerance"));
  QLabel* first = AddLabel(GetTrLblColor1, 8);
  ColorEdit1 = AddColorEdit(clWhite, 4);
  // The first pipette starts pressed, so a colour picked straight away goes to the colour to be
  // replaced.
  Pipette1 = AddPipetteButton(ColorEdit1, true);
  QLabel* second = AddLabel(GetTrLblColor2, 0);
  second->move(Scale(133), first->y());
  ColorEdit2 = AddColorEdit(clBlack, 0);
  ColorEdit2->move(second->x(), ColorEdit1->y());
  Pipette2 = AddPipetteButton(ColorEdit2, false);
  LayoutControls();
}
// Only the first pipette is tested: whenever it is not pressed, the picked colour goes to the
// second box.
void TReplaceColorForm::ColorPicked(TColor Color) {
  (Pipette1->isChecked() ? ColorEdit1 : ColorEdit2)->SetColor(Color);
}
TFilterRender TReplaceColorForm::MakeRender() {
  const TColor from = ColorEdit1->Color(), to = ColorEdit2->Color();
  const int tolerance = Level();
  return [=](TBitmap& L, const TBitmap&, const TRect& R) { ReplaceColorRect24(L, from, to, tolerance, R); };
}
