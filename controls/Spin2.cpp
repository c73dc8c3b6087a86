/*
 * Implements line edits for whole and floating-point numbers, with step arrows and a preset menu,
 * and the number formatting they use. The text is the only store of the value: Value() parses and
 * clamps it at each call, and SetValue() writes it formatted. The base class does layout, key
 * filtering, menu and focus, and leaves stepping, extra characters and the canonical text to the
 * derived classes. Text may be out of range while the field has the focus; leaving the field
 * rewrites it. OnChange hangs on textChanged, so blocking the edit's signals silences both.
 */
#include "controls/Spin2.h"

#include <QAction>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QSignalBlocker>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <vector>

#include "controls/FoncUtils.h"
#include "controls/XPParams.h"
#include "platform/graphics/Canvas.h"
#include "platform/ui/BitmapImage.h"
#include "platform/ui/SystemColors.h"
#include "platform/ui/SystemMetrics.h"

namespace {

QChar DecimalSeparator() {
  const QString s = QLocale().decimalPoint();
  return s.isEmpty() ? QLatin1Char('.') : s[0];
}

bool IsAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// A key's text that only edits or runs a shortcut (Backspace, Enter,
// Escape, Tab, Ctrl+C, Ctrl+V, ...): Qt's line edit keeps its meaning.
bool IsControlText(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() >= 32 && c.unicode() != 127) return false;
  return true;
}

// Adds one to the last digit of a digit string, carrying to the left.
void IncrementDigits(std::string& digits) {
  // "199" becomes "200"; "99" becomes "100", one digit longer, which the caller has to allow for.
  for (auto i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
}

}  // namespace

QString FormatFloat(const QString& format, double value) {
  if (std::isnan(value)) return QStringLiteral("NAN");
  if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");

  // Read the first section of the pattern.
  QString prefix, suffix;
  int minInt = 0, maxDec = 0, minDec = 0;
  bool seenDigit = false, seenPoint = false, thousands = false;
  const qsizetype end = format.indexOf(QLatin1Char(';'));
  const QString section = end >= 0 ? format.left(end) : format;
  // Literals before the first digit place go to the prefix, later ones to the suffix. minInt
  // counts the '0' places before the point, maxDec all places after it, and minDec is the position
  // of the last '0' there: "0.0#" gives 1, 2 and 1.
  for (qsizetype i = 0; i < section.size(); ++i) {
    const QChar c = section[i];
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
      const qsizetype close = section.indexOf(c, i + 1);
      const QString quoted = section.mid(i + 1, close < 0 ? -1 : close - i - 1);
      (seenDigit ? suffix : prefix) += quoted;
      // An unclosed quote takes the rest of the section.
      i = close < 0 ? section.size() : close;
    } else if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
      seenDigit = true;
      if (seenPoint) {
        ++maxDec;
        if (c == QLatin1Char('0')) minDec = maxDec;
      } else if (c == QLatin1Char('0')) {
        ++minInt;
      }
    } else if (c == QLatin1Char('.') && !seenPoint) {
      seenDigit = seenPoint = true;
    } else if (c == QLatin1Char(',') && !seenPoint) {
      // Only the presence of a comma counts, not its place: it turns on grouping by three.
      seenDigit = thousands = true;
    } else {
      (seenDigit ? suffix : prefix) += c;
    }
  }

  // With at most 1000 decimals, the digit after them that decides the rounding is still among the
  // 1100 printed.
  maxDec = std::min(maxDec, 1000);
  minDec = std::min(minDec, maxDec);
  // The exact decimal expansion of |value| (a double has at most 1074
  // fractional digits), then rounding half away from zero at maxDec.
  std::vector<char> buffer(1500);
  // The largest double has 309 integer digits, so 309 + 1 + 1100 characters and the terminator fit
  // in the 1500.
  std::snprintf(buffer.data(), buffer.size(), "%.1100f", std::fabs(value));
  const std::string exact(buffer.data());
  const auto point = exact.find('.');
  std::string digits = exact.substr(0, point) + exact.substr(point + 1, maxDec);
  // The expansion is exact, so one digit decides: 0.125 to two places gives 0.13, while 1.005 is
  // stored slightly below its name and gives 1.00.
  const bool up = exact[point + 1 + maxDec] >= '5';
  if (up) IncrementDigits(digits);
  // Counted from the right, because the carry may have added a digit: 9.996 to two places goes
  // from "999" to "1000", which splits into "10" and "00".
  std::string intPart = digits.substr(0, digits.size() - maxDec);
  std::string decPart = digits.substr(digits.size() - maxDec);
  while (static_cast<int>(decPart.size()) > minDec && decPart.back() == '0') decPart.pop_back();
  // This empties the integer part of a value below 1, and minInt fills it again: 0.5 gives "0.50"
  // with "0.00" but ".5" with "#.##".
  intPart.erase(0, std::min(intPart.find_first_not_of('0'), intPart.size()));
  if (static_cast<int>(intPart.size()) < minInt) intPart.insert(0, minInt - intPart.size(), '0');
  // A negative value that rounds to zero loses its minus: -0.001 with "0.00" gives "0.00".
  const bool zero = (intPart + decPart).find_first_not_of('0') == std::string::npos;

  QString number = QString::fromStdString(intPart);
  if (thousands) {
    const QString group = QLocale().groupSeparator();
    // Going from the right keeps the remaining positions valid: 1234567 gets its separators at 4
    // and then at 1.
    for (qsizetype i = number.size() - 3; i > 0; i -= 3) number.insert(i, group);
  }
  if (!decPart.empty()) number += QString(DecimalSeparator()) + QString::fromStdString(decPart);
  // The sign goes in front of the prefix: -5 with "$0" gives "-$5".
  return (value < 0 && !zero ? QStringLiteral("-") : QString()) + prefix + number + suffix;
}

