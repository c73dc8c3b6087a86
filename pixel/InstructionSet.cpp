#include "pixel/InstructionSet.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

TInstructionSet isa_detail::ProcessorInstructionSet() noexcept {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return TInstructionSet::Avx512;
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
