// The arrival customiser: a container built during an arrival takes the
// local player's jump destination, and without a player, a destination or
// a container nothing is handed over.
#include "game/travel/hyperspace/arrival_customisers.h"

#include <gtest/gtest.h>

#include "galaxy/systems/star_system.h"
#include "game/interfaces/space_location_admin.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/travel/hyperspace/travel_fixture.h"

namespace travel_test {
namespace {

class ArrivalPilot final : public ComponentBase, public IPlayerCharacter {
 public:
  ArrivalPilot(GameObject* object, const void* data) : ComponentBase(object, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
  }
  bool GetJumpDestination(BodyReference* out) const override {
    if (!hasDestination) return false;
    *out = destination;
    return true;
  }
  bool hasDestination = true;
  BodyReference destination;
};

class ArrivalContainer final : public ComponentBase, public ISpaceLocationAdmin {
 public:
  ArrivalContainer(GameObject* object, const void* data) : ComponentBase(object, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceLocationAdmin>(registry, this, clearing);
  }
  void SetLocation(const BodyFrameLocation& location) override {
    place = location;
    ++sets;
  }
  BodyFrameLocation GetLocation() const override { return place; }
  GameObjectHandle CreateObject(uint64_t, const char*, const ObjectParamBits&, uint32_t, uint32_t) override {
    return GameObjectHandle();
  }
  void QueueObject(uint64_t, const char*, const ObjectParamBits&, uint32_t, uint32_t) override {}
  void CreateQueuedObjects() override {}
  const SystemRequestRef* GetSystemRequest() const override { return nullptr; }
  uint32_t GetKindCode() const override { return 0; }
  int32_t GetState() const override { return 4; }
  void SetState(int32_t) override {}
  bool IsFixed() const override { return false; }
  BodyFrameLocation place;
  int sets = 0;
};

class ArrivalCustomisersTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    global_.Register(InterfaceIdFor<IPlayerService>(), static_cast<IPlayerService*>(&players_));
  }
  void TearDown() override {
    players_.character.Reset();
    ObjectWorld::TearDown();
  }
  GameObjectHandle Make(const char* name, const char* component) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    const char byte = 0;
    if (component != nullptr) {
      EXPECT_TRUE(prototypes_.back()->AddComponent(component, &byte, 1));
    }
    GameObjectHandle handle = Create(*prototypes_.back());
    GameObject::FromHandle(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); });
    return handle;
  }
  template <class T, class I>
  static T* Get(const GameObjectHandle& handle) {
    return static_cast<T*>(static_cast<I*>(GameObject::FromHandle(handle)->QueryInterface(InterfaceIdFor<I>())));
  }
  bool Customise(const GameObjectHandle& handle) {
    ISetupHandler* handler = FindSetupHandler(ArrivalCustomisers::kArrivalDestinationKey);
    return handler != nullptr && handler->Apply(nullptr, handle, "", 1);
  }

  ArrivalCustomisers customisers_;
  ComponentType<ArrivalPilot> pilotType_{"ArrivalPilot", 2};
  ComponentType<ArrivalContainer> containerType_{"ArrivalContainer", 4};
  Players players_;
};

TEST_F(ArrivalCustomisersTest, TheContainerTakesThePlayersJumpDestination) {
  ASSERT_TRUE(customisers_.IsRegistered());
  players_.character = Make("Commander", "ArrivalPilot");
  auto* pilot = Get<ArrivalPilot, IPlayerCharacter>(players_.character);
  pilot->destination = BodyReference(BodyAddress(0x0080000000004321ull), oMatrix44d::Identity());
  pilot->destination.frame.rows[3][0] = 5.0e9;
  const GameObjectHandle container = Make("LocationContainer", "ArrivalContainer");
  ASSERT_TRUE(Customise(container));
  auto* admin = Get<ArrivalContainer, ISpaceLocationAdmin>(container);
  ASSERT_EQ(admin->sets, 1);
  EXPECT_EQ(admin->place.bodyAddress, 0x0080000000004321ull);
  EXPECT_EQ(admin->place.position[0], 5.0e9);
}

TEST_F(ArrivalCustomisersTest, WithoutAPlayerADestinationOrAContainerNothingIsHandedOver) {
  const GameObjectHandle container = Make("LocationContainer", "ArrivalContainer");
  auto* admin = Get<ArrivalContainer, ISpaceLocationAdmin>(container);
  EXPECT_TRUE(Customise(container)) << "no local player";
  players_.character = Make("Commander", "ArrivalPilot");
  Get<ArrivalPilot, IPlayerCharacter>(players_.character)->hasDestination = false;
  EXPECT_TRUE(Customise(container)) << "no destination";
  EXPECT_EQ(admin->sets, 0);
  Get<ArrivalPilot, IPlayerCharacter>(players_.character)->hasDestination = true;
  EXPECT_TRUE(Customise(Make("Other", nullptr))) << "no container";
  ISetupHandler* handler = FindSetupHandler(ArrivalCustomisers::kArrivalDestinationKey);
  EXPECT_FALSE(handler->Apply(nullptr, container, "x", 1)) << "an argument not terminated in its record";
  EXPECT_EQ(admin->sets, 0);
}

}  // namespace
}  // namespace travel_test
