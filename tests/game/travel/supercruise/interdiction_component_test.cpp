// The interdiction between two live ships: the interdictor that wins (its
// victim facing away) and both drops, the victim that escapes, the victim
// that submits at a closed throttle, the cooldown after a computer-
// controlled partner, and the calls refused (a stranger's report, a pull
// that is not finite, a second start), and a partner that goes away.
#include "game/travel/supercruise/interdiction_component.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/travel/supercruise/supercruise_component_types.h"
#include "src/core/app/subscriber_hub.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/travel/supercruise/interdiction_fixture.h"

namespace {

using interdiction_test::Telemetry;
using interdiction_test::TugShip;

// Both ships live in one world here, so calls between the two components run directly and no
// network is involved. A test calls Start, drives frames through gFrameUpdateHub and then reads
// what each TugShip and the telemetry sink recorded.
class InterdictionComponentTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    RegisterSupercruiseComponents();
    global_.Register(InterfaceIdFor<oWeb::ITelemetry>(), static_cast<oWeb::ITelemetry*>(&telemetry_));
  }
  void TearDown() override {
    handles_.clear();
    ObjectWorld::TearDown();
    // The component types go last, after the world is torn down, in the reverse of the order in
    // SetUp.
    UnregisterSupercruiseComponents();
  }
  // A ship with its interdiction component.
  GameObjectHandle MakeShip(const char* name, float z, float facing, bool computer = false) {
    const uint8_t none = 0;
    // Victim 5..30 degrees gain 1, interdictor the same; margin 10, shrinking
    // 1 a second down to 2; effect 0.5; cooldown 30 s.
    const float data[13] = {0, 0, 5, 30, 1, 5, 30, 1, 10, 1, 2, 0.5f, 30};
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    EXPECT_TRUE(prototypes_.back()->AddComponent("TugShip", &none, 1));
    EXPECT_TRUE(prototypes_.back()->AddComponentByKey(InterdictionComponent::kClassKey, data, sizeof data));
    const GameObjectHandle ship = Create(*prototypes_.back());
    GameObject::FromHandle(ship)->GoLive();
    // Going live takes passes of the object system. The ship is looked up through its interfaces
    // only after that, so the position and facing are set below and not in the prototype.
    PassUntil([&] { return ship.IsLive(); });
    Ship(ship)->z = z;
    Ship(ship)->facing = facing;
    Ship(ship)->owned = computer;
    handles_.push_back(ship);
    parts_.push_back(ship);
    return ship;
  }
  static TugShip* Ship(const GameObjectHandle& ship) {
    // The pointer found is that of the ILocation base. TugShip has several bases, so the cast must
    // name ILocation first; going straight to TugShip would skip the offset between them.
    return static_cast<TugShip*>(
        static_cast<ILocation*>(GameObject::FromHandle(ship)->QueryInterface(InterfaceIdFor<ILocation>())));
  }
  static InterdictionComponent* Part(const GameObjectHandle& part) {
    return static_cast<InterdictionComponent*>(
        static_cast<IInterdiction*>(GameObject::FromHandle(part)->QueryInterface(InterfaceIdFor<IInterdiction>())));
  }
  // The interdictor at 0 facing the victim 1000 m ahead; the device starts
  // the interdiction on both.
  void Start(float victimFacing, bool computerVictim = false) {
    interdictor_ = MakeShip("Interdictor", 0.0f, 1.0f);
    victim_ = MakeShip("Victim", 1000.0f, victimFacing, computerVictim);
    // Counted from the end because a test may call Start more than once in the same world: the
    // newest ship is the victim and the one before it the interdictor.
    hunter_ = Part(parts_[parts_.size() - 2]);
    prey_ = Part(parts_.back());
    const oVector4 pull(0.0f, 0.0f, 5.0f, 0.0f);
    // Each side is told the same pull and the other ship as its partner. The pull is 5 long and
    // points along +z, from the interdictor towards the victim.
    hunter_->BeginInterdiction(pull, victim_);
    prey_->BeingInterdicted(pull, interdictor_);
  }
  // Frames of 0.1 s until the interdiction ends (at most 200).
  float RunOut() {
    float seconds = 0.0f;
    // The cap is 200 frames of 0.1 s, 20 simulated seconds. Reaching it also ends the loop, so
    // callers check afterwards that the interdiction really ended.
    for (int i = 0; i < 200 && hunter_->IsInterdictionActive(); ++i) {
      float dt = 0.1f;
      gFrameUpdateHub.Run(&dt);
      seconds += dt;
    }
    return seconds;
  }

  // The name must match the one MakeShip passes to AddComponent.
  ComponentType<TugShip> shipType_{"TugShip", 4};
  Telemetry telemetry_;
  std::vector<GameObjectHandle> handles_, parts_;
  GameObjectHandle interdictor_, victim_;
  // Plain pointers into the newest pair of ships, replaced by each Start. They hold no ownership,
  // so neither may be used once its ship is gone.
  InterdictionComponent* hunter_ = nullptr;
  InterdictionComponent* prey_ = nullptr;
};

