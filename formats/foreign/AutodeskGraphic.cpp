// Autodesk CEL/PIC reading.
#include "formats/foreign/AutodeskGraphic.h"

#include <vector>

namespace {
const char* const AutodeskName = "Autodesk";
inline uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
}  // namespace

// The header test leaves the stream where it found it, on success or failure, so other probes can
// follow. It needs more than 32 bytes left, since a bare header has no picture behind it.
bool TAutodeskGraphic::CanReadStream(TStream& Stream) {
  const int64_t pos = Stream.Position();
  bool ok = false;
  if (Stream.Remaining() > 32) {
    uint8_t h[32];
    if (Stream.Read(h, 32) == 32) ok = Le16(h) == 0x9119 && h[10] == 8 && h[11] == 0;
  }
  Stream.SetPosition(pos);
  return ok;
}

bool TAutodeskGraphic::ReadProperties(TStream& Stream, int ImageIndex) {
  TGraphicExGraphic::ReadProperties(Stream, ImageIndex);
  uint8_t h[32];
  Stream.ReadBuffer(h, 2);
  // The two signature bytes are tested before the other 30 are read, so a foreign stream is turned
  // down after two bytes.
  if (Le16(h) != 0x9119) return false;
  Stream.ReadBuffer(h + 2, 30);
  Info.Scheme = scIndexed;
  Info.ImageWidth = Le16(h + 2);
  Info.ImageHeight = Le16(h + 4);
  Info.SampleBits = 8;
  Info.SampleCount = 1;
  Info.PixelBits = 8;
  Info.Packing = ctNone;
  return true;
}

void TAutodeskGraphic::LoadFromStream(TStream& Stream) {
  ReleaseImage();
  StartPosition = Stream.Position();
  if (!ReadProperties(Stream, 0)) RaiseGraphicError(gesInvalidImage, AutodeskName);
  // ReadProperties has moved the stream, so it returns to the start before the 32 header bytes are
  // skipped as a block.
  Stream.SetPosition(StartPosition);
  const int width = Info.ImageWidth, height = Info.ImageHeight;
  ProgressBand = Rect(0, 0, width, 1);
  Progress(TProgressStage::psStarting, 0, false, ProgressBand, gesTransfering);
  Stream.Seek(32, TSeekOrigin::soCurrent);
  uint8_t map[768];
  Stream.ReadBuffer(map, 768);
  // Multiplying by 4 widens 6-bit values: 63 becomes 252, so the brightest regular entry stays
  // just under 255.
  std::vector<TRGBQuad> entries(256);
  // Values are 0..63; anything above is out of the format and clamps.
  for (int k = 0; k < 256; ++k)
    entries[k] = RGBQuad(ClampByte(map[3 * k] * 4), ClampByte(map[3 * k + 1] * 4), ClampByte(map[3 * k + 2] * 4));
  SetupBitmap(TPixelFormat::pf8bit, width, height, AutodeskName);
  SetPalette(TPalette(std::move(entries)));
  // Rows are stored unpacked, top to bottom, width bytes each with no padding.
  for (int r = 0; r < height; ++r) {
    Stream.ReadBuffer(ScanLine(r), width);
    RowProgress(r, height);
  }
  Progress(TProgressStage::psEnding, 0, false, ProgressBand, {});
}
