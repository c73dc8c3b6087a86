#include "document/undo/PackedBlock.h"

#include <atomic>
#include <cstdint>
#include <new>

#include "platform/graphics/Bitmap.h"

namespace {

std::atomic<int64_t> allocationLimit{0};

}  // namespace

void SetPackedBlockAllocationLimit(int64_t Bytes) { allocationLimit = Bytes > 0 ? Bytes : 0; }

bool TPackedBlock::Allocate(int64_t Bytes) {
  Free();
  if (Bytes <= 0) return true;
  const int64_t limit = allocationLimit;
  if (limit > 0 && Bytes >= limit) return false;
  if (static_cast<uint64_t>(Bytes) > SIZE_MAX / 2) return false;
  const std::size_t size = static_cast<std::size_t>(Bytes);
  // Layer-sized blocks get huge pages there, so first touching a fresh
  // 100 MB copy costs a few dozen page faults instead of tens of thousands.
  try {
    data_ = TPixelAllocator().allocate(size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  size_ = size;
  return true;
}

void TPackedBlock::Free() noexcept {
  if (data_) TPixelAllocator().deallocate(data_, size_);
  data_ = nullptr;
  size_ = 0;
}
