/*
 * Turns calls about hits, breaks, reforms and bank charges into one table of shader parameters and
 * ages whatever is on show. The start calls set flags, clocks and a pending list; Advance then
 * does the work of a pass: first the impacts, then the clocks and the charge sweep, and last the
 * parameters. Values go through Set, which moves a counter on a change, so a reader finds what to
 * copy by comparing counters. Impact positions stay in the ship's frame; only the light positions
 * are taken through the transform.
 */
#include "game/ship_modules/shield_bubble.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kImpactSettleTime = 1.25f;
// Radians per second of the light's swing: one full swing takes 2 pi / 12.5, about 0.5 s.
constexpr float kImpactWobble = 12.5f;
constexpr float kLightStartIntensity = 80.0f;
// 0.55 per second, so a light falls from 80 to nothing in about 1.8 s, well before its impact
// leaves the list at 5 s.
constexpr float kLightFadeRate = 2.75f * 0.2f;
constexpr float kLightRadius = 14.5f;

// The rows are position, time and strength, the same order as the three parameters of each impact
// from kFirstImpact on.
const char* const kImpactNames[3][ShieldBubble::kMaxImpacts] = {
    {"pImpactPosObjSpace0", "pImpactPosObjSpace1", "pImpactPosObjSpace2", "pImpactPosObjSpace3", "pImpactPosObjSpace4"},
    {"pImpactPoint0Time", "pImpactPoint1Time", "pImpactPoint2Time", "pImpactPoint3Time", "pImpactPoint4Time"},
    {"pImpactPoint0HitStrength", "pImpactPoint1HitStrength", "pImpactPoint2HitStrength", "pImpactPoint3HitStrength",
     "pImpactPoint4HitStrength"},
};

float ClampUnit(float x) { return std::clamp(x, 0.0f, 1.0f); }

}  // namespace

// The comparison is exact, so any difference counts as a change, and setting the same value again
// leaves the counter alone.
void ShieldShaderParam::Set(float x) {
  if (value[0] == x) return;
  value[0] = x;
  ++counter;
}

// A vector that differs only in w is taken as unchanged: neither its w nor the counter moves.
void ShieldShaderParam::Set(const oVector4& v) {
  if (value[0] == v.x() && value[1] == v.y() && value[2] == v.z()) return;
  value[0] = v.x();
  value[1] = v.y();
  value[2] = v.z();
  value[3] = v.w();
  ++counter;
}

ShieldBubble::ShieldBubble() {
  // Writes the value directly rather than through Set, so the counters stay at 1. Two fresh
  // bubbles therefore agree in both values and counters, which ShieldShaderParams relies on when
  // it starts from a default bubble.
  auto define = [this](uint32_t index, const char* name, ShieldShaderParam::Kind kind, float x = 0.0f) {
    params_[index].name = name;
    params_[index].kind = kind;
    params_[index].value[0] = x;
  };
  define(kHealth, "pHealth", ShieldShaderParam::kFloat, 1.0f);
  define(kTime, "pTime", ShieldShaderParam::kFloat);
  define(kReforming, "pReforming", ShieldShaderParam::kBool);
  define(kBreaking, "pBreaking", ShieldShaderParam::kBool);
  define(kBreakReformTime, "pBreakReformTime", ShieldShaderParam::kFloat);
  define(kBreakReformPoint, "pBreakReformPoint", ShieldShaderParam::kVector, 1.0f);
  define(kIsPlayerShip, "pIsPlayerShip", ShieldShaderParam::kBool);
  define(kNumberOfImpacts, "pNumberOfImpacts", ShieldShaderParam::kInteger);
  for (uint32_t k = 0; k < kMaxImpacts; ++k) {
    // Impact k owns three consecutive parameters: for k = 2 they are kFirstImpact + 6, + 7 and +
    // 8.
    define(kFirstImpact + 3 * k, kImpactNames[0][k], ShieldShaderParam::kVector);
    define(kFirstImpact + 3 * k + 1, kImpactNames[1][k], ShieldShaderParam::kFloat);
    define(kFirstImpact + 3 * k + 2, kImpactNames[2][k], ShieldShaderParam::kFloat);
  }
  define(kBankCharging, "pBankCharging", ShieldShaderParam::kBool);
  define(kBankChargingPlaneLocation, "pBankChargingPlaneLocation", ShieldShaderParam::kFloat);
  define(kBankChargingPlaneWidth, "pBankChargingPlaneWidth", ShieldShaderParam::kFloat);
  define(kBankChargingPlaneBrightness, "pBankChargingPlaneBrightness", ShieldShaderParam::kFloat);
  define(kBankChargingForwardFadeLength, "pBankChargingForwardFadeLength", ShieldShaderParam::kFloat, 0.15f);
  define(kBankChargingBackwardFadeLength, "pBankChargingBackwardFadeLength", ShieldShaderParam::kFloat, 0.5f);
  define(kBankChargingBrightness, "pBankChargingBrightness", ShieldShaderParam::kFloat, 0.5f);
  define(kBankChargingWibbleScrollSpeed, "pBankChargingWibbleScrollSpeed", ShieldShaderParam::kFloat, 1.0f);
  define(kBankChargingWibbleXScale, "pBankChargingWibbleXScale", ShieldShaderParam::kFloat, 0.2f);
  define(kBankChargingWibbleYScale, "pBankChargingWibbleYScale", ShieldShaderParam::kFloat, 0.5f);
  define(kOverallAlpha, "pOverallAlpha", ShieldShaderParam::kFloat);
  pending_.reserve(kMaxImpacts + 1);
  // One place more than the limit, because AdvanceImpacts adds the new impact before it drops the
  // oldest.
  active_.reserve(kMaxImpacts + 1);
}

