/*
 * Converts the fixed-size header at the front of a .zri stream to and from TZRProperties. Reader
 * and writer go through the fields in the same order with no offsets or tags, so a change to one
 * needs the same change in the other. Reading stops right after the colour count, with the stream
 * at whatever follows.
 */
#include "formats/ZRImage.h"

#include <cstring>

#include "platform/core/Exceptions.h"
#include "platform/core/Numbers.h"
#include "platform/core/Stream.h"

namespace {

[[noreturn]] void Invalid() { throw EReadError("Invalid data !"); }

int32_t StoredResolution(double Dpi) { return ClampToInt32(Trunc(Dpi * 1000)); }

// At most Max bytes of a UTF-8 text, never ending inside a character.
size_t CutLength(const std::string& Text, size_t Max) {
  if (Text.size() <= Max) return Text.size();
  // Text[n] is the first byte dropped; while it is a continuation byte the cut moves back. With
  // Max 255, a two-byte character at 254 and 255 gives 254.
  size_t n = Max;
  while (n > 0 && (uint8_t(Text[n]) & 0xC0) == 0x80) --n;
  return n;
}

}  // namespace

bool HasZriSignature(const uint8_t* Head, size_t Size) {
  return Size >= size_t(LayeredFileSignatureSize) &&
         std::memcmp(Head, LayeredFileSignature, LayeredFileSignatureSize) == 0;
}

TZRProperties ReadZriHeader(TStream& Stream) {
  char signature[LayeredFileSignatureSize];
  Stream.ReadBuffer(signature, LayeredFileSignatureSize);
  if (std::memcmp(signature, LayeredFileSignature, LayeredFileSignatureSize) != 0) Invalid();
  TZRProperties h;
  h.Version = Stream.ReadValue<uint8_t>();
  if (h.Version < 1 || h.Version > 3) Invalid();
  h.Width = Stream.ReadValue<int32_t>();
  h.Height = Stream.ReadValue<int32_t>();
  h.Resolution = Stream.ReadValue<int32_t>() / 1000.0;
  h.ResolutionY = Stream.ReadValue<int32_t>() / 1000.0;
  char comment[LayeredCommentSize];
  Stream.ReadBuffer(comment, LayeredCommentSize);
  // The stored field may fill all 256 bytes without a zero, so the length search is bounded.
  h.Comment.assign(comment, strnlen(comment, LayeredCommentSize));
  h.ColorCount = Stream.ReadValue<int32_t>();
  return h;
}

void WriteZriHeader(TStream& Stream, const TZRProperties& Header) {
  Stream.WriteBuffer(LayeredFileSignature, LayeredFileSignatureSize);
  Stream.WriteValue(Header.Version);
  Stream.WriteValue(Header.Width);
  Stream.WriteValue(Header.Height);
  Stream.WriteValue(StoredResolution(Header.Resolution));
  Stream.WriteValue(StoredResolution(Header.ResolutionY));
  // Zero filling ends the comment and pads the field.
  char comment[LayeredCommentSize] = {};
  std::memcpy(comment, Header.Comment.data(), CutLength(Header.Comment, LayeredCommentSize - 1));
  Stream.WriteBuffer(comment, LayeredCommentSize);
  Stream.WriteValue(Header.ColorCount);
}

void TZRImage::LoadHeaderFromFile(const std::filesystem::path& FileName) {
  TFileStream stream(FileName, fmOpenRead);
  ReadHeader(stream);
}
