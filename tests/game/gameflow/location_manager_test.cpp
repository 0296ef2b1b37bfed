// The location slots: prepared slots held back until started or switched
// to, the not-ready reports and named delays, the three switch kinds with
// the events the locations hear, clearing, cancelling, the objects made
// in a slot's location and the two event hubs on the manager's object.
#include "game/gameflow/location_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/replication/net_object_record.h"
#include "game/gameflow/location_admin.h"
#include "tests/game/gameflow/location_world.h"

namespace {

using location_test::LocationWorld;
using location_test::PlaceAt;

// Drives a LocationManager built from prototypes through frames run by hand, and checks what its
// slots hold, which states their objects reach and what the locations are told. Listener
// components in the test prototypes write their callbacks through this pointer into the fixture's
// vector, and TakeHeard empties it, so an expectation sees just the callbacks since the last take.
// SetUp points it at that vector and TearDown nulls it before the world comes down, so a callback
// after that is dropped. Checks made with no frame in between show what a manager call does at
// once; those behind FramesUntil show what needs frames.
std::vector<std::string>* gHeard = nullptr;

// Notes every transition callback as "<own name> <callback> <other name>",
// and holds readiness phase 1 while closed.
class Listener final : public ComponentBase, public ILocationTransitionListener {
 public:
  static constexpr const char* kClassName = "LocationTestListener";
  // Shared by all Listener objects and kept from one test to the next, so SetUp has to set it back
  // to false.
  static bool closed;
  Listener(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocationTransitionListener>(registry, this, clearing);
  }
  bool ReadinessPhase1(ReadinessReporter& reporter) override {
    // The text reaches the manager's not-ready report, where a test searches for it.
    if (closed) reporter.AddReasonText("gate closed");
    return !closed;
  }
  void PreparedAsTarget(const GameObjectHandle& other) override { Note("PreparedAsTarget", other); }
  void PreparedAsSource(const GameObjectHandle& other) override { Note("PreparedAsSource", other); }
  void ArrivedFrom(const GameObjectHandle& other) override { Note("ArrivedFrom", other); }
  void DepartedTo(const GameObjectHandle& other) override { Note("DepartedTo", other); }
  void ArrivalAnnounced(const GameObjectHandle& other) override { Note("ArrivalAnnounced", other); }
  void DepartureAnnounced(const GameObjectHandle& other) override { Note("DepartureAnnounced", other); }

 private:
  // Builds one line from the owner's object name, the callback and the other object's name, such
  // as "Here DepartedTo There". A handle that no longer leads to an object gives "none" instead of
  // a crash.
  void Note(const char* what, const GameObjectHandle& other) {
    if (gHeard == nullptr) return;
    GameObject* object = GameObject::FromHandle(other);
    gHeard->push_back(std::string(GetOwner()->Name().Text()) + " " + what + " " +
                      (object != nullptr ? object->Name().Text() : "none"));
  }
};
bool Listener::closed = false;

// The galaxy beside the manager: the star-system service on its own object.
class GalaxyStandIn final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "LocationTestGalaxy";
  // Static so that NeedsWorldServices can compare the address it finds with this very instance.
  static location_test::CountingKilnstar kilnstar;
  GalaxyStandIn(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    // The service registered is the static member, not the component; the cast picks its IKilnstar
    // base before the pointer is handed on.
    RegisterInterface<IKilnstar>(registry, static_cast<IKilnstar*>(&kilnstar), clearing);
  }
};
location_test::CountingKilnstar GalaxyStandIn::kilnstar;

// A location that waits, as the scene does, for the galaxy's star-system
// service and a service of the root's (the manager itself).
class NeedsWorldServices final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "LocationTestNeedsWorld";
  NeedsWorldServices(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  bool ReadinessPhase1(ReadinessReporter& reporter) override {
    // The first test is on identity, not on mere presence: another star-system service found on
    // the way up would not do. The second needs the lookup to reach the manager as well.
    const bool found =
        LookupInterface<IKilnstar>() == &GalaxyStandIn::kilnstar && LookupInterface<ILocationManager>() != nullptr;
    if (!found) reporter.AddReasonText("world services not found");
    return found;
  }
};

