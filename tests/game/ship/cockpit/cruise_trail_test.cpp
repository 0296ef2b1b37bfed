// The cruise trail: its strip grid, the settings that cannot draw a trail,
// the sections' phase and brightness, and a ship that gets a trail only in
// supercruise and when the local player does not fly it.
#include "game/ship/cockpit/cruise_trail_component.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "galaxy/systems/ship_control.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/supercruise.h"
#include "game/ship/cockpit/ship_cockpit_module.h"
#include "src/core/serialisation/random.h"
#include "tests/game/ship/flight/ship_fixture.h"

namespace cruise_trail_test {

// These values are the accepted baseline: three sections, two rings and a blend width of 0.5 pass
// CheckSettings, and each test changes just the fields it is about. Other expectations hang on the
// numbers, such as the phase limit of 1.5 and the blend reciprocal of 1 / 0.5 = 2.
CruiseTrailData Settings(uint32_t sections = 3, uint32_t rings = 2) {
  CruiseTrailData s{};
  s.sectionCount = sections;
  s.ringCount = rings;
  s.itemRadius = 50.0f;
  for (int i = 0; i < 3; ++i) s.boxMin[i] = -1.0f, s.boxMax[i] = 1.0f;
  s.speedMin = 0.5f, s.speedMax = 1.0f;
  s.blendWidth = 0.5f;
  s.retargetMin = 0.5f, s.retargetMax = 1.0f;
  s.stiffness = 2.0f;
  s.driftSpeed = 0.5f;
  return s;
}

TEST(CruiseTrailGrid, ThreeSectionsOfTwoRingsJoinedByDegeneratePairs) {
  // Each section needs two vertices per ring, so 3 x 2 x 2 = 12, and each of the two joins repeats
  // one vertex on either side, which adds 4 and gives 16. A strip of 16 vertices draws 14
  // triangles, the draw count below.
  const std::vector<float> grid = CruiseTrailRenderer::BuildGrid(3, 2);
  ASSERT_EQ(grid.size(), 16u * 4);
  EXPECT_EQ(CruiseTrailRenderer::VertexCount(3, 2), 16u);
  EXPECT_EQ(CruiseTrailRenderer::DrawCount(3, 2), 14u);
  const float third = 1.0f / 3.0f, two = 2.0f / 3.0f;
  // The columns are the side of the strip, the ring fraction, the section index and the section
  // index over the section count. The fifth and sixth rows are the repeats that close section 0
  // and open section 1 with triangles of no area.
  const float expected[16][4] = {
      {-1, 0, 0, 0},     {1, 0, 0, 0},     {-1, 1, 0, 0},     {1, 1, 0, 0},     {1, 1, 0, 0},     {-1, 0, 1, third},
      {-1, 0, 1, third}, {1, 0, 1, third}, {-1, 1, 1, third}, {1, 1, 1, third}, {1, 1, 1, third}, {-1, 0, 2, two},
      {-1, 0, 2, two},   {1, 0, 2, two},   {-1, 1, 2, two},   {1, 1, 2, two},
  };
  for (int v = 0; v < 16; ++v) {
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(grid[v * 4 + c], expected[v][c]) << v << "," << c;
  }
}

TEST(CruiseTrailSettingsCheck, CountsThatCannotDrawATrailAreRefusedWithAReason) {
  struct Case {
    uint32_t sections, rings;
    float blend;
    bool ok;
  };
  // The accepted and refused counts sit next to each other to pin the limits: 64 sections pass and
  // 65 fail against the 64 handed to CheckSettings, and 256 rings pass where 257 fail.
  const Case cases[] = {
      {3, 2, 0.5f, true},           {2, 2, 0.5f, true},
      {64, 256, 0.5f, true},        {3, 1, 0.5f, false},            // ring fraction r / (m - 1) divides by zero
      {0, 2, 0.5f, false},                                          // a negative draw count
      {1, 2, 0.5f, false},          {65, 2, 0.5f, false},           // beyond the effect's arrays
      {3, 257, 0.5f, false},        {3, 0x40000000u, 0.5f, false},  // unbounded allocation
      {3, 2, 0.0f, false},                                          // an infinite reciprocal
      {3, 2, std::nanf(""), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sections << " x " << c.rings << " blend " << c.blend);
    CruiseTrailData s = Settings(c.sections, c.rings);
    s.blendWidth = c.blend;
    oStringA reason;
    EXPECT_EQ(CruiseTrailComponent::CheckSettings(&s, sizeof s, 64, &reason), c.ok);
    // A refusal has to carry a reason and an accepted block has to leave it empty, so the same
    // flag answers both checks.
    EXPECT_EQ(reason.IsEmpty(), c.ok);
  }
  const CruiseTrailData s = Settings();
  oStringA reason;
  EXPECT_FALSE(CruiseTrailComponent::CheckSettings(&s, sizeof s - 4, 64, &reason)) << "a short block";
  // A null block with size 0 has to be refused before any field is read.
  EXPECT_FALSE(CruiseTrailComponent::CheckSettings(nullptr, 0, 64, &reason));
}

TEST(CruiseTrailSections, PhaseWrapsAndBrightnessStaysInTheUnitInterval) {
  // A fixed seed makes the random draws, and so the whole run, the same every time.
  SeedGlobalRandom(11);
  CruiseTrailData s = Settings();
  CruiseTrailSection section = CruiseTrailComponent::MakeSection(s);
  EXPECT_EQ(section.brightness, 0.5f);
  EXPECT_GE(section.phase, 0.0f);
  EXPECT_LT(section.phase, 1.5f);
  float previousB[3];
  // StepSection overwrites the points in place, so the old B is copied aside. After a wrap it is
  // compared byte for byte with the new A, then replaced by the new B for the next wrap.
  std::memcpy(previousB, section.b, sizeof previousB);
  bool wrapped = false;
  // 600 steps of 1/60 s are ten seconds of flight, which has to include at least one wrap.
  for (int i = 0; i < 600; ++i) {
    const float before = section.phase;
    CruiseTrailComponent::StepSection(section, s, 1 / 60.0f);
    // Between wraps the phase does not fall, so a smaller value than before marks the step that
    // wrapped.
    if (section.phase < before) {
      wrapped = true;
      EXPECT_EQ(std::memcmp(section.a, previousB, sizeof previousB), 0) << "A takes the old B";
      std::memcpy(previousB, section.b, sizeof previousB);
    }
    ASSERT_TRUE(section.brightness >= 0.0f && section.brightness <= 1.0f);
    ASSERT_LE(section.phase, 1.5f);
  }
  EXPECT_TRUE(wrapped);

  // Phase speed 0 never retargets the points; stiffness 0 still clamps.
  s.stiffness = 0.0f;
  // With no stiffness and a drift of 100, the clamp is what has to hold the brightness between 0
  // and 1.
  s.driftSpeed = 100.0f;
  CruiseTrailSection still = CruiseTrailComponent::MakeSection(s);
  still.phaseSpeed = 0.0f;
  // A speed range of 0 to 0 means that a speed drawn from it would be 0 as well.
  s.speedMin = s.speedMax = 0.0f;
  const float phase = still.phase;
  float a[3];
  std::memcpy(a, still.a, sizeof a);
  for (int i = 0; i < 600; ++i) {
    CruiseTrailComponent::StepSection(still, s, 1 / 60.0f);
    ASSERT_TRUE(still.brightness >= 0.0f && still.brightness <= 1.0f);
  }
  EXPECT_EQ(still.phase, phase);
  EXPECT_EQ(std::memcmp(still.a, a, sizeof a), 0);
}

// A ship in supercruise or not, flown by the local player or not.
class Cruising final : public ComponentBase, public ISupercruise {
 public:
  static constexpr const char* kClassName = "TrailTestCruising";
  // The data block is a single bool, and a null block means a ship that is not cruising.
  Cruising(GameObject* owner, const void* data)
      : ComponentBase(owner, data), cruising(data != nullptr && *static_cast<const bool*>(data)) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISupercruise>(registry, this, clearing);
  }
  bool IsSupercruising() const override { return cruising; }
  bool cruising;
};

