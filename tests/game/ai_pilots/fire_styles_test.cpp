/*
 * Checks two fire styles by running them through the activity hub, one Run() per frame, and
 * reading what they did to faked ship services. The heat sink style is tested with a bare hub and
 * owner, and the pure firehose functions are tested with tables of numbers. FirehoseTest then
 * covers the whole style: guns are live objects that log their trigger in each frame, and they are
 * listed both as turrets and in a weapon group. A test sets up guns, target and flags, calls
 * Begin(), runs some seconds and calls Stop() before it changes the setup for the next case.
 */
#include "game/ai_pilots/fire_styles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/random_service.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/ai_pilots/ai_pilot.h"
#include "game/interfaces/ai_engagement.h"
#include "game/interfaces/ai_fire_control.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/law_services.h"
#include "game/interfaces/ship_heat.h"
#include "game/interfaces/unit_controller.h"
#include "game/interfaces/visual_sensor.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/containers/hash_map.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/ai_pilots/command_fixture.h"
#include "tests/game/ai_pilots/steering_fixture.h"

namespace fire_styles_test {

// Tests set only the level; the heat follows from it so that all three values agree, for example
// level 0.7 gives 70 of a capacity of 100.
class Heat final : public ShipHeatState {
 public:
  float GetHeat() const override { return level * 100.0f; }
  float GetHeatLevel() const override { return level; }
  float GetHeatCapacity() const override { return 100.0f; }
  float level = 0.0f;
};

class Control final : public IShipControl {
 public:
  bool IsFlownByLocalPlayer() const override { return false; }
};

// Copies the bit pattern, since records are arrays of 32-bit words; a plain conversion would turn
// 0.7f into 0.
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// The demand is decided afresh in each frame without hysteresis: it is dropped at 0.69 straight
// after 1.2.
TEST(FireHeatSink, AsksForAHeatSinkOnlyWhileTheHeatIsAboveItsThresholdAndLetsGoAtItsStop) {
  SubscriberHub hub;
  ai_test::FakeOwner owner;
  Heat heat;
  Control control;
  owner.Offer<ShipHeatState>(&heat);
  owner.Offer<IShipControl>(&control);
  owner.OfferId(InterfaceIdFor<ActivityUpdateHub>(), &hub);
  const uint32_t record[] = {0, Bits(0.7f)};
  FireHeatSink sink(&owner, record, 2);
  sink.Start();
  // The comparison is strict. Level and threshold are the same 0.7f, so the second frame tests
  // exact equality and expects no demand. The last frame leaves the demand on, which gives Stop()
  // something to release.
  const struct {
    float level;
    bool demand;
  } frames[] = {{0.5f, false}, {0.7f, false}, {0.7001f, true}, {1.2f, true}, {0.69f, false}, {0.9f, true}};
  for (const auto& f : frames) {
    heat.level = f.level;
    float dt = 0.016f;
    hub.Run(&dt);
    EXPECT_EQ(control.heatSinkHeld, f.demand) << f.level;
  }
  sink.Stop();
  EXPECT_FALSE(control.heatSinkHeld);
  // Once stopped the frames leave the demand alone.
  heat.level = 2.0f;
  float dt = 0.016f;
  // The level of 2.0 is far above the threshold, so a style still listening to the hub would raise
  // the demand again.
  hub.Run(&dt);
  EXPECT_FALSE(control.heatSinkHeld);
  hub.ReleaseLists();
}

// The table fits a = -dot / 0.7 held to 0..1, and a weight of a(1 - a) times a distance and a
// speed factor, both capped at 1. At dot -0.35, a is 0.5 and the weight peaks at 0.25; 250 m on a
// scale of 500 halves it to 0.125.
TEST(FirehoseWeights, TheConeBlendNeedsPartialFacingDistanceAndSpeed) {
  struct Case {
    const char* what;
    float forwardDotToTarget, distance, distanceScale, speedSquared, speedScale;
    float facing, weight;
  };
  const Case cases[] = {
      {"head-on", -1.0f, 1000.0f, 500.0f, 1e6f, 100.0f, 1.0f, 0.0f},
      {"saturated at a cosine of 0.7", -0.7f, 1000.0f, 500.0f, 1e6f, 100.0f, 1.0f, 0.0f},
      {"tail-on", 1.0f, 1000.0f, 500.0f, 1e6f, 100.0f, 0.0f, 0.0f},
      {"side-on", 0.0f, 1000.0f, 500.0f, 1e6f, 100.0f, 0.0f, 0.0f},
      {"half facing: the widest blend", -0.35f, 1000.0f, 500.0f, 1e6f, 100.0f, 0.5f, 0.25f},
      {"half the distance scale", -0.35f, 250.0f, 500.0f, 1e6f, 100.0f, 0.5f, 0.125f},
      // v = (1 - a) |v|^2 / scale = 0.5 x 100 / 100.
      {"the speed factor", -0.35f, 1000.0f, 500.0f, 100.0f, 100.0f, 0.5f, 0.125f},
      {"a still target", -0.35f, 1000.0f, 500.0f, 0.0f, 100.0f, 0.5f, 0.0f},
      {"scales of 0 count as 1", -0.35f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The computed facing is passed on to BlendWeight(), so each case checks the two functions as
    // a chain.
    const float a = firehose::Facing(c.forwardDotToTarget);
    EXPECT_NEAR(a, c.facing, 1e-5f);
    EXPECT_NEAR(firehose::BlendWeight(a, c.distance, c.distanceScale, c.speedSquared, c.speedScale), c.weight, 1e-5f);
  }
}

// The expected values follow exp((1 - skill)(1.368 u - 0.693)), with u the draw mapped to 0..1. At
// skill 0 this runs from about 0.50 to 1.96, and the middle draw gives about 0.99.
TEST(FirehoseRange, TheRangeFactorSpansHalfToAlmostTwiceAtSkill0AndIsExactly1AtSkill1) {
  struct Case {
    float skill;
    uint32_t draw;
    float factor;
  };
  const Case cases[] = {
      {1.0f, 0u, 1.0f},
      {1.0f, 0xFFFFFFFFu, 1.0f},
      {0.0f, 0u, std::exp(-0.693f)},
      {0.0f, 0x80000000u, std::exp(0.684f - 0.693f)},
      {0.0f, 0xFFFFFFFFu, std::exp(1.368f - 0.693f)},
      {0.5f, 0u, std::exp(-0.3465f)},
  };
  for (const Case& c : cases) {
    if (c.skill == 1.0f) {
      // Compared exactly, not nearly: skill 1 makes the exponent 0 whatever the draw, and the
      // reach of a perfect pilot must not drift.
      EXPECT_EQ(firehose::RangeFactor(c.skill, c.draw), 1.0f) << c.draw;
    } else {
      EXPECT_NEAR(firehose::RangeFactor(c.skill, c.draw), c.factor, 1e-5f) << c.skill << " " << c.draw;
    }
  }
  // The seed: the four hashed floats xor the three flag bytes.
  const uint32_t flags = 0x00040201u;
  // Four equal floats have equal hashes that cancel in pairs under xor, which leaves the flag
  // bytes: 1 ^ 2 ^ 4 = 7. The same cancelling explains the 7 expected from the record cut to two
  // words, where all four floats read as 0.
  const uint32_t same[] = {0, flags, Bits(0.5f), Bits(0.5f), Bits(0.5f), Bits(0.5f)};
  EXPECT_EQ(firehose::RangeSeed(same, 6), 7u);
  // Four different floats do not cancel in pairs, so this case shows that the hashes really enter
  // the seed.
  const uint32_t record[] = {0, flags, Bits(0.9f), Bits(0.95f), Bits(2.0f), Bits(1.0f)};
  EXPECT_EQ(firehose::RangeSeed(record, 6),
            HashUInt32(Bits(0.9f)) ^ HashUInt32(Bits(0.95f)) ^ HashUInt32(Bits(2.0f)) ^ HashUInt32(Bits(1.0f)) ^ 7u);
  // A record too short for the floats reads them as 0.
  EXPECT_EQ(firehose::RangeSeed(record, 2), 7u);
}

// A weapon object: its trigger (every frame's flag recorded) and its
// location.
class Gun final : public ComponentBase, public IModuleActivation, public ILocation {
 public:
  Gun(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModuleActivation>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  // Tests mostly ask whether this is above 0, meaning that the gun fired at some time in the run.
  int FramesOn() const {
    int n = 0;
    for (bool on : triggers) n += on ? 1 : 0;
    return n;
  }
  bool DeploysBySelf() const override { return false; }
  void SetEnabledByte(bool) override {}
  bool GetEnabledByte() const override { return false; }
  // Calls with false are kept too. The burst test relies on one call per frame, so that the length
  // of a run of equal flags is a time in frames.
  void SetTrigger(bool on) override { triggers.push_back(on); }
  bool GetTrigger() const override { return !triggers.empty() && triggers.back(); }
  bool GetFiring() const override { return false; }
  bool IsFiring() const override { return false; }
  bool IsIdle() const override { return false; }
  void SetActivationByte(bool) override {}
  bool GetActivationByte() const override { return false; }
  int32_t GetDeployState() const override { return kDeployActive; }
  int32_t WeaponCategory() const override { return 0; }
  // The reach that counts in these tests is the one in AIWeaponEntry: guns fire at 1000 m although
  // this returns 0.
  float WeaponRange() const override { return 0.0f; }
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }

  std::vector<bool> triggers;
  oMatrix44 transform = oMatrix44::Identity();
};

// The random source of a pilot object.
class Dice final : public ComponentBase {
 public:
  Dice(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    // Registers the member and not the component itself, so the service lives exactly as long as
    // this object does.
    RegisterInterface<RandomService>(registry, &random, clearing);
  }
  RandomService random;
};

class Turrets final : public ITurretGroup {
 public:
  // The defaults describe a turret that is ready to fire; a test changes just the field it is
  // about. Of the states tried, 2 and 4 allow fire, 0 and 3 do not.
  struct Entry {
    bool present = true;
    GameObjectHandle object;
    int32_t state = 2;
    float tracking = 0.0f;
  };
  uint32_t GetTurretCount() const override { return static_cast<uint32_t>(entries.size()); }
  // A turret can be absent although its index is in range, which is how the "null entry" case is
  // made.
  bool HasTurret(uint32_t index) const override { return index < entries.size() && entries[index].present; }
  GameObjectHandle GetTurretTarget(uint32_t) const override { return GameObjectHandle(); }
  void SetTurretTarget(uint32_t, const GameObjectHandle&) override {}
  // at() throws on an index past the list, so a stale index in a weapon group ends the test
  // instead of reading foreign memory.
  GameObjectHandle GetWeaponObject(uint32_t index) const override { return entries.at(index).object; }
  int32_t GetWeaponState(uint32_t index) const override { return entries.at(index).state; }
  float GetTrackingFraction(uint32_t index) const override { return entries.at(index).tracking; }
  // The angle arrives in radians, while the record holds the spread in degrees.
  void SetSpread(uint32_t index, float direction, float angle) override {
    spreads.push_back({index, direction, angle});
  }
  struct Spread {
    uint32_t index;
    float direction, angle;
  };
  std::vector<Entry> entries;
  std::vector<Spread> spreads;
};

class FireControl final : public IAIFireControl {
 public:
  bool UsesGroup5() const override { return group5; }
  // Keeps the order of the calls, since the test of Stop() compares the released groups in
  // sequence.
  void FireGroup(int32_t group, float value) override { fired.push_back({group, value}); }
  bool GroupHasWeapons(int32_t group) const override { return !Group(group).IsEmpty(); }
  // A group number out of range yields an empty list, so callers can go through the result without
  // a check.
  const oArray<AIWeaponEntry>& Group(int32_t group) const override {
    return group >= 0 && group < kGroupCount ? groups[group] : none;
  }
  void SetFiringTimer(float) override {}
  bool FiringTimerExpired() const override { return false; }
  struct Fired {
    int32_t group;
    float value;
  };
  bool group5 = false;
  oArray<AIWeaponEntry> groups[kGroupCount];
  oArray<AIWeaponEntry> none;
  std::vector<Fired> fired;
};

class Visual final : public IVisualSensor {
 public:
  bool FindNearerVisualContact(oVector4*, oVector4*, GameObjectHandle*, bool, float*) const override { return false; }
  // An unset handle is not seen even when visible is true.
  bool HasLineOfSight(const GameObjectHandle& handle) const override {
    ++queries;
    return visible && handle.IsSet();
  }
  // Always clear, so in these tests nothing but HasLineOfSight() can hide the target.
  bool IsPathClear(const oVector4&, const oVector4&, const GameObjectHandle&) const override { return true; }
  bool visible = true;
  mutable int queries = 0;
};

class Engagement final : public IAIEngagement {
 public:
  void SetEngaged(bool on) override { engaged.push_back(on); }
  // The latest call counts, and before the first one the answer is false.
  bool IsEngaged() const override { return !engaged.empty() && engaged.back(); }
  std::vector<bool> engaged;
};

// A record: flags (+4, +5, +6) and the float pairs.
struct Style {
  uint8_t flag4 = 0, flag5 = 0, flag6 = 0;
  // In each pair the first value holds at skill 0 and the second at skill 1. The defaults are
  // equal, so skill has no influence until a test sets the two apart.
  float coneLow[2] = {0.9f, 0.9f};
  float pause[2] = {1.0f, 1.0f};
  float spreadLow[2] = {2.0f, 2.0f};
  float coneHigh[2] = {0.5f, 0.5f};
  float spreadHigh[2] = {10.0f, 10.0f};
  float speedScale = 100.0f;
  float distanceScale = 500.0f;

  // Builds the 14-word record: word 0 stays 0, word 1 packs the flags and words 2 to 13 take the
  // floats in the order listed.
  std::vector<uint32_t> Words() const {
    std::vector<uint32_t> w(14, 0u);
    // The lowest byte is the one at offset 4 on a little-endian machine. Flags 4 and 6 set give
    // 0x00010001.
    w[1] = flag4 | (flag5 << 8) | (flag6 << 16);
    const float floats[] = {coneLow[0],  coneLow[1],  pause[0],      pause[1],      spreadLow[0], spreadLow[1],
                            coneHigh[0], coneHigh[1], spreadHigh[0], spreadHigh[1], speedScale,   distanceScale};
    for (int i = 0; i < 12; ++i) w[2 + i] = Bits(floats[i]);
    return w;
  }
};

constexpr float kDt = 0.01f;

// A frame turned about +y: its forward (0, 0, 1) goes to (sin, 0, cos).
oMatrix44 Yaw(float angle) {
  oMatrix44 m = oMatrix44::Identity();
  // Row 0 turns along with the forward row, so the frame stays orthonormal. Yaw(0.5236) has the
  // forward (0.5, 0, 0.866).
  m.rows[0] = oVector4(std::cos(angle), 0.0f, -std::sin(angle), 0.0f);
  m.rows[2] = oVector4(std::sin(angle), 0.0f, std::cos(angle), 0.0f);
  return m;
}

// Offers all the faked services through one owner. The fixture is shared by the cases of a table,
// so a loop has to empty the turrets and the weapon groups itself.
class FirehoseTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    owner_.Offer<ILocation>(&ship_.location);
    owner_.Offer<IShipControl>(&ship_.control);
    owner_.Offer<ITargetCalculation>(&targeting_);
    owner_.Offer<IAIFireControl>(&fireControl_);
    owner_.Offer<ITurretGroup>(&turrets_);
    owner_.Offer<IVisualSensor>(&visual_);
    owner_.Offer<IAIEngagement>(&engagement_);
    owner_.Offer<IUnitController>(&unit_);
    owner_.OfferId(InterfaceIdFor<ActivityUpdateHub>(), &hub_);
    // The target 1000 m ahead, seen from behind.
    target_ = MakeLive("FirehoseGun");
    // Entry 1 is the target's. Its forward points away from the ship, which makes the facing 0 and
    // leaves the cone at its low end unless a test turns the target.
    targeting_.states[1].object = target_;
    targeting_.states[1].transform.translation = oVector4(0.0f, 0.0f, 1000.0f, 1.0f);
  }
  void TearDown() override {
    // The style goes first, while the hub and the services it was built on still exist; the hub's
    // lists and the object world follow.
    style_.reset();
    hub_.ReleaseLists();
    ObjectWorld::TearDown();
  }
  // The same text names the prototype and the component, so it must be a name registered by
  // gunType_ or diceType_.
  GameObjectHandle MakeLive(const char* component) {
    ObjectPrototype& prototype = Prototype(component, {});
    EXPECT_TRUE(prototype.AddComponent(component));
    const GameObjectHandle handle = Create(prototype);
    GameObject::FromHandle(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); });
    EXPECT_TRUE(handle.IsLive());
    return handle;
  }
  // A live gun at the next turret index, listed in the group with its reach.
  Gun* AddGun(int32_t group, float reach = 2000.0f) {
    const GameObjectHandle object = MakeLive("FirehoseGun");
    Turrets::Entry entry;
    entry.object = object;
    turrets_.entries.push_back(entry);
    // The group entry refers to the turret by its index, so the turret has to be appended first.
    // Clearing only one of the two lists would leave entries pointing at the wrong turret or at
    // none.
    fireControl_.groups[group].Append(AIWeaponEntry{static_cast<int32_t>(turrets_.entries.size() - 1), reach});
    return GunOf(object);
  }
  static Gun* GunOf(const GameObjectHandle& object) {
    // Valid only for objects with a Gun component, since the interface pointer is cast straight
    // down to Gun.
    return static_cast<Gun*>(object.GetInterfacePlain<IModuleActivation>());
  }
  // The style is built on a pointer into words_, so the words are kept in the fixture and not in a
  // local. The returned reference ends with the next Begin(), which replaces the style.
  FireFirehoseStyle& Begin(const Style& style) {
    words_ = style.Words();
    style_ = std::make_unique<FireFirehoseStyle>(&owner_, words_.data(), static_cast<uint32_t>(words_.size()));
    style_->Start();
    return *style_;
  }
  void Run(float seconds) {
    // Rounded, because the float quotient may lie just under a whole number: 3 s must give 300
    // frames, and cutting off could give 299.
    for (int i = 0, n = static_cast<int>(std::lround(seconds / kDt)); i < n; ++i) {
      float dt = kDt;
      hub_.Run(&dt);
    }
  }

  ComponentType<Gun> gunType_{"FirehoseGun", 32};
  ComponentType<Dice> diceType_{"FirehoseDice", 4};
  SubscriberHub hub_;
  ai_test::FakeOwner owner_;
  steering_test::Ship ship_;
  steering_test::TestTargeting targeting_;
  steering_test::TestUnit unit_;
  FireControl fireControl_;
  Turrets turrets_;
  Visual visual_;
  Engagement engagement_;
  GameObjectHandle target_;
  std::vector<uint32_t> words_;
  std::unique_ptr<FireFirehoseStyle> style_;
};

