// The packet decoders. Each loop checks the packed bytes left before reading
// a header or a value and the room left before writing; a packet that does
// not fit is cut at the room (and, for the Targa decoder, resumed later).
#include "formats/foreign/GraphicCompression.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {
// Block moves that accept an empty count with null pointers.
inline void Copy(void* d, const void* s, size_t n) {
  // memcpy needs valid pointers even for zero bytes. A decoder given a null Dest runs with a room
  // of 0 and still gets here, so the count is tested first.
  if (n) std::memcpy(d, s, n);
}
inline void Fill(void* d, int v, size_t n) {
  if (n) std::memset(d, v, n);
}
}  // namespace

void RaiseCompressionError(const std::string& message) { throw EGraphicCompression(message); }

// The default encoder writes nothing and reports zero bytes.
void TDecoder::Pack(const uint8_t*, uint8_t*, int, int& BytesStored) { BytesStored = 0; }

// ---------------------------------------------------------------- Targa

int TTargaRLEDecoder::PixelSize() const {
  // 15 and 16 bit pixels both take two bytes. Zero marks a depth that Unpack answers with an empty
  // result.
  switch (PixelDepth) {
    case 8: return 1;
    case 15:
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    default: return 0;
  }
}

// The Targa loops take the pixel size as a template parameter, so pixel
// copies and compares become single moves instead of library calls.
template <int PS>
TUnpackResult TTargaRLEDecoder::UnpackPixels(const uint8_t*& Source, uint8_t* Dest, int64_t PackedSize,
                                             int64_t UnpackedSize) {
  // Works in two alternating steps: with pending_ at 0 it reads a header and loads pending_,
  // otherwise it emits as much of the open packet as fits. pending_, pendingRun_ and runValue_ are
  // members, so a packet that crosses the end of Dest goes on in the next call. With room for 3
  // pixels and a run of 5, this call writes 3 and the next one starts with the remaining 2.
  TUnpackResult result;
  const uint8_t* src = Source;
  // A null Source counts as empty input; a run left open by an earlier call can still be written,
  // since its value is already stored.
  const uint8_t* const end = Source == nullptr ? Source : Source + std::max<int64_t>(PackedSize, 0);
  uint8_t* dst = Dest;
  int64_t left = UnpackedSize;
  while (left > 0) {
    if (pending_ > 0) {
      int64_t n = std::min<int64_t>(pending_, left);
      if (pendingRun_) {
        if constexpr (PS == 1) {
          std::memset(dst, runValue_[0], size_t(n));
          dst += n;
        } else {
          uint8_t value[PS];
          std::memcpy(value, runValue_, PS);
          for (int64_t i = 0; i < n; ++i, dst += PS) std::memcpy(dst, value, PS);
        }
      } else {
        // Only whole pixels are taken. Trailing bytes of a split pixel stay unconsumed, and the
        // caller must present them again ahead of the bytes that follow.
        n = std::min<int64_t>(n, (end - src) / PS);
        if (n == 0) {
          result.Exhausted = true;
          break;
        }
        std::memcpy(dst, src, size_t(n * PS));
        src += n * PS;
        dst += n * PS;
      }
      pending_ -= int(n);
      left -= n;
      continue;
    }
    if (src >= end) {
      result.Exhausted = true;
      break;
    }
    const uint8_t h = *src;
    // The low seven bits hold the count less one, the top bit selects a run: 0x83 repeats one
    // value 4 times, 0x03 announces 4 raw pixels.
    const int n = (h & 127) + 1;
    if (h >= 128) {
      if (end - src < 1 + PS) {  // the value is missing: leave the header for the next call
        result.Exhausted = true;
        break;
      }
      // The value is copied out of the input because the run may outlast this call and its Source
      // buffer.
      std::memcpy(runValue_, src + 1, PS);
      src += 1 + PS;
      pendingRun_ = true;
    } else {
      ++src;
      pendingRun_ = false;
    }
    pending_ = n;
  }
  // Consumed has to be taken before Source is moved. Dest came in by value, so the caller's
  // pointer stays put and must be advanced by Produced.
  result.Consumed = src - Source;
  result.Produced = dst - Dest;
  Source = src;
  return result;
}

