#include "formats/TiffUtils.h"

#include <tiffio.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "formats/BmpOE2.h"
#include "pixel/ThreadPool.h"
#include "platform/core/Stream.h"

thread_local uint8_t LastTiffColorClass = 0;
std::string TiffSoftware;

const TGraphicClassInfo TTiffImageClass{"TTiffImage", &CreateGraphicOf<TTiffImage>};

namespace {

// ---------------------------------------------------------------- libtiff glue

// What libtiff reported during one open file's life.
struct TTiffMessages {
  std::string FirstError;
};

int OnTiffError(TIFF*, void* userData, const char* module, const char* format, va_list args) {
  auto* messages = static_cast<TTiffMessages*>(userData);
  if (messages && messages->FirstError.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    messages->FirstError = module && *module ? std::string(module) + ": " + text : std::string(text);
  }
  return 1;  // handled: the process-wide handlers stay silent
}

int OnTiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// libtiff's process-wide handlers print to stderr; ours are per file, so the
// global ones are switched off once.
void SilenceGlobalHandlers() {
  static const bool done = [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    return true;
  }();
  (void)done;
}

struct TOptionsDeleter {
  void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};
struct TTiffDeleter {
  void operator()(TIFF* t) const { TIFFClose(t); }
};
using TTiffPtr = std::unique_ptr<TIFF, TTiffDeleter>;

std::unique_ptr<TIFFOpenOptions, TOptionsDeleter> MakeOptions(TTiffMessages& messages) {
  SilenceGlobalHandlers();
  std::unique_ptr<TIFFOpenOptions, TOptionsDeleter> options(TIFFOpenOptionsAlloc());
  if (!options) throw EOutOfResources("Out of memory");
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), OnTiffError, &messages);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), OnTiffWarning, &messages);
  // No single buffer of a hostile file may exceed what a bitmap may hold.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), TBitmap::MaxBytes);
  return options;
}

[[noreturn]] void Fail(const TTiffMessages& messages, const char* fallback) {
  throw ETiffError(messages.FirstError.empty() ? std::string(fallback) : messages.FirstError);
}

// Client procedures over our streams.
tmsize_t StreamRead(thandle_t h, void* buffer, tmsize_t size) {
  try {
    return static_cast<tmsize_t>(static_cast<TStream*>(h)->Read(buffer, size));
  } catch (const Exception&) {
    return -1;
  }
}
tmsize_t StreamWrite(thandle_t h, void* buffer, tmsize_t size) {
  try {
    return static_cast<tmsize_t>(static_cast<TStream*>(h)->Write(buffer, size));
  } catch (const Exception&) {
    return -1;
  }
}
toff_t StreamSeek(thandle_t h, toff_t offset, int whence) {
  const TSeekOrigin origin = whence == SEEK_CUR   ? TSeekOrigin::soCurrent
                             : whence == SEEK_END ? TSeekOrigin::soEnd
                                                  : TSeekOrigin::soBeginning;
  try {
    const int64_t pos = static_cast<TStream*>(h)->Seek(static_cast<int64_t>(offset), origin);
    return pos < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(pos);
  } catch (const Exception&) {
    return static_cast<toff_t>(-1);
  }
}
int StreamClose(thandle_t) { return 0; }
toff_t StreamSize(thandle_t h) {
  try {
    return static_cast<toff_t>(static_cast<TStream*>(h)->Size());
  } catch (const Exception&) {
    return 0;
  }
}
int StreamMap(thandle_t, void**, toff_t*) { return 0; }
void StreamUnmap(thandle_t, void*, toff_t) {}

TTiffPtr OpenStream(TStream& stream, const char* mode, TTiffMessages& messages) {
  auto options = MakeOptions(messages);
  TTiffPtr tif(TIFFClientOpenExt("stream", mode, &stream, StreamRead, StreamWrite, StreamSeek, StreamClose,
                                 StreamSize, StreamMap, StreamUnmap, options.get()));
  if (!tif) Fail(messages, "Cannot open the TIFF data");
  return tif;
}

TTiffPtr OpenFile(const std::filesystem::path& path, TTiffMessages& messages) {
  auto options = MakeOptions(messages);
  TTiffPtr tif(TIFFOpenExt(path.c_str(), "r", options.get()));
  if (!tif) Fail(messages, "Cannot open the TIFF file");
  return tif;
}

// ---------------------------------------------------------------- reading

// Pixels are delivered by libtiff's RGBA reader. Where the file says its
// alpha is unassociated (straight), the reader would premultiply it; the
// program's 32-bit pixels are straight too, so the first extra sample is
// relabelled as associated before reading and its stored values pass as they
// are.
void KeepStraightAlpha(TIFF* tif) {
  uint16_t count = 0;
  uint16_t* info = nullptr;
  if (!TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &info) || count == 0 || !info) return;
  if (info[0] != EXTRASAMPLE_UNASSALPHA) return;
  std::vector<uint16_t> relabelled(info, info + count);
  relabelled[0] = EXTRASAMPLE_ASSOCALPHA;
  TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, count, relabelled.data());
}

