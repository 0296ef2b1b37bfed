// The part registry: which state the reconcile pass drives a part to for
// each mix of requests, tokens that stop counting, unregistering while
// requests are held, the nearest part, busy parts, and index forms given an
// index outside the entries.
#include "game/ship/cockpit/ship_part_states.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/interfaces/entrance_volume.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/ship/cockpit/ship_cockpit_module.h"
#include "tests/game/ship/flight/ship_fixture.h"

namespace ship_part_states_test {

// One state machine per part: Invoke records the request as the state
// heading for; Arrive moves there.
class Machine final : public IBoundImplementation {
 public:
  // Records the request and sets only the target. current stays as it was, so a part looks under
  // way until Arrive is called or a test writes current itself.
  bool InvokeBound(int32_t, const char* text) override {
    invoked.push_back(text);
    target = text;
    return true;
  }
  const char* GetBoundName(int32_t) const override { return current.c_str(); }
  // An empty target is reported as null, which the registry takes as heading nowhere.
  const char* GetBoundTargetName(int32_t) const override { return target.empty() ? nullptr : target.c_str(); }
  bool IsBoundRunning(int32_t) const override { return running; }
  void Arrive() { current = target; }

  std::string current = "Closed";
  std::string target;
  bool running = true;
  std::vector<std::string> invoked;
};

struct Part {
  // The record's state machine points at the machine in the same Part, so a Part must not be
  // copied or moved after construction. The defaults describe a closed part of kind 0 that is off
  // unless something asks for it.
  Part(const char* name, int32_t kind = 0, uint8_t defaultOn = 0, int32_t settled = ShipPartRecord::kOff) {
    record.kind = kind;
    record.settledState = settled;
    record.stateMachine = BoundInterface{&machine, 0};
    record.offStateName = "Closed";
    // The star stands for any ending: both "Open" and "OpenWide" count as the on state in the
    // tests below.
    record.onStateName = "Open*";
    record.defaultOn = defaultOn;
    record.name = oSymbol(oStringA(name));
  }
  Machine machine;
  ShipPartRecord record;
};

// A part object whose entrance volume is centred on x.
class Volume final : public ComponentBase, public IEntranceVolume {
 public:
  static constexpr const char* kClassName = "PartStatesTestVolume";
  Volume(GameObject* owner, const void* data) : ComponentBase(owner, data), x(*static_cast<const float*>(data)) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IEntranceVolume>(registry, this, clearing);
  }
  // The vector from the volume's centre to the position. Seen from the origin, a volume at 30 is
  // 30 away and one at -4 is 4 away, so the sign of x does not matter for the nearest part.
  oVector4 OffsetFrom(const oVector4& position) const override { return position - oVector4(x, 0.0f, 0.0f, 0.0f); }
  float x;
};

void CountLines(uint32_t, const oStringA& line, void* user) {
  // Counts only lines that name the component, so messages from the rest of the world do not
  // disturb the expected number.
  if (std::string(line.Text()).find("ShipPartStatesComponent") != std::string::npos) ++*static_cast<int*>(user);
}

class PartStates : public ship_test::ShipWorld {
 protected:
  void SetUp() override {
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ShipWorld::SetUp();
    ShipCockpitModule::StartUp();
    // Frame reaches the registry's reconcile pass through this hub, so it is registered before the
    // ship goes live.
    global_.Register(InterfaceIdFor<GamePhaseHubH>(), &hubH_);
    ObjectPrototype& prototype = NewPrototype("Ship");
    EXPECT_TRUE(prototype.AddComponent(oStringA(ShipPartStatesComponent::kClassName), nullptr, 0));
    ship_ = MakeLive(prototype);
    states_ = ComponentOf<ShipPartStatesComponent>(ship_);
    ASSERT_NE(states_, nullptr);
  }
  void TearDown() override {
    // The observer may point at a local variable of the test that has just ended, so it is removed
    // before anything here can log.
    SetObjectLogObserver(nullptr, nullptr);
    ShipWorld::TearDown();
    ShipCockpitModule::ShutDown();
    oSymbolTable::ReleaseGlobal();
  }
  void Frame() {
    const float dt = 1 / 60.0f;
    hubH_.Run(&dt);
  }
  GameObjectHandle PartObject(float x) {
    ObjectPrototype& prototype = NewPrototype("Hatch");
    EXPECT_TRUE(prototype.AddComponent(oStringA(Volume::kClassName), &x, sizeof x));
    return MakeLive(prototype);
  }

