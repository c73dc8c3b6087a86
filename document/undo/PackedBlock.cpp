#include "document/undo/PackedBlock.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace {

std::atomic<int64_t> allocationLimit{0};

// Blocks of layer size get their own mapping, backed by huge pages where
// the system offers them: first touching a fresh 100 MB block then costs a
// few dozen page faults instead of tens of thousands. The mapping is the
// size rounded up to whole huge pages, nothing more.
constexpr std::size_t HugePage = std::size_t(2) << 20;
constexpr std::size_t LargeBlock = std::size_t(8) << 20;

// Size bytes aligned on a huge page (Size a multiple of it), or nullptr.
uint8_t* MapAligned(std::size_t Size) {
  const std::size_t span = Size + HugePage;
  void* p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t aligned = (start + HugePage - 1) / HugePage * HugePage;
  if (aligned > start) munmap(p, aligned - start);
  const std::uintptr_t end = start + span, used = aligned + Size;
  if (end > used) munmap(reinterpret_cast<void*>(used), end - used);
  madvise(reinterpret_cast<void*>(aligned), Size, MADV_HUGEPAGE);  // a hint; failure changes nothing
  return reinterpret_cast<uint8_t*>(aligned);
}

}  // namespace

void SetPackedBlockAllocationLimit(int64_t Bytes) { allocationLimit = Bytes > 0 ? Bytes : 0; }

bool TPackedBlock::Allocate(int64_t Bytes) {
  Free();
  if (Bytes <= 0) return true;
  const int64_t limit = allocationLimit;
  if (limit > 0 && Bytes >= limit) return false;
  if (static_cast<uint64_t>(Bytes) > SIZE_MAX / 2) return false;
  const std::size_t size = static_cast<std::size_t>(Bytes);
  if (size >= LargeBlock) {
    const std::size_t rounded = (size + HugePage - 1) / HugePage * HugePage;
    data_ = MapAligned(rounded);
    if (data_) mapped_ = rounded;
  } else {
    data_ = static_cast<uint8_t*>(std::malloc(size));
  }
  if (!data_) return false;
  size_ = size;
  return true;
}

void TPackedBlock::Free() noexcept {
  if (mapped_)
    munmap(data_, mapped_);
  else
    std::free(data_);
  data_ = nullptr;
  size_ = 0;
  mapped_ = 0;
}