// The RGBA raster (R, G, B, A in memory) in place as B, G, R, A.
void SwapToBgra(TBitmap& bitmap) {
  const int w = bitmap.Width();
  TThreadPool::Shared().ParallelRows(0, bitmap.Height(), 64, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      uint8_t* p = bitmap.ScanLine(y);
      for (int x = 0; x < w; ++x, p += 4) std::swap(p[0], p[2]);
    }
  });
}

// The RGBA raster as a 24-bit B, G, R bitmap (one pass instead of a swap and
// a separate 32-to-24 copy).
TBitmap RgbaTo24(const TBitmap& rgba) {
  TBitmap out(rgba.Width(), rgba.Height(), TPixelFormat::pf24bit);
  const int w = rgba.Width();
  TThreadPool::Shared().ParallelRows(0, rgba.Height(), 64, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const uint8_t* s = rgba.ScanLine(y);
      uint8_t* d = out.ScanLine(y);
      for (int x = 0; x < w; ++x, s += 4, d += 3) {
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
      }
    }
  });
  return out;
}

bool AllOpaque(const TBitmap& rgba) {
  const int w = rgba.Width();
  std::vector<uint8_t> bandOpaque(size_t(rgba.Height()) + 1, 1);
  TThreadPool::Shared().ParallelRows(0, rgba.Height(), 64, [&](int y0, int y1) {
    uint8_t opaque = 0xFF;
    for (int y = y0; y < y1 && opaque == 0xFF; ++y) {
      const uint8_t* p = rgba.ScanLine(y) + 3;
      for (int x = 0; x < w; ++x, p += 4) opaque &= *p;
    }
    bandOpaque[size_t(y0)] = opaque == 0xFF;
  });
  return std::all_of(bandOpaque.begin(), bandOpaque.end(), [](uint8_t v) { return v != 0; });
}

// The layouts that libtiff's RGBA reader passes through unchanged: 8-bit
// contiguous strips, top-left, as grey (min-is-black), RGB or RGB plus one
// alpha. Their rows are read straight into the bitmap, without the RGBA
// raster; the pixels are the same.
enum class TDirectLayout { None, Grey, Rgb, Rgba };

TDirectLayout DirectLayout(TIFF* tif, uint16_t samples, uint16_t bits, uint16_t orientation) {
  if (TIFFIsTiled(tif) || bits != 8 || orientation != ORIENTATION_TOPLEFT) return TDirectLayout::None;
  uint16_t planar = PLANARCONFIG_CONTIG, photometric = 0, compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  if (planar != PLANARCONFIG_CONTIG || compression == COMPRESSION_OJPEG) return TDirectLayout::None;
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) return TDirectLayout::None;
  uint16_t extraCount = 0;
  uint16_t* extra = nullptr;
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
  if (photometric == PHOTOMETRIC_MINISBLACK && samples == 1 && extraCount == 0) return TDirectLayout::Grey;
  if (photometric != PHOTOMETRIC_RGB) return TDirectLayout::None;
  if (samples == 3 && extraCount == 0) return TDirectLayout::Rgb;
  // Alpha already relabelled (KeepStraightAlpha); an unspecified fourth
  // sample counts as alpha, as libtiff takes it.
  if (samples == 4 && extraCount == 1 && extra &&
      (extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNSPECIFIED))
    return TDirectLayout::Rgba;
  return TDirectLayout::None;
}

// How much of the picture a file holds, in rows from its first: Whole, the
// rows of the strips that lie whole in the file (all of them unless the
// file was cut short; libtiff reads a cut strip as a failure, and the
// strips past it as copies of the last good one); Held, those and the rows
// of an uncompressed strip the cut goes through that lie whole in the file.
struct TRowsInFile {
  uint32_t Whole, Held;
};

