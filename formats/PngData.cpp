// PNG image data: inflating the IDAT run, undoing the row filters, Adam7,
// and converting rows into the header's picture; and the way back, with the
// heuristic choice of a filter per row and IDAT chunks of a fixed size.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "formats/pngimage.h"
#include "pixel/ThreadPool.h"
#include "platform/core/Numbers.h"

namespace {

constexpr int64_t kInputBlock = 65535;
constexpr uint32_t kMaxChunkLength = 0x7FFFFFFFu;

struct TAdam7Pass {
  int firstRow, firstColumn, rowStep, columnStep;
};
constexpr TAdam7Pass kAdam7[7] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                                  {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}};

int PassColumns(int width, const TAdam7Pass& p) {
  return (width + p.columnStep - p.firstColumn - 1) / p.columnStep;
}

uint32_t LoadBE32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Samples of 1, 2 or 4 bits, packed from the most significant bits.
inline unsigned LoadSample(const uint8_t* row, int i, int bits) {
  const int bit = i * bits;
  return (row[bit >> 3] >> (8 - bits - (bit & 7))) & ((1u << bits) - 1);
}
inline void StoreSample(uint8_t* row, int i, int bits, unsigned v) {
  const int bit = i * bits;
  const int shift = 8 - bits - (bit & 7);
  const unsigned mask = ((1u << bits) - 1) << shift;
  uint8_t& b = row[bit >> 3];
  b = static_cast<uint8_t>((b & ~mask) | ((v << shift) & mask));
}

inline uint8_t Paeth(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Undoes the filter of row[0] on row[1..n] with the prior row of the same
// pass; unknown filter types leave the row as it is.
void ReverseRowFilter(uint8_t* rowWithType, const uint8_t* priorWithType, size_t n, size_t bpp) {
  uint8_t* row = rowWithType + 1;
  const uint8_t* prior = priorWithType + 1;
  const size_t lead = std::min(bpp, n);
  switch (rowWithType[0]) {
    case 1:
      for (size_t i = bpp; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - bpp]);
      break;
    case 2:
      for (size_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + prior[i]);
      break;
    case 3:
      for (size_t i = 0; i < lead; ++i) row[i] = static_cast<uint8_t>(row[i] + (prior[i] >> 1));
      for (size_t i = bpp; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + ((row[i - bpp] + prior[i]) >> 1));
      break;
    case 4:
      for (size_t i = 0; i < lead; ++i) row[i] = static_cast<uint8_t>(row[i] + prior[i]);
      for (size_t i = bpp; i < n; ++i)
        row[i] = static_cast<uint8_t>(row[i] + Paeth(row[i - bpp], prior[i], prior[i - bpp]));
      break;
    default: break;
  }
}

// ---------------------------------------------------------------- reading

// Inflates the zlib stream that runs through consecutive IDAT chunks,
// reading the stream in blocks that never pass the current chunk.
class TIdatInflater {
 public:
  TIdatInflater(TStream& stream, uint32_t size)
      : stream_(stream), streamSize_(stream.Size()), pos_(stream.Position()), input_(kInputBlock) {
    if (size > kMaxChunkLength || int64_t(size) > streamSize_ - pos_) throw EPngUnexpectedEnd();
    chunkEnd_ = pos_ + size;
    if (inflateInit(&z_) != Z_OK) throw EPNGZLIBError(Z_MEM_ERROR);
  }
  ~TIdatInflater() { inflateEnd(&z_); }
  TIdatInflater(const TIdatInflater&) = delete;
  TIdatInflater& operator=(const TIdatInflater&) = delete;

