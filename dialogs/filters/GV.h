// Filtre > Gorvane: an effect acting on the current layer through a grey
// mask read from a picture file. The mask is stretched over the operation
// rectangle or tiled across it, optionally blurred, made two-tone, negated
// and turned; where it is dark the chosen effect acts (a colour, grey, a
// Gaussian blur, a fill pattern or transparency), where it is white the
// layer stays as it was.
#pragma once

#include <memory>
#include <string>

#include "dialogs/base/FiltreN.h"
#include "platform/core/Types.h"

class QGroupBox;
class QLabel;
class QMenu;
class QAction;
class QRadioButton;
class QToolButton;
class TBitmap;
class TColorEdit;
class TGreyFileImage;
class TSpecialEdit;
class TSpinEdit2;

// The modes, in the order of the mode menu (its separator not counted).
enum TGVMode { gvColor = 0, gvGray = 1, gvBlur = 2, gvPattern = 3, gvTransparent = 4 };

// The key colour transparency paints into a background without alpha.
constexpr TColor GVTransparentKey = 0xDCEDCE;

// Everything the work reads from the dialog and the document.
struct TGVParams {
  int Mode = gvColor;
  bool Stretch = true;   // else tiled from the rectangle's top-left
  bool Blur = false;     // the mask blurred first
  bool TwoTone = false;  // the mask made black and white
  int Opacity = 100;     // percent
  TColor Color = 0xFFFFFF;
  bool LayerHasAlpha = false;
  bool LayerIsBackground = true;
};

// The working mask for a W x H operation rectangle: the file stretched
// (pixels within 12 of white made white) or tiled, blurred, two-tone, and
// inverted for the grey and blur modes. Empty when there is nothing to
// build from or the work failed.
TBitmap GVBuildMask(const TBitmap& MaskFile, int W, int H, const TGVParams& P);

// The effect on Layer (the current layer's colour plane) over R (clipped to
// the layer), through the mask built from MaskFile. Before is the layer as
// it was before the operation; Alpha the layer's alpha plane (null or
// empty: none); Pattern and PatternMask the fill pattern of the pattern
// mode (null or empty: nothing is painted). Transparency paints into the
// alpha plane, or on the background without alpha the key colour into the
// layer with the layer marked transparent; on another layer without alpha
// it does nothing. Only the background's transparent mark is ever changed,
// so the operation's undo step covers everything it touches. False when
// nothing was done.
bool GVApply(const TBitmap& MaskFile, const TGVParams& P, TRect R, TBitmap& Layer, const TBitmap& Before,
             TBitmap* Alpha, const TBitmap* Pattern, const TBitmap* PatternMask);

class TGVForm : public TFilterNForm {
  Q_OBJECT
 public:
  explicit TGVForm(QWidget* Owner = nullptr);

  QGroupBox* GroupBox2 = nullptr;  // the mask
  QGroupBox* GroupBox1 = nullptr;  // the settings
  TGreyFileImage* Mask = nullptr;
  TSpecialEdit* EdiMasque = nullptr;
  QToolButton* SBMasque = nullptr;
  QLabel* ImgMasque = nullptr;
  QToolButton* BtnNegatif = nullptr;
  QToolButton* BtnRotation = nullptr;
  QLabel* LblOpacite = nullptr;
  TSpinEdit2* SEOpacite = nullptr;
  QLabel* LblCouleur = nullptr;
  TColorEdit* ColorEdit = nullptr;
  QLabel* Label1 = nullptr;
  TSpecialEdit* LstFormat = nullptr;
  QMenu* PopMode = nullptr;
  QAction* PopCouleur = nullptr;
  QAction* PopGris = nullptr;
  QAction* PopFlou = nullptr;
  QAction* PopMotif = nullptr;
  QAction* PopTransparence = nullptr;
  QCheckBox* CBFlou = nullptr;
  QCheckBox* CBBichromie = nullptr;
  QRadioButton* RBAjuster = nullptr;
  QRadioButton* RBRepeter = nullptr;
  QLabel* LblMotif = nullptr;
  TSpecialEdit* EdiMotif = nullptr;
  QToolButton* SBMotif = nullptr;
  QCheckBox* CBPreview = nullptr;

  int ModeIndex() const;
  void SetMode(int Mode);
  // The dialog's values with the current layer's facts.
  TGVParams Params() const;

  // The image browser's "Lancer Gorvone avec ce masque...": that file,
  // without the remembered transforms.
  void OpenWithMaskFile(const std::string& FileName);
  bool LoadMask(const std::string& FileName, bool ApplyRemembered);
  void MaskChanged();
  void UpdateButtons();
  void UpdateModeControls();
  void FreeMask();
  void LstFormatChanged();
  void SBMotifClick();
  void OptionChanged() { ControlChanged(); }

  bool CheckParams() override;
  bool PreviewOnUiThread() const override { return true; }
  // The work of the current values on the current layer.
  void ApplyFilter() override;
  void ColorPicked(TColor Color) override;
  // Reads the mask again with its remembered transforms before anything is
  // pushed: a mask that has gone leaves no history step.
  void RepeatLast() override;

 protected:
  void FilterStoredControl(QWidget* Control, bool& Store) override;
  void GetExtraValue(int Index, QString& Value) override;
  void SetExtraValue(int Index, const QString& Value) override;
  void DialogShown() override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
};

extern TGVForm* GVForm;
