// The new-image dialog: the size in pixels, centimetres or inches at a
// resolution, or one of the preset sizes (screens, paper, photo prints, CD
// and DVD covers, DVD frames), a background colour or tiled pattern, or a
// fully transparent picture.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "controls/DlgMain.h"
#include "platform/graphics/Bitmap.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TColorEdit;
class TFloatSpinEdit;

// ---- Sizes and units, without widgets ----------------------------------------

// Units of the size fields.
enum TNewUnit { nuPixels = 0, nuCm = 1, nuInches = 2 };

struct TNewSizePreset {
  const char* Caption;  // pixel items get " pixels" appended in the list
  double Width, Height;
  bool Paper;           // in centimetres (inches with the print unit 1)
  double Dpi;
};
// The list's items after "<Personnalisé>" (index 1 onwards).
const std::vector<TNewSizePreset>& NewSizePresets();

// Pixels of a field value: as typed, Dpi * value / 2.54, or Dpi * value,
// rounded with halves to even.
int NewUnitToPixels(double Value, int Unit, double Dpi);
double NewPixelsToUnit(int Pixels, int Unit, double Dpi);
// The memory a 24-bit picture of that size takes, as the dialog shows it.
std::string NewImageMemoryText(int Width, int Height);

// What OK asks the main window to open.
struct TNewImageRequest {
  int Width = 800, Height = 600;
  TColor Background = 0xFFFFFF;
  std::string PatternFile;  // tiled over the background when not empty
  bool Transparent = false;
  double Dpi = 72;
};
// The background of the new picture (24 bits): white when transparent,
// else the colour, with the pattern tiled over it when it can be read.
TBitmap RenderNewImage(const TNewImageRequest& Request);

class TNewForm : public TMainDialogForm {
  Q_OBJECT
 public:
  explicit TNewForm(QWidget* Owner = nullptr);

  // The print unit (0 cm, 1 inches) the paper presets follow, and the unit
  // the fields start in (TNewUnit).
  int PrintUnit = 0;
  int ImageUnit = nuPixels;
  // OK: the request for the main window (which opens the document).
  std::function<void(const TNewImageRequest&)> OnAccepted;
  // Messages of OK (warning text); default: the program's message box.
  std::function<void(const std::string&)> OnMessage;
  // Asks for a pattern file (default: the program's pattern file dialog).
  std::function<void(std::string&)> OnSelectPattern;

  double ResolutionDpi() const;
  int NewWidthPixels() const;
  int NewHeightPixels() const;
  int Unit() const { return unit_; }
  // The request the fields make.
  TNewImageRequest Request() const;

  void CmbUnitChange();
  void LstTailleChange();
  void BOkClick();

  QWidget* _GBOld = nullptr;
  QLineEdit* EdiLargeur = nullptr;
  QLineEdit* EdiHauteur = nullptr;
  QLineEdit* EdiMem = nullptr;
  TFloatSpinEdit* EdiL = nullptr;
  TFloatSpinEdit* EdiH = nullptr;
  QComboBox* CmbUnit = nullptr;
  TFloatSpinEdit* EdiRes = nullptr;
  QComboBox* CmbRes = nullptr;
  QLabel* Label3 = nullptr;
  TColorEdit* ColorEdit = nullptr;
  QCheckBox* CBMotif = nullptr;
  QLineEdit* EdiMotif = nullptr;
  QToolButton* SBMotif = nullptr;
  QComboBox* LstTaille = nullptr;
  QCheckBox* CBTransp = nullptr;
  QPushButton* BOk = nullptr;
  QPushButton* BAnnuler = nullptr;

 protected:
  void DialogShown() override;

 private:
  void ShowPixelSize();
  void FieldChanged();
  void EdiResChange();
  void CmbResChange();
  void CBTranspClick();
  void CBMotifClick();
  void SBMotifClick();
  void SetFieldsSilently(double W, double H);
  void ApplyUnitFormats();
  // The field's number: the exact value last written while its text is
  // still the one written (a paper size in inches is not lost to the two
  // decimals shown), else the text's.
  double FieldNumber(const TFloatSpinEdit* Edit) const;
  struct TExact {
    double Value = 0;
    QString Text;
  };
  TExact exactL_, exactH_;
  int unit_ = nuPixels;
  int resUnit_ = 0;  // 0 pixels/inch, 1 pixels/cm
};
