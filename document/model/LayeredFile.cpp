#include "document/model/LayeredFile.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "document/model/LayerUtils.h"
#include "document/model/LayeredDocument.h"
#include "formats/BmpOE2.h"
#include "formats/FileRoutines.h"
#include "pixel/Progress.h"
#include "pixel/StretchEx.h"
#include "pixel/ThreadPool.h"
#include "pixel/Thumbnails.h"
#include "platform/core/Exceptions.h"
#include "platform/core/FoncUtils.h"
#include "platform/core/Numbers.h"
#include "platform/core/Stream.h"
#include "platform/core/Texts.h"
#include "platform/graphics/Bitmap.h"

// The records copy the adjustment and shadow structures byte for byte.
static_assert(std::endian::native == std::endian::little, "the layered file is little-endian");

uint8_t LayeredFileCompression = 1;
bool CropLayersOnSave = true;
int LayeredPreviewSize = 150;
bool LayeredFileParallelInflate = true;

void ResetLayeredFileSettings() {
  LayeredFileCompression = 1;
  CropLayersOnSave = true;
  LayeredPreviewSize = 150;
  LayeredFileParallelInflate = true;
}

namespace {

constexpr uint8_t kRaw = 0, kZlib = 1;
constexpr char kThumbnail[] = "Thumbnail";
constexpr int kThumbnailSize = 9;
// Layer offsets beyond this are no document's; keeping them below 2^29
// keeps every sum of two of them and a bitmap side inside 32 bits for the
// code that places layers.
constexpr int32_t kMaxPlacement = int32_t(1) << 29;
// Deflate never expands data more than 1032 times (one 258-byte match per
// two bits), so a block claiming more than that from the bytes left in the
// file cannot be whole; it is refused before its bitmap is allocated.
constexpr int64_t kMaxInflateRatio = 1032;
constexpr size_t kZChunk = 256 * 1024;

[[noreturn]] void InvalidData() { throw EReadError(LayeredReadErrorText); }
[[noreturn]] void InvalidCompressionOnRead() { throw EReadError("Invalid compression mode !"); }
[[noreturn]] void InvalidCompressionOnWrite() { throw EWriteError("Invalid compression mode !"); }

int32_t ReadI32(TStream& S) { return S.ReadValue<int32_t>(); }
uint8_t ReadU8(TStream& S) { return S.ReadValue<uint8_t>(); }
void WriteI32(TStream& S, int32_t V) { S.WriteValue(V); }
void WriteU8(TStream& S, uint8_t V) { S.WriteValue(V); }

uint8_t CheckedWriteCompression() {
  if (LayeredFileCompression != kRaw && LayeredFileCompression != kZlib) InvalidCompressionOnWrite();
  return LayeredFileCompression;
}

// A 24-bit view of a bitmap: the bitmap itself, or a converted copy.
class T24BitSource {
 public:
  explicit T24BitSource(const TBitmap& B) : b_(&B) {
    if (B.PixelFormat() != TPixelFormat::pf24bit) {
      copy_ = B;
      copy_.SetPixelFormat(TPixelFormat::pf24bit);
      b_ = &copy_;
    }
  }
  const TBitmap& operator*() const { return *b_; }
  const TBitmap* operator->() const { return b_; }

 private:
  const TBitmap* b_;
  TBitmap copy_;
};

// The stored size of a block, checked before anything is allocated: both
// sides at least 1 (writers store blocks of non-empty bitmaps only) and the
// 24-bit bitmap within the bitmap caps.
void ReadBlockSize(TStream& S, int& W, int& H) {
  W = ReadI32(S);
  H = ReadI32(S);
  if (W < 1 || H < 1) InvalidData();
  try {
    CheckBitmapSize(W, H, 24);
  } catch (const Exception&) {
    InvalidData();
  }
}

// ---- zlib streams -----------------------------------------------------

// One zlib stream written into a TStream as it is fed.
class TDeflateWriter {
 public:
  explicit TDeflateWriter(TStream& Out) : out_(Out), buffer_(kZChunk) {
    if (deflateInit(&z_, Z_DEFAULT_COMPRESSION) != Z_OK) throw EWriteError("Compression error");
  }
  ~TDeflateWriter() { deflateEnd(&z_); }
  TDeflateWriter(const TDeflateWriter&) = delete;
  TDeflateWriter& operator=(const TDeflateWriter&) = delete;

  void Write(const void* Data, size_t Count) {
    z_.next_in = static_cast<Bytef*>(const_cast<void*>(Data));
    z_.avail_in = static_cast<uInt>(Count);
    while (z_.avail_in > 0) Pump(Z_NO_FLUSH);
  }
  void Finish() {
    while (Pump(Z_FINISH) != Z_STREAM_END) {
    }
  }

 private:
  int Pump(int Flush) {
    z_.next_out = buffer_.data();
    z_.avail_out = static_cast<uInt>(buffer_.size());
    const int r = deflate(&z_, Flush);
    if (r == Z_STREAM_ERROR) throw EWriteError("Compression error");
    const size_t n = buffer_.size() - z_.avail_out;
    if (n > 0) out_.WriteBuffer(buffer_.data(), static_cast<int64_t>(n));
    return r;
  }

  TStream& out_;
  z_stream z_{};
  std::vector<Bytef> buffer_;
};

// One zlib stream read from a TStream: Read fills exactly the bytes asked
// for, Finish checks that the stream ends there and leaves the TStream just
// after its last byte. A stream that is damaged, ends early or holds more
// than expected is invalid data.
class TInflateReader {
 public:
  explicit TInflateReader(TStream& In) : in_(In), buffer_(kZChunk) {
    if (inflateInit(&z_) != Z_OK) throw EReadError("Decompression error");
  }
  ~TInflateReader() { inflateEnd(&z_); }
  TInflateReader(const TInflateReader&) = delete;
  TInflateReader& operator=(const TInflateReader&) = delete;

