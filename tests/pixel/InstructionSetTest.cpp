#include "pixel/InstructionSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

TEST(InstructionSet, SwitchValuesLowerTheSetAndNothingElseDoes) {
  const struct {
    const char* value;
    TInstructionSet set;
  } cases[] = {
      {"baseline", TInstructionSet::Baseline}, {"avx2", TInstructionSet::Avx2},
      {"avx512", TInstructionSet::Avx512},     {nullptr, TInstructionSet::Avx512},
      {"", TInstructionSet::Avx512},           {"AVX2", TInstructionSet::Avx512},
      {"sse9", TInstructionSet::Avx512},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isa_detail::RequestedInstructionSet(c.value), c.set) << (c.value ? c.value : "(unset)");
}

// The forced runs of the suite rely on this: the switch took effect, and
// never raises the set above what the processor runs.
TEST(InstructionSet, ActiveSetIsTheProcessorsLoweredByTheSwitch) {
  const TInstructionSet expected = std::min(isa_detail::ProcessorInstructionSet(),
                                            isa_detail::RequestedInstructionSet(std::getenv("BRW_ISA")));
  EXPECT_EQ(ActiveInstructionSet(), expected) << InstructionSetName(ActiveInstructionSet());
  EXPECT_LE(ActiveInstructionSet(), isa_detail::ProcessorInstructionSet());
}
