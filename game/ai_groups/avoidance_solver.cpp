/*
 * Turns a ship's motion and the bodies near it into an avoidance vector, then mixes that with a
 * wanted vector. Compute settles the predicted velocity, radius and braking figure first, then
 * treats each body as an obstacle or as a ship contact: obstacles push straight into the result,
 * while ship contributions are summed apart and averaged after the loop. QueryRadius and Compute
 * share Lengths, so both must be given the same mode for the query to match the radius used.
 * Scaled and Blend work on a finished result. The solver keeps no state between calls; the
 * exclusion set is counted through its tokens.
 */
#include "game/ai_groups/avoidance_solver.h"

#include <algorithm>
#include <cmath>

namespace avoidance_solver_detail {

bool IsZero(oVector4 v) { return v.Lane(0) == 0.0f && v.Lane(1) == 0.0f && v.Lane(2) == 0.0f; }

// The unit vector, or the fallback when it has no length.
oVector4 UnitOr(oVector4 v, oVector4 fallback) {
  // A NaN or infinite length also takes the fallback, so it can't spread into the dot products
  // that use the result.
  const float length = Length3f(v);
  return length > 0.0f && std::isfinite(length) ? v * (1.0f / length) : fallback;
}

// v turned about the unit axis by the angle (Rodrigues).
oVector4 Turn(oVector4 v, oVector4 axis, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return v * c + Cross3(axis, v) * s + axis * (Dot3f(axis, v) * (1.0f - c));
}

// The part of v along the unit direction of d (none without one).
oVector4 Along(oVector4 v, oVector4 d) {
  const float length = Length3f(d);
  if (!(length > 0.0f)) return oVector4::Zero();
  const oVector4 u = d * (1.0f / length);
  return u * Dot3f(v, u);
}

}  // namespace avoidance_solver_detail

namespace asd = avoidance_solver_detail;

// The token shares ownership of the set, so the set is still there for the Release in the
// destructor even if its maker has dropped it.
AvoidanceExclusions::Token::Token(std::shared_ptr<AvoidanceExclusions> set, const GameObjectHandle& object)
    : set_(std::move(set)), object_(object) {}

AvoidanceExclusions::Token::~Token() { set_->Release(object_); }

std::shared_ptr<AvoidanceExclusions::Token> AvoidanceExclusions::Exclude(const GameObjectHandle& object) {
  // Counted per object: two tokens for one object keep it skipped until both are gone.
  // shared_from_this needs a shared_ptr owner, which the private constructor and Make ensure.
  auto* node = counts_.FindOrInsert(object);
  if (node != nullptr) ++node->value;
  return std::make_shared<Token>(shared_from_this(), object);
}

void AvoidanceExclusions::Release(const GameObjectHandle& object) {
  auto* node = counts_.Find(object);
  if (node == nullptr) return;
  // Contains looks only for an entry, not at its count, so the entry has to go when the count
  // reaches 0.
  if (--node->value == 0) counts_.Erase(object);
}

void AvoidanceSolver::Lengths(const AvoidanceShipState& ship, bool lookAheadMode, float* length, float* radius) const {
  // Outside look-ahead mode the longer reach wins: at speed 100 with drive value 50, boost speed
  // 300 and duration 2, it is max(300, 600) = 600.
  const float speed = Length3f(ship.velocity);
  *length = lookAheadMode ? lookAheadTime_ * speed
                          : std::max(2.0f * (speed + ship.driveValue), ship.boostSpeed * ship.boostDuration);
  *radius = ship.boundingRadius * (lookAheadMode ? 1.0f : radiusFactor_);
}

float AvoidanceSolver::QueryRadius(const AvoidanceShipState& ship, bool lookAheadMode) const {
  float length = 0.0f, radius = 0.0f;
  Lengths(ship, lookAheadMode, &length, &radius);
  return length + radius;
}