TUnpackResult TTargaRLEDecoder::Unpack(const uint8_t*& Source, uint8_t*& Dest, int64_t PackedSize,
                                       int64_t UnpackedSize) {
  if (Dest == nullptr || UnpackedSize <= 0) return {};
  switch (PixelSize()) {
    case 1: return UnpackPixels<1>(Source, Dest, PackedSize, UnpackedSize);
    case 2: return UnpackPixels<2>(Source, Dest, PackedSize, UnpackedSize);
    case 3: return UnpackPixels<3>(Source, Dest, PackedSize, UnpackedSize);
    case 4: return UnpackPixels<4>(Source, Dest, PackedSize, UnpackedSize);
    default: return {};
  }
}

namespace {

// Splits the pixels into raw and run packets and returns the bytes written. Dest has no size
// check: the caller must provide up to Count * (PS + 1) bytes, the case where every pixel gets its
// own header. With one-byte pixels, A A A B becomes 0x82 A 0x00 B.
template <int PS>
int PackPixels(const uint8_t* Source, uint8_t* Dest, int Count) {
  auto same = [](const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, PS) == 0; };
  int stored = 0;
  const uint8_t* p = Source;
  int remaining = Count;
  while (remaining > 0) {
    int raw;
    if (remaining == 1) {
      raw = 1;
    } else {
      raw = -1;
      // Pairs of neighbours are compared, so the scan stops one short of the last pixel; 128 is
      // the largest count a header can hold.
      const int limit = std::min(remaining - 1, 128);
      for (int i = 0; i < limit; ++i)
        if (same(p + i * PS, p + (i + 1) * PS)) {
          // Everything before the first equal pair goes out raw. An index of 0 means the pair
          // starts right here, which selects the run branch.
          raw = i;
          break;
        }
      // Without an equal pair the last pixel is held back and looked at again in the next round: A
      // B C gives a raw packet of 2, then one of 1.
      if (raw < 0) raw = std::min(remaining - 1, 128);
    }
    if (raw > 0) {
      *Dest++ = static_cast<uint8_t>(raw - 1);
      std::memcpy(Dest, p, size_t(raw) * PS);
      Dest += raw * PS;
      stored += raw * PS + 1;
      p += raw * PS;
      remaining -= raw;
    } else {
      int run = 1;
      while (run < remaining && run < 128 && same(p, p + run * PS)) ++run;
      *Dest++ = static_cast<uint8_t>((run - 1) | 128);
      std::memcpy(Dest, p, PS);
      Dest += PS;
      stored += PS + 1;
      p += run * PS;
      remaining -= run;
    }
  }
  return stored;
}

}  // namespace

void TTargaRLEDecoder::Pack(const uint8_t* Source, uint8_t* Dest, int Count, int& BytesStored) {
  BytesStored = 0;
  if (Count <= 0) return;
  // The added 1 lifts 15 to the two-byte case and leaves the others unchanged: 16/8 is 2, 17/8 is
  // 2, 25/8 is 3, 33/8 is 4.
  switch ((PixelDepth + 1) / 8) {
    case 1: BytesStored = PackPixels<1>(Source, Dest, Count); break;
    case 2: BytesStored = PackPixels<2>(Source, Dest, Count); break;
    case 3: BytesStored = PackPixels<3>(Source, Dest, Count); break;
    case 4: BytesStored = PackPixels<4>(Source, Dest, Count); break;
    default: break;
  }
}

// ---------------------------------------------------------------- PackBits