  SubscriberHub hubH_;
  ComponentType<Volume> volumeType_{Volume::kClassName, 8};
  GameObjectHandle ship_;
  ShipPartStatesComponent* states_ = nullptr;
};

TEST_F(PartStates, ReconcileDrivesEachPartToTheLevelItsRequestsGive) {
  struct Case {
    const char* what;
    uint8_t defaultOn;
    int32_t registryLevel;  // -1: no request
    int32_t partLevel;
    int32_t settled;
    const char* driven;  // null: left alone
    int32_t requested;
  };
  // Taken together: a request of either sort replaces the default, and when the registry and the
  // part disagree, the on request wins. Without a request the default counts as on only if it is
  // odd. The rows that expect a change start settled in the opposite state; the last is not
  // settled and is left alone, though both requests say on.
  const Case cases[] = {
      {"no request, default on", 1, -1, -1, ShipPartRecord::kOff, "Open*", ShipPartRecord::kOn},
      {"no request, default off", 0, -1, -1, ShipPartRecord::kOn, "Closed", ShipPartRecord::kOff},
      {"default 2 is even: off", 2, -1, -1, ShipPartRecord::kOn, "Closed", ShipPartRecord::kOff},
      {"part off under a registry on", 0, 1, 0, ShipPartRecord::kOff, "Open*", ShipPartRecord::kOn},
      {"part on under a registry off", 0, 0, 1, ShipPartRecord::kOff, "Open*", ShipPartRecord::kOn},
      {"registry off over default on", 1, 0, -1, ShipPartRecord::kOn, "Closed", ShipPartRecord::kOff},
      {"part off, no registry request", 1, -1, 0, ShipPartRecord::kOn, "Closed", ShipPartRecord::kOff},
      {"not yet settled", 1, 1, 1, 0, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Part part("Hatch", 0, c.defaultOn, c.settled);
    ASSERT_TRUE(states_->RegisterPart(&part.record));
    // The tokens are kept in variables because a request counts only while its token lives. A
    // token dropped at once would make the row behave as if there were no request.
    ShipPartRequestRef registry = c.registryLevel >= 0 ? states_->MakeRequest(c.registryLevel) : nullptr;
    // Index 0 is right in every round, since unregistering the only part empties the entries and
    // the next part starts at 0 again.
    ShipPartRequestRef own = c.partLevel >= 0 ? states_->MakePartRequest(0, c.partLevel) : nullptr;
    Frame();
    if (c.driven == nullptr) {
      EXPECT_TRUE(part.machine.invoked.empty());
    } else {
      ASSERT_FALSE(part.machine.invoked.empty());
      EXPECT_EQ(part.machine.invoked.back(), c.driven);
    }
    EXPECT_EQ(part.record.requestedState, c.requested);
    // Released before the part is unregistered: a part whose own request is still held is refused
    // at the first try.
    registry.reset();
    own.reset();
    ASSERT_TRUE(states_->UnregisterPart(&part.record));
    EXPECT_EQ(states_->GetPartCount(), 0);
  }
}

TEST_F(PartStates, ADrivenPartStopsAskingOnceOnAndTokensCountOnlyWhileTheyLive) {
  Part part("Hatch");
  ASSERT_TRUE(states_->RegisterPart(&part.record));
  // The part was registered as "Hatch"; lookups by name ignore case too.
  ShipPartRequestRef on = states_->RequestPartOnByName("hatch");
  ASSERT_NE(on, nullptr);
  Frame();
  EXPECT_EQ(part.machine.invoked, (std::vector<std::string>{"Open*", "Open*"})) << "not there yet: asks twice";
  // The target is still "Open*" from the frame before, and the current name now fits that pattern,
  // so neither half of the check asks again.
  part.machine.current = "OpenWide";
  part.machine.invoked.clear();
  Frame();
  EXPECT_TRUE(part.machine.invoked.empty()) << "heading for and in the on state";

  // With no request left, the default of 0 decides, and the part is driven off.
  on.reset();
  Frame();
  ASSERT_FALSE(part.machine.invoked.empty());
  EXPECT_EQ(part.machine.invoked.back(), "Closed") << "the released token no longer counts";

  ShipPartRequestList tokens;
  states_->RequestKindOn(0, tokens);
  // No part has kind 3, so this call adds nothing to the list, not even a null token.
  states_->RequestKindOn(3, tokens);
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens[0]->Index(), 0);
  // The tokens in the list are still alive here. What stops them from counting is the drop, not
  // their release.
  states_->DropPartRequests(&part.record);
  part.machine.invoked.clear();
  Frame();
  EXPECT_EQ(part.machine.invoked.back(), "Closed") << "dropped requests stop counting";
}

