// The fleet that the ship benchmarks fly: one flight block in one ship
// record for every ship, a hull that answers the ship's item and places
// each ship 100 m from the next, and 200 such ships flying (full forward, a
// slow turn) under one location with its physics world, each on the light
// stand-in ship's kinematic rig (the built hull and rig packs of the item
// set at STANDIN_ITEMS_DATA).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/physics/body.h"
#include "engine/physics/world.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/location.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/ship_physics.h"
#include "game/interfaces/space_ship.h"
#include "game/items/ship_item_record.h"
#include "game/physics/physics_game_module.h"
#include "game/physics/physics_system.h"
#include "game/ship/cockpit/flight_model.h"
#include "game/ship/cockpit/ship_cockpit_module.h"
#include "game/ship/flight/ship_game_module.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/jobs/job_system.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"
#include "tests/support/standin_rig_packs.h"

namespace bench_ships {

// Builds a small world in which 200 identical ships fly, for benchmarks that derive from
// FleetWorld. ShipItem lays one ship record out in the resource arena, and BenchHull hands that
// item and a grid place to the ship it belongs to. FleetWorld starts the engine parts, creates the
// location and fills the ship prototype. A derived benchmark then adds its components, calls
// LaunchShips once and runs WorldFrame for a frame. The hulls reach the item through a static
// pointer, so one fleet can exist at a time.
inline FlightCharacteristics Block() {
  FlightCharacteristics c;
  // Words not set below stay 0.
  std::memset(&c, 0, sizeof c);
  float* w = c.scalars;
  using namespace FlightWords;
  w[kMaxSpeed] = 220.0f;
  w[kReverseSpeedFraction] = w[kLateralSpeedFraction] = 0.5f;
  w[kBoostSpeed] = 350.0f;
  w[kRailGrip] = w[kRailForceRate] = 1.0f;
  w[kForwardAcceleration] = 40.0f;
  w[kReverseAcceleration] = 30.0f;
  w[kLateralAcceleration] = 25.0f;
  w[kLinearJerk] = 80.0f;
  w[kLinearResponseTime] = 1.0f;
  w[kPitchRate] = 30.0f;
  w[kRollRate] = 90.0f;
  w[kYawRate] = 15.0f;
  w[kPitchAcceleration] = 60.0f;
  w[kRollAcceleration] = 180.0f;
  w[kYawAcceleration] = 30.0f;
  for (int i = 0; i < 3; ++i) {
    w[kAngularJerk + i] = 240.0f;
    w[kAngularResponseTime + i] = 0.5f;
  }
  // A curve here takes three words from its index: 1, 1 and 0.5.
  for (int curve : {kAngularAccelerationCurve, kPitchYawRateCurve, kRollRateCurve, kRailCurve}) {
    w[curve] = w[curve + 1] = 1.0f;
    w[curve + 2] = 0.5f;
  }
  return c;
}

// One ship item for every ship: its ship record holds the flight block.
class ShipItem {
 public:
  // Lays out two arena blocks, a root of 23 words and the ship record, and clears both so that
  // fields left unset read as 0.
  ShipItem() : scope_(new Scope()) {
    ResourceArena* arena = ResourceArena::Get();
    root_ = static_cast<uint32_t*>(arena->Allocate(4 * 23));
    record_ = static_cast<uint32_t*>(arena->Allocate(ShipItemRecord::kFlightBlockEnd));
    std::memset(root_, 0, 4 * 23);
    std::memset(record_, 0, ShipItemRecord::kFlightBlockEnd);
    const FlightCharacteristics block = Block();
    std::memcpy(reinterpret_cast<uint8_t*>(record_) + ShipItemRecord::kFlightCharacteristics, &block, sizeof block);
    // The root links to the record by arena offset, not by pointer, and the entry gives the
    // record's length in 4-byte words, hence the division.
    root_[ShipItemRecord::kDefinitionWord] = arena->OffsetOf(record_);
    entry_.recordWords[ShipItemRecord::kDefinitionWord] = ShipItemRecord::kFlightBlockEnd / 4;
    scope_->entry.dataWord = reinterpret_cast<uintptr_t>(root_);
    entry_.name = "BenchShip";
    entry_.key = ItemKeyOfName("BenchShip");
    entry_.definition = ResourceRef(oStringA("BenchShip:item"), scope_);
  }
  ~ShipItem() {
    // Order matters: the definition's reference goes first, then this object's own reference to
    // the scope, and only then the blocks that the scope's entry points into.
    entry_.definition = ResourceRef();
    scope_->Release();
    ResourceArena::Get()->Free(record_);
    ResourceArena::Get()->Free(root_);
  }
  ItemHandle Handle() const { return ItemHandle::FromEntry(const_cast<ItemEntry*>(&entry_)); }

