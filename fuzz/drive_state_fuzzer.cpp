// libFuzzer target for a ship's frame shift drive as a peer sees it: the
// input is the seven replicated variables as a letter sets them (shown
// state, kind, charge, charge rate, charge duration, charge elapsed, and
// the own wake chosen as none or the ship itself), then a drive cloud
// notice's destination (a 64-bit address and three doubles), then the
// time step of one update without authority. A received shown state above
// 4 reads Idle, a kind above 8 reads 0, charge values read finite and the
// fractions stay in [0, 1]; a notice whose destination is not finite or
// has address 0 spawns no cloud.
//
// Built with -DENGINE_FUZZ=ON and clang:
//   build-fuzz/fuzz/drive_state_fuzzer -max_total_time=60
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/net/transport.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/object_log.h"
#include "game/ship/flight/ship_game_module.h"
#include "game/ship/flight/ship_hyperdrive_component.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/serialisation/service_registry.h"

namespace {

// The drive's clouds, as empty objects.
class Clouds final : public IPrototypeSource {
 public:
  Clouds() {
    for (const char* name : {"HyperspaceArriveCloud", "FSDCloud_NormalToSuper", "FSDCloud_NormalToHyper",
                             "FSDCloud_SuperToHyper", "HyperspaceWake"}) {
      prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    }
  }
  const ObjectPrototype* FindPrototype(const oStringA& name) override {
    for (const auto& p : prototypes_) {
      if (p->Name() == name) return p.get();
    }
    return nullptr;
  }

 private:
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes_;
};

// The ship's module rack, with no modules: the drive waits for it.
class EmptyRack final : public ComponentBase, public IModuleProvider {
 public:
  static constexpr const char* kClassName = "FuzzDriveRack";
  EmptyRack(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModuleProvider>(registry, this, clearing);
  }
};

struct World {
  World() : transport(NetworkConfig{}) {
    context.GetIdProvider().SetBlockSource(&blocks);
    objects = std::make_unique<GameObjectSystem>(context);
    objects->SetGlobalFinder(&global);
    factory = std::make_unique<ObjectFactory>(*objects, &clouds);
    global.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(factory.get()));
    elsewhere = transport.FindOrCreateMachine(oNet2::MakeAddress(127, 0, 0, 1, 40002));
  }
  LocalIdBlockSource blocks;
  ServiceRegistry global;
  Clouds clouds;
  oNetObjectContext context;
  oNet2::Transport transport;
  oNet2::MachineHandle elsewhere;
  std::unique_ptr<GameObjectSystem> objects;
  std::unique_ptr<ObjectFactory> factory;
};

World* gWorld = nullptr;

void Quiet(uint32_t, const oStringA&, void*) {}

template <class T>
T Take(const uint8_t*& data, size_t& size) {
  T value{};
  if (size >= sizeof value) {
    std::memcpy(&value, data, sizeof value);
    data += sizeof value;
    size -= sizeof value;
  }
  return value;
}

void Pass(int passes) {
  for (int pass = 0; pass < passes; ++pass) gWorld->objects->RunPass(1.0f / 60.0f);
}

void Kill(const GameObjectHandle& handle) {
  if (handle.IsSet()) handle.KillObject(0);
}

bool InUnit(float v) { return v >= 0.0f && v <= 1.0f; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  if (ResourceArena::Start(16) != ResourceArena::StartResult::kStarted) std::abort();
  SetObjectLogObserver(&Quiet, nullptr);
  ShipGameModule::StartUp();
  static ComponentType<EmptyRack> rackType{EmptyRack::kClassName, 4};
  gWorld = new World();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ObjectPrototype prototype("FuzzShip");
  if (!prototype.AddComponent(oStringA(EmptyRack::kClassName))) std::abort();
  float settings[16] = {};
  settings[5] = 5.0f;  // supercruise charge time
  if (!prototype.AddComponentByKey(ShipHyperdriveComponent::kClassKey, settings, sizeof settings)) std::abort();
  const GameObjectHandle ship = gWorld->factory->CreateFromPrototype(prototype, false, GameObjectHandle());
  GameObject* made = GameObject::FromHandle(ship);
  if (made == nullptr) std::abort();
  made->GoLive();
  for (int pass = 0; pass < 16 && !ship.IsLive(); ++pass) Pass(1);
  if (!ship.IsLive()) std::abort();
  ship.Record()->SetAuthorityMachine(gWorld->elsewhere);
  if (ship.HasLocalAuthority()) std::abort();
  ShipHyperdriveComponent* drive = nullptr;
  for (ComponentBase* base : made->Components()) {
    if (auto* found = dynamic_cast<ShipHyperdriveComponent*>(base)) drive = found;
  }
  if (drive == nullptr) std::abort();
  fsd::FrameShiftDriveData record;
  record.hyperspaceChargeTime = 15.0f;
  record.optimalMass = 100.0f;
  record.fuelMultiplier = 0.01f;
  record.fuelPower = 2.0f;
  record.maxFuelPerJump = 4.0f;
  drive->UseDriveForTest(record);

  const uint8_t shown = Take<uint8_t>(data, size);
  const uint8_t kind = Take<uint8_t>(data, size);
  const float charge = Take<float>(data, size);
  const float rate = Take<float>(data, size);
  const float duration = Take<float>(data, size);
  const float elapsed = Take<float>(data, size);
  (void)Take<uint8_t>(data, size);  // the own wake: only the authority's copy matters here
  drive->SetReceivedForTest(shown, kind, charge, rate, duration, elapsed);
  if (drive->ShownState() > fsd::kShownDeparting) std::abort();
  if (drive->GetJumpKind() > fsd::kSupercruiseToNormal) std::abort();
  if (shown > fsd::kShownDeparting && drive->ShownState() != fsd::kShownIdle) std::abort();
  if (kind > fsd::kSupercruiseToNormal && drive->GetJumpKind() != fsd::kNoJump) std::abort();

  BodyFrameLocation destination;
  destination.bodyAddress = Take<uint64_t>(data, size);
  for (int i = 0; i < 3; ++i) destination.position[i] = Take<double>(data, size);
  const bool hadCloud = drive->FsdCloud().IsSet();
  drive->OnFsdCloud(destination);
  if (!fsd::IsFollowableDestination(destination) && drive->FsdCloud().IsSet() != hadCloud) std::abort();
  if (fsd::IsFollowableDestination(destination) && !drive->FsdCloud().IsSet()) std::abort();

  float dt = Take<float>(data, size);
  if (!std::isfinite(dt) || dt < 0.0f || dt > 1.0f) dt = 1.0f / 60.0f;
  drive->Update(dt);
  if (!InUnit(drive->GetChargeFraction()) || !InUnit(drive->GetPhase())) std::abort();
  if (!InUnit(drive->GetChargeFractionFor(drive->GetJumpKind()))) std::abort();
  if (!std::isfinite(drive->GetChargeElapsed()) || !std::isfinite(drive->GetChargeDuration())) std::abort();
  if (drive->ShownState() > fsd::kShownDeparting) std::abort();
  (void)drive->IsShownChargingOrLater();
  (void)drive->IsMassLocked();
  (void)drive->GetCooldownFraction();

  const GameObjectHandle spawned[] = {drive->FsdCloud(), drive->ArrivalCloud(), drive->JumpEffectsObject()};
  ship.Record()->SetAuthorityMachine(gWorld->context.LocalMachine());
  ship.KillObject(0);
  for (const GameObjectHandle& h : spawned) Kill(h);
  for (int pass = 0; pass < 16 && gWorld->objects->ObjectCount() != 0; ++pass) Pass(1);
  return 0;
}
