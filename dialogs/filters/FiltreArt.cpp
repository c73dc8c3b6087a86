/*
 * Builds the artistic filter dialogs and turns their settings into render functions. A constructor
 * sets up the main slider through Setup and, where it adds further controls, calls LayoutControls
 * after the last of them. MakeRender reads the controls once and returns a lambda that holds plain
 * copies of the values, so the render touches no widget and a later change of a control needs a
 * new render. The lambda hands the layer and the rectangle to a single filter; the black pencil
 * and the colour pencils also pass the before-operation copy.
 */
#include "dialogs/filters/FiltreArt.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <algorithm>

#include "pixel/ArtisticFilters.h"
#include "pixel/NoiseTextures.h"
#include "pixel/PatternOverlays.h"
#include "platform/core/Texts.h"
#include "platform/graphics/Bitmap.h"

TAeroForm* AeroForm = nullptr;
TCrystalForm* CrystalForm = nullptr;
TAquaForm* AquaForm = nullptr;
TOilForm* OilForm = nullptr;
TKnifForm* KnifForm = nullptr;
TSmudgeForm* SmudgeForm = nullptr;
TIndiaInkForm* IndiaInkForm = nullptr;
TPointForm* PointForm = nullptr;
TCharcoalForm* CharcoalForm = nullptr;
TBlackPencilForm* BlackPencilForm = nullptr;
TPastelsForm* PastelsForm = nullptr;
TComicsForm* ComicsForm = nullptr;
TColorPencilForm* ColorPencilForm = nullptr;

namespace {
// Built-in caption formats, passed after the translated ones; each has a single %d for the
// slider's value.
constexpr const char* RadiusText = "Rayon : %d pixels";
constexpr const char* LevelText = "Niveau : %d";
constexpr const char* ThresholdText = "Seuil : %d";
}  // namespace

TAeroForm::TAeroForm(QWidget* Owner) : TFilterNForm(Owner) {
  Setup("AeroForm", "MenuFiltreArographe", 1, 30, 7, 1, GetTrFmtRadius, RadiusText);
}
TFilterRender TAeroForm::MakeRender() {
  const int radius = Level();
  return [radius](TBitmap& L, const TBitmap&, const TRect& R) { ScatterPixels24(L, radius, 0, R); };
}

TCrystalForm::TCrystalForm(QWidget* Owner) : TFilterNForm(Owner) {
  Setup("CrystalForm", "MenuFiltreCristalliser", 1, 12, 1, 1, GetTrFmtLevel2, LevelText);
}
TFilterRender TCrystalForm::MakeRender() {
  // One above the slider: level 1 gives 2 and level 12 gives 13.
  const int size = Level() + 1;
  return [size](TBitmap& L, const TBitmap&, const TRect& R) { FilterCrystal(L, size, R); };
}

TAquaForm::TAquaForm(QWidget* Owner) : TFilterNForm(Owner) {
  Setup("AquaForm", "MenuFiltreAquarelle", 1, 12, 1, 1, GetTrFmtLevel2, LevelText);
  CBShadows = AddCheckBox(GetTrLblShadows, true, 8);
  CBEdges = AddCheckBox(ItemText("MenuTrace"), false, 2);
  LayoutControls();
}
TFilterRender TAquaForm::MakeRender() {
  // Passed as it stands, without the offset that the crystal and oil dialogs add.
  const int size = Level();
  const bool strong = CBShadows->isChecked(), edges = CBEdges->isChecked();
  return [=](TBitmap& L, const TBitmap&, const TRect& R) { FilterAquarelle(L, size, strong, edges, R); };
}

TOilForm::TOilForm(QWidget* Owner) : TFilterNForm(Owner) {
  Setup("OilForm", "MenuFiltreHuile", 1, 12, 1, 1, GetTrFmtLevel2, LevelText);
}
TFilterRender TOilForm::MakeRender() {
  const int size = Level() + 1;
  return [size](TBitmap& L, const TBitmap&, const TRect& R) { FilterOilPaint(L, size, R); };
}