  // Produces up to count bytes; fewer when the data ran out or the zlib
  // stream ended.
  size_t InflateRowData(uint8_t* buffer, size_t count) {
    if (finished_ || count == 0) return 0;
    z_.next_out = buffer;
    z_.avail_out = static_cast<uInt>(count);
    while (z_.avail_out > 0) {
      if (z_.avail_in == 0) {
        // Chunks with no data, empty IDATs among them, are passed over.
        while (pos_ >= chunkEnd_)
          if (!NextIdat()) {
            finished_ = true;
            return count - z_.avail_out;
          }
        const int64_t want = std::min(chunkEnd_ - pos_, kInputBlock);
        const int64_t got = stream_.Read(input_.data(), want);
        if (got <= 0) {
          finished_ = true;
          break;
        }
        pos_ += got;
        z_.next_in = input_.data();
        z_.avail_in = static_cast<uInt>(got);
      }
      const uInt inBefore = z_.avail_in, outBefore = z_.avail_out;
      const int r = inflate(&z_, Z_NO_FLUSH);
      if (r == Z_STREAM_END) {
        // The end of the data, whatever follows it.
        finished_ = true;
        break;
      }
      if (r == Z_NEED_DICT || r < 0) throw EPNGZLIBError(r);
      if (z_.avail_in == inBefore && z_.avail_out == outBefore) {
        finished_ = true;
        break;
      }
    }
    return count - z_.avail_out;
  }

  // Leaves the stream after the CRC of the last chunk consumed.
  void Finish() { stream_.SetPosition(chunkEnd_ + 4); }

 private:
  // Moves to the data of the next chunk, which must be an IDAT; false when
  // the stream ends first.
  bool NextIdat() {
    uint8_t head[12];  // CRC of the current chunk, then length and type
    stream_.SetPosition(chunkEnd_);
    pos_ = chunkEnd_;
    if (streamSize_ - pos_ < 12 || stream_.Read(head, 12) != 12) return false;
    pos_ += 12;
    if (std::memcmp(head + 8, "IDAT", 4) != 0) throw EPNGMissingMultipleIDAT();
    const uint32_t length = LoadBE32(head + 4);
    if (length > kMaxChunkLength || int64_t(length) + 4 > streamSize_ - pos_) throw EPngUnexpectedEnd();
    chunkEnd_ = pos_ + length;
    return true;
  }

  TStream& stream_;
  int64_t streamSize_;
  int64_t pos_;
  int64_t chunkEnd_ = 0;
  std::vector<uint8_t> input_;
  z_stream z_{};
  bool finished_ = false;
};

// Puts raw rows into the picture: pass pixel i goes to column x0 + i * dx.
class TRowStore {
 public:
  TRowStore(TPNGObject& png, TChunkIHDR& h)
      : h_(h), gamma_(png.GammaTable), type_(h.ColorType), depth_(h.BitDepth), width_(h.Width) {}

