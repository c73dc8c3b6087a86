/*
 * Each constructor here adds and places a dialog's controls, and its MakeRender turns their values
 * into a callable filter. MakeRender reads the widgets once and the lambda captures plain numbers
 * by value, so a returned filter keeps its settings even if a slider moves later. The lambda gets
 * the layer L to change, a read-only bitmap Before and the rectangle R. Minimum, maximum,
 * sharpening, median, box and Gaussian filters rework L in place and ignore Before; the relief,
 * radial, circular and motion filters read Before and write L, then run a second routine on L.
 */
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include "controls/MyDirection.h"
#include "controls/Spin2.h"
#include "dialogs/filters/FiltreReg.h"
#include "pixel/ArtisticFilters.h"
#include "pixel/Blurs.h"
#include "pixel/Convolution.h"
#include "pixel/NoiseTextures.h"
#include "pixel/PixelFilters.h"
#include "pixel/Progress.h"
#include "platform/core/Texts.h"
#include "platform/graphics/Bitmap.h"

TMinForm* MinForm = nullptr;
TMaxForm* MaxForm = nullptr;
TSharpMoreForm* SharpMoreForm = nullptr;
TUnsharpMaskForm* UnsharpMaskForm = nullptr;
TDeNoiseForm* DeNoiseForm = nullptr;
TBoxBlurForm* BoxBlurForm = nullptr;
TGaussBlurForm* GaussBlurForm = nullptr;
TEstampForm* EstampForm = nullptr;
TRadialBlurForm* RadialBlurForm = nullptr;
TCircularBlurForm* CircularBlurForm = nullptr;
TDirectionBlurForm* DirectionBlurForm = nullptr;

namespace {

constexpr const char* RadiusText = "Rayon : %d pixels";
constexpr const char* LevelText = "Niveau : %d";
constexpr const char* ThresholdText = "Seuil : %d";
// Not translated.
constexpr const char* GainText = "Gain : %d%%";

// Two routines count as two passes of one progress bar; back to one pass
// also when a routine fails.
struct TTwoPasses {
  // The destructor sets the count to 1, not to its previous value, so these scopes must not nest:
  // an inner one would drop the outer one back to a single pass too early.
  TTwoPasses() { SetFilterPasses(2); }
  ~TTwoPasses() { SetFilterPasses(1); }
  // A copy would run the destructor twice and reset the pass count while the filter is still
  // working.
  TTwoPasses(const TTwoPasses&) = delete;
  TTwoPasses& operator=(const TTwoPasses&) = delete;
};

}  // namespace

TMinForm::TMinForm(QWidget* Owner) : TFilterNForm(Owner) {
  Setup("MinForm", "MenuFiltreMinimum", 1, 12, 1, 1, GetTrFmtRadius, RadiusText);
}
TFilterRender TMinForm::MakeRender() {
  const int radius = Level();
  return [radius](TBitmap& L, const TBitmap&, const TRect& R) { MinimumFilter24(&L, radius, R); };
}

TMaxForm::TMaxForm(QWidget* Owner) : TFilterNForm(Owner) {
  Setup("MaxForm", "MenuFiltreMaximum", 1, 12, 1, 1, GetTrFmtRadius, RadiusText);
}
TFilterRender TMaxForm::MakeRender() {
  const int radius = Level();
  return [radius](TBitmap& L, const TBitmap&, const TRect& R) { MaximumFilter24(&L, radius, R); };
}

TSharpMoreForm::TSharpMoreForm(QWidget* Owner) : TFilterNForm(Owner) {
  Setup("SharpMoreForm", "MenuFiltreDurcirPlus", 1, 50, 20, 2, GetTrFmtLevel2, LevelText);
  LblGain = AddLabel("", 8);
  TBGain = AddTrackBar(0, 300, 4, 100, 10, 10);
  // GainText has no translation, so it fills both text arguments.
  LinkTrackBarLabel(TBGain, LblGain, GainText, GainText);
  LayoutControls();
}
TFilterRender TSharpMoreForm::MakeRender() {
  const int amount = Level(), strength = TBGain->value();
  return [amount, strength](TBitmap& L, const TBitmap&, const TRect& R) { SharpenRect5x5(&L, amount, strength, R); };
}

