// THorizonForm, Image > Correction de ligne d'horizon...: a reduced copy of
// the background under a turned grid, with four linked handles round it:
// the top and bottom ones mark a line that should be vertical, the left
// and right ones a line that should be horizontal. Their tilt is the
// correction; OK turns the background back about its centre and may crop
// it to the largest area without empty corners. The other layers keep
// their place on the picture.
#pragma once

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

namespace horizon_rules {
struct TRanges {
  double AspectRatio = 1;
  int TopRange = 0, SideRange = 0;  // tenths of a grid pixel from the middle
  int Columns = 1, Rows = 1;        // at least one: the frame lines only
};
// The handles' ranges and the grid's cells for a Wg x Hg grid picture.
TRanges Ranges(int Wg, int Hg);
enum THandle { hTop, hBottom, hLeft, hRight };
struct THandles {
  int Top = 0, Bottom = 0, Left = 0, Right = 0;
};
// The other three thumbs after Moved moved: mirrored through the centre,
// the two lines perpendicular on the picture. TopMid and SideMid are the
// sliders' Max div 2.
THandles Link(THandles Values, THandle Moved, int TopMid, int SideMid, double AspectRatio);
// The handle lines' tilt in degrees (negative when turned clockwise).
double TiltAngle(int TopValue, int TopMid, int LeftValue, int LeftMid, int Wg, int Hg);
// Count + 1 positions spread over 0 .. Size - 1.
std::vector<int> GridPositions(int Count, int Size);
// The largest centred rectangle of a W x H picture turned by Angle degrees
// without empty corners; the whole picture when it would hold no pixel.
TRect CropRect(int W, int H, double Angle);
}  // namespace horizon_rules

class THorizonForm : public TMainDialogForm {
  Q_OBJECT
 public:
  explicit THorizonForm(QWidget* Owner = nullptr);

  TCorrectionGrid Grid;  // PnlFond, ImgGrille, the four sliders, GridBitmap
  QWidget* PnlOptions = nullptr;
  TMyBevel* Separator = nullptr;
  QLabel* ImgApercu = nullptr;
  QLabel* LblAngle = nullptr;
  QCheckBox* CBGrille = nullptr;
  QCheckBox* CBCrop = nullptr;
  QLabel* LblColor = nullptr;
  TColorEdit* ColorEdit = nullptr;
  QPushButton* BOk = nullptr;
  QPushButton* BAnnuler = nullptr;

  TAffineTransformation GridTransformation;
  TAffineTransformation CorrectionTransformation;
  double TiltAngle = 0;
  horizon_rules::TRanges Ranges;
  std::vector<int> GridX, GridY;
  bool SlidersActive = false;
  const TBitmap* PlacedBackground = nullptr;
  int PlacedWidth = 0, PlacedHeight = 0;
  TBitmap PreviewPicture;  // what ImgApercu shows

  void SizeDialog();
  void BuildGrid();
  void PlaceHandles();
  void LinkHandles(TMySlider* Slider);
  void ComputeAngle();
  void ComputeGridPositions();
  void RedrawGridPicture();
  void DrawHandleLines();
  void DrawGrid();
  TRect CropRect(int W, int H) const { return horizon_rules::CropRect(W, H, TiltAngle); }
  void RenderPreview();
  void SliderBeforeChange(TMySlider* Slider, int& Value);
  void SliderChanged(TMySlider* Slider);
  void SliderMouseUp() { RenderPreview(); }
  void SlideKeyUp() { RenderPreview(); }
  void BOkClick();
  // The handles' thumbs.
  horizon_rules::THandles Handles() const;

 protected:
  void DialogShown() override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
};