  void Read(void* Dst, size_t Count) {
    z_.next_out = static_cast<Bytef*>(Dst);
    z_.avail_out = static_cast<uInt>(Count);
    while (z_.avail_out > 0) {
      if (ended_) InvalidData();  // the stream ended before the data did
      Step();
    }
  }

  void Finish() {
    Bytef extra;
    while (!ended_) {
      z_.next_out = &extra;
      z_.avail_out = 1;
      Step();
      if (z_.avail_out == 0) InvalidData();  // more data than the block holds
    }
    // Give back what was read beyond the stream's end.
    if (z_.avail_in > 0) in_.Seek(-static_cast<int64_t>(z_.avail_in), TSeekOrigin::soCurrent);
    z_.avail_in = 0;
  }

 private:
  void Step() {
    if (z_.avail_in == 0 && !eof_) {
      const int64_t n = in_.Read(buffer_.data(), static_cast<int64_t>(buffer_.size()));
      if (n <= 0) eof_ = true;
      z_.next_in = buffer_.data();
      z_.avail_in = static_cast<uInt>(std::max<int64_t>(n, 0));
    }
    const int r = inflate(&z_, Z_NO_FLUSH);
    if (r == Z_STREAM_END) {
      ended_ = true;
    } else if (r == Z_BUF_ERROR) {
      if (eof_ && z_.avail_in == 0) InvalidData();  // cut short
    } else if (r != Z_OK) {
      InvalidData();
    }
  }

  TStream& in_;
  z_stream z_{};
  std::vector<Bytef> buffer_;
  bool eof_ = false;
  bool ended_ = false;
};

// The zlib streams report through the stream progress hook: stage 0 with
// the row count, stage 1 per row, and the end also when an error passes.
class TZProgress {
 public:
  TZProgress(bool Report, int Rows) {
    if (!Report) return;
    HookZStreamProgress(event_);
    event_(0, Rows);
  }
  ~TZProgress() {
    if (!event_) return;
    try {
      event_(2, 0);
    } catch (...) {
    }
  }
  void Row(int Y) {
    if (event_) event_(1, Y);
  }

 private:
  TZStreamProgressEvent event_;
};

// The raw forms report per row.
class TRowProgress {
 public:
  TRowProgress(bool Report, int Rows) {
    if (Report) scope_.emplace(Rows);
  }
  void Row(int Y) {
    if (scope_) scope_->Step(Y);
  }

 private:
  std::optional<TFilterProgressScope> scope_;
};

// A zlib length field: written as 0, patched when the stream is complete
// with the bytes from the field's start to the end of the stream.
class TLengthPatch {
 public:
  explicit TLengthPatch(TStream& S) : s_(S), pos_(S.Position()) { WriteI32(S, 0); }
  void Patch() {
    const int64_t end = s_.Position();
    const int64_t length = end - pos_;
    if (length > INT32_MAX) throw EWriteError("Block too large");
    s_.SetPosition(pos_);
    WriteI32(s_, static_cast<int32_t>(length));
    s_.SetPosition(end);
  }

 private:
  TStream& s_;
  int64_t pos_;
};

// ---- colour and mask pixel data ----------------------------------------

TRect Whole(const TBitmap& B) { return TRect{0, 0, B.Width(), B.Height()}; }

// The colour pixel data of the part Part of a 24-bit bitmap, as the bitmap
// cut to that part would store them.
void WriteColourData(const TBitmap& B, TRect Part, TStream& S, uint8_t Mode, bool Report) {
  const int w = Part.Width(), h = Part.Height();
  const size_t rowBytes = size_t(w) * 3;
  const size_t left = size_t(Part.Left) * 3;
  WriteI32(S, w);
  WriteI32(S, h);
  if (Mode == kRaw) {
    TRowProgress progress(Report, h);
    for (int y = 0; y < h; ++y) {
      progress.Row(y);
      S.WriteBuffer(B.ScanLine(Part.Top + y) + left, static_cast<int64_t>(rowBytes));
    }
    return;
  }
  // Device-independent layout: bottom row first, rows padded with zeros.
  TLengthPatch length(S);
  {
    TZProgress progress(Report, h);
    TDeflateWriter z(S);
    static constexpr uint8_t zeros[4] = {0, 0, 0, 0};
    const size_t pad = size_t(BytesPerScanline(w, 24)) - rowBytes;
    for (int i = 0; i < h; ++i) {
      progress.Row(i);
      z.Write(B.ScanLine(Part.Bottom - 1 - i) + left, rowBytes);
      if (pad) z.Write(zeros, pad);
    }
    z.Finish();
  }
  length.Patch();
}

// The image block of a part of a bitmap; the transparent colour is the
// one the part would have on its own (automatic: its bottom-left pixel).
void WriteImageBlockPart(const TBitmap& Bitmap, TRect Part, TStream& S, bool Report = true) {
  const uint8_t mode = CheckedWriteCompression();
  const T24BitSource b(Bitmap);
  WriteU8(S, mode);
  WriteColourData(*b, Part, S, mode, Report);
  WriteU8(S, Bitmap.Transparent() ? 1 : 0);
  WriteI32(S, Bitmap.TransparentColorIsAuto() ? Bitmap.GetPixelColor(Part.Left, Part.Bottom - 1)
                                               : Bitmap.TransparentColor());
}

void WriteMaskBlockPart(const TBitmap& Bitmap, TRect Part, TStream& S, bool Report = true) {
  const uint8_t mode = CheckedWriteCompression();
  const T24BitSource b(Bitmap);
  const int w = Part.Width(), h = Part.Height();
  WriteU8(S, mode);
  WriteI32(S, w);
  WriteI32(S, h);
  std::vector<uint8_t> row(size_t(std::max(w, 0)));
  auto pack = [&](int y) {
    const uint8_t* p = b->ScanLine(Part.Top + y) + 3 * Part.Left;
    for (int x = 0; x < w; ++x) row[size_t(x)] = p[3 * x];
  };
  if (mode == kRaw) {
    TRowProgress progress(Report, h);
    for (int y = 0; y < h; ++y) {
      progress.Row(y);
      pack(y);
      S.WriteBuffer(row.data(), w);
    }
    return;
  }
  TLengthPatch length(S);
  {
    TZProgress progress(Report, h);
    TDeflateWriter z(S);
    for (int y = 0; y < h; ++y) {
      progress.Row(y);
      pack(y);
      z.Write(row.data(), row.size());
    }
    z.Finish();
  }
  length.Patch();
}

struct TBlockSize {
  int W = 0, H = 0;
};

// ---- parallel inflation -----------------------------------------------------
//
// Every zlib block is its own stream, but where one ends is known only by
// inflating it. The stored lengths (which the reading proper never trusts)
// give where each would end: a first walk over the records follows them to
// find the blocks ahead, and the blocks are inflated on the pool, each
// checked to give exactly its size and to end exactly where its stored
// length says. The reading proper then walks the file as always and takes a
// checked block when it meets it at that very place, with the same size and
// role; anything else (a wrong length, damage, a block the walk did not
// reach) it reads in sequence as before, so files read and fail exactly as
// they always did.

class TBlockPlan;
void ReadRecord(TStream& S, TLayerItem& L, bool KeepPixels, TBlockPlan* Plan = nullptr);

// The walk gives up at the first thing it cannot follow.
struct EStopScan {};

class TBlockPlan {
 public:
  struct TBlock {
    int64_t Start = 0, Length = 0;  // the stream's bytes, by the stored length
    int W = 0, H = 0;
    bool Mask = false;  // mask rows of W bytes, else 24-bit rows stored bottom-up
    bool Keep = false;  // pixels wanted (not the discarded "Preview" record)
    const uint8_t* Bytes = nullptr;
    // The bytes, when the stream is not in memory (uninitialised until read).
    struct TCopy {
      uint8_t* Data = nullptr;
      size_t Size = 0;
      TCopy() = default;
      TCopy(const TCopy&) = delete;
      TCopy& operator=(const TCopy&) = delete;
      ~TCopy() {
        if (Data) TPixelAllocator().deallocate(Data, Size);
      }
    } Copy;
    bool Ok = false;
    TBitmap Pixels;
  };

