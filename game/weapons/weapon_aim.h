// WeaponAim: the per-frame aim of a gimballed or turreted weapon, the
// update of its aiming activity. From what the activity gathers (the aim
// node's frame, the target's aim point and motion, the ship's velocity, the
// frame's rotation) it leads the target with the weapon's speed, restricts
// the direction to the weapon's deflection, its joint limits and its aiming
// cone, turns the yaw and pitch joints towards it within their rates and
// acceleration, grows or shrinks the jitter and adds it, writes the joints,
// the world aim direction and the jitter level into the aim block, and
// answers the on-target report and the turret's slew.
//
// Angles are radians wrapped to [-π, π). A step time t of 0 or less keeps
// the joints where they are; the jitter, output and report still run.
// Pure state: the aiming activity runs it on the game thread.
#pragma once

#include <cstdint>

#include "game/interfaces/weapon_control.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/sine_wobble.h"
#include "src/core/maths/vector.h"

// The activity's parameter record (nine 32-bit fields).
struct AimParameters {
  uint32_t unused = 0;
  float maxPitchRate = 0.0f;   // rad/s
  float maxYawRate = 0.0f;     // rad/s
  float acceleration = 0.0f;   // 1/s; 0: no limit
  float coneDegrees = 180.0f;  // 180 or more: no cone
  uint32_t clampToCone = 0;    // outside the cone: onto its edge, else neutral
  float tolerance = 0.0f;      // rad
  uint32_t testDeflection = 0;
  uint32_t report = 0;  // 0: report not aiming
};
static_assert(sizeof(AimParameters) == 36, "the aim parameter record is nine words");

// The weapon record's jitter values.
struct AimJitterRecord {
  float crossingHigh = 0.0f;
  float crossingLow = 0.0f;
  float shrinkSpeed = 0.0f;
  float growRate = 0.0f;
  float shrinkRate = 0.0f;
  float floor = 0.0f;
  float amplitude = 0.0f;
};

struct AimInputs {
  float dt = 0.0f;    // the frame's time
  float step = 0.0f;  // the physics step t
  // The aim node's world rows: right, up, forward, position.
  oMatrix44 node = oMatrix44::Identity();
  bool targetLive = false;
  bool targetHasLocation = false;
  oMatrix44 targetWorld = oMatrix44::Identity();
  oVector4 targetVelocity = oVector4::Zero();
  // The target's (or its parent's) world velocity for the jitter.
  oVector4 targetWorldVelocity = oVector4::Zero();
  bool targetChaff = false;
  oVector4 shipVelocity = oVector4::Zero();
  float leadSpeed = 0.0f;
  // The angular velocity of a rotating frame the ship flies in (zero
  // otherwise).
  oVector4 frameOmega = oVector4::Zero();
  int32_t weaponMode = kWeaponForwardFire;
  AimJitterRecord jitter;
};

struct AimReport {
  bool onTarget = false;
  float level = 0.0f;
  float slewPercent = 0.0f;
};

class WeaponAim {
 public:
  // The wobble's five waves (amplitude 1 each).
  static constexpr float kWobbleFrequencies[5] = {0.14f, 0.385f, 0.83f, 1.165f, 1.31f};

  AimReport Update(const AimParameters& parameters, const AimInputs& inputs, AimBlock& block);
  // The aim's start: the five waves, a per-lane scale of the weapon's wobble
  // scale times a factor from [0.9, 1.1], and a per-lane time from
  // [0, 1000], so that equal weapons wobble apart.
  void SetUpWobble(float weaponScale);

  static float Wrap(float angle);

  float yaw = 0.0f;
  float pitch = 0.0f;
  float rateYaw = 0.0f;
  float ratePitch = 0.0f;
  SineWobble wobble;

 private:
  // What the last updates worked out from inputs that seldom change, kept
  // with the exact bits of those inputs: an update whose inputs are the
  // same takes the stored results, so the answers stay bit for bit those of
  // working them out anew.
  struct LimitCosine {
    float angle = 0.0f;
    float cosine = 1.0f;  // of angle 0
  };
  struct NeutralDirection {
    bool known = false;
    bool anglesKnown = false;
    oVector4 block = oVector4::Zero();  // the aim block's neutral as given
    oVector4 unit = oVector4::Zero();   // normalised
    oVector4 again = oVector4::Zero();  // the unit direction normalised again
    float yaw = 0.0f;
    float pitch = 0.0f;
  };
  LimitCosine deflectionCosine_;
  LimitCosine coneCosine_;
  NeutralDirection neutral_;
};
