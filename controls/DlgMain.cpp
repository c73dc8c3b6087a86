/*
 * Runs the life of a dialog from showing to hiding. Showing places the window, focuses a control,
 * registers the dialog with the main window's services according to its placement mode and then
 * loads its saved values; hiding gives the registration back and may save the values. The
 * registrations found at each showing are kept on one stack shared by the dialogs, so nested
 * dialogs can close in any order. While a dialog is shown, an event filter on the application lets
 * it handle Enter and Esc before the focused control does. Controls travel to and from the
 * settings file as text, keyed by object name.
 */
#include "controls/DlgMain.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "controls/ColorEditor.h"
#include "controls/ColorPicker.h"
#include "controls/FoncUtils.h"
#include "controls/MyDirection.h"
#include "controls/MyMenu.h"
#include "controls/MySlider.h"
#include "controls/SpecialEdit.h"
#include "controls/Spin2.h"
#include "controls/XPParams.h"
#include "pixel/MainFormServices.h"
#include "platform/core/IniFile.h"
#include "platform/core/Numbers.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/ControlUtils.h"

std::string DialogsIniFileName;
bool DialogParamsSwitch = false;

namespace {

// What the profile reader answers for a key that is absent.
const QString kMissing = QStringLiteral("ERR!");

// One saved image-dialog link: the registration a dialog found when it was
// shown in a placement mode, given back when it hides.
struct TImageDialogLink {
  const TMainDialogForm* Owner;
  QPointer<QWidget> Saved;
  bool WasPipette;
  uint8_t Mode;  // the placement mode the owner was shown in
};

// A stack, not a single slot, so that nested dialogs each give back what
// they found.
std::vector<TImageDialogLink>& Links() {
  static std::vector<TImageDialogLink> links;
  return links;
}

int IntOf(const QString& v) { return StrToIntClamp(v.toStdString(), 0, INT_MIN, INT_MAX); }

// Whether a button's clicked signal reaches a handler.
struct TSignalProbe : QObject {
  // isSignalConnected is protected in QObject. Naming it through this derived struct gives a
  // member pointer that can be called on any button.
  static bool HasClickHandler(const QAbstractButton* button) {
    static const QMetaMethod clicked = QMetaMethod::fromSignal(&QAbstractButton::clicked);
    return button && (button->*(&TSignalProbe::isSignalConnected))(clicked);
  }
};

bool Usable(const QPushButton* button) {
  // isVisible also asks the parents, so a button on a hidden page does not count as usable.
  return button && button->isVisible() && button->isEnabled();
}

bool IsMemo(const QObject* o) {
  return qobject_cast<const QPlainTextEdit*>(o) || qobject_cast<const QTextEdit*>(o);
}

// The own flags of a control, as the toolkit's Visible and Enabled were
// (not those of its parents).
bool OwnVisible(const QWidget* w) { return !w->isHidden(); }
bool OwnEnabled(const QWidget* w) { return !w->testAttribute(Qt::WA_ForceDisabled); }

// Controls whose child widgets are their own parts, not the dialog's.
bool IsCompoundControl(const QWidget* w) {
  // A plain QScrollArea is only a container for the dialog's controls, so its content is still
  // searched; memos, lists and other scrolling views are not.
  if (qobject_cast<const QAbstractScrollArea*>(w)) return !qobject_cast<const QScrollArea*>(w);
  return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
         qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
         qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QTabBar*>(w) ||
         qobject_cast<const TRadioGroup*>(w) || qobject_cast<const TSpecialEdit*>(w) ||
         qobject_cast<const TColorEdit*>(w) || qobject_cast<const TColorPicker*>(w) ||
         qobject_cast<const TDirectionEdit*>(w) || qobject_cast<const TMySlider*>(w);
}

void CollectOwned(const QWidget* parent, std::vector<QWidget*>& out) {
  // Parents come before their children. A widget that Qt named itself ("qt_..."), such as a scroll
  // area's viewport, is left out of the list but still searched, because the dialog's controls may
  // lie inside it.
  for (QObject* o : parent->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->isWindow()) continue;  // another dialog or a popup keeps its own
    if (!w->objectName().startsWith(QLatin1String("qt_"))) out.push_back(w);
    if (!IsCompoundControl(w)) CollectOwned(w, out);
  }
}

// "General" number text with up to 15 significant digits: fixed notation
// from 0.00001 to below 10^15, else "1,5E-6" style; the locale's separator.
QString FloatToGeneralText(double v) {
  if (std::isnan(v)) return QStringLiteral("NAN");
  if (std::isinf(v)) return v < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
  if (v == 0) return QStringLiteral("0");
  char buf[48];
  // One digit before the point and 14 after it make the 15 significant digits. 1234.5 becomes
  // "1.23450000000000e+03", from which the loop takes the bare digits, whatever the decimal sign,
  // and the exponent 3; dropping the trailing zeros leaves "12345".
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(v));  // d.dddddddddddddde+XX
  std::string digits;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits += *p;
  const int exp = *p == 'e' ? std::atoi(p + 1) : 0;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const QString sep = QLocale().decimalPoint();
  QString out = v < 0 ? QStringLiteral("-") : QString();
  const QString d = QString::fromLatin1(digits.data(), static_cast<qsizetype>(digits.size()));
  if (exp >= 15 || exp < -5) {
    out += d.left(1);
    if (d.size() > 1) out += sep + d.mid(1);
    out += QStringLiteral("E") + QString::number(exp);
  } else if (exp >= 0) {
    // With exponent 3 the first four digits are the integer part: "12345" gives 1234 and the
    // fraction 5. For 1200 only "12" is left after the zeros were dropped, so two zeros are put
    // back.
    QString intPart = d.left(exp + 1);
    while (intPart.size() < exp + 1) intPart += QLatin1Char('0');
    out += intPart;
    if (d.size() > exp + 1) out += sep + d.mid(exp + 1);
  } else {
    // For 0.05 the digits are "5" and the exponent is -2, so one zero goes between the separator
    // and the digits.
    out += QStringLiteral("0") + sep + QString(-exp - 1, QLatin1Char('0')) + d;
  }
  return out;
}

