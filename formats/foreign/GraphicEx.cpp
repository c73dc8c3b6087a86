// The reader base: load pattern helpers, progress, error texts, byte swaps,
// chroma upsampling and the format description texts.
#include "formats/foreign/GraphicEx.h"

#include <algorithm>
#include <cstring>

#include "platform/core/Numbers.h"

// Gives the format readers their shared services: error raising, byte order swaps, chroma
// enlargement and the common ways into a load. LoadFromFile and LoadFromMemory wrap their input in
// a stream that lives only for the call and hand it to the reader's own LoadFromStream. A reader
// takes its header into Info, calls SetupBitmap for a zeroed picture, then fills the rows and
// reports them through RowProgress. Those reports share ProgressBand, which the reader places
// before its first row and each report moves on.
const char* const gesInvalidImage = "Cannot load image. Invalid or unexpected %s image format.";
const char* const gesInvalidColorFormat = "Invalid color format in %s file.";
const char* const gesStreamReadError = "Stream read error in %s file.";
const char* const gesPreparing = "Preparing...";
const char* const gesLoadingData = "Loading data...";
const char* const gesUpsampling = "Upsampling...";
const char* const gesTransfering = "Transfering...";

// Fills in the first %s only; a message without one is thrown as it stands and Arg is dropped.
void RaiseGraphicError(const char* Message, const std::string& Arg) {
  std::string text(Message);
  const auto at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, Arg);
  throw EInvalidGraphic(text);
}

uint16_t SwapWord(uint16_t Value) { return static_cast<uint16_t>((Value >> 8) | (Value << 8)); }

uint32_t SwapLong(uint32_t Value) {
  return (Value >> 24) | ((Value >> 8) & 0xFF00u) | ((Value << 8) & 0xFF0000u) | (Value << 24);
}

// Count is in 16-bit words, not bytes. Swapping byte by byte lets Values lie at an odd address.
void SwapWords(void* Values, int64_t Count) {
  auto* p = static_cast<uint8_t*>(Values);
  for (int64_t i = 0; i < Count; ++i, p += 2) std::swap(p[0], p[1]);
}

void SwapLongs(void* Values, int64_t Count) {
  auto* p = static_cast<uint8_t*>(Values);
  for (int64_t i = 0; i < Count; ++i, p += 4) {
    std::swap(p[0], p[3]);
    std::swap(p[1], p[2]);
  }
}

void UpsampleHalfPlane(int HalfWidth, int HalfHeight, int Stride, std::span<uint8_t> Plane) {
  const int w = HalfWidth, h = HalfHeight;
  if (w <= 0 || h <= 0) return;
  // The last row needs only its 2 x w samples, not a whole Stride: w = 2, h = 2 and Stride 4 ask
  // for 4 x 3 + 4 = 16 bytes. The sums are 64-bit so that large sizes do not wrap.
  if (int64_t(Stride) < 2 * int64_t(w) || int64_t(Plane.size()) < int64_t(Stride) * (2 * int64_t(h) - 1) + 2 * w)
    throw EInvalidArgument("UpsampleHalfPlane: plane too small");
  uint8_t* plane = Plane.data();
  std::vector<uint8_t> half(static_cast<size_t>(w));
  // Widen the half rows from the bottom, so each is read before a wider row
  // above overwrites it.
  for (int k = h - 1; k >= 0; --k) {
    // The copy is needed for k = 0, where the half row and the wide row are the same memory. A
    // half row of 10, 20 becomes 10, 15, 20, 20: the last sample has no right neighbour and is
    // repeated.
    std::memcpy(half.data(), plane + int64_t(k) * Stride, size_t(w));
    uint8_t* out = plane + int64_t(2 * k) * Stride;
    for (int j = 0; j < w - 1; ++j) {
      out[2 * j] = half[j];
      out[2 * j + 1] = static_cast<uint8_t>((half[j] + half[j + 1] + 1) / 2);
    }
    out[2 * (w - 1)] = half[w - 1];
    out[2 * w - 1] = half[w - 1];
  }
  const int fw = 2 * w;
  // The even rows are now final, so the odd ones can be filled from the rows above and below. Even
  // columns average two samples, odd ones four, and the last column again two because nothing lies
  // to its right.
  for (int k = 0; k <= h - 2; ++k) {
    const uint8_t* a = plane + int64_t(2 * k) * Stride;
    const uint8_t* b = plane + int64_t(2 * k + 2) * Stride;
    uint8_t* m = plane + int64_t(2 * k + 1) * Stride;
    for (int x = 0; x < fw - 1; x += 2) {
      m[x] = static_cast<uint8_t>((a[x] + b[x] + 1) / 2);
      if (x + 2 < fw) m[x + 1] = static_cast<uint8_t>((a[x] + a[x + 2] + b[x] + b[x + 2] + 2) / 4);
    }
    m[fw - 1] = static_cast<uint8_t>((a[fw - 1] + b[fw - 1] + 1) / 2);
  }
  // The bottom row has no even row below it to average with, so it repeats the one above.
  std::memcpy(plane + int64_t(2 * h - 1) * Stride, plane + int64_t(2 * h - 2) * Stride, size_t(fw));
}

