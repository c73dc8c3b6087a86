// TMainDialogForm, the base of every parameter dialog and of the tool
// palette: the dialog memory (position and control values kept between
// showings and runs in the dialogs settings file), the placement of the
// dialog towards the main window and the image, Enter and Esc for its OK
// and Cancel buttons, and the steps through which a dialog prepares each
// showing. TPipetteForm adds the colour clicked on the image. Also the
// toolkit's radio group and a few routines the dialogs share.
#pragma once

#include <QGroupBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

#include "controls/DlgEx.h"
#include "platform/core/Types.h"

class QAction;
class QButtonGroup;
class QPushButton;
class QRadioButton;
class QToolBar;

// ---- Program-wide state ----------------------------------------------------

// The dialogs settings file (set once at start-up by SetDialogsIniFileName).
// Empty: the dialog memory reads and writes nothing.
extern std::string DialogsIniFileName;
// The dialog memory is on. Off until the main window switches it on at
// start-up (off again with [Params] DialogParams = "0").
extern bool DialogParamsSwitch;

// The dialogs settings file of a main settings file: its final ".ini"
// extension, in any letter case, replaced by "Dialogs.ini" (Brindlewick.ini
// gives BrindlewickDialogs.ini in the same folder), or "Dialogs.ini"
// appended when the name has no such extension. Only the file name is
// looked at, so a folder named "x.ini.d" stays as it is. Empty stays empty.
std::string DialogsIniFileNameFor(const std::string& MainIniPath);
void SetDialogsIniFileName(const std::string& MainIniPath);

// ---- The toolkit's radio group -----------------------------------------------

// A framed group of exclusive radio buttons, one per item, arranged in
// columns as the toolkit did. Its buttons are its own (unnamed), so the
// dialog memory remembers the group by ItemIndex.
class TRadioGroup : public QGroupBox {
  Q_OBJECT
 public:
  explicit TRadioGroup(QWidget* parent = nullptr);

  QStringList Items() const;
  // New buttons, none checked.
  void SetItems(const QStringList& items);
  int Count() const { return static_cast<int>(buttons_.size()); }
  QRadioButton* Button(int index) const;
  int Columns() const { return columns_; }
  void SetColumns(int value);  // at least 1
  // The checked item, -1 for none.
  int ItemIndex() const;
  // Clamped to -1 .. Count - 1; checking an item fires OnClick.
  void SetItemIndex(int value);

 signals:
  // An item became checked, by the user or by program.
  void OnClick();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void ArrangeButtons();
  QButtonGroup* group_;
  std::vector<QRadioButton*> buttons_;
  int columns_ = 1;
};

// Sets a radio group's ItemIndex without its OnClick.
void SetRadioGroupIndexSilently(TRadioGroup* Group, int Index);

// ---- The dialog base ----------------------------------------------------------

// Placement modes (PlacementMode): the relation to the main window while the
// dialog is shown.
constexpr uint8_t dpNone = 0;         // floats beside the main window
constexpr uint8_t dpModal = 1;        // application-modal, a modal level counted
constexpr uint8_t dpOwnsImage = 2;    // mouse input on the image goes to the dialog
constexpr uint8_t dpPicksColors = 3;  // as 2, and image clicks give it colours

// Storage flags (StorageFlags), what the dialog memory keeps and how.
constexpr uint8_t dsfPosition = 1;         // "$Left", "$Top" (windows only); centred at first
constexpr uint8_t dsfValues = 2;           // control values and the "$Var" extras
constexpr uint8_t dsfVisibleEnabled = 4;   // values prefixed "1"/"0" visible, then enabled
constexpr uint8_t dsfSkipHidden = 8;       // controls that are hidden are left out
constexpr uint8_t dsfSkipDisabled = 16;    // controls that are disabled are left out
constexpr uint8_t dsfSilent = 32;          // restored without their change signals
constexpr uint8_t dsfSilentTrackBars = 64; // trackbars (QSlider) restored silently
constexpr uint8_t dsfDefault = dsfPosition | dsfValues | dsfSilent;  // 35

// Tag markers a dialog puts on its controls for the dialog memory.
constexpr int TagRememberItemText = -771;   // list combo box remembered by item text
constexpr int TagExistingFile = -772;       // special edit takes only an existing file
constexpr int TagExistingFolder = -773;     // special edit takes only an existing folder

// Controls are QWidget children with the design names as object names; the
// dialog's section in the settings file is its own object name. The owned
// controls are the dialog's descendants in creation order, depth first
// (raise() and lower() change that order), without other windows, the
// insides of compound controls and Qt's own "qt_" parts.
//
// Which controls are remembered: those with a name not starting with "_"
// whose parent's name does not start with "_", of the classes QSlider (the
// trackbar), TSpinEdit2, TFloatSpinEdit, QLineEdit, TSpecialEdit, QCheckBox,
// QRadioButton, TRadioGroup, TColorEdit, TDirectionEdit and QComboBox;
// FilterStoredControl may add QPlainTextEdit/QTextEdit (memo), QTabWidget or
// QStackedWidget (page control) and QToolButton (speed button), or refuse.
class TMainDialogForm : public TDialogFormEx {
  Q_OBJECT
 public:
  explicit TMainDialogForm(QWidget* Owner = nullptr);
  ~TMainDialogForm() override;

