// The main window's services that the pixel core, the document and the
// dialogs call. Declared here, implemented by the main window, faked in
// tests. While no implementation is installed every call does nothing.
#pragma once

#include <string>

#include "pixel/Progress.h"

class TMainFormServices {
 public:
  virtual ~TMainFormServices() = default;

  // Status text and busy cursor around an operation.
  virtual void BeginProgress(const std::string& StatusText, bool BusyCursor) = 0;
  // Calls EndFilterProgress (Progress.h) for the progress state, writes the
  // idle text into status-bar panel 0 and restores the cursor.
  virtual void EndProgress() = 0;
};

// The installed implementation; nullptr removes it. Answers the previous one.
TMainFormServices* SetMainFormServices(TMainFormServices* Services);
TMainFormServices* MainFormServices();

// Forwarders to the installed implementation (nothing when none).
void BeginProgress(const std::string& StatusText, bool BusyCursor);
void EndProgress();

// The main window installs its progress display on its first paint: the
// callback is installed when none is yet, so later calls change nothing and
// the display stays for the life of the program. Answers whether this call
// installed it.
bool InstallProgressCallbackOnce(TFilterProgressCallback Callback);
