#include "formats/RawInt.h"

#include <dlfcn.h>

#include <QDateTime>
#include <QLocale>

#include <cstddef>
#include <cstring>
#include <ctime>
#include <mutex>

#include "formats/JpegUtils.h"
#include "pixel/Progress.h"
#include "platform/core/Numbers.h"

std::string RawLibraryName = "libraw.so.20";

namespace {

// ---------------------------------------------------------------- LibRaw's C API
// The few declarations of LibRaw's documented C interface that we use. The
// structures are read only through their leading fields, which have kept
// their places across the library's versions.

struct TLibRawProcessedImage {  // libraw_processed_image_t
  int type;                     // enum LibRaw_image_formats
  uint16_t height, width, colors, bits;
  uint32_t data_size;
  uint8_t data[1];
};
constexpr int LIBRAW_IMAGE_JPEG = 1;
constexpr int LIBRAW_IMAGE_BITMAP = 2;

struct TLibRawIParamsHead {  // the start of libraw_iparams_t
  char guard[4];
  char make[64];
  char model[64];
};

struct TLibRawImgOtherHead {  // the start of libraw_imgother_t
  float iso_speed;
  float shutter;
  float aperture;
  float focal_len;
  time_t timestamp;
};
static_assert(offsetof(TLibRawImgOtherHead, timestamp) == 16);

// Offsets inside libraw_output_params_t (LibRaw 0.20). The structure's own
// place inside the handle is found at load time through the library's
// setters, and every offset written is checked against them (ProbeParams).
constexpr ptrdiff_t kHalfSize = 140;
constexpr ptrdiff_t kHighlight = 148;
constexpr ptrdiff_t kUseAutoWb = 152;
constexpr ptrdiff_t kUseCameraWb = 156;
constexpr ptrdiff_t kUseCameraMatrix = 160;
constexpr ptrdiff_t kOutputColor = 164;
constexpr ptrdiff_t kOutputBps = 200;
constexpr ptrdiff_t kNoAutoBright = 252;
// libraw_data_t holds a 128 KiB tone curve after the parameters, so this
// much of the handle is always inside it.
constexpr ptrdiff_t kProbeSpan = 128 * 1024;

using TProgressCallback = int (*)(void* data, int stage, int iteration, int expected);

struct TRawApi {
  void* (*init)(unsigned flags) = nullptr;
  void (*close)(void*) = nullptr;
  int (*open_file)(void*, const char*) = nullptr;
  int (*unpack)(void*) = nullptr;
  int (*dcraw_process)(void*) = nullptr;
  void (*recycle)(void*) = nullptr;
  int (*unpack_thumb)(void*) = nullptr;
  TLibRawProcessedImage* (*dcraw_make_mem_image)(void*, int* errc) = nullptr;
  TLibRawProcessedImage* (*dcraw_make_mem_thumb)(void*, int* errc) = nullptr;
  void (*dcraw_clear_mem)(TLibRawProcessedImage*) = nullptr;
  void (*set_progress_handler)(void*, TProgressCallback, void* data) = nullptr;
  const void* (*get_iparams)(void*) = nullptr;
  const void* (*get_imgother)(void*) = nullptr;
  int (*get_iwidth)(void*) = nullptr;
  int (*get_iheight)(void*) = nullptr;
  int (*adjust_sizes_info_only)(void*) = nullptr;
  void (*set_highlight)(void*, int) = nullptr;
  void (*set_output_color)(void*, int) = nullptr;
  void (*set_output_bps)(void*, int) = nullptr;
  void (*set_no_auto_bright)(void*, int) = nullptr;
};

// The binding below is the one way into the library. LibRaw's plain build
// (the soname we open) is not made for use from several threads, and the
// browser decodes RAW thumbnails on workers while the interface thread may
// open a RAW file: every operation holds this lock from the load to the
// unload, so one thread at a time uses the library and no thread sees the
// entry points cleared under it. Recursive: a progress report that lets
// the event loop run may start another operation on the same thread.
std::recursive_mutex& BindingLock() {
  static std::recursive_mutex lock;
  return lock;
}
void* gModule = nullptr;
TRawApi gApi;
ptrdiff_t gParams = -1;  // offset of libraw_output_params_t in the handle
// Operations under way (nested ones on one thread): the first loads the
// library, the last unloads it.
int gSessions = 0;
bool LoadLocked();
void UnloadLocked();

template <class F>
bool Bind(void* module, const char* name, F& target) {
  target = reinterpret_cast<F>(dlsym(module, name));
  return target != nullptr;
}

bool BindAll(void* m, TRawApi& a) {
  return Bind(m, "libraw_init", a.init) && Bind(m, "libraw_close", a.close) &&
         Bind(m, "libraw_open_file", a.open_file) && Bind(m, "libraw_unpack", a.unpack) &&
         Bind(m, "libraw_dcraw_process", a.dcraw_process) && Bind(m, "libraw_recycle", a.recycle) &&
         Bind(m, "libraw_unpack_thumb", a.unpack_thumb) &&
         Bind(m, "libraw_dcraw_make_mem_image", a.dcraw_make_mem_image) &&
         Bind(m, "libraw_dcraw_make_mem_thumb", a.dcraw_make_mem_thumb) &&
         Bind(m, "libraw_dcraw_clear_mem", a.dcraw_clear_mem) &&
         Bind(m, "libraw_set_progress_handler", a.set_progress_handler) &&
         Bind(m, "libraw_get_iparams", a.get_iparams) && Bind(m, "libraw_get_imgother", a.get_imgother) &&
         Bind(m, "libraw_get_iwidth", a.get_iwidth) && Bind(m, "libraw_get_iheight", a.get_iheight) &&
         Bind(m, "libraw_adjust_sizes_info_only", a.adjust_sizes_info_only) &&
         Bind(m, "libraw_set_highlight", a.set_highlight) && Bind(m, "libraw_set_output_color", a.set_output_color) &&
         Bind(m, "libraw_set_output_bps", a.set_output_bps) &&
         Bind(m, "libraw_set_no_auto_bright", a.set_no_auto_bright);
}

int ReadInt(const void* handle, ptrdiff_t offset) {
  int v;
  std::memcpy(&v, static_cast<const uint8_t*>(handle) + offset, sizeof v);
  return v;
}
void WriteInt(void* handle, ptrdiff_t offset, int v) {
  std::memcpy(static_cast<uint8_t*>(handle) + offset, &v, sizeof v);
}

// Finds the output parameters in a fresh handle: the one place that the
// highlight setter writes, then the output colour, bits and brightening
// setters must land where the known layout puts them. Any other layout is
// refused rather than written blindly.
ptrdiff_t ProbeParams(const TRawApi& api) {
  void* h = api.init(0);
  if (!h) return -1;
  constexpr int kMark = 0x5EED0A11;
  ptrdiff_t found = -1;
  int hits = 0;
  for (ptrdiff_t off = 0; off + 4 <= kProbeSpan; off += 4) hits += ReadInt(h, off) == kMark;
  if (hits == 0) {
    api.set_highlight(h, kMark);
    for (ptrdiff_t off = 0; off + 4 <= kProbeSpan; off += 4)
      if (ReadInt(h, off) == kMark) {
        found = off;
        ++hits;
      }
  }
  ptrdiff_t base = -1;
  if (hits == 1 && found >= kHighlight && found - kHighlight + kNoAutoBright + 4 <= kProbeSpan) {
    base = found - kHighlight;
    api.set_output_color(h, kMark + 1);
    api.set_output_bps(h, kMark + 2);
    api.set_no_auto_bright(h, kMark + 3);
    if (ReadInt(h, base + kOutputColor) != kMark + 1 || ReadInt(h, base + kOutputBps) != kMark + 2 ||
        ReadInt(h, base + kNoAutoBright) != kMark + 3)
      base = -1;
  }
  api.close(h);
  return base;
}

[[noreturn]] void RaiseCode(int code) {
  throw ERawError("Error in decoding RAW image. Error code = " + std::to_string(code));
}
void Check(int code) {
  if (code != 0) RaiseCode(code);
}

// One operation: the library loaded, a handle opened on the file, and both
// released at the end whatever happens.
class TRawSession {
 public:
  TRawSession() : lock_(BindingLock()) {
    if (gSessions == 0 && !LoadLocked()) throw ERawError("DLL not loaded");
    ++gSessions;
  }
  ~TRawSession() {
    if (handle_) {
      gApi.recycle(handle_);
      gApi.close(handle_);
    }
    if (--gSessions == 0) UnloadLocked();
  }
  TRawSession(const TRawSession&) = delete;
  TRawSession& operator=(const TRawSession&) = delete;