TEST_F(InterdictionComponentTest, AVictimFacingAwayIsPulledOutAheadOfItsInterdictor) {
  Start(-1.0f, true);
  EXPECT_EQ(Ship(victim_)->posts, std::vector<std::string>{"1 $Interdiction_BeingInterdicted;"});
  EXPECT_EQ(Ship(interdictor_)->posts, std::vector<std::string>{"3 $Interdiction_BeginInterdiction;"});
  ASSERT_TRUE(hunter_->IsInterdictor() && prey_->IsInterdictionActive());
  // One long frame keeps the sums simple: the difference is 0 - (-5) = 5, still inside a margin
  // that starts at 10 and shrinks by 1 a second, so nobody has won yet.
  float dt = 0.5f;
  gFrameUpdateHub.Run(&dt);
  EXPECT_FLOAT_EQ(prey_->GetBalance(), -5.0f) << "facing away loses 10 a second before the ramp";
  EXPECT_FLOAT_EQ(hunter_->GetBalance(), 0.0f) << "no ramp yet";
  EXPECT_GT(Ship(victim_)->pulls, 0);

  RunOut();
  ASSERT_FALSE(hunter_->IsInterdictionActive());
  EXPECT_FALSE(prey_->IsInterdictionActive());
  EXPECT_EQ(Ship(interdictor_)->posts.back(), "3 $Interdiction_Complete;");
  // The fixture starts exitZ at -1, so 0 proves that an exit was requested at the interdictor's
  // own position.
  EXPECT_EQ(Ship(interdictor_)->exitZ, 0.0) << "the interdictor drops where it is";
  // The audio, supercruise and force services all write to this one list, so the comparison pins
  // their order as well: result first, then the drop, then the end of the pull.
  EXPECT_EQ(Ship(interdictor_)->calls, (std::vector<std::string>{"result 1", "emergency drop", "stop pulling"}));
  EXPECT_EQ(Ship(victim_)->posts.back(), "1 $Interdiction_HaveBeenInterdicted;");
  // The exit is measured from the interdictor at 0 and not from the victim's own place at 1000.
  EXPECT_EQ(Ship(victim_)->exitZ, 200.0) << "200 m ahead of the interdictor";
  EXPECT_EQ(Ship(victim_)->interdictor, interdictor_);
  EXPECT_EQ(Ship(victim_)->calls, (std::vector<std::string>{"emergency drop", "stop pulling"}));
  // Both ships share one sink, and the victim's report arrives before the interdictor's.
  EXPECT_EQ(telemetry_.events,
            (std::vector<std::string>{"2238076016 state=interdictee&interdictor=0.0.0.0:0&isplayer=yes",
                                      "2238076016 state=interdictor&isplayer=yes&victim=0.0.0.0:0"}));
  EXPECT_TRUE(hunter_->IsCoolingDown()) << "its victim was computer-controlled";
  EXPECT_FALSE(prey_->IsCoolingDown());
  // The level starts at -1 in the fixture, so 0 shows that the effect was switched off explicitly.
  EXPECT_EQ(Ship(interdictor_)->level, 0.0f);
}

