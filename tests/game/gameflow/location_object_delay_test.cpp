// The object delay: taken on the slot its data names once the object's
// children exist, named after the object, released when the object is
// activated.
#include "game/gameflow/location_object_delay.h"

#include <gtest/gtest.h>

#include <string>

#include "game/gameflow/location_admin.h"
#include "game/gameflow/location_manager.h"
#include "tests/game/gameflow/location_world.h"

namespace {

using location_test::LocationWorld;

bool gDelayGateClosed = false;

// Holds its object's first readiness phase while the gate is closed.
class DelayGate final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "LocationTestDelayGate";
  DelayGate(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  bool ReadinessPhase1(ReadinessReporter&) override { return !gDelayGateClosed; }
};

class LocationObjectDelayTest : public LocationWorld {
 protected:
  void SetUp() override {
    LocationWorld::SetUp();
    gDelayGateClosed = true;
    Prototype("LocationContainer", {"#55033847"});
    Prototype("Here", {});
    Prototype("Manager", {"#377B6A59"});
    const uint32_t slot = 1;
    auto& delayed = Prototype("Delayed", {DelayGate::kClassName});
    EXPECT_TRUE(delayed.AddComponentByKey(LocationObjectDelay::kClassKey, &slot, sizeof(slot)));
    manager_ = ComponentOf<LocationManager>(Make("Manager", true));
    ASSERT_NE(manager_, nullptr);
    global_.Register(InterfaceIdFor<ILocationManager>(), static_cast<ILocationManager*>(manager_));
  }
  void TearDown() override {
    for (uint32_t slot = 0; slot < 3; ++slot) {
      Keep(manager_->Slot(slot).container);
      Keep(manager_->Slot(slot).location);
    }
    LocationWorld::TearDown();
  }
  void Frame() {
    float dt = 0.016f;
    objects_->RunPass(dt);
    gFrameUpdateHub.Run(&dt);
  }

  ComponentType<LocationAdmin> adminType_{LocationAdmin::kClassName, 4, FixedPool::kUnlimitedBlocks,
                                          LocationAdmin::kClassKey};
  ComponentType<LocationManager> managerType_{LocationManager::kClassName, 1, FixedPool::kUnlimitedBlocks,
                                              LocationManager::kClassKey};
  ComponentType<LocationObjectDelay> delayType_{LocationObjectDelay::kClassName, 4, FixedPool::kUnlimitedBlocks,
                                                LocationObjectDelay::kClassKey};
  ComponentType<DelayGate> gateType_{DelayGate::kClassName, 4};
  LocationManager* manager_ = nullptr;
};

TEST_F(LocationObjectDelayTest, TheDelayHoldsTheSlotFromTheFirstUpdateUntilTheObjectIsActive) {
  manager_->PrepareLocation(1, "Here", true, nullptr, 0, 0);
  GameObjectHandle object = Make("Delayed", true);
  auto* delay = ComponentOf<LocationObjectDelay>(object);
  ASSERT_NE(delay, nullptr);
  GameObject::FromHandle(object)->GoLive();
  char name[64];
  std::snprintf(name, sizeof name, "Object 0x%016llx", static_cast<unsigned long long>(object.GetId()));
  EXPECT_STREQ(delay->DelayName().Text(), name);
  EXPECT_EQ(delay->Slot(), 1u);
  Frame();  // no children: the token is taken on the first update
  EXPECT_TRUE(delay->HoldsDelay());
  oStringA report;
  EXPECT_TRUE(manager_->DescribeDelays(1, nullptr, &report));
  EXPECT_EQ(std::string(report.Text()), std::string("LocationDelays 1x") + name);

  gDelayGateClosed = false;
  for (int i = 0; i < 20 && !object.IsLive(); ++i) Frame();
  ASSERT_TRUE(object.IsLive());
  EXPECT_FALSE(delay->HoldsDelay());
  EXPECT_FALSE(manager_->DescribeDelays(1, nullptr, nullptr));
}

}  // namespace
