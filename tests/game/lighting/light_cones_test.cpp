// Light cones: a cone made from a spot light, its instance record, which of
// the four items each cone lands in, the freeing of unheld cones, the
// per-view submission, the shutdown wait and the base meshes.
#include "game/lighting/light_cones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Exercises a LightConeSet along with the functions that build its instance records and base
// meshes. Cones come from AddLightCone, with a spot light or with null, and are changed through
// the returned handles. Frame then sorts them into the items, and Instances, Submits and Cones
// show the result, so a change to a cone is made before Frame. The handles share a count on the
// cone, and a cone whose count has run out leaves the set at the next Frame or ShutdownReady.
TEST(LightConesTest, ConeCopiesItsSpotLightAndBuildsItsRecord) {
  SpotLightEntry spot;
  spot.position[0] = 1.0f;
  spot.direction[2] = 1.0f;
  spot.direction[1] = 0.0f;
  spot.colour[1] = 0.5f;
  spot.outerAngle = 1.0f;
  spot.innerAngle = 0.5f;
  spot.range = 20.0f;
  spot.falloff = 0.25f;
  spot.params.f = 3.0f;
  spot.params.s = 2.0f;
  spot.params.UpdateRange();
  LightConeSet cones;
  LightConeHandle handle = cones.AddLightCone(&spot);
  ASSERT_TRUE(handle);
  EXPECT_EQ(handle->handleCount, 1);
  const LightConeInstance record = MakeLightConeInstance(*handle.Get());
  EXPECT_EQ(record.position[0], 1.0f);
  EXPECT_EQ(record.direction[2], 1.0f);
  EXPECT_EQ(record.colour[1], 0.5f);
  // The angles are full cone angles and the record works from half of them: an outer angle of 1.0
  // and a range of 20 give tan(0.5) * 20, about 10.93, as the radius at the far end.
  EXPECT_FLOAT_EQ(record.radius, std::tan(0.5f) * 20.0f);
  EXPECT_FLOAT_EQ(record.cosOuter, std::cos(0.5f));
  EXPECT_FLOAT_EQ(record.cosInner, std::cos(0.25f));
  EXPECT_EQ(record.range, 20.0f);
  EXPECT_EQ(record.falloff, 0.25f);
  EXPECT_EQ(record.value4, 3.0f);
  EXPECT_EQ(record.value5, 6.0f);
  EXPECT_EQ(record.value2, 0.5f);
}

TEST(LightConesTest, ConeValueThreeReachesTheShaderAboveZero) {
  const struct {
    float in;
    float out;
  } cases[] = {{0.0f, 0.01f}, {-2.0f, 0.01f}, {0.5f, 0.5f}};
  for (const auto& c : cases) {
    LightCone cone;
    cone.value3 = c.in;
    // A floor of 0.01 applies: 0 and -2 both come out as 0.01, while 0.5 passes through unchanged.
    EXPECT_EQ(MakeLightConeInstance(cone).value3, c.out) << c.in;
  }
}

TEST(LightConesTest, EachConeLandsInItsItem) {
  struct Case {
    uint8_t volumetric;
    uint8_t second;
    uint8_t volumeEnabled;
    LightConeSet::Item item;
  };
  const Case cases[] = {
      {1, 0, 0, LightConeSet::kSimple},  // volume cones off: drawn simple
      {1, 1, 0, LightConeSet::kSimpleSecond}, {0, 0, 1, LightConeSet::kSimple},
      {1, 0, 1, LightConeSet::kVolume},       {1, 1, 1, LightConeSet::kVolumeSecond},
  };
  for (const Case& c : cases) {
    LightConeSet cones;
    LightConeHandle handle = cones.AddLightCone(nullptr);
    handle->volumetric = c.volumetric;
    handle->secondMaterial = c.second;
    cones.SetVolumeEnabled(c.volumeEnabled);
    // The flags and the volume switch are set before this call because the items are filled here.
    cones.Frame();
    for (int item = 0; item < LightConeSet::kItems; ++item) {
      // Checking all four items shows that the cone is in its own item once and is not listed in a
      // second one as well.
      EXPECT_EQ(cones.Instances(static_cast<LightConeSet::Item>(item)).size(), item == c.item ? 1u : 0u)
          << int{c.volumetric} << int{c.second} << int{c.volumeEnabled} << " item " << item;
    }
  }
}

TEST(LightConesTest, DisablingEmptiesTheItemsAndKeepsTheCones) {
  LightConeSet cones;
  LightConeHandle a = cones.AddLightCone(nullptr);
  LightConeHandle b = cones.AddLightCone(nullptr);
  // A cone's own flag keeps it out of the items, so kSimple holds one instance although the set
  // has two cones.
  b->enabled = 0;
  cones.Frame();
  EXPECT_EQ(cones.Instances(LightConeSet::kSimple).size(), 1u);
  EXPECT_TRUE(cones.Submits(LightConeSet::kSimple, 0x1u));
  cones.SetEnabled(0);
  cones.Frame();
  for (int item = 0; item < LightConeSet::kItems; ++item) {
    EXPECT_TRUE(cones.Instances(static_cast<LightConeSet::Item>(item)).empty());
  }
  EXPECT_FALSE(cones.Submits(LightConeSet::kSimple, 0x1u));
  // Being disabled is separate from being freed: both handles still hold their cones, so the set
  // keeps them.
  EXPECT_EQ(cones.Cones().size(), 2u);
}

