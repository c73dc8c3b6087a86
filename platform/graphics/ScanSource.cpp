// Scanners: the frame reader and the SANE source bound at run time.
#include "platform/graphics/ScanSource.h"

#include <dlfcn.h>
#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

// Borrowed and read afresh by each ScanSource call, so an installed source must stay alive until
// it is replaced; null selects the SANE source.
TScanSource* installed = nullptr;

constexpr const char* kFrameRefused = "Les données reçues du scanner ne sont pas valides.";

// Scanners may pad a line beyond its pixels (to a word, or to what their
// hardware sends); more than this is no padding but a frame that lies.
constexpr int64_t kMaxLinePadding = 256;

// One frame's bytes, up to the frame's stated length (an unknown one up to
// what the bitmap cap allows). The buffer grows with the bytes that come,
// so a frame that claims more than it sends costs only what it sent.
int ReadFrame(TScanDevice& D, const TScanParameters& P, std::vector<uint8_t>& Bytes, int& Lines,
              std::string& Error, int64_t MaxPixels) {
  // Held in 64 bits so the products below cannot overflow an int. ReadScanImage has already made
  // sure it is at least 1, which the division into lines needs.
  const int64_t bpl = P.BytesPerLine;
  const int64_t maxLines = std::max<int64_t>(1, MaxPixels / std::max(1, P.PixelsPerLine));
  // A stated length caps the frame exactly: 50 lines of 300 bytes give 15000. With an unknown
  // length the pixel limit decides: 1000000 pixels at 1000 per line allow 1000 lines.
  const int64_t cap = std::min(P.Lines >= 0 ? bpl * P.Lines : bpl * maxLines, TBitmap::MaxBytes);
  Bytes.clear();
  size_t used = 0;
  int idle = 0;  // answers of no bytes at the cap
  Bytes.resize(size_t(std::min<int64_t>(cap, int64_t(1) << 20)));
  for (;;) {
    // A full buffer below the cap grows by half; one at the cap can only wait for the end of the
    // frame.
    if (used == Bytes.size()) {
      if (int64_t(used) >= cap) {
        // More bytes than the frame may hold: one more read tells.
        uint8_t probe[1];
        int len = 0;
        const int st = D.Read(probe, 1, len);
        if (st == ssEof) break;
        // A good answer without bytes may just mean that the end is not reported yet, so it is
        // asked again; the 1000th such answer, or one surplus byte, refuses the frame.
        if (st == ssGood && len == 0 && ++idle < 1000) continue;
        Error = kFrameRefused;
        return st == ssGood ? ssNoMem : st;
      }
      // The extra 1 makes even a one-byte buffer grow, as 1 * 3 / 2 is still 1.
      Bytes.resize(size_t(std::min<int64_t>(cap, int64_t(Bytes.size()) * 3 / 2 + 1)));
    }
    // At most 16 MiB are asked for at once, which keeps the count within an int.
    const int want = int(std::min<size_t>(Bytes.size() - used, size_t(1) << 24));
    int len = 0;
    const int st = D.Read(Bytes.data() + used, want, len);
    // The length comes from the device; taken unchecked, it could move used past the end of the
    // buffer.
    if (len < 0 || len > want) {
      Error = kFrameRefused;
      return ssInval;
    }
    // Counted before the status is looked at, so bytes that arrive together with ssEof are kept.
    used += size_t(len);
    if (st == ssEof) break;
    if (st != ssGood) return st;
  }
  Bytes.resize(used);
  // Rounds down, so an incomplete last line of a frame of unknown length is not counted: 1000
  // bytes at 300 per line make 3 lines.
  Lines = int(int64_t(Bytes.size()) / bpl);
  if (P.Lines >= 0 && Lines < P.Lines) {
    // A short frame: the lines that came, the rest left white.
    Bytes.resize(size_t(bpl * P.Lines), 0xFF);
    Lines = P.Lines;
  }
  return ssGood;
}

