// The Milky Way set A step base from its point budget.
#include "game/galaxymap/skybox_map_steps.h"

#include <gtest/gtest.h>

namespace {

TEST(SkyboxMapStepBase, CubeRootsTruncateAndBudgetsAtTheEdgesStaySafe) {
  struct Case {
    uint64_t thickness, budget;
    uint32_t current, step;
  } cases[] = {
      // thickness x 10^10 / (8 x budget) = 64 and 1000: one below the exact
      // roots, as the exponent lies just below one third.
      {64, 10000000000ull / 8, 7, 3},
      {1000, 10000000000ull / 8, 7, 9},
      {8000, 1000, 7, 2154},     // 10^10: 2154.43...
      {1, 0, 7, 7},              // a budget of 0 keeps the step base
      {1, 0xFFFFFFFFull, 7, 1},  // a quotient of 0 still steps 1 LY
  };
  for (const Case& c : cases) {
    EXPECT_EQ(skybox_map::StepBase(c.thickness, c.budget, c.current), c.step) << c.thickness << " / " << c.budget;
  }
}

}  // namespace
