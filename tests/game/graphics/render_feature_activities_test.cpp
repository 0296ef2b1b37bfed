// The render feature activities: the post-GUI depth pass users they hold,
// the ident stereo placement mode, and their factories' keys, pools and
// registration.
#include "game/graphics/render_feature_activities.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/graphics/background_node_settings.h"
#include "game/graphics/background_node_component.h"
#include "src/core/app/factory_registry.h"
#include "tests/engine/graphics/null_graphics_manager.h"
#include "tests/support/arena_data_block.h"

namespace render_feature_activities_test {
namespace {

class CountingGraphics final : public graphics_test::NullGraphicsManager {
 public:
  void AddUser() override { ++users; }
  void ReleaseUser() override { --users; }
  void SetQuadPlacementMode(uint32_t mode) override { modes.push_back(mode); }
  // Signed, so a release too many shows as a negative count.
  int users = 0;
  std::vector<uint32_t> modes;
};

// The graphics pointer is read at each lookup, so a test can make the interface appear after its
// activities were built.
class Owner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    // Cast to the interface before it becomes a void pointer, because the receiver can only cast
    // back to the exact type that went in.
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
  // Only the first activity is asked whether it is ready. The second is started without asking,
  // and the count of 2 expects its start to reach the graphics manager as well.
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

// The same activity is asked twice, before and after the owner gets its graphics manager, so a
// failed lookup must not be kept as the final answer.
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
  // The graphics object is declared after the activity and so is destroyed before it. The stop has
  // to come while there is still a manager to release.
  activity.StopAll();
}

TEST(RenderFeatureActivitiesTest, TheIdentStereoModeIsSetWhenTheActivityStops) {
  struct Case {
    uint32_t parameter;
    uint32_t mode;
  };
  // 0, 1 and 2 pass through unchanged, and both larger values, 5 and the highest 32-bit number,
  // end up as mode 1.
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{5, 1}, Case{0xFFFFFFFFu, 1}}) {
    SCOPED_TRACE(c.parameter);
    CountingGraphics graphics;
    Owner owner;
    owner.graphics = &graphics;
    // A parameter block starts with the class key, and the activity's own parameter follows as the
    // second word.
    const uint32_t block[2] = {ClassKeyOf(SetIdentStereoRenderModeActivity::kClassName), c.parameter};
    SetIdentStereoRenderModeActivity activity(&owner, block, 2);
    activity.StartAll();
    EXPECT_TRUE(graphics.modes.empty()) << "starting does nothing";
    activity.StopAll();
    // Comparing the whole list also proves that the stop set the mode exactly once.
    EXPECT_EQ(graphics.modes, std::vector<uint32_t>{c.mode});
  }
}

TEST(RenderFeatureActivitiesTest, FactoriesAreKeyedByTheLowerCasedNameAndLeaveWithTheirTypes) {
  EXPECT_EQ(ClassKeyOf("TextMeshActivity"), 0x66B5C7C4u);
  EXPECT_EQ(ClassKeyOf("TEXTMESHACTIVITY"), 0x66B5C7C4u);
  EXPECT_EQ(ClassKeyOf("textmeshactivity"), 0x66B5C7C4u);
  EXPECT_EQ(ClassKeyOf(PostGuiDepthPassActivity::kClassName), 0xB8E1CF09u);
  EXPECT_EQ(ClassKeyOf(SetIdentStereoRenderModeActivity::kClassName), 0x1B4D7DA9u);
  EXPECT_EQ(ClassKeyOf(SetBackgroundNodeSettings::kClassName), 0x75AA7BC8u);
  Owner owner;
  {
    // Registration lasts as long as this object. The inner scope ends it so that the lookups after
    // the brace can expect null for the same keys.
    RenderFeatureActivityTypes types;
    ASSERT_TRUE(types.AllRegistered());
    ActivityFactory* factory = FindActivityFactory(0x1B4D7DA9u);
    ASSERT_NE(factory, nullptr);
    // Created without a parameter block, which the factory has to accept.
    Activity* one = factory->Create(&owner, nullptr, 0);
    ASSERT_NE(one, nullptr);
    EXPECT_STREQ(one->TypeName(), "SetIdentStereoRenderModeActivity");
    // Read while the first activity fills the reservation of 1, so the next creation cannot reuse
    // a slot and must raise the count by one.
    const uint32_t blocks = types.SetIdentStereoRenderMode().Pool()->BlockCount();
    Activity* two = factory->Create(&owner, nullptr, 0);
    ASSERT_NE(two, nullptr) << "the reservation is 1, growth is unlimited";
    EXPECT_EQ(types.SetIdentStereoRenderMode().Pool()->BlockCount(), blocks + 1) << "a new block";
    // The activities are destroyed before the types leave the scope, because they live in the pool
    // that belongs to those types.
    one->Destroy();
    two->Destroy();
    EXPECT_NE(FindActivityFactory(0xB8E1CF09u), nullptr);
    Activity* backdrop = FindActivityFactory(0x75AA7BC8u)->Create(&owner, nullptr, 0);
    ASSERT_NE(backdrop, nullptr);
    EXPECT_STREQ(backdrop->TypeName(), "SetBackgroundNodeSettings");
    backdrop->Destroy();
  }
  EXPECT_EQ(FindActivityFactory(0x75AA7BC8u), nullptr);
  EXPECT_EQ(FindActivityFactory(0x1B4D7DA9u), nullptr) << "after shutdown";
  EXPECT_EQ(FindActivityFactory(0xB8E1CF09u), nullptr);
}

