// libFuzzer target for what peers send a limpet drone: its two remote
// methods (the abort request and the destruction) on this machine's drone
// and on the peer's copy, the replicated attach index and the effects mode.
// The input's first byte picks the copy, the next the call kind and the
// toAny bit, the third the method; the rest are the argument bits, which
// are also read as the copy's attach index and give the drone an effects
// mode. The drones then run a few frames. Whatever arrives: this machine's
// drone is never destroyed by a peer's call, the copy's attach index is -1
// or one its target has, the effects state machine is only asked for the
// five effects states, and no transform or velocity handed to the location
// is not finite.
//
// Built with -DENGINE_FUZZ=ON and clang:
//   build-fuzz/fuzz/drone_call_fuzzer -max_total_time=60 -max_len=1024
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/physics/body.h"
#include "engine/physics/mass_properties.h"
#include "engine/replication/replication_hash.h"
#include "fuzz/replication_fuzz_world.h"
#include "fuzz/trapping_place.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/space_ship.h"
#include "game/weapons/drones/drone_component.h"
#include "game/weapons/drones/drones_module.h"
#include "src/core/memory/resource_arena.h"
#include "tests/game/one_body_rig.h"

namespace {

using fuzz_place::TrappingPlace;

class FuzzDroneRig final : public OneBodyRig {
 public:
  static constexpr const char* kClassName = "FuzzDroneRig";
  FuzzDroneRig(GameObject* owner, const void* data) : OneBodyRig(owner, data) {}
};

// "DroneEffects": traps on any state that is not one of the five.
class FuzzDroneEffects final : public ComponentBase, public IStateMachineHost, public IBoundImplementation {
 public:
  static constexpr const char* kClassName = "FuzzDroneEffects";
  FuzzDroneEffects(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IStateMachineHost>(registry, static_cast<IStateMachineHost*>(this), clearing);
  }
  bool HasEntry(const char*) const override { return true; }
  bool GetMachine(BoundInterface& out, const char*) override {
    out.implementation = this;
    out.key = 1;
    return true;
  }
  bool DefineFromNames(BoundInterface&, const char*, const char*, const char*, const char*, const char*) override {
    return false;
  }
  bool StartMachine(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool ConfigureMachine(const char*, const char*, const char*, const char*, const char*) override { return false; }
  bool BindVariable(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool RunSequence(BoundInterface&, const char*, const char*, const char*, const char*) override { return false; }
  bool RecordTexts(BoundInterface&, const char*, const char*, const char*, const char*, const char*) override {
    return false;
  }
  bool InvokeBound(int32_t, const char* text) override {
    const std::string name = text != nullptr ? text : "";
    if (name != "AllOff" && name != "exploding" && name != "ForwardThrust" && name != "ClampToTargetShip" &&
        name != "Detach") {
      __builtin_trap();
    }
    current = name;
    return true;
  }
  const char* GetBoundName(int32_t) const override { return current.c_str(); }
  const char* GetBoundTargetName(int32_t) const override { return nullptr; }
  bool IsBoundRunning(int32_t) const override { return true; }
  std::string current = "AllOff";
};

// The target: one attach point.
class FuzzDroneTarget final : public ComponentBase, public ISpaceShip, public IKinematicRig {
 public:
  static constexpr const char* kClassName = "FuzzDroneTarget";
  FuzzDroneTarget(GameObject* owner, const void* data) : ComponentBase(owner, data) { point.partWorld = &world; }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceShip>(registry, static_cast<ISpaceShip*>(this), clearing);
    RegisterInterface<IKinematicRig>(registry, static_cast<IKinematicRig*>(this), clearing);
  }
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  int32_t GetDroneAttachPointCount() const override { return 1; }
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  const KinematicOutput* GetNodeBinding(uint32_t node) const override { return node == 0 ? &point : nullptr; }
  oMatrix44 world = oMatrix44::Identity();
  KinematicOutput point;
};

class NeverEndingTask final : public DroneTask {
 public:
  void Update(float) override {}
  bool IsFinished() const override { return false; }
  bool HasFailed() const override { return false; }
};

struct DroneWorld {
  explicit DroneWorld(replication_fuzz::World& world) : system(world.Context()), factory(system) {
    system.SetGlobalFinder(&global);
    const char byte = 0;
    const float creation[3] = {0.0f, 0.0f, 3.0f};
    // The drone's place starts moving along +Z.
    const oVector4 forward(0.0f, 0.0f, 1.0f, 0.0f);
    prototype.AddComponent(TrappingPlace::kClassName, &forward, sizeof forward);
    prototype.AddComponent(FuzzDroneRig::kClassName, &byte, 1);
    prototype.AddComponent(FuzzDroneEffects::kClassName, &byte, 1);
    prototype.AddComponentByKey(DroneComponent::kClassKey, creation, sizeof creation);
    targetPrototype.AddComponent(FuzzDroneTarget::kClassName, &byte, 1);
    target = factory.CreateFromPrototype(targetPrototype, true, GameObjectHandle());
    if (GameObject* object = GameObject::FromHandle(target)) object->GoLive();
    local = factory.CreateFromPrototype(prototype, false, GameObjectHandle());
    if (GameObject* object = GameObject::FromHandle(local)) {
      if (auto* drone = local.GetInterfacePlain<IDrone>()) {
        drone->Launch(target, -1.0f, -1.0f);
        drone->SetTarget(target);
        drone->AddTask(new NeverEndingTask());
      }
      world.island.AddObject(local);
      object->GoLive();
    }
    GameObjectHandle record = world.Context().FindOrCreateRecord(0x0000000300000020ull, false);
    record.Record()->ReportAuthority(world.peer, world.peer);
    world.island.AddObject(record);
    remote = factory.CreateObjectWithId(prototype, record.GetId(), GameObjectHandle());
    if (GameObject* object = GameObject::FromHandle(remote)) {
      if (auto* drone = remote.GetInterfacePlain<IDrone>()) drone->SetTarget(target);
      record.Record()->SetFinaliseVariablesState();
      object->GoLive();
    }
    for (int i = 0; i < 3; ++i) system.RunPass(0.016f);
  }
  ~DroneWorld() {
    local.Reset();
    remote.Reset();
    target.Reset();
  }
  static DroneComponent* Of(const GameObjectHandle& h) {
    return static_cast<DroneComponent*>(h.GetInterfacePlain<IDrone>());
  }

