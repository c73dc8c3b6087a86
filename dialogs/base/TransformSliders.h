// The four sliders of the free transform dialogs (a layer, a vector path):
// the angle in tenths of a degree (positive turns clockwise on screen), the
// scale in percent and the horizontal and vertical skew in percent, each with
// its label. The panel sits at the top of its dialog and holds the two group
// boxes at their places in the dialog; the dialog adds its buttons below.
//
// A slider reports a release when the mouse button or a key is let go over
// it, and after each wheel step, once the step has moved it: so whatever
// value the labels show has been released, and a dialog that previews on
// Released never keeps a value other than the one it shows. Moving a thumb
// only changes its label and sets ValuesChanged.
#pragma once

#include <QWidget>
#include <string>

class QGroupBox;
class QLabel;
class QSlider;

class TTransformSliders : public QWidget {
  Q_OBJECT
 public:
  explicit TTransformSliders(QWidget* Parent = nullptr);

  QGroupBox* GB1 = nullptr;  // " Rotation / Echelle "
  QLabel* LblAngle = nullptr;
  QSlider* TBAngle = nullptr;  // -1000..1000, tenths of a degree
  QLabel* LblEchelle = nullptr;
  QSlider* TBEchelle = nullptr;  // 30..230 %
  QGroupBox* GB3 = nullptr;      // " Incliner "
  QLabel* LblIX = nullptr;
  QSlider* TBIX = nullptr;  // -50..50 %
  QLabel* LblIY = nullptr;
  QSlider* TBIY = nullptr;  // -50..50 %

  // The label formats: the built-in French ones, or, when a language library
  // was loaded, the translated words (every "%" in them doubled) glued before
  // the value's placeholder. Built once, at creation.
  std::string AngleFormat = "Angle : %.2f\xC2\xB0";
  std::string HorzAxisFormat = "Axe horizontal : %d%%";
  std::string VertAxisFormat = "Axe vertical : %d%%";

  // A slider moved since the dialog last previewed; the dialog clears it.
  bool ValuesChanged = false;

  // The default positions (angle 0, scale 100, no skew); the labels follow.
  void Reset();
  bool IsIdentity() const;

  int Angle() const;  // tenths of a degree
  int Scale() const;  // percent
  int SkewX() const;  // percent
  int SkewY() const;  // percent

  // The labels from the formats and the positions.
  void UpdateLabels();

 signals:
  // A slider's value changed (its label is already up to date).
  void Changed();
  // A slider was let go (mouse, key or the end of a wheel step).
  void Released();

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  QSlider* MakeSlider(QWidget* Parent, const char* Name, int Y, int Min, int Max, int Position, int PageSize,
                      int Frequency);
  QLabel* MakeLabel(QWidget* Parent, const char* Name, int Y, const char* Caption);
  void SliderChanged(QSlider* Slider);
};
