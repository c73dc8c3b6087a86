// The image tube ("Quessel"): a picture with transparency laid over the
// current layer, stretched over the operation rectangle, repeated across
// it, or scaled and placed at one of nine positions, at an opacity and
// turned by quarter turns.
#pragma once

#include <array>
#include <memory>

#include "dialogs/base/FiltreN.h"
#include "platform/graphics/Bitmap.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QSlider;
class QToolButton;
class TSpecialEdit;

// The values of one application.
struct TTubePlacement {
  std::shared_ptr<const TBitmap> Image, Mask;  // colours; 255 - alpha
  int Mode = 0;                                // 0 frame, 1 pattern, 2 position
  int Opacity = 100;
  int Scale = 10;                              // tenths
  int Position = 4;                            // 0..8, row by row
};
// Draws the tube into Layer within Rect (and into Alpha, opacities joined,
// when given). Nothing without a tube.
void PlaceTube(const TTubePlacement& P, TBitmap& Layer, TBitmap* Alpha, TRect Rect);

class TTubeForm : public TFilterNForm {
  Q_OBJECT
 public:
  explicit TTubeForm(QWidget* Owner = nullptr);

  std::shared_ptr<const TBitmap> TubeImage, TubeMask;
  int TubeRotation = 0;
  int TubePosition = 4;

  QGroupBox* GroupBox2 = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  TSpecialEdit* EdiTube = nullptr;
  QToolButton* BtnParcourir = nullptr;
  QLabel* ImgTube = nullptr;
  QToolButton* BtnRotation = nullptr;
  QLabel* LblMode = nullptr;
  QComboBox* CmbMode = nullptr;
  QLabel* LblOpacite = nullptr;
  QSlider* TBOpacite = nullptr;
  QLabel* LblEchelle = nullptr;
  QSlider* TBEchelle = nullptr;
  std::array<QToolButton*, 9> TB{};
  QCheckBox* CBPreview = nullptr;
  // The tube on white at the thumbnail's working size, and the thumbnail.
  TBitmap ThumbnailSource, ThumbnailPicture;

  bool TubeLoaded() const { return TubeImage && !TubeImage->Empty(); }
  bool LoadTube(const std::string& FileName, bool ApplyStoredRotation);
  void ApplyStoredRotation(TBitmap& Image, TBitmap& Mask) const;
  void BtnRotationClick();
  void RefreshThumbnail();
  void PaintTubeThumbnail();
  void UpdateButtons();
  void ReleaseTube();
  void TBClick(int Tag);
  void CmbModeChanged();
  TTubePlacement Placement() const;

  bool CheckParams() override { return TubeLoaded(); }
  TFilterRender MakeRender() override;
  void ApplyFilter() override;
  // Edit > Repeat: the file read again first; a file gone leaves no step.
  void RepeatLast() override;

 protected:
  void GetExtraValue(int Index, QString& Value) override;
  void SetExtraValue(int Index, const QString& Value) override;
  void DialogShown() override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void ShowError(const std::string& Text);
};

extern TTubeForm* TubeForm;
