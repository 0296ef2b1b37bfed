// libFuzzer target for the calls peers make on a ship's intent: SetFlagA,
// RequestInvestigation and RequestAttack. The input picks the copy (this
// machine the ship's authority, or the peer the authority and this machine
// a holder), the call kind, the toAny bit and the method, and gives the
// argument bits; the ship then runs a few frames. Whatever a call carries,
// the intent's mode stays 0, 2 or 3, a mode other than 0 names a target,
// the flag's time and the response owed stay finite, and the places handed
// to the law are finite.
//
// Built with -DENGINE_FUZZ=ON and clang (see fuzz/CMakeLists.txt):
//   ./ai_intent_call_fuzzer -max_total_time=60 -max_len=1024
#include <cmath>
#include <memory>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/replication_hash.h"
#include "fuzz/replication_fuzz_world.h"
#include "galaxy/systems/location_interface.h"
#include "game/ai_groups/ai_groups_module.h"
#include "game/ai_groups/ai_intent.h"
#include "game/interfaces/crime_and_law.h"
#include "game/interfaces/ship_comms.h"
#include "game/interfaces/target_calculation.h"
#include "src/core/memory/resource_arena.h"

namespace {

// The ship the intent works on: it traps on a place that is not finite.
class FuzzShip final : public ComponentBase,
                       public ILocation,
                       public ICrimeAndLaw,
                       public ITargetCalculation,
                       public IChatterSpeaker {
 public:
  static constexpr const char* kClassName = "FuzzShip";
  FuzzShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<ICrimeAndLaw>(registry, this, clearing);
    RegisterInterface<ITargetCalculation>(registry, this, clearing);
    RegisterInterface<IChatterSpeaker>(registry, this, clearing);
  }
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  uint64_t GetBountyForFaction(uint64_t) const override { return 0; }
  void SetLawEnforced(bool) override {}
  void PushScanRecord(const ScanRecord& record) override {
    for (const auto& row : record.frame.rows) {
      for (double v : row) {
        if (!std::isfinite(v)) __builtin_trap();
      }
    }
  }
  ITargetState* GetTargetState(uint32_t) override { return nullptr; }
  void Say(const char*, const GameObjectHandle&) override {}
};

// The objects layer over the world's context: one ship of this machine and
// one of the peer's, each with its intent.
struct ShipWorld {
  explicit ShipWorld(replication_fuzz::World& world) : system(world.Context()), factory(system) {
    system.SetGlobalFinder(&global);
    AIIntentData data = {};
    data.maxResponders = 4;
    data.delayMax = 30.0f;
    data.strengthMax = 12.0f;
    data.amountMax = 1000.0f;
    data.flagTiming = 60.0f;
    const char byte = 0;
    prototype.SetRoleValues(kRoleOwner, kRoleReadOnly);
    prototype.AddComponent(FuzzShip::kClassName, &byte, 1);
    prototype.AddComponentByKey(AIIntent::kClassKey, &data, sizeof data);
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
    system.RunPass(0.016f);
  }
  ~ShipWorld() {
    local.Reset();
    remote.Reset();
  }
  void Check() const {
    for (const GameObjectHandle* ship : {&local, &remote}) {
      const auto* intent = static_cast<const AIIntent*>(ship->GetInterfacePlain<IAIIntent>());
      if (intent == nullptr) continue;
      const int32_t mode = intent->GetIntentMode();
      if (mode != 0 && mode != 2 && mode != 3) __builtin_trap();
      if (mode != 0 && !intent->GetIntentTarget().IsSet()) __builtin_trap();
      if (!std::isfinite(intent->TimingField()) || !std::isfinite(intent->ResponseDelay())) __builtin_trap();
      if (!(intent->WitnessedOwed() >= 0.0f) || !(intent->UnwitnessedOwed() >= 0.0f)) __builtin_trap();
    }
  }

  ComponentType<FuzzShip> shipType{FuzzShip::kClassName, 4};
  ServiceRegistry global;
  GameObjectSystem system;
  ObjectFactory factory;
  ObjectPrototype prototype{"IntentShip"};
  GameObjectHandle local;
  GameObjectHandle remote;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  ResourceArena::Start(16);
  AIGroupsModule::Startup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 4096) return 0;
  replication_fuzz::World& world = replication_fuzz::World::Get();
  world.Reset();
  auto ships = std::make_unique<ShipWorld>(world);
  const GameObjectHandle& target = (data[0] & 1) != 0 ? ships->remote : ships->local;
  const oNetObject* object = target.GetObject();
  const uint32_t methods = object != nullptr ? object->MethodCount() : 0;
  if (methods != 3) __builtin_trap();  // the intent's three calls are registered
  const uint32_t kind = 18 + (data[1] & 3);
  const bool toAny = (data[1] & 4) != 0;
  const uint32_t method = data[2] % methods;
  const uint32_t indexBits = BitLengthOf(methods);
  world.ReadMethodCall(kind, toAny, target.GetId(), indexBits, method, data + 3, size - 3);
  ships->Check();
  for (int frame = 0; frame < 4; ++frame) ships->system.RunPass(0.25f);
  ships->Check();
  ships.reset();
  return 0;
}
