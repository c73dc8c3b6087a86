/*
 * Shortens texts and paths to a pixel width, and uses this in a field that shows either a stored
 * text or the caption of a menu item. Text() picks the source by whether a menu is set,
 * DisplayText() shortens it and lets a handler alter it, and paintEvent draws the result. Clicks,
 * the Right and Down keys and the drop button lead to DropDown(), which runs the menu modally and
 * turns the pick into itemIndex_. Item indexes skip separators while menu positions count them, so
 * the two are converted in both directions.
 */
#include "controls/SpecialEdit.h"

#include <QAction>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>

#include "platform/ui/SystemColors.h"
#include "platform/ui/SystemMetrics.h"

namespace {

const QString kEllipsis = QStringLiteral("...");

// The text cut into code points, so a surrogate pair is never split.
QStringList CodePoints(const QString& text) {
  QStringList points;
  for (qsizetype i = 0; i < text.size(); ++i) {
    // A high surrogate at the very end has no partner and is taken alone.
    const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    points << text.mid(i, n);
    i += n - 1;
  }
  return points;
}

}  // namespace

QString MinimizeTextToWidth(const QString& text, const QFontMetrics& metrics, int maxWidth) {
  if (metrics.horizontalAdvance(text) <= maxWidth) return text;
  const QStringList points = CodePoints(text);
  if (points.isEmpty()) return text;
  QString t = points[0];
  // If "abc..." fits and "abcd..." does not, the loop stops at t = "abcd" and the cut below leaves
  // "abc...". From three characters on, one always stays in front of the dots, even when that is
  // too wide, so the painter still has to clip.
  for (qsizetype k = 1; k < points.size() - 1; ++k) {
    t += points[k];
    if (metrics.horizontalAdvance(t + kEllipsis) > maxWidth) break;
  }
  t.chop(CodePoints(t).constLast().size());
  return t + kEllipsis;
}

bool LooksLikePath(const QString& text) {
  return (text.size() >= 2 && text[1] == QLatin1Char(':')) || text.startsWith(QLatin1Char('/')) ||
         text.startsWith(QLatin1String("~/"));
}

// "/a/b/c/file" is tried as "/.../b/c/file", "/.../c/file", "/.../file" and ".../file"; "file" is
// returned last without a width test.
QString MinimizePathToWidth(const QString& path, const QFontMetrics& metrics, int maxWidth) {
  auto fits = [&](const QString& s) { return metrics.horizontalAdvance(s) <= maxWidth; };
  if (fits(path)) return path;
  // Root: a drive with its separator, "/" or "~/".
  qsizetype rootLen = 0;
  if (path.size() >= 2 && path[1] == QLatin1Char(':'))
    rootLen = path.size() > 2 && (path[2] == QLatin1Char('\\') || path[2] == QLatin1Char('/')) ? 3 : 2;
  else if (path.startsWith(QLatin1String("~/")))
    rootLen = 2;
  else if (path.startsWith(QLatin1Char('/')))
    rootLen = 1;
  // A backslash separates only in a path without slashes; a mixed path is cut at its slashes.
  const QChar sep = path.indexOf(QLatin1Char('\\')) >= 0 && path.indexOf(QLatin1Char('/')) < 0
                        ? QLatin1Char('\\')
                        : QLatin1Char('/');
  const QString root = path.left(rootLen);
  QStringList parts = path.mid(rootLen).split(sep);
  // split() gives at least one part, so takeLast() has something to take. A path that ends in a
  // separator has an empty name.
  const QString name = parts.takeLast();
  for (qsizetype k = 1; k <= parts.size(); ++k) {
    QString candidate = root + kEllipsis + sep;
    for (qsizetype i = k; i < parts.size(); ++i) candidate += parts[i] + sep;
    candidate += name;
    if (fits(candidate)) return candidate;
  }
  const QString shortest = kEllipsis + sep + name;
  return fits(shortest) ? shortest : name;
}

TSpecialEdit::TSpecialEdit(QWidget* parent) : TThemedCustomControl(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setMinimumHeight(CalcHeight());
  resize(80, CalcHeight());
}

