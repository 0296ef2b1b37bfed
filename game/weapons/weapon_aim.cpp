/*
 * Turns a weapon's yaw and pitch joints towards a moving target and reports whether they have
 * arrived. Update first finds a wanted direction in the aim node's own axes (x right, y up, z
 * forward), drops or clamps it at the limits, and converts it to angles. It then steps the joints
 * within their rates, adds jitter to the output alone, and writes the aim block. Angles, rates,
 * wobble and the memoised cosines persist between calls, while the jitter level persists in the
 * aim block. SetUpWobble has to come first to give the wobble its waves and scale.
 */
#include "game/weapons/weapon_aim.h"

#include <algorithm>
#include <cmath>

#include "src/core/maths/intercept.h"
#include "src/core/maths/scalar_functions.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530717959f;
constexpr float kDegrees = 0.017453292f;

// x, y and z finite: none has every exponent bit set.
bool IsNumber(oVector4 v) {
  const __m128i exponent = _mm_set1_epi32(0x7F800000);
  const __m128i full = _mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(v.v), exponent), exponent);
  // The mask 7 leaves w out of the test.
  return (_mm_movemask_ps(_mm_castsi128_ps(full)) & 0x7) == 0;
}

oVector4 NormalisedOr(oVector4 v, oVector4 fallback) {
  const float length = Length3f(v);
  // Written as a negated test so that a NaN length also takes the fallback, which is returned as
  // given and not normalised.
  if (!(length > 0.0f) || !std::isfinite(length)) return fallback;
  const oVector4 n = ClearW(v) * (1.0f / length);
  return IsNumber(n) ? n : fallback;
}

float ATan2(float y, float x) { return ATan2Scalar(oVector4::FromScalar(y), oVector4::FromScalar(x)).x(); }
// Rounding can leave a unit vector's component just above 1, where the arcsine has no value; hence
// the clamp.
float ASin(float x) { return ASinScalar(oVector4::FromScalar(std::clamp(x, -1.0f, 1.0f))).x(); }
// The cosine of a limit angle held in [0, π].
float CosOf(float angle) {
  // A negative or NaN limit counts as 0. From π upwards the cosine is -1, and since no clamped
  // cosine lies below that, such a deflection limit refuses nothing.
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
  // Rodrigues' formula, which needs k to be of unit length. A quarter turn about y takes z to x.
  return v * c + Cross3(k, v) * s + k * (Dot3f(k, v) * (1.0f - c));
}

// The same bits in all four lanes, or in one float.
bool SameBits(oVector4 a, oVector4 b) {
  // Compares bits, not values: 0 and -0 differ, and a NaN equals itself, so even a NaN input finds
  // its stored result.
  return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(a.v), _mm_castps_si128(b.v)))) == 0xF;
}
bool SameBits(float a, float b) { return SameBits(oVector4::FromScalar(a), oVector4::FromScalar(b)); }

bool Within(float angle, const AimJoint* joint) {
  return joint == nullptr || (angle >= joint->minimum && angle <= joint->maximum);
}

}  // namespace

void WeaponAim::SetUpWobble(float weaponScale) {
  static constexpr float kAmplitudes[5] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  // Each lane gets its own factor: a weapon scale of 2 gives sizes between 1.8 and 2.2.
  const oVector4 factor = RandomVector2Range(oVector4::Splat(0.9f), oVector4::Splat(1.1f));
  const oVector4 lanes01 = RandomVector2Range(oVector4::Zero(), oVector4::Splat(1000.0f));
  const oVector4 lanes23 = RandomVector2Range(oVector4::Zero(), oVector4::Splat(1000.0f));
  wobble.Set(SetW(ClearW(factor * weaponScale), 0.0f), kWobbleFrequencies, kAmplitudes, 5);
  wobble.SetTime(oVector4(lanes01.x(), lanes01.y(), lanes23.x(), lanes23.y()));
}

// Takes off the nearest whole number of turns: 3.5 gives floor(0.557 + 0.5) = 1 turn and so
// -2.783. Exactly half a turn comes out as -π.
float WeaponAim::Wrap(float angle) { return angle - kTwoPi * std::floor(angle / kTwoPi + 0.5f); }

