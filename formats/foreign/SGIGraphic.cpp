// SGI reading. Offsets in the row tables count from the image's start; a
// row's packed bytes are read only as far as the file and a sane packed
// size allow.
#include "formats/foreign/SGIGraphic.h"

#include <algorithm>
#include <cstring>

namespace {

const char* const SGIName = "sgi, bw or rgb(a)";

inline uint16_t Be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

}  // namespace

// Only the first six bytes decide: the number 474, one or two bytes per sample in byte 3, and one
// to three dimensions. The position is put back whatever the answer. A stream holding a 512-byte
// header and nothing more is refused.
bool TSGIGraphic::CanReadStream(TStream& Stream) {
  const int64_t pos = Stream.Position();
  bool ok = false;
  if (Stream.Remaining() > 512) {
    uint8_t b[6];
    if (Stream.Read(b, 6) == 6) {
      const int dim = Be16(b + 4);
      ok = Be16(b) == 474 && (b[3] == 1 || b[3] == 2) && dim >= 1 && dim <= 3;
    }
  }
  Stream.SetPosition(pos);
  return ok;
}

// Expects the stream at the image's start and consumes the whole 512-byte header. Only the leading
// number is checked, so sizes and sample widths may still be ones the loader has to refuse. With
// h[3] = 2 and h[11] = 4, SampleBits is 16 and PixelBits 64.
bool TSGIGraphic::ReadProperties(TStream& Stream, int ImageIndex) {
  TGraphicExGraphic::ReadProperties(Stream, ImageIndex);
  uint8_t h[512];
  Stream.ReadBuffer(h, 512);
  if (Be16(h) != 474) return false;
  Info.Flags = ifBigEndian;
  Info.SampleBits = uint8_t(8 * h[3]);
  Info.ImageWidth = Be16(h + 6);
  Info.ImageHeight = Be16(h + 8);
  Info.SampleCount = h[11];
  Info.Scheme = Info.SampleCount == 3 ? scRGB : Info.SampleCount == 4 ? scRGBA : scIndexed;
  Info.PixelBits = uint8_t(Info.SampleBits * Info.SampleCount);
  Info.Packing = h[2] == 1 ? ctRLE : ctNone;
  return true;
}

void TSGIGraphic::LoadFromStream(TStream& Stream) {
  ReleaseImage();
  Source = &Stream;
  StartPosition = Stream.Position();
  // Runs on every way out, errors included, so no pointer to the caller's stream outlives the
  // load. clear alone would keep the capacity, hence shrink_to_fit for the two byte buffers.
  struct TCleanup {
    TSGIGraphic* g;
    ~TCleanup() {
      g->Source = nullptr;
      g->RowDecoder.reset();
      g->RowStarts.clear();
      g->RowLengths.clear();
      g->packed_.clear();
      g->packed_.shrink_to_fit();
      g->whole_.clear();
      g->whole_.shrink_to_fit();
    }
  } cleanup{this};
  if (!ReadProperties(Stream, 0)) RaiseGraphicError(gesInvalidImage, SGIName);
  const int width = Info.ImageWidth, height = Info.ImageHeight, channels = Info.SampleCount;
  const int bps = Info.SampleBits / 8;
  // Checked before any table or bitmap is sized from these values.
  if ((bps != 1 && bps != 2) || channels < 1 || channels > 4 || width <= 0 || height <= 0)
    RaiseGraphicError(gesInvalidImage, SGIName);
  ProgressBand = Rect(0, 0, width, 1);
  Progress(TProgressStage::psStarting, 0, false, ProgressBand, gesPreparing);
  Stream.SetPosition(StartPosition + 512);
  Converter.SourceFlags = sfSwapBytes;

  if (Info.Packing == ctRLE) {
    // One entry per row of each channel, all rows of channel 0 first: 100 rows of 3 channels make
    // 300 entries, 1200 bytes of starts and 1200 of lengths. Testing the remaining bytes first
    // keeps a false height from causing a large allocation.
    const int64_t n = int64_t(height) * channels;
    if (Stream.Remaining() < 8 * n) RaiseGraphicError(gesStreamReadError, SGIName);
    RowStarts.resize(size_t(n));
    RowLengths.resize(size_t(n));
    Stream.ReadBuffer(RowStarts.data(), 4 * n);
    Stream.ReadBuffer(RowLengths.data(), 4 * n);
    SwapLongs(RowStarts.data(), n);
    SwapLongs(RowLengths.data(), n);
    RowDecoder = std::make_unique<TSGIRLEDecoder>(Info.SampleBits);
    // Packed rows lie anywhere in the file: read it once instead of seeking
    // three or four times per row.
    const int64_t size = Stream.Size() - StartPosition;
    // Above 1 GiB whole_ stays empty, which makes ReadChannelRow seek for each packed row instead.
    if (size > 0 && size <= (int64_t(1) << 30)) {
      Stream.SetPosition(StartPosition);
      whole_ = NewPixelBuffer(size_t(size));
      Stream.ReadBuffer(whole_.data(), size);
    }
  }

  Converter.SetSourceSampleBits(Info.SampleBits);
  Converter.SetTargetSampleBits(8);
  Converter.SetSourceSampleCount(uint8_t(channels));
  Converter.SetTargetSampleCount(uint8_t(channels));
  Converter.SetSourceScheme(Info.Scheme);
  Converter.SetTargetScheme(Info.Scheme == scRGB ? scBGR : Info.Scheme == scRGBA ? scBGRA : scIndexed);
  SetupBitmap(Converter.PixelFormatFor(true), width, height, SGIName);
  Progress(TProgressStage::psEnding, 0, false, ProgressBand, {});
  Progress(TProgressStage::psStarting, 0, false, ProgressBand, gesTransfering);

  const int64_t planeBytes = int64_t(bps) * width;
  std::vector<uint8_t> planes(size_t(planeBytes * 4));
  uint8_t* p[4] = {planes.data(), planes.data() + planeBytes, planes.data() + 2 * planeBytes,
                   planes.data() + 3 * planeBytes};
  if (Info.Scheme != scRGB && Info.Scheme != scRGBA) {
    TColorManager grey;
    grey.SetTargetSampleCount(1);
    grey.SetTargetSampleBits(8);
    SetPalette(grey.MakeGrayPalette(false));
  }
  for (int r = 0; r < height; ++r) {
    uint8_t* dest = ScanLine(height - 1 - r);
    if (Info.Scheme == scRGB) {
      ReadRowPlanes(p[0], p[1], p[2], nullptr, r, bps);
      Converter.ConvertRow({p[0], p[1], p[2]}, dest, width, 255);
    } else if (Info.Scheme == scRGBA) {
      ReadRowPlanes(p[0], p[1], p[2], p[3], r, bps);
      Converter.ConvertRow({p[0], p[1], p[2], p[3]}, dest, width, 255);
    } else if (bps == 1) {
      ReadRowPlanes(dest, nullptr, nullptr, nullptr, r, bps);
    } else {
      // 16-bit grey goes through the converter's 16-to-8 path.
      ReadRowPlanes(p[0], nullptr, nullptr, nullptr, r, bps);
      Converter.ConvertRow({p[0]}, dest, width, 255);
    }
    RowProgress(r, height);
  }
  Progress(TProgressStage::psEnding, 0, false, ProgressBand, {});
}

