// The render feature activities: the post-GUI depth pass users they hold,
// the ident stereo placement mode, and their factories' keys, pools and
// registration.
#include "game/graphics/render_feature_activities.h"

#include <gtest/gtest.h>

#include <vector>

#include "src/core/app/factory_registry.h"
#include "tests/engine/graphics/null_graphics_manager.h"

namespace render_feature_activities_test {
namespace {

class CountingGraphics final : public graphics_test::NullGraphicsManager {
 public:
  void AddUser() override { ++users; }
  void ReleaseUser() override { --users; }
  void SetQuadPlacementMode(uint32_t mode) override { modes.push_back(mode); }
  int users = 0;
  std::vector<uint32_t> modes;
};

class Owner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    return graphics != nullptr && id == InterfaceIdFor<IGraphicsManager>() ? static_cast<IGraphicsManager*>(graphics)
                                                                           : nullptr;
  }
  using IActivityOwner::LookupInterface;
  CountingGraphics* graphics = nullptr;
};

TEST(RenderFeatureActivitiesTest, PostGuiDepthPassStopsGiveBackOnlyWhatTheirStartsTook) {
  CountingGraphics graphics;
  Owner owner;
  owner.graphics = &graphics;
  PostGuiDepthPassActivity first(&owner, nullptr, 0), second(&owner, nullptr, 0), never(&owner, nullptr, 0);
  ReadinessReporter reporter(true);
  EXPECT_TRUE(first.IsReadyToStart(reporter));
  first.StartAll();
  second.StartAll();
  EXPECT_EQ(graphics.users, 2);
  first.StopAll();
  EXPECT_EQ(graphics.users, 1) << "the pass stays in use while one is started";
  first.StopAll();
  never.StopAll();
  EXPECT_EQ(graphics.users, 1) << "a second stop and a stop without start change nothing";
  second.StopAll();
  EXPECT_EQ(graphics.users, 0);
}

TEST(RenderFeatureActivitiesTest, PostGuiDepthPassWaitsForTheGraphicsManager) {
  Owner owner;
  PostGuiDepthPassActivity activity(&owner, nullptr, 0);
  ReadinessReporter reporter(true);
  EXPECT_FALSE(activity.IsReadyToStart(reporter));
  EXPECT_STREQ(reporter.Text().Text(), "Waiting for interface IGraphicsManager that isn't bound");
  CountingGraphics graphics;
  owner.graphics = &graphics;
  EXPECT_TRUE(activity.IsReadyToStart(reporter)) << "resolved when it appears";
  activity.StartAll();
  EXPECT_EQ(graphics.users, 1);
  activity.StopAll();
}

TEST(RenderFeatureActivitiesTest, TheIdentStereoModeIsSetWhenTheActivityStops) {
  struct Case {
    uint32_t parameter;
    uint32_t mode;
  };
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{5, 1}, Case{0xFFFFFFFFu, 1}}) {
    SCOPED_TRACE(c.parameter);
    CountingGraphics graphics;
    Owner owner;
    owner.graphics = &graphics;
    const uint32_t block[2] = {ClassKeyOf(SetIdentStereoRenderModeActivity::kClassName), c.parameter};
    SetIdentStereoRenderModeActivity activity(&owner, block, 2);
    activity.StartAll();
    EXPECT_TRUE(graphics.modes.empty()) << "starting does nothing";
    activity.StopAll();
    EXPECT_EQ(graphics.modes, std::vector<uint32_t>{c.mode});
  }
}

TEST(RenderFeatureActivitiesTest, FactoriesAreKeyedByTheLowerCasedNameAndLeaveWithTheirTypes) {
  EXPECT_EQ(ClassKeyOf("TextMeshActivity"), 0x66B5C7C4u);
  EXPECT_EQ(ClassKeyOf("TEXTMESHACTIVITY"), 0x66B5C7C4u);
  EXPECT_EQ(ClassKeyOf("textmeshactivity"), 0x66B5C7C4u);
  EXPECT_EQ(ClassKeyOf(PostGuiDepthPassActivity::kClassName), 0xB8E1CF09u);
  EXPECT_EQ(ClassKeyOf(SetIdentStereoRenderModeActivity::kClassName), 0x1B4D7DA9u);
  Owner owner;
  {
    RenderFeatureActivityTypes types;
    ASSERT_TRUE(types.AllRegistered());
    ActivityFactory* factory = FindActivityFactory(0x1B4D7DA9u);
    ASSERT_NE(factory, nullptr);
    Activity* one = factory->Create(&owner, nullptr, 0);
    ASSERT_NE(one, nullptr);
    EXPECT_STREQ(one->TypeName(), "SetIdentStereoRenderModeActivity");
    const uint32_t blocks = types.SetIdentStereoRenderMode().Pool()->BlockCount();
    Activity* two = factory->Create(&owner, nullptr, 0);
    ASSERT_NE(two, nullptr) << "the reservation is 1, growth is unlimited";
    EXPECT_EQ(types.SetIdentStereoRenderMode().Pool()->BlockCount(), blocks + 1) << "a new block";
    one->Destroy();
    two->Destroy();
    EXPECT_NE(FindActivityFactory(0xB8E1CF09u), nullptr);
  }
  EXPECT_EQ(FindActivityFactory(0x1B4D7DA9u), nullptr) << "after shutdown";
  EXPECT_EQ(FindActivityFactory(0xB8E1CF09u), nullptr);
}

}  // namespace
}  // namespace render_feature_activities_test
