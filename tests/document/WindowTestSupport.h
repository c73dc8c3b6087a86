// Helpers of the document-window and layer-panel tests: an MDI area to put
// windows in, a fake main window that records what the windows ask of it,
// a tool dispatch that counts what reaches the tools, and scripted message
// boxes.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <memory>
#include <string>
#include <vector>

#include "controls/MyMsgDlg.h"
#include "document/undo/Undo.h"
#include "document/window/ImgForm.h"
#include "document/window/LayerNavigator.h"
#include "document/window/ToolDispatch.h"
#include "pixel/MainFormServices.h"
#include "controls/PrevNextBtn.h"
#include "platform/ui/Cursors.h"

namespace wintest {

// Answers come from the public fields, which a test sets beforehand, and the requests are
// collected in the lists and counters for it to check afterwards.
class TFakeMainForm : public TMainFormServices {
 public:
  void BeginProgress(const std::string&, bool) override {}
  void EndProgress() override {}
  int TransformOrPathActive() override { return Busy; }
  bool ConfirmSaveFormat(TNewImgForm*) override { return FormatKeepsDocument; }
  int SaveDocument(TNewImgForm* Form, const std::string& Name) override {
    Saved.push_back("save:" + Name);
    // Only a result of 1 marks the form as saved. With any other value the form keeps its state,
    // as after a save that did not happen.
    if (SaveResult == 1) Form->MarkSaved();
    return SaveResult;
  }
  int SaveDocumentAs(TNewImgForm* Form, const std::string& Name) override {
    Saved.push_back("saveas:" + Name);
    if (SaveResult == 1) Form->MarkSaved();
    return SaveResult;
  }
  void ApplyAutoZoom() override { ++AutoZooms; }
  void OpenLayerOptions() override { ++LayerOptions; }
  QWidget* ToolDialog() const override { return Dialog; }
  // The same widget serves as tool dialog and pipette dialog. Pipette decides whether it also
  // counts as the latter.
  QWidget* PipetteDialog() const override { return Pipette ? Dialog : nullptr; }
  bool PluginRunning() override { return Plugin; }
  void ColorPickedOnImage(TColor C) override { Picked.push_back(C); }
  void ForwardPointClick(int X, int Y, int) override { Clicks.push_back({X, Y}); }
  void PushLayerOrderUndo(TNewImgForm*, int OldIndex, int NewIndex) override {
    // The point is used as a pair of indexes: X is the old one, Y the new one.
    Orders.push_back({OldIndex, NewIndex});
  }
  void PushLayerMoveUndo(TNewImgForm*, int X, int Y) override { Moves.push_back({X, Y}); }
  void RefreshCommands() override { ++CommandRefreshes; }

  int Busy = 0;
  int CommandRefreshes = 0;
  bool FormatKeepsDocument = true;
  int SaveResult = 1;
  int AutoZooms = 0;
  int LayerOptions = 0;
  QWidget* Dialog = nullptr;
  bool Pipette = false;
  bool Plugin = false;
  std::vector<TColor> Picked;
  std::vector<TPoint> Clicks;
  std::vector<std::string> Saved;
  std::vector<TPoint> Orders;
  std::vector<TPoint> Moves;
};

// The fixture does not install this. A test passes it to SetToolDispatch itself, and TearDown
// removes it again.
class TCountingTools : public TToolDispatch {
 public:
  bool ToolPaletteVisible() const override { return true; }
  void ToolMouseDown(TNewImgForm&, TMouseButton Button, TShiftState, int, int) override { Downs.push_back(Button); }
  void ToolMouseMove(TNewImgForm&, TShiftState, int, int) override { ++MoveCount; }
  void ToolMouseUp(TNewImgForm&, TMouseButton Button, TShiftState, int, int) override { Ups.push_back(Button); }
  std::vector<TMouseButton> Downs, Ups;
  int MoveCount = 0;
};

// Answers each box with the next answer and keeps its text.
struct TScriptedBoxes {
  explicit TScriptedBoxes(std::vector<int> Answers) : answers(std::move(Answers)) {
    // The runner captures this, so the object must stay where it was built for as long as it is
    // installed.
    previous = SetMessageBoxRunner([this](TMsgDlgForm& Form) {
      Texts.push_back(Form.LblMsg->text().toStdString());
      // Once the answers run out, every further box is cancelled, but its text is still kept. With
      // one answer and two boxes, Texts has two entries and the second box gets mrCancel.
      if (next >= answers.size()) return mrCancel;
      return answers[next++];
    });
  }
  // Puts back the runner found at construction, so nested objects must end in reverse order, as
  // locals do.
  ~TScriptedBoxes() { SetMessageBoxRunner(previous); }
  std::vector<std::string> Texts;

 private:
  std::vector<int> answers;
  size_t next = 0;
  TMessageBoxRunner previous;
};

// An MDI area with the look and counters reset; every window left open is
// freed at the end.
class TWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadProgramCursors();
    // The look and the counter are global, so values left by an earlier test would otherwise carry
    // over into this one.
    DocumentWindowLook = TDocumentWindowLook{};
    UntitledCounter = 0;
    area = std::make_unique<QMdiArea>();
    area->resize(900, 700);
    area->show();
    previousServices = SetMainFormServices(&main);
  }
  void TearDown() override {
    // Tools are detached first, so closing the windows cannot reach them. The loop ends only
    // because a deleted window leaves DocumentList().
    SetToolDispatch(nullptr);
    while (!DocumentList().empty()) delete DocumentList().back()->SubWindow();
    area.reset();
    // Comes last, so that windows closing above still find the fake main window.
    SetMainFormServices(previousServices);
  }

  static TBitmap Picture(int W, int H, TColor C = clWhite) {
    TBitmap b(W, H);
    b.Canvas().Brush.Color = C;
    b.Canvas().FillRect({0, 0, W, H});
    return b;
  }
  // The caller does not free the window, TearDown does. The picture is a local passed by pointer,
  // so the window must not keep that pointer after construction.
  TNewImgForm* Open(int W = 300, int H = 200, bool NoFile = false, const std::string& Name = std::string(),
                    bool Maximised = false) {
    const TBitmap b = Picture(W, H);
    return new TNewImgForm(area.get(), Maximised, true, 16777216, NoFile, Name, nullptr, &b);
  }

  std::unique_ptr<QMdiArea> area;
  TFakeMainForm main;
  TMainFormServices* previousServices = nullptr;
};

}  // namespace wintest