  bool SpinEditsPresent = false;   // found at the first showing
  bool FirstShowPending = true;
  bool ValuesLoaded = false;       // a control value came from the memory (never cleared)
  bool Suspended = false;          // showing and hiding skip all of the base's work
  uint8_t PlacementMode = dpNone;
  bool RememberSettings = true;
  uint8_t StorageFlags = dsfDefault;
  bool SaveOnHide = false;
  bool SaveOnlyWhenAccepted = true;  // SaveOnHide := RememberSettings and Accepted at each hiding
  // A settings file of the dialog's own, in the folder of the dialogs
  // settings file; only its file-name part counts.
  QString OwnSettingsFile;
  bool KeyHandling = false;  // Enter and Esc handled by the base
  bool KeyPreview = false;   // the dialog sees keys before its controls
  QPointer<QPushButton> OkButton;
  QPointer<QPushButton> CancelButton;
  QPointer<QWidget> FocusControl;  // focused at each showing (OkButton by default)
  bool Accepted = false;           // closed through CloseAccepted; cleared at each showing
  bool InShow = false;             // from OnShow until DialogShown has returned
  int ExtraValueCount = 0;         // extras "$Var0" ...

  // Centres the dialog on the main window with the position flag. Runs once,
  // before the first showing, unless the dialog calls it sooner (at the end
  // of its constructor, to be placed as it is built).
  void ApplyInitialPlacement();
  void CentreOnMainForm();
  // Places the dialog at Left, Top kept on the screen, with a margin of 4
  // pixels on Vista or later (0 before).
  void MoveOnScreen(int Left, int Top);
  // Shows the dialog without a modal loop and processes events until it is
  // hidden, without mouse grab and with the default cursor meanwhile.
  void ShowAndWait();
  // Accepted := True, closes the dialog and processes pending events (the
  // settings are saved on the way). The OK handlers end with it.
  void CloseAccepted();
  // The Cancel button's default click handler.
  void CloseClick();
  // An owned spin edit has an empty text; dialogs then show "Renseignez tous
  // les champs avant de continuer !".
  bool HasEmptySpinEdit() const;

  void SaveSettings();
  void LoadSettings();
  // The dialogs settings file, or its folder plus OwnSettingsFile (empty
  // when that names no file).
  std::string SettingsFileName() const;

  std::vector<QWidget*> OwnedComponents() const;
  bool ShouldStoreControl(QWidget* Control);
  static bool IsStorableControlClass(const QWidget* Control);
  // The text form of a control's value; false for a class without one.
  static bool ControlValueToText(const QWidget* Control, QString& Text);
  // Applies a text form; Silent leaves the control's change signal out.
  static void TextToControlValue(QWidget* Control, const QString& Value, bool Silent);

  // The image-dialog link: the registration the dialog found at its showing
  // is saved on a stack and given back when it hides.
  void PushImageDialogLink();
  static void ClearImageDialogLinks();
  void PopImageDialogLink();

  // Keys as the form sees them first: OnKeyPress, then Esc (27) and Enter
  // (13) for the Cancel and OK buttons. Key 0 means used.
  void DialogKeyPress(int& Key);
  void FocusFirstControl();

  void setVisible(bool visible) override;

 signals:
  void OnShow();
  void OnHide();
  // Connect directly; set Key to 0 to use the key.
  void OnKeyPress(int& Key);

 protected:
  // At the end of every showing, after the placement and the memory.
  virtual void DialogShown() {}
  // Store is preset by the class rule; the dialog may change it.
  virtual void FilterStoredControl(QWidget* /*Component*/, bool& /*Store*/) {}
  virtual void GetExtraValue(int /*Index*/, QString& Value) { Value.clear(); }
  virtual void SetExtraValue(int /*Index*/, const QString& /*Value*/) {}

  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void HandleShow();
  void HandleHide();
  void PrepareFirstShow();
  void RememberSpinDefaults();
  void RepairSpinEdits();
  void UndoPlacement();
  bool initialPlacementDone_ = false;
  bool modalitySet_ = false;
  bool keyFilterInstalled_ = false;
};

// A dialog that takes the colours clicked on the image while it is the
// colour-picking dialog (placement mode 3).
class TPipetteForm : public TMainDialogForm {
  Q_OBJECT
 public:
  using TMainDialogForm::TMainDialogForm;
  // The document window calls it with the colour under the mouse.
  virtual void ColorPicked(TColor Color) = 0;
};

// How many image-dialog links are saved (dialogs shown in a placement mode).
int ImageDialogLinkCount();

// ---- Shared routines -----------------------------------------------------------

// Repaints at once the image view of the active document window.
void UpdateActiveImageView();
// The checked action with the highest index, else Default.
QAction* FindDownToolButton(QToolBar* ToolBar, QAction* Default);
// The action with that Tag, searching from the highest index, else Default.
QAction* FindToolButtonByTag(QToolBar* ToolBar, int Tag, QAction* Default);
// The action with that image index (MenuItemImageIndex), from the highest
// index, else Default.
QAction* FindToolButtonByImageIndex(QToolBar* ToolBar, int ImageIndex, QAction* Default);