// A component below the manager that finds the two event hubs through its
// ancestors and counts the runs of each (as "frame" or "late").
class EventHubListener final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "LocationTestEventHubListener";
  EventHubListener(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // Unsubscribes if the object goes without having been deactivated. After a normal deactivation
  // both hub pointers are null and this does nothing.
  ~EventHubListener() override { OnDeactivated(); }
  void OnActivated() override;
  void OnDeactivated() override;
  bool OnFrame(float dt) {
    // std::to_string writes six decimals, so a dt of 0.25 is noted as "frame 0.250000"; the test
    // builds its expected text the same way.
    heard.push_back("frame " + std::to_string(dt));
    return false;
  }
  bool OnLate(float dt) {
    heard.push_back("late " + std::to_string(dt));
    return false;
  }
  // Each subscription needs its own slot, as this component is in two hubs at the same time.
  SubscriberSlot frameSlot;
  SubscriberSlot lateSlot;
  SubscriberHub* frameHub = nullptr;
  SubscriberHub* lateHub = nullptr;
  std::vector<std::string> heard;
};
// Ties the slot member, the argument type and the handler together at compile time. The passes
// name members of the listener, so they come after the class, and the two methods that use them
// are defined below them.
const UpdatePass<EventHubListener, &EventHubListener::frameSlot, float, &EventHubListener::OnFrame> kFrameEventPass;
const UpdatePass<EventHubListener, &EventHubListener::lateSlot, float, &EventHubListener::OnLate> kLateEventPass;
void EventHubListener::OnActivated() {
  // The kind type serves only to give the id; what is found is used as a plain SubscriberHub. A
  // failed lookup leaves null, which skips the subscription here and the removal later.
  frameHub = static_cast<SubscriberHub*>(LookupInterface(InterfaceIdFor<LocationFrameEventHub>()));
  lateHub = static_cast<SubscriberHub*>(LookupInterface(InterfaceIdFor<LocationLateFrameEventHub>()));
  if (frameHub != nullptr) SubscriberSlot::SubscribeHub(frameSlot, *frameHub, kFrameEventPass);
  if (lateHub != nullptr) SubscriberSlot::SubscribeHub(lateSlot, *lateHub, kLateEventPass);
}
void EventHubListener::OnDeactivated() {
  // Takes the same slot, hub and pass as the subscription did.
  if (frameHub != nullptr) SubscriberSlot::UnsubscribeHub(frameSlot, *frameHub, kFrameEventPass);
  if (lateHub != nullptr) SubscriberSlot::UnsubscribeHub(lateSlot, *lateHub, kLateEventPass);
  // Makes a second call harmless, which the destructor relies on.
  frameHub = lateHub = nullptr;
}

// Counts the calls and keeps the last location handle, so a test can tell one notice from several
// and check which location it named.
class Prepared final : public ILocationPreparedListener {
 public:
  int calls = 0;
  GameObjectHandle seen;
  void OnLocationPrepared(ILocationManager&, const GameObjectHandle& location) override {
    ++calls;
    seen = location;
  }
};

