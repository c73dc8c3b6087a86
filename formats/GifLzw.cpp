// The LZW coding of GIF pixel data: the decoder that fills a frame's index
// buffer while the file is read, and the encoder (hash table, bit packing,
// 255-byte sub-blocks) that writes it.
#include <algorithm>
#include <cstring>
#include <new>

#include "formats/GifImage.h"

// ---------------------------------------------------------------- decoder

namespace {

// The decoder's state for one frame. The chain walk of a string is bounded
// (the table holds at most 4096 strings, the stack 8192 pixels), so a table
// that a crafted file makes cyclic raises instead of looping.
class TLZWDecoder {
 public:
  TLZWDecoder(TStream& stream, TGIFSubImage& frame) : stream_(stream), frame_(frame) {}

  // False when there is no code size byte.
  bool Start() {
    uint8_t size = 0;
    if (stream_.Read(&size, 1) != 1) return false;
    // A code size of 12 or more would put the clear code beyond the tables.
    if (size >= 12) RaiseGifError(GifInvalidDataText);
    codeSize_ = size;
    clear_ = 1 << size;
    end_ = clear_ + 1;
    codeBits_ = size + 1;
    limit_ = 2 * clear_;
    nextFree_ = clear_ + 2;
    return true;
  }

  // The next pixel value; negative when the data ends.
  int Next() {
    if (sp_ > 0) return stack_[--sp_];
    return Decode();
  }

  // Up to Count pixels into Out; answers how many (fewer when the data
  // ends). The rest of a string goes out of the stack in one run.
  int64_t Fill(uint8_t* Out, int64_t Count) {
    int64_t i = 0;
    while (i < Count) {
      if (sp_ > 0) {
        const int64_t n = std::min<int64_t>(sp_, Count - i);
        for (int64_t k = 0; k < n; ++k) Out[i + k] = uint8_t(stack_[sp_ - 1 - k]);
        sp_ -= int(n);
        i += n;
        continue;
      }
      const int v = Decode();
      if (v < 0) break;
      Out[i++] = uint8_t(v);
    }
    return i;
  }

  // Moves the stream past the rest of the image data.
  void Drain() {
    if (terminatorSeen_) return;
    SkipSubBlocks();
    ended_ = terminatorSeen_ = true;
  }

 private:
  void SkipSubBlocks() {
    for (;;) {
      uint8_t n = 0;
      if (stream_.Read(&n, 1) != 1 || n == 0) return;
      const int64_t remaining = stream_.Remaining();
      if (n > remaining) {
        stream_.Seek(0, TSeekOrigin::soEnd);
        return;
      }
      stream_.Seek(n, TSeekOrigin::soCurrent);
    }
  }

  int ReadCode(int n) {
    if (startFlag_) {
      startFlag_ = false;
      return clear_;
    }
    if (bitPos_ + n >= bitEnd_) {
      if (ended_) {
        if (bitPos_ >= bitEnd_) frame_.ReportWarning(1, GifBitBufferUnderrunText);
        return -1;
      }
      buffer_[0] = buffer_[bytesHeld_ - 2];
      buffer_[1] = buffer_[bytesHeld_ - 1];
      uint8_t length = 0;
      if (stream_.Read(&length, 1) != 1) return -1;
      int len = length;
      if (len != 0) {
        const int64_t remaining = stream_.Remaining();
        if (len > remaining) {
          frame_.ReportWarning(1, GifPrematureEndText);
          len = int(std::max<int64_t>(0, remaining));
        }
        ReadExact(stream_, buffer_ + 2, len);
      } else {
        terminatorSeen_ = ended_ = true;
      }
      // Bytes past the held ones stay zero, so that a code read across the
      // end of the data never sees stale bits of an earlier block.
      std::memset(buffer_ + 2 + len, 0, sizeof buffer_ - 2 - size_t(len));
      bytesHeld_ = len + 2;
      bitPos_ = bitPos_ - bitEnd_ + 16;
      bitEnd_ = (len + 2) * 8;
      // A code longer than what the two carried bytes and an empty block
      // hold cannot be read; nothing valid reaches this.
      if (bitPos_ < 0 || bitPos_ / 8 + 3 > int(sizeof buffer_)) return -1;
    }
    const int byte = bitPos_ >> 3;
    const uint32_t v = uint32_t(buffer_[byte]) | (uint32_t(buffer_[byte + 1]) << 8) |
                       (uint32_t(buffer_[byte + 2]) << 16);
    const int code = int((v >> (bitPos_ & 7)) & ((1u << n) - 1));
    bitPos_ += n;
    return code;
  }

  void Push(int v) {
    if (sp_ >= StackSize) RaiseGifError(GifCircularTableText);
    stack_[sp_++] = uint16_t(v);
  }

