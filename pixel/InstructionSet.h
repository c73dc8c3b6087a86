#pragma once

// The instruction sets the vectorised routines have loops for. Each routine
// gives the same bytes on every set; only the speed differs.
enum class TInstructionSet : int { Baseline = 0, Avx2 = 1, Avx512 = 2 };

// The richest set the processor runs, lowered by the environment variable
// BRW_ISA ("baseline", "avx2" or "avx512") when it names a lower one, so
// that benchmarks and tests can measure and check every loop on one
// machine. Decided once, on first use.
TInstructionSet ActiveInstructionSet() noexcept;

const char* InstructionSetName(TInstructionSet Set) noexcept;

namespace isa_detail {
// The set the processor runs and the one a BRW_ISA value asks for (nullptr
// or an unknown value: no limit).
TInstructionSet ProcessorInstructionSet() noexcept;
TInstructionSet RequestedInstructionSet(const char* Value) noexcept;
}  // namespace isa_detail

// Picks one of three forms of a routine by the active set, once.
template <class F>
F PickForInstructionSet(F Baseline, F Avx2, F Avx512) noexcept {
  switch (ActiveInstructionSet()) {
    case TInstructionSet::Avx512:
      return Avx512;
    case TInstructionSet::Avx2:
      return Avx2;
    default:
      return Baseline;
  }
}