  void Store(const uint8_t* raw, int count, int y, int x0, int dx) {
    uint8_t* dib = h_.Image().ScanLine(y);
    uint8_t* low = h_.LowBytePlane().empty() ? nullptr : h_.LowBytePlane().data() + size_t(y) * size_t(h_.BytesPerRow());
    uint8_t* alpha = h_.AlphaPlane().empty() ? nullptr : h_.AlphaPlane().data() + size_t(y) * size_t(width_);
    const uint8_t* g = gamma_.data();
    switch (type_) {
      case 0:
      case 3:
        if (depth_ == 16) {
          for (int i = 0, x = x0; i < count; ++i, x += dx) {
            dib[x] = raw[2 * i];
            low[x] = raw[2 * i + 1];
          }
        } else if (depth_ == 2) {
          // Held at 4 bits: palette indices keep their value, greys spread
          // over the 16 levels (v x 5).
          const unsigned scale = type_ == 0 ? 5 : 1;
          for (int i = 0, x = x0; i < count; ++i, x += dx) StoreSample(dib, x, 4, LoadSample(raw, i, 2) * scale);
        } else if (dx == 1 && x0 == 0) {
          std::memcpy(dib, raw, static_cast<size_t>(PngRowBytes(count, type_, depth_)));
        } else if (depth_ == 8) {
          for (int i = 0, x = x0; i < count; ++i, x += dx) dib[x] = raw[i];
        } else {
          for (int i = 0, x = x0; i < count; ++i, x += dx) StoreSample(dib, x, depth_, LoadSample(raw, i, depth_));
        }
        break;
      case 2:
        if (depth_ == 8) {
          uint8_t* d = dib + 3 * x0;
          const ptrdiff_t step = 3 * dx;
          for (int i = 0; i < count; ++i, raw += 3, d += step) {
            d[0] = g[raw[2]];
            d[1] = g[raw[1]];
            d[2] = g[raw[0]];
          }
        } else {
          for (int i = 0, x = x0; i < count; ++i, x += dx, raw += 6) {
            uint8_t* d = dib + 3 * x;
            uint8_t* l = low + 3 * x;
            d[0] = g[raw[4]], d[1] = g[raw[2]], d[2] = g[raw[0]];
            l[0] = g[raw[5]], l[1] = g[raw[3]], l[2] = g[raw[1]];
          }
        }
        break;
      case 4:
        if (depth_ == 8) {
          for (int i = 0, x = x0; i < count; ++i, x += dx, raw += 2) {
            dib[x] = raw[0];
            alpha[x] = raw[1];
          }
        } else {
          for (int i = 0, x = x0; i < count; ++i, x += dx, raw += 4) {
            dib[x] = raw[0];
            low[x] = raw[1];
            alpha[x] = raw[2];
          }
        }
        break;
      case 6:
        if (depth_ == 8) {
          for (int i = 0, x = x0; i < count; ++i, x += dx, raw += 4) {
            uint8_t* d = dib + 3 * x;
            d[0] = g[raw[2]], d[1] = g[raw[1]], d[2] = g[raw[0]];
            alpha[x] = raw[3];
          }
        } else {
          for (int i = 0, x = x0; i < count; ++i, x += dx, raw += 8) {
            uint8_t* d = dib + 3 * x;
            uint8_t* l = low + 3 * x;
            d[0] = g[raw[4]], d[1] = g[raw[2]], d[2] = g[raw[0]];
            l[0] = g[raw[5]], l[1] = g[raw[3]], l[2] = g[raw[1]];
            alpha[x] = raw[6];
          }
        }
        break;
    }
  }

 private:
  TChunkIHDR& h_;
  const std::array<uint8_t, 256>& gamma_;
  int type_, depth_, width_;
};

// Greys of colour types 0 and 4 through the gamma table in force now.
void ApplyGreyPalette(TPNGObject& png, TChunkIHDR& h) {
  if (h.ColorType != 0 && h.ColorType != 4) return;
  const int n = 1 << h.DibBits();
  std::vector<TRGBQuad> list(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const uint8_t v = png.GammaTable[size_t(MulDiv(i, 255, n - 1))];
    list[size_t(i)] = RGBQuad(v, v, v);
  }
  png.ApplyPalette(TPalette(std::move(list)), true);
}

// ---------------------------------------------------------------- writing

// Fills a raw PNG row from the picture: pass pixel i from column x0 + i * dx.
class TRowLoad {
 public:
  TRowLoad(const TPNGObject& png, const TChunkIHDR& h)
      : h_(h), inverse_(png.InverseGammaTable), type_(h.ColorType), depth_(h.BitDepth), width_(h.Width) {}

