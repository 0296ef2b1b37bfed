// A ship's decal target against a recording decal service: hits turned
// into the ship's space and filed with the component as owner, a hit for
// another owner filed twice, clearing, trails, the owner transform with and
// without a location, the decals cleared at shutdown, and nothing sent
// without a service.
#include "game/ship/cockpit/ship_decals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/location.h"
#include "game/ship/cockpit/ship_cockpit_module.h"
#include "tests/game/ship/flight/ship_fixture.h"

namespace ship_decals_test {

// One recorded service call. The position is filled for hits only and stays zero for clears and
// trails. The owner is kept as a bare address to compare, never followed, so it may outlive the
// object it names.
struct Call {
  std::string what;
  const void* owner;
  float position[3];
};

class Service final : public IDamageDecals {
 public:
  void RemoveOwner(const DamageDecalOwner* owner) override { calls.push_back({"clear", owner, {}}); }
  // The second direction has no name and is not recorded, so no test here can tell what was passed
  // for it.
  void AddSingleDamageDecal(const oVector4& position, const oVector4& first, const oVector4&,
                            DamageDecalOwner* owner) override {
    calls.push_back({"hit", owner, {position.x(), position.y(), position.z()}});
    lastFirst = first;
  }
  // The counter's address is kept rather than its value, which lets a test show that the caller's
  // own pointer came through.
  DecalTrailHandle* CreateDecalTrail(DamageDecalOwner* owner, int32_t* counter) override {
    calls.push_back({"trail", owner, {}});
    lastCounter = counter;
    return nullptr;
  }
  std::vector<Call> calls;
  oVector4 lastFirst = oVector4::Zero();
  int32_t* lastCounter = nullptr;
};

class OtherOwner final : public DamageDecalOwner {
 public:
  void GetDecalTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    // Ten units along z and no rotation: a hit at world z 7 lands at z -3 in this owner's space,
    // which cannot be mistaken for the ship's.
    out->translation = oVector4(0.0f, 0.0f, 10.0f, 1.0f);
  }
  uint32_t DecalKind() const override { return 1; }
};

// Gives the ship a fixed, unrotated place, so moving a world point into the ship's space is a
// plain subtraction of (3, 4, 5).
class Place final : public ComponentBase, public ILocation {
 public:
  static constexpr const char* kClassName = "DecalsTestPlace";
  Place(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    out->translation = oVector4(3.0f, 4.0f, 5.0f, 1.0f);
  }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
};

class ShipDecalsTest : public ship_test::ShipWorld {
 protected:
  void SetUp() override {
    ShipWorld::SetUp();
    ShipCockpitModule::StartUp();
    global_.Register(InterfaceIdFor<GamePhaseHubE>(), &hubE_);
  }
  void TearDown() override {
    // The world goes down before the module, the reverse of SetUp. The hub and the recording
    // service are fixture members and still exist while this runs.
    ShipWorld::TearDown();
    ShipCockpitModule::ShutDown();
  }
  // The service is registered before the ship goes live. With withService false, service_ still
  // exists but is never registered.
  void MakeShip(bool located, bool withService = true) {
    if (withService) global_.Register(InterfaceIdFor<IDamageDecals>(), static_cast<IDamageDecals*>(&service_));
    ObjectPrototype& prototype = NewPrototype("Ship");
    if (located) {
      EXPECT_TRUE(prototype.AddComponent(oStringA(Place::kClassName)));
    }
    EXPECT_TRUE(prototype.AddComponentByKey(ShipDecalsComponent::kClassKey));
    ship_ = MakeLive(prototype);
    decals_ = ComponentOf<ShipDecalsComponent>(ship_);
    ASSERT_NE(decals_, nullptr);
    // The cast matters: the interface may sit at another address than the component that
    // implements it.
    ASSERT_EQ(ship_.GetInterfacePlain<IDecalTarget>(), static_cast<IDecalTarget*>(decals_));
  }

