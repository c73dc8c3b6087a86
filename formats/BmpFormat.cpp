/*
 * Connects BMP files to the program's registry and writer slots through static objects that
 * register themselves at start-up. Files are recognised by their first 18 bytes. Saving writes the
 * bitmap first and then overwrites the resolution fields in the finished stream.
 */
#include "formats/BmpFormat.h"

#include <algorithm>
#include <cstring>

#include "formats/BmpOE2.h"
#include "formats/FileRoutines.h"
#include "platform/core/Numbers.h"
#include "platform/core/Stream.h"
#include "platform/graphics/BmpRead.h"

namespace {
bool IsBmpContent(const uint8_t* Head, size_t Size) {
  // "BM" and a header size of a known kind (core 12, info 40 and later).
  if (Size < 18 || Head[0] != 'B' || Head[1] != 'M') return false;
  // The size is little-endian and follows the 14-byte file header.
  const uint32_t header = uint32_t(Head[14]) | uint32_t(Head[15]) << 8 | uint32_t(Head[16]) << 16 |
                          uint32_t(Head[17]) << 24;
  return header == 12 || header == 40 || header == 52 || header == 56 || header == 64 ||
         header == 108 || header == 124;
}
}  // namespace

void TBmpGraphic::LoadFromStream(TStream& Stream) {
  Bitmap.LoadFromStream(Stream);
  // The answer concerns the latest BMP read, so it is asked straight after the load.
  if (LastBmpReadIncomplete()) ReportIncompleteFile();
}

const TGraphicClassInfo TBitmapClass{"TBitmap", &CreateGraphicOf<TBmpGraphic>, IsBmpContent};

bool PatchBmpResolution(TStream& Stream, double Dpi) {
  uint8_t head[18];
  Stream.SetPosition(0);
  if (Stream.Read(head, sizeof head) != sizeof head || head[0] != 'B' || head[1] != 'M') return false;
  const uint32_t headerSize = uint32_t(head[14]) | uint32_t(head[15]) << 8 | uint32_t(head[16]) << 16 |
                              uint32_t(head[17]) << 24;
  // The 12-byte core header has no resolution fields; writing there would damage palette or
  // pixels.
  if (headerSize < 40) return false;
  // 300 dpi gives 11811.02, stored as 11811. The clamp keeps the value within a signed 32-bit
  // field.
  const int64_t perMetre = std::clamp<int64_t>(Trunc(Dpi * 100 / 2.54), 0, 0x7FFFFFFF);
  const uint8_t value[4] = {uint8_t(perMetre), uint8_t(perMetre >> 8), uint8_t(perMetre >> 16),
                            uint8_t(perMetre >> 24)};
  // 14 bytes of file header plus 24 lead to the horizontal field; the vertical one follows
  // directly.
  Stream.SetPosition(38);
  Stream.WriteBuffer(value, 4);
  Stream.WriteBuffer(value, 4);
  return true;
}

namespace {

std::unique_ptr<TPersistent> CreateBmpWriter(TBitmap& Image) {
  return std::make_unique<TBitmapGraphicRef>(Image);
}

void WriteBmp(TPersistent&, TBitmap& Image, TSaveTarget& Target) {
  Image.SaveToStream(Target.Stream);
  // With Dpi at 0 or below, the resolution written by SaveToStream stands.
  if (OptionsOE.Dpi > 0) PatchBmpResolution(Target.Stream, OptionsOE.Dpi);
}

const TFormatRegistration BmpFormat(&TBitmapClass, {{"bmp", 1, {}, ftRaster},
                                                    {"rle", 1, 2, ftRaster},
                                                    {"dib", {}, 3, ftRaster}});
const TWriterRegistration BmpWriter(TWriterSlot::Bmp, {IsBmpFileName, CreateBmpWriter, WriteBmp});

}  // namespace
