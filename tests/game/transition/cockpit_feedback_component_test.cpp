// The hyperspace ship's cockpit feedback: the real ship's feedback
// parameters copied once (existing ones kept, "JumpChargeProp" set every
// time), the heat copies, the handles that bind nothing, and the event and
// message hubs with their muting.
#include "game/transition/cockpit_feedback_component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/generic_params_component.h"
#include "game/transition/transition_module.h"
#include "tests/game/gameflow/location_world.h"

namespace {

using location_test::LocationWorld;

// Plays the heat side of the real ship. Heat and capacity are plain public members, so a test can
// change the heat between two bindings and see whether the component took it again.
class FeedbackTestShip final : public ComponentBase, public ShipHeatState {
 public:
  static constexpr const char* kClassName = "FeedbackTestShip";
  FeedbackTestShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ShipHeatState>(registry, this, clearing);
  }
  float GetHeat() const override { return heat; }
  // Derived on each call: 30 / 120 gives 0.25, and 0.5 once a test sets the heat to 60. Both are
  // exact in binary, so the tests can compare with EXPECT_EQ. The capacity must not be zero.
  float GetHeatLevel() const override { return heat / capacity; }
  float GetHeatCapacity() const override { return capacity; }
  float heat = 30.0f;
  float capacity = 120.0f;
};

// Serves both hubs and keeps what it hears in order, so a test compares a whole list and sees
// missing, doubled and reordered calls alike.
struct FeedbackHeard final : IShipEventListener, IShipMessageListener {
  // Packs kind and value into one number: kind 2 with value 5 becomes 205. Two events stay
  // distinct as long as their values are below 100.
  void OnShipEvent(const ShipEvent& event) override { events.push_back(event.kind * 100 + event.value); }
  void OnShipMessage(int32_t channel, const oStringA& message) override {
    said.push_back(std::to_string(channel) + ":" + message.Text());
  }
  // Shares the list with the channel messages so that the order between the two is checked too;
  // the "notice " prefix tells them apart from entries such as "1:$a;".
  void OnShipNotice(const oStringA& key, const oStringA& itemName) override {
    said.push_back(std::string("notice ") + key.Text() + ":" + itemName.Text());
  }
  std::vector<uint32_t> events;
  std::vector<std::string> said;
};

class CockpitFeedbackTest : public LocationWorld {
 protected:
  // The world is set up first and the module registered second, before a prototype names the
  // module's component by its key. TearDown undoes the two in the same order, so the module is
  // still registered while the world is taken down.
  void SetUp() override {
    LocationWorld::SetUp();
    RegisterTransitionModule();
    // Three sources, each with a different share of what a binding needs: heat and parameters,
    // heat alone, and parameters alone (the parent).
    EXPECT_TRUE(Prototype("FeedbackShip", {FeedbackTestShip::kClassName})
                    .AddComponent(oStringA(GenericParamsComponent::kClassName), params_, sizeof params_));
    Prototype("FeedbackHeatOnly", {FeedbackTestShip::kClassName});
    EXPECT_TRUE(Prototype("FeedbackParent", {})
                    .AddComponent(oStringA(GenericParamsComponent::kClassName), params_, sizeof params_));
    // Names the feedback component by key instead of by class name, so making this object also
    // tests the module's registration.
    auto& copy = Prototype("FeedbackCopy", {"#296F4367"});
    EXPECT_TRUE(copy.AddComponent(oStringA(GenericParamsComponent::kClassName), params_, sizeof params_));
    ship_ = Live("FeedbackShip");
    parent_ = Live("FeedbackParent");
    // As the hyperspace ship: a child of an object with parameters of its
    // own, not live yet when it is bound.
    copy_ = Make("FeedbackCopy", true, parent_);
    // Null if the module did not make the component, which is why the tests that follow begin by
    // asserting it.
    feedback_ = ComponentOf<CockpitFeedbackComponent>(copy_);
  }
  void TearDown() override {
    LocationWorld::TearDown();
    UnregisterTransitionModule();
  }
  // GoLive alone does not finish the job: the object passes have to run until the handle reports
  // live. A test that wants an object that is not live calls Make directly.
  GameObjectHandle Live(const char* name) {
    GameObjectHandle handle = Make(name, true);
    GameObject::FromHandle(handle)->GoLive();
    PassesUntil([&] { return handle.IsLive(); });
    return handle;
  }
  // Returns the object's own set by reference, so writes through it change the object itself. The
  // object must have a GenericParamsComponent; "FeedbackHeatOnly" has none and must not be passed.
  static GenericParamTable& Params(const GameObjectHandle& object) {
    return ComponentOf<GenericParamsComponent>(object)->Table();
  }

