// A ship's decal target against a recording decal service: hits and
// trails filed under the component, a hit for another key filed twice,
// clearing, the transform provider with and without a location, the
// provider's decals cleared at shutdown, and nothing sent without a
// service.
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

struct Call {
  std::string what;
  const void* key;
  float size;
};

class Service final : public DamageDecals {
 public:
  void AddHit(const void* key, const DecalHit& hit) override { calls.push_back({"hit", key, hit.size}); }
  void ClearTarget(const void* key) override { calls.push_back({"clear", key, 0.0f}); }
  uint32_t CreateTrail(const void* description, const void* key, IDecalTransformProvider* provider) override {
    calls.push_back({"trail", key, 0.0f});
    described = description;
    lastProvider = provider;
    return 7;
  }
  std::vector<Call> calls;
  const void* described = nullptr;
  IDecalTransformProvider* lastProvider = nullptr;
};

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
    ShipWorld::TearDown();
    ShipCockpitModule::ShutDown();
  }
  void MakeShip(bool located, bool withService = true) {
    if (withService) global_.Register(InterfaceIdFor<DamageDecals>(), static_cast<DamageDecals*>(&service_));
    ObjectPrototype& prototype = NewPrototype("Ship");
    if (located) {
      EXPECT_TRUE(prototype.AddComponent(oStringA(Place::kClassName)));
    }
    EXPECT_TRUE(prototype.AddComponentByKey(ShipDecalsComponent::kClassKey));
    ship_ = MakeLive(prototype);
    decals_ = ComponentOf<ShipDecalsComponent>(ship_);
    ASSERT_NE(decals_, nullptr);
    ASSERT_EQ(ship_.GetInterfacePlain<IDecalTarget>(), static_cast<IDecalTarget*>(decals_));
  }

  SubscriberHub hubE_;
  Service service_;
  GameObjectHandle ship_;
  ShipDecalsComponent* decals_ = nullptr;
  ComponentType<Place> placeType_{Place::kClassName, 2};
};

TEST_F(ShipDecalsTest, HitsAndTrailsAreFiledUnderTheComponent) {
  MakeShip(true);
  EXPECT_EQ(decals_->Self(), ship_);
  DecalHit hit;
  hit.size = 2.0f;
  decals_->AddDecal(hit);
  int other = 0;
  decals_->AddDecalFor(&other, hit);
  decals_->ClearDecals();
  const int description = 0;
  EXPECT_EQ(decals_->CreateTrail(&description), 7u);
  const void* self = static_cast<const ComponentBase*>(decals_);
  ASSERT_EQ(service_.calls.size(), 5u);
  const Call expected[] = {
      {"hit", self, 2.0f}, {"hit", &other, 2.0f}, {"hit", self, 2.0f}, {"clear", self, 0.0f}, {"trail", self, 0.0f}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(service_.calls[i].what, expected[i].what) << i;
    EXPECT_EQ(service_.calls[i].key, expected[i].key) << i;
    EXPECT_FLOAT_EQ(service_.calls[i].size, expected[i].size) << i;
  }
  EXPECT_EQ(service_.described, &description);
  ASSERT_EQ(service_.lastProvider, decals_->TransformProvider());
  EXPECT_EQ(service_.lastProvider->GetOwnerComponent(), decals_);
  oMatrix44 transform;
  service_.lastProvider->GetTransform(&transform);
  EXPECT_FLOAT_EQ(transform.translation.y(), 4.0f);  // the ship's location
}

TEST_F(ShipDecalsTest, WithoutALocationTheProviderAnswersTheIdentity) {
  MakeShip(false);
  oMatrix44 transform;
  transform.translation = oVector4(9.0f, 9.0f, 9.0f, 1.0f);
  decals_->TransformProvider()->GetTransform(&transform);
  const oMatrix44 identity = oMatrix44::Identity();
  EXPECT_EQ(std::memcmp(&transform, &identity, sizeof transform), 0);
}

TEST_F(ShipDecalsTest, ShuttingDownClearsTheDecalsFiledUnderTheProvider) {
  MakeShip(true);
  const void* provider = decals_->TransformProvider();
  GameObject::FromHandle(ship_)->Kill(0);
  PassUntil([&] { return !service_.calls.empty(); });
  ASSERT_FALSE(service_.calls.empty());
  EXPECT_EQ(service_.calls.back().what, "clear");
  EXPECT_EQ(service_.calls.back().key, provider);
}

TEST_F(ShipDecalsTest, WithoutADecalServiceNothingIsSentAndNoTrailIsMade) {
  MakeShip(true, false);
  decals_->AddDecal(DecalHit());
  int other = 0;
  decals_->AddDecalFor(&other, DecalHit());
  decals_->ClearDecals();
  EXPECT_EQ(decals_->CreateTrail(nullptr), 0u);
  EXPECT_TRUE(service_.calls.empty());
}

}  // namespace ship_decals_test