TUnpackResult TPackbitsRLEDecoder::Unpack(const uint8_t*& Source, uint8_t*& Dest, int64_t PackedSize,
                                          int64_t UnpackedSize) {
  // Source and Dest are left where they were; the caller advances by Consumed and Produced. No
  // state is kept between calls, so the part of a packet beyond the room is lost.
  TUnpackResult r;
  const uint8_t* s = Source;
  uint8_t* d = Dest;
  int64_t packed = s == nullptr ? 0 : std::max<int64_t>(PackedSize, 0);
  int64_t room = d == nullptr ? 0 : std::max<int64_t>(UnpackedSize, 0);
  while (room > 0 && packed > 0) {
    // The header is signed: 0 to 127 announce b + 1 literal bytes, -1 to -127 repeat the next byte
    // 1 - b times (0xFE is -2, a run of 3), and -128 is skipped as a filler.
    const int b = int8_t(*s++);
    --packed;
    if (b >= 0) {
      const int64_t n = std::min<int64_t>({int64_t(b) + 1, packed, room});
      Copy(d, s, size_t(n));
      d += n;
      room -= n;
      // The whole literal is skipped even if the room cut the copy, so that Consumed ends on a
      // packet boundary.
      const int64_t skip = std::min<int64_t>(int64_t(b) + 1, packed);
      s += skip;
      packed -= skip;
    } else if (b != -128) {
      if (packed == 0) break;
      const int64_t n = std::min<int64_t>(1 - b, room);
      Fill(d, *s, size_t(n));
      ++s;
      --packed;
      d += n;
      room -= n;
    }
  }
  // Also covers a header whose run value is missing, since packed is then 0 with room left.
  r.Exhausted = room > 0 && packed == 0;
  r.Consumed = s - Source;
  r.Produced = d - Dest;
  return r;
}

// ---------------------------------------------------------------- PCX

TUnpackResult TPCXRLEDecoder::Unpack(const uint8_t*& Source, uint8_t*& Dest, int64_t PackedSize,
                                     int64_t UnpackedSize) {
  TUnpackResult r;
  const uint8_t* s = Source;
  const uint8_t* const end = s == nullptr ? s : s + std::max<int64_t>(PackedSize, 0);
  uint8_t* d = Dest;
  int64_t room = d == nullptr ? 0 : std::max<int64_t>(UnpackedSize, 0);
  while (room > 0) {
    if (s >= end) {
      r.Exhausted = true;
      break;
    }
    const uint8_t b = *s;
    // Two set top bits mark a run with the count in the low six: 0xC5 0x10 writes 0x10 five times.
    // Pixel values from 192 up therefore have to be stored as runs, even single ones.
    if (b >= 192) {
      // The header is not consumed when its value is missing.
      if (end - s < 2) {
        r.Exhausted = true;
        break;
      }
      // A count of 0 writes nothing but still uses up both bytes. A run longer than the room is
      // dropped beyond it, not resumed.
      const int64_t n = std::min<int64_t>(b & 63, room);
      Fill(d, s[1], size_t(n));
      d += n;
      room -= n;
      s += 2;
    } else {
      *d++ = b;
      --room;
      ++s;
    }
  }
  r.Consumed = s - Source;
  r.Produced = d - Dest;
  return r;
}

// ---------------------------------------------------------------- SGI

TUnpackResult TSGIRLEDecoder::Unpack(const uint8_t*& Source, uint8_t*& Dest, int64_t PackedSize,
                                     int64_t UnpackedSize) {
  TUnpackResult r;
  const int ss = SampleSize == 16 ? 2 : 1;
  const uint8_t* s = Source;
  const uint8_t* const end = s == nullptr ? s : s + std::max<int64_t>(PackedSize, 0);
  uint8_t* d = Dest;
  // Room is counted in samples while d and s move in bytes, hence the factor ss below.
  int64_t room = d == nullptr ? 0 : std::max<int64_t>(UnpackedSize, 0);  // samples
  // The loop ends at a zero count or at the end of input, not when the room is full. Later packets
  // are then walked with put at 0, so Consumed reaches past the row's terminator.
  for (;;) {
    if (end - s < ss) {
      r.Exhausted = true;
      break;
    }
    const unsigned h = ss == 2 ? s[1] : s[0];  // the low byte of a big-endian word
    s += ss;
    const int64_t n = h & 127;
    if (n == 0) break;
    // Here the set top bit means literal samples and a clear one a run, the reverse of the Targa
    // and PCX packets.
    if (h & 128) {
      const int64_t avail = (end - s) / ss;
      const int64_t take = std::min(n, avail);
      const int64_t put = std::min(take, room);
      Copy(d, s, size_t(put * ss));
      d += put * ss;
      room -= put;
      s += take * ss;
      if (take < n) {
        r.Exhausted = true;
        break;
      }
    } else {
      if (end - s < ss) {
        r.Exhausted = true;
        break;
      }
      const int64_t put = std::min(n, room);
      if (ss == 1) {
        Fill(d, *s, size_t(put));
      } else {
        // 16-bit samples are repeated in their stored byte order; no swapping happens here.
        for (int64_t i = 0; i < put; ++i) Copy(d + 2 * i, s, 2);
      }
      d += put * ss;
      room -= put;
      s += ss;
    }
  }
  r.Consumed = s - Source;
  r.Produced = d - Dest;
  return r;
}

