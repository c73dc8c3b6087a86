/*
 * Keeps one font and one translucency setting that dialogs copy while they are constructed, so a
 * later change reaches only dialogs built afterwards. The settings start from the desktop profile,
 * and a font text may replace the font if its family is installed. A dialog with an ordinary title
 * bar also widens itself to fit its title. Guarded pointers hold the main window and the
 * registered forms, so a widget destroyed elsewhere reads as null here.
 */
#include "controls/DlgEx.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPointer>
#include <vector>

#include "controls/FoncUtils.h"
#include "controls/XPParams.h"

namespace {

std::string DefaultFontName() {
  std::string name;
  int size = 0;
  GetDefaultDialogFont(name, size);
  return name;
}

int DefaultFontSize() {
  std::string name;
  int size = 0;
  GetDefaultDialogFont(name, size);
  return size;
}

QPointer<QWidget>& MainFormRef() {
  static QPointer<QWidget> form;
  return form;
}

std::vector<QPointer<QWidget>>& ApplicationForms() {
  static std::vector<QPointer<QWidget>> forms;
  return forms;
}

std::string Trimmed(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

bool IsInstalledFont(const std::string& name) {
  const QString wanted = QString::fromStdString(name);
  for (const QString& family : QFontDatabase::families())
    if (family.compare(wanted, Qt::CaseInsensitive) == 0) return true;
  return false;
}

}  // namespace

std::string DialogFontName = DefaultFontName();
int DialogFontSize = DefaultFontSize();
bool DialogAlphaSwitch = IsVistaOrLater();

void SetApplicationMainForm(QWidget* Form) { MainFormRef() = Form; }
QWidget* ApplicationMainForm() { return MainFormRef().data(); }

void GetDefaultDialogFont(std::string& Name, int& Size) {
  if (IsVistaOrLater()) {
    Name.clear();
    Size = 0;
  } else if (ThemesOn) {
    Name = "Tahoma";
    Size = 8;
  } else {
    Name = "MS Sans Serif";
    Size = 8;
  }
}

// A size of 0 falls back to the application font's point size. That is -1 for a font set in
// pixels, and then Font keeps the size it came with.
void SetDefaultDialogFont(QFont& Font) {
  std::string name;
  int size = 0;
  GetDefaultDialogFont(name, size);
  const QFont system = QApplication::font();
  Font.setFamily(name.empty() ? system.family() : QString::fromStdString(name));
  if (size > 0)
    Font.setPointSize(size);
  else if (system.pointSize() > 0)
    Font.setPointSize(system.pointSize());
}

void SetDialogFontFromText(const std::string& Text) {
  const size_t comma = Text.find(',');
  std::string name = Text;
  bool hasSize = false;
  int size = 0;
  // "Arial, 20" gives the name "Arial" and the size 12, the upper limit. Blanks are trimmed only
  // in this branch; a text without a comma is compared as it stands.
  if (comma != std::string::npos) {
    name = Trimmed(Text.substr(0, comma));
    size = StrToIntClamp(Text.substr(comma + 1, 999), 8, 7, 12);
    hasSize = true;
  }
  // Tested before either setting is written, so an unknown family also discards the size that came
  // with it.
  if (!IsInstalledFont(name)) return;
  DialogFontName = name;
  if (hasSize) DialogFontSize = size;
}

void ApplyDialogFont(QFont& Font) {
  if (!DialogFontName.empty()) Font.setFamily(QString::fromStdString(DialogFontName));
  if (DialogFontSize > 0) Font.setPointSize(DialogFontSize);
}

void ResetDialogSettingsForTesting() {
  GetDefaultDialogFont(DialogFontName, DialogFontSize);
  DialogAlphaSwitch = IsVistaOrLater();
}

QWidget* DialogOwnerWindow(QWidget* Owner) { return Owner ? Owner : ApplicationMainForm(); }

TDialogFormEx::TDialogFormEx(QWidget* Owner)
    : QDialog(DialogOwnerWindow(Owner)), UseAlphaBlend(DialogAlphaSwitch) {
  AfterConstruction();
}

void TDialogFormEx::AfterConstruction() {
  if (UseDialogFont) {
    QFont f = font();
    ApplyDialogFont(f);
    setFont(f);
  }
  if (UseAlphaBlend) {
    alphaBlend_ = true;
    alphaBlendValue_ = DialogAlphaBlendValue;
    // Qt takes the opacity as a fraction: 233 / 255 is about 0.91.
    setWindowOpacity(DialogAlphaBlendValue / 255.0);
  }
}

int DialogTitleWidth(const QWidget* Dialog, const QString& Title) {
  // The window icon, three buttons and the borders of common title bars.
  constexpr int kTitleBarRoom = 96;
  // A width of 0 never exceeds the dialog's own, so an untitled dialog is not widened.
  if (Title.isEmpty()) return 0;
  QFont bold = Dialog->font();
  bold.setBold(true);
  return QFontMetrics(bold).horizontalAdvance(Title) + kTitleBarRoom;
}

void TDialogFormEx::showEvent(QShowEvent* event) {
  FitTitle();
  QDialog::showEvent(event);
}

void TDialogFormEx::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // A title changed while the dialog is hidden needs no work here, since showEvent measures it at
  // the next showing.
  if (event->type() == QEvent::WindowTitleChange && isVisible()) FitTitle();
}

void TDialogFormEx::FitTitle() {
  // Only a window of its own has a title bar; a tool window's (the floating
  // palette's) is a small one its narrow design keeps.
  if (!isWindow() || windowType() == Qt::Tool || (windowFlags() & Qt::FramelessWindowHint)) return;
  const int need = DialogTitleWidth(this, windowTitle());
  if (need <= width()) return;
  // A dialog of fixed size keeps its height and takes the new width as fixed.
  if (minimumWidth() == maximumWidth())
    setFixedWidth(need);
  else
    resize(need, height());
}

void RegisterApplicationForm(QWidget* Form) {
  auto& forms = ApplicationForms();
  // Entries of forms already destroyed are dropped at each registration, which keeps the list from
  // growing with dead pointers.
  std::erase_if(forms, [](const QPointer<QWidget>& f) { return f.isNull(); });
  forms.emplace_back(Form);
}

void FreeApplicationForms() {
  // The list is moved out first, so a form's destructor that registers or frees forms cannot
  // disturb this loop. Forms go in reverse order of registration; one that died with an earlier
  // form reads as null, and deleting null does nothing.
  auto forms = std::move(ApplicationForms());
  ApplicationForms().clear();
  for (auto it = forms.rbegin(); it != forms.rend(); ++it) delete it->data();
}
