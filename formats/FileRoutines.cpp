/*
 * Finds the resolution and comment of image files, choosing the reader by the file name's
 * extension. The format readers check signatures and sizes and answer 0 where they find no usable
 * resolution. ReadImageDpi and ReadImageComment sit on top: they catch exceptions and turn a
 * missing answer into 72 dpi or an empty comment. ZRI headers can be read by a replaceable
 * function kept in FileInfoReaders. WriteBmpDpi changes a file in place, while AddGifComment
 * changes only the image in memory.
 */
#include "formats/FileRoutines.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

#include "formats/BmpFormat.h"
#include "formats/GifImage.h"
#include "formats/JpegUtils.h"
#include "formats/PngUtils.h"
#include "formats/TiffUtils.h"
#include "formats/ZRImage.h"
#include "platform/core/Numbers.h"
#include "platform/core/Stream.h"

// Gives the extension in lower case with its dot, "a/Photo.BMP" giving ".bmp". A dot before the
// last slash belongs to a folder, so "a.b/photo" has no extension.
std::string LowerFileExt(const std::string& FileName) {
  const size_t slash = FileName.find_last_of('/');
  const size_t dot = FileName.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = FileName.substr(dot);
  // The cast to unsigned char is required: tolower is undefined for the negative values a plain
  // char can have.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// Extensions must be given in lower case and with the dot, as they are compared with
// LowerFileExt's result unchanged.
bool HasFileExt(const std::string& FileName, std::initializer_list<const char*> Extensions) {
  const std::string ext = LowerFileExt(FileName);
  if (ext.empty()) return false;
  for (const char* e : Extensions)
    if (ext == e) return true;
  return false;
}

bool IsBmpFileName(const std::string& FileName) { return HasFileExt(FileName, {".bmp", ".dib"}); }
bool IsRleFileName(const std::string& FileName) { return HasFileExt(FileName, {".rle"}); }
bool IsGifFileName(const std::string& FileName) { return HasFileExt(FileName, {".gif"}); }
bool IsZriFileName(const std::string& FileName) { return HasFileExt(FileName, {".zri"}); }
bool IsZrsFileName(const std::string& FileName) { return HasFileExt(FileName, {".zrs"}); }
bool IsZrvFileName(const std::string& FileName) { return HasFileExt(FileName, {".zrv"}); }
bool IsPcxFileName(const std::string& FileName) { return HasFileExt(FileName, {".pcx", ".pcc", ".scr"}); }
bool IsPspFileName(const std::string& FileName) { return HasFileExt(FileName, {".psp"}); }
bool IsTgaFileName(const std::string& FileName) { return HasFileExt(FileName, {".tga"}); }
bool IsIcoFileName(const std::string& FileName) { return HasFileExt(FileName, {".ico"}); }
bool IsMetafileFileName(const std::string& FileName) { return HasFileExt(FileName, {".wmf", ".emf"}); }

// ---------------------------------------------------------------- resolution and comment


TFileInfoReaders& FileInfoReaders() {
  // One instance for the whole program, created on the first call. It is returned by reference so
  // that readers can be installed in it.
  static TFileInfoReaders readers;
  return readers;
}

namespace {

bool IsFile(const std::string& FileName) {
  // With the error code, a missing or unreachable path answers false instead of throwing.
  std::error_code ec;
  return std::filesystem::is_regular_file(FileName, ec);
}

// Each byte is widened before the shift, as a top byte of 0x80 or more would not fit a signed int.
// Reading by bytes also works at any alignment.
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Up to Count bytes from Offset; answers how many were read.
int64_t ReadAt(const std::string& FileName, int64_t Offset, void* Buffer, int64_t Count) {
  TFileStream stream(FileName, fmOpenRead);
  if (stream.Size() < Offset) return 0;
  stream.SetPosition(Offset);
  return stream.Read(Buffer, Count);
}

}  // namespace

double ReadBmpDpi(const std::string& FileName) {
  if (!IsFile(FileName)) return 0;
  uint8_t head[46];
  // A short file is refused here, so the fields below are read from filled bytes only.
  if (ReadAt(FileName, 0, head, sizeof head) != int64_t(sizeof head)) return 0;
  // Core headers (12 bytes) have no resolution: what lies at 38 is palette
  // or pixels.
  if (head[0] != 'B' || head[1] != 'M' || Le32(head + 14) < 40) return 0;
  // Horizontal pixels per metre. 2835 gives 72.009 dpi, which ReadImageDpi rounds to 72; zero or a
  // negative number counts as no resolution.
  const int32_t perMetre = int32_t(Le32(head + 38));
  return perMetre <= 0 ? 0 : perMetre / 100.0 * 2.54;
}

bool WriteBmpDpi(const std::string& FileName, double Dpi) {
  if (!IsFile(FileName)) return false;
  TFileStream stream(FileName, fmOpenReadWrite);
  return PatchBmpResolution(stream, Dpi);
}

namespace {

// The installed reader, else the header class of the formats.
bool ReadZriHeader(const std::string& FileName, double& Dpi, std::string& Comment) {
  // An installed reader takes over completely: its answer is final, and neither the file check nor
  // the catch below applies to it.
  if (const auto read = FileInfoReaders().ZriHeader) return read(FileName, Dpi, Comment);
  if (!IsFile(FileName)) return false;
  try {
    TZRImage image;
    image.LoadHeaderFromFile(FileName);
    Dpi = image.Header.Resolution;
    Comment = image.Header.Comment;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

double ReadZriDpi(const std::string& FileName) {
  double dpi = 0;
  std::string comment;
  if (!ReadZriHeader(FileName, dpi, comment)) return 0;
  return dpi;
}

void ReadZriComment(const std::string& FileName, std::string& Comment) {
  Comment.clear();
  double dpi = 0;
  // Cleared again because a reader that failed may already have written part of the text.
  if (!ReadZriHeader(FileName, dpi, Comment)) Comment.clear();
}

double ReadPcxDpi(const std::string& FileName) {
  if (!IsFile(FileName)) return 0;
  uint8_t head[16];
  if (ReadAt(FileName, 0, head, sizeof head) != int64_t(sizeof head)) return 0;
  // Manufacturer 10, a known version, encoding 0 or 1.
  if (head[0] != 10 || head[1] > 5 || head[2] > 1) return 0;
  // Horizontal dpi, low byte first: 2C 01 is 44 + 256 = 300.
  return head[12] | (head[13] << 8);
}

// Walks the start of the file in order: 36 bytes with signature and version, the first block's
// head, then its attributes. Each read continues where the last one ended, so none can be left
// out.
double ReadPspDpi(const std::string& FileName) {
  if (!IsFile(FileName)) return 0;
  TFileStream stream(FileName, fmOpenRead);
  uint8_t head[36];
  if (stream.Read(head, sizeof head) != int64_t(sizeof head)) return 0;
  static const char kSignature[] = "Paint Shop Pro Image File\n\x1a";
  // Leaves out the literal's closing NUL and compares just the 27 characters of the signature.
  if (std::memcmp(head, kSignature, sizeof kSignature - 1) != 0) return 0;
  const int major = head[32] | (head[33] << 8);
  // The first block is the general image attributes (block 0).
  uint8_t block[14];
  // The block head is 14 bytes long up to major version 3 and 10 bytes after that.
  const int blockHead = major <= 3 ? 14 : 10;
  if (stream.Read(block, blockHead) != blockHead) return 0;
  if (std::memcmp(block, "~BK\0", 4) != 0 || (block[4] | (block[5] << 8)) != 0) return 0;
  if (major >= 4) {
    // From version 4 on, four bytes of chunk size precede the attributes; they are read only to
    // get past them.
    uint8_t chunkSize[4];
    if (stream.Read(chunkSize, 4) != 4) return 0;
  }
  uint8_t attributes[17];  // width, height, resolution (double), metric
  if (stream.Read(attributes, sizeof attributes) != int64_t(sizeof attributes)) return 0;
  double resolution;
  // Copied because offset 8 of a byte buffer need not be aligned for a double.
  std::memcpy(&resolution, attributes + 8, 8);
  if (!std::isfinite(resolution) || resolution <= 0 || resolution > 1e6) return 0;
  // Metric 2 means pixels per centimetre, so 100 there becomes 254 dpi.
  return attributes[16] == 2 ? resolution * 2.54 : resolution;
}

double ReadImageDpi(const std::string& FileName) {
  double dpi = 0;
  try {
    if (IsBmpFileName(FileName)) dpi = ReadBmpDpi(FileName);
    else if (IsJpegFileName(FileName)) dpi = ReadJpegDpi(FileName);
    else if (IsTiffFileName(FileName)) dpi = TiffDpi(FileName);
    else if (IsPcxFileName(FileName)) dpi = ReadPcxDpi(FileName);
    else if (IsPspFileName(FileName)) dpi = ReadPspDpi(FileName);
    else if (IsPngFileName(FileName)) dpi = ReadPngDpi(FileName);
    else if (IsZriFileName(FileName)) dpi = ReadZriDpi(FileName);
  } catch (...) {
    dpi = 0;
  }
  // Written as a negation so that NaN is caught too. Anything below 10 dpi, including the readers'
  // 0, counts as unknown, so callers get at least 10.
  if (!(dpi >= 10) || !std::isfinite(dpi)) return 72;
  // Rounding to a tenth removes the error of metric storage: 11811 per metre is 299.9994 dpi and
  // comes out as 300.
  return Round(dpi * 10) / 10.0;
}

// Takes the first comment extension of the last frame and ends each of its lines with CR LF.
// Errors from loading pass to the caller; ReadImageComment catches them.
void ReadGifComment(const std::string& FileName, std::string& Comment) {
  Comment.clear();
  TGIFImage gif;
  gif.LoadFromFile(FileName);
  if (gif.Frames.Count() == 0) return;
  TGIFSubImage* last = gif.Frames.Last();
  for (int i = 0; i < last->ExtensionItems.Count(); ++i)
    if (auto* c = dynamic_cast<TGIFCommentExtension*>(last->ExtensionItems[i])) {
      for (const std::string& line : c->Lines) Comment += line + "\r\n";
      return;
    }
}

// Formats other than PNG, GIF and ZRI leave Comment empty.
void ReadImageComment(const std::string& FileName, std::string& Comment) {
  Comment.clear();
  try {
    if (IsPngFileName(FileName)) ReadPngComment(FileName, Comment);
    else if (IsGifFileName(FileName)) ReadGifComment(FileName, Comment);
    else if (IsZriFileName(FileName)) ReadZriComment(FileName, Comment);
  } catch (...) {
    Comment.clear();
  }
}

void AddGifComment(TGIFImage& Gif, const std::string& Comment) {
  if (Comment.empty() || Gif.Frames.Count() == 0) return;
  // In an image of several frames the comment gets an extra frame of its own at the end; a single
  // frame carries it itself, which keeps the image at one frame.
  if (Gif.Frames.Count() > 1) Gif.AddFrame(std::make_unique<TGIFSubImage>(&Gif));
  // Fetched after the frame may have been added, so the comment lands in the last frame, where
  // ReadGifComment looks.
  TGIFSubImage* last = Gif.Frames.Last();
  auto ext = std::make_unique<TGIFCommentExtension>(last);
  ext->Lines.push_back(Comment);
  last->ExtensionItems.Add(std::move(ext));
}
