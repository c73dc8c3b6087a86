// Paint Shop Pro reading. Every channel buffer is as large as the row loop
// reads (stride x height, zeroed), whatever lengths the channel claims; a
// channel the layer lacks is a plane of zeros.
#include "formats/foreign/PSPGraphic.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "formats/foreign/GraphicCompression.h"

namespace {

const char* const PSPName = "PSP";
constexpr int FileHeaderSize = 36;
constexpr int AttributeSize = 42;
constexpr char Signature[] = "Paint Shop Pro Image File";

inline uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

uint32_t ReadLe32(TStream& Stream) {
  uint8_t b[4];
  Stream.ReadBuffer(b, 4);
  return Le32(b);
}
uint16_t ReadLe16(TStream& Stream) {
  uint8_t b[2];
  Stream.ReadBuffer(b, 2);
  return Le16(b);
}

bool SignatureMatches(const uint8_t* Header) {
  for (size_t k = 0; k + 1 < sizeof(Signature); ++k)
    if (std::tolower(Header[k]) != std::tolower(uint8_t(Signature[k]))) return false;
  return true;
}

// Moves to Position, which must lie inside the file.
void SeekInside(TStream& Stream, int64_t Position) {
  if (Position < 0 || Position > Stream.Size()) RaiseGraphicError(gesStreamReadError, PSPName);
  Stream.SetPosition(Position);
}

}  // namespace

bool TPSPGraphic::CanReadStream(TStream& Stream) {
  const int64_t pos = Stream.Position();
  bool ok = false;
  if (Stream.Remaining() > FileHeaderSize) {
    uint8_t h[FileHeaderSize];
    if (Stream.Read(h, FileHeaderSize) == FileHeaderSize) ok = SignatureMatches(h) && Le16(h + 32) >= 3;
  }
  Stream.SetPosition(pos);
  return ok;
}

bool TPSPGraphic::ReadBlockHeader(TStream& Stream, TBlockHeader& Header) {
  const int size = Info.FileVersion == 3 ? 14 : 10;
  if (Stream.Remaining() < size) return false;
  uint8_t b[14];
  Stream.ReadBuffer(b, size);
  std::memcpy(Header.Marker, b, 4);
  Header.Id = Le16(b + 4);
  Header.Length = Le32(b + size - 4);
  return true;
}

void TPSPGraphic::ReadAttributes(TStream& Stream, uint8_t* Attributes) {
  TBlockHeader block;
  if (!ReadBlockHeader(Stream, block)) RaiseGraphicError(gesStreamReadError, PSPName);
  const int64_t end = Stream.Position() + block.Length;
  if (Info.FileVersion >= 4) ReadLe32(Stream);
  Stream.ReadBuffer(Attributes, AttributeSize);
  SeekInside(Stream, end);
}

bool TPSPGraphic::ReadProperties(TStream& Stream, int ImageIndex) {
  TGraphicExGraphic::ReadProperties(Stream, ImageIndex);
  uint8_t h[FileHeaderSize];
  Stream.ReadBuffer(h, FileHeaderSize);
  if (!SignatureMatches(h) || Le16(h + 32) < 3) return false;
  Info.FileVersion = Le16(h + 32);
  uint8_t a[AttributeSize];
  ReadAttributes(Stream, a);
  const int depth = Le16(a + 19);
  if (depth == 24) {
    Info.SampleBits = 8;
    Info.SampleCount = 3;
    Info.Scheme = scRGB;
  } else {
    Info.SampleBits = uint8_t(std::min(depth, 255));
    Info.SampleCount = 1;
    Info.Scheme = a[27] != 0 ? scGray : scIndexed;
  }
  Info.PixelBits = uint8_t(std::min(Info.SampleBits * Info.SampleCount, 255));
  // Both sides are 32-bit; above the signed range they count as refused sizes.
  const uint32_t w = Le32(a), hgt = Le32(a + 4);
  Info.ImageWidth = w > 0x7FFFFFFF ? -1 : int32_t(w);
  Info.ImageHeight = hgt > 0x7FFFFFFF ? -1 : int32_t(hgt);
  switch (Le16(a + 17)) {
    case 0: Info.Packing = ctNone; break;
    case 1: Info.Packing = ctRLE; break;
    case 2: Info.Packing = ctLZ77; break;
    case 3: Info.Packing = ctJPEG; break;
    default: Info.Packing = ctUnknown; break;
  }
  double resolution;
  std::memcpy(&resolution, a + 8, sizeof resolution);
  if (!(resolution >= 0 && resolution < 1e7)) resolution = 0;  // NaN and nonsense: none
  if (a[16] == 2) resolution *= 2.54;
  Info.DpiX = float(resolution);
  Info.DpiY = Info.DpiX;
  return true;
}

