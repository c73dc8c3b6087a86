// GIF colour tables: loading and writing, look-up and growth, sorting by use,
// and the merge of all tables of an image into one global table.
#include <algorithm>
#include <cstring>
#include <limits>

#include "formats/GifImage.h"

// ---------------------------------------------------------------- TGIFColorMap

void TGIFColorMap::FreeEntries() {
  // Also gives the memory back and clears the sorted flag. It does not call NotifyChanged, so
  // callers that hold a palette made from the table must release it themselves.
  entries_.clear();
  entries_.shrink_to_fit();
  count_ = 0;
  capacity_ = 0;
  SortedByUse = false;
}

void TGIFColorMap::SaveToStream(TStream& Stream) const {
  if (count_ == 0) return;
  Stream.WriteBuffer(entries_.data(), int64_t(count_) * 3);
  // The file can only state table sizes that are powers of two, so the rest is filled with black:
  // 5 colours in a table of 3 entry bits are followed by 3 * 3 = 9 zero bytes.
  const int padded = 1 << EntryBits();
  if (padded > count_) {
    const std::vector<uint8_t> zeros(size_t(padded - count_) * 3, 0);
    Stream.WriteBuffer(zeros.data(), int64_t(zeros.size()));
  }
}

void TGIFColorMap::LoadFromStream(TStream& Stream, int Count) {
  FreeEntries();
  Count = std::clamp(Count, 0, 256);
  // The bytes are read straight into the entries, so the room must exist first. The count is set
  // after the read, so a failure there leaves an empty table.
  Reserve(Count);
  ReadExact(Stream, entries_.data(), int64_t(Count) * 3);
  count_ = Count;
}

void TGIFColorMap::Reserve(int N) {
  if (N < capacity_) return;
  // Capacity grows to 16 at first, then in steps of 32 up to 256: 17 gives 32, 33 gives 64. Only
  // the capacity changes here, not the count.
  int capacity = N <= 16 ? 16 : std::min(256, (N + 31) / 32 * 32);
  if (capacity <= capacity_) return;
  entries_.resize(size_t(capacity) * 3, 0);
  capacity_ = capacity;
}

// Returns the index of an exact match or -1. A sorted table is searched from the front, where the
// most used colours are, any other from the end, where the latest were appended. With duplicates
// the two directions find different entries.
int TGIFColorMap::FindColor(TColor Color) const {
  const uint8_t r = GetRValue(Color), g = GetGValue(Color), b = GetBValue(Color);
  auto equal = [&](int i) {
    const uint8_t* e = &entries_[size_t(i) * 3];
    return e[0] == r && e[1] == g && e[2] == b;
  };
  if (SortedByUse) {
    for (int i = 0; i < count_; ++i)
      if (equal(i)) return i;
  } else {
    for (int i = count_ - 1; i >= 0; --i)
      if (equal(i)) return i;
  }
  return -1;
}

int TGIFColorMap::AppendColor(TColor Color) {
  // Pixels are single bytes, so entry 256 could not be addressed.
  if (count_ >= 256) RaiseGifError(GifColorTableOverflowText);
  if (count_ >= capacity_) {
    entries_.resize(size_t(capacity_ + 1) * 3, 0);
    ++capacity_;
  }
  uint8_t* e = &entries_[size_t(count_) * 3];
  e[0] = GetRValue(Color);
  e[1] = GetGValue(Color);
  e[2] = GetBValue(Color);
  ++count_;
  // The new colour goes to the end without regard to its use, so the order no longer holds.
  SortedByUse = false;
  NotifyChanged();
  return count_ - 1;
}

int TGIFColorMap::AppendUniqueColor(TColor Color) {
  const int i = FindColor(Color);
  return i >= 0 ? i : AppendColor(Color);
}

void TGIFColorMap::RemoveColor(int Index) {
  if (Index < 0 || Index >= count_) RaiseGifError(GifInvalidColorIndexText);
  // Later entries move down by one, but pixels are not renumbered here; a caller whose pixels use
  // higher indices has to do that.
  std::memmove(&entries_[size_t(Index) * 3], &entries_[size_t(Index + 1) * 3],
               size_t(count_ - Index - 1) * 3);
  --count_;
  SortedByUse = false;
  NotifyChanged();
}