// Reading stops at the first space: "10.5 cm" gives "10.5", or "10,5" where the comma is the
// decimal separator. Other characters before the space, such as "&" or "%", are skipped.
QString PresetCaptionToNumberText(const QString& caption) {
  const QChar sep = DecimalSeparator();
  QString number;
  for (QChar c : caption) {
    if (c == QLatin1Char(' ')) break;
    if (c == QLatin1Char('.')) c = sep;
    if (IsAsciiDigit(c) || c == QLatin1Char('+') || c == QLatin1Char('-') || c == sep) number += c;
  }
  return number;
}

// ---- TCustomSpinEdit -------------------------------------------------------

TCustomSpinEdit::TCustomSpinEdit(QWidget* parent) : QLineEdit(parent) {
  setFrame(false);  // ours is drawn in paintEvent
  setText(QStringLiteral("0"));
  connect(this, &QLineEdit::textChanged, this, [this] { emit OnChange(); });
  setMinimumHeight(MinimumEditHeight());
  resize(DefaultWidth, MinimumEditHeight());
  SetShowUpDown(true);
  Layout();
}

int TCustomSpinEdit::UpDownWidth() { return ThemesOn ? 15 : 13; }

int TCustomSpinEdit::MinimumEditHeight() const {
  return fontMetrics().height() + (ctl3D_ ? 8 : 6) * GetSystemMetrics(SM_CYBORDER);
}

void TCustomSpinEdit::SetShowUpDown(bool value) {
  if (value == ShowUpDown()) return;
  if (value) {
    upDown_ = new TMyUpDown(this);
    upDown_->SetClickMode(cmMulti);
    // Without this the arrows would inherit the line edit's text cursor.
    upDown_->setCursor(Qt::ArrowCursor);
    connect(upDown_, &TMyUpDown::OnClick, this, &TCustomSpinEdit::UpDownClick);
    upDown_->show();
  } else {
    // This clears the QPointer, so Layout() gives the room back to the text.
    delete upDown_.data();
  }
  Layout();
}