QString StripEnclosingQuotes(const QString& v) {
  // Only one pair is removed, so quotes that belong to the text itself stay. A lone quote
  // character is left alone.
  if (v.size() >= 2 && v.front() == u'"' && v.back() == u'"') return v.mid(1, v.size() - 2);
  return v;
}

bool EndsWithIni(const std::string& name) {
  if (name.size() < 4) return false;
  static constexpr char kExt[] = ".ini";
  for (size_t i = 0; i < 4; ++i) {
    char c = name[name.size() - 4 + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kExt[i]) return false;
  }
  return true;
}

// Keeps the screen cursor at the default while alive; the program's screen
// cursor is the application's override cursor, put back afterwards.
class TDefaultScreenCursor {
 public:
  TDefaultScreenCursor() {
    // The override cursors form a stack, and this loop takes them off from the top. The destructor
    // walks the saved list backwards, so the bottom one goes on first and the former top one is on
    // top again.
    while (const QCursor* c = QGuiApplication::overrideCursor()) {
      saved_.push_back(*c);
      QGuiApplication::restoreOverrideCursor();
    }
    SetCursorNow(crDefault);
  }
  ~TDefaultScreenCursor() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) QGuiApplication::setOverrideCursor(*it);
  }
  TDefaultScreenCursor(const TDefaultScreenCursor&) = delete;
  TDefaultScreenCursor& operator=(const TDefaultScreenCursor&) = delete;

 private:
  std::vector<QCursor> saved_;
};

}  // namespace

// ---- Program-wide state ----------------------------------------------------

std::string DialogsIniFileNameFor(const std::string& MainIniPath) {
  // "/data/prog.ini" and "/data/prog" both give "/data/progDialogs.ini"; the ending is recognised
  // in either letter case. An empty path stays empty, which turns the saving and loading of
  // dialogs off.
  if (MainIniPath.empty()) return {};
  const size_t slash = MainIniPath.find_last_of('/');
  const std::string name = slash == std::string::npos ? MainIniPath : MainIniPath.substr(slash + 1);
  if (EndsWithIni(name)) return MainIniPath.substr(0, MainIniPath.size() - 4) + "Dialogs.ini";
  return MainIniPath + "Dialogs.ini";
}

void SetDialogsIniFileName(const std::string& MainIniPath) {
  DialogsIniFileName = DialogsIniFileNameFor(MainIniPath);
}

// ---- Radio group ----------------------------------------------------------------

TRadioGroup::TRadioGroup(QWidget* parent) : QGroupBox(parent), group_(new QButtonGroup(this)) {
  connect(group_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    // A change of choice toggles two buttons, the old one off and the new one on. Reacting only to
    // the one switched on gives a single OnClick for each change, and none when the choice is
    // cleared.
    if (checked) emit OnClick();
  });
}

QStringList TRadioGroup::Items() const {
  QStringList items;
  for (const QRadioButton* b : buttons_) items << b->text();
  return items;
}

void TRadioGroup::SetItems(const QStringList& items) {
  // Deleting a button also takes it out of the button group. The new ids start at 0 again and
  // equal the positions in buttons_, which ItemIndex and SetItemIndex rely on. No new button is
  // checked, so ItemIndex is -1 afterwards.
  for (QRadioButton* b : buttons_) delete b;
  buttons_.clear();
  for (const QString& text : items) {
    auto* b = new QRadioButton(text, this);
    group_->addButton(b, static_cast<int>(buttons_.size()));
    buttons_.push_back(b);
    // A child created after its parent was shown stays hidden until it is shown itself.
    b->show();
  }
  ArrangeButtons();
}

QRadioButton* TRadioGroup::Button(int index) const {
  return index >= 0 && index < Count() ? buttons_[static_cast<size_t>(index)] : nullptr;
}

void TRadioGroup::SetColumns(int value) {
  columns_ = std::max(1, value);
  ArrangeButtons();
}

int TRadioGroup::ItemIndex() const { return group_->checkedId(); }

void TRadioGroup::SetItemIndex(int value) {
  // With no items the range shrinks to -1 alone, so any value then means no choice.
  value = std::clamp(value, -1, Count() - 1);
  if (value == ItemIndex()) return;
  if (value < 0) {
    // An exclusive group cannot uncheck its last button.
    group_->setExclusive(false);
    for (QRadioButton* b : buttons_) b->setChecked(false);
    group_->setExclusive(true);
    return;
  }
  // This goes through the group's toggled signal, so setting the index from code emits OnClick
  // just as a user's click does; SetRadioGroupIndexSilently avoids that.
  buttons_[static_cast<size_t>(value)]->setChecked(true);
}

void TRadioGroup::resizeEvent(QResizeEvent* event) {
  QGroupBox::resizeEvent(event);
  ArrangeButtons();
}

void TRadioGroup::changeEvent(QEvent* event) {
  QGroupBox::changeEvent(event);
  if (event->type() == QEvent::FontChange) ArrangeButtons();
}