// A linear search by exact name, null when none matches. The result points into this bubble and
// lives as long as it does.
const ShieldShaderParam* ShieldBubble::FindParameter(const char* name) const {
  for (const ShieldShaderParam& param : params_) {
    if (std::strcmp(param.name, name) == 0) return &param;
  }
  return nullptr;
}

// Only the z extent of the box is used, by Size(), which scales the whole charge sweep.
void ShieldBubble::SetModel(bool present, const oVector4& boundsMin, const oVector4& boundsMax) {
  hasModel_ = present;
  boundsMin_ = boundsMin;
  boundsMax_ = boundsMax;
}

void ShieldBubble::SetSettings(const ShieldEffectSettings& settings, bool localPlayerShip) {
  settings_ = settings;
  localPlayerShip_ = localPlayerShip;
}

// The break spreads from the last hit a bubble with a model took. It replaces a running reform,
// and its clock counts up from 0, while the reform's counts down.
void ShieldBubble::StartBreak() {
  breakOrigin_ = lastImpactPosition_;
  isReforming_ = false;
  isBreaking_ = true;
  breakClock_ = 0.0f;
}

// Copies the reform time now, so SetSettings has to come first for the animation to get its
// length.
void ShieldBubble::StartReform() {
  isReforming_ = true;
  isBreaking_ = false;
  reformCountdown_ = settings_.reformTime;
}

// The impact and the particle effect are separate: a hit inside the cooldown or without a name
// still gets its light and parameters, and false only means that no effect starts.
bool ShieldBubble::AddImpact(const oVector4& position, const oVector4& direction, float strength,
                             const std::string& effectName, float cooldown, ShieldImpactEffect* started) {
  if (hasModel_) {
    lastImpactPosition_ = position;
    ShieldImpact impact;
    impact.position = position;
    impact.direction = direction;
    impact.strength = strength;
    pending_.push_back(impact);
  }
  // Written so that 0 still blocks. Even with a cooldown of 0, a second effect has to wait for an
  // Advance that takes the timer below zero.
  if (!(impactCooldown_ < 0.0f) || effectName.empty()) return false;
  impactCooldown_ = cooldown;
  started->name = effectName;
  started->local.rows[0] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  started->local.rows[1] = oVector4(direction.x(), direction.y(), direction.z(), 0.0f);
  started->local.rows[2] = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  started->local.translation = oVector4(position.x(), position.y(), position.z(), 1.0f);
  return true;
}

void ShieldBubble::BeginChargeVisual(float duration) {
  isCharging_ = true;
  isEnding_ = false;
  passes_ = 0;
  chargeElapsed_ = 0.0f;
  // The plane starts half a size above the top. With z from -10 to 10 the size is 20 and the start
  // is 20.
  planeLocation_ = boundsMax_.z() + 0.5f * Size();
  chargeDuration_ = duration;
}