class CruiseTrail : public ship_test::ShipWorld {
 protected:
  // The world comes up first, then the cockpit module. Both hubs are registered before any ship is
  // made, so a trail can find them when it starts.
  void SetUp() override {
    ShipWorld::SetUp();
    ShipCockpitModule::StartUp();
    global_.Register(InterfaceIdFor<GamePhaseHubB>(), &hubB_);
    global_.Register(InterfaceIdFor<GamePhaseHubE>(), &hubE_);
  }
  // The world goes down while the cockpit module is still started, the reverse of SetUp.
  void TearDown() override {
    ShipWorld::TearDown();
    ShipCockpitModule::ShutDown();
  }
  // Both data pointers refer to this call's own parameters, so the object is created before the
  // call returns. The wait does not assert that the ship went live, because one test needs a ship
  // that stays back.
  GameObjectHandle MakeShip(bool cruising, const CruiseTrailData& settings) {
    ObjectPrototype& prototype = NewPrototype("Ship");
    EXPECT_TRUE(prototype.AddComponent(oStringA(Cruising::kClassName), &cruising, sizeof cruising));
    EXPECT_TRUE(prototype.AddComponent(oStringA(CruiseTrailComponent::kClassName), &settings, sizeof settings));
    GameObjectHandle handle = Create(prototype);
    objects_.push_back(handle);
    GameObject::FromHandle(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); });
    return handle;
  }

  SubscriberHub hubB_;
  SubscriberHub hubE_;
  ComponentType<Cruising> cruisingType_{Cruising::kClassName, 4};
};

