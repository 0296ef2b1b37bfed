// The survey client component on a player object and the relay on a
// location object: the relay finds the player's client once ready, the
// location departed to becomes the client's current system (unless its
// container is fixed), the location-entered hub does the same, and the
// client's frame update runs the cache.
#include "game/galaxyserver/survey_client_component.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/player_character.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/location_events.h"
#include "game/interfaces/space_location_admin.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/galaxy/kilnstar_stub.h"

namespace survey_client_component_test {
namespace {

using object_test::ObjectWorld;

// The two addresses under which SetUp files a star system. The first test builds body addresses
// from them and expects the lookup to lead back to the same StarSystem object.
constexpr uint64_t kSystem = 1000;
constexpr uint64_t kOtherSystem = 2000;

// What a RelayContainer answers for its location. The defaults, address 0 and not fixed, hold
// until MakeLocation stores an entry.
struct Place {
  uint64_t bodyAddress = 0;
  bool fixed = false;
};
// Keyed by the ISpaceLocationAdmin pointer, not the component pointer: the class has two bases, so
// the two addresses can differ, and writer and readers must use the same one. It is global because
// a prototype creates the component from owner and data alone, which leaves no way to hand it a
// place.
std::map<const void*, Place> gPlaces;

class RelayContainer final : public ComponentBase, public ISpaceLocationAdmin {
 public:
  RelayContainer(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceLocationAdmin>(registry, this, clearing);
  }
  // The map's index operator adds a default Place when none is stored. Make brings the object live
  // before MakeLocation stores the real one, so a call in between gets address 0.
  BodyFrameLocation GetLocation() const override {
    BodyFrameLocation place;
    place.bodyAddress = gPlaces[static_cast<const ISpaceLocationAdmin*>(this)].bodyAddress;
    return place;
  }
  int32_t GetState() const override { return 4; }
  bool IsFixed() const override { return gPlaces[static_cast<const ISpaceLocationAdmin*>(this)].fixed; }
};

// Overrides nothing of IPlayerCharacter, so the interface's own defaults answer. The frame update
// test relies on that for a character without a commander id.
class OfflineCharacter final : public ComponentBase, public IPlayerCharacter {
 public:
  OfflineCharacter(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
  }
};

class Systems final : public KilnstarStub {
 public:
  // Uses find, so asking for an unknown address returns an empty reference and leaves the map as
  // it was.
  StarSystemRef FindStarSystem(SystemAddress address) override {
    const auto found = systems.find(address.Value());
    return found != systems.end() ? StarSystemRef(found->second) : StarSystemRef();
  }
  // Borrowed pointers; the fixture's stars_ owns the systems.
  std::map<uint64_t, StarSystem*> systems;
};

struct Commander final : ICommanderDataService {
  uint32_t GetLocalUserId() const override { return 7; }
  uint64_t GetTalkSessionId() const override { return 0; }
  // SetUp registers this service before the player exists, so the handle is a default one until
  // Make returns.
  GameObjectHandle GetCommanderObject() const override { return player; }
  std::vector<GameObjectHandle> GetPlayerObjects() const override { return {player}; }
  GameObjectHandle player;
};

class SurveyClientComponentTest : public ObjectWorld {
 protected:
  // The systems and both services are in place before the player is made, because Make takes its
  // components live before it returns.
  void SetUp() override {
    ObjectWorld::SetUp();
    gPlaces.clear();
    for (const uint64_t address : {kSystem, kOtherSystem}) {
      stars_.push_back(std::make_unique<StarSystem>(nullptr, SystemRequestRef(), 0));
      // One star per system: this is the single scannable body that the frame update test counts.
      body_factory::MakeStar(nullptr, nullptr, stars_.back().get());
      stars_.back()->SetGenerated(2);
      stars_.back()->Link();
      kilnstar_.systems[address] = stars_.back().get();
    }
    global_.Register(InterfaceIdFor<IKilnstar>(), static_cast<IKilnstar*>(&kilnstar_));
    global_.Register(InterfaceIdFor<ICommanderDataService>(), static_cast<ICommanderDataService*>(&commander_));
    commander_.player = Make("Player", {"OfflineCharacter", SurveyClientComponent::kClassName});
    // The client's interface is its cache.
    cache_ = static_cast<SurveyCache*>(commander_.player.GetInterface<ISurveyData>());
    // A cast of a null pointer stays null, so this also catches a player object without the
    // interface.
    ASSERT_NE(cache_, nullptr);
  }
  // The player handle goes first, then the world with its objects, and the star systems last,
  // since the cache can still hold one as its current system.
  void TearDown() override {
    commander_.player = GameObjectHandle();
    ObjectWorld::TearDown();
    stars_.clear();
  }

