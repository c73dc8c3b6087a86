// User-interface services for tests: the answers come from a script, what was
// asked is recorded, time moves only when told and timers fire by hand.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "controls/MyMsgDlg.h"
#include "shell/UiServices.h"

class TFakeUiServices : public TUiServices {
 public:
  struct TMessage {
    std::string Msg;
    int DlgType;
    unsigned Buttons;
    std::string Heading;
  };

  // Scripted answers, used in order; when a script runs out the box answers
  // mrCancel, the input box and the dialogs are cancelled.
  std::deque<int> MessageAnswers;
  std::deque<std::string> InputAnswers;       // each one an OK with that text
  std::deque<std::vector<std::string>> OpenAnswers;
  std::deque<std::string> SaveAnswers;
  std::deque<std::string> FolderAnswers;

  // What was asked.
  std::vector<TMessage> Messages;
  std::vector<std::string> InputPrompts;
  std::vector<TFileDialogRequest> FileRequests;
  std::vector<std::string> FolderTitles, FolderStarts;
  std::vector<std::string> OpenedFiles, OpenedUrls, TrashedFiles;
  int Beeps = 0;

  // The clipboard and the clocks.
  QImage Clipboard;
  std::string ClipboardString;
  int64_t Now = 1000000;
  QDateTime Date = QDateTime(QDate(2012, 8, 1), QTime(12, 0, 0));
  bool TrashSucceeds = true;
  // False: no program (no browser) could be started for a file or a page.
  bool OpenSucceeds = true;

  int MessageBox(const std::string& Msg, int DlgType, unsigned Buttons, const std::string& Heading) override {
    Messages.push_back({Msg, DlgType, Buttons, Heading});
    return Pop(MessageAnswers, mrCancel);
  }
  bool InputQuery(const std::string& Heading, const std::string& Prompt, std::string& Value) override {
    (void)Heading;
    InputPrompts.push_back(Prompt);
    if (InputAnswers.empty()) return false;
    Value = Pop(InputAnswers, std::string());
    return true;
  }
  bool OpenFileDialog(TFileDialogRequest& Request, std::vector<std::string>& Files) override {
    FileRequests.push_back(Request);
    if (OpenAnswers.empty()) return false;
    Files = Pop(OpenAnswers, std::vector<std::string>());
    return !Files.empty();
  }
  bool SaveFileDialog(TFileDialogRequest& Request, std::string& FileName) override {
    FileRequests.push_back(Request);
    if (SaveAnswers.empty()) return false;
    FileName = Pop(SaveAnswers, std::string());
    return true;
  }
  bool BrowseForFolder(const std::string& Title, const std::string& InitialFolder, std::string& Folder) override {
    FolderTitles.push_back(Title);
    FolderStarts.push_back(InitialFolder);
    if (FolderAnswers.empty()) return false;
    Folder = Pop(FolderAnswers, std::string());
    return true;
  }
  bool ClipboardHasImage() override { return !Clipboard.isNull(); }
  QImage ClipboardImage() override { return Clipboard; }
  void SetClipboardImage(const QImage& Image) override { Clipboard = Image; }
  std::string ClipboardText() override { return ClipboardString; }
  void SetClipboardText(const std::string& Text) override { ClipboardString = Text; }
  bool OpenWithAssociatedProgram(const std::string& FileName) override {
    OpenedFiles.push_back(FileName);
    return OpenSucceeds;
  }
  bool OpenUrl(const std::string& Url) override {
    OpenedUrls.push_back(Url);
    return OpenSucceeds;
  }
  bool MoveToTrash(const std::string& FileName) override {
    TrashedFiles.push_back(FileName);
    return TrashSucceeds;
  }
  void Beep() override { ++Beeps; }
  int64_t NowMs() override { return Now; }
  QDateTime CurrentDateTime() override { return Date; }

  struct TTimer {
    int IntervalMs;
    bool SingleShot;
    std::function<void()> OnTick;
  };
  std::map<int, TTimer> Timers;
  int StartTimer(int IntervalMs, bool SingleShot, std::function<void()> OnTick) override {
    Timers[++lastTimer_] = {IntervalMs, SingleShot, std::move(OnTick)};
    return lastTimer_;
  }
  void StopTimer(int Id) override { Timers.erase(Id); }
  bool TimerActive(int Id) override { return Timers.count(Id) != 0; }
  // Runs one tick of the timer (a single-shot timer ends with it).
  void FireTimer(int Id) {
    auto it = Timers.find(Id);
    if (it == Timers.end()) return;
    const std::function<void()> tick = it->second.OnTick;
    if (it->second.SingleShot) Timers.erase(it);
    if (tick) tick();
  }

  // Saves take the options as they come (the pages asked are recorded),
  // unless a test wants the real save-options dialog.
  bool RealSaveOptions = false;
  std::vector<int> SaveOptionPages;
  struct TTakeOptions : TSaveOptionsStep {
    std::vector<int>* Pages = nullptr;
    bool Ask(int Page, TSaveOptionsValues&) override {
      Pages->push_back(Page);
      return true;
    }
  } TakeOptions;
  TSaveOptionsStep* SaveOptionsOverride() override {
    TakeOptions.Pages = &SaveOptionPages;
    return RealSaveOptions ? nullptr : &TakeOptions;
  }

  // Printing: a printer of the test's own (a PDF writer) when set; the
  // set-up dialog answers SetupAnswer and counts its calls.
  QPrinter* PrinterOverride = nullptr;
  bool SetupAnswer = true;
  int PrinterSetups = 0;
  QPrinter& Printer() override { return PrinterOverride ? *PrinterOverride : TUiServices::Printer(); }
  bool PrinterSetupDialog(QPrinter&) override {
    ++PrinterSetups;
    return SetupAnswer;
  }

 private:
  template <class T>
  static T Pop(std::deque<T>& queue, T fallback) {
    if (queue.empty()) return fallback;
    T value = std::move(queue.front());
    queue.pop_front();
    return value;
  }
  int lastTimer_ = 0;
};
