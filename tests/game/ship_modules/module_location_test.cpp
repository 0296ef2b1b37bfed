/*
 * Checks that a module's location is its own local transform placed within its parent's location.
 * ShipPlace is a component with fixed answers that plays the parent, and ModuleLocationTest makes
 * live objects from single-component prototypes, with or without that parent. The tests set an
 * offset through ILocalTransform and read the result back through ILocation, both found on the
 * same module object. A separate test ties the class key to the hash of the class name.
 */
#include <gtest/gtest.h>

#include "game/ship_modules/module_location.h"
#include "tests/engine/objects/object_fixture.h"

namespace {

// The ship's location: a quarter turn about z, at (10, 0, 0).
class ShipPlace final : public ComponentBase, public ILocation {
 public:
  ShipPlace(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  static oMatrix44 Transform() {
    oMatrix44 m = oMatrix44::Identity();
    // Vectors are rows here: row 0 is where the x axis lands (+y), row 1 where y lands (-x), and
    // row 3 is the place.
    m.Row(0) = oVector4(0, 1, 0, 0);
    m.Row(1) = oVector4(-1, 0, 0, 0);
    m.Row(3) = oVector4(10, 0, 0, 1);
    return m;
  }
  bool IsValid() const override { return true; }
  void GetTransform(oMatrix44* out) const override { *out = Transform(); }
  void GetFrame(oMatrix44d* out) const override {
    *out = oMatrix44d::Identity();
    out->rows[0][0] = 0, out->rows[0][1] = 1, out->rows[1][0] = -1, out->rows[1][1] = 0;
    // A float near 1e9 moves in steps of 64, so an offset of -2 survives only if the frame is
    // added up in double.
    out->rows[3][0] = 1e9;  // far from its body
  }
  void GetVelocity(oVector4* out) const override { *out = oVector4(3, 2, 1, 0); }
  uint64_t GetBodyAddress() const override { return 77; }
};

class ModuleLocationTest : public object_test::ObjectWorld {
 protected:
  GameObjectHandle Make(const char* component, const GameObjectHandle& parent = GameObjectHandle()) {
    // Kept in the fixture's list so that the prototype does not die at the end of this call while
    // its object lives on.
    prototypes_.push_back(std::make_unique<ObjectPrototype>(component));
    EXPECT_TRUE(prototypes_.back()->AddComponent(component));
    const GameObjectHandle object = Create(*prototypes_.back(), parent);
    GameObject::FromHandle(object)->GoLive();
    PassUntil([&] { return object.IsLive(); });
    EXPECT_TRUE(object.IsLive());
    return object;
  }
  ComponentType<ShipPlace> placeType_{"ShipPlace", 2};
  ComponentType<ModuleLocation> locationType_{ModuleLocation::kClassName, 4};
};

TEST(ModuleLocationClass, TheKeyIsTheHashOfTheClassName) {
  EXPECT_EQ(ClassKeyOf(ModuleLocation::kClassName), ModuleLocation::kClassKey);
}

TEST_F(ModuleLocationTest, ALocalTranslationIsTurnedByTheParentAndAddedToItsPlace) {
  const GameObjectHandle ship = Make("ShipPlace");
  const GameObjectHandle module = Make(ModuleLocation::kClassName, ship);
  auto* location = module.GetInterfacePlain<ILocation>();
  auto* local = module.GetInterfacePlain<ILocalTransform>();
  ASSERT_NE(location, nullptr);
  ASSERT_NE(local, nullptr);
  oMatrix44 offset = oMatrix44::Identity();
  offset.Row(3) = oVector4(1, 2, 0, 1);
  local->SetLocalTransform(offset);
  EXPECT_TRUE(location->IsValid());

  oMatrix44 world;
  location->GetTransform(&world);
  // (1, 2, 0) turned a quarter about z is (-2, 1, 0).
  EXPECT_FLOAT_EQ(world.Row(3).x(), 8.0f);
  EXPECT_FLOAT_EQ(world.Row(3).y(), 1.0f);
  EXPECT_FLOAT_EQ(world.Row(0).y(), 1.0f);  // the parent's rotation
  oMatrix44d frame;
  // The frame starts from the parent's GetFrame (x = 1e9) and not from GetTransform (x = 10), so x
  // becomes 1e9 - 2.
  location->GetFrame(&frame);
  EXPECT_DOUBLE_EQ(frame.rows[3][0], 1e9 - 2.0);
  EXPECT_DOUBLE_EQ(frame.rows[3][1], 1.0);
  oVector4 velocity;
  // The parent's x velocity of 3 and its body address of 77 come through unchanged by the offset.
  location->GetVelocity(&velocity);
  EXPECT_EQ(velocity.x(), 3.0f);
  EXPECT_EQ(location->GetBodyAddress(), 77u);
}

TEST_F(ModuleLocationTest, WithoutAParentLocationItIsNotValidAndComputesTheIdentity) {
  const GameObjectHandle module = Make(ModuleLocation::kClassName);
  auto* location = module.GetInterfacePlain<ILocation>();
  ASSERT_NE(location, nullptr);
  oMatrix44 offset = oMatrix44::Identity();
  offset.Row(3) = oVector4(5, 0, 0, 1);
  // The offset of 5 is set so that the 0 read below shows it is left out of the result.
  module.GetInterfacePlain<ILocalTransform>()->SetLocalTransform(offset);
  EXPECT_FALSE(location->IsValid());
  oMatrix44 computed;
  location->GetRenderTransform(&computed);
  EXPECT_EQ(computed.Row(3).x(), 0.0f);
  EXPECT_EQ(computed.Row(0).x(), 1.0f);
}

}  // namespace