// The toolkit's arrangement: the items fill the columns top to bottom, below
// the caption, each cell the same size.
void TRadioGroup::ArrangeButtons() {
  if (buttons_.empty()) return;
  const int count = Count();
  // Rounded up, so the last column may be shorter: 5 items in 2 columns give 3 per column, filled
  // as 3 and 2.
  const int perColumn = (count + columns_ - 1) / columns_;
  const int fontHeight = fontMetrics().height();
  const int buttonWidth = (width() - 10) / columns_;
  const int space = height() - fontHeight - 5;
  const int buttonHeight = space / perColumn;
  // The pixels left over by the division are split above and below the items. With 84 pixels for 5
  // rows each button is 16 high, 4 remain, and the first row starts 2 lower.
  const int topMargin = fontHeight + 1 + (space % perColumn) / 2;
  for (int i = 0; i < count; ++i)
    buttons_[static_cast<size_t>(i)]->setGeometry((i / perColumn) * buttonWidth + 8,
                                                  (i % perColumn) * buttonHeight + topMargin,
                                                  std::max(0, buttonWidth), std::max(0, buttonHeight));
}

void SetRadioGroupIndexSilently(TRadioGroup* Group, int Index) {
  if (!Group) return;
  // Only the group's own signals are blocked. The buttons and the inner button group still work,
  // so the check mark moves while OnClick is held back.
  const QSignalBlocker silent(Group);
  Group->SetItemIndex(Index);
}

// ---- The dialog base ----------------------------------------------------------

TMainDialogForm::TMainDialogForm(QWidget* Owner) : TDialogFormEx(Owner) {}

// QDialog's destructor hides a dialog that is still shown, but by then this class's hideEvent no
// longer runs, so the registration has to be undone here. After a normal hiding there is no entry
// left and the call does nothing.
TMainDialogForm::~TMainDialogForm() {
  // A dialog freed while shown must not stay registered with the main window.
  UndoPlacement();
}

// Done once, so a dialog shown again stays where the user left it. A position found in the
// settings file replaces this one later, when HandleShow loads the settings.
void TMainDialogForm::ApplyInitialPlacement() {
  if (initialPlacementDone_) return;
  initialPlacementDone_ = true;
  if ((StorageFlags & dsfPosition) && isWindow()) CentreOnMainForm();
}

void TMainDialogForm::CentreOnMainForm() {
  const QWidget* main = ApplicationMainForm();
  if (!main) return;
  const QRect m = main->frameGeometry();
  const QRect d = frameGeometry();
  // A main window at x 100, 1000 wide, puts a dialog 400 wide at 400. A dialog larger than the
  // main window gets an offset of 0 and starts at the main window's left or top edge.
  move(m.x() + std::max(0, (m.width() - d.width()) / 2), m.y() + std::max(0, (m.height() - d.height()) / 2));
}

void TMainDialogForm::MoveOnScreen(int Left, int Top) {
  const int margin = IsVistaOrLater() ? 4 : 0;
  const QSize size = frameGeometry().size();
  // The screen is chosen by the dialog's centre. A centre on no screen, as after a monitor was
  // removed, falls back to the primary one.
  QScreen* screen = QGuiApplication::screenAt(QPoint(Left + size.width() / 2, Top + size.height() / 2));
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) {
    move(Left, Top);
    return;
  }
  const QRect g = screen->geometry();
  int x = Left, y = Top;
  if (x < g.left() + margin) x = g.left() + margin;
  // On a screen 1920 wide starting at 0, with a margin of 4, a dialog 400 wide stored at 1800
  // would end at 2204 and is moved to 1516. The sum of left and width is used because
  // QRect::right() is one less.
  if (x + size.width() + margin > g.left() + g.width()) x = g.left() + g.width() - size.width() - margin;
  if (y < g.top() + margin) y = g.top() + margin;
  if (y + size.height() + margin > g.top() + g.height()) y = g.top() + g.height() - size.height() - margin;
  move(x, y);
}

