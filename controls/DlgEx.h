// TDialogFormEx, the base of the program's secondary windows: one dialog
// font for the whole program, an optional translucency, and an owner window
// that keeps the dialog above the main window. Also the program-wide dialog
// settings and CreateFormOnce, through which the main window creates each
// dialog on first use and keeps it until exit.
#pragma once

#include <QDialog>
#include <QFont>
#include <string>

// The program-wide dialog font. An empty name, or a size of 0 or less, means
// the system's user-interface font (the application font) for that part:
// that is what the newest desktop profile gives, since the fonts the look was
// designed with are not installed on Linux.
extern std::string DialogFontName;
extern int DialogFontSize;  // points

// Whether dialogs created from now on are translucent (the newest desktop
// profile at start-up; the main window's settings reader may change it).
extern bool DialogAlphaSwitch;

// The translucency of a translucent dialog, out of 255.
constexpr int DialogAlphaBlendValue = 233;

// The main window, which owns the dialogs' windows when set (nullptr: none).
void SetApplicationMainForm(QWidget* Form);
QWidget* ApplicationMainForm();

// The default dialog font of the desktop profile: the system font (empty
// name, size 0) on Vista or later, "Tahoma" 8 with themes, else
// "MS Sans Serif" 8.
void GetDefaultDialogFont(std::string& Name, int& Size);

// Gives Font the name and size of GetDefaultDialogFont (the application
// font's where that answers the system font).
void SetDefaultDialogFont(QFont& Font);

// Applies a font setting "Name,Size" (size in points, clamped to 7..12, 8
// when it is not a number). Without a comma the whole text is the name and
// the size stays. Nothing changes unless the name is an installed font
// family (compared without regard to case).
void SetDialogFontFromText(const std::string& Text);

// Gives Font DialogFontName and DialogFontSize (the empty parts keep what
// Font has).
void ApplyDialogFont(QFont& Font);

// Back to the start-up values of the current desktop profile.
void ResetDialogSettingsForTesting();

class TDialogFormEx : public QDialog {
  Q_OBJECT
 public:
  // Owner is the window the dialog stays above; without one it is the main
  // window when one is set. The look (dialog font, translucency) is applied
  // here, so before the constructor of a derived form builds its controls,
  // which inherit the font.
  explicit TDialogFormEx(QWidget* Owner = nullptr);

  // The dialog font is applied at construction; always true.
  bool UseDialogFont = true;
  // DialogAlphaSwitch as it was when the form was constructed.
  bool UseAlphaBlend = false;

  bool AlphaBlend() const { return alphaBlend_; }
  int AlphaBlendValue() const { return alphaBlendValue_; }

 protected:
  // A dialog narrower than its title needs (DialogTitleWidth) is widened
  // when it is shown and whenever its title changes, so the window
  // manager's title bar does not cut the title short (tool windows keep
  // their width).
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void FitTitle();

  void AfterConstruction();

  bool alphaBlend_ = false;
  int alphaBlendValue_ = 255;
};

// The width a dialog needs to show Title whole in a title bar: the title in
// the dialog font made bold (a little wider than the usual title fonts) and
// the room of the window icon, three buttons and the borders.
int DialogTitleWidth(const QWidget* Dialog, const QString& Title);

// The window a dialog without an explicit owner is kept above: the main
// window when set, else none.
QWidget* DialogOwnerWindow(QWidget* Owner);

// Registers a form as owned by the application (freed by FreeApplicationForms).
void RegisterApplicationForm(QWidget* Form);

// Frees every registered form that still exists (the shell calls it at exit).
void FreeApplicationForms();

// Creates a form of FormClass into FormRef when FormRef is null, owned by
// the application; does nothing when FormRef already holds a form. The form
// class's own constructor chooses its owner window.
template <class FormClass>
void CreateFormOnce(FormClass*& FormRef) {
  if (FormRef) return;
  FormRef = new FormClass();
  RegisterApplicationForm(FormRef);
}
