/*
 * Turns an orientation error into pitch, yaw and roll demands, by way of a frame of world-space
 * rows (right, up, forward). Steer picks the mode: TrackOrientation follows the whole wanted
 * frame, while TurnTowards takes only its nose direction, builds a frame of its own and passes
 * that to TrackOrientation. The last wanted frame is kept between calls for the feed-forward, so a
 * second call in one frame would measure against the first.
 */
#include "game/ai_pilots/attitude_controller.h"

#include <algorithm>
#include <cmath>

#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/ai_pilots/control_demands.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/rotation_override.h"
#include "game/items/flight_characteristics.h"

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;

float AxisSign(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }

// (w x transpose(m)): the rows of w in m's axes.
oMatrix33 Relative(const oMatrix33& w, const oMatrix33& m) { return RowProduct(w, m.Transposed()); }

oMatrix33 RowsOf(oQuaternion q) {
  const oMatrix44 m = oMatrix44::FromQuaternionTranslation({q, oVector4::Zero()});
  return oMatrix33{{m.rows[0], m.rows[1], m.rows[2]}};
}

oMatrix33 CurrentRows(const ILocation& location) {
  oMatrix44 transform;
  location.GetTransform(&transform);
  return oMatrix33{{transform.rows[0], transform.rows[1], transform.rows[2]}};
}

}  // namespace

oVector4 RotationVectorOf(const oMatrix33& rotation) {
  oQuaternion q = oQuaternion::FromMatrix(rotation);
  // q and -q are the same rotation, and w >= 0 selects the shorter way round: w = -0.5 would give
  // 240 degrees, its negation gives 120 about the opposite axis.
  if (q.w() < 0.0f) q = oQuaternion(-q.x(), -q.y(), -q.z(), -q.w());
  const float s = std::sqrt(q.x() * q.x() + q.y() * q.y() + q.z() * q.z());
  // Written as a negated test so that NaN also ends here, as well as a length too small to divide
  // by.
  if (!(s > 1.0e-12f)) return oVector4::Zero();
  const float angle = 2.0f * std::atan2(s, q.w());
  return oVector4(q.x() / s * angle, q.y() / s * angle, q.z() / s * angle, 0.0f);
}

void AttitudeController::TrackOrientation(const SteeringShip& ship, float dt, const oMatrix33& wanted) {
  if (dt == 0.0f || ship.control == nullptr || ship.location == nullptr || ship.drive == nullptr) return;
  const FlightCharacteristics* flight = ship.drive->GetCharacteristics();
  if (flight == nullptr) return;
  const oMatrix33 current = CurrentRows(*ship.location);
  // The lanes are the angles left to turn about the ship's right, up and forward axes, in the same
  // order as the arrays below.
  const oVector4 e = RotationVectorOf(Relative(wanted, current));

  const float factor = ship.drive->GetAngularAccelerationCurveValue().x() * ship.drive->GetTurnEnable().x();
  const float* w = flight->scalars;
  const float accelerations[3] = {w[FlightWords::kPitchAcceleration] * kRadiansPerDegree * factor,
                                  w[FlightWords::kYawAcceleration] * kRadiansPerDegree * factor,
                                  w[FlightWords::kRollAcceleration] * kRadiansPerDegree * factor};
  const float maxRates[3] = {w[FlightWords::kPitchRate] * kRadiansPerDegree,
                             w[FlightWords::kYawRate] * kRadiansPerDegree,
                             w[FlightWords::kRollRate] * kRadiansPerDegree};
  // The gain block starts with roll, so the gains are put in pitch, yaw, roll order here.
  const float gains[3] = {GainOf(kPitchGain), GainOf(kYawGain), GainOf(kRollGain)};

  // The feed-forward: how far the wanted orientation turned since the last
  // call, in the ship's axes, per second.
  const oVector4 turned = RotationVectorOf(Relative(wanted, previous_));
  // Replaced only after the turn has been measured; storing it earlier would make the feed-forward
  // zero.
  previous_ = wanted;

  const float frame = ship.physicsFrame;
  float demand[3];
  for (int i = 0; i < 3; ++i) {
    const float ei = e.Lane(i);
    // Braking at a constant a from rate v takes v * v / (2a) radians. With a = 2, an error of 0.25
    // and gain 1 the rate is 1 rad/s, which stops in exactly 0.25.
    float rate = gains[i] * AxisSign(ei) * std::sqrt(2.0f * accelerations[i] * std::fabs(ei));
    // If one physics frame would carry the ship past the target, the rate is cut to land on it:
    // error 0.01, rate 0.2 and frame 0.1 would turn 0.02, so the rate becomes 0.1.
    if (frame > 0.0f && (ei - frame * rate) * ei < 0.0f) rate = ei / frame;
    const float feedForward = Dot3f(turned, current.rows[i]) / dt;
    // A rate limit of 0 gives a demand that is not finite: it goes on as it
    // is, and the write stores it as 0.
    demand[i] = (rate + feedForward) / maxRates[i];
    // Clamping an infinity would make it a full demand, hence the test first.
    if (std::isfinite(demand[i])) demand[i] = std::clamp(demand[i], -1.0f, 1.0f);
  }
  oVector4 d(demand[0], demand[1], demand[2], 0.0f);
  // The blend comes after the clamp, so its result is written without another range check here.
  if (ship.rotationOverride != nullptr) d = ship.rotationOverride->BlendRotationDemand(d);
  WriteDemand(*ship.control, IShipControl::kDemandPitch, d.x());
  WriteDemand(*ship.control, IShipControl::kDemandYaw, d.y());
  WriteDemand(*ship.control, IShipControl::kDemandRoll, d.z());
}