void TMainDialogForm::ShowAndWait() {
  // A control that still holds the mouse grab would keep the clicks meant for the dialog.
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
  const TDefaultScreenCursor cursor;
  // Handlers run inside the loop may delete the dialog. The guarded pointer then turns null and
  // ends the loop without touching the freed object.
  const QPointer<TMainDialogForm> self(this);
  // Waiting does not by itself block other windows; that depends on PlacementMode. The caller
  // learns the outcome from Accepted.
  show();
  while (self && self->isVisible()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void TMainDialogForm::CloseAccepted() {
  // Set before closing, because the hide handling that close() starts reads it to decide whether
  // to save.
  Accepted = true;
  close();
  QCoreApplication::processEvents();
}

void TMainDialogForm::CloseClick() { close(); }

bool TMainDialogForm::HasEmptySpinEdit() const {
  // SpinEditsPresent is worked out at the first showing, so a dialog not yet shown answers false
  // unless the flag was set otherwise.
  if (!SpinEditsPresent) return false;
  for (QWidget* c : OwnedComponents())
    if (auto* spin = qobject_cast<TCustomSpinEdit*>(c); spin && spin->text().isEmpty()) return true;
  return false;
}

std::string TMainDialogForm::SettingsFileName() const {
  // An empty answer makes both SaveSettings and LoadSettings return at once.
  if (DialogsIniFileName.empty()) return {};
  if (OwnSettingsFile.isEmpty()) return DialogsIniFileName;
  // Only a file name: a folder part or ".." must not lead out of the folder.
  const std::filesystem::path own = std::filesystem::path(OwnSettingsFile.toStdString()).filename();
  if (own.empty() || own == "." || own == "..") return {};
  return (std::filesystem::path(DialogsIniFileName).parent_path() / own).string();
}

std::vector<QWidget*> TMainDialogForm::OwnedComponents() const {
  std::vector<QWidget*> out;
  CollectOwned(this, out);
  return out;
}

bool TMainDialogForm::IsStorableControlClass(const QWidget* Control) {
  // These are the classes stored by default. Memos, tab widgets, stacked widgets and tool buttons
  // can be converted too, but they are stored only when FilterStoredControl asks for it.
  return qobject_cast<const QSlider*>(Control) || qobject_cast<const QLineEdit*>(Control) ||
         qobject_cast<const TSpecialEdit*>(Control) || qobject_cast<const QCheckBox*>(Control) ||
         qobject_cast<const QRadioButton*>(Control) || qobject_cast<const TRadioGroup*>(Control) ||
         qobject_cast<const TColorEdit*>(Control) || qobject_cast<const TDirectionEdit*>(Control) ||
         qobject_cast<const QComboBox*>(Control);  // the spin edits are line edits
}

bool TMainDialogForm::ShouldStoreControl(QWidget* Control) {
  if (!Control) return false;
  const QString name = Control->objectName();
  // A leading underscore in the name of a control, or of its direct parent, keeps it out of the
  // settings. The name is also the key in the file, so a control without one cannot be stored.
  if (name.isEmpty() || name.startsWith(u'_')) return false;
  if (const QWidget* parent = Control->parentWidget(); parent && parent->objectName().startsWith(u'_'))
    return false;
  if ((StorageFlags & dsfSkipHidden) && !OwnVisible(Control)) return false;
  if ((StorageFlags & dsfSkipDisabled) && !OwnEnabled(Control)) return false;
  bool store = IsStorableControlClass(Control);
  // The filter can overrule the choice made by class, but it is not asked about controls already
  // refused by name or by the skip flags.
  FilterStoredControl(Control, store);
  return store;
}

bool TMainDialogForm::ControlValueToText(const QWidget* Control, QString& Text) {
  const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
  // The order of the tests matters: the spin edits are line edits as well, so they must be
  // recognised first or their numbers would be stored as quoted text.
  if (auto* c = qobject_cast<const QSlider*>(Control)) {
    Text = QString::number(c->value());
  } else if (auto* c = qobject_cast<const TSpinEdit2*>(Control)) {
    Text = QString::number(c->Value());
  } else if (auto* c = qobject_cast<const TFloatSpinEdit*>(Control)) {
    Text = FloatToGeneralText(c->Value());
  } else if (auto* c = qobject_cast<const QLineEdit*>(Control)) {
    // Quoted so that leading and trailing blanks survive the profile reader.
    Text = u'"' + c->text() + u'"';
  } else if (auto* c = qobject_cast<const QPlainTextEdit*>(Control)) {
    Text = u'"' + c->toPlainText() + u'"';
  } else if (auto* c = qobject_cast<const QTextEdit*>(Control)) {
    Text = u'"' + c->toPlainText() + u'"';
  } else if (auto* c = qobject_cast<const TSpecialEdit*>(Control)) {
    Text = c->DropDownMenu() ? QString::number(c->ItemIndex()) : c->Text();
  } else if (auto* c = qobject_cast<const QCheckBox*>(Control)) {
    Text = flag(c->checkState() == Qt::Checked);
  } else if (auto* c = qobject_cast<const QRadioButton*>(Control)) {
    Text = flag(c->isChecked());
  } else if (auto* c = qobject_cast<const TRadioGroup*>(Control)) {
    Text = QString::number(c->ItemIndex());
  } else if (auto* c = qobject_cast<const TColorEdit*>(Control)) {
    Text = QString::fromStdString(ColorToText(c->Color(), true));
  } else if (auto* c = qobject_cast<const TDirectionEdit*>(Control)) {
    Text = QString::number(c->Direction());
  } else if (auto* c = qobject_cast<const QComboBox*>(Control)) {
    // An editable or specially tagged box is stored by its text, which still finds the right item
    // after the list was reordered; others are stored by position.
    Text = c->isEditable() || GetTag(c) == TagRememberItemText ? c->currentText()
                                                               : QString::number(c->currentIndex());
  } else if (auto* c = qobject_cast<const QTabWidget*>(Control)) {
    Text = QString::number(c->currentIndex());
  } else if (auto* c = qobject_cast<const QStackedWidget*>(Control)) {
    Text = QString::number(c->currentIndex());
  } else if (auto* c = qobject_cast<const QToolButton*>(Control)) {
    Text = flag(c->isCheckable() ? c->isChecked() : c->isDown());
  } else {
    return false;
  }
  return true;
}

void TMainDialogForm::TextToControlValue(QWidget* Control, const QString& Value, bool Silent) {
  if (!Control) return;
  if (auto* c = qobject_cast<TSpinEdit2*>(Control)) {
    if (Silent)
      SetSpinValueSilently(c, IntOf(Value));
    else
      c->SetValue(IntOf(Value));
    return;
  }
  if (auto* c = qobject_cast<TFloatSpinEdit*>(Control)) {
    QString v = Value;
    // A point in the stored text becomes the locale's decimal sign, so a number saved under a
    // locale that uses the point still reads under one that uses a comma.
    v.replace(u'.', QLocale().decimalPoint());
    const double d = static_cast<double>(StrToFloatClamp(v.toStdString(), 0, -DBL_MAX, DBL_MAX));
    if (Silent)
      SetFloatSpinValueSilently(c, d);
    else
      c->SetValue(d);
    return;
  }
  // The change signal of the control is left out for this statement.
  const QSignalBlocker silent(Silent ? Control : nullptr);
  // Anything but a leading 0 counts as on, an empty value included.
  const bool on = Value.isEmpty() || Value.front() != u'0';
  if (auto* c = qobject_cast<QSlider*>(Control)) {
    c->setValue(IntOf(Value));
  } else if (auto* c = qobject_cast<QLineEdit*>(Control)) {
    c->setText(Value);
  } else if (auto* c = qobject_cast<QPlainTextEdit*>(Control)) {
    c->setPlainText(Value);
  } else if (auto* c = qobject_cast<QTextEdit*>(Control)) {
    c->setPlainText(Value);
  } else if (auto* c = qobject_cast<TSpecialEdit*>(Control)) {
    if (c->DropDownMenu()) {
      c->SetItemIndex(IntOf(Value));
    } else {
      const int tag = GetTag(c);
      // A remembered path that no longer exists is not taken.
      if (tag == TagExistingFile && !QFileInfo(Value).isFile()) return;
      if (tag == TagExistingFolder && !QFileInfo(Value).isDir()) return;
      c->SetText(Value);
    }
  } else if (auto* c = qobject_cast<QCheckBox*>(Control)) {
    c->setChecked(on);
  } else if (auto* c = qobject_cast<QRadioButton*>(Control)) {
    c->setChecked(on);
  } else if (auto* c = qobject_cast<TRadioGroup*>(Control)) {
    c->SetItemIndex(IntOf(Value));
  } else if (auto* c = qobject_cast<TColorEdit*>(Control)) {
    c->SetColor(TextToColor(Value.toStdString(), clBlack, true));
  } else if (auto* c = qobject_cast<TDirectionEdit*>(Control)) {
    c->SetDirection(IntOf(Value));
  } else if (auto* c = qobject_cast<QComboBox*>(Control)) {
    // findText answers -1 for a text that is no longer in the list, which leaves the box without a
    // current item.
    if (c->isEditable())
      c->setEditText(Value);
    else if (GetTag(c) == TagRememberItemText)
      c->setCurrentIndex(c->findText(Value, Qt::MatchExactly | Qt::MatchCaseSensitive));
    else
      c->setCurrentIndex(IntOf(Value));
  } else if (auto* c = qobject_cast<QTabWidget*>(Control)) {
    c->setCurrentIndex(IntOf(Value));
  } else if (auto* c = qobject_cast<QStackedWidget*>(Control)) {
    c->setCurrentIndex(IntOf(Value));
  } else if (auto* c = qobject_cast<QToolButton*>(Control)) {
    if (c->isCheckable())
      c->setChecked(on);
    else
      c->setDown(on);
  }
}

void TMainDialogForm::SaveSettings() {
  const QString section = objectName();
  const std::string file = SettingsFileName();
  // The object name is the section in the file, so a dialog without one is neither saved nor
  // loaded.
  if (section.isEmpty() || file.empty()) return;
  try {
    std::error_code ec;
    // A file that exists but cannot be read would be replaced by this
    // section alone: leave it as it is.
    if (std::filesystem::exists(file, ec) && !std::ifstream(file, std::ios::binary).is_open()) return;
    TIniFile ini(file);
    const std::string sec = section.toStdString();
    if ((StorageFlags & dsfPosition) && isWindow()) {
      // pos() includes the window frame, which is what move() expects when the position is
      // restored.
      ini.WriteInteger(sec, "$Left", pos().x());
      ini.WriteInteger(sec, "$Top", pos().y());
    }
    if (StorageFlags & dsfValues) {
      for (QWidget* c : OwnedComponents()) {
        if (!ShouldStoreControl(c)) continue;
        QString text;
        if (!ControlValueToText(c, text)) continue;
        // Two digits go before the value: a visible but disabled edit holding abc is stored as
        // 10"abc". LoadSettings has to run with the same flag, or it would take the digits for
        // part of the value.
        if (StorageFlags & dsfVisibleEnabled)
          text = QString(OwnVisible(c) ? u'1' : u'0') + QString(OwnEnabled(c) ? u'1' : u'0') + text;
        ini.WriteString(sec, c->objectName().toStdString(), text.toStdString());
      }
      for (int i = 0; i < ExtraValueCount; ++i) {
        QString value;
        GetExtraValue(i, value);
        ini.WriteString(sec, "$Var" + std::to_string(i), value.toStdString());
      }
    }
    ini.UpdateFile();  // a failed write leaves the old file; the dialog goes on
  } catch (const std::exception&) {
  }
}

void TMainDialogForm::LoadSettings() {
  const QString section = objectName();
  const std::string file = SettingsFileName();
  if (section.isEmpty() || file.empty()) return;
  try {
    const TIniFile ini(file);
    const std::string sec = section.toStdString();
    if ((StorageFlags & dsfPosition) && isWindow()) {
      // pos(), not x(): before the first showing has placed the frame, x()
      // already takes the frame off a position that includes it.
      const int left = ini.ReadInteger(sec, "$Left", pos().x());
      const int top = ini.ReadInteger(sec, "$Top", pos().y());
      // The move is made even when nothing was stored; the current position is then the default
      // and is only brought inside the screen.
      MoveOnScreen(left, top);
    }
    if (!(StorageFlags & dsfValues)) return;
    for (QWidget* c : OwnedComponents()) {
      // The same test as at saving, made on the present state: under dsfSkipHidden a control that
      // is hidden now keeps its value even if the file has one.
      if (!ShouldStoreControl(c)) continue;
      QString v = QString::fromStdString(ini.ReadString(sec, c->objectName().toStdString(), kMissing.toStdString()));
      // An absent key leaves the control as the dialog set it up, while a stored empty value is
      // still applied.
      if (v == kMissing) continue;
      // For 10"abc" the first digit shows the control, the second disables it, and the rest
      // without its quotes gives abc. A value of a single character cannot hold both digits and is
      // taken whole.
      if ((StorageFlags & dsfVisibleEnabled) && v.size() > 1) {
        const bool visible = v[0] != u'0';
        const bool enabled = v[1] != u'0';
        if (OwnVisible(c) != visible) c->setVisible(visible);
        if (OwnEnabled(c) != enabled) c->setEnabled(enabled);
        // The profile reader removes one pair of enclosing quotes only from
        // the whole value; the value proper needs the same, or a quoted text
        // would gain a pair of quotes at every saving.
        v = StripEnclosingQuotes(v.mid(2, 997));
      }
      // Sliders have a silent flag of their own, so a dialog can let them signal while its other
      // controls load quietly, or the reverse.
      const bool silent = qobject_cast<QSlider*>(c) ? (StorageFlags & dsfSilentTrackBars) != 0
                                                    : (StorageFlags & dsfSilent) != 0;
      TextToControlValue(c, v, silent);
      // Once a value was loaded, hiding the dialog no longer runs RepairSpinEdits.
      ValuesLoaded = true;
    }
    for (int i = 0; i < ExtraValueCount; ++i) {
      const std::string v = ini.ReadString(sec, "$Var" + std::to_string(i), kMissing.toStdString());
      if (v != kMissing.toStdString()) SetExtraValue(i, QString::fromStdString(v));
    }
  } catch (const std::exception&) {
  }
}

void TMainDialogForm::PushImageDialogLink() {
  auto& links = Links();
  for (const TImageDialogLink& l : links)
    if (l.Owner == this) return;  // shown again without a hiding: keep what it found first
  QWidget* saved = nullptr;
  bool wasPipette = false;
  if (TMainFormServices* s = MainFormServices()) {
    // A registered pipette dialog goes before a tool dialog. WasPipette remembers which of the two
    // it was, so that it is given back to the same place.
    if ((saved = s->PipetteDialog()))
      wasPipette = true;
    else
      saved = s->ToolDialog();
  }
  links.push_back({this, saved, wasPipette, PlacementMode});
}

void TMainDialogForm::ClearImageDialogLinks() {
  if (TMainFormServices* s = MainFormServices()) {
    s->SetPipetteDialog(nullptr);
    s->SetToolDialog(nullptr);
  }
}

void TMainDialogForm::PopImageDialogLink() {
  auto& links = Links();
  // Searched from the top, since dialogs usually close in the reverse order of opening.
  auto it = std::find_if(links.rbegin(), links.rend(), [this](const TImageDialogLink& l) { return l.Owner == this; });
  if (it == links.rend()) return;
  // Turns the reverse iterator into an index: for the top one of two entries the distance to
  // rend() is 2, which gives 1.
  const size_t i = static_cast<size_t>(links.rend() - it) - 1;
  const TImageDialogLink link = links[i];
  links.erase(links.begin() + static_cast<std::ptrdiff_t>(i));
  if (i < links.size()) {
    // A dialog shown after this one is still open and registered: it gives
    // back, when it hides, what this one found, never this hidden dialog.
    TImageDialogLink& above = links[i];
    // Say A opened and found T, then B opened and found A. If A hides first, its entry goes and
    // B's entry changes from A to T, so B gives back T when it hides. An entry that had found
    // nothing, or whose dialog is gone by now, inherits in the same way.
    if (!above.Saved || above.Saved == this) {
      above.Saved = link.Saved;
      above.WasPipette = link.WasPipette;
    }
    return;
  }
  TMainFormServices* s = MainFormServices();
  QWidget* saved = link.Saved.data();
  // With nothing to give back, the registrations stay as UndoPlacement left them.
  if (!s || !saved || saved == this) return;
  if (link.WasPipette)
    s->SetPipetteDialog(saved);
  else
    s->SetToolDialog(saved);
}

void TMainDialogForm::UndoPlacement() {
  const auto& links = Links();
  auto it = std::find_if(links.rbegin(), links.rend(), [this](const TImageDialogLink& l) { return l.Owner == this; });
  if (it == links.rend()) return;
  // When another dialog was opened later, the current registration belongs to that one and must be
  // left alone.
  const bool top = it == links.rbegin();
  // The mode comes from the entry and not from PlacementMode, which may have changed since the
  // dialog was shown.
  if (it->Mode == dpModal) {
    if (TMainFormServices* s = MainFormServices()) s->SetModalDialog(nullptr);
  } else if (top) {
    ClearImageDialogLinks();  // what is registered is this dialog
  }
  // Comes after the clearing, because it may register the earlier dialog again, and that would be
  // wiped out in the opposite order.
  PopImageDialogLink();
}

int ImageDialogLinkCount() { return static_cast<int>(Links().size()); }

void TMainDialogForm::FocusFirstControl() {
  QWidget* f = FocusControl.data();
  // isVisibleTo asks only about the control and its parents up to the dialog, so the answer does
  // not depend on whether the dialog itself is shown yet.
  if (f && f->isVisibleTo(this) && f->isEnabled()) {
    f->setFocus(Qt::OtherFocusReason);
    return;
  }
  // No active control: the dialog itself takes the keys.
  if (QWidget* current = focusWidget()) current->clearFocus();
  setFocus(Qt::OtherFocusReason);
}

void TMainDialogForm::DialogKeyPress(int& Key) {
  // The handler sees the key first and may change it. Setting it to 0 means the key is used up,
  // here and for both callers.
  emit OnKeyPress(Key);
  if (Key == 0 || !KeyHandling) return;
  if (Key == 27) {
    // Without a visible and enabled Cancel button Esc does nothing, so a dialog can keep itself
    // open by disabling that button.
    if (!Usable(CancelButton)) return;
    Key = 0;
    if (TSignalProbe::HasClickHandler(CancelButton))
      CancelButton->click();
    else
      close();
    return;
  }
  if (Key != 13) return;
  QWidget* active = focusWidget();
  // Enter belongs to a memo as a line break, so the focused widget and its parents up to the
  // dialog are checked for one.
  for (const QWidget* w = active; w && w != this; w = w->parentWidget())
    if (IsMemo(w)) return;
  if (SpinEditsPresent) {
    if (auto* spin = qobject_cast<TSpinEdit2*>(active)) {
      // Enter in a spin edit first completes the number and leaves the field; a further Enter can
      // then reach the OK button. An empty field takes the value in its Tag, so a Tag of 5 brings
      // back 5.
      spin->SetValue(spin->text().isEmpty() ? GetTag(spin) : spin->Value());
      Key = 0;
      FocusFirstControl();
      return;
    }
    if (auto* spin = qobject_cast<TFloatSpinEdit*>(active)) {
      spin->SetValue(spin->text().isEmpty() ? GetTag(spin) : spin->Value());
      Key = 0;
      FocusFirstControl();
      return;
    }
  }
  // Without a handler on the OK button the key is not used up and goes on to the focused control.
  if (Usable(OkButton) && TSignalProbe::HasClickHandler(OkButton)) {
    Key = 0;
    OkButton->click();
  }
}

namespace {
// The character code of a key press as the toolkit's KeyPress saw it
// (0: none, such as an arrow key).
int KeyPressCode(const QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Escape:
      return 27;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return 13;
    default:
      break;
  }
  const QString text = e->text();
  // Tab, Backspace and Ctrl combinations give control characters, which are not printable and so
  // count as no key.
  return text.isEmpty() || !text[0].isPrint() ? 0 : text[0].unicode();
}
}  // namespace

bool TMainDialogForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && KeyPreview && isVisible()) {
    // The filter sits on the application and sees events for every object, including window
    // handles that are not widgets.
    auto* w = qobject_cast<QWidget*>(watched);
    // Once per key: at its first receiver, the focused control of this
    // dialog (the dialog itself when none has the focus).
    QWidget* target = focusWidget() ? focusWidget() : this;
    // A key the control ignores travels on to its parents, and each of them passes this filter.
    // Comparing with the target keeps the dialog from handling one press several times.
    if (w && w == target && w->window() == this) {
      int key = KeyPressCode(static_cast<QKeyEvent*>(event));
      // A focused push button takes Enter itself, as the toolkit's did
      // before the form saw the key.
      if (key == 13 && qobject_cast<QPushButton*>(w)) key = 0;
      if (key) {
        DialogKeyPress(key);
        // Only a zero stops the event. If a handler changed the key to another character, the
        // control still receives the original one.
        if (key == 0) return true;
      }
    }
  }
  return TDialogFormEx::eventFilter(watched, event);
}

