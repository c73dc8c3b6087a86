// TOutilsForm, the tool palette: the active tool (fifteen grouped tool
// buttons), the foreground and background colours, one option page per tool
// and the brush list of the advanced brush. One instance, OutilsForm, which
// floats as a tool window or docks inside the main window.
#pragma once

#include <functional>

#include <QPointer>
#include <QToolButton>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "controls/DlgMain.h"
#include "document/tools/BrushSets.h"
#include "platform/core/Types.h"
#include "platform/graphics/Bitmap.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class QSlider;
class QStackedWidget;
class QButtonGroup;
class QTimer;
class TMyBevel;
class TPrevNextButton;
class TSpecialEdit;
class TSpinEdit2;
class TPaletteToolDispatch;

// ---- Tool numbering ----------------------------------------------------------

// The numbers SelectTool takes (the main window's keys K..Z give 1..16 and
// the key 0 gives 17). Numbers without a tool (0, 14, 15, 17 and any other)
// select the selection tool.
constexpr int tnSelection = 0;
constexpr int tnPipette = 1;
constexpr int tnMagicWand = 2;
constexpr int tnLine = 3;
constexpr int tnFill = 4;
constexpr int tnAirbrush = 5;
constexpr int tnBrush = 6;
constexpr int tnAdvancedBrush = 7;
constexpr int tnBlur = 8;
constexpr int tnSmudge = 9;
constexpr int tnClone = 10;
constexpr int tnScroll = 11;
constexpr int tnEraser = 12;
constexpr int tnLayer = 13;
constexpr int tnArtBrush = 16;

// Option pages of NbkOptions (the tool buttons' tags). 13 and 14 are empty.
enum TToolPage {
  pgSel = 0, pgPipette = 1, pgLigne = 2, pgRemplir = 3, pgDessin = 4, pgDessin2 = 5,
  pgGoutte = 6, pgScroll = 7, pgAero = 8, pgTampon = 9, pgMagic = 10, pgDoigt = 11,
  pgCalque = 12, pgArt = 15
};
constexpr int ToolPageCount = 16;

// DockSide values.
constexpr int dkFloating = 0, dkLeft = 1, dkRight = 2;

// The client width of the palette, floating or docked (the bevel aside).
constexpr int PaletteClientWidth = 97;
// The client height of the floating palette on a screen of ScreenHeight
// pixels: 544, or the screen height minus 177 below 669.
int PaletteHeightForScreen(int ScreenHeight);

// The 40 colours of swatch kind 0, row by row (8 columns, 5 rows).
extern const std::array<TColor, 40> SwatchColors;
constexpr int SwatchKindCount = 12;
// The table index under (X, Y) of a W x H swatch of kind 0, with the column
// held to 0..7 and the row to 0..4 (the last pixels lie past the cells).
int SwatchIndexAt(int X, int Y, int W, int H);
// "#" and six upper-case hexadecimal digits, red first.
QString ColorToHtml(TColor Color);
// "#RRGGBB" (either case) or a colour identifier ("clRed"); false otherwise.
bool HtmlToColor(const QString& Text, TColor& Color);
// Draws swatch kind Kind (0..11; others as 0) into a 24-bit bitmap of its size.
void DrawSwatch(TBitmap& Bitmap, int Kind);

// A stroke (or the clone tool's source preview) is under way; the stroke
// engine sets it. Ctrl and Space then take over no tool.
bool StrokeInProgress();
void SetStrokeInProgress(bool Value);

// The program-wide line width (also the view's line rubber band).
extern int LineWidthSetting;

// ---- The palette ---------------------------------------------------------------

// A tool, tip or selection-bar button; draws itself as the palette's look asks.
class TPaletteButton : public QToolButton {
  Q_OBJECT
 public:
  enum TLook { lkToolBar, lkTipBar };
  TPaletteButton(QWidget* Parent, TLook Look);
  TLook Look() const { return look_; }
  // The picture's index in its image list (remembered for the tip bar).
  int ImageIndex = -1;

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  TLook look_;
};

// The owner-drawn brush list (item height 31, nine entries visible).
class TBrushComboBox;

