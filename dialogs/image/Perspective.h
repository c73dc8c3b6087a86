// TPerspectiveForm, Image > Correction de perspective...: two near-vertical
// and two near-horizontal dashed lines placed on a reduced copy of the
// background with eight handles (two thumbs on each slider round the
// picture, or a click near a corner). Their four crossings form a
// quadrilateral; OK stretches it onto its bounding box with a projective
// transformation and crops the background to that box. The other layers
// are only shifted by the crop.
#pragma once

#include <array>
#include <vector>

#include "controls/DlgMain.h"
#include "dialogs/image/CorrectionGrid.h"
#include "pixel/Transformation.h"

class QCheckBox;
class QLabel;
class QPushButton;
class TColorEdit;
class TMyBevel;
class TMySlider;

namespace perspective_rules {
// How far inward a handle may go: Max x 37 div 100 from its own end.
int InwardLimit(int Max);
// Thumb Index of a slider of that Max kept within its limit.
int LimitThumb(int Index, int Value, int Max);
// The other thumb's value mirrored through the slider's middle.
int Mirror(int Value, int Max);
// The handles: Top0/Top1 the left and right lines' top ends, Bottom0/1
// their bottom ends, Left0/Left1 the upper and lower lines' left ends,
// Right0/1 their right ends.
struct THandles {
  int Top0 = 0, Top1 = 0, Bottom0 = 0, Bottom1 = 0, Left0 = 0, Left1 = 0, Right0 = 0, Right1 = 0;
};
// The crossings of the four lines on a Wg x Hg picture: top-left,
// top-right, bottom-right, bottom-left.
std::array<TPoint, 4> Corners(const THandles& H, int Wg, int Hg);
// The corners and source rectangle scaled by S, every value rounded outward.
void ScaleCorrection(std::array<TPoint, 4>& Corners, TRect& SourceRect, double S);
// The grid picture's corner zone of a click: 0 top-left, 1 top-right, 2
// bottom-right, 3 bottom-left, -1 none.
int CornerZone(int X, int Y, int Wg, int Hg);
}  // namespace perspective_rules

class TPerspectiveForm : public TMainDialogForm {
  Q_OBJECT
 public:
  explicit TPerspectiveForm(QWidget* Owner = nullptr);

  TCorrectionGrid Grid;
  QWidget* PnlOptions = nullptr;
  TMyBevel* Separator = nullptr;
  QLabel* ImgApercu = nullptr;
  QCheckBox* CBGrille = nullptr;
  QCheckBox* CBSymetrie = nullptr;
  QLabel* LblColor = nullptr;
  TColorEdit* ColorEdit = nullptr;
  QPushButton* BOk = nullptr;
  QPushButton* BAnnuler = nullptr;

  TProjectiveTransformation GridTransformation;
  TProjectiveTransformation CorrectionTransformation;
  double ScaleToImage = 1;
  int GridColumns = 1, GridRows = 1;
  std::vector<int> GridX, GridY;
  bool SlidersActive = false;
  const TBitmap* PlacedBackground = nullptr;
  int PlacedWidth = 0, PlacedHeight = 0;
  TBitmap PreviewPicture;

  void SizeDialog();
  void BuildGrid();
  void PlaceHandles();
  void MirrorThumb(TMySlider* Slider, int Index);
  void ComputeCorners();
  void ComputeGridPositions();
  void RedrawGridPicture();
  void DrawHandleLines();
  void DrawGrid();
  void RenderPreview();
  void SliderBeforeChange(TMySlider* Slider, int Index, int& Value);
  void SliderChanged(TMySlider* Slider, int Index);
  void ImgGrilleMouseDown(int X, int Y);
  void CBSymetrieClick();
  void BOkClick();
  perspective_rules::THandles Handles() const;

 protected:
  void DialogShown() override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
};
