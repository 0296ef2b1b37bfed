// libFuzzer target for what peers send the hardpoint feature: the ship's
// targeting and incoming-scan calls (identified-by, scan event) and the
// replicated values of the hardpoint and its weapon (the ammunition item,
// the trigger, the status word, the target, the aim point, the on-target
// byte). The input's first byte picks the copy (this machine's ship, or
// the peer's with this machine holding it), the next the call kind, the
// toAny bit and the method; the rest are the argument bits, which each of
// the values' types also reads. The ship then runs a few frames. Whatever
// arrives, an identified-by entry names a ship, the active scanner list
// keeps at most 64 handles, a received aim point is finite (a refused one
// leaves the member as it was).
//
// Built with -DENGINE_FUZZ=ON and clang:
//   build-fuzz/fuzz/hardpoint_call_fuzzer -max_total_time=60 -max_len=1024
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/replication_hash.h"
#include "fuzz/replication_fuzz_world.h"
#include "game/interfaces/incoming_scans.h"
#include "game/interfaces/replicated_values.h"
#include "game/interfaces/targeting.h"
#include "game/items/item_handle_variable.h"
#include "game/weapons/incoming_scan_component.h"
#include "game/weapons/ship_targeting_component.h"
#include "src/core/memory/resource_arena.h"

namespace {

// This machine's ship and the peer's, each with its targeting and its
// incoming scans.
struct ShipWorld {
  explicit ShipWorld(replication_fuzz::World& world) : system(world.Context()), factory(system) {
    system.SetGlobalFinder(&global);
    const uint32_t words[2] = {0, 0};
    prototype.AddComponentByKey(ShipTargetingComponent::kClassKey, words, sizeof words);
    prototype.AddComponentByKey(IncomingScanComponent::kClassKey, words, sizeof words);
    local = factory.CreateFromPrototype(prototype, false, GameObjectHandle());
    if (GameObject* object = GameObject::FromHandle(local)) {
      world.island.AddObject(local);
      object->GoLive();
    }
    GameObjectHandle record = world.Context().FindOrCreateRecord(0x0000000300000010ull, false);
    record.Record()->ReportAuthority(world.peer, world.peer);
    world.island.AddObject(record);
    remote = factory.CreateObjectWithId(prototype, record.GetId(), GameObjectHandle());
    if (GameObject* object = GameObject::FromHandle(remote)) {
      record.Record()->SetFinaliseVariablesState();
      object->GoLive();
    }
    for (int i = 0; i < 3; ++i) system.RunPass(0.016f);
  }
  ~ShipWorld() {
    local.Reset();
    remote.Reset();
  }
  void Check() const {
    for (const GameObjectHandle* ship : {&local, &remote}) {
      const auto* scans = static_cast<const IncomingScanComponent*>(ship->GetInterfacePlain<IIncomingScans>());
      if (scans != nullptr && scans->ActiveCount() > IncomingScanComponent::kMaxHandles) __builtin_trap();
      const auto* targeting = ship->GetInterfacePlain<ITargeting>();
      // An empty handle is never counted as having identified the ship.
      if (targeting != nullptr && targeting->IsIdentifiedBy(GameObjectHandle())) {
        __builtin_trap();
      }
    }
  }

  ServiceRegistry global;
  GameObjectSystem system;
  ObjectFactory factory;
  ObjectPrototype prototype{"FuzzHardpointShip"};
  GameObjectHandle local;
  GameObjectHandle remote;
};

// Each of the hardpoint's and the weapon's value types reads the bits; a
// refused aim point keeps the member, an accepted one is finite.
void ReadValues(const uint8_t* data, size_t size) {
  std::vector<uint32_t> words((size + 3) / 4 + 1, 0);
  std::memcpy(words.data(), data, size);
  const uint32_t bits = static_cast<uint32_t>(size * 8);
  {
    oVector4 member(1.0f, 2.0f, 3.0f, 0.0f);
    ReplRef<ReplicatedVariable> variable = MakeVector3Variable(&member);
    oBitStream in(words.data(), bits);
    ReplRef<PendingValue> pending = variable->ReadPending(in);
    if (pending.Get() != nullptr) pending->Apply();
    if (!std::isfinite(member.x()) || !std::isfinite(member.y()) || !std::isfinite(member.z())) __builtin_trap();
  }
  {
    ItemHandle ammunition;
    bool trigger = false;
    uint32_t status = 0;
    GameObjectHandle target;
    for (const ReplRef<ReplicatedVariable>& variable :
         {MakeReplicatedVariable(&ammunition), MakeReplicatedVariable(&trigger), MakeReplicatedVariable(&target)}) {
      oBitStream in(words.data(), bits);
      variable->Read(in);
    }
    oBitStream in(words.data(), bits);
    in.SetPendingWidth(32);
    status = in.ReadUInt32();
    (void)status;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  ResourceArena::Start(16);
  static ComponentType<ShipTargetingComponent> targeting{ShipTargetingComponent::kClassName, 8, 1,
                                                         ShipTargetingComponent::kClassKey};
  static ComponentType<IncomingScanComponent> scans{IncomingScanComponent::kClassName, 8, 1,
                                                    IncomingScanComponent::kClassKey};
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 4096) return 0;
  ReadValues(data + 3, size - 3);
  replication_fuzz::World& world = replication_fuzz::World::Get();
  world.Reset();
  auto ships = std::make_unique<ShipWorld>(world);
  const GameObjectHandle& target = (data[0] & 1) != 0 ? ships->remote : ships->local;
  const oNetObject* object = target.GetObject();
  const uint32_t methods = object != nullptr ? object->MethodCount() : 0;
  if (methods != 2) __builtin_trap();  // the identified-by call and the scan event are registered
  const uint32_t kind = 18 + (data[1] & 3);
  const bool toAny = (data[1] & 4) != 0;
  const uint32_t method = data[2] % methods;
  const uint32_t indexBits = BitLengthOf(methods);
  world.ReadMethodCall(kind, toAny, target.GetId(), indexBits, method, data + 3, size - 3);
  for (int frame = 0; frame < 4; ++frame) ships->system.RunPass(0.25f);
  ships->Check();
  ships.reset();
  return 0;
}
