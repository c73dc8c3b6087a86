#include "formats/PngUtils.h"

#include <cstring>
#include <memory>

#include "formats/BmpOE2.h"
#include "formats/FileRoutines.h"
#include "formats/pngimage.h"
#include "platform/core/Stream.h"

thread_local uint8_t LastPngPixelFormat = 0;

namespace {
bool IsPngContent(const uint8_t* Head, size_t Size) {
  return Size >= 8 && std::memcmp(Head, PngSignature, 8) == 0;
}
}  // namespace

const TGraphicClassInfo TPngImageClass{"TPngImage", &CreateGraphicOf<TPngImage>, IsPngContent};

void TPngImage::LoadFromStream(TStream& Stream) {
  TPNGObject png;
  png.LoadFromStream(Stream);
  if (png.TransparencyKind() == TPngTransparencyKind::Partial && png.AlphaRow(0) != nullptr) {
    LastPngPixelFormat = static_cast<uint8_t>(TPixelFormat::pf32bit);
    // The alpha plane stays with the header once the picture has moved out.
    const uint8_t* plane = png.AlphaRow(0);
    png.MovePictureToBitmap(*this, TPixelFormat::pf32bit);
    const int w = Width();
    for (int y = 0; y < Height(); ++y) {
      const uint8_t* alpha = plane + size_t(y) * size_t(w);
      uint8_t* row = ScanLine(y);
      for (int x = 0; x < w; ++x) row[4 * x + 3] = alpha[x];
    }
  } else {
    // Opaque, one key colour, or a palette with partial alpha: 24 bits, the
    // key colour kept as the bitmap's transparent colour.
    LastPngPixelFormat = static_cast<uint8_t>(png.DibPixelFormat());
    png.MovePictureToBitmap(*this, TPixelFormat::pf24bit);
  }
  ColorClass = LastPngPixelFormat;
}

void TPngImage::LoadFromFile(const std::filesystem::path& FileName) {
  TFileStream stream(FileName, fmOpenRead);
  LoadFromStream(stream);
}

void TPngImage::WriteBitmap(const TBitmap& Source, TStream& Stream) const {
  TPNGObject png;
  if (Source.PixelFormat() == TPixelFormat::pf32bit)
    BitmapToAlphaPng(Source, png);
  else
    png.Assign(Source);
  if (!Comment.empty()) png.AddTextChunk("Comment", Comment);
  if (Dpi > 0) png.SetResolutionDpi(Dpi);
  png.Interlace = Interlace;
  png.DeflateLevel = DeflateLevel;
  png.FilterSet = FilterSet;
  png.SaveToStream(Stream);
}

void TPngImage::SaveToFile(const std::filesystem::path& FileName) const {
  SaveFileSafely(FileName, [this](TStream& stream) { SaveToStream(stream); });
}

void BitmapToAlphaPng(const TBitmap& Bitmap, TPNGObject& Png) {
  Png.AssignFromBitmapHandle(Bitmap, false, 0);
  if (Png.Empty()) return;
  Png.AddAlphaChannel();
  const int w = Bitmap.Width();
  for (int y = 0; y < Bitmap.Height(); ++y) {
    const uint8_t* row = Bitmap.ScanLine(y);
    uint8_t* alpha = Png.AlphaRow(y);
    for (int x = 0; x < w; ++x) alpha[x] = row[4 * x + 3];
  }
}

bool IsPngFileName(const std::string& FileName) { return HasFileExt(FileName, {".png"}); }

namespace {

uint32_t BE32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Opens a PNG file positioned after its signature; null when the file does
// not exist or is not a PNG file.
std::unique_ptr<TFileStream> OpenPng(const std::string& fileName) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fileName, ec)) return nullptr;
  auto stream = std::make_unique<TFileStream>(fileName, fmOpenRead);
  uint8_t signature[8];
  if (stream->Read(signature, 8) != 8 || std::memcmp(signature, PngSignature, 8) != 0) return nullptr;
  return stream;
}

// The next chunk's length and type (a short read raises).
void ReadChunkHead(TStream& stream, uint32_t& length, char type[5]) {
  uint8_t head[8];
  stream.ReadBuffer(head, 8);
  length = BE32(head);
  std::memcpy(type, head + 4, 4);
  type[4] = 0;
}

}  // namespace

