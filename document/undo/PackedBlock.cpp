#include "document/undo/PackedBlock.h"

#include <atomic>
#include <new>

namespace {
std::atomic<int64_t> allocationLimit{0};
}

void SetPackedBlockAllocationLimit(int64_t Bytes) { allocationLimit = Bytes > 0 ? Bytes : 0; }

bool TPackedBlock::Allocate(int64_t Bytes) {
  Free();
  if (Bytes <= 0) return true;
  const int64_t limit = allocationLimit;
  if (limit > 0 && Bytes >= limit) return false;
  if (static_cast<uint64_t>(Bytes) > SIZE_MAX) return false;
  uint8_t* p = new (std::nothrow) uint8_t[static_cast<std::size_t>(Bytes)];
  if (!p) return false;
  data_.reset(p);
  size_ = static_cast<std::size_t>(Bytes);
  return true;
}
