// Helpers of the GIF tests: GIF byte streams put together block by block,
// LZW code streams packed by hand, and the outside tools that cross-check
// the codec.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "formats/GifImage.h"

namespace giftest {

using Bytes = std::vector<uint8_t>;

inline void PutU16(Bytes& b, unsigned v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}

// Codes of chosen widths packed least significant bit first, as sub-blocks
// of at most 255 bytes with the terminator.
inline Bytes PackCodes(const std::vector<std::pair<int, int>>& codes, bool terminator = true) {
  Bytes data;
  uint32_t bucket = 0;
  int bits = 0;
  for (auto [code, width] : codes) {
    bucket |= uint32_t(code) << bits;
    bits += width;
    while (bits >= 8) {
      data.push_back(uint8_t(bucket));
      bucket >>= 8;
      bits -= 8;
    }
  }
  if (bits > 0) data.push_back(uint8_t(bucket));
  Bytes out;
  for (size_t p = 0; p < data.size(); p += 255) {
    const size_t n = std::min<size_t>(255, data.size() - p);
    out.push_back(uint8_t(n));
    out.insert(out.end(), data.begin() + long(p), data.begin() + long(p + n));
  }
  if (terminator) out.push_back(0);
  return out;
}

// Clear, every pixel as a literal code, end: with the widths a decoder
// expects (each code after the first adds a table entry).
inline std::vector<std::pair<int, int>> LiteralCodes(int codeSize, const std::vector<int>& pixels,
                                                     bool withEnd = true) {
  const int clear = 1 << codeSize;
  int bits = codeSize + 1, limit = 2 * clear, nextFree = clear + 2;
  std::vector<std::pair<int, int>> codes{{clear, bits}};
  bool first = true;
  for (int p : pixels) {
    codes.push_back({p, bits});
    if (first) {
      first = false;
      continue;
    }
    if (nextFree <= 4095) {
      ++nextFree;
      if (nextFree >= limit && limit <= 4095) {
        limit *= 2;
        ++bits;
      }
    }
  }
  if (withEnd) codes.push_back({clear + 1, bits});
  return codes;
}

// A GIF put together block by block.
class TGifBuilder {
 public:
  // Header and screen; a global table of Colors entries (a power of two, 0
  // for none) of grey levels 0, 1, 2, ... unless given.
  TGifBuilder& Header(int w, int h, int colors = 4, const std::string& sig = "GIF89a",
                      const Bytes& table = {}) {
    b_.insert(b_.end(), sig.begin(), sig.end());
    PutU16(b_, unsigned(w));
    PutU16(b_, unsigned(h));
    int n = 0;
    while ((2 << n) < colors) ++n;
    b_.push_back(uint8_t(colors ? 0x80 | n : 0));
    b_.push_back(0);
    b_.push_back(0);
    if (colors) {
      if (!table.empty()) {
        b_.insert(b_.end(), table.begin(), table.end());
      } else {
        for (int i = 0; i < (2 << n); ++i) b_.insert(b_.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
      }
    }
    return *this;
  }
  TGifBuilder& Descriptor(int l, int t, int w, int h, uint8_t packed = 0) {
    b_.push_back(0x2C);
    PutU16(b_, unsigned(l));
    PutU16(b_, unsigned(t));
    PutU16(b_, unsigned(w));
    PutU16(b_, unsigned(h));
    b_.push_back(packed);
    return *this;
  }
  // Image data: code size byte, then the sub-blocks.
  TGifBuilder& Data(int codeSize, const Bytes& blocks) {
    b_.push_back(uint8_t(codeSize));
    b_.insert(b_.end(), blocks.begin(), blocks.end());
    return *this;
  }
  // A frame of literal codes at code size 2.
  TGifBuilder& SimpleFrame(int l, int t, int w, int h, const std::vector<int>& pixels, uint8_t packed = 0) {
    Descriptor(l, t, w, h, packed);
    return Data(2, PackCodes(LiteralCodes(2, pixels)));
  }
  TGifBuilder& Gce(uint8_t packed, uint16_t delay, uint8_t index) {
    b_.insert(b_.end(), {0x21, 0xF9, 4, packed, uint8_t(delay), uint8_t(delay >> 8), index, 0});
    return *this;
  }
  TGifBuilder& Comment(const std::vector<std::string>& blocks) {
    b_.insert(b_.end(), {0x21, 0xFE});
    for (const auto& s : blocks) {
      b_.push_back(uint8_t(s.size()));
      b_.insert(b_.end(), s.begin(), s.end());
    }
    b_.push_back(0);
    return *this;
  }
  TGifBuilder& App(uint8_t size, const std::string& id, const Bytes& data) {
    b_.insert(b_.end(), {0x21, 0xFF, size});
    b_.insert(b_.end(), id.begin(), id.end());
    b_.insert(b_.end(), data.begin(), data.end());
    return *this;
  }
  TGifBuilder& Raw(const Bytes& raw) {
    b_.insert(b_.end(), raw.begin(), raw.end());
    return *this;
  }
  TGifBuilder& Trailer() {
    b_.push_back(';');
    return *this;
  }
  const Bytes& Get() const { return b_; }

 private:
  Bytes b_;
};

// Warnings an image gave, in order.
struct TWarnings {
  std::vector<std::string> list;
  void Attach(TGIFImage& gif) {
    gif.OnCodecWarning = [this](void*, int, const std::string& m) { list.push_back(m); };
  }
  bool Has(const std::string& m) const {
    for (const auto& w : list)
      if (w == m) return true;
    return false;
  }
};

inline void Load(TGIFImage& gif, const Bytes& file) {
  TBufferStream s(file.data(), int64_t(file.size()));
  gif.LoadFromStream(s);
}

inline Bytes Save(TGIFImage& gif) {
  TMemoryStream s;
  gif.SaveToStream(s);
  return s.Bytes();
}

inline std::vector<uint8_t> Pixels(const TGIFSubImage& f) { return f.PixelData; }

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
  auto dir = std::filesystem::path(BRW_TEST_OUTPUT_DIR) / ("gif_" + name);
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

inline int RunQuiet(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }
// A command whose output the caller redirects itself.
inline int RunShell(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()); }
inline std::string Quote(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

inline bool HavePillow() { return RunQuiet("/usr/bin/python3 -c 'import PIL'") == 0; }
inline bool HaveConvert() { return RunQuiet("/usr/bin/convert -version") == 0; }
inline bool HaveGiflib() { return RunQuiet("command -v giftext") == 0 && RunQuiet("command -v gifbuild") == 0; }

}  // namespace giftest