// Reading is lenient: a bad index gives a warning and the first colour. Only an empty table
// raises, as it has no colour to offer. ReplaceColor and RemoveColor raise for a bad index
// instead.
TColor TGIFColorMap::ColorAt(int Index) {
  if (count_ == 0) RaiseGifError(GifColorTableEmptyText);
  if (Index < 0 || Index >= count_) {
    ReportWarning(1, GifInvalidColorIndexText);
    Index = 0;
  }
  const uint8_t* e = &entries_[size_t(Index) * 3];
  return RGB(e[0], e[1], e[2]);
}

void TGIFColorMap::ReplaceColor(int Index, TColor Color) {
  if (Index < 0 || Index >= count_) RaiseGifError(GifInvalidColorIndexText);
  uint8_t* e = &entries_[size_t(Index) * 3];
  e[0] = GetRValue(Color);
  e[1] = GetGValue(Color);
  e[2] = GetBValue(Color);
  // The sorted flag stays, since the pixels and so the counts per index are unchanged.
  NotifyChanged();
}

void TGIFColorMap::LoadFromPalette(const TPalette& Palette) {
  FreeEntries();
  // Colours beyond the 256th are dropped. The palette's red, green and blue are stored in that
  // order, as the file needs them.
  const int n = std::min(Palette.Count(), 256);
  Reserve(n);
  for (int i = 0; i < n; ++i) {
    entries_[size_t(i) * 3] = Palette[i].rgbRed;
    entries_[size_t(i) * 3 + 1] = Palette[i].rgbGreen;
    entries_[size_t(i) * 3 + 2] = Palette[i].rgbBlue;
  }
  count_ = n;
  NotifyChanged();
}

void TGIFColorMap::LoadFromQuadTable(const TRGBQuad* Table, int Count) {
  FreeEntries();
  Count = std::clamp(Count, 0, 256);
  Reserve(Count);
  for (int i = 0; i < Count; ++i) {
    entries_[size_t(i) * 3] = Table[i].rgbRed;
    entries_[size_t(i) * 3 + 1] = Table[i].rgbGreen;
    entries_[size_t(i) * 3 + 2] = Table[i].rgbBlue;
  }
  count_ = Count;
  NotifyChanged();
}

void TGIFColorMap::LoadFromTriples(const uint8_t* Table, int Count) {
  FreeEntries();
  Count = std::clamp(Count, 0, 256);
  // With a count of 0 the source pointer is not touched, so it may be null then.
  if (Count != 0) {
    Reserve(Count);
    std::memcpy(entries_.data(), Table, size_t(Count) * 3);
    count_ = Count;
  }
  NotifyChanged();
}

TPalette TGIFColorMap::CreatePaletteHandle() const {
  std::vector<TRGBQuad> q(static_cast<size_t>(count_));
  for (int i = 0; i < count_; ++i)
    q[size_t(i)] = RGBQuad(entries_[size_t(i) * 3], entries_[size_t(i) * 3 + 1], entries_[size_t(i) * 3 + 2]);
  return TPalette(std::move(q));
}

void TGIFColorMap::Assign(const TGIFColorMap& Source) {
  // Assigning a table to itself changes nothing and so sends no notification.
  if (&Source == this) return;
  entries_ = Source.entries_;
  capacity_ = Source.capacity_;
  count_ = Source.count_;
  SortedByUse = Source.SortedByUse;
  NotifyChanged();
}

// Orders the table by falling pixel count, renumbers the pixels to match and cuts off unused
// colours at the end. CountUsage and RemapPixels come from the owner, so one algorithm serves a
// single frame and a table shared by several. False only when there are fewer than two colours.
bool TGIFColorMap::SortByUse() {
  if (count_ <= 1) return false;
  SortedByUse = true;
  std::vector<TUsage> usage(static_cast<size_t>(count_));
  for (int i = 0; i < count_; ++i) usage[size_t(i)] = TUsage{0, i};
  CountUsage(usage);
  // Stable, so that equal counts keep their order and results repeat.
  std::stable_sort(usage.begin(), usage.end(),
                   [](const TUsage& a, const TUsage& b) { return a.Count > b.Count; });
  bool same = true;
  for (int i = 0; i < count_; ++i)
    if (usage[size_t(i)].Index != i) same = false;
  // The order is already right, so neither pixels nor entries need to move.
  if (same) return true;

  std::array<int, 256> map{};
  // The map goes from old index to new and starts as identity, so that values beyond the table
  // stay as they are. With counts 5, 0, 9 the order is 2, 0, 1, so old 2 becomes 0, old 0 becomes
  // 1 and old 1 becomes 2.
  for (int i = 0; i < 256; ++i) map[size_t(i)] = i;
  for (int i = 0; i < count_; ++i) map[size_t(usage[size_t(i)].Index)] = i;
  // Pixels and entries must both be moved by the same order, or the image changes its colours.
  RemapPixels(map);
  std::vector<uint8_t> sorted(entries_.size(), 0);
  for (int i = 0; i < count_; ++i)
    std::memcpy(&sorted[size_t(i) * 3], &entries_[size_t(usage[size_t(i)].Index) * 3], 3);
  entries_ = std::move(sorted);
  for (int i = 0; i < count_; ++i)
    if (usage[size_t(i)].Count == 0) {
      count_ = i;
      break;
    }
  NotifyChanged();
  return true;
}

