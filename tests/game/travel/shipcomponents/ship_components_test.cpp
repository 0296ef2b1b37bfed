// The message hub's listeners, muting and routed posts, the owner link's
// sources, and the location anchor's values and its sign-in and sign-out
// with the anchor registry, on objects of a small world.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/replication/net_object_record.h"
#include "game/interfaces/space_ship.h"
#include "game/travel/shipcomponents/drive_module_component.h"
#include "game/travel/shipcomponents/location_anchor_component.h"
#include "game/travel/shipcomponents/owner_link_component.h"
#include "game/travel/shipcomponents/ship_message_hub.h"
#include "game/travel/shipcomponents/travel_component_types.h"
#include "src/core/app/factory_registry.h"
#include "tests/engine/objects/object_fixture.h"

namespace {

// Writes each call as one line of text into a log it does not own. Listeners that share a log
// therefore show the order between them as well as what each received.
struct Listener final : IShipMessageListener {
  explicit Listener(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) {}
  void OnShipMessage(int32_t channel, const oStringA& message) override {
    log->push_back(name + " " + std::to_string(channel) + " " + message.Text());
  }
  void OnShipNotification(uint32_t a, uint32_t b) override {
    log->push_back(name + " notified " + std::to_string(a) + "," + std::to_string(b));
  }
  std::string name;
  std::vector<std::string>* log;
};

// A ship that names its owner, an owner source, and an anchor registry: as
// components of test objects.
class Ship final : public ComponentBase, public ISpaceShip {
 public:
  Ship(GameObject* object, const void* data) : ComponentBase(object, data) {}
  // The clearing flag is passed straight on, so this one method serves both values of it and the
  // interface is named in a single place.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceShip>(registry, this, clearing);
  }
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  // Reads the public field at each call, so a test may set the owner after the object has gone
  // live.
  GameObjectHandle GetShipOwner() const override { return owner; }
  GameObjectHandle owner;
};

class Source final : public ComponentBase, public IOwnerSource {
 public:
  Source(GameObject* object, const void* data) : ComponentBase(object, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IOwnerSource>(registry, this, clearing);
  }
  GameObjectHandle GetOwner() const override { return owner; }
  GameObjectHandle owner;
};

// Keeps the signed-in handles in order of arrival for the tests to read. It does not filter
// duplicates, so an object that signed in twice would show up as two entries.
class Registry final : public ComponentBase, public IAnchorRegistry {
 public:
  Registry(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IAnchorRegistry>(registry, this, clearing);
  }
  bool TestAnchored(GameObjectHandle, float*, oStringA*) override { return false; }
  oVector3d ClampOutsideAnchors(const oVector3d& point) override { return point; }
  void AddAnchor(GameObjectHandle anchor) override { anchors.push_back(anchor); }
  // Takes out the first match only and returns at once, because the erase makes the iterator
  // invalid. A handle that is not in the list changes nothing.
  void RemoveAnchor(GameObjectHandle anchor) override {
    for (auto it = anchors.begin(); it != anchors.end(); ++it) {
      if (*it == anchor) {
        anchors.erase(it);
        return;
      }
    }
  }
  std::vector<GameObjectHandle> anchors;
};

