// libFuzzer target for the calls peers make on a ship's travel components:
// the interdiction's seven remote methods (BeingInterdicted,
// BeginInterdiction, ReportInterdicted, InterdictionEvaded, VictimSubmitted,
// AddWatcher, RemoveWatcher) and the message hub's routed post. The input
// picks the copy (this machine the ship's authority, or the peer the
// authority and this machine a holder), the call kind, the toAny bit and
// the method, and gives the argument bits; the ship then runs a few frames.
// Whatever a call carries, nothing non-finite reaches the ship's pull, exit
// frame or effect level, the watchers stay within 64 and a routed post
// never holds more text than the call carried.
//
// Built with -DENGINE_FUZZ=ON and clang (see fuzz/CMakeLists.txt):
//   ./travel_call_fuzzer -max_total_time=60 -max_len=1024
#include <cmath>
#include <cstring>
#include <memory>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/replication_hash.h"
#include "engine/webservices/web_api_interfaces.h"
#include "fuzz/replication_fuzz_world.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/ship_audio.h"
#include "game/interfaces/ship_messages.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/supercruise_services.h"
#include "game/travel/shipcomponents/ship_message_hub.h"
#include "game/travel/shipcomponents/travel_component_types.h"
#include "game/travel/supercruise/interdiction_component.h"
#include "game/travel/supercruise/supercruise_component_types.h"
#include "src/core/memory/resource_arena.h"

namespace {

bool Finite(const oVector4& v) {
  return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()) && std::isfinite(v.w());
}

// The ship the interdiction works on: it traps on anything non-finite it is
// told and counts the text its hub's listeners hear.
class FuzzShip final : public ComponentBase,
                       public ILocation,
                       public IShipControl,
                       public ISupercruise,
                       public IInterdictionForce,
                       public IInterdictionEffectLevel,
                       public IShipAudio,
                       public IShipMessageListener {
 public:
  static constexpr const char* kClassName = "FuzzShip";
  FuzzShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<ISupercruise>(registry, this, clearing);
    RegisterInterface<IInterdictionForce>(registry, this, clearing);
    RegisterInterface<IInterdictionEffectLevel>(registry, this, clearing);
    RegisterInterface<IShipAudio>(registry, this, clearing);
  }
  void OnActivated() override {
    if (IShipMessages* hub = LookupInterface<IShipMessages>()) hub->AddListener(this);
  }
  void OnDeactivated() override {
    if (IShipMessages* hub = LookupInterface<IShipMessages>()) hub->RemoveListener(this);
  }
  bool IsValid() const override { return true; }
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  BodyFrameLocation GetLocation() const override {
    BodyFrameLocation location;
    location.bodyAddress = 77;
    return location;
  }
  bool IsFlownByLocalPlayer() const override { return false; }
  bool IsSupercruising() const override { return true; }
  void RequestExitAt(const BodyFrameLocation& location) override {
    for (double p : location.position) {
      if (!std::isfinite(p)) __builtin_trap();
    }
  }
  void RequestDrop() override {}
  void RequestEmergencyDrop() override {}
  void SetInterdictor(const GameObjectHandle&) override {}
  void Pull(const oVector4& pull, const GameObjectHandle&) override {
    if (!Finite(pull)) __builtin_trap();
  }
  void StopPulling(const GameObjectHandle&) override {}
  void SetLevel(float value) override {
    if (!std::isfinite(value)) __builtin_trap();
  }
  void OnCargoSpawned(const GameObjectHandle&) override {}
  void OnInterdictionResult(int32_t) override {}
  // The interdiction's own texts aside, what the hub posts came in a call.
  void OnShipMessage(int32_t, const oStringA& text) override {
    if (std::strncmp(text.Text(), "$Interdiction_", 14) != 0) heard += text.Length();
  }

  size_t heard = 0;
};

class QuietTelemetry final : public oWeb::ITelemetry {
 public:
  void PostEventCode(uint32_t, const oStringA&) override {}
  void PostEvent(const oStringA&, const oStringA&) override {}
};

// The objects layer over the world's context: one ship of this machine and
// one of the peer's, each with the interdiction and the message hub.
struct ShipWorld {
  explicit ShipWorld(replication_fuzz::World& world) : system(world.Context()), factory(system) {
    system.SetGlobalFinder(&global);
    global.Register(InterfaceIdFor<oWeb::ITelemetry>(), static_cast<oWeb::ITelemetry*>(&telemetry));
    // Both sides' angles 5..30 degrees with gain 1; margin 10, shrinking 1 a
    // second down to 2; effect 0.5; cooldown 30 s.
    const float data[13] = {0, 0, 5, 30, 1, 5, 30, 1, 10, 1, 2, 0.5f, 30};
    const char byte = 0;
    prototype.SetRoleValues(kRoleOwner, kRoleReadOnly);
    prototype.AddComponent(FuzzShip::kClassName, &byte, 1);
    // The interdiction's methods come first (0 to 6), the hub's post last.
    prototype.AddComponentByKey(InterdictionComponent::kClassKey, data, sizeof data);
    prototype.AddComponentByKey(ShipMessageHubComponent::kClassKey, &byte, 1);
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
  size_t Heard() const {
    size_t total = 0;
    for (const GameObjectHandle* ship : {&local, &remote}) {
      if (auto* s = static_cast<FuzzShip*>(ship->GetInterfacePlain<ILocation>())) total += s->heard;
    }
    return total;
  }
  void CheckWatchers() const {
    for (const GameObjectHandle* ship : {&local, &remote}) {
      const IInterdiction* interdiction = ship->GetInterfacePlain<IInterdiction>();
      if (interdiction != nullptr && interdiction->GetWatcherCount() > supercruise::kMaxWatchers) {
        __builtin_trap();
      }
    }
  }

  ComponentType<FuzzShip> shipType{FuzzShip::kClassName, 4};
  ServiceRegistry global;
  QuietTelemetry telemetry;
  GameObjectSystem system;
  ObjectFactory factory;
  ObjectPrototype prototype{"TravelShip"};
  GameObjectHandle local;
  GameObjectHandle remote;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  ResourceArena::Start(16);
  RegisterSupercruiseComponents();
  RegisterTravelComponents();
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
  if (methods == 0) __builtin_trap();  // the ship's calls are registered
  const uint32_t kind = 18 + (data[1] & 3);
  const bool toAny = (data[1] & 4) != 0;
  const uint32_t method = data[2] % methods;
  const uint32_t indexBits = BitLengthOf(methods);
  world.ReadMethodCall(kind, toAny, target.GetId(), indexBits, method, data + 3, size - 3);
  // What the call set going runs its course for a few frames.
  for (int frame = 0; frame < 4; ++frame) {
    float dt = 0.25f;
    ships->system.RunPass(dt);
    gFrameUpdateHub.Run(&dt);
  }
  ships->CheckWatchers();
  // A routed post never holds more text than the call carried.
  if (ships->Heard() > size) __builtin_trap();
  ships.reset();
  return 0;
}
