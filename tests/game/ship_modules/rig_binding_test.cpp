/*
 * Checks how a module's rig binding finds a named animated part on its ship and holds an open
 * request for it, and how an id source counts on from its object's id. A test component on the
 * ship offers one part and writes each open and release to a shared log. ModuleOn builds the ship
 * and then the module, with the part name set before the module goes live; the tests drive the
 * binding and compare the log.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/ship_modules/rig_binding_component.h"
#include "tests/engine/objects/object_fixture.h"

namespace {

// The ship's animated parts: "Door" (index 3) and the requests taken.
class Parts final : public ComponentBase, public IShipAnimatedParts {
 public:
  // Belongs to whoever asked for it until Release, which deletes it; the pointer must not be used
  // after that.
  struct Request final : IPartRequest {
    explicit Request(std::vector<std::string>* log) : log_(log) {}
    void Release() override {
      // Logged before the delete, since log_ is a member and is gone afterwards.
      log_->push_back("release");
      delete this;
    }
    std::vector<std::string>* log_;
  };
  Parts(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipAnimatedParts>(registry, this, clearing);
  }
  // Case is ignored, so "door" finds the part as well; every other name gives -1.
  int32_t FindPart(const oStringA& name) const override { return name.CompareNoCaseCString("Door") == 0 ? 3 : -1; }
  bool IsPartBusy(int32_t index) const override { return index == 3; }
  int32_t GetPartState(int32_t index) const override { return index == 3 ? 7 : 0; }
  IPartRequest* RequestOpen(int32_t index) override {
    log.push_back("open " + std::to_string(index));
    return new Request(&log);
  }
  // Static, so a test can still read it after the ship and its module have gone. For the same
  // reason it carries over from test to test and is cleared in SetUp.
  static std::vector<std::string> log;
};
std::vector<std::string> Parts::log;

class RigBindingTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    Parts::log.clear();
  }
  // GoLive only starts the change, so passes are run until the handle reports the object as live.
  GameObjectHandle Live(const GameObjectHandle& object) {
    GameObject::FromHandle(object)->GoLive();
    PassUntil([&] { return object.IsLive(); });
    EXPECT_TRUE(object.IsLive());
    return object;
  }
  // The order matters: the ship is live first, so its parts can be found, and the name is set
  // before the module goes live, because a later name is not looked up.
  GameObjectHandle ModuleOn(const char* partName) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Ship"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("Parts"));
    const GameObjectHandle ship = Live(Create(*prototypes_.back()));
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Module"));
    EXPECT_TRUE(prototypes_.back()->AddComponentByKey(RigBindingComponent::kClassKey));
    const GameObjectHandle module = Create(*prototypes_.back(), ship);
    module.GetInterfacePlain<IRigBinding>()->SetPartName(partName);  // as the rack names it
    ships_.push_back(ship);
    return Live(module);
  }
  std::vector<GameObjectHandle> ships_;
  ComponentType<Parts> partsType_{"Parts", 2};
  // Registered with the key as well as the name, since the prototypes add this component by key.
  ComponentType<RigBindingComponent> bindingType_{RigBindingComponent::kClassName, 4, FixedPool::kUnlimitedBlocks,
                                                  RigBindingComponent::kClassKey};
  ComponentType<ObjectIdSourceComponent> idType_{ObjectIdSourceComponent::kClassName, 2, FixedPool::kUnlimitedBlocks,
                                                 ObjectIdSourceComponent::kClassKey};
};

TEST_F(RigBindingTest, ABoundPartForwardsAndHoldsOneOpenRequest) {
  const GameObjectHandle module = ModuleOn("door");
  auto* binding = static_cast<RigBindingComponent*>(module.GetInterfacePlain<IRigBinding>());
  EXPECT_EQ(binding->PartIndex(), 3);
  EXPECT_TRUE(binding->IsBusy());
  EXPECT_EQ(binding->PartState(), 7);
  binding->RequestState(IRigBinding::kOpen);
  binding->RequestState(IRigBinding::kOpen);
  binding->RequestState(IRigBinding::kClosed);
  EXPECT_FALSE(binding->HoldsRequest());
  // Asking for open a second time gives back the first request and takes a new one, so at most one
  // is held. Closing only releases.
  EXPECT_EQ(Parts::log, (std::vector<std::string>{"open 3", "release", "open 3", "release"}));
  // A new name is not looked up again.
  binding->SetPartName(nullptr);
  EXPECT_STREQ(binding->PartName().Text(), "");
  EXPECT_EQ(binding->PartIndex(), 3);
}

TEST_F(RigBindingTest, AnUnknownPartStaysUnboundAndOnlyReleases) {
  const GameObjectHandle module = ModuleOn("Hatch");
  auto* binding = static_cast<RigBindingComponent*>(module.GetInterfacePlain<IRigBinding>());
  EXPECT_EQ(binding->PartIndex(), -1);
  EXPECT_FALSE(binding->IsBusy());
  EXPECT_EQ(binding->PartState(), IRigBinding::kClosed);
  // Without a part there is nothing to ask the ship for, so no request is held and the log stays
  // empty.
  binding->RequestState(IRigBinding::kOpen);
  EXPECT_FALSE(binding->HoldsRequest());
  EXPECT_TRUE(Parts::log.empty());
}

TEST_F(RigBindingTest, AnOpenRequestIsReleasedWhenTheModuleGoes) {
  const GameObjectHandle module = ModuleOn("Door");
  module.GetInterfacePlain<IRigBinding>()->RequestState(IRigBinding::kOpen);
  // The test never asks for closed: the module's own end has to give the request back. That
  // happens in a later pass, hence the wait for the second log entry.
  GameObject::FromHandle(module)->Kill(0);
  PassUntil([&] { return Parts::log.size() == 2; });
  EXPECT_EQ(Parts::log, (std::vector<std::string>{"open 3", "release"}));
}

TEST_F(RigBindingTest, TheIdSourceCountsOnFromItsObjectsIdAcrossTheLowWord) {
  prototypes_.push_back(std::make_unique<ObjectPrototype>("Source"));
  ASSERT_TRUE(prototypes_.back()->AddComponentByKey(ObjectIdSourceComponent::kClassKey));
  // The low 32 bits are all ones, so the first step has to carry into the upper half. A counter
  // that advanced only the low word would wrap to 0x0000000200000000 instead.
  const ObjectId id = 0x00000002FFFFFFFFull;
  const GameObjectHandle ship = factory_->CreateObjectWithId(*prototypes_.back(), id, GameObjectHandle());
  ASSERT_EQ(ship.GetId(), id);
  Live(ship);
  auto* source = ship.GetInterfacePlain<IObjectIdSource>();
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->NextId(), 0x0000000300000000ull);
  EXPECT_EQ(source->NextId(), 0x0000000300000001ull);
}

}  // namespace
