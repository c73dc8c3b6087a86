/*
 * Drives one plug-in library at a time: a run or about call is refused while another is loaded.
 * Work inside the plug-in goes through Protected, which unloads the library afterwards. The
 * forwarders reach a plug-in only between load and unload, so calls at rest do nothing.
 */
#include "plugins/PluginRun.h"

#include <QPointer>
#include <QWidget>
#include <exception>

#include "pixel/MainFormServices.h"
#include "plugins/PluginCallbacks.h"
#include "plugins/PluginHost.h"
#include "plugins/Plugins.h"

namespace {

TPluginHost* host = nullptr;
// Turns null by itself when Qt destroys the widget, so PluginWindow returns no dangling pointer.
QPointer<QWidget> pluginWindow;

void HandOwner() {
  const TPluginExports& e = PluginExports();
  if (!e.RegisterApplication) return;
  // The export yields the address of a pointer, so the owner is written through it.
  if (void** owner = e.RegisterApplication()) *owner = host ? host->PluginOwnerWindow() : nullptr;
}

TPluginHostStruct* PrepareStruct() {
  const TPluginExports& e = PluginExports();
  const int32_t level = e.RegisterCompatibility();
  TPluginHostStruct* p = e.RegisterPluginStruct(level);
  // Null skips Call, leaving Ok and Raised both false.
  if (!p) return nullptr;
  FillPluginHostStruct(p, level);
  return p;
}

// Runs Call inside the cleanup every run needs, whatever happens inside.
template <typename F>
TPluginRunResult Protected(F&& Call) {
  TPluginRunResult r;
  try {
    HandOwner();
    if (PrepareStruct()) r.Ok = Call();
  } catch (const std::exception& e) {
    r.Ok = false;
    r.Raised = true;
    r.Error = e.what();
  } catch (...) {
    r.Ok = false;
    r.Raised = true;
  }
  ClearPluginWindowModes();
  if (TMainFormServices* s = MainFormServices()) s->EndProgress();
  pluginWindow = nullptr;
  // Comes last, so the cleanup above runs with the library still loaded.
  UnloadPluginLibrary();
  return r;
}

}  // namespace

void SetPluginHost(TPluginHost* Host) { host = Host; }
TPluginHost* PluginHost() { return host; }
QWidget* PluginWindow() { return pluginWindow.data(); }
void SetPluginWindow(QWidget* Window) { pluginWindow = Window; }

TPluginRunResult RunPlugin(const TPluginItem& Item) {
  // Returning before Protected leaves an already loaded library untouched.
  if (IsPluginLoaded() || !LoadPluginLibrary(Item.FileName)) return TPluginRunResult{};
  return Protected([] { return PluginExports().Execute() != 0; });
}

TPluginRunResult ShowPluginAbout(const TPluginItem& Item, void (*ShowInfoBox)(const TPluginItem&)) {
  if (IsPluginLoaded() || !LoadPluginLibrary(Item.FileName)) return TPluginRunResult{};
  if (!PluginExports().AboutPlugin) {
    TPluginRunResult r;
    try {
      // A null ShowInfoBox still gives Ok; an exception leaves Ok and Raised false.
      if (ShowInfoBox) ShowInfoBox(Item);
      r.Ok = true;
    } catch (...) {
    }
    UnloadPluginLibrary();
    return r;
  }
  return Protected([] {
    PluginExports().AboutPlugin();
    return true;
  });
}

void ForwardPickedColor(int32_t Colour) {
  if (IsPluginLoaded() && PluginExports().SetColorPicker) {
    try {
      PluginExports().SetColorPicker(Colour);
    } catch (...) {
    }
  }
}

void ForwardPointClick(int32_t X, int32_t Y, int32_t Button) {
  if (IsPluginLoaded() && PluginExports().SetPointClick) {
    try {
      PluginExports().SetPointClick(X, Y, Button);
    } catch (...) {
    }
  }
}