TRowsInFile RowsInFile(TIFF* tif, uint32_t height) {
  if (TIFFIsTiled(tif)) return {height, height};
  const uint64_t size = TIFFGetSizeProc(tif)(TIFFClientdata(tif));
  uint32_t perStrip = height;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &perStrip);
  if (perStrip == 0 || perStrip > height) perStrip = height;
  uint16_t compression = COMPRESSION_NONE, planar = PLANARCONFIG_CONTIG;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  const uint32_t perPlane = (height - 1) / perStrip + 1;  // separate planes repeat the rows
  TRowsInFile rows{height, height};
  for (uint32_t s = 0, strips = TIFFNumberOfStrips(tif); s < strips; ++s) {
    const uint32_t first = (s % perPlane) * perStrip, count = std::min(perStrip, height - first);
    if (first >= rows.Whole) continue;
    const uint64_t offset = TIFFGetStrileOffset(tif, s), bytes = TIFFGetStrileByteCount(tif, s);
    const bool uncompressed = compression == COMPRESSION_NONE;
    bool whole = offset <= size && bytes <= size - offset;
    if (whole && uncompressed) whole = int64_t(bytes) >= int64_t(TIFFVStripSize64(tif, count));
    if (whole) continue;
    rows = {first, first};
    const uint64_t line = TIFFScanlineSize64(tif);
    if (planar != PLANARCONFIG_CONTIG) {
      s = (s / perPlane + 1) * perPlane - 1;  // the next plane's strips
      continue;
    }
    if (uncompressed && line > 0 && offset <= size)
      rows.Held += uint32_t(std::min<uint64_t>(count, (size - offset) / line));
    break;  // the strips after it hold later rows
  }
  return rows;
}

// One row of an uncompressed strip that the file ends in, read from the file
// itself: libtiff refuses such a strip as a whole.
bool ReadHeldRow(TIFF* tif, uint32_t y, std::vector<uint8_t>& line) {
  uint32_t perStrip = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &perStrip);
  if (perStrip == 0) return false;
  const uint64_t at = TIFFGetStrileOffset(tif, TIFFComputeStrip(tif, y, 0)) + uint64_t(y % perStrip) * line.size();
  const thandle_t file = TIFFClientdata(tif);
  return TIFFGetSeekProc(tif)(file, toff_t(at), SEEK_SET) == toff_t(at) &&
         TIFFGetReadProc(tif)(file, line.data(), tmsize_t(line.size())) == tmsize_t(line.size());
}

// The rows past a cut file's last whole strip, opaque black.
void BlackenRows(TBitmap& image, int from, int to) {
  const size_t bytes = size_t(image.Width()) * size_t(image.BitsPerPixel() / 8);
  for (int y = from; y < to; ++y) {
    uint8_t* row = image.ScanLine(y);
    std::memset(row, 0, bytes);
    if (image.PixelFormat() == TPixelFormat::pf32bit)
      for (size_t i = 3; i < bytes; i += 4) row[i] = 255;
  }
}

// Reads the rows a direct layout holds, the rest black; false when any of
// them fails (the caller then takes libtiff's RGBA reader, which decides
// what a damaged file gives).
bool ReadDirect(TIFF* tif, TDirectLayout layout, uint32_t width, uint32_t height, TRowsInFile rows, TBitmap& image) {
  const tmsize_t lineSize = TIFFScanlineSize(tif);
  const size_t samples = layout == TDirectLayout::Grey ? 1 : layout == TDirectLayout::Rgb ? 3 : 4;
  if (lineSize < tmsize_t(width * samples)) return false;
  TBitmap out(int(width), int(height), layout == TDirectLayout::Rgba ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
  BlackenRows(out, int(rows.Held), int(height));
  std::vector<uint8_t> line(static_cast<size_t>(lineSize));
  for (uint32_t y = 0; y < rows.Held; ++y) {
    if (y < rows.Whole ? TIFFReadScanline(tif, line.data(), y, 0) < 0 : !ReadHeldRow(tif, y, line)) return false;
    const uint8_t* s = line.data();
    uint8_t* d = out.ScanLine(int(y));
    switch (layout) {
      case TDirectLayout::Grey:
        for (uint32_t x = 0; x < width; ++x, d += 3) d[0] = d[1] = d[2] = s[x];
        break;
      case TDirectLayout::Rgb:
        for (uint32_t x = 0; x < width; ++x, s += 3, d += 3) {
          d[0] = s[2];
          d[1] = s[1];
          d[2] = s[0];
        }
        break;
      default:
        for (uint32_t x = 0; x < width; ++x, s += 4, d += 4) {
          d[0] = s[2];
          d[1] = s[1];
          d[2] = s[0];
          d[3] = s[3];
        }
        break;
    }
  }
  image = std::move(out);
  return true;
}

// A 32-bit B, G, R, A bitmap without any alpha below 255, as 24 bits.
TBitmap BgraTo24(const TBitmap& bgra) {
  TBitmap out(bgra.Width(), bgra.Height(), TPixelFormat::pf24bit);
  const int w = bgra.Width();
  TThreadPool::Shared().ParallelRows(0, bgra.Height(), 64, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const uint8_t* s = bgra.ScanLine(y);
      uint8_t* d = out.ScanLine(y);
      for (int x = 0; x < w; ++x, s += 4, d += 3) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
      }
    }
  });
  return out;
}

