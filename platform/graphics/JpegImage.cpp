// libjpeg reports fatal errors through error_exit, which must not return.
// Throwing from it would unwind through libjpeg's C frames, so it longjmps
// instead, and only to a setjmp in one of the small Guarded* functions below:
// they hold no C++ object, call libjpeg and answer whether it succeeded. The
// C++ side (bitmaps, vectors, the libjpeg objects' owners) lives in the
// callers, so a longjmp never skips a destructor.
#include "platform/graphics/JpegImage.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <jpeglib.h>
}

#include "platform/core/Stream.h"

namespace {

// pub must stay the first member: libjpeg holds a pointer to it, and the callbacks cast that
// pointer back to the whole struct. message keeps the fatal error, warning the latest warning,
// each one overwriting the one before.
struct TErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  char warning[JMSG_LENGTH_MAX];
};

// pub comes first for the same cast as in TErrorManager. err gives the monitor a way to abort the
// codec, and lastPercent suppresses repeated reports.
struct TProgressManager {
  jpeg_progress_mgr pub;
  TErrorManager* err;
  const TJPEGProgressEvent* event;
  int lastPercent;
};

extern "C" void JpegErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<TErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  // The jump buffer is valid only while the Guarded function that filled it is still running, so
  // each of them calls setjmp again before it enters libjpeg.
  std::longjmp(err->jump, 1);
}

// Warnings (corrupt data libjpeg recovered from) are kept, never printed.
extern "C" void JpegOutputMessage(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<TErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->warning);
}

// Runs inside libjpeg's C frames when the monitor calls it, and in a destructor at the end of a
// pass, so no exception may leave it.
void CallProgress(const TJPEGProgressEvent* event, TJPEGProgressStage stage, int percent) noexcept {
  if (event == nullptr || !*event) return;
  try {
    (*event)(stage, percent);
  } catch (...) {
    // A progress display must not break the codec.
  }
}

extern "C" void JpegProgressMonitor(j_common_ptr cinfo) {
  auto* p = reinterpret_cast<TProgressManager*>(cinfo->progress);
  if (cinfo->is_decompressor) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    // A multi-scan file is absorbed within one jpeg_start_decompress call, so the limit has to be
    // enforced from this callback. Exactly MaxScans scans still pass; the next one aborts the
    // decode with an ordinary error message.
    if (d->input_scan_number > TJPEGImage::MaxScans) {
      std::snprintf(p->err->message, sizeof p->err->message, "Too many scans in JPEG file");
      std::longjmp(p->err->jump, 1);
    }
  }
  // Both divisors are raised to at least 1 so that an unset limit or pass count cannot divide by
  // zero. With a limit of 200, 2 passes, 1 completed and a counter of 50, done is 250 and the
  // result 250 * 100 / 400 = 62 percent.
  const long limit = p->pub.pass_limit > 0 ? p->pub.pass_limit : 1;
  const long passes = p->pub.total_passes > 0 ? p->pub.total_passes : 1;
  const long done = p->pub.pass_counter + limit * p->pub.completed_passes;
  int percent = static_cast<int>(done * 100 / (limit * passes));
  percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
  if (percent != p->lastPercent) {
    p->lastPercent = percent;
    CallProgress(p->event, TJPEGProgressStage::psRunning, percent);
  }
}

// The encoder writes into a vector through a fixed block: one growing
// buffer instead of libjpeg's doubling and copying of fresh allocations.
struct TDestination {
  jpeg_destination_mgr pub;
  TErrorManager* err;
  std::vector<uint8_t>* out;
  uint8_t block[65536];
};

// A failed allocation is caught here and turned into false, so the exception never crosses libjpeg
// and this frame has returned before OutOfMemory jumps.
bool AppendBlock(TDestination* d, size_t n) noexcept {
  try {
    d->out->insert(d->out->end(), d->block, d->block + n);
    return true;
  } catch (...) {
    return false;
  }
}

extern "C" void DestinationInit(j_compress_ptr c) {
  auto* d = reinterpret_cast<TDestination*>(c->dest);
  d->pub.next_output_byte = d->block;
  d->pub.free_in_buffer = sizeof d->block;
}