// An owner whose backdrop is a settings component, with the data its
// activities were loaded in.
class BackdropOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    return id == InterfaceIdFor<IBackgroundSettings>() ? static_cast<IBackgroundSettings*>(&background) : nullptr;
  }
  ActivityDataSpan DataSpan() const override { return span; }
  using IActivityOwner::LookupInterface;
  // Mutable because the const lookup hands out a non-const interface to it.
  mutable BackgroundSettingsComponent background{nullptr, nullptr};
  ActivityDataSpan span;
};

class BackdropActivityTest : public ArenaDataTest {
 protected:
  void SetUp() override {
    ArenaDataTest::SetUp();
    owner.span = Span();
    owner.background.SetTextureName(oStringA("Nebula1"));
    BackgroundNodeSettings& settings = *owner.background.GetSettings();
    settings.brightness = 0.5f;
    settings.gamma = 1.8f;
  }
  // Colours (0.1, 0.2, 0.3) and (0.4, 0.5, 0.6), intensity 2, a quarter
  // turn about z, the further values 0.7 .. 1.3 and unpack mode 1.
  const uint32_t* Block(uint32_t restore, const char* name, uint32_t* words) {
    const float s = 1.0f, c = 0.0f;
    // The block has 24 words: the class key, the restore switch, the texture name, 13 floats, 7
    // further floats and the unpack mode. Their order is the layout the activity reads, so a word
    // put in between shifts all that follow.
    std::vector<uint32_t> b = {ClassKeyOf(SetBackgroundNodeSettings::kClassName), restore, Text(name)};
    // The last six floats are sine and cosine pairs for x, y and z. (0, 1) is no turn, and s and c
    // make (1, 0), a quarter turn about z.
    for (float f : {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 2.0f, 0.0f, 1.0f, 0.0f, 1.0f, s, c}) b.push_back(Bits(f));
    for (float f : {0.7f, 0.8f, 0.9f, 1.0f, 1.1f, 1.2f, 1.3f}) b.push_back(Bits(f));
    b.push_back(1);
    *words = static_cast<uint32_t>(b.size());
    return Place(b);
  }
  BackgroundNodeSettings& Settings() { return *owner.background.GetSettings(); }
  // The floats sampled from the block, 0.3, 0.4, 2.0, 0.7, 1.2 and 1.3, each occur there only
  // once, so reading a neighbouring word by mistake would show.
  void ExpectApplied() {
    BackgroundNodeSettings& now = Settings();
    EXPECT_FLOAT_EQ(now.nebulaColourScale[2], 0.3f);
    EXPECT_FLOAT_EQ(now.falloffColour[0], 0.4f);
    EXPECT_FLOAT_EQ(now.brightness, 2.0f);
    EXPECT_FLOAT_EQ(now.nebulaAlphaScale, 0.7f);
    EXPECT_FLOAT_EQ(now.gamma, 1.2f);
    EXPECT_FLOAT_EQ(now.blackHoleExtent, 1.3f);
    EXPECT_EQ(now.unpackMode, 1);
    EXPECT_FLOAT_EQ(now.rows[0].y(), 1.0f) << "the quarter turn about z";
    EXPECT_FLOAT_EQ(now.rows[1].x(), -1.0f);
  }
  BackdropOwner owner;
};

