// Whole softened drop-shadow masks kept between compositions.
//
// Building a soft shadow (the layer's silhouette blurred, and grained) is
// most of a shadowed layer's repaint, and its result does not depend on
// where the layer or its shadow lie, nor on the shadow's colour or opacity:
// only on the layer mask's bytes, the layer's size at the scale it is drawn,
// the softness and the grain. The cache is keyed by exactly those, the mask
// by a fingerprint of its bytes, so no change of a layer can be missed: a
// moved layer finds its shadow, an edited mask or changed softness builds a
// new one, and an undone edit finds the old one again while it is kept.
//
// A key asked for the first time is not kept (a one-off flattening, or a
// slider dragging through sizes, would only fill the cache); the second
// request builds the whole mask once and keeps it. Masks are dropped least
// recently used first beyond the budget; a mask above the per-entry bound is
// never kept.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

#include "platform/graphics/Bitmap.h"

struct TShadowKey {
  uint64_t MaskPrint = 0;  // fingerprint of the layer mask, 0 without one
  int32_t MaskWidth = 0, MaskHeight = 0;
  int64_t LayerWidth = 0, LayerHeight = 0;  // at the scale the shadow is built
  int32_t Size = 0;
  bool Grain = false;
  friend bool operator==(const TShadowKey&, const TShadowKey&) = default;
};

// A 64-bit fingerprint of all of a mask's pixel bytes and its size,
// computed in row bands on the pool; 0 for an empty bitmap.
uint64_t MaskFingerprint(const TBitmap& Mask);

class TShadowCache {
 public:
  static constexpr int64_t Budget = int64_t(256) << 20;
  static constexpr int64_t EntryLimit = int64_t(128) << 20;
  static constexpr size_t RememberedKeys = 64;

  static TShadowCache& Instance();

  // The kept mask of Key, or null; AskedBefore tells whether Key was asked
  // for since it was last kept or forgotten.
  std::shared_ptr<const TBitmap> Find(const TShadowKey& Key, bool& AskedBefore);
  void Store(const TShadowKey& Key, std::shared_ptr<const TBitmap> Mask);
  void Clear();
  int64_t BytesKept() const;

 private:
  struct TEntry {
    TShadowKey Key;
    std::shared_ptr<const TBitmap> Mask;
    int64_t Bytes = 0;
  };
  mutable std::mutex mutex_;
  std::list<TEntry> entries_;      // most recently used first
  std::list<TShadowKey> asked_;    // keys asked for and not kept, newest first
  int64_t bytes_ = 0;
};
