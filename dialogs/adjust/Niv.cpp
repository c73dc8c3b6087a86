/*
 * Builds a dialog with a threshold and an intensity trackbar for the dark tones and another pair
 * for the light tones, and turns their values into a render closure. Moving a trackbar rewrites
 * its label and marks the values changed; letting it go starts the base's preview, which asks
 * MakeRender for a new closure. The constructor fills the trackbar pointers that HasEffect,
 * ResetParams and MakeRender read.
 */
#include "dialogs/adjust/Niv.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include "pixel/PixelFilters.h"
#include "platform/core/Texts.h"
#include "platform/graphics/Bitmap.h"

TNiveauxForm* NiveauxForm = nullptr;

namespace {

QString Q(const std::string& S) { return QString::fromStdString(S); }
const char* BuiltIn(const char* Key) { return FindTextKey(Key)->BuiltIn; }

}  // namespace

TNiveauxForm::TNiveauxForm(QWidget* Owner) : TNeutralStartForm(Owner) {
  setObjectName(QStringLiteral("NiveauxForm"));
  CaptionFromMenu("MenuReglageNiveaux");
  RemoveSlider();
  setFixedWidth(314);
  struct TGroup {
    QGroupBox** Box;
    const char* Name;
    const std::string* Title;
    QSlider** Threshold;
    const char* ThresholdName;
    int Min, Max, Position;
    QLabel** ThresholdLabel;
    QSlider** Intensity;
    const char* IntensityName;
    QLabel** IntensityLabel;
  };
  // The threshold ranges, 10 to 120 and 130 to 240, do not overlap, so the dark range handed to
  // the filter ends below the start of the light one.
  const TGroup groups[] = {
      {&GroupBox1, "GroupBox1", &GetTrLblShadows, &TBSeuil1, "TBSeuil1", 10, 120, 100, &LblSeuil1, &TBInt1, "TBInt1",
       &LblInt1},
      {&GroupBox2, "GroupBox2", &GetTrLblHighlights, &TBSeuil2, "TBSeuil2", 130, 240, 150, &LblSeuil2, &TBInt2,
       "TBInt2", &LblInt2}};
  int top = 8;
  for (const TGroup& g : groups) {
    auto* box = new QGroupBox(Q(" " + *g.Title + " "), this);
    box->setObjectName(QString::fromLatin1(g.Name));
    box->setGeometry(8, top, 298, 132);
    *g.Box = box;
    const auto label = [this](int Y) {
      auto* l = new QLabel(this);
      l->setTextFormat(Qt::PlainText);
      l->move(24, Y);
      return l;
    };
    QLabel* thresholdLabel = label(top + 20);
    QSlider* threshold = AddTrackBar(g.Min, g.Max, 0, g.Position, 10, 10);
    threshold->setObjectName(QString::fromLatin1(g.ThresholdName));
    threshold->setGeometry(18, top + 36, 282, 25);
    LinkTrackBarLabel(threshold, thresholdLabel, GetTrFmtThreshold, BuiltIn("GetTrFmtThreshold"));
    QLabel* intensityLabel = label(top + 70);
    QSlider* intensity = AddTrackBar(-100, 100, 0, 0, 10, 10);
    intensity->setObjectName(QString::fromLatin1(g.IntensityName));
    intensity->setGeometry(18, top + 86, 282, 25);
    LinkTrackBarLabel(intensity, intensityLabel, GetTrFmtIntensity, BuiltIn("GetTrFmtIntensity"));
    *g.Threshold = threshold;
    *g.ThresholdLabel = thresholdLabel;
    *g.Intensity = intensity;
    *g.IntensityLabel = intensityLabel;
    // The labels and trackbars are siblings of the box, not its children; at the bottom of the
    // stack it cannot cover them.
    box->lower();
    top += 140;
  }
  HidePreviewControls();
  BReset = AddResetButton();
  LayoutControls();
}
bool TNiveauxForm::HasEffect() { return TBInt1->value() != 0 || TBInt2->value() != 0; }
void TNiveauxForm::ResetParams() {
  TBSeuil1->setValue(100);
  TBInt1->setValue(0);
  TBSeuil2->setValue(150);
  TBInt2->setValue(0);
  // Cleared last, because a setValue that moves a trackbar sets the flag through its label link.
  // ResetClick then runs no new preview.
  ParamsChanged = false;
}
TFilterRender TNiveauxForm::MakeRender() {
  // Read here and captured by value, so the closure needs no widget when it runs.
  const int t1 = TBSeuil1->value(), i1 = TBInt1->value(), t2 = TBSeuil2->value(), i2 = TBInt2->value();
  return [=](TBitmap& L, const TBitmap&, const TRect& R) {
    // At the starting thresholds the two passes get the ranges 0 to 100 and 150 to 255; the second
    // works on the first one's result.
    RangeContrastRect24(L, i1, 0, t1, t1, R);
    RangeContrastRect24(L, i2, t2, 255, t2, R);
  };
}