TEST_F(PartStates, RegisteringAndUnregistering) {
  Part hatch("Hatch"), twin("HATCH"), bay("Bay");
  ASSERT_TRUE(states_->RegisterPart(&hatch.record));
  EXPECT_FALSE(states_->RegisterPart(&twin.record)) << "names are unique whatever their case";
  ASSERT_TRUE(states_->RegisterPart(&bay.record));
  EXPECT_EQ(states_->FindPartIndex("Bay"), 1);
  EXPECT_EQ(states_->FindPartIndex("Gear"), -1);
  // True means that no part of that name remains, so an unknown name also succeeds.
  EXPECT_TRUE(states_->UnregisterPartByName("Gear")) << "nothing to unregister";

  ShipPartRequestRef held = states_->RequestPartOff(0);
  // The refused call still has an effect: it drops the part's requests. That is why the same call
  // succeeds two lines later although held is still alive.
  EXPECT_FALSE(states_->UnregisterPart(&hatch.record)) << "a request is held";
  EXPECT_EQ(states_->FindPartIndex("Hatch"), 0) << "the part stays";
  EXPECT_TRUE(states_->UnregisterPart(&hatch.record)) << "its requests were dropped";
  // The count is the number of entries, holes included, so it is an upper bound for indexes and
  // not the number of parts. Bay keeps index 1, so indexes held elsewhere stay right.
  EXPECT_EQ(states_->GetPartCount(), 2) << "the entry leaves a hole; indexes keep";
  EXPECT_EQ(states_->FindPartIndex("Bay"), 1);
  // The token belongs to an entry that is now a hole; releasing it runs the path where the part is
  // already gone.
  held.reset();  // after its part went

  // An unregistered name: the name forms answer nothing, RequestByName a
  // request for the whole registry.
  EXPECT_EQ(states_->RequestPartOnByName("Hatch"), nullptr);
  EXPECT_FALSE(states_->IsPartBusyByName("Hatch"));
  EXPECT_FALSE(states_->GetPartHandleByName("Hatch").IsSet());
  ShipPartRequestRef all = states_->RequestByName("Hatch", 1);
  ASSERT_NE(all, nullptr);
  // Index -1 marks a request for the whole registry. A misspelt name in RequestByName therefore
  // moves every part, as Bay shows, where RequestPartOnByName would give null.
  EXPECT_EQ(all->Index(), -1);
  bay.record.settledState = ShipPartRecord::kOff;
  Frame();
  EXPECT_EQ(bay.machine.invoked.back(), "Open*");

  // Succeeds at the first try while the registry-wide token is still held: only a part's own
  // requests keep it from being unregistered.
  EXPECT_TRUE(states_->UnregisterPart(&bay.record));
  EXPECT_EQ(states_->GetPartCount(), 0) << "the last part empties the entries";
  EXPECT_TRUE(states_->RegisterPart(&hatch.record));
  EXPECT_EQ(states_->FindPartIndex("Hatch"), 0);
}

