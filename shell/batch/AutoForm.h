// TAutoForm, the batch dialog of Outils > "Automatisation...": six pages of
// options, the checks that a run is possible, the summary of what will run,
// the run itself (TBatchRun with the main window as host) and its report.
// Created once and shown modeless; while it is shown the documents, the
// palette and the browser are locked.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "controls/DlgMain.h"
#include "formats/BmpOE2.h"
#include "shell/batch/BatchRun.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
class QToolButton;
class TColorEdit;
class TFloatSpinEdit;
class TMainForm;
class TSpinEdit2;

// Whether Text may become part of a file name inside the export folder: no
// "/", NUL or control character.
bool BatchNameTextAllowed(const std::string& Text);
// The two folders are the same place once links and "." / ".." are
// resolved (exact comparison: letter case counts on Linux).
bool BatchSameFolder(const std::string& A, const std::string& B);

class TAutoForm : public TMainDialogForm {
  Q_OBJECT
 public:
  explicit TAutoForm(TMainForm& Main, QWidget* Owner = nullptr);
  ~TAutoForm() override;

  enum TPage { PgFichier, PgImage, PgReglage, PgFiltre, PgTransformation, PgAction };

  QTabWidget* PageControl = nullptr;
  // "Fichier"
  QListWidget* FileListBox = nullptr;
  QLineEdit* EdiDirSrc = nullptr;
  QToolButton* SBSrc = nullptr;
  QComboBox* CmbFilter = nullptr;
  QToolButton* SBFiltre = nullptr;
  QCheckBox* CBSelPerso = nullptr;
  QLineEdit* EdiDossierExport = nullptr;
  QToolButton* SBExport = nullptr;
  QComboBox* CmbFormatExport = nullptr;
  QSlider* TrbCompress = nullptr;
  QLabel *LblCompress = nullptr, *LblQualMin = nullptr, *LblQualMax = nullptr;
  QLabel* LblNbCouleurs = nullptr;
  QComboBox* CmbNbCouleurs = nullptr;
  QCheckBox* ChkSequence = nullptr;
  QLineEdit* EdiSequence = nullptr;
  QLabel* LblExemple = nullptr;
  // "Image"
  QCheckBox* ChkRedim = nullptr;
  TFloatSpinEdit *SELargeurImage = nullptr, *SEHauteurImage = nullptr;
  QComboBox* CmbUnite = nullptr;
  QCheckBox *ChkRedimProportions = nullptr, *ChkRedimOptimiser = nullptr;
  QCheckBox* ChkCadre = nullptr;
  TColorEdit* ColorEditCadre = nullptr;
  TSpinEdit2* SELargeurCadre = nullptr;
  QCheckBox* ChkExterieur = nullptr;
  QCheckBox* ChkZoneTravail = nullptr;
  TSpinEdit2 *SELargeurZone = nullptr, *SEHauteurZone = nullptr;
  TColorEdit* ColorEditFond = nullptr;
  QLineEdit* EdiMotif = nullptr;
  QToolButton *SBMotif = nullptr, *SBMotif2 = nullptr;
  std::array<QToolButton*, 9> TB{};
  QCheckBox* ChkOmbre = nullptr;
  TSpinEdit2* SELargeurOmbre = nullptr;
  QCheckBox* ChkDpi = nullptr;
  TFloatSpinEdit* SEDpi = nullptr;
  // "Réglage"
  QSlider *TrbLuminosite = nullptr, *TrbContraste = nullptr, *TrbSaturation = nullptr, *TrbGamma = nullptr;
  QComboBox *CmbCoucheLum = nullptr, *CmbCoucheCtr = nullptr, *CmbCoucheSat = nullptr, *CmbCoucheGam = nullptr;
  QLabel *LblLuminosite = nullptr, *LblContraste = nullptr, *LblSaturation = nullptr, *LblGamma = nullptr;
  // "Filtre": in the order of their captions
  std::array<QCheckBox*, 12> ChkFilters{};
  QCheckBox* ChkFiltre = nullptr;
  TColorEdit* ColorEditFiltre = nullptr;
  QSlider* TrbOpaciteFiltre = nullptr;
  QLabel* LblOpacite = nullptr;
  QCheckBox* ChkInverser = nullptr;
  // "Transformation"
  QCheckBox* ChkRotation = nullptr;
  std::array<QRadioButton*, 3> RdbRotation{};
  QCheckBox* ChkSymetrie = nullptr;
  std::array<QRadioButton*, 2> RdbSymetrie{};
  // "Action"
  QPlainTextEdit* MemRapport = nullptr;
  QPushButton *BtnAction = nullptr, *BtnFermer = nullptr, *BtnParams = nullptr;

  // The options of one run, read from the controls.
  TBatchOptions Options() const;
  // The chosen files of the list, in list order (all, or the selected ones
  // with custom selection).
  std::vector<std::string> Files() const;
  int FileCount() const;
  // The file-list folder (the source folder the list shows).
  std::string ListFolder() const { return listFolder_; }
  void SetSourceFolder(const std::string& Folder);
  void SetSourceFilter(bool Ask);
  // The custom mask, empty for the standard filter.
  std::string CustomMask() const;
  void WriteSummary();
  // "Ok": the run and its report; the run's result.
  bool BtnActionClick();
  void BtnParamsClick();
  void CmbUniteChange();
  int BackgroundPosition() const { return position_; }
  void ChoosePosition(int Tag);
  bool Running() const { return running_; }
  // The page change rule; true when the change away from the current page
  // is allowed (may show a warning).
  bool PageControlChanging();

 protected:
  void DialogShown() override;
  void FilterStoredControl(QWidget* Component, bool& Store) override;
  void GetExtraValue(int Index, QString& Value) override;
  void SetExtraValue(int Index, const QString& Value) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void BuildFichier(QWidget* Page);
  void BuildImage(QWidget* Page);
  void BuildReglage(QWidget* Page);
  void BuildFiltre(QWidget* Page);
  void BuildTransformation(QWidget* Page);
  void BuildAction(QWidget* Page);
  void FormShow();
  void FormHide();
  void RefreshFileList();
  void BrowseFolder(bool Source);
  void UpdateStates();
  void UpdateLabels();
  void ExportFormatChange();
  void SequenceChange();
  void SizeFieldChange(bool Width);
  void PageChanged(int Index);
  void AddReportLine(const std::string& Line);

  TMainForm& main_;
  std::string listFolder_;
  int position_ = 4;
  int pixelWidth_ = 800, pixelHeight_ = 600;
  bool sameFolderWarned_ = false;
  bool running_ = false;
  int lastPage_ = 0;
  TFileHookEvent previousHook_;
  bool hookInstalled_ = false;
};