void TMainDialogForm::keyPressEvent(QKeyEvent* event) {
  const int key = KeyPressCode(event);
  // With KeyPreview on, the event filter has already offered the key to DialogKeyPress, so it is
  // skipped here. With it off, only keys that the focused control left unused arrive at this
  // point.
  if (!KeyPreview && key) {
    int k = key;
    DialogKeyPress(k);
    if (k == 0) return;
  }
  // Enter and Esc belong to the base while it handles them: QDialog's own
  // default button and rejection would act where it does nothing.
  if (KeyHandling && (key == 13 || key == 27)) {
    event->accept();
    return;
  }
  TDialogFormEx::keyPressEvent(event);
}

void TMainDialogForm::setVisible(bool visible) {
  // Position and modality are set before the base shows the window: Qt ignores a change of
  // modality on a visible window, and a later move would be seen as a jump.
  if (visible && !isVisible() && isWindow()) {
    ApplyInitialPlacement();
    // Placement mode 1 keeps the other windows from input as a modal dialog
    // does; the main window's own dialogs stay usable.
    if (PlacementMode == dpModal) {
      setWindowModality(Qt::ApplicationModal);
      modalitySet_ = true;
    } else if (modalitySet_) {
      setWindowModality(Qt::NonModal);
      modalitySet_ = false;
    }
  }
  TDialogFormEx::setVisible(visible);
}