  bool Scanning() const noexcept { return scanning_; }

  // Walks the records from the stream's position, inflates the blocks it
  // finds on the pool and puts the stream back where it was.
  void Prepare(TStream& S, int32_t Records, bool PreviewRecord) {
    if (!LayeredFileParallelInflate || TThreadPool::Shared().ThreadCount() < 2) return;
    memory_ = dynamic_cast<TMemoryStream*>(&S);
    const int64_t start = S.Position();
    scanning_ = true;
    try {
      if (PreviewRecord) {
        TLayerItem scratch;
        ReadRecord(S, scratch, false, this);
      }
      for (int32_t i = 0; i < Records; ++i) {
        TLayerItem scratch;
        ReadRecord(S, scratch, true, this);
      }
    } catch (...) {
      // The reading proper meets whatever stopped the walk.
    }
    scanning_ = false;
    S.SetPosition(start);
    if (blocks_.size() < 2) {
      blocks_.clear();
      return;
    }
    // Largest first, so the last to start are the short ones.
    std::vector<TBlock*> order;
    for (auto& b : blocks_) order.push_back(b.get());
    std::stable_sort(order.begin(), order.end(), [](const TBlock* a, const TBlock* b) {
      return int64_t(a->W) * a->H * (a->Mask ? 1 : 3) > int64_t(b->W) * b->H * (b->Mask ? 1 : 3);
    });
    TThreadPool::Shared().ParallelRows(0, int(order.size()), 1, [&](int i0, int i1) {
      for (int i = i0; i < i1; ++i) Inflate(*order[size_t(i)]);
    });
    for (auto& b : blocks_)
      if (b->Ok) byStart_[b->Start] = b.get();
  }

  // During the walk: a zlib block whose stream starts at the stream's
  // position, StoredLength as its length field holds; the stream is moved
  // past it by that length.
  void Record(TStream& S, int32_t StoredLength, int W, int H, bool Mask, bool Keep) {
    const int64_t length = int64_t(StoredLength) - 4;  // the field counts itself
    if (length < 2 || length > S.Remaining()) throw EStopScan{};
    auto b = std::make_unique<TBlock>();
    b->Start = S.Position();
    b->Length = length;
    b->W = W;
    b->H = H;
    b->Mask = Mask;
    b->Keep = Keep;
    if (memory_) {
      b->Bytes = memory_->Memory() + b->Start;
      S.Seek(length, TSeekOrigin::soCurrent);
    } else {
      b->Copy.Data = TPixelAllocator().allocate(size_t(length));
      b->Copy.Size = size_t(length);
      S.ReadBuffer(b->Copy.Data, length);
      b->Bytes = b->Copy.Data;
    }
    blocks_.push_back(std::move(b));
  }

  // During the reading proper: the checked block that starts at the
  // stream's position with this size and role, or null.
  TBlock* Take(TStream& S, int W, int H, bool Mask, bool Keep) {
    const auto it = byStart_.find(S.Position());
    if (it == byStart_.end()) return nullptr;
    TBlock* b = it->second;
    byStart_.erase(it);
    if (b->W != W || b->H != H || b->Mask != Mask || b->Keep != Keep) return nullptr;
    return b;
  }