// ---------------------------------------------------------------- CUT

TUnpackResult TCUTRLEDecoder::Unpack(const uint8_t*& Source, uint8_t*& Dest, int64_t PackedSize,
                                     int64_t UnpackedSize) {
  TUnpackResult r;
  const uint8_t* s = Source;
  const uint8_t* const end = s == nullptr ? s : s + std::max<int64_t>(PackedSize, 0);
  uint8_t* d = Dest;
  int64_t room = d == nullptr ? 0 : std::max<int64_t>(UnpackedSize, 0);
  // The word is skipped unread, as the zero header ends the row; input shorter than two bytes just
  // runs out.
  s += std::min<int64_t>(2, end - s);  // the row's length word
  for (;;) {
    if (s >= end) {
      r.Exhausted = true;
      break;
    }
    const uint8_t h = *s++;
    if (h == 0) break;
    const int64_t n = h & 127;
    // A set top bit means a run: 0x84 0x07 writes 7 four times. 0x80 is a run of none that still
    // takes its value byte.
    if (h >= 128) {
      if (s >= end) {
        r.Exhausted = true;
        break;
      }
      const int64_t put = std::min(n, room);
      Fill(d, *s++, size_t(put));
      d += put;
      room -= put;
    } else {
      const int64_t take = std::min<int64_t>(n, end - s);
      const int64_t put = std::min(take, room);
      Copy(d, s, size_t(put));
      d += put;
      room -= put;
      s += take;
      if (take < n) {
        r.Exhausted = true;
        break;
      }
    }
  }
  r.Consumed = s - Source;
  r.Produced = d - Dest;
  // Source moves on to the next row, past any packets that did not fit, while Dest stays with the
  // caller.
  Source = s;
  return r;
}

// ---------------------------------------------------------------- PSP

TUnpackResult TPSPRLEDecoder::Unpack(const uint8_t*& Source, uint8_t*& Dest, int64_t PackedSize,
                                     int64_t UnpackedSize) {
  TUnpackResult r;
  const uint8_t* s = Source;
  const uint8_t* const end = s == nullptr ? s : s + std::max<int64_t>(PackedSize, 0);
  uint8_t* d = Dest;
  int64_t room = d == nullptr ? 0 : std::max<int64_t>(UnpackedSize, 0);
  // There is no end marker, so all of PackedSize is walked even after the room is full. Exhausted
  // is set only when the last packet is cut short, not when the output stays incomplete.
  while (s < end) {
    const uint8_t b = *s++;
    if (b >= 128) {
      if (s >= end) {
        r.Exhausted = true;
        break;
      }
      // The run count is stored without an offset: 0x83 repeats the next byte 3 times, and 0x80
      // writes nothing.
      const int64_t put = std::min<int64_t>(b - 128, room);
      Fill(d, *s++, size_t(put));
      d += put;
      room -= put;
    } else {
      const int64_t take = std::min<int64_t>(b, end - s);
      const int64_t put = std::min(take, room);
      Copy(d, s, size_t(put));
      d += put;
      room -= put;
      s += take;
      // No break is needed, because a short take has brought s to end.
      if (take < b) r.Exhausted = true;
    }
  }
  r.Consumed = s - Source;
  r.Produced = d - Dest;
  return r;
}

// ---------------------------------------------------------------- RLA

