// The location lighting's stand-in: ready at once with white star light in
// its block, and each environment map it is handed held (one use) until the
// next replaces it or the stand-in goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/startup_resources/startup_services.h"
#include "game/lighting/standin_location_lighting.h"

namespace {

TEST(StandInLocationLightingTest, HoldsTheMapsItIsHandedUntilReplacedOrGone) {
  auto* first = new EnvironmentMap(nullptr, nullptr);
  auto* second = new EnvironmentMap(nullptr, nullptr);
  first->AddRef();  // the caller's own use
  second->AddRef();
  {
    StandInLocationLighting lighting(nullptr, nullptr);
    EXPECT_TRUE(lighting.IsReady());
    const float* block = lighting.GetParameterBlock();
    EXPECT_EQ(block[ISceneLightingBlock::kStarColourWord], 1.0f);
    EXPECT_EQ(block[ISceneLightingBlock::kStarColourWord + 2], 1.0f);
    EXPECT_EQ(block[0], 0.0f);

    lighting.SetEnvironmentMap(first);
    lighting.SetSecondaryEnvironmentMap(first);
    EXPECT_EQ(first->UseCount(), 3u);
    // Handing the same map again keeps one use for it.
    lighting.SetEnvironmentMap(first);
    EXPECT_EQ(first->UseCount(), 3u);
    lighting.SetEnvironmentMap(second);
    EXPECT_EQ(first->UseCount(), 2u);
    EXPECT_EQ(second->UseCount(), 2u);
    EXPECT_EQ(lighting.Map(), second);
    DustMoteFieldRecord field;
    lighting.RegisterFieldRenderer(&field);
    EXPECT_EQ(lighting.Calls(), (std::vector<std::string>{"environment map", "secondary environment map",
                                                          "environment map", "environment map", "field"}));
    ASSERT_EQ(lighting.FieldRenderers().size(), 1u);
  }
  EXPECT_EQ(first->UseCount(), 1u);
  EXPECT_EQ(second->UseCount(), 1u);
  first->Release();
  second->Release();
}

}  // namespace
