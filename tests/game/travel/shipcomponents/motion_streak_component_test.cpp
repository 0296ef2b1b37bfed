/*
 * Checks the motion streaks from their raw record up to a live ship. Configure accepts or refuses
 * the record's bytes, Advance turns a velocity into one phase per spacing for each enabled group,
 * and Build turns those phases into lines, with Instances, Fade and Weight also tested alone as
 * static functions. The first tests use a component without an owner and must configure it before
 * moving or building. The live tests put the component on a ship and drive it through the frame
 * hub, with the ship's velocity, exit state and pilot set by the test.
 */
#include "game/travel/shipcomponents/motion_streak_component.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/objects/game_object.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "galaxy/systems/ship_physics_interface.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/supercruise.h"
#include "tests/engine/objects/object_fixture.h"

namespace motion_streak_test {

// A record with its spacings right behind the 48-byte head.
std::vector<uint8_t> Record(uint32_t groups, const std::vector<float>& spacings, uint32_t limited = 0) {
  // The braces zero the fields that are not set below, so a record differs from another only by
  // what the caller passes.
  MotionStreakRecord head{};
  head.groups = groups;
  head.limitedToControlState = limited;
  head.spacingCount = static_cast<uint32_t>(spacings.size());
  // The offset counts bytes from the start of the record, so the spacings begin right where the
  // head ends.
  head.spacingOffset = sizeof head;
  const float end[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  // With every channel at 1, a fully matched line shows the fade itself as its colour, which the
  // line test relies on.
  const float matched[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  std::memcpy(head.endColour, end, sizeof end);
  std::memcpy(head.matchedColour, matched, sizeof matched);
  std::vector<uint8_t> bytes(sizeof head + spacings.size() * 4);
  std::memcpy(bytes.data(), &head, sizeof head);
  // An empty vector may give a null pointer, which memcpy must not be handed even for 0 bytes.
  if (!spacings.empty()) std::memcpy(bytes.data() + sizeof head, spacings.data(), spacings.size() * 4);
  return bytes;
}

TEST(MotionStreakTest, RecordsThatLeaveTheirBlockOrHoldBadSpacingsDrawNothing) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    // Kept apart from the buffer's length so that a case can hand over fewer bytes than it holds,
    // as the first one does with 47.
    uint32_t size;  // bytes handed over
  };
  // Two spacings fill 48 + 8 = 56 bytes. Raising the count to 3 asks for 60, so the last one would
  // lie past the block. The head is copied out and back because a byte buffer need not be aligned
  // for it.
  std::vector<uint8_t> beyond = Record(1, {4.0f, 2.0f});
  MotionStreakRecord head;
  std::memcpy(&head, beyond.data(), sizeof head);
  head.spacingCount = 3;
  std::memcpy(beyond.data(), &head, sizeof head);
  const Case cases[] = {
      {"shorter than the head", Record(1, {4.0f}), 47},
      {"no spacings", Record(1, {}), 48},
      {"spacings past the end", beyond, static_cast<uint32_t>(beyond.size())},
      {"a zero spacing", Record(1, {4.0f, 0.0f}), 56},
      {"a negative spacing", Record(1, {-1.0f}), 52},
      {"a NaN spacing", Record(1, {std::nanf("")}), 52},
      {"an infinite spacing", Record(1, {INFINITY}), 52},
  };
  for (const Case& c : cases) {
    // A new component for each case, so no reason or group mask can be left over from the one
    // before.
    MotionStreakComponent streak(nullptr, nullptr);
    EXPECT_FALSE(streak.Configure(c.bytes.data(), c.size)) << c.what;
    EXPECT_NE(streak.RefusedReason(), nullptr) << c.what;
    // A refusal leaves no group enabled.
    EXPECT_EQ(streak.EnabledGroups(), 0u) << c.what;
  }
  MotionStreakComponent streak(nullptr, nullptr);
  const std::vector<uint8_t> good = Record(0xFFFFu, {4.0f, 2.0f});
  ASSERT_TRUE(streak.Configure(good.data(), static_cast<uint32_t>(good.size())));
  EXPECT_EQ(streak.RefusedReason(), nullptr);
  // 0xFFFF asks for 16 groups, but the mask is cut to the nine that exist.
  EXPECT_EQ(streak.EnabledGroups(), 0x1FFu) << "bits 0 to 8 only";
  // Index 8 is the last group; it has one phase for each spacing, starting at 0.
  EXPECT_EQ(streak.GroupAt(8).phases, (std::vector<float>{0.0f, 0.0f}));
}

TEST(MotionStreakTest, EachGroupMovesItsPhasesWithItsOwnVelocityComponent) {
  // Velocity (2, 4, 8) for a quarter second over spacings 4 and 1: groups 0
  // and 1 take y, group 2 x, the rest z; a phase wraps into [0, 1].
  struct Case {
    uint32_t group;
    float velocity;
    float phases[2];
  };
  const Case cases[] = {
      {0, 4.0f, {0.75f, 0.0f}}, {1, 4.0f, {0.75f, 0.0f}}, {2, 2.0f, {0.875f, 0.5f}},
      {3, 8.0f, {0.5f, 0.0f}},  {6, 8.0f, {0.5f, 0.0f}},  {8, 8.0f, {0.5f, 0.0f}},
  };
  const std::vector<uint8_t> record = Record(0x1FFu, {4.0f, 1.0f});
  MotionStreakComponent streak(nullptr, nullptr);
  ASSERT_TRUE(streak.Configure(record.data(), static_cast<uint32_t>(record.size())));
  // A phase loses velocity * time / spacing and is then wrapped. Group 2: 2 * 0.25 = 0.5, over
  // spacing 4 that is 0.125, so 0 becomes 0.875; over spacing 1 it becomes 0.5. Group 0: 4 * 0.25
  // = 1, giving 0.75 and 0.
  streak.Advance(0.25f, oVector4(2.0f, 4.0f, 8.0f, 0.0f));
  for (const Case& c : cases) {
    const auto& group = streak.GroupAt(c.group);
    EXPECT_FLOAT_EQ(group.velocity, c.velocity) << c.group;
    EXPECT_FLOAT_EQ(group.phases[0], c.phases[0]) << c.group;
    EXPECT_FLOAT_EQ(group.phases[1], c.phases[1]) << c.group;
  }
  // Moving backwards wraps the other way; a step within 0.00001 is not
  // taken; a component that is not finite leaves the group as it was.
  streak.Advance(0.25f, oVector4(-2.0f, 0.00001f, std::nanf(""), 0.0f));
  EXPECT_FLOAT_EQ(streak.GroupAt(2).phases[0], 1.0f) << "0.875 + 0.125 stays at 1";
  // 0.5 + 0.5 also stops at 1: the upper end of the range is kept and not folded to 0.
  EXPECT_FLOAT_EQ(streak.GroupAt(2).phases[1], 1.0f);
  // Had the step been taken, the phase would be about 0.0000006 lower, which is more than this
  // comparison lets pass.
  EXPECT_FLOAT_EQ(streak.GroupAt(0).phases[0], 0.75f);
  EXPECT_FLOAT_EQ(streak.GroupAt(3).phases[0], 0.5f);
  // The velocity is kept too, so the value that is not a number reaches neither field.
  EXPECT_FLOAT_EQ(streak.GroupAt(3).velocity, 8.0f);

  // A group the record leaves out never moves.
  const std::vector<uint8_t> left = Record(0x2u, {4.0f});
  MotionStreakComponent one(nullptr, nullptr);
  ASSERT_TRUE(one.Configure(left.data(), static_cast<uint32_t>(left.size())));
  // Groups 0 and 1 both follow y, so the velocity would move either one. That group 0 stays at 0
  // is due to the record's mask alone.
  one.Advance(0.25f, oVector4(0.0f, 4.0f, 0.0f, 0.0f));
  EXPECT_FLOAT_EQ(one.GroupAt(0).phases[0], 0.0f);
  EXPECT_FLOAT_EQ(one.GroupAt(1).phases[0], 0.75f);
}

TEST(MotionStreakTest, InstancesFadesAndWeights) {
  std::vector<MotionStreakComponent::Instance> instances;
  // Each track starts at its phase minus the span and goes on in steps of 1 while below the span.
  // Phase 0.25 gives 0.25 - 2.5 = -2.25 up to 1.75; phase 0 gives -2.5 up to 1.5, as 2.5 itself is
  // left out.
  MotionStreakComponent::Instances({0.25f, 0.0f}, 2.5f, &instances);
  const float expected[] = {-2.25f, -1.25f, -0.25f, 0.75f, 1.75f, -2.5f, -1.5f, -0.5f, 0.5f, 1.5f};
  ASSERT_EQ(instances.size(), std::size(expected));
  for (size_t i = 0; i < instances.size(); ++i) {
    EXPECT_FLOAT_EQ(instances[i].position, expected[i]) << i;
    // The track is the index of the phase, and all instances of one track come before those of the
    // next.
    EXPECT_EQ(instances[i].track, i < 5 ? 0u : 1u) << i;
  }

  struct FadeCase {
    float position, span, fade, expected;
  };
  // The fade is the distance to the nearer end divided by the fade width, at most 1: at -2.45 of
  // 2.5 that is 0.05 / 0.1 = 0.5. A width of 0 gives 1 even at the very end, so nothing is divided
  // by 0.
  const FadeCase fades[] = {{0.0f, 2.5f, 0.1f, 1.0f},  {-2.45f, 2.5f, 0.1f, 0.5f}, {2.45f, 2.5f, 0.1f, 0.5f},
                            {-2.5f, 2.5f, 0.1f, 0.0f}, {3.25f, 3.5f, 0.5f, 0.5f},  {-3.5f, 3.5f, 0.0f, 1.0f}};
  for (const FadeCase& c : fades) {
    EXPECT_NEAR(MotionStreakComponent::Fade(c.position, c.span, c.fade), c.expected, 1e-5f) << c.position;
  }

  // Spacings 8, 4, 2, 1: log2 3 to 0, one track a unit apart.
  const std::vector<float> spacings = {8.0f, 4.0f, 2.0f, 1.0f};
  struct WeightCase {
    float spacing, speed, expected;
  };
  // The weight falls from 1 to 0 over one step of log2 between spacing and speed. A speed of
  // sqrt(8) has log2 1.5, halfway between spacings 4 and 2, so both get 0.5. The sign of the speed
  // is ignored; 1000 is held at the largest spacing, while 0 and NaN count as the smallest.
  const WeightCase weights[] = {
      {4.0f, 4.0f, 1.0f},
      {8.0f, 4.0f, 0.0f},
      {2.0f, -4.0f, 0.0f},
      {4.0f, std::sqrt(8.0f), 0.5f},
      {2.0f, std::sqrt(8.0f), 0.5f},
      {8.0f, 1000.0f, 1.0f},
      {1.0f, 0.0f, 1.0f},
      {1.0f, std::nanf(""), 1.0f},
  };
  for (const WeightCase& c : weights) {
    EXPECT_NEAR(MotionStreakComponent::Weight(c.spacing, c.speed, spacings), c.expected, 1e-5f)
        << c.spacing << " at " << c.speed;
  }
  // One spacing, or equal first and last ones, give no scale: full weight.
  EXPECT_FLOAT_EQ(MotionStreakComponent::Weight(4.0f, 100.0f, {4.0f}), 1.0f);
  EXPECT_FLOAT_EQ(MotionStreakComponent::Weight(2.0f, 100.0f, {2.0f, 2.0f}), 1.0f);
}

TEST(MotionStreakTest, LinesSitAroundTheShiftedModelAndReplaceTheLastFrames) {
  // Group 1 (right, from the point outward) and group 3 (a diagonal,
  // centred on the point), one spacing each, phases 0.
  const std::vector<uint8_t> record = Record((1u << 1) | (1u << 3), {4.0f});
  MotionStreakComponent streak(nullptr, nullptr);
  ASSERT_TRUE(streak.Configure(record.data(), static_cast<uint32_t>(record.size())));
  InstanceRecordList lines(nullptr);
  // A line from an earlier frame: if Build appended instead of replacing, the count would be 13.
  lines.Append(LineRecord{});
  oMatrix44 model = oMatrix44::Identity();
  // Only moved, not turned, so the model's axes match the world's and the expected points are
  // plain sums.
  model.translation = oVector4(10.0f, 20.0f, 30.0f, 1.0f);
  // The 0.5 scales the colour of the lines, which is why the checks below find 0.5 where the
  // matched colour is 1.
  streak.Build(model, 0.5f, lines);
  // Five instances of span 2.5, then seven of span 3.5.
  ASSERT_EQ(lines.RecordCount(), 12u) << "the old line is gone";

  struct Case {
    // Position -0.5 is the third instance of the first group (-2.5, -1.5, -0.5), index 2, and the
    // fourth of the second (-3.5 to -0.5), index 5 + 3 = 8.
    uint32_t index;
    float start[3];
    float end[3];
  };
  // Right group at position -0.5: (1, -0.5 * 0.125, 0), out by 0.175 along
  // x; the diagonal at position -0.5: (-0.875, 0.875, -0.25) minus and
  // plus 0.11375 along x; the origin moved 3 along z.
  const Case cases[] = {
      {2, {11.0f, 19.9375f, 33.0f}, {11.175f, 19.9375f, 33.0f}},
      {8, {10.0f - 0.875f + 0.11375f, 20.875f, 32.75f}, {10.0f - 0.875f - 0.11375f, 20.875f, 32.75f}},
  };
  for (const Case& c : cases) {
    // The right group's start is 10 + 1, 20 - 0.0625 and 30 + 3, and its end lies 0.175 further
    // along x. The diagonal's z is 33 - 0.25 = 32.75.
    const LineRecord& line = lines.At(c.index);
    for (int l = 0; l < 3; ++l) {
      EXPECT_NEAR(line.start[l], c.start[l], 1e-4f) << c.index << " lane " << l;
      EXPECT_NEAR(line.end[l], c.end[l], 1e-4f) << c.index << " lane " << l;
    }
    // One spacing is always matched: the matched colour, faded by half.
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(line.colour[k], 0.5f) << c.index;
  }
  // The end of the span is faded out.
  EXPECT_FLOAT_EQ(lines.At(0).colour[3], 0.0f);
}

// The ship the streaks sit on: its place (x axis along the world's z),
// physics, model, control and supercruise exit, set by the test.
class StreakShip final : public ComponentBase,
                         public ILocation,
                         public IShipPhysics,
                         public ISpaceShip,
                         public IShipControl,
                         public ISupercruise {
 public:
  StreakShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    // A quarter turn: the ship's x axis is the world's z and its z axis the world's -x. A velocity
    // used without changing it into ship space would end up in the wrong group.
    frame.rows[0] = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
    frame.rows[2] = oVector4(-1.0f, 0.0f, 0.0f, 0.0f);
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IShipPhysics>(registry, this, clearing);
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<ISupercruise>(registry, this, clearing);
  }
  void GetTransform(oMatrix44* out) const override { *out = frame; }
  // Both velocity getters return the same world-space value, so it does not matter which interface
  // is asked.
  void GetVelocity(oVector4* out) const override { *out = velocity; }
  float GetMass() const override { return 1.0f; }
  void GetLinearVelocity(oVector4* out) const override { *out = velocity; }
  oPhysics::RigidBody* GetActiveBody() const override { return nullptr; }
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  // The pointer leads into this component and is valid only while it lives.
  const oMatrix44* GetModelGeometry() const override { return &frame; }
  bool IsFlownByLocalPlayer() const override { return localPilot; }
  bool IsSupercruising() const override { return false; }
  bool IsExiting() const override { return exiting; }
  // Static because it must be set before the component exists: it already matters while the ship
  // goes live. It outlasts a ship, so Start sets it anew each time.
  static inline bool localPilot = true;
  oMatrix44 frame = oMatrix44::Identity();
  oVector4 velocity = oVector4::Zero();
  bool exiting = false;
};