  // Returns only once the object is live, so callers can query its interfaces at once. The
  // prototype is kept in prototypes_ beyond this call.
  GameObjectHandle Make(const char* name, const std::vector<const char*>& components) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    const char byte = 0;
    for (const char* type : components) EXPECT_TRUE(prototypes_.back()->AddComponent(type, &byte, 1));
    const GameObjectHandle handle = Create(*prototypes_.back());
    GameObject::FromHandle(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); });
    return handle;
  }
  // A location object with a container at that place, and its relay.
  SurveyLocationRelayComponent* MakeLocation(uint64_t bodyAddress, bool fixed, GameObjectHandle* out) {
    *out = Make("Location", {"RelayContainer", SurveyLocationRelayComponent::kClassName});
    GameObject* object = GameObject::FromHandle(*out);
    // The cast to the interface yields the same pointer that the container looks itself up with.
    gPlaces[static_cast<ISpaceLocationAdmin*>(object->QueryInterface(InterfaceIdFor<ISpaceLocationAdmin>()))] = {
        bodyAddress, fixed};
    // Cast in two steps, first to the interface that was asked for and then down to the component,
    // so that the pointer is adjusted for the component's bases.
    return static_cast<SurveyLocationRelayComponent*>(
        static_cast<ISurveyLocationRelay*>(object->QueryInterface(InterfaceIdFor<ISurveyLocationRelay>())));
  }

  // Make finds components by name, so these names must match the ones in its lists.
  ComponentType<RelayContainer> containerType_{"RelayContainer", 4};
  ComponentType<OfflineCharacter> characterType_{"OfflineCharacter", 1};
  ComponentType<SurveyClientComponent> clientType_{SurveyClientComponent::kClassName, 1};
  ComponentType<SurveyLocationRelayComponent> relayType_{SurveyLocationRelayComponent::kClassName, 4};
  std::vector<std::unique_ptr<StarSystem>> stars_;
  Systems kilnstar_;
  Commander commander_;
  SurveyCache* cache_ = nullptr;
};

TEST_F(SurveyClientComponentTest, LocationSwitchesMakeTheCurrentSystem) {
  GameObjectHandle there, fixedPlace, nowhere;
  // Body 1 of kSystem. The relay has to get from this body address to the system that holds it.
  SurveyLocationRelayComponent* relay =
      MakeLocation(BodyAddress::Make(SystemAddress(kSystem), 1).Value(), false, &there);
  ASSERT_NE(relay, nullptr);
  EXPECT_EQ(relay->ListenerCount(), 1u) << "the player's client, found when ready";
  // The listener found when the relay became ready is this same cache, so adding it by hand is a
  // duplicate.
  relay->AddListener(cache_);
  EXPECT_EQ(relay->ListenerCount(), 1u) << "each listener once";

  // Making a location does not switch the system by itself; only the departure below does.
  EXPECT_EQ(cache_->CurrentSystem(), nullptr);
  relay->DepartedTo(there);
  EXPECT_EQ(cache_->CurrentSystem(), kilnstar_.systems[kSystem]);
  MakeLocation(BodyAddress::Make(SystemAddress(kOtherSystem), 0).Value(), true, &fixedPlace);
  // The first relay is told of another object's location, so it must ask the container of the
  // handle it is given and not its own. The place lies in the other system, so a wrong switch
  // would show.
  relay->DepartedTo(fixedPlace);
  EXPECT_EQ(cache_->CurrentSystem(), kilnstar_.systems[kSystem]) << "a fixed container is no place";
  // An object with no components has no container to ask, and the current system stays.
  nowhere = Make("Plain", {});
  relay->DepartedTo(nowhere);
  EXPECT_EQ(cache_->CurrentSystem(), kilnstar_.systems[kSystem]);

  // The location-entered hub switches too.
  NotifyLocationEntered(kOtherSystem, false);
  // The hub passes a bare system address, with no container involved, so kOtherSystem is accepted
  // here although the fixed location in it was not.
  EXPECT_EQ(cache_->CurrentSystem(), kilnstar_.systems[kOtherSystem]);
}

TEST_F(SurveyClientComponentTest, TheFrameUpdateRunsTheCacheWhereTheClientHasAuthority) {
  // Offline (no server commander): the pending step makes the records.
  cache_->RequestSystemInfo(kSystem);
  // The request only queues the system; the records come from the frame updates.
  ASSERT_EQ(cache_->PendingSystems().size(), 1u);
  float dt = 0.016f;
  // Stops as soon as the queue is empty. The limit of five updates turns a stuck queue into a
  // failure at the next assertion instead of an endless loop.
  for (int i = 0; i < 5 && !cache_->PendingSystems().empty(); ++i) gFrameUpdateHub.Run(&dt);
  ASSERT_TRUE(cache_->PendingSystems().empty());
  EXPECT_EQ(cache_->Records().at(kSystem).scannableBodies, 1);
  // The record exists but has no bit set: the body is known, with nothing recorded for it.
  EXPECT_EQ(cache_->Records().at(kSystem).bodies.begin()->second.mask, 0)
      << "a character without a commander id knows every body, empty";
}

}  // namespace
}  // namespace survey_client_component_test
