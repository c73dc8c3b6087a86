// The artistic filter dialogs of Filter > Artistique: each turns the layer
// into a painting, drawing or print imitation through one composed filter.
#pragma once

#include "dialogs/base/FiltreN.h"

class QCheckBox;
class QLabel;
class QRadioButton;
class QSlider;

// A dialog whose controls are the slider alone, mapped onto its filter.
class TAeroForm : public TFilterNForm {
 public:
  explicit TAeroForm(QWidget* Owner = nullptr);
  TFilterRender MakeRender() override;
};

class TCrystalForm : public TFilterNForm {
 public:
  explicit TCrystalForm(QWidget* Owner = nullptr);
  TFilterRender MakeRender() override;
};

class TAquaForm : public TFilterNForm {
 public:
  explicit TAquaForm(QWidget* Owner = nullptr);
  TFilterRender MakeRender() override;
  QCheckBox* CBShadows = nullptr;
  QCheckBox* CBEdges = nullptr;
};

class TOilForm : public TFilterNForm {
 public:
  explicit TOilForm(QWidget* Owner = nullptr);
  TFilterRender MakeRender() override;
};

class TKnifForm : public TFilterNForm {
 public:
  explicit TKnifForm(QWidget* Owner = nullptr);
  TFilterRender MakeRender() override;
};

class TSmudgeForm : public TFilterNForm {
 public:
  explicit TSmudgeForm(QWidget* Owner = nullptr);
  TFilterRender MakeRender() override;
};

class TIndiaInkForm : public TFilterNForm {
 public:
  explicit TIndiaInkForm(QWidget* Owner = nullptr);
  TFilterRender MakeRender() override;
  QLabel* LblThreshold = nullptr;
  QSlider* TBThreshold = nullptr;
};

class TPointForm : public TFilterNForm {
 public:
  explicit TPointForm(QWidget* Owner = nullptr);
  TFilterRender MakeRender() override;
  // The dot size and the grid step for Level (on white or over the layer).
  static int DotSize(int Level) { return Level + 5; }
  static int Step(int Level, bool White) { return White ? 3 * DotSize(Level) / 4 : 2 * DotSize(Level) / 3; }
  QCheckBox* CBBackground = nullptr;
};

class TCharcoalForm : public TFilterNForm {
 public:
  explicit TCharcoalForm(QWidget* Owner = nullptr);
  TFilterRender MakeRender() override;
  std::string HighlightsFormat;
  QLabel* LblHighlights = nullptr;
  QSlider* TBHighlights = nullptr;
  QRadioButton* RBCharcoal = nullptr;
  QRadioButton* RBBlood = nullptr;
  QCheckBox* CBChalk = nullptr;
};

class TBlackPencilForm : public TFilterNForm {
 public:
  explicit TBlackPencilForm(QWidget* Owner = nullptr);
  TFilterRender MakeRender() override;
  // The stroke length on a W x H layer at Level.
  static int StrokeLength(int W, int H, int Level);
  QCheckBox* CBEdges = nullptr;
};

class TPastelsForm : public TFilterNForm {
 public:
  explicit TPastelsForm(QWidget* Owner = nullptr);
  TFilterRender MakeRender() override;
  QCheckBox* CBGrain = nullptr;
  QCheckBox* CBStrokes = nullptr;
};

class TComicsForm : public TFilterNForm {
 public:
  explicit TComicsForm(QWidget* Owner = nullptr);
  TFilterRender MakeRender() override;
  QCheckBox* CBPosterize = nullptr;
  QCheckBox* CBPencil = nullptr;
};

class TColorPencilForm : public TFilterNForm {
 public:
  explicit TColorPencilForm(QWidget* Owner = nullptr);
  TFilterRender MakeRender() override;
};

// Each dialog, created on first use and kept until the program ends.
extern TAeroForm* AeroForm;
extern TCrystalForm* CrystalForm;
extern TAquaForm* AquaForm;
extern TOilForm* OilForm;
extern TKnifForm* KnifForm;
extern TSmudgeForm* SmudgeForm;
extern TIndiaInkForm* IndiaInkForm;
extern TPointForm* PointForm;
extern TCharcoalForm* CharcoalForm;
extern TBlackPencilForm* BlackPencilForm;
extern TPastelsForm* PastelsForm;
extern TComicsForm* ComicsForm;
extern TColorPencilForm* ColorPencilForm;
