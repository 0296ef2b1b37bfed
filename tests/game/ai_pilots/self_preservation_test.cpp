// Fleeing for a skill-dependent time, and turning on the worst nuisance:
// when it switches from the current target (the factor's edge), what a ship
// that was paid off or a docking area prevents, a target that stands for
// its parent ship, and what ends the retaliation.
#include "game/ai_pilots/self_preservation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/game_object.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/niggle_tracker.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/space_ship.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/ai_pilots/behaviour_fakes.h"
#include "tests/game/ai_pilots/command_fixture.h"
#include "tests/game/ai_pilots/steering_fixture.h"
#include "tests/support/arena_data_block.h"

namespace self_preservation_test {
namespace {

// Stands in for the nuisance tracker with values the test fills in directly. RecordNuisance and
// Forget do nothing, so whatever the behaviour does, the numbers it reads stay those of the
// running case.
class Niggles final : public INiggleTracker {
 public:
  void RecordNuisance(const GameObjectHandle&) override {}
  float NuisanceOf(const GameObjectHandle& object) const override {
    // The first matching entry wins, and an object without an entry annoys by 0, which lies below
    // any positive threshold.
    for (const auto& entry : values) {
      if (entry.first == object) return entry.second;
    }
    return 0.0f;
  }
  GameObjectHandle WorstObject() const override { return worst; }
  void SetFlag(uint8_t f) override { flag = f; }
  uint8_t GetFlag() const override { return flag; }
  void Forget(const GameObjectHandle&) override {}
  std::vector<std::pair<GameObjectHandle, float>> values;
  GameObjectHandle worst;
  uint8_t flag = 0;
};

// Only the docking area varies; the ship is never landed, docking or launching, so a ship that
// holds back in the inZone case does so for the area alone.
class Docking final : public IShipDocking {
 public:
  bool IsLanded() const override { return false; }
  bool IsInsideStation() const override { return false; }
  bool IsApproaching() const override { return false; }
  bool IsLaunching() const override { return false; }
  bool IsInsideStationZone() const override { return inZone; }
  bool inZone = false;
};

// A ship in space: it is a ship and has a position.
class ShipBody final : public ComponentBase, public ISpaceShip, public ILocation {
 public:
  ShipBody(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // Both interfaces go through one method, with clearing passed on. An object without this
  // component offers no position, which is what the wreck in the flee test relies on.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  bool IsDestroyed() const override { return false; }
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  void GetAngularVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
};

// Puts a behaviour on a fake owner whose services are all recording or settable fakes. The
// behaviour is driven through hub_ and not by direct update calls, so the tests also cover its
// subscribing and unsubscribing.
class BehaviourWorld : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    // The base comes first: the data block and the live ship made below both need the running
    // object world.
    ObjectWorld::SetUp();
    data_ = std::make_unique<ArenaDataBlock>();
    owner_.OfferId(InterfaceIdFor<ActivityUpdateHub>(), &hub_);
    owner_.Offer<IAIPilot>(&pilot_);
    owner_.Offer<ITacticSets>(&tactics_);
    owner_.Offer<ITargetCalculation>(&targeting_);
    owner_.Offer<INiggleTracker>(&niggles_);
    owner_.Offer<IShipControl>(&control_);
    owner_.Offer<IShipDocking>(&docking_);
    owner_.span = data_->Span();
    pilot_.ship = Live("Ship");
  }
  void BeforeArenaStops() override {
    // Handles and the data block are let go while the arena still runs. These members outlive that
    // moment, so without this they would be released only afterwards.
    pilot_.ship.Reset();
    pilot_.cargoContacts.clear();
    targeting_.current.object = GameObjectHandle();
    niggles_.values.clear();
    niggles_.worst = GameObjectHandle();
    data_.reset();
  }
  // Runs the subscribers still on the hub with dt; a behaviour that has unsubscribed gets no
  // further time.
  void Frame(float dt) { hub_.Run(&dt); }
  static uint32_t Bits(float f) {
    uint32_t u;
    // Records are made of 32-bit words, so a float goes in as its bit pattern and not as a
    // converted number: 2.0f becomes 0x40000000, not 2. Copying the bytes avoids an aliasing cast.
    std::memcpy(&u, &f, 4);
    return u;
  }
  // A live object; a ship unless the prototype has no body.
  GameObjectHandle Live(const char* name, bool ship = true, const GameObjectHandle& parent = GameObjectHandle()) {
    ObjectPrototype& prototype = Prototype(name, {});
    if (ship) {
      // The component must be on the prototype before Create, as the object is built from it.
      EXPECT_TRUE(prototype.AddComponent("ShipBody"));
    }
    const GameObjectHandle handle = Create(prototype, parent);
    GameObject::FromHandle(handle)->GoLive();
    // Going live is not finished when GoLive returns, so the world is stepped until the handle
    // reports it. Callers can use the ship at once.
    PassUntil([&] { return handle.IsLive(); });
    EXPECT_TRUE(handle.IsLive());
    return handle;
  }