class TOutilsForm : public TMainDialogForm {
  Q_OBJECT
 public:
  explicit TOutilsForm(QWidget* Owner = nullptr);
  ~TOutilsForm() override;
  // Run by every palette being created, after its buttons and before its own
  // texts: the main window puts its hints on them (none: the design hints).
  static inline std::function<void(TOutilsForm&)> OnCreateHints;

  // ---- tools
  // Presses the tool of Number when its button is enabled, as a click would.
  void SelectTool(int Number);
  // The number of the tool that is down (tnSelection for the selection tool).
  int ActiveToolNumber() const;
  QToolButton* ToolButton(int Number) const;
  // Re-enables the tools for the active document (ToolPaletteDocument()).
  void UpdateToolStates();
  void UpdateToolStates(const struct TToolDocumentFacts& Facts);

  // Tool predicates the document window dispatches by.
  bool SelectionToolActive() const;
  bool MagicWandActive() const;
  bool LineToolActive() const;
  bool FillToolActive() const;
  bool BlurToolActive() const;
  bool AirbrushToolActive() const;
  bool SmudgeToolActive() const;
  bool LayerToolActive() const;
  bool ArtBrushToolActive() const;
  bool BrushToolActive() const;  // brush, advanced brush or eraser
  bool EraserActive() const;
  bool AdvancedBrushActive() const;
  bool CloneToolActive() const;
  bool PatternCloneToolActive() const;
  bool CloneSourcePicking() const;
  bool SelectingToolActive() const;
  bool PipetteActive() const;   // with the temporary pipette of Ctrl
  bool ScrollActive() const;    // with the temporary hand of Space
  bool PaintToolActive() const;
  bool ShapeDrawingActive() const;

  // ---- colours
  TColor GetToolColor(bool Background) const;
  void SetToolColor(TColor Color, bool Background);
  int SwatchIndex() const { return swatchIndex_; }
  // Out-of-range kinds become 0; draws the swatch.
  void SetSwatchIndex(int Kind);

  // ---- docking and focus
  int DockSide() const { return dockSide_; }
  void SetDocking(int Side);
  // The palette's client height while floating.
  int PaletteHeight() const { return paletteHeight_; }
  QWidget* FocusedInputControl(bool IncludeTrackAndCombo) const;
  void GiveFocusBack();
  bool CommitEdits();

  // ---- option values a stroke reads
  int LineWidth() const;
  int LineOpacity() const;
  bool LineSmooth() const;
  bool LineDuotone() const;
  // 0 none, 1 heads at both ends (CBFleche1), 2 one head (CBFleche2).
  int LineArrows() const;
  int FillTolerance() const;
  int FillOpacity() const;
  bool FillWithPattern() const;
  int BrushRadius() const;
  int BrushPressure() const;
  int DrawingMode() const;  // 0 colour, 1 rainbow, 2 pastel, 3 charcoal, 4 3D
  // The pressed tip button (ToolButton1 when none) and its tag and picture.
  QToolButton* BrushTipButton() const;
  int BrushTipTag() const;
  int BrushTipImageIndex() const;
  int BrushSetScale() const;     // "Echelle (%)"
  int BrushSetPressure() const;
  int BrushSetStep() const;
  bool BrushSetFade() const;
  int BlurRadius() const;
  int BlurPressure() const;
  int ScrollMode() const;  // 0 precise, 1 medium, 2 jerky
  int AirbrushPressure() const;
  int AirbrushDispersion() const;
  int AirbrushRadius() const;
  bool AirbrushRainbow() const;
  int ClonePressure() const;
  bool CloneFixed() const;
  bool ClonePattern() const;
  int CloneRadius() const;
  bool ClonePrecise() const;
  int MagicTolerance() const;
  bool MagicColor() const;
  int SmudgeRadius() const;
  int SmudgePressure() const;
  int ArtMode() const;
  int ArtRadius() const;
  int ArtPressure() const;

  // A brush stroke ended since the last tool or tip change (Shift+click
  // continues it with a line).
  bool HasLastBrushPoint = false;
  // Set when the stored clone offset must be forgotten (CBTamponFixe).
  bool CloneOffsetForgotten = false;