TKnifForm::TKnifForm(QWidget* Owner) : TFilterNForm(Owner) {
  Setup("KnifForm", "MenuFiltreSpatule", 1, 12, 1, 1, GetTrFmtLevel2, LevelText);
}
TFilterRender TKnifForm::MakeRender() {
  // Three above the slider, so level 1 gives 4 and level 12 gives 15.
  const int size = Level() + 3;
  return [size](TBitmap& L, const TBitmap&, const TRect& R) { FilterKnife(L, size, R); };
}

TSmudgeForm::TSmudgeForm(QWidget* Owner) : TFilterNForm(Owner) {
  Setup("SmudgeForm", "MenuFiltreEtaler", 1, 20, 3, 1, GetTrFmtLevel2, LevelText);
}
TFilterRender TSmudgeForm::MakeRender() {
  const int size = Level() + 1;
  return [size](TBitmap& L, const TBitmap&, const TRect& R) { FilterSmudge(L, size, R); };
}

TIndiaInkForm::TIndiaInkForm(QWidget* Owner) : TFilterNForm(Owner) {
  Setup("IndiaInkForm", "MenuFiltreEncre", 1, 9, 7, 1, GetTrFmtLevel2, LevelText);
  // Created empty: LinkTrackBarLabel below ties it to the slider, so the slider has to exist
  // first.
  LblThreshold = AddLabel("", 12);
  TBThreshold = AddTrackBar(0, 255, 4, 70, 10, 10);
  LinkTrackBarLabel(TBThreshold, LblThreshold, GetTrFmtThreshold, ThresholdText);
  LayoutControls();
}
TFilterRender TIndiaInkForm::MakeRender() {
  const int level = Level(), threshold = TBThreshold->value();
  return [=](TBitmap& L, const TBitmap&, const TRect& R) { FilterIndiaInk(L, level, threshold, R); };
}

TPointForm::TPointForm(QWidget* Owner) : TFilterNForm(Owner) {
  Setup("PointForm", "MenuFiltrePointillisme", 1, 30, 7, 1, GetTrFmtLevel2, LevelText);
  CBBackground = AddCheckBox(GetTrLblLayerBkg, false, 8);
  LayoutControls();
}
TFilterRender TPointForm::MakeRender() {
  const int level = Level();
  const bool white = CBBackground->isChecked();
  return [=](TBitmap& L, const TBitmap&, const TRect& R) {
    // At level 7 the dot is 12 wide and the step is 9 on white (3 * 12 / 4) or 8 over the layer (2
    // * 12 / 3). Both steps are below the dot size, so neighbouring dots overlap. clNone stands
    // for keeping the layer as the ground.
    FilterPoints(L, DotSize(level), Step(level, white), white ? clWhite : clNone, R);
  };
}

TCharcoalForm::TCharcoalForm(QWidget* Owner) : TFilterNForm(Owner) {
  // The translated word becomes part of a format string, where a bare percent sign would be read
  // as a conversion; it is escaped before the real %d is appended.
  Setup("CharcoalForm", "MenuFiltreFusain", 0, 100, 30, 5, EscapePercent(GetTrLblShadows) + " : %d",
        "Tons sombres : %d");
  // A member, so the format lives as long as the dialog.
  HighlightsFormat = EscapePercent(GetTrLblHighlights) + " : %d";
  LblHighlights = AddLabel("", 12);
  TBHighlights = AddTrackBar(100, 200, 4, 170, 5, 5);
  LinkTrackBarLabel(TBHighlights, LblHighlights, HighlightsFormat, "Tons clairs : %d");
  RBCharcoal = AddRadioButton(GetTrMnuCharcoal, true, 8);
  RBBlood = AddRadioButton(GetTrMnuBlood, false, 2);
  CBChalk = AddCheckBox(ItemText("MenuFiltreCraie"), true, 2);
  // Without the chalk the highlights have nothing to set (still passed).
  connect(CBChalk, &QCheckBox::toggled, this, [this](bool On) {
    // The box starts checked with both controls enabled, which already agrees with this rule, so
    // no first call is needed.
    LblHighlights->setEnabled(On);
    TBHighlights->setEnabled(On);
  });
  LayoutControls();
}
TFilterRender TCharcoalForm::MakeRender() {
  // The dark value runs from 0 to 100 and the light one from 100 to 200, so the light one is never
  // the lower. RBBlood alone settles the colour; RBCharcoal is not read here.
  const int threshold = Level(), light = TBHighlights->value();
  const bool red = RBBlood->isChecked(), chalk = CBChalk->isChecked();
  return [=](TBitmap& L, const TBitmap&, const TRect& R) { FilterCharcoal(L, threshold, light, red, chalk, R); };
}

