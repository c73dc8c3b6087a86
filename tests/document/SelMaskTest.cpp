#include "document/selection/SelMask.h"

#include <gtest/gtest.h>

namespace {

struct TConfineCase {
  int edgeMode;
  bool trueColor;
  TSelSmoothing smoothing;
  TMyShape kind;
  bool inverted;
  int expected;  // -1: nothing restored
};

constexpr auto N = TSelSmoothing::None, S = TSelSmoothing::Smooth, F = TSelSmoothing::Feathered;

}  // namespace

TEST(ConfineToSelection, DecisionTable) {
  const TConfineCase cases[] = {
      // "Contour progressif" on a rectangle: feathered; "Lisser": nothing.
      {1, true, F, ssRect, false, 1},
      {1, true, S, ssRect, false, -1},
      {1, true, N, ssRect, false, -1},
      {1, true, S, ssRect, true, 0},
      {1, true, F, ssRect, true, 1},
      {1, true, N, ssRect, true, 0},
      {1, true, F, ssEllipse, false, 1},
      {1, true, S, ssEllipse, false, 2},
      {1, true, N, ssEllipse, false, 0},
      {1, true, S, ssEllipse, true, 2},
      {1, true, F, ssPolygon, true, 1},
      {2, true, F, ssEllipse, false, 2},
      {2, true, F, ssRect, false, -1},
      {2, true, F, ssRect, true, 0},
      {0, true, F, ssEllipse, false, 0},
      {0, true, F, ssRect, false, -1},
      // 256 colours or fewer: always hard, only for shapes or inverted.
      {1, false, F, ssRect, false, -1},
      {1, false, F, ssRect, true, 0},
      {1, false, F, ssEllipse, false, 0},
      {2, false, S, ssBitmap, false, 0},
      {1, false, S, ssEllipse, true, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ConfineEdgeMode(c.edgeMode, c.trueColor, c.smoothing, c.kind, c.inverted), c.expected)
        << "edge " << c.edgeMode << " truecolor " << c.trueColor << " smoothing "
        << int(c.smoothing) << " kind " << int(c.kind) << " inverted " << c.inverted;
}
