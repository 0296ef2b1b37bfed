// libFuzzer target for the ship components' settings readers: the input's
// first byte picks one of the ship module's component types (flight side,
// cockpit side, the ship component, the kinematic rig the ships fly on and
// the stand-in power plant), the rest is that
// component's settings block as a packed template holds it (any length).
// The component is made on an object, attached, asked for its readiness
// and destroyed again; no read leaves the block and short or bad blocks
// fall back to the defaults. Text slots are the pack loader's resolved
// relocations, never raw input: for the rig the input's first 28 bytes are
// its record but for the resource name's slot, and the input past them is
// that name's text, placed in the arena (NUL-terminated, as every packed
// text is) behind the slot (no item database: the rig waits for its item).
//
// Built with -DENGINE_FUZZ=ON and clang:
//   build-fuzz/fuzz/ship_settings_fuzzer -max_total_time=60
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/object_log.h"
#include "game/kinematics/kinematic_rig.h"
#include "game/kinematics/kinematics_module.h"
#include "game/ship/cockpit/collision_warning.h"
#include "game/ship/cockpit/g_force_component.h"
#include "game/ship/cockpit/ship_cockpit_module.h"
#include "game/ship/flight/flight_disturbance_component.h"
#include "game/ship/flight/operation_mode_component.h"
#include "game/ship/flight/ship_control_component.h"
#include "game/ship/flight/ship_game_module.h"
#include "game/ship/flight/ship_mass_component.h"
#include "game/ship/flight/ship_physics_component.h"
#include "game/weapons/space_ship_component.h"
#include "src/core/memory/early_setup.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/serialisation/service_registry.h"

namespace {

constexpr uint32_t kMaxSettingsBytes = 256;

struct Type {
  const char* name;  // by class name when key is 0
  uint32_t key;
};
const Type kTypes[] = {
    {nullptr, ShipControl::kClassKey},
    {nullptr, FlightDisturbanceComponent::kClassKey},
    {nullptr, ShipMassComponent::kClassKey},
    {nullptr, OperationModeComponent::kClassKey},
    {nullptr, ShipPhysicsComponent::kClassKey},
    {"FlightController", 0},
    {nullptr, GForceComponent::kClassKey},
    {nullptr, CollisionWarning::kClassKey},
    {nullptr, SpaceShip::kClassKey},
    {nullptr, KinematicRig::kClassKey},
    {"StandInPowerPlant", 0},
};
// The rig's record and its resource name's slot in it.
constexpr uint32_t kRigBytes = sizeof(KinematicRigDescriptor);
constexpr uint32_t kRigNameSlot = 4;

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
};

World* gWorld = nullptr;

void Quiet(uint32_t, const oStringA&, void*) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  if (ResourceArena::Start(16) != ResourceArena::StartResult::kStarted) std::abort();
  SetObjectLogObserver(&Quiet, nullptr);
  ShipGameModule::StartUp();
  ShipCockpitModule::StartUp();
  KinematicsModule::Register();
  gWorld = new World();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > kMaxSettingsBytes + 1) return 0;
  const Type& type = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
  const uint32_t bytes = static_cast<uint32_t>(size - 1);
  ObjectPrototype prototype("FuzzShip");
  const bool rigType = type.key == KinematicRig::kClassKey;
  const bool text = rigType && bytes > kRigBytes;
  char* name = nullptr;
  uint8_t rig[kRigBytes] = {};
  if (text) {
    const uint32_t length = bytes - kRigBytes;
    name = static_cast<char*>(ResourceArena::Get()->Allocate(length + 1));
    if (name == nullptr) std::abort();
    std::memcpy(name, data + 1 + kRigBytes, length);
    name[length] = '\0';
    std::memcpy(rig, data + 1, kRigBytes);
    const uint32_t slot = ResourceArena::Get()->OffsetOf(name);
    std::memcpy(rig + kRigNameSlot, &slot, sizeof slot);
  } else if (rigType && bytes == kRigBytes) {
    // A whole record without a name: a null slot (a shorter block is
    // refused whole, its slot never read).
    std::memcpy(rig, data + 1, kRigBytes);
    std::memset(rig + kRigNameSlot, 0, 4);
  }
  const bool whole = rigType && bytes >= kRigBytes;
  const void* settings = whole ? static_cast<const void*>(rig) : data + 1;
  const uint32_t settingsBytes = whole ? kRigBytes : bytes;
  const bool added = type.name != nullptr ? prototype.AddComponent(oStringA(type.name), settings, settingsBytes)
                                          : prototype.AddComponentByKey(type.key, settings, settingsBytes);
  if (!added) std::abort();
  GameObjectHandle object = gWorld->factory->CreateFromPrototype(prototype, true, GameObjectHandle());
  GameObject* made = GameObject::FromHandle(object);
  if (made == nullptr) std::abort();
  // Attached, then its readiness asked twice (it waits for the neighbours
  // it does not find), then killed.
  made->GoLive();
  for (int pass = 0; pass < 2; ++pass) gWorld->objects->RunPass(1.0f / 60.0f);
  object.KillObject(0);
  for (int pass = 0; pass < 16 && gWorld->objects->ObjectCount() != 0; ++pass) gWorld->objects->RunPass(1.0f / 60.0f);
  if (gWorld->objects->ObjectCount() != 0) std::abort();
  if (name != nullptr) ResourceArena::Get()->Free(name);
  return 0;
}
