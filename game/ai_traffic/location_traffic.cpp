/*
 * Keeps at most one keeper object, together with the location it was made for. Follow first drops
 * a keeper that is gone or belongs to another location, then may make a new one in the same call;
 * Release ends both handles.
 */
#include "game/ai_traffic/location_traffic.h"

#include "engine/objects/game_object.h"
#include "engine/objects/object_factory.h"
#include "engine/replication/net_object_record.h"
#include "galaxy/systems/location_interface.h"

GameObjectHandle MakeTrafficKeeper(ObjectFactory& factory, const ObjectPrototype& keeper,
                                   const GameObjectHandle& location, const GameObjectHandle& reference,
                                   const BodyFrameLocation& place) {
  const GameObjectHandle made = factory.CreateFromPrototype(keeper, true, location);
  GameObject* object = GameObject::FromHandle(made);
  if (object == nullptr) return GameObjectHandle();
  // Placed before GoLive, so the keeper goes live where it belongs.
  if (ILocationControl* at = made.GetInterfacePlain<ILocationControl>()) at->SetLocationFrom(reference, place);
  object->GoLive();
  return made;
}

void LocationTrafficKeeper::Follow(ObjectFactory& factory, const ObjectPrototype* keeper,
                                   const GameObjectHandle& location, const GameObjectHandle& ship) {
  if (keeper_.IsSet()) {
    const bool gone = GameObject::FromHandle(keeper_) == nullptr || keeper_.GetState() == NetObjectRecord::kNoObject;
    const bool left = location_ != location;
    // A keeper already gone is only forgotten, not killed again.
    if (left && !gone) keeper_.KillObject(0);
    if (gone || left) {
      keeper_.Reset();
      location_.Reset();
    }
  }
  if (keeper_.IsSet() || keeper == nullptr || !location.IsLive() || !ship.IsLive()) return;
  const ILocation* at = ship.GetInterfacePlain<ILocation>();
  if (at == nullptr || !at->IsValid()) return;
  GameObjectHandle reference;
  // A ship without a reference object has its place taken relative to the location itself.
  if (!at->GetReferenceObject(&reference)) reference = location;
  keeper_ = MakeTrafficKeeper(factory, *keeper, location, reference, at->GetLocation());
  // After a failed creation both handles stay empty, so the next call tries again.
  if (keeper_.IsSet()) location_ = location;
}

void LocationTrafficKeeper::Release() {
  if (keeper_.IsSet() && GameObject::FromHandle(keeper_) != nullptr) keeper_.KillObject(0);
  keeper_.Reset();
  location_.Reset();
}
