#include "pixel/InstructionSet.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

TInstructionSet isa_detail::ProcessorInstructionSet() noexcept {
  __builtin_cpu_init();
  // The AVX-512 loops work on bytes and 16-bit values in 256-bit registers
  // too (BW, VL); every processor with AVX-512 since the first Xeons has
  // them beside the foundation.
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq"))
    return TInstructionSet::Avx512;
  if (__builtin_cpu_supports("avx2")) return TInstructionSet::Avx2;
  return TInstructionSet::Baseline;
}

TInstructionSet isa_detail::RequestedInstructionSet(const char* Value) noexcept {
  if (Value != nullptr) {
    if (std::strcmp(Value, "baseline") == 0) return TInstructionSet::Baseline;
    if (std::strcmp(Value, "avx2") == 0) return TInstructionSet::Avx2;
  }
  return TInstructionSet::Avx512;
}

TInstructionSet ActiveInstructionSet() noexcept {
  static const TInstructionSet active = std::min(isa_detail::ProcessorInstructionSet(),
                                                 isa_detail::RequestedInstructionSet(std::getenv("BRW_ISA")));
  return active;
}

const char* InstructionSetName(TInstructionSet Set) noexcept {
  switch (Set) {
    case TInstructionSet::Avx512:
      return "avx512";
    case TInstructionSet::Avx2:
      return "avx2";
    default:
      return "baseline";
  }
}