void TMainDialogForm::showEvent(QShowEvent* event) {
  TDialogFormEx::showEvent(event);
  if (event->spontaneous()) return;  // restored from the task bar, not shown
  // The filter is on the application only while the dialog is shown, and the flag keeps installing
  // and removing in pairs.
  if (!keyFilterInstalled_) {
    qApp->installEventFilter(this);
    keyFilterInstalled_ = true;
  }
  HandleShow();
}

void TMainDialogForm::hideEvent(QHideEvent* event) {
  TDialogFormEx::hideEvent(event);
  if (event->spontaneous()) return;  // minimised, not hidden
  if (keyFilterInstalled_) {
    qApp->removeEventFilter(this);
    keyFilterInstalled_ = false;
  }
  HandleHide();
}

void TMainDialogForm::HandleShow() {
  if (Suspended) return;
  // Left until the first showing because the derived form has built its controls and connected its
  // handlers by then.
  if (FirstShowPending) PrepareFirstShow();
  Accepted = false;
  // Focus is set before OnShow, so a handler may still move it elsewhere.
  FocusFirstControl();
  InShow = true;
  emit OnShow();
  if (PlacementMode != dpNone) {
    // The push must come before the clearing, since it records the very registrations that are
    // about to be wiped.
    PushImageDialogLink();
    ClearImageDialogLinks();
    if (TMainFormServices* s = MainFormServices()) {
      if (PlacementMode == dpModal)
        s->SetModalDialog(this);
      else if (PlacementMode == dpOwnsImage)
        s->SetToolDialog(this);
      else if (PlacementMode == dpPicksColors)
        s->SetPipetteDialog(this);
    }
  }
  // Loaded at every showing and after OnShow, so a handler can fill lists and set defaults that
  // the saved values then replace. DialogShown comes last and sees the final values.
  if (DialogParamsSwitch && RememberSettings) LoadSettings();
  DialogShown();
  InShow = false;
}

