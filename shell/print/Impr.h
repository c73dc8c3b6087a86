// The print dialog (the picture laid out on the page with a live preview,
// the scale, size and place, the copies) and the waiting box with its
// cancel button while the job is sent.
#pragma once

#include <QImage>
#include <string>

#include "controls/DlgEx.h"
#include "shell/print/PrintLayout.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPainter;
class QPrinter;
class QPushButton;
class QScrollBar;
class TFloatSpinEdit;
class TSpinEdit2;

class TAnnulerForm : public TDialogFormEx {
  Q_OBJECT
 public:
  explicit TAnnulerForm(QWidget* Owner = nullptr);
  QLabel* LabelTitre = nullptr;
  QPushButton* BAnnuler = nullptr;
  // 0 while the job runs, -1 once cancelled.
  int Cancelled = 0;
  // The printer the running job goes to (aborted by Annuler).
  QPrinter* Job = nullptr;
  void BAnnulerClick();
  void StartWaiting(QPrinter& Printer);
  // Ends the printer document unless cancelled (a cancelled job is aborted,
  // and a PDF file it was writing is removed); closes the box; true when
  // the job was not cancelled.
  bool FinishPrintJob(QPainter& Painter);
};

class TImprForm : public TDialogFormEx {
  Q_OBJECT
 public:
  explicit TImprForm(QWidget* Owner = nullptr);

  // The print unit taken at creation (0 cm, 1 inches).
  int Unit = puCm;
  TPrintLayout Layout;

  // Before showing: the picture, its resolution and file name, the
  // printer, and the print command's caption. Sets the orientation, reads
  // the page and lays the picture out again (FormShow).
  void FormShow(const QImage& Picture, double Resolution, const std::string& FileName, QPrinter& Printer,
                const std::string& CommandCaption);
  // Draws the picture (or its outline) and the crop marks on an open
  // painter on the printer, in bands with the event loop running between
  // them; stops when Cancel says so. Answers whether it drew to the end.
  bool PrintImage(QPainter& Painter, const TAnnulerForm* Cancel);
  // Releases the picture after a print or a cancel.
  void ReleasePicture();
  // The PDF file "Imprimer" chose when the printer writes a file (asked
  // with the other checks, so a cancelled file dialog keeps this dialog
  // open); empty for a print queue.
  std::string OutputFile;

  void ReadPageMetrics();
  void LayoutPreview();
  void ResetLayout();
  void UpdateScaleBar();
  void ApplyScale();
  void ApplyPosition();
  void UpdateRelativeResolution();
  bool CheckFieldsFilled();
  bool CheckFieldRanges();
  void CBCentrerClick();
  void CBAjusterClick();
  void CBTailleReelleClick();
  void ScrollBarZoomScroll();
  void SELChange();
  void SEHChange();
  void SEXYChange();
  void BOkTailleClick();
  void BOkMargesClick();
  void BConfigurerClick();
  void BImprimerClick();
  // The picture's rectangle on the preview (dialog pixels).
  QRect PreviewPictureRect() const;
  QRect PreviewPageRect() const { return previewPage_; }

  QCheckBox* CBCentrer = nullptr;
  QCheckBox* CBAjuster = nullptr;
  QCheckBox* CBTailleReelle = nullptr;
  QLabel* LabelZoom = nullptr;
  QScrollBar* ScrollBarZoom = nullptr;
  QLabel* LblResolution = nullptr;
  QGroupBox* GBTaille = nullptr;
  TFloatSpinEdit* SEL = nullptr;
  TFloatSpinEdit* SEH = nullptr;
  QPushButton* BOkTaille = nullptr;
  QGroupBox* GBMarges = nullptr;
  TFloatSpinEdit* SEX = nullptr;
  TFloatSpinEdit* SEY = nullptr;
  QPushButton* BOkMarges = nullptr;
  QCheckBox* CBContours = nullptr;
  QCheckBox* CBTraits = nullptr;
  QLabel* LCopies = nullptr;
  TSpinEdit2* SECopies = nullptr;
  QLabel* LblProp = nullptr;
  QPushButton* BConfigurer = nullptr;
  QPushButton* BImprimer = nullptr;
  QPushButton* BAnnuler = nullptr;

  bool LinkSizes = true, SizeEdited = false, PositionEdited = false, RealSizeAllowed = true;
  int PreviewMargin = 8, PreviewSize = 300;
  double PreviewScale = 1;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void ShowSizes();
  void ShowPosition();
  void SetBoxChecked(QCheckBox* Box, bool On);
  void Warn(const std::string& Text);
  bool AskOutputFile();
  QImage picture_, preview_;
  double resolution_ = 72;
  std::string fileName_;
  QPrinter* printer_ = nullptr;
  QRect previewPage_;
  bool updating_ = false;
};