class MotionStreakLiveTest : public object_test::ObjectWorld {
 protected:
  void TearDown() override {
    // The handle is dropped before the base class takes the object world down.
    ship_ = GameObjectHandle();
    ObjectWorld::TearDown();
  }
  // A ship with the record (by default group 2, x, and spacing 4), going
  // live when it can.
  GameObjectHandle Start(bool localPilot, const std::vector<uint8_t>& record = Record(1u << 2, {4.0f})) {
    StreakShip::localPilot = localPilot;
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Ship"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("StreakShip", nullptr, 0));
    EXPECT_TRUE(prototypes_.back()->AddComponentByKey(MotionStreakComponent::kClassKey, record.data(),
                                                      static_cast<uint32_t>(record.size())));
    GameObjectHandle ship = Create(*prototypes_.back());
    GameObject::FromHandle(ship)->GoLive();
    // The wait also comes back when the ship does not go live, so callers have to check IsLive
    // themselves, as the bad record test does.
    PassUntil([&] { return ship.IsLive(); });
    return ship;
  }
  // A failed ASSERT leaves only this function, not the calling test. The two pointers found here
  // belong to the ship's components and are valid only while that ship exists.
  void Make(bool localPilot) {
    ship_ = Start(localPilot);
    ASSERT_TRUE(ship_.IsLive());
    for (ComponentBase* component : GameObject::FromHandle(ship_)->Components()) {
      if (auto* p = dynamic_cast<StreakShip*>(component)) parts_ = p;
      if (auto* s = dynamic_cast<MotionStreakComponent*>(component)) streak_ = s;
    }
    ASSERT_NE(parts_, nullptr);
    ASSERT_NE(streak_, nullptr);
  }
  void Frame(float dt) { gFrameUpdateHub.Run(&dt); }

