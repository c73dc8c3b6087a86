// The program-wide random generator. It is the classic 32-bit linear
// congruential generator (seed * 134775813 + 1), so sequences are the same on
// every machine for a given seed. Not thread-safe by design: the routines
// that use it run on one thread; tests fix the seed with SetRandSeed.
#pragma once

#include <cstdint>

// Seeds the generator from the clock.
void Randomize();
// 0 .. n-1; 0 when n <= 0.
int32_t Random(int32_t n);
// A real in [0, 1).
double Random();
// A real in [lo, hi) (RandomRange of integers: lo .. hi-1).
int32_t RandomRange(int32_t lo, int32_t hi);

uint32_t RandSeed();
void SetRandSeed(uint32_t seed);

// The generator's step, shared with the inline draws below.
constexpr uint32_t NextRandSeed(uint32_t Seed) { return Seed * 134775813u + 1u; }
// The seed Count draws after Seed, in a few dozen steps.
uint32_t RandSeedAfter(uint32_t Seed, uint64_t Count);

// The generator's draws from a seed of its own, inline: the numbers of
// Random(n) called in the same order from that seed.
class TRandomStream {
 public:
  explicit TRandomStream(uint32_t Seed) : seed_(Seed) {}

  // Random(N): 0 .. N-1, and 0 without a draw when N <= 0.
  int32_t Below(int32_t N) {
    if (N <= 0) return 0;
    seed_ = NextRandSeed(seed_);
    return int32_t((uint64_t(seed_) * uint32_t(N)) >> 32);
  }
  uint32_t Seed() const { return seed_; }
  void SetSeed(uint32_t Seed) { seed_ = Seed; }

 protected:
  uint32_t seed_;
};

// The program's generator drawn inline, for loops that draw for every
// pixel (a call per draw was most of their time): it takes the seed as it
// stands and puts it back when it ends. Nothing else may draw from the
// generator while it lives.
class TInlineRandom : public TRandomStream {
 public:
  TInlineRandom() : TRandomStream(RandSeed()) {}
  ~TInlineRandom() { SetRandSeed(seed_); }
  TInlineRandom(const TInlineRandom&) = delete;
  TInlineRandom& operator=(const TInlineRandom&) = delete;
};

// While it lives, the calling thread draws from a generator of its own that
// starts at StartSeed (the program's stays where it is): work off the
// interface thread, seeded there from RandSeed(), draws the same numbers as
// the same work on the interface thread would.
class TRandomThreadScope {
 public:
  explicit TRandomThreadScope(uint32_t StartSeed);
  ~TRandomThreadScope();
  TRandomThreadScope(const TRandomThreadScope&) = delete;
  TRandomThreadScope& operator=(const TRandomThreadScope&) = delete;

 private:
  uint32_t seed_;
  uint32_t* previous_;
};
