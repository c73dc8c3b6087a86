/*
 * Holds the pixels of a bitmap in padded rows and converts, resizes, copies and edits them.
 * Conversions between formats normally go row by row: DecodeRow turns the stored bytes into TBgra
 * values and EncodeRow packs those into the target format, with a nearest-colour matcher for
 * palette formats. The size, stride, format and buffer describe one another, so they have to
 * change together; resizing and format conversion build the new buffer aside and install it at the
 * end. Most edits finish by calling Changed, while moves, Allocate and SetSizeUnfilled stay
 * silent.
 */
#include "platform/graphics/Bitmap.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/core/Exceptions.h"
#include "platform/graphics/Canvas.h"

// Buffers of at least this size get huge pages.
constexpr size_t kHugePageThreshold = size_t(4) << 20;
constexpr size_t kHugePageSize = size_t(2) << 20;

// The size is rounded up to whole huge pages because aligned_alloc traditionally wants a multiple
// of the alignment: 5 MiB becomes 6 MiB. A request of exactly 4 MiB already takes this path.
uint8_t* TPixelAllocator::allocate(size_t n) {
  if (n < kHugePageThreshold) return static_cast<uint8_t*>(::operator new(n));
  const size_t rounded = (n + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
  void* p = std::aligned_alloc(kHugePageSize, rounded);
  if (!p) throw std::bad_alloc();
  // Only advice: without huge pages the buffer works the same.
  madvise(p, rounded, MADV_HUGEPAGE);
  return static_cast<uint8_t*>(p);
}

// The size alone tells which heap the block came from, so the test must match the one in allocate,
// and n must be the count that was asked for there, not the rounded one.
void TPixelAllocator::deallocate(uint8_t* p, size_t n) noexcept {
  if (n < kHugePageThreshold)
    ::operator delete(p);
  else
    std::free(p);
}

namespace {

// The common form between any two formats, in the byte order of 24- and 32-bit rows. Alpha is 0
// when the source format stores none.
struct TBgra {
  uint8_t b, g, r, a;
};

bool IsPaletted(TPixelFormat f) {
  return f == TPixelFormat::pf1bit || f == TPixelFormat::pf4bit || f == TPixelFormat::pf8bit;
}

// pfDevice has no device behind it here: it is stored as 24-bit.
TPixelFormat Normalised(TPixelFormat f) {
  return f == TPixelFormat::pfDevice ? TPixelFormat::pf24bit : f;
}

// The number of indices a pixel can hold: 2, 16 or 256, and 0 for formats without a palette. The
// bitmap's actual palette may be shorter or longer than this.
int PaletteCapacity(TPixelFormat f) { return IsPaletted(f) ? 1 << BitsPerPixel(f) : 0; }

// 5- and 6-bit channels widen by repeating their top bits, so that
// narrowing back by dropping the low bits gives the original value.
inline uint8_t Expand5(unsigned v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }
// For example 33 widens to 132 | 2 = 134, and 134 >> 2 is 33 again; the top value 63 widens to the
// full 255.
inline uint8_t Expand6(unsigned v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

// Truncates, never rounds: (255, 128, 7) becomes 31, 16 and 0, giving the word 0x7E00. Bit 15
// stays 0.
inline uint16_t Pack555(unsigned r, unsigned g, unsigned b) {
  return static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
}
inline uint16_t Pack565(unsigned r, unsigned g, unsigned b) {
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}
// Words are read and written byte by byte, low byte first, so neither the row's alignment nor the
// machine's byte order matters.
inline uint16_t LoadWord(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void StoreWord(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// The leftmost pixel sits in the highest bits. At 1 bit, x = 10 reads byte 1 shifted right by 5;
// at 4 bits, x = 3 reads the low half of byte 1.
inline int LoadIndex(const uint8_t* row, int x, int bpp) {
  switch (bpp) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
    default: return row[x];
  }
}

// Below 8 bits this changes only the pixel's own bits and keeps its neighbours, so the byte must
// already hold defined data. Storing 5 at x = 2 in a 4-bit row turns 0x37 into 0x57.
inline void StoreIndex(uint8_t* row, int x, int bpp, int index) {
  switch (bpp) {
    case 1: {
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
      if (index) row[x >> 3] |= bit; else row[x >> 3] &= static_cast<uint8_t>(~bit);
      break;
    }
    case 4: {
      uint8_t& b = row[x >> 1];
      b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | (index & 0x0F))
                  : static_cast<uint8_t>((b & 0x0F) | (index << 4));
      break;
    }
    default: row[x] = static_cast<uint8_t>(index);
  }
}

TBgra PaletteColor(const TPalette& pal, int index) {
  // Indices past a short palette read as black, as the system does.
  if (index < pal.Count()) {
    const TRGBQuad& q = pal[index];
    return {q.rgbBlue, q.rgbGreen, q.rgbRed, 0};
  }
  return {0, 0, 0, 0};
}

// Writes width entries to out, starting from the pixel at row. A caller may point row at a single
// pixel in the middle of a line, as GetPixelColor does, but only for formats whose pixels fill
// whole bytes.
void DecodeRow(const uint8_t* row, int width, TPixelFormat f, const TPalette& pal, TBgra* out) {
  switch (f) {
    case TPixelFormat::pf1bit:
    case TPixelFormat::pf4bit:
    case TPixelFormat::pf8bit: {
      const int bpp = BitsPerPixel(f);
      for (int x = 0; x < width; ++x) out[x] = PaletteColor(pal, LoadIndex(row, x, bpp));
      break;
    }
    case TPixelFormat::pf15bit:
      for (int x = 0; x < width; ++x) {
        const unsigned w = LoadWord(row + 2 * x);
        out[x] = {Expand5(w & 31), Expand5((w >> 5) & 31), Expand5((w >> 10) & 31), 0};
      }
      break;
    case TPixelFormat::pf16bit:
      for (int x = 0; x < width; ++x) {
        const unsigned w = LoadWord(row + 2 * x);
        out[x] = {Expand5(w & 31), Expand6((w >> 5) & 63), Expand5((w >> 11) & 31), 0};
      }
      break;
    case TPixelFormat::pf32bit:
      for (int x = 0; x < width; ++x)
        out[x] = {row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]};
      break;
    default:
      for (int x = 0; x < width; ++x) out[x] = {row[3 * x], row[3 * x + 1], row[3 * x + 2], 0};
  }
}

// Nearest palette entry with a cache: images hold far fewer colours than
// pixels.
class TNearestMatcher {
 public:
  explicit TNearestMatcher(const TPalette& pal) : pal_(pal) {}
  int operator()(uint8_t r, uint8_t g, uint8_t b) {
    // One byte per channel, so distinct colours never share a key: (1, 2, 3) gives 0x010203. Alpha
    // plays no part in matching.
    const uint32_t key = (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
    auto it = cache_.find(key);
    if (it != cache_.end()) return it->second;
    // A negative answer becomes entry 0, so the result can be stored as an index.
    const int i = std::max(0, pal_.NearestIndex(r, g, b));
    cache_.emplace(key, i);
    return i;
  }

 private:
  // Held by reference: the palette must outlive the matcher and stay unchanged, or the cached
  // indices no longer fit it.
  const TPalette& pal_;
  std::unordered_map<uint32_t, int> cache_;
};

// The inverse of DecodeRow. match is used by the palette formats alone and may be null for the
// others. Padding bytes are not written, so the caller has to set them, and alpha survives only in
// 32-bit rows.
void EncodeRow(const TBgra* in, int width, TPixelFormat f, TNearestMatcher* match, uint8_t* row) {
  switch (f) {
    case TPixelFormat::pf1bit:
    case TPixelFormat::pf4bit:
    case TPixelFormat::pf8bit: {
      const int bpp = BitsPerPixel(f);
      for (int x = 0; x < width; ++x) StoreIndex(row, x, bpp, (*match)(in[x].r, in[x].g, in[x].b));
      break;
    }
    case TPixelFormat::pf15bit:
      for (int x = 0; x < width; ++x) StoreWord(row + 2 * x, Pack555(in[x].r, in[x].g, in[x].b));
      break;
    case TPixelFormat::pf16bit:
      for (int x = 0; x < width; ++x) StoreWord(row + 2 * x, Pack565(in[x].r, in[x].g, in[x].b));
      break;
    case TPixelFormat::pf32bit:
      for (int x = 0; x < width; ++x) {
        row[4 * x] = in[x].b;
        row[4 * x + 1] = in[x].g;
        row[4 * x + 2] = in[x].r;
        row[4 * x + 3] = in[x].a;
      }
      break;
    default:
      for (int x = 0; x < width; ++x) {
        row[3 * x] = in[x].b;
        row[3 * x + 1] = in[x].g;
        row[3 * x + 2] = in[x].r;
      }
  }
}

// Fills one row's pixel bytes with the raw value of a single colour; the
// padding stays zero.
void FillRowPattern(std::vector<uint8_t>& row, int width, TPixelFormat f, TColor rgb, int index) {
  // Clearing first gives StoreIndex defined bytes to modify and leaves the unused bits and the
  // padding at zero.
  std::fill(row.begin(), row.end(), uint8_t(0));
  const uint8_t r = static_cast<uint8_t>(GetRValue(rgb)), g = static_cast<uint8_t>(GetGValue(rgb)),
                b = static_cast<uint8_t>(GetBValue(rgb));
  switch (f) {
    case TPixelFormat::pf1bit:
    case TPixelFormat::pf4bit:
    case TPixelFormat::pf8bit: {
      const int bpp = BitsPerPixel(f);
      for (int x = 0; x < width; ++x) StoreIndex(row.data(), x, bpp, index);
      break;
    }
    default: {
      const TBgra px{b, g, r, 0};
      std::vector<TBgra> line(static_cast<size_t>(width), px);
      // No matcher is needed, since the palette formats were handled above using the index the
      // caller already found.
      EncodeRow(line.data(), width, f, nullptr, row.data());
    }
  }
}

// The nearest entry among those the format can address.
int NearestUsable(const TPalette& pal, TPixelFormat f, TColor rgb) {
  // An index beyond the format's capacity would be cut when stored: entry 200 in a 4-bit pixel
  // would come out as 8. A longer palette is therefore searched through a shortened copy, leaving
  // the bitmap's own palette as it is.
  if (pal.Count() <= PaletteCapacity(f)) return std::max(0, pal.NearestIndex(rgb));
  TPalette usable = pal;
  usable.SetCount(PaletteCapacity(f));
  return std::max(0, usable.NearestIndex(rgb));
}

std::string SizeText(int64_t w, int64_t h) { return std::to_string(w) + " x " + std::to_string(h); }

}  // namespace

int BitsPerPixel(TPixelFormat format) noexcept {
  switch (format) {
    case TPixelFormat::pf1bit: return 1;
    case TPixelFormat::pf4bit: return 4;
    case TPixelFormat::pf8bit: return 8;
    // This is the storage size: a 15-bit pixel still takes a 16-bit word. Code that has to tell
    // 5-5-5 from 5-6-5 must look at the format, not at this number.
    case TPixelFormat::pf15bit:
    case TPixelFormat::pf16bit: return 16;
    case TPixelFormat::pf32bit: return 32;
    default: return 24;
  }
}

// The caps themselves are accepted: 16384 x 16384 is exactly 2^28 pixels and passes the pixel
// test, 16385 x 16384 throws. A depth below 1 is counted as 1 so that it cannot make the byte
// count vanish.
void CheckBitmapSize(int64_t width, int64_t height, int bpp) {
  if (width < 0 || height < 0) throw EInvalidGraphic("Invalid image size: " + SizeText(width, height));
  // Each side alone first, so the products below cannot overflow.
  if (width > TBitmap::MaxPixels || height > TBitmap::MaxPixels ||
      width * height > TBitmap::MaxPixels ||
      BytesPerScanline(width, std::max(bpp, 1)) * height > TBitmap::MaxBytes)
    throw EOutOfResources("Image too large: " + SizeText(width, height));
}

const TPalette& DefaultPaletteFor(TPixelFormat format) {
  // Static because the function returns a reference, which must stay valid after the call.
  static const TPalette empty;
  switch (format) {
    case TPixelFormat::pf1bit: return MonochromePalette();
    case TPixelFormat::pf4bit: return SystemPalette16();
    case TPixelFormat::pf8bit: return HalftonePalette();
    default: return empty;
  }
}

TBitmap::TBitmap() = default;

// The palette is set here because SetSize returns at once for a 0 x 0 bitmap and would leave a
// palette format without one.
TBitmap::TBitmap(int width, int height, TPixelFormat format) : format_(Normalised(format)) {
  if (IsPaletted(format_)) palette_ = DefaultPaletteFor(format_);
  SetSize(width, height);
}

// Defined here, where TCanvas is a complete type; the header only declares it, and the unique_ptr
// cannot delete an incomplete type.
TBitmap::~TBitmap() = default;

namespace {

// A copy of a pixel buffer in two plain passes (zero fill, then memcpy): the
// vector's own copy goes byte by byte through the allocator, at half the
// speed on a photo-sized picture.
TBitmapPixels CopyOfPixels(const TBitmapPixels& Source) {
  TBitmapPixels copy(Source.size());  // not zeroed: all of it is copied over
  if (!Source.empty()) std::memcpy(copy.data(), Source.data(), Source.size());
  return copy;
}

}  // namespace

// The canvas and the change handler are left out: a copy starts with neither.
TBitmap::TBitmap(const TBitmap& other)
    : XPelsPerMeter(other.XPelsPerMeter),
      YPelsPerMeter(other.YPelsPerMeter),
      width_(other.width_),
      height_(other.height_),
      format_(other.format_),
      stride_(other.stride_),
      pixels_(CopyOfPixels(other.pixels_)),
      palette_(other.palette_),
      transparent_(other.transparent_),
      transparentColor_(other.transparentColor_) {}

TBitmap& TBitmap::operator=(const TBitmap& other) {
  Assign(other);
  return *this;
}

// The canvas refers to its own bitmap, and the change handler belongs to the
// object that installed it, so neither moves with the pixels.
TBitmap::TBitmap(TBitmap&& other) noexcept
    : XPelsPerMeter(other.XPelsPerMeter),
      YPelsPerMeter(other.YPelsPerMeter),
      width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      format_(other.format_),
      stride_(std::exchange(other.stride_, 0)),
      pixels_(std::move(other.pixels_)),
      palette_(std::move(other.palette_)),
      transparent_(other.transparent_),
      transparentColor_(other.transparentColor_) {
  // A moved-from vector has no guaranteed content; clearing it makes it agree with the zero sides
  // and stride set above.
  other.pixels_.clear();
}

// Unlike copy assignment, this reports no change. The target keeps its own canvas and handler.
TBitmap& TBitmap::operator=(TBitmap&& other) noexcept {
  if (this == &other) return *this;
  XPelsPerMeter = other.XPelsPerMeter;
  YPelsPerMeter = other.YPelsPerMeter;
  width_ = std::exchange(other.width_, 0);
  height_ = std::exchange(other.height_, 0);
  format_ = other.format_;
  stride_ = std::exchange(other.stride_, 0);
  pixels_ = std::move(other.pixels_);
  other.pixels_.clear();
  palette_ = std::move(other.palette_);
  transparent_ = other.transparent_;
  transparentColor_ = other.transparentColor_;
  return *this;
}

// Discards the old pixels and gives a zeroed buffer, without filling in the brush colour or
// calling Changed. An existing palette is kept; only an empty one is replaced by the format's
// default.
void TBitmap::Allocate(int width, int height, TPixelFormat format) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  format = Normalised(format);
  const int bpp = ::BitsPerPixel(format);
  CheckBitmapSize(width, height, bpp);
  const int64_t stride = BytesPerScanline(width, bpp);
  const int64_t bytes = (width == 0 || height == 0) ? 0 : stride * height;
  TBitmapPixels pixels(static_cast<size_t>(bytes), 0);
  pixels_ = std::move(pixels);
  width_ = width;
  height_ = height;
  stride_ = stride;
  format_ = format;
  if (IsPaletted(format_) && palette_.Empty()) palette_ = DefaultPaletteFor(format_);
}

void TBitmap::SetSize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  // With the size unchanged nothing is refilled and no change is reported.
  if (width == width_ && height == height_) return;
  const int bpp = BitsPerPixel();
  CheckBitmapSize(width, height, bpp);

  // Build the new buffer aside so a failed allocation leaves the bitmap whole.
  const int64_t stride = BytesPerScanline(width, bpp);
  // Not zeroed: every row is written whole below.
  TBitmapPixels pixels(static_cast<size_t>(width && height ? stride * height : 0));
  TPalette palette = palette_;
  if (IsPaletted(format_) && palette.Empty()) palette = DefaultPaletteFor(format_);
  if (!pixels.empty()) {
    // Without a canvas the default brush colour is used, so resizing does not create one. System
    // colours are resolved because pixels store plain values.
    const TColor fill = ColorToRGB(canvas_ ? canvas_->Brush.Color : TBrush{}.Color);
    const int index = IsPaletted(format_) ? NearestUsable(palette, format_, fill) : 0;
    std::vector<uint8_t> pattern(static_cast<size_t>(stride));
    FillRowPattern(pattern, width, format_, fill, index);

    const int keepW = std::min(width, width_);
    const int keepH = pixels_.empty() ? 0 : std::min(height, height_);
    // Below 8 bits the last kept byte may also hold new pixels. Keeping 13 pixels at 1 bit copies
    // one whole byte, then moves pixels 8 to 12 singly so the fill in the remaining bits survives.
    // From 8 bits up firstPartial equals keepW and the single-pixel loop does nothing.
    const int64_t wholeBytes = int64_t(keepW) * bpp / 8;  // bytes holding only kept pixels
    const int firstPartial = static_cast<int>(wholeBytes * 8 / bpp);
    for (int y = 0; y < height; ++y) {
      uint8_t* dst = pixels.data() + y * stride;
      // The pattern covers the row, padding included, before old pixels go on top; this is what
      // makes the unzeroed buffer fully defined. Rows are copied one at a time because the old and
      // new strides can differ.
      std::memcpy(dst, pattern.data(), static_cast<size_t>(stride));
      if (y >= keepH) continue;
      const uint8_t* src = pixels_.data() + y * stride_;
      std::memcpy(dst, src, static_cast<size_t>(wholeBytes));
      for (int x = firstPartial; x < keepW; ++x) StoreIndex(dst, x, bpp, LoadIndex(src, x, bpp));
    }
  }
  pixels_ = std::move(pixels);
  palette_ = std::move(palette);
  width_ = width;
  height_ = height;
  stride_ = stride;
  Changed();
}

