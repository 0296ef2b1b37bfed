// The heat-driven activities over a small rig, a fixed heat level and a
// recording lighting: the rig control following the level at its rate, the
// lights' intensity, flicker, placement, cone and spinning beam, and the
// data checks.
#include "game/cockpit/heat_activities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "galaxy/bodyrender/render_services.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/ship_heat.h"
#include "src/core/serialisation/random.h"
#include "tests/game/kept_location_lights.h"
#include "tests/support/arena_data_block.h"

namespace heat_activities_test {
namespace {

class Rig final : public IKinematicRig {
 public:
  // Transforms keep their axes in rows 0 to 2 and their position in row 3. The part is moved along
  // X and the root along Z, so a light's position tells which of the two it was placed from.
  Rig() {
    nodes_["vent"].local.Row(3) = oVector4(1.0f, 2.0f, 3.0f, 1.0f);
    // Turned a quarter about Z: the node's X axis is the world's Y.
    nodes_["turned"].local.Row(0) = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
    nodes_["turned"].local.Row(1) = oVector4(-1.0f, 0.0f, 0.0f, 0.0f);
    // Each node points at this rig's own world member, so a copied rig would still refer to the
    // original's matrix.
    for (auto& [name, node] : nodes_) node.partWorld = &world;
    world.Row(3) = oVector4(10.0f, 0.0f, 0.0f, 1.0f);
    root.Row(3) = oVector4(0.0f, 0.0f, -5.0f, 1.0f);
  }
  bool ReportState() const override { return ready; }
  const KinematicOutput* FindOutput(const char* name) const override {
    auto it = nodes_.find(name);
    return it != nodes_.end() ? &it->second : nullptr;
  }
  // Hands out the address of control, so an activity's writes show up there directly. Any name
  // other than "Glow" gives null.
  float* FindControl(const char* name, uint32_t) override { return std::string(name) == "Glow" ? &control : nullptr; }
  oMatrix44 GetWorldTransform() const override { return root; }

  bool ready = true;
  float control = 0.0f;
  oMatrix44 world = oMatrix44::Identity();
  oMatrix44 root = oMatrix44::Identity();

 private:
  std::map<std::string, KinematicOutput> nodes_;
};

class Heat final : public ShipHeatState {
 public:
  // Kept in step with the capacity of 100: a level of 0.4 reads as a heat of 40.
  float GetHeat() const override { return level * 100.0f; }
  float GetHeatLevel() const override { return level; }
  float GetHeatCapacity() const override { return 100.0f; }
  // Not clamped here. Tests set levels such as 3 and -1 to show that the activities do the
  // limiting.
  float level = 0.0f;
};

class Owner final : public IActivityOwner {
 public:
  Owner(IKinematicRig* rig, ShipHeatState* heat, ILocationLighting* lighting, ActivityDataSpan span)
      : rig_(rig), heat_(heat), lighting_(lighting), span_(span) {}
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<IKinematicRig>()) return rig_;
    if (id == InterfaceIdFor<ShipHeatState>()) return heat_;
    if (id == InterfaceIdFor<ILocationLighting>()) return lighting_;
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan DataSpan() const override { return span_; }

 private:
  IKinematicRig* rig_;
  ShipHeatState* heat_;
  ILocationLighting* lighting_;
  ActivityDataSpan span_;
};

// Updates reach the activities only through this hub, so nothing moves between calls and a test
// decides the exact length of each frame.
void Frame(float dt) { gFrameUpdateHub.Run(&dt); }

class HeatActivitiesTest : public ArenaDataTest {
 protected:
  void SetUp() override {
    ArenaDataTest::SetUp();
    // A fixed seed makes the flicker draws the same on each run, so the checks on random factors
    // cannot pass or fail by chance.
    SeedGlobalRandom(7);
    // Made after the base SetUp because the owner keeps the Span() of the arena data.
    owner_ = std::make_unique<Owner>(&rig_, &heat_, &lighting_, Span());
  }
  // Tears down in reverse order of dependence: the activity was given the owner, and the owner
  // holds a span of the arena that the base class then releases.
  void TearDown() override {
    activity_.reset();
    owner_.reset();
    ArenaDataTest::TearDown();
  }