// ---------------------------------------------------------------- the two owners

namespace {

// Counts the frame's pixels into Usage (pixels beyond the table are not
// counted).
void CountFramePixels(const TGIFSubImage& frame, std::vector<TGIFColorMap::TUsage>& usage) {
  // Tallies all 256 byte values first, so the pixels are read once whatever the table size. The
  // result is added to Usage, which lets a shared table sum over its frames.
  int64_t counts[256] = {};
  for (uint8_t v : frame.PixelData) ++counts[v];
  for (auto& u : usage)
    if (u.Index >= 0 && u.Index < 256) u.Count += counts[u.Index];
}

void RemapFramePixels(TGIFSubImage& frame, const std::array<int, 256>& map) {
  uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = uint8_t(map[size_t(i)]);
  for (uint8_t& v : frame.PixelData) v = table[v];
  // The transparent index has to move along with the pixels, or another colour would become
  // see-through.
  if (frame.IsTransparent && frame.ControlExtension)
    frame.ControlExtension->TransparentColorIndex =
        table[frame.ControlExtension->TransparentColorIndex];
  // A bitmap made from the old indices is out of date now.
  frame.FreeBitmap();
}

}  // namespace

void TGIFGlobalColorMap::ReportWarning(int Severity, const std::string& Message) {
  if (image_) image_->ReportWarning(this, Severity, Message);
}

void TGIFGlobalColorMap::CountUsage(std::vector<TUsage>& Usage) {
  if (!image_) return;
  for (int i = 0; i < image_->Frames.Count(); ++i) {
    TGIFSubImage* f = image_->Frames[i];
    // Compares addresses, not colours: frames that use a table of their own are left out, even if
    // it holds the same entries. RemapPixels must choose the same frames.
    if (&f->EffectiveColorMap() == this) CountFramePixels(*f, Usage);
  }
}

void TGIFGlobalColorMap::RemapPixels(const std::array<int, 256>& Map) {
  if (!image_) return;
  for (int i = 0; i < image_->Frames.Count(); ++i) {
    TGIFSubImage* f = image_->Frames[i];
    if (&f->EffectiveColorMap() == this) RemapFramePixels(*f, Map);
  }
}

bool TGIFGlobalColorMap::OptimizeEntries() {
  if (!image_ || image_->Frames.Count() == 0) return false;
  return SortByUse();
}

void TGIFGlobalColorMap::NotifyChanged() {
  // Drops the image's palette, which was derived from the old colours.
  if (image_) image_->SetPalette(std::nullopt);
}

void TGIFLocalColorMap::ReportWarning(int Severity, const std::string& Message) {
  if (frame_) frame_->ReportWarning(Severity, Message);
}

void TGIFLocalColorMap::CountUsage(std::vector<TUsage>& Usage) {
  if (frame_) CountFramePixels(*frame_, Usage);
}

void TGIFLocalColorMap::RemapPixels(const std::array<int, 256>& Map) {
  if (frame_) RemapFramePixels(*frame_, Map);
}

bool TGIFLocalColorMap::OptimizeEntries() { return SortByUse(); }

void TGIFLocalColorMap::NotifyChanged() {
  if (frame_) frame_->ReleasePalette();
}

// ---------------------------------------------------------------- merging

THistogram::THistogram(TGIFColorMap& map) : Map(map), ColorCount(map.Count()) {
  Entries.resize(size_t(ColorCount));
  const uint8_t* e = map.Entries();
  for (int i = 0; i < ColorCount; ++i) {
    TEntry& en = Entries[size_t(i)];
    en.Index = i;
    // Red goes in the lowest byte, so 1, 2, 3 becomes 0x030201. One number makes the colours easy
    // to compare and sort when the tables are merged.
    en.Color = uint32_t(e[i * 3]) | (uint32_t(e[i * 3 + 1]) << 8) | (uint32_t(e[i * 3 + 2]) << 16);
  }
}

