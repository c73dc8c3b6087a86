// Packet decoders of the foreign-format readers (Targa, PackBits, PCX, SGI,
// Dr. Halo CUT, Paint Shop Pro, RLA run-length schemes and zlib) and the
// Targa row packer. Every Unpack is bounded on both sides: it reads at most
// PackedSize bytes at Source and writes at most the room at Dest, stops at
// whichever ends first, and answers what it consumed and produced. Output
// it cannot produce is left as the caller had it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/core/Exceptions.h"

class EGraphicCompression : public Exception { using Exception::Exception; };
[[noreturn]] void RaiseCompressionError(const std::string& message);

struct TUnpackResult {
  int64_t Consumed = 0;    // bytes read at Source
  int64_t Produced = 0;    // bytes written at Dest
  bool Exhausted = false;  // the packed data ran out before the decoder's own end
};

class TDecoder {
 public:
  virtual ~TDecoder() = default;
  // UnpackedSize is the room at Dest in the decoder's unit: pixels for the
  // Targa decoder, samples for the SGI decoder, bytes for the others. Which
  // pointers move is each decoder's own contract (see the classes).
  virtual TUnpackResult Unpack(const uint8_t*& Source, uint8_t*& Dest, int64_t PackedSize, int64_t UnpackedSize) = 0;
  virtual void FinishUnpack() {}
  virtual void StartUnpack() {}
  virtual void Pack(const uint8_t* Source, uint8_t* Dest, int Count, int& BytesStored);
};

// Targa run-length packets of 1 to 4 byte pixels. Unpack moves Source to
// the first byte it did not consume and leaves Dest. A packet that crosses
// the end of the destination is not lost: its remaining pixels are written
// by the next call, since common writers let packets run across rows.
class TTargaRLEDecoder : public TDecoder {
 public:
  explicit TTargaRLEDecoder(int PixelDepth) : PixelDepth(PixelDepth) {}
  TUnpackResult Unpack(const uint8_t*& Source, uint8_t*& Dest, int64_t PackedSize, int64_t UnpackedSize) override;
  // Packs Count pixels of one row; Dest needs Count x pixel size x 129 / 128 + 1 bytes.
  void Pack(const uint8_t* Source, uint8_t* Dest, int Count, int& BytesStored) override;
  // Pixels of a started packet still to be written.
  int PendingPixels() const { return pending_; }
  void Reset() { pending_ = 0; }

  const int PixelDepth;

 private:
  int PixelSize() const;
  template <int PS>
  TUnpackResult UnpackPixels(const uint8_t*& Source, uint8_t* Dest, int64_t PackedSize, int64_t UnpackedSize);
  int pending_ = 0;
  bool pendingRun_ = false;
  uint8_t runValue_[4] = {0, 0, 0, 0};
};

// PackBits: moves neither pointer.
class TPackbitsRLEDecoder : public TDecoder {
 public:
  TUnpackResult Unpack(const uint8_t*& Source, uint8_t*& Dest, int64_t PackedSize, int64_t UnpackedSize) override;
};

// PCX: moves neither pointer.
class TPCXRLEDecoder : public TDecoder {
 public:
  TUnpackResult Unpack(const uint8_t*& Source, uint8_t*& Dest, int64_t PackedSize, int64_t UnpackedSize) override;
};

// SGI, 8- or 16-bit samples (16-bit ones copied in their stored byte order);
// stops at the end header. Moves neither pointer.
class TSGIRLEDecoder : public TDecoder {
 public:
  explicit TSGIRLEDecoder(int SampleSize) : SampleSize(static_cast<uint8_t>(SampleSize)) {}
  TUnpackResult Unpack(const uint8_t*& Source, uint8_t*& Dest, int64_t PackedSize, int64_t UnpackedSize) override;
  const uint8_t SampleSize;
};

// Dr. Halo CUT: one row after its 2-byte length word, ended by a zero byte.
// Source moves to just after that byte (packets past the room at Dest are
// consumed and dropped); Dest stays.
class TCUTRLEDecoder : public TDecoder {
 public:
  TUnpackResult Unpack(const uint8_t*& Source, uint8_t*& Dest, int64_t PackedSize, int64_t UnpackedSize) override;
};

// Paint Shop Pro: runs until PackedSize is used up. Moves neither pointer.
class TPSPRLEDecoder : public TDecoder {
 public:
  TUnpackResult Unpack(const uint8_t*& Source, uint8_t*& Dest, int64_t PackedSize, int64_t UnpackedSize) override;
};

// Wavefront RLA: runs until PackedSize is used up. Moves neither pointer.
class TRLADecoder : public TDecoder {
 public:
  TUnpackResult Unpack(const uint8_t*& Source, uint8_t*& Dest, int64_t PackedSize, int64_t UnpackedSize) override;
};

// zlib (deflate) data. StartUnpack and FinishUnpack raise "LZ77
// decompression error." on a zlib error; Unpack never raises, leaves
// LastResult and moves Source and Dest to where inflate stopped.
class TLZ77Decoder : public TDecoder {
 public:
  TLZ77Decoder(int FlushMode, bool ResetEachCall);
  ~TLZ77Decoder() override;
  TUnpackResult Unpack(const uint8_t*& Source, uint8_t*& Dest, int64_t PackedSize, int64_t UnpackedSize) override;
  void StartUnpack() override;
  void FinishUnpack() override;

  int LastResult = 0;
  int FlushMode;
  bool ResetEachCall;

 private:
  struct TState;
  std::unique_ptr<TState> state_;
  bool started_ = false;
};