  HeatDriveKinematicActivity* Kinematic(float rate, float low, float high) {
    const std::vector<uint32_t> words = {HeatDriveKinematicActivity::kClassKey, Text("Glow"), Bits(rate), Bits(low),
                                         Bits(high)};
    return Make<HeatDriveKinematicActivity>(words);
  }
  // A point light on the one node named, colour (1, 0.5, 0.25), intensity
  // 2 to 6, shape values 30 and 0.7.
  std::vector<uint32_t> PointWords(const char* node, float below, float above, float frequency) {
    // The node name goes through a one-entry list in the arena, and the block stores that list's
    // offset. An empty name still places the list but sets the count to 0. The result is 14 words,
    // the key and 13 of data.
    const uint32_t name = Text(node);
    const uint32_t* names = Place({name});
    return {HeatPointLightActivity::kClassKey,
            ResourceArena::Get()->OffsetOf(names),
            node[0] != '\0' ? 1u : 0u,
            0,
            Bits(1.0f),
            Bits(0.5f),
            Bits(0.25f),
            Bits(2.0f),
            Bits(6.0f),
            Bits(30.0f),
            Bits(0.7f),
            Bits(below),
            Bits(above),
            Bits(frequency)};
  }
  // A steady spot light (no jitter, 1 Hz) on the node, cone 90 and 45
  // degrees, the beam along the selected axis, spun at 90 degrees a second.
  HeatSpotLightActivity* Spot(const char* node, uint32_t direction, uint32_t spin) {
    std::vector<uint32_t> words = PointWords(node, 0.0f, 0.0f, 1.0f);
    // The spot record shares the first 11 words, from the key to the two shape values. The three
    // flicker words are cut off here because they belong at the end, after the cone and spin.
    // Eight more words then make 19 in all.
    words.resize(11);
    words[0] = HeatSpotLightActivity::kClassKey;
    for (uint32_t w : {Bits(90.0f), Bits(45.0f), direction, spin, Bits(90.0f), Bits(0.0f), Bits(0.0f), Bits(1.0f)}) {
      words.push_back(w);
    }
    return Make<HeatSpotLightActivity>(words);
  }
  // Builds the activity directly, without a factory, over a block placed in the arena. The word
  // count includes the key. The fixture owns the result, and the next Make deletes it, so a
  // returned pointer is good only until then and the activity should be stopped first.
  template <class T>
  T* Make(const std::vector<uint32_t>& words) {
    const uint32_t* block = Place(words);
    auto* made = new T(owner_.get(), block, static_cast<uint32_t>(words.size()));
    activity_.reset(made);
    return made;
  }
  // An empty string means ready to start; otherwise it is the text the activity reported.
  static std::string Reason(Activity* activity) {
    ReadinessReporter reporter(true);
    return activity->IsReadyToStart(reporter) ? std::string() : std::string(reporter.Text().Text());
  }

