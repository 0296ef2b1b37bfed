// The reverb manager and its reverb objects over zones whose answers the
// tests set (the first zone on send 0, crossfades, priorities, zero weights,
// the fade out and the one clearing, weights followed once settled, the
// last release, the readiness waits), and the reverb zone component's
// shapes in a small object world (the curve, the location sphere, the
// station interior's fade, the docking bay's pad, a missing locator and
// kinds that make no zone).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/star_system.h"
#include "game/audio/audio_reverb_manager.h"
#include "game/audio/audio_reverb_zone.h"
#include "game/audio/audio_service.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/ship_module.h"
#include "platform/sound/ssnd_log.h"
#include "platform/sound/ssnd_types.h"
#include "src/core/app/subscriber_hub.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/galaxy/kilnstar_stub.h"
#include "tests/game/audio/recording_audio.h"
#include "tests/game/launch_pad_stub.h"
#include "tests/support/arena_data_block.h"

namespace {

// A zone whose answers are fixed by the test: `active` and `weight` may change between frames,
// while id, priority and bus are set once. GetWeight ignores the position it is given, so the
// manager tests need no geometry, and tests keep ownership because AddZone takes a plain pointer.
class SetZone final : public IAudioReverbZone {
 public:
  SetZone(int32_t id, float priority, uint32_t bus) : id_(id), priority_(priority), bus_(bus) {}
  bool IsActive() const override { return active; }
  int32_t GetZoneId() const override { return id_; }
  uint32_t GetAuxBusId() const override { return bus_; }
  float GetWeight(const oVector4&) override { return weight; }
  float GetPriority() const override { return priority_; }
  bool active = true;
  float weight = 0.0f;

 private:
  int32_t id_;
  float priority_;
  uint32_t bus_;
};

// Counts the logged send calls for one object that carried exactly `count` sends. A count of 0 is
// the call that clears the sends, so Sends(7, 0) counts clearings and Sends(7, 2) counts ordinary
// updates.
size_t Sends(uint64_t object, uint32_t count) {
  return ssnd::log::CountOf("SetGameObjectAuxSendValues " + std::to_string(object) + " " + std::to_string(count));
}

// Drives one manager and one reverb object by hand, without a game object around them. Time passes
// only through Frame, so every fade value below follows from the dt passed in.
class ReverbManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    // The sound log is shared by all tests in the process, so it has to be emptied before anything
    // here is counted.
    ssnd::log::Clear();
    manager_ = std::make_unique<AudioReverbManagerComponent>(nullptr, nullptr);
    hook_ = manager_->CreateHook();
    // The engine id gives the object a name in the log; the tests count their calls under 7. An
    // object that never gets an id sends nothing.
    hook_->SetEngineId(7);
    // Borrowed, not owned: the reverb object lives as long as references to the hook remain, so
    // object_ must not be used after the last Release.
    object_ = manager_->ReverbObjects().front();
  }
  void TearDown() override {
    // A test that gives up the last reference itself must set hook_ to null, or it would be
    // released a second time here.
    if (hook_ != nullptr) hook_->Release();
    manager_.reset();
  }
  void Frame(float dt) { manager_->Update(dt); }

  std::unique_ptr<AudioReverbManagerComponent> manager_;
  IAudioStateHook* hook_ = nullptr;
  AudioReverbObject* object_ = nullptr;
};

TEST_F(ReverbManagerTest, TheFirstZoneComesInOnSendZeroOverOneSecond) {
  SetZone zone(1, 1.0f, 501);
  zone.weight = 0.8f;
  manager_->AddZone(&zone);
  // The way from 0 to the full weight takes one second, so each quarter second adds 0.8 * 0.25 =
  // 0.2. The fifth frame shows that the value stops at the target and doesn't run past it.
  const float expected[] = {0.2f, 0.4f, 0.6f, 0.8f, 0.8f};
  for (float value : expected) {
    SCOPED_TRACE(value);
    Frame(0.25f);
    EXPECT_EQ(object_->CurrentSend(), 0);
    EXPECT_EQ(object_->CurrentZoneId(), 1);
    EXPECT_EQ(object_->Send(0).auxBusId, 501u);
    EXPECT_NEAR(object_->Send(0).value, value, 1e-6f);
    EXPECT_FLOAT_EQ(object_->Send(1).value, 0.0f);
  }
  EXPECT_FALSE(object_->Send(0).fading);
  // Both sends go out together in one call per frame, also in the fifth frame, where the value no
  // longer changes.
  EXPECT_EQ(Sends(7, 2), 5u);
  // Settled: a new weight is taken at once.
  zone.weight = 0.3f;
  // A hundredth of a second would be far too short for a fade, so reaching 0.3 here shows that the
  // ramp belongs to the change of zone and not to later changes of weight.
  Frame(0.01f);
  EXPECT_FLOAT_EQ(object_->Send(0).value, 0.3f);
}

