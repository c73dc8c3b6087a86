/*
 * Reads a JPEG's size and resolution from its leading bytes without decoding the picture, patches
 * the resolution in place, and builds thumbnail loading and metadata saving on top of that. A
 * thumbnail load takes the full size from the headers, turns it into a decoder scale and only then
 * decodes, so FileWidth and FileHeight keep the file's own size whatever the decoded bitmap
 * measures. Saving builds the complete file in memory, with one of three metadata treatments,
 * stamps the resolution and then writes. Resolutions are in dots per inch, with 0 for unknown.
 */
#include "formats/JpegUtils.h"

#include <locale.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "formats/ExifUtils.h"
#include "formats/dEXIF.h"
#include "platform/core/Numbers.h"
#include "platform/core/Stream.h"

const char* const JpegMaskList = "*.jfif;*.jpe;*.jpeg;*.jpg";

namespace {
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool FileExists(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

// Byte reads through a block buffer (the size walk reads byte by byte).
class TBufferedReader {
 public:
  explicit TBufferedReader(TStream& s) : s_(s) {}
  // Answers the next byte, or -1 when the stream gives no more. Blocks of up to 4096 bytes are
  // read ahead, so the stream's own position runs past the bytes handed out.
  int Byte() {
    if (pos_ == len_) {
      const int64_t n = s_.Read(buf_, sizeof buf_);
      if (n <= 0) return -1;
      len_ = static_cast<size_t>(n);
      pos_ = 0;
    }
    return buf_[pos_++];
  }
  int Word() {
    const int a = Byte(), b = Byte();
    return b < 0 ? -1 : a << 8 | b;
  }
  // Skips n bytes; false at the end.
  bool Skip(int64_t n) {
    // Bytes already buffered count towards the skip: with 96 left in the buffer and n = 1000, the
    // stream moves on by 904. Emptying the buffer then makes the next Byte() read from the new
    // position.
    const int64_t inBuf = static_cast<int64_t>(len_ - pos_);
    if (n <= inBuf) {
      pos_ += static_cast<size_t>(n);
      return true;
    }
    const int64_t target = s_.Position() + (n - inBuf);
    pos_ = len_ = 0;
    if (target > s_.Size()) return false;
    s_.SetPosition(target);
    return true;
  }

 private:
  TStream& s_;
  uint8_t buf_[4096];
  size_t pos_ = 0, len_ = 0;
};
}  // namespace

bool IsJpegFileName(const std::filesystem::path& FileName) {
  const std::string ext = Lower(FileName.extension().string());
  if (ext.size() < 2) return false;  // "" would match anywhere
  return Lower(JpegMaskList).find(ext) != std::string::npos;
}

void ReadJpegSize(TStream& Stream, int& Width, int& Height) {
  Width = Height = 0;
  try {
    TBufferedReader r(Stream);
    if (r.Byte() != 0xFF || r.Byte() != 0xD8) return;
    for (;;) {
      const int marker = r.Word();
      if (marker < 0) return;
      // Every frame header gives the size: baseline, extended, progressive,
      // lossless and the arithmetic ones (C4, C8 and CC are other tables).
      const bool frame = marker >= 0xFFC0 && marker <= 0xFFCF && marker != 0xFFC4 && marker != 0xFFC8 &&
                         marker != 0xFFCC;
      if (frame) {
        // The segment length (two bytes) and the sample precision (one) stand before the height.
        if (!r.Skip(3)) return;
        const int h = r.Word(), w = r.Word();
        if (w < 0) return;
        Height = h;
        Width = w;
        return;
      }
      // The length counts its own two bytes, so a length of 16 leaves 14 to skip.
      const int len = r.Word();
      // A length below 2 would walk backwards for ever.
      if (len < 2 || !r.Skip(len - 2)) return;
    }
  } catch (const EStreamError&) {
    Width = Height = 0;
  }
}

void ReadJpegSize(const std::filesystem::path& FileName, int& Width, int& Height) {
  Width = Height = 0;
  if (!FileExists(FileName)) return;
  try {
    TFileStream f(FileName, fmOpenRead);
    ReadJpegSize(f, Width, Height);
  } catch (const EStreamError&) {
    Width = Height = 0;
  }
}

int JpegScaleFor(int Width, int Height, int Target) {
  if (Width <= 0 || Height <= 0 || Target <= 0) return 0;
  // Whole division keeps the reduced long side at or above Target: 1200 against 150 gives 8, an
  // eighth, exactly 150 pixels; 1199 gives 7 and so a quarter.
  const int m = std::max(Width, Height) / Target;
  if (m >= 8) return 3;
  if (m >= 4) return 2;
  if (m >= 2) return 1;
  return 0;
}

double ReadJpegDpi(const std::filesystem::path& FileName) {
  if (!FileExists(FileName)) return 0;
  uint8_t head[18] = {};
  {
    TFileStream f(FileName, fmOpenRead);
    const int64_t n = f.Read(head, sizeof head);
    if (n < 4 || head[0] != 0xFF || head[1] != 0xD8) return 0;
    if (head[2] == 0xFF && head[3] == 0xE0) {
      if (n < 16) return 0;
      const int units = head[13];
      const int d = head[14] << 8 | head[15];
      return units == 1 ? d : units == 2 ? d * 2.54 : 0;
    }
    if (!(head[2] == 0xFF && head[3] == 0xE1)) return 0;
  }
  // Reached when an EXIF segment follows SOI directly; the block above has ended, so the first
  // stream is gone before the file is opened again.
  return ReadExifDpi(FileName);
}

double ReadExifDpi(const std::filesystem::path& FileName) {
  TimgData data;
  if (!data.ReadMetadataFromFile(FileName) || !data.HasExifSection() || !data.ExifInfo) return 0;
  const std::string text = data.ExifInfo->TagValueByName("XResolution");
  double v = 0;
  size_t a = text.find_first_not_of(' ');
  if (a != std::string::npos) {
    // strtod follows the thread's locale, and one with a decimal comma would stop at the point in
    // "72.5". The C locale is made once, put in force for this call and then replaced by the
    // previous one.
    static locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    const locale_t old = uselocale(c);
    char* end = nullptr;
    v = std::strtod(text.c_str() + a, &end);
    uselocale(old);
    if (end == text.c_str() + a) v = 0;
  }
  if (data.ExifInfo->TagValueByName("ResolutionUnit") == "Centimeter") v *= 2.54;
  return v;
}

bool WriteJpegDpi(std::vector<uint8_t>& Data, double Dpi) {
  if (Data.size() < 18 || Data[0] != 0xFF || Data[1] != 0xD8 || Data[2] != 0xFF || Data[3] != 0xE0) return false;
  // The field has 16 bits, high byte first: 300 is stored as 1 and 44 in both directions.
  const int d = static_cast<int>(std::clamp<int64_t>(Round(Dpi), 0, 65535));
  Data[13] = 1;
  Data[14] = Data[16] = static_cast<uint8_t>(d >> 8);
  Data[15] = Data[17] = static_cast<uint8_t>(d & 0xFF);
  return true;
}

bool WriteJpegDpi(const std::filesystem::path& FileName, double Dpi) {
  if (!FileExists(FileName)) return false;
  TFileStream f(FileName, fmOpenReadWrite);
  std::vector<uint8_t> head(18);
  if (f.Read(head.data(), 18) != 18) return false;
  if (!WriteJpegDpi(head, Dpi)) return false;
  f.SetPosition(13);
  f.WriteBuffer(head.data() + 13, 5);
  return true;
}

// ---------------------------------------------------------------- TJpegImage2

void TJpegImage2::LoadFromFile(const std::filesystem::path& FileName) {
  if (ThumbnailMode) {
    LoadThumbnail(FileName);
    return;
  }
  TJPEGImage::LoadFromFile(FileName);
  FileWidth = Width();
  FileHeight = Height();
}

void TJpegImage2::LoadThumbnail(const std::filesystem::path& FileName) {
  // The size must come from the headers, since Width() after a reduced decode is the reduced one.
  // If no size is found the scale is 0, and the full decode below supplies it.
  ReadJpegSize(FileName, FileWidth, FileHeight);
  Scale = static_cast<TJPEGScale>(JpegScaleFor(FileWidth, FileHeight, JpegPreviewSize));
  TJPEGImage::LoadFromFile(FileName);
  if (FileWidth == 0 || FileHeight == 0) {
    FileWidth = Width();
    FileHeight = Height();
  }
}

void TJpegImage2::LoadThumbnail(const uint8_t* Data, size_t Size) {
  TBufferStream s(Data, static_cast<int64_t>(Size));
  ReadJpegSize(s, FileWidth, FileHeight);
  Scale = static_cast<TJPEGScale>(JpegScaleFor(FileWidth, FileHeight, JpegPreviewSize));
  TJPEGImage::LoadFromMemory(Data, Size);
  if (FileWidth == 0 || FileHeight == 0) {
    FileWidth = Width();
    FileHeight = Height();
  }
}

std::vector<uint8_t> TJpegImage2::EncodeWithMetadata() {
  ExifDpi = Dpi;
  std::vector<uint8_t> bytes;
  // NewExif counts only with KeepExif on and a source that is not named as a JPEG; a JPEG source
  // keeps its own metadata even then.
  if (!KeepExif)
    bytes = JpegWithComment(*this, Comment);
  else if (IsJpegFileName(SourceFile) || !NewExif)
    bytes = JpegWithSourceMetadata(*this, SourceFile, Comment);
  else
    bytes = JpegWithNewExif(*this, Comment);
  // A file that starts with an EXIF block carries its resolution there.
  if (Dpi > 0) WriteJpegDpi(bytes, Dpi);
  return bytes;
}

void TJpegImage2::SaveWithMetadata(const std::filesystem::path& FileName) {
  // Encoding comes first, so a failure there leaves the target file untouched.
  const std::vector<uint8_t> bytes = EncodeWithMetadata();
  SaveFileSafely(FileName, [&](TStream& s) { s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size())); });
}
