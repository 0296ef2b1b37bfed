/*
 * Connects the scripted ship to code that finds its neighbours by interface id, and writes the
 * activity descriptions that go with it. A ship's fakes are registered on its object; struck
 * bodies and activity owners then answer a few ids themselves and pass the rest to objects found
 * by handle. Descriptions grow in a block through offsets and reach the arena only when placed.
 */
#include "tools/audioscene/ship_objects.h"

#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/location_interface.h"
#include "game/audio/audio_condition.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/kinematic_rig.h"

// Both passes run the same list, with clearing handed on to each entry. The optional pointers are
// tested anew each time, so one changed between the passes makes them cover different interfaces.
void SceneShipServices::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  SceneShipFakes& f = *fakes_;
  RegisterInterface<ILocation>(registry, &f.place, clearing);
  RegisterInterface<IKinematicRig>(registry, &f.rig, clearing);
  RegisterInterface<IShipControl>(registry, &f.control, clearing);
  RegisterInterface<IDriveProperties>(registry, &f.drive, clearing);
  RegisterInterface<IShipDocking>(registry, &f.docking, clearing);
  RegisterInterface<IShipPhysics>(registry, &f.physics, clearing);
  RegisterInterface<ISupercruiseModule>(registry, &f.supercruise, clearing);
  RegisterInterface<IFrameShiftDrive>(registry, &f.frameShift, clearing);
  RegisterInterface<IDamageStatus>(registry, &f.defences, clearing);
  RegisterInterface<ICollisionHandler>(registry, static_cast<ICollisionHandler*>(&f.contacts), clearing);
  RegisterInterface<IWeaponReloadState>(registry, &f.weapon, clearing);
  RegisterInterface<IWeaponProperties>(registry, &f.weapon, clearing);
  RegisterInterface<IWeaponAmmunition>(registry, &f.weapon, clearing);
  RegisterInterface<IHeatsinkLauncher>(registry, &f.heatsink, clearing);
  RegisterInterface<ISpaceShip>(registry, &f.spaceShip, clearing);
  if (f.items != nullptr) RegisterInterface<IItemDatabase>(registry, f.items, clearing);
  if (f.systems != nullptr) RegisterInterface<IKilnstar>(registry, f.systems, clearing);
  if (f.audio != nullptr) RegisterInterface<IAudioService>(registry, f.audio, clearing);
  if (f.conditions != nullptr) RegisterInterface<IAudioConditionManager>(registry, f.conditions, clearing);
  if (f.flight != nullptr) {
    RegisterInterface<IFlightTransitionAudio>(registry, f.flight, clearing);
    RegisterInterface<IFlightTransitionState>(registry, f.flight, clearing);
    RegisterInterface<AudioUpdateHubA>(registry, &f.flight->hubA, clearing);
    RegisterInterface<AudioUpdateHubB>(registry, &f.flight->hubB, clearing);
  }
}

void* SceneStruck::LookupBodyInterface(InterfaceId id) const {
  // Answered before the ship is asked, so a hit reaches this receiver even if the ship's object
  // offers one too.
  if (id == InterfaceIdFor<IImpactReceiver>())
    return const_cast<IImpactReceiver*>(static_cast<const IImpactReceiver*>(this));
  GameObject* object = GameObject::FromHandle(ship);
  return object != nullptr ? object->LookupInterface(id) : nullptr;
}

void* SceneActivityOwner::LookupInterface(InterfaceId id) const {
  if (id == InterfaceIdFor<GenericParamTable>()) return &params;
  // The order decides: an interface found on object hides the same one on lookup, and a handle
  // without an object is passed over.
  for (const GameObjectHandle* handle : {&object, &lookup}) {
    GameObject* found = GameObject::FromHandle(*handle);
    if (void* answer = found != nullptr ? found->LookupInterface(id) : nullptr) return answer;
  }
  return nullptr;
}

// Slot counts from the block's start, so this reservation has to come first. With params 3 it
// takes 16 bytes: the key at 0, parameters at 4, 8 and 12.
SceneDescription::SceneDescription(uint32_t classKey, uint32_t params) : params_(params) {
  const uint32_t words = block_.Reserve(4 * (params + 1));
  block_.PutU32(words, classKey);
}

uint32_t SceneDescription::Record(uint32_t n, uint32_t words) {
  block_.Align(4);
  const uint32_t record = block_.Reserve(4 * words);
  block_.PointAt(Slot(n), record);
  return record;
}

// Here i counts words: for a record at offset 16, i 2 puts the pointer at 24.
uint32_t SceneDescription::PutRecord(uint32_t record, uint32_t i, uint32_t words) {
  block_.Align(4);
  const uint32_t inner = block_.Reserve(4 * words);
  block_.PointAt(record + 4 * i, inner);
  return inner;
}

// The setters write to block_, so they belong before this call; Words and Span read image_ and
// belong after it.
bool SceneDescription::Place() {
  block_.Align(4);
  return image_.Place(block_);
}
