// The player character as the game flow drives it: the host makes the
// local placeholder when no commander is asked for, the placeholder loads
// at once while a commander character without a web API fails its load
// (reported once, kept until the next load), and the character takes the
// start, makes its point of focus outside the tree with the destination as
// its location's anchor, launches the hull's prototype under the
// destination at its frame with the character as its pilot (or, without
// one, lets the focus stand for the ship) and lets both go again on
// leaving; online both are shared and the ship joins the focus's sessions.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/objects/object_factory.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/session.h"
#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/commander/character_component.h"
#include "game/commander/commander_save_component.h"
#include "game/commander/failure_sink.h"
#include "game/commander/player_character_host.h"
#include "game/interfaces/hosted_location.h"
#include "src/core/app/subscriber_hub.h"
#include "tests/engine/objects/object_fixture.h"

namespace player_flow_test {
namespace {

using object_test::ObjectWorld;
using object_test::ProbeData;

const char kUserReply[] =
    "<reply><user><id>7</id><commsID>99</commsID><displayName>4A6F65</displayName></user>"
    "<commanders><c><id>42</id><name>5354414E442D494E2050494C4F54</name><credits>1000</credits></c></commanders>"
    "<privategroups/></reply>";

class Telemetry final : public oWeb::ITelemetry {
 public:
  void PostEventCode(uint32_t code, const oStringA& data) override { events.emplace_back(code, data.Text()); }
  void PostEvent(const oStringA&, const oStringA&) override {}
  std::vector<std::pair<uint32_t, std::string>> events;
};

class Prototypes final : public IPrototypeSource {
 public:
  const ObjectPrototype* FindPrototype(const oStringA& name) override {
    for (const ObjectPrototype* prototype : list) {
      if (prototype->Name() == name) return prototype;
    }
    return nullptr;
  }
  std::vector<const ObjectPrototype*> list;
};

// Notes where the ship is placed.
class PlaceProbe final : public ComponentBase, public ILocationControl {
 public:
  PlaceProbe(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocationControl>(registry, this, clearing);
  }
  void MakeFORAnchor() override {}
  void SetLocationFrom(const GameObjectHandle&, const BodyFrameLocation& location) override {
    ++placed;
    place = location;
  }
  void SetTransformInScene(const GameObjectHandle&, const oMatrix44&) override {}
  void SetMotion(const oVector4&, const oVector4&, const oMatrix44&, float, bool) override {}
  void SetPendingTransform(const oVector4&, const oVector4&, const oMatrix44&) override {}
  void SetTransformAndSmooth(const oMatrix44&, float, bool) override {}
  void SetVelocity(const oVector4&) override {}
  void SetAngularVelocity(const oVector4&) override {}
  void SetRenderTransform(const oMatrix44&) override {}
  void SetLocation(const BodyFrameLocation&) override {}
  void SetCallerFlag(bool) override {}
  bool GetCallerFlag() const override { return false; }

  int placed = 0;
  BodyFrameLocation place;
};

// The point of focus's location: notes what the character hands it and
// whether its object had started by then.
class LocationProbe final : public ComponentBase, public IHostedLocation {
 public:
  LocationProbe(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IHostedLocation>(registry, this, clearing);
  }
  void SetLocation(const GameObjectHandle& anchorHandle, const BodyFrameLocation& place, uint32_t a, uint32_t b,
                   bool isCruising, bool hasBays, const std::vector<uint32_t>& bayList) override {
    anchor = anchorHandle;
    frame = place;
    claimA = a;
    claimB = b;
    cruising = isCruising;
    docked = hasBays;
    bays = bayList;
    setBeforeStart = !GetOwnerHandle().IsGoingLiveOrLater();
  }
  oVector3d GetPosition() const override { return oVector3d(); }
  oVector4 GetRadius() const override { return oVector4(); }
  bool IsOpen() const override { return true; }
  void Close(bool) override {}
  void Open() override {}
  bool HasLocalAuthority() const override { return true; }
  oStringA Describe() const override { return oStringA(); }
  SessionHandle GetPrimarySession() const override { return SessionHandle(); }
  SessionHandle GetNextPrimarySession() const override { return SessionHandle(); }
  SessionHandle GetSecondarySession() const override { return SessionHandle(); }
  SessionHandle GetNextSecondarySession() const override { return SessionHandle(); }
  oNet2::MachineHandle GetAuthorityMachine() const override { return oNet2::MachineHandle(); }
  std::shared_ptr<IslandClaim> GetIsland() const override { return nullptr; }
  void SetPlayer(const GameObjectHandle& handle) override { player = handle; }
  GameObjectHandle GetPlayer() const override { return player; }
  GameObjectHandle GetAnchor() const override { return anchor; }