// The sample at X of a line: 8 bits as they are, 16 bits by their high
// byte (SANE's 16-bit samples are in the machine's byte order), 1 bit black
// when set.
uint8_t Sample(const uint8_t* Line, int X, int Depth, int Channels, int Channel) {
  const int i = X * Channels + Channel;
  switch (Depth) {
    // Pixels are packed from the highest bit down: sample 9 is in byte 1 under the mask 0x40.
    case 1: return (Line[i >> 3] & (0x80 >> (i & 7))) ? 0 : 255;
    case 16: {
      uint16_t v;
      // Copied rather than read through a cast pointer, since a line may start at an odd address.
      std::memcpy(&v, Line + 2 * i, 2);
      return uint8_t(v >> 8);
    }
    default: return Line[i];
  }
}

}  // namespace

TScanSource& ScanSource() { return installed ? *installed : SaneScanSource(); }

TScanSource* SetScanSource(TScanSource* Source) {
  TScanSource* previous = installed;
  installed = Source;
  return previous;
}

// Each pass of the loop checks, reads and converts one frame. Gray and RGB pages can come in a
// single frame, while separate red, green and blue frames each fill one channel of the same
// bitmap. The first frame fixes the size and creates Out, so a failure before that leaves Out as
// it was, and a later one leaves it partly filled.
bool ReadScanImage(TScanDevice& Device, TBitmap& Out, int& Status, std::string& Error, int64_t MaxPixels) {
  Status = ssGood;
  Error.clear();
  bool first = true;
  int width = 0, height = 0;
  for (;;) {
    TScanParameters p;
    Status = Device.GetParameters(p);
    if (Status != ssGood) return false;
    const int channels = p.Format == sfRgb ? 3 : 1;
    const bool depthOk = p.Depth == 1 || p.Depth == 8 || p.Depth == 16;
    // The range test relies on the frame kinds being numbered 0 to 4 without gaps.
    const bool formatOk = p.Format >= sfGray && p.Format <= sfBlue && !(p.Depth == 1 && p.Format == sfRgb);
    // Bits rounded up to whole bytes: 10 pixels need 2 bytes at 1 bit and 30 bytes as 8-bit RGB,
    // so the latter may state a line of 30 to 286 bytes.
    const int64_t need = (int64_t(p.PixelsPerLine) * channels * p.Depth + 7) / 8;
    // The frame's bytes are held whole before they become the bitmap: no
    // more than a bitmap may hold.
    const int64_t frameBytes = int64_t(p.BytesPerLine) * std::max(1, p.Lines);
    // An unknown height counts as one line here; ReadFrame limits what really arrives. Later
    // frames must repeat the first width, because the loops below write that many pixels into
    // every row.
    if (!depthOk || !formatOk || p.PixelsPerLine <= 0 || p.BytesPerLine < need ||
        p.BytesPerLine > need + kMaxLinePadding || p.Lines < -1 ||
        int64_t(p.PixelsPerLine) * std::max(1, p.Lines) > MaxPixels || frameBytes > TBitmap::MaxBytes ||
        (!first && p.PixelsPerLine != width)) {
      Error = kFrameRefused;
      Status = ssInval;
      Device.Cancel();
      return false;
    }
    std::vector<uint8_t> bytes;
    int lines = 0;
    Status = ReadFrame(Device, p, bytes, lines, Error, MaxPixels);
    if (Status != ssGood) {
      Device.Cancel();
      return false;
    }
    if (first) {
      width = p.PixelsPerLine;
      height = lines;
      // Without a single line there is no page to build, so an empty first frame is refused.
      if (height <= 0) {
        Error = kFrameRefused;
        Status = ssInval;
        return false;
      }
      Out = TBitmap(width, height, TPixelFormat::pf24bit);
      first = false;
    }
    // A later frame may have another height than the first: surplus lines are ignored, and missing
    // ones leave that channel of the remaining rows as it was.
    const int h = std::min(height, lines);
    for (int y = 0; y < h; ++y) {
      const uint8_t* src = bytes.data() + int64_t(y) * p.BytesPerLine;
      uint8_t* dst = Out.ScanLine(y);
      // The two common colour layouts get their own loops, which swap red and blue for the
      // bitmap's B, G, R order without a switch at each sample.
      if (p.Format == sfRgb && p.Depth == 8) {
        for (int x = 0; x < width; ++x, src += 3, dst += 3) {
          dst[0] = src[2];
          dst[1] = src[1];
          dst[2] = src[0];
        }
      } else if (p.Format == sfRgb && p.Depth == 16) {
        // SANE's 16-bit samples are in the machine's byte order.
        for (int x = 0; x < width; ++x, src += 6, dst += 3) {
          uint16_t v[3];
          std::memcpy(v, src, 6);
          dst[0] = uint8_t(v[2] >> 8);
          dst[1] = uint8_t(v[1] >> 8);
          dst[2] = uint8_t(v[0] >> 8);
        }
      } else {
        // A single-colour frame writes only its own byte of each pixel, so the channels of earlier
        // frames survive and the three may come in any order.
        for (int x = 0; x < width; ++x) {
          uint8_t* px = dst + 3 * x;  // B, G, R
          switch (p.Format) {
            case sfRgb:
              px[2] = Sample(src, x, p.Depth, 3, 0);
              px[1] = Sample(src, x, p.Depth, 3, 1);
              px[0] = Sample(src, x, p.Depth, 3, 2);
              break;
            case sfGray: px[0] = px[1] = px[2] = Sample(src, x, p.Depth, 1, 0); break;
            case sfRed: px[2] = Sample(src, x, p.Depth, 1, 0); break;
            case sfGreen: px[1] = Sample(src, x, p.Depth, 1, 0); break;
            case sfBlue: px[0] = Sample(src, x, p.Depth, 1, 0); break;
          }
        }
      }
    }
    if (p.LastFrame) return true;
    Status = Device.Start();  // the next frame of the same page
    if (Status != ssGood) return false;
  }
}

