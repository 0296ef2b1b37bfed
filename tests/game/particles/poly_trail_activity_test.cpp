/*
 * Drives the trail activity from construction to stop and checks what it sends to a fake trail
 * renderer. The fixture writes the record into a block by byte offset and offers fakes for the
 * renderer, the ship's location, supercruise and control; tests then change a word or a fake's
 * field. The trail is created inside Make, so its kind, the supercruise flag and the pilot must be
 * set before that call, while velocity and alpha are picked up again at each Update. Started also
 * puts the owner on a live object, without which Update writes nothing to the trail.
 */
#include "game/particles/activities/poly_trail_activity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "game/effects/trail_renderer.h"
#include "game/interfaces/supercruise.h"
#include "src/core/serialisation/random.h"
#include "tests/game/particles/live_owner_fixture.h"

namespace poly_trail_test {

using particle_activity_test::At;

// Keeps the last emitter and colour written, not a history. The count of emitter writes lets a
// test prove that none happened, which the zero start values could not tell from a write of zeros.
class RecordingTrail final : public ITrailObject {
 public:
  void Update(float, uint32_t, const std::vector<TrailLodStep>&) override {}
  uint32_t SegmentCount() const override { return 0; }
  void BeginFrame(bool) override {}
  void SetCamera(const float*) override {}
  void ApplyTransform(const float*) override {}
  void Stop() override {}
  void Reset() override {}
  void SetPointColour(const float c[4]) override { colour = oVector4(c[0], c[1], c[2], c[3]); }
  void SetEmitter(const float h[4], const float v[4]) override {
    head = oVector4(h[0], h[1], h[2], h[3]);
    velocity = oVector4(v[0], v[1], v[2], v[3]);
    ++emits;
  }
  oVector4 head = oVector4::Zero();
  oVector4 velocity = oVector4::Zero();
  oVector4 colour = oVector4::Zero();
  int emits = 0;
};

// Logs creations and detachments as short strings in call order. It returns the same handle for
// each creation, so two activities alive in one test write to the same object; such a test has to
// read the activity's own getters, such as LastPoint, to tell them apart.
class RecordingTrails final : public ITrailRenderer {
 public:
  void AddHandle(TrailHandle*) override {}
  void RemoveHandle(TrailHandle*) override {}
  TrailHandle* CreateCloudTrail(uint32_t row, const void* params, bool variant) override {
    log.push_back("create " + std::to_string(row) + (variant ? " local" : " other"));
    lastParams = params;
    return &handle;
  }
  void DetachTrail(TrailHandle* h, bool fade) override {
    // "held" means that the activity gave back the very handle CreateCloudTrail returned, compared
    // by address.
    log.push_back(std::string("detach ") + (h == &handle ? "held" : "other") + (fade ? " fade" : ""));
  }
  void DestroyAllTrails() override {}
  void SetRowEnabled(uint32_t, bool) override {}
  void SetLifetimeScale(float) override {}
  void SetRayMarchSteps(int32_t) override {}
  void SetLodTable(const std::vector<TrailLodStep>&) override {}

  RecordingTrail object;
  // The handle leads to this entry and the entry to object, so an emitter write made through the
  // handle ends up where the tests read it.
  RegisteredTrail registered{nullptr, nullptr, &object, nullptr};
  TrailHandle handle{&registered, 1};
  std::vector<std::string> log;
  const void* lastParams = nullptr;
};

class Ship final : public ILocation {
 public:
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = velocity; }
  oMatrix44 transform = oMatrix44::Identity();
  oVector4 velocity = oVector4::Zero();
};

// The flag can be flipped between construction and later calls, which shows when the activity
// reads it.
class Cruise final : public ISupercruise {
 public:
  bool IsSupercruising() const override { return on; }
  bool on = false;
};

