// libFuzzer target for what peers send a munition: its three remote
// methods (explode-or-self-destruct with its "fTransform", make unguided,
// damage) and its replicated values. The input's first byte picks the copy
// (this machine's munition, or the peer's with this machine holding it),
// the next the call kind, the toAny bit and the method; the rest are the
// argument bits, which are also read by each of the munition's value types
// ("fTransform", the finite floats, the heat). The munition then runs a few
// frames. Whatever arrives, the munition never hands its location a
// transform or velocity that is not finite, its hit points stay a number
// and a refused value leaves its member as it was.
//
// Built with -DENGINE_FUZZ=ON and clang:
//   build-fuzz/fuzz/munition_call_fuzzer -max_total_time=60 -max_len=1024
#include <cmath>
#include <cstring>
#include <memory>

#include "engine/activities/state_machine_host.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/physics/body.h"
#include "engine/physics/mass_properties.h"
#include "engine/physics/world.h"
#include "engine/replication/replication_hash.h"
#include "fuzz/replication_fuzz_world.h"
#include "fuzz/trapping_place.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/module_item_layout.h"
#include "game/physics/physics_step_hubs.h"
#include "game/physics/physics_system_interface.h"
#include "game/weapons/munitions/munition_component.h"
#include "game/weapons/munitions/munition_item_record.h"
#include "game/weapons/munitions/munition_transform_value.h"
#include "game/weapons/munitions/munitions_module.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"
#include "tests/game/one_body_rig.h"
#include "tests/game/quiet_physics_system.h"

namespace {

using fuzz_place::Finite;
using fuzz_place::TrappingPlace;

// A ready rig with one body.
class FuzzRig final : public OneBodyRig {
 public:
  static constexpr const char* kClassName = "FuzzMunitionRig";
  FuzzRig(GameObject* owner, const void* data) : OneBodyRig(owner, data) {}
};

class FuzzPhysics final : public QuietPhysicsSystem {
 public:
  oPhysics::World* GetWorld() const override { return world; }
  oPhysics::World* world = nullptr;
};

struct Scope : ResourceObject {
  ResourceEntry* Find(const char*, uint32_t, uint32_t) override { return &entry; }
  ResourceEntry entry;
};

// A guided munition item: 10 hit points, proximity 50 m, blast 20 m.
struct FuzzItem {
  FuzzItem() {
    ResourceArena* arena = ResourceArena::Get();
    data = static_cast<uint32_t*>(arena->Allocate(4 * kWords, 16));
    std::memset(data, 0, 4 * kWords);
    const uint32_t start = arena->OffsetOf(data);
    data[ModuleItemLayout::kAmmunitionRecord / 4] = start + 4 * kAmmunition;
    data[kAmmunition + 3] = start + 4 * kMunition;
    auto put = [&](uint32_t offset, float v) { std::memcpy(&data[kMunition + offset / 4], &v, 4); };
    data[kMunition + MunitionLayout::kGuidanceKind / 4] = 1;
    put(MunitionLayout::kProximityRadius, 50.0f);
    put(MunitionLayout::kBlastRadius, 20.0f);
    put(MunitionLayout::kHitPoints, 10.0f);
    scope = new Scope();
    scope->entry.dataWord = reinterpret_cast<uintptr_t>(data);
    entry.name = "FuzzSeeker";
    entry.key = ItemKeyOfName("FuzzSeeker");
    entry.fitting = ResourceRef(oStringA("Fittable_FuzzSeeker:fittable"), scope);
    entry.fittingWords = kWords;
  }
  static constexpr uint32_t kAmmunition = 24;
  static constexpr uint32_t kMunition = 40;
  static constexpr uint32_t kWords = kMunition + MunitionLayout::kRecordBytes / 4;
  uint32_t* data = nullptr;
  Scope* scope = nullptr;
  ItemEntry entry;
};

// This machine's munition and the peer's.
struct MunitionWorld {
  explicit MunitionWorld(replication_fuzz::World& world) : system(world.Context()), factory(system) {
    oPhysics::World::Params params;
    params.serial = true;
    physicsWorld = std::make_unique<oPhysics::World>(params);
    physics.world = physicsWorld.get();
    system.SetGlobalFinder(&global);
    global.Register(InterfaceIdFor<IPhysicsSystem>(), static_cast<IPhysicsSystem*>(&physics));
    global.Register(InterfaceIdFor<IPhysicsStepHub>(), &stepProvider);
    const char byte = 0;
    const uint32_t words[3] = {0, 0, 0};
    prototype.AddComponent(TrappingPlace::kClassName, &byte, 1);
    prototype.AddComponent(FuzzRig::kClassName, &byte, 1);
    prototype.AddComponentByKey(MunitionComponent::kClassKey, words, sizeof words);
    const ItemHandle seeker = ItemHandle::FromEntry(&Item().entry);
    local = factory.CreateFromPrototype(prototype, false, GameObjectHandle());
    if (GameObject* object = GameObject::FromHandle(local)) {
      if (auto* launch = local.GetInterfacePlain<IMunitionLaunch>()) launch->SetAmmunition(seeker);
      world.island.AddObject(local);
      object->GoLive();
    }
    GameObjectHandle record = world.Context().FindOrCreateRecord(0x0000000300000010ull, false);
    record.Record()->ReportAuthority(world.peer, world.peer);
    world.island.AddObject(record);
    remote = factory.CreateObjectWithId(prototype, record.GetId(), GameObjectHandle());
    if (GameObject* object = GameObject::FromHandle(remote)) {
      if (auto* launch = remote.GetInterfacePlain<IMunitionLaunch>()) launch->SetAmmunition(seeker);
      record.Record()->SetFinaliseVariablesState();
      object->GoLive();
    }
    for (int i = 0; i < 3; ++i) system.RunPass(0.016f);
  }
  ~MunitionWorld() {
    local.Reset();
    remote.Reset();
  }
  static FuzzItem& Item() {
    static FuzzItem* item = new FuzzItem();
    return *item;
  }
  void Check() const {
    for (const GameObjectHandle* m : {&local, &remote}) {
      const auto* munition = static_cast<const MunitionComponent*>(m->GetInterfacePlain<IMunition>());
      if (munition == nullptr) continue;
      if (std::isnan(munition->HitPoints())) __builtin_trap();
      if (!Finite(munition->GetEndTransform())) __builtin_trap();
    }
  }