class LocationManagerTest : public LocationWorld {
 protected:
  void SetUp() override {
    LocationWorld::SetUp();
    // Set before any prototype object is made, so that no callback from the test's own objects is
    // missed.
    gHeard = &heard_;
    Listener::closed = false;
    // Shorter than the 0.016 s step of Frame(), so a single frame already covers a whole period.
    objects_->SetReportPeriod(0.01f);
    // A "#" entry names a component by its class key in hexadecimal, where the test components go
    // by class name. The tests look up a LocationAdmin on the slots' containers.
    Prototype("LocationContainer", {"#55033847"});
    Prototype("Here", {Listener::kClassName});
    Prototype("There", {Listener::kClassName});
    Prototype("Tunnel", {Listener::kClassName});
    Prototype("Manager", {"#377B6A59"});
    owner_ = Make("Manager", true);
    manager_ = ComponentOf<LocationManager>(owner_);
    ASSERT_NE(manager_, nullptr);
  }
  void TearDown() override {
    // Covers the three slots whether filled or not, and runs before the base teardown while the
    // manager can still be asked.
    for (uint32_t slot = 0; slot < 3; ++slot) {
      Keep(manager_->Slot(slot).container);
      Keep(manager_->Slot(slot).location);
    }
    // The vector goes with the fixture but this pointer is a global; cleared here, it neither
    // dangles nor collects callbacks from the teardown.
    gHeard = nullptr;
    LocationWorld::TearDown();
  }
  // One frame: the objects' pass and the frame-update hub.
  void Frame() {
    // The hub takes its argument by address, so the step needs a variable. At 0.016 s a frame, the
    // 200 frames FramesUntil allows make 3.2 s of game time.
    float dt = 0.016f;
    objects_->RunPass(dt);
    gFrameUpdateHub.Run(&dt);
  }
  // Checks the condition before the first frame, so one that already holds runs none. The call in
  // the return looks once more, which lets the effect of the last allowed frame count. The
  // condition may run many times and should have no side effects.
  template <class Done>
  bool FramesUntil(Done done, int limit = 200) {
    for (int i = 0; i < limit && !done(); ++i) Frame();
    return done();
  }
  // The container and the location are separate objects that go live on their own, so both are
  // asked.
  bool Live(uint32_t slot) const {
    return manager_->Slot(slot).container.IsLive() && manager_->Slot(slot).location.IsLive();
  }
  // A started location in slot 0 released by a cancelled transition.
  void LiveInSlotZero(const char* prototype) {
    // With true the slot is started by this call, so no StartLocation is needed. The helper
    // returns void because the ASSERT macros require it.
    manager_->PrepareLocation(0, prototype, true, nullptr, 0, 0);
    ASSERT_TRUE(FramesUntil([&] { return manager_->Slot(0).location.GetState() >= NetObjectRecord::kReadyToGoLive; }));
    // Readiness alone does not let the location go live; the cancel is what lets slot 0 go on, and
    // it makes no other location take part, so no transition callback is heard.
    manager_->CancelTransition();
    ASSERT_TRUE(FramesUntil([&] { return Live(0); }));
  }
  std::vector<std::string> TakeHeard() {
    std::vector<std::string> out;
    // Swapping empties the contents but leaves the vector object in place, so gHeard stays valid.
    out.swap(heard_);
    return out;
  }

  // As members these exist before SetUp builds the prototypes that name them. The first two also
  // give their class keys, which the "#" entries are matched by.
  ComponentType<LocationAdmin> adminType_{LocationAdmin::kClassName, 8, FixedPool::kUnlimitedBlocks,
                                          LocationAdmin::kClassKey};
  ComponentType<LocationManager> managerType_{LocationManager::kClassName, 1, FixedPool::kUnlimitedBlocks,
                                              LocationManager::kClassKey};
  ComponentType<Listener> listenerType_{Listener::kClassName, 8};
  ComponentType<GalaxyStandIn> galaxyType_{GalaxyStandIn::kClassName, 1};
  ComponentType<NeedsWorldServices> needsWorldType_{NeedsWorldServices::kClassName, 2};
  ComponentType<EventHubListener> hubListenerType_{EventHubListener::kClassName, 2};
  GameObjectHandle owner_;
  LocationManager* manager_ = nullptr;
  std::vector<std::string> heard_;
};

