#include "game/law/law_registry_component.h"

#include <vector>

#include "engine/objects/game_object.h"

LawRegistryComponent::LawRegistryComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

void LawRegistryComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ILawRegistry>(registry, this, clearing);
}

void LawRegistryComponent::AddWatcher(const GameObjectHandle& watcher) {
  if (watcher.IsSet()) watchers_.insert(watcher);
}

void LawRegistryComponent::AddResponder(const GameObjectHandle& responder) {
  if (responder.IsSet()) responders_.insert(responder);
}

bool LawRegistryComponent::IsCrimeWatched(int32_t type, const GameObjectHandle& offender) const {
  for (const GameObjectHandle& watcher : watchers_) {
    if (!watcher.IsGoingLiveOrLater()) continue;
    const auto* crimeWatcher = watcher.GetInterface<ICrimeWatcher>();
    if (crimeWatcher != nullptr && crimeWatcher->WatchesCrime(type, offender)) return true;
  }
  return false;
}

void LawRegistryComponent::NotifyResponders(int32_t type, const GameObjectHandle& offender) {
  // A responder may leave (or join) while it answers: walk a copy.
  const std::vector<GameObjectHandle> responders(responders_.begin(), responders_.end());
  for (const GameObjectHandle& responder : responders) {
    if (!responder.IsGoingLiveOrLater()) continue;
    // Every responding component of the object answers: a station's crime
    // response and its defence both implement ICrimeResponder, and the
    // object's registry hands out only the newest.
    std::vector<ICrimeResponder*> answering;
    if (GameObject* object = GameObject::FromHandle(responder)) {
      for (ComponentBase* component : object->Components()) {
        if (auto* found = dynamic_cast<ICrimeResponder*>(component)) answering.push_back(found);
      }
    }
    if (answering.empty()) {
      if (auto* only = responder.GetInterface<ICrimeResponder>()) answering.push_back(only);
    }
    for (ICrimeResponder* crimeResponder : answering) crimeResponder->OnCrime(type, offender);
  }
}