 private:
  // Inflates a block on a pool thread: Ok when the stream gives exactly the
  // block's bytes and ends exactly at its last byte.
  static void Inflate(TBlock& b) {
    try {
      const size_t rowBytes = b.Mask ? size_t(b.W) : size_t(BytesPerScanline(b.W, 24));
      TBitmap pixels(b.Keep ? b.W : 0, b.Keep ? b.H : 0, TPixelFormat::pf24bit);
      std::vector<uint8_t> row(rowBytes);
      z_stream z{};
      if (inflateInit(&z) != Z_OK) return;
      struct TEnd {
        z_stream& z;
        ~TEnd() { inflateEnd(&z); }
      } end{z};
      z.next_in = const_cast<Bytef*>(b.Bytes);
      z.avail_in = uInt(b.Length);
      bool ended = false;
      for (int i = 0; i < b.H; ++i) {
        uint8_t* dst = b.Keep && !b.Mask ? pixels.ScanLine(b.H - 1 - i) : row.data();
        z.next_out = dst;
        z.avail_out = uInt(rowBytes);
        while (z.avail_out > 0) {
          if (ended) return;  // the stream ended before the data did
          const int r = inflate(&z, Z_NO_FLUSH);
          if (r == Z_STREAM_END) ended = true;
          else if (r != Z_OK) return;  // damaged, or more than its stored length
        }
        if (b.Keep && b.Mask) {
          uint8_t* p = pixels.ScanLine(i);
          for (size_t x = 0; x < rowBytes; ++x, p += 3) p[0] = p[1] = p[2] = row[x];
        }
      }
      if (!ended) {
        Bytef extra;
        z.next_out = &extra;
        z.avail_out = 1;
        if (inflate(&z, Z_NO_FLUSH) != Z_STREAM_END || z.avail_out == 0) return;
      }
      if (z.avail_in != 0) return;  // the stream ends before its stored length
      b.Pixels = std::move(pixels);
      b.Ok = true;
    } catch (...) {
      // Not Ok: read in sequence, which reports it.
    }
  }