TEST_F(LocationManagerTest, APreparedSlotIsHeldBackUntilStartedAndItsListenersAreTold) {
  Prepared prepared;
  ILocationPreparedListener* listeners[] = {&prepared};
  manager_->PrepareLocation(1, "Here", false, listeners, 1, 0);
  // A reference, so the checks after StartLocation see the slot as it is then.
  const LocationManager::LocationSlot& slot = manager_->Slot(1);
  ASSERT_TRUE(slot.container.IsSet());
  ASSERT_TRUE(slot.location.IsSet());
  // No frame has run yet, so the listener was told inside PrepareLocation and not by a later
  // update.
  EXPECT_EQ(prepared.calls, 1);
  EXPECT_EQ(prepared.seen, slot.location);
  EXPECT_FALSE(slot.container.GetGoLiveFlag());
  EXPECT_FALSE(slot.location.GetGoLiveFlag());
  EXPECT_EQ(GameObject::FromHandle(slot.location)->Parent(), GameObject::FromHandle(slot.container));

  manager_->StartLocation(1);
  EXPECT_TRUE(FramesUntil([&] { return slot.location.GetState() >= NetObjectRecord::kReadyToGoLive; }));
  // Ten more frames give a location that is not held back the time to go live; without them the
  // next check would prove little.
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_FALSE(slot.location.IsLive()) << "started, but the flag holds it back";
  // Ready without being live: no delays are held.
  EXPECT_TRUE(manager_->IsLocationReady(1, nullptr, nullptr));
  // Preparing and starting do not make a slot current; that takes a switch or a cancel.
  EXPECT_EQ(manager_->CurrentSlot(), ILocationManager::kNoSlot);
}

// The manager's two event hubs are found on its object by their kinds'
// ids; each runs only its own subscribers, with the raiser's argument.
TEST_F(LocationManagerTest, TheTwoEventHubsAreFoundOnTheManagersObjectAndRunTheirOwnSubscribers) {
  Prototype("HubListener", {EventHubListener::kClassName});
  // Made below the manager's object, as the listener finds the hubs by searching its ancestors.
  GameObjectHandle child = Make("HubListener", true, owner_);
  GameObject::FromHandle(owner_)->GoLive();
  GameObject::FromHandle(child)->GoLive();
  ASSERT_TRUE(PassesUntil([&] { return child.IsLive(); }));
  auto* listener = ComponentOf<EventHubListener>(child);
  ASSERT_NE(listener, nullptr);
  // Compares addresses, which shows that hub 0 belongs to the frame kind and hub 1 to the late
  // kind, and not the other way round.
  EXPECT_EQ(listener->frameHub, &manager_->EventHub(0));
  EXPECT_EQ(listener->lateHub, &manager_->EventHub(1));
  float dt = 0.25f;
  manager_->EventHub(0).Run(&dt);
  dt = 0.5f;
  manager_->EventHub(1).Run(&dt);
  // Two runs and two entries in all: had either hub also run the other's subscriber, there would
  // be more.
  EXPECT_EQ(listener->heard,
            (std::vector<std::string>{"frame " + std::to_string(0.25f), "late " + std::to_string(0.5f)}));
  // Removes the listener while the manager and its hubs still exist, so that it can unsubscribe
  // from them.
  child.KillObject(0);
  Passes(3);
}

TEST_F(LocationManagerTest, ContainersAreMadeUnderTheGalaxyBesideTheManagerSoLocationsFindTheWorldsServices) {
  Prototype("Galaxy", {GalaxyStandIn::kClassName});
  Prototype("Scene", {NeedsWorldServices::kClassName});
  // The galaxy is a child of the manager's object. Climbing from a location then passes the
  // container, the galaxy with its star-system service and at last the manager, which is the chain
  // the "Scene" component needs.
  const GameObjectHandle galaxy = Make("Galaxy", true, owner_);
  ASSERT_TRUE(galaxy.IsSet());
  GameObject::FromHandle(owner_)->GoLive();
  GameObject::FromHandle(galaxy)->GoLive();

  manager_->PrepareLocation(2, "Scene", true, nullptr, 0, 0);
  const LocationManager::LocationSlot& slot = manager_->Slot(2);
  ASSERT_NE(GameObject::FromHandle(slot.container), nullptr);
  EXPECT_EQ(GameObject::FromHandle(slot.container)->Parent(), GameObject::FromHandle(galaxy));
  // If the location gets stuck, its own readiness text is printed, such as "world services not
  // found".
  ASSERT_TRUE(FramesUntil([&] { return slot.location.GetState() >= NetObjectRecord::kReadyToGoLive; }))
      << GameObject::FromHandle(slot.location)->ReadinessText().Text();
  EXPECT_TRUE(manager_->IsLocationReady(2, nullptr, nullptr));
}

