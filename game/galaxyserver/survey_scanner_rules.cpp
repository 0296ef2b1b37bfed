/*
 * Turns a body's size and a distance into a scan rate, runs a hold-to-charge pulse with its
 * cooldown, and counts down a delay for each body in range. Range makes the pair that Rate reads.
 * DiscoveryCharge and PassiveDiscovery keep their timers between calls, so both expect one Step
 * per frame.
 */
#include "game/galaxyserver/survey_scanner_rules.h"

#include <algorithm>

BodyScanRange BodyScanRules::Range(float bodyRadius, float rangeFactor, float innerFactor, float minimumRange) {
  return BodyScanRange{bodyRadius * rangeFactor * innerFactor, std::max(rangeFactor * bodyRadius, minimumRange)};
}

float BodyScanRules::Rate(float distance, const BodyScanRange& range) {
  if (!(range.outer > 0.0f)) return kMinimumRate;
  // With inner 1500 and outer 5000, a distance of 1000 counts as 1500 and gives 1 - 0.3 = 0.7; at
  // 5000 the floor of 0.3 applies.
  const float d = std::min(std::max(distance, range.inner), range.outer);
  return std::max(kMinimumRate, std::min(1.0f, 1.0f - d / range.outer));
}

DiscoveryCharge::Frame DiscoveryCharge::Step(float dt, bool trigger) {
  Frame frame;
  if (cooldown_ > 0.0f) {
    // The frame that uses up the cooldown still ignores the trigger; charging can start with the
    // next one.
    cooldown_ -= dt;
    frame.coolingDown = true;
    frame.fraction = Fraction();
    return frame;
  }
  if (trigger) {
    charge_ += dt;
    if (charge_ >= chargeSeconds_) {
      frame.fired = true;
      cooldown_ = cooldownSeconds_;
      charge_ = 0.0f;
    }
  } else if (charge_ > 0.0f) {
    frame.releasedEarly = true;
    charge_ = 0.0f;
  }
  frame.charging = trigger && !frame.fired;
  frame.fraction = Fraction();
  return frame;
}

float DiscoveryCharge::Fraction() const {
  if (cooldown_ > 0.0f) return 1.0f;
  if (!(charge_ > 0.0f)) return 0.0f;
  if (!(chargeSeconds_ > 0.0f)) return 1.0f;
  return std::min(1.0f, std::max(0.0f, charge_ / chargeSeconds_));
}

DiscoveryCharge::State DiscoveryCharge::GetState() const {
  if (cooldown_ > 0.0f) return kCoolingDown;
  return charge_ > 0.0f ? kCharging : kIdle;
}

bool PassiveDiscovery::InRange(float range, float approachRadius, float distance) {
  return range < 1.1920929e-7f || 2.0f * approachRadius + range > distance;
}

std::vector<uint64_t> PassiveDiscovery::Step(const std::vector<uint64_t>& inRange, float dt, bool pulse) {
  std::vector<uint64_t> found;
  for (const uint64_t body : inRange) {
    if (pulse) {
      delays_.erase(body);
      found.push_back(body);
      continue;
    }
    const auto entry = delays_.find(body);
    if (entry == delays_.end()) {
      delays_[body] = delaySeconds_;
      continue;
    }
    entry->second -= dt;
    // The first sighting takes no time off: a delay of 1 and steps of 0.5 discover the body on the
    // fourth frame, at -0.5.
    if (entry->second < 0.0f) {
      // Without its entry, a body that stays in range starts a new delay on the next frame.
      delays_.erase(entry);
      found.push_back(body);
    }
  }
  return found;
}