void TMainDialogForm::HandleHide() {
  if (Suspended) return;
  // Undone before OnHide, so its handlers already find the earlier dialog registered again.
  UndoPlacement();
  // Worked out before OnHide is emitted, which leaves a handler the chance to change SaveOnHide
  // for this closing.
  if (SaveOnlyWhenAccepted) SaveOnHide = RememberSettings && Accepted;
  emit OnHide();
  if (SpinEditsPresent && !ValuesLoaded) RepairSpinEdits();
  if (DialogParamsSwitch && SaveOnHide) SaveSettings();
}

void TMainDialogForm::PrepareFirstShow() {
  FirstShowPending = false;
  SpinEditsPresent = false;
  for (QWidget* c : OwnedComponents())
    if (qobject_cast<TCustomSpinEdit*>(c)) SpinEditsPresent = true;
  if (SpinEditsPresent) RememberSpinDefaults();
  // A dialog that has either button gets Enter and Esc handling without asking for it, and the
  // handling in turn switches the key preview on.
  if (!KeyHandling && (CancelButton || OkButton)) KeyHandling = true;
  if (KeyHandling) KeyPreview = true;
  // A Cancel button nobody listens to is made to close the dialog. This has to wait for the first
  // showing, when the form's own connections exist.
  if (CancelButton && !TSignalProbe::HasClickHandler(CancelButton))
    connect(CancelButton.data(), &QPushButton::clicked, this, &TMainDialogForm::CloseClick);
  if (!FocusControl) FocusControl = OkButton.data();
}