  void Open(const std::filesystem::path& fileName, TRawInfos& infos) {
    handle_ = gApi.init(0);
    if (!handle_) RaiseCode(-1);
    Check(gApi.open_file(handle_, fileName.c_str()));
    ReadHandleInfos(infos);
  }
  void* Handle() const { return handle_; }

 private:
  void ReadHandleInfos(TRawInfos& infos) const;
  std::lock_guard<std::recursive_mutex> lock_;
  void* handle_ = nullptr;
};

// Date and time as the locale's short date and long time (the time left out
// at midnight), from seconds since 1970-01-01 with no time-zone change.
std::string DateTimeText(time_t seconds) {
  const QDateTime dt = QDateTime::fromSecsSinceEpoch(int64_t(seconds), Qt::UTC);
  const QLocale locale;
  QString text = locale.toString(dt.date(), QLocale::ShortFormat);
  if (dt.time() != QTime(0, 0)) text += QLatin1Char(' ') + locale.toString(dt.time(), QStringLiteral("HH:mm:ss"));
  return text.toStdString();
}

std::string FixedText(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

void TRawSession::ReadHandleInfos(TRawInfos& infos) const {
  infos = TRawInfos{};
  infos.Width = gApi.get_iwidth(handle_);
  infos.Height = gApi.get_iheight(handle_);
  if (const auto* ip = static_cast<const TLibRawIParamsHead*>(gApi.get_iparams(handle_))) {
    infos.Make = FixedText(ip->make, sizeof ip->make);
    infos.Model = FixedText(ip->model, sizeof ip->model);
  }
  if (const auto* other = static_cast<const TLibRawImgOtherHead*>(gApi.get_imgother(handle_))) {
    infos.DateTime = DateTimeText(other->timestamp);
    infos.Iso = int(Round(other->iso_speed));
    infos.Shutter = other->shutter;
    infos.Aperture = other->aperture;
    infos.FocalLength = other->focal_len;
  }
}

// A processed picture or bitmap thumbnail (8 or 16 bits, grey or RGB) as a
// 24-bit bitmap; its header is checked against its data first.
TBitmap ProcessedToBitmap(const TLibRawProcessedImage& img) {
  const int w = img.width, h = img.height, colors = img.colors, bits = img.bits;
  if (img.type != LIBRAW_IMAGE_BITMAP || (colors != 1 && colors != 3) || (bits != 8 && bits != 16) || w == 0 ||
      h == 0)
    throw ERawError("Unsupported RAW image data");
  CheckBitmapSize(w, h, 24);
  const int64_t need = int64_t(w) * h * colors * (bits / 8);
  if (int64_t(img.data_size) < need) throw ERawError("Invalid RAW image data");
  TBitmap out(w, h, TPixelFormat::pf24bit);
  const int64_t rowBytes = int64_t(w) * colors * (bits / 8);
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = img.data + rowBytes * y;
    uint8_t* d = out.ScanLine(y);
    if (bits == 8 && colors == 3) {
      for (int x = 0; x < w; ++x, s += 3, d += 3) {
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
      }
    } else {
      // 16-bit samples are in the machine's order; the high byte is kept.
      const int step = colors * (bits / 8);
      for (int x = 0; x < w; ++x, s += step, d += 3) {
        uint8_t v[3];
        for (int c = 0; c < 3; ++c) {
          const uint8_t* q = s + (colors == 3 ? c : 0) * (bits / 8);
          if (bits == 8) {
            v[c] = *q;
          } else {
            uint16_t word;
            std::memcpy(&word, q, 2);
            v[c] = uint8_t(word >> 8);
          }
        }
        d[0] = v[2];
        d[1] = v[1];
        d[2] = v[0];
      }
    }
  }
  return out;
}

struct TMemImageDeleter {
  void operator()(TLibRawProcessedImage* p) const {
    if (p && gApi.dcraw_clear_mem) gApi.dcraw_clear_mem(p);
  }
};
using TMemImage = std::unique_ptr<TLibRawProcessedImage, TMemImageDeleter>;

// Whether the library's progress began a run that it has not ended.
struct TRawProgressRun {
  bool Open = false;
  ~TRawProgressRun() {
    // LibRaw counts a stage's iterations below its expected count, so the
    // end may never come from the library: the decode ends what it began.
    if (Open) FilterProgressStep(2, 0);
  }
};

int OnLibRawProgress(void* data, int stage, int iteration, int expected) {
  auto* run = static_cast<TRawProgressRun*>(data);
  // Nothing may unwind through the library.
  try {
    return RawProgressStep(stage, iteration, expected, [run](uint8_t s, int v) {
      if (run) run->Open = s != 2;
      return FilterProgressStep(s, v);
    });
  } catch (...) {
    return 0;
  }
}

std::string CleanInfo(const std::string& s) {
  std::string t = s;
  if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
  for (char& c : t)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  const size_t b = t.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return t.substr(b, t.find_last_not_of(' ') - b + 1);
}

bool LoadLocked() {
  UnloadLocked();
  // A bare soname only: the loader's own search, never a folder of ours.
  if (RawLibraryName.empty() || RawLibraryName.find('/') != std::string::npos) return false;
  // RTLD_NODELETE: LibRaw runs OpenMP worker threads, which must not see
  // their code unmapped when the library is closed after an operation.
  void* module = dlopen(RawLibraryName.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!module) return false;
  TRawApi api;
  ptrdiff_t params = -1;
  if (BindAll(module, api)) params = ProbeParams(api);
  if (params < 0) {
    dlclose(module);
    return false;
  }
  gModule = module;
  gApi = api;
  gParams = params;
  return true;
}

void UnloadLocked() {
  if (gModule) dlclose(gModule);
  gModule = nullptr;
  gApi = TRawApi{};
  gParams = -1;
}

}  // namespace