void TCustomSpinEdit::SetShowDropButton(bool value) {
  if (value == ShowDropButton()) return;
  if (value) {
    dropButton_ = new TPrevNextButton(this);
    dropButton_->SetStyle(stDown);
    dropButton_->setCursor(Qt::ArrowCursor);
    // The button keeps its default mode cmUp, so the menu opens when the mouse button is released.
    connect(dropButton_, &TPrevNextButton::OnClick, this, &TCustomSpinEdit::DropDownClick);
    dropButton_->show();
  } else {
    delete dropButton_.data();
  }
  Layout();
}

void TCustomSpinEdit::SetCtl3D(bool value) {
  if (value == ctl3D_) return;
  ctl3D_ = value;
  setMinimumHeight(MinimumEditHeight());
  Layout();
  update();
}

bool TCustomSpinEdit::IsValidChar(QChar) const { return false; }

bool TCustomSpinEdit::CaretAtStart() const {
  // Typed text replaces a selection, so the selection's start is where it lands: with all of "120"
  // selected, a minus is accepted.
  return (hasSelectedText() ? selectionStart() : cursorPosition()) == 0;
}

void TCustomSpinEdit::Layout() {
  const int fw = EditFrameWidth(bsSingle, ctl3D_);
  setContentsMargins(fw, fw, fw, fw);
  const QRect client = rect().adjusted(fw, fw, -fw, -fw);
  const int clientRight = client.left() + client.width();  // exclusive
  if (dropButton_)
    dropButton_->setGeometry(clientRight - DropButtonWidth, client.top(), DropButtonWidth,
                             client.height());
  const int udw = UpDownWidth();
  if (upDown_) {
    // With themes the up-down reaches one pixel over the frame, except on the right when a drop
    // button stands there.
    const QRect grown = ThemesOn ? client.adjusted(-1, -1, 1, 1) : client;
    const int right = dropButton_ ? clientRight - DropButtonWidth - (ThemesOn ? 1 : 0)
                                  : grown.left() + grown.width();
    upDown_->setGeometry(right - udw, grown.top(), udw, grown.height());
  }
  // The text stops short of the buttons.
  const int textRight =
      client.width() + 1 - (dropButton_ ? DropButtonWidth + 1 : 0) - (upDown_ ? udw + 1 : 0);
  // A client of 76 with only a 15 pixel up-down gives textRight = 76 + 1 - 16 = 61 and a margin of
  // 15. Without buttons the difference is -1, which becomes 0.
  setTextMargins(0, 0, std::max(0, client.width() - textRight), 0);
}

void TCustomSpinEdit::UpDownClick(TUDBtnType button) {
  if (isReadOnly()) {
    MessageBeep();
    return;
  }
  if (button == btNext) StepUp();
  else StepDown();
}

void TCustomSpinEdit::DropDownClick() {
  if (isReadOnly()) {
    MessageBeep();
    return;
  }
  if (!menu_ || !guard_.CanOpen()) return;
  SetTagObject(menu_, this);
  // Modal, as the toolkit's popup: the pick is handled before this returns.
  const QPointer<TCustomSpinEdit> alive(this);
  const QPointer<QMenu> menu = menu_;
  QAction* chosen = menu->exec(DropDownPoint(this));
  if (!alive) return;
  // Noted only after the menu has closed, and only if the edit outlived it.
  guard_.Note();
  if (chosen && menu && menu->actions().contains(chosen)) ChooseItem(chosen);
}

void TCustomSpinEdit::ChooseItem(QAction* item) {
  const QString number = PresetCaptionToNumberText(item->text());
  const bool changed = number != text();
  // The number is not clamped here: with a maximum of 100, a preset of 5000 shows as 5000 while
  // Value() gives 100, until the focus leaves. OnChange fires before OnSelectItem.
  if (changed) setText(number);
  emit OnSelectItem(changed);
}

