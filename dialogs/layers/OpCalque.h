// TOpCalqueForm, Layer > "Options...": a layer's properties that are not
// pixels, written into the layer at every change so the view is the
// preview: its opacity, and by kind the drop shadow of a bitmap layer, the
// colour and invert flag of a colour layer, or the corrections of an
// adjustment layer. It also finishes a new colour or adjustment layer
// ("Nouveau" mode), which Cancel removes again. Its remembered values are
// the defaults of new layers.
#pragma once

#include <array>
#include <memory>

#include "controls/DlgMain.h"
#include "document/model/layers.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QStackedWidget;
class TColorEdit;
class TSpinEdit2;

// The shadow's edge as the "Style" group shows it: 0 "Plat" (size 0),
// 1 "Contour progressif" (size 6), 2 "Diffusion" (size 4, diffused).
int ShadowStyleOf(const TLayerShadow& Shadow);
void SetShadowStyle(TLayerShadow& Shadow, int Style);
// The gamma slider (1..30) as a gamma, and a gamma back (x 10, truncated).
double GammaOfSlider(int Position);
int SliderOfGamma(double Gamma);

struct TLayerColorOptions {
  int Opacity = 50;
  TColor Colour = clWhite;
  bool Invert = false;
};
struct TLayerAdjustOptions {
  int Opacity = 100;
  TLayerAdjustment Adjustment;
};

class TOpCalqueForm : public TMainDialogForm {
  Q_OBJECT
 public:
  explicit TOpCalqueForm(QWidget* Owner = nullptr);
  ~TOpCalqueForm() override;

  QLabel* LblOpacite = nullptr;
  QSlider* TBOpacite = nullptr;  // 10..100, never remembered
  QStackedWidget* PageControl = nullptr;
  QWidget* TshStd = nullptr;
  QCheckBox* CBOmbre = nullptr;
  QLabel* LblDX = nullptr;
  TSpinEdit2* EdiDX = nullptr;
  QLabel* LblDY = nullptr;
  TSpinEdit2* EdiDY = nullptr;
  QLabel* LblCouleurOmbre = nullptr;
  TColorEdit* ColorEditOmbre = nullptr;
  QLabel* LblOpaciteShadow = nullptr;
  QSlider* TBOpaciteShadow = nullptr;
  TRadioGroup* RGStyle = nullptr;
  QWidget* TshColor = nullptr;
  QLabel* LblCouleur = nullptr;
  TColorEdit* ColorEdit = nullptr;
  QCheckBox* CBInverser = nullptr;
  QWidget* TshAdjust = nullptr;
  QLabel* LblLuminosite = nullptr;
  QSlider* TBLuminosite = nullptr;
  QLabel* LblContraste = nullptr;
  QSlider* TBContraste = nullptr;
  QLabel* LblSaturation = nullptr;
  QSlider* TBSaturation = nullptr;
  QLabel* LblHue = nullptr;
  QSlider* TBHue = nullptr;
  QLabel* LblGamma = nullptr;
  QSlider* TBGamma = nullptr;
  QPushButton* BReset = nullptr;
  QPushButton* BOk = nullptr;
  QPushButton* BAnnuler = nullptr;

  // Set by Layer > Nouveau > Couleur / Réglage, cleared by Options.
  bool NewLayerMode = false;
  // The remembered opacity of bitmap, colour and adjustment layers.
  std::array<int, 3> StoredOpacity{100, 50, 100};

  // The remembered values read from the settings file whatever the
  // dialog-memory setting says, then given out.
  void StoredColorOptions(TLayerColorOptions& Options);
  void StoredAdjustOptions(TLayerAdjustOptions& Options);
  void StoredShadowOptions(int& Opacity, TLayerShadow& Shadow);
  void LoadStoredValues();
  void FillFromLayer();
  void ApplyToLayer();
  void CBOmbreClick();
  void BResetClick();
  void BOkClick();
  // Whether the showing now running pushed its own options step.
  bool PushedAtShow() const { return pushedAtShow_; }

 protected:
  void DialogShown() override;
  void FilterStoredControl(QWidget* Component, bool& Store) override;
  void GetExtraValue(int Index, QString& Value) override;
  void SetExtraValue(int Index, const QString& Value) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void Shown();
  void Hidden();
  void UpdateLabels();
  TLayerShadow ShadowFromControls(const TLayerShadow& Base) const;
  TLayerAdjustment AdjustmentFromControls() const;
  bool filling_ = false;
  bool pushedAtShow_ = false;
  std::unique_ptr<TLayerItem> saved_;
};
