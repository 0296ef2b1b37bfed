// CinematicActorCacheComponent: the scene's cinematic actors by actor id,
// which the cinematic resolver asks for existing actors, and the list of
// actor objects the rigs add and remove. Entries stay until they are
// unregistered or removed, or the component goes. Game thread.
#pragma once

#include <cstdint>
#include <list>
#include <map>

#include "engine/objects/component_base.h"
#include "game/interfaces/cinematic_actors.h"

class CinematicActorCacheComponent final : public ComponentBase, public ICinematicActorCache {
 public:
  static constexpr const char* kClassName = "CinematicActorCacheComponent";
  static constexpr uint32_t kClassKey = 0x6E54BEE4u;
  static constexpr uint32_t kPoolElements = 4;

  CinematicActorCacheComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;

  bool Find(uint32_t actorId, GameObjectHandle* handle, ISequenceActor** actor) const override;
  // Objects awaiting their go-live or later with both actor interfaces,
  // under their actor id (a later one replaces an earlier one).
  void Register(const GameObjectHandle& handle) override;
  void Unregister(const GameObjectHandle& handle) override;
  void AddActor(const GameObjectHandle& handle) override;
  void RemoveActor(const GameObjectHandle& handle) override;
  const std::list<GameObjectHandle>& Actors() const override { return actors_; }

 private:
  std::map<uint32_t, GameObjectHandle> byId_;
  std::list<GameObjectHandle> actors_;
};