AimReport WeaponAim::Update(const AimParameters& p, const AimInputs& in, AimBlock& block) {
  const float t = in.step;
  // Runs on frame time, so the wobble moves on even in a frame without a physics step.
  wobble.Advance(in.dt);

  const oVector4 right = in.node.rows[0];
  const oVector4 up = in.node.rows[1];
  const oVector4 forward = in.node.rows[2];
  // Lead and direct aim start half a unit above the node; the jitter further down measures from
  // the node itself.
  const oVector4 muzzle = in.node.translation + up * 0.5f;
  bool valid = in.targetLive;
  // A new neutral also voids its stored yaw and pitch, which are worked out again only when the
  // report needs them.
  if (!neutral_.known || !SameBits(neutral_.block, block.neutral)) {
    neutral_.known = true;
    neutral_.anglesKnown = false;
    neutral_.block = block.neutral;
    neutral_.unit = NormalisedOr(block.neutral, oVector4(0.0f, 0.0f, 1.0f, 0.0f));
    // A unit direction (or the fallback) always normalises, so its fallback
    // is never taken.
    neutral_.again = NormalisedOr(neutral_.unit, neutral_.unit);
  }
  const oVector4 neutral = neutral_.unit;
  // CosBetween(v, neutral) with the neutral side known.
  auto cosToNeutral = [&](oVector4 v) {
    return std::clamp(Dot3f(NormalisedOr(v, neutral), neutral_.again), -1.0f, 1.0f);
  };
  auto limitCosine = [](LimitCosine& memo, float angle) {
    if (!SameBits(memo.angle, angle)) {
      memo.angle = angle;
      memo.cosine = CosOf(angle);
    }
    return memo.cosine;
  };
  // The direction whose yaw and pitch this update worked out first.
  bool angled = false;
  oVector4 angledDirection = oVector4::Zero();
  float angledYaw = 0.0f, angledPitch = 0.0f;

  // Without a usable point on the target, its origin is aimed at.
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
    // Turns the direction back by what the frame rotates in one step: 0.1 rad/s over 0.05 s is
    // 0.005 rad. The division needs omega above 0.
    if (omega > 0.0f && std::isfinite(omega)) wanted = RotateAbout(wanted, in.frameOmega * (1.0f / omega), -omega * t);
    d = oVector4(Dot3f(right, wanted), Dot3f(up, wanted), Dot3f(forward, wanted), 0.0f);
    // d's cosine with the neutral direction, once known (above 1: not yet);
    // the deflection test and the cone compare it with their limits'
    // cosines (the angle exceeds a limit in [0, π] exactly when its cosine
    // lies below the limit's).
    float offCos = 2.0f;
    // d normalised for the deflection test, while d stays as it was.
    bool unitKnown = false;
    oVector4 unit;
    if (p.testDeflection != 0) {
      unit = NormalisedOr(d, neutral);
      unitKnown = true;
      offCos = std::clamp(Dot3f(unit, neutral_.again), -1.0f, 1.0f);
      // A limit of π/3 has cosine 0.5, so a direction 70° off (0.342) is refused and one at the
      // limit passes. After a refusal d is the neutral itself, hence a cosine of 1.
      if (offCos < limitCosine(deflectionCosine_, block.maxDeflection)) {
        d = neutral;
        valid = false;
        offCos = 1.0f;
        unitKnown = false;
      }
    }
    d = unitKnown ? unit : NormalisedOr(d, neutral);
    const float y = ATan2(d.x(), d.z());
    const float x = ASin(d.y());
    angled = true;
    angledDirection = d;
    angledYaw = y;
    angledPitch = x;
    // A direction beyond either joint's range is given up for neutral, not clamped to the nearest
    // stop.
    if (!Within(x, block.pitch) || !Within(y, block.yaw)) {
      d = neutral;
      valid = false;
      offCos = 1.0f;
    }
    if (p.coneDegrees < 180.0f) {
      const float cone = p.coneDegrees * kDegrees;
      if (offCos > 1.5f) offCos = cosToNeutral(d);
      // A 60° cone has cosine 0.5: 45° off (0.707) passes, 75° off (0.259) does not. Even a
      // direction clamped to the edge clears valid, so it never counts as on target.
      if (!(offCos > limitCosine(coneCosine_, cone))) {
        if (p.clampToCone != 0) {
          // Close to forward the cross product gives no dependable axis, so d stays. Straight
          // behind it is zero, and the y axis is used instead.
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
  // Normalising a unit direction again mostly keeps its bits; then its
  // angles are those already worked out.
  const bool sameDirection = angled && SameBits(d, angledDirection);
  const float yawWanted = sameDirection ? angledYaw : ATan2(d.x(), d.z());
  const float pitchWanted = sameDirection ? angledPitch : ASin(d.y());
  const float deltaPitch = pitchWanted - pitch;
  float deltaYaw = yawWanted - yaw;
  const bool fullCircle = block.yaw == nullptr || (block.yaw->minimum <= -kPi && block.yaw->maximum >= kPi);
  // Takes the short way across ±π: from 3.0 to -3.0 the difference of -6.0 becomes 0.283. Angles
  // of equal sign are never more than π apart. A joint with stops keeps the long way round,
  // because the short one would run through them.
  if (fullCircle && (yaw < 0.0f) != (yawWanted < 0.0f)) deltaYaw = Wrap(deltaYaw);

  AimReport report;
  // Without a positive step there is nothing to divide by, so joints, rates and jitter level stay
  // as they are and the slew reads 0.
  if (t > 0.0f) {
    // The rate that would arrive in exactly one step, so the joint does not overshoot: 0.02 rad
    // over 0.05 s asks for 0.4 rad/s, then the maximum rate caps it.
    const float wantedYaw = std::clamp(deltaYaw / t, -p.maxYawRate, p.maxYawRate);
    const float wantedPitch = std::clamp(deltaPitch / t, -p.maxPitchRate, p.maxPitchRate);
    auto accelerate = [&](float current, float wanted, float largest) {
      if (p.acceleration == 0.0f) return wanted;
      float change = wanted - current;
      // Slowing down towards a smaller rate of the same sign, or to 0, happens at once; a reversal
      // is limited like speeding up. With factor 2, largest rate 1 and t 0.05, a rate of 0.1
      // wanting 0.5 reaches 0.2.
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
      // Only motion across the line of sight counts; a target flying straight at the weapon has a
      // crossing speed of 0.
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
        // Both can act at once: with low 100, high 300, shrink speed 200 and a crossing speed of
        // 150, grow and shrink are each 0.25.
        grow = std::clamp((c - j.crossingLow) / (j.crossingHigh - j.crossingLow), 0.0f, 1.0f);
        shrink = 1.0f - std::clamp(c / j.shrinkSpeed, 0.0f, 1.0f);
      }
      float level = std::min(1.0f, block.jitterLevel + grow * j.growRate * t - shrink * j.shrinkRate * t);
      // Applied after the cap of 1, so the floor wins. Without a valid target the level drops to 0
      // and has to build up again.
      level = std::max(level, j.floor);
      block.jitterLevel = valid ? level : 0.0f;
    }

    const float yawShare = p.maxYawRate != 0.0f ? std::fabs(rateYaw / p.maxYawRate) : 0.0f;
    const float pitchShare = p.maxPitchRate != 0.0f ? std::fabs(ratePitch / p.maxPitchRate) : 0.0f;
    // The w of oQuaternion::FromEuler(yawShare, pitchShare, 0): with no
    // roll (sine 0, cosine 1) it is the product of the two half-angle
    // cosines, the same bits.
    oVector4 halfCosines;
    SinCos4(oVector4(yawShare, pitchShare, 0.0f, 0.0f) * 0.5f, &halfCosines);
    const float w = halfCosines.y() * halfCosines.x();
    // The shares serve as angles in radians, so full yaw rate alone gives 2 x 0.5 / 2π, about
    // 15.9, and both joints at full rate about 22. The test keeps rounding above 1 away from the
    // arccosine.
    report.slewPercent = std::fabs(w) >= 1.0f ? 0.0f : 2.0f * ACosScalar(oVector4::FromScalar(w)).x() / kTwoPi * 100.0f;
  }

  float yawOut = yaw;
  float pitchOut = pitch;
  // Jitter goes into the output only; added to yaw and pitch, it would feed into the next update's
  // turn.
  if (block.jitterLevel > 0.0f) {
    const oVector4 v = wobble.EvaluateFirstTwoLanes();
    yawOut += block.jitterLevel * in.jitter.amplitude * v.x();
    pitchOut += block.jitterLevel * in.jitter.amplitude * v.y();
  }
  if (block.pitch != nullptr) block.pitch->value = pitchOut;
  if (block.yaw != nullptr) block.yaw->value = yawOut;
  // Both angles' sines and cosines at once (each lane the same bits as
  // its own scalar call).
  oVector4 cosines;
  const oVector4 sines = SinCos4(oVector4(yawOut, pitchOut, 0.0f, 0.0f), &cosines);
  const float sy = sines.x(), cy = cosines.x(), sp = sines.y(), cp = cosines.y();
  block.worldAim = ClearW((forward * cy + right * sy) * cp + up * sp);

  if (p.report == 0) {
    block.notAiming = true;
    return report;
  }
  // The output angles are compared, so jitter alone can take the weapon off target. The test is
  // strict: a tolerance of 0 never reports on target.
  if (in.targetLive && valid && std::fabs(pitchOut - pitchWanted) < p.tolerance &&
      std::fabs(yawOut - yawWanted) < p.tolerance) {
    report.onTarget = true;
    report.level = 1.0f;
  } else {
    if (!neutral_.anglesKnown) {
      neutral_.anglesKnown = true;
      neutral_.yaw = ATan2(neutral.x(), neutral.z());
      neutral_.pitch = ASin(neutral.y());
    }
    // Half level means still turning towards a direction that differs from neutral on both axes.
    // With tolerance 0.02 and neutral at 0, yaw 0.3 and pitch 0.1 give 0.5, while pitch 0 gives 0.
    if (std::fabs(neutral_.pitch - pitchWanted) > p.tolerance && std::fabs(neutral_.yaw - yawWanted) > p.tolerance) {
      report.level = 0.5f;
    }
  }
  return report;
}