 private:
  struct Scope : ResourceObject {
    // Whatever name is asked for, the answer is the one entry, whose data word holds the root's
    // address.
    ResourceEntry* Find(const char*, uint32_t, uint32_t) override { return &entry; }
    ResourceEntry entry;
  };
  Scope* scope_;
  uint32_t* root_ = nullptr;
  uint32_t* record_ = nullptr;
  ItemEntry entry_;
};

// The hull: the ship's item and a place of its own, 100 m from the next.
class BenchHull final : public ComponentBase, public ISpaceShip, public ILocation {
 public:
  static constexpr const char* kClassName = "BenchHull";
  // Must be set before a hull is asked for its item, as GetShipItem follows it unchecked.
  // FleetWorld sets it before creating ships and clears it once they are gone.
  inline static const ShipItem* gItem = nullptr;
  // Numbers the hulls in order of creation. FleetWorld does not reset it, so a second fleet in the
  // same process goes on from 200.
  inline static int gCount = 0;
  BenchHull(GameObject* owner, const void* data) : ComponentBase(owner, data), index_(gCount++) {}
  // One method serves both ways: the clearing flag is passed on, so the interfaces registered and
  // those cleared stay the same set.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  ItemHandle GetShipItem() const override { return gItem->Handle(); }
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    // Rows of 20: hull 47 stands at x = 700 (47 % 20 = 7) and y = 200 (47 / 20 = 2). The place
    // depends on the index alone, however far the ship's body has flown.
    out->translation =
        oVector4(static_cast<float>(index_ % 20) * 100.0f, static_cast<float>(index_ / 20) * 100.0f, 0.0f, 1.0f);
  }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }

 private:
  int index_;
};

constexpr int kShips = 200;
constexpr float kFrame = 1.0f / 60.0f;

