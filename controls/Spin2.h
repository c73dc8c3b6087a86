// The number fields of the dialogs and the tool palette: TSpinEdit2
// (integers) and TFloatSpinEdit (real numbers) on TCustomSpinEdit, a
// one-line edit that takes only the characters of a number, with optional
// up/down arrows inside its right edge and an optional drop button that
// opens a menu of preset values.
//
// Unlike QSpinBox, MinValue = MaxValue means no limit, and an emptied field
// stays empty (the dialog base refills it).
#pragma once

#include <QLineEdit>
#include <QMenu>
#include <QPointer>

#include "controls/PrevNextBtn.h"
#include "platform/ui/ControlUtils.h"

// A number in a pattern of the toolkit's FormatFloat kind: "0" is a digit
// always shown, "#" a digit shown when significant, one "." the place of
// the decimal separator, "," in the integer part asks for thousands groups;
// separators are the default locale's (QLocale()). Other characters, and
// text in quotes, are copied: those before the first digit place before the
// number, all others after it. The value is rounded half away from zero on
// its exact binary value, and a number that shows as zero has no sign. Only
// the first ";" section is used. NaN and infinities give "NAN", "INF" and
// "-INF".
QString FormatFloat(const QString& format, double value);

// The number text of a preset menu caption: characters up to the first
// blank; "." turned into the locale's decimal separator; digits, "+", "-"
// and the separator kept, everything else skipped ("12.5 %" gives "12,5"
// with a French separator, "1 024 x 768" gives "1").
QString PresetCaptionToNumberText(const QString& caption);

class TCustomSpinEdit : public QLineEdit {
  Q_OBJECT
 public:
  static constexpr int DefaultWidth = 65;
  static constexpr int DropButtonWidth = 15;

  explicit TCustomSpinEdit(QWidget* parent = nullptr);

  bool ShowUpDown() const { return upDown_ != nullptr; }
  void SetShowUpDown(bool value);
  bool ShowDropButton() const { return dropButton_ != nullptr; }
  void SetShowDropButton(bool value);
  // Not owned; a shared menu learns its edit through its Tag object.
  QMenu* DropDownMenu() const { return menu_; }
  void SetDropDownMenu(QMenu* menu) { menu_ = menu; }
  bool AutoSelect() const { return autoSelect_; }
  void SetAutoSelect(bool value) { autoSelect_ = value; }
  bool Ctl3D() const { return ctl3D_; }
  void SetCtl3D(bool value);

  TMyUpDown* UpDown() const { return upDown_; }
  TPrevNextButton* DropButton() const { return dropButton_; }
  // 15 with themes, else 13.
  static int UpDownWidth();
  // The font's line height and 8 border units with Ctl3D (6 without).
  int MinimumEditHeight() const;

  // Whether a typed character other than a digit may go in.
  virtual bool IsValidChar(QChar key) const;
  virtual void StepUp() {}
  virtual void StepDown() {}
  // The canonical text of the current value.
  virtual QString GetValueText() const { return text(); }

  // What a click on the drop button does: beep while read-only, else open
  // the preset menu below the edit (see the re-open guard); the number of a
  // chosen top-level item becomes the text, then OnSelectItem. Returns when
  // the menu has closed.
  void DropDownClick();

 signals:
  // The text changed, by the user or by program (Value, steps, presets).
  void OnChange();
  void OnSelectItem(bool Changed);

 protected:
  // Caret (or selection start) at the beginning of the text.
  bool CaretAtStart() const;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Layout();
  void UpDownClick(TUDBtnType button);
  void ChooseItem(QAction* item);
  QPointer<TMyUpDown> upDown_;
  QPointer<TPrevNextButton> dropButton_;
  QPointer<QMenu> menu_;
  bool autoSelect_ = true;
  bool ctl3D_ = true;
  TReopenGuard guard_;
};

class TSpinEdit2 : public TCustomSpinEdit {
  Q_OBJECT
 public:
  explicit TSpinEdit2(QWidget* parent = nullptr);

  // The integer of the text, MinValue when it is none; then clamped.
  int Value() const;
  // Sets the decimal text of the clamped value (OnChange when it differs).
  void SetValue(int value);
  int MinValue() const { return minValue_; }
  void SetMinValue(int value) { minValue_ = value; }
  int MaxValue() const { return maxValue_; }
  void SetMaxValue(int value) { maxValue_ = value; }
  int Increment() const { return increment_; }
  void SetIncrement(int value) { increment_ = value; }
  // Clamped to MinValue..MaxValue unless they are equal.
  int Clamp(int64_t value) const;

  bool IsValidChar(QChar key) const override;
  void StepUp() override;
  void StepDown() override;
  QString GetValueText() const override;

 private:
  int minValue_ = 0;
  int maxValue_ = 0;
  int increment_ = 1;
};

class TFloatSpinEdit : public TCustomSpinEdit {
  Q_OBJECT
 public:
  explicit TFloatSpinEdit(QWidget* parent = nullptr);

  // The number of the text in the locale's format, MinValue when it is
  // none (an empty text too); then clamped.
  double Value() const;
  // Sets the clamped value written with Format.
  void SetValue(double value);
  double MinValue() const { return minValue_; }
  void SetMinValue(double value) { minValue_ = value; }
  double MaxValue() const { return maxValue_; }
  void SetMaxValue(double value) { maxValue_ = value; }
  double Increment() const { return increment_; }
  void SetIncrement(double value) { increment_ = value; }
  const QString& Format() const { return format_; }
  // An empty pattern becomes "0.00"; the value is written again in the new
  // format without OnChange.
  void SetFormat(const QString& value);
  double Clamp(double value) const;

  bool IsValidChar(QChar key) const override;
  void StepUp() override;
  void StepDown() override;
  QString GetValueText() const override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  double minValue_ = 0;
  double maxValue_ = 0;
  double increment_ = 1.0;
  QString format_ = QStringLiteral("0.00");
};

// Set the value with the edit's change signals blocked.
void SetSpinValueSilently(TSpinEdit2* edit, int value);
void SetFloatSpinValueSilently(TFloatSpinEdit* edit, double value);