// ---------------------------------------------------------------- library

bool LoadRawLibrary() {
  std::lock_guard<std::recursive_mutex> lock(BindingLock());
  return LoadLocked();
}

void UnloadRawLibrary() {
  std::lock_guard<std::recursive_mutex> lock(BindingLock());
  UnloadLocked();
}

bool RawLibraryLoaded() {
  std::lock_guard<std::recursive_mutex> lock(BindingLock());
  return gModule != nullptr;
}

// ---------------------------------------------------------------- decoding

void DecodeRawImage(const std::filesystem::path& FileName, TBitmap& Image, const TRawDecodeOptions& Options,
                    TRawInfos& Infos) {
  TRawSession session;
  session.Open(FileName, Infos);
  void* h = session.Handle();
  Check(gApi.unpack(h));
  // The white balance follows the switch; the camera's colour matrix, full
  // size and automatic brightening are fixed.
  WriteInt(h, gParams + kUseCameraWb, Options.CameraWhiteBalance ? 1 : 0);
  WriteInt(h, gParams + kUseAutoWb, Options.CameraWhiteBalance ? 0 : 1);
  WriteInt(h, gParams + kUseCameraMatrix, 1);
  WriteInt(h, gParams + kHalfSize, 0);
  WriteInt(h, gParams + kNoAutoBright, 0);
  TRawProgressRun progress;
  gApi.set_progress_handler(h, OnLibRawProgress, &progress);
  const int processed = gApi.dcraw_process(h);
  gApi.set_progress_handler(h, nullptr, nullptr);
  Check(processed);
  int code = 0;
  TMemImage image(gApi.dcraw_make_mem_image(h, &code));
  if (!image) RaiseCode(code ? code : -1);
  TBitmap result = ProcessedToBitmap(*image);
  Infos.Width = result.Width();
  Infos.Height = result.Height();
  Image = std::move(result);
  Image.Changed();
}

