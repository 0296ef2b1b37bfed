// libFuzzer target for the supercruise form's velocity override as a peer
// receives it and as the interdiction sets it: the input is the override's
// velocity as a letter carries it (three floats, 96 bits, read through its
// value type) and its owner (one byte: none, the ship or another ship),
// then a run of calls (one byte each choosing the call, its arguments taken
// from the bytes after it): pulls and releases by either ship, forces and
// torques, steps of the motion with any step length, the end of a frame,
// the entry burst. Starting from a finite place, the ship's position stays
// finite, a finite override is the velocity after a step, and a release by
// a ship that is not the owner keeps the override.
//
// Built with -DENGINE_FUZZ=ON and clang:
//   build-fuzz/fuzz/cruise_override_fuzzer -max_total_time=60
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/object_log.h"
#include "game/ship/flight/ship_cruise_physics_component.h"
#include "game/ship/flight/ship_game_module.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/serialisation/bit_stream.h"
#include "src/core/serialisation/service_registry.h"

namespace {

struct World {
  World() {
    context.GetIdProvider().SetBlockSource(&blocks);
    objects = std::make_unique<GameObjectSystem>(context);
    objects->SetGlobalFinder(&global);
    factory = std::make_unique<ObjectFactory>(*objects);
  }
  LocalIdBlockSource blocks;
  ServiceRegistry global;
  oNetObjectContext context;
  std::unique_ptr<GameObjectSystem> objects;
  std::unique_ptr<ObjectFactory> factory;
  GameObjectHandle other;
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

oVector4 TakeVector(const uint8_t*& data, size_t& size) {
  const float x = Take<float>(data, size);
  const float y = Take<float>(data, size);
  const float z = Take<float>(data, size);
  return oVector4(x, y, z, 0.0f);
}

bool Finite3(const oVector4& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

GameObjectHandle MakeLive(const ObjectPrototype& prototype) {
  const GameObjectHandle handle = gWorld->factory->CreateFromPrototype(prototype, true, GameObjectHandle());
  GameObject* made = GameObject::FromHandle(handle);
  if (made == nullptr) std::abort();
  made->GoLive();
  for (int pass = 0; pass < 16 && !handle.IsLive(); ++pass) gWorld->objects->RunPass(1.0f / 60.0f);
  return handle;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  if (ResourceArena::Start(16) != ResourceArena::StartResult::kStarted) std::abort();
  SetObjectLogObserver(&Quiet, nullptr);
  ShipGameModule::StartUp();
  gWorld = new World();
  ObjectPrototype other("FuzzOtherShip");
  if (!other.AddComponentByKey(ShipCruisePhysicsComponent::kClassKey, nullptr, 0)) std::abort();
  gWorld->other = MakeLive(other);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ObjectPrototype prototype("FuzzCruiseShip");
  if (!prototype.AddComponentByKey(ShipCruisePhysicsComponent::kClassKey, nullptr, 0)) std::abort();
  const GameObjectHandle ship = MakeLive(prototype);
  GameObject* made = GameObject::FromHandle(ship);
  if (made == nullptr) std::abort();
  ShipCruisePhysicsComponent* cruise = nullptr;
  for (ComponentBase* base : made->Components()) {
    if (auto* found = dynamic_cast<ShipCruisePhysicsComponent*>(base)) cruise = found;
  }
  if (cruise == nullptr) std::abort();
  cruise->SetTransform(oMatrix44::Identity());

  // The two variables as the letter sets them.
  const std::vector<MessageDispatcher::Variable>& variables = made->Dispatcher().Variables();
  if (variables.size() < 2) std::abort();
  const MessageDispatcher::Variable& velocity = variables[variables.size() - 2];
  const MessageDispatcher::Variable& owner = variables[variables.size() - 1];
  if (velocity.type == nullptr) std::abort();
  uint32_t words[3] = {};
  for (uint32_t& word : words) word = Take<uint32_t>(data, size);
  oBitStream stream(words, 96);
  (void)velocity.type->Read(stream, const_cast<void*>(velocity.address));
  const GameObjectHandle owners[3] = {GameObjectHandle(), ship, gWorld->other};
  *static_cast<GameObjectHandle*>(const_cast<void*>(owner.address)) = owners[Take<uint8_t>(data, size) % 3];

  while (size > 0) {
    const uint8_t call = Take<uint8_t>(data, size);
    switch (call % 8) {
      case 0: {
        const oVector4 pull = TakeVector(data, size);
        cruise->Pull(pull, owners[1 + Take<uint8_t>(data, size) % 2]);
        break;
      }
      case 1: {
        const GameObjectHandle by = owners[Take<uint8_t>(data, size) % 3];
        const GameObjectHandle held = cruise->OverrideOwner();
        const oVector4 before = cruise->OverrideVelocity();
        cruise->StopPulling(by);
        const bool kept =
            cruise->OverrideOwner() == held && std::memcmp(&before, &cruise->OverrideVelocity(), sizeof before) == 0;
        if (!(by == held) && !kept) std::abort();
        break;
      }
      case 2:
        cruise->AddFrameForceWorld(TakeVector(data, size));
        break;
      case 3:
        cruise->AddStepForceLocal(TakeVector(data, size));
        break;
      case 4:
        cruise->AddFrameTorqueLocal(TakeVector(data, size));
        break;
      case 5: {
        const float dt = Take<float>(data, size);
        const oVector4 pull = cruise->OverrideVelocity();
        const bool burst = cruise->EntryBurstActive();
        cruise->Advance(dt);
        oVector4 v;
        cruise->GetLinearVelocity(&v);
        if (!burst && dt > 0.0f && Finite3(pull) && !(v.x() == pull.x() && v.y() == pull.y() && v.z() == pull.z())) {
          std::abort();
        }
        break;
      }
      case 6:
        cruise->BeginFrame(1.0f / 60.0f);
        (void)cruise->EndFrame(1.0f / 60.0f);
        cruise->SetTransform(oMatrix44::Identity());
        break;
      default:
        cruise->StartEntryBurst();
        break;
    }
    oMatrix44 t;
    cruise->GetTransform(&t);
    if (!Finite3(t.translation)) std::abort();
  }

  ship.KillObject(0);
  for (int pass = 0; pass < 16 && GameObject::FromHandle(ship) != nullptr; ++pass) {
    gWorld->objects->RunPass(1.0f / 60.0f);
  }
  return 0;
}
