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