TEST_F(LocationManagerTest, NotReadyReportsNameTheObjectThatIsBehind) {
  oStringA report;
  EXPECT_FALSE(manager_->IsLocationReady(0, nullptr, &report));
  // The container is looked at before the location, so an empty slot is reported as a missing
  // container, with state 1.
  EXPECT_STREQ(report.Text(), "Location container NoObject state=1 delay=[object not present]");

  Listener::closed = true;
  manager_->PrepareLocation(0, "Here", true, nullptr, 0, 0);
  const LocationManager::LocationSlot& slot = manager_->Slot(0);
  // Waits for the container alone. Once it is ready, the report moves on to the location, which
  // the closed gate still holds.
  ASSERT_TRUE(FramesUntil([&] { return slot.container.GetState() >= NetObjectRecord::kReadyToGoLive; }));
  for (int i = 0; i < 5; ++i) Frame();
  // A fresh string, so that the text checked below comes from this one call.
  report = oStringA();
  EXPECT_FALSE(manager_->IsLocationReady(0, nullptr, &report));
  const std::string text = report.Text();
  // rfind with position 0 tests for a prefix. The digits after "0x" differ from object to object,
  // so they are left out of the comparison.
  EXPECT_EQ(text.rfind("Location Here_0x", 0), 0u) << text;
  // State 5 is where the location stays while its first readiness phase is refused.
  EXPECT_NE(text.find(" state=5 delay="), std::string::npos) << text;
  EXPECT_NE(text.find("gate closed"), std::string::npos) << text;

  // Opening the gate is enough: readiness is asked again in later frames, with no call to the
  // manager.
  Listener::closed = false;
  EXPECT_TRUE(FramesUntil([&] { return manager_->IsLocationReady(0, nullptr, nullptr); }));
  manager_->CancelTransition();
  EXPECT_TRUE(FramesUntil([&] { return Live(0); }));
}

TEST_F(LocationManagerTest, DelaysAreCountedByNameAndOnlyTheIgnoredOneLetsTheSlotBeReady) {
  manager_->PrepareLocation(1, "Here", true, nullptr, 0, 0);
  const LocationManager::LocationSlot& slot = manager_->Slot(1);
  ASSERT_TRUE(FramesUntil([&] { return slot.location.GetState() >= NetObjectRecord::kReadyToGoLive; }));

  LocationDelay first, second, other;
  // Both tokens use the same name in the same slot; the report merges them into one entry with the
  // count 2.
  manager_->AddDelay(&first, 1, "EnterLocationProcessing");
  manager_->AddDelay(&second, 1, "EnterLocationProcessing");
  oStringA report;
  EXPECT_FALSE(manager_->IsLocationReady(1, nullptr, &report));
  EXPECT_STREQ(report.Text(), "LocationDelays 2xEnterLocationProcessing");
  // Ignoring the name passes over both tokens that carry it, and no other delay is left.
  EXPECT_TRUE(manager_->IsLocationReady(1, "EnterLocationProcessing", nullptr));

  manager_->AddDelay(&other, 1, "Streams");
  report = oStringA();
  // The ignored name also stays out of the text: of three tokens only "Streams" is reported.
  EXPECT_FALSE(manager_->IsLocationReady(1, "EnterLocationProcessing", &report));
  EXPECT_STREQ(report.Text(), "LocationDelays 1xStreams");

  // Resetting a token gives up its delay. "Streams" goes altogether and the other name falls from
  // 2 to 1.
  other.reset();
  first.reset();
  report = oStringA();
  // The result says whether a delay remains after the ignored name. The same string goes to both
  // calls, and the exact text below shows that this one left nothing in it.
  EXPECT_FALSE(manager_->DescribeDelays(1, "EnterLocationProcessing", &report));
  EXPECT_TRUE(manager_->DescribeDelays(1, nullptr, &report));
  EXPECT_STREQ(report.Text(), "LocationDelays 1xEnterLocationProcessing");
  second.reset();
  // The report may be null when only the answer matters.
  EXPECT_FALSE(manager_->DescribeDelays(1, nullptr, nullptr));
  EXPECT_TRUE(manager_->IsLocationReady(1, nullptr, nullptr));
  // A token may outlive its manager's slot table holder.
  manager_->AddDelay(&first, 2, "Late");
  // Slot 2 has never been prepared here, so delays can be held on an empty slot, and a token that
  // was reset can be used again.
  EXPECT_TRUE(manager_->DescribeDelays(2, nullptr, nullptr));
}