// ---------------------------------------------------------------- the base

void TGraphicExGraphic::Assign(const TGraphicExGraphic& Source) {
  Info = Source.Info;
  TBitmap::Assign(Source);
}

bool TGraphicExGraphic::CanReadStream(TStream&) { return false; }

bool TGraphicExGraphic::ReadProperties(TStream&, int) {
  Info = TImageProperties{};
  Info.Gamma = 1.0f;
  return false;
}

void TGraphicExGraphic::LoadFromFile(const std::filesystem::path& FileName) {
  TFileStream s(FileName, fmOpenRead);
  LoadFromStream(s);
}

void TGraphicExGraphic::LoadFromMemory(const void* Data, int64_t Size) {
  TBufferStream s(Data, Size);
  LoadFromStream(s);
}

void TGraphicExGraphic::Progress(TProgressStage Stage, int Percent, bool Redraw, const TRect& Band,
                                 const std::string& Message) const {
  if (OnProgress) OnProgress(*this, Stage, Percent, Redraw, Band, Message);
}

void TGraphicExGraphic::RowProgress(int Row, int Height) const {
  // A Height of 0 reports 0 percent instead of dividing by it. Row 2 of 3 reports 67.
  Progress(TProgressStage::psRunning, Height > 0 ? MulDiv(Row, 100, Height) : 0, true, ProgressBand, {});
  OffsetRect(ProgressBand, 0, 1);
}

void TGraphicExGraphic::ReleaseImage() { Clear(); }

void TGraphicExGraphic::SetupBitmap(std::optional<TPixelFormat> Format, int64_t Width, int64_t Height,
                                    const std::string& FormatName) {
  if (!Format) throw EInvalidGraphic("Invalid pixel format");
  const int bpp = ::BitsPerPixel(*Format);
  // The tests run left to right, so the sides are bounded before they are multiplied.
  if (Width <= 0 || Height <= 0 || Width > TBitmap::MaxPixels || Height > TBitmap::MaxPixels ||
      Width * Height > TBitmap::MaxPixels || BytesPerScanline(Width, bpp) * Height > TBitmap::MaxBytes)
    RaiseGraphicError(gesInvalidImage, FormatName);
  // Rows and pixels a file leaves out stay 0 (black, or palette entry 0).
  auto onChange = std::move(OnChange);
  // Assigning through the TBitmap base leaves the reader's own members, such as Info and
  // Converter, as they are; OnChange is carried across by hand.
  static_cast<TBitmap&>(*this) = TBitmap(int(Width), int(Height), *Format);
  OnChange = std::move(onChange);
  std::memset(Bits(), 0, size_t(ImageSize()));  // a new bitmap holds the brush colour
}
