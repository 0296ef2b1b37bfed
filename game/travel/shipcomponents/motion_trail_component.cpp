/*
 * Turns the ship's motion between two calls into transforms, a history and marker times. Sample
 * works one frame behind: it lays out the path from the transform, velocities and linear
 * acceleration stored by the previous call, and only then stores the ones just read. Update feeds
 * it from the owner's own services while the component is subscribed. The lists hold the result of
 * the latest call until the next one.
 */
#include "game/travel/shipcomponents/motion_trail_component.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/objects/game_object.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_physics_interface.h"

const UpdatePass<MotionTrailComponent, &MotionTrailComponent::slot_, float, &MotionTrailComponent::Update>
    MotionTrailComponent::kPass;

namespace motion_trail {

float Dot(const oVector4& a, const oVector4& b) {
  return a.Lane(0) * b.Lane(0) + a.Lane(1) * b.Lane(1) + a.Lane(2) * b.Lane(2);
}

float Len(const oVector4& v) { return std::sqrt(Dot(v, v)); }

oVector4 Cross(const oVector4& a, const oVector4& b) {
  return oVector4(a.Lane(1) * b.Lane(2) - a.Lane(2) * b.Lane(1), a.Lane(2) * b.Lane(0) - a.Lane(0) * b.Lane(2),
                  a.Lane(0) * b.Lane(1) - a.Lane(1) * b.Lane(0), 0.0f);
}

oVector4 Scaled(const oVector4& v, float s) { return oVector4(v.Lane(0) * s, v.Lane(1) * s, v.Lane(2) * s, 0.0f); }

bool Finite(const oMatrix44& m) {
  for (int r = 0; r < 4; ++r) {
    for (int l = 0; l < 4; ++l) {
      if (!std::isfinite(m.Row(r).Lane(l))) return false;
    }
  }
  return true;
}

// v turned about the unit axis by the angle (Rodrigues' form of the
// axis-angle quaternion's rotation).
oVector4 Turn(const oVector4& v, const oVector4& axis, float angle) {
  // A quarter turn has c = 0 and s = 1, so (1, 0, 0) about (0, 0, 1) gives (0, 1, 0). The last
  // term restores the part of v along the axis, which c alone would shrink.
  const float c = std::cos(angle), s = std::sin(angle);
  const oVector4 a = Scaled(v, c);
  const oVector4 b = Scaled(Cross(axis, v), s);
  const oVector4 d = Scaled(axis, Dot(axis, v) * (1.0f - c));
  return oVector4(a.Lane(0) + b.Lane(0) + d.Lane(0), a.Lane(1) + b.Lane(1) + d.Lane(1),
                  a.Lane(2) + b.Lane(2) + d.Lane(2), 0.0f);
}

}  // namespace motion_trail

MotionTrailComponent::MotionTrailComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // NaN marks that no transform is stored yet; Sample tests for it with Finite and only stores on
  // its first call.
  for (int r = 0; r < 4; ++r) previous_.Row(r) = oVector4(nan, nan, nan, nan);
}

MotionTrailComponent::~MotionTrailComponent() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
}

void MotionTrailComponent::OnActivated() {
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kPass) != nullptr;
}

void MotionTrailComponent::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  subscribed_ = false;
}

float MotionTrailComponent::SpacingStep(float speed) {
  // At 100 m/s this gives 0.5 s; from 200 m/s up it stays at 0.25 s, and at 12.5 m/s or less at 4
  // s.
  return std::clamp(kSpacingNumerator / speed, kSpacingMinimum, kSpacingMaximum);
}

float MotionTrailComponent::MarkerInterval(float speed, const Settings& settings) {
  if (speed > 1.0f) return std::max(settings.markerInterval, settings.markerIntervalNumerator / speed);
  return settings.markerInterval;
}

bool MotionTrailComponent::Update(float dt) {
  GameObject* object = GetOwner();
  const ServiceFinder* own = object != nullptr ? object->OwnRegistry() : nullptr;
  const auto* location =
      own != nullptr ? static_cast<const ILocation*>(own->FindNewest(InterfaceIdFor<ILocation>())) : nullptr;
  const auto* physics =
      own != nullptr ? static_cast<const IShipPhysics*>(own->FindNewest(InterfaceIdFor<IShipPhysics>())) : nullptr;
  Sample(dt, location, physics);
  return false;
}

