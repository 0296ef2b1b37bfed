/*
 * Records where two points fixed to the ship have been, as timed world positions that other code
 * can read. OnAttached takes the history length from the settings, OnActivated finds the location
 * and subscribes, and each Update transforms both points and appends them to their trails. Old
 * positions are dropped only while appending, so a trail keeps its last contents when updates
 * stop.
 */
#include "game/ship/cockpit/ship_point_trail.h"

#include <cmath>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/game_phase_hubs.h"
#include "src/core/platform/time.h"

namespace ship_point_trail {

const UpdatePass<ShipPointTrailComponent, &ShipPointTrailComponent::slot_, float, &ShipPointTrailComponent::Update>
    kPass;

const oVector4 kPoints[2] = {oVector4(-5.0f, 0.0f, 0.0f, 0.0f), oVector4(5.0f, 0.0f, 0.0f, 0.0f)};

}  // namespace ship_point_trail

void ShipPointTrail::Append(const oVector4& point, double now, double history) {
  // Appending first keeps the newest node: its age is 0, which is never more than a history of 0
  // or above. With a history of 3 at time 10, a node from 6.9 goes and one from exactly 7 stays.
  nodes_.push_back({point, now});
  while (!nodes_.empty() && now - history > nodes_.front().time) nodes_.pop_front();
}

ShipPointTrailComponent::ShipPointTrailComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  slot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubC>());
  if (owner != nullptr) owner->ResolveInParents(slot_.hub);
}

ShipPointTrailComponent::~ShipPointTrailComponent() {
  if (subscribed_) SubscriberSlot::UnsubscribeLocal(slot_, ship_point_trail::kPass);
}

const oVector4& ShipPointTrailComponent::LocalPoint(uint32_t side) {
  return ship_point_trail::kPoints[side < 2 ? side : 1];
}

void ShipPointTrailComponent::OnAttached() {
  history_ = 0.0f;
  float read = 0.0f;
  const char* problem = nullptr;
  // The float ends at byte 12, so a shorter block can't be read.
  if (Data() == nullptr || DataBytes() < kHistoryOffset + sizeof(float)) {
    problem = "the settings block is too short";
  } else {
    std::memcpy(&read, static_cast<const uint8_t*>(Data()) + kHistoryOffset, sizeof read);
    // The negated comparison also catches NaN, for which every ordering test is false; infinity
    // passes it and needs its own test.
    if (!(read >= 0.0f) || std::isinf(read)) problem = "the history length is negative or not a number";
  }
  if (problem != nullptr) {
    ObjectLogFormat(0, "ShipPointTrailComponent: %s; the history length is 0", problem);
    return;
  }
  history_ = read;
}

void ShipPointTrailComponent::OnActivated() {
  // Looked up again at each activation; without a location Update does nothing.
  location_ = LookupInterface<ILocation>();
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeLocal(slot_, ship_point_trail::kPass) != nullptr;
}

void ShipPointTrailComponent::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeLocal(slot_, ship_point_trail::kPass);
  subscribed_ = false;
}

bool ShipPointTrailComponent::Update(float) {
  if (location_ == nullptr) return false;
  // The clock is read once, so both trails get the same time for this update.
  const double now = MonotonicClock::Now().ToSeconds();
  oMatrix44 transform;
  location_->GetTransform(&transform);
  for (uint32_t side = 0; side < 2; ++side) {
    const oVector4& p = ship_point_trail::kPoints[side];
    const oVector4 world =
        transform.rows[0] * p.x() + transform.rows[1] * p.y() + transform.rows[2] * p.z() + transform.translation;
    // With an unrotated ship at (100, 20, 0) the stored points are (95, 20, 0) and (105, 20, 0); w
    // is set to 0 whatever the sum gave.
    trails_[side].Append(oVector4(world.x(), world.y(), world.z(), 0.0f), now, history_);
  }
  return false;
}