// Runs the default style with every condition met and turns the trigger log into lengths of on and
// off runs, which are then checked against the 0.5 s burst and the 1 s pause of the record.
TEST_F(FirehoseTest, AWeaponOnTargetFiresHalfSecondBurstsWithPausesOf75To100PercentBetween) {
  Gun* gun = AddGun(1);
  Begin(Style{});
  EXPECT_TRUE(ship_.control.hardpointsDeployed);
  Run(12.0f);
  // The runs of the trigger: bursts and the pauses between them (frames).
  std::vector<int> bursts, pauses;
  int first = -1;
  // Each pass takes the longest stretch of equal flags from i up to j and goes on at j. For off,
  // off, on, on, on it yields a first pause of 2 and a burst of 3.
  for (size_t i = 0; i < gun->triggers.size();) {
    size_t j = i;
    while (j < gun->triggers.size() && gun->triggers[j] == gun->triggers[i]) ++j;
    const int length = static_cast<int>(j - i);
    if (gun->triggers[i]) {
      bursts.push_back(length);
    } else if (i == 0) {
      first = length;
    } else if (j < gun->triggers.size()) {
      // A pause that reaches the end of the log was cut off by the end of the run, so its length
      // says nothing and is left out.
      pauses.push_back(length);
    }
    i = j;
  }
  // The first pause lies in [0, 1) s.
  EXPECT_GE(first, 0);
  EXPECT_LE(first, 101);
  // Even the slowest rhythm fits this: up to 1 s of waiting, then cycles of at most 0.5 + 1.0 s,
  // which leaves room for about 7 in 12 s.
  ASSERT_GE(bursts.size(), 6u);
  // 0.5 s of 0.01 s frames (the float sum may take one more).
  for (int b : bursts) {
    EXPECT_GE(b, 50);
    EXPECT_LE(b, 51);
  }
  for (int p : pauses) {
    // 75 to 100 percent of 1 s is 75 to 100 frames, with one frame allowed on either side for the
    // float sum.
    EXPECT_GE(p, 74);
    EXPECT_LE(p, 101);
  }
}