  void Load(uint8_t* raw, int count, int y, int x0, int dx) const {
    const uint8_t* dib = h_.Image().ScanLine(y);
    const uint8_t* alpha = h_.AlphaPlane().empty() ? nullptr : h_.AlphaPlane().data() + size_t(y) * size_t(width_);
    const uint8_t* v = inverse_.data();
    switch (type_) {
      case 0:
      case 3:
        if (depth_ == 16) {
          for (int i = 0, x = x0; i < count; ++i, x += dx) {
            raw[2 * i] = dib[x];
            raw[2 * i + 1] = 0;
          }
        } else if (depth_ == 2) {
          // Not reached through a save (the header writes 2-bit pictures as
          // 4-bit ones first); kept consistent for direct use.
          const unsigned scale = type_ == 0 ? 5 : 1;
          for (int i = 0, x = x0; i < count; ++i, x += dx)
            StoreSample(raw, i, 2, std::min(3u, LoadSample(dib, x, 4) / scale));
        } else if (dx == 1 && x0 == 0) {
          std::memcpy(raw, dib, static_cast<size_t>(PngRowBytes(count, type_, depth_)));
        } else if (depth_ == 8) {
          for (int i = 0, x = x0; i < count; ++i, x += dx) raw[i] = dib[x];
        } else {
          for (int i = 0, x = x0; i < count; ++i, x += dx) StoreSample(raw, i, depth_, LoadSample(dib, x, depth_));
        }
        break;
      case 2:
        if (depth_ == 8) {
          const uint8_t* d = dib + 3 * x0;
          const ptrdiff_t step = 3 * dx;
          for (int i = 0; i < count; ++i, raw += 3, d += step) {
            raw[0] = v[d[2]];
            raw[1] = v[d[1]];
            raw[2] = v[d[0]];
          }
        } else {
          for (int i = 0, x = x0; i < count; ++i, x += dx, raw += 6) {
            const uint8_t* d = dib + 3 * x;
            raw[0] = v[d[2]], raw[1] = 0, raw[2] = v[d[1]], raw[3] = 0, raw[4] = v[d[0]], raw[5] = 0;
          }
        }
        break;
      case 4:
        if (depth_ == 8) {
          for (int i = 0, x = x0; i < count; ++i, x += dx, raw += 2) {
            raw[0] = dib[x];
            raw[1] = alpha[x];
          }
        } else {
          for (int i = 0, x = x0; i < count; ++i, x += dx, raw += 4) {
            raw[0] = dib[x], raw[1] = 0, raw[2] = alpha[x], raw[3] = 0;
          }
        }
        break;
      case 6:
        if (depth_ == 8) {
          for (int i = 0, x = x0; i < count; ++i, x += dx, raw += 4) {
            const uint8_t* d = dib + 3 * x;
            raw[0] = v[d[2]], raw[1] = v[d[1]], raw[2] = v[d[0]], raw[3] = alpha[x];
          }
        } else {
          for (int i = 0, x = x0; i < count; ++i, x += dx, raw += 8) {
            const uint8_t* d = dib + 3 * x;
            raw[0] = v[d[2]], raw[1] = 0, raw[2] = v[d[1]], raw[3] = 0;
            raw[4] = v[d[0]], raw[5] = 0, raw[6] = alpha[x], raw[7] = 0;
          }
        }
        break;
    }
  }

 private:
  const TChunkIHDR& h_;
  const std::array<uint8_t, 256>& inverse_;
  int type_, depth_, width_;
};

// Filters one raw row with the heuristic choice from the set: the candidate
// whose bytes most often repeat one of the two before them, ties to the lower
// filter, None when nothing scores.
class TRowFilter {
 public:
  TRowFilter(TPngFilterSet set, size_t maxRowBytes) : set_(set & PngAllFilters) {
    for (int f = 1; f <= 4; ++f)
      if (set_ & (1u << f)) candidates_[f].resize(maxRowBytes);
  }

  // Answers the filter and its bytes (raw itself for None).
  int Pick(const uint8_t* raw, const uint8_t* prior, size_t n, size_t bpp, const uint8_t*& out) {
    if (set_ & PngFilterBit(TPngFilter::Sub)) {
      uint8_t* c = candidates_[1].data();
      for (size_t i = 0; i < std::min(bpp, n); ++i) c[i] = raw[i];
      for (size_t i = bpp; i < n; ++i) c[i] = static_cast<uint8_t>(raw[i] - raw[i - bpp]);
    }
    if (set_ & PngFilterBit(TPngFilter::Up)) {
      uint8_t* c = candidates_[2].data();
      for (size_t i = 0; i < n; ++i) c[i] = static_cast<uint8_t>(raw[i] - prior[i]);
    }
    if (set_ & PngFilterBit(TPngFilter::Average)) {
      uint8_t* c = candidates_[3].data();
      for (size_t i = 0; i < std::min(bpp, n); ++i) c[i] = static_cast<uint8_t>(raw[i] - (prior[i] >> 1));
      for (size_t i = bpp; i < n; ++i) c[i] = static_cast<uint8_t>(raw[i] - ((raw[i - bpp] + prior[i]) >> 1));
    }
    if (set_ & PngFilterBit(TPngFilter::Paeth)) {
      uint8_t* c = candidates_[4].data();
      for (size_t i = 0; i < std::min(bpp, n); ++i) c[i] = static_cast<uint8_t>(raw[i] - prior[i]);
      for (size_t i = bpp; i < n; ++i)
        c[i] = static_cast<uint8_t>(raw[i] - Paeth(raw[i - bpp], prior[i], prior[i - bpp]));
    }
    const int f = Choose(raw, n);
    out = f == 0 ? raw : candidates_[f].data();
    return f;
  }