  GameObjectHandle player;
  GameObjectHandle anchor;
  BodyFrameLocation frame;
  uint32_t claimA = 0;
  uint32_t claimB = 0;
  bool cruising = true;
  bool docked = true;
  std::vector<uint32_t> bays{99};
  bool setBeforeStart = false;
};

class FlowState final : public IMainGameFlow {
 public:
  bool KeepsStartPosition() const override { return true; }
  bool IsOnline() const override { return online; }
  bool online = false;
};

// A ship's control block that notes the pilot it holds when its readiness
// is asked and when it goes live: the ship's components read the pilot
// then.
class PilotProbe final : public ComponentBase, public IShipControl {
 public:
  PilotProbe(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, this, clearing);
  }
  bool IsFlownByLocalPlayer() const override { return false; }
  bool ReadinessPhase2(ReadinessReporter&) override {
    pilotWhenReady = pilot;
    return true;
  }
  void OnActivated() override { pilotWhenLive = pilot; }

  GameObjectHandle pilotWhenReady;
  GameObjectHandle pilotWhenLive;
};

class FlowWorld : public ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    factory_->SetSource(&source_);
    global_.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(factory_.get()));
    global_.Register(InterfaceIdFor<oWeb::ITelemetry>(), static_cast<oWeb::ITelemetry*>(&telemetry_));
    const char byte = 0;
    prototypes_.push_back(std::make_unique<ObjectPrototype>("PlayerCharacter"));
    ASSERT_TRUE(prototypes_.back()->AddComponent("CharacterComponent", &byte, 1));
    ASSERT_TRUE(prototypes_.back()->AddComponent("CommanderSaveComponent", &byte, 1));
    source_.list.push_back(prototypes_.back().get());
    prototypes_.push_back(std::make_unique<ObjectPrototype>("PointOfFocus"));
    ASSERT_TRUE(prototypes_.back()->AddComponent("LocationProbe", &byte, 1));
    source_.list.push_back(prototypes_.back().get());
    global_.Register(InterfaceIdFor<IMainGameFlow>(), static_cast<IMainGameFlow*>(&flow_));
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Root"));
    const char name[] = "Commander";
    ASSERT_TRUE(prototypes_.back()->AddComponent("PlayerCharacterHost", name, sizeof name));
    GameObject* root = GameObject::FromHandle(Create(*prototypes_.back()));
    ASSERT_NE(root, nullptr);
    root->GoLive();
    system_->RunPass(0.016f);
    host_ = static_cast<PlayerCharacterHost*>(root->QueryInterface(InterfaceIdFor<PlayerCharacterHost>()));
    ASSERT_NE(host_, nullptr);
  }
  ICommanderDataService* Service() { return host_; }
  IPlayerCharacter* Character() { return host_->GetCommanderObject().GetInterface<IPlayerCharacter>(); }
  ICommanderSave* Save() { return host_->GetCommanderObject().GetInterface<ICommanderSave>(); }
  size_t Reports() const {
    size_t count = 0;
    for (const auto& event : telemetry_.events) {
      if (event.first == FailureSink::kRequestEventCode) ++count;
    }
    return count;
  }

  Prototypes source_;
  Telemetry telemetry_;
  ComponentType<CharacterComponent> characterType_{"CharacterComponent", 20};
  ComponentType<CommanderSaveComponent> saveType_{"CommanderSaveComponent", 20};
  ComponentType<PlayerCharacterHost> hostType_{"PlayerCharacterHost", 1};
  ComponentType<PlaceProbe> placeType_{"PlaceProbe", 4};
  ComponentType<PilotProbe> pilotType_{"PilotProbe", 4};
  ComponentType<LocationProbe> locationType_{"LocationProbe", 4};
  FlowState flow_;
  PlayerCharacterHost* host_ = nullptr;
};