TEST_F(PartStates, RequestsClearTheAttachment) {
  Part part("Hatch");
  ASSERT_TRUE(states_->RegisterPart(&part.record));
  auto cargo = std::make_shared<int>(7);
  states_->SetPartAttachment(0, cargo);
  EXPECT_EQ(states_->GetPartAttachment(0), cargo);
  // The registry shares ownership of the attachment, one reference here and one there. The count
  // drops back to 1 once the request to turn the part off lets go of it.
  EXPECT_EQ(cargo.use_count(), 2);
  ShipPartRequestRef plain = states_->MakePartRequest(0, 1);
  EXPECT_EQ(states_->GetPartAttachment(0), cargo) << "a plain token leaves it";
  ShipPartRequestRef off = states_->RequestPartOff(0);
  EXPECT_EQ(states_->GetPartAttachment(0), nullptr);
  EXPECT_EQ(cargo.use_count(), 1);
}

TEST_F(PartStates, NearestPart) {
  const oMatrix44 at = oMatrix44::Identity();  // position 0
  // With no parts the answer is 0, the same as for a hit on the first entry. The handle form,
  // which comes back unset, is the one that tells the two apart.
  EXPECT_EQ(states_->FindNearestIndex(at, 0), 0);
  EXPECT_FALSE(states_->FindNearestHandle(at, 0).IsSet());
  EXPECT_TRUE(states_->GetNearestPartName(at, 0).IsEmpty()) << "an empty registry";

  Part far("Far", 0), near("Near", 0), blind("Blind", 0), first("First", 2), second("Second", 2);
  far.record.partObject = PartObject(30.0f);
  near.record.partObject = PartObject(-4.0f);
  blind.record.partObject = ship_;  // no entrance volume
  // The order fixes the indexes: blind 0, first 1, far 2, second 3, near 4. Blind comes first so
  // that a part without an entrance volume would win if it were not passed over.
  for (Part* p : {&blind, &first, &far, &second, &near}) ASSERT_TRUE(states_->RegisterPart(&p->record));

  EXPECT_EQ(states_->FindNearestIndex(at, 0), 4);
  EXPECT_TRUE(states_->FindNearestHandle(at, 0) == near.record.partObject);
  EXPECT_STREQ(states_->GetNearestPartName(at, 0).Text(), "Near");
  EXPECT_EQ(states_->FindNearestIndex(at, 2), 1) << "kinds 1-3: the first registered";
  // Index 0 is a part of kind 0 here, so the result does not mean that a part of kind 7 was found.
  EXPECT_EQ(states_->FindNearestIndex(at, 7), 0) << "no part of the kind";
  EXPECT_FALSE(states_->FindNearestHandle(at, 7).IsSet());
}