  ComponentType<TrappingPlace> placeType{TrappingPlace::kClassName, 4};
  ComponentType<FuzzDroneRig> rigType{FuzzDroneRig::kClassName, 4};
  ComponentType<FuzzDroneEffects> effectsType{FuzzDroneEffects::kClassName, 4};
  ComponentType<FuzzDroneTarget> targetType{FuzzDroneTarget::kClassName, 2};
  ServiceRegistry global;
  GameObjectSystem system;
  ObjectFactory factory;
  ObjectPrototype prototype{"FuzzDrone"};
  ObjectPrototype targetPrototype{"FuzzDroneTarget"};
  GameObjectHandle target;
  GameObjectHandle local;
  GameObjectHandle remote;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  ResourceArena::Start(16);
  RegisterDronesModule();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 4096) return 0;
  replication_fuzz::World& world = replication_fuzz::World::Get();
  world.Reset();
  auto drones = std::make_unique<DroneWorld>(world);
  const bool toCopy = (data[0] & 1) != 0;
  const GameObjectHandle& target = toCopy ? drones->remote : drones->local;
  const oNetObject* object = target.GetObject();
  const uint32_t methods = object != nullptr ? object->MethodCount() : 0;
  if (methods != 2) __builtin_trap();  // the abort request and the destruction
  DroneComponent* local = DroneWorld::Of(drones->local);
  DroneComponent* copy = DroneWorld::Of(drones->remote);
  if (local == nullptr || copy == nullptr) __builtin_trap();
  const bool explodedBefore = local->Exploded();
  world.ReadMethodCall(18 + (data[1] & 3), (data[1] & 4) != 0, target.GetId(), BitLengthOf(methods), data[2] % methods,
                       data + 3, size - 3);
  // Only the drone's authority destroys it; here that is this machine.
  if (!explodedBefore && local->Exploded()) __builtin_trap();

  // The argument bits as the copy's replicated attach index, and as an
  // effects mode.
  if (size > 3) {
    int32_t index = 0;
    std::memcpy(&index, data + 3, std::min<size_t>(4, size - 3));
    copy->SetAttachIndex(index);
    copy->OnVariablesReceived();
    const int32_t kept = copy->GetAttachIndex();
    if (kept != -1 && kept != 0) __builtin_trap();
    local->SetEffectsMode(data[3]);
  }
  for (int frame = 0; frame < 4; ++frame) {
    RunDroneUpdates(0.25f);
    drones->system.RunPass(0.25f);
  }
  drones.reset();
  return 0;
}