// Adds one frame's pixels to the counts and tidies the frame on the way. Transparent pixels are
// not counted, as they get an entry of their own later and should not claim a place among the
// colours.
void THistogram::CountFrame(TGIFSubImage& frame, bool& useTransparency) {
  Frames.push_back(&frame);
  const bool transparent = frame.IsTransparent && frame.ControlExtension;
  // No byte equals -1, so an opaque frame has every pixel treated as a colour.
  const int ti = transparent ? frame.TransparentIndex() : -1;
  bool transparentSeen = false;
  bool warned = false;
  constexpr int64_t limit = std::numeric_limits<int32_t>::max();
  for (uint8_t& v : frame.PixelData) {
    if (v == ti) {
      transparentSeen = true;
      continue;
    }
    if (v >= ColorCount) {
      if (!warned) frame.ReportWarning(1, GifColorNotInTableText);
      warned = true;
      // A pixel beyond the table is changed to 0 in the frame itself and then counted there. The
      // frame gives one warning, not one per pixel.
      v = 0;
    }
    if (ColorCount == 0) continue;
    if (++Entries[v].Count >= limit) break;
  }
  if (transparent) {
    // Transparency that no pixel uses is switched off, so it does not cost the merged table an
    // entry. Otherwise the caller's flag is set and stays set for all frames.
    if (!transparentSeen) {
      frame.ControlExtension->TransparentColorIndex = 0;
      frame.ControlExtension->SetTransparentFlag(false);
    } else {
      useTransparency = true;
    }
  }
}

// Lists the used entries, most used first. The list points into Entries, which must therefore not
// be resized from here on.
void THistogram::Prune() {
  List.clear();
  for (TEntry& e : Entries) List.push_back(&e);
  std::stable_sort(List.begin(), List.end(), [](const TEntry* a, const TEntry* b) { return a->Count > b->Count; });
  size_t keep = 0;
  while (keep < List.size() && List[keep]->Count > 0) ++keep;
  // -1 marks a colour no pixel uses. It must differ from 0, which the merge gives to a duplicate
  // that still needs a new index.
  for (size_t i = keep; i < List.size(); ++i) List[i]->Count = -1;
  List.resize(keep);
}