uint8_t OpaqueColorClass(uint16_t samples, uint16_t bits) {
  if (samples == 1 && bits == 1) return 1;
  if (samples == 1 && bits == 4) return 2;
  if (samples == 1 && bits == 8) return 3;
  return 6;
}

// Reads the current (first) directory into image; answers the orientation.
uint16_t ReadImage(TIFF* tif, TTiffMessages& messages, TBitmap& image) {
  uint32_t width = 0, height = 0;
  uint16_t samples = 1, bits = 0, orientation = 1;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  if (!TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples)) samples = 1;
  if (!TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits)) bits = 0;
  if (!TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation)) orientation = 1;
  if (width == 0 || height == 0) throw ETiffError("Invalid TIFF image size");
  // The raster is width x height x 4 bytes: checked in 64 bits before any
  // allocation.
  CheckBitmapSize(width, height, 32);

  char reason[1024] = "";
  if (!TIFFRGBAImageOK(tif, reason)) throw ETiffError(reason[0] ? reason : "Unsupported TIFF image");
  KeepStraightAlpha(tif);

  // A cut file opens with the rows it holds, and says so.
  const TRowsInFile held = RowsInFile(tif, height);
  const TDirectLayout layout = DirectLayout(tif, samples, bits, orientation);
  TBitmap direct;
  if (layout != TDirectLayout::None && held.Held > 0 && ReadDirect(tif, layout, width, height, held, direct)) {
    if (held.Held < height) ReportIncompleteFile();
    if (direct.PixelFormat() == TPixelFormat::pf24bit) {
      image = std::move(direct);
      LastTiffColorClass = OpaqueColorClass(samples, bits);
    } else if (AllOpaque(direct)) {
      image = BgraTo24(direct);
      LastTiffColorClass = OpaqueColorClass(samples, bits);
    } else {
      image = std::move(direct);
      LastTiffColorClass = 7;
    }
    return orientation;
  }
  direct = TBitmap();

  const uint32_t rows = held.Whole;
  if (rows == 0) Fail(messages, "Cannot read the TIFF image");
  TBitmap rgba(int(width), int(height), TPixelFormat::pf32bit);
  // The file's first rows are the picture's last ones when libtiff turns
  // it upside down (it takes the left and right bottom orientations as the
  // bottom ones): a cut file's rows go there.
  const bool bottomUp = orientation == ORIENTATION_BOTRIGHT || orientation == ORIENTATION_BOTLEFT ||
                        orientation == ORIENTATION_RIGHTBOT || orientation == ORIENTATION_LEFTBOT;
  const int top = bottomUp ? int(height - rows) : 0;
  BlackenRows(rgba, bottomUp ? 0 : int(rows), bottomUp ? top : int(height));
  // 32-bit rows have no padding, so the bitmap's memory is libtiff's raster
  // (of the rows the file holds: the reader of a whole picture would read
  // them all).
  TIFFRGBAImage reader;
  if (!TIFFRGBAImageBegin(&reader, tif, 0, reason)) throw ETiffError(reason[0] ? reason : "Unsupported TIFF image");
  reader.req_orientation = ORIENTATION_TOPLEFT;
  const int read = TIFFRGBAImageGet(&reader, reinterpret_cast<uint32_t*>(rgba.ScanLine(top)), width, rows);
  TIFFRGBAImageEnd(&reader);
  if (!read) Fail(messages, "Cannot read the TIFF image");
  if (rows < height) ReportIncompleteFile();

  // libtiff always delivers R, G, B, A in memory, whatever the samples.
  if (AllOpaque(rgba)) {
    image = RgbaTo24(rgba);
    LastTiffColorClass = OpaqueColorClass(samples, bits);
  } else {
    SwapToBgra(rgba);
    image = std::move(rgba);
    LastTiffColorClass = 7;
  }
  return orientation;
}

// ---------------------------------------------------------------- writing

void SetField(TIFF*, TTiffMessages& messages, bool ok) {
  if (!ok) Fail(messages, "Cannot set a TIFF tag");
}

void WriteCommonTags(TIFF* tif, TTiffMessages& m, const TBitmap& bmp, double dpi) {
  if (dpi > 0) {
    SetField(tif, m, TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH)));
    SetField(tif, m, TIFFSetField(tif, TIFFTAG_XRESOLUTION, dpi));
    SetField(tif, m, TIFFSetField(tif, TIFFTAG_YRESOLUTION, dpi));
  }
  SetField(tif, m, TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(bmp.Width())));
  SetField(tif, m, TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(bmp.Height())));
  SetField(tif, m, TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_TOPLEFT)));
  if (!TiffSoftware.empty()) SetField(tif, m, TIFFSetField(tif, TIFFTAG_SOFTWARE, TiffSoftware.c_str()));
  SetField(tif, m, TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG)));
}

