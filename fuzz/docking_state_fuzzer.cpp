// libFuzzer target for a ship's docking as a peer sees it: the input is the
// docking settings block (24 bytes), then the six replicated variables as
// a letter sets them (station and docking bay each chosen as none, the
// stand-in station or the ship itself; the state; the pad number; the
// docking time; the atmosphere flag), then the remote byte. The ship's
// authority lies on another machine: the values are received, the byte is
// sent, and one update runs without authority, after which every query of
// IShipDocking answers. A received state outside 0-10 never shows and the
// docking time is finite or -1.
//
// Built with -DENGINE_FUZZ=ON and clang:
//   build-fuzz/fuzz/docking_state_fuzzer -max_total_time=60
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/net/transport.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/object_log.h"
#include "game/ship/flight/ship_docking_component.h"
#include "game/ship/flight/ship_game_module.h"
#include "game/stations/docking/docking_component_types.h"
#include "game/stations/docking/standin_docking_station.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/serialisation/service_registry.h"

namespace {

struct World {
  World() : transport(NetworkConfig{}) {
    context.GetIdProvider().SetBlockSource(&blocks);
    objects = std::make_unique<GameObjectSystem>(context);
    objects->SetGlobalFinder(&global);
    factory = std::make_unique<ObjectFactory>(*objects);
    elsewhere = transport.FindOrCreateMachine(oNet2::MakeAddress(127, 0, 0, 1, 40001));
  }
  LocalIdBlockSource blocks;
  ServiceRegistry global;
  oNetObjectContext context;
  oNet2::Transport transport;
  oNet2::MachineHandle elsewhere;
  std::unique_ptr<GameObjectSystem> objects;
  std::unique_ptr<ObjectFactory> factory;
  GameObjectHandle station;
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

GameObjectHandle Choose(uint8_t choice, const GameObjectHandle& ship) {
  switch (choice % 3) {
    case 1:
      return gWorld->station;
    case 2:
      return ship;
    default:
      return GameObjectHandle();
  }
}

bool PassUntilLive(const GameObjectHandle& handle) {
  for (int pass = 0; pass < 16 && !handle.IsLive(); ++pass) gWorld->objects->RunPass(1.0f / 60.0f);
  return handle.IsLive();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  if (ResourceArena::Start(16) != ResourceArena::StartResult::kStarted) std::abort();
  SetObjectLogObserver(&Quiet, nullptr);
  ShipGameModule::StartUp();
  RegisterDockingComponents();
  gWorld = new World();
  ObjectPrototype station("FuzzStation");
  if (!station.AddComponent(oStringA(StandInDockingStation::kClassName))) std::abort();
  gWorld->station = gWorld->factory->CreateFromPrototype(station, true, GameObjectHandle());
  GameObject::FromHandle(gWorld->station)->GoLive();
  if (!PassUntilLive(gWorld->station)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < sizeof(DockingSettings)) return 0;
  DockingSettings settings;
  std::memcpy(&settings, data, sizeof settings);
  data += sizeof settings;
  size -= sizeof settings;
  ObjectPrototype prototype("FuzzShip");
  if (!prototype.AddComponentByKey(ShipDockingComponent::kClassKey, &settings, sizeof settings)) std::abort();
  const GameObjectHandle ship = gWorld->factory->CreateFromPrototype(prototype, false, GameObjectHandle());
  GameObject* made = GameObject::FromHandle(ship);
  if (made == nullptr) std::abort();
  made->GoLive();
  if (!PassUntilLive(ship)) std::abort();
  ship.Record()->SetAuthorityMachine(gWorld->elsewhere);
  if (ship.HasLocalAuthority()) std::abort();
  ShipDockingComponent* docking = nullptr;
  for (ComponentBase* base : made->Components()) {
    if (auto* found = dynamic_cast<ShipDockingComponent*>(base)) docking = found;
  }
  if (docking == nullptr) std::abort();

  ShipDockingComponent::Replicated values;
  values.station = Choose(Take<uint8_t>(data, size), ship);
  values.state = Take<int32_t>(data, size);
  values.bay = Choose(Take<uint8_t>(data, size), ship);
  values.padNumber = Take<uint8_t>(data, size);
  values.dockingTimeLeft = Take<float>(data, size);
  values.inAtmosphere = (Take<uint8_t>(data, size) & 1) != 0;
  docking->ReceiveForTest(values);
  docking->SetRemoteByte(Take<uint8_t>(data, size));
  docking->Update(1.0f / 60.0f);

  const int32_t state = docking->GetDockingState();
  if (state < DockingState_Idle || state > DockingState_Departing) std::abort();
  const float left = docking->GetApproachTimeLeft();
  if (!std::isfinite(left)) std::abort();
  oMatrix44 m;
  (void)docking->GetDockedTransform(&m);
  oVector4 target;
  bool isPad = false;
  (void)docking->GetApproachTarget(&target, &isPad);
  (void)docking->GetDockingMode();
  (void)docking->GetPadState();
  (void)docking->IsInsideStation();
  (void)docking->IsInsideAnyStation();
  (void)docking->HasPadAssignment();
  (void)docking->GetStationId();
  float pad[3];
  docking->GetPadPosition(pad);

  ship.Record()->SetAuthorityMachine(gWorld->context.LocalMachine());
  ship.KillObject(0);
  for (int pass = 0; pass < 16 && GameObject::FromHandle(ship) != nullptr; ++pass) {
    gWorld->objects->RunPass(1.0f / 60.0f);
  }
  return 0;
}