// The value each spin edit shows at the first showing is its fallback for a
// field left empty (kept in its Tag unless the dialog set one).
void TMainDialogForm::RememberSpinDefaults() {
  for (QWidget* c : OwnedComponents()) {
    // A Tag of 0 means that none was set. The Tag is a whole number, so a float field showing 2.6
    // falls back to 3.
    if (GetTag(c) != 0) continue;
    if (auto* spin = qobject_cast<TSpinEdit2*>(c))
      SetTag(spin, spin->Value());
    else if (auto* fspin = qobject_cast<TFloatSpinEdit*>(c))
      SetTag(fspin, RoundToInt(fspin->Value()));
  }
}

void TMainDialogForm::RepairSpinEdits() {
  // The values are set silently so that no change handler runs while the dialog is hiding. A field
  // that is not empty gets its own value written back.
  for (QWidget* c : OwnedComponents()) {
    if (auto* spin = qobject_cast<TSpinEdit2*>(c))
      SetSpinValueSilently(spin, spin->text().isEmpty() ? GetTag(spin) : spin->Value());
    else if (auto* fspin = qobject_cast<TFloatSpinEdit*>(c))
      SetFloatSpinValueSilently(fspin, fspin->text().isEmpty() ? GetTag(fspin) : fspin->Value());
  }
}

// ---- Shared routines -----------------------------------------------------------

void UpdateActiveImageView() {
  if (TMainFormServices* s = MainFormServices()) s->UpdateActiveImageView();
}

namespace {
template <class Pred>
QAction* FindFromLast(QToolBar* ToolBar, QAction* Default, Pred pred) {
  if (!ToolBar) return Default;
  // Searched from the end, so the last of several matching buttons wins. Default is the answer for
  // a missing toolbar as well as for no match.
  const QList<QAction*> actions = ToolBar->actions();
  for (auto it = actions.rbegin(); it != actions.rend(); ++it)
    if (pred(*it)) return *it;
  return Default;
}
}  // namespace

QAction* FindDownToolButton(QToolBar* ToolBar, QAction* Default) {
  // Only checkable actions can be checked, so plain buttons and separators are passed over.
  return FindFromLast(ToolBar, Default, [](const QAction* a) { return a->isChecked(); });
}

QAction* FindToolButtonByTag(QToolBar* ToolBar, int Tag, QAction* Default) {
  return FindFromLast(ToolBar, Default, [Tag](const QAction* a) { return GetTag(a) == Tag; });
}

QAction* FindToolButtonByImageIndex(QToolBar* ToolBar, int ImageIndex, QAction* Default) {
  return FindFromLast(ToolBar, Default,
                      [ImageIndex](const QAction* a) { return MenuItemImageIndex(a) == ImageIndex; });
}