  int Decode() {
    for (;;) {
      int code = ReadCode(codeBits_);
      if (code < 0) return code;
      if (code == clear_) {
        for (int i = 0; i < clear_; ++i) {
          prefix_[i] = 0;
          suffix_[i] = uint16_t(i);
        }
        std::fill(prefix_ + clear_, prefix_ + TableSize, uint16_t(0));
        std::fill(suffix_ + clear_, suffix_ + TableSize, uint16_t(0));
        codeBits_ = codeSize_ + 1;
        limit_ = 2 * clear_;
        nextFree_ = clear_ + 2;
        sp_ = 0;
        do {
          code = ReadCode(codeBits_);
        } while (code == clear_);
        if (code < 0) return code;
        firstCode_ = oldCode_ = code;
        return code;
      }
      if (code == end_) {
        Drain();
        return -2;
      }
      const int incoming = code;
      if (code >= nextFree_) {
        Push(firstCode_);
        code = oldCode_;
      }
      int steps = 0;
      while (code >= clear_) {
        if (++steps > TableSize) RaiseGifError(GifCircularTableText);
        Push(suffix_[code]);
        if (prefix_[code] == code) RaiseGifError(GifCircularTableText);
        code = prefix_[code];
      }
      firstCode_ = suffix_[code];
      Push(firstCode_);
      if (nextFree_ <= 4095) {
        prefix_[nextFree_] = uint16_t(oldCode_);
        suffix_[nextFree_] = uint16_t(firstCode_);
        ++nextFree_;
        if (nextFree_ >= limit_ && limit_ <= 4095) {
          limit_ *= 2;
          ++codeBits_;
        }
      }
      oldCode_ = incoming;
      return stack_[--sp_];
    }
  }

  static constexpr int TableSize = 4096;
  static constexpr int StackSize = 8192;

  TStream& stream_;
  TGIFSubImage& frame_;
  int codeSize_ = 0, clear_ = 0, end_ = 0, codeBits_ = 0, limit_ = 0, nextFree_ = 0;
  uint16_t prefix_[TableSize] = {};
  uint16_t suffix_[TableSize] = {};
  uint16_t stack_[StackSize] = {};
  int sp_ = 0;
  int firstCode_ = 0, oldCode_ = 0;
  // Two bytes carried over, up to 255 of the current block, and slack so
  // that a three-byte fetch at the end stays inside.
  uint8_t buffer_[2 + 255 + 4] = {};
  int bitPos_ = 0, bitEnd_ = 0, bytesHeld_ = 2;
  bool startFlag_ = true, ended_ = false, terminatorSeen_ = false;
};

// Interlace passes: first row, step.
constexpr int kPassStart[4] = {0, 4, 2, 1};
constexpr int kPassStep[4] = {8, 8, 4, 2};

}  // namespace

void TGIFSubImage::DecodePixels(TStream& Stream) {
  const int64_t w = width_, h = height_;
  const int64_t area = w * h;
  if (area > 0) {
    CheckBitmapSize(w, h, 8);
    // A code is at least one bit and gives a string of at most 8192 pixels (the stack):
    // a frame larger than that cannot come from what the stream holds.
    if (area > (Stream.Remaining() + 1) * 8 * 8192) RaiseGifError(GifPrematureEndText);
    if (image_) {
      if (image_->loadedPixels_ + area > image_->MaxTotalPixels) RaiseGifError(GifDibAllocationText);
      image_->loadedPixels_ += area;
    }
  }
  const uint8_t fill = IsTransparent ? uint8_t(TransparentIndex()) : 0;
  try {
    PixelData.assign(size_t(area), fill);
  } catch (const std::bad_alloc&) {
    RaiseGifError(GifDibAllocationText);
  }

  auto decoder = std::make_unique<TLZWDecoder>(Stream, *this);
  if (!decoder->Start()) return;
  uint8_t* pixels = PixelData.data();
  if (!IsInterlaced()) {
    decoder->Fill(pixels, area);
  } else {
    bool stopped = false;
    for (int pass = 0; pass < 4 && !stopped; ++pass)
      for (int64_t y = kPassStart[pass]; y < h && !stopped; y += kPassStep[pass])
        stopped = decoder->Fill(pixels + y * w, w) < w;
  }
  // In a well-formed frame this reads the end code, which moves the stream
  // past the rest of the image data.
  decoder->Next();
  // Data beyond the frame's pixels: skip it, so the next block is read from
  // its start.
  decoder->Drain();
}

// ---------------------------------------------------------------- writer

TGIFWriter::~TGIFWriter() {
  try {
    if (filled_ > 0) FlushSubBlock();
  } catch (...) {
    // The encoder flushes explicitly; this only runs on an error path.
  }
}

int64_t TGIFWriter::Read(void*, int64_t) { throw Exception(GifInvalidStreamOpText); }
int64_t TGIFWriter::Seek(int64_t, TSeekOrigin) { throw Exception(GifInvalidStreamOpText); }
void TGIFWriter::SetSize(int64_t) { throw Exception(GifInvalidStreamOpText); }

