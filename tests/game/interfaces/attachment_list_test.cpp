/*
 * Checks how an attachment list numbers the objects attached to it and what remains after one is
 * detached. Each object is built from its own prototype with a test hardpoint component that
 * stores the index the list hands it, so the list's view and the object's view can be compared.
 */
#include <gtest/gtest.h>

#include "game/interfaces/attachment_list.h"
#include "game/interfaces/mining.h"
#include "tests/engine/objects/object_fixture.h"

namespace {

class Hardpoint final : public ComponentBase, public IHardpoint {
 public:
  Hardpoint(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IHardpoint>(registry, this, clearing);
  }
  void SetMiningCountdown(float) override {}
  void SetSlotIndex(int32_t index) override { slot = index; }
  int32_t GetSlotIndex() const override { return slot; }
  int32_t slot = -1;
};

class AttachmentListTest : public object_test::ObjectWorld {
 protected:
  GameObjectHandle MakeHardpoint() {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Hardpoint"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("Hardpoint"));
    return Create(*prototypes_.back());
  }
  ComponentType<Hardpoint> type_{"Hardpoint", 4};
};

TEST_F(AttachmentListTest, AttachedObjectsKnowTheirIndexAndDetachingClearsTheEntry) {
  AttachmentList list;
  const GameObjectHandle a = MakeHardpoint();
  const GameObjectHandle b = MakeHardpoint();
  list.Attach(a);
  list.Attach(b);
  // QueryInterface is asked for the IHardpoint base, so the pointer takes that type before the
  // step down to Hardpoint; with two bases the addresses may differ.
  auto* hb = static_cast<Hardpoint*>(static_cast<IHardpoint*>(b.QueryInterface(InterfaceIdFor<IHardpoint>())));
  EXPECT_EQ(hb->slot, 1);
  EXPECT_EQ(list.Handle(1), b);
  EXPECT_EQ(list.Attachment(1), static_cast<IHardpoint*>(hb));
  EXPECT_EQ(list.Other(1), nullptr) << "no IAmmoType on the object";
  list.Detach(b);
  EXPECT_FALSE(list.Handle(1).IsSet());
  EXPECT_EQ(list.Attachment(1), nullptr);
  EXPECT_EQ(list.Count(), 2u) << "indices stay put";
  EXPECT_EQ(list.Handle(0), a);
  // An index past the end reads like a cleared entry instead of failing.
  EXPECT_FALSE(list.Handle(7).IsSet());
  EXPECT_EQ(list.Attachment(7), nullptr);
}

}  // namespace
