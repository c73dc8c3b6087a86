#include "formats/ZRImage.h"

#include <cstring>

#include "platform/core/Exceptions.h"
#include "platform/core/Stream.h"

namespace {

constexpr char ZriSignature[] = "Brindlewick Image";
constexpr int ZriSignatureSize = 17;
constexpr int ZriCommentSize = 256;

int32_t ReadInt32(TStream& Stream) {
  uint8_t b[4];
  Stream.ReadBuffer(b, 4);
  return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

}  // namespace

void TZRImage::ReadHeader(TStream& Stream) {
  char signature[ZriSignatureSize];
  Stream.ReadBuffer(signature, ZriSignatureSize);
  if (std::memcmp(signature, ZriSignature, ZriSignatureSize) != 0) throw EReadError("Invalid data !");
  TZRProperties h;
  Stream.ReadBuffer(&h.Version, 1);
  if (h.Version < 1 || h.Version > 3) throw EReadError("Invalid data !");
  h.Width = ReadInt32(Stream);
  h.Height = ReadInt32(Stream);
  h.Resolution = ReadInt32(Stream) / 1000.0;
  ReadInt32(Stream);  // the vertical resolution, always the horizontal one
  char comment[ZriCommentSize];
  Stream.ReadBuffer(comment, ZriCommentSize);
  h.Comment.assign(comment, strnlen(comment, ZriCommentSize));
  h.TransparentColor = ReadInt32(Stream);
  Header = std::move(h);
}

void TZRImage::LoadHeaderFromFile(const std::filesystem::path& FileName) {
  TFileStream stream(FileName, fmOpenRead);
  ReadHeader(stream);
}