  // Registered under its class key, by which Start adds it together with the record.
  ComponentType<MotionStreakComponent> streakType_{MotionStreakComponent::kClassName, 2, FixedPool::kUnlimitedBlocks,
                                                   MotionStreakComponent::kClassKey};
  ComponentType<StreakShip> shipType_{"StreakShip", 2};
  GameObjectHandle ship_;
  StreakShip* parts_ = nullptr;
  MotionStreakComponent* streak_ = nullptr;
};

TEST_F(MotionStreakLiveTest, ThePhasesMoveWithTheShipSpaceVelocityAndHoldItsLastOneOverAnExit) {
  Make(true);
  // 8 m/s along the world's z is the ship's x: 8 * 0.25 / 4 off phase 0.
  parts_->velocity = oVector4(0.0f, 0.0f, 8.0f, 0.0f);
  Frame(0.25f);
  EXPECT_FLOAT_EQ(streak_->Velocity().Lane(0), 8.0f);
  EXPECT_FLOAT_EQ(streak_->GroupAt(2).phases[0], 0.5f);
  // Over a supercruise exit the velocity from before it moves them.
  parts_->exiting = true;
  parts_->velocity = oVector4(0.0f, 0.0f, 100.0f, 0.0f);
  // The kept 8 m/s moves the phase by 8 * 0.125 / 4 = 0.25, from 0.5 to 0.25. The new 100 m/s
  // would have given 0.375 after wrapping, so the two cannot be confused.
  Frame(0.125f);
  EXPECT_FLOAT_EQ(streak_->Velocity().Lane(0), 8.0f);
  EXPECT_FLOAT_EQ(streak_->GroupAt(2).phases[0], 0.25f);
  parts_->exiting = false;
  // The first frame after the exit takes up the current velocity again.
  Frame(0.01f);
  EXPECT_FLOAT_EQ(streak_->Velocity().Lane(0), 100.0f);
}