  bool scanning_ = false;
  TMemoryStream* memory_ = nullptr;
  std::vector<std::unique_ptr<TBlock>> blocks_;
  std::map<int64_t, TBlock*> byStart_;
};

// Reports the progress of an inflated block as inflating it in place would.
void ReportInflatedRows(bool Report, int H) {
  TZProgress progress(Report, H);
  for (int i = 0; i < H; ++i) progress.Row(i);
}

// Reads the colour pixel data into Target; with Target null the data is
// checked exactly as when it is kept, then passed over (the flattened
// "Preview" record, which a document reader discards).
TBlockSize ReadColourData(TStream& S, uint8_t Mode, bool Report, TBitmap* Target,
                          TBlockPlan* Plan = nullptr) {
  int w = 0, h = 0;
  ReadBlockSize(S, w, h);
  const int64_t rowBytes = int64_t(w) * 3;
  const bool scanning = Plan && Plan->Scanning();
  if (Mode == kRaw) {
    if (rowBytes * h > S.Remaining()) InvalidData();
    if (scanning) {
      S.Seek(rowBytes * h, TSeekOrigin::soCurrent);
      return {w, h};
    }
    TRowProgress progress(Report, h);
    if (!Target) {
      S.Seek(rowBytes * h, TSeekOrigin::soCurrent);
      return {w, h};
    }
    TBitmap b(w, h, TPixelFormat::pf24bit);
    for (int y = 0; y < h; ++y) {
      progress.Row(y);
      S.ReadBuffer(b.ScanLine(y), rowBytes);
    }
    *Target = std::move(b);
    return {w, h};
  }
  // The stored length: the zlib stream delimits itself; the length is only
  // a hint for inflating ahead.
  const int32_t stored = ReadI32(S);
  const int64_t stride = BytesPerScanline(w, 24);
  if (stride * h > S.Remaining() * kMaxInflateRatio + 4096) InvalidData();
  if (scanning) {
    Plan->Record(S, stored, w, h, false, Target != nullptr);
    return {w, h};
  }
  if (TBlockPlan::TBlock* done = Plan ? Plan->Take(S, w, h, false, Target != nullptr) : nullptr) {
    ReportInflatedRows(Report, h);
    S.Seek(done->Length, TSeekOrigin::soCurrent);
    if (Target) *Target = std::move(done->Pixels);
    return {w, h};
  }
  TBitmap b(Target ? w : 0, Target ? h : 0, TPixelFormat::pf24bit);
  std::vector<uint8_t> scratch(Target ? 0 : size_t(stride));
  TZProgress progress(Report, h);
  TInflateReader z(S);
  for (int i = 0; i < h; ++i) {
    progress.Row(i);
    z.Read(Target ? b.ScanLine(h - 1 - i) : scratch.data(), size_t(stride));
  }
  z.Finish();
  if (Target) *Target = std::move(b);
  return {w, h};
}

// The image block into Target (null: checked and passed over).
TBlockSize ReadImageBlockInto(TStream& S, TBitmap* Target, TBlockPlan* Plan = nullptr) {
  const uint8_t mode = ReadU8(S);
  if (mode != kRaw && mode != kZlib) InvalidCompressionOnRead();
  TBitmap b;
  const TBlockSize size = ReadColourData(S, mode, true, Target ? &b : nullptr, Plan);
  const bool transparent = ReadU8(S) != 0;
  const TColor key = ReadI32(S);
  if (Target) {
    b.SetTransparentColor(key);
    b.SetTransparent(transparent);
    *Target = std::move(b);
  }
  return size;
}

// The mask block into Target (null: checked and passed over).
TBlockSize ReadMaskBlockInto(TStream& S, TBitmap* Target, TBlockPlan* Plan = nullptr) {
  const uint8_t mode = ReadU8(S);
  if (mode != kRaw && mode != kZlib) InvalidCompressionOnRead();
  int w = 0, h = 0;
  ReadBlockSize(S, w, h);
  int32_t stored = 0;
  if (mode == kRaw) {
    if (int64_t(w) * h > S.Remaining()) InvalidData();
  } else {
    stored = ReadI32(S);  // the stored length: only a hint, as for colour data
    if (int64_t(w) * h > S.Remaining() * kMaxInflateRatio + 4096) InvalidData();
  }
  if (Plan && Plan->Scanning()) {
    if (mode == kRaw)
      S.Seek(int64_t(w) * h, TSeekOrigin::soCurrent);
    else
      Plan->Record(S, stored, w, h, true, Target != nullptr);
    return {w, h};
  }
  if (mode != kRaw)
    if (TBlockPlan::TBlock* done = Plan ? Plan->Take(S, w, h, true, Target != nullptr) : nullptr) {
      ReportInflatedRows(true, h);
      S.Seek(done->Length, TSeekOrigin::soCurrent);
      if (Target) *Target = std::move(done->Pixels);
      return {w, h};
    }
  if (!Target && mode == kRaw) {
    TRowProgress progress(true, h);
    S.Seek(int64_t(w) * h, TSeekOrigin::soCurrent);
    return {w, h};
  }
  TBitmap b(Target ? w : 0, Target ? h : 0, TPixelFormat::pf24bit);
  std::vector<uint8_t> row(static_cast<size_t>(w));
  auto unpack = [&](int y) {
    if (!Target) return;
    uint8_t* p = b.ScanLine(y);
    for (int x = 0; x < w; ++x, p += 3) p[0] = p[1] = p[2] = row[size_t(x)];
  };
  if (mode == kRaw) {
    TRowProgress progress(true, h);
    for (int y = 0; y < h; ++y) {
      progress.Row(y);
      S.ReadBuffer(row.data(), w);
      unpack(y);
    }
  } else {
    TZProgress progress(true, h);
    TInflateReader z(S);
    for (int y = 0; y < h; ++y) {
      progress.Row(y);
      z.Read(row.data(), row.size());
      unpack(y);
    }
    z.Finish();
  }
  if (Target) *Target = std::move(b);
  return {w, h};
}

// Dst takes a bitmap read aside, so a failed read leaves it as it was.
void Take(TBitmap& Dst, TBitmap&& Src) {
  Dst = std::move(Src);
  Dst.Changed();
}

// Empties a bitmap that a record stores no block for; the pass it would
// have taken counts as done.
void EmptyBlock(TBitmap& B) {
  B.Clear();
  FilterProgressTick();
}


void WriteString(TStream& S, const std::string& Text) {
  if (Text.size() > size_t(INT32_MAX)) throw EWriteError("Text too long");
  WriteI32(S, static_cast<int32_t>(Text.size()));
  S.WriteBuffer(Text.data(), static_cast<int64_t>(Text.size()));
}

// A stored length must be >= 0 and fit in what is left of the file; the
// whole text is kept.
std::string ReadString(TStream& S) {
  const int32_t n = ReadI32(S);
  if (n < 0 || n > S.Remaining()) InvalidData();
  std::string text(size_t(n), '\0');
  S.ReadBuffer(text.data(), n);
  return text;
}

// The header through its one reader; whatever is wrong with it, a short or
// foreign header included, is invalid data.
TZRProperties ReadHeaderFields(TStream& S) {
  try {
    return ReadZriHeader(S);
  } catch (const EStreamError&) {
    InvalidData();
  }
}

// Passes over the preview block: its length counts its own 4 bytes and
// must hold at least the block's fixed fields.
void SkipPreviewBlock(TStream& S) {
  try {
    const int32_t length = ReadI32(S);
    if (length < 4 + kThumbnailSize + 4 || length - 4 > S.Remaining()) InvalidData();
    S.Seek(length - 4, TSeekOrigin::soCurrent);
  } catch (const EStreamError&) {
    InvalidData();
  }
}

// The layer record's fields from the name to the opacity.
void WriteRecordHead(TStream& S, const TLayerItem& L, TPoint Offset) {
  WriteString(S, L.Name);
  WriteU8(S, L.Visible);
  WriteU8(S, L.Locked);
  WriteI32(S, L.BlendMode);
  for (int32_t r : L.Reserved) WriteI32(S, r);
  WriteU8(S, L.Kind);
  WriteI32(S, L.Colour);
  WriteI32(S, L.Invert);
  WriteI32(S, Offset.X);
  WriteI32(S, Offset.Y);
  WriteU8(S, L.Opacity);
}

// The record's fields from the reserved byte to the end.
void WriteRecordTail(TStream& S, const TLayerItem& L) {
  WriteU8(S, 0);
  S.WriteBuffer(&L.Adjustment, sizeof(L.Adjustment));
  S.WriteBuffer(&L.Shadow, sizeof(L.Shadow));
  const bool hasData = L.Kind == lkText && L.LayerData;
  WriteU8(S, hasData ? 1 : 0);
  if (hasData) L.LayerData->WriteToStream(S);
}

// Resets the pass count when the list is done, also after an error.
struct TPassesGuard {
  explicit TPassesGuard(int64_t Passes) { SetFilterPasses(int(std::min<int64_t>(Passes, INT_MAX))); }
  ~TPassesGuard() { SetFilterPasses(1); }
  TPassesGuard(const TPassesGuard&) = delete;
  TPassesGuard& operator=(const TPassesGuard&) = delete;
};

bool InRange(int32_t V, int32_t Max) { return V >= -Max && V <= Max; }

}  // namespace

// ---- blocks ---------------------------------------------------------------

void WriteImageBlock(const TBitmap& Bitmap, TStream& Stream) {
  WriteImageBlockPart(Bitmap, Whole(Bitmap), Stream);
}

void ReadImageBlock(TBitmap& Bitmap, TStream& Stream) {
  TBitmap b;
  ReadImageBlockInto(Stream, &b);
  Take(Bitmap, std::move(b));
}

void WriteMaskBlock(const TBitmap& Bitmap, TStream& Stream) {
  WriteMaskBlockPart(Bitmap, Whole(Bitmap), Stream);
}

void ReadMaskBlock(TBitmap& Bitmap, TStream& Stream) {
  TBitmap b;
  ReadMaskBlockInto(Stream, &b);
  Take(Bitmap, std::move(b));
}

void WritePreviewBlock(const TBitmap& Bitmap, TStream& Stream) {
  const uint8_t mode = CheckedWriteCompression();
  const T24BitSource b(Bitmap);
  TLengthPatch length(Stream);
  Stream.WriteBuffer(kThumbnail, kThumbnailSize);
  WriteI32(Stream, mode);
  WriteColourData(*b, Whole(*b), Stream, mode, false);
  length.Patch();
}

