// Feeds arbitrary bytes to the scan reader through a fake scanner that
// answers from the input: each frame's parameters (format, last-frame flag,
// bytes per line, pixels per line, lines, depth), then its data in reads of
// the sizes and statuses the input gives. The reader either refuses the
// frames or gives a 24-bit picture of the first frame's width; never a
// crash, an overrun, or a buffer larger than the frames can need.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/graphics/ScanSource.h"

namespace {

class TInputDevice : public TScanDevice {
 public:
  TInputDevice(const uint8_t* Data, size_t Size) : p_(Data), n_(Size) {}
  std::string Mode() override { return "Color"; }
  std::vector<std::string> Modes() override { return {"Color"}; }
  bool SetMode(const std::string&) override { return true; }
  double Resolution() override { return 300; }
  bool SetResolution(double) override { return true; }
  int Start() override { return Byte() == 0xFF ? ssIoError : ssGood; }
  int GetParameters(TScanParameters& P) override {
    if (at_ >= n_) return ssIoError;
    const uint8_t kind = Byte();
    P.Format = kind % 6;  // 5: not a frame kind
    P.LastFrame = (kind & 0x80) != 0;
    P.BytesPerLine = Int();
    // Mostly small pictures, now and then a side from all of int.
    P.PixelsPerLine = kind & 0x40 ? Int() : Byte() - 2;
    P.Lines = kind & 0x20 ? Int() : int(Byte()) - 2;
    static const int depths[] = {1, 8, 16, 8, 0, 2, 24, 8};
    P.Depth = depths[Byte() & 7];
    return ssGood;
  }
  int Read(uint8_t* Buffer, int Max, int& Length) override {
    Length = 0;
    if (at_ >= n_) return ssEof;
    const uint8_t how = Byte();
    if (how == 0xFE) return ssIoError;
    if (how == 0xFD) return ssEof;
    const int n = std::min({Max, int(how), int(n_ - at_)});
    std::memcpy(Buffer, p_ + at_, size_t(n));
    at_ += size_t(n);
    Length = n;
    return ssGood;
  }
  void Cancel() override {}

 private:
  uint8_t Byte() { return at_ < n_ ? p_[at_++] : 0; }
  int32_t Int() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(Byte()) << (8 * i);
    return int32_t(v);
  }
  const uint8_t* p_;
  size_t n_, at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TInputDevice device(data, size);
  TBitmap picture;
  int status = 0;
  std::string error;
  // The picture cap kept small: the fuzzer is after the checks, not big scans.
  constexpr int64_t maxPixels = int64_t(1) << 18;
  if (ReadScanImage(device, picture, status, error, maxPixels)) {
    if (picture.Empty() || picture.PixelFormat() != TPixelFormat::pf24bit ||
        int64_t(picture.Width()) * picture.Height() > maxPixels)
      std::abort();
  }
  return 0;
}