 private:
  static size_t Score(const uint8_t* c, size_t n) {
    size_t score = 0;
    for (size_t k = 2; k < n; ++k) score += (c[k] == c[k - 1]) | (c[k] == c[k - 2]);
    return score;
  }

  int Choose(const uint8_t* raw, size_t n) const {
    if (set_ == 0 || set_ == PngFilterBit(TPngFilter::None)) return 0;
    int best = 0;
    size_t bestScore = 0;
    for (int f = 0; f <= 4; ++f) {
      if (!(set_ & (1u << f))) continue;
      if (set_ == (1u << f)) return f;
      const size_t score = Score(f == 0 ? raw : candidates_[f].data(), n);
      if (score > bestScore) {
        bestScore = score;
        best = f;
      }
    }
    return best;
  }

  unsigned set_;
  std::vector<uint8_t> candidates_[5];
};

// Deflates into an output buffer of the IDAT size, emitting an IDAT chunk
// every time it fills.
class TIdatDeflater {
 public:
  TIdatDeflater(TStream& stream, int level, int32_t chunkSize)
      : stream_(stream), out_(static_cast<size_t>(chunkSize)) {
    const int r = deflateInit(&z_, std::clamp(level, 0, 9));
    if (r != Z_OK) throw EPNGZLIBError(r);
    z_.next_out = out_.data();
    z_.avail_out = static_cast<uInt>(out_.size());
  }
  ~TIdatDeflater() { deflateEnd(&z_); }
  TIdatDeflater(const TIdatDeflater&) = delete;
  TIdatDeflater& operator=(const TIdatDeflater&) = delete;

  void DeflateToIdat(const uint8_t* data, size_t length) {
    z_.next_in = const_cast<Bytef*>(data);
    z_.avail_in = static_cast<uInt>(length);
    while (z_.avail_in > 0) {
      const int r = deflate(&z_, Z_NO_FLUSH);
      if (r < 0 && r != Z_BUF_ERROR) throw EPNGZLIBError(r);
      if (z_.avail_out == 0) EmitFull();
    }
  }

  void FlushIdat() {
    z_.next_in = nullptr;
    z_.avail_in = 0;
    for (;;) {
      const int r = deflate(&z_, Z_FINISH);
      if (r < 0 && r != Z_BUF_ERROR) throw EPNGZLIBError(r);
      if (z_.avail_out == 0) EmitFull();
      if (r == Z_STREAM_END) break;
    }
    const size_t used = out_.size() - z_.avail_out;
    if (used > 0) EmitIdatChunk(stream_, out_.data(), static_cast<uint32_t>(used));
  }

 private:
  void EmitFull() {
    EmitIdatChunk(stream_, out_.data(), static_cast<uint32_t>(out_.size()));
    z_.next_out = out_.data();
    z_.avail_out = static_cast<uInt>(out_.size());
  }

  TStream& stream_;
  std::vector<uint8_t> out_;
  z_stream z_{};
};

// Collects zlib stream bytes into IDAT chunks of the IDAT size, the last
// one shorter: the same chunks TIdatDeflater emits.
class TIdatChunker {
 public:
  TIdatChunker(TStream& stream, int32_t chunkSize) : stream_(stream), size_(size_t(chunkSize)) {
    buffer_.reserve(size_);
  }
  void Append(const uint8_t* data, size_t length) {
    while (length > 0) {
      const size_t n = std::min(length, size_ - buffer_.size());
      buffer_.insert(buffer_.end(), data, data + n);
      data += n;
      length -= n;
      if (buffer_.size() == size_) Emit();
    }
  }
  void Flush() {
    if (!buffer_.empty()) Emit();
  }

