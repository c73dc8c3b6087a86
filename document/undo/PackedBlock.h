// The byte block behind a packed pixel copy (BmpMem24.h, BmpMem8.h):
// allocated without zero-filling (every byte is written by the capture) and
// without exceptions, so a capture that cannot get its memory can say so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

class TPackedBlock {
 public:
  TPackedBlock() = default;
  ~TPackedBlock() { Free(); }
  TPackedBlock(const TPackedBlock&) = delete;
  TPackedBlock& operator=(const TPackedBlock&) = delete;
  TPackedBlock(TPackedBlock&& Other) noexcept { Swap(Other); }
  TPackedBlock& operator=(TPackedBlock&& Other) noexcept {
    if (this != &Other) {
      Free();
      Swap(Other);
    }
    return *this;
  }

  uint8_t* Data() { return data_; }
  const uint8_t* Data() const { return data_; }
  std::size_t Size() const { return size_; }
  bool Empty() const { return size_ == 0; }

  // A block of Bytes (uninitialised); false, and the block empty, when the
  // memory cannot be had. Bytes of 0 always succeed.
  bool Allocate(int64_t Bytes);
  void Free() noexcept;
  void Swap(TPackedBlock& Other) noexcept {
    std::swap(data_, Other.data_);
    std::swap(size_, Other.size_);
    std::swap(mapped_, Other.mapped_);
  }

 private:
  uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;  // bytes mapped for a large block, 0 for a heap block
};

// For tests: while Bytes > 0, any block of Bytes or more cannot be
// allocated (as if the memory were exhausted). 0 lifts the limit.
void SetPackedBlockAllocationLimit(int64_t Bytes);

// Shared by the two packed copies.
namespace packed_copy {

// Rows of a copy or put-back of at least this many bytes in all are split
// into bands on the pixel pool; smaller ones are not worth a wake-up.
constexpr int64_t ParallelBytes = int64_t(1) << 20;

// Calls Fn(yBegin, yEnd) over [0, Rows), in parallel bands when the rows
// hold enough bytes. Fn must write only its own rows.
template <class F>
void ForRowBands(int Rows, int64_t BytesPerRow, F&& Fn);

}  // namespace packed_copy

#include "pixel/ThreadPool.h"

template <class F>
void packed_copy::ForRowBands(int Rows, int64_t BytesPerRow, F&& Fn) {
  if (Rows <= 0) return;
  if (int64_t(Rows) * BytesPerRow < ParallelBytes || BytesPerRow <= 0) {
    Fn(0, Rows);
    return;
  }
  const int64_t rowsPerBand = (int64_t(256) << 10) / BytesPerRow;
  ParallelRows(0, Rows, static_cast<int>(rowsPerBand < 1 ? 1 : rowsPerBand), Fn);
}