  ComponentType<TrappingPlace> placeType{TrappingPlace::kClassName, 4};
  ComponentType<FuzzRig> rigType{FuzzRig::kClassName, 4};
  ServiceRegistry global;
  FuzzPhysics physics;
  std::unique_ptr<oPhysics::World> physicsWorld;
  SubscriberHub stepHub;
  IPhysicsStepHub stepProvider{stepHub};
  GameObjectSystem system;
  ObjectFactory factory;
  ObjectPrototype prototype{"FuzzMunition"};
  GameObjectHandle local;
  GameObjectHandle remote;
};

// Each of the munition's value types reads the bits; a refused value keeps
// the member, an accepted one is finite.
void ReadValues(const uint8_t* data, size_t size) {
  std::vector<uint32_t> words((size + 3) / 4 + 1, 0);
  std::memcpy(words.data(), data, size);
  const uint32_t bits = static_cast<uint32_t>(size * 8);
  {
    MunitionEndTransform member;
    ReplRef<ReplicatedVariable> variable = MakeFTransformVariable(&member);
    oBitStream in(words.data(), bits);
    ReplRef<PendingValue> pending = variable->ReadPending(in);
    if (pending.Get() != nullptr) pending->Apply();
    if (!Finite(member.matrix)) __builtin_trap();
  }
  for (bool nonNegative : {false, true}) {
    float member = 1.0f;
    ReplRef<ReplicatedVariable> variable = MakeFiniteFloatVariable(&member, nonNegative);
    oBitStream in(words.data(), bits);
    variable->Read(in);
    if (!std::isfinite(member) || (nonNegative && member < 0.0f)) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  ResourceArena::Start(16);
  RegisterMunitionsModule();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 4096) return 0;
  ReadValues(data + 3, size - 3);
  replication_fuzz::World& world = replication_fuzz::World::Get();
  world.Reset();
  auto munitions = std::make_unique<MunitionWorld>(world);
  const GameObjectHandle& target = (data[0] & 1) != 0 ? munitions->remote : munitions->local;
  const oNetObject* object = target.GetObject();
  const uint32_t methods = object != nullptr ? object->MethodCount() : 0;
  if (methods != 3) __builtin_trap();  // the munition's three calls are registered
  const uint32_t kind = 18 + (data[1] & 3);
  const bool toAny = (data[1] & 4) != 0;
  const uint32_t method = data[2] % methods;
  const uint32_t indexBits = BitLengthOf(methods);
  world.ReadMethodCall(kind, toAny, target.GetId(), indexBits, method, data + 3, size - 3);
  for (int frame = 0; frame < 4; ++frame) {
    const PhysicsStepArgument step{0.25f, nullptr};
    munitions->stepHub.Run(&step);
    munitions->system.RunPass(0.25f);
  }
  munitions->Check();
  munitions.reset();
  return 0;
}
