// The batch run inside the main window (see MainBatchHost.h).
#include "shell/batch/MainBatchHost.h"

#include <QApplication>
#include <QCursor>

#include "controls/MyMsgDlg.h"
#include "document/window/ImgForm.h"
#include "platform/graphics/Bitmap.h"
#include "shell/MainForm.h"
#include "shell/UiServices.h"

// Connects the batch run to the main window by turning each host call into a call on the form. The
// loaded bitmap is copied into a new image window, and the steps then work on that window's active
// layer, or on Loaded itself when the window or the layer is not to be had. A stop request travels
// through a flag on the form, which CancelPending reads and ClearCancel lowers.
// RunBatchInMainWindow wraps the whole run in the running flag and the busy cursor.
TBitmap* TMainBatchHost::OpenWorkDocument(TBitmap& Loaded, const std::string& Source) {
  TBitmap copy;
  copy.Assign(Loaded);
  if (!form_.NewImageWindow(std::move(copy), Source, 0, 16777216)) return &Loaded;
  TBitmap* layer = form_.ActiveLayerBitmap();
  return layer ? layer : &Loaded;
}

void TMainBatchHost::SetDocumentFile(const std::string& Path) {
  form_.SetActiveFileName(Path);
  form_.UpdateStatusBar();
}

void TMainBatchHost::ResetDocument() { form_.ResetDocumentState(); }
void TMainBatchHost::Repaint() { form_.RepaintImage(); }
void TMainBatchHost::SetCaption(const std::string& Caption) { form_.setWindowTitle(QString::fromStdString(Caption)); }
void TMainBatchHost::RestoreCaption() { form_.setWindowTitle(QString::fromUtf8(BatchTitle)); }
void TMainBatchHost::ProcessEvents() { QCoreApplication::processEvents(); }
bool TMainBatchHost::CancelPending() { return form_.BatchCancelRequested; }
void TMainBatchHost::ClearCancel() { form_.BatchCancelRequested = false; }

bool TMainBatchHost::ConfirmCancel() {
  return Ui().MessageBox(BatchCancelQuestion(), MsgConfirmation, MsgBtnYes | MsgBtnNo) == mrYes;
}

namespace {

// Every report call goes to the window's host and to an optional listener.
struct TForwardingHost : TMainBatchHost {
  TForwardingHost(TMainForm& F, TBatchHost* R) : TMainBatchHost(F), report(R) {}
  TBatchHost* report;
  void AddReportLine(const std::string& L) override {
    if (report) report->AddReportLine(L);
  }
};

}  // namespace

bool RunBatchInMainWindow(TMainForm& Form, const TBatchOptions& Options, const std::vector<std::string>& Files,
                          TBatchHost* Report, bool* Clean) {
  TForwardingHost host(Form, Report);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  Form.BatchRunActive = true;
  bool all = false;
  // Set before the run starts, so a run that throws leaves the caller with false.
  if (Clean) *Clean = false;
  // The catch makes sure the flag and the cursor below are put back even after an exception; Qt
  // stacks override cursors, so each one set needs its restore.
  try {
    TBatchRun run(Options, host);
    all = run.Run(Files);
    if (Clean) *Clean = run.Clean();
  } catch (...) {
    all = false;
  }
  Form.BatchRunActive = false;
  QApplication::restoreOverrideCursor();
  return all;
}