void SetLayout(TIFF* tif, TTiffMessages& m, uint16_t photometric, uint16_t samples, uint16_t bits) {
  SetField(tif, m, TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric));
  SetField(tif, m, TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples));
  SetField(tif, m, TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits));
}

// A colour map of 2^bits entries: the palette, padded with black. Values
// span the full 16-bit range (255 is 65535), as TIFF readers expect.
void SetColorMap(TIFF* tif, TTiffMessages& m, const TPalette& palette, int bits) {
  const size_t n = size_t(1) << bits;
  std::vector<uint16_t> r(n, 0), g(n, 0), b(n, 0);
  for (size_t i = 0; i < n && i < size_t(palette.Count()); ++i) {
    r[i] = uint16_t(palette[int(i)].rgbRed * 257);
    g[i] = uint16_t(palette[int(i)].rgbGreen * 257);
    b[i] = uint16_t(palette[int(i)].rgbBlue * 257);
  }
  SetField(tif, m, TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data()));
}

void SetCompression(TIFF* tif, TTiffMessages& m, uint16_t compression) {
  SetField(tif, m, TIFFSetField(tif, TIFFTAG_COMPRESSION, compression));
}

void SetLzwWithPredictor(TIFF* tif, TTiffMessages& m) {
  SetCompression(tif, m, COMPRESSION_LZW);
  SetField(tif, m, TIFFSetField(tif, TIFFTAG_PREDICTOR, uint16_t(PREDICTOR_HORIZONTAL)));
}

void SetStripsAndWrite(TIFF* tif, TTiffMessages& m, const TBitmap& bmp,
                       const std::function<const void*(int)>& row) {
  SetField(tif, m, TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, uint32_t(bmp.Height()))));
  for (int y = 0; y < bmp.Height(); ++y)
    if (TIFFWriteScanline(tif, const_cast<void*>(row(y)), uint32_t(y), 0) < 0) Fail(m, "Cannot write the TIFF image");
}

// LZW files are written in strips of about 64 KiB (at least a row, and so
// at least the 8 KiB the standard advises when a row is larger), encoded on
// the pool: each band of strips goes through its own in-memory libtiff
// writer with the same layout, codec and predictor, whose strips are the
// main file's strips byte for byte (the codec starts afresh at every
// strip), and the encoded strips are then written in order as they are.
constexpr tmsize_t kLzwStripBytes = 64 << 10;

void WriteLzwStrips(TIFF* tif, TTiffMessages& m, const TBitmap& bmp, uint16_t samples, uint16_t bits,
                    bool predictor, const std::function<void(int, uint8_t*)>& fillRow) {
  const int w = bmp.Width(), h = bmp.Height();
  const tmsize_t lineSize = TIFFScanlineSize(tif);
  if (lineSize <= 0) Fail(m, "Cannot write the TIFF image");
  const int rowsPerStrip = int(std::clamp<tmsize_t>(kLzwStripBytes / lineSize, 1, h));
  SetField(tif, m, TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(rowsPerStrip)));
  const int strips = (h + rowsPerStrip - 1) / rowsPerStrip;
  // Each band's encoded file stays whole (indexed by its first strip); the
  // strips are written from it in place, without a copy of their own.
  std::vector<std::vector<uint8_t>> bandBytes(static_cast<size_t>(strips));
  std::vector<int> stripBand(static_cast<size_t>(strips));
  std::vector<uint64_t> stripOffset(static_cast<size_t>(strips)), stripCount(static_cast<size_t>(strips));
  ParallelRows(0, strips, 4, [&](int s0, int s1) {
    TTiffMessages bandMessages;
    TMemoryStream memory;
    TTiffPtr band = OpenStream(memory, "w", bandMessages);
    const int y0 = s0 * rowsPerStrip, y1 = std::min(h, s1 * rowsPerStrip);
    TIFF* b = band.get();
    SetField(b, bandMessages, TIFFSetField(b, TIFFTAG_IMAGEWIDTH, uint32_t(w)));
    SetField(b, bandMessages, TIFFSetField(b, TIFFTAG_IMAGELENGTH, uint32_t(y1 - y0)));
    // The codec sees only the sample layout; the photometric is any valid one.
    SetLayout(b, bandMessages, samples == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB, samples, bits);
    if (samples == 4) {
      const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
      SetField(b, bandMessages, TIFFSetField(b, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra));
    }
    if (predictor)
      SetLzwWithPredictor(b, bandMessages);
    else
      SetCompression(b, bandMessages, COMPRESSION_LZW);
    SetField(b, bandMessages, TIFFSetField(b, TIFFTAG_ROWSPERSTRIP, uint32_t(rowsPerStrip)));
    if (TIFFScanlineSize(b) != lineSize) Fail(bandMessages, "Cannot write the TIFF image");
    std::vector<uint8_t> rows(size_t(lineSize) * size_t(rowsPerStrip));
    for (int s = s0; s < s1; ++s) {
      const int r0 = s * rowsPerStrip, n = std::min(h, r0 + rowsPerStrip) - r0;
      for (int r = 0; r < n; ++r) fillRow(r0 + r, rows.data() + size_t(r) * size_t(lineSize));
      if (TIFFWriteEncodedStrip(b, uint32_t(s - s0), rows.data(), lineSize * n) < 0)
        Fail(bandMessages, "Cannot write the TIFF image");
    }
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    if (!TIFFGetField(b, TIFFTAG_STRIPOFFSETS, &offsets) || !TIFFGetField(b, TIFFTAG_STRIPBYTECOUNTS, &counts) ||
        !offsets || !counts)
      Fail(bandMessages, "Cannot write the TIFF image");
    for (int s = s0; s < s1; ++s) {
      stripBand[size_t(s)] = s0;
      stripOffset[size_t(s)] = offsets[s - s0];
      stripCount[size_t(s)] = counts[s - s0];
    }
    // Closing appends the band's directory after its strips, which stay put.
    band.reset();
    if (!bandMessages.FirstError.empty()) Fail(bandMessages, "Cannot write the TIFF image");
    bandBytes[size_t(s0)] = memory.TakeBytes();
  });
  for (int s = 0; s < strips; ++s) {
    const int first = stripBand[size_t(s)];
    std::vector<uint8_t>& bytes = bandBytes[size_t(first)];
    const uint64_t off = stripOffset[size_t(s)], count = stripCount[size_t(s)];
    if (off > bytes.size() || count > bytes.size() - off) Fail(m, "Cannot write the TIFF image");
    if (TIFFWriteRawStrip(tif, uint32_t(s), bytes.data() + off, tmsize_t(count)) < 0)
      Fail(m, "Cannot write the TIFF image");
    // A band's memory goes once its last strip is written.
    if (s + 1 == strips || stripBand[size_t(s + 1)] != first) std::vector<uint8_t>().swap(bytes);
  }
}

