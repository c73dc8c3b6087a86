// A recording stand-in for the main window's services. Installs itself for
// its lifetime; EndProgress does the progress-state duties as the real one.
#pragma once

#include <string>
#include <vector>

#include "pixel/MainFormServices.h"

class TFakeMainForm : public TMainFormServices {
 public:
  struct TCall {
    std::string Name;  // "BeginProgress" or "EndProgress"
    std::string StatusText;
    bool BusyCursor = false;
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

  std::vector<TCall> Calls;

 private:
  TMainFormServices* previous_;
};
