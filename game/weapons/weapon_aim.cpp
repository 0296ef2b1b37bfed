#include "game/weapons/weapon_aim.h"

#include <algorithm>
#include <cmath>

#include "src/core/maths/intercept.h"
#include "src/core/maths/scalar_functions.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530717959f;
constexpr float kDegrees = 0.017453292f;

bool IsNumber(oVector4 v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

oVector4 NormalisedOr(oVector4 v, oVector4 fallback) {
  const float length = Length3f(v);
  if (!(length > 0.0f) || !std::isfinite(length)) return fallback;
  const oVector4 n = ClearW(v) * (1.0f / length);
  return IsNumber(n) ? n : fallback;
}

float CosBetween(oVector4 a, oVector4 b) {
  return std::clamp(Dot3f(NormalisedOr(a, b), NormalisedOr(b, a)), -1.0f, 1.0f);
}

float ATan2(float y, float x) { return ATan2Scalar(oVector4::FromScalar(y), oVector4::FromScalar(x)).x(); }
float ASin(float x) { return ASinScalar(oVector4::FromScalar(std::clamp(x, -1.0f, 1.0f))).x(); }
// The cosine of a limit angle held in [0, π].
float CosOf(float angle) {
  if (!(angle > 0.0f)) return 1.0f;
  if (angle >= kPi) return -1.0f;
  oVector4 cosine;
  SinCosScalar(oVector4::FromScalar(angle), &cosine);
  return cosine.x();
}

void SinCos(float x, float* s, float* c) {
  oVector4 cosine;
  *s = SinCosScalar(oVector4::FromScalar(x), &cosine).x();
  *c = cosine.x();
}

// v turned about the unit axis k by the angle.
oVector4 RotateAbout(oVector4 v, oVector4 k, float angle) {
  float s, c;
  SinCos(angle, &s, &c);
  return v * c + Cross3(k, v) * s + k * (Dot3f(k, v) * (1.0f - c));
}

bool Within(float angle, const AimJoint* joint) {
  return joint == nullptr || (angle >= joint->min && angle <= joint->max);
}

}  // namespace

void WeaponAim::SetUpWobble(float weaponScale) {
  static constexpr float kAmplitudes[5] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  const oVector4 factor = RandomVector2Range(oVector4::Splat(0.9f), oVector4::Splat(1.1f));
  const oVector4 lanes01 = RandomVector2Range(oVector4::Zero(), oVector4::Splat(1000.0f));
  const oVector4 lanes23 = RandomVector2Range(oVector4::Zero(), oVector4::Splat(1000.0f));
  wobble.Set(SetW(ClearW(factor * weaponScale), 0.0f), kWobbleFrequencies, kAmplitudes, 5);
  wobble.SetTime(oVector4(lanes01.x(), lanes01.y(), lanes23.x(), lanes23.y()));
}

float WeaponAim::Wrap(float angle) { return angle - kTwoPi * std::floor(angle / kTwoPi + 0.5f); }

