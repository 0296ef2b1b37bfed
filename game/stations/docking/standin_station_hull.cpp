/*
 * Builds a station's solid walls from the boxes in its settings and keeps them where the station
 * is. OnAttached builds the body or records why the table was refused, and ReadinessPhase1 passes
 * that reason on. OnActivated places the body, queues it into the physics world and subscribes
 * Follow, which places it again on frame updates. The flags added_ and subscribed_ keep the queued
 * adds and removals and the subscription paired across repeated activation.
 */
#include "game/stations/docking/standin_station_hull.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/objects/readiness_reporter.h"
#include "engine/physics/body.h"
#include "engine/physics/compound_shape.h"
#include "engine/physics/primitive_shapes.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/location.h"
#include "game/physics/physics_system.h"

namespace {

constexpr uint32_t kCountBytes = 4;

bool AllFinite(const float* values, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (!std::isfinite(values[i])) return false;
  }
  return true;
}

bool SamePlace(const oMatrix44& a, const oMatrix44& b) {
  for (int row = 0; row < 4; ++row) {
    for (int lane = 0; lane < 4; ++lane) {
      if (a.Row(row).Lane(lane) != b.Row(row).Lane(lane)) return false;
    }
  }
  return true;
}

}  // namespace

const UpdatePass<StandInStationHull, &StandInStationHull::slot_, float, &StandInStationHull::Follow>
    StandInStationHull::kFollowPass;

StandInStationHull::StandInStationHull(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

StandInStationHull::~StandInStationHull() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kFollowPass);
  // Deactivation queued the removal.
  PhysicsSystem::DeleteBodyOnceRemoved(physics_, body_);
}

void StandInStationHull::OnAttached() {
  if (body_ == nullptr && tableError_.IsEmpty()) Build();
}

void StandInStationHull::Build() {
  const auto* bytes = static_cast<const uint8_t*>(Data());
  const uint32_t available = bytes != nullptr ? DataBytes() : 0;
  uint32_t count = 0;
  if (available >= kCountBytes) std::memcpy(&count, bytes, kCountBytes);
  char reason[160];
  // Two boxes need 4 + 2 * 24 = 52 bytes; the sum is 64-bit so that a huge count cannot wrap to a
  // small one.
  const uint64_t end = kCountBytes + uint64_t{count} * sizeof(StandInStationHullBox);
  if (count > kMaxBoxes || (count > 0 && end > available)) {
    std::snprintf(reason, sizeof reason, "StandInStationHull: %u boxes run past the %u settings bytes", count,
                  available);
    tableError_ = oStringA(reason);
    return;
  }
  if (count == 0) return;
  auto* compound = new (std::nothrow) oPhysics::CompoundShape(true);
  if (compound == nullptr) return;
  for (uint32_t i = 0; i < count; ++i) {
    StandInStationHullBox box;
    std::memcpy(&box, bytes + kCountBytes + i * sizeof box, sizeof box);
    // One bad box refuses the whole table: the part-filled compound is released and body_ stays
    // null. Infinity is above 0, so the finite test is needed beside the edge tests.
    if (!AllFinite(box.centre, 3) || !AllFinite(box.size, 3) || !(box.size[0] > 0.0f) || !(box.size[1] > 0.0f) ||
        !(box.size[2] > 0.0f)) {
      std::snprintf(reason, sizeof reason, "StandInStationHull: box %u is refused (a centre or edge)", i);
      tableError_ = oStringA(reason);
      compound->Release();
      return;
    }
    auto* shape = new (std::nothrow) oPhysics::BoxShape(oVector4(box.size[0], box.size[1], box.size[2], 0.0f));
    if (shape == nullptr) continue;
    oMatrix44 local = oMatrix44::Identity();
    local.translation = oVector4(box.centre[0], box.centre[1], box.centre[2], 1.0f);
    compound->AddChildDefaultFilter(shape, local);
    shape->Release();
  }
  body_ = new (std::nothrow) oPhysics::BodyKind1(placed_);
  if (body_ != nullptr) {
    body_->SetShape(compound, oMatrix44::Identity());
    PhysicsBodies::SetOwner(body_, &bodyOwner_);
  }
  compound->Release();
}

bool StandInStationHull::ReadinessPhase1(ReadinessReporter& reporter) {
  if (!tableError_.IsEmpty()) return reporter.AddReasonText(tableError_.Text());
  return true;
}

void StandInStationHull::OnActivated() {
  physics_ = LookupInterface<IPhysicsSystem>();
  if (physics_ == nullptr || body_ == nullptr) return;
  // Placed before it is queued, so that the body does not enter the world at the identity
  // transform it was built with.
  Place();
  if (!added_) {
    oPhysics::Body* bodies[] = {body_};
    physics_->QueueAddBodies(bodies, 1);
    added_ = true;
  }
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kFollowPass) != nullptr;
}

void StandInStationHull::OnDeactivated() {
  // Done before the early return, so the subscription ends even when no body is in the world.
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kFollowPass);
  subscribed_ = false;
  if (physics_ == nullptr || body_ == nullptr || !added_) return;
  oPhysics::Body* bodies[] = {body_};
  physics_->QueueRemoveBodies(bodies, 1);
  added_ = false;
}

void StandInStationHull::Place() {
  // With neither a rig nor a location the body stays where it was last placed.
  oMatrix44 at = placed_;
  if (const IKinematicRig* rig = LookupInterface<IKinematicRig>()) {
    at = rig->GetWorldTransform();
  } else if (const ILocation* location = LookupInterface<ILocation>()) {
    location->GetTransform(&at);
  }
  bool finite = true;
  for (int row = 0; row < 4; ++row) {
    for (int lane = 0; lane < 4; ++lane) finite = finite && std::isfinite(at.Row(row).Lane(lane));
  }
  // A non-finite transform is ignored and the last good place kept. The body's own transform is
  // compared too, so a body moved by something else is put back, while an unchanged one causes no
  // NotifyChanged.
  if (!finite || (SamePlace(at, placed_) && SamePlace(at, body_->transform))) return;
  placed_ = at;
  body_->transform = at;
  body_->NotifyChanged();
}

bool StandInStationHull::Follow(float dt) {
  (void)dt;
  if (body_ != nullptr) Place();
  return false;
}