[[noreturn]] void OutOfMemory(TDestination* d) {
  std::snprintf(d->err->message, sizeof d->err->message, "Out of memory while encoding JPEG");
  std::longjmp(d->err->jump, 1);
}

// libjpeg calls this when the block is full and expects the whole block to be taken, whatever
// free_in_buffer says at that moment. Both fields must be reset before returning, and TRUE means
// that the data was accepted.
extern "C" boolean DestinationEmpty(j_compress_ptr c) {
  auto* d = reinterpret_cast<TDestination*>(c->dest);
  if (!AppendBlock(d, sizeof d->block)) OutOfMemory(d);
  d->pub.next_output_byte = d->block;
  d->pub.free_in_buffer = sizeof d->block;
  return TRUE;
}

// Called by jpeg_finish_compress for the partly filled last block: with 65000 bytes still free,
// 536 are appended.
extern "C" void DestinationTerm(j_compress_ptr c) {
  auto* d = reinterpret_cast<TDestination*>(c->dest);
  if (!AppendBlock(d, sizeof d->block - d->pub.free_in_buffer)) OutOfMemory(d);
}

// ---- guarded libjpeg calls (no C++ objects in these frames)

bool GuardedCreateDecompress(j_decompress_ptr d, TErrorManager* e) {
  // setjmp answers 0 on the direct call and 1 when JpegErrorExit or another callback jumps back,
  // so the failure branch runs only after an error.
  if (setjmp(e->jump)) return false;
  jpeg_create_decompress(d);
  return true;
}

bool GuardedReadHeader(j_decompress_ptr d, TErrorManager* e, const uint8_t* data, size_t size) {
  if (setjmp(e->jump)) return false;
  // libjpeg reads from data in place, so the caller's buffer must stay alive and unchanged until
  // decoding has finished.
  jpeg_mem_src(d, const_cast<unsigned char*>(data), static_cast<unsigned long>(size));
  jpeg_read_header(d, TRUE);
  return true;
}

bool GuardedStartDecompress(j_decompress_ptr d, TErrorManager* e) {
  if (setjmp(e->jump)) return false;
  jpeg_start_decompress(d);
  return true;
}

// Rows read (0 at the end of the image), -1 on an error.
int GuardedReadScanlines(j_decompress_ptr d, TErrorManager* e, JSAMPARRAY rows, int count) {
  if (setjmp(e->jump)) return -1;
  return static_cast<int>(jpeg_read_scanlines(d, rows, static_cast<JDIMENSION>(count)));
}

bool GuardedFinishDecompress(j_decompress_ptr d, TErrorManager* e) {
  if (setjmp(e->jump)) return false;
  jpeg_finish_decompress(d);
  return true;
}

bool GuardedCreateCompress(j_compress_ptr c, TErrorManager* e) {
  if (setjmp(e->jump)) return false;
  jpeg_create_compress(c);
  return true;
}

// The order matters. The input colour space must be known before jpeg_set_defaults, which derives
// the file's colour space from it and would overwrite earlier choices. Grey comes next, and the
// progressive script after that because it depends on the number of components. dest must be in
// place before jpeg_start_compress, which calls DestinationInit.
bool GuardedSetupCompress(j_compress_ptr c, TErrorManager* e, TDestination* dest, int width, int height,
                          bool bgrx, int quality, bool grey, bool progressive) {
  if (setjmp(e->jump)) return false;
  c->dest = &dest->pub;
  c->image_width = static_cast<JDIMENSION>(width);
  c->image_height = static_cast<JDIMENSION>(height);
  c->input_components = bgrx ? 4 : 3;
  c->in_color_space = bgrx ? JCS_EXT_BGRX : JCS_EXT_BGR;
  jpeg_set_defaults(c);
  jpeg_set_quality(c, quality, TRUE);
  if (grey) jpeg_set_colorspace(c, JCS_GRAYSCALE);
  if (progressive) jpeg_simple_progression(c);
  jpeg_start_compress(c, TRUE);
  return true;
}

