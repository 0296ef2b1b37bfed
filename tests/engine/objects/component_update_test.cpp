// The anatomy every component shares with the frame: an update slot bound
// to its hub through the owner, joined on activation, left on
// deactivation, run by the hub's per-type pass.
#include <gtest/gtest.h>

#include "object_fixture.h"
#include "src/core/app/subscriber_hub.h"

namespace {

using namespace object_test;

struct ITickHub {
  static constexpr const char* kInterfaceName = "ITickHub";
};

class Ticker final : public ComponentBase {
 public:
  Ticker(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    tick_.hub = ServiceRef(InterfaceIdFor<ITickHub>());
    owner->ResolveInParents(tick_.hub);
  }
  void OnActivated() override { SubscriberSlot::SubscribeLocal(tick_, kPass); }
  void OnDeactivated() override { SubscriberSlot::UnsubscribeLocal(tick_, kPass); }
  bool Tick(float seconds) {
    ++ticks;
    total += seconds;
    return leaveAfterTick;
  }

  int ticks = 0;
  float total = 0.0f;
  bool leaveAfterTick = false;
  UpdateSlot tick_;
  static const UpdatePass<Ticker, &Ticker::tick_, float, &Ticker::Tick> kPass;
};
const UpdatePass<Ticker, &Ticker::tick_, float, &Ticker::Tick> Ticker::kPass;

TEST_F(ObjectWorld, ComponentsJoinTheirHubWhenActiveAndLeaveWhenKilled) {
  ComponentType<Ticker> type("Ticker", 4);
  SubscriberHub hub;
  global_.Register(InterfaceIdFor<ITickHub>(), &hub);
  ObjectPrototype& prototype = Prototype("Clock", {});
  ASSERT_TRUE(prototype.AddComponent("Ticker"));
  ASSERT_TRUE(prototype.AddComponent("Ticker"));
  GameObjectHandle handle = Create(prototype);
  GameObject* object = GameObject::FromHandle(handle);
  auto* first = static_cast<Ticker*>(object->Components()[0]);
  auto* second = static_cast<Ticker*>(object->Components()[1]);
  float dt = 0.25f;
  hub.Run(&dt);
  EXPECT_EQ(first->ticks, 0) << "not active yet";
  object->GoLive();
  system_->RunPass(0.016f);
  ASSERT_TRUE(handle.IsLive());
  EXPECT_EQ(first->tick_.Hub(), &hub);
  hub.Run(&dt);
  EXPECT_EQ(first->ticks, 1);
  EXPECT_FLOAT_EQ(second->total, 0.25f);
  // An update answering true leaves the list; the other stays.
  first->leaveAfterTick = true;
  hub.Run(&dt);
  hub.Run(&dt);
  EXPECT_EQ(first->ticks, 2);
  EXPECT_EQ(second->ticks, 3);
  // Killed: deactivation leaves the hub before the components go.
  handle.KillObject(0);
  system_->RunPass(0.016f);
  EXPECT_EQ(handle.GetObject(), nullptr);
  hub.Run(&dt);
  EXPECT_EQ(system_->ObjectCount(), 0u);
}

}  // namespace