void TPSPGraphic::LoadFromStream(TStream& Stream) {
  ReleaseImage();
  StartPosition = Stream.Position();
  // The buffers go, and a file that fails part way leaves no half picture.
  struct TCleanup {
    TPSPGraphic* g;
    ~TCleanup() {
      for (auto& c : g->channels_) std::vector<uint8_t>().swap(c);
    }
  } cleanup{this};
  try {
    Load(Stream);
  } catch (...) {
    ReleaseImage();
    throw;
  }
}

void TPSPGraphic::Load(TStream& Stream) {
  if (!ReadProperties(Stream, 0)) RaiseGraphicError(gesInvalidImage, PSPName);
  // JPEG-packed channels have no decoder here, and unknown methods none.
  if (Info.Packing != ctNone && Info.Packing != ctRLE && Info.Packing != ctLZ77)
    RaiseGraphicError(gesInvalidImage, PSPName);
  const int width = Info.ImageWidth, height = Info.ImageHeight;
  Stream.SetPosition(StartPosition);
  ProgressBand = Rect(0, 0, std::max(width, 0), 1);
  Progress(TProgressStage::psStarting, 0, false, ProgressBand, gesPreparing);
  uint8_t h[FileHeaderSize], a[AttributeSize];
  Stream.ReadBuffer(h, FileHeaderSize);
  ReadAttributes(Stream, a);

  Converter.SourceFlags = 0;
  const int bits = Info.SampleBits;
  if (bits != 1 && bits != 4 && bits != 8) RaiseGraphicError(gesInvalidColorFormat, PSPName);
  Converter.SetSourceSampleBits(uint8_t(bits));
  Converter.SetTargetSampleBits(uint8_t(bits));
  Converter.SetSourceSampleCount(Info.SampleCount);
  Converter.SetTargetSampleCount(Info.SampleCount);
  Converter.SetSourceScheme(Info.Scheme);
  Converter.SetTargetScheme(Info.Scheme == scRGB ? scBGR : Info.Scheme);
  stride_ = bits == 1 ? (int64_t(width) + 7) / 8 : bits == 4 ? int64_t(width) / 2 + 1 : width;
  SetupBitmap(Converter.PixelFormatFor(true), width, height, PSPName);
  if (Info.Scheme == scGray) SetPalette(Converter.MakeGrayPalette(false));
  Progress(TProgressStage::psEnding, 0, false, ProgressBand, {});

  const bool v3 = Info.FileVersion == 3;
  bool layerTaken = false;
  TBlockHeader block;
  while (ReadBlockHeader(Stream, block)) {
    if (block.Marker[0] != '~') break;
    const int64_t next = Stream.Position() + block.Length;
    if (block.Id == 2) {
      if (!v3) ReadLe32(Stream);
      const uint32_t count = ReadLe32(Stream);
      // No more entries than the bitmap can index.
      const uint32_t room = Info.PixelBits <= 8 ? 1u << Info.PixelBits : 256u;
      const int kept = int(std::min<uint32_t>({count, 256u, room}));
      std::vector<uint8_t> entries(size_t(kept) * 4);
      Stream.ReadBuffer(entries.data(), int64_t(entries.size()));
      SetPalette(Converter.MakeColorPalette({entries.data()}, 1, kept, true));
    } else if (block.Id == 3 && !layerTaken) {
      TBlockHeader sub;
      while (Stream.Position() < next && ReadBlockHeader(Stream, sub)) {
        Progress(TProgressStage::psStarting, 0, false, ProgressBand, gesLoadingData);
        if (sub.Marker[0] != '~' || sub.Id != 4) break;
        const int64_t layerEnd = Stream.Position() + sub.Length;
        if (ReadLayer(Stream, layerEnd)) {
          layerTaken = true;
          break;
        }
        if (layerEnd > Stream.Size()) break;
        Stream.SetPosition(layerEnd);
      }
    }
    if (next > Stream.Size()) break;
    Stream.SetPosition(next);
  }
}