int64_t TGIFWriter::Write(const void* Buffer, int64_t Count) {
  const auto* p = static_cast<const uint8_t*>(Buffer);
  for (int64_t i = 0; i < Count; ++i) PutByte(p[i]);
  return Count;
}

void TGIFWriter::FlushSubBlock() {
  if (filled_ == 0) return;
  buffer_[0] = uint8_t(filled_);
  const int n = filled_ + 1;
  filled_ = 0;
  target_.WriteBuffer(buffer_, n);
}

// ---------------------------------------------------------------- hash table

void THashTable::ResetTable() { std::memset(cells_, 0xFF, sizeof cells_); }

// ---------------------------------------------------------------- encoder

void TGIFEncoder::EncodeFrame(TStream& Stream, int BitsPerPixel, int ColorCount, const uint8_t* Pixels,
                              bool Interlaced, int Height, int Width) {
  codeSize_ = std::max(2, BitsPerPixel);
  WriteStreamByte(Stream, uint8_t(codeSize_));
  initialBits_ = codeSize_ + 1;
  codeBits_ = initialBits_;
  maxCode_ = (1 << codeBits_) - 1;
  clearCode_ = 1 << codeSize_;
  endCode_ = clearCode_ + 1;
  firstFree_ = clearCode_ + 2;
  bucket_ = 0;
  bucketBits_ = 0;
  clearFlag_ = false;
  pixels_ = Pixels;
  width_ = Width;
  height_ = Height;
  colorCount_ = ColorCount;
  interlaced_ = Interlaced;
  TGIFWriter writer(Stream);
  writer_ = &writer;
  if (Width > 0 && Height > 0 && Pixels) EncodeAll();
  EmitCode(endCode_);
  writer.FlushSubBlock();
  writer_ = nullptr;
  WriteStreamByte(Stream, 0);
}

void TGIFEncoder::EmitCode(int Code) {
  bucket_ |= uint32_t(Code) << bucketBits_;
  bucketBits_ += codeBits_;
  while (bucketBits_ >= 8) {
    writer_->PutByte(uint8_t(bucket_));
    bucket_ >>= 8;
    bucketBits_ -= 8;
  }
  if (Code == endCode_ && bucketBits_ > 0) {
    writer_->PutByte(uint8_t(bucket_));
    bucket_ = 0;
    bucketBits_ = 0;
  }
}

void TLZWEncoder::EmitCode(int Code) {
  TGIFEncoder::EmitCode(Code);
  if (clearFlag_) {
    codeBits_ = initialBits_;
    maxCode_ = (1 << initialBits_) - 1;
    clearFlag_ = false;
  } else if (nextFree_ > maxCode_) {
    ++codeBits_;
    maxCode_ = codeBits_ >= 12 ? 4096 : (1 << codeBits_) - 1;
  }
}

void TLZWEncoder::EmitClear() {
  clearFlag_ = true;
  EmitCode(clearCode_);
  table_->ResetTable();
  nextFree_ = firstFree_;
}

void TLZWEncoder::EncodeAll() {
  table_ = std::make_unique<THashTable>();
  nextFree_ = firstFree_;
  EmitClear();
  // The rows in the order of the walk (interlaced: the four passes).
  std::vector<int> rows;
  rows.reserve(size_t(height_));
  if (!interlaced_) {
    for (int y = 0; y < height_; ++y) rows.push_back(y);
  } else {
    for (int pass = 0; pass < 4; ++pass)
      for (int y = kPassStart[pass]; y < height_; y += kPassStep[pass]) rows.push_back(y);
  }
  bool first = true;
  for (int y : rows) {
    const uint8_t* row = pixels_ + int64_t(y) * width_;
    for (int x = 0; x < width_; ++x) {
      const int pixel = row[x];
      if (pixel >= colorCount_) RaiseGifError(GifColorNotInTableText);
      if (first) {
        prefix_ = pixel;
        first = false;
        continue;
      }
      const uint32_t key = (uint32_t(prefix_) << 8) | uint32_t(pixel);
      const int code = table_->FindKey(key);
      if (code >= 0) {
        prefix_ = code;
        continue;
      }
      EmitCode(prefix_);
      prefix_ = pixel;
      if (nextFree_ < 4095) {
        table_->AddKey(key, nextFree_);
        ++nextFree_;
      } else {
        EmitClear();
      }
    }
  }
  EmitCode(prefix_);
  table_.reset();
}

void TGIFSubImage::EncodePixels(TStream& Stream) {
  int bits, count;
  if (LocalColorMap.Count() > 0) {
    count = LocalColorMap.Count();
    bits = LocalColorMap.EntryBits();
  } else {
    bits = image_ ? image_->BitsPerPixel() : 8;
    if (bits <= 0) bits = 1;
    count = 1 << bits;
  }
  TLZWEncoder encoder;
  encoder.EncodeFrame(Stream, bits, count, GetEmpty() ? nullptr : PixelData.data(), IsInterlaced(),
                      height_, width_);
}