TEST_F(ReverbManagerTest, MovingToAnotherZoneOfTheSamePriorityCrossfades) {
  SetZone a(1, 1.0f, 501), b(2, 1.0f, 502);
  a.weight = 1.0f;
  manager_->AddZone(&a);
  manager_->AddZone(&b);
  // A full second completes the first fade, so the crossfade starts from a settled 1.0 on send 0.
  Frame(1.0f);
  ASSERT_FLOAT_EQ(object_->Send(0).value, 1.0f);
  a.weight = 0.0f;
  b.weight = 1.0f;
  struct Step {
    float old, incoming;
  };
  // The new zone takes the free send 1 while the old one runs out on send 0. Over one second both
  // move by 0.5 per half-second frame: 1.0, 0.5, 0.0 against 0.0, 0.5, 1.0. The current zone and
  // send switch in the first frame, not when the fade is over.
  for (const Step& step : {Step{0.5f, 0.5f}, Step{0.0f, 1.0f}}) {
    Frame(0.5f);
    EXPECT_EQ(object_->CurrentZoneId(), 2);
    EXPECT_EQ(object_->CurrentSend(), 1);
    EXPECT_EQ(object_->Send(1).auxBusId, 502u);
    EXPECT_FLOAT_EQ(object_->Send(0).value, step.old);
    EXPECT_FLOAT_EQ(object_->Send(1).value, step.incoming);
  }
}

