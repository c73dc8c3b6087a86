// TSpecialEdit, a read-only-looking text field: it shows a text set by
// program (a path, shortened to fit), or works as a list chooser whose text
// is the caption of the chosen item of its drop-down menu.
#pragma once

#include <QMenu>
#include <QPointer>
#include <QString>

#include "controls/PrevNextBtn.h"
#include "controls/XPParams.h"
#include "platform/ui/ControlUtils.h"

class QAction;
class QFontMetrics;

// The text when it fits in maxWidth pixels; otherwise the longest run of
// its first characters, grown one at a time while it and "..." fit, less
// its last character, and "..." (one or two characters that do not fit
// give "...").
QString MinimizeTextToWidth(const QString& text, const QFontMetrics& metrics, int maxWidth);

// A path shortened to maxWidth pixels: folders after the root are replaced
// by "..." one by one from the first ("/.../c/file"), then the root goes
// (".../file"), and at last the name stands alone.
QString MinimizePathToWidth(const QString& path, const QFontMetrics& metrics, int maxWidth);

// Whether a text is a path for MinimizeText: a drive ("C:...") or a
// root-anchored path ("/..." or "~/...").
bool LooksLikePath(const QString& text);

class TSpecialEdit : public TThemedCustomControl {
  Q_OBJECT
 public:
  static constexpr int ButtonWidth = 15;

  explicit TSpecialEdit(QWidget* parent = nullptr);

  // With a drop-down menu: the caption of item ItemIndex (separators not
  // counted) without its first "&", empty when there is none; without a
  // menu: the stored text.
  QString Text() const;
  // Ignored while a menu is set. OnChange when the text changes.
  void SetText(const QString& value);
  int ItemIndex() const { return itemIndex_; }
  // Negative values store -1; with a menu, a change repaints and fires
  // OnChange.
  void SetItemIndex(int value);
  QMenu* DropDownMenu() const { return menu_; }
  void SetDropDownMenu(QMenu* menu);
  bool MinimizeText() const { return minimizeText_; }
  void SetMinimizeText(bool value);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  bool ShowButton() const { return button_ != nullptr; }
  void SetShowButton(bool value);
  TPNStyle ButtonStyle() const { return button_ ? button_->Style() : stDown; }
  void SetButtonStyle(TPNStyle value);
  TPrevNextButton* DropButton() const { return button_; }

  // Index among the menu's top-level items of the n-th item that is not a
  // separator; -1 without a menu or out of range.
  int MenuIndexOfItem(int n) const;
  // How many non-separator items precede item; -1 when it is not a
  // top-level item of the menu.
  int ItemIndexOfMenuItem(const QAction* item) const;

  // The height the font needs: its line height and 8 border units with
  // Ctl3D, 6 without.
  int CalcHeight() const;
  // The text as painted: shortened with MinimizeText, then OnDisplayText.
  QString DisplayText();
  // The rectangle the text is drawn in.
  QRect TextRect() const;

  // Opens the menu below the field (see the re-open guard) with the item of
  // ItemIndex checked; a chosen top-level item becomes ItemIndex, then
  // OnSelectItem. Returns when the menu has closed.
  void DropDown();
  // A click on the field: the drop-down unless read-only, then OnClick.
  void Click();

 signals:
  void OnChange();
  void OnClick();
  void OnBtnClick();
  void OnSelectItem(bool Changed);
  // May change the text about to be painted. Connect directly.
  void OnDisplayText(QString& Text);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void UpdateButton();
  void LayoutButton();
  void ButtonClick();
  QPointer<TPrevNextButton> button_;
  QPointer<QMenu> menu_;
  int itemIndex_ = -1;
  bool minimizeText_ = false;
  bool readOnly_ = false;
  bool pressed_ = false;
  QString text_;
  TReopenGuard guard_;
};