// Starts from a gun that fires and breaks one condition at a time. State 4 is the exception: it is
// a second state in which firing is allowed.
TEST_F(FirehoseTest, AWeaponFiresOnlyWhileSeenInReachReadyAndAimed) {
  struct Case {
    const char* what;
    bool visible = true;
    float reach = 2000.0f;
    int32_t state = 2;
    bool liveObject = true;
    bool present = true;
    bool aimedAway = false;
    bool fires = true;
  };
  const Case cases[] = {
      {"every condition met"},
      {"state 4 fires", true, 2000.0f, 4},
      {"hidden from sight", false},
      {"the target just beyond the reach", true, 999.0f},
      {"the target exactly at the reach", true, 1000.0f},
      {"weapon state 3", true, 2000.0f, 3, true, true, false, false},
      {"weapon state 0", true, 2000.0f, 0, true, true, false, false},
      {"no live weapon object", true, 2000.0f, 2, false, true, false, false},
      {"a null entry", true, 2000.0f, 2, true, false, false, false},
      {"the weapon's forward off the cone", true, 2000.0f, 2, true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Sight and reach are worked out here and not listed in the table. The target is 1000 m away
    // and the reach must be greater, so a reach of exactly 1000 does not fire.
    const bool fires = c.fires && c.visible && c.reach > 1000.0f;
    turrets_.entries.clear();
    fireControl_.groups[1].Clear();
    Gun* gun = AddGun(1, c.reach);
    turrets_.entries[0].state = c.state;
    turrets_.entries[0].present = c.present;
    // Only the turret entry loses the object; the gun itself stays alive, so its log can still be
    // read below.
    if (!c.liveObject) turrets_.entries[0].object = GameObjectHandle();
    // 30 degrees off the aim: a cosine of 0.866 below the cone's 0.9.
    if (c.aimedAway) gun->transform = Yaw(0.5236f);
    visual_.visible = c.visible;
    Begin(Style{});
    // 3 s is enough for a verdict, because the first pause is shorter than 1 s and a gun allowed
    // to fire must then have had a burst.
    Run(3.0f);
    EXPECT_EQ(gun->FramesOn() > 0, fires);
    if (c.liveObject && c.present) {
      // A gun that may not fire is still told so: the style sends false to it, and a log without
      // entries would mean that it was skipped.
      EXPECT_FALSE(gun->triggers.empty());
    }
    style_->Stop();
  }
}

// Which direction counts depends on the weapon: the gun's own forward for group 1, the ship's nose
// for group 4. For groups 2 and 5 the cone also tightens as tracking goes up.
TEST_F(FirehoseTest, FixedGunsAimByTheWeaponAndTrackingGunsCloseTheConeAsTheyTrack) {
  struct Case {
    const char* what;
    int32_t group;
    uint8_t flag6 = 0, flag5 = 0;
    bool group5 = false;
    float shipTurn = 0.0f;  // the ship's nose off the target (rad)
    float gunTurn = 0.0f;   // the gun object's own forward off it (rad)
    float tracking = 0.0f;
    bool fires = true;
  };
  // A cone of 0.9 (25.8 degrees); 0.1 rad gives a cosine of 0.995.
  const Case cases[] = {
      {"a fixed gun by its own forward", 1, 0, 0, false, 1.0f, 0.0f},
      {"a fixed gun turned away", 1, 0, 0, false, 0.0f, 1.0f, 0.0f, false},
      {"a guided launcher untracked: the plain cone", 2, 1, 0, false, 0.1f},
      {"a guided launcher fully tracked: 0.999", 2, 1, 0, false, 0.1f, 0.0f, 1.0f, false},
      {"a guided launcher fully tracked, dead on", 2, 1, 0, false, 0.0f, 0.0f, 1.0f},
      {"guns half tracked: 0.9495 against 0.995", 5, 0, 1, true, 0.1f, 0.0f, 0.5f},
      {"guns tracked past 1 count as 1: dead on fires", 5, 0, 1, true, 0.0f, 0.0f, 2.0f},
      {"beams by the ship's nose", 4, 0, 1, false, 0.1f, 1.0f},
      {"beams with the nose away", 4, 0, 1, false, 1.0f, 0.0f, 0.0f, false},
  };
  // Tracking moves the cone's cosine from 0.9 towards 0.999, so half tracking asks for 0.9 + 0.5 x
  // 0.099 = 0.9495. Unlimited, a tracking of 2 would ask for 1.098, which no cosine reaches; that
  // is why the case dead on target must fire.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    turrets_.entries.clear();
    for (auto& g : fireControl_.groups) g.Clear();
    Gun* gun = AddGun(c.group);
    turrets_.entries[0].tracking = c.tracking;
    // Gun and ship are turned separately so that the wrong one can be off target: the beam case
    // fires with its gun turned by 1 rad, since only the nose matters there.
    gun->transform = Yaw(c.gunTurn);
    ship_.location.transform = Yaw(c.shipTurn);
    fireControl_.group5 = c.group5;
    Style style;
    style.flag5 = c.flag5;
    style.flag6 = c.flag6;
    Begin(style);
    Run(3.0f);
    EXPECT_EQ(gun->FramesOn() > 0, c.fires);
    style_->Stop();
  }
}