TEST_F(ReverbManagerTest, AHigherPriorityZoneHoldsAnObjectOnlyWhileItGivesWeight) {
  SetZone low(1, 1.0f, 501), high(2, 5.0f, 502), first(3, 5.0f, 503);
  // `first` shares the priority of `high` but is inactive. It takes its place in the sorted list,
  // yet is passed over when a zone is chosen.
  first.active = false;
  manager_->AddZone(&low);
  manager_->AddZone(&high);
  manager_->AddZone(&first);
  ASSERT_EQ(manager_->Zones().size(), 3u);
  EXPECT_EQ(manager_->Zones()[0], &high) << "priority first, then the order of adding";
  EXPECT_EQ(manager_->Zones()[1], &first);
  struct Case {
    const char* label;
    float high, low;
    int32_t zone;
  };
  // The choice goes by priority before weight: 0.1 at priority 5 beats 0.9 at priority 1. Only
  // when the higher priority gives 0 does the lower one get its turn, and when all give 0 the
  // first active zone in list order is taken, here zone 2.
  const Case cases[] = {
      {"high gives nothing", 0.0f, 0.6f, 1},
      {"any weight of the higher priority wins", 0.1f, 0.9f, 2},
      {"every zone gives 0: the first active one", 0.0f, 0.0f, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    high.weight = c.high;
    low.weight = c.low;
    // Two seconds are longer than the one-second fade, so each case ends settled and the next
    // doesn't start in the middle of a crossfade.
    Frame(2.0f);
    EXPECT_EQ(object_->CurrentZoneId(), c.zone);
  }
  EXPECT_FLOAT_EQ(object_->Send(object_->CurrentSend()).value, 0.0f);

  manager_->RemoveZone(&first);
  SetZone stranger(9, 1.0f, 0);
  // Removing a zone that was never added leaves the list as it is: of the three zones only `first`
  // has gone.
  manager_->RemoveZone(&stranger);
  EXPECT_EQ(manager_->Zones().size(), 2u);
}

TEST_F(ReverbManagerTest, WithoutActiveZonesTheSendFadesOutAndIsClearedOnce) {
  SetZone zone(1, 1.0f, 501);
  zone.weight = 1.0f;
  manager_->AddZone(&zone);
  Frame(1.0f);
  zone.active = false;
  Frame(0.5f);
  // The zone id drops to -1 in the first frame without an active zone, although the send still
  // sounds at 0.5. The id therefore doesn't tell whether a send is silent.
  EXPECT_EQ(object_->CurrentZoneId(), -1);
  EXPECT_FLOAT_EQ(object_->Send(0).value, 0.5f);
  EXPECT_EQ(Sends(7, 0), 0u);
  Frame(0.5f);
  EXPECT_FLOAT_EQ(object_->Send(0).value, 0.0f);
  EXPECT_FALSE(object_->SendsApplied()) << "cleared in the frame the fade ends";
  // Further idle frames must not repeat the clearing call; the count stays at 1 because the object
  // remembers through SendsApplied that nothing is set any more.
  for (int i = 0; i < 3; ++i) Frame(0.5f);
  EXPECT_FALSE(object_->SendsApplied());
  EXPECT_EQ(Sends(7, 0), 1u);
}

TEST_F(ReverbManagerTest, TheLastReleaseClearsTheSendsAndForgetsTheObject) {
  manager_->Zones();
  EXPECT_EQ(manager_->NextZoneId(), 1);
  EXPECT_EQ(manager_->NextZoneId(), 2);
  // CreateHook hands the hook over with one reference already counted. AddRef makes two, the first
  // Release leaves one and the object stays listed; the second Release ends it.
  hook_->AddRef();
  hook_->Release();
  EXPECT_EQ(manager_->ReverbObjects().size(), 1u);
  hook_->Release();
  hook_ = nullptr;
  EXPECT_TRUE(manager_->ReverbObjects().empty());
  EXPECT_EQ(Sends(7, 0), 1u);

  // An object without an engine id sends nothing (the kit's id of no object
  // names its global object).
  IAudioStateHook* unplaced = manager_->CreateHook();
  SetZone zone(1, 1.0f, 501);
  zone.weight = 1.0f;
  manager_->AddZone(&zone);
  Frame(0.5f);
  unplaced->Release();
  // The number is the largest 64-bit value, the id an object has before SetEngineId. Neither the
  // frame nor the release may send under it.
  EXPECT_EQ(ssnd::log::CountOf("SetGameObjectAuxSendValues 18446744073709551615"), 0u);
}

TEST_F(ReverbManagerTest, ReadinessReportsWhatIsStillRegisteredAndAnObjectOutlivesItsManager) {
  audio_test::RecordingAudio audio;
  // The service is registered but not ready, so the second phase has something to name in its
  // report.
  audio.ready = false;
  ServiceRegistry services;
  services.Register(InterfaceIdFor<IAudioService>(), static_cast<IAudioService*>(&audio));
  manager_->BindServices(services);
  ReadinessReporter second(true);
  // Both phases return true while the report still lists what is being waited for. The manager is
  // active after phase 2 and inactive after phase 4, whatever is still registered then.
  EXPECT_TRUE(manager_->ReadinessPhase2(second));
  EXPECT_TRUE(manager_->IsActive());
  EXPECT_NE(std::string(second.Text().Text()).find("IAudioService"), std::string::npos);
  SetZone zone(1, 1.0f, 501);
  manager_->AddZone(&zone);
  ReadinessReporter fourth(true);
  EXPECT_TRUE(manager_->ReadinessPhase4(fourth));
  EXPECT_FALSE(manager_->IsActive());
  const std::string text = fourth.Text().Text();
  EXPECT_NE(text.find("waiting for all reverb zones to be unregistered"), std::string::npos);
  EXPECT_NE(text.find("waiting for all reverb objects to be unregistered"), std::string::npos);

  // The audio object still holds its reverb object when the manager goes.
  manager_.reset();
  // The release after the manager's end still clears the sends once, so the reverb object must not
  // reach back into the manager at that point.
  hook_->Release();
  hook_ = nullptr;
  EXPECT_EQ(Sends(7, 0), 1u);
}

TEST(ReverbZoneCurveTest, TheCurveFallsFromOneAtTheCentreToZeroAtTheRadius) {
  struct Case {
    float distance, exponent, weight;
  };
  const Case cases[] = {
      {0.0f, 0.0f, 1.0f},   {50.0f, 0.0f, 0.5f},  {50.0f, std::log(2.0f), 0.25f},
      {100.0f, 0.0f, 0.0f}, {120.0f, 0.0f, 0.0f}, {75.0f, 0.0f, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    EXPECT_NEAR(ReverbZoneCurve(c.distance, 100.0f, c.exponent), c.weight, 1e-5f);
  }
}

// --- The zone component in an object world -------------------------------------------

class StillLocation final : public ILocation {
 public:
  bool IsValid() const override { return true; }
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  uint64_t GetBodyAddress() const override { return body; }
  oMatrix44 transform = oMatrix44::Identity();
  uint64_t body = 0;
};

// Stands in for the game's conditions. The condition it hands out keeps a pointer to inStation, so
// a test can flip the flag later and the zone sees it without asking again; `asked` records the
// texts requested.
class ZoneConditions final : public IAudioConditionManager {
 public:
  class InStation final : public AudioCondition {
   public:
    explicit InStation(const bool* on) : on_(on) {}
    bool Evaluate() override { return *on_; }

   private:
    const bool* on_;
  };
  bool IsReady() const override { return true; }
  AudioCondition* GetCondition(const char* text) override {
    asked.push_back(text);
    auto* condition = new InStation(&inStation);
    // The reference is taken on behalf of the caller, who has to release it.
    condition->AddRef();
    return condition;
  }
  bool IsPlayerInDockingBay() const override { return inBay; }
  GameObjectHandle GetPlayerShip() const override { return playerShip; }
  bool inStation = false;
  bool inBay = false;
  GameObjectHandle playerShip;
  std::vector<std::string> asked;
};

// The two sides differ on purpose, 30 by 50, so that a test can tell which of them the zone takes
// as its radius.
class Pad final : public LaunchPadStub {
 public:
  oMatrix44 GetLandingPointWorld() const override { return point; }
  void GetPadSize(float* width, float* length) const override {
    *width = 30.0f;
    *length = 50.0f;
  }
  oMatrix44 point = oMatrix44::Identity();
};

class BayDocking final : public IDocking {
 public:
  bool IsInDockingStates4To8() const override { return false; }
  ILaunchPad* GetAssignedPad() const override { return pad; }
  Pad* pad = nullptr;
};

// Finds no output under any name, which makes every locator a missing one.
class NoLocatorRig final : public IKinematicRig {
 public:
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
};

// Bodies by address, as the test lists them.
class ListedBodies final : public KilnstarStub {
 public:
  // An address that isn't listed gives an empty reference, so a zone can also meet a body that
  // can't be found.
  SystemBodyRef FindBody(BodyAddress address) override {
    for (const auto& [listed, body] : bodies) {
      if (listed == address.Value()) return SystemBodyRef(body, false);
    }
    return SystemBodyRef();
  }
  std::vector<std::pair<uint64_t, SystemBody*>> bodies;
};

struct ZoneFakes {
  StillLocation location;
  StillLocation shipLocation;
  ListedBodies bodies;
  ZoneConditions conditions;
  BayDocking docking;
  NoLocatorRig rig;
  Pad pad;
};
// Components are built from a class name with only an owner and data, so they reach the test's
// fakes through this pointer. It must be set whenever ZoneServices or ShipServices registers or
// clears its interfaces.
ZoneFakes* gZoneFakes = nullptr;

class ZoneServices final : public ComponentBase {
 public:
  ZoneServices(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, &gZoneFakes->location, clearing);
    RegisterInterface<IAudioConditionManager>(registry, &gZoneFakes->conditions, clearing);
    RegisterInterface<IDocking>(registry, &gZoneFakes->docking, clearing);
    RegisterInterface<IKinematicRig>(registry, &gZoneFakes->rig, clearing);
    RegisterInterface<IKilnstar>(registry, &gZoneFakes->bodies, clearing);
  }
};

// Gives the player's ship a location of its own, apart from the zone object's, so the body near
// the ship can be changed alone.
class ShipServices final : public ComponentBase {
 public:
  ShipServices(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, &gZoneFakes->shipLocation, clearing);
  }
};

class ReverbZoneTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    gZoneFakes = &fakes_;
    fakes_.docking.pad = &fakes_.pad;
    block_ = std::make_unique<ArenaDataBlock>();
    // The zone's updates arrive through this hub; Listen runs the same one to play the part of the
    // audio frame.
    global_.Register(InterfaceIdFor<AudioUpdateHub>(), &hub_);
  }
  void TearDown() override {
    // The object world goes first, because components that clear their services on the way still
    // read gZoneFakes.
    ObjectWorld::TearDown();
    gZoneFakes = nullptr;
  }
  // The block's strings are reached through the resource arena, so the block has to be given up
  // while the arena still runs.
  void BeforeArenaStops() override { block_.reset(); }
  Ptr32<const char> Text(const char* text) {
    return Ptr32<const char>(static_cast<const char*>(ResourceArena::Get()->PointerAt(block_->Text(text))));
  }
  // A live object with the services, the manager and one zone.
  AudioReverbZoneComponent* Zone(int32_t kind, float radius, float exponent = 0.0f) {
    data_ = {kind, Text("Reverb_Hangar"), radius, exponent, 2.0f, Text("Centre")};
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Station"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("ZoneServices"));
    EXPECT_TRUE(prototypes_.back()->AddComponent(AudioReverbManagerComponent::kClassName));
    // The zone must be added last: the return below takes the last component and casts it without
    // a check.
    EXPECT_TRUE(prototypes_.back()->AddComponent(AudioReverbZoneComponent::kClassName, &data_, sizeof(data_)));
    handle_ = Create(*prototypes_.back());
    GameObject* object = GameObject::FromHandle(handle_);
    if (object == nullptr) return nullptr;
    object->GoLive();
    PassUntil([object] { return object->IsActive(); });
    EXPECT_TRUE(object->IsActive());
    // The lookup result is first cast to the interface it was registered as and only then to the
    // component, since the two pointers need not be the same address.
    manager_ = static_cast<AudioReverbManagerComponent*>(
        static_cast<IAudioReverbManager*>(object->LookupInterface(InterfaceIdFor<IAudioReverbManager>())));
    return static_cast<AudioReverbZoneComponent*>(object->Components().back());
  }
  // Passes one audio frame. The listener and the argument live only for this call, so a subscriber
  // must not keep pointers to them. The position here decides activity; GetWeight gets its own
  // position in each test.
  void Listen(float dt, const oVector4& position) {
    AudioListenerState listener;
    listener.position = position;
    AudioUpdateArgument argument{dt, &listener};
    hub_.Run(&argument);
  }

  // The names given here are the ones AddComponent looks up, so they must match the strings used
  // in Zone and in the ring test.
  ComponentType<ZoneServices> servicesType_{"ZoneServices", 4};
  ComponentType<ShipServices> shipType_{"ShipServices", 1};
  ComponentType<AudioReverbManagerComponent> managerType_{AudioReverbManagerComponent::kClassName, 1};
  ComponentType<AudioReverbZoneComponent> zoneType_{AudioReverbZoneComponent::kClassName, 4};
  AudioUpdateHub hub_;
  ZoneFakes fakes_;
  std::unique_ptr<ArenaDataBlock> block_;
  AudioReverbZoneData data_ = {};
  GameObjectHandle handle_;
  AudioReverbManagerComponent* manager_ = nullptr;
};