void ReadPreviewBlock(TBitmap& Bitmap, TStream& Stream) {
  ReadI32(Stream);  // the block's length
  char tag[kThumbnailSize];
  Stream.ReadBuffer(tag, kThumbnailSize);
  // Not a preview: a read error without a message of its own, which the
  // open routine reports in its words.
  if (std::memcmp(tag, kThumbnail, kThumbnailSize) != 0) throw EReadError("");
  const int32_t mode = ReadI32(Stream);
  if (mode != kRaw && mode != kZlib) InvalidCompressionOnRead();
  TBitmap b;
  ReadColourData(Stream, uint8_t(mode), false, &b);
  Take(Bitmap, std::move(b));
}

std::unique_ptr<TBitmap> MakePreviewBitmap(TBitmap& Picture, int Size) {
  if (Picture.Empty() || Size < 1) return nullptr;
  int w = Picture.Width(), h = Picture.Height();
  FitSizeInBox(w, h, Size, Size);
  auto preview = std::make_unique<TBitmap>();
  try {
    ResizeBitmap(w, h, 2, Picture, *preview);
  } catch (const std::exception&) {
    return nullptr;
  }
  if (preview->Empty()) return nullptr;
  return preview;
}

// ---- layer records --------------------------------------------------------

namespace {

// What one layer record stores: the layer's fields, the part of its
// pixels that is kept and where that part lies.
struct TRecordPlan {
  const TLayerItem* Layer = nullptr;
  const TBitmap* Image = nullptr;
  const TBitmap* Mask = nullptr;
  TRect ImagePart, MaskPart;
  TPoint Offset;
  bool HasImage = false, HasMask = false;
};

// A bitmap layer stores its image and mask, the other kinds neither.
TRecordPlan PlanRecord(const TLayerItem& L, const TBitmap& Image, const TBitmap& Mask, TRect Part,
                       TPoint Offset) {
  TRecordPlan p;
  p.Layer = &L;
  p.Image = &Image;
  p.Mask = &Mask;
  p.HasImage = L.Kind == lkBitmap && !Image.Empty();
  p.HasMask = L.Kind == lkBitmap && !Mask.Empty();
  p.ImagePart = Part;
  p.MaskPart = p.HasImage ? Part : Whole(Mask);
  p.Offset = Offset;
  return p;
}

// A block encoded ahead of its place in the file.
struct TEncodedBlock {
  const TBitmap* Bitmap;
  TRect Part;
  bool IsMask;
  std::vector<uint8_t> Bytes;
  bool Done = false;
};

// Writes the records in order. zlib blocks are independent streams, so
// they are compressed ahead on the shared pool, a few at a time, giving
// exactly the bytes a compression in place would; each counts its progress
// pass when it is done.
void WriteRecords(TStream& S, const std::vector<TRecordPlan>& Plans) {
  std::vector<TEncodedBlock> blocks;
  if (CheckedWriteCompression() == kZlib) {
    for (const TRecordPlan& p : Plans) {
      if (p.HasImage) blocks.push_back({p.Image, p.ImagePart, false, {}});
      if (p.HasMask) blocks.push_back({p.Mask, p.MaskPart, true, {}});
    }
  }
  const int window = std::max(2, TThreadPool::Shared().ThreadCount());
  size_t next = 0;  // the next block to write
  auto take = [&]() -> std::vector<uint8_t>* {
    if (blocks.empty()) return nullptr;
    TEncodedBlock& b = blocks[next];
    if (!b.Done) {
      const int first = int(next), count = std::min<int>(window, int(blocks.size() - next));
      int ticked = 0;
      auto tick = [&](int done) {
        for (; ticked < done; ++ticked) FilterProgressTick();
        return true;
      };
      ParallelRows(
          first, first + count, 1,
          [&](int yBegin, int yEnd) {
            for (int i = yBegin; i < yEnd; ++i) {
              TEncodedBlock& e = blocks[size_t(i)];
              TMemoryStream out;
              if (e.IsMask)
                WriteMaskBlockPart(*e.Bitmap, e.Part, out, false);
              else
                WriteImageBlockPart(*e.Bitmap, e.Part, out, false);
              e.Bytes = out.TakeBytes();
              e.Done = true;
            }
          },
          tick);
      tick(count);
    }
    return &blocks[next++].Bytes;
  };
  for (const TRecordPlan& p : Plans) {
    const TLayerItem& L = *p.Layer;
    WriteRecordHead(S, L, p.Offset);
    WriteU8(S, p.HasImage ? 1 : 0);
    if (p.HasImage) {
      if (std::vector<uint8_t>* bytes = take()) {
        S.WriteBuffer(bytes->data(), int64_t(bytes->size()));
        std::vector<uint8_t>().swap(*bytes);
      } else {
        WriteImageBlockPart(*p.Image, p.ImagePart, S);
      }
    } else {
      FilterProgressTick();
    }
    WriteU8(S, p.HasMask ? 1 : 0);
    if (p.HasMask) {
      if (std::vector<uint8_t>* bytes = take()) {
        S.WriteBuffer(bytes->data(), int64_t(bytes->size()));
        std::vector<uint8_t>().swap(*bytes);
      } else {
        WriteMaskBlockPart(*p.Mask, p.MaskPart, S);
      }
    } else {
      FilterProgressTick();
    }
    WriteRecordTail(S, L);
  }
}

// One layer record into L. Without KeepPixels the blocks are checked as
// when they are kept, then passed over, and L gets no pixels.
void ReadRecord(TStream& S, TLayerItem& L, bool KeepPixels, TBlockPlan* Plan) {
  L.Name = ReadString(S);
  L.Visible = ReadU8(S);
  L.Locked = ReadU8(S);
  L.BlendMode = ReadI32(S);
  for (int32_t& r : L.Reserved) r = ReadI32(S);
  L.Kind = ReadU8(S);
  // Only the four layer kinds exist; another value is a damaged record.
  if (L.Kind > lkColor) InvalidData();
  L.Colour = ReadI32(S);
  L.Invert = ReadI32(S);
  L.Offset.X = ReadI32(S);
  L.Offset.Y = ReadI32(S);
  if (!InRange(L.Offset.X, kMaxPlacement) || !InRange(L.Offset.Y, kMaxPlacement)) InvalidData();
  L.Opacity = ReadU8(S);
  TBlockSize image, mask;
  TBitmap pixels;
  const bool scanning = Plan && Plan->Scanning();  // the walk ahead reports nothing
  if (ReadU8(S) != 0) {
    image = ReadImageBlockInto(S, KeepPixels ? &pixels : nullptr, Plan);
    if (KeepPixels) Take(L.Image, std::move(pixels));
  } else if (!scanning) {
    EmptyBlock(L.Image);
  }
  if (ReadU8(S) != 0) {
    mask = ReadMaskBlockInto(S, KeepPixels ? &pixels : nullptr, Plan);
    if (KeepPixels) Take(L.Mask, std::move(pixels));
  } else if (!scanning) {
    EmptyBlock(L.Mask);
  }
  // A mask always covers its image exactly.
  if (mask.W != 0 && (mask.W != image.W || mask.H != image.H)) InvalidData();
  ReadU8(S);  // reserved
  S.ReadBuffer(&L.Adjustment, sizeof(L.Adjustment));
  S.ReadBuffer(&L.Shadow, sizeof(L.Shadow));
  if (ReadU8(S) != 0) {
    if (OnCreateLayerData) OnCreateLayerData(L);
    // Without its data object the rest of the record cannot be found.
    if (!L.LayerData) InvalidData();
    L.LayerData->ReadFromStream(S);
  }
}

// The part of a layer that cutting it to its content would keep
// (CropImageAndMaskToContent): the rectangle of its mask that is not
// white, unless that is empty or the whole mask; else the whole image.
TRect ContentPart(const TLayerItem& L) {
  const TRect whole = Whole(L.Image);
  if (L.Mask.Empty()) return whole;
  TRect r;
  FindContentRect(L.Mask, 0, clWhite, r);
  return r.IsEmpty() || r == Whole(L.Mask) ? whole : r;
}

}  // namespace