  SubscriberHub hubE_;
  Service service_;
  GameObjectHandle ship_;
  ShipDecalsComponent* decals_ = nullptr;
  ComponentType<Place> placeType_{Place::kClassName, 2};
};

TEST_F(ShipDecalsTest, HitsAreFiledInTheShipsSpaceWithTheComponentAsOwner) {
  MakeShip(true);  // located at (3, 4, 5)
  EXPECT_EQ(decals_->Self(), ship_);
  DecalHit hit;
  hit.position = oVector4(4.0f, 4.0f, 7.0f, 1.0f);
  hit.direction = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  decals_->AddDecal(hit);
  OtherOwner other;
  decals_->AddDecalFor(&other, hit);
  decals_->ClearDecals();
  int32_t counter = 0;
  EXPECT_EQ(decals_->CreateTrail(&counter), nullptr);  // the recording service makes none
  // Converted to the base the service receives. Calls store that pointer as void, and the
  // component's own address could differ from it.
  const DamageDecalOwner* self = decals_;
  // The hit at (4, 4, 7) less the ship's (3, 4, 5) gives (1, 0, 2); less the other owner's (0, 0,
  // 10) it gives (4, 4, -3). AddDecalFor files for the other owner first, then for the ship, so
  // the order is part of the check.
  const Call expected[] = {{"hit", self, {1, 0, 2}},
                           {"hit", &other, {4, 4, -3}},
                           {"hit", self, {1, 0, 2}},
                           {"clear", self, {}},
                           {"trail", self, {}}};
  // Must stop the test on a mismatch, as the loop below indexes five calls.
  ASSERT_EQ(service_.calls.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(service_.calls[i].what, expected[i].what) << i;
    EXPECT_EQ(service_.calls[i].owner, expected[i].owner) << i;
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(service_.calls[i].position[k], expected[i].position[k]) << i;
  }
  EXPECT_FLOAT_EQ(service_.lastFirst.y(), 1.0f);  // directions are not moved
  EXPECT_EQ(service_.lastCounter, &counter);
  oMatrix44 transform;
  decals_->GetDecalTransform(&transform);
  EXPECT_FLOAT_EQ(transform.translation.y(), 4.0f);  // the ship's location
  EXPECT_EQ(decals_->DecalKind(), 0u);
}

TEST_F(ShipDecalsTest, WithoutALocationTheOwnerTransformIsTheIdentity) {
  MakeShip(false);
  oMatrix44 transform;
  // Filled with nines first, so a call that left the output untouched would fail.
  transform.translation = oVector4(9.0f, 9.0f, 9.0f, 1.0f);
  decals_->GetDecalTransform(&transform);
  const oMatrix44 identity = oMatrix44::Identity();
  EXPECT_EQ(std::memcmp(&transform, &identity, sizeof transform), 0);
}

TEST_F(ShipDecalsTest, ShuttingDownRemovesTheShipsDecals) {
  MakeShip(true);
  // Taken while the component is alive; after the kill only the address is compared.
  const DamageDecalOwner* self = decals_;
  GameObject::FromHandle(ship_)->Kill(0);
  PassUntil([&] { return !service_.calls.empty(); });
  // The wait can end with its condition unmet, and back() on an empty vector is undefined.
  ASSERT_FALSE(service_.calls.empty());
  EXPECT_EQ(service_.calls.back().what, "clear");
  EXPECT_EQ(service_.calls.back().owner, self);
}

TEST_F(ShipDecalsTest, WithoutADecalServiceNothingIsSentAndNoTrailIsMade) {
  MakeShip(true, false);
  // Default hits and a null counter are enough here, since no service is there to receive them.
  decals_->AddDecal(DecalHit());
  OtherOwner other;
  decals_->AddDecalFor(&other, DecalHit());
  decals_->ClearDecals();
  EXPECT_EQ(decals_->CreateTrail(nullptr), nullptr);
  EXPECT_TRUE(service_.calls.empty());
}

}  // namespace ship_decals_test