QString TSpecialEdit::Text() const {
  // menu_ is a QPointer: once the menu is destroyed, the stored text counts again.
  if (!menu_) return text_;
  const int index = MenuIndexOfItem(itemIndex_);
  if (index < 0) return {};
  QString caption = menu_->actions().at(index)->text();
  const qsizetype amp = caption.indexOf(QLatin1Char('&'));
  if (amp >= 0) caption.remove(amp, 1);
  return caption;
}

void TSpecialEdit::SetText(const QString& value) {
  if (menu_ || value == text_) return;
  text_ = value;
  update();
  emit OnChange();
}

// The index is not checked against the menu; one past its end gives an empty Text(). Without a
// menu it is stored quietly, so it can be set before the menu is.
void TSpecialEdit::SetItemIndex(int value) {
  if (value < 0) value = -1;
  if (value == itemIndex_) return;
  itemIndex_ = value;
  if (menu_) {
    update();
    emit OnChange();
  }
}

// The item index is kept and OnChange does not fire, although Text() may now differ.
void TSpecialEdit::SetDropDownMenu(QMenu* menu) {
  if (menu == menu_) return;
  menu_ = menu;
  update();
}

void TSpecialEdit::SetMinimizeText(bool value) {
  if (value == minimizeText_) return;
  minimizeText_ = value;
  update();
}

void TSpecialEdit::SetReadOnly(bool value) {
  readOnly_ = value;
  UpdateButton();
}

void TSpecialEdit::SetShowButton(bool value) {
  if (value == ShowButton()) return;
  if (value) {
    button_ = new TPrevNextButton(this);
    connect(button_, &TPrevNextButton::OnClick, this, &TSpecialEdit::ButtonClick);
    UpdateButton();
    // A child added to a parent that is already visible stays hidden until it is shown.
    button_->show();
  } else {
    // Deleting clears the QPointer, so ShowButton() turns false and TextRect() gets the room back.
    // The button's style is lost with it.
    delete button_.data();
  }
  LayoutButton();
  update();
}

void TSpecialEdit::SetButtonStyle(TPNStyle value) {
  if (button_) button_->SetStyle(value);
}

// For a menu of Open, a separator and Save, n = 1 gives position 2; ItemIndexOfMenuItem turns Save
// back into 1.
int TSpecialEdit::MenuIndexOfItem(int n) const {
  if (!menu_ || n < 0) return -1;
  const QList<QAction*> actions = menu_->actions();
  int count = 0;
  for (qsizetype i = 0; i < actions.size(); ++i) {
    if (actions[i]->isSeparator()) continue;
    if (count++ == n) return static_cast<int>(i);
  }
  return -1;
}

int TSpecialEdit::ItemIndexOfMenuItem(const QAction* item) const {
  if (!menu_) return -1;
  int count = 0;
  for (const QAction* a : menu_->actions()) {
    if (a == item) return count;
    if (!a->isSeparator()) ++count;
  }
  return -1;
}

int TSpecialEdit::CalcHeight() const {
  return QFontMetrics(font()).height() + (Ctl3D() ? 8 : 6) * GetSystemMetrics(SM_CYBORDER);
}

QRect TSpecialEdit::TextRect() const {
  QRect r = ClientRect();
  // A client 78 pixels wide, with themes and a button, leaves 78 - 15 - 1 - 4 = 58 for the text.
  if (button_) r.setRight(r.right() - ButtonWidth - (ThemesOn ? 1 : 0));
  return r.adjusted(2, 2, -2, -2);
}

QString TSpecialEdit::DisplayText() {
  QString text = Text();
  if (minimizeText_) {
    const QFontMetrics fm(font());
    const int width = TextRect().width();
    text = LooksLikePath(text) ? MinimizePathToWidth(text, fm, width)
                               : MinimizeTextToWidth(text, fm, width);
  }
  // The handler changes the local string through the reference. As painting calls this method, it
  // runs at each repaint.
  emit OnDisplayText(text);
  return text;
}