TEST_F(LocationManagerTest, GoingOnToTheNextSlotAnnouncesThenSwitchesAndLetsItGoLive) {
  LiveInSlotZero("Here");
  EXPECT_TRUE(TakeHeard().empty());
  manager_->PrepareLocation(1, "There", true, nullptr, 0, 0);
  // Copies of the handles, because the switch clears slot 0 and the later checks still need both
  // locations.
  const GameObjectHandle here = manager_->Slot(0).location;
  const GameObjectHandle there = manager_->Slot(1).location;
  // Heard without a frame in between: preparing a second location tells the source first and then
  // the target.
  EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"Here PreparedAsSource There", "There PreparedAsTarget Here"}));
  ASSERT_TRUE(FramesUntil([&] { return there.GetState() >= NetObjectRecord::kReadyToGoLive; }));
  // Ready but held back, since only the switch lets the target go live.
  EXPECT_FALSE(there.IsLive());

  GameObjectHandle left;
  manager_->GotoLocation(1, true, &left);
  // The location being left is handed out by the call itself, before the switch has run.
  EXPECT_EQ(left, here);
  ASSERT_TRUE(FramesUntil([&] { return !manager_->SwitchPending(); }));
  // Both announcements come before both completions, and in each pair the location being left
  // hears first.
  EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"Here DepartureAnnounced There", "There ArrivalAnnounced Here",
                                                   "Here DepartedTo There", "There ArrivedFrom Here"}));
  EXPECT_EQ(manager_->CurrentSlot(), 1u);
  EXPECT_FALSE(manager_->Slot(0).location.IsSet()) << "the previous slot was cleared";
  EXPECT_TRUE(FramesUntil([&] { return there.IsLive(); }));
}

TEST_F(LocationManagerTest, ATransitionInTheSpareSlotIsPromotedToSlotZero) {
  // Kind 2 with no current slot links nothing and still promotes slot 2.
  manager_->PrepareLocation(2, "Here", true, nullptr, 0, 0);
  ASSERT_TRUE(FramesUntil([&] { return manager_->Slot(2).location.GetState() >= NetObjectRecord::kReadyToGoLive; }));
  manager_->GotoLocation(2, false, nullptr);
  ASSERT_TRUE(FramesUntil([&] { return !manager_->SwitchPending(); }));
  // Slot 2 is only a staging place: after the switch its location is in slot 0, and that is the
  // current slot.
  ASSERT_EQ(manager_->CurrentSlot(), 0u);
  EXPECT_TRUE(TakeHeard().empty());
  ASSERT_TRUE(FramesUntil([&] { return Live(0); }));
  const GameObjectHandle here = manager_->Slot(0).location;
  // Fetched before the switch, since afterwards slot 0 refers to another container.
  auto* oldAdmin = ComponentOf<LocationAdmin>(manager_->Slot(0).container);
  ASSERT_NE(oldAdmin, nullptr);

  manager_->PrepareLocation(2, "Tunnel", true, nullptr, 0, 0);
  const GameObjectHandle tunnel = manager_->Slot(2).location;
  ASSERT_TRUE(FramesUntil([&] { return tunnel.GetState() >= NetObjectRecord::kReadyToGoLive; }));
  // Drops the two callbacks from preparing "Tunnel", so the next take holds only those of the
  // switch.
  TakeHeard();
  manager_->GotoLocation(2, false, nullptr);
  ASSERT_TRUE(FramesUntil([&] { return !manager_->SwitchPending(); }));
  EXPECT_EQ(oldAdmin->GetState(), 3) << "the left location's container was cleared";
  EXPECT_EQ(TakeHeard(), (std::vector<std::string>{"Here DepartureAnnounced Tunnel", "Tunnel ArrivalAnnounced Here",
                                                   "Here DepartedTo Tunnel", "Tunnel ArrivedFrom Here"}));
  EXPECT_EQ(manager_->CurrentSlot(), 0u);
  // The same handle as before the switch: the location was moved between slots, not made again.
  EXPECT_EQ(manager_->Slot(0).location, tunnel);
  EXPECT_FALSE(manager_->Slot(2).location.IsSet());
  EXPECT_FALSE(manager_->Slot(1).location.IsSet());
  EXPECT_TRUE(FramesUntil([&] { return tunnel.IsLive(); }));
  // Clearing the old container takes its location along, but the object goes over later frames, so
  // this has to wait.
  EXPECT_TRUE(FramesUntil([&] { return GameObject::FromHandle(here) == nullptr; }));
}

