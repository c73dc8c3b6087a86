/*
 * Combines a colour picker and a drop-down button into one edit. New colours go into the picker,
 * whose change signal renews the hint and is passed on as OnChange. The button and the Right and
 * Down keys open the picker's popup, while a click on the swatch opens the attached TColorDialog
 * if there is one. That dialog runs the installed hook, or Qt's own dialog without one.
 */
#include "controls/ColorEditor.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeyEvent>

#include "controls/FoncUtils.h"
#include "platform/ui/SystemColors.h"
#include "platform/ui/SystemMetrics.h"

// Both texts are copied when an edit is constructed, so set them first; while non-empty they also
// override the edit's own SetCustomText and SetDefaultText.
QString ColorEditCustomText;
QString ColorEditDefaultText;

void SetColorEditCustomText(const QString& Text) { ColorEditCustomText = Text; }
void SetColorEditDefaultText(const QString& Text) { ColorEditDefaultText = Text; }
void SetColorPopupDefaultColor(TColor Color) { ColorPopupDefaultColor = Color; }

namespace {

TColorDialogHook& DialogHook() {
  static TColorDialogHook hook;
  return hook;
}

bool SystemColorDialog(TColor& color, QWidget* parent) {
  const QColor chosen = QColorDialog::getColor(ToQColor(color), parent);
  // Qt answers a cancelled dialog with an invalid colour; color then stays as it was.
  if (!chosen.isValid()) return false;
  color = FromQColor(chosen);
  return true;
}

QString ColorHint(TColor color) { return QString::fromStdString(ColorToText(color, true)); }

}  // namespace

TColorDialogHook SetColorDialogHook(TColorDialogHook hook) {
  // The old hook is handed back so that the caller can reinstall it later; an empty hook brings
  // back the system dialog.
  TColorDialogHook previous = std::move(DialogHook());
  DialogHook() = std::move(hook);
  return previous;
}

bool TColorDialog::Execute(QWidget* parent) {
  // The dialog works on a copy, so a hook that alters its argument and then reports a cancel
  // leaves color_ alone.
  TColor color = color_;
  const bool confirmed =
      DialogHook() ? DialogHook()(color, parent) : SystemColorDialog(color, parent);
  if (confirmed) color_ = color;
  return confirmed;
}

// Qt's parent link owns the picker and the button and deletes them with the edit.
TColorEdit::TColorEdit(QWidget* parent)
    : TThemedCustomControl(parent), picker_(new TColorPicker(this)), button_(new TPrevNextButton(this)) {
  SetBorderStyle(bsSingle);
  setFocusPolicy(Qt::StrongFocus);
  connect(button_, &TPrevNextButton::OnClick, this, &TColorEdit::DropDown);
  picker_->SetTransparent(true);
  picker_->SetIndicatorBorder(ibFlat);
  picker_->SetClickDropDown(false);
  picker_->SetEmbedded(true);
  picker_->SetCustomText(ColorEditCustomText);
  picker_->SetDefaultText(ColorEditDefaultText);
  picker_->SetShowHint(false);
  picker_->SetHint(ColorHint(picker_->SelectionColor()));
  connect(picker_, &TColorPicker::OnClick, this, &TColorEdit::SwatchClick);
  connect(picker_, &TColorPicker::OnChange, this, &TColorEdit::PickerChanged);
  setMinimumHeight(CalcHeight());
  resize(80, CalcHeight());
  LayoutControls();
}

void TColorEdit::SetColor(TColor value) {
  // Setting the present colour again stops here and raises no OnChange.
  if (value != Color()) picker_->SetSelectionColor(value);
}

void TColorEdit::SetCustomText(const QString& value) {
  if (ColorEditCustomText.isEmpty()) picker_->SetCustomText(value);
}

void TColorEdit::SetDefaultText(const QString& value) {
  if (ColorEditDefaultText.isEmpty()) picker_->SetDefaultText(value);
}

// Read-only limits the user, not the program: SetColor still works. The swatch and the keys bypass
// the button, so SwatchClick and keyPressEvent test readOnly_ themselves.
void TColorEdit::SetReadOnly(bool value) {
  readOnly_ = value;
  // A disabled edit disables the button with it; read-only is ours.
  button_->setEnabled(!readOnly_);
}

int TColorEdit::CalcHeight() const {
  // A font height of 16 and a border of 1 give 24 with Ctl3D, 22 without.
  return QFontMetrics(font()).height() + (Ctl3D() ? 8 : 6) * GetSystemMetrics(SM_CYBORDER);
}

void TColorEdit::DropDown() {
  setFocus(Qt::OtherFocusReason);
  picker_->DropDownGuarded();
}

void TColorEdit::SwatchClick() {
  setFocus(Qt::MouseFocusReason);
  if (readOnly_) return;
  if (!colorDialog_) {
    picker_->DropDownGuarded();
    return;
  }
  // Execute runs a nested event loop in which the edit or the dialog may be destroyed. The guarded
  // local pointers turn null then, and members must not be touched before they are tested.
  const QPointer<TColorEdit> alive(this);
  const QPointer<TColorDialog> dialog = colorDialog_;
  dialog->SetColor(Color());
  if (!dialog->Execute(this) || !alive || !dialog) return;
  // Let the closed dialog's window go before the colour change repaints.
  QCoreApplication::processEvents();
  // Tested again because processEvents can destroy either one too.
  if (alive && dialog) SetColor(dialog->Color());
}

void TColorEdit::PickerChanged() {
  // Renewed before the signal, so listeners already find the new hint.
  picker_->SetHint(ColorHint(picker_->SelectionColor()));
  emit OnChange();
}

void TColorEdit::LayoutControls() {
  const QRect c = ClientRect();
  // QRect::right() is the last pixel inside, hence the + 1. With themes the picker below is one
  // pixel narrower, leaving a gap before the button.
  button_->setGeometry(c.right() + 1 - ButtonWidth, c.top(), ButtonWidth, c.height());
  picker_->setGeometry(c.left(), c.top(), c.width() - (ThemesOn ? ButtonWidth + 1 : ButtonWidth),
                       c.height());
  picker_->SetMargin(ThemesOn ? 0 : 1);
}

void TColorEdit::resizeEvent(QResizeEvent*) {
  if (height() < CalcHeight()) {
    // This resize brings a second resizeEvent with sufficient height, and that one does the
    // layout.
    resize(width(), CalcHeight());
    return;
  }
  LayoutControls();
}

void TColorEdit::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) setMinimumHeight(CalcHeight());
  TThemedCustomControl::changeEvent(event);
}

void TColorEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Right || event->key() == Qt::Key_Down) {
    // A read-only edit keeps its colour: no popup from the keys either.
    if (!readOnly_) DropDown();
    // Returning without the base class consumes both keys, even when read-only.
    return;
  }
  TThemedCustomControl::keyPressEvent(event);
}