  // ---- brush sets
  TBrushList& Brushes() { return brushes_; }
  const TBrushList& Brushes() const { return brushes_; }
  const std::string& BrushSetName() const { return brushSetName_; }
  void LoadBrushSet(const std::string& Name);
  void LoadBrushSetFile(const std::string& Name, bool ClearFirst);
  void AddDefaultBrushes();
  void ClearBrushes();
  // The selected brush as a 24-bit grey tip, scaled by "Echelle (%)"; false
  // (Bitmap untouched) with an empty list.
  bool PrepareBrushSetTip(TBitmap& Bitmap) const;
  // Fills PopFileBrush from the Brushes folder (the menu's actions carry the
  // file name in their data).
  void FillBrushSetMenu();
  void TBSymHorzClick();
  void TBSymVertClick();
  void CBBrushChange();
  void PopBrushResetClick(QAction* Item);

  // ---- option pages
  void UpdateLayerPage();
  void UpdateBrushCursorInfo();
  QWidget* Page(int Index) const;
  int PageIndex() const;

  // ---- controls (design names)
  QWidget* PnlCouleur = nullptr;
  QWidget* PnlFond = nullptr;
  QLabel* ImgSwap = nullptr;
  QLabel* ImgNB = nullptr;
  QWidget* ImgGrad2 = nullptr;
  QWidget* ImgGrad = nullptr;
  TPrevNextButton* BtnPrevGrad = nullptr;
  TPrevNextButton* BtnNextGrad = nullptr;
  TMyBevel* Sep1 = nullptr;
  TMyBevel* Sep2 = nullptr;
  TMyBevel* BvlOutils = nullptr;
  QWidget* TlbBtn = nullptr;
  QButtonGroup* ToolGroup = nullptr;
  TPaletteButton *BtnSel = nullptr, *BtnLayer = nullptr, *BtnScroll = nullptr,
                 *BtnPipette = nullptr, *BtnMagic = nullptr, *BtnLigne = nullptr,
                 *BtnRemplir = nullptr, *BtnAero = nullptr, *BtnGomme = nullptr,
                 *BtnPinceau1 = nullptr, *BtnPinceau2 = nullptr, *BtnTampon = nullptr,
                 *BtnGoutte = nullptr, *BtnDoigt = nullptr, *BtnArt = nullptr;
  QStackedWidget* NbkOptions = nullptr;

