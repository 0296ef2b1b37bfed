// The lens flare toggle: the value it holds on the renderer each frame, the
// opposite at stop, a renderer that appears after the start, and its
// registration by the lighting module.
#include "game/lighting/toggle_lens_flares_activity.h"

#include <gtest/gtest.h>

#include "engine/activities/activity_type.h"
#include "game/lighting/lens_flare_records.h"
#include "game/lighting/lighting_module.h"

namespace {

// An owner offering the renderer once it is set.
class FlareOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    // The cast to the interface has to come before the pointer becomes void*, because the caller
    // turns it back into an ILensFlareRenderer*. A null renderer stays null through the cast,
    // which is how the owner says it has none yet.
    return id == InterfaceIdFor<ILensFlareRenderer>() ? static_cast<ILensFlareRenderer*>(renderer) : nullptr;
  }
  using IActivityOwner::LookupInterface;
  // Not owned; each test points it at a local renderer.
  LensFlareRendererState* renderer = nullptr;
};

TEST(ToggleLensFlaresActivityTest, HoldsItsValueWhileRunningAndTheOppositeAfter) {
  struct Case {
    uint32_t on;
    uint8_t running;
    uint8_t stopped;
  };
  const Case cases[] = {{0, 0, 1}, {1, 1, 0}};
  for (const Case& c : cases) {
    LensFlareRendererState renderer(nullptr);
    FlareOwner owner;
    // Word 0 is the class key and word 1 the value to hold, so {key, 0} holds 0 while running and
    // leaves 1 at Stop.
    const uint32_t block[2] = {ToggleLensFlaresActivity::kClassKey, c.on};
    ToggleLensFlaresActivity activity(&owner, block, 2);
    activity.Start();
    activity.Update(0.016f);  // no renderer yet: nothing to set
    owner.renderer = &renderer;
    // 7 is neither expected value, so the check below passes only if Update wrote the toggle
    // itself.
    renderer.SetToggleEnabled(7);
    activity.Update(0.016f);
    EXPECT_EQ(renderer.IsToggleEnabled(), c.running) << c.on;
    // The enabled flag is separate from the toggle and stays 1 in both cases.
    EXPECT_EQ(renderer.IsEnabled(), 1) << c.on;
    activity.Stop();
    EXPECT_EQ(renderer.IsToggleEnabled(), c.stopped) << c.on;
    activity.Update(0.016f);  // stopped: the value stays
    EXPECT_EQ(renderer.IsToggleEnabled(), c.stopped) << c.on;
  }
}

TEST(ToggleLensFlaresActivityTest, DisablingStopsDrawingButKeepsTheRecords) {
  LensFlareRendererState renderer(nullptr);
  FlareOwner owner;
  owner.renderer = &renderer;
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  const float white[3] = {1.0f, 1.0f, 1.0f};
  LensFlareRecord* record = renderer.CreateFlare(origin, white, nullptr);
  const uint32_t block[2] = {ToggleLensFlaresActivity::kClassKey, 0};
  ToggleLensFlaresActivity activity(&owner, block, 2);
  activity.Start();
  activity.Update(0.016f);
  EXPECT_FALSE(renderer.DrawsFlares(true));
  // A frame run while the toggle is off must not drop the flare made above.
  renderer.Frame(nullptr);
  ASSERT_EQ(renderer.Records().Flares().size(), 1u);
  EXPECT_EQ(renderer.Records().Flares()[0], record);
  activity.Stop();
  // Stop wrote the opposite of 0, so drawing resumes.
  EXPECT_TRUE(renderer.DrawsFlares(true));
}

TEST(ToggleLensFlaresActivityTest, TheLightingModuleRegistersItUnderItsKey) {
  EXPECT_EQ(FindActivityFactory(ToggleLensFlaresActivity::kClassKey), nullptr);
  LightingModule::StartUp();
  // The key is spelled out as a number so that a changed registration key fails here.
  ActivityFactory* factory = FindActivityFactory(0xDF047CE3u);
  ASSERT_NE(factory, nullptr);
  EXPECT_STREQ(factory->ClassName(), "ToggleLensFlaresActivity");
  const uint32_t block[2] = {ToggleLensFlaresActivity::kClassKey, 1};
  Activity* activity = factory->Create(nullptr, block, 2);
  ASSERT_NE(activity, nullptr);
  EXPECT_STREQ(activity->TypeName(), "ToggleLensFlaresActivity");
  // The factory made this activity, so it is given up through Destroy, before the module shuts
  // down.
  activity->Destroy();
  LightingModule::ShutDown();
  EXPECT_EQ(FindActivityFactory(ToggleLensFlaresActivity::kClassKey), nullptr);
}

}  // namespace