bool GuardedWriteScanlines(j_compress_ptr c, TErrorManager* e, JSAMPARRAY rows, int count) {
  if (setjmp(e->jump)) return false;
  jpeg_write_scanlines(c, rows, static_cast<JDIMENSION>(count));
  return true;
}

bool GuardedFinishCompress(j_compress_ptr c, TErrorManager* e) {
  if (setjmp(e->jump)) return false;
  jpeg_finish_compress(c);
  return true;
}

// ---- owners

[[noreturn]] void ThrowJpeg(const TErrorManager& e) {
  throw EJPEG(e.message[0] ? std::string(e.message) : std::string("JPEG error"));
}

void InitErrorManager(TErrorManager& e) {
  // Clearing first leaves both texts empty, which ThrowJpeg and LastWarning take as no message.
  // The two handlers are replaced after jpeg_std_error, since it installs its own.
  std::memset(&e, 0, sizeof e);
  jpeg_std_error(&e.pub);
  e.pub.error_exit = JpegErrorExit;
  e.pub.output_message = JpegOutputMessage;
}

void InitProgress(TProgressManager& p, TErrorManager* e, const TJPEGProgressEvent* event) {
  std::memset(&p, 0, sizeof p);
  p.pub.progress_monitor = JpegProgressMonitor;
  p.err = e;
  p.event = event;
  // No real percentage equals -1, so the first call of the monitor is always reported, even at 0.
  p.lastPercent = -1;
}

// Owns the libjpeg object together with the managers it points to, so they live equally long.
// created is set only after a successful create call; from then on the destructor releases
// libjpeg's memory, also when ThrowJpeg leaves the function.
struct TDecompressor {
  jpeg_decompress_struct d{};
  TErrorManager err{};
  TProgressManager progress{};
  bool created = false;
  ~TDecompressor() {
    if (created) jpeg_destroy_decompress(&d);
  }
};

struct TCompressor {
  jpeg_compress_struct c{};
  TErrorManager err{};
  TProgressManager progress{};
  TDestination dest{};
  bool created = false;
  ~TCompressor() {
    if (created) jpeg_destroy_compress(&c);
  }
};

// Sends the ending stage when a codec pass leaves, also by an exception.
class TProgressEnd {
 public:
  explicit TProgressEnd(const TJPEGProgressEvent* event) : event_(event) {
    CallProgress(event_, TJPEGProgressStage::psStarting, 0);
  }
  ~TProgressEnd() { CallProgress(event_, TJPEGProgressStage::psEnding, 100); }
  TProgressEnd(const TProgressEnd&) = delete;
  TProgressEnd& operator=(const TProgressEnd&) = delete;

 private:
  const TJPEGProgressEvent* event_;
};

// Computes a * b / 255 rounded to nearest without a division, for a and b in 0..255. For 200 and
// 100, v is 20128, v >> 8 is 78, and 20206 >> 8 gives 78 (exactly 78.43); 255 and 255 give 255.
inline uint8_t MulDiv255(int a, int b) {
  const int v = a * b + 128;
  return static_cast<uint8_t>((v + (v >> 8)) >> 8);
}

}  // namespace

int JpegScaleDenominator(TJPEGScale scale) {
  switch (scale) {
    case TJPEGScale::jsHalf: return 2;
    case TJPEGScale::jsQuarter: return 4;
    case TJPEGScale::jsEighth: return 8;
    default: return 1;
  }
}

void TJPEGImage::LoadFromFile(const std::filesystem::path& path) {
  TMemoryStream m;
  m.LoadFromFile(path);
  LoadFromMemory(m.Memory(), m.Bytes().size());
}

void TJPEGImage::LoadFromStream(TStream& stream) {
  const int64_t n = stream.Remaining();
  if (n < 0 || n > (int64_t{1} << 31)) throw EJPEG("JPEG data too large");
  std::vector<uint8_t> bytes(static_cast<size_t>(n));
  if (n > 0) stream.ReadBuffer(bytes.data(), n);
  LoadFromMemory(bytes.data(), bytes.size());
}