  // As members, the component types exist before SetUp names them in prototypes and outlive
  // TearDown, where the world goes.
  ComponentType<FeedbackTestShip> shipType_{FeedbackTestShip::kClassName, 4};
  ComponentType<GenericParamsComponent> paramsType_{GenericParamsComponent::kClassName, 8};
  // Component data shared by the three prototypes that have parameters. A set made from it starts
  // empty, as the tests rely on when they expect a count of 0.
  uint8_t params_[4] = {0, 0, 0, 0};
  GameObjectHandle ship_, parent_, copy_;
  CockpitFeedbackComponent* feedback_ = nullptr;
};

// Each comparison converts feedback_ to the interface asked for, so it passes only if the object
// answers with this very component.
TEST_F(CockpitFeedbackTest, TheModuleMakesItByKeyWithItsFourInterfaces) {
  ASSERT_NE(feedback_, nullptr);
  EXPECT_EQ(copy_.GetInterfacePlain<CockpitFeedbackBinder>(), feedback_);
  EXPECT_EQ(copy_.GetInterfacePlain<ShipHeatState>(), feedback_);
  EXPECT_EQ(copy_.GetInterfacePlain<IShipEventHub>(), feedback_);
  EXPECT_EQ(copy_.GetInterfacePlain<IShipMessages>(), feedback_);
  // Never bound: no heat over a capacity of 1.
  EXPECT_EQ(feedback_->GetHeat(), 0.0f);
  // The unbound capacity is 1 and not 0, which agrees with the level of 0 below as 0 / 1.
  EXPECT_EQ(feedback_->GetHeatCapacity(), 1.0f);
  EXPECT_EQ(feedback_->GetHeatLevel(), 0.0f);
}