// Flag +5 means group 5 when that is in use and beams otherwise, which is why "every flag" fires
// group 4 and not 5. Stop() releases 1, 4 and 5 together if flag +4 or +5 is set, then 2 for flag
// +6; without flags it releases nothing this way.
TEST_F(FirehoseTest, TheFlagsChooseTheGroupsAndStopReleasesWhatTheyFire) {
  struct Case {
    const char* what;
    uint8_t flag4, flag5, flag6;
    bool group5;
    bool fires[6];
    std::vector<int32_t> released;
  };
  const Case cases[] = {
      {"no flag: fixed guns only", 0, 0, 0, false, {false, true, false, false, false, false}, {}},
      {"flag +6: guided as well", 0, 0, 1, false, {false, true, true, false, false, false}, {2}},
      {"flag +4: beams", 1, 0, 0, false, {false, true, false, false, true, false}, {1, 4, 5}},
      {"flag +5 with group 5 in use: guns", 0, 1, 0, true, {false, true, false, false, false, true}, {1, 4, 5}},
      {"every flag", 1, 1, 1, false, {false, true, true, false, true, false}, {1, 4, 5, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    turrets_.entries.clear();
    for (auto& g : fireControl_.groups) g.Clear();
    fireControl_.fired.clear();
    Gun* guns[6];
    // One gun per group, so the turret index equals the group number. Groups 0 and 3 are filled as
    // well, to show that no flag makes them fire.
    for (int32_t group = 0; group < 6; ++group) guns[group] = AddGun(group);
    fireControl_.group5 = c.group5;
    Style style;
    style.flag4 = c.flag4;
    style.flag5 = c.flag5;
    style.flag6 = c.flag6;
    Begin(style);
    EXPECT_TRUE(engagement_.IsEngaged());
    Run(3.0f);
    for (int32_t group = 0; group < 6; ++group) EXPECT_EQ(guns[group]->FramesOn() > 0, c.fires[group]) << group;
    style_->Stop();
    EXPECT_FALSE(engagement_.IsEngaged());
    // Has to end the test on a mismatch, because the loop below indexes fired by the expected
    // length.
    ASSERT_EQ(fireControl_.fired.size(), c.released.size());
    for (size_t i = 0; i < c.released.size(); ++i) {
      EXPECT_EQ(fireControl_.fired[i].group, c.released[i]);
      EXPECT_EQ(fireControl_.fired[i].value, 0.0f);
    }
  }
}

// Skill first picks a point between the two columns of the record, then the facing weight blends
// low towards high. At skill 0.5 and half facing the spread is 1.5 + 0.25 x 5.5 = 2.875 degrees
// and the cone 0.94 - 0.25 x 0.34 = 0.855.
TEST_F(FirehoseTest, SkillBlendsTheRecordAndPartialFacingWidensConeAndBeamSpread) {
  struct Case {
    const char* what;
    float skill;
    float targetForwardDotToShip;  // F.n of the target's forward with the line to it
    float cone, spreadDegrees;
  };
  // Record: cone low 0.9/0.98, high 0.5/0.7; spread low 2/1, high 10/4;
  // pause 2/1. Half facing (F.n = -0.35) at full distance and speed: w = 0.25.
  const Case cases[] = {
      {"skill 0, tail-on: the low ends", 0.0f, 1.0f, 0.9f, 2.0f},
      {"skill 1, head-on: the skill-1 column", 1.0f, -1.0f, 0.98f, 1.0f},
      {"skill 0, half facing", 0.0f, -0.35f, 0.9f + 0.25f * (0.5f - 0.9f), 2.0f + 0.25f * 8.0f},
      {"skill 0.5, half facing", 0.5f, -0.35f, 0.94f + 0.25f * (0.6f - 0.94f), 1.5f + 0.25f * (7.0f - 1.5f)},
  };
  AIPilot pilot(nullptr);
  unit_.pilot = &pilot;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    turrets_.entries.clear();
    for (auto& g : fireControl_.groups) g.Clear();
    turrets_.spreads.clear();
    AddGun(4);
    pilot.SetSkill(c.skill);
    // The target's forward: F.n with n = +z.
    const float s = std::sqrt(1.0f - c.targetForwardDotToShip * c.targetForwardDotToShip);
    oMatrix44& t = targeting_.states[1].transform;
    t = oMatrix44::Identity();
    t.rows[2] = oVector4(s, 0.0f, c.targetForwardDotToShip, 0.0f);
    t.translation = oVector4(0.0f, 0.0f, 1000.0f, 1.0f);
    // 100 m/s gives a squared speed of 10000, which at half facing is far above the scale of 100.
    // The speed factor is therefore full, as is that of the distance, and the weight depends on
    // the facing alone.
    targeting_.states[1].velocity = oVector4(0.0f, 0.0f, 100.0f, 0.0f);
    Style style;
    style.flag4 = 1;
    style.coneLow[1] = 0.98f;
    style.coneHigh[1] = 0.7f;
    style.spreadLow[1] = 1.0f;
    style.spreadHigh[1] = 4.0f;
    style.pause[0] = 2.0f;
    FireFirehoseStyle& firehose = Begin(style);
    // The pause pair is 2 and 1, so the blend 2 + skill x (1 - 2) comes down to 2 - skill.
    EXPECT_NEAR(firehose.PauseLength(), 2.0f - c.skill, 1e-5f);
    // Exactly 1 even at skill 0, because this pilot has no pilot object bound and so no random
    // source to draw from.
    EXPECT_EQ(firehose.RangeFactor(), 1.0f);
    // Longer than in the other tests: at skill 0 the pause is 2 s, and the beam must have fired
    // for a spread to be logged.
    Run(4.0f);
    EXPECT_NEAR(firehose.CurrentCone(), c.cone, 1e-4f);
    ASSERT_FALSE(turrets_.spreads.empty());
    for (const Turrets::Spread& spread : turrets_.spreads) {
      EXPECT_NEAR(spread.angle, c.spreadDegrees * 3.14159265f / 180.0f, 1e-5f);
      // The direction covers a full turn as a half-open range, so -pi may occur and +pi may not.
      EXPECT_GE(spread.direction, -3.14159265f);
      EXPECT_LT(spread.direction, 3.14159265f);
    }
    style_->Stop();
  }
}

// Whether there is a target is settled at the start. It comes back before the first frame, yet the
// gun gets no trigger call at all, not even a false one, although the weapon list was still built.
TEST_F(FirehoseTest, ATargetNotLiveAtTheStartIsNeverFiredAt) {
  Gun* gun = AddGun(1);
  targeting_.states[1].object = GameObjectHandle();
  FireFirehoseStyle& firehose = Begin(Style{});
  EXPECT_FALSE(ship_.control.hardpointsDeployed);
  targeting_.states[1].object = target_;
  Run(3.0f);
  EXPECT_TRUE(gun->triggers.empty());
  EXPECT_EQ(firehose.Weapons().size(), 1u);
}

TEST_F(FirehoseTest, ThePilotObjectsRandomSourceSetsTheRangeFactorOnce) {
  AIPilot pilot(nullptr);
  pilot.SetSkill(0.0f);
  PilotServices services;
  // The Dice object supplies the RandomService; binding it to the pilot is what sets this test
  // apart from those with a factor of 1.
  services.pilotObject = MakeLive("FirehoseDice");
  pilot.BindServices(services);
  unit_.pilot = &pilot;
  const Style style;
  const std::vector<uint32_t> words = style.Words();
  // Repeats the chain by hand: the record's 14 words give the seed, the seed gives the draw, and
  // draw and skill give the factor. The same record therefore always leads to the same factor.
  const float expected = firehose::RangeFactor(0.0f, RandomService::Draw(firehose::RangeSeed(words.data(), 14)));
  // A factor of 1 would look the same as having no random source, so the test stops here if the
  // draw happens to give it.
  ASSERT_NE(expected, 1.0f);
  FireFirehoseStyle& firehose = Begin(style);
  EXPECT_EQ(firehose.RangeFactor(), expected);
  // The reach of an entry scales by it: a target at 1000 m is in reach
  // exactly when the entry's reach times the factor is beyond it.
  Gun* gun = AddGun(1, 1000.0f / expected + 1.0f);
  // The gun was added after the first start, so the style is started anew to take it into its
  // list. The record is unchanged, so the factor is too, and the reach becomes 1000 m plus the
  // factor itself, just beyond the target.
  style_->Stop();
  Begin(style);
  Run(3.0f);
  EXPECT_GT(gun->FramesOn(), 0);
}

}  // namespace fire_styles_test
