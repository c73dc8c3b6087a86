// The colour swatch TColorPicker and its popup TColorPopup: 40 fixed
// colours, optionally the 25 system colours, a default entry on top and a
// custom entry at the bottom that unfolds a honeycomb of colours, a grey
// comb and a brightness bar.
//
// The popup is a Qt::Popup window owned by its picker. Qt gives it the mouse
// and keyboard grab while it is shown and closes it on a press outside, on
// focus loss and on application deactivation; each of these ends in the
// picker's DropDown(false), so the picker's state always follows the window.
#pragma once

#include <QString>
#include <QWidget>
#include <vector>

#include "platform/core/Types.h"
#include "platform/ui/ControlUtils.h"

class TCanvas;
class TColorPicker;

enum TIndicatorBorder { ibNone, ibFlat, ibSunken, ibRaised };

// The colour the default entry stands for (the tool palette keeps it at
// its foreground colour); clNone shows the default entry's caption instead.
// Set through SetColorPopupDefaultColor (ColorEditor.h).
extern TColor ColorPopupDefaultColor;

// The re-open guard shared by every colour popup: noted at each opening and
// closing of any of them.
TReopenGuard& ColorPopupGuard();

// Where a popup of size opens for an owner control (both in global
// coordinates): below the owner (one pixel higher with themes); moved up
// when it would pass the screen's bottom, and right above the owner when it
// would then cover it; kept inside the screen's width.
QPoint PlaceColorPopup(const QRect& owner, const QSize& size, const QRect& screen, bool themes);

// One cell of a comb: its centre in the popup and its colour.
struct TCombArray {
  int X = 0;
  int Y = 0;
  TColor Color = clBlack;
};

class TColorPopup : public QWidget {
  Q_OBJECT
 public:
  // Entry indexes.
  static constexpr int DefaultEntry = -3;
  static constexpr int CustomEntry = -2;
  static constexpr int NoEntry = -1;
  static constexpr int FixedCount = 40;
  static constexpr int SystemCount = 25;
  static constexpr int FirstSystemCell = 40;

  static constexpr int CellSize = 19;
  static constexpr int Columns = 8;
  static constexpr int Rows = 5;
  static constexpr int SystemRows = 4;
  static constexpr int CombLevels = 7;
  static constexpr int BrightnessBarWidth = 20;

  explicit TColorPopup(TColorPicker* picker);

  // The table of fixed colours (index 0..39) and the system colours
  // (index 0..24 of the system cells) with their hint texts.
  static TColor FixedColor(int index);
  static const char* FixedColorName(int index);
  static TColor SystemCellColor(int index);
  static const char* SystemCellHint(int index);

  QString DefaultText() const { return defaultText_; }
  void SetDefaultText(const QString& value);
  QString CustomText() const { return customText_; }
  // An emptied custom text drops a custom selection.
  void SetCustomText(const QString& value);
  bool ShowSystemColors() const { return showSystemColors_; }
  void SetShowSystemColors(bool value);
  int Spacing() const { return spacing_; }
  // Negative values become 0.
  void SetSpacing(int value);
  int Edge() const { return edge_; }

  int Selected() const { return selected_; }
  int Hot() const { return hot_; }
  void SetHot(int entry);
  // 0 none; k > 0 cell k - 1 of the colour comb; k < 0 cell -k - 1 of the
  // grey comb.
  int CombSelection() const { return combSelection_; }
  double Brightness() const { return brightness_; }
  // Clamped to 0..1; rebuilds the colour comb.
  void SetBrightness(double value);
  int CombRadius() const { return combRadius_; }
  int HexSize() const { return hexSize_; }
  int DragMode() const { return dragMode_; }

  // The combs, built on first need.
  const std::vector<TCombArray>& ColorComb();
  const std::vector<TCombArray>& GreyComb();

  // Layout, in popup coordinates.
  QSize FullSize() const { return QSize(width_, fullHeight_); }
  int ShortHeight() const { return shortHeight_; }
  QRect CellRect(int index) const;
  QRect DefaultRect() const { return defaultRect_; }
  QRect CustomRect() const { return customRect_; }
  QRect CustomSwatchRect() const;
  QRect CombRect() const { return combRect_; }
  QRect GreyRect() const { return greyRect_; }
  QRect BrightnessRect() const { return brightRect_; }
  // Whether an entry is shown: a special entry needs its caption, a system
  // cell needs ShowSystemColors.
  bool HasEntry(int entry) const;
  int LastCell() const { return showSystemColors_ ? FirstSystemCell + SystemCount - 1 : FixedCount - 1; }
  // The entry under p (NoEntry over none; the combs are not entries).
  int EntryAt(QPoint p) const;
  // The cell of a comb whose hexagon holds p: k + 1 for the colour comb,
  // -k - 1 for the grey comb, 0 for none. Only while the combs are shown.
  int CombCellAt(QPoint p);
  bool CombsShown() const { return selected_ == CustomEntry && HasEntry(CustomEntry); }