TEST_F(FlowWorld, ThePlaceholderLoadsAtOnceAndACommanderWithoutTheWebApiFails) {
  // Without the user data the host is not ready, and no commander is asked
  // for: the flow gets the local placeholder.
  EXPECT_FALSE(Service()->IsDataReady());
  Service()->CreateCommanderObject(false, false);
  ASSERT_NE(Character(), nullptr);
  PassUntil([&] { return host_->GetCommanderObject().IsLive(); });
  EXPECT_TRUE(host_->GetCommanderObject().IsLive());
  EXPECT_EQ(Character()->GetKind(), 0);
  EXPECT_EQ(std::string(Character()->GetCommanderName().Text()), "Commander");
  ASSERT_NE(Save(), nullptr);
  Save()->StartLoading();
  EXPECT_EQ(Save()->GetLoadResult(), 0);
  EXPECT_TRUE(telemetry_.events.empty());

  const GameObjectHandle placeholder = host_->GetCommanderObject();
  Service()->ReleaseCommanderObject();
  EXPECT_FALSE(host_->GetCommanderObject().IsSet());
  PassUntil([&] { return GameObject::FromHandle(placeholder) == nullptr; });
  EXPECT_EQ(GameObject::FromHandle(placeholder), nullptr);

  // The account's commander: its download cannot go out without the web
  // API, so the load fails, reported once, and the result stays until the
  // next load.
  ASSERT_TRUE(host_->TakeUserReply(oStringA(kUserReply)));
  Service()->CreateCommanderObject(true, false);
  ASSERT_NE(Character(), nullptr);
  EXPECT_EQ(Character()->GetKind(), 1);
  EXPECT_EQ(Character()->GetCommanderId(), 42u);
  Save()->StartLoading();
  EXPECT_EQ(Save()->GetLoadResult(), 1);
  EXPECT_EQ(Save()->GetLoadResult(), 1);
  EXPECT_EQ(Reports(), 1u);
  Save()->StartLoading();
  EXPECT_EQ(Save()->GetLoadResult(), 1);
  EXPECT_EQ(Reports(), 2u);
}

