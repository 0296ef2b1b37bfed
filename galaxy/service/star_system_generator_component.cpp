/*
 * Passes generator creation on to a factory whose service lookups come back through this component
 * to the object that owns it.
 */
#include "galaxy/service/star_system_generator_component.h"

#include "engine/objects/game_object.h"

// Asks the owner anew at each lookup, so no interface pointer is kept here; without an owner the
// answer is null.
void* StarSystemGeneratorComponent::OwnerFinder::FindNewest(InterfaceId id) const {
  GameObject* owner = component_->GetOwner();
  return owner != nullptr ? owner->ProvideInterface(id) : nullptr;
}

StarSystemGeneratorComponent::StarSystemGeneratorComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data) {}

void StarSystemGeneratorComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IStarSystemGeneratorFactory>(registry, static_cast<IStarSystemGeneratorFactory*>(this), clearing);
}

StarSystemGenerator* StarSystemGeneratorComponent::Create(StarSystem* system, SystemRequest* request,
                                                          uint32_t wantedLevel, const uint32_t systemKey[2]) {
  return factory_.Create(system, request, wantedLevel, systemKey);
}
