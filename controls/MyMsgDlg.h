// The program's own message and input box, TMsgDlgForm, and the routines
// that drive it: ShowMessageBox, ShowInputQuery and ShowInputBox. Each call
// creates its own form, shows it modally and frees it, so a box opened while
// another one is showing leaves the outer box alone.
#pragma once

#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class TMyBevel;

// Modal results of the buttons.
constexpr int mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7;

// Button bits of ShowMessageBox.
constexpr unsigned MsgBtnYes = 1, MsgBtnNo = 2, MsgBtnOk = 4, MsgBtnCancel = 8;

// Message types (DlgType).
constexpr int MsgWarning = 0, MsgError = 1, MsgInformation = 2, MsgConfirmation = 3,
              MsgApplication = 4;

// Settings of the box (the program keeps the defaults).
extern int MsgButtonAlignment;           // 1 right (15 px margin), 2 centred, else left at 16
extern int MsgMinClientWidth;            // 377; 0: no minimum
extern bool MsgInputAutoSelect;          // the input field's text is selected on entry
extern QPointer<QWidget> MsgCentreReference;  // centre on this control; null: on the main form

// The blue heading and gradient line; cleared by the main window's settings
// reader for the plain look (bold heading, black bar).
extern bool VistaLook;

// Called with the box just before it shows and just after it closes (the
// main window counts the box as an open modal level through them).
extern std::function<void(QWidget* Sender)> MessageBoxShowHook;
extern std::function<void(QWidget* Sender)> MessageBoxCloseHook;

class TMsgDlgForm : public QDialog {
  Q_OBJECT
 public:
  // Owner null: the active window, else the main window (DlgEx), else none.
  explicit TMsgDlgForm(QWidget* Owner = nullptr);

  QLabel* ResIcon;
  QLabel* LblMsg;
  QLabel* LblCaption;
  TMyBevel* CaptionSep;
  QLineEdit* EdiInput;
  QWidget* PnlButtons;
  QPushButton* BtnYes;
  QPushButton* BtnNo;
  QPushButton* BtnOk;
  QPushButton* BtnCancel;
  QWidget* PnlSepButtons;

  bool InputMode = false;
  int ButtonGap = 0;    // the design gap between two buttons
  int ButtonWidth = 0;  // the design width of a button

  // Sizes the box for Text (line breaks "\r", "\n" or "\r\n").
  void LayoutForText(const QString& Text);
  // Heading when not empty; else "input" in input mode; else the type's
  // (none for a type above 4, which also has no icon).
  void SetHeading(int DlgType, const QString& Heading);
  void SetIcon(int DlgType);
  // Shows the buttons of the bit set and places them by MsgButtonAlignment.
  void SetButtons(unsigned Buttons);
  // On MsgCentreReference when set, else on the main window (the screen
  // without one).
  void CentreBox();

  // Enter's and Esc's buttons of the current button set (null: none).
  QPushButton* DefaultButton() const { return default_; }
  QPushButton* CancelButton() const { return cancel_; }

  bool AlphaBlend() const { return alphaBlend_; }
  int AlphaBlendValue() const { return alphaBlendValue_; }

  // The form sees keys before its controls. Answers whether it used the key.
  bool FormKeyDown(int Key, Qt::KeyboardModifiers Shift, const QString& Text);

  // Closing the box by other means than a button answers mrCancel.
  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void AlignPanels();

  QPushButton* default_ = nullptr;
  QPushButton* cancel_ = nullptr;
  bool alphaBlend_ = false;
  int alphaBlendValue_ = 255;
};

// The form of the innermost call in progress (null when none).
extern TMsgDlgForm* MsgForm;

// Shows the box modally and answers the modal result of the pressed button
// (mrYes, mrNo, mrOk, mrCancel; mrCancel when closed otherwise). An empty
// Heading gives the type's heading.
int ShowMessageBox(const std::string& Msg, int DlgType, unsigned Buttons,
                   const std::string& Heading = std::string());

// Prompt with an input field preset with Value, OK and Cancel. True with
// Value replaced by the field's text on OK; false, Value unchanged, else.
bool ShowInputQuery(const std::string& Heading, const std::string& Prompt, std::string& Value);

// Result := Default, then ShowInputQuery(Heading, Prompt, Result).
bool ShowInputBox(const std::string& Heading, const std::string& Prompt,
                  const std::string& Default, std::string& Result);

// True while a message or input box form exists.
bool IsMessageBoxShowing();
// How many exist (nested boxes count each).
int MessageBoxDepth();

// What shows a laid-out box and answers its modal result. Unset (the
// default), the box runs its modal loop (exec). Tests install their own to
// press keys or buttons on the shown box. Answers the previous runner.
using TMessageBoxRunner = std::function<int(TMsgDlgForm& Form)>;
TMessageBoxRunner SetMessageBoxRunner(TMessageBoxRunner Runner);
