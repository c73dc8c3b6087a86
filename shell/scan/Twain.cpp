// The scanner glue.
#include "shell/scan/Twain.h"

#include <QEventLoop>
#include <exception>
#include <thread>

#include "controls/DlgEx.h"
#include "shell/scan/ScanForms.h"

TInternalTwain::~TInternalTwain() { Release(); }

bool TInternalTwain::Prepare() {
  device_.reset();
  return ScanSource().Available();
}

// Each pointer is cleared after its delete, so Release can run again, as it does when the
// destructor follows an explicit call, and the next SelectSource or Acquire builds new windows.
void TInternalTwain::Release() {
  device_.reset();
  delete scanForm_;
  scanForm_ = nullptr;
  delete sourceForm_;
  sourceForm_ = nullptr;
}

bool TInternalTwain::SelectSource(const std::string& Current, std::string& Chosen) {
  if (!ScanSource().Available()) return false;
  // Listing the devices can take seconds (network scanners): on a worker,
  // with the window alive.
  std::vector<std::string> devices;
  std::exception_ptr failure;
  {
    QEventLoop loop;
    std::thread worker([&] {
      // A failure is carried over to this thread rather than ending the program.
      try {
        devices = ScanSource().Devices();
      } catch (...) {
        failure = std::current_exception();
      }
      // The quit is queued to the thread that owns the loop: if the listing ended before exec()
      // began, a direct quit would be lost and the loop would never end.
      QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    // The join comes before the block ends because the worker refers to the loop; after it,
    // devices and failure can be read here.
    worker.join();
  }
  if (failure) std::rethrow_exception(failure);
  if (devices.empty()) return false;
  if (!sourceForm_) sourceForm_ = new TScanSourceForm();
  sourceForm_->Fill(devices, Current);
  if (sourceForm_->exec() != QDialog::Accepted || sourceForm_->Chosen().empty()) return false;
  Chosen = sourceForm_->Chosen();
  return true;
}

bool TInternalTwain::Acquire(const std::string& Device, bool Batch) {
  if (!ScanSource().Available()) return false;
  std::string name = Device;
  if (name.empty()) {
    const std::vector<std::string> devices = ScanSource().Devices();
    if (devices.empty()) return false;
    name = devices.front();
  }
  int status = 0;
  device_ = ScanSource().Open(name, status);
  if (!device_) {
    if (OnAcquireError) OnAcquireError(status, 0, {});
    return false;
  }
  ApplyScanModeRule(*device_);
  if (!scanForm_) scanForm_ = new TScanForm();
  scanForm_->Prepare(*device_, name, Batch);
  // The handler stays on the window after Acquire returns, hence its own check for an open device.
  scanForm_->OnScan = [this] {
    if (!device_) return;
    // With no image handler set the answer is true, which stops the transfers after the first
    // image.
    RunScanPages(*device_, IsFeederSource(device_->Source()),
                 [this](TBitmap& Image) { return OnImageAcquired ? OnImageAcquired(Image) : true; },
                 [this](int Status, int Page, const std::string& Text) {
                   if (OnAcquireError) OnAcquireError(Status, Page, Text);
                 });
  };
  scanForm_->exec();
  device_.reset();
  return true;
}

double ScanResolutionDpi(double Resolution, int Unit) {
  double r = Resolution;
  if (Unit == 1) r *= 2.54;
  return r < 10 ? 72 : r;
}
