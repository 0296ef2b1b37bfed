/*
 * Copies the zone radius out of the untyped component data on attachment and publishes the object
 * as an INoFireZone.
 */
#include "game/law/no_fire_zone_component.h"

#include <cmath>
#include <cstring>

NoFireZoneComponent::NoFireZoneComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

void NoFireZoneComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<INoFireZone>(registry, this, clearing);
}

void NoFireZoneComponent::OnAttached() {
  // The float fills bytes 8 to 11, hence the minimum of 12.
  if (Data() == nullptr || DataBytes() < 12) return;
  std::memcpy(&radius_, static_cast<const uint8_t*>(Data()) + 8, 4);
  if (!std::isfinite(radius_)) radius_ = 0.0f;
}