 private:
  void Emit() {
    EmitIdatChunk(stream_, buffer_.data(), static_cast<uint32_t>(buffer_.size()));
    buffer_.clear();
  }
  TStream& stream_;
  size_t size_;
  std::vector<uint8_t> buffer_;
};

// Parallel deflate of a non-interlaced picture, in the manner of pigz: the
// filtered rows are cut into blocks of whole rows of about 128 KiB; each
// block is deflated as raw deflate data on its own, primed with the 32 KiB
// of filtered data before it as its dictionary (so matches may still reach
// back across the cut) and ended with a sync flush, the last one with the
// stream's end. Joined behind one zlib header and followed by the Adler-32
// of the whole data (combined from the blocks' own), they make one valid
// zlib stream, a little longer than the sequential one (the flush markers,
// and no match spans a cut). Blocks are filtered and deflated a window at a
// time, so memory stays a few tens of megabytes.
class TParallelIdatWriter {
 public:
  static constexpr size_t kBlockBytes = size_t(128) << 10;
  static constexpr size_t kDictionaryBytes = size_t(32) << 10;

  TParallelIdatWriter(TPNGObject& png, const TChunkIHDR& h, int rowBytes, int pixelBytes)
      : png_(png), h_(h), rowBytes_(size_t(rowBytes)), pixelBytes_(size_t(pixelBytes)),
        level_(std::clamp(int(png.DeflateLevel), 0, 9)),
        rowsPerBlock_(int(std::max<size_t>(1, kBlockBytes / (rowBytes_ + 1)))),
        blocks_((h.Height + rowsPerBlock_ - 1) / rowsPerBlock_) {}

  // Worth it with at least two blocks and two threads.
  bool Worthwhile() const { return blocks_ >= 2 && TThreadPool::Shared().ThreadCount() >= 2; }

  void Write(TStream& stream) {
    TIdatChunker out(stream, png_.IdatChunkSize());
    // The zlib header deflateInit would write for this level (no dictionary).
    const unsigned flags = level_ < 2 ? 0 : level_ < 6 ? 1 : level_ == 6 ? 2 : 3;
    unsigned header = (0x78u << 8) | (flags << 6);
    header += 31 - header % 31;
    const uint8_t head[2] = {uint8_t(header >> 8), uint8_t(header)};
    out.Append(head, 2);

    // Enough blocks per window that a thread slowed by other work holds the
    // rest up rarely; about 16 MB of filtered rows.
    const int window = 16 * TThreadPool::Shared().ThreadCount();
    std::vector<TBlock> slots(static_cast<size_t>(window));
    std::vector<uint8_t> dictionary;  // the tail of the block before the window
    uLong adler = adler32(0, nullptr, 0);
    for (int first = 0; first < blocks_; first += window) {
      const int count = std::min(window, blocks_ - first);
      // Filtering needs only the raw rows, so blocks filter independently;
      // deflating a block needs the filtered tail of the one before it.
      TThreadPool::Shared().ParallelRows(0, count, 1, [&](int b0, int b1) {
        for (int b = b0; b < b1; ++b) Filter(first + b, slots[size_t(b)]);
      });
      TThreadPool::Shared().ParallelRows(0, count, 1, [&](int b0, int b1) {
        for (int b = b0; b < b1; ++b) {
          const std::vector<uint8_t>& before = b == 0 ? dictionary : slots[size_t(b) - 1].Filtered;
          Deflate(first + b, before, slots[size_t(b)]);
        }
      });
      for (int b = 0; b < count; ++b) {
        const TBlock& block = slots[size_t(b)];
        adler = adler32_combine(adler, block.Adler, z_off_t(block.Filtered.size()));
        out.Append(block.Deflated.data(), block.Deflated.size());
      }
      const std::vector<uint8_t>& last = slots[size_t(count) - 1].Filtered;
      dictionary.assign(last.end() - std::ptrdiff_t(std::min(last.size(), kDictionaryBytes)), last.end());
    }
    const uint8_t tail[4] = {uint8_t(adler >> 24), uint8_t(adler >> 16), uint8_t(adler >> 8), uint8_t(adler)};
    out.Append(tail, 4);
    out.Flush();
  }