void TJPEGImage::LoadFromMemory(const uint8_t* data, size_t size) {
  lastWarning_.clear();
  if (size == 0) throw EJPEG("Empty JPEG data");
  TDecompressor dec;
  InitErrorManager(dec.err);
  // The error manager must be attached before the create call, which can already fail. The
  // progress manager is attached after it, because creating clears the rest of the struct.
  dec.d.err = &dec.err.pub;
  if (!GuardedCreateDecompress(&dec.d, &dec.err)) ThrowJpeg(dec.err);
  dec.created = true;
  InitProgress(dec.progress, &dec.err, &OnProgress);
  dec.d.progress = &dec.progress.pub;

  if (!GuardedReadHeader(&dec.d, &dec.err, data, size)) ThrowJpeg(dec.err);
  // Refuse oversized images before libjpeg allocates anything for them
  // (progressive files buffer every coefficient of the full image).
  CheckBitmapSize(dec.d.image_width, dec.d.image_height, 24);
  sourceWidth_ = static_cast<int>(dec.d.image_width);
  sourceHeight_ = static_cast<int>(dec.d.image_height);
  sourceComponents_ = dec.d.num_components;
  sourceProgressive_ = dec.d.progressive_mode != 0;

  const bool cmyk = dec.d.jpeg_color_space == JCS_CMYK || dec.d.jpeg_color_space == JCS_YCCK;
  // With an Adobe marker the four inks are taken as stored inverted, 255 meaning no ink; without
  // one, 255 means full ink.
  const bool adobeInverted = cmyk && dec.d.saw_Adobe_marker;
  if (cmyk)
    dec.d.out_color_space = JCS_CMYK;
  else if (Grayscale || dec.d.jpeg_color_space == JCS_GRAYSCALE)
    dec.d.out_color_space = JCS_GRAYSCALE;
  else
    dec.d.out_color_space = JCS_EXT_BGR;
  // Scaling is set between reading the header, which resets it, and starting, which computes the
  // output size. Sizes round up: a width of 101 at half scale gives 51, so the bitmap is sized
  // from output_width and not from the source width.
  dec.d.scale_num = 1;
  dec.d.scale_denom = static_cast<unsigned>(JpegScaleDenominator(Scale));

  TProgressEnd progressEnd(&OnProgress);
  if (!GuardedStartDecompress(&dec.d, &dec.err)) ThrowJpeg(dec.err);
  const int w = static_cast<int>(dec.d.output_width);
  const int h = static_cast<int>(dec.d.output_height);
  const int comps = dec.d.output_components;
  TBitmap bmp(w, h, TPixelFormat::pf24bit);

  const int batch = dec.d.rec_outbuf_height > 0 ? dec.d.rec_outbuf_height : 1;
  std::vector<JSAMPROW> rows(static_cast<size_t>(batch));
  // BGR rows are decoded straight into the bitmap's scan lines; grey and CMYK rows go through
  // temp, which holds one batch, and are expanded from there.
  const bool direct = dec.d.out_color_space == JCS_EXT_BGR;
  std::vector<uint8_t> temp;
  if (!direct) temp.resize(static_cast<size_t>(w) * comps * batch);

  int y = 0;
  while (y < h) {
    const int want = std::min(batch, h - y);
    for (int i = 0; i < want; ++i)
      rows[i] = direct ? bmp.ScanLine(y + i) : temp.data() + static_cast<size_t>(i) * w * comps;
    const int got = GuardedReadScanlines(&dec.d, &dec.err, rows.data(), want);
    if (got < 0) ThrowJpeg(dec.err);
    if (got == 0) break;  // libjpeg pads a truncated file itself; never loop
    if (!direct) {
      for (int i = 0; i < got; ++i) {
        const uint8_t* s = rows[i];
        uint8_t* p = bmp.ScanLine(y + i);
        if (comps == 1) {
          for (int x = 0; x < w; ++x, p += 3) p[0] = p[1] = p[2] = s[x];
        } else {
          for (int x = 0; x < w; ++x, s += 4, p += 3) {
            int c = s[0], m = s[1], ye = s[2], k = s[3];
            // From here on every value means the absence of ink, so a channel is simply its value
            // times k. A cyan ink of 55 and a black ink of 155 become 200 and 100, giving red 78.
            if (!adobeInverted) c = 255 - c, m = 255 - m, ye = 255 - ye, k = 255 - k;
            p[2] = MulDiv255(c, k);
            p[1] = MulDiv255(m, k);
            p[0] = MulDiv255(ye, k);
          }
        }
      }
    }
    // libjpeg may deliver fewer rows than wanted, so the position advances by what actually
    // arrived.
    y += got;
  }
  if (!GuardedFinishDecompress(&dec.d, &dec.err)) ThrowJpeg(dec.err);
  // Copied after finishing, so a warning raised while the rest of the data is read is included.
  // The bitmap is replaced last: a decode that throws leaves the previous picture in place.
  lastWarning_ = dec.err.warning;
  bitmap_ = std::move(bmp);
}

