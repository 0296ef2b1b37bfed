#include "game/law/law_registry_component.h"

#include <vector>

#include "engine/objects/game_object.h"

namespace law_registry_detail {

// Collects each ICrimeResponder an enumeration visits, up to the first null:
// the nulls a dismantling object registers hide every older entry.
struct ResponderGatherer final : ServiceVisitor {
  void Visit(void* implementation) override {
    if (implementation == nullptr) cleared = true;
    if (!cleared) found.push_back(static_cast<ICrimeResponder*>(implementation));
  }
  std::vector<ICrimeResponder*> found;
  bool cleared = false;
};

}  // namespace law_registry_detail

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
    // Every responder the object registers answers: a station's crime
    // response and its defence both implement ICrimeResponder, and the
    // object's registry hands out only the newest.
    law_registry_detail::ResponderGatherer answering;
    if (GameObject* object = GameObject::FromHandle(responder)) {
      object->OwnEnumerator()->Enumerate(InterfaceIdFor<ICrimeResponder>(), &answering);
    }
    if (answering.found.empty()) {
      if (auto* only = responder.GetInterface<ICrimeResponder>()) answering.found.push_back(only);
    }
    // The enumeration runs newest first: the oldest (the first component)
    // answers first.
    for (auto it = answering.found.rbegin(); it != answering.found.rend(); ++it) (*it)->OnCrime(type, offender);
  }
}