TEST_F(FlowWorld, TheStartThePointOfFocusAndLeaving) {
  Service()->CreateCommanderObject(false, false);
  IPlayerCharacter* character = Character();
  ASSERT_NE(character, nullptr);
  EXPECT_FALSE(character->IsReady());

  // Body 3 of a system: the body id in the top bits, the system below.
  StartingLocationRecord start;
  start.words[0] = (3ull << 55) | 0x123456789ull;
  start.rows[3][2] = 2.0e7;
  character->SetStartingLocation(start, 1);
  EXPECT_EQ(character->GetCurrentSystemAddress(), 0x123456789ull);
  EXPECT_FALSE(character->IsReady());  // no hull yet
  character->SetStartingShip(oStringA("StandInShip"), oStringA());
  EXPECT_TRUE(character->IsReady());
  auto* component = host_->GetCommanderObject().GetInterface<CharacterComponent>();
  ASSERT_NE(component, nullptr);
  EXPECT_DOUBLE_EQ(component->GetLocation().frame.matrix.rows[3][2], 2.0e7);
  EXPECT_FALSE(component->GetLocation().docked);

  // Entering: one point of focus, local-only offline and outside the tree;
  // its location has the character as its player and the destination as
  // its anchor at the start's frame before the object starts. It stands
  // for the ship.
  GameObjectHandle location = Create(Prototype("Location", {ProbeData{}}));
  ASSERT_NE(GameObject::FromHandle(location), nullptr);
  GameObject::FromHandle(location)->GoLive();
  character->SetFocusDestination(location);
  const GameObjectHandle focus = character->GetFocusObject();
  ASSERT_TRUE(focus.IsSet());
  EXPECT_TRUE(focus.IsGoingLiveOrLater());
  EXPECT_TRUE(focus.IsNullOrLocalOnly());
  EXPECT_EQ(GameObject::FromHandle(focus)->Parent(), nullptr);
  auto* place = static_cast<LocationProbe*>(focus.GetInterfacePlain<IHostedLocation>());
  ASSERT_NE(place, nullptr);
  EXPECT_TRUE(place->setBeforeStart);
  EXPECT_EQ(place->player, host_->GetCommanderObject());
  EXPECT_EQ(place->anchor, location);
  EXPECT_EQ(place->frame.bodyAddress, start.words[0]);
  EXPECT_DOUBLE_EQ(place->frame.position[2], 2.0e7);
  EXPECT_FALSE(place->cruising);
  EXPECT_FALSE(place->docked);
  EXPECT_TRUE(place->bays.empty());
  character->SetFocusDestination(location);
  EXPECT_EQ(character->GetFocusObject(), focus);
  EXPECT_FALSE(character->GetCurrentShip().IsSet());
  character->SetShipDestination(location);
  EXPECT_EQ(character->GetCurrentShip(), focus);

  // Leaving: the ship is let go, then the point of focus goes.
  character->ReleaseShip();
  EXPECT_FALSE(character->GetCurrentShip().IsSet());
  EXPECT_TRUE(focus.IsGoingLiveOrLater());
  character->ReleaseInFlightState();
  EXPECT_FALSE(character->GetFocusObject().IsSet());
  PassUntil([&] { return GameObject::FromHandle(focus) == nullptr; });
  EXPECT_EQ(GameObject::FromHandle(focus), nullptr);
  EXPECT_NE(GameObject::FromHandle(location), nullptr);
}

TEST_F(FlowWorld, TheHullsPrototypeIsLaunchedAtTheStartUnderTheDestination) {
  const char byte = 0;
  prototypes_.push_back(std::make_unique<ObjectPrototype>("StandInShip"));
  ASSERT_TRUE(prototypes_.back()->AddComponent("PlaceProbe", &byte, 1));
  ASSERT_TRUE(prototypes_.back()->AddComponent("PilotProbe", &byte, 1));
  source_.list.push_back(prototypes_.back().get());
  Service()->CreateCommanderObject(false, false);
  IPlayerCharacter* character = Character();
  ASSERT_NE(character, nullptr);
  StartingLocationRecord start;
  start.words[0] = (3ull << 55) | 0x123456789ull;
  start.rows[3][2] = 2.0e7;
  start.rows[2][2] = -1.0;
  character->SetStartingLocation(start, 1);
  character->SetStartingShip(oStringA("StandInShip"), oStringA());

  GameObjectHandle location = Create(Prototype("Location", {ProbeData{}}));
  GameObject::FromHandle(location)->GoLive();
  character->SetFocusDestination(location);
  const GameObjectHandle focus = character->GetFocusObject();
  character->SetShipDestination(location);
  const GameObjectHandle ship = character->GetCurrentShip();
  ASSERT_TRUE(ship.IsSet());
  EXPECT_NE(ship, focus);
  GameObject* object = GameObject::FromHandle(ship);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->Parent(), GameObject::FromHandle(location));
  // The ship builder fits, places and launches it in the frames that follow.
  PassUntil([&] {
    float seconds = 0.016f;
    if (!gFrameUpdateHub.IsIdle()) gFrameUpdateHub.Run(&seconds);
    return ship.IsGoingLiveOrLater();
  });
  EXPECT_TRUE(ship.IsGoingLiveOrLater());
  auto* probe = ship.GetInterfacePlain<ILocationControl>();
  ASSERT_NE(probe, nullptr);
  const PlaceProbe& placed = *static_cast<PlaceProbe*>(probe);
  EXPECT_EQ(placed.placed, 1);
  EXPECT_EQ(placed.place.bodyAddress, start.words[0]);
  EXPECT_DOUBLE_EQ(placed.place.position[2], 2.0e7);
  EXPECT_DOUBLE_EQ(placed.place.orientation[2][2], -1.0);

  // The character is the ship's pilot before the ship gets ready, so that
  // its components see it from the first readiness pass on.
  auto* control = static_cast<PilotProbe*>(ship.GetInterfacePlain<IShipControl>());
  ASSERT_NE(control, nullptr);
  const GameObjectHandle commander = host_->GetCommanderObject();
  EXPECT_EQ(control->pilot, commander);
  PassUntil([&] { return ship.IsLive(); });
  ASSERT_TRUE(ship.IsLive());
  EXPECT_EQ(control->pilotWhenReady, commander);
  EXPECT_EQ(control->pilotWhenLive, commander);

  // A second launch keeps the ship it has.
  character->SetShipDestination(location);
  EXPECT_EQ(character->GetCurrentShip(), ship);
  EXPECT_EQ(placed.placed, 1);
}

