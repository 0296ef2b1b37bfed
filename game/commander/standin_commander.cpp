/*
 * Provides two components that create and release objects through the IPrototypeSpawner interface
 * and remember them as handles. A set handle means the object has already been made, so the
 * creating methods return early on it and the releasing methods reset it to allow another
 * creation. The character's ship handle may alias its focus handle, which is why the order of
 * release matters.
 */
#include "game/commander/standin_commander.h"

#include <memory>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "engine/replication/object_log.h"

// --- StandInCommander ------------------------------------------------------------

StandInCommander::StandInCommander(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

StandInCommander::~StandInCommander() { commander_.Reset(); }

std::vector<GameObjectHandle> StandInCommander::GetPlayerObjects() const {
  std::vector<GameObjectHandle> players;
  if (commander_.IsSet()) players.push_back(commander_);
  return players;
}

// The handle is reset after the kill because CreateCommanderObject and HasCurrentRecord both go by
// whether it is set.
void StandInCommander::ReleaseCommanderObject() {
  if (!commander_.IsSet()) return;
  commander_.KillObject(0);
  commander_.Reset();
}

// Both flags are ignored. A second call while a commander object is held does nothing; when no
// spawner is found the handle stays unset, so a later call tries again.
void StandInCommander::CreateCommanderObject(bool, bool) {
  if (commander_.IsSet()) return;
  auto* spawner = LookupInterface<IPrototypeSpawner>();
  if (spawner == nullptr) {
    ObjectLogWrite(0, oStringA("StandInCommander: no IPrototypeSpawner"));
    return;
  }
  commander_ = spawner->CreateObject(kPlayerPrototype, true, GetOwnerHandle());
  if (GameObject* object = GameObject::FromHandle(commander_)) {
    object->GoLive();
  } else {
    ObjectLogFormat(0, "StandInCommander: no \"%s\" prototype", kPlayerPrototype);
  }
}

// When clearing, null is registered in place of the service. The cast picks the interface base,
// whose address can differ from the component's under multiple inheritance.
void StandInCommander::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  registry.Register(InterfaceIdFor<ICommanderDataService>(),
                    clearing ? nullptr : static_cast<ICommanderDataService*>(this));
}

// --- StandInPlayerCharacter ------------------------------------------------------

StandInPlayerCharacter::StandInPlayerCharacter(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

StandInPlayerCharacter::~StandInPlayerCharacter() {
  ship_.Reset();
  focus_.Reset();
}

// GetCurrentSystemAddress reads this record and returns the low 55 bits of its first word. The
// second argument is ignored.
void StandInPlayerCharacter::SetStartingLocation(const StartingLocationRecord& record, uint32_t) { start_ = record; }

void StandInPlayerCharacter::SetStartingShip(const oStringA& first, const oStringA&) { shipName_ = first; }

// Returns an unset handle when there is no spawner, so callers test the handle instead of an error
// code. GoLive is called only if the handle resolves to an object.
GameObjectHandle StandInPlayerCharacter::Spawn(const char* prototype, const GameObjectHandle& parent) const {
  auto* spawner = LookupInterface<IPrototypeSpawner>();
  if (spawner == nullptr) return GameObjectHandle();
  GameObjectHandle made = spawner->CreateObject(prototype, true, parent);
  if (GameObject* object = GameObject::FromHandle(made)) object->GoLive();
  return made;
}

// The first successful placement wins: further calls leave the focus where it is until
// ReleaseInFlightState resets the handle.
void StandInPlayerCharacter::SetFocusDestination(const GameObjectHandle& location) {
  if (focus_.IsSet()) return;
  focus_ = Spawn(kFocusPrototype, location);
  if (focus_.IsSet()) {
    ObjectLogFormat(1, "StandInCommander: point of focus %s placed", focus_.GetDebugName().Text());
  } else {
    ObjectLogFormat(0, "StandInCommander: no \"%s\" prototype", kFocusPrototype);
  }
}

// Also does nothing when SetCurrentShip has already supplied a ship.
void StandInPlayerCharacter::SetShipDestination(const GameObjectHandle& location) {
  if (ship_.IsSet()) return;
  ship_ = Spawn(kShipPrototype, location);
  if (ship_.IsSet()) {
    ObjectLogFormat(1, "StandInCommander: ship %s placed", ship_.GetDebugName().Text());
    return;
  }
  if (!shipMissingSaid_) {
    shipMissingSaid_ = true;
    ObjectLogFormat(0, "StandInCommander: no \"%s\" prototype; the point of focus stands for the ship", kShipPrototype);
  }
  // The fallback needs SetFocusDestination to have run first. With no focus yet, ship_ stays unset
  // and the next call tries the ship prototype again.
  ship_ = focus_;
}

// When the focus stands for the ship, only the handle is dropped here; the object itself is left
// for ReleaseInFlightState to kill.
void StandInPlayerCharacter::ReleaseShip() {
  if (ship_.IsSet() && ship_ != focus_) ship_.KillObject(0);
  ship_.Reset();
}

void StandInPlayerCharacter::ReleaseInFlightState() {
  if (focus_.IsSet()) focus_.KillObject(0);
  focus_.Reset();
}

void StandInPlayerCharacter::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  registry.Register(InterfaceIdFor<IPlayerCharacter>(), clearing ? nullptr : static_cast<IPlayerCharacter*>(this));
  registry.Register(InterfaceIdFor<ICommanderSave>(), clearing ? nullptr : static_cast<ICommanderSave*>(this));
}

void StandInPlayerCharacter::OnDeactivated() {
  // The ship must go first: its comparison with focus_ needs that handle still set. In the other
  // order a ship aliasing the focus would no longer match it, and the same object would be killed
  // twice.
  ReleaseShip();
  ReleaseInFlightState();
}

// --- Registration ------------------------------------------------------------------

namespace {
struct StandInCommanderTypes {
  ComponentType<StandInCommander> commander{StandInCommander::kClassName, 1};
  ComponentType<StandInPlayerCharacter> character{StandInPlayerCharacter::kClassName, 4};
};
std::unique_ptr<StandInCommanderTypes> gStandInCommanderTypes;
}  // namespace

// The pointer doubles as the registered flag, so repeated calls build the types once.
// Unregistering destroys both, after which they can be registered again.
void RegisterStandInCommanderTypes() {
  if (!gStandInCommanderTypes) gStandInCommanderTypes = std::make_unique<StandInCommanderTypes>();
}

void UnregisterStandInCommanderTypes() { gStandInCommanderTypes.reset(); }