TEST_F(CockpitFeedbackTest, BindingCopiesTheShipsFeedbackOfTheRightKindsOnce) {
  ASSERT_NE(feedback_, nullptr);
  // The ship's set is filled before the binding because values are taken when BindShip is called,
  // not followed afterwards.
  GenericParamTable& ship = Params(ship_);
  *ship.GetOrInsertFloat("Damage") = 0.4f;
  *ship.GetOrInsertBool("Warning_DangerProximity") = true;
  *ship.GetOrInsertBool("Event_ShieldImpactActive") = false;
  *ship.GetOrInsertFloat("Event_TimeSinceLastImpact") = 1000000.0f;
  *ship.GetOrInsertFloat("HighestShieldDamage") = 7.5f;
  *ship.GetOrInsertBool("IncrementingSequenceEffectsNearlyOver") = true;
  *ship.GetOrInsertFloat("IncrementingSequenceEffectsNearlyOverChance") = 0.25f;
  // Of the wrong kind in the ship's set, and a name outside the list.
  *ship.GetOrInsertInt("Warning_CloseProximity") = 1;
  *ship.GetOrInsertBool("ShieldDamageThisFrame") = true;
  *ship.GetOrInsertFloat("ShipSpeedProp") = 3.0f;
  // Already in the hyperspace ship's own set.
  GenericParamTable& own = Params(copy_);
  *own.GetOrInsertFloat("HighestShieldDamage") = 2.0f;

  // The ship's set now holds ten names. Two are of the wrong kind and one is outside the list,
  // which leaves seven; "HighestShieldDamage" is already in the copy's set, so six values are
  // really copied.
  feedback_->BindShip(ship_);
  // One table for both kinds: a bool is written as 1.0 or 0.0, and isFloat decides how the value
  // is read back.
  const struct {
    const char* name;
    bool isFloat;
    float value;
  } copied[] = {{"Damage", true, 0.4f},
                {"Warning_DangerProximity", false, 1.0f},
                {"Event_ShieldImpactActive", false, 0.0f},
                {"Event_TimeSinceLastImpact", true, 1000000.0f},
                {"HighestShieldDamage", true, 2.0f},
                {"IncrementingSequenceEffectsNearlyOver", false, 1.0f},
                {"IncrementingSequenceEffectsNearlyOverChance", true, 0.25f},
                {"JumpChargeProp", true, 1.0f}};
  for (const auto& c : copied) {
    SCOPED_TRACE(c.name);
    // Looked up with Get, since GetOrInsertFloat or GetOrInsertBool would create a missing name
    // and so spoil both this check and the count below.
    const ParamValueRef value = own.Get(c.name);
    ASSERT_TRUE(value);
    if (c.isFloat) {
      // Kinds are compared by address. The check is an ASSERT because the payload read on the next
      // line is only meaningful for a value of that kind.
      ASSERT_EQ(&value->GetKind(), &ParamFloat::Kind());
      EXPECT_EQ(*PayloadOf<ParamFloat>(value.Get()), c.value);
    } else {
      ASSERT_EQ(&value->GetKind(), &ParamBool::Kind());
      EXPECT_EQ(*PayloadOf<ParamBool>(value.Get()), c.value != 0.0f);
    }
  }
  // The first two have the wrong kind in the ship's set, the third is not in it yet, and the last
  // is not on the list. A skipped name must be absent, not present with a default.
  for (const char* name : {"Warning_CloseProximity", "ShieldDamageThisFrame", "Event_ImpactActive", "ShipSpeedProp"}) {
    EXPECT_FALSE(own.Get(name)) << name;
  }
  // Six copied, the "HighestShieldDamage" that was there before, and "JumpChargeProp", which the
  // ship's set does not contain.
  EXPECT_EQ(own.Count(), 8u);
  EXPECT_EQ(Params(parent_).Count(), 0u) << "only the object's own set is filled";
  EXPECT_EQ(feedback_->GetHeat(), 30.0f);
  EXPECT_EQ(feedback_->GetHeatCapacity(), 120.0f);
  EXPECT_EQ(feedback_->GetHeatLevel(), 0.25f);

  // A second binding keeps what the first made; only the charge and the
  // heat are taken again.
  *ship.GetOrInsertFloat("Damage") = 0.9f;
  *ship.GetOrInsertBool("Event_ImpactActive") = true;
  *own.GetOrInsertFloat("JumpChargeProp") = 0.3f;
  // With the capacity still 120 the level should become 0.5, but only after BindShip runs again,
  // as the component holds copies.
  ComponentOf<FeedbackTestShip>(ship_)->heat = 60.0f;
  feedback_->BindShip(ship_);
  EXPECT_EQ(*own.GetOrInsertFloat("Damage"), 0.4f);
  // The 0.3 written just before is overwritten, unlike "Damage", which stays at 0.4 although the
  // ship now has 0.9.
  EXPECT_EQ(*own.GetOrInsertFloat("JumpChargeProp"), 1.0f);
  EXPECT_EQ(*own.GetOrInsertBool("Event_ImpactActive"), true) << "a name new to the ship is still copied";
  EXPECT_EQ(feedback_->GetHeatLevel(), 0.5f);
}

TEST_F(CockpitFeedbackTest, AHandleWithoutAShipsHeatOrParametersBindsNothing) {
  ASSERT_NE(feedback_, nullptr);
  *Params(ship_).GetOrInsertFloat("Damage") = 0.4f;
  const GameObjectHandle heatOnly = Live("FeedbackHeatOnly");
  // Has both heat and parameters, and differs from the ship that binds only in never going live.
  // Its parameters can be written all the same.
  const GameObjectHandle notLive = Make("FeedbackShip", true);
  *Params(notLive).GetOrInsertFloat("Damage") = 0.4f;
  // One handle for each way to fail: unset, parameters without heat, heat without parameters, and
  // both on an object that is not live.
  for (const GameObjectHandle& handle : {GameObjectHandle(), parent_, heatOnly, notLive}) {
    feedback_->BindShip(handle);
    // Zero also rules out "JumpChargeProp": a refused handle must leave the set untouched, not
    // half filled.
    EXPECT_EQ(Params(copy_).Count(), 0u);
    EXPECT_EQ(feedback_->GetHeatCapacity(), 1.0f);
  }
}