// Takes a new buffer even when the size is the same, so row pointers obtained earlier become
// invalid.
void TBitmap::SetSizeUnfilled(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  const int bpp = BitsPerPixel();
  CheckBitmapSize(width, height, bpp);
  const int64_t stride = BytesPerScanline(width, bpp);
  TBitmapPixels pixels(static_cast<size_t>(width && height ? stride * height : 0));
  if (IsPaletted(format_) && palette_.Empty()) palette_ = DefaultPaletteFor(format_);
  pixels_ = std::move(pixels);
  width_ = width;
  height_ = height;
  stride_ = stride;
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
  format = Normalised(format);
  if (format == format_) return;

  // Going up, the palette stays with the bitmap and can serve a later conversion down. Going down,
  // one that is too long is replaced rather than cut: 256 entries give way to the 16 default
  // colours at 4 bits.
  TPalette target = palette_;
  if (IsPaletted(format) && (target.Empty() || target.Count() > PaletteCapacity(format)))
    target = DefaultPaletteFor(format);

  const int srcBpp = BitsPerPixel(), dstBpp = ::BitsPerPixel(format);
  const int64_t stride = BytesPerScanline(width_, dstBpp);
  CheckBitmapSize(width_, height_, dstBpp);
  // Zeroed: packed formats add their pixels' bits into the rows.
  TBitmapPixels pixels(static_cast<size_t>(pixels_.empty() ? 0 : stride * height_), 0);
  if (!pixels.empty()) {
    // Between palette formats that share the palette, indices copy exactly.
    const bool sameIndices = IsPaletted(format_) && IsPaletted(format) && target == palette_;
    std::vector<TBgra> line(static_cast<size_t>(width_));
    TNearestMatcher match(target);
    for (int y = 0; y < height_; ++y) {
      const uint8_t* src = pixels_.data() + y * stride_;
      uint8_t* dst = pixels.data() + y * stride;
      // Matching by colour could merge two palette entries of equal colour; copying indices keeps
      // them apart.
      if (sameIndices) {
        for (int x = 0; x < width_; ++x) StoreIndex(dst, x, dstBpp, LoadIndex(src, x, srcBpp));
      } else {
        DecodeRow(src, width_, format_, palette_, line.data());
        EncodeRow(line.data(), width_, format, &match, dst);
      }
    }
  }
  pixels_ = std::move(pixels);
  palette_ = std::move(target);
  stride_ = stride;
  format_ = format;
  Changed();
}