TEST_F(CruiseTrail, OnlyAShipInSupercruiseGetsATrail) {
  GameObjectHandle calm = MakeShip(false, Settings());
  ASSERT_TRUE(calm.IsLive());
  // Not cruising is no readiness error: the ship goes live and the trail component just stays
  // uninitialised.
  EXPECT_FALSE(ComponentOf<CruiseTrailComponent>(calm)->IsInitialised());

  GameObjectHandle cruising = MakeShip(true, Settings(3, 2));
  ASSERT_TRUE(cruising.IsLive());
  auto* trail = ComponentOf<CruiseTrailComponent>(cruising);
  ASSERT_TRUE(trail->IsInitialised());
  ASSERT_NE(trail->Renderer(), nullptr);
  EXPECT_EQ(trail->SectionStates().size(), 3u);
  const float dt = 1 / 60.0f;
  hubB_.Run(&dt);
  hubE_.Run(&dt);
  const std::vector<float>& data2 = trail->Renderer()->Data2();
  // Three sections of four floats make 12, and the fourth float of each is that section's
  // brightness.
  ASSERT_EQ(data2.size(), 12u);
  EXPECT_EQ(data2[3], trail->SectionStates()[0].brightness);
  EXPECT_FLOAT_EQ(trail->Renderer()->BlendWidthReciprocal(), 2.0f);
}

TEST_F(CruiseTrail, BadCountsWaitWithTheirReasonAndDrawNothing) {
  GameObjectHandle ship = MakeShip(true, Settings(3, 1));
  // The condition is never true, so this runs the five passes in full and gives the ship time to
  // go live if nothing held it.
  PassUntil([] { return false; }, 5);
  EXPECT_FALSE(ship.IsLive()) << "phase 1 holds the data error";
  auto* trail = ComponentOf<CruiseTrailComponent>(ship);
  ASSERT_NE(trail, nullptr);
  EXPECT_EQ(trail->Renderer(), nullptr);
  EXPECT_TRUE(trail->SectionStates().empty());
}

}  // namespace cruise_trail_test