// The ships' world: the modules, the location and the ship prototype of
// the flight components. A benchmark adds its own components to the
// prototype, then launches the ships.
class FleetWorld {
 public:
  // Starts the parts from the bottom up: arena, jobs, physics world, modules, rigs, then the item
  // and the object system. The destructor takes them down in the opposite direction, so a part
  // added here needs its counterpart at the mirrored place there.
  FleetWorld() {
    ResourceArena::Start(64);
    JobSystem::Acquire(1);
    oPhysics::World::Initialise();
    PhysicsGameModule::StartUp();
    ShipGameModule::StartUp();
    ShipCockpitModule::StartUp();
    std::string error;
    if (!rigs_.Start(test_support::StandInRigPacks::BuiltPacks(STANDIN_ITEMS_DATA), &error)) {
      // Without the rigs the figures would describe some other ship, so the program ends here.
      std::fprintf(stderr, "the rig packs: %s\n", error.c_str());
      std::abort();
    }
    rigs_.AddItem("StandInShipLight");
    global_.Register(InterfaceIdFor<IItemDatabase>(), rigs_.Items());
    item_ = std::make_unique<ShipItem>();
    BenchHull::gItem = item_.get();
    hullType_ = std::make_unique<ComponentType<BenchHull>>(BenchHull::kClassName, 32);
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    objects_ = std::make_unique<GameObjectSystem>(*context_);
    objects_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*objects_);
    global_.Register(PhysicsSystem::UpdateHubInterfaceId(), &updateHub_);
    global_.Register(InterfaceIdFor<GamePhaseHubA>(), &hubA_);
    global_.Register(InterfaceIdFor<GamePhaseHubC>(), &hubC_);
    // The location is created after the global services are registered and before any ship,
    // because LaunchShips passes its handle as the ships' parent.
    place_.AddComponentByKey(PhysicsSystem::kClassKey);
    location_ = factory_->CreateFromPrototype(place_, true, GameObjectHandle());
    GameObject::FromHandle(location_)->GoLive();
    for (const char* name : {BenchHull::kClassName, "ShipControl", "ShipMassComponent"}) {
      ship_.AddComponent(oStringA(name));
    }
    // Added apart from the two lists because the rig takes a descriptor; this keeps its place
    // between the mass and the physics component.
    ship_.AddComponentByKey(KinematicRig::kClassKey, test_support::StandInRigPacks::Descriptor("StandInShipLight"),
                            sizeof(KinematicRigDescriptor));
    for (const char* name : {"ShipPhysicsComponent", "FlightController"}) ship_.AddComponent(oStringA(name));
  }
  ~FleetWorld() {
    for (GameObjectHandle& ship : ships_) ship.KillObject(0);
    location_.KillObject(0);
    // Killed objects leave the system during later passes, so passes run until none is left, 100
    // at most. This has to happen while the factory, the modules and the physics world still
    // exist.
    for (int pass = 0; pass < 100 && objects_->ObjectCount() != 0; ++pass) objects_->RunPass(kFrame);
    ships_.clear();
    location_ = GameObjectHandle();
    factory_.reset();
    objects_.reset();
    context_.reset();
    hullType_.reset();
    BenchHull::gItem = nullptr;
    item_.reset();
    rigs_.Stop();
    ShipCockpitModule::ShutDown();
    ShipGameModule::ShutDown();
    PhysicsGameModule::ShutDown();
    oPhysics::World::Shutdown();
    JobSystem::Release();
    ResourceArena::Stop();
  }
  FleetWorld(const FleetWorld&) = delete;
  FleetWorld& operator=(const FleetWorld&) = delete;

  // Covers the location too; before LaunchShips it is the only object checked.
  bool AllLive() const {
    for (const GameObjectHandle& ship : ships_) {
      if (!ship.IsLive()) return false;
    }
    return location_.IsLive();
  }
  PhysicsSystem* System() const { return system_; }

 protected:
  // Makes the ships from the prototype, brings them live and sets them
  // flying, awake for good.
  void LaunchShips() {
    for (int i = 0; i < kShips; ++i) {
      ships_.push_back(factory_->CreateFromPrototype(ship_, true, location_));
      GameObject::FromHandle(ships_.back())->GoLive();
    }
    // Gives the ships up to 50 passes to come live and then goes on regardless; a benchmark can
    // ask AllLive for the outcome.
    for (int pass = 0; pass < 50 && !AllLive(); ++pass) objects_->RunPass(kFrame);
    for (const GameObjectHandle& ship : ships_) {
      // The demands are written once and not touched again here. Forbidding sleep keeps the bodies
      // simulated, so the load does not fall off during a run.
      if (IShipControl* control = ship.GetInterface<IShipControl>()) {
        control->controls[IShipControl::kDemandForward] = oVector4::Splat(1.0f);
        control->controls[IShipControl::kDemandYaw] = oVector4::Splat(0.3f);
      }
      if (IShipPhysics* physics = ship.GetInterface<IShipPhysics>()) physics->GetActiveBody()->SetSleepAllowed(false);
    }
    // Null until this point, so System() is of use only after LaunchShips.
    system_ = dynamic_cast<PhysicsSystem*>(location_.GetInterface<IPhysicsSystem>());
  }
  // The world's passes of a frame.
  void WorldFrame() {
    // The hubs take the frame time by address, hence the local copy. The object pass comes first,
    // then hub A, the physics update hub and hub C.
    float dt = kFrame;
    objects_->RunPass(dt);
    hubA_.Run(&dt);
    updateHub_.Run(&dt);
    hubC_.Run(&dt);
  }

  // The context and the object system are given the addresses of blocks_ and global_, so these are
  // declared ahead of them and destroyed later.
  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  SubscriberHub updateHub_, hubA_, hubC_;
  test_support::StandInRigPacks rigs_;
  std::unique_ptr<ShipItem> item_;
  std::unique_ptr<ComponentType<BenchHull>> hullType_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> objects_;
  std::unique_ptr<ObjectFactory> factory_;
  ObjectPrototype place_{"BenchLocation"};
  ObjectPrototype ship_{"BenchShip"};
  GameObjectHandle location_;
  std::vector<GameObjectHandle> ships_;
  PhysicsSystem* system_ = nullptr;
};

}  // namespace bench_ships
