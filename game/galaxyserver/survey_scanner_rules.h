// The rules the survey scanners follow each frame, apart from the objects
// they act on: the body scanner's range and progress rate, the discovery
// scanner's charge, pulse and cooldown, and its passive discovery of
// bodies that stay in range for the module's delay.
//
// Plain values; one instance per scanner, on the game thread.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

struct BodyScanRange {
  float inner = 0.0f;
  float outer = 0.0f;
};

class BodyScanRules {
 public:
  static constexpr float kMinimumRate = 0.3f;

  // outer = max(rangeFactor x radius, minimumRange); inner = radius x
  // rangeFactor x innerFactor.
  static BodyScanRange Range(float bodyRadius, float rangeFactor, float innerFactor, float minimumRange);
  // max(0.3, min(1, 1 - D / outer)) with D the distance clamped to [inner,
  // outer]; the floor for an outer range that is not above 0.
  static float Rate(float distance, const BodyScanRange& range);
};

// The discovery scanner's charge and cooldown. Step once per frame.
class DiscoveryCharge {
 public:
  enum State : int32_t { kIdle = 1, kCharging = 2, kCoolingDown = 3 };
  struct Frame {
    bool coolingDown = false;  // the frame was spent cooling down
    bool charging = false;     // trigger held and no pulse this frame
    bool releasedEarly = false;
    bool fired = false;
    float fraction = 0.0f;
  };

  DiscoveryCharge(float chargeSeconds, float cooldownSeconds)
      : chargeSeconds_(chargeSeconds), cooldownSeconds_(cooldownSeconds) {}

  Frame Step(float dt, bool trigger);
  // 1 while cooling down, 0 without charge, else charge / charge time in
  // [0, 1].
  float Fraction() const;
  State GetState() const;

 private:
  float chargeSeconds_;
  float cooldownSeconds_;
  float charge_ = 0.0f;
  float cooldown_ = 0.0f;
};

// Bodies found without a pulse: a body in range starts its delay, and is
// discovered once the delay has run out; a pulse discovers every body in
// range at once. Bodies that leave the range keep what is left of their
// delay.
class PassiveDiscovery {
 public:
  explicit PassiveDiscovery(float delaySeconds) : delaySeconds_(delaySeconds) {}

  // The bodies discovered this frame, in the order of inRange.
  std::vector<uint64_t> Step(const std::vector<uint64_t>& inRange, float dt, bool pulse);
  bool HasDelay(uint64_t body) const { return delays_.count(body) != 0; }

  // Whether a body is in a scanner's reach: a range below 1.1920929e-7
  // reaches everywhere; otherwise 2 x approach radius + range must exceed
  // the distance to the body's centre.
  static bool InRange(float range, float approachRadius, float distance);

 private:
  float delaySeconds_;
  std::map<uint64_t, float> delays_;
};