void ApplyScanModeRule(TScanDevice& Device) {
  const std::string mode = Device.Mode();
  // An empty mode means that the option is absent or unreadable, so nothing is set.
  if (mode.empty() || mode == "Lineart" || mode == "Gray" || mode == "Color") return;
  const std::vector<std::string> modes = Device.Modes();
  // A mode such as "Halftone" becomes "Color" only if the device lists it. The answer of SetMode
  // is not used, so a refusal leaves the device as it was.
  if (std::find(modes.begin(), modes.end(), "Color") != modes.end()) Device.SetMode("Color");
}

// ---- SANE ----------------------------------------------------------------------

namespace {

// The libsane entry points, null until Load binds them. Taking the types from the SANE header
// keeps the signatures right without linking to the library.
struct TSaneApi {
  decltype(&sane_init) Init = nullptr;
  decltype(&sane_exit) Exit = nullptr;
  decltype(&sane_get_devices) GetDevices = nullptr;
  decltype(&sane_open) Open = nullptr;
  decltype(&sane_close) Close = nullptr;
  decltype(&sane_get_option_descriptor) GetOption = nullptr;
  decltype(&sane_control_option) Control = nullptr;
  decltype(&sane_start) Start = nullptr;
  decltype(&sane_get_parameters) GetParameters = nullptr;
  decltype(&sane_read) Read = nullptr;
  decltype(&sane_cancel) CancelScan = nullptr;
};

// No password is ever asked or kept: a backend that wants one gets none.
void NoAuthorization(SANE_String_Const, SANE_Char* User, SANE_Char* Password) {
  // Both buffers belong to SANE and must hold terminated strings on return, so each gets an empty
  // one.
  User[0] = 0;
  Password[0] = 0;
}

// One open SANE handle, closed with the object. Options are looked up by name at each call instead
// of being remembered, because setting one option can switch others on or off.
class TSaneDevice : public TScanDevice {
 public:
  TSaneDevice(const TSaneApi& Api, SANE_Handle H) : api_(Api), h_(H) {}
  ~TSaneDevice() override {
    // Cancelled first, as a page may still be in progress when the device is let go.
    api_.CancelScan(h_);
    api_.Close(h_);
  }
  std::string Mode() override { return StringOption(SANE_NAME_SCAN_MODE); }
  std::vector<std::string> Modes() override { return StringList(SANE_NAME_SCAN_MODE); }
  bool SetMode(const std::string& M) override { return SetString(SANE_NAME_SCAN_MODE, M); }
  std::string Source() override { return StringOption(SANE_NAME_SCAN_SOURCE); }
  std::vector<std::string> Sources() override { return StringList(SANE_NAME_SCAN_SOURCE); }
  bool SetSource(const std::string& S) override { return SetString(SANE_NAME_SCAN_SOURCE, S); }
  double Resolution() override {
    const int i = Find(SANE_NAME_SCAN_RESOLUTION);
    if (i < 0) return 0;
    const SANE_Option_Descriptor* d = api_.GetOption(h_, i);
    SANE_Word w = 0;
    if (d->size < int(sizeof(SANE_Word)) || api_.Control(h_, i, SANE_ACTION_GET_VALUE, &w, nullptr) != SANE_STATUS_GOOD)
      return 0;
    // SANE's fixed-point words carry 16 fraction bits, so 19660800 reads as 300.
    return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : double(w);
  }
  std::vector<double> Resolutions() override {
    std::vector<double> r;
    const int i = Find(SANE_NAME_SCAN_RESOLUTION);
    if (i < 0) return r;
    const SANE_Option_Descriptor* d = api_.GetOption(h_, i);
    auto value = [d](SANE_Word w) { return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : double(w); };
    if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list) {
      // The first word is the count and the values follow: 3, 75, 150, 300 gives three
      // resolutions. The bound stops a wrong count from running on.
      const SANE_Word n = d->constraint.word_list[0];
      for (SANE_Word k = 1; k <= n && k < 1000; ++k) r.push_back(value(d->constraint.word_list[k]));
    } else if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
      // A range has no list to show, so the usual steps inside it are offered: 100 to 600 gives
      // 100, 150, 200, 300 and 600.
      const double lo = value(d->constraint.range->min), hi = value(d->constraint.range->max);
      for (double v : {75.0, 100.0, 150.0, 200.0, 300.0, 600.0, 1200.0})
        if (v >= lo && v <= hi) r.push_back(v);
    }
    return r;
  }
  bool SetResolution(double Dpi) override {
    const int i = Find(SANE_NAME_SCAN_RESOLUTION);
    if (i < 0) return false;
    const SANE_Option_Descriptor* d = api_.GetOption(h_, i);
    // An integer option gets the nearest whole number, so 299.6 is sent as 300.
    SANE_Word w = d->type == SANE_TYPE_FIXED ? SANE_FIX(Dpi) : SANE_Word(std::lround(Dpi));
    return api_.Control(h_, i, SANE_ACTION_SET_VALUE, &w, nullptr) == SANE_STATUS_GOOD;
  }
  int Start() override { return api_.Start(h_); }
  int GetParameters(TScanParameters& P) override {
    SANE_Parameters s{};
    const SANE_Status st = api_.GetParameters(h_, &s);
    // Copied whatever the status, so P means something only when the answer is ssGood.
    P.Format = int(s.format);
    P.LastFrame = s.last_frame;
    P.BytesPerLine = s.bytes_per_line;
    P.PixelsPerLine = s.pixels_per_line;
    P.Lines = s.lines;
    P.Depth = s.depth;
    return st;
  }
  int Read(uint8_t* Buffer, int Max, int& Length) override {
    // Starts at 0 so that a call that fails without setting it reports no bytes.
    SANE_Int len = 0;
    const SANE_Status st = api_.Read(h_, Buffer, Max, &len);
    Length = len;
    return st;
  }
  void Cancel() override { api_.CancelScan(h_); }

 private:
  // Walks the options from 1, since option 0 holds their number, up to the first null descriptor.
  // Inactive options are passed over, so the result is the first usable one of that name, or -1.
  int Find(const char* Name) {
    for (int i = 1; i < 10000; ++i) {
      const SANE_Option_Descriptor* d = api_.GetOption(h_, i);
      if (!d) return -1;
      if (d->name && std::strcmp(d->name, Name) == 0 && SANE_OPTION_IS_ACTIVE(d->cap)) return i;
    }
    return -1;
  }
  std::string StringOption(const char* Name) {
    const int i = Find(Name);
    if (i < 0) return {};
    const SANE_Option_Descriptor* d = api_.GetOption(h_, i);
    if (d->type != SANE_TYPE_STRING || d->size <= 0 || d->size > 4096) return {};
    // One zero byte more than the option's size, so the text ends even if the backend fills all of
    // it.
    std::vector<char> buf(size_t(d->size) + 1, 0);
    if (api_.Control(h_, i, SANE_ACTION_GET_VALUE, buf.data(), nullptr) != SANE_STATUS_GOOD) return {};
    return std::string(buf.data());
  }
  std::vector<std::string> StringList(const char* Name) {
    std::vector<std::string> out;
    const int i = Find(Name);
    if (i < 0) return out;
    const SANE_Option_Descriptor* d = api_.GetOption(h_, i);
    if (d->constraint_type != SANE_CONSTRAINT_STRING_LIST || !d->constraint.string_list) return out;
    // The list ends with a null pointer; the count only bounds one that lacks it.
    for (int k = 0; k < 1000 && d->constraint.string_list[k]; ++k) out.emplace_back(d->constraint.string_list[k]);
    return out;
  }
  bool SetString(const char* Name, const std::string& Value) {
    const int i = Find(Name);
    if (i < 0) return false;
    const SANE_Option_Descriptor* d = api_.GetOption(h_, i);
    // The size includes the terminating zero: an option of size 6 takes "Color" but not "Lineart".
    if (d->type != SANE_TYPE_STRING || int(Value.size()) >= d->size) return false;
    // The backend is given a buffer of the option's full size, which it may also write to, so the
    // string's own memory is not passed.
    std::vector<char> buf(size_t(d->size), 0);
    std::memcpy(buf.data(), Value.data(), Value.size());
    return api_.Control(h_, i, SANE_ACTION_SET_VALUE, buf.data(), nullptr) == SANE_STATUS_GOOD;
  }
  // Refers to the table inside the source, which must therefore outlive its devices.
  const TSaneApi& api_;
  SANE_Handle h_;
};

