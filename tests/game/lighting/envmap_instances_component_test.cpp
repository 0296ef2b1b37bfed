// The envmap instances component: no table before it goes live; going live
// it hangs the volumes below the location's root node and its pass
// rebuilds the volume list (highest priority first) once per change, a
// removal at once; shutdown waits for its pass, then for the volumes.
#include "game/lighting/envmap_instances_component.h"

#include <gtest/gtest.h>

#include <string>

#include "game/lighting/location_lighting_component.h"

namespace {

TEST(EnvmapInstancesComponentTest, VolumesHangBelowTheRootAndTheListFollowsTheTable) {
  LocationLightingComponent lighting(nullptr, nullptr);
  ReadinessReporter ready;
  ASSERT_TRUE(lighting.ReadinessPhase1(ready));
  EnvmapInstancesComponent envmaps(nullptr, nullptr);
  envmaps.UseLighting(&lighting);
  const float size[3] = {10.0f, 10.0f, 10.0f};
  const float offset[3] = {0.0f, 0.0f, 0.0f};
  const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  const float inside[3] = {1.0f, 1.0f, 1.0f};
  EXPECT_EQ(envmaps.AddInstance(size, offset, identity, nullptr, 1, 0), IEnvmapInstances::kNoIndex)
      << "not live: no table";
  EXPECT_EQ(envmaps.FindInstanceAt(inside), nullptr);

  envmaps.OnActivated();
  ASSERT_NE(envmaps.Table(), nullptr);
  EXPECT_EQ(envmaps.FindInstanceAt(inside), lighting.GetRootLightingNode()) << "no volume: the root";
  const uint32_t low = envmaps.AddInstance(size, offset, identity, nullptr, 1, 0);
  const uint32_t high = envmaps.AddInstance(size, offset, identity, nullptr, 2, 0);
  ASSERT_NE(low, IEnvmapInstances::kNoIndex);
  const LightingNode* highNode = &envmaps.Table()->Instance(high)->node;
  EXPECT_EQ(highNode->Parent(), lighting.GetRootLightingNode());
  EXPECT_EQ(envmaps.FindInstanceAt(inside), highNode);
  float dt = 0.016f;
  gFrameUpdateHub.Run(&dt);
  gFrameUpdateHub.Run(&dt);
  EXPECT_EQ(envmaps.Rebuilds(), 1u) << "one rebuild for the two additions, none for an unchanged frame";
  ASSERT_EQ(envmaps.Volumes().Count(), 2u);
  EXPECT_EQ(envmaps.Volumes()[0].node, highNode) << "highest priority first";

  envmaps.RemoveInstance(high);
  EXPECT_EQ(envmaps.Rebuilds(), 2u) << "a removal rebuilds at once";
  ASSERT_EQ(envmaps.Volumes().Count(), 1u);
  envmaps.RemoveInstance(high);  // removed already: nothing changes
  EXPECT_EQ(envmaps.Rebuilds(), 2u);

  ReadinessReporter joined(true);
  EXPECT_FALSE(envmaps.ReadinessPhase3(joined)) << "the pass is still joined";
  EXPECT_TRUE(joined.Text().IsEmpty());
  envmaps.OnDeactivated();
  ReadinessReporter held(true);
  EXPECT_FALSE(envmaps.ReadinessPhase3(held));
  EXPECT_EQ(std::string(held.Text().Text()), "Waiting for container 'm_envmapInstances' with 1 element.");
  envmaps.RemoveInstance(low);
  ReadinessReporter done(true);
  EXPECT_TRUE(envmaps.ReadinessPhase3(done));
}

}  // namespace
