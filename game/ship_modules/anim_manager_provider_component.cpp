/*
 * Offers three interfaces through member objects of one component, and answers the priority
 * position and velocity from the owner's location. The location reference is resolved in the
 * constructor and read again on each call, so a location that is absent gives zero vectors.
 */
#include "game/ship_modules/anim_manager_provider_component.h"

#include "engine/objects/game_object.h"

AnimManagerProviderComponent::AnimManagerProviderComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data) {
  if (owner != nullptr) owner->Resolve(location_.ref);
}

void AnimManagerProviderComponent::RegisterInterfacesOf(AnimManagerProviderComponent* component,
                                                        ServiceRegistry& registry) {
  // A null component registers null for all three interfaces, which is how clearing is done, so
  // the clearing argument stays false. The null test is needed because the address of a member of
  // a null component is not a valid null pointer.
  RegisterInterface<IAnimManagerProvider>(registry, component != nullptr ? &component->animProvider : nullptr, false);
  RegisterInterface<ITransformInput>(registry, component != nullptr ? &component->transformInput : nullptr, false);
  RegisterInterface<IPriorityLocation>(registry, component != nullptr ? &component->priorityLocation : nullptr, false);
}

void AnimManagerProviderComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterfacesOf(clearing ? nullptr : this, registry);
}

oVector4 AnimManagerProviderComponent::PriorityLocation::GetPriorityPosition() const {
  const ILocation* location = owner_.location_.Get();
  if (location == nullptr) return oVector4::Zero();
  oMatrix44 transform;
  location->GetTransform(&transform);
  return transform.translation;
}

oVector4 AnimManagerProviderComponent::PriorityLocation::GetPriorityVelocity() const {
  const ILocation* location = owner_.location_.Get();
  // Starts at zero because GetVelocity is skipped when there is no location.
  oVector4 velocity = oVector4::Zero();
  if (location != nullptr) location->GetVelocity(&velocity);
  return velocity;
}