void TCustomSpinEdit::keyPressEvent(QKeyEvent* event) {
  if (!isReadOnly() && upDown_) {
    // The arrow key still goes on to QLineEdit below; a read-only edit does not step.
    if (event->key() == Qt::Key_Up) StepUp();
    else if (event->key() == Qt::Key_Down) StepDown();
  }
  const QString typed = event->text();
  if (!typed.isEmpty() && !IsControlText(typed)) {
    for (const QChar c : typed)
      if (!IsAsciiDigit(c) && !IsValidChar(c)) {
        // Accepted, so that the refused key does not travel on to the parent widget.
        event->accept();
        MessageBeep();
        return;
      }
  }
  QLineEdit::keyPressEvent(event);
}

void TCustomSpinEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // Entered from the keyboard or by program, not by a click, and not just
  // back from a menu or another window.
  switch (event->reason()) {
    case Qt::MouseFocusReason:
    case Qt::PopupFocusReason:
    case Qt::ActiveWindowFocusReason:
      break;
    default:
      if (autoSelect_) selectAll();
  }
}

void TCustomSpinEdit::focusOutEvent(QFocusEvent* event) {
  // A menu or another window taking the keyboard does not leave the field.
  if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason) {
    // With whole numbers "007" becomes "7", and 500 becomes 100 when that is the maximum; an empty
    // field stays empty. This comes before the base handler, so whatever that emits finds the
    // corrected text.
    const QString canonical = GetValueText();
    if (!text().isEmpty() && text() != canonical) setText(canonical);
  }
  QLineEdit::focusOutEvent(event);
}

void TCustomSpinEdit::resizeEvent(QResizeEvent* event) {
  if (height() < MinimumEditHeight()) {
    // This resize brings its own event at the minimum height, and that one reaches Layout().
    resize(width(), MinimumEditHeight());
    return;
  }
  QLineEdit::resizeEvent(event);
  Layout();
}

void TCustomSpinEdit::paintEvent(QPaintEvent* event) {
  // The line edit paints first, since it would otherwise cover the frame.
  QLineEdit::paintEvent(event);
  TPaintBuffer buffer;
  TCanvas& canvas = buffer.Begin(width(), height());
  DrawEditFrame(canvas, Rect(0, 0, width(), height()), bsSingle, ctl3D_,
                FromQColor(palette().color(QPalette::Base)));
  QPainter painter(this);
  buffer.Draw(painter);
}

void TCustomSpinEdit::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    setMinimumHeight(MinimumEditHeight());
    // A new font sets the height to its minimum, even if the edit was taller.
    resize(width(), MinimumEditHeight());
  }
  QLineEdit::changeEvent(event);
}

// ---- TSpinEdit2 ------------------------------------------------------------

TSpinEdit2::TSpinEdit2(QWidget* parent) : TCustomSpinEdit(parent) {}

