#include "pixel/MainFormServices.h"

#include <utility>

namespace {
TMainFormServices* gServices = nullptr;
}

TMainFormServices* SetMainFormServices(TMainFormServices* Services) {
  return std::exchange(gServices, Services);
}

TMainFormServices* MainFormServices() { return gServices; }

void BeginProgress(const std::string& StatusText, bool BusyCursor) {
  if (gServices) gServices->BeginProgress(StatusText, BusyCursor);
}

void EndProgress() {
  if (gServices) gServices->EndProgress();
}

bool InstallProgressCallbackOnce(TFilterProgressCallback Callback) {
  TFilterProgressState& s = FilterProgressState();
  if (s.Callback || !Callback) return false;
  s.Callback = std::move(Callback);
  return true;
}