TUnpackResult TRLADecoder::Unpack(const uint8_t*& Source, uint8_t*& Dest, int64_t PackedSize, int64_t UnpackedSize) {
  TUnpackResult r;
  const uint8_t* s = Source;
  const uint8_t* const end = s == nullptr ? s : s + std::max<int64_t>(PackedSize, 0);
  uint8_t* d = Dest;
  int64_t room = d == nullptr ? 0 : std::max<int64_t>(UnpackedSize, 0);
  while (s < end) {
    // The signs are opposite to PackBits: 0x02 repeats the next byte 3 times, 0xFD (-3) announces
    // 3 literal bytes. -128 is no filler here but 128 literals.
    const int b = int8_t(*s++);
    if (b >= 0) {
      if (s >= end) {
        r.Exhausted = true;
        break;
      }
      const int64_t put = std::min<int64_t>(b + 1, room);
      Fill(d, *s++, size_t(put));
      d += put;
      room -= put;
    } else {
      const int64_t n = -b;
      const int64_t take = std::min<int64_t>(n, end - s);
      const int64_t put = std::min(take, room);
      Copy(d, s, size_t(put));
      d += put;
      room -= put;
      s += take;
      if (take < n) r.Exhausted = true;
    }
  }
  r.Consumed = s - Source;
  r.Produced = d - Dest;
  return r;
}

// ---------------------------------------------------------------- zlib

struct TLZ77Decoder::TState {
  z_stream z{};
};

TLZ77Decoder::TLZ77Decoder(int FlushMode, bool ResetEachCall)
    : FlushMode(FlushMode), ResetEachCall(ResetEachCall), state_(std::make_unique<TState>()) {}

TLZ77Decoder::~TLZ77Decoder() {
  // inflateEnd's result is ignored, as a destructor must not throw.
  if (started_) inflateEnd(&state_->z);
}

void TLZ77Decoder::StartUnpack() {
  // A restart without FinishUnpack must release the old stream first, or its zlib memory would
  // leak.
  if (started_) {
    inflateEnd(&state_->z);
    started_ = false;
  }
  // Zeroed allocator fields make zlib use its default allocation functions.
  state_->z = z_stream{};
  if (inflateInit2(&state_->z, 15) < 0) RaiseCompressionError("LZ77 decompression error.");
  // Set only after success, so that neither the destructor nor FinishUnpack ends a stream that
  // never began.
  started_ = true;
}

void TLZ77Decoder::FinishUnpack() {
  if (!started_) return;
  // Cleared before the call that may raise, so the destructor does not end the stream a second
  // time.
  started_ = false;
  if (inflateEnd(&state_->z) < 0) RaiseCompressionError("LZ77 decompression error.");
}

TUnpackResult TLZ77Decoder::Unpack(const uint8_t*& Source, uint8_t*& Dest, int64_t PackedSize, int64_t UnpackedSize) {
  TUnpackResult r;
  // StartUnpack must come first. Errors are not raised here; the caller has to look at LastResult.
  if (!started_ || Source == nullptr || Dest == nullptr) {
    LastResult = Z_STREAM_ERROR;
    return r;
  }
  z_stream& z = state_->z;
  // With the reset, each call must start at a new zlib stream; without it, the calls continue one
  // stream across blocks.
  if (ResetEachCall) {
    LastResult = inflateReset(&z);
    if (LastResult != Z_OK) return r;
  }
  // zlib counts in 32 bits; larger blocks are cut (the callers' rows and
  // channels are far below that).
  const int64_t in = std::clamp<int64_t>(PackedSize, 0, 0x7FFFFFFF);
  const int64_t out = std::clamp<int64_t>(UnpackedSize, 0, 0x7FFFFFFF);
  z.next_in = const_cast<Bytef*>(Source);
  z.avail_in = uInt(in);
  z.next_out = Dest;
  z.avail_out = uInt(out);
  LastResult = inflate(&z, FlushMode);
  // zlib counts avail_in and avail_out down, so the differences are the bytes used and written.
  r.Consumed = in - z.avail_in;
  r.Produced = out - z.avail_out;
  // Input that ran out matters only if room is left and the stream has not reached its end.
  r.Exhausted = z.avail_in == 0 && z.avail_out > 0 && LastResult != Z_STREAM_END;
  // Unlike the packet decoders, this one advances both of the caller's pointers, so Consumed and
  // Produced must not be added again.
  Source += r.Consumed;
  Dest += r.Produced;
  return r;
}
