/*
 * Tests how damage amounts act on a ship or a ship module, and how a registered action sets a
 * ship's damage fraction and view. Small components implement the game interfaces and write the
 * calls they receive to one shared text log, while corrosion and velocity are read straight from
 * the objects. Each fixture test builds objects by component name, drives the code through their
 * handles and compares the log with an exact list, so a missing, extra or reordered call fails.
 * The log outlives a single test, so the fixture empties it before each one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/physics/body.h"
#include "engine/physics/mass_properties.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/space_ship.h"
#include "game/ship_modules/damage_effects.h"
#include "tests/engine/objects/object_fixture.h"

namespace {

// Raising keeps the larger of the held level and x, so 0.5 stays 0.5 when x is 0.2. Lowering
// subtracts x and stops at zero: 0.2 less 0.5 gives 0, not -0.3. A negative x is not clamped, so
// lowering 1 by -1 gives 2.
TEST(Corrosion, EffectsOnlyRaiseItAndOwnersLowerItToZero) {
  const struct {
    float held, x, raised, lowered;
  } cases[] = {{0.0f, 0.0f, 0.0f, 0.0f}, {0.5f, 0.2f, 0.5f, 0.3f}, {0.2f, 0.5f, 0.5f, 0.0f}, {1.0f, -1.0f, 1.0f, 2.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    float raised = c.held, lowered = c.held;
    RaiseCorrosion(&raised, c.x);
    LowerCorrosion(&lowered, c.x);
    EXPECT_EQ(raised, c.raised);
    EXPECT_EQ(lowered, c.lowered);
  }
  RaiseCorrosion(nullptr, 1.0f);  // nothing to hold it
}

// The function-local static is built on first use and then shared by all components and tests
// here.
std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

// A ship: a unit-mass body at (5, 0, 0) turned a quarter about z, heat and
// corrosion.
class Hull final : public ComponentBase, public IShipPhysics, public IShipHeat, public ICorrodible {
 public:
  Hull(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    oPhysics::MassProperties mass;
    oPhysics::MassProperties::FromRadius(&mass, 1.0f, oMatrix44::Identity(), 0.5f);
    oMatrix44 at = oMatrix44::Identity();
    // Rows hold the images of the local axes: local x becomes world +y and local y becomes world
    // -x. Row 3 is the position.
    at.Row(0) = oVector4(0, 1, 0, 0);
    at.Row(1) = oVector4(-1, 0, 0, 0);
    at.Row(3) = oVector4(5, 0, 0, 1);
    body = std::make_unique<oPhysics::RigidBody>(at, mass);
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipPhysics>(registry, this, clearing);
    RegisterInterface<IShipHeat>(registry, this, clearing);
    RegisterInterface<ICorrodible>(registry, this, clearing);
  }
  float GetMass() const override { return 1.0f; }
  void GetLinearVelocity(oVector4* out) const override { *out = body->linearVelocity; }
  oPhysics::RigidBody* GetActiveBody() const override { return body.get(); }
  void AddHeat(float amount, const char* source) override {
    // The amount is cut to a whole number to keep the text simple, so a test that needs a fraction
    // checked cannot rely on this entry.
    Log().push_back("heat " + std::to_string(static_cast<int>(amount)) + " " + source);
  }
  // Hands out the address of the field itself, so corrosion applied through the interface shows up
  // directly in the member the tests read.
  float* CorrosionLevel() override { return &corrosion; }
  std::unique_ptr<oPhysics::RigidBody> body;
  float corrosion = 0.25f;
};

// A module on that ship with malfunctions (unless its data says "plain").
class Part final : public ComponentBase, public IModule, public IMalfunctions, public ICorrodible {
 public:
  Part(GameObject* owner, const void* data)
      : ComponentBase(owner, data), plain_(data != nullptr && std::string(static_cast<const char*>(data)) == "plain") {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
    // Leaving out this one registration makes a lookup of the interface fail even though the class
    // implements it. The flag is set only in the constructor, so every call handles the same set.
    if (!plain_) RegisterInterface<IMalfunctions>(registry, this, clearing);
    RegisterInterface<ICorrodible>(registry, this, clearing);
  }
  ItemHandle GetItem() const override { return ItemHandle(); }
  GameObjectHandle GetShip() const override { return ship; }
  bool RollMalfunctions(uint32_t kind, float factor, bool forced) override {
    Log().push_back("roll " + std::to_string(kind) + " " + std::to_string(static_cast<int>(factor)) +
                    (forced ? " forced" : ""));
    return false;
  }
  float* CorrosionLevel() override { return &corrosion; }
  // Set by the test after creation and before effects are applied, because GetShip() returns it as
  // is.
  GameObjectHandle ship;
  float corrosion = 0.0f;

 private:
  bool plain_;
};

// A ship's defences and ship view as the action reaches them.
class Defences final : public ComponentBase, public IDefenceSystem, public ISpaceShip {
 public:
  Defences(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IDefenceSystem>(registry, this, clearing);
    RegisterInterface<ISpaceShip>(registry, this, clearing);
  }
  GameObjectHandle GetShieldObject() const override { return GameObjectHandle(); }
  void SetDamageFraction(float fraction) override { Log().push_back("damage " + std::to_string(fraction)); }
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  void SetViewMode(int32_t mode) override { Log().push_back("view " + std::to_string(mode)); }
};

class DamageEffectsTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    // Entries left by an earlier test would break the exact list comparisons.
    Log().clear();
  }
  GameObjectHandle Make(const char* component, const char* data = "") {
    prototypes_.push_back(std::make_unique<ObjectPrototype>(component));
    // The size counts the terminating zero, which Part relies on when it reads the data as a C
    // string: "plain" is passed as 6 bytes. EXPECT is used because ASSERT cannot return from a
    // function with a result.
    EXPECT_TRUE(prototypes_.back()->AddComponent(component, data, static_cast<uint32_t>(std::strlen(data) + 1)));
    return Create(*prototypes_.back());
  }
  // These names must match the strings the tests pass to Make().
  ComponentType<Hull> hullType_{"Hull", 2};
  ComponentType<Part> partType_{"Part", 2};
  ComponentType<Defences> defencesType_{"Defences", 2};
};

DamageAmounts Effects(float impulse, float heat, float malfunction, float corrosion) {
  DamageAmounts e;
  e[DamageEffect::Impulse] = impulse;
  e[DamageEffect::Heat] = heat;
  e[DamageEffect::Malfunction] = malfunction;
  // A distinctive amount: if it leaked into another effect, the expected log or corrosion value
  // would no longer match.
  e[DamageEffect::Radiation] = 9.0f;  // applied by nobody
  e[DamageEffect::Corrosion] = corrosion;
  return e;
}

TEST_F(DamageEffectsTest, AShipIsPushedInWorldSpaceHeatedAndCorroded) {
  const GameObjectHandle ship = Make("Hull");
  // The downcast is valid only because Hull is what implements this interface on the object.
  auto* hull = static_cast<Hull*>(ship.GetInterfacePlain<IShipPhysics>());
  DamageEffectBinding binding;
  // A push of 2 along the ship's local x at its centre: world +y.
  ApplyDamageEffectsToShip(Effects(2, 30, 4, 0.1f), oVector4(0, 0, 0, 1), oVector4(1, 0, 0, 0), ship, binding);
  EXPECT_TRUE(binding.bound);
  EXPECT_NEAR(hull->body->linearVelocity.x(), 0.0f, 1e-6f);
  // Impulse 2 on mass 1 gives speed 2. Had the direction been taken as world space, the speed
  // would be on x instead.
  EXPECT_NEAR(hull->body->linearVelocity.y(), 2.0f, 1e-5f);
  EXPECT_EQ(Log(), (std::vector<std::string>{"heat 30 Damage effects"}));  // no malfunction on a ship
  EXPECT_EQ(hull->corrosion, 0.25f);                                       // 0.1 does not lower it
  // Reuses the binding filled by the first call. The zero impulse and heat must leave the velocity
  // alone and add no log entry, while 0.5 exceeds the held 0.25 and replaces it.
  ApplyDamageEffectsToShip(Effects(0, 0, 0, 0.5f), oVector4::Zero(), oVector4::Zero(), ship, binding);
  EXPECT_EQ(hull->corrosion, 0.5f);
  EXPECT_NEAR(hull->body->linearVelocity.y(), 2.0f, 1e-5f);
  EXPECT_EQ(Log().size(), 1u);
}

TEST_F(DamageEffectsTest, AModuleRollsDamageMalfunctionsWhenItHasThem) {
  const GameObjectHandle ship = Make("Hull");
  for (const char* kind : {"", "plain"}) {
    SCOPED_TRACE(kind);
    Log().clear();
    const GameObjectHandle module = Make("Part", kind);
    auto* part = static_cast<Part*>(module.GetInterfacePlain<IModule>());
    part->ship = ship;
    DamageEffectBinding binding;
    ApplyDamageEffectsToModule(Effects(5, 30, 3, 0.75f), module, binding);
    // The malfunction amount 3 arrives as the roll's factor. The heat of 30 leaves no entry,
    // although the parent Hull would log any it received.
    EXPECT_EQ(Log(),
              std::string(kind).empty() ? std::vector<std::string>{"roll 1 3 forced"} : std::vector<std::string>{});
    // Corrosion is raised from 0 to 0.75 on the module itself, with or without malfunctions.
    EXPECT_EQ(part->corrosion, 0.75f);
    EXPECT_EQ(binding.physics, ship.GetInterfacePlain<IShipPhysics>());  // the parent ship's
  }
}

TEST_F(DamageEffectsTest, TheShipDamageActionSetsTheHullDamageAndOnRequestTheView) {
  const GameObjectHandle ship = Make("Defences");
  SetShipDamageAction action;
  ObjectActionRegistry registry;
  ASSERT_TRUE(registry.Register(SetShipDamageAction::kKey, &action));
  EXPECT_FALSE(registry.Register(SetShipDamageAction::kKey, &action));  // the key is taken
  const float fraction = 0.25f;
  uint32_t words[3] = {0, 0, 0};
  // Copies the float's bit pattern into word 1; a plain assignment would convert 0.25 to the
  // integer 0.
  std::memcpy(&words[1], &fraction, 4);
  EXPECT_TRUE(registry.Run(SetShipDamageAction::kKey, ship, {words, 2}));  // word 2 past the record: 0
  words[2] = 1;
  EXPECT_TRUE(registry.Run(SetShipDamageAction::kKey, ship, {words, 3}));
  // The first run logs only the damage; the second logs damage and then the view. std::to_string
  // prints six decimals.
  EXPECT_EQ(Log(), (std::vector<std::string>{"damage 0.250000", "damage 0.250000", "view 1"}));
  registry.Unregister(SetShipDamageAction::kKey, &action);
  // With the key removed, Run reports failure and the log stays at three entries.
  EXPECT_FALSE(registry.Run(SetShipDamageAction::kKey, ship, {words, 3}));
  EXPECT_EQ(Log().size(), 3u);
}

}  // namespace