  // page 0
  QWidget* TlbSel = nullptr;
  std::vector<TPaletteButton*> SelButtons;  // TB0 ... TB9 in bar order
  QCheckBox* CBContour = nullptr;
  QCheckBox* CBRemplir = nullptr;
  // page 1
  QLabel *LblR = nullptr, *LblV = nullptr, *LblB = nullptr;
  QLineEdit* EdiHTML = nullptr;
  // page 2
  TSpinEdit2* SELineWidth = nullptr;
  TSpinEdit2* SELineOpacite = nullptr;
  QCheckBox *CBLisserLigne = nullptr, *CBLineDuotone = nullptr, *CBFleche1 = nullptr,
            *CBFleche2 = nullptr;
  QLabel *Image1 = nullptr, *Image2 = nullptr;
  // page 3
  TSpinEdit2 *SEFillTolerance = nullptr, *SEFillOpacite = nullptr;
  QCheckBox* CBMotifRemplir = nullptr;
  // page 4
  QWidget* TlbDessin = nullptr;
  std::vector<TPaletteButton*> TipButtons;  // ToolButton1 ... ToolButton9 in bar order
  QButtonGroup* TipGroup = nullptr;
  TSpinEdit2* SERBrush = nullptr;
  QLabel* LblRBrush = nullptr;
  QSlider* TBDessin = nullptr;
  QLabel* Label19 = nullptr;
  TSpecialEdit* EdiDessinMode = nullptr;
  // page 5
  TBrushComboBox* CBBrush = nullptr;
  QWidget* ToolBarBrush = nullptr;
  QToolButton *TBSymHorz = nullptr, *TBSymVert = nullptr, *TBBrushOpen = nullptr;
  TSpinEdit2* SEBrushTaille = nullptr;
  QSlider* TBDessin2 = nullptr;
  QLabel* Label21 = nullptr;
  QSlider* TBBrushStep = nullptr;
  QLabel* LblBrushStep = nullptr;
  QCheckBox* CBFade = nullptr;
  // page 6
  TSpinEdit2* SERGoutte = nullptr;
  QSlider* TBGoutte = nullptr;
  // page 7
  QRadioButton *RBScrollFluide = nullptr, *RBScrollMoyen = nullptr, *RBScrollSacade = nullptr;
  // page 8
  QSlider *TBPressionAero = nullptr, *TBDispersionAero = nullptr;
  TSpinEdit2* SERAero = nullptr;
  QCheckBox* CBAeroGrad = nullptr;
  // page 9
  QSlider* TBTampon = nullptr;
  QCheckBox *CBTamponFixe = nullptr, *CBTamponMotif = nullptr, *CBTamponPrecis = nullptr;
  TSpinEdit2* SERTampon = nullptr;
  QLabel* LblRTampon = nullptr;
  // page 10
  TSpinEdit2* EdiMagicTolerance = nullptr;
  QCheckBox* CBMagicCouleur = nullptr;
  // page 11
  TSpinEdit2* SERDoigt = nullptr;
  QSlider* TBDoigt = nullptr;
  // page 12
  QLabel* LblNomCalque = nullptr;
  TSpinEdit2* SELayerAlpha = nullptr;
  QLabel* LblLayerAlpha = nullptr;
  QCheckBox *CBVisible = nullptr, *CBLocked = nullptr;
  TSpecialEdit* EdiLayerMode = nullptr;
  QLabel* LblLayerMode = nullptr;
  // page 15
  TSpecialEdit* EdiArtMode = nullptr;
  TSpinEdit2* SERArt = nullptr;
  QSlider* TBArt = nullptr;
  // popups
  QMenu *PopRadius = nullptr, *PopAlpha = nullptr, *PopTolerance = nullptr, *PopTaille = nullptr,
        *PopDessin = nullptr, *PopArt = nullptr, *PopLayerMode = nullptr, *PopFileBrush = nullptr;

 protected:
  void DialogShown() override;
  void FilterStoredControl(QWidget* Component, bool& Store) override;
  void GetExtraValue(int Index, QString& Value) override;
  void SetExtraValue(int Index, const QString& Value) override;
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  friend class TOutilsFormBuilder;
  void BuildTools();
  void BuildColours();
  void BuildPages();
  void ToolBtnClick(QAbstractButton* Button);
  void BtnBrushClick(QAbstractButton* Button);
  void TBSelClick(TPaletteButton* Button);
  void PnlCouleurClick(bool Background);
  void ValidateEdiHTML();
  void PickSwatchColor(QWidget* Image, QPoint P, bool Background);
  void CBFlecheClick(QCheckBox* Box);
  void CBMotifRemplirClick();
  void CBTamponMotifClick();
  void CBTamponFixeClick();
  void UpdateCloneRadiusState();
  void EdiDessinModeChange();
  void UpdateEdiHint(TSpecialEdit* Edit);
  void PopRadiusPopup(TSpinEdit2* Field);
  void SELayerAlphaChange();
  void CBVisibleClick();
  void CBLockedClick();
  void EdiLayerModeChange();
  void PlaceOnMainWindow();
  bool ModelessToolOpen() const;
  bool ToolDown(const QToolButton* Button) const;

  int swatchIndex_ = -1;
  int dockSide_ = dkFloating;
  int paletteHeight_ = 544;
  bool updatingLayerPage_ = false;
  TBitmap swatch_;   // ImgGrad's picture
  TBitmap hueStrip_; // ImgGrad2's picture
  TColor foreground_ = clBlack;
  TColor background_ = clWhite;
  TBrushList brushes_;
  std::string brushSetName_;
  std::unique_ptr<TPaletteToolDispatch> dispatch_;
};

// The one palette (created by the main window); nullptr before and after.
extern QPointer<TOutilsForm> OutilsForm;
// ToolPaletteVisible: the palette is visible and the application not closing.
bool ToolPaletteVisible();
