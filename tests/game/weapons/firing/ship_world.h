// A ship with one hardpoint object and other objects around it, for the
// activities that find ship services in their object's parents: the ship
// answers ITargeting, IShipControl and ISensorContacts (its contacts are
// the handles listed in it); the others are ships (ISpaceShip, ILocation)
// at a place, moving or not, of a class, or munitions.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/net_object_context.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/countermeasures.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/targeting.h"
#include "game/interfaces/weapon_objects.h"
#include "src/core/memory/resource_arena.h"

namespace ship_world {

// The power distributor is the one interface here that is not registered: it is reached through
// GetDistributor on the power plant, not by a lookup.
class OwnShip final : public ComponentBase,
                      public ITargeting,
                      public IShipControl,
                      public ISensorContacts,
                      public IPowerPlant,
                      public IPowerDistributor {
 public:
  OwnShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // The same list serves for adding and for clearing, as the flag says, so an interface added here
  // is covered both ways.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ITargeting>(registry, this, clearing);
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<ISensorContacts>(registry, this, clearing);
    RegisterInterface<IPowerPlant>(registry, this, clearing);
  }
  // IPowerPlant and its distributor.
  IPowerDistributor* GetDistributor() override { return this; }
  int32_t GetChannelId(const char*) const override { return 0; }
  GameObjectHandle GetDistributorModule() const override { return distributorModule; }
  bool CanPay(int32_t, float) const override { return true; }
  float GetShare(int32_t) const override { return 1.0f; }
  // GetChannelId answers 0 for every name, so a channel looked up by name reads weaponsCharge; any
  // other number reads 0.
  float ChargeFraction(int32_t channel) const override { return channel == 0 ? weaponsCharge : 0.0f; }
  // ITargeting.
  GameObjectHandle GetWeaponsTarget() const override { return selected; }
  void NotifyContactHeld(const GameObjectHandle&, int32_t) override {}
  // IShipControl.
  bool IsFlownByLocalPlayer() const override { return true; }
  // ISensorContacts.
  float GetSensorValue() const override { return 0.0f; }
  void SetSensorValue(float) override {}
  const RadarContactMap* GetContactMap() const override { return &every; }
  const RadarContactMap* GetShipContactMap() const override { return &ships; }
  // Answers the strength the test chose and keeps what it was asked. The ranges must point to at
  // least three floats.
  float SignalStrengthUnder(const GameObjectHandle&, float distance, const float* ranges,
                            float exponent) const override {
    // Distances pile up over the calls, one for each contact weighed.
    distances.push_back(distance);
    // The profile is replaced at each call and ends with four values, the three ranges and then
    // the exponent.
    profile.assign(ranges, ranges + 3);
    profile.push_back(exponent);
    return strength;
  }

  GameObjectHandle selected;
  RadarContactMap every;
  RadarContactMap ships;
  float strength = 0.0f;
  GameObjectHandle distributorModule;
  float weaponsCharge = 0.0f;
  mutable std::vector<float> distances;
  mutable std::vector<float> profile;
};

// A chaff launcher module, deploying or not.
class Chaff final : public ComponentBase, public IChaffLauncher {
 public:
  Chaff(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IChaffLauncher>(registry, this, clearing);
  }
  bool CanDeploy() const override { return true; }
  void RequestDeploy() override {}
  bool IsDeploying() const override { return deploying; }
  bool deploying = false;
};

// Whether the next Other made is a munition (read as it is made).
inline bool gNextIsMunition = false;

// Stands for a ship or a munition, settled once when it is made; position, velocity and the rest
// can be changed afterwards.
class Other final : public ComponentBase,
                    public ISpaceShip,
                    public ILocation,
                    public IMunition,
                    public IModuleProvider {
 public:
  // The flag is copied in the constructor because the interfaces registered below depend on it;
  // changing the global later does not affect an object already made.
  Other(GameObject* owner, const void* data) : ComponentBase(owner, data), munition(gNextIsMunition) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    // An object is either a ship or a munition to a lookup, never both. The location is registered
    // either way, which is why the fixture fetches its objects through ILocation.
    if (!munition) RegisterInterface<ISpaceShip>(registry, this, clearing);
    if (munition) RegisterInterface<IMunition>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IModuleProvider>(registry, this, clearing);
  }
  // The index of the last module, not the count: with two modules it is 1, with none it is -1.
  int32_t GetLastModuleIndex() const override { return static_cast<int32_t>(modules.size()) - 1; }
  GameObjectHandle GetModuleHandle(int32_t index) const override {
    // An index outside the list, -1 included, gives an empty handle.
    return index >= 0 && index < static_cast<int32_t>(modules.size()) ? modules[index] : GameObjectHandle();
  }
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  uint32_t GetClassBit() const override { return classBit; }
  bool IsDestroyed() const override { return destroyed; }
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    // Only the place is filled in; the object keeps the identity's orientation.
    out->translation = position;
  }
  void GetVelocity(oVector4* out) const override { *out = velocity; }
  uint8_t GetFlag() const override { return 0; }

  bool munition = false;
  uint32_t classBit = 1;
  bool destroyed = false;
  oVector4 position{0.0f, 0.0f, 0.0f, 1.0f};
  oVector4 velocity = oVector4::Zero();
  std::vector<GameObjectHandle> modules;
};