 private:
  struct TBlock {
    std::vector<uint8_t> Filtered, Deflated;
    uLong Adler = 0;
  };

  // The filter bytes and filtered rows of block Index, as the sequential
  // writer produces them (the raw row before the block as the prior one).
  void Filter(int Index, TBlock& block) const {
    const int y0 = Index * rowsPerBlock_, y1 = std::min(h_.Height, y0 + rowsPerBlock_);
    TRowLoad load(png_, h_);
    TRowFilter filter(png_.FilterSet, rowBytes_);
    std::vector<uint8_t> current(rowBytes_ + 1, 0), prior(rowBytes_ + 1, 0);
    if (y0 > 0) load.Load(prior.data(), h_.Width, y0 - 1, 0, 1);
    block.Filtered.resize(size_t(y1 - y0) * (rowBytes_ + 1));
    uint8_t* dst = block.Filtered.data();
    for (int y = y0; y < y1; ++y) {
      load.Load(current.data(), h_.Width, y, 0, 1);
      const uint8_t* out = nullptr;
      *dst++ = static_cast<uint8_t>(filter.Pick(current.data(), prior.data(), rowBytes_, pixelBytes_, out));
      std::memcpy(dst, out, rowBytes_);
      dst += rowBytes_;
      std::swap(current, prior);
    }
  }

  void Deflate(int Index, const std::vector<uint8_t>& before, TBlock& block) const {
    const bool last = Index == blocks_ - 1;
    z_stream z{};
    // Raw deflate data: the header and the check value are the writer's.
    int r = deflateInit2(&z, level_, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    if (r != Z_OK) throw EPNGZLIBError(r);
    struct TEnd {
      z_stream& z;
      ~TEnd() { deflateEnd(&z); }
    } end{z};
    if (Index > 0) {
      const size_t n = std::min(before.size(), kDictionaryBytes);
      r = deflateSetDictionary(&z, before.data() + (before.size() - n), uInt(n));
      if (r != Z_OK) throw EPNGZLIBError(r);
    }
    block.Deflated.resize(deflateBound(&z, uLong(block.Filtered.size())) + 16);
    z.next_in = block.Filtered.data();
    z.avail_in = uInt(block.Filtered.size());
    z.next_out = block.Deflated.data();
    z.avail_out = uInt(block.Deflated.size());
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
      r = deflate(&z, flush);
      if (r < 0 && r != Z_BUF_ERROR) throw EPNGZLIBError(r);
      if (last ? r == Z_STREAM_END : z.avail_in == 0 && z.avail_out > 0) break;
      if (z.avail_out == 0) {
        const size_t used = block.Deflated.size();
        block.Deflated.resize(used * 2);
        z.next_out = block.Deflated.data() + used;
        z.avail_out = uInt(block.Deflated.size() - used);
      }
    }
    block.Deflated.resize(block.Deflated.size() - z.avail_out);
    block.Adler = adler32(adler32(0, nullptr, 0), block.Filtered.data(), uInt(block.Filtered.size()));
  }

  TPNGObject& png_;
  const TChunkIHDR& h_;
  size_t rowBytes_, pixelBytes_;
  int level_, rowsPerBlock_, blocks_;
};

}  // namespace