TEST_F(MotionStreakLiveTest, ABadRecordHoldsBackOnlyAShipThePlayerFlies) {
  const std::vector<uint8_t> shortRecord = Record(1u << 2, {4.0f});
  // 40 bytes are fewer than the 48 of the head, so Configure has to refuse them.
  const std::vector<uint8_t> head(shortRecord.begin(), shortRecord.begin() + 40);
  struct Case {
    bool localPilot;
    bool live;
  };
  const Case cases[] = {{true, false}, {false, true}};
  for (const Case& c : cases) {
    // The same bad bytes go to both ships; only the pilot differs, so the pilot alone decides
    // whether the refusal keeps the ship from going live.
    ship_ = Start(c.localPilot, head);
    EXPECT_EQ(ship_.IsLive(), c.live) << c.localPilot;
  }
}

TEST_F(MotionStreakLiveTest, AShipAnotherPilotFliesHasNoStreaks) {
  Make(false);
  parts_->velocity = oVector4(0.0f, 0.0f, 8.0f, 0.0f);
  Frame(0.25f);
  // The same 8 m/s over 0.25 s moves the phase to 0.5 on a ship the player flies. Here the record
  // is good and the ship is live, yet the phase stays at 0.
  EXPECT_FLOAT_EQ(streak_->GroupAt(2).phases[0], 0.0f);
}

}  // namespace motion_streak_test
