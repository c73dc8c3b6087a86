// The program-wide generator. Random(n) with n <= 0 answers 0 without a
// draw, so such a call leaves the sequence where it was.
#include "platform/core/Random.h"

#include <chrono>
#include <utility>

namespace {

uint32_t gProgramSeed = 0;
// A thread's own generator while its TRandomThreadScope lives.
thread_local uint32_t* tThreadSeed = nullptr;

uint32_t& Seed() { return tThreadSeed ? *tThreadSeed : gProgramSeed; }

uint32_t NextSeed() {
  uint32_t& seed = Seed();
  seed = NextRandSeed(seed);
  return seed;
}

// 0 .. n-1 for n >= 1: the high half of seed * n.
uint32_t DrawBelow(uint32_t n) {
  return static_cast<uint32_t>((static_cast<uint64_t>(NextSeed()) * n) >> 32);
}

// A 64-bit finaliser, so that nearby clock readings give unrelated seeds.
uint64_t Mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 31;
  return x;
}

}  // namespace

void Randomize() {
  // The real clocks, not the injectable one: a test's fake clock must not
  // make "random" runs repeat; tests that want a sequence call SetRandSeed.
  const auto steady = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  const auto real = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  const uint64_t m = Mix(steady ^ Mix(real));
  Seed() = static_cast<uint32_t>(m ^ (m >> 32));
}

int32_t Random(int32_t n) {
  if (n <= 0) return 0;
  return static_cast<int32_t>(DrawBelow(static_cast<uint32_t>(n)));
}

double Random() {
  return static_cast<double>(NextSeed()) * (1.0 / 4294967296.0);
}

int32_t RandomRange(int32_t lo, int32_t hi) {
  if (lo > hi) std::swap(lo, hi);
  // The span may exceed int32 (lo negative); it always fits uint32.
  const auto span = static_cast<uint32_t>(static_cast<int64_t>(hi) - lo);
  if (span == 0) return lo;
  return static_cast<int32_t>(lo + static_cast<int64_t>(DrawBelow(span)));
}

uint32_t RandSeed() { return Seed(); }

uint32_t RandSeedAfter(uint32_t Seed, uint64_t Count) {
  // The step is s -> a s + c; a run of steps is again of that form, and the
  // steps of Count are those of its binary digits composed.
  uint32_t a = 134775813u, c = 1u;  // 2^k steps
  uint32_t runA = 1u, runC = 0u;    // the steps taken so far
  for (; Count != 0; Count >>= 1) {
    if (Count & 1) {
      runA = a * runA;
      runC = a * runC + c;
    }
    c = a * c + c;
    a = a * a;
  }
  return runA * Seed + runC;
}

void SetRandSeed(uint32_t seed) { Seed() = seed; }

TRandomThreadScope::TRandomThreadScope(uint32_t StartSeed) : seed_(StartSeed), previous_(tThreadSeed) {
  tThreadSeed = &seed_;
}

TRandomThreadScope::~TRandomThreadScope() { tThreadSeed = previous_; }