// Builds small worlds for the tests: Make turns a list of component names and data blocks into a
// live object, and Get fetches an interface from it. The component types are members, so they
// stand from before the test body until after TearDown.
class ShipComponentsTest : public object_test::ObjectWorld {
 protected:
  void TearDown() override {
    // The handles go first, so the fixture holds no object any more when the world below is taken
    // down.
    handles_.clear();
    ObjectWorld::TearDown();
  }
  // An object of the named components (one data block each), live.
  GameObjectHandle Make(const char* name, const std::vector<std::pair<const char*, std::vector<uint8_t>>>& components,
                        const GameObjectHandle& parent = GameObjectHandle()) {
    // Each prototype sits in its own allocation, so its address holds while the vector grows with
    // later calls.
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    for (const auto& [type, data] : components) {
      // The travel components go by the keys they are known by.
      const auto size = static_cast<uint32_t>(data.size());
      // Key 0 means that the type has no key here and is added by its name, which is the case for
      // Ship, Source and Registry.
      const uint32_t key = KeyOf(type);
      EXPECT_TRUE(key != 0 ? prototypes_.back()->AddComponentByKey(key, data.data(), size)
                           : prototypes_.back()->AddComponent(type, data.data(), size));
    }
    GameObjectHandle handle = Create(*prototypes_.back(), parent);
    GameObject::FromHandle(handle)->GoLive();
    // Going live is not taken as finished when GoLive returns. Waiting here lets a caller query
    // interfaces, or look for a sign-in, as soon as it has the handle.
    PassUntil([&] { return handle.IsLive(); });
    handles_.push_back(handle);
    return handle;
  }
  template <class I>
  static I* Get(const GameObjectHandle& handle) {
    // The id and the cast both come from I, so the pointer is read as the type it was asked for.
    // Tests that need the fields of a test component cast down once more from there.
    return static_cast<I*>(GameObject::FromHandle(handle)->QueryInterface(InterfaceIdFor<I>()));
  }
  // One zero byte is enough for components whose data plays no part in the test.
  static std::vector<uint8_t> Byte() { return {0}; }
  // Links the class names to the keys for the three travel components built by this fixture. A new
  // keyed component needs a line here, or Make would add it by name.
  static uint32_t KeyOf(const std::string& type) {
    if (type == ShipMessageHubComponent::kClassName) return ShipMessageHubComponent::kClassKey;
    if (type == OwnerLinkComponent::kClassName) return OwnerLinkComponent::kClassKey;
    if (type == LocationAnchorComponent::kClassName) return LocationAnchorComponent::kClassKey;
    return 0;
  }

  ComponentType<ShipMessageHubComponent> hubType_{ShipMessageHubComponent::kClassName, 2, FixedPool::kUnlimitedBlocks,
                                                  ShipMessageHubComponent::kClassKey};
  ComponentType<OwnerLinkComponent> linkType_{OwnerLinkComponent::kClassName, 4, FixedPool::kUnlimitedBlocks,
                                              OwnerLinkComponent::kClassKey};
  ComponentType<LocationAnchorComponent> anchorType_{LocationAnchorComponent::kClassName, 4,
                                                     FixedPool::kUnlimitedBlocks, LocationAnchorComponent::kClassKey};
  ComponentType<Ship> shipType_{"Ship", 2};
  ComponentType<Source> sourceType_{"Source", 2};
  ComponentType<Registry> registryType_{"Registry", 2};
  std::vector<GameObjectHandle> handles_;
};

TEST_F(ShipComponentsTest, PostsReachListenersInOrderTwiceWhenAddedTwiceAndNotWhileMuted) {
  const GameObjectHandle ship = Make("Ship", {{ShipMessageHubComponent::kClassName, Byte()}});
  IShipMessages* hub = Get<IShipMessages>(ship);
  ASSERT_NE(hub, nullptr);
  std::vector<std::string> log;
  Listener a("a", &log), b("b", &log);
  hub->AddListener(&a);
  hub->AddListener(&b);
  // The same listener goes in again, so the list is now a, b, a and one broadcast writes three
  // lines.
  hub->AddListener(&a);
  hub->Broadcast(0, oStringA("$OxygenReplenished;"));
  EXPECT_EQ(
      log, (std::vector<std::string>{"a 0 $OxygenReplenished;", "b 0 $OxygenReplenished;", "a 0 $OxygenReplenished;"}));
  log.clear();
  // Takes out the first a only, which leaves b, a. If the last one had gone, the log below would
  // start with a.
  hub->RemoveListener(&a);
  hub->Broadcast(3, oStringA("$AtmosphericRestore;"));
  EXPECT_EQ(log, (std::vector<std::string>{"b 3 $AtmosphericRestore;", "a 3 $AtmosphericRestore;"}))
      << "the first entry went, the order of the rest kept";
  log.clear();
  hub->SetMuted(true);
  hub->Broadcast(1, oStringA("$Muted;"));
  // Muting stops broadcasts but not notifications, so only these two lines reach the log and
  // $Muted; does not.
  hub->NotifyListeners(4, 5);
  EXPECT_EQ(log, (std::vector<std::string>{"b notified 4,5", "a notified 4,5"}));
  log.clear();
  hub->SetMuted(false);
  // The second entry of a goes here, so b alone is left for the last broadcast.
  hub->RemoveListener(&a);
  hub->RemoveListener(&a);  // not there any more: nothing happens
  hub->Broadcast(2, oStringA("$Back;"));
  EXPECT_EQ(log, std::vector<std::string>{"b 2 $Back;"});
}