TEST_F(InterdictionComponentTest, AnInterdictorFacingAwayFailsAndItsVictimEscapes) {
  Start(1.0f);
  // MakeShip gave the interdictor a facing of +1 in Start, so it is turned round only now. It then
  // loses balance while the victim, facing along the pull, does not.
  Ship(interdictor_)->facing = -1.0f;
  RunOut();
  ASSERT_FALSE(hunter_->IsInterdictionActive());
  EXPECT_EQ(Ship(interdictor_)->posts.back(), "3 $Interdiction_Failed;");
  EXPECT_EQ(Ship(interdictor_)->calls, (std::vector<std::string>{"result 0", "emergency drop", "stop pulling"}));
  EXPECT_EQ(Ship(victim_)->posts.back(), "3 $Interdiction_InterdictionEvaded;");
  EXPECT_FALSE(prey_->IsInterdictionActive());
  // Still the fixture's starting value: no exit was ever requested.
  EXPECT_EQ(Ship(victim_)->exitZ, -1.0) << "the victim stays in supercruise";
  EXPECT_EQ(telemetry_.events, std::vector<std::string>{"2238076016 state=failed&victim=0.0.0.0:0"});
  EXPECT_FALSE(hunter_->IsCoolingDown()) << "a player's victim";
}

TEST_F(InterdictionComponentTest, AVictimAtAClosedThrottleSubmitsFourSecondsAfterTheStart) {
  const struct {
    const char* name;
    float throttleAt3s;
    float submittedAt;  // simulated seconds, to a frame or two
  } cases[] = {{"closed throttle throughout", 0.0f, 5.0f}, {"the throttle opened at 3 s", 0.01f, 7.1f}};
  // The throttle counts from 1 s after the start, so four closed seconds end at 5.0. In the second
  // case the frame from 3.0 to 3.1 s resets the count, and 3.1 + 4 gives 7.1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start(1.0f);
    // A victim holding its line as well as the interdictor: no side ahead.
    Ship(victim_)->controls[IShipControl::kDemandForward] = oVector4::Zero();
    float seconds = 0.0f;
    while (hunter_->IsInterdictionActive() && seconds < 20.0f) {
      // A window around 3 s picks exactly one frame; adding 0.1 repeatedly in floats need not give
      // 3.0 exactly, so an equality test could miss it.
      const float throttle = seconds >= 2.95f && seconds < 3.05f ? c.throttleAt3s : 0.0f;
      Ship(victim_)->controls[IShipControl::kDemandForward] = oVector4(throttle, 0.0f, 0.0f, 0.0f);
      float dt = 0.1f;
      gFrameUpdateHub.Run(&dt);
      seconds += dt;
    }
    EXPECT_NEAR(seconds, c.submittedAt, 0.25f);
    const std::vector<std::string>& posts = Ship(victim_)->posts;
    // In the second case the throttle closes again after the reset, and even then the notice is
    // not repeated.
    EXPECT_EQ(std::count(posts.begin(), posts.end(), "1 $Interdiction_BeginningToSubmit;"), 1)
        << "the notice once per interdiction";
    EXPECT_EQ(posts.back(), "1 $Interdiction_Submitted;");
    EXPECT_EQ(Ship(interdictor_)->posts.back(), "3 $Interdiction_Complete_Submission;");
    EXPECT_EQ(Ship(victim_)->calls.front(), "drop") << "a normal drop";
    // Entry 0 is the audio result, so the drop is the second call.
    EXPECT_EQ(Ship(interdictor_)->calls[1], "drop");
  }
}