bool TPSPGraphic::ReadLayer(TStream& Stream, int64_t LayerEnd) {
  const bool v3 = Info.FileVersion == 3;
  uint8_t info[115];
  int64_t infoEnd = 0;
  if (v3) {
    Stream.Seek(256, TSeekOrigin::soCurrent);
    Stream.ReadBuffer(info, 115);
  } else {
    const int64_t chunk = Stream.Position();
    infoEnd = chunk + ReadLe32(Stream);
    const uint16_t nameLength = ReadLe16(Stream);
    SeekInside(Stream, Stream.Position() + nameLength);
    Stream.ReadBuffer(info, 115);
  }
  if (v3 ? info[0] != 0 : info[0] >= 2) return false;
  int64_t bitmapEnd = 0;
  if (!v3) {
    SeekInside(Stream, infoEnd);
    const int64_t chunk = Stream.Position();
    bitmapEnd = chunk + ReadLe32(Stream);
  }
  ReadLe16(Stream);  // bitmap count
  const int channelCount = ReadLe16(Stream);
  if (channelCount > 3 && Info.Scheme == scRGB) {
    // Colour with a transparency mask: the mask is the composite channel.
    Converter.SetSourceScheme(scRGBA);
    Converter.SetTargetScheme(scBGRA);
    Converter.SetSourceSampleCount(4);
    Converter.SetTargetSampleCount(4);
    SetPixelFormat(TPixelFormat::pf32bit);
    std::memset(Bits(), 0, size_t(ImageSize()));
  }
  if (!v3) SeekInside(Stream, bitmapEnd);
  const int64_t planeSize = stride_ * Info.ImageHeight;
  for (auto& c : channels_) c.assign(size_t(planeSize), 0);
  for (int k = 0; k < channelCount && Stream.Position() < LayerEnd; ++k) ReadChannel(Stream);
  Progress(TProgressStage::psEnding, 0, false, ProgressBand, {});
  Progress(TProgressStage::psStarting, 0, false, ProgressBand, gesTransfering);
  const int width = Info.ImageWidth, height = Info.ImageHeight;
  const bool colour = Converter.TargetScheme() != scIndexed && Converter.TargetScheme() != scGray;
  for (int r = 0; r < height; ++r) {
    const int64_t at = int64_t(r) * stride_;
    if (colour)
      Converter.ConvertRow({channels_[1].data() + at, channels_[2].data() + at, channels_[3].data() + at,
                            channels_[0].data() + at},
                           ScanLine(r), width);
    else
      Converter.ConvertRow({channels_[0].data() + at}, ScanLine(r), width);
    RowProgress(r, height);
  }
  Progress(TProgressStage::psEnding, 0, false, ProgressBand, {});
  return true;
}

void TPSPGraphic::ReadChannel(TStream& Stream) {
  TBlockHeader block;
  if (!ReadBlockHeader(Stream, block)) RaiseGraphicError(gesStreamReadError, PSPName);
  const int64_t end = Stream.Position() + block.Length;
  if (Info.FileVersion >= 4) ReadLe32(Stream);
  uint8_t c[12];
  Stream.ReadBuffer(c, 12);
  const uint32_t packed = Le32(c), unpacked = Le32(c + 4);
  const int type = Le16(c + 10);
  // Channels of other kinds are passed over whole.
  if (type <= 3) {
    std::vector<uint8_t>& buffer = channels_[type];
    const int64_t room = std::min<int64_t>(unpacked, int64_t(buffer.size()));
    if (Info.Packing != ctNone) {
      UnpackChannel(Stream, buffer.data(), packed, room);
    } else {
      if (int64_t(packed) > Stream.Remaining()) RaiseGraphicError(gesStreamReadError, PSPName);
      Stream.ReadBuffer(buffer.data(), std::min<int64_t>(packed, room));
    }
  }
  SeekInside(Stream, end);
}

void TPSPGraphic::UnpackChannel(TStream& Stream, uint8_t* Buffer, uint32_t Packed, int64_t Room) {
  if (int64_t(Packed) > Stream.Remaining()) RaiseGraphicError(gesStreamReadError, PSPName);
  std::vector<uint8_t> data(Packed);
  Stream.ReadBuffer(data.data(), Packed);
  const uint8_t* src = data.data();
  uint8_t* dst = Buffer;
  if (Info.Packing == ctRLE) {
    TPSPRLEDecoder().Unpack(src, dst, Packed, Room);
  } else {
    TLZ77Decoder z(4, false);
    z.StartUnpack();
    z.Unpack(src, dst, Packed, Room);
    z.FinishUnpack();
  }
}