TEST_F(ReverbZoneTest, ALocationSphereIsActiveWithinTwiceItsRadius) {
  AudioReverbZoneComponent* zone = Zone(AudioReverbZoneComponent::kLocationSphere, 100.0f);
  ASSERT_NE(zone, nullptr);
  ASSERT_NE(manager_, nullptr);
  ASSERT_EQ(manager_->Zones().size(), 1u);
  EXPECT_EQ(zone->GetZoneId(), 1);
  EXPECT_EQ(zone->GetAuxBusId(), ssnd::HashName("Reverb_Hangar"));
  EXPECT_FLOAT_EQ(zone->GetPriority(), 2.0f);
  struct Case {
    float listener;
    bool active;
  };
  // The limit for a radius of 100 is 200 and belongs to the active range; 250 is outside it.
  for (const Case& c : {Case{150.0f, true}, Case{200.0f, true}, Case{250.0f, false}}) {
    SCOPED_TRACE(c.listener);
    Listen(0.1f, oVector4(c.listener, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(zone->IsActive(), c.active);
  }
  // The last listener was at 250, so the zone is inactive here and still answers with its curve: 1
  // - 50 / 100 = 0.5. For this kind the weight doesn't depend on activity.
  EXPECT_FLOAT_EQ(zone->GetWeight(oVector4(0.0f, 50.0f, 0.0f, 1.0f)), 0.5f);
  EXPECT_FLOAT_EQ(zone->GetWeight(oVector4(0.0f, 100.0f, 0.0f, 1.0f)), 0.0f);

  GameObject::FromHandle(handle_)->Kill(0);
  PassUntil([this] { return manager_->Zones().empty(); });
  EXPECT_TRUE(manager_->Zones().empty()) << "deactivation unregisters the zone";
}

TEST_F(ReverbZoneTest, TheStationInteriorFadesItsWeightButLeavesAtOnce) {
  AudioReverbZoneComponent* zone = Zone(AudioReverbZoneComponent::kStationInterior, 0.0f);
  ASSERT_NE(zone, nullptr);
  // The condition is requested once, when the zone activates, and only evaluated afterwards.
  ASSERT_EQ(fakes_.conditions.asked.size(), 1u);
  EXPECT_EQ(fakes_.conditions.asked[0], "PlayerIsInStation");
  struct Step {
    bool inStation;
    bool active;
    float weight;
  };
  // Activity follows the condition in the same update, while the weight moves by 1 per second, 0.5
  // in each step. After leaving, the weight still passes through 0.5 although the zone is already
  // inactive.
  const Step steps[] = {
      {false, false, 0.0f}, {true, true, 0.5f},   {true, true, 1.0f},
      {true, true, 1.0f},   {false, false, 0.5f}, {false, false, 0.0f},
  };
  for (const Step& step : steps) {
    fakes_.conditions.inStation = step.inStation;
    Listen(0.5f, oVector4::Zero());
    EXPECT_EQ(zone->IsActive(), step.active);
    EXPECT_FLOAT_EQ(zone->GetWeight(oVector4::Zero()), step.weight);
  }
}

TEST_F(ReverbZoneTest, TheDockingBayUsesTheLargerSizeOfItsPad) {
  fakes_.pad.point.translation = oVector4(0.0f, 0.0f, 10.0f, 1.0f);
  AudioReverbZoneComponent* zone = Zone(AudioReverbZoneComponent::kDockingBay, 0.0f);
  ASSERT_NE(zone, nullptr);
  Listen(0.1f, oVector4::Zero());
  EXPECT_FALSE(zone->IsActive());
  // Outside the bay the weight is 0 even at the pad's own centre, unlike the location sphere,
  // which keeps its curve while inactive.
  EXPECT_FLOAT_EQ(zone->GetWeight(oVector4(0.0f, 0.0f, 10.0f, 1.0f)), 0.0f);
  fakes_.conditions.inBay = true;
  Listen(0.1f, oVector4::Zero());
  EXPECT_TRUE(zone->IsActive());
  // The pad lies at z = 10, so z = 35 is 25 m away and weighs 1 - 25 / 50 = 0.5; z = 60 is exactly
  // at the radius and weighs 0. The radius of 0 in the zone's data plays no part.
  EXPECT_FLOAT_EQ(zone->GetWeight(oVector4(0.0f, 0.0f, 35.0f, 1.0f)), 0.5f) << "radius 50 about the pad";
  EXPECT_FLOAT_EQ(zone->GetWeight(oVector4(0.0f, 0.0f, 60.0f, 1.0f)), 0.0f);
}

TEST_F(ReverbZoneTest, KindsThatMakeNoZoneAndAMissingLocatorStayInactive) {
  // Collects from before the first zone is made, so that messages written during activation are
  // counted as well.
  object_test::LogLines log;
  for (int32_t kind :
       {int32_t{AudioReverbZoneComponent::kLocatorSphere}, int32_t{AudioReverbZoneComponent::kPlanetRing}, 9, -1}) {
    SCOPED_TRACE(kind);
    // Each pass makes a new object and leaves the earlier ones in the world, so the counts below
    // cover all four zones together.
    AudioReverbZoneComponent* zone = Zone(kind, 100.0f);
    ASSERT_NE(zone, nullptr);
    Listen(0.1f, oVector4::Zero());
    EXPECT_FALSE(zone->IsActive());
    EXPECT_FLOAT_EQ(zone->GetWeight(oVector4::Zero()), 0.0f);
  }
  EXPECT_EQ(log.CountContaining("AudioReverbZone: no locator 'Centre'"), 1u);
  EXPECT_EQ(log.CountContaining("AudioReverbZone: kind 4"), 0u) << "a ring zone without a player ship says nothing";
  EXPECT_EQ(log.CountContaining("AudioReverbZone: kind 9 makes no zone"), 1u);
  EXPECT_EQ(log.CountContaining("AudioReverbZone: kind -1 makes no zone"), 1u);
}

TEST_F(ReverbZoneTest, APlanetRingZoneWeighsTheDistanceToTheRingOfThePlayersBody) {
  // A ring about a star at the origin: inner 1e7, outer 2e7 m, 1,000 m thick.
  StarSystem system(nullptr, SystemRequestRef(), 0);
  StarBody* star = body_factory::MakeStar(nullptr, nullptr, &system);
  star->radius = 7.0e8f;
  RingBody* ring = body_factory::MakeRing(kBodyRing, nullptr, star, &system, 1.0e7, 2.0e7, 1.0e3, Orbit());
  system.Link();
  fakes_.bodies.bodies = {{0x1234, ring}, {0x5678, star}};
  prototypes_.push_back(std::make_unique<ObjectPrototype>("PlayerShip"));
  ASSERT_TRUE(prototypes_.back()->AddComponent("ShipServices"));
  fakes_.conditions.playerShip = Create(*prototypes_.back());
  GameObject::FromHandle(fakes_.conditions.playerShip)->GoLive();
  // The ship must be live before the zone is made, since the zone looks up the ship's body when it
  // activates.
  PassUntil([this] { return fakes_.conditions.playerShip.IsLive(); });
  ASSERT_TRUE(fakes_.conditions.playerShip.IsLive());

  fakes_.shipLocation.body = 0x1234;
  AudioReverbZoneComponent* zone = Zone(AudioReverbZoneComponent::kPlanetRing, 2000.0f);
  ASSERT_NE(zone, nullptr);
  Listen(0.1f, oVector4::Zero());
  EXPECT_TRUE(zone->IsActive());
  struct Case {
    float x, y, weight;
  };
  // Above the ring (its plane y = 0, half thickness 500), inside it, and
  // beyond its outer edge.
  for (const Case& c : {Case{1.5e7f, 0.0f, 1.0f}, Case{1.5e7f, 1500.0f, 0.5f}, Case{1.5e7f, 3000.0f, 0.0f},
                        Case{2.0e7f + 1000.0f, 500.0f, 0.5f}, Case{1.0e7f - 2500.0f, 0.0f, 0.0f}}) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    EXPECT_NEAR(zone->GetWeight(oVector4(c.x, c.y, 0.0f, 1.0f)), c.weight, 1e-3f);
  }
  // The body stays bound while the ship moves on, until the next activation.
  fakes_.shipLocation.body = 0x5678;
  Listen(0.1f, oVector4::Zero());
  EXPECT_TRUE(zone->IsActive());
  // Called directly to bind again without building a new object; the ship's address now leads to
  // the star.
  zone->OnDeactivated();
  zone->OnActivated();
  Listen(0.1f, oVector4::Zero());
  EXPECT_FALSE(zone->IsActive()) << "a star is no ring";
  EXPECT_FLOAT_EQ(zone->GetWeight(oVector4(1.5e7f, 0.0f, 0.0f, 1.0f)), 0.0f);
  // A ship gone keeps the body last bound.
  fakes_.shipLocation.body = 0x1234;
  // The address leads to the ring again, so a fresh lookup would make the zone active. It stays
  // inactive because without a ship the star remains bound.
  fakes_.conditions.playerShip = GameObjectHandle();
  zone->OnDeactivated();
  zone->OnActivated();
  Listen(0.1f, oVector4::Zero());
  EXPECT_FALSE(zone->IsActive());
  // The star system is local to this test and ends before TearDown, so the zone that bound one of
  // its bodies has to be deactivated first.
  GameObject::FromHandle(handle_)->Kill(0);
  PassUntil([this] { return manager_->Zones().empty(); });
}

}  // namespace