TUnsharpMaskForm::TUnsharpMaskForm(QWidget* Owner) : TFilterNForm(Owner) {
  // The main slider is the amount here, so the radius and the threshold get track bars of their
  // own.
  Setup("TUnsharpMaskForm", "MenuFiltreRenforcement", 0, 300, 100, 10, GainText, GainText);
  LblRadius = AddLabel("", 8);
  TBRadius = AddTrackBar(1, 12, 4, 1, 1, 1);
  LinkTrackBarLabel(TBRadius, LblRadius, GetTrFmtRadius, RadiusText);
  LblThreshold = AddLabel("", 8);
  TBThreshold = AddTrackBar(0, 255, 4, 0, 8, 8);
  LinkTrackBarLabel(TBThreshold, LblThreshold, GetTrFmtThreshold, ThresholdText);
  CBSmooth = AddCheckBox(ItemText("MenuFiltreAdoucir"), true, 8);
  LayoutControls();
}
TFilterRender TUnsharpMaskForm::MakeRender() {
  const int radius = TBRadius->value(), amount = Level(), threshold = TBThreshold->value();
  // CBSmooth is null once TDeNoiseForm has removed the box; that counts as unticked.
  const bool smooth = CBSmooth && CBSmooth->isChecked();
  return [=](TBitmap& L, const TBitmap&, const TRect& R) {
    FilterUnsharpMask(L, radius, amount, threshold, smooth, R, true);
  };
}

TDeNoiseForm::TDeNoiseForm(QWidget* Owner) : TUnsharpMaskForm(Owner) {
  // The base constructor has already run in full, so its object name, caption and slider setup are
  // replaced here, while its radius and threshold bars are kept and read by MakeRender.
  setObjectName(QStringLiteral("TDeNoiseForm"));
  CaptionFromMenu("MenuFiltreAntipoussiere");
  SetupSlider(0, 100, 5, 5, 50, std::string());
  // Deleting a widget also detaches it from its parent. The pointer is cleared because the base's
  // MakeRender tests it, and the controls are laid out again below without the box.
  delete CBSmooth;
  CBSmooth = nullptr;
  RBLuminosity = AddRadioButton(GetTrLblMergeLuminosity, true, 8);
  // The text also serves as a field label, so trailing colons and spaces are cut: "Colour : "
  // would become "Colour". The empty test comes first because back() needs at least one character.
  std::string colour = GetTrLblColor;
  while (!colour.empty() && (colour.back() == ':' || colour.back() == ' ')) colour.pop_back();
  RBColor = AddRadioButton(colour, false, 2);
  LayoutControls();
}
TFilterRender TDeNoiseForm::MakeRender() {
  const int radius = TBRadius->value(), strength = Level(), threshold = TBThreshold->value();
  const bool luminosity = RBLuminosity->isChecked();
  return [=](TBitmap& L, const TBitmap&, const TRect& R) {
    if (luminosity)
      MedianFilter24(&L, radius, strength, R, threshold);
    else
      MedianFilterChannels24(&L, radius, strength, R, threshold);
  };
}

TBoxBlurForm::TBoxBlurForm(QWidget* Owner) : TFilterNForm(Owner) {
  Setup("BoxBlurForm", "MenuFiltreFlouPlus", 1, 12, 3, 1, GetTrFmtRadius, RadiusText);
}
TFilterRender TBoxBlurForm::MakeRender() {
  const int radius = Level();
  return [radius](TBitmap& L, const TBitmap&, const TRect& R) { BoxBlur(&L, radius, radius, R); };
}

TGaussBlurForm::TGaussBlurForm(QWidget* Owner) : TFilterNForm(Owner) {
  Setup("GaussBlurForm", "MenuFiltreFlouGauss", 1, 12, 3, 1, GetTrFmtRadius, RadiusText);
}
TFilterRender TGaussBlurForm::MakeRender() {
  const double radius = Level();
  return [radius](TBitmap& L, const TBitmap&, const TRect& R) { GaussianBlur(&L, R, radius); };
}

int TEstampForm::ReliefMode(int Point) {
  // The eight modes are all different, so no two points give the same relief. Point 0 gives 6 and
  // point 4 gives 2; a point outside 0 to 7 falls back to the last entry, 5.
  static constexpr int modes[8] = {6, 3, 4, 7, 2, 1, 0, 5};
  return Point >= 0 && Point < 8 ? modes[Point] : modes[7];
}