// A pilot: a player character, the local one, entering the location.
class Pilot final : public ComponentBase, public IPlayerCharacter {
 public:
  Pilot(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // Makes the pilot's object offer IPlayerCharacter, the interface whose two answers below mark
  // the trail as the local player's.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
  }
  bool GetEntryFlag() const override { return true; }
  bool IsLocalCharacter() const override { return true; }
};

float Length(const oVector4& v) {
  return std::sqrt(v.Lane(0) * v.Lane(0) + v.Lane(1) * v.Lane(1) + v.Lane(2) * v.Lane(2));
}

class PolyTrailActivityTest : public live_owner_test::LiveOwnerTest {
 protected:
  void SetUp() override {
    LiveOwnerTest::SetUp();
    Offer<ITrailRenderer>(&trails_);
    Offer<ILocation>(&ship_);
    Offer<ISupercruise>(&cruise_);
    Offer<IShipControl>(&control_);
    // 23 finite floats make acceptable settings, while a single NaN among them is enough for a
    // refusal. The slot is kept so that a test can switch between these settings and none (slot
    // 0).
    float settings[23];
    for (float& f : settings) f = 1.0f;
    settingsSlot_ = Bytes(settings, sizeof(settings));
    Word(16, Text("Exhaust"));
    Word(20, Text("EngineTrail"));
    Word(24, Text("Trails"));
    // The bounds for the alpha: a parameter of 0.1 is written as 0.2 and one of 0.9 as 0.8.
    Float(28, 0.2f);
    Float(32, 0.8f);
    // The offset from the node, (0, 0, -1): z = 3 at the node becomes z = 2 at the trail's point.
    Float(36, 0.0f);
    Float(40, 0.0f);
    Float(44, -1.0f);
    Word(48, 0);
    Word(52, settingsSlot_);
    // A fixed seed keeps the random rates the same from run to run, so the check for two unequal
    // draws cannot fail by chance.
    SeedGlobalRandom(7);
  }
  std::unique_ptr<PolyTrailActivity> Make() {
    return std::make_unique<PolyTrailActivity>(&owner_, Block(), kBlockWords);
  }
  // The owner goes onto the live object before the activity is made and started. A refused record
  // is reported with its reason here, ahead of the less clear failures that would follow.
  std::unique_ptr<PolyTrailActivity> Started() {
    OnLiveObject();
    auto trail = Make();
    EXPECT_TRUE(trail->IsRecordValid()) << trail->RefusedReason();
    trail->Start();
    return trail;
  }
  // The name has to match the text at offset 24. The parameter is inserted on first use, so a test
  // can assign to it straight away.
  float& Alpha() { return *params_->GetOrInsertFloat("Trails"); }

  RecordingTrails trails_;
  Ship ship_;
  Cruise cruise_;
  particle_activity_test::FakeShip control_;
  uint32_t settingsSlot_ = 0;
  // AddComponent in the pilot test names this type by the same string, so the two must change
  // together.
  ComponentType<Pilot> pilotType_{"TrailPilot", 4};
};