void TLayerItem::WriteToStream(TStream& Stream) const {
  WriteRecords(Stream, {PlanRecord(*this, Image, Mask, Whole(Image), Offset)});
}

void TLayerItem::ReadFromStream(TStream& Stream) { ReadRecord(Stream, *this, true); }

// ---- layer list ------------------------------------------------------------

void TLayerList::WriteToStream(TStream& Stream, const TBitmap* Preview) const {
  const int n = Count();
  WriteI32(Stream, n);
  TPassesGuard passes(2 * int64_t(n) + (Preview ? 2 : 0));
  std::vector<TRecordPlan> plans;
  // A bitmap layer of the flattened picture, written straight from it.
  TLayerItem preview;
  preview.Name = "Preview";
  preview.Opacity = 100;
  if (Preview) plans.push_back(PlanRecord(preview, *Preview, preview.Mask, Whole(*Preview), preview.Offset));
  std::vector<std::unique_ptr<TLayerItem>> copies;
  for (int i = 0; i < n; ++i) {
    const TLayerItem& layer = GetItem(i);
    const bool crop = CropLayersOnSave && layer.Kind == lkBitmap && i >= 1;
    const bool aligned = layer.Mask.Empty() || (layer.Mask.Width() == layer.Image.Width() &&
                                                layer.Mask.Height() == layer.Image.Height());
    if (crop && aligned) {
      // Written from the part the cut would keep, so the layer is not copied.
      const TRect part = ContentPart(layer);
      plans.push_back(PlanRecord(layer, layer.Image, layer.Mask, part,
                                 TPoint{layer.Offset.X + part.Left, layer.Offset.Y + part.Top}));
    } else if (crop) {
      auto cropped = std::make_unique<TLayerItem>();
      cropped->Assign(layer);
      cropped->CropToContent();
      plans.push_back(PlanRecord(*cropped, cropped->Image, cropped->Mask, Whole(cropped->Image), cropped->Offset));
      copies.push_back(std::move(cropped));
    } else {
      plans.push_back(PlanRecord(layer, layer.Image, layer.Mask, Whole(layer.Image), layer.Offset));
    }
  }
  WriteRecords(Stream, plans);
}

void TLayerList::ReadFromStream(TStream& Stream, bool HasPreview) {
  Clear();
  int32_t n = 0;
  try {
    n = ReadI32(Stream);
  } catch (const EStreamError&) {
    InvalidData();
  }
  // A document has a background.
  if (n < 1) InvalidData();
  const bool previewRecord = HasPreview && n >= 2;
  TPassesGuard passes(2 * int64_t(n) + (previewRecord ? 2 : 0));
  TBlockPlan plan;
  plan.Prepare(Stream, n, previewRecord);
  if (previewRecord) {
    try {
      TLayerItem preview;
      ReadRecord(Stream, preview, false, &plan);
    } catch (const std::exception&) {
      InvalidData();
    }
  }
  for (int i = 0; i < n; ++i) {
    auto layer = std::make_unique<TLayerItem>();
    try {
      ReadRecord(Stream, *layer, true, &plan);  // TLayerItem::ReadFromStream, with the plan
      // The background is a bitmap layer with pixels: the document's
      // picture takes its size.
      if (i == 0 && (layer->Kind != lkBitmap || layer->Image.Empty())) InvalidData();
    } catch (const std::exception&) {
      if (Count() == 0) InvalidData();
      // The layers read so far are kept.
      ShowInvalidDataFileMessage();
      break;
    }
    Add(std::move(layer));
  }
  if (Count() > 0 && Owner()) Owner()->CurrentLayerIndex = 0;
}