// The pointer lasts only until the buffer is replaced, for example by a new size or format. Code
// that writes through it calls Changed itself if the handler should know.
uint8_t* TBitmap::ScanLine(int y) {
  if (y < 0 || y >= height_) throw EInvalidGraphicOperation("Scan line index out of range");
  return pixels_.data() + y * stride_;
}

const uint8_t* TBitmap::ScanLine(int y) const {
  if (y < 0 || y >= height_) throw EInvalidGraphicOperation("Scan line index out of range");
  return pixels_.data() + y * stride_;
}

// Pixel indices stay as they are, so the picture takes on the new colours instead of being matched
// to them.
void TBitmap::SetPalette(const TPalette& palette) {
  palette_ = palette;
  Changed();
}

void TBitmap::SetTransparent(bool value) {
  if (transparent_ == value) return;
  transparent_ = value;
  Changed();
}

// In automatic mode the pixel is read afresh on every call, so the key follows edits to that
// corner. An empty bitmap asks for row -1 and gets black.
TColor TBitmap::TransparentColor() const {
  if (transparentColor_ == clDefault) return GetPixelColor(0, height_ - 1);
  return transparentColor_;
}

void TBitmap::SetTransparentColor(TColor color) {
  // A system colour is fixed to its value at this moment; later changes to the system-colour table
  // do not reach it. clDefault is stored as it is, since it marks the automatic mode.
  const TColor c = color == clDefault ? clDefault : ColorToRGB(color);
  if (c == transparentColor_) return;
  transparentColor_ = c;
  Changed();
}