TEST_F(PolyTrailActivityTest, TheTrailIsMadeOfItsKindAndReleasedAfterTheStop) {
  struct Case {
    uint32_t kind;
    bool settings;
    const char* made;  // null: none
  };
  // Kind 0 asks for row 1 and kind 1 for row 2. Kind 2, or a settings slot of 0, creates nothing,
  // yet the activity still passes through the same states and can be destroyed at the end.
  const Case cases[] = {
      {0, true, "create 1 other"}, {1, true, "create 2 other"}, {2, true, nullptr}, {0, false, nullptr}};
  for (const Case& c : cases) {
    // Drops the detach entry of the round before; otherwise the size check below would count it.
    trails_.log.clear();
    Word(48, c.kind);
    Word(52, c.settings ? settingsSlot_ : 0);
    auto trail = Make();
    // No hand-over hub: the render side runs at once.
    EXPECT_EQ(trail->GetState(), PolyTrailActivity::kTrailExists);
    ReadinessReporter ready(true);
    EXPECT_TRUE(trail->IsReadyToStart(ready));
    ASSERT_EQ(trails_.log.size(), c.made != nullptr ? 1u : 0u) << c.kind;
    if (c.made != nullptr) {
      EXPECT_EQ(trails_.log[0], c.made);
    }
    trail->Start();
    EXPECT_EQ(trail->GetState(), PolyTrailActivity::kStarted);
    // A started activity must not be destroyed before its stop, and the reporter names the render
    // thread as what it waits for. This holds for the cases without a trail too.
    ReadinessReporter early(true);
    EXPECT_FALSE(trail->IsReadyToDestroy(early));
    EXPECT_STREQ(early.Text().Text(), "Waiting to synchronise with thread: Render");
    trail->Stop();
    EXPECT_EQ(trail->GetState(), PolyTrailActivity::kReleased);
    if (c.made != nullptr) {
      EXPECT_EQ(trails_.log.back(), "detach held fade");
    }
    ReadinessReporter done(true);
    EXPECT_TRUE(trail->IsReadyToDestroy(done));
  }
}

// Supercruise is read at construction and the answer kept. The empty log at the end covers both
// directions: no creation, and no detachment of a trail that never was.
TEST_F(PolyTrailActivityTest, MadeInSupercruiseItNeverMakesATrail) {
  cruise_.on = true;
  auto trail = Make();
  cruise_.on = false;  // leaving supercruise changes nothing
  EXPECT_FALSE(trail->Enabled());
  ReadinessReporter ready(true);
  EXPECT_TRUE(trail->IsReadyToStart(ready));
  trail->Start();
  trail->Update(0.016f);
  trail->Stop();
  EXPECT_TRUE(trails_.log.empty());
  ReadinessReporter done(true);
  EXPECT_TRUE(trail->IsReadyToDestroy(done));
}

TEST_F(PolyTrailActivityTest, EachFrameTheTrailTakesThePointTheVelocityAndTheHeldAlpha) {
  ship_.velocity = oVector4(0, 0, 30, 0);
  auto trail = Started();
  struct Case {
    float alpha;
    float written;
  };
  // A NaN alpha ends at the lower bound, 0.2, so it never reaches the renderer.
  const Case cases[] = {{0.5f, 0.5f}, {0.1f, 0.2f}, {0.9f, 0.8f}, {std::nanf(""), 0.2f}};
  for (const Case& c : cases) {
    Alpha() = c.alpha;
    trail->Update(0.016f);
    const RecordingTrail& o = trails_.object;
    // Offset (0, 0, -1) on the node at (1, 2, 3) of a part at (10, 0, 0).
    EXPECT_FLOAT_EQ(o.head.Lane(0), 11.0f);
    EXPECT_FLOAT_EQ(o.head.Lane(2), 2.0f);
    EXPECT_FLOAT_EQ(o.velocity.Lane(2), 30.0f);
    EXPECT_FLOAT_EQ(o.colour.Lane(0), c.written) << c.alpha;
    EXPECT_FLOAT_EQ(o.colour.Lane(1), 1.0f);
  }
  // No node of that name: the rig's own transform carries the offset.
  Word(16, Text("Nowhere"));
  // The first activity is still alive and shares the recorded trail object, so the point is read
  // from the new activity itself. The root at (7, 8, 9) with the offset gives z = 9 - 1 = 8.
  auto rooted = Make();
  rooted->Start();
  rooted->Update(0.016f);
  EXPECT_FLOAT_EQ(rooted->LastPoint().Lane(0), 7.0f);
  EXPECT_FLOAT_EQ(rooted->LastPoint().Lane(2), 8.0f);
}

// Uses Make without OnLiveObject, so the activity starts and updates normally but its owner
// belongs to no live object.
TEST_F(PolyTrailActivityTest, NothingIsWrittenUnlessTheOwnerIsLive) {
  auto trail = Make();
  trail->Start();
  trail->Update(0.016f);
  EXPECT_EQ(trails_.object.emits, 0);
}