TEST_F(ShipComponentsTest, ARoutedPostRunsOnTheAuthority) {
  const GameObjectHandle ship = Make("Ship", {{ShipMessageHubComponent::kClassName, Byte()}});
  ASSERT_TRUE(ship.HasLocalAuthority());
  IShipMessages* hub = Get<IShipMessages>(ship);
  std::vector<std::string> log;
  Listener a("a", &log);
  hub->AddListener(&a);
  // The object has local authority, so the post is handled within the call: the log is read
  // directly after it, with no pass of the world in between.
  hub->PostRouted(7, oStringA("$Cruise_Routed;"));
  EXPECT_EQ(log, std::vector<std::string>{"a 7 $Cruise_Routed;"});
}

TEST_F(ShipComponentsTest, TheOwnerComesFromTheShipElseTheSourceElseNobody) {
  // The commander and the group need no components, since only their handles are compared.
  const GameObjectHandle commander = Make("Commander", {});
  const GameObjectHandle group = Make("Group", {});
  const GameObjectHandle ship = Make("Ship", {{"Ship", Byte()}});
  Get<ISpaceShip>(ship);
  // The cast down holds because the test's own Ship is the component that registers ISpaceShip on
  // this object.
  static_cast<Ship*>(Get<ISpaceShip>(ship))->owner = commander;
  const GameObjectHandle source = Make("Source", {{"Source", Byte()}});
  static_cast<Source*>(Get<IOwnerSource>(source))->owner = group;
  // This parent answers through both interfaces with different owners, so the result tells which
  // of them is asked first.
  const GameObjectHandle both = Make("Both", {{"Ship", Byte()}, {"Source", Byte()}});
  static_cast<Ship*>(Get<ISpaceShip>(both))->owner = commander;
  static_cast<Source*>(Get<IOwnerSource>(both))->owner = group;

  const struct {
    const char* name;
    GameObjectHandle parent;
    GameObjectHandle owner;
  } cases[] = {{"under the ship", ship, commander},
               {"under the source", source, group},
               {"under both: the ship wins", both, commander},
               {"alone", GameObjectHandle(), GameObjectHandle()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The drone carries neither a ship nor an owner source, so whatever owner it reports must come
    // from the object above it.
    const GameObjectHandle drone = Make("Drone", {{OwnerLinkComponent::kClassName, Byte()}}, c.parent);
    IOwnerLink* link = Get<IOwnerLink>(drone);
    ASSERT_NE(link, nullptr);
    // The case without a parent depends on this start value: an empty handle afterwards shows that
    // GetOwner writes its result even when it finds no owner.
    GameObjectHandle owner = group;  // overwritten in every case
    link->GetOwner(&owner);
    EXPECT_TRUE(owner == c.owner);
  }
}

TEST_F(ShipComponentsTest, TheAnchorGivesItsDataAndSignsInAndOut) {
  const GameObjectHandle location = Make("Location", {{"Registry", Byte()}});
  auto* registry = static_cast<Registry*>(Get<IAnchorRegistry>(location));
  // In order: the radius of the anchor sphere, the radius of the exclusion sphere, the soft value
  // and the hard flag. The checks below read each of them back through IAnchor.
  LocationAnchorData data{5000.0f, 1200.0f, 0.75f, 1};
  std::vector<uint8_t> bytes(sizeof data);
  // A prototype takes component data as raw bytes, so the struct is copied into a byte block of
  // exactly its size.
  std::memcpy(bytes.data(), &data, sizeof data);
  const GameObjectHandle station = Make("Station", {{LocationAnchorComponent::kClassName, bytes}}, location);
  // The sign-in has already happened when Make returns, because Make waits until the object is
  // live.
  ASSERT_EQ(registry->anchors.size(), 1u);
  EXPECT_TRUE(registry->anchors[0] == station);
  IAnchor* anchor = Get<IAnchor>(station);
  oVector4 capture, exclusion;
  anchor->GetAnchorSphere(&capture);
  anchor->GetExclusionSphere(&exclusion);
  EXPECT_EQ(capture.x(), 5000.0f);
  // Only x carries the radius. The other three lanes add up to zero.
  EXPECT_EQ(capture.y() + capture.z() + capture.w(), 0.0f);
  EXPECT_EQ(exclusion.x(), 1200.0f);
  EXPECT_EQ(anchor->GetSoftValue(), 0.75f);
  EXPECT_TRUE(anchor->IsHard());

  // Short data reads as zeros; the object still signs in.
  const GameObjectHandle buoy = Make("Buoy", {{LocationAnchorComponent::kClassName, {1, 2, 3}}}, location);
  // The three bytes given are fewer than the struct needs. They are not read as the start of a
  // radius: the sphere and the hard flag below come out as zero.
  EXPECT_EQ(registry->anchors.size(), 2u);
  oVector4 none;
  Get<IAnchor>(buoy)->GetAnchorSphere(&none);
  EXPECT_EQ(none.x(), 0.0f);
  EXPECT_FALSE(Get<IAnchor>(buoy)->IsHard());

  station.Record()->KillObject(9);
  // The kill is not relied on to finish within its call, so the world is passed until the anchor
  // has signed out.
  PassUntil([&] { return registry->anchors.size() == 1; });
  ASSERT_EQ(registry->anchors.size(), 1u);
  // The count alone would not tell which anchor left, so the one that remains is compared too.
  EXPECT_TRUE(registry->anchors[0] == buoy);

  // Without a registry above it nothing is signed in, and nothing breaks.
  const GameObjectHandle lone = Make("Lone", {{LocationAnchorComponent::kClassName, bytes}});
  // The hard flag still comes from the data, so the anchor reads its block whether or not a
  // registry is found.
  EXPECT_TRUE(Get<IAnchor>(lone)->IsHard());
}

}  // namespace

