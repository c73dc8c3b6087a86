/*
 * Keeps one process-wide pointer to the installed services, which is not owned here, and forwards
 * progress calls through it after a null check.
 */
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
  // An empty callback is refused too, leaving the place free for a later call.
  if (FilterProgressState().Callback || !Callback) return false;
  SetFilterProgressCallback(std::move(Callback));
  return true;
}