TEST_F(PolyTrailActivityTest, TheSpinTurnsTheDirectionOnlyWhileTheVelocityLiesAlongTheShip) {
  Word(56, 1);
  Float(60, 0.3f);  // tilt
  Float(64, 2.0f);  // spin speed
  // The variation is a share of the speed: 2.0 x (1 - 0.5) = 1 and 2.0 x (1 + 0.5) = 3.
  Float(68, 0.5f);  // variation: rate within [1, 3]
  Float(72, 0.1f);
  struct Case {
    oVector4 velocity;
    bool turned;
  };
  const Case cases[] = {
      {oVector4(0, 0, 40, 0), true},       // along the ship's z axis: F = 1
      {oVector4(40, 0, 0, 0), false},      // perpendicular: F = 0
      {oVector4(40, 0, 0.3f, 0), false},   // F below 0.01
      {oVector4(0, 0, 0.0003f, 0), false}  // |v|^2 at the still floor
  };
  auto trail = Started();
  for (const Case& c : cases) {
    ship_.velocity = c.velocity;
    trail->Update(0.1f);
    const oVector4 d = trail->LastDirection();
    EXPECT_NEAR(Length(d), Length(c.velocity), 1e-3f);
    // Compared exactly, not within a tolerance: an unturned direction must be the velocity itself,
    // not the result of a turn by a tiny angle.
    const bool same =
        d.Lane(0) == c.velocity.Lane(0) && d.Lane(1) == c.velocity.Lane(1) && d.Lane(2) == c.velocity.Lane(2);
    EXPECT_EQ(!same, c.turned) << c.velocity.Lane(0) << " " << c.velocity.Lane(2);
    EXPECT_GE(trail->SpinRate(), 1.0f);
    EXPECT_LE(trail->SpinRate(), 3.0f);
  }
  // Along the ship the spin tilts by 0.3 rad about the velocity.
  ship_.velocity = oVector4(0, 0, 40, 0);
  // Spinning about the velocity changes x and y but not the angle to it, so z is 40 x cos(0.3),
  // about 38.21, at whatever phase the spin has reached.
  trail->Update(0.1f);
  EXPECT_NEAR(trail->LastDirection().Lane(2), 40.0f * std::cos(0.3f), 1e-3f);
  EXPECT_GE(trail->SpinPhase(), 0.0f);
  EXPECT_LE(trail->SpinPhase(), PolyTrailActivity::kTwoPi);
}

TEST_F(PolyTrailActivityTest, TheWanderDrawsRatesEachIntervalAndEveryFrameWithoutOne) {
  Word(76, 1);
  Float(84, 0.5f);  // maximum tilt
  Float(88, 1.0f);
  Float(92, 1.0f);
  ship_.velocity = oVector4(0, 0, 40, 0);
  struct Case {
    float interval;
    float timerAfterFirst;  // the first update always draws (timer 10000)
  };
  // With an interval of 0.3 the timer goes from 10000 to 10000.1 and wraps to about 0.2, keeping
  // the remainder instead of restarting at 0. An interval of zero or less cannot be wrapped by, so
  // the timer is held at 0.
  const Case cases[] = {{0.3f, std::fmod(10000.1f, 0.3f)}, {0.0f, 0.0f}, {-1.0f, 0.0f}};
  OnLiveObject();
  for (const Case& c : cases) {
    Float(80, c.interval);
    auto trail = Make();
    trail->Start();
    trail->Update(0.1f);
    EXPECT_NEAR(trail->WanderTimer(), c.timerAfterFirst, 1e-3f) << c.interval;
    EXPECT_TRUE(std::isfinite(trail->LastDirection().Lane(2)));
    const float first = trail->WanderTiltSpeed();
    trail->Update(0.1f);
    if (c.interval <= 0.0f) {
      EXPECT_NE(trail->WanderTiltSpeed(), first) << "new rates every frame";
    }
    // The tilt stays between 0 and the maximum at offset 84, whatever rates were drawn.
    EXPECT_GE(trail->WanderTilt(), 0.0f);
    EXPECT_LE(trail->WanderTilt(), 0.5f);
  }
}