TColor TBitmap::GetPixelColor(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return clBlack;
  const uint8_t* row = pixels_.data() + y * stride_;
  TBgra px;
  if (IsPaletted(format_)) {
    px = PaletteColor(palette_, LoadIndex(row, x, BitsPerPixel()));
  } else {
    const int size = BitsPerPixel() / 8;
    DecodeRow(row + int64_t(x) * size, 1, format_, palette_, &px);
  }
  return RGB(px.r, px.g, px.b);
}

void TBitmap::SetPixelColor(int x, int y, TColor color) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  const TColor c = ColorToRGB(color);
  uint8_t* row = pixels_.data() + y * stride_;
  if (IsPaletted(format_)) {
    // Searches the palette on every call, without the cache that SetPixelFormat uses.
    StoreIndex(row, x, BitsPerPixel(), NearestUsable(palette_, format_, c));
  } else {
    const int size = BitsPerPixel() / 8;
    uint8_t* p = row + int64_t(x) * size;
    // A 32-bit pixel keeps its alpha: a colour value carries none.
    const TBgra px{static_cast<uint8_t>(GetBValue(c)), static_cast<uint8_t>(GetGValue(c)),
                   static_cast<uint8_t>(GetRValue(c)),
                   format_ == TPixelFormat::pf32bit ? p[3] : uint8_t(0)};
    EncodeRow(&px, 1, format_, nullptr, p);
  }
  // The handler runs once per pixel written this way, which adds up when many are set.
  Changed();
}