  // Selects the entry that stands for a colour (see the .cpp).
  void SelectEntryOfColor(TColor color);
  // The colour an entry gives when chosen: a cell's colour, the selected
  // comb cell's for the custom entry, clNone when it gives none.
  TColor EntryColor(int entry);
  // The entry the arrow key leads to from entry.
  int NextEntry(int entry, int key) const;
  // The hint shown over p (empty for none), before the picker's fallback.
  QString HintText(QPoint p);

  // Sets the height for the combs' state and moves the popup below its
  // owner.
  void PlaceAndSize();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  friend class TColorPicker;
  void Layout();
  void BuildColorComb();
  void BuildGreyComb();
  void CombHandling(QPoint p);
  void SelectEntry(int entry);
  void CloseWithChoice(int entry);
  void PaintEntryFrame(TCanvas& canvas, const QRect& r, int entry);
  void PaintCell(TCanvas& canvas, int index);
  void PaintCombs(TCanvas& canvas);
  void PaintHexagon(TCanvas& canvas, int x, int y, int radius, TColor color, bool xorOutline);
  TColor Background() const;

  TColorPicker* picker_;
  QString defaultText_, customText_;
  bool showSystemColors_ = false;
  int edge_;
  int spacing_ = 4;
  int selected_ = NoEntry;
  int hot_ = NoEntry;
  int combSelection_ = 0;
  double brightness_ = 1.0;
  int combRadius_ = 66;
  int hexSize_ = 12;
  int dragMode_ = 0;
  bool pressed_ = false;
  std::vector<TCombArray> colorComb_, greyComb_;

  int width_ = 0, shortHeight_ = 0, fullHeight_ = 0;
  int gridTop_ = 0, systemTop_ = 0, systemLineY_ = -1, customLineY_ = -1;
  QRect defaultRect_, customRect_, combRect_, greyRect_, brightRect_;
};

class TColorPicker : public QWidget {
  Q_OBJECT
 public:
  // 45 x 22, black, flat indicator, transparent, button-face colour.
  explicit TColorPicker(QWidget* parent = nullptr);

  TColor SelectionColor() const { return selectionColor_; }
  // When different: stored, repainted, the open popup selects its entry,
  // OnChange.
  void SetSelectionColor(TColor value);
  QString CustomText() const { return popup_->CustomText(); }
  void SetCustomText(const QString& value);
  QString DefaultText() const { return popup_->DefaultText(); }
  void SetDefaultText(const QString& value);
  bool ShowSystemColors() const { return popup_->ShowSystemColors(); }
  void SetShowSystemColors(bool value);
  int PopupSpacing() const { return popup_->Spacing(); }
  void SetPopupSpacing(int value);
  bool ClickDropDown() const { return clickDropDown_; }
  void SetClickDropDown(bool value) { clickDropDown_ = value; }
  TIndicatorBorder IndicatorBorder() const { return indicatorBorder_; }
  void SetIndicatorBorder(TIndicatorBorder value);
  int Margin() const { return margin_; }
  void SetMargin(int value);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value);
  TColor Color() const { return color_; }
  void SetColor(TColor value);
  // The picker sits inside a colour edit: its popup opens below the edit.
  bool Embedded() const { return embedded_; }
  void SetEmbedded(bool value) { embedded_ = value; }
  // Hints of the popup's entries, shown only with ShowHint; Hint is the
  // fallback text.
  bool ShowHint() const { return showHint_; }
  void SetShowHint(bool value) { showHint_ = value; }
  QString Hint() const { return hint_; }
  void SetHint(const QString& value) { hint_ = value; }
  // An accelerator ("&x") of the caption clicks the picker.
  QString Caption() const { return caption_; }
  void SetCaption(const QString& value);

  bool DroppedDown() const { return droppedDown_; }
  // Opens or closes the popup; nothing when unchanged or when
  // OnDropChanging refuses.
  void DropDown(bool Show);
  // Opens the popup unless a colour popup opened or closed less than 0.3 s
  // ago; answers whether it is open.
  bool DropDownGuarded();
  TColorPopup* Popup() const { return popup_; }
  // The control the popup opens under.
  QWidget* PopupOwner();

  // The default entry was chosen: ColorPopupDefaultColor becomes the
  // colour unless it is clNone, then OnDefaultSelect.
  virtual void DefaultSelect();

 signals:
  void OnChange();
  void OnClick();
  void OnDblClick();
  void OnDefaultSelect();
  void OnDropChanged();
  // May refuse the change. Connect directly.
  void OnDropChanging(bool& Allowed);
  // May change the hint of the special entries (Cell -3 or -2) and of the
  // comb area (Cell -2). Connect directly.
  void OnHint(int Cell, QString& Hint);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  friend class TColorPopup;
  void TextsChanged();
  // The popup was hidden without DropDown (with a window behind the picker).
  void PopupHidden();
  TColor selectionColor_ = clBlack;
  TColor color_ = clBtnFace;
  TIndicatorBorder indicatorBorder_ = ibFlat;
  int margin_ = 0;
  bool transparent_ = true;
  bool droppedDown_ = false;
  bool clickDropDown_ = true;
  bool embedded_ = false;
  bool showHint_ = false;
  bool pressed_ = false;
  QString hint_, caption_;
  int shortcutId_ = 0;
  TColorPopup* popup_;
};