void ShieldBubble::EndChargeVisual(bool success) {
  if (!success) {
    // A charge cut short stops at once, without the ending fade.
    isCharging_ = false;
    isEnding_ = false;
    overallAlpha_ = 0.0f;
    return;
  }
  isEnding_ = true;
  // Without a model Advance never reaches AdvanceCharge, which would otherwise clear the charging
  // flag once the hold is over.
  if (!hasModel_) isCharging_ = false;
  endElapsed_ = 0.0f;
  overallAlpha_ = endAlpha;
}

void ShieldBubble::FinishChargeVisual() {
  isEnding_ = true;
  if (!hasModel_) isCharging_ = false;
  overallAlpha_ = 0.0f;
  endElapsed_ = 0.0f;
}

void ShieldBubble::AdvanceImpacts(float dt, const oMatrix44& transform) {
  for (ShieldImpact& impact : pending_) {
    impact.hasLight = true;
    active_.push_back(impact);
    while (active_.size() > kMaxImpacts) active_.erase(active_.begin());
  }
  pending_.clear();
  // This reads the parameter written by the previous pass, since Advance sets it after the
  // impacts. The lights therefore go dark one pass after a break starts.
  const float lightScale = params_[kBreaking].Float() != 0.0f ? 0.0f : 1.0f;
  for (size_t i = 0; i < active_.size();) {
    ShieldImpact& impact = active_[i];
    impact.age += dt;
    if (impact.age >= kImpactLifetime) {
      active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(i));
      // Erasing moves the next impact into slot i, so the index must not advance here.
      continue;
    }
    const float q = std::min(impact.age / kImpactSettleTime, kImpactSettleTime);
    // The cosine term lies between 0 and 2, so the light moves only to the positive side of the
    // direction. At age 0.125 s q is 0.1 and the offset is 0.81 * (1 - cos 1.5625), about 0.8.
    const float offset = (q - 1.0f) * (q - 1.0f) * (1.0f - std::cos(kImpactWobble * impact.age));
    impact.lightPosition = transform.TransformPoint(impact.position + offset * impact.direction);
    const float u = ClampUnit(impact.age * kLightFadeRate);
    const float intensity = (kLightStartIntensity + u * (0.0f - kLightStartIntensity)) * lightScale;
    impact.lightIntensity = intensity;
    impact.lightRadius = kLightRadius * lightScale;
    for (int c = 0; c < 3; ++c) impact.lightColour[c] = colour_[c] * intensity;
    impact.lightColour[3] = 1.0f;
    ++i;
  }
  params_[kNumberOfImpacts].Set(static_cast<float>(active_.size()));
  for (uint32_t k = 0; k < kMaxImpacts; ++k) {
    // The list is oldest first, so impacts move down a slot when one expires. Slots past the end
    // are zeroed to leave nothing of an old hit behind.
    const bool has = k < active_.size();
    params_[kFirstImpact + 3 * k].Set(has ? active_[k].position : oVector4::Zero());
    params_[kFirstImpact + 3 * k + 1].Set(has ? active_[k].age : 0.0f);
    params_[kFirstImpact + 3 * k + 2].Set(has ? active_[k].strength : 0.0f);
  }
}