TEST(LightConesTest, ViewsSubmitOnlyItemsWithInstances) {
  struct Case {
    uint32_t viewFlags;
    uint8_t volumeEnabled;
    bool simple;
    bool volume;
    bool volumeSecond;  // has no instances
  };
  // Bit 0 lets a view submit. 0x9 has that bit too, but the added 0x8 stops both items.
  const Case cases[] = {
      {0x1u, 1, true, true, false},
      {0x1u, 0, true, false, false},
      {0x9u, 1, false, false, false},
      {0x0u, 1, false, false, false},
  };
  for (const Case& c : cases) {
    LightConeSet cones;
    LightConeHandle simple = cones.AddLightCone(nullptr);
    LightConeHandle volume = cones.AddLightCone(nullptr);
    volume->volumetric = 1;
    cones.SetVolumeEnabled(1);
    cones.Frame();
    // The switch changes after Frame, so kVolume still has its instance. The second case therefore
    // passes only if Submits looks at the switch itself and not just at the instance count.
    cones.SetVolumeEnabled(c.volumeEnabled);
    EXPECT_EQ(cones.Submits(LightConeSet::kSimple, c.viewFlags), c.simple) << c.viewFlags;
    EXPECT_EQ(cones.Submits(LightConeSet::kVolume, c.viewFlags), c.volume) << c.viewFlags;
    EXPECT_EQ(cones.Submits(LightConeSet::kVolumeSecond, c.viewFlags), c.volumeSecond) << c.viewFlags;
  }
}

TEST(LightConesTest, UnheldConesAreFreedAndShutdownWaitsForHeldOnes) {
  LightConeSet cones;
  LightConeHandle a = cones.AddLightCone(nullptr);
  LightConeHandle b = cones.AddLightCone(nullptr);
  LightConeHandle c = cones.AddLightCone(nullptr);
  LightCone* last = c.Get();
  a.Reset();
  cones.Frame();
  ASSERT_EQ(cones.Cones().size(), 2u);
  EXPECT_EQ(cones.Cones()[0], last);  // the last cone took the freed slot
  EXPECT_EQ(cones.Instances(LightConeSet::kSimple).size(), 2u);
  LightConeHandle moved = std::move(b);
  // The move hands over b's hold without adding one, so a single Reset on moved is enough to
  // release the cone.
  EXPECT_EQ(moved->handleCount, 1);
  c.Reset();
  ReadinessReporter reporter(true);
  // No Frame has run since c was released, yet one element is reported instead of two:
  // ShutdownReady drops unheld cones itself before it counts.
  EXPECT_FALSE(cones.ShutdownReady(reporter));
  EXPECT_NE(std::string(reporter.Text().Text()).find("'m_lightCones' with 1 element."), std::string::npos)
      << reporter.Text().Text();
  moved.Reset();
  ReadinessReporter after(true);
  EXPECT_TRUE(cones.ShutdownReady(after));
  EXPECT_TRUE(cones.Cones().empty());
}

TEST(LightConesTest, BaseMeshes) {
  const auto simple = SimpleLightConeVertices();
  ASSERT_EQ(simple.size(), 6u);
  EXPECT_EQ(simple[1].v[3], 1.0f);
  EXPECT_EQ(simple[4].v[0], 1.0f);
  const auto volume = VolumeLightConeVertices();
  // 36 segments of 10 degrees with 12 vertices each make 432, so segment n starts at vertex n *
  // 12.
  ASSERT_EQ(volume.size(), 432u);
  // Segment 9 runs from 90 to 100 degrees: its far cap's apex is on the
  // axis and its side starts at (0, 1).
  const LightConeVertex* segment = &volume[9 * 12];
  EXPECT_NEAR(segment[0].v[0], 0.0f, 1e-6f);
  EXPECT_NEAR(segment[0].v[1], 1.0f, 1e-6f);
  EXPECT_NEAR(segment[1].v[0], std::cos(100.0f * 3.14159265f / 180.0f), 1e-6f);
  EXPECT_EQ(segment[2].v[2], 1.0f);
  EXPECT_EQ(segment[8].v[0], 0.0f);
  EXPECT_EQ(segment[8].v[3], 1.0f);
  EXPECT_EQ(segment[11].v[2], 0.0f);
  // The last segment closes the ring.
  EXPECT_NEAR(volume[35 * 12 + 1].v[0], 1.0f, 1e-6f);
  // The looser tolerance allows for rounding of the full-turn angle, which shows directly in the
  // sine but hardly at all in the cosine.
  EXPECT_NEAR(volume[35 * 12 + 1].v[1], 0.0f, 1e-5f);
}

}  // namespace