void DecodeRawThumbnail(const std::filesystem::path& FileName, TBitmap& Image, TRawInfos& Infos) {
  TRawSession session;
  session.Open(FileName, Infos);
  void* h = session.Handle();
  Check(gApi.unpack_thumb(h));
  int code = 0;
  TMemImage thumb(gApi.dcraw_make_mem_thumb(h, &code));
  if (!thumb) RaiseCode(code ? code : -6);
  TBitmap result;
  if (thumb->type == LIBRAW_IMAGE_JPEG) {
    // The JPEG class's reduced decode, from the bytes LibRaw extracted.
    TJpegImage2 jpeg;
    jpeg.ThumbnailMode = true;
    jpeg.LoadThumbnail(thumb->data, thumb->data_size);
    jpeg.AssignToBitmap(result);
    if (result.PixelFormat() != TPixelFormat::pf24bit) result.SetPixelFormat(TPixelFormat::pf24bit);
  } else if (thumb->type == LIBRAW_IMAGE_BITMAP) {
    result = ProcessedToBitmap(*thumb);
  } else {
    RaiseCode(-6);
  }
  if (gApi.adjust_sizes_info_only(h) == 0) {
    Infos.Width = gApi.get_iwidth(h);
    Infos.Height = gApi.get_iheight(h);
  }
  Image = std::move(result);
  Image.Changed();
}

void ReadRawInfos(const std::filesystem::path& FileName, TRawInfos& Infos) {
  TRawSession session;
  session.Open(FileName, Infos);
  // The output size as a decode would give it (after any rotation).
  if (gApi.adjust_sizes_info_only(session.Handle()) == 0) {
    Infos.Width = gApi.get_iwidth(session.Handle());
    Infos.Height = gApi.get_iheight(session.Handle());
  }
}

std::string RawInfosText(const std::filesystem::path& FileName) {
  TRawInfos infos;
  try {
    ReadRawInfos(FileName, infos);
  } catch (const Exception&) {
    return {};
  }
  std::string text;
  for (const std::string& part : {CleanInfo(infos.Make), CleanInfo(infos.Model), CleanInfo(infos.DateTime)}) {
    if (part.empty()) continue;
    if (!text.empty()) text += '\r';
    text += part;
  }
  return text;
}

int RawProgressStep(int Stage, int Iteration, int Expected, const std::function<bool(uint8_t, int)>& Step) {
  if (Stage != 1024) return 0;
  if (Iteration == 0)
    Step(0, Expected);
  else if (Iteration == Expected)
    Step(2, 0);
  else
    Step(1, Iteration + 1);
  return 0;
}
