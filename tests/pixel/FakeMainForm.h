// A recording stand-in for the main window's services. Installs itself for
// its lifetime; EndProgress does the progress-state duties as the real one,
// and the dialog registrations keep their state as the real ones do.
#pragma once

#include <string>
#include <vector>

#include "pixel/MainFormServices.h"

class TFakeMainForm : public TMainFormServices {
 public:
  struct TCall {
    std::string Name;  // the service's name ("BeginProgress", "SetToolDialog", ...)
    std::string StatusText;
    bool BusyCursor = false;
    QWidget* Form = nullptr;  // of the dialog registrations
  };

  TFakeMainForm() : previous_(SetMainFormServices(this)) {}
  ~TFakeMainForm() override { SetMainFormServices(previous_); }
  TFakeMainForm(const TFakeMainForm&) = delete;
  TFakeMainForm& operator=(const TFakeMainForm&) = delete;

  void BeginProgress(const std::string& StatusText, bool BusyCursor) override {
    Calls.push_back({"BeginProgress", StatusText, BusyCursor});
  }
  void EndProgress() override {
    Calls.push_back({"EndProgress", {}, false});
    EndFilterProgress();
  }

  void SetModalDialog(QWidget* Form) override {
    Calls.push_back({"SetModalDialog", {}, false, Form});
    ModalLevel += Form ? 1 : -1;
  }
  // Nothing when the form is already registered, as the main window does.
  void SetToolDialog(QWidget* Form) override {
    if (Form == toolDialog_) return;
    toolDialog_ = Form;
    Calls.push_back({"SetToolDialog", {}, false, Form});
  }
  void SetPipetteDialog(QWidget* Form) override {
    if (Form == pipetteDialog_) return;
    pipetteDialog_ = Form;
    Calls.push_back({"SetPipetteDialog", {}, false, Form});
    SetToolDialog(Form);
  }
  QWidget* ToolDialog() const override { return toolDialog_; }
  QWidget* PipetteDialog() const override { return pipetteDialog_; }
  void UpdateActiveImageView() override { Calls.push_back({"UpdateActiveImageView", {}, false, nullptr}); }

  std::vector<TCall> Calls;
  int ModalLevel = 0;  // open modal levels counted by SetModalDialog

 private:
  TMainFormServices* previous_;
  QWidget* toolDialog_ = nullptr;
  QWidget* pipetteDialog_ = nullptr;
};
