// The docking component's rules that need no objects: the texts of its
// refusals, the chatter of a pilot's standing with the station, the pad
// message, and the landing test of a ship's reference point against a
// pad's landing frame. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "src/core/maths/matrix.h"
#include "src/core/text/string.h"

namespace docking_rules {

// The standing that marks a missing relation (the largest float).
constexpr float kMissingRelation = 3.4028235e38f;
// The up alignment above which a ship counts as level on its pad.
constexpr float kMinUpAlignment = 0.8f;
// Seconds a granted ship has to land.
constexpr float kDockingTime = 600.0f;
// The installations farther than this (metres) are not searched.
constexpr float kSearchDistance = 20000.0f;
// The pad tolerance is this many times larger for AI ships and while the
// approach controller flies.
constexpr float kAssistedToleranceFactor = 3.0f;

// "$DockingFailed_Distance:#distance=%d;" with the allowed distance
// rounded to the nearest whole metre.
oStringA DistanceRefusal(float maxRequestDistance);
// "$DockingFailed_Offences:#offencetimer=%d;" with the largest of the
// offence times, each truncated to whole seconds.
oStringA OffenceRefusal(const float offenceTimes[3]);
// The chatter token of a standing (bands 80, 25, -25, -80); null for the
// missing relation.
const char* ChatterFor(float relation);
// "$DOCKING_allocated_pad:#pad_num=<pad + 1>;".
oStringA AllocatedPadText(uint8_t padNumber);

struct LandingLimits {
  float tolerance = 0.0f;  // already tripled where that applies
  float maxTransverseSpeed = 0.0f;
  float maxDescentSpeed = 0.0f;
  float minForwardAlignment = 0.0f;
};

struct LandingFigures {
  float landingSpeed = 0.0f;  // along the pad's up axis, signed
  float transverseSpeed = 0.0f;
  float landingDistance = 0.0f;  // h, along the pad's up axis
  float lateralOffset = 0.0f;
  float forwardAlignment = 0.0f;
  float upAlignment = 0.0f;
  float descentRatio = 0.0f;  // 0 unless descending
  bool descentOk = true;
  oVector4 padSpace = oVector4::Zero();  // the reference point in the pad's axes
  bool accepted = false;
};

// The landing test: the reference transform against the landing frame,
// with the ship's velocity relative to the pad.
LandingFigures TestLanding(const oMatrix44& landingFrame, const oMatrix44& reference, const oVector4& relativeVelocity,
                           const LandingLimits& limits);

// The settle animation after touchdown: keys of the pad-relative
// transform from the touchdown pose to an upright pose resting on the pad
// (times 0, 1.5, 4.75, 5.25, 5.75 and 6.5 s), blended along a Catmull-Rom
// curve of their rows.
struct SettleKey {
  float time = 0.0f;
  float exponent = 1.0f;
  oMatrix44 transform = oMatrix44::Identity();
};
constexpr uint32_t kSettleKeyCount = 6;
// Keys from the touchdown pose; the ship keeps the pad direction it faces.
std::vector<SettleKey> BuildSettleKeys(const oMatrix44& touchdown);
// Advances the animation by dt and writes the pose; true (the keys
// emptied, the last key's pose exactly) on the first step at which the
// elapsed time reaches the last key's time.
bool StepSettle(std::vector<SettleKey>& keys, float* elapsed, float dt, oMatrix44* pose);

}  // namespace docking_rules
