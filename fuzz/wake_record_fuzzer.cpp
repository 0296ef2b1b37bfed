// libFuzzer target for a hyperspace wake record as a peer receives it: the
// input is the wake's lifetime (f32), its two replicated variables as a
// letter carries them (the 64-bit destination, then the departure
// transform's 448 bits read through its value type), then a run of calls
// as the jump code makes them (one byte each choosing the call, its
// argument taken from the bytes after it) and lifetime passes. A received
// transform that is unset or not finite is refused (the stored one stays
// valid or unset), the wake marks a change only while its transform is
// valid (a new transform only with a destination), and a wake without
// authority is never killed by its lifetime.
//
// Built with -DENGINE_FUZZ=ON and clang:
//   build-fuzz/fuzz/wake_record_fuzzer -max_total_time=60
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/net/transport.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/object_log.h"
#include "game/commander/ship_record.h"
#include "game/ship/flight/hyperspace_wake_component.h"
#include "game/ship/flight/ship_game_module.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/serialisation/bit_stream.h"
#include "src/core/serialisation/service_registry.h"

namespace {

struct World {
  World() : transport(NetworkConfig{}) {
    context.GetIdProvider().SetBlockSource(&blocks);
    objects = std::make_unique<GameObjectSystem>(context);
    objects->SetGlobalFinder(&global);
    factory = std::make_unique<ObjectFactory>(*objects);
    elsewhere = transport.FindOrCreateMachine(oNet2::MakeAddress(127, 0, 0, 1, 40002));
  }
  LocalIdBlockSource blocks;
  ServiceRegistry global;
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

BodyFrameLocation TakeLocation(const uint8_t*& data, size_t& size) {
  BodyFrameLocation location;
  location.bodyAddress = Take<uint64_t>(data, size);
  for (int i = 0; i < 3; ++i) location.position[i] = Take<double>(data, size);
  location.position[3] = 0.0;
  return location;
}

bool FiniteOrUnset(const BodyFrameLocation& location) {
  if (!location.IsSet()) return true;
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(location.position[i])) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  if (ResourceArena::Start(16) != ResourceArena::StartResult::kStarted) std::abort();
  SetObjectLogObserver(&Quiet, nullptr);
  ShipGameModule::StartUp();
  gWorld = new World();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const float lifetime = Take<float>(data, size);
  ObjectPrototype prototype("HyperspaceWake");
  if (!prototype.AddComponentByKey(HyperspaceWakeComponent::kClassKey, &lifetime, sizeof lifetime)) std::abort();
  const GameObjectHandle wake = gWorld->factory->CreateFromPrototype(prototype, false, GameObjectHandle());
  GameObject* made = GameObject::FromHandle(wake);
  if (made == nullptr) std::abort();
  made->GoLive();
  for (int pass = 0; pass < 16 && !wake.IsLive(); ++pass) gWorld->objects->RunPass(1.0f / 60.0f);
  if (!wake.IsLive()) std::abort();
  wake.Record()->SetAuthorityMachine(gWorld->elsewhere);
  if (wake.HasLocalAuthority()) std::abort();
  HyperspaceWakeComponent* record = nullptr;
  for (ComponentBase* base : made->Components()) {
    if (auto* found = dynamic_cast<HyperspaceWakeComponent*>(base)) record = found;
  }
  if (record == nullptr) std::abort();

  // The two variables as the letter sets them.
  const std::vector<MessageDispatcher::Variable>& variables = made->Dispatcher().Variables();
  if (variables.size() < 2) std::abort();
  const MessageDispatcher::Variable& destination = variables[variables.size() - 2];
  const MessageDispatcher::Variable& departure = variables[variables.size() - 1];
  if (departure.type == nullptr) std::abort();
  const uint64_t id = Take<uint64_t>(data, size);
  std::memcpy(const_cast<void*>(destination.address), &id, sizeof id);
  uint32_t words[14] = {};
  const size_t bytes = size < sizeof words ? size : sizeof words;
  std::memcpy(words, data, bytes);
  data += bytes;
  size -= bytes;
  oBitStream stream(words, 448);
  (void)departure.type->Read(stream, const_cast<void*>(departure.address));
  record->OnVariablesReceived();
  if (!FiniteOrUnset(record->GetLocation())) std::abort();

  // The calls.
  while (size > 0) {
    const uint8_t call = Take<uint8_t>(data, size);
    const uint32_t marks = made->DirtyMarks();
    switch (call % 8) {
      case 0:
        record->SetId(Take<uint64_t>(data, size));
        break;
      case 1:
        record->SetLocation(TakeLocation(data, size));
        break;
      case 2:
        record->SetShipValue(Take<uint64_t>(data, size));
        break;
      case 3: {
        auto ship = std::make_shared<ShipRecord>();
        ship->hullName = oStringA("FuzzShip");
        record->SetShipDescription((Take<uint8_t>(data, size) & 1) != 0 ? ship : nullptr);
        break;
      }
      case 4:
        record->SetFirstFlag((Take<uint8_t>(data, size) & 1) != 0);
        break;
      case 5:
        record->SetSecondFlag((Take<uint8_t>(data, size) & 1) != 0);
        break;
      case 6:
        record->SetShipName(oStringA((Take<uint8_t>(data, size) & 1) != 0 ? "Crane" : ""));
        break;
      default:
        (void)record->UpdateLifetime(Take<float>(data, size));
        break;
    }
    // A change goes out only with a valid transform, and a new transform
    // only with a destination.
    const bool marked = made->DirtyMarks() != marks;
    if (marked && (!record->GetLocation().IsSet() || call % 8 > 1)) std::abort();
    if (marked && call % 8 == 1 && record->GetId() == 0) std::abort();
    if (!wake.IsLive()) std::abort();
  }
  uint32_t value[2];
  (void)record->GetShipValue(value);
  (void)record->GetShipDescription();
  (void)record->GetDepartureSystem();
  (void)record->GetFirstFlag();
  (void)record->GetSecondFlag();

  wake.Record()->SetAuthorityMachine(gWorld->context.LocalMachine());
  wake.KillObject(0);
  for (int pass = 0; pass < 16 && GameObject::FromHandle(wake) != nullptr; ++pass) {
    gWorld->objects->RunPass(1.0f / 60.0f);
  }
  return 0;
}
