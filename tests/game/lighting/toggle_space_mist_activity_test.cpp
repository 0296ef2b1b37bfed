// The space mist toggle: the switch it sends each frame while running,
// nothing once stopped, and its registration by the lighting module.
#include "game/lighting/toggle_space_mist_activity.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/activities/activity_type.h"
#include "game/lighting/lighting_module.h"
#include "tests/engine/graphics/null_graphics_manager.h"

namespace toggle_space_mist_test {
namespace {

class MistOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    // Converted to the interface first, since the caller casts the void* back to
    // IGraphicsManager*; the null manager is a different type from the one asked for.
    return id == InterfaceIdFor<IGraphicsManager>() ? static_cast<IGraphicsManager*>(graphics) : nullptr;
  }
  using IActivityOwner::LookupInterface;
  graphics_test::NullGraphicsManager* graphics = nullptr;
};

TEST(ToggleSpaceMistActivityTest, SendsItsByteEachFrameWhileRunningAndNothingOnceStopped) {
  struct Case {
    uint32_t word;
    bool on;
  };
  // Only the low byte of the word counts.
  const Case cases[] = {{0u, false}, {1u, true}, {0x100u, false}, {0xFFu, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    graphics_test::NullGraphicsManager graphics;
    MistOwner owner;
    owner.graphics = &graphics;
    // Word 0 is the class key; word 1 carries the switch in its low byte, so 0x100 sends false and
    // 0xFF sends true.
    const uint32_t block[2] = {ToggleSpaceMistActivity::kClassKey, c.word};
    ToggleSpaceMistActivity activity(&owner, block, 2);
    ReadinessReporter reporter;
    EXPECT_TRUE(activity.IsReadyToStart(reporter));
    activity.Start();
    EXPECT_FALSE(activity.Update(0.016f)) << "it never finishes";
    activity.Update(0.016f);
    // Two updates give two entries, both with the case's value: the switch is sent again each
    // frame even though it has not changed. Start adds no entry of its own.
    EXPECT_EQ(graphics.mistCalls, (std::vector<bool>{c.on, c.on}));
    activity.Stop();
    EXPECT_TRUE(activity.Stopped());
    activity.Update(0.016f);
    // Still the two calls from before Stop, so neither Stop nor the Update after it reached the
    // manager.
    EXPECT_EQ(graphics.mistCalls.size(), 2u) << "stopping sends nothing more";
    EXPECT_TRUE(activity.IsReadyToDestroy(reporter));
  }
}

TEST(ToggleSpaceMistActivityTest, TheLightingModuleRegistersItUnderItsKey) {
  // The lookup is global to the process, so this holds only while no earlier test has left the
  // module started; the ShutDown below keeps that true for later tests.
  EXPECT_EQ(FindActivityFactory(ToggleSpaceMistActivity::kClassKey), nullptr);
  LightingModule::StartUp();
  // A literal key, so the test notices if the registered number changes.
  ActivityFactory* factory = FindActivityFactory(0xD87578FDu);
  ASSERT_NE(factory, nullptr);
  EXPECT_STREQ(factory->ClassName(), "ToggleSpaceMistActivity");
  LightingModule::ShutDown();
  EXPECT_EQ(FindActivityFactory(ToggleSpaceMistActivity::kClassKey), nullptr);
}

}  // namespace
}  // namespace toggle_space_mist_test