TEST_F(InterdictionComponentTest, StrangersFiguresThatAreNotFiniteAndASecondStartAreRefused) {
  Start(1.0f);
  const GameObjectHandle stranger = MakeShip("Stranger", 5000.0f, 1.0f);
  // A sound frame, so the first report can be refused only for its sender. The next one comes from
  // the true partner with a single NaN, so only the frame can be at fault.
  BodyFrameLocation exit = Ship(stranger)->GetLocation();
  prey_->ReportInterdicted(stranger, exit, false);
  EXPECT_TRUE(prey_->IsInterdictionActive()) << "only the partner reports an interdiction";
  exit.position[2] = NAN;
  prey_->ReportInterdicted(interdictor_, exit, false);
  EXPECT_TRUE(prey_->IsInterdictionActive()) << "an exit frame that is not finite";
  prey_->VictimSubmitted(stranger);
  hunter_->VictimSubmitted(stranger);
  hunter_->BeginInterdiction(oVector4(0.0f, 0.0f, 1.0f, 0.0f), stranger);
  EXPECT_EQ(hunter_->GetPartner(), victim_) << "a second start while active";

  // A pull that is not finite, and one of finite parts whose length is
  // past the float range, neither start it for victim or interdictor.
  InterdictionComponent* third = Part(parts_.back());
  // In the second vector each part is finite, but 3.0e32 squared is 9e64, far above the float
  // limit of about 3.4e38, so the squared length overflows to infinity.
  const oVector4 unsound[] = {oVector4(NAN, 0.0f, 0.0f, 0.0f), oVector4(3.0e32f, 1.0f, 0.0f, 0.0f)};
  // The stranger's component is idle, so a refusal here cannot come from the rule against a second
  // start.
  for (const oVector4& pull : unsound) {
    SCOPED_TRACE(pull.x());
    third->BeingInterdicted(pull, interdictor_);
    EXPECT_FALSE(third->IsInterdictionActive());
    third->BeginInterdiction(pull, victim_);
    EXPECT_FALSE(third->IsInterdictionActive());
  }

  // The victim's ship goes: the interdiction ends quietly.
  victim_.KillObject(0);
  // The object goes during later passes and not at the call. The interdictor is then given one
  // frame in which to notice, and prey_ must not be used from here on.
  PassUntil([&] { return !victim_.IsLive(); });
  float dt = 0.1f;
  gFrameUpdateHub.Run(&dt);
  EXPECT_FALSE(hunter_->IsInterdictionActive());
  // Only the start notice is there, which also shows that the stranger's VictimSubmitted above
  // ended nothing.
  EXPECT_EQ(Ship(interdictor_)->posts, std::vector<std::string>{"3 $Interdiction_BeginInterdiction;"});
}

TEST_F(InterdictionComponentTest, AWatcherIsKeptOnceAndRemoved) {
  Start(1.0f);
  hunter_->AddWatcher(victim_);
  hunter_->AddWatcher(victim_);
  EXPECT_EQ(hunter_->GetWatcherCount(), 1u);
  // One removal empties the list, because the second add stored nothing.
  hunter_->RemoveWatcher(victim_);
  EXPECT_EQ(hunter_->GetWatcherCount(), 0u);
}

// The component's replicated members in their registration order.
std::vector<void*> MembersOf(GameObject* object, const InterdictionComponent* part) {
  // The object lists the variables of all its components together. Those of this part are picked
  // out by address: from its first byte up to, but not including, first + sizeof.
  const auto* first = reinterpret_cast<const uint8_t*>(part);
  std::vector<void*> members;
  for (const ReplRef<ReplicatedVariable>& variable : object->Variables()) {
    const auto* at = static_cast<const uint8_t*>(variable->Address());
    if (at >= first && at < first + sizeof(InterdictionComponent)) members.push_back(variable->Address());
  }
  return members;
}

TEST_F(InterdictionComponentTest, ACopyKeepsItsLastSoundPullLineAndBalance) {
  Start(1.0f);
  const std::vector<void*> members = MembersOf(GameObject::FromHandle(victim_), prey_);
  // The casts below go by index and are unchecked. A member added or removed stops the test here,
  // but a changed order keeps the count at 8 and must be carried over by hand.
  ASSERT_EQ(members.size(), 8u) << "pull, line, balance, flag, partner, active, watchers, cooldown";
  auto* pull = static_cast<ReplicatedVector*>(members[0]);
  auto* line = static_cast<ReplicatedVector*>(members[1]);
  auto* balance = static_cast<float*>(members[2]);
  // A sound state as received.
  pull->value = oVector4(0.0f, 0.0f, 4.0f, 0.0f);
  line->value = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  *balance = 2.5f;
  // This makes the three values the last sound ones. They differ from the pull of 5 given by
  // Start, so the checks below cannot pass on leftover state.
  prey_->OnVariablesReceived();
  const struct {
    const char* name;
    int member;
  } cases[] = {{"a pull", 0}, {"a line", 1}, {"a balance", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.member == 2) {
      *balance = INFINITY;
    } else {
      static_cast<ReplicatedVector*>(members[c.member])->value = oVector4(NAN, 0.0f, 0.0f, 0.0f);
    }
    // One member is spoilt per pass and must be put back by this call, which also leaves a sound
    // state for the next case.
    prey_->OnVariablesReceived();
    EXPECT_EQ(prey_->Pull().z(), 4.0f);
    EXPECT_EQ(prey_->GetLine().y(), 1.0f);
    EXPECT_EQ(prey_->GetBalance(), 2.5f);
  }
}

}  // namespace
