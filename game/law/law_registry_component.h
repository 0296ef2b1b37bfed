// LawRegistryComponent (class key 0xC1024E4C): the location's registry of
// crime watchers and responders (ILawRegistry). A watched offence is one
// that some watcher whose object is going live or later notices; every
// such responder is told of an offence. The sets are not replicated: each
// machine has its own registrations. Game thread.
#pragma once

#include <cstdint>
#include <set>

#include "engine/objects/component_base.h"
#include "game/interfaces/law_services.h"

class LawRegistryComponent final : public ComponentBase, public ILawRegistry {
 public:
  static constexpr const char* kClassName = "LawRegistryComponent";
  static constexpr uint32_t kClassKey = 0xC1024E4Cu;

  LawRegistryComponent(GameObject* owner, const void* data);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;

  void AddWatcher(const GameObjectHandle& watcher) override;
  void RemoveWatcher(const GameObjectHandle& watcher) override { watchers_.erase(watcher); }
  void AddResponder(const GameObjectHandle& responder) override;
  void RemoveResponder(const GameObjectHandle& responder) override { responders_.erase(responder); }
  bool IsCrimeWatched(int32_t type, const GameObjectHandle& offender) const override;
  void NotifyResponders(int32_t type, const GameObjectHandle& offender) override;

  size_t WatcherCount() const { return watchers_.size(); }
  size_t ResponderCount() const { return responders_.size(); }

 private:
  std::set<GameObjectHandle> watchers_;
  std::set<GameObjectHandle> responders_;
};
