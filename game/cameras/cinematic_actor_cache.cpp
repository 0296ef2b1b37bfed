/*
 * Keeps two independent collections: a map from actor id to object, which Find reads, and a list
 * of actor objects without duplicates. Registering in one does not add to the other.
 */
#include "game/cameras/cinematic_actor_cache.h"

#include <algorithm>

#include "engine/objects/interface_names.h"

void CinematicActorCacheComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ICinematicActorCache>(registry, this, clearing);
}

bool CinematicActorCacheComponent::Find(uint32_t actorId, GameObjectHandle* handle, ISequenceActor** actor) const {
  const auto found = byId_.find(actorId);
  if (found == byId_.end()) return false;
  *handle = found->second;
  *actor = found->second.GetInterface<ISequenceActor>();
  return *actor != nullptr;
}

void CinematicActorCacheComponent::Register(const GameObjectHandle& handle) {
  const auto* cinematic = handle.GetInterface<ICinematicActor>();
  if (cinematic == nullptr || handle.GetInterface<ISequenceActor>() == nullptr) return;
  byId_[cinematic->GetActorId()] = handle;
}

void CinematicActorCacheComponent::Unregister(const GameObjectHandle& handle) {
  // The id is read from the object, so it must still offer ICinematicActor at this point.
  if (const auto* cinematic = handle.GetInterface<ICinematicActor>()) byId_.erase(cinematic->GetActorId());
}

void CinematicActorCacheComponent::AddActor(const GameObjectHandle& handle) {
  if (std::find(actors_.begin(), actors_.end(), handle) == actors_.end()) actors_.push_back(handle);
}

void CinematicActorCacheComponent::RemoveActor(const GameObjectHandle& handle) { actors_.remove(handle); }