bool TChunkIDAT::ReadData(TStream& stream, const std::string& name, uint32_t size) {
  name_ = name;
  data_.clear();
  TPNGObject& png = Owner();
  TChunkIHDR* header = OwnerHeader();
  TIdatInflater inflater(stream, size);
  if (!header || !header->HasImage()) {
    // Nothing to decode into: pass the chunk by.
    inflater.Finish();
    return true;
  }
  TChunkIHDR& h = *header;
  if (h.Paletted()) ApplyGreyPalette(png, h);

  int rowBytes = 0, pixelBytes = 0;
  png.RowInfo(rowBytes, pixelBytes);
  std::vector<uint8_t> bufferA(size_t(rowBytes) + 1, 0), bufferB(size_t(rowBytes) + 1, 0);
  uint8_t* current = bufferA.data();
  uint8_t* prior = bufferB.data();
  TRowStore store(png, h);

  if (png.Interlace == 0) {
    for (int y = 0; y < h.Height; ++y) {
      if (inflater.InflateRowData(current, size_t(rowBytes) + 1) == 0) break;
      ReverseRowFilter(current, prior, size_t(rowBytes), size_t(pixelBytes));
      store.Store(current + 1, h.Width, y, 0, 1);
      std::swap(current, prior);
    }
  } else {
    for (const TAdam7Pass& pass : kAdam7) {
      const int columns = PassColumns(h.Width, pass);
      const int64_t passBytes = PngRowBytes(columns, h.ColorType, h.BitDepth);
      std::memset(prior, 0, size_t(rowBytes) + 1);
      if (passBytes == 0) continue;
      for (int y = pass.firstRow; y < h.Height; y += pass.rowStep) {
        if (inflater.InflateRowData(current, size_t(passBytes) + 1) == 0) break;
        ReverseRowFilter(current, prior, size_t(passBytes), size_t(pixelBytes));
        store.Store(current + 1, columns, y, pass.firstColumn, pass.columnStep);
        std::swap(current, prior);
      }
    }
  }
  inflater.Finish();
  return true;
}

bool TChunkIDAT::WriteChunk(TStream& stream) {
  TPNGObject& png = Owner();
  const TChunkIHDR& h = png.HeaderChunk();
  int rowBytes = 0, pixelBytes = 0;
  png.RowInfo(rowBytes, pixelBytes);
  const bool hasImage = h.HasImage();

  if (hasImage && png.Interlace == 0 && png.ParallelDeflate) {
    TParallelIdatWriter parallel(png, h, rowBytes, pixelBytes);
    if (parallel.Worthwhile()) {
      parallel.Write(stream);
      return true;
    }
  }

  std::vector<uint8_t> currentRow(size_t(rowBytes) + 1, 0), priorRow(size_t(rowBytes) + 1, 0);
  TRowFilter filter(png.FilterSet, size_t(rowBytes));
  TRowLoad load(png, h);
  TIdatDeflater deflater(stream, png.DeflateLevel, png.IdatChunkSize());

  auto emitRow = [&](size_t n) {
    const uint8_t* out = nullptr;
    const uint8_t type = static_cast<uint8_t>(filter.Pick(currentRow.data(), priorRow.data(), n, size_t(pixelBytes), out));
    deflater.DeflateToIdat(&type, 1);
    deflater.DeflateToIdat(out, n);
    // The raw row becomes the prior one of the next row.
    std::swap(currentRow, priorRow);
  };

  if (hasImage) {
    if (png.Interlace == 0) {
      for (int y = 0; y < h.Height; ++y) {
        load.Load(currentRow.data(), h.Width, y, 0, 1);
        emitRow(size_t(rowBytes));
      }
    } else {
      for (const TAdam7Pass& pass : kAdam7) {
        const int columns = PassColumns(h.Width, pass);
        const int64_t passBytes = PngRowBytes(columns, h.ColorType, h.BitDepth);
        std::fill(priorRow.begin(), priorRow.end(), uint8_t(0));
        if (passBytes == 0) continue;
        for (int y = pass.firstRow; y < h.Height; y += pass.rowStep) {
          std::fill(currentRow.begin(), currentRow.end(), uint8_t(0));
          load.Load(currentRow.data(), columns, y, pass.firstColumn, pass.columnStep);
          emitRow(size_t(passBytes));
        }
      }
    }
  }
  deflater.FlushIdat();
  return true;
}