void WriteBilevel(TIFF* tif, TTiffMessages& m, const TBitmap& bmp, int code) {
  // The rows are written as they are; the photometric follows the palette so
  // that the colours survive: black-on-white, white-on-black, or two other
  // colours as a 1-bit palette image.
  const TPalette& pal = bmp.Palette();
  const TRGBQuad black = RGBQuad(0, 0, 0), white = RGBQuad(255, 255, 255);
  const TRGBQuad c0 = pal.Count() > 0 ? pal[0] : black;
  const TRGBQuad c1 = pal.Count() > 1 ? pal[1] : white;
  uint16_t photometric = PHOTOMETRIC_PALETTE;
  if (c0 == black && c1 == white)
    photometric = PHOTOMETRIC_MINISBLACK;
  else if (c0 == white && c1 == black)
    photometric = PHOTOMETRIC_MINISWHITE;
  SetLayout(tif, m, photometric, 1, 1);
  if (photometric == PHOTOMETRIC_PALETTE) {
    TPalette two;
    two.SetCount(2);
    two[0] = c0;
    two[1] = c1;
    SetColorMap(tif, m, two, 1);
  }
  // Group 4 is for black and white only: baseline readers refuse it on a
  // palette image, which takes PackBits instead.
  const bool group4 = code == tcCCITTGroup4 && photometric != PHOTOMETRIC_PALETTE;
  SetCompression(tif, m, group4                ? COMPRESSION_CCITTFAX4
                         : code == tcPackBits || code == tcCCITTGroup4 ? COMPRESSION_PACKBITS
                                                                      : COMPRESSION_NONE);
  SetStripsAndWrite(tif, m, bmp, [&](int y) { return bmp.ScanLine(y); });
}

void WritePalette(TIFF* tif, TTiffMessages& m, const TBitmap& bmp, int code) {
  const int bits = bmp.PixelFormat() == TPixelFormat::pf4bit ? 4 : 8;
  SetLayout(tif, m, PHOTOMETRIC_PALETTE, 1, uint16_t(bits));
  SetColorMap(tif, m, bmp.Palette(), bits);
  if (code == tcLZW) {
    SetCompression(tif, m, COMPRESSION_LZW);
    const size_t rowBytes = size_t(TIFFScanlineSize(tif));
    WriteLzwStrips(tif, m, bmp, 1, uint16_t(bits), false,
                   [&](int y, uint8_t* d) { std::memcpy(d, bmp.ScanLine(y), rowBytes); });
    return;
  }
  SetCompression(tif, m, COMPRESSION_NONE);
  SetStripsAndWrite(tif, m, bmp, [&](int y) { return bmp.ScanLine(y); });
}

