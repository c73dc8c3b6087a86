// Test-only binary PPM (P6, maxval 255) exchange with the command-line
// image tools that cross-check our results. Deliberately tiny and separate
// from the program's own file formats.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/graphics/Bitmap.h"

// Writes a pf24bit bitmap; false when the file cannot be written or the
// bitmap is not 24-bit.
inline bool WritePpm(const std::filesystem::path& path, const TBitmap& b) {
  if (b.PixelFormat() != TPixelFormat::pf24bit) return false;
  std::ofstream f(path, std::ios::binary);
  if (!f) return false;
  f << "P6\n" << b.Width() << " " << b.Height() << "\n255\n";
  std::vector<char> row(static_cast<size_t>(b.Width()) * 3);
  for (int y = 0; y < b.Height(); ++y) {
    const uint8_t* s = b.ScanLine(y);
    for (int x = 0; x < b.Width(); ++x) {
      row[3 * x] = char(s[3 * x + 2]);
      row[3 * x + 1] = char(s[3 * x + 1]);
      row[3 * x + 2] = char(s[3 * x]);
    }
    f.write(row.data(), static_cast<std::streamsize>(row.size()));
  }
  return static_cast<bool>(f);
}

// Reads a P6 file with maxval 255 (comments in the header allowed) into a
// pf24bit bitmap; false on anything else or a short file.
inline bool ReadPpm(const std::filesystem::path& path, TBitmap& b) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  auto next = [&f](std::string& token) {
    token.clear();
    int c;
    while ((c = f.get()) != EOF) {
      if (c == '#') {
        while ((c = f.get()) != EOF && c != '\n') {}
        continue;
      }
      if (std::isspace(c)) {
        if (!token.empty()) return true;
        continue;
      }
      token.push_back(char(c));
    }
    return !token.empty();
  };
  std::string magic, ws, hs, ms;
  if (!next(magic) || magic != "P6" || !next(ws) || !next(hs) || !next(ms)) return false;
  const int w = std::atoi(ws.c_str()), h = std::atoi(hs.c_str());
  if (ms != "255" || w <= 0 || h <= 0 || int64_t(w) * h > (int64_t(1) << 26)) return false;
  b = TBitmap(w, h, TPixelFormat::pf24bit);
  std::vector<char> row(static_cast<size_t>(w) * 3);
  for (int y = 0; y < h; ++y) {
    if (!f.read(row.data(), static_cast<std::streamsize>(row.size()))) return false;
    uint8_t* d = b.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      d[3 * x] = uint8_t(row[3 * x + 2]);
      d[3 * x + 1] = uint8_t(row[3 * x + 1]);
      d[3 * x + 2] = uint8_t(row[3 * x]);
    }
  }
  return true;
}
