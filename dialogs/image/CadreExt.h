// TCadreExtForm and TOmbreExtForm, the outer frame and outer shadow
// dialogs: the canvas grows around the whole image with a frame of one
// colour or a tiled pattern, or with a flat or soft drop shadow on one side
// and a margin; the other layers move with the image. Both pick a colour on
// the image and register for Edit > Repeat. Created once, shown modeless.
#pragma once

#include <string>

#include "controls/DlgMain.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TColorEdit;
class TSpinEdit2;

// Where the outer shadow puts things for a W x H image, a shadow of Size
// and a Margin, by the side chosen (0 top left, 1 bottom left, 2 top right,
// 3 bottom right): the canvas size, the shadow rectangle's and the image's
// top-left corners (the shadow rectangle is W x H).
struct TShadowLayout {
  int CanvasW = 0, CanvasH = 0;
  TPoint Shadow{}, Image{};
};
TShadowLayout ShadowLayoutFor(int W, int H, int Size, int Margin, int Side);

class TCadreExtForm : public TPipetteForm {
  Q_OBJECT
 public:
  explicit TCadreExtForm(QWidget* Owner = nullptr);

  QLabel* Label1 = nullptr;
  TSpinEdit2* SELargeur = nullptr;
  QLabel* Label2 = nullptr;
  TColorEdit* ColorEdit = nullptr;
  QCheckBox* CBMotif = nullptr;
  QLineEdit* EdiMotif = nullptr;
  QToolButton* SBMotif = nullptr;
  QPushButton* BOk = nullptr;
  QPushButton* BAnnuler = nullptr;
  std::string Caption;  // the history caption, set by the opener

  void ColorPicked(TColor Color) override;
  void BOkClick();
  // The whole work, also what Edit > Repeat runs; answers whether the
  // document changed.
  bool Apply(QObject* Sender);

 protected:
  void DialogShown() override;

 private:
  void BuildFrameCanvas(int Width, const std::string& PatternFile);
};

class TOmbreExtForm : public TPipetteForm {
  Q_OBJECT
 public:
  explicit TOmbreExtForm(QWidget* Owner = nullptr);

  QLabel* Label3 = nullptr;
  TColorEdit* ColorEdit2 = nullptr;
  QToolButton* SB2 = nullptr;
  QLabel* LblEpaisseur = nullptr;
  TSpinEdit2* SE1 = nullptr;
  QLabel* LblPct = nullptr;
  TSpinEdit2* SE2 = nullptr;
  QLabel* Label2 = nullptr;
  TSpinEdit2* SE3 = nullptr;
  TRadioGroup* RGPos = nullptr;
  TRadioGroup* RGStyle = nullptr;
  QLabel* Label1 = nullptr;
  TColorEdit* ColorEdit1 = nullptr;
  QToolButton* SB1 = nullptr;
  QCheckBox* CBMotif = nullptr;
  QLineEdit* EdiMotif = nullptr;
  QToolButton* SBMotif = nullptr;
  QPushButton* BOk = nullptr;
  QPushButton* BAnnuler = nullptr;
  std::string Caption;  // the history caption, set by the opener

  void ColorPicked(TColor Color) override;
  void BOkClick();
  bool Apply(QObject* Sender);

 protected:
  void DialogShown() override;

 private:
  void BuildShadowCanvas(const TShadowLayout& Layout, const std::string& PatternFile);
  void PaintShadow(const TShadowLayout& Layout, int W, int H);
  void PlaceImage(const TShadowLayout& Layout);
};
