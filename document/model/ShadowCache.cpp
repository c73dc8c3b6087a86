/*
 * Hashes mask pixels into a 64-bit print and keeps finished masks in one process-wide list guarded
 * by a mutex. A caller asks Find first and hands a mask it built to Store. The lock is not held
 * between the two calls, so two threads may miss on the same key and both build; the later Store
 * replaces the earlier entry. Masks are held by shared pointer, so one dropped here lives on while
 * a caller still holds it.
 */
#include "document/model/ShadowCache.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "pixel/ThreadPool.h"

namespace {

constexpr uint64_t K1 = 0x9E3779B97F4A7C15ull;
constexpr uint64_t K2 = 0xC2B2AE3D27D4EB4Full;

uint64_t Mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

// Two independent lanes over the row's 8-byte words, then its tail.
uint64_t RowPrint(const uint8_t* Row, size_t Bytes, uint64_t Seed) {
  uint64_t a = Seed ^ K1, b = Seed ^ K2;
  size_t i = 0;
  for (; i + 16 <= Bytes; i += 16) {
    uint64_t u, v;
    std::memcpy(&u, Row + i, 8);
    std::memcpy(&v, Row + i + 8, 8);
    a = (a ^ u) * K1;
    a ^= a >> 29;
    b = (b ^ v) * K2;
    b ^= b >> 31;
  }
  // For a 20-byte row the loop takes 16 and leaves 4: they go into t1 and t2 stays 0. Mixing in
  // Bytes below tells this zero padding from real zero pixels.
  const size_t rest = Bytes - i;  // 0..15
  uint64_t t1 = 0, t2 = 0;
  std::memcpy(&t1, Row + i, std::min<size_t>(rest, 8));
  if (rest > 8) std::memcpy(&t2, Row + i + 8, rest - 8);
  a = (a ^ t1) * K1;
  b = (b ^ t2) * K2;
  return Mix(a ^ Mix(b + Bytes));
}

int64_t MaskBytes(const TBitmap& B) { return int64_t(B.Width()) * B.Height() * B.BitsPerPixel() / 8; }

}  // namespace

uint64_t MaskFingerprint(const TBitmap& Mask) {
  if (Mask.Empty()) return 0;
  const int h = Mask.Height();
  const size_t rowBytes = size_t(Mask.Width()) * size_t(Mask.BitsPerPixel()) / 8;
  std::vector<uint64_t> rows(static_cast<size_t>(h));
  ParallelRows(0, h, 64, [&](int y0, int y1) {
    // The row number in the seed makes swapped rows change the print. Each band writes only its
    // own slots, and the fold below runs in row order, so the result does not depend on how rows
    // are split.
    for (int y = y0; y < y1; ++y) rows[size_t(y)] = RowPrint(Mask.ScanLine(y), rowBytes, uint64_t(y) * K2);
  });
  uint64_t print = Mix(uint64_t(Mask.Width()) << 32 ^ uint64_t(uint32_t(h)) ^ uint64_t(Mask.BitsPerPixel()) << 56);
  for (uint64_t r : rows) print = Mix(print ^ r) + K1;
  return print == 0 ? 1 : print;  // 0 stands for no mask
}

TShadowCache& TShadowCache::Instance() {
  static TShadowCache cache;
  return cache;
}

std::shared_ptr<const TBitmap> TShadowCache::Find(const TShadowKey& Key, bool& AskedBefore) {
  std::lock_guard<std::mutex> lock(mutex_);
  AskedBefore = false;
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (!(it->Key == Key)) continue;
    entries_.splice(entries_.begin(), entries_, it);
    return entries_.front().Mask;
  }
  const auto seen = std::find(asked_.begin(), asked_.end(), Key);
  if (seen != asked_.end()) {
    AskedBefore = true;
    // Taken out and put back in front, so the list never holds a key twice and a repeated request
    // is not the next one forgotten.
    asked_.erase(seen);
  }
  asked_.push_front(Key);
  if (asked_.size() > RememberedKeys) asked_.pop_back();
  return nullptr;
}

void TShadowCache::Store(const TShadowKey& Key, std::shared_ptr<const TBitmap> Mask) {
  if (!Mask) return;
  const int64_t bytes = MaskBytes(*Mask);
  if (bytes > EntryLimit) return;
  std::lock_guard<std::mutex> lock(mutex_);
  asked_.remove(Key);
  for (auto it = entries_.begin(); it != entries_.end(); ++it)
    if (it->Key == Key) {
      // The replaced entry's bytes come off first, keeping bytes_ equal to the sum over the list.
      bytes_ -= it->Bytes;
      entries_.erase(it);
      break;
    }
  entries_.push_front(TEntry{Key, std::move(Mask), bytes});
  bytes_ += bytes;
  // With 48 MiB masks, five make 240 and a sixth 288, so one goes from the back. The new entry is
  // at most half the budget and is never evicted here.
  while (bytes_ > Budget && !entries_.empty()) {
    bytes_ -= entries_.back().Bytes;
    entries_.pop_back();
  }
}

void TShadowCache::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
  asked_.clear();
  bytes_ = 0;
}

int64_t TShadowCache::BytesKept() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytes_;
}