int TBitmap::GetPixelIndex(int x, int y) const {
  if (!IsPaletted(format_) || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return LoadIndex(pixels_.data() + y * stride_, x, BitsPerPixel());
}

void TBitmap::SetPixelIndex(int x, int y, int index) {
  if (!IsPaletted(format_) || x < 0 || y < 0 || x >= width_ || y >= height_) return;
  // Rejects what StoreIndex would cut to fit. An index within the format's capacity but past a
  // short palette is accepted and reads as black.
  if (index < 0 || index >= PaletteCapacity(format_)) return;
  StoreIndex(pixels_.data() + y * stride_, x, BitsPerPixel(), index);
  Changed();
}

TCanvas& TBitmap::Canvas() {
  // Made on first use and bound to this object; from then on SetSize fills new area with its brush
  // colour.
  if (!canvas_) canvas_ = std::make_unique<TCanvas>(*this);
  return *canvas_;
}

void TBitmap::Assign(const TBitmap& source) {
  if (&source == this) return;
  // Only the byte counts are compared. A 4 x 4 bitmap at 24 bits and a 3 x 4 one at 32 bits both
  // take 48 bytes, which is fine because the sides, stride and format are copied below as well.
  if (pixels_.size() == source.pixels_.size()) {
    // The same size (a stroke's saved copy, an undo buffer): the buffer
    // stays, so no fresh memory is zeroed and touched again.
    if (!pixels_.empty()) std::memcpy(pixels_.data(), source.pixels_.data(), pixels_.size());
  } else {
    TBitmapPixels pixels = CopyOfPixels(source.pixels_);  // may throw: leave *this whole
    pixels_ = std::move(pixels);
  }
  width_ = source.width_;
  height_ = source.height_;
  format_ = source.format_;
  stride_ = source.stride_;
  palette_ = source.palette_;
  transparent_ = source.transparent_;
  transparentColor_ = source.transparentColor_;
  XPelsPerMeter = source.XPelsPerMeter;
  YPelsPerMeter = source.YPelsPerMeter;
  Changed();
}

void TBitmap::Clear() {
  // Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
  // Palette and transparency settings remain.
  TBitmapPixels().swap(pixels_);
  width_ = 0;
  height_ = 0;
  stride_ = 0;
  Changed();
}

// Runs the handler directly, within the call that made the change. A handler that edits the bitmap
// through a reporting method is therefore entered again before it returns.
void TBitmap::Changed() {
  if (OnChange) OnChange(*this);
}
