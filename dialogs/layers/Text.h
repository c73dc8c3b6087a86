// TTextForm, the text tool's dialog: the lines of a text layer with their
// font, size, style, colour, alignment, angle, smoothing, spacing and
// opacity (page "Texte"), and its effects (page "Effets": drop shadow,
// outline, blur, outer bevel, negative mode, pattern fill). In new-text
// mode OK adds a text layer; in edit mode it renders the current text layer
// again, one history step for successive edits. "Transformer en sélection"
// makes the text the selection instead. A character-map program, when one
// is installed, gets a button of its own.
#pragma once

#include <QStringList>

#include <string>
#include <vector>

#include "controls/DlgMain.h"
#include "platform/core/Types.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabWidget;
class QToolButton;
class TColorEdit;
class TSpecialEdit;
class TSpinEdit2;
class TTextData;

namespace text_rules {
// "Style" of the shadow: 0 "Plat", 1 "Lissé", 2 "Diffusion".
void SetShadowStyle(TTextData& Data, int Style);
int ShadowStyleOf(const TTextData& Data);
// Blur from "Flou" and "Elevé": 0 off, 2 strong, else 1.
int BlurOf(bool BlurOn, bool Strong);
// The lines without the blank ones at the end (a line of blanks counts as
// empty); blank lines before or between stay.
QStringList TrimTrailingBlankLines(const QStringList& Lines);
// Alignment from the three buttons (centre wins, then right, else left).
int AlignmentOf(bool Centre, bool Right);
}  // namespace text_rules

// The version strings of a program, read on Linux from the program's
// freedesktop desktop entry: its Name gives FileDescription, its Comment
// Comments; the other fields stay empty. The entry is "<program>.desktop"
// in one of ApplicationDirs, else the first entry there whose TryExec or
// Exec names the program.
class TVersionInfo {
 public:
  explicit TVersionInfo(const std::string& FileName, const std::vector<std::string>& ApplicationDirs = {});

  std::string CompanyName, FileDescription, FileVersion, InternalName, LegalCopyright, LegalTrademarks,
      OriginalFilename, ProductName, ProductVersion, Comments;

  // The folders of desktop entries: $XDG_DATA_HOME and $XDG_DATA_DIRS
  // with "applications" appended.
  static std::vector<std::string> DefaultApplicationDirs();
};

// The character-map programs looked for, in this order.
extern const char* const CharMapPrograms[3];

struct TCharMapProgram {
  std::string Path;     // absolute; empty when none was found
  std::string Caption;  // the desktop entry's name
};
// The first of CharMapPrograms found as an executable file in BinDirs
// (empty: the PATH), resolved to an absolute path, with its description;
// a program without one does not count.
TCharMapProgram FindCharMapProgram(const std::vector<std::string>& BinDirs,
                                   const std::vector<std::string>& ApplicationDirs);

class TTextForm : public TPipetteForm {
  Q_OBJECT
 public:
  explicit TTextForm(QWidget* Owner = nullptr);
  ~TTextForm() override;

  // Where the character map is looked for at creation (tests set them;
  // empty: the PATH and the desktop's folders).
  static std::vector<std::string> CharMapBinDirs;
  static std::vector<std::string> CharMapApplicationDirs;

  QTabWidget* PageControl = nullptr;
  QWidget* TshTexte = nullptr;
  QWidget* TshEffets = nullptr;
  QLabel* Label4 = nullptr;  // font
  QComboBox* CmbPolices = nullptr;
  QLabel* Label2 = nullptr;  // size
  TSpinEdit2* SETaille = nullptr;
  QMenu* PopTaille = nullptr;
  QCheckBox* CBGras = nullptr;
  QCheckBox* CBItalique = nullptr;
  QCheckBox* CBBarre = nullptr;
  QCheckBox* CBSouligne = nullptr;
  QLabel* Label1 = nullptr;  // colour
  TColorEdit* ColorText = nullptr;
  QLabel* Label3 = nullptr;  // alignment
  QToolButton* SBGauche = nullptr;
  QToolButton* SBCentre = nullptr;
  QToolButton* SBDroite = nullptr;
  QLabel* Label7 = nullptr;  // angle
  TSpinEdit2* SEAngle = nullptr;
  QCheckBox* CBLisser = nullptr;
  QPushButton* BReset = nullptr;
  QLabel* Label5 = nullptr;  // input
  QPlainTextEdit* Memo = nullptr;
  QLabel* Label6 = nullptr;  // sample
  QLabel* PnlApercu = nullptr;
  QLabel* LblOpacite = nullptr;
  QSlider* TBOpacite = nullptr;
  QLabel* LblSpacingX = nullptr;
  TSpinEdit2* SESpacingX = nullptr;
  QLabel* LblSpacingY = nullptr;
  TSpinEdit2* SESpacingY = nullptr;
  QCheckBox* CBOmbre = nullptr;
  QLabel* LblDX = nullptr;
  TSpinEdit2* SEDX = nullptr;
  QLabel* LblDY = nullptr;
  TSpinEdit2* SEDY = nullptr;
  QLabel* LblCouleurOmbre = nullptr;
  TColorEdit* ColorOmbre = nullptr;
  QToolButton* SB1 = nullptr;
  QLabel* LblAlphaShadow = nullptr;
  TSpinEdit2* SEAlphaShadow = nullptr;
  QLabel* LblStyle = nullptr;
  QComboBox* CmbStyle = nullptr;
  QCheckBox* CBContour = nullptr;
  QLabel* LblCouleurContour = nullptr;
  TColorEdit* ColorContour = nullptr;
  QToolButton* SB2 = nullptr;
  QCheckBox* CBFlou = nullptr;
  QRadioButton* RBFlouLeger = nullptr;
  QRadioButton* RBFlouFort = nullptr;
  QCheckBox* CB3D = nullptr;
  QCheckBox* CBInverser = nullptr;
  QCheckBox* CBMotif = nullptr;
  TSpecialEdit* EdiMotif = nullptr;
  QToolButton* SBMotif = nullptr;
  QPushButton* BSel = nullptr;
  QPushButton* BCharmap = nullptr;
  QPushButton* BOk = nullptr;
  QPushButton* BAnnuler = nullptr;

  // Set by the opening command.
  bool NewTextMode = true;
  TRect TargetRect{};
  // The next picked colour only gives the memo the focus.
  bool IgnoreNextPick = false;
  // Cleared at each showing; set by "Transformer en sélection".
  bool ToSelection = false;
  // The lines of the last text created, shown at the next new text.
  QStringList LastNewLines;
  // Edit mode: the current layer's own data while the dialog is open.
  TTextData* EditedData = nullptr;
  std::string CharMapPath;

  void LoadFromTextData(const TTextData& Data);
  void SaveToTextData(TTextData& Data) const;
  void TrimTrailingBlankLines();
  void SetupCharMapButton();

  void ColorPicked(TColor Color) override;
  void CmbPolicesChange();
  void SETailleChange();
  void StyleClick();
  void TBOpaciteChange();
  void CBInverserClick();
  void CB3DClick();
  void CBContourClick();
  void CBOmbreClick();
  void CBFlouClick();
  void CBMotifClick();
  void SBMotifClick();
  void BResetClick();
  void BSelClick();
  void BCharmapClick();
  void BOkClick();

 protected:
  void DialogShown() override;
  void FilterStoredControl(QWidget* Component, bool& Store) override;

 private:
  void FormShow();
  void FormHide();
  void SetAlignmentButton(int Alignment);
  void PressPipette(QToolButton* Button);
  bool OkWork();
};
