// Running a plug-in: load, owner window, host structure, Execute, and the
// cleanup that always follows; the clicks and colours passed on meanwhile.
#pragma once

#include <cstdint>
#include <string>

struct TPluginItem;

// Loads Item's library, runs Execute and unloads it; true when Execute
// answered non-zero. An exception inside the plug-in, or any failure, is a
// failed run: the window modes are cleared, the progress status ended and
// the library unloaded all the same. Failed tells the caller that the
// plug-in raised an error (Error holds its text).
struct TPluginRunResult {
  bool Ok = false;
  bool Raised = false;
  std::string Error;
};
TPluginRunResult RunPlugin(const TPluginItem& Item);
// The about entry's work: the plug-in's own box, or the information box
// when it has none (ShowInfoBox is called then).
TPluginRunResult ShowPluginAbout(const TPluginItem& Item, void (*ShowInfoBox)(const TPluginItem&));
void ForwardPickedColor(int32_t Colour);
void ForwardPointClick(int32_t X, int32_t Y, int32_t Button);
