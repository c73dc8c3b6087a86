// TCopyrightForm, Image > Copyright...: one line of text stamped on the
// background in a band at the top, middle or bottom, inside the picture at
// an opacity or in a band added outside it, in a chosen font, size, colour,
// style and alignment, on a band colour or none. The text may hold the
// file-name, date and size macros. No preview: OK stamps as one undo step
// and registers Edit > Repeat, which stamps again with the same values.
#pragma once

#include <functional>
#include <string>

#include "controls/DlgMain.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QToolButton;
class TBitmap;
class TColorEdit;
class TSpinEdit2;

namespace caption_rules {
enum TBandPosition { BandTop = 0, BandCenter = 1, BandBottom = 2 };
struct TCaptionGeometry {
  int NewHeight = 0;   // the stamped bitmap's height
  int ContentY = 0;    // where the old content lands in it
  int BandOffset = 0;  // how far the content moved down
  TRect Band{};        // the band, before its 2-pixel side margins
};
// The band of a text H pixels high on a Width x Height picture: H + 2 high
// at the top or bottom (outside: added there, the picture growing by H + 2),
// H high across the middle (never outside).
TCaptionGeometry Geometry(int Width, int Height, int TextHeight, TBandPosition Position, bool Outside);
// The caption's macros replaced, ignoring case, in this order: "<#n>" the
// file name without folder and extension, "<#ne>" with its extension,
// "<#d>" Date, "<#w>" and "<#h>" the size.
std::string ExpandMacros(const std::string& Text, const std::string& FileName, const std::string& Date, int Width,
                         int Height);
}  // namespace caption_rules

// What the stamp needs to know of the active document.
struct TCaptionDocument {
  std::string FileName;          // the file, or the window name when untitled
  bool HasFile = false;          // a file on disk, whose date "<#d>" may take
  bool PreserveFileDate = false; // [Params] PreserveFileDate
};

class TCopyrightForm : public TMainDialogForm {
  Q_OBJECT
 public:
  explicit TCopyrightForm(QWidget* Owner = nullptr);

  QLabel* LblTxtSize = nullptr;
  TSpinEdit2* SETxtSize = nullptr;
  QMenu* PopSize = nullptr;
  QLabel* LblTxtCol = nullptr;
  TColorEdit* EdiTxtColor = nullptr;
  QLabel* LblFont = nullptr;
  QComboBox* CmbPolices = nullptr;
  QCheckBox* CBGras = nullptr;
  QCheckBox* CBItalique = nullptr;
  QCheckBox* CBSouligne = nullptr;
  QRadioButton* RBTop = nullptr;
  QRadioButton* RBCenter = nullptr;
  QRadioButton* RBBottom = nullptr;
  QFrame* PnlTxtFond = nullptr;
  QLabel* PnlTxt = nullptr;
  QLabel* LblTextAlign = nullptr;
  QToolButton* SBGauche = nullptr;
  QToolButton* SBCentre = nullptr;
  QToolButton* SBDroite = nullptr;
  QCheckBox* CBTxtFond = nullptr;
  TColorEdit* EdiTxtFondColor = nullptr;
  QLabel* LblOpacite = nullptr;
  TSpinEdit2* SEOpacite = nullptr;
  QCheckBox* CBTxtExt = nullptr;
  QLabel* LblText = nullptr;
  QLineEdit* EdiCopyright = nullptr;
  QToolButton* BtnMenu = nullptr;
  QMenu* PopMenu = nullptr;
  QPushButton* BOk = nullptr;
  QPushButton* BAnnuler = nullptr;

  // Set by each stamp: how far the picture's content moved down.
  int BandOffset = 0;
  // The active document's file, installed by the opener.
  std::function<TCaptionDocument()> DocumentInfo;

  void OptionChanged() { UpdateTextSample(); }
  void UpdateTextSample();
  void CBTxtFondClick();
  void CBTxtExtClick();
  void RBPosClick();
  void BtnMenuClick();
  void PopupClick(int Tag);
  void BOkClick();
  // Stamps the active document (OK and Edit > Repeat).
  void Apply(QObject* Sender);
  // The caption of the edit with its macros replaced for Bitmap.
  std::string ExpandMacros(const TBitmap& Bitmap, const TCaptionDocument& Document) const;
  // Stamps Bitmap (the band, the text, the opacity); sets BandOffset.
  void DrawCaption(TBitmap& Bitmap, const TCaptionDocument& Document);
  // The stamp's font: the sample's face, size and styles.
  QFont StampFont() const;

 protected:
  void DialogShown() override;
  void FilterStoredControl(QWidget* Component, bool& Store) override;

 private:
  std::string nameExtCaption_, widthCaption_, heightCaption_, sizeCaption_;
};
