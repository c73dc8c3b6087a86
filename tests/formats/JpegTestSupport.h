// Helpers of the JPEG and metadata tests: test images, JPEG files made by
// our encoder, EXIF blocks built byte by byte, and the outside tools.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/PngTestSupport.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/JpegImage.h"

namespace jpegtest {

using pngtest::Bytes;
using pngtest::Quote;
using pngtest::ReadFile;
using pngtest::RunQuiet;
using pngtest::WriteFile;

// A scratch folder per test (tests run in parallel).
inline std::filesystem::path Scratch() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return pngtest::OutputDir(std::string("jpeg_") + info->test_suite_name() + "_" + info->name());
}

// A smooth colour picture with some detail (JPEG-friendly, not flat).
inline TBitmap TestPicture(int w, int h) {
  TBitmap b(w, h, TPixelFormat::pf24bit);
  for (int y = 0; y < h; ++y) {
    uint8_t* p = b.ScanLine(y);
    for (int x = 0; x < w; ++x, p += 3) {
      p[0] = static_cast<uint8_t>(x * 255 / (w > 1 ? w - 1 : 1));
      p[1] = static_cast<uint8_t>(y * 255 / (h > 1 ? h - 1 : 1));
      p[2] = static_cast<uint8_t>(((x / 8 + y / 8) & 1) ? 200 : 40);
    }
  }
  return b;
}

inline Bytes EncodeJpeg(int w, int h, bool progressive = false, bool grey = false, int quality = 90) {
  TJPEGImage j;
  j.Assign(TestPicture(w, h));
  j.ProgressiveEncoding = progressive;
  j.Grayscale = grey;
  j.CompressionQuality = quality;
  return j.Encode();
}

// Standard output of a command (empty when it fails to start).
inline std::string Capture(const std::string& command) {
  std::string out;
  FILE* f = popen((command + " 2>/dev/null").c_str(), "r");
  if (!f) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  pclose(f);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

inline bool HaveExiftool() { return RunQuiet("command -v exiftool") == 0; }
inline bool HavePillow() { return pngtest::HavePillow(); }
inline bool HaveConvert() { return pngtest::HaveConvert(); }

// One tag's value as exiftool prints it (-n: numbers as stored).
inline std::string ExifTool(const std::filesystem::path& file, const std::string& tag, bool numeric = false) {
  return Capture("exiftool -s3 " + std::string(numeric ? "-n " : "") + "-" + tag + " " + Quote(file));
}

// exiftool's warnings and errors about a file (empty when it has none).
inline std::string ExifToolWarnings(const std::filesystem::path& file) {
  return Capture("exiftool -s3 -Warning -Error " + Quote(file));
}

// ---- EXIF blocks by hand

inline void Put16(std::string& s, uint32_t v, bool be) {
  if (be) {
    s += static_cast<char>(v >> 8 & 0xFF), s += static_cast<char>(v & 0xFF);
  } else {
    s += static_cast<char>(v & 0xFF), s += static_cast<char>(v >> 8 & 0xFF);
  }
}
inline void Put32(std::string& s, uint32_t v, bool be) {
  if (be) {
    Put16(s, v >> 16, true), Put16(s, v & 0xFFFF, true);
  } else {
    Put16(s, v & 0xFFFF, false), Put16(s, v >> 16, false);
  }
}

// One entry of a hand-made directory; Data longer than 4 bytes goes to the
// data area after the directory.
struct TEntry {
  uint16_t Tag, Type;
  uint32_t Count;
  std::string Data;  // value bytes in the block's order
};

inline std::string Val16(uint32_t v, bool be) { std::string s; Put16(s, v, be); return s; }
inline std::string Val32(uint32_t v, bool be) { std::string s; Put32(s, v, be); return s; }
inline std::string Rational(uint32_t n, uint32_t d, bool be) { return Val32(n, be) + Val32(d, be); }

// A TIFF structure (header at offset 0) with IFD0 at ifd0 holding entries;
// the bytes before ifd0 are filled with filler.
inline std::string TiffBlock(const std::vector<TEntry>& entries, bool be, uint32_t ifd0 = 8, char filler = 0) {
  std::string t = be ? "MM" : "II";
  Put16(t, 42, be);
  Put32(t, ifd0, be);
  t.resize(ifd0, filler);
  const uint32_t area0 = ifd0 + 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
  std::string area;
  Put16(t, static_cast<uint32_t>(entries.size()), be);
  for (const TEntry& e : entries) {
    Put16(t, e.Tag, be);
    Put16(t, e.Type, be);
    Put32(t, e.Count, be);
    if (e.Data.size() <= 4) {
      std::string v = e.Data;
      v.resize(4, '\0');
      t += v;
    } else {
      Put32(t, area0 + static_cast<uint32_t>(area.size()), be);
      area += e.Data;
    }
  }
  Put32(t, 0, be);
  return t + area;
}

// An APP1 section's data (length bytes, "Exif\0\0", TIFF structure).
inline std::string App1Data(const std::string& tiff) {
  const size_t len = tiff.size() + 8;
  return std::string{static_cast<char>(len >> 8), static_cast<char>(len & 0xFF)} + std::string("Exif\0\0", 6) + tiff;
}

// A JPEG file: SOI, the given segments (marker, payload), then the scans of
// a small encoded image (its own header segments dropped).
inline std::string JpegWithSegments(const std::vector<std::pair<int, std::string>>& segments) {
  const Bytes enc = EncodeJpeg(16, 16);
  std::string out = "\xFF\xD8";
  for (const auto& [marker, payload] : segments) {
    const size_t len = payload.size() + 2;
    out += '\xFF';
    out += static_cast<char>(marker);
    out += static_cast<char>(len >> 8);
    out += static_cast<char>(len & 0xFF);
    out += payload;
  }
  size_t pos = 2;
  if (enc[pos] == 0xFF && enc[pos + 1] == 0xE0) pos += 2 + (enc[pos + 2] << 8 | enc[pos + 3]);
  out.append(reinterpret_cast<const char*>(enc.data()) + pos, enc.size() - pos);
  return out;
}

inline void WriteText(const std::filesystem::path& p, const std::string& s) {
  WriteFile(p, Bytes(s.begin(), s.end()));
}

}  // namespace jpegtest