AvoidanceResult AvoidanceSolver::Compute(const AvoidanceShipState& ship, const std::vector<AvoidanceBody>& bodies,
                                         const AvoidanceExclusions* exclusions, bool lookAheadMode) const {
  AvoidanceResult out;
  const oVector4 fallback = asd::UnitOr(ship.orientation.rows[0], oVector4(0.0f, 0.0f, 1.0f));
  oVector4 omega = ship.angularVelocity;
  const float spin = Length3f(omega);
  const bool turning = spin >= 0.001f;
  const oVector4 axis = turning ? omega * (1.0f / spin) : fallback;
  out.predictedVelocity = turning ? asd::Turn(ship.velocity, axis, spin) : ship.velocity;
  out.heading = asd::UnitOr(ship.velocity, fallback);
  Lengths(ship, lookAheadMode, &out.lookAheadLength, &out.radius);
  // The weakest of the three accelerations counts, since the ship may have to brake in any
  // attitude. The floor of 0.01 keeps the divisions by braking finite.
  const float braking =
      std::max(0.01f, std::min({ship.forwardAcceleration, ship.reverseAcceleration, ship.lateralAcceleration}) *
                          ship.thrusterFactor);
  const float reaction = radiusFactor_;
  const float lateral = ship.lateralAcceleration;
  const float boostDistance = ship.boostSpeed * ship.boostDuration;
  const float radius = out.radius;
  const oVector4 forward = ship.orientation.rows[2];
  const oVector4 up = ship.orientation.rows[1];
  oVector4 shipSum = oVector4::Zero();
  float shipCount = 0.0f;

  for (const AvoidanceBody& body : bodies) {
    if (!body.current || body.ignored || !body.collides || !body.hasObject) continue;
    if (body.extent < 0.5f * radius) continue;
    if (exclusions != nullptr && exclusions->Contains(body.object)) continue;
    const oVector4 n = body.normal;
    const float d = body.inside ? 0.0f : Length3f(body.contactPoint - ship.position);
    // The spin term gives the speed of the surface at the contact point, which can be high on a
    // rotating body whose centre rests.
    const oVector4 bodyVelocity = body.linearVelocity + Cross3(body.angularVelocity, body.contactPoint - body.centre);
    const oVector4 relative = bodyVelocity - out.predictedVelocity;
    // The normal points toward the ship, so a is negative when the gap shrinks: flying at 50 m/s
    // into a resting wall gives a = -50 and h = 50.
    const float a = Dot3f(relative, -n);
    const bool closing = a < 0.0f;
    const float h = closing ? -a : 0.0f;
    // Time to contact over time to stop, held to 0..1. With d = 100, h = 50 and braking 20 that is
    // 2 s / 2.5 s = 0.8, so an obstacle pushes with 0.2 of the lateral acceleration.
    const float r =
        closing ? std::clamp((d / std::max(0.001f, h)) / (h / std::max(0.001f, braking)), 0.0f, 1.0f) : 1.0f;
    const bool shipContact = body.isShip && body.shipRadius < 3.0f * radius;
    if (!shipContact) {
      if (closing) {
        if (d < boostDistance && Dot3f(-n, forward) > 0.5f) out.pathClear = false;
        if (r < 1.0f) out.avoidance = out.avoidance + n * ((1.0f - r) * lateral);
      }
      const float t = h / braking;
      // What is left of the distance after reacting and braking to rest. With h = 50, braking 20
      // and reaction 1, t is 2.5 and the stop takes 175 - 62.5 = 112.5 m, so d = 200 leaves 87.5.
      // When not closing, the margin is d itself.
      const float margin = d - (h * (t + reaction) - 0.5f * braking * t * t);
      if (d < 2.0f * radius) {
        out.pathClear = false;
        // Full push up to one radius, fading to none at two. The division is defined because d is
        // never negative, so this branch needs a radius above 0.
        const float near = 1.0f - std::max(0.0f, d - radius) / radius;
        out.avoidance = out.avoidance + n * (near * lateral * (body.stationPart ? 1.0f : 0.25f));
      }
      if (margin < 3.0f * radius) {
        out.pathClear = false;
        const float k = 1.5f * radius;
        // Full push up to a margin of k, fading to none at 2k: with radius 20, k is 30 and a
        // margin of 45 gives 0.5.
        out.avoidance = out.avoidance + n * (((k - std::max(0.0f, margin - k)) / k) * lateral);
      }
      continue;
    }
    // Another ship: dodge across its offset, away from where it drifts.
    const oVector4 offset = body.centre - ship.position;
    const oVector4 across = offset - forward * Dot3f(offset, forward);
    const oVector4 side = asd::UnitOr(across, oVector4(0.0f, 1.0f, 0.0f));
    const float drift = Dot3f(relative, side);
    // If the other ship lies to the right and drifts left, drift is negative and the dodge goes
    // right, passing behind it.
    const oVector4 escape = drift < 0.0f ? side : -side;
    oVector4 contribution = oVector4::Zero();
    if (closing && r < 1.0f) {
      contribution =
          escape * (std::min(0.5f, 1.0f - r) * lateral) + asd::Along(out.predictedVelocity, body.linearVelocity) * r;
      out.pathClear = false;
    }
    if (d < radius) {
      if (Dot3f(asd::UnitOr(offset, forward), forward) < 0.8f) {
        contribution = contribution + escape * (0.5f * lateral);
      } else {
        out.nearShip = true;
        const oVector4 dodge = Dot3f(relative, up) > 0.0f ? -up : up;
        const float k = 0.5f * radius;
        const float strength = 1.0f - (k - std::max(0.0f, d - k)) / k;
        contribution = contribution + dodge * (strength * 0.5f * lateral) +
                       asd::Along(out.predictedVelocity, body.linearVelocity) * 0.5f;
      }
    }
    // A ship with nothing to contribute still counts, so pushes of 10 and 0 average to 5.
    shipSum = shipSum + contribution;
    shipCount += 1.0f;
  }
  if (shipCount > 0.0f) out.avoidance = out.avoidance + shipSum * (1.0f / shipCount);
  return out;
}

oVector4 AvoidanceSolver::Scaled(const AvoidanceResult& result, const AvoidanceShipState& ship) {
  const float s = std::max(0.25f, ship.topSpeed) * 0.5f;
  return result.avoidance * (1.0f / s);
}

oVector4 AvoidanceSolver::Blend(const AvoidanceResult& result, const AvoidanceShipState& ship, oVector4 wanted,
                                bool* flag) {
  const oVector4 c = Scaled(result, ship);
  const bool nothing = asd::IsZero(c);
  // Two separate tests, because a blocked path without any push still has to clear the flag.
  if (result.pathClear && nothing) return wanted;
  if (flag != nullptr) *flag = false;
  if (nothing) return wanted;
  // The transpose of a rotation is its inverse, so this takes the vector into ship axes before it
  // is added to wanted.
  const oVector4 local = ship.orientation.Transposed().TransformVector(c);
  return local + wanted * (1.0f - std::min(1.0f, Length3f(c) * 0.25f));
}
