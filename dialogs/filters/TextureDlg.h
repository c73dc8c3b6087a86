// Filtre > Texture > Autre: a texture read from a picture file, made grey,
// negated and turned by quarter turns, scaled, lightening and darkening the
// layer at an opacity, with an optional relief pass.
#pragma once

#include <memory>

#include "dialogs/base/FiltreN.h"

class QGroupBox;
class QLabel;
class QSlider;
class QToolButton;
class TGreyFileImage;
class TSpecialEdit;

class TTextureForm : public TFilterNForm {
  Q_OBJECT
 public:
  explicit TTextureForm(QWidget* Owner = nullptr);

  QGroupBox* GroupBox2 = nullptr;  // the file
  QGroupBox* GroupBox1 = nullptr;  // the settings
  TGreyFileImage* Texture = nullptr;
  TSpecialEdit* EdiTexture = nullptr;
  QToolButton* BtnParcourir = nullptr;
  QLabel* ImgMasque = nullptr;
  QToolButton* BtnNegatif = nullptr;
  QToolButton* BtnRotation = nullptr;
  QLabel* LblOpacite = nullptr;
  QSlider* TBOpacite = nullptr;
  QLabel* LblEchelle = nullptr;
  QSlider* TBEchelle = nullptr;
  QLabel* LblRelief = nullptr;
  QSlider* TBRelief = nullptr;
  QCheckBox* CBPreview = nullptr;

  // The image browser's "Utiliser comme texture...": that file, without the
  // remembered transforms.
  void OpenWithTextureFile(const std::string& FileName);
  bool LoadTexture(const std::string& FileName, bool ApplyRemembered);
  void TextureChanged();
  void UpdateButtons();
  void FreeTexture();

  bool CheckParams() override;
  TFilterRender MakeRender() override;
  // Reads the file again with its remembered transforms first: a file that
  // has gone leaves no history step.
  void RepeatLast() override;

 protected:
  void FilterStoredControl(QWidget* Control, bool& Store) override;
  void GetExtraValue(int Index, QString& Value) override;
  void SetExtraValue(int Index, const QString& Value) override;
  void DialogShown() override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
};

extern TTextureForm* TextureForm;
