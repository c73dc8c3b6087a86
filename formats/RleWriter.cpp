/*
 * Turns a bitmap into a BMP stream with run-length encoded 8-bit pixels. The bitmap is first
 * brought to 8 bits, then encoded row by row into a memory buffer, and only then is the header
 * built, because it records the buffer's size. Header with palette and runs go to the stream as
 * two writes. A namespace-scope registration object hands the writer to the format dispatcher.
 */
#include "formats/RleWriter.h"

#include <algorithm>

#include "formats/BitmapConversions.h"
#include "formats/BmpOE2.h"
#include "formats/BmpFormat.h"
#include "formats/FileRoutines.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"
#include "platform/graphics/Bitmap.h"

namespace {

// Low byte first on any host; bits above 15 are dropped, which Put32 relies on for its first half.
void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v);
  Put16(b, v >> 16);
}

// One row: a run of 2 or more equal pixels is encoded; other pixels gather
// into absolute runs, which need at least 3 pixels (shorter ones are
// written as runs of 1 or 2).
void EncodeRow(const uint8_t* p, int w, std::vector<uint8_t>& out) {
  int x = 0;
  while (x < w) {
    // The count must fit one byte, so 300 equal pixels become runs of 255 and 45.
    int run = 1;
    while (x + run < w && run < 255 && p[x + run] == p[x]) ++run;
    if (run >= 2) {
      out.push_back(uint8_t(run));
      out.push_back(p[x]);
      x += run;
      continue;
    }
    // Literal pixels until two equal neighbours start a run.
    int n = 1;
    while (x + n < w && n < 255 && !(x + n + 1 < w && p[x + n] == p[x + n + 1])) ++n;
    // After a zero byte, 0, 1 and 2 are the codes for end of line, end of bitmap and delta, so
    // such short counts cannot be absolute. The row 5 5 7 8 9 9 gives 2 5, 1 7, 1 8, 2 9.
    if (n < 3) {
      for (int i = 0; i < n; ++i) {
        out.push_back(1);
        out.push_back(p[x + i]);
      }
    } else {
      // The pixels 7 8 6 before a run give 0 3 7 8 6 and a padding 0.
      out.push_back(0);
      out.push_back(uint8_t(n));
      out.insert(out.end(), p + x, p + x + n);
      if (n & 1) out.push_back(0);  // absolute runs end on a word
    }
    x += n;
  }
}

}  // namespace

std::vector<uint8_t> EncodeRle8(const TBitmap& Bitmap8) {
  if (Bitmap8.PixelFormat() != TPixelFormat::pf8bit) throw EInvalidGraphic("Bitmap image is not valid");
  std::vector<uint8_t> out;
  // Only a starting guess; noisy pictures outgrow it and the vector reallocates.
  out.reserve(size_t(Bitmap8.Width() + 2) * size_t(Bitmap8.Height()) / 4 + 16);
  for (int y = Bitmap8.Height() - 1; y >= 0; --y) {
    EncodeRow(Bitmap8.ScanLine(y), Bitmap8.Width(), out);
    // The last row written, y = 0, is closed by the end-of-bitmap code alone.
    if (y > 0) {
      out.push_back(0);  // end of line
      out.push_back(0);
    }
  }
  out.push_back(0);  // end of bitmap
  out.push_back(1);
  return out;
}

void WriteRleBitmap(TBitmap& Bitmap, TStream& Stream) {
  Bitmap.SetTransparent(false);
  const int bpp = Bitmap.BitsPerPixel();
  if (bpp == 1 || bpp == 4 || bpp == 8)
    Bitmap.SetPixelFormat(TPixelFormat::pf8bit);
  else
    ReduceBitmapToColorCount(&Bitmap, 256, true, true);
  if (Bitmap.PixelFormat() != TPixelFormat::pf8bit || Bitmap.Empty())
    throw EInvalidGraphic("Bitmap image is not valid");

  const std::vector<uint8_t> runs = EncodeRle8(Bitmap);
  const TPalette& palette = Bitmap.Palette();
  const int colors = std::clamp(palette.Count(), 1, 256);
  // Pixel data follows 14 + 40 header bytes and the palette: 256 colours give 54 + 1024 = 1078.
  const uint32_t offset = 54 + 4 * uint32_t(colors);
  std::vector<uint8_t> head;
  head.reserve(offset);
  head.push_back('B');
  head.push_back('M');
  Put32(head, offset + uint32_t(runs.size()));
  Put32(head, 0);
  Put32(head, offset);
  Put32(head, 40);
  Put32(head, uint32_t(Bitmap.Width()));
  Put32(head, uint32_t(Bitmap.Height()));
  Put16(head, 1);
  Put16(head, 8);
  Put32(head, 1);  // RLE8
  Put32(head, uint32_t(runs.size()));
  Put32(head, uint32_t(std::max(Bitmap.XPelsPerMeter, 0)));
  Put32(head, uint32_t(std::max(Bitmap.YPelsPerMeter, 0)));
  Put32(head, uint32_t(colors));
  Put32(head, 0);
  for (int i = 0; i < colors; ++i) {
    // An empty palette still gets one entry, black, because colors is at least 1.
    const TRGBQuad q = i < palette.Count() ? palette[i] : TRGBQuad{0, 0, 0, 0};
    head.push_back(q.rgbBlue);
    head.push_back(q.rgbGreen);
    head.push_back(q.rgbRed);
    head.push_back(0);
  }
  Stream.WriteBuffer(head.data(), int64_t(head.size()));
  Stream.WriteBuffer(runs.data(), int64_t(runs.size()));
}

// The caller's own bitmap is converted here, unlike in WriteRle.
void WriteRleFile(TBitmap& Bitmap, const std::filesystem::path& FileName) {
  TSafeSaveStream stream(FileName);
  WriteRleBitmap(Bitmap, stream);
  stream.Commit();
}

namespace {

// The dispatcher writes a copy, so the caller's picture keeps its depth and
// transparency.
std::unique_ptr<TPersistent> CreateRleWriter(TBitmap& Image) { return std::make_unique<TBitmapGraphicRef>(Image); }

void WriteRle(TPersistent&, TBitmap& Image, TSaveTarget& Target) {
  TBitmap copy(Image);
  WriteRleBitmap(copy, Target.Stream);
  // Applied once the header is in the stream; otherwise the bitmap's own resolution stands.
  if (OptionsOE.Dpi > 0) PatchBmpResolution(Target.Stream, OptionsOE.Dpi);
}

const TWriterRegistration RleWriter(TWriterSlot::Rle, {IsRleFileName, CreateRleWriter, WriteRle});

}  // namespace