int TBlackPencilForm::StrokeLength(int W, int H, int Level) {
  // One hundredth of the shorter side, raised to at least 17, less Level, and never below 3. A
  // 3000 x 2400 layer at level 1 gives 24 - 1 = 23; an 800 x 600 one at level 9 gives 17 - 9 = 8.
  return std::max(3, std::max(17, std::min(W / 100, H / 100)) - Level);
}

TBlackPencilForm::TBlackPencilForm(QWidget* Owner) : TFilterNForm(Owner) {
  Setup("BlackPencilForm", "MenuFiltreCrayonNoir", 1, 9, 1, 1, GetTrFmtLevel2, LevelText);
  CBEdges = AddCheckBox(ItemText("MenuTrace"), true, 8);
  LayoutControls();
}
TFilterRender TBlackPencilForm::MakeRender() {
  const int level = Level();
  const bool edges = CBEdges->isChecked();
  return [=](TBitmap& L, const TBitmap& Before, const TRect& R) {
    // The length depends on the layer's size, so it is worked out when the render runs and not
    // when the dialog is read.
    FilterBlackPencil(L, Before, StrokeLength(L.Width(), L.Height(), level), level, edges, R);
  };
}

TPastelsForm::TPastelsForm(QWidget* Owner) : TFilterNForm(Owner) {
  Setup("PastelsForm", "MenuFiltrePastel", 1, 12, 1, 1, GetTrFmtLevel2, LevelText);
  CBGrain = AddCheckBox(ItemText("MenuTexturePapier"), false, 8);
  CBStrokes = AddCheckBox(ItemText("MenuFiltreRenforcement"), true, 2);
  LayoutControls();
}
TFilterRender TPastelsForm::MakeRender() {
  // Level 1 gives 8 and level 12 gives 19.
  const int size = Level() + 7;
  const bool strokes = CBStrokes->isChecked(), grain = CBGrain->isChecked();
  return [=](TBitmap& L, const TBitmap&, const TRect& R) { FilterPastels(L, size, strokes, grain, R); };
}

TComicsForm::TComicsForm(QWidget* Owner) : TFilterNForm(Owner) {
  Setup("ComicsForm", "MenuFiltreBD", 0, 255, 128, 10, GetTrFmtThreshold, ThresholdText);
  CBPosterize = AddCheckBox(ItemText("MenuReglagePosteriser"), true, 8);
  CBPencil = AddCheckBox(ItemText("MenuFiltreCrayonNoir"), true, 2);
  LayoutControls();
}
TFilterRender TComicsForm::MakeRender() {
  const int level = Level();
  const bool posterize = CBPosterize->isChecked(), pencil = CBPencil->isChecked();
  return [=](TBitmap& L, const TBitmap&, const TRect& R) {
    // The slider feeds two arguments, the first capped at 33: a level of 128 passes 33 and 128, a
    // level of 20 passes 20 twice.
    FilterComics(L, std::min(33, level), level, posterize, pencil, R);
  };
}

TColorPencilForm::TColorPencilForm(QWidget* Owner) : TFilterNForm(Owner) {
  Setup("ColorPencilForm", "MenuFiltreCrayons", 1, 20, 7, 1, GetTrFmtLevel2, LevelText);
}
TFilterRender TColorPencilForm::MakeRender() {
  const int amount = Level();
  return [amount](TBitmap& L, const TBitmap& Before, const TRect& R) { FilterColorPencil(L, Before, amount, R); };
}