// Online the point of focus and the ship are shared objects, the ship
// joins every session the point of focus is in, and the character's kill
// takes the point of focus, which lies outside its tree, with it.
TEST_F(FlowWorld, OnlineTheShipJoinsTheSessionsOfThePointOfFocus) {
  flow_.online = true;
  const char byte = 0;
  prototypes_.push_back(std::make_unique<ObjectPrototype>("StandInShip"));
  ASSERT_TRUE(prototypes_.back()->AddComponent("PlaceProbe", &byte, 1));
  source_.list.push_back(prototypes_.back().get());
  Service()->CreateCommanderObject(false, false);
  IPlayerCharacter* character = Character();
  ASSERT_NE(character, nullptr);
  StartingLocationRecord start;
  start.words[0] = (3ull << 55) | 0x123456789ull;
  character->SetStartingLocation(start, 1);
  character->SetStartingShip(oStringA("StandInShip"), oStringA());
  GameObjectHandle location = Create(Prototype("Location", {ProbeData{}}));
  GameObject::FromHandle(location)->GoLive();

  character->SetFocusDestination(location);
  const GameObjectHandle focus = character->GetFocusObject();
  ASSERT_TRUE(focus.IsSet());
  EXPECT_FALSE(focus.IsNullOrLocalOnly());
  const SessionHandle island = context_->FindOrCreateSession(0x5100000000000002ull, oStringA("Island"));
  const SessionHandle wake = context_->FindOrCreateSession(0x5100000000000003ull, oStringA("Wake"));
  const SessionHandle other = context_->FindOrCreateSession(0x5100000000000004ull, oStringA("Other"));
  island.AddObject(focus);
  wake.AddObject(focus);

  character->SetShipDestination(location);
  const GameObjectHandle ship = character->GetCurrentShip();
  ASSERT_TRUE(ship.IsSet());
  EXPECT_NE(ship, focus);
  EXPECT_FALSE(ship.IsNullOrLocalOnly());
  EXPECT_TRUE(island.HasObject(ship));
  EXPECT_TRUE(wake.HasObject(ship));
  EXPECT_FALSE(other.HasObject(ship));

  const GameObjectHandle commander = host_->GetCommanderObject();
  PassUntil([&] { return commander.IsLive() && focus.IsLive(); });
  Service()->ReleaseCommanderObject();
  PassUntil([&] { return GameObject::FromHandle(focus) == nullptr; });
  EXPECT_EQ(GameObject::FromHandle(focus), nullptr);
}

}  // namespace
}  // namespace player_flow_test