// Every public method passes through Load first, so no entry point is called before it is bound
// and sane_init has succeeded.
class TSaneSource : public TScanSource {
 public:
  bool Available() override { return Load(); }
  std::vector<std::string> Devices() override {
    std::vector<std::string> out;
    if (!Load()) return out;
    const SANE_Device** list = nullptr;
    // SANE_FALSE asks for network scanners as well as local ones. The list stays SANE's property,
    // so the names are copied.
    if (api_.GetDevices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list) return out;
    for (int i = 0; list[i] && i < 1000; ++i)
      if (list[i]->name) out.emplace_back(list[i]->name);
    return out;
  }
  std::unique_ptr<TScanDevice> Open(const std::string& Name, int& Status) override {
    Status = ssInval;
    if (!Load()) return nullptr;
    SANE_Handle h = nullptr;
    Status = api_.Open(Name.c_str(), &h);
    if (Status != SANE_STATUS_GOOD || !h) return nullptr;
    return std::make_unique<TSaneDevice>(api_, h);
  }

 private:
  // Runs once per source, even with several threads calling; a failure is remembered too, so a
  // library installed later is not noticed until the program restarts.
  bool Load() {
    std::call_once(once_, [this] {
      void* m = dlopen("libsane.so.1", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
      if (!m) return;
      bool all = true;
      // One missing symbol clears all, and the library then counts as unavailable.
      auto bind = [&](auto& F, const char* Name) {
        F = reinterpret_cast<std::remove_reference_t<decltype(F)>>(dlsym(m, Name));
        all = all && F;
      };
      bind(api_.Init, "sane_init");
      bind(api_.Exit, "sane_exit");
      bind(api_.GetDevices, "sane_get_devices");
      bind(api_.Open, "sane_open");
      bind(api_.Close, "sane_close");
      bind(api_.GetOption, "sane_get_option_descriptor");
      bind(api_.Control, "sane_control_option");
      bind(api_.Start, "sane_start");
      bind(api_.GetParameters, "sane_get_parameters");
      bind(api_.Read, "sane_read");
      bind(api_.CancelScan, "sane_cancel");
      if (!all) return;
      SANE_Int version = 0;
      loaded_ = api_.Init(&version, NoAuthorization) == SANE_STATUS_GOOD;
    });
    return loaded_;
  }
  std::once_flag once_;
  bool loaded_ = false;
  TSaneApi api_;
};

}  // namespace

TScanSource& SaneScanSource() {
  // Built at the first call; the library itself is loaded only when a method needs it.
  static TSaneSource source;
  return source;
}