void WriteRgb(TIFF* tif, TTiffMessages& m, const TBitmap& bmp, int code, int quality) {
  SetLayout(tif, m, PHOTOMETRIC_RGB, 3, 8);
  if (code == tcLZW) {
    SetLzwWithPredictor(tif, m);
    WriteLzwStrips(tif, m, bmp, 3, 8, true, [&](int y, uint8_t* d) {
      const uint8_t* s = bmp.ScanLine(y);
      for (int x = 0; x < bmp.Width(); ++x, s += 3, d += 3) {
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
      }
    });
    return;
  } else if (code == tcJPEG) {
    SetCompression(tif, m, COMPRESSION_JPEG);
    SetField(tif, m, TIFFSetField(tif, TIFFTAG_JPEGQUALITY, std::min(quality, 100)));
    SetField(tif, m, TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB));
  } else {
    SetCompression(tif, m, COMPRESSION_NONE);
  }
  std::vector<uint8_t> buffer(size_t(bmp.Width()) * 3);
  SetStripsAndWrite(tif, m, bmp, [&](int y) {
    const uint8_t* s = bmp.ScanLine(y);
    uint8_t* d = buffer.data();
    for (int x = 0; x < bmp.Width(); ++x, s += 3, d += 3) {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
    }
    return static_cast<const void*>(buffer.data());
  });
}

void WriteRgba(TIFF* tif, TTiffMessages& m, const TBitmap& bmp, int code) {
  SetLayout(tif, m, PHOTOMETRIC_RGB, 4, 8);
  // The program's alpha is straight: declared unassociated, so that readers
  // do not divide the colours by it.
  const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
  SetField(tif, m, TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra));
  if (code == tcLZW) {
    SetLzwWithPredictor(tif, m);
    WriteLzwStrips(tif, m, bmp, 4, 8, true, [&](int y, uint8_t* d) {
      const uint8_t* s = bmp.ScanLine(y);
      for (int x = 0; x < bmp.Width(); ++x, s += 4, d += 4) {
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
        d[3] = s[3];
      }
    });
    return;
  }
  SetCompression(tif, m, COMPRESSION_NONE);
  std::vector<uint8_t> buffer(size_t(bmp.Width()) * 4);
  SetStripsAndWrite(tif, m, bmp, [&](int y) {
    const uint8_t* s = bmp.ScanLine(y);
    uint8_t* d = buffer.data();
    for (int x = 0; x < bmp.Width(); ++x, s += 4, d += 4) {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
      d[3] = s[3];
    }
    return static_cast<const void*>(buffer.data());
  });
}

// Writes Pixels with the options of Image (compression, JPEG quality,
// resolution); Pixels is Image itself or the bitmap a save hands over.
void WriteTiff(const TTiffImage& image, const TBitmap& pixels, TStream& stream) {
  if (pixels.Empty()) throw ETiffError("Cannot write an empty image as TIFF");
  // Bitmaps of the device-dependent depths go out as RGB.
  const TBitmap* source = &pixels;
  TBitmap widened;
  const TPixelFormat pf = pixels.PixelFormat();
  if (pf != TPixelFormat::pf1bit && pf != TPixelFormat::pf4bit && pf != TPixelFormat::pf8bit &&
      pf != TPixelFormat::pf24bit && pf != TPixelFormat::pf32bit) {
    widened.Assign(pixels);
    widened.SetPixelFormat(TPixelFormat::pf24bit);
    source = &widened;
  }
  const TBitmap& bmp = *source;
  const int code = !image.AutoCompression                    ? int(image.Compression)
                   : bmp.PixelFormat() == TPixelFormat::pf1bit ? int(tcPackBits)
                                                               : int(tcLZW);
  TTiffMessages messages;
  TTiffPtr tif = OpenStream(stream, "w", messages);
  WriteCommonTags(tif.get(), messages, bmp, image.Dpi);
  switch (bmp.PixelFormat()) {
    case TPixelFormat::pf1bit: WriteBilevel(tif.get(), messages, bmp, code); break;
    case TPixelFormat::pf4bit:
    case TPixelFormat::pf8bit: WritePalette(tif.get(), messages, bmp, code); break;
    case TPixelFormat::pf32bit: WriteRgba(tif.get(), messages, bmp, code); break;
    default: WriteRgb(tif.get(), messages, bmp, code, image.JpegQuality); break;
  }
  if (!TIFFFlush(tif.get())) Fail(messages, "Cannot write the TIFF file");
  tif.reset();
  if (!messages.FirstError.empty()) Fail(messages, "Cannot write the TIFF file");
}

void LoadInto(TTiffImage& image, TIFF* tif, TTiffMessages& messages) {
  image.Orientation = 0;
  try {
    TBitmap result;
    const uint16_t orientation = ReadImage(tif, messages, result);
    static_cast<TBitmap&>(image) = std::move(result);
    image.Changed();
    image.ColorClass = LastTiffColorClass;
    image.Orientation = orientation;
  } catch (...) {
    image.Clear();
    throw;
  }
}

}  // namespace

