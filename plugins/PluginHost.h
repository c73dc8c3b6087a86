// What the plug-in callbacks and the run need of the main window beyond the
// services the lower layers share (pixel/MainFormServices.h). The main
// window installs one; tests install their own.
#pragma once

#include <QPointer>
#include <QWidget>
#include <string>

#include "platform/core/Types.h"

class TBitmap;

class TPluginHost {
 public:
  virtual ~TPluginHost() = default;
  // The window the plug-in parents its windows to: the floating tool
  // palette, else the main window.
  virtual QWidget* PluginOwnerWindow() = 0;
  virtual void ClipToSelection(int EdgeMode) = 0;
  // The before-operation copies put back into the current layer.
  virtual void RestorePreview() = 0;
  virtual int GetColorCount() = 0;
  virtual void SetColorCount(int Count) = 0;
  virtual void StrokeSelection(TColor Colour, int PenWidth, bool Smooth) = 0;
  // 0 the program's folder, 1 the last open folder, 2 the last save folder,
  // 3 the Plugins folder (each with a trailing "/"), 4 the settings file.
  virtual std::string FolderText(int Which) = 0;
  virtual void SetActiveFileName(const std::string& Name) = 0;
  // The active document marked as saved, its Save button disabled.
  virtual void MarkActiveSaved() = 0;
  // A new document window: Kind 0 an ordinary document named Name, else a
  // new picture without file.
  virtual void NewImageWindow(const TBitmap& Bitmap, const std::string& Name, int Kind, int Colours) = 0;
  // The main window's state: 0 minimised, 1 restored, 2 maximised, 3
  // hidden, 4 shown.
  virtual void SetMainWindowState(int State) = 0;
  // The kind of the plug-in whose filter (0) or image (1) operation is in
  // progress on the active document with its before-copies; -1 otherwise.
  virtual int PluginOperationKind() = 0;
};

void SetPluginHost(TPluginHost* Host);
TPluginHost* PluginHost();

// The first window the running plug-in showed; null at rest.
QWidget* PluginWindow();
void SetPluginWindow(QWidget* Window);