  // Registers the class under the name that Live passes to AddComponent; as a member it exists
  // before SetUp makes the first ship.
  ComponentType<ShipBody> bodyType_{"ShipBody", 16};
  std::unique_ptr<ArenaDataBlock> data_;
  SubscriberHub hub_;
  ai_test::RecordingPilot pilot_;
  ai_test::RecordingTactics tactics_;
  ai_test::CurrentTargeting targeting_;
  Niggles niggles_;
  steering_test::Control control_;
  Docking docking_;
  ai_test::FakeOwner owner_;
};

TEST_F(BehaviourWorld, AFleeLastsTheSkillsShareOfItsIntervalThenReturnsToTheDefaultState) {
  struct Case {
    float skill, time;
  };
  // The time is min + skill * (max - min) over the interval 2 to 6: skill 0.5 gives 2 + 0.5 * 4 =
  // 4.
  const Case cases[] = {{0.0f, 2.0f}, {1.0f, 6.0f}, {0.5f, 4.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.skill);
    pilot_.skill = c.skill;
    // The fakes are shared by all cases while the behaviour is new in each, so old calls must go
    // before the exact comparisons below.
    pilot_.calls.clear();
    tactics_.flees.clear();
    tactics_.calls.clear();
    AIFlee behaviour(&owner_, data_->Words({0, Bits(2.0f), Bits(6.0f)}), 3);
    behaviour.Start();
    EXPECT_FLOAT_EQ(behaviour.TimeLeft(), c.time);
    ASSERT_EQ(tactics_.flees.size(), 1u);
    const std::vector<float>& flee = tactics_.flees[0];
    EXPECT_EQ(flee[0], 3.0f);
    // Elements 1 to 3 are the flight direction. Only its unit length is checked, which leaves the
    // heading itself open.
    EXPECT_NEAR(std::sqrt(flee[1] * flee[1] + flee[2] * flee[2] + flee[3] * flee[3]), 1.0f, 1e-4f);
    // Exactly at 0 it still flees.
    Frame(c.time);
    EXPECT_TRUE(pilot_.calls.empty());
    EXPECT_EQ(behaviour.Slot().slot.GetState(), SubscriberSlot::kLive);
    // The smallest step past the end: the time left drops from 0 to about -0.01, and that ends the
    // flight.
    Frame(0.01f);
    EXPECT_EQ(pilot_.calls, std::vector<std::string>{"EnterDefaultState"});
    // Running out of time clears the dummy but leaves the flee tactic in place; ClearFlee comes
    // only with Stop, checked below.
    EXPECT_EQ(tactics_.calls, std::vector<std::string>{"ClearDummy"});
    EXPECT_EQ(behaviour.Slot().slot.GetState(), SubscriberSlot::kNone);
    behaviour.Stop();
    EXPECT_EQ(tactics_.calls.back(), "ClearFlee");
  }
  // A ship without a position ends the flight at once, without a response.
  pilot_.calls.clear();
  // Skill is still 0.5 from the last case, so the time would be 4 seconds. One frame of 0.1 cannot
  // use that up, and the end seen here comes from the missing position.
  pilot_.ship = Live("Wreck", false);
  AIFlee behaviour(&owner_, data_->Words({0, Bits(2.0f), Bits(6.0f)}), 3);
  behaviour.Start();
  Frame(0.1f);
  EXPECT_EQ(behaviour.Slot().slot.GetState(), SubscriberSlot::kNone);
  EXPECT_TRUE(pilot_.calls.empty());
}

class SelfPreservationTest : public BehaviourWorld {
 protected:
  // Switch factor 0.5; the response names a state or none.
  const uint32_t* Record(bool namesState) {
    // Word 2 is the switch factor. Word 6 is the state's text, or 0 when the response names none,
    // and word 7 is the text that turns up in the recorded RespondAt call.
    return data_->Words({0, 0, Bits(0.5f), PilotResponse::kAddressTarget, 0, 0,
                         namesState ? data_->Text("Retaliate") : 0u, data_->Text("Strike")});
  }
};

// With the worst at 10 and a factor of 0.5 the edge is 5: a target at 4.99 is dropped for the
// worst, one at exactly 5 is kept. The cases then vary what overrides this comparison.
TEST_F(SelfPreservationTest, TheWorstNuisanceIsAttackedOnceTheTargetAnnoysLessThanTheFactorSays) {
  enum Target { kNoTarget, kOtherShip, kGoneShip, kPartOfWorst, kPaidShip };
  struct Case {
    const char* name;
    Target target;
    float targetNuisance;  // the worst one's is 10
    bool worstPaid, inZone, namesState;
    bool attacks, responds;
    int flag;  // after the update; -1 untouched
    bool clears;
  };
  // When the response names a state, the ship still responds but adds no attack, deploys nothing
  // and leaves the flag alone. In the two rows with clears set, the attack is added and its slot
  // cleared within the same frame.
  const Case cases[] = {
      {"no target: attack the worst", kNoTarget, 0.0f, false, false, false, true, true, 1, false},
      {"no target, the worst paid off", kNoTarget, 0.0f, true, false, false, false, false, -1, false},
      {"no target, in a docking area", kNoTarget, 0.0f, false, true, false, false, false, -1, false},
      {"no target, the response names a state", kNoTarget, 0.0f, false, false, true, false, true, -1, false},
      {"target at 4.99: switch", kOtherShip, 4.99f, false, false, false, true, true, 1, false},
      {"target at 5 exactly: stay", kOtherShip, 5.0f, false, false, false, false, false, -1, false},
      {"target at 2, the worst paid off", kOtherShip, 2.0f, true, false, false, false, false, -1, false},
      {"target gone: the retaliation ends", kGoneShip, 0.0f, false, false, false, true, true, 0, true},
      {"a part of the worst stands for it", kPartOfWorst, 0.0f, false, false, false, false, false, -1, false},
      {"target paid off: switch, and its attack ends", kPaidShip, 0.0f, false, false, false, true, true, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GameObjectHandle worst = Live("Worst");
    GameObjectHandle target;
    switch (c.target) {
      case kNoTarget:
        break;
      case kOtherShip:
      case kPaidShip:
        target = Live("Target");
        break;
      case kGoneShip:
        target = Live("Target");
        // Kill only begins the removal, so the world is stepped until the handle no longer counts
        // as live. Until then this would be just another ship at 0.
        GameObject::FromHandle(target)->Kill(0);
        PassUntil([&] { return !target.IsGoingLiveOrLater(); });
        break;
      case kPartOfWorst:
        // The turret has no ship body and hangs under the worst ship. Judged by its own nuisance
        // of 0 it would be below 5 and cause a switch; staying shows that the parent is what
        // counts.
        target = Live("Turret", false, worst);
        break;
    }
    targeting_.current.object = target;
    niggles_.worst = worst;
    niggles_.values = {{worst, 10.0f}, {target, c.targetNuisance}};
    // 7 is a marker that the expected flags never use, so finding it afterwards proves the update
    // did not write the flag.
    niggles_.flag = 7;
    pilot_.calls.clear();
    pilot_.cargoContacts.clear();
    // A ship counts as paid off by being among the pilot's cargo contacts.
    if (c.worstPaid) pilot_.cargoContacts.push_back(worst);
    if (c.target == kPaidShip) pilot_.cargoContacts.push_back(target);
    docking_.inZone = c.inZone;
    control_.hardpointsDeployed = false;
    tactics_.attacks.clear();
    tactics_.cleared.clear();

    SelfPreservation behaviour(&owner_, Record(c.namesState), 8);
    behaviour.Start();
    Frame(0.1f);
    // An assertion and not an expectation, because the checks below read attacks[0].
    ASSERT_EQ(tactics_.attacks.size(), c.attacks ? 1u : 0u);
    if (c.attacks) {
      EXPECT_EQ(tactics_.attacks[0].weight, 2.0f);
      EXPECT_EQ(tactics_.attacks[0].member, pilot_.ship);
      // The attack goes to the worst nuisance even when a current target exists.
      EXPECT_EQ(tactics_.attacks[0].target, worst);
      EXPECT_EQ(tactics_.attacks[0].slot, 2);
    }
    // Hardpoints come out exactly in the cases that attack; the reset before the update keeps an
    // earlier case from answering for this one.
    EXPECT_EQ(control_.hardpointsDeployed, c.attacks);
    EXPECT_EQ(pilot_.calls,
              c.responds ? std::vector<std::string>{"RespondAt Strike at one"} : std::vector<std::string>{});
    EXPECT_EQ(niggles_.flag, c.flag < 0 ? 7 : c.flag);
    EXPECT_EQ(tactics_.cleared, c.clears ? std::vector<uint32_t>{2} : std::vector<uint32_t>{});
    behaviour.Stop();
    // Stop resets the flag and clears slot 2 in every case, also where the update attacked nothing
    // and the flag still held 7.
    EXPECT_EQ(niggles_.flag, 0);
    EXPECT_EQ(tactics_.cleared.back(), 2u);
  }
}

}  // namespace
}  // namespace self_preservation_test