namespace {

// Registration is counted: two calls to register need two to unregister before the keys go. The
// test uses no fixture, because ShipComponentsTest holds component types of its own under three of
// these four keys.
TEST(TravelComponentTypesTest, TheModuleRegistersItsKeysUntilItsLastShutdown) {
  const uint32_t keys[] = {ShipMessageHubComponent::kClassKey, OwnerLinkComponent::kClassKey,
                           LocationAnchorComponent::kClassKey, DriveModuleComponent::kClassKey};
  RegisterTravelComponents();
  RegisterTravelComponents();
  EXPECT_TRUE(TravelComponentsRegistered());
  for (const uint32_t key : keys) EXPECT_NE(FactoryRegistry::Find(gComponentFactoryRegistry, key), nullptr) << key;
  UnregisterTravelComponents();
  // Two registrations less one leaves one, so the module must still be registered.
  EXPECT_TRUE(TravelComponentsRegistered()) << "one user left";
  UnregisterTravelComponents();
  EXPECT_FALSE(TravelComponentsRegistered());
  // After the last user has gone the factory must not find any of the keys, which shows that the
  // entries themselves were removed and not just the count.
  for (const uint32_t key : keys) EXPECT_EQ(FactoryRegistry::Find(gComponentFactoryRegistry, key), nullptr) << key;
}

}  // namespace