double ReadPngDpi(const std::string& FileName) {
  auto stream = OpenPng(FileName);
  if (!stream) return 0;
  for (;;) {
    uint32_t length;
    char type[5];
    ReadChunkHead(*stream, length, type);
    if (std::strcmp(type, "pHYs") == 0) {
      uint8_t data[9];
      stream->ReadBuffer(data, 9);
      return data[8] == 1 ? BE32(data) / 100.0 * 2.54 : 0;
    }
    if (std::strcmp(type, "IDAT") == 0) return 0;
    stream->Seek(int64_t(length) + 4, TSeekOrigin::soCurrent);
  }
}

void ReadPngComment(const std::string& FileName, std::string& Comment) {
  Comment.clear();
  auto stream = OpenPng(FileName);
  if (!stream) return;
  // A text chunk is read whole only up to this size; a larger one is
  // skipped by its length, so a crafted length costs nothing.
  constexpr uint32_t kMaxTextChunk = 3378;
  for (;;) {
    uint32_t length;
    char type[5];
    ReadChunkHead(*stream, length, type);
    if (std::strcmp(type, "IDAT") == 0) return;
    const bool text = std::strcmp(type, "tEXt") == 0, international = std::strcmp(type, "iTXt") == 0;
    if ((text || international) && int64_t(length) + 4 <= kMaxTextChunk) {
      std::string data(length, '\0');
      stream->ReadBuffer(data.data(), length);
      stream->Seek(4, TSeekOrigin::soCurrent);  // CRC
      const size_t zero = data.find('\0');
      if (zero != std::string::npos && data.compare(0, zero, "Comment") == 0 && zero == 7) {
        std::string rest = data.substr(zero + 1);
        if (text) {
          rest = rest.substr(0, rest.find('\0'));
          // Latin-1 by the standard; a text that is valid UTF-8 beyond
          // ASCII is taken as UTF-8 (files written before we followed it).
          std::string latin1;
          Comment = Utf8ToLatin1(rest, latin1) && latin1 != rest ? rest : Latin1ToUtf8(rest);
          return;
        }
        // iTXt: compression flag, method, language tag and translated
        // keyword (zero-ended), then the UTF-8 text. Compressed ones are
        // passed over.
        if (rest.size() >= 2 && rest[0] == 0) {
          const size_t language = rest.find('\0', 2);
          const size_t translated = language == std::string::npos ? language : rest.find('\0', language + 1);
          if (translated != std::string::npos) {
            Comment = rest.substr(translated + 1);
            return;
          }
        }
      }
      continue;
    }
    stream->Seek(int64_t(length) + 4, TSeekOrigin::soCurrent);
  }
}

// ---------------------------------------------------------------- registration

namespace {

// The pixels move into the document's bitmap (no copy of a large picture).
void PngToBitmap(TGraphic& Graphic, TBitmap& Bitmap) {
  auto& png = static_cast<TPngImage&>(Graphic);
  static_cast<TBitmap&>(Bitmap) = std::move(static_cast<TBitmap&>(png));
  Bitmap.Changed();
}

std::unique_ptr<TPersistent> CreatePngWriter(TBitmap&) { return std::make_unique<TPngImage>(); }

void WritePng(TPersistent& Graphic, TBitmap& Image, TSaveTarget& Target) {
  auto& png = dynamic_cast<TPngImage&>(Graphic);
  png.Comment = OptionsOE.Comment;
  png.Dpi = OptionsOE.Dpi;
  png.WriteBitmap(Image, Target.Stream);
}

const TFormatRegistration PngFormat(&TPngImageClass, {{"png", 34, {}, ftRaster}});
const TReaderRegistration PngReader(TReaderSlot::Png,
                                    {IsPngFileName, &CreateGraphicOf<TPngImage>, nullptr, PngToBitmap,
                                     IsPngContent});
const TWriterRegistration PngWriter(TWriterSlot::Png, {IsPngFileName, CreatePngWriter, WritePng});

}  // namespace