// ---------------------------------------------------------------- the class

void TTiffImage::LoadFromFile(const std::filesystem::path& FileName) {
  TTiffMessages messages;
  Orientation = 0;
  TTiffPtr tif;
  try {
    tif = OpenFile(FileName, messages);
  } catch (...) {
    Clear();
    throw;
  }
  LoadInto(*this, tif.get(), messages);
}

void TTiffImage::LoadFromStream(TStream& Stream) {
  TTiffMessages messages;
  Orientation = 0;
  TTiffPtr tif;
  try {
    tif = OpenStream(Stream, "r", messages);
  } catch (...) {
    Clear();
    throw;
  }
  LoadInto(*this, tif.get(), messages);
}

void TTiffImage::SaveToFile(const std::filesystem::path& FileName) const {
  TSafeSaveStream stream(FileName);
  WriteTiff(*this, *this, stream);
  stream.Commit();
}

void TTiffImage::SaveToStream(TStream& Stream) const { WriteTiff(*this, *this, Stream); }

void TTiffImage::WriteBitmap(const TBitmap& Source, TStream& Stream) const { WriteTiff(*this, Source, Stream); }

// ---------------------------------------------------------------- routines

bool IsTiffFileName(const std::filesystem::path& FileName) {
  std::string ext = FileName.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext == ".tif" || ext == ".tiff" || ext == ".fax";
}

void ReadTiffResolution(const std::filesystem::path& FileName, double& DpiX, double& DpiY) {
  DpiX = 0;
  DpiY = 0;
  TTiffMessages messages;
  TTiffPtr tif;
  try {
    tif = OpenFile(FileName, messages);
  } catch (const Exception&) {
    return;
  }
  float x = 0, y = 0;
  if (TIFFGetField(tif.get(), TIFFTAG_XRESOLUTION, &x) && TIFFGetField(tif.get(), TIFFTAG_YRESOLUTION, &y)) {
    uint16_t unit = RESUNIT_INCH;
    if (!TIFFGetField(tif.get(), TIFFTAG_RESOLUTIONUNIT, &unit)) unit = RESUNIT_INCH;
    DpiX = x;
    DpiY = y;
    if (unit == RESUNIT_CENTIMETER) {
      DpiX *= 2.54;
      DpiY *= 2.54;
    }
  }
}

double TiffDpi(const std::filesystem::path& FileName) {
  double x = 0, y = 0;
  ReadTiffResolution(FileName, x, y);
  return x;
}

// ---------------------------------------------------------------- registration

namespace {

bool AcceptsTiff(const std::string& FileName) { return IsTiffFileName(FileName); }

// The pixels move into the document's bitmap (no copy of a large picture).
void TiffToBitmap(TGraphic& Graphic, TBitmap& Bitmap) {
  auto& tiff = static_cast<TTiffImage&>(Graphic);
  static_cast<TBitmap&>(Bitmap) = std::move(static_cast<TBitmap&>(tiff));
  Bitmap.Changed();
}

std::unique_ptr<TPersistent> CreateTiffWriter(TBitmap&) { return std::make_unique<TTiffImage>(); }

// Compression and JPEG quality are the object's, which the file hook may
// have set at stage 2; the resolution is the save's.
void WriteTiffFile(TPersistent& Graphic, TBitmap& Image, TSaveTarget& Target) {
  auto& tiff = dynamic_cast<TTiffImage&>(Graphic);
  tiff.Dpi = OptionsOE.Dpi;
  // Straight from the save's bitmap: no copy of the picture into the object.
  tiff.WriteBitmap(Image, Target.Stream);
}

// No content recognition: most camera RAW files (DNG, NEF, PEF, ...) begin
// with the same TIFF header, and only their extension sends them to LibRaw
// rather than to the TIFF reader, which would open their small preview.
constexpr uint8_t kTiffTypes = ftMultiImage | ftRaster;
const TFormatRegistration TiffFormat(&TTiffImageClass, {{"tiff", 13, {}, kTiffTypes},
                                                        {"tif", {}, {}, kTiffTypes},
                                                        {"fax", {}, {}, kTiffTypes},
                                                        {"tf8", {}, {}, kTiffTypes},
                                                        {"btf", {}, {}, kTiffTypes}});
const TReaderRegistration TiffReader(TReaderSlot::Tiff,
                                     {AcceptsTiff, &CreateGraphicOf<TTiffImage>, nullptr, TiffToBitmap});
const TWriterRegistration TiffWriter(TWriterSlot::Tiff, {AcceptsTiff, CreateTiffWriter, WriteTiffFile});

}  // namespace
