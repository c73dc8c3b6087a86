// Helpers of the PNG tests: building PNG byte streams chunk by chunk,
// taking written files apart again, and running the outside tools that
// cross-check the codec.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/pngimage.h"

namespace pngtest {

using Bytes = std::vector<uint8_t>;

// Most significant byte first, as PNG stores its integers: 0x01020304 goes out as 01 02 03 04.
inline void PutBE32(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v >> 24));
  b.push_back(uint8_t(v >> 16));
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}

inline uint32_t GetBE32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

inline uint32_t Crc(const std::string& type, const Bytes& data) {
  // The CRC covers the four type letters and the data, not the length field. The type is read as
  // exactly four bytes, so it has to be at least that long.
  uLong c = crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4);
  // crc32 with a null buffer answers its start value, not the running CRC.
  return data.empty() ? uint32_t(c) : uint32_t(crc32(c, data.data(), uInt(data.size())));
}

// A PNG file put together chunk by chunk.
class TPngBuilder {
 public:
  TPngBuilder() { bytes_.assign(PngSignature, PngSignature + 8); }
  TPngBuilder& Chunk(const std::string& type, const Bytes& data) {
    return ChunkWithLength(type, data, uint32_t(data.size()));
  }
  // Writes the length field as given while the CRC is taken over the real data, so a test can
  // announce a length that differs from what follows. Chunk passes the true size.
  TPngBuilder& ChunkWithLength(const std::string& type, const Bytes& data, uint32_t length) {
    PutBE32(bytes_, length);
    bytes_.insert(bytes_.end(), type.begin(), type.end());
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    PutBE32(bytes_, Crc(type, data));
    return *this;
  }
  TPngBuilder& Raw(const Bytes& b) {
    bytes_.insert(bytes_.end(), b.begin(), b.end());
    return *this;
  }
  TPngBuilder& End() { return Chunk("IEND", {}); }
  const Bytes& Get() const { return bytes_; }

 private:
  Bytes bytes_;
};

inline Bytes Ihdr(uint32_t w, uint32_t h, uint8_t depth, uint8_t type, uint8_t interlace = 0) {
  Bytes b;
  PutBE32(b, w);
  PutBE32(b, h);
  // Depth and colour type, then compression method and filter method, both 0, then interlace: with
  // the two sizes that makes the 13 bytes of an IHDR.
  b.insert(b.end(), {depth, type, 0, 0, interlace});
  return b;
}

inline Bytes Deflate(const Bytes& raw, int level = 6) {
  // compressBound is the worst case for this input size, so compress2 has enough room. It then
  // sets n to the bytes really written, and the resize drops the rest.
  uLongf n = compressBound(uLong(raw.size()));
  Bytes out(n);
  compress2(out.data(), &n, raw.data(), uLong(raw.size()), level);
  out.resize(n);
  return out;
}

inline Bytes Inflate(const Bytes& packed) {
  Bytes out;
  z_stream z{};
  inflateInit(&z);
  z.next_in = const_cast<Bytef*>(packed.data());
  z.avail_in = uInt(packed.size());
  uint8_t buf[65536];
  int r;
  do {
    z.next_out = buf;
    z.avail_out = sizeof buf;
    // Z_OK means there may be more to come. The loop ends at the end of the stream and also on an
    // error such as input that stops early; the bytes decoded so far are then returned.
    r = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), buf, buf + (sizeof buf - z.avail_out));
  } while (r == Z_OK);
  inflateEnd(&z);
  return out;
}

struct TParsedChunk {
  std::string type;
  Bytes data;
  bool crcOk;
};

// The chunks of a PNG byte stream (empty when the signature is wrong).
inline std::vector<TParsedChunk> ParseChunks(const Bytes& file) {
  std::vector<TParsedChunk> out;
  if (file.size() < 8 || !std::equal(file.begin(), file.begin() + 8, PngSignature)) return out;
  size_t p = 8;
  // 12 bytes are the smallest chunk: length, type and CRC of four bytes each, with no data.
  while (p + 12 <= file.size()) {
    const uint32_t n = GetBE32(&file[p]);
    // A chunk whose length runs past the end of the file stops the parsing, but the chunks before
    // it are kept.
    if (p + 12 + n > file.size()) break;
    TParsedChunk c;
    c.type.assign(reinterpret_cast<const char*>(&file[p + 4]), 4);
    c.data.assign(file.begin() + long(p + 8), file.begin() + long(p + 8 + n));
    // A wrong CRC is recorded rather than dropped, so the tests can check it chunk by chunk.
    c.crcOk = GetBE32(&file[p + 8 + n]) == Crc(c.type, c.data);
    out.push_back(std::move(c));
    p += 12 + n;
  }
  return out;
}

inline std::vector<std::string> ChunkTypes(const Bytes& file) {
  std::vector<std::string> t;
  for (const auto& c : ParseChunks(file)) t.push_back(c.type);
  return t;
}

// The concatenated and inflated IDAT data of a file.
inline Bytes ImageData(const Bytes& file) {
  // The zlib stream may be cut at any byte between IDAT chunks, so the pieces are joined before
  // inflating. The result still has the filter byte in front of each row.
  Bytes packed;
  for (const auto& c : ParseChunks(file))
    if (c.type == "IDAT") packed.insert(packed.end(), c.data.begin(), c.data.end());
  return Inflate(packed);
}

inline Bytes Save(TPNGObject& png) {
  TMemoryStream s;
  png.SaveToStream(s);
  return s.Bytes();
}

inline void Load(TPNGObject& png, const Bytes& file) {
  TBufferStream s(file.data(), int64_t(file.size()));
  png.LoadFromStream(s);
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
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
  auto dir = std::filesystem::path(BRW_TEST_OUTPUT_DIR) / name;
  // Leftovers of an earlier run go first; a folder that does not exist is no error here. Two tests
  // using the same name would delete each other's files.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// 0 only when the shell ran the command and it exited with 0. The redirection is appended at the
// end, so in a list of commands it covers just the last one.
inline int RunQuiet(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// The outside tools, found at their system paths.
inline bool HavePillow() { return RunQuiet("/usr/bin/python3 -c 'import PIL'") == 0; }
inline bool HaveConvert() { return RunQuiet("/usr/bin/convert -version") == 0; }
// "command -v" is built into the shell that std::system starts, and looks the tool up on the PATH.
inline bool HavePngcheck() { return RunQuiet("command -v pngcheck") == 0; }

inline std::string Quote(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

}  // namespace pngtest
