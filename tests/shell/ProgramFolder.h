// A program folder of the test's own, with a settings file beside the
// program (one instance per process, no splash) and the scripted UI
// services, so a real main window starts without touching the user's files.
#pragma once

#include <QTemporaryDir>
#include <fstream>
#include <string>

#include "FakeUiServices.h"
#include "platform/core/Folders.h"

struct TProgramFolder {
  QTemporaryDir dir;
  std::string path = dir.path().toStdString() + "/";
  std::string ini = path + "Brindlewick.ini";
  TFakeUiServices ui;
  TScopedUiServices scoped{ui};
  explicit TProgramFolder(const std::string& Settings = "[Params]\nRunMulti=1\nSplashScreen=0\n") {
    std::ofstream(ini) << Settings;
    SetProgramFolderForTesting(path);
  }
  ~TProgramFolder() { SetProgramFolderForTesting({}); }
};