TEST_F(PolyTrailActivityTest, APlayerPilotEnteringUsesHalfTheUnitVelocityForItsFirstSeconds) {
  ObjectPrototype& pilotPrototype = Prototype("Pilot", {});
  const uint32_t none = 0;
  EXPECT_TRUE(pilotPrototype.AddComponent("TrailPilot", &none, sizeof(none)));
  // Set before Started, because the trail is created in the constructor and the local variant is
  // chosen there.
  control_.pilot = LiveObject(pilotPrototype);
  ship_.velocity = oVector4(0, 0, 40, 0);
  auto trail = Started();
  EXPECT_TRUE(trail->LocalPlayer());
  EXPECT_EQ(trails_.log.front(), "create 1 local");
  struct Case {
    float dt;
    float z;
  };
  // 1.0 + 1.0 + 0.49 stays below 2.5; the next frame still counts (2.49 <
  // 2.5) and brings the timer to 2.99; after that the full velocity.
  const Case cases[] = {{1.0f, 0.5f}, {1.0f, 0.5f}, {0.49f, 0.5f}, {0.5f, 0.5f}, {0.5f, 40.0f}};
  for (const Case& c : cases) {
    trail->Update(c.dt);
    EXPECT_FLOAT_EQ(trail->LastDirection().Lane(2), c.z) << trail->PlayerTimer();
  }
  // Standing still, the half unit points along y.
  auto still = Make();
  // The velocity changes after construction but before the update, and it is the update that reads
  // it. This activity has its own timer, still inside the first 2.5 seconds.
  ship_.velocity = oVector4::Zero();
  still->Start();
  still->Update(0.1f);
  EXPECT_FLOAT_EQ(still->LastDirection().Lane(1), 0.5f);
}

TEST(PolyTrailDirection, TheTurnKeepsTheSpeedAndFallsBackToTheVelocity) {
  const oVector4 v(0, 0, 10, 0);
  const oVector4 y(0, 1, 0, 0);
  // A tilt of zero leaves the velocity as it is, whatever the spin angle (here 1.0).
  const oVector4 none = PolyTrailActivity::TurnedDirection(v, y, 0.0f, 1.0f);
  EXPECT_FLOAT_EQ(none.Lane(2), 10.0f);
  const oVector4 tilted = PolyTrailActivity::TurnedDirection(v, y, 0.5f, 0.0f);
  EXPECT_NEAR(Length(tilted), 10.0f, 1e-4f);
  // 10 x cos(0.5) is about 8.78: the length stays 10 and part of it moves into the other lanes.
  EXPECT_NEAR(tilted.Lane(2), 10.0f * std::cos(0.5f), 1e-4f);
  // The hint along the velocity gives no frame: the velocity itself.
  const oVector4 parallel = PolyTrailActivity::TurnedDirection(v, oVector4(0, 0, 1, 0), 0.5f, 0.0f);
  EXPECT_FLOAT_EQ(parallel.Lane(2), 10.0f);
}

// A refused record does not stop construction; the activity exists and carries the reason as text.
TEST_F(PolyTrailActivityTest, SettingsThatLeaveTheDataOrAreNotFiniteAreRefused) {
  Word(52, OutsideSlot());
  EXPECT_STREQ(Make()->RefusedReason(), "the trail settings leave the data");
  float settings[23] = {};
  settings[5] = std::nanf("");
  Word(52, Bytes(settings, sizeof(settings)));
  EXPECT_STREQ(Make()->RefusedReason(), "a trail setting is not finite");
}

}  // namespace poly_trail_test