// Equal limits mean no limits beyond those of int; otherwise std::clamp needs the minimum below
// the maximum. The 64-bit argument lets a step past INT_MAX arrive here without overflow and be
// cut back.
int TSpinEdit2::Clamp(int64_t value) const {
  if (minValue_ != maxValue_) value = std::clamp<int64_t>(value, minValue_, maxValue_);
  return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

int TSpinEdit2::Value() const {
  return Clamp(StrToIntClamp(text().toStdString(), minValue_, INT_MIN, INT_MAX));
}

void TSpinEdit2::SetValue(int value) { setText(QString::number(Clamp(value))); }

// Signs are taken only in first place, and only when negative values are possible: with a range of
// 0 to 100 even '+' is refused. Digits never get here, as keyPressEvent accepts them itself.
bool TSpinEdit2::IsValidChar(QChar key) const {
  return (key == QLatin1Char('+') || key == QLatin1Char('-')) &&
         (minValue_ == maxValue_ || minValue_ < 0) && CaretAtStart();
}

// Steps start from the clamped value, not the raw text: 500 typed with a maximum of 100 and a step
// of 1 goes down to 99. At a limit already shown the text stays the same, so OnChange does not
// fire.
void TSpinEdit2::StepUp() { setText(QString::number(Clamp(int64_t(Value()) + increment_))); }
void TSpinEdit2::StepDown() { setText(QString::number(Clamp(int64_t(Value()) - increment_))); }

QString TSpinEdit2::GetValueText() const { return QString::number(Value()); }

// ---- TFloatSpinEdit --------------------------------------------------------

TFloatSpinEdit::TFloatSpinEdit(QWidget* parent) : TCustomSpinEdit(parent) {
  setText(QStringLiteral("0") + DecimalSeparator() + QStringLiteral("00"));
}

// Equal limits mean no limits, as for whole numbers.
double TFloatSpinEdit::Clamp(double value) const {
  if (minValue_ == maxValue_) return value;
  if (value < minValue_) return minValue_;
  if (value > maxValue_) return maxValue_;
  return value;
}

double TFloatSpinEdit::Value() const {
  // The infinite bounds leave the range to Clamp(), which knows when it does not apply.
  const long double v =
      StrToFloatClamp(text().toStdString(), minValue_, -HUGE_VALL, HUGE_VALL);
  return Clamp(static_cast<double>(v));
}

void TFloatSpinEdit::SetValue(double value) { setText(FormatFloat(format_, Clamp(value))); }

void TFloatSpinEdit::SetFormat(const QString& value) {
  if (value == format_) return;
  // Read before the format changes. The text is then rewritten without OnChange, though the value
  // may be rounded: 1.25 becomes 1.3 with "0.0".
  const double current = Value();
  format_ = value.isEmpty() ? QStringLiteral("0.00") : value;
  const QSignalBlocker silent(this);
  SetValue(current);
}

bool TFloatSpinEdit::IsValidChar(QChar key) const {
  if (key == QLatin1Char('+') || key == QLatin1Char('-'))
    return (minValue_ == maxValue_ || minValue_ < 0) && CaretAtStart();
  const QChar sep = DecimalSeparator();
  // One separator at most, and none for a format without decimals.
  return key == sep && format_.contains(QLatin1Char('.')) && !text().contains(sep);
}

// The sum is rounded to the format and the next step starts from that text, so a step too small to
// show has no effect: 1.0 + 0.04 with "0.0" stays "1.0".
void TFloatSpinEdit::StepUp() { SetValue(Value() + increment_); }
void TFloatSpinEdit::StepDown() { SetValue(Value() - increment_); }

QString TFloatSpinEdit::GetValueText() const { return FormatFloat(format_, Value()); }

void TFloatSpinEdit::keyPressEvent(QKeyEvent* event) {
  const QChar sep = DecimalSeparator();
  if (event->text() == QLatin1String(".") && sep != QLatin1Char('.')) {
    // A typed point stands for the locale's separator, so the key is replayed with that text. The
    // accepted flag is copied back so that the original event travels on, or stops, as the
    // replayed one would.
    QKeyEvent local(event->type(), event->key(), event->modifiers(), QString(sep),
                    event->isAutoRepeat(), event->count());
    TCustomSpinEdit::keyPressEvent(&local);
    event->setAccepted(local.isAccepted());
    return;
  }
  TCustomSpinEdit::keyPressEvent(event);
}

void SetSpinValueSilently(TSpinEdit2* edit, int value) {
  if (!edit) return;
  // Blocks all signals of the edit until the return, then restores the earlier blocking state, so
  // nested use works.
  const QSignalBlocker silent(edit);
  edit->SetValue(value);
}

void SetFloatSpinValueSilently(TFloatSpinEdit* edit, double value) {
  if (!edit) return;
  const QSignalBlocker silent(edit);
  edit->SetValue(value);
}