void AttitudeController::TurnTowards(const SteeringShip& ship, oVector4 wantedForward, float dt) {
  if (ship.control == nullptr || ship.location == nullptr) return;
  const oMatrix33 current = CurrentRows(*ship.location);
  const oVector4 right = current.rows[0], up = current.rows[1], forward = current.rows[2];
  const oVector4 d = Normalise3(ClearW(wantedForward));
  const float lx = Dot3f(d, right), ly = Dot3f(d, up), lz = Dot3f(d, forward);
  float hx = lx, hy = ly;
  if (std::sqrt(hx * hx + hy * hy) > 0.125f) {
    // More below than beside the nose: roll the other way round, so that
    // the turn is a pull with the target overhead.
    if (ly < 0.0f && std::fabs(lx) < std::fabs(ly)) {
      // For lx = 0.2, ly = -0.6 the pair becomes (-0.2, 0.6), a roll of about 18 degrees instead
      // of 162.
      hx = -hx;
      hy = -hy;
    }
    const oVector4 u = Normalise3(oVector4(hx, hy, 0.0f, 0.0f));
    const oVector4 p = SplatX(u) * right + SplatY(u) * up + SplatZ(u) * forward;
    oMatrix33 direct, banked;
    direct.SetBasisZY(d, right);
    banked.SetBasisZX(forward, p);
    // The blend depends on the sideways part alone: 0 up to |lx| = 0.1, 0.5 at 0.5 and 1 from 0.9.
    // A target straight above gives 0 and is turned to directly.
    const float t = (std::fabs(lx) - 0.1f) * 1.25f;
    if (t <= 0.0f) {
      TrackOrientation(ship, dt, direct);
    } else if (t >= 1.0f) {
      TrackOrientation(ship, dt, banked);
    } else {
      // direct already points the nose at the target, while banked keeps the present nose and only
      // rolls; the slerp mixes the two.
      const oQuaternion q =
          oQuaternion::Slerp(oQuaternion::FromMatrix(direct), oQuaternion::FromMatrix(banked), oVector4::Splat(t));
      TrackOrientation(ship, dt, RowsOf(Normalise4(q)));
    }
    return;
  }
  // Within about 7 degrees of the nose or of the tail: turn with the wings
  // level and no roll.
  const float s = lz >= 0.0f ? 1.0f : -1.0f;
  // For a direction behind the ship the up vector is negated, which keeps the right axis in place
  // and makes the turn a pitch over instead of a yaw.
  oMatrix33 level;
  level.SetBasisZX(d, oVector4::Splat(s) * up);
  TrackOrientation(ship, dt, level);
  // Must follow TrackOrientation, whose own roll demand it replaces.
  WriteDemand(*ship.control, IShipControl::kDemandRoll, 0.0f);
}

void AttitudeController::Steer(const SteeringShip& ship, float dt, const oMatrix33& wanted) {
  if (ship.location == nullptr || ship.drive == nullptr) return;
  const FlightCharacteristics* flight = ship.drive->GetCharacteristics();
  if (flight == nullptr) return;
  const oMatrix33 current = CurrentRows(*ship.location);
  // Rounding can push the dot product just past 1, where acos gives NaN.
  const float angle = std::acos(std::clamp(Dot3f(current.rows[2], wanted.rows[2]), -1.0f, 1.0f));
  const float* w = flight->scalars;
  const float v =
      (w[FlightWords::kPitchRate] + w[FlightWords::kRollRate]) * kRadiansPerDegree * GainOf(kTurnModeFactor) * angle;
  // With pitch 60, roll 90 and yaw 30 degrees per second and a factor of 0.5, the switch lies at
  // 0.4 rad: wider turns bank, narrower ones track. The wanted roll is ignored while banking and
  // taken up again once the angle is small enough.
  if (w[FlightWords::kYawRate] * kRadiansPerDegree < v) {
    TurnTowards(ship, wanted.rows[2], dt);
  } else {
    TrackOrientation(ship, dt, wanted);
  }
}