// ---- documents ---------------------------------------------------------------

void TLayeredDocument::SaveToFile(const std::filesystem::path& FileName) {
  SaveFileSafely(FileName, [this](TStream& s) { SaveToStream(s); });
}

void TLayeredDocument::LoadFromFile(const std::filesystem::path& FileName) {
  TFileStream stream(FileName, fmOpenRead);
  LoadFromStream(stream);
}

void TLayeredDocument::SaveToStream(TStream& Stream) {
  // A file without a bitmap background could never be opened again.
  if (Layers.Count() == 0 || Layers[0].Kind != lkBitmap || Layers[0].Image.Empty())
    throw EWriteError("The document has no background layer to save");
  CheckedWriteCompression();
  FitPictureToBackground();

  TZRProperties header;
  header.Version = LayeredFileVersion;
  header.Width = Picture.Width();
  header.Height = Picture.Height();
  header.Resolution = ResolutionX;
  header.ResolutionY = ResolutionY;
  header.Comment = Comment;
  header.ColorCount = Layers[0].Mask.Empty() ? ColorCount : -1;
  WriteZriHeader(Stream, header);

  FlattenToPicture(false);
  const std::unique_ptr<TBitmap> preview = MakePreviewBitmap(Picture, LayeredPreviewSize);
  if (!preview) throw EWriteError("The preview of the picture could not be made");
  WritePreviewBlock(*preview, Stream);

  Layers.WriteToStream(Stream, Layers.Count() >= 2 ? &Picture : nullptr);
}

void TLayeredDocument::LoadFromStream(TStream& Stream) {
  const TZRProperties header = ReadHeaderFields(Stream);
  ResolutionX = header.Resolution;
  ResolutionY = header.ResolutionY;
  Comment = header.Comment;
  ColorCount = header.ColorCount;
  SkipPreviewBlock(Stream);

  Picture.Clear();
  Layers.ReadFromStream(Stream, header.Version > 1);
  if (Layers.Count() > 0) {
    HookBackground();
    FitPictureToBackground();
  }
}

// ---- the single-image reader ---------------------------------------------------

void TMyImageLayeredReg::ReadHeader(TStream& Stream) {
  Header = TZRProperties{};
  Header = ReadHeaderFields(Stream);
}

void TMyImageLayeredReg::LoadPreview(const std::filesystem::path& FileName) {
  TFileStream stream(FileName, fmOpenRead);
  ReadHeader(stream);
  ReadPreviewBlock(Bitmap, stream);
}

void TMyImageLayeredReg::LoadFromFile(const std::filesystem::path& FileName) {
  if (PreviewOnly) return LoadPreview(FileName);
  TFileStream stream(FileName, fmOpenRead);
  LoadFromStream(stream);
}

void TMyImageLayeredReg::LoadFromStream(TStream& Stream) {
  ReadHeader(Stream);
  if (PreviewOnly) return ReadPreviewBlock(Bitmap, Stream);
  if (!ReadImage) return;
  SkipPreviewBlock(Stream);
  TLayerItem first;
  try {
    ReadI32(Stream);  // the layer count
    first.ReadFromStream(Stream);
  } catch (const std::exception&) {
    InvalidData();
  }
  if (first.Image.Empty()) InvalidData();
  Take(Bitmap, std::move(first.Image));
}

void TMyImageLayeredReg::AssignToBitmap(TBitmap& Dest) const { Dest.Assign(Bitmap); }

// ---- registration with the image files --------------------------------------

namespace {

bool IsLayeredContent(const uint8_t* Head, size_t Size) { return HasZriSignature(Head, Size); }

const TGraphicClassInfo TMyImageLayeredRegClass{"TMyImageLayeredReg",
                                                &CreateGraphicOf<TMyImageLayeredReg>, IsLayeredContent};

// As a flat picture: the preview in preview mode, else the first layer
// record, or only the header when ReadLayer is off.
void LoadLayeredForDispatcher(TGraphic& Graphic, const std::filesystem::path& FileName) {
  auto& reg = static_cast<TMyImageLayeredReg&>(Graphic);
  reg.PreviewOnly = PreviewMode;
  reg.ReadImage = OptionsOE.ReadLayer;
  reg.LoadFromFile(FileName);
  OptionsOE.LoadedWidth = reg.Header.Width;
  OptionsOE.LoadedHeight = reg.Header.Height;
}

// The pixels move into the document's bitmap.
void LayeredToBitmap(TGraphic& Graphic, TBitmap& Bitmap) {
  auto& reg = static_cast<TMyImageLayeredReg&>(Graphic);
  Bitmap = std::move(reg.Bitmap);
  Bitmap.Changed();
}

void WriteLayeredDocument(TPersistent& Document, TSaveTarget& Target) {
  dynamic_cast<TLayeredDocument&>(Document).SaveToStream(Target.Stream);
}

const TFormatRegistration LayeredFormat(&TMyImageLayeredRegClass,
                                        {{"zri", &FormatNameLayered, {}, ftRaster | ftLayered}},
                                        true);
const TReaderRegistration LayeredReader(TReaderSlot::Zri,
                                        {IsZriFileName, &CreateGraphicOf<TMyImageLayeredReg>,
                                         LoadLayeredForDispatcher, LayeredToBitmap, IsLayeredContent});
const TDocumentWriterRegistration LayeredWriter(WriteLayeredDocument);

// The resolution and comment routines read the header through here.
bool ReadLayeredHeader(const std::string& FileName, double& Dpi, std::string& Comment) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(FileName, ec)) return false;
  TFileStream stream(FileName, fmOpenRead);
  TMyImageLayeredReg reader;
  reader.ReadHeader(stream);
  Dpi = reader.Header.Resolution;
  Comment = reader.Header.Comment;
  return true;
}
const bool LayeredHeaderReader = (FileInfoReaders().ZriHeader = ReadLayeredHeader, true);

}  // namespace
