/*
 * Publishes the two components' interfaces on their object and does the work of the physics one.
 * Its setters keep a pair of velocities, the last and the one before, and the frame pass
 * subscribed on activation turns each pair into an acceleration. Mass and transform are looked up
 * through the owner's handle at every call, so nothing has to be refreshed when the item or
 * location changes.
 */
#include "game/transition/hyperspace_ship_parts.h"

#include <cmath>
#include <cstring>

#include "game/interfaces/item_database.h"
#include "game/interfaces/space_ship.h"

namespace {

const UpdatePass<ProxyShipPhysicsComponent, &ProxyShipPhysicsComponent::updateSlot_, float,
                 &ProxyShipPhysicsComponent::Measure>
    kMeasurePass;

}  // namespace

void MirroredLocationComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IHyperspaceShipLink>(registry, this, clearing);
  RegisterInterface<ILocation>(registry, this, clearing);
}

ProxyShipPhysicsComponent::~ProxyShipPhysicsComponent() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(updateSlot_, kMeasurePass);
}

void ProxyShipPhysicsComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IShipPhysics>(registry, this, clearing);
}

void ProxyShipPhysicsComponent::OnActivated() {
  // The flag records whether subscribing worked: a repeated activation does not subscribe twice,
  // and a failed one is tried again next time.
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(updateSlot_, kMeasurePass) != nullptr;
}

void ProxyShipPhysicsComponent::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(updateSlot_, kMeasurePass);
  subscribed_ = false;
}

float ProxyShipPhysicsComponent::GetMass() const {
  const auto* ship = GetOwnerHandle().GetInterfacePlain<ISpaceShip>();
  if (ship == nullptr) return 0.0f;
  const ItemHandle item = ship->GetShipItem();
  const uint32_t* record = item.IsEmpty() ? nullptr : item.GetDefinition11();
  if (record == nullptr) return 0.0f;
  float mass = 0.0f;
  // Word 1 of the record holds the bits of a float, so they are copied rather than converted from
  // an integer.
  std::memcpy(&mass, &record[1], sizeof mass);
  return mass;
}

void ProxyShipPhysicsComponent::SetLinearVelocity(oVector4 velocity) {
  // The old value must be saved before it is overwritten. Setting the same velocity twice makes
  // the pair equal, which brings the acceleration to zero.
  previousLinear_ = linear_;
  linear_ = velocity;
}

void ProxyShipPhysicsComponent::SetAngularVelocity(oVector4 velocity) {
  previousAngular_ = angular_;
  angular_ = velocity;
}

void ProxyShipPhysicsComponent::GetSpeed(oVector4* out) const {
  const float x = linear_.x(), y = linear_.y(), z = linear_.z();
  *out = oVector4(std::sqrt(x * x + y * y + z * z), 0.0f, 0.0f, 0.0f);
}

void ProxyShipPhysicsComponent::GetTransform(oMatrix44* out) const {
  *out = oMatrix44::Identity();
  if (const auto* location = GetOwnerHandle().GetInterfacePlain<ILocation>()) location->GetTransform(out);
}

bool ProxyShipPhysicsComponent::Measure(float dt) {
  // A frame without time (paused) keeps the last accelerations rather than
  // dividing by zero.
  if (dt > 0.0f) {
    // From 10 to 16 with dt 0.02 the inverse is 50 and the acceleration 300.
    const float inverse = 1.0f / dt;
    linearAcceleration_ = (linear_ - previousLinear_) * inverse;
    angularAcceleration_ = (angular_ - previousAngular_) * inverse;
  }
  return false;
}