// Works in steps that depend on each other: count, drop unused colours, join equal ones, choose
// the most used, then renumber the pixels. Histograms stay separate per old table, since the same
// index means different colours in different tables.
void TColorMapOptimizer::Optimize() {
  // Painters read the pixels and tables that are rewritten below, so they are stopped first and
  // the lock is held to the end.
  image_.StopAllPainters();
  std::lock_guard<std::recursive_mutex> lock(image_.PainterLock);

  // Analyse.
  useTransparency_ = false;
  TGIFGlobalColorMap& global = image_.GlobalColorMap();
  if (global.Count() > 0) {
    auto h = std::make_unique<THistogram>(global);
    for (int i = 0; i < image_.Frames.Count(); ++i) {
      TGIFSubImage* f = image_.Frames[i];
      // Frames without a local table share one histogram for the global one. Each of the others
      // gets its own in the next loop.
      if (!f->GetEmpty() && f->LocalColorMap.Count() == 0) h->CountFrame(*f, useTransparency_);
    }
    if (!h->Frames.empty()) histograms_.push_back(std::move(h));
  }
  for (int i = 0; i < image_.Frames.Count(); ++i) {
    TGIFSubImage* f = image_.Frames[i];
    if (f->GetEmpty() || f->LocalColorMap.Count() == 0) continue;
    auto h = std::make_unique<THistogram>(f->LocalColorMap);
    h->CountFrame(*f, useTransparency_);
    histograms_.push_back(std::move(h));
  }

  // Prune and gather.
  std::vector<THistogram::TEntry*> all;
  for (auto& h : histograms_) {
    h->Prune();
    all.insert(all.end(), h->List.begin(), h->List.end());
  }

  // Merge equal colours.
  std::stable_sort(all.begin(), all.end(), [](const THistogram::TEntry* a, const THistogram::TEntry* b) {
    return a->Color > b->Color;
  });
  THistogram::TEntry* rep = nullptr;
  for (THistogram::TEntry* e : all) {
    if (rep && e->Color == rep->Color) {
      // The representative collects the use of all its duplicates: counts of 40 and 25 become 65
      // and 0. Without this a colour spread over many frames could lose its place.
      rep->Count += e->Count;
      e->Count = 0;
      e->Representative = rep;
    } else {
      rep = e;
    }
  }

  // Choose.
  std::stable_sort(all.begin(), all.end(), [](const THistogram::TEntry* a, const THistogram::TEntry* b) {
    return a->Count > b->Count;
  });
  // Transparency keeps one place free. With 300 distinct colours, 255 are then chosen and 45 are
  // replaced by chosen ones.
  const size_t limit = useTransparency_ ? 255 : 256;
  size_t chosen = 0;
  while (chosen < all.size() && chosen < limit && all[chosen]->Count != 0) ++chosen;
  uint8_t table[256 * 3] = {};
  for (size_t i = 0; i < chosen; ++i) {
    all[i]->NewIndex = int(i);
    table[i * 3] = uint8_t(all[i]->Color);
    table[i * 3 + 1] = uint8_t(all[i]->Color >> 8);
    table[i * 3 + 2] = uint8_t(all[i]->Color >> 16);
  }
  auto sum = [](uint32_t c) { return int(c & 0xFF) + int((c >> 8) & 0xFF) + int((c >> 16) & 0xFF); };
  for (size_t i = chosen; i < all.size(); ++i) {
    THistogram::TEntry* e = all[i];
    if (e->Count == 0) continue;  // duplicates follow their representative below
    // 765 is 3 * 255, the largest possible difference between two sums. Closeness is judged by the
    // sum of the three channels alone, and the more used colour wins a tie because it comes first.
    int best = 0, bestDistance = 765;
    const int s = sum(e->Color);
    for (size_t c = 0; c < chosen; ++c) {
      const int d = std::abs(s - sum(all[c]->Color));
      if (d < bestDistance) {
        bestDistance = d;
        best = int(c);
      }
    }
    e->NewIndex = best;
  }
  // Done last, because a representative may itself have been replaced by a near colour just above.
  for (THistogram::TEntry* e : all)
    if (e->Count == 0 && e->Representative) e->NewIndex = e->Representative->NewIndex;

  int finalCount = int(chosen);
  int transparentIndex = -1;
  if (useTransparency_) {
    // The transparent entry follows the chosen colours, so its index equals their number. All
    // frames share it, and its black is only a filler.
    transparentIndex = finalCount;
    table[finalCount * 3] = table[finalCount * 3 + 1] = table[finalCount * 3 + 2] = 0;
    ++finalCount;
  }

  // Renumber every frame through its histogram's old -> new table before the
  // tables change (the frames' effective maps are read while counting only).
  for (int i = 0; i < image_.Frames.Count(); ++i) image_.Frames[i]->LocalColorMap.FreeEntries();
  global.LoadFromTriples(table, finalCount);
  // Loading the table clears the flag, so it is set afterwards. The chosen colours are in order of
  // use.
  global.SortedByUse = true;
  for (auto& h : histograms_) {
    uint8_t map[256] = {};
    // Unused colours, marked -1, keep the default 0; no counted pixel refers to them.
    for (const THistogram::TEntry& e : h->Entries)
      if (e.Count >= 0 && e.NewIndex < 256) map[e.Index] = uint8_t(e.NewIndex);
    for (TGIFSubImage* f : h->Frames) {
      const bool transparent = useTransparency_ && f->IsTransparent && f->ControlExtension;
      const int oldTi = transparent ? f->TransparentIndex() : -1;
      // The old transparent index is tested before the map is used: those pixels were not counted,
      // so the map has no proper entry for them. The frame's own index is changed only after its
      // pixels are done.
      for (uint8_t& v : f->PixelData) v = (int(v) == oldTi) ? uint8_t(transparentIndex) : map[v];
      if (transparent) f->ControlExtension->TransparentColorIndex = uint8_t(transparentIndex);
    }
  }
  for (int i = 0; i < image_.Frames.Count(); ++i) {
    // Emptying the local tables sent no notification, so bitmaps and palettes built from the old
    // colours are released here, for every frame.
    image_.Frames[i]->FreeBitmap();
    image_.Frames[i]->ReleasePalette();
  }
}

void TGIFImage::UnifyColorMaps() {
  TColorMapOptimizer optimizer(*this);
  optimizer.Optimize();
}