void TJPEGImage::Assign(const TBitmap& bitmap) { bitmap_.Assign(bitmap); }

std::vector<uint8_t> TJPEGImage::Encode() const {
  if (bitmap_.Empty()) throw EJPEG("Cannot encode an empty image");
  const TBitmap* src = &bitmap_;
  TBitmap converted;
  const TPixelFormat f = bitmap_.PixelFormat();
  // 24-bit and 32-bit rows can be fed to libjpeg as they are, the fourth byte being ignored. Any
  // other format is converted in a copy, which leaves the held bitmap unchanged and must outlive
  // src.
  if (f != TPixelFormat::pf24bit && f != TPixelFormat::pf32bit) {
    converted.Assign(bitmap_);
    converted.SetPixelFormat(TPixelFormat::pf24bit);
    src = &converted;
  }
  const bool bgrx = src->PixelFormat() == TPixelFormat::pf32bit;
  const int quality = CompressionQuality < 1 ? 1 : CompressionQuality > 100 ? 100 : CompressionQuality;

  TCompressor enc;
  InitErrorManager(enc.err);
  enc.c.err = &enc.err.pub;
  if (!GuardedCreateCompress(&enc.c, &enc.err)) ThrowJpeg(enc.err);
  enc.created = true;
  InitProgress(enc.progress, &enc.err, &OnProgress);
  enc.c.progress = &enc.progress.pub;

  std::vector<uint8_t> out;
  // About a tenth of the raw size covers most photographs at high quality.
  out.reserve(static_cast<size_t>(std::min<int64_t>(src->ImageSize() / 10 + 65536, int64_t{1} << 28)));
  enc.dest.pub.init_destination = DestinationInit;
  enc.dest.pub.empty_output_buffer = DestinationEmpty;
  enc.dest.pub.term_destination = DestinationTerm;
  enc.dest.err = &enc.err;
  enc.dest.out = &out;

  TProgressEnd progressEnd(&OnProgress);
  if (!GuardedSetupCompress(&enc.c, &enc.err, &enc.dest, src->Width(), src->Height(), bgrx, quality, Grayscale,
                            ProgressiveEncoding))
    ThrowJpeg(enc.err);
  constexpr int kBatch = 16;
  JSAMPROW rows[kBatch];
  const int h = src->Height();
  for (int y = 0; y < h; y += kBatch) {
    const int n = std::min(kBatch, h - y);
    // The row type of libjpeg is not const, but the compressor only reads its input rows.
    for (int i = 0; i < n; ++i) rows[i] = const_cast<uint8_t*>(src->ScanLine(y + i));
    if (!GuardedWriteScanlines(&enc.c, &enc.err, rows, n)) ThrowJpeg(enc.err);
  }
  // out is complete only after this call, which flushes libjpeg's remaining data and the last
  // partial block through DestinationTerm.
  if (!GuardedFinishCompress(&enc.c, &enc.err)) ThrowJpeg(enc.err);
  return out;
}

void TJPEGImage::SaveToStream(TStream& stream) const {
  // Encoding finishes before the first write, so an encoder error leaves the stream untouched.
  const std::vector<uint8_t> bytes = Encode();
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void TJPEGImage::SaveToFile(const std::filesystem::path& path) const {
  // Encode first: a failing encoder never touches the target.
  const std::vector<uint8_t> bytes = Encode();
  SaveFileSafely(path, [&](TStream& s) { s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size())); });
}
