/*
 * Computes accelerations in ship axes and turns them into force and torque. Limits are scaled
 * first and the body is rotated into ship axes; then an assisted pass weighted by the assist
 * factor and an unassisted pass weighted by its complement add to the same output, and at a factor
 * of 1 or 0 just one of them runs. The caller's state carries jerk history, rail blend and last
 * thrust direction between sub-steps, so each ship needs its own, stepped in time order. The end
 * derives proportions and efforts and zeroes a non-finite force or torque.
 */
#include "game/ship/cockpit/flight_model.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "game/interfaces/docking_bay.h"

namespace {

// The model's small helpers below are forced inline into its one long
// body (which is past the compiler's own inlining limits).

constexpr float kDegrees = 3.14159265358979f / 180.0f;
constexpr float kTiny = 1.0f / 8388608.0f;  // 2^-23

using V = FlightVector;

V Make(float x, float y, float z) { return V{x, y, z}; }
V Add(V a, V b) { return Make(a.x + b.x, a.y + b.y, a.z + b.z); }
V Sub(V a, V b) { return Make(a.x - b.x, a.y - b.y, a.z - b.z); }
V Mul(V a, float s) { return Make(a.x * s, a.y * s, a.z * s); }
V Mul(V a, V b) { return Make(a.x * b.x, a.y * b.y, a.z * b.z); }
float Dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(V a) { return std::sqrt(Dot(a, a)); }
float Lane(const V& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
float& Lane(V& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
bool Finite(V a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }
float Clamp(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }
float MaxLane(V a) { return std::max(a.x, std::max(a.y, a.z)); }
// a / b, 0 when b counts as zero (below 2^-23: a limit of 0 never
// divides), never past the largest float.
[[gnu::always_inline]] inline float Ratio(float a, float b) {
  // The negated test sends a NaN or negative divisor to 0 as well.
  if (!(b > kTiny)) return 0.0f;
  const float r = a / b;
  return r > FLT_MAX ? FLT_MAX : (r < -FLT_MAX ? -FLT_MAX : r);
}

// The unit vector of a, whose length is `length`; (0, 0, 1) when it has none.
[[gnu::always_inline]] inline V UnitOf(V a, float length) {
  // The caller passes the length it has usually computed for its own test; it must be the length
  // of a, or the result is not a unit vector.
  if (!(length > kTiny) || !std::isfinite(length)) return Make(0.0f, 0.0f, 1.0f);
  const V unit = Mul(a, 1.0f / length);
  return Finite(unit) ? unit : Make(0.0f, 0.0f, 1.0f);
}
[[gnu::always_inline]] inline V Unit(V a) { return UnitOf(a, Length(a)); }

[[gnu::always_inline]] inline V FromVector(oVector4 v) {
  // _mm_store_ps needs a 16-byte aligned address, hence the alignas; the fourth lane is stored and
  // then dropped.
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, v);
  return Make(lanes[0], lanes[1], lanes[2]);
}

// A world vector in ship axes: its dot product with each axis row.
[[gnu::always_inline]] inline V ToShip(const oMatrix33& axes, oVector4 world) {
  const V w = FromVector(world);
  return Make(Dot(w, FromVector(axes.rows[0])), Dot(w, FromVector(axes.rows[1])), Dot(w, FromVector(axes.rows[2])));
}

// alpha.x row0 + alpha.y row1 + alpha.z row2.
[[gnu::always_inline]] inline V ThroughInertia(const oMatrix33& inertia, V alpha) {
  return Add(Add(Mul(FromVector(inertia.rows[0]), alpha.x), Mul(FromVector(inertia.rows[1]), alpha.y)),
             Mul(FromVector(inertia.rows[2]), alpha.z));
}

// Tells -0.0 from +0.0, so the reversal test gives even a zero rate a direction.
bool SignBit(float x) { return std::signbit(x); }

}  // namespace

namespace {

[[gnu::always_inline]] inline float CurveAt(const float curve[3], float p) {
  const float a = curve[0];
  const float b = curve[1];
  const float c = curve[2];
  const float d = Clamp(p, 0.0f, 1.0f);
  if (c >= p) return c == 0.0f ? d : a + (1.0f - a) * d / c;
  // Past the optimum; with the optimum at full speed there is no falling
  // side: the value at the optimum.
  if (c >= 1.0f) return 1.0f;
  // c is below 1 here, so the divisor is positive; d stops at 1, which holds the value at b for
  // any p past full speed.
  return b + (1.0f - (d - c) / (1.0f - c)) * (1.0f - b);
}

}  // namespace

float SpeedCurve(const float curve[3], float p) { return CurveAt(curve, p); }

FlightModelOutput RunFlightModel(const FlightModelInput& input, const FlightBody& body, float dt,
                                 FlightModelState* state) {
  FlightModelOutput out;
  // The negated test also rejects a NaN step. The rail blend and the angular history are left as
  // they were and carry on when the model resumes.
  if (!(dt > 0.0f) || !input.flightModelEnabled || input.characteristics == nullptr) {
    state->previousLinearAcceleration = 0.0f;
    return out;
  }
  using namespace FlightWords;
  const float* w = input.characteristics->scalars;
  const bool boosting = input.boosting;

  // Limits.
  const V rates = Mul(Make(w[kPitchRate], w[kYawRate], w[kRollRate]), kDegrees * input.turnEnable);
  // Not scaled by turnEnable, unlike the rates above; used only for the overspin test of the
  // unassisted pass.
  const V nominalRates = Mul(Make(input.nominalRates[0], input.nominalRates[1], input.nominalRates[2]), kDegrees);
  const V turnAccel =
      Mul(Make(w[kPitchAcceleration], w[kYawAcceleration], w[kRollAcceleration]), kDegrees * input.turnEnable);
  V linearLimits =
      Mul(Make(w[kLateralAcceleration], w[kLateralAcceleration], w[kForwardAcceleration]), input.thrustEnable);
  if (boosting) linearLimits = Mul(linearLimits, input.boostAccelerationFactor);
  // A reduced thrustEnable lowers the cap in normal flight but not while boosting, although it
  // still scales the boost's acceleration above.
  const float cap = boosting ? w[kBoostSpeed] : w[kMaxSpeed] * input.thrustEnable;

  // Assist.
  if (!input.assistEnabled) {
    state->assistFactor = 0.0f;
  } else {
    // A non-finite reduction counts as none. A reduction of 0.3 gives a factor of 0.7, so both
    // passes below run.
    state->assistFactor =
        Clamp(1.0f - (std::isfinite(input.assistReduction) ? input.assistReduction : 0.0f), 0.0f, 1.0f);
  }
  const float assist = state->assistFactor;

  // The body in ship axes.
  const V v = ToShip(body.axes, body.velocity);
  // Not const: reversal mode 2 and the overspin limit rewrite it, and the outputs at the end read
  // the rewritten value.
  V spin = ToShip(body.axes, body.angularVelocity);
  float speed = Length(v);
  if (!std::isfinite(speed)) speed = 0.0f;
  const float p = cap > kTiny ? speed / cap : 0.0f;

  const float k1 = boosting ? 1.0f : CurveAt(&w[kPitchYawRateCurve], p);
  const float k2 = boosting ? 1.0f : CurveAt(&w[kAngularAccelerationCurve], p);
  const float k3 = boosting ? 1.0f : CurveAt(&w[kRollRateCurve], p);

  const float q = Clamp(Ratio(speed, input.nominalMaxSpeed), 0.0f, 1.0f);
  const float responseScale = boosting ? input.boostResponseTime : w[kLinearResponseTime];
  // The ramp is 0 up to a quarter of the nominal top speed and 1 at the top: with a scale of 3 and
  // q 0.625 it is 0.5, so tau is 1.5 seconds. Slow flight gets the floor of half a second.
  const float tau = std::max(0.5f, responseScale * std::max(0.0f, (4.0f / 3.0f) * q - 1.0f / 3.0f));
  // Dividing the error by no less than dt keeps one step from overshooting the target velocity.
  const float tauStep = std::max(tau, dt);

  V appliedLinear;  // accelerations of every share, for the effort
  V appliedAngular;
  const V turnLimit = Mul(rates, Make(k1, k1, k3));

  if (assist > 0.0f) {
    // Target velocity.
    V target = Mul(input.linearDemand, cap);
    const float minimum = input.minimumForwardSpeed;
    // Spreads the demand over the range from the minimum to the cap: minimum 30, cap 200 and
    // demand 0.5 give 30 + 0.5 * 170 = 115, and no demand gives 30.
    if (minimum != 0.0f) target.z = minimum + input.linearDemand.z * (cap - minimum);
    // A diagonal demand such as (1, 0, 1) is longer than 1 and would beat the cap. The axis clamps
    // that follow can only shorten the target further.
    if (const float length = Length(target); length > cap) target = Mul(UnitOf(target, length), cap);
    const float lateral = w[kLateralSpeedFraction] * cap;
    target.x = Clamp(target.x, -lateral, lateral);
    target.y = Clamp(target.y, -lateral, lateral);
    target.z = target.z < 0.0f ? std::max(target.z, -w[kReverseSpeedFraction] * cap) : std::min(target.z, cap);
    // The demand scales the full rate and the speed curve cuts the result later, so with k1 at 0.5
    // every pitch demand past one half asks for the same rate.
    V omega = Mul(input.angularDemand, rates);

    // Rail guidance.
    if (input.dockingBay != nullptr && assist >= 1.0f) {
      const IDockingBay& bay = *input.dockingBay;
      const bool inside = bay.IsInsideInterior(body.position);
      state->railBlend = Clamp(state->railBlend + (inside ? dt : -0.5f * dt), 0.0f, 1.0f);
      float radius = 0.0f;
      float cone = 0.0f;
      bay.GetRailShape(&radius, &cone);
      if (radius > 0.0f && state->railBlend > 0.0f) {
        const float blend = state->railBlend;
        const V railVelocity = FromVector(bay.GetVelocityAt(body.position));
        const V railSpin = FromVector(bay.GetAngularVelocity());
        oVector4 point = body.position;
        const float offset = bay.GetClosestRailPoint(body.position, &point);
        const float spread = offset * std::tan(cone);
        // With offset 10 and a cone whose tangent is 0.75, spread is 7.5 and the pull is 12.5 - 10
        // = 2.5. It is used as a speed toward the rail, so it fades to nothing on the rail itself.
        float pull = std::sqrt(offset * offset + spread * spread) - offset;
        if (!std::isfinite(pull)) pull = 0.0f;
        const V toRail = Unit(Sub(FromVector(point), FromVector(body.position)));
        V correction = Mul(Add(railVelocity, Mul(toRail, pull)), blend);
        V turn = Mul(railSpin, blend);
        if (!Finite(correction)) correction = V{};
        if (!Finite(turn)) turn = V{};
        const oVector4 worldCorrection(correction.x, correction.y, correction.z, 0.0f);
        const oVector4 worldTurn(turn.x, turn.y, turn.z, 0.0f);
        state->railCorrection = ToShip(body.axes, worldCorrection);
        // Added after the cap and axis clamps, so the target may pass the cap; the ceiling on the
        // next velocity below still holds the ship back.
        target = Add(target, state->railCorrection);
        omega = Add(omega, ToShip(body.axes, worldTurn));
      } else {
        // Clearing the correction as well makes the corrected speed equal the plain speed again.
        state->railBlend = 0.0f;
        state->railCorrection = V{};
      }
    }
    // A dead band: a nearly resting ship with a tiny target is brought to a stop instead of
    // creeping.
    if (speed < 1.0f && Dot(target, target) < 1.0f) target = V{};

    // Turn.
    for (int i = 0; i < 3; ++i) Lane(omega, i) = Clamp(Lane(omega, i), -Lane(turnLimit, i), Lane(turnLimit, i));
    // 0 up to a tenth of top speed, 0.5 at 0.55 and 1 at top speed. At 0 the response time shrinks
    // to dt, leaving just the acceleration and jerk limits. Ratio can return FLT_MAX, so the upper
    // bound keeps g finite.
    const float g = std::min(1e30f, std::max(0.0f, (10.0f / 9.0f) * Ratio(speed, w[kMaxSpeed]) - 1.0f / 9.0f));
    // Reads the previous acceleration but does not store the new one, because reversal mode 2 runs
    // it a second time in the same sub-step.
    auto angularStep = [&](V current) __attribute__((always_inline)) {
      V alpha;
      for (int i = 0; i < 3; ++i) {
        const float t = std::max(dt, g * w[kAngularResponseTime + i]);
        const float limit = k2 * Lane(turnAccel, i);
        float a = Clamp((Lane(omega, i) - Lane(current, i)) / t, -limit, limit);
        const float jerk = w[kAngularJerk + i];
        // The bound grows from the previous magnitude, not its sign, so it limits build-up but
        // lets the acceleration drop or flip at once. Previous 0.2, jerk 600 and dt 0.02 allow 0.2
        // + 12 degrees in radians, about 0.41. A jerk of 0 means no limit.
        if (jerk > 0.0f) {
          const float most = std::fabs(Lane(state->previousAngularAcceleration, i)) + dt * jerk * kDegrees;
          a = Clamp(a, -most, most);
        }
        Lane(alpha, i) = a;
      }
      return alpha;
    };
    V alpha = angularStep(spin);
    const uint32_t reversalMode = input.characteristics->word35;
    if (reversalMode == 1 || reversalMode == 2) {
      bool changed = false;
      for (int i = 0; i < 3; ++i) {
        const bool reversing =
            std::fabs(Lane(input.angularDemand, i)) > 0.2f && SignBit(Lane(omega, i)) != SignBit(Lane(spin, i));
        if (!reversing) continue;
        if (reversalMode == 1) {
          // Applied after the clamps, so an entry of 0.5 gives one and a half times the limited
          // acceleration.
          Lane(alpha, i) *= 1.0f + input.characteristics->vectorA[i];
        } else {
          // Cuts the turn rate itself at once; the acceleration must then be computed again from
          // the new spin.
          Lane(spin, i) *= input.characteristics->vectorB[i];
          changed = true;
        }
      }
      if (changed) {
        out.angularVelocityChanged = true;
        out.angularVelocity = spin;
        alpha = angularStep(spin);
      }
    }
    state->previousAngularAcceleration = alpha;
    out.torque = Mul(ThroughInertia(body.inertia, alpha), assist);
    appliedAngular = alpha;
    out.angularEffort = Ratio(Length(alpha), MaxLane(turnAccel));

    // Linear.
    const V error = Sub(target, v);
    V limits = linearLimits;
    if (error.z < 0.0f) {
      // Slowing down with the stick fully forward, as when a boost ends above the normal cap, uses
      // a quarter of the reverse acceleration, so the extra speed bleeds off gently.
      limits.z = input.linearDemand.z >= 0.999f ? w[kReverseAcceleration] * 0.25f
                                                : w[kReverseAcceleration] * input.thrustEnable;
    }
    V a;
    for (int i = 0; i < 3; ++i) Lane(a, i) = Clamp(Lane(error, i) / tauStep, -Lane(limits, i), Lane(limits, i));
    float magnitude = Length(a);
    // Limits the magnitude and keeps the direction. Boost is exempt, but its magnitude is still
    // recorded and becomes the starting point when it ends.
    if (!boosting && w[kLinearJerk] > 0.0f) {
      const float most = state->previousLinearAcceleration + dt * w[kLinearJerk];
      if (magnitude > most) {
        a = Mul(UnitOf(a, magnitude), most);
        magnitude = Length(a);
      }
    }
    state->previousLinearAcceleration = magnitude;
    // A ship already over the cap is not snapped down to it; it just cannot gain more speed.
    const float ceiling = std::max(speed, cap);
    const V next = Add(v, Mul(a, dt));
    if (const float length = Length(next); length > ceiling) {
      // Solves for the acceleration that lands on the ceiling: at 199.9 with a ceiling of 200 and
      // dt 0.02, a wanted 20 becomes 0.1 / 0.02 = 5.
      a = Mul(Sub(Mul(UnitOf(next, length), ceiling), v), 1.0f / dt);
      magnitude = Length(a);
    }
    out.force = Mul(a, body.mass * assist);
    appliedLinear = a;
    out.linearEffort = Ratio(magnitude, MaxLane(linearLimits));

    // Drift correction.
    if (const float length = Length(input.linearDemand); length > kTiny) {
      state->lastThrustDirection = UnitOf(input.linearDemand, length);
    } else {
      // Before the first demand the stored vector is zero, and Unit turns it into straight ahead.
      state->lastThrustDirection = Unit(state->lastThrustDirection);
    }
    // Skipped while the docking rail has a share, so the two corrections do not fight over
    // sideways motion.
    if (w[kRailGrip] > 0.0f && state->railBlend <= 0.0f) {
      const float grip = w[kRailGrip] * (boosting ? 1.0f : CurveAt(&w[kRailCurve], p));
      const float grip3 = grip * grip * grip;
      V rail = Make(-10.0f * grip3 * v.x, -10.0f * grip3 * v.y, 0.0f);
      for (int i = 0; i < 2; ++i) {
        // Keeps the correction only on axes where it pushes the same way as the controller, so it
        // never opposes the acceleration chosen above.
        if (!(Lane(rail, i) * Lane(a, i) > 0.0f)) Lane(rail, i) = 0.0f;
      }
      if (!input.alternateMode) {
        const V dir = state->lastThrustDirection;
        const float along = Dot(rail, dir);
        // Removes the part that points against the thrust direction, so killing drift does not
        // brake the commanded motion.
        if (along < 0.0f) rail = Add(rail, Mul(dir, -along));
      }
      const float rate = w[kRailForceRate] * grip3;
      float railMagnitude = Length(rail);
      if (0.001f < railMagnitude && 0.0f < rate && rate < railMagnitude) {
        // A large correction builds up over time: wanted 5, rate 2, previous 1 and dt 0.02 give
        // 1.04. One no larger than the rate is applied at once.
        rail = Mul(UnitOf(rail, railMagnitude), std::min(state->previousRailForce + rate * dt, railMagnitude));
        railMagnitude = Length(rail);
      }
      state->previousRailForce = railMagnitude;
      out.railForce = state->previousRailForce;
      // Removing the part along the thrust direction can leave a forward component, which is
      // dropped here.
      out.force = Add(out.force, Mul(Make(rail.x, rail.y, 0.0f), body.mass * assist));
    }
    out.demandedSpeedProportion = Ratio(Length(target), cap);
  }

  if (assist < 1.0f) {
    const float u = 1.0f - assist;
    V a;
    for (int i = 0; i < 3; ++i) {
      const float demand = Lane(input.linearDemand, i);
      // Thrust fades as the axis nears the cap: cap 200, speed 190 and tauStep 2 allow at most 5.
      const float bound = std::fabs((demand < 0.0f ? -cap : cap) - Lane(v, i)) / tauStep;
      float lane = Clamp(demand * Lane(linearLimits, i), -bound, bound);
      // The bound is an absolute value and grows again past the cap, so pushing further outward
      // needs this separate stop; braking stays possible.
      if (std::fabs(Lane(v, i)) >= cap && demand * Lane(v, i) > 0.0f) lane = 0.0f;
      Lane(a, i) = lane;
    }
    if (speed > input.nominalMaxSpeed && speed > kTiny) {
      a = Add(a, Mul(Unit(v), -w[kReverseAcceleration] * 0.25f));
    }
    a = Mul(a, u);
    const float ceiling = std::max(speed, cap);
    const V next = Add(v, Mul(a, dt));
    if (Length(next) > ceiling) a = Mul(Sub(Mul(Unit(next), ceiling), v), 1.0f / dt);
    out.force = Add(out.force, Mul(a, body.mass));
    appliedLinear = Add(appliedLinear, a);
    out.linearEffort = Ratio(Length(a), MaxLane(linearLimits));

    V alpha = Mul(input.angularDemand, Mul(turnAccel, k2));
    for (int i = 0; i < 3; ++i) {
      const float demand = Lane(input.angularDemand, i);
      // At the turn limit only a demand against the spin still acts.
      if (std::fabs(Lane(spin, i)) >= Lane(turnLimit, i) && demand * Lane(spin, i) > 0.0f) Lane(alpha, i) = 0.0f;
    }
    const float nominalMost = MaxLane(nominalRates);
    if (Length(spin) > nominalMost && nominalMost > 0.0f) {
      spin = Mul(Unit(spin), MaxLane(turnLimit));
      out.angularVelocityChanged = true;
      out.angularVelocity = spin;
    }
    const V demand = input.angularDemand;
    const bool turning = std::fabs(demand.x) > 0.001f || std::fabs(demand.y) > 0.001f || std::fabs(demand.z) > 0.001f;
    if (turning && speed <= cap + 0.1f) {
      const float* damping = input.characteristics->tail;
      for (int i = 0; i < 3; ++i) {
        // Damps just the axes without a demand while another axis is being turned. With no angular
        // demand at all the ship keeps its spin.
        if (std::fabs(Lane(demand, i)) <= 0.001f) Lane(alpha, i) += -Lane(spin, i) * damping[i];
      }
    }
    out.angularEffort = Ratio(Length(alpha), MaxLane(turnAccel));
    out.torque = Add(out.torque, Mul(ThroughInertia(body.inertia, alpha), u));
    appliedAngular = Add(appliedAngular, alpha);
  }

  // Outputs.
  out.angularCurveValue = k2;
  out.turnRateCurveValue = k1;
  out.speed = speed;
  // Measured against the normal top speed, so it can pass 1 in a boost.
  out.speedProportion = Ratio(speed, w[kMaxSpeed] * input.thrustEnable);
  const V rail = state->railCorrection;
  out.correctedSpeed = rail.x == 0.0f && rail.y == 0.0f && rail.z == 0.0f ? speed : Length(Sub(v, rail));
  if (!std::isfinite(out.correctedSpeed)) out.correctedSpeed = 0.0f;
  out.correctedSpeedProportion = Ratio(out.correctedSpeed, w[kMaxSpeed] * input.thrustEnable);
  out.signedSpeedProportion = v.z <= 0.0f ? -out.speedProportion : out.speedProportion;
  for (int i = 0; i < 3; ++i) {
    // Divides by the rates before the speed curve: full deflection with k1 at 0.5 settles at 0.5,
    // not 1.
    Lane(out.normalisedAngularVelocity, i) = std::fabs(Ratio(Lane(spin, i), Lane(rates, i)));
  }
  float effort = 0.0f;
  const float forwardLimit = v.z < 0.0f ? w[kReverseAcceleration] : w[kForwardAcceleration];
  // The largest share on a single axis, measured against the recorded accelerations without enable
  // or boost factors; a boost can pass 1, hence the final clamp.
  effort = std::max(effort, Ratio(std::fabs(appliedLinear.x), w[kLateralAcceleration]));
  effort = std::max(effort, Ratio(std::fabs(appliedLinear.y), w[kLateralAcceleration]));
  effort = std::max(effort, Ratio(std::fabs(appliedLinear.z), forwardLimit));
  const V recordTurn = Mul(Make(w[kPitchAcceleration], w[kYawAcceleration], w[kRollAcceleration]), kDegrees);
  for (int i = 0; i < 3; ++i) effort = std::max(effort, Ratio(std::fabs(Lane(appliedAngular, i)), Lane(recordTurn, i)));
  out.thrustEffort = Clamp(effort, 0.0f, 1.0f);
  if (!Finite(out.force)) out.force = V{};
  if (!Finite(out.torque)) out.torque = V{};
  return out;
}