TEST_F(CockpitFeedbackTest, EventsReachEveryListenerAndRemovalFillsTheGapFromTheEnd) {
  ASSERT_NE(feedback_, nullptr);
  FeedbackHeard a, b, c;
  IShipEventHub& hub = *feedback_;
  hub.AddListener(&a);
  hub.AddListener(&b);
  hub.AddListener(&c);
  // These three calls must reach no listener; otherwise the lists below would hold more than the
  // notified events.
  hub.HoldObject(ship_);
  hub.ReleaseObject(ship_);
  hub.DropObject(ship_);
  hub.Notify(ShipEvent{ship_, 2, 5, parent_});
  hub.RemoveListener(&a);
  // Removing an absent listener must change nothing. By now c sits in the first place, so a
  // removal that trusted the old position would drop c, and c would miss event 301.
  hub.RemoveListener(&a);
  hub.Notify(ShipEvent{ship_, 3, 1, GameObjectHandle()});
  EXPECT_EQ(a.events, (std::vector<uint32_t>{205}));
  EXPECT_EQ(b.events, (std::vector<uint32_t>{205, 301}));
  EXPECT_EQ(c.events, (std::vector<uint32_t>{205, 301}));
  // c took a's place: it now hears before b.
  struct Order final : IShipEventListener {
    void OnShipEvent(const ShipEvent&) override { seen->push_back(id); }
    // All three listeners write to one vector, so it shows the order across them, which separate
    // lists could not.
    std::vector<int>* seen = nullptr;
    int id = 0;
  };
  std::vector<int> seen;
  Order first, second, third;
  first.seen = second.seen = third.seen = &seen;
  first.id = 1;
  second.id = 2;
  third.id = 3;
  // With a already gone, removing b and c empties the hub, and the next three listeners start from
  // the first place.
  hub.RemoveListener(&b);
  hub.RemoveListener(&c);
  hub.AddListener(&first);
  hub.AddListener(&second);
  hub.AddListener(&third);
  // From [1, 2, 3] the last listener moves into the gap, giving [3, 2]. Removal therefore does not
  // keep the order of registration.
  hub.RemoveListener(&first);
  hub.Notify(ShipEvent{});
  EXPECT_EQ(seen, (std::vector<int>{3, 2}));
}

TEST_F(CockpitFeedbackTest, MutingSilencesBothPostsButNotTheNotice) {
  ASSERT_NE(feedback_, nullptr);
  FeedbackHeard heard;
  IShipMessages& messages = *feedback_;
  messages.AddListener(&heard);
  messages.Broadcast(1, oStringA("$a;"));
  messages.PostRouted(2, oStringA("$b;"));
  messages.Notify(oStringA("$c;"), oStringA("Scoop"));
  // Posts made while muted are dropped, not held back: "$d;" and "$e;" do not turn up after the
  // muting ends, while the notice "$f;" still gets through.
  messages.SetMuted(true);
  messages.Broadcast(1, oStringA("$d;"));
  messages.PostRouted(2, oStringA("$e;"));
  messages.Notify(oStringA("$f;"), oStringA("Drive"));
  messages.SetMuted(false);
  messages.Broadcast(3, oStringA("$g;"));
  messages.RemoveListener(&heard);
  messages.Broadcast(4, oStringA("$h;"));
  // "$h;" is missing because the listener was removed before it was posted.
  EXPECT_EQ(heard.said, (std::vector<std::string>{"1:$a;", "2:$b;", "notice $c;:Scoop", "notice $f;:Drive", "3:$g;"}));
}

}  // namespace