TEST_F(PartStates, BusyUntilArrivedThenSettled) {
  // Both start with settledState 0, neither on nor off, so that the test can watch it being set.
  Part hatch("Hatch", 1, 0, 0), door("Door", 1, 0, 0);
  ASSERT_TRUE(states_->RegisterPart(&hatch.record));
  ASSERT_TRUE(states_->RegisterPart(&door.record));
  door.record.stateMachine = BoundInterface{};
  EXPECT_FALSE(states_->IsPartBusy(1)) << "not bound";
  EXPECT_FALSE(states_->IsPartBusy(0)) << "heading nowhere";

  // The request is set by hand, without a frame, so the busy queries are tested apart from the
  // reconcile pass. The machine now heads for "Open" while it is still "Closed".
  hatch.record.requestedState = ShipPartRecord::kOn;
  hatch.record.stateMachine.Invoke("Open");
  EXPECT_TRUE(states_->IsPartBusy(0));
  EXPECT_TRUE(states_->IsKindBusy(1));
  EXPECT_EQ(hatch.record.settledState, 0);
  hatch.machine.running = false;
  // A machine that is not running does not count as busy, even though it has not reached its
  // target.
  EXPECT_FALSE(states_->IsPartBusyByName("Hatch")) << "not running";
  hatch.machine.running = true;
  hatch.machine.Arrive();
  // No frame runs in this test, so it is the busy queries themselves that record the arrival in
  // settledState. Reconcile leaves unsettled parts alone, so a part becomes drivable again through
  // such a query.
  EXPECT_FALSE(states_->IsKindBusy(1));
  EXPECT_EQ(hatch.record.settledState, ShipPartRecord::kOn);
  EXPECT_STREQ(states_->GetPartStateName(0).Text(), "Open");
}

TEST_F(PartStates, IndexesOutsideTheEntriesAnswerEmptyAndAreLoggedOnce) {
  int lines = 0;
  SetObjectLogObserver(&CountLines, &lines);
  Part hatch("Hatch"), gone("Gone");
  ASSERT_TRUE(states_->RegisterPart(&hatch.record));
  ASSERT_TRUE(states_->RegisterPart(&gone.record));
  ASSERT_TRUE(states_->UnregisterPart(&gone.record));
  hatch.record.attached = std::make_shared<int>(1);
  // One index of each sort: below the -1 that means the whole registry, the hole that Gone left,
  // one past the entries, and far outside.
  for (int32_t index : {-2, 1, 2, 1000}) {
    SCOPED_TRACE(index);
    EXPECT_TRUE(states_->GetPartStateName(index).IsEmpty());
    EXPECT_EQ(states_->MakePartRequest(index, 1), nullptr);
    EXPECT_FALSE(states_->GetPartHandle(index).IsSet());
    EXPECT_FALSE(states_->IsPartBusy(index));
    EXPECT_EQ(states_->RequestPartOff(index), nullptr);
    EXPECT_EQ(states_->RequestPartOn(index), nullptr);
    EXPECT_TRUE(states_->GetPartName(index).IsEmpty());
    EXPECT_EQ(states_->GetPartAttachment(index), nullptr);
    // Neither the set nor the clear may reach another entry; the check after the loop confirms
    // that Hatch still has its attachment.
    states_->SetPartAttachment(index, std::make_shared<int>(2));
    states_->ClearPartAttachment(index);
    EXPECT_EQ(states_->GetPartRequestedState(index), 0);
  }
  EXPECT_NE(states_->GetPartAttachment(0), nullptr) << "the live part is untouched";
  // Requests know only the levels 0 and 1. Unlike defaultOn, where 2 is read as even and so as
  // off, a level of 2 is refused.
  EXPECT_EQ(states_->MakeRequest(2), nullptr) << "no level 2";
  // Four indexes with 11 calls each make 44 bad calls, yet they share a single line.
  EXPECT_EQ(lines, 2) << "one line for the indexes, one for the level";
}

TEST_F(PartStates, TokensMayOutliveTheRegistry) {
  Part part("Hatch");
  ASSERT_TRUE(states_->RegisterPart(&part.record));
  ShipPartRequestRef token = states_->RequestPartOn(0);
  ship_.KillObject(0);
  // Killing is not immediate, so passes are run, at most 50, until the handle no longer leads to
  // an object.
  PassUntil([&] { return GameObject::FromHandle(ship_) == nullptr; }, 50);
  // The component went with its ship, so the pointer is cleared; only the token is left, and its
  // release has no registry to report to.
  states_ = nullptr;
  token.reset();
}

}  // namespace ship_part_states_test
