// The save-options dialog: one page per format (JPEG, PNG, GIF, Targa,
// TIFF, layered image) shown while a save waits for the user's choices, and
// the JPEG page's size preview, which shows the compressed picture in the
// document and the size of the file it would make.
#pragma once

#include <QPointer>
#include <string>
#include <vector>

#include "controls/DlgMain.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QStackedWidget;
class TMyImageLayered;

// ---- What the pages offer, without widgets -----------------------------------

// The image kind the TIFF page builds its list from: 7 with alpha, 6 true
// colour, 1 for two colours or fewer, 3 above 16 colours, else 2.
int TiffImageKind(bool HasAlpha, bool TrueColor, int ColorCount);

struct TTiffChoice {
  const char* Caption;
  int Code;  // TTiffCompression
};
// The compressions a TIFF of that kind can be written with, best first.
std::vector<TTiffChoice> TiffCompressionChoices(int ImageKind);

// The PNG filter set of a "Filtrage" item: one filter each for the first
// five, every filter ("Automatique") for anything else.
int PngFilterSetOfItem(int ItemIndex);

// The format kinds of ShowForFormat.
enum TSaveOpKind { sokJpeg = 0, sokPng = 1, sokGif = 2, sokTarga = 3, sokTiff = 4, sokLayered = 5 };

// What a showing needs to know of the document being saved.
struct TSaveOpContext {
  int TiffKind = 6;
  // "Conserver les informations EXIF/IPTC" is offered (preservation on, the
  // document has metadata and comes from a JPEG file).
  bool ExifOffered = false;
  // The document the JPEG preview shows in; null: no preview possible.
  QPointer<TMyImageLayered> Image;
  std::string SourceFileName;  // for the kept metadata of the preview
  std::string Comment;
  // GIF, Targa and layered pages start from these shared options.
  bool GifInterlaced = false;
  bool GifOptimizedPalette = true;
  bool TargaRle = true;
  bool LayeredCompressed = true;
};

class TSaveOpForm : public TMainDialogForm {
  Q_OBJECT
 public:
  explicit TSaveOpForm(QWidget* Owner = nullptr);
  // With a language library loaded: the controls take its texts.
  void ApplyTranslatedTexts();

  TSaveOpContext Context;

  // Shows the format's page and waits until the dialog hides; true when it
  // was closed by OK.
  bool ShowForFormat(int Kind);
  int Kind() const { return kind_; }

  int PngFilterSet() const;
  bool InterlaceChecked() const;
  // 0 when compression is off, else the chosen list item's code.
  int TiffCompression() const;
  int JpegQuality() const;
  int TiffJpegQuality() const;

  // The JPEG page's preview: the composed picture compressed and decoded
  // back into the document view, the file size in the status line. Answers
  // the size in bytes, -1 when it failed.
  int64_t BApercuClick();

  // Pages and controls, by their design names.
  QStackedWidget* PageControl = nullptr;
  QWidget* TshJpeg = nullptr;
  QWidget* TshPng = nullptr;
  QWidget* TshGIF = nullptr;
  QWidget* TshTarga = nullptr;
  QWidget* TshTIFF = nullptr;
  QWidget* TshZRI = nullptr;
  QLabel* LblN = nullptr;
  QSlider* TBN = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QRadioButton* RBStandard = nullptr;
  QRadioButton* RBProgressif = nullptr;
  QCheckBox* CBGrayscale = nullptr;
  QCheckBox* CBExif = nullptr;
  QLabel* LblStatut = nullptr;
  QCheckBox* CBEntrelacer = nullptr;
  TRadioGroup* RBFiltres = nullptr;
  QCheckBox* CBEntrelacer2 = nullptr;
  QCheckBox* CBPalette = nullptr;
  QCheckBox* CBTargaRLE = nullptr;
  QCheckBox* CBCompressTiff = nullptr;
  QComboBox* CmbTiffList = nullptr;
  QLabel* LblN2 = nullptr;
  QSlider* TBN2 = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* Label5 = nullptr;
  QCheckBox* CBCompressZRI = nullptr;
  QPushButton* BApercu = nullptr;
  QPushButton* BOk = nullptr;
  QPushButton* BAnnuler = nullptr;

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void CmbTiffListChange();
  void FitPage(QWidget* LastControl);
  void EndPreview();
  int kind_ = sokJpeg;
};
