// The user-interface services the main window's commands run on: message
// and input boxes, file and folder dialogs, the clipboard, opening files and
// web pages with their programs, the trash, the clock and timers. The
// program installs the thin Qt implementation; tests install a fake
// (tests/shell/FakeUiServices.h) that answers from a script and records what
// was asked, so every command runs offscreen.
#pragma once

#include <QDateTime>
#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formats/BmpOE2.h"  // TFileDialogRequest
#include "shell/SaveOptionsStep.h"

class QPrinter;

class TUiServices {
 public:
  virtual ~TUiServices() = default;

  // The program's message box (controls/MyMsgDlg.h): DlgType MsgWarning ..
  // MsgApplication, Buttons a set of MsgBtnYes | MsgBtnNo | MsgBtnOk |
  // MsgBtnCancel; answers mrYes, mrNo, mrOk or mrCancel (mrCancel when the
  // box is closed otherwise).
  virtual int MessageBox(const std::string& Msg, int DlgType, unsigned Buttons,
                         const std::string& Heading = std::string()) = 0;
  // The input box: true with Value replaced on OK; false, Value unchanged.
  virtual bool InputQuery(const std::string& Heading, const std::string& Prompt, std::string& Value) = 0;

  // Plain file dialogs (the picture dialogs with a preview are the format
  // unit's TImageFileUi). True with the chosen name(s).
  virtual bool OpenFileDialog(TFileDialogRequest& Request, std::vector<std::string>& Files) = 0;
  virtual bool SaveFileDialog(TFileDialogRequest& Request, std::string& FileName) = 0;
  // The folder browser; true with Folder chosen, false (Folder unchanged)
  // on cancel.
  virtual bool BrowseForFolder(const std::string& Title, const std::string& InitialFolder,
                               std::string& Folder) = 0;

  // Clipboard: an image, and text.
  virtual bool ClipboardHasImage() = 0;
  virtual QImage ClipboardImage() = 0;
  virtual void SetClipboardImage(const QImage& Image) = 0;
  virtual std::string ClipboardText() = 0;
  virtual void SetClipboardText(const std::string& Text) = 0;

  // Opens a regular file with the desktop's program for it; false when it
  // is not a regular file or nothing could open it. No shell is involved.
  virtual bool OpenWithAssociatedProgram(const std::string& FileName) = 0;
  // Opens a web page in the user's browser (the program's own addresses).
  virtual bool OpenUrl(const std::string& Url) = 0;
  // Moves the file into the user's trash; false when it could not.
  virtual bool MoveToTrash(const std::string& FileName) = 0;

  // The audible warning.
  virtual void Beep() = 0;

  // Monotonic milliseconds (the injectable clock of platform/core/Clock.h)
  // and the wall-clock date and time (file names of batch outputs).
  virtual int64_t NowMs() = 0;
  virtual QDateTime CurrentDateTime() = 0;

  // Timers: OnTick runs on the UI thread every IntervalMs (once when
  // SingleShot) until stopped. Answers an id above 0.
  virtual int StartTimer(int IntervalMs, bool SingleShot, std::function<void()> OnTick) = 0;
  virtual void StopTimer(int Id) = 0;
  virtual bool TimerActive(int Id) = 0;
  // A save-options step that stands for the save-options dialog (tests
  // that save without looking at options); null: the dialog asks.
  virtual TSaveOptionsStep* SaveOptionsOverride() { return nullptr; }

  // Printing: the printer the print command uses (the system's default
  // printer, kept for the session), and its set-up dialog (printer, paper,
  // orientation), true on OK. Tests return a printer that writes a PDF.
  virtual QPrinter& Printer();
  virtual bool PrinterSetupDialog(QPrinter& Printer);
};

// Qt's own file dialogs (true) or the desktop's (false) for the plain file
// dialogs of the Qt implementation (the "DialogXP" preference).
extern bool QtOwnFileDialogs;

// The services in use: the installed ones, else the Qt implementation.
TUiServices& Ui();
// Installs Services (not owned; nullptr restores the Qt implementation);
// answers the previous installed ones (nullptr when none was).
TUiServices* SetUiServices(TUiServices* Services);

// Installs services for the lifetime of the object (tests).
class TScopedUiServices {
 public:
  explicit TScopedUiServices(TUiServices& Services) : previous_(SetUiServices(&Services)) {}
  ~TScopedUiServices() { SetUiServices(previous_); }
  TScopedUiServices(const TScopedUiServices&) = delete;
  TScopedUiServices& operator=(const TScopedUiServices&) = delete;

 private:
  TUiServices* previous_;
};

// The Qt implementation (also usable on its own).
std::unique_ptr<TUiServices> NewQtUiServices();