void ShieldBubble::AdvanceCharge(float dt) {
  if (!isCharging_ && !isEnding_) {
    overallAlpha_ = 0.0f;
    return;
  }
  const float size = Size();
  if (isCharging_) {
    // A charge without a duration counts as complete from its first pass.
    const float t = chargeDuration_ > 0.0f ? ClampUnit(chargeElapsed_ / chargeDuration_) : 1.0f;
    planeWidth_ = planeWidthFactor * kPlaneLengthFactor * size;
    // Speeds are in sizes per second: at half charge the default is 2, so a bubble of size 20 is
    // swept at 40 units per second.
    planeLocation_ -= (speedStart + t * (speedEnd - speedStart)) * size * dt;
    const float bottom = boundsMin_.z() - 0.5f * size;
    // In the last tenth of the charge, or while ending, the plane runs out at the bottom instead
    // of wrapping. The size test also keeps the loop finite, since a size of 0 would add nothing.
    if (!isEnding_ && t < 0.9f && size > 0.0f) {
      while (planeLocation_ < bottom) {
        // Two sizes is the whole path, from half a size above the top to half a size below the
        // bottom, so any overshoot is kept.
        planeLocation_ += 2.0f * size;
        ++passes_;
      }
    }
    chargeBrightness_ = brightnessStart * (1.0f - t) + brightnessEnd * t;
    if (isEnding_) chargeBrightness_ *= 1.0f - ClampUnit(endElapsed_ / endHold);
    overallAlpha_ = t * alphaFactor;
    forwardFade_ =
        passes_ < maxPasses ? (forwardFadeStart * (1.0f - t) + forwardFadeEnd * t) * kPlaneLengthFactor * size : -1.0f;
    chargeElapsed_ += dt;
    backwardFade_ = (backwardFadeStart * (1.0f - t) + backwardFadeEnd * t) * kPlaneLengthFactor * size;
  }
  if (isEnding_) {
    const float e = endElapsed_;
    if (e >= endHold) isCharging_ = false;
    const float span = endFade - endHold;
    // With the defaults the alpha holds 0.25 until 0.5 s and reaches 0 at 1 s; at 0.75 s c is 0.5
    // and the alpha 0.125. Equal hold and fade times give a step instead of a division by zero.
    const float c = span != 0.0f ? ClampUnit((e - endHold) / span) : (e >= endHold ? 1.0f : 0.0f);
    overallAlpha_ = (1.0f - c) * endAlpha;
    endElapsed_ = e + dt;
    if (e + dt > endHold + endFade) {
      isEnding_ = false;
      isCharging_ = false;
    }
  }
}

void ShieldBubble::Advance(float dt, const oMatrix44& transform, float strengthFraction) {
  AdvanceImpacts(dt, transform);
  if (hasModel_) {
    if (isReforming_) {
      reformCountdown_ -= dt;
      if (reformCountdown_ < 0.0f) {
        isReforming_ = false;
        // The countdown goes back to its full length, which is what kBreakReformTime shows while
        // neither animation runs.
        reformCountdown_ = settings_.reformTime;
      }
    }
    if (isBreaking_) {
      breakClock_ += dt;
      if (breakClock_ > settings_.breakTime) {
        breakClock_ = 0.0f;
        isBreaking_ = false;
      }
    }
    AdvanceCharge(dt);
    visualTime_ += dt;
    params_[kHealth].Set(strengthFraction);
    params_[kTime].Set(visualTime_);
    params_[kReforming].Set(isReforming_ ? 1.0f : 0.0f);
    params_[kBreaking].Set(isBreaking_ ? 1.0f : 0.0f);
    // Both animations share one parameter: time since the start for a break, time left for a
    // reform.
    params_[kBreakReformTime].Set(isBreaking_ ? breakClock_ : reformCountdown_);
    params_[kBreakReformPoint].Set(oVector4(breakOrigin_.x(), breakOrigin_.y(), breakOrigin_.z(), 0.0f));
    params_[kIsPlayerShip].Set(localPlayerShip_ ? 1.0f : 0.0f);
    params_[kBankCharging].Set(isCharging_ ? 1.0f : 0.0f);
    params_[kBankChargingPlaneLocation].Set(planeLocation_);
    params_[kBankChargingPlaneWidth].Set(planeWidth_);
    params_[kBankChargingPlaneBrightness].Set(planeBrightness);
    params_[kBankChargingForwardFadeLength].Set(forwardFade_);
    params_[kBankChargingBackwardFadeLength].Set(backwardFade_);
    params_[kBankChargingBrightness].Set(chargeBrightness_);
    params_[kOverallAlpha].Set(overallAlpha_);
    for (int c = 0; c < 3; ++c) {
      colour_[c] = settings_.emptyColour[c] + strengthFraction * (settings_.fullColour[c] - settings_.emptyColour[c]);
    }
  }
  // Outside the model test, so effects can start again on a ship whose bubble has no model.
  impactCooldown_ -= dt;
}

bool ShieldBubble::WantsDraw() const {
  if (!hasModel_ || localPlayerShip_) return false;
  return isBreaking_ || isReforming_ || isCharging_ || isEnding_ || !pending_.empty() || !active_.empty();
}
