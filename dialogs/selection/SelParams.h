// TSelParamsForm, "Paramétrage manuel": an exact rectangle typed by
// position and size (pixels, percent of the image, cm or inches) or placed
// by one of nine anchors, applied to the selection (mode 0), to the current
// layer (mode 1) or to a new blank layer (mode 2).
#pragma once

#include <array>
#include <functional>

#include "controls/DlgMain.h"
#include "document/model/layers.h"
#include "platform/core/Types.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QToolButton;
class TColorEdit;
class TFloatSpinEdit;
class TSpinEdit2;

// TSelParamsMode
constexpr int smpSelection = 0;
constexpr int smpLayer = 1;
constexpr int smpNewLayer = 2;

// Units of the size fields (CmbUnit's entries).
constexpr int suPixels = 0, suPercent = 1, suCm = 2, suInches = 3;

// A size field's value in Unit as pixels, and back. ImageSide is the
// image's width (or height) for the percent unit; Dpi the resolution for cm
// and inches (none or less counts as 72). Pixels are rounded to the nearest
// integer, halves to even.
int SizeValueToPixels(double Value, int Unit, int ImageSide, double Dpi);
double PixelsToSizeValue(int Pixels, int Unit, int ImageSide, double Dpi);

// The selection shape of each entry of the shape list, 9 "Bitmap" last.
constexpr int ShapeEntryCount = 10;
int ShapeOfEntry(int Entry);

// Sizes typed are kept to 1..60000 pixels.
constexpr int MaxParamSize = 60000;

// The remembered layer options a new blank layer receives: the layer
// options dialog's (the main window installs StoredShadowOptionsHook),
// else opacity 100 and no shadow.
void StoredShadowOptions(int& Opacity, TLayerShadow& Shadow);
extern std::function<void(int& Opacity, TLayerShadow& Shadow)> StoredShadowOptionsHook;

class TSelParamsForm : public TPipetteForm {
  Q_OBJECT
 public:
  explicit TSelParamsForm(QWidget* Owner = nullptr);

  QGroupBox* GroupBox1 = nullptr;
  QRadioButton* RBPos1 = nullptr;  // "Manuelle"
  QLabel* LblX = nullptr;
  TSpinEdit2* EdiX = nullptr;
  QLabel* LblY = nullptr;
  TSpinEdit2* EdiY = nullptr;
  QRadioButton* RBPos2 = nullptr;  // "Automatique"
  QWidget* ToolBar = nullptr;
  std::array<QToolButton*, 9> TB{};  // TB0..TB8, tags 0..8 row by row
  QGroupBox* GroupBox2 = nullptr;
  QLabel* Label1 = nullptr;
  TFloatSpinEdit* EdiL = nullptr;
  QLabel* Label2 = nullptr;
  TFloatSpinEdit* EdiH = nullptr;
  QComboBox* CmbUnit = nullptr;
  QCheckBox* CBProportions = nullptr;
  QGroupBox* GroupBox3 = nullptr;
  QComboBox* EdiForme = nullptr;  // the entries of PopForme
  QCheckBox* CBInverser = nullptr;
  QGroupBox* GroupBox4 = nullptr;
  QLabel* Label3 = nullptr;
  TColorEdit* ColorEdit = nullptr;
  QCheckBox* CBTransp = nullptr;
  QCheckBox* CBOptions = nullptr;
  QPushButton* BOk = nullptr;
  QPushButton* BAnnuler = nullptr;

  int Mode = smpSelection;
  int Anchor = 4;
  bool PolygonAllowed = false;
  bool BitmapShapeShown = false;
  double AspectRatio = 0;  // width / height of the starting rectangle; 0 none
  int ImageWidth = 0, ImageHeight = 0;
  int Unit = suPixels;
  int ShapeEntryAtShow = 0;
  int StartWidth = 0, StartHeight = 0;

  double Resolution() const;
  int WidthInPixels() const;
  int HeightInPixels() const;
  void ShowWidth(int Pixels);
  void ShowHeight(int Pixels);
  void FillFromSelection();
  void FillFromLayer();
  void FillForNewLayer();
  // The rectangle OK applies (sizes clamped to 1..MaxParamSize).
  TRect TargetRect() const;
  void ApplyToSelection();
  // False when the size was refused (the dialog stays open).
  bool ApplyToLayer();
  bool CreateBlankLayer();
  void CmbUnitChange();
  void EdiLChange();
  void EdiHChange();
  void TBClick(int Tag);
  void RBPosClick();
  void CBTranspClick();
  void BOkClick();
  void ColorPicked(TColor Color) override;

 protected:
  void DialogShown() override;
  void FilterStoredControl(QWidget* Component, bool& Store) override;

 private:
  void PrepareShow();
  void FillFields(const TRect& R);
  bool SizeWithinCap() const;
};