TEstampForm::TEstampForm(QWidget* Owner) : TFilterNForm(Owner) {
  setObjectName(QStringLiteral("EstampForm"));
  CaptionFromMenu("MenuFiltreEstampage");
  // This dialog has no level: MakeRender uses only the direction and the width.
  RemoveSlider();
  DEDirection = AddDirectionEdit(7, 16);
  LblWidth = AddLabel(GetTrLblWidth, 0);
  LblWidth->move(DEDirection->x() + DEDirection->width() + 16, Scale(21));
  SEWidth = AddSpinEdit(1, 20, 3, 0);
  // Placed from the label's position, so the label must be moved first.
  SEWidth->move(LblWidth->x(), LblWidth->y() + LblWidth->height() + 4);
  LayoutControls();
}
TFilterRender TEstampForm::MakeRender() {
  const int mode = ReliefMode(DEDirection->Direction()), distance = SEWidth->Value();
  return [mode, distance](TBitmap& L, const TBitmap& Before, const TRect& R) {
    // The grey has three equal channels (153 each), so it adds no tint. The relief is written to L
    // before L is turned to grey; the other way round, the relief would overwrite the grey result.
    EmbossRect24(Before, L, mode, distance, TColor(0x999999), R);
    GrayscaleRect24(L, R);
  };
}

TRadialBlurForm::TRadialBlurForm(QWidget* Owner) : TFilterNForm(Owner) {
  Setup("RadialBlurForm", "MenuFiltreFlouRadial", 1, 12, 3, 1, GetTrFmtLevel2, LevelText);
}
TFilterRender TRadialBlurForm::MakeRender() {
  // Always odd: level 3 gives 13, level 4 gives 15.
  const int amount = 2 * Level() + 7;
  return [amount](TBitmap& L, const TBitmap& Before, const TRect& R) {
    // Must stay in scope until both routines have run. The softening works on what RadialBlur
    // wrote to L, so their order matters.
    TTwoPasses passes;
    RadialBlur(Before, L, amount, R);
    ApplyKernel3x3(&L, KernelSoften, 77, R);
  };
}

TCircularBlurForm::TCircularBlurForm(QWidget* Owner) : TFilterNForm(Owner) {
  Setup("CircularBlurForm", "MenuFiltreFlouCirculaire", 1, 12, 3, 1, GetTrFmtLevel2, LevelText);
}
TFilterRender TCircularBlurForm::MakeRender() {
  // Level 3 gives 6.
  const int amount = Level() + 3;
  return [amount](TBitmap& L, const TBitmap& Before, const TRect& R) {
    TTwoPasses passes;
    CircularBlur(Before, L, amount, R);
    Blur3x3(&L, R);
  };
}

TDirectionBlurForm::TDirectionBlurForm(QWidget* Owner) : TFilterNForm(Owner) {
  Setup("DirectionBlurForm", "MenuFiltreMouvement", 1, 12, 3, 1, GetTrFmtLevel2, LevelText);
  DEDirection = AddDirectionEdit(3, 0);
  DEDirection->SetSymmetry(true);
  DEDirection->move(DEDirection->x(), Scale(16));
  LblN->move(Scale(77), Scale(17));
  // Reads the label's new position, so it follows the move above. The slider starts 6 pixels left
  // of the label and ends 6 pixels beyond a right margin equal to BApercu's left one: with a width
  // of 300, BApercu at 10 and the label at 77, it runs from 71 to 296.
  TBN->setGeometry(LblN->x() - 6, Scale(33), width() - (LblN->x() - 6) - BApercu->x() + 6, TBN->height());
  LayoutControls();
}
TFilterRender TDirectionBlurForm::MakeRender() {
  // Level 3 gives 24, and each further level adds 4.
  const int length = 4 * Level() + 12;
  // Direction steps are 45 degrees apart, so step 3 gives 135.
  const double angle = DEDirection->Direction() * 45.0;
  return [length, angle](TBitmap& L, const TBitmap& Before, const TRect& R) {
    TTwoPasses passes;
    DirectionalBlur(Before, L, length, R, angle);
    ApplyKernel3x3(&L, KernelSoften, 33, R);
  };
}