void MotionTrailComponent::Sample(float dt, const ILocation* location, const IShipPhysics* physics) {
  using motion_trail::Dot;
  using motion_trail::Len;
  using motion_trail::Scaled;
  samples_.clear();
  oMatrix44 current = oMatrix44::Identity();
  if (location != nullptr) location->GetTransform(&current);
  oVector4 linear = oVector4::Zero(), angular = oVector4::Zero();
  oVector4 linearAcceleration = oVector4::Zero(), angularAcceleration = oVector4::Zero();
  // Without physics the velocity stays zero, which the next call treats as too slow to sample.
  if (physics != nullptr) {
    physics->GetLinearVelocity(&linear);
    physics->GetAngularVelocity(&angular);
    linearAcceleration = physics->GetLinearAcceleration();
    angularAcceleration = physics->GetAngularAcceleration();
  }

  const float speed = Len(linear_);
  if (motion_trail::Finite(previous_)) {
    // The negated test also catches a NaN speed. Past it the speed is at least 5, so the divisions
    // by it cannot meet zero.
    if (!(speed >= kMinimumSpeed)) {
      samples_.clear();
      history_.clear();
      markers_.clear();
    } else {
      const float spacing = SpacingStep(speed);
      const float interval = MarkerInterval(speed, settings_);

      // The frame's start, facing along the velocity.
      const oVector4 forward = Scaled(linear_, 1.0f / speed);
      oVector4 up = previous_.rows[1];
      // The cross product below shrinks towards zero as up and forward coincide, which would leave
      // no usable right axis.
      if (Dot(forward, up) >= kUpAlignment) up = Scaled(previous_.rows[2], -1.0f);
      oVector4 right = motion_trail::Cross(up, forward);
      const float rightLength = Len(right);
      right = rightLength > 0.0f ? Scaled(right, 1.0f / rightLength) : oVector4(1.0f, 0.0f, 0.0f, 0.0f);
      oMatrix44 sample;
      sample.rows[0] = right;
      sample.rows[1] = motion_trail::Cross(forward, right);
      sample.rows[2] = forward;
      sample.translation = previous_.translation;
      samples_.push_back(sample);

      // A 0.25 s frame with 0.1 s sub-steps adds samples at 0.1, 0.2 and 0.25 s, the last step
      // being cut to what remains. A sub-step of zero would never advance the loop, hence the
      // second test.
      if (dt > settings_.subStep && settings_.subStep > 0.0f) {
        oVector4 velocity = linear_;
        for (float covered = 0.0f; covered < dt;) {
          const float step = std::min(settings_.subStep, dt - covered);
          covered += step;
          if (settings_.integratePosition) {
            // The position moves with the velocity from before this step's gain: at 10 m/s and 20
            // m/s² the first two 0.1 s steps move 1 m and 1.2 m.
            const oVector4 move = Scaled(velocity, step);
            sample.translation =
                oVector4(sample.translation.Lane(0) + move.Lane(0), sample.translation.Lane(1) + move.Lane(1),
                         sample.translation.Lane(2) + move.Lane(2), sample.translation.Lane(3));
          }
          const oVector4 gain = Scaled(linearAcceleration_, step);
          velocity = oVector4(velocity.Lane(0) + gain.Lane(0), velocity.Lane(1) + gain.Lane(1),
                              velocity.Lane(2) + gain.Lane(2), 0.0f);
          const float turn = Len(angular_);
          if (turn >= kTurnFloor) {
            const oVector4 axis = Scaled(angular_, 1.0f / turn);
            for (oVector4& row : sample.rows) row = motion_trail::Turn(row, axis, turn * step);
          }
          samples_.push_back(sample);
        }
      }

      // Ageing comes before the push so that the new entry stays at 0. With 0.25 s frames and a 1
      // s lifetime, -1 is still kept and -1.25 goes.
      for (HistoryEntry& entry : history_) entry.age -= dt;
      std::erase_if(history_, [&](const HistoryEntry& e) { return e.age < -settings_.lifetime; });
      history_.push_back({samples_.front(), 0.0f});

      for (oVector4& marker : markers_) marker = oVector4(marker.Lane(0) - dt, 0.0f, 0.0f, 0.0f);
      std::erase_if(markers_,
                    [&](const oVector4& m) { return m.Lane(0) <= -settings_.lifetime || m.Lane(0) > interval; });
      if (markers_.empty()) markers_.push_back(oVector4::Zero());
      const float gap = settings_.markerSpacingFactor * spacing;
      // Markers stay in ascending order, as they shift together and new ones join at the end, so
      // back() is the latest. At 100 m/s with the default settings the gap is 0.25 s: an empty
      // list fills with 0, 0.25, 0.5 and 0.75, and after a 0.125 s frame 0.875 joins the shifted
      // ones. A zero gap would loop forever.
      if (gap > 0.0f) {
        for (float next = markers_.back().Lane(0) + gap; next < interval; next += gap) {
          markers_.push_back(oVector4(next, 0.0f, 0.0f, 0.0f));
        }
      }
    }
  }
  previous_ = current;
  linear_ = linear;
  angular_ = angular;
  linearAcceleration_ = linearAcceleration;
  angularAcceleration_ = angularAcceleration;
}
