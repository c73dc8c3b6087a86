// Scanners behind one small interface: list the devices, open one, read and
// set its mode, resolution and paper source, start a page and read its
// frames. The program's implementation speaks SANE through libsane, bound
// at run time (the program starts without it); tests install a scripted
// source. Statuses are SANE's numbers (0 good, 5 end of frame, 7 no more
// documents in the feeder).
//
// ReadScanImage turns the frames of one page into a 24-bit bitmap: the
// frame parameters are outside input and are checked before use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Bitmap.h"

enum TScanStatus {
  ssGood = 0,
  ssUnsupported = 1,
  ssCancelled = 2,
  ssDeviceBusy = 3,
  ssInval = 4,
  ssEof = 5,
  ssJammed = 6,
  ssNoDocs = 7,
  ssIoError = 9,
  ssNoMem = 10,
};

// SANE's frame kinds.
enum TScanFrame { sfGray = 0, sfRgb = 1, sfRed = 2, sfGreen = 3, sfBlue = 4 };

struct TScanParameters {
  int Format = sfRgb;
  bool LastFrame = true;
  int BytesPerLine = 0;
  int PixelsPerLine = 0;
  int Lines = 0;  // -1: not known before the end of the frame
  int Depth = 8;
};

class TScanDevice {
 public:
  virtual ~TScanDevice() = default;
  // The "mode" option ("Lineart", "Gray", "Color", ...); empty without one.
  virtual std::string Mode() = 0;
  virtual std::vector<std::string> Modes() = 0;
  virtual bool SetMode(const std::string& Mode) = 0;
  // The "resolution" option, and its unit: 0 dots per inch (SANE), 1 dots
  // per centimetre (only a scripted source has it).
  virtual double Resolution() = 0;
  virtual int ResolutionUnit() { return 0; }
  virtual std::vector<double> Resolutions() { return {}; }
  virtual bool SetResolution(double Dpi) = 0;
  // The paper source ("Flatbed", "Automatic Document Feeder", ...).
  virtual std::string Source() { return {}; }
  virtual std::vector<std::string> Sources() { return {}; }
  virtual bool SetSource(const std::string&) { return false; }
  virtual int Start() = 0;
  virtual int GetParameters(TScanParameters& P) = 0;
  // Up to Max bytes into Buffer; Length the bytes read; ssEof at the end of
  // the frame.
  virtual int Read(uint8_t* Buffer, int Max, int& Length) = 0;
  virtual void Cancel() = 0;
};

class TScanSource {
 public:
  virtual ~TScanSource() = default;
  // The library could be loaded.
  virtual bool Available() = 0;
  virtual std::vector<std::string> Devices() = 0;
  virtual std::unique_ptr<TScanDevice> Open(const std::string& Name, int& Status) = 0;
};

// The source in use: the installed one, else SANE's.
TScanSource& ScanSource();
// Installs Source (not owned; nullptr: SANE again); answers the previous one.
TScanSource* SetScanSource(TScanSource* Source);

// The libsane source (a process-wide instance; sane_init on first use).
TScanSource& SaneScanSource();

// Reads one page's frames (after Start answered ssGood) into Out, 24 bits.
// False with Status the device's error, or Error the text of a refused
// frame. A frame of unknown length may grow up to MaxPixels pixels.
bool ReadScanImage(TScanDevice& Device, TBitmap& Out, int& Status, std::string& Error,
                   int64_t MaxPixels = TBitmap::MaxPixels);

// The mode rule: "Lineart", "Gray" and "Color" are kept, any other mode is
// switched to "Color" when the device offers it.
void ApplyScanModeRule(TScanDevice& Device);
