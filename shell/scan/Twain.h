// The program's glue around the scanner interface: the chosen scanner, the
// source selection, and an acquisition through the scan window. The images
// arrive through the handlers, on the interface thread, in order.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/graphics/ScanSource.h"

class TScanForm;
class TScanSourceForm;

class TInternalTwain {
 public:
  ~TInternalTwain();
  // The image handler answers true to stop further transfers.
  std::function<bool(TBitmap& Image)> OnImageAcquired;
  std::function<void(int Status, int Page, const std::string& Text)> OnAcquireError;

  // True when the scanner library loads; a device left open by the last
  // acquisition is closed.
  bool Prepare();
  void Release();
  // The scanners found (listed on a worker) in the choice window; true with
  // Chosen when one was chosen.
  bool SelectSource(const std::string& Current, std::string& Chosen);
  // Opens Device (the first scanner found when empty), keeps "Lineart",
  // "Gray" and "Color" and switches any other mode to "Color", and shows
  // the scan window (closed after one image unless Batch).
  bool Acquire(const std::string& Device, bool Batch);
  // The open device during an acquisition (its resolution for the images).
  TScanDevice* Device() const { return device_.get(); }
  TScanForm* ScanWindow() const { return scanForm_; }
  TScanSourceForm* SourceWindow() const { return sourceForm_; }

 private:
  std::unique_ptr<TScanDevice> device_;
  TScanForm* scanForm_ = nullptr;
  TScanSourceForm* sourceForm_ = nullptr;
};

// The resolution of a transfer in dots per inch: times 2.54 for a device
// counting per centimetre, below 10 taken as 72.
double ScanResolutionDpi(double Resolution, int Unit);