  Rig rig_;
  Heat heat_;
  KeptLocationLights lighting_;
  std::unique_ptr<Owner> owner_;
  std::unique_ptr<Activity> activity_;
};

TEST_F(HeatActivitiesTest, TheRigControlFollowsTheHeatLevelBetweenItsLevels) {
  struct Case {
    float low, high, level, expected;
  };
  // Between the levels the target is (level - low) / (high - low): 0.4 in 0.2 to 0.6 gives 0.2 /
  // 0.4 = 0.5. Outside them it is held to 0 or 1. Equal levels would divide by zero, so they act
  // as a step, with the level itself counting as reached.
  const Case cases[] = {
      {0.2f, 0.6f, 0.2f, 0.0f},
      {0.2f, 0.6f, 0.0f, 0.0f},
      {0.2f, 0.6f, 0.4f, 0.5f},
      {0.2f, 0.6f, 0.6f, 1.0f},
      {0.2f, 0.6f, 3.0f, 1.0f},
      // Equal levels: a step at the level.
      {0.5f, 0.5f, 0.49f, 0.0f},
      {0.5f, 0.5f, 0.5f, 1.0f},
  };
  for (const Case& c : cases) {
    rig_.control = 0.0f;
    heat_.level = c.level;
    // At rate 100 a 0.1 s frame allows a move of 10, so a single frame reaches the target and only
    // the mapping is tested.
    HeatDriveKinematicActivity* activity = Kinematic(100.0f, c.low, c.high);
    EXPECT_EQ(Reason(activity), "");
    activity->StartAll();
    Frame(0.1f);
    EXPECT_NEAR(rig_.control, c.expected, 1e-6f) << c.low << ".." << c.high << " at " << c.level;
    activity->StopAll();
  }
}

TEST_F(HeatActivitiesTest, TheRigControlMovesAtItsRateFromItsOwnValueWithoutOvershooting) {
  rig_.control = 0.7f;
  heat_.level = 0.25f;  // target 0.25 between 0 and 1
  HeatDriveKinematicActivity* activity = Kinematic(1.0f, 0.0f, 1.0f);
  activity->StartAll();
  EXPECT_FLOAT_EQ(activity->Value(), 0.7f) << "starts at the control's value";
  // Rate 1 over 0.1 s allows steps of 0.1. From 0.3 only 0.05 is left, so that step is shortened
  // to land on 0.25, and the last frame stays there.
  const float expected[] = {0.6f, 0.5f, 0.4f, 0.3f, 0.25f, 0.25f};
  for (float e : expected) {
    Frame(0.1f);
    EXPECT_NEAR(rig_.control, e, 1e-5f);
  }
  activity->StopAll();
  // Were the activity still updating, the new target of 1 would lift the control to 0.35 in this
  // frame.
  heat_.level = 1.0f;
  Frame(0.1f);
  EXPECT_NEAR(rig_.control, 0.25f, 1e-5f) << "stopped: out of its list";
}

TEST_F(HeatActivitiesTest, ShortDataAndAnUnreadyRigKeepTheActivitiesFromStarting) {
  // Three words less the key leave 2 of data, where the record needs the control name, rate, low
  // and high.
  const std::vector<uint32_t> shortKinematic = {HeatDriveKinematicActivity::kClassKey, Text("Glow"), Bits(1.0f)};
  Activity* kinematic = Make<HeatDriveKinematicActivity>(shortKinematic);
  EXPECT_NE(Reason(kinematic).find("instance data of 2 words, 4 needed"), std::string::npos) << Reason(kinematic);
  rig_.control = 0.3f;
  heat_.level = 1.0f;
  // Started in spite of the refusal, to show that the activity itself holds back even when its
  // caller ignores readiness. At full heat a running one would have raised the control.
  kinematic->StartAll();
  Frame(0.1f);
  EXPECT_FLOAT_EQ(rig_.control, 0.3f) << "a refused record writes nothing";
  kinematic->StopAll();

  std::vector<uint32_t> point = PointWords("vent", 0.0f, 0.0f, 1.0f);
  // Drops the frequency word, leaving 12 data words of 13.
  point.pop_back();
  Activity* light = Make<HeatPointLightActivity>(point);
  EXPECT_NE(Reason(light).find("instance data of 12 words, 13 needed"), std::string::npos) << Reason(light);
  light->StartAll();
  Frame(0.1f);
  EXPECT_TRUE(lighting_.points.empty()) << "a refused light is never made";
  light->StopAll();

  // The spot's record is complete, so the rig is the only thing that can refuse. Readiness is
  // asked afresh on each call, and the same activity passes once the rig is ready.
  rig_.ready = false;
  Activity* spot = Spot("vent", 0, 0);
  EXPECT_NE(Reason(spot).find("IKinematicRig"), std::string::npos) << Reason(spot);
  rig_.ready = true;
  EXPECT_EQ(Reason(spot), "");
}

TEST_F(HeatActivitiesTest, APointLightsIntensityRunsWithTheClampedHeatLevelAtItsNode) {
  struct Case {
    float level, intensity;
  };
  // The intensity is 2 + level * (6 - 2) with the level clamped to 0 to 1: 0.5 gives 4, 1.5 gives
  // 6 and -1 gives 2.
  for (const Case& c : {Case{0.0f, 2.0f}, Case{0.5f, 4.0f}, Case{1.0f, 6.0f}, Case{1.5f, 6.0f}, Case{-1.0f, 2.0f}}) {
    // Emptied for each case so that points[0] below is the light made in this one.
    lighting_.points.clear();
    heat_.level = c.level;
    auto* light = Make<HeatPointLightActivity>(PointWords("vent", 0.0f, 0.0f, 0.0f));
    light->StartAll();
    Frame(0.02f);
    PointLightEntry* entry = light->Entry();
    ASSERT_NE(entry, nullptr);
    // The three colour parts are scaled by the intensity and the fourth holds the intensity
    // itself. At level 0.5 the entry is (4, 2, 1, 4).
    EXPECT_FLOAT_EQ(entry->colour[0], c.intensity) << c.level;
    EXPECT_FLOAT_EQ(entry->colour[1], 0.5f * c.intensity);
    EXPECT_FLOAT_EQ(entry->colour[2], 0.25f * c.intensity);
    EXPECT_FLOAT_EQ(entry->colour[3], c.intensity);
    EXPECT_FLOAT_EQ(entry->range, 30.0f);
    EXPECT_FLOAT_EQ(entry->falloff, 0.7f);
    // The node's (1, 2, 3) on a part at (10, 0, 0).
    EXPECT_FLOAT_EQ(entry->position[0], 11.0f);
    EXPECT_FLOAT_EQ(entry->position[1], 2.0f);
    EXPECT_FLOAT_EQ(entry->position[2], 3.0f);
    light->StopAll();
    // Read through the lighting's own list, which keeps the entry after the activity has let go of
    // it.
    EXPECT_EQ(lighting_.points[0]->handleCount, 0) << "stop gives the light back";
  }
}

TEST_F(HeatActivitiesTest, TheFlickerDrawsAtItsFrequencyAndEveryFrameAtZero) {
  // Frequency 0: a new factor every frame inside [I - 1, I + 2].
  heat_.level = 0.5f;
  // Level 0.5 gives an intensity of 4, and with 1 below and 2 above each draw must fall between 3
  // and 6.
  auto* steady = Make<HeatPointLightActivity>(PointWords("vent", 1.0f, 2.0f, 0.0f));
  steady->StartAll();
  std::vector<float> factors;
  for (int i = 0; i < 6; ++i) {
    Frame(0.02f);
    factors.push_back(steady->Factor());
    EXPECT_GE(steady->Factor(), 3.0f);
    EXPECT_LE(steady->Factor(), 6.0f);
  }
  for (size_t i = 1; i < factors.size(); ++i) EXPECT_NE(factors[i], factors[i - 1]) << "frame " << i;
  steady->StopAll();

  // 2 Hz at 0.2 s frames, no jitter: the first draw is at the minimum, the
  // next at the third frame, when the timer passes 0.5 (0.1 kept).
  heat_.level = 0.0f;
  // The period is 1 / 2 = 0.5 s. The first frame draws at once and leaves the timer at 0.2, the
  // second brings it to 0.4, and the third reaches 0.6, which triggers a draw and leaves 0.1.
  auto* slow = Make<HeatPointLightActivity>(PointWords("vent", 0.0f, 0.0f, 2.0f));
  slow->StartAll();
  Frame(0.2f);
  // The heat changes right after the first draw, so the factor shows when the next one happens: it
  // stays at 2 until then, however hot the ship is.
  heat_.level = 1.0f;
  Frame(0.2f);
  EXPECT_FLOAT_EQ(slow->Factor(), 2.0f) << "no draw before the period";
  Frame(0.2f);
  EXPECT_FLOAT_EQ(slow->Factor(), 6.0f);
  EXPECT_NEAR(slow->FlickerTimer(), 0.1f, 1e-6f);
  slow->StopAll();

  // 10 Hz at 0.25 s frames: one draw a frame, the rest kept in the timer.
  auto* fast = Make<HeatPointLightActivity>(PointWords("vent", 0.0f, 0.0f, 10.0f));
  fast->StartAll();
  // Each frame adds 0.25 and takes off a single period of 0.1, even when more would fit: 0.25 -
  // 0.1 = 0.15, then 0.4 - 0.1 = 0.3, then 0.55 - 0.1 = 0.45.
  const float timers[] = {0.15f, 0.3f, 0.45f};
  for (float t : timers) {
    Frame(0.25f);
    EXPECT_NEAR(fast->FlickerTimer(), t, 1e-5f);
  }
  fast->StopAll();
}

TEST_F(HeatActivitiesTest, ALightWithoutANodeSitsAtTheRigsRoot) {
  // The two names reach the fallback differently: the empty one gives a node count of 0, while
  // "missing" is listed but the rig has no such output. Neither prevents the start.
  for (const char* node : {"", "missing"}) {
    lighting_.points.clear();
    auto* light = Make<HeatPointLightActivity>(PointWords(node, 0.0f, 0.0f, 1.0f));
    light->StartAll();
    Frame(0.02f);
    EXPECT_EQ(light->Node(), nullptr);
    ASSERT_NE(light->Entry(), nullptr);
    EXPECT_FLOAT_EQ(light->Entry()->position[2], -5.0f) << "'" << node << "'";
    light->StopAll();
  }
}

TEST_F(HeatActivitiesTest, ASpotLightsBeamTurnsWithItsFrameAndItsNode) {
  const float c = std::sqrt(0.5f);
  struct Case {
    const char* node;
    uint32_t direction, spin;
    float x, y, z;  // the beam after one second
  };
  // At 90 degrees a second, one second is a quarter turn, which carries one axis exactly onto
  // another. On the turned node the beam goes through the node's rows, so +X comes out as row 0,
  // (0, 1, 0).
  const Case cases[] = {
      {"vent", 1, 2, 0.0f, 1.0f, 0.0f},     // +X turned about Z
      {"vent", 1, 5, 0.0f, -1.0f, 0.0f},    // the other way
      {"vent", 0, 1, 0.0f, 0.0f, 1.0f},     // +Y turned about X
      {"vent", 2, 0, 1.0f, 0.0f, 0.0f},     // +Z turned about Y
      {"vent", 3, 6, 0.0f, -1.0f, 0.0f},    // -Y, no spin
      {"vent", 6, 2, 0.0f, 0.0f, 0.0f},     // no beam axis
      {"turned", 1, 6, 0.0f, 1.0f, 0.0f},   // +X through the node's axes
      {"turned", 4, 6, 0.0f, -1.0f, 0.0f},  // -X through them
  };
  for (const Case& k : cases) {
    lighting_.spots.clear();
    auto* spot = Spot(k.node, k.direction, k.spin);
    spot->StartAll();
    Frame(1.0f);
    SpotLightEntry* entry = spot->Entry();
    ASSERT_NE(entry, nullptr);
    EXPECT_NEAR(entry->direction[0], k.x, 1e-5f) << k.node << " " << k.direction << "/" << k.spin;
    EXPECT_NEAR(entry->direction[1], k.y, 1e-5f) << k.node << " " << k.direction << "/" << k.spin;
    EXPECT_NEAR(entry->direction[2], k.z, 1e-5f) << k.node << " " << k.direction << "/" << k.spin;
    // The cone is given as 90 and 45 degrees and stored in radians as pi/2 and pi/4. Half the
    // outer angle is 45 degrees, whose tangent is 1, hence the scale of 1.
    EXPECT_FLOAT_EQ(entry->outerAngle, 1.5707964f);
    EXPECT_FLOAT_EQ(entry->innerAngle, 0.7853982f);
    EXPECT_NEAR(entry->params.s, 1.0f, 1e-6f) << "1 / tan(outer / 2)";
    spot->StopAll();
  }
  // Half a second about Z: the frame's X lies between X and Y.
  auto* spot = Spot("vent", 1, 2);
  spot->StartAll();
  // Half a second turns the frame by 45 degrees, so X becomes (c, c) and Y gains an X part of -c,
  // with c = 0.7071. This catches a wrong angle or a lost sign that a beam check alone could miss.
  Frame(0.5f);
  EXPECT_NEAR(spot->Axis(0).x(), c, 1e-5f);
  EXPECT_NEAR(spot->Axis(0).y(), c, 1e-5f);
  EXPECT_NEAR(spot->Axis(1).x(), -c, 1e-5f);
  spot->StopAll();
}

}  // namespace
}  // namespace heat_activities_test