void TSGIGraphic::ReadRowPlanes(uint8_t* Red, uint8_t* Green, uint8_t* Blue, uint8_t* Alpha, int Row,
                                int BytesPerSample) {
  // The place in this array is the channel number, so a null buffer skips its channel without
  // shifting the later ones.
  uint8_t* buffers[4] = {Red, Green, Blue, Alpha};
  for (int c = 0; c < 4; ++c)
    if (buffers[c] != nullptr) ReadChannelRow(buffers[c], c, Row, BytesPerSample);
}

void TSGIGraphic::ReadChannelRow(uint8_t* Buffer, int Channel, int Row, int BytesPerSample) {
  TStream& s = *Source;
  const int width = Info.ImageWidth;
  // Channels follow one another as whole planes: with a height of 100, row 5 of channel 2 is entry
  // 205. The same index serves the row tables and the verbatim data.
  const int64_t i = Row + int64_t(Channel) * Info.ImageHeight;
  const int64_t rowBytes = int64_t(width) * BytesPerSample;
  if (!RowDecoder) {
    s.SetPosition(StartPosition + 512 + i * rowBytes);
    s.ReadBuffer(Buffer, rowBytes);
    return;
  }
  if (i >= int64_t(RowStarts.size())) RaiseGraphicError(gesInvalidImage, "sgi, bw or rgb(a)");
  // A packed row never needs more than two bytes per sample plus its end
  // marker; a larger length is cut there, and so is one past the file.
  int64_t want = int64_t(RowLengths[size_t(i)]) * BytesPerSample;
  // For a width of 100 the limit is 202 bytes at 8 bits and 404 at 16.
  want = std::min<int64_t>(want, (2 * int64_t(width) + 2) * BytesPerSample);
  const int64_t start = int64_t(RowStarts[size_t(i)]);
  const uint8_t* src;
  if (!whole_.empty()) {
    // A start past the end makes the difference negative; raising it to 0 gives an empty row and
    // avoids forming a pointer outside the buffer.
    want = std::max<int64_t>(0, std::min<int64_t>(want, int64_t(whole_.size()) - start));
    src = want > 0 ? whole_.data() + start : nullptr;
  } else {
    s.SetPosition(StartPosition + start);
    want = std::max<int64_t>(0, std::min<int64_t>(want, s.Remaining()));
    packed_.resize(size_t(want));
    s.ReadBuffer(packed_.data(), want);
    src = packed_.data();
  }
  uint8_t* dst = Buffer;
  // Samples the decoder doesn't reach stay 0. A short row is an error only when Exhausted is set
  // as well; otherwise it is kept with its zero tail.
  std::memset(Buffer, 0, size_t(rowBytes));
  const TUnpackResult u = RowDecoder->Unpack(src, dst, want, width);
  if (u.Exhausted && u.Produced < rowBytes) RaiseGraphicError(gesStreamReadError, "sgi, bw or rgb(a)");
}
