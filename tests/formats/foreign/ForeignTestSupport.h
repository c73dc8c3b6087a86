// Helpers of the foreign-format tests: byte builders for hand-made files,
// the picture of a loaded bitmap as RGBA bytes, scratch folders and the
// outside tools.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/foreign/GraphicEx.h"
#include "platform/core/Stream.h"

namespace foreigntest {

using Bytes = std::vector<uint8_t>;

// Low byte first: 0x1234 is stored as 34 12. The casts keep the low 16 bits and drop whatever lies
// above.
inline void Le16(Bytes& b, int v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline void Be16(Bytes& b, int v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}
inline void Be32(Bytes& b, uint32_t v) {
  Be16(b, int(v >> 16));
  Be16(b, int(v & 0xFFFF));
}
// Overwrites bytes in place and never grows the vector, so b must already hold at + 2 bytes. Tests
// use it to spoil one field of a finished file.
inline void PutBe16(Bytes& b, size_t at, int v) {
  b[at] = uint8_t(v >> 8);
  b[at + 1] = uint8_t(v);
}
inline void PutBe32(Bytes& b, size_t at, uint32_t v) {
  PutBe16(b, at, int(v >> 16));
  PutBe16(b, at + 2, int(v & 0xFFFF));
}
inline void Append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
inline void Append(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

// Exceptions from the reader pass through, which lets tests expect them around this call.
inline void Load(TGraphicExGraphic& g, const Bytes& file) {
  TBufferStream s(file.data(), int64_t(file.size()));
  g.LoadFromStream(s);
}

// R, G, B, A per pixel, top row first; alpha 255 below 32 bits.
inline Bytes Rgba(const TBitmap& b) {
  Bytes out;
  out.reserve(size_t(b.Width()) * b.Height() * 4);
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      const TColor c = b.GetPixelColor(x, y);
      out.push_back(GetRValue(c));
      out.push_back(GetGValue(c));
      out.push_back(GetBValue(c));
      // The colour calls give just three components, so alpha comes straight from the row, as the
      // fourth byte of each pixel.
      out.push_back(b.PixelFormat() == TPixelFormat::pf32bit ? b.ScanLine(y)[4 * x + 3] : 255);
    }
  return out;
}

// A file that cannot be opened gives an empty vector, not an error; the caller's comparison has to
// notice it.
inline Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}
inline void WriteFile(const std::filesystem::path& path, const Bytes& b) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A fresh folder for one test's files.
inline std::filesystem::path OutputDir(const std::string& name) {
  auto dir = std::filesystem::path(BRW_TEST_OUTPUT_DIR) / ("foreign_" + name);
  // Clearing first keeps files of an earlier run from passing as new results. Tests sharing a name
  // would delete each other's files.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Returns the raw status of std::system, so compare it with 0 only.
inline int RunQuiet(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }
inline bool HavePillow() { return RunQuiet("/usr/bin/python3 -c 'import PIL'") == 0; }
inline bool HaveConvert() { return RunQuiet("/usr/bin/convert -version") == 0; }
inline bool HaveTool(const std::string& name) { return RunQuiet("command -v " + name) == 0; }
// The single quotes keep a path with spaces as one shell word.
inline std::string Quote(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

}  // namespace foreigntest