TEST_F(BackdropActivityTest, AStartAppliesTheParametersAndAStopWithTheSwitchRestoresTheSnapshot) {
  struct Case {
    const char* what;
    uint32_t restore;
    const char* name;
    const char* nameWhileStarted;
    const char* nameAfter;
    float brightnessAfter;
  };
  const Case cases[] = {
      {"restored", 1, "Nebula2", "Nebula2", "Nebula1", 0.5f},
      {"no texture name: the current one stays", 1, "", "Nebula1", "Nebula1", 0.5f},
      {"without the switch the settings stay", 0, "Nebula2", "Nebula2", "Nebula2", 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The owner is shared by all cases, so the name and the settings are put back first. Otherwise
    // a case would start from what the one before it left.
    owner.background.SetTextureName(oStringA("Nebula1"));
    Settings() = BackgroundNodeSettings();
    Settings().brightness = 0.5f;
    // A row that the applied quarter turn changes: its z goes from 1 to 0 at the start, and only a
    // restored snapshot brings the 1 back.
    Settings().rows[0] = oVector4(0, 0, 1, 0);
    uint32_t words = 0;
    // A statement of its own, so that words is filled in before it is passed to the constructor.
    // Inside one argument list the order of the two would not be fixed.
    const uint32_t* block = Block(c.restore, c.name, &words);
    SetBackgroundNodeSettings activity(&owner, block, words);
    ASSERT_EQ(activity.Background(), &owner.background);
    activity.StartAll();
    ExpectApplied();
    EXPECT_STREQ(owner.background.GetTextureName().Text(), c.nameWhileStarted);
    activity.StopAll();
    EXPECT_STREQ(owner.background.GetTextureName().Text(), c.nameAfter);
    // With the switch, brightness goes from 0.5 to 2 and back to 0.5. Without it, the 2 stays.
    EXPECT_FLOAT_EQ(Settings().brightness, c.brightnessAfter);
    if (c.restore != 0) {
      EXPECT_FLOAT_EQ(Settings().rows[0].z(), 1.0f) << "the rows come back";
      // 2.1 is the gamma of freshly built settings, assigned above in place of the fixture's 1.8.
      // The start had changed it to 1.2.
      EXPECT_FLOAT_EQ(Settings().gamma, 2.1f);
    }
  }
}

TEST(BackdropOrientationTest, TheAnglesTurnTheIdentityRowsAboutXThenYThenZ) {
  struct Case {
    const char* what;
    // Sine then cosine for x, y and z in turn, the same order as in the parameter block.
    float sc[6];
    oVector4 rows[3];
  };
  // The last case pins the order of the turns. The x row is untouched by the x turn, and z then
  // takes it to (0, 1, 0). With z first it would become y and then go on to (0, 0, 1).
  const Case cases[] = {
      {"none", {0, 1, 0, 1, 0, 1}, {oVector4(1, 0, 0, 0), oVector4(0, 1, 0, 0), oVector4(0, 0, 1, 0)}},
      {"a quarter about z", {0, 1, 0, 1, 1, 0}, {oVector4(0, 1, 0, 0), oVector4(-1, 0, 0, 0), oVector4(0, 0, 1, 0)}},
      {"a quarter about x", {1, 0, 0, 1, 0, 1}, {oVector4(1, 0, 0, 0), oVector4(0, 0, 1, 0), oVector4(0, -1, 0, 0)}},
      // x first: y goes to z, then z turns x to y and y to -x.
      {"x then z", {1, 0, 0, 1, 1, 0}, {oVector4(0, 1, 0, 0), oVector4(0, 0, 1, 0), oVector4(1, 0, 0, 0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    oVector4 rows[3];
    SetBackgroundNodeSettings::Orientation(c.sc, rows);
    for (int r = 0; r < 3; ++r) {
      EXPECT_NEAR(rows[r].x(), c.rows[r].x(), 1e-6f) << r;
      EXPECT_NEAR(rows[r].y(), c.rows[r].y(), 1e-6f) << r;
      EXPECT_NEAR(rows[r].z(), c.rows[r].z(), 1e-6f) << r;
    }
  }
}

}  // namespace
}  // namespace render_feature_activities_test
