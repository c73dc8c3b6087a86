// The main window as the batch run's host: one working document that shows
// each file, the counts in the window title, the key that asks to stop.
#pragma once

#include "shell/batch/BatchRun.h"

class TMainForm;

class TMainBatchHost : public TBatchHost {
 public:
  explicit TMainBatchHost(TMainForm& Form) : form_(Form) {}
  TBitmap* OpenWorkDocument(TBitmap& Loaded, const std::string& Source) override;
  void SetDocumentFile(const std::string& Path) override;
  void ResetDocument() override;
  void Repaint() override;
  void SetCaption(const std::string& Caption) override;
  void RestoreCaption() override;
  void ProcessEvents() override;
  bool CancelPending() override;
  void ClearCancel() override;
  bool ConfirmCancel() override;

 private:
  TMainForm& form_;
};

// Runs Options over Files with the main window as host, the running flag
// set (closing refused, keys ask to stop) and the busy cursor shown.
// Answers whether every file was attempted; Clean, when given, whether no
// file failed or was read only in part.
bool RunBatchInMainWindow(TMainForm& Form, const TBatchOptions& Options, const std::vector<std::string>& Files,
                          TBatchHost* Report = nullptr, bool* Clean = nullptr);