// Builds the ship and its hardpoint for each test and takes everything down in the opposite order.
// Activities start from the hardpoint object and climb to the ship, its parent.
class World : public ::testing::Test {
 protected:
  void SetUp() override {
    // The arena is started before anything else is built and stopped last.
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
    ship_ = Create("OwnShip", GameObjectHandle());
    // The downcast holds because the ship has just been made with the OwnShip component, which
    // registers itself as ITargeting.
    own_ = static_cast<OwnShip*>(ship_.GetInterfacePlain<ITargeting>());
    // An empty name gives an object without components, so a ship service can only be found in its
    // parent.
    hardpoint_ = Create("", ship_);
  }
  void TearDown() override {
    // Handles kept inside the components are emptied first, while own_ and the other objects can
    // still be reached.
    own_->selected = GameObjectHandle();
    own_->distributorModule = GameObjectHandle();
    own_->every.ClearReleasingKeys();
    own_->ships.ClearReleasingKeys();
    for (const GameObjectHandle& object : objects_) {
      // Chaff modules are in this list too; they register no ILocation, so the lookup gives null
      // and they are skipped.
      if (auto* other = static_cast<Other*>(object.GetInterfacePlain<ILocation>())) other->modules.clear();
    }
    objects_.clear();
    ship_ = hardpoint_ = GameObjectHandle();
    // The passes let the system deal with the released objects while the prototypes, the factory
    // and the system itself still exist.
    for (int i = 0; i < 4; ++i) system_->RunPass(0.016f);
    prototypes_.clear();
    factory_.reset();
    system_.reset();
    context_.reset();
    ResourceArena::Stop();
  }
  GameObjectHandle Create(const char* component, const GameObjectHandle& parent) {
    // The prototype is kept until TearDown, so it outlasts the object made from it.
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Object"));
    if (component[0] != '\0') {
      EXPECT_TRUE(prototypes_.back()->AddComponent(component, "", 1));
    }
    GameObjectHandle object = factory_->CreateFromPrototype(*prototypes_.back(), true, parent);
    GameObject::FromHandle(object)->GoLive();
    // An object goes live during the system's passes, not at once, so they are run until it does,
    // 20 at most.
    for (int i = 0; i < 20 && !object.IsLive(); ++i) system_->RunPass(0.016f);
    return object;
  }
  // Another object at a place; listed among the ship's contacts (ships
  // also among its ship contacts) unless told otherwise.
  Other* Make(GameObjectHandle* out, oVector4 position, bool munition = false, bool listed = true) {
    // Set on every call, before Create, because the constructor reads it; a value left from an
    // earlier munition cannot leak into a ship made here.
    gNextIsMunition = munition;
    GameObjectHandle object = Create("Other", GameObjectHandle());
    objects_.push_back(object);
    *out = object;
    auto* other = static_cast<Other*>(object.GetInterfacePlain<ILocation>());
    other->position = position;
    if (listed) {
      // The maps are keyed by the object's handle. A munition goes into the first map only, and an
      // unlisted object into neither.
      own_->every.FindOrInsert(object);
      if (!munition) own_->ships.FindOrInsert(object);
    }
    return other;
  }
  // A chaff launcher module on the other ship.
  Chaff* AddChaff(Other* ship, const GameObjectHandle& shipHandle) {
    // The module is a child of the ship and is also put in its module list, which is where
    // GetModuleHandle looks. The first one added gets index 0.
    GameObjectHandle module = Create("Chaff", shipHandle);
    // Kept with the other objects so that TearDown releases it.
    objects_.push_back(module);
    ship->modules.push_back(module);
    return static_cast<Chaff*>(module.GetInterfacePlain<IChaffLauncher>());
  }
  GameObject* HardpointObject() const { return GameObject::FromHandle(hardpoint_); }

  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes_;
  std::vector<GameObjectHandle> objects_;
  // The component types are members, so they exist before SetUp runs, and their names must match
  // the strings given to Create.
  ComponentType<OwnShip> shipType_{"OwnShip", 4};
  ComponentType<Other> otherType_{"Other", 16};
  ComponentType<Chaff> chaffType_{"Chaff", 4};
  GameObjectHandle ship_;
  GameObjectHandle hardpoint_;
  // Points into the ship's object and does not own it, so it is good only while that object lives.
  OwnShip* own_ = nullptr;
};

}  // namespace ship_world