AimReport WeaponAim::Update(const AimParameters& p, const AimInputs& in, AimBlock& block) {
  const float t = in.step;
  wobble.Advance(in.dt);

  const oVector4 right = in.node.rows[0];
  const oVector4 up = in.node.rows[1];
  const oVector4 forward = in.node.rows[2];
  const oVector4 muzzle = in.node.translation + up * 0.5f;
  bool valid = in.targetLive;
  const oVector4 neutral = NormalisedOr(block.neutral, oVector4(0.0f, 0.0f, 1.0f, 0.0f));

  const oVector4 local = block.pointSet && IsNumber(block.targetPoint) ? block.targetPoint : oVector4::Zero();
  const oVector4 aimPoint = in.targetWorld.TransformPoint(SetW(local, 1.0f));

  oVector4 d = neutral;
  if (in.targetLive && in.targetHasLocation) {
    oVector4 wanted;
    if (in.leadSpeed > 0.0f) {
      SolveInterceptDirection(&wanted, aimPoint, in.targetVelocity, muzzle, in.shipVelocity, in.leadSpeed);
    } else {
      wanted = NormalisedOr(aimPoint - muzzle, neutral);
    }
    const float omega = Length3f(in.frameOmega);
    if (omega > 0.0f && std::isfinite(omega)) wanted = RotateAbout(wanted, in.frameOmega * (1.0f / omega), -omega * t);
    d = oVector4(Dot3f(right, wanted), Dot3f(up, wanted), Dot3f(forward, wanted), 0.0f);
    // d's cosine with the neutral direction, once known (above 1: not yet);
    // the deflection test and the cone compare it with their limits'
    // cosines (the angle exceeds a limit in [0, π] exactly when its cosine
    // lies below the limit's).
    float offCos = 2.0f;
    if (p.testDeflection != 0) {
      offCos = CosBetween(d, neutral);
      if (offCos < CosOf(block.maxDeflection)) {
        d = neutral;
        valid = false;
        offCos = 1.0f;
      }
    }
    d = NormalisedOr(d, neutral);
    const float y = ATan2(d.x(), d.z());
    const float x = ASin(d.y());
    if (!Within(x, block.pitch) || !Within(y, block.yaw)) {
      d = neutral;
      valid = false;
      offCos = 1.0f;
    }
    if (p.coneDegrees < 180.0f) {
      const float cone = p.coneDegrees * kDegrees;
      if (offCos > 1.5f) offCos = CosBetween(d, neutral);
      if (!(offCos > CosOf(cone))) {
        if (p.clampToCone != 0) {
          if (d.z() < 0.999f) {
            const oVector4 axis = NormalisedOr(Cross3(oVector4(0.0f, 0.0f, 1.0f, 0.0f), d), oVector4(0, 1, 0, 0));
            d = RotateAbout(oVector4(0.0f, 0.0f, 1.0f, 0.0f), axis, cone);
          }
        } else {
          d = neutral;
        }
        valid = false;
      }
    }
  }

  d = NormalisedOr(d, neutral);
  const float yawWanted = ATan2(d.x(), d.z());
  const float pitchWanted = ASin(d.y());
  const float deltaPitch = pitchWanted - pitch;
  float deltaYaw = yawWanted - yaw;
  const bool fullCircle = block.yaw == nullptr || (block.yaw->min <= -kPi && block.yaw->max >= kPi);
  if (fullCircle && (yaw < 0.0f) != (yawWanted < 0.0f)) deltaYaw = Wrap(deltaYaw);

  AimReport report;
  if (t > 0.0f) {
    const float wantedYaw = std::clamp(deltaYaw / t, -p.maxYawRate, p.maxYawRate);
    const float wantedPitch = std::clamp(deltaPitch / t, -p.maxPitchRate, p.maxPitchRate);
    auto accelerate = [&](float current, float wanted, float largest) {
      if (p.acceleration == 0.0f) return wanted;
      float change = wanted - current;
      if (change * wanted > 0.0f) {
        // Speeding up: by at most factor × largest rate × t per update.
        const float limit = p.acceleration * largest * t;
        change = std::clamp(change, -limit, limit);
      }
      return current + change;
    };
    rateYaw = accelerate(rateYaw, wantedYaw, p.maxYawRate);
    ratePitch = accelerate(ratePitch, wantedPitch, p.maxPitchRate);
    yaw = Wrap(yaw + rateYaw * t);
    pitch = Wrap(pitch + ratePitch * t);

    const AimJitterRecord& j = in.jitter;
    if (j.amplitude > 0.0f) {
      const oVector4 line = NormalisedOr(aimPoint - in.node.translation, forward);
      const oVector4 across = in.targetWorldVelocity - line * Dot3f(in.targetWorldVelocity, line);
      const float c = Length3f(across);
      float grow, shrink;
      if (in.targetChaff && in.weaponMode != kWeaponForwardFire) {
        grow = 1.0f;
        shrink = 0.0f;
      } else if (j.crossingHigh - j.crossingLow == 0.0f || j.shrinkSpeed == 0.0f) {
        grow = 0.0f;
        shrink = 1.0f;
      } else {
        grow = std::clamp((c - j.crossingLow) / (j.crossingHigh - j.crossingLow), 0.0f, 1.0f);
        shrink = 1.0f - std::clamp(c / j.shrinkSpeed, 0.0f, 1.0f);
      }
      float level = std::min(1.0f, block.jitterLevel + grow * j.growRate * t - shrink * j.shrinkRate * t);
      level = std::max(level, j.floor);
      block.jitterLevel = valid ? level : 0.0f;
    }

    const float yawShare = p.maxYawRate != 0.0f ? std::fabs(rateYaw / p.maxYawRate) : 0.0f;
    const float pitchShare = p.maxPitchRate != 0.0f ? std::fabs(ratePitch / p.maxPitchRate) : 0.0f;
    const oQuaternion q = oQuaternion::FromEuler(oVector4(yawShare, pitchShare, 0.0f, 0.0f));
    const float w = q.w();
    report.slewPercent = std::fabs(w) >= 1.0f ? 0.0f : 2.0f * ACosScalar(oVector4::FromScalar(w)).x() / kTwoPi * 100.0f;
  }

  float yawOut = yaw;
  float pitchOut = pitch;
  if (block.jitterLevel > 0.0f) {
    const oVector4 v = wobble.Evaluate();
    yawOut += block.jitterLevel * in.jitter.amplitude * v.x();
    pitchOut += block.jitterLevel * in.jitter.amplitude * v.y();
  }
  if (block.pitch != nullptr) block.pitch->angle = pitchOut;
  if (block.yaw != nullptr) block.yaw->angle = yawOut;
  float sy, cy, sp, cp;
  SinCos(yawOut, &sy, &cy);
  SinCos(pitchOut, &sp, &cp);
  block.worldAim = ClearW((forward * cy + right * sy) * cp + up * sp);

  if (p.report == 0) {
    block.notAiming = true;
    return report;
  }
  if (in.targetLive && valid && std::fabs(pitchOut - pitchWanted) < p.tolerance &&
      std::fabs(yawOut - yawWanted) < p.tolerance) {
    report.onTarget = true;
    report.level = 1.0f;
  } else {
    const float neutralYaw = ATan2(neutral.x(), neutral.z());
    const float neutralPitch = ASin(neutral.y());
    if (std::fabs(neutralPitch - pitchWanted) > p.tolerance && std::fabs(neutralYaw - yawWanted) > p.tolerance) {
      report.level = 0.5f;
    }
  }
  return report;
}