void TSpecialEdit::DropDown() {
  if (!menu_ || !guard_.CanOpen()) return;
  const QList<QAction*> actions = menu_->actions();
  const int checked = MenuIndexOfItem(itemIndex_);
  for (qsizetype i = 0; i < actions.size(); ++i) {
    QAction* a = actions[i];
    if (a->isSeparator()) continue;
    a->setChecked(false);
    // The marks are rebuilt at each opening. The item has to be checkable before it is checked for
    // the mark to show.
    a->setCheckable(i == checked);
    if (i == checked) a->setChecked(true);
  }
  // The menu runs modally, as the toolkit's popup did: the chosen item is
  // handled before the caller goes on (a click's OnClick comes after it).
  const QPointer<TSpecialEdit> alive(this);
  const QPointer<QMenu> menu = menu_;
  QAction* chosen = menu->exec(DropDownPoint(this));
  if (!alive) return;
  guard_.Note();
  // While the menu was open it may have been destroyed or replaced, and a pick from a submenu is
  // not among the top-level actions; these cases end without a signal.
  if (!chosen || !menu || menu != menu_ || !menu->actions().contains(chosen)) return;
  const int index = ItemIndexOfMenuItem(chosen);
  const bool changed = index != -1 && index != itemIndex_;
  // OnChange fires in here, ahead of OnSelectItem. Picking the current item again gives only
  // OnSelectItem(false).
  if (changed) SetItemIndex(index);
  emit OnSelectItem(changed);
}

void TSpecialEdit::Click() {
  const QPointer<TSpecialEdit> alive(this);
  if (!readOnly_) DropDown();
  if (alive) emit OnClick();
}

void TSpecialEdit::ButtonClick() {
  const QPointer<TSpecialEdit> alive(this);
  // Read-only needs no test here, because UpdateButton disables the button for it.
  DropDown();
  if (alive) emit OnBtnClick();
}

void TSpecialEdit::UpdateButton() {
  // A disabled parent disables the button too; only read-only is ours.
  if (button_) button_->setEnabled(!readOnly_);
}

void TSpecialEdit::paintEvent(QPaintEvent* event) {
  TThemedCustomControl::paintEvent(event);
  QPainter painter(this);
  painter.setFont(font());
  painter.setPen(ToQColor(isEnabled() ? clWindowText : clGrayText));
  const QRect r = TextRect();
  painter.setClipRect(r);
  painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, DisplayText());
}

void TSpecialEdit::resizeEvent(QResizeEvent*) {
  if (height() < CalcHeight()) {
    // This resize brings its own event at the full height, and that one lays out the button.
    resize(width(), CalcHeight());
    return;
  }
  LayoutButton();
}

void TSpecialEdit::LayoutButton() {
  if (!button_) return;
  const QRect c = ClientRect();
  // right() is the last pixel inside: for a client from x = 1 to 78 the button covers 64 to 78.
  button_->setGeometry(c.right() + 1 - ButtonWidth, c.top(), ButtonWidth, c.height());
}

void TSpecialEdit::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) setMinimumHeight(CalcHeight());
  if (event->type() == QEvent::EnabledChange) UpdateButton();
  if (event->type() == QEvent::ContentsRectChange) LayoutButton();  // another frame
  TThemedCustomControl::changeEvent(event);
}

void TSpecialEdit::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressed_ = true;
  TThemedCustomControl::mousePressEvent(event);
}

void TSpecialEdit::mouseReleaseEvent(QMouseEvent* event) {
  const bool click = pressed_ && event->button() == Qt::LeftButton &&
                     rect().contains(event->position().toPoint());
  // Cleared before Click(), which can run the menu's event loop and whose handlers may destroy the
  // field.
  if (event->button() == Qt::LeftButton) pressed_ = false;
  if (click) Click();
}

void TSpecialEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Right || event->key() == Qt::Key_Down) {
    Click();
    return;
  }
  TThemedCustomControl::keyPressEvent(event);
}