TEST_F(LocationManagerTest, ClearingALiveSlotSetsItsContainerStateThreeAndCancelReturnsToSlotZero) {
  manager_->PrepareLocation(1, "There", true, nullptr, 0, 0);
  ASSERT_TRUE(FramesUntil([&] { return manager_->Slot(1).location.GetState() >= NetObjectRecord::kReadyToGoLive; }));
  auto* admin = ComponentOf<LocationAdmin>(manager_->Slot(1).container);
  ASSERT_NE(admin, nullptr);
  // A prepared container that has not been cleared is in state 4.
  EXPECT_EQ(admin->GetState(), 4);
  // Kept as a copy because ClearLocation empties the slot, while the object itself stays for some
  // frames.
  const GameObjectHandle container = manager_->Slot(1).container;
  manager_->ClearLocation(1);
  // Read right after the call and before a frame, as the container goes in the frames that follow.
  EXPECT_EQ(admin->GetState(), 3);
  EXPECT_FALSE(manager_->Slot(1).container.IsSet());
  EXPECT_TRUE(FramesUntil([&] { return GameObject::FromHandle(container) == nullptr; }));

  manager_->PrepareLocation(0, "Here", false, nullptr, 0, 0);
  // Slot 0 is prepared unstarted and then started, so two slots are filled when the cancel comes.
  manager_->StartLocation(0);
  manager_->PrepareLocation(2, "Tunnel", true, nullptr, 0, 0);
  ASSERT_TRUE(FramesUntil([&] { return manager_->Slot(0).location.GetState() >= NetObjectRecord::kReadyToGoLive; }));
  // Drops the location in slot 2 at once and makes slot 0 current; slot 0 may then go live, which
  // takes frames.
  manager_->CancelTransition();
  EXPECT_FALSE(manager_->Slot(2).location.IsSet());
  EXPECT_EQ(manager_->CurrentSlot(), 0u);
  EXPECT_TRUE(FramesUntil([&] { return Live(0); }));
}

TEST_F(LocationManagerTest, ObjectsAreMadeInTheSlotWhosePlaceHasTheAddress) {
  LiveInSlotZero("Here");
  Prototype("Bare", {});
  auto* admin = ComponentOf<LocationAdmin>(manager_->Slot(0).container);
  ASSERT_NE(admin, nullptr);
  const uint64_t address = 0x1234567ull;
  admin->SetLocation(PlaceAt(address, 0.0, 0.0, 0.0));
  // The upper 32 bits are 9 and the lower 32 bits are 1, giving 0x0000000900000001.
  const uint64_t id = (uint64_t{9} << 32) | 1u;
  // One off the address set above, so no slot's place matches and the request is not queued
  // anywhere.
  manager_->QueueObjectAt(id, address + 1, "Bare", ObjectParamBits{}, 0, 0);
  EXPECT_EQ(admin->QueuedCount(), 0u);
  manager_->QueueObjectAt(id, address, "Bare", ObjectParamBits{}, 0, 0);
  EXPECT_EQ(admin->QueuedCount(), 1u);
  manager_->CreateQueuedObjects();
  // Fetches the record by id, as CreateQueuedObjects hands back no handle.
  GameObjectHandle made = context_.FindOrCreateRecord(id, false);
  Keep(made);
  // A record alone would not prove that the object was made; having come this far in its states
  // does.
  EXPECT_GE(made.GetState(), NetObjectRecord::kAwaitingReadyToGoLive);
}

}  // namespace
