// The definition records of the point and spot light activities (blocks
// of their resource's data, file layouts) and their checks. A record is
// accepted only when it fills its block, every table and text it points at
// lies inside the activity's data (texts terminated), its axis codes are
// 0 to 5 and its times and rates are finite; a refused record is logged as
// "<type> '<name>': <reason>" (the name is the record's first attachment
// node, empty when it has none) and no light is made of it.
//
// Axis codes: 0 +Y, 1 +X, 2 +Z, 3 -Y, 4 -X, 5 -Z.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/activities/activity_owner.h"
#include "galaxy/bodyrender/light_entries.h"
#include "src/core/memory/ptr32.h"

// The animator's fields, in the same order in both records (at 52 in the
// point light's, at 76 in the spot light's).
struct LightAnimatorFields {
  uint32_t additiveFlicker;  // nonzero: the flicker offset is added unscaled
  uint32_t randomPhase;      // 0 or 1: a random offset on the flicker interval
  float flickerDown;         // also the light description's intensity decrease
  float flickerUp;           // also its intensity increase
  float flickerRate;         // new offsets per second (0: none)
  float flickerProbability;  // that an instance flickers at all
  float blinkRate;           // toggles per second (0 or less: never)
  float firstDelay;          // in blink periods
  float blinkJitter;         // in blink periods
  float holdTime;            // seconds up after the conditions turn false
  float fadeIn;              // seconds (0 or less: instant)
  float fadeOut;             // seconds (0 or less: instant)
  float exponent;            // on the channel product
};
static_assert(sizeof(LightAnimatorFields) == 52, "animator fields layout");

// Pointed to by a definition: a float channel of the rig and the values the
// light blends to by it.
struct LightBlendTarget {
  Ptr32<const char> channel;
  float colour[3];
  float intensity;
  float range;
  float falloff;
};
static_assert(sizeof(LightBlendTarget) == 28, "blend target layout");

// The lens flare parameter block a definition points at (84 bytes): the
// flare effect name first, an angle in degrees in the fifth word.
struct LensFlareParameterBlock {
  Ptr32<const char> effect;
  uint32_t words1to3[3];
  float angle;
  uint32_t rest[16];
};
static_assert(sizeof(LensFlareParameterBlock) == 84, "lens flare parameter block layout");

using LightNameTable = Ptr32<const Ptr32<const char>>;

struct PointLightDefinition {
  uint32_t classKey;
  uint16_t useParentRig;
  uint16_t namesAreSymbols;
  LightNameTable names;
  uint32_t nameCount;
  uint32_t unread16;
  Ptr32<const LightBlendTarget> blendTarget;
  float colour[3];  // the light description passed to AddPointLight starts here
  float minimumIntensity;
  float intensity;
  float range;
  float falloff;
  LightAnimatorFields animator;
  LightNameTable channels;
  uint32_t channelCount;
  LightNameTable conditions;
  uint32_t conditionCount;
  uint8_t lightFlag;
  uint8_t lensFlares;
  uint8_t pad122[6];
  float flareScale;
  float flareIntensityFactor;
  Ptr32<LensFlareParameterBlock> flareBlock;

  const PointLightDescription& Description() const { return *reinterpret_cast<const PointLightDescription*>(colour); }
};
static_assert(sizeof(PointLightDefinition) == 140, "point light definition layout");
static_assert(offsetof(PointLightDefinition, animator) == 52 && offsetof(PointLightDefinition, channels) == 104 &&
                  offsetof(PointLightDefinition, lightFlag) == 120 && offsetof(PointLightDefinition, flareScale) == 128,
              "point light definition offsets");

struct SpotLightDefinition {
  uint32_t classKey;
  Ptr32<const char> extraNode;
  LightNameTable names;
  uint32_t nameCount;
  uint32_t unread16;
  Ptr32<const LightBlendTarget> blendTarget;
  float colour[3];
  float minimumIntensity;
  float intensity;
  float range;
  float falloff;
  float outerAngle;  // degrees
  float innerAngle;  // degrees
  float coneLength;  // the cone length factor f
  uint32_t beamAxis;
  uint32_t rotationAxis;
  float rotationSpeed;  // degrees per second
  LightAnimatorFields animator;
  LightNameTable channels;
  uint32_t channelCount;
  LightNameTable conditions;
  uint32_t conditionCount;
  uint32_t searchlight;
  uint8_t lightFlag;
  uint8_t lensFlares;
  uint8_t pad150[6];
  float flareScale;
  float flareIntensityFactor;
  uint8_t cone;
  uint8_t volumeCone;
  uint8_t coneSecondMaterial;
  uint8_t pad167;
  float coneValues[3];
  uint32_t unread180;
  Ptr32<LensFlareParameterBlock> flareBlock;
  uint32_t handedThrough[2];
};
static_assert(sizeof(SpotLightDefinition) == 196, "spot light definition layout");
static_assert(offsetof(SpotLightDefinition, beamAxis) == 64 && offsetof(SpotLightDefinition, animator) == 76 &&
                  offsetof(SpotLightDefinition, channels) == 128 && offsetof(SpotLightDefinition, searchlight) == 144 &&
                  offsetof(SpotLightDefinition, flareScale) == 156 && offsetof(SpotLightDefinition, cone) == 164 &&
                  offsetof(SpotLightDefinition, coneValues) == 168 && offsetof(SpotLightDefinition, flareBlock) == 184,
              "spot light definition offsets");

// The outcome of a check: the record (null when refused), the reason and
// the name the refusal is logged under.
template <typename Record>
struct CheckedLightDefinition {
  const Record* record = nullptr;
  const char* reason = nullptr;
  const char* name = "";
};

// The checks of a block of `words` 32-bit words whose tables and texts lie
// in `data` (the activity's data span).
CheckedLightDefinition<PointLightDefinition> CheckPointLightDefinition(const uint32_t* block, uint32_t words,
                                                                       const ActivityDataSpan& data);
CheckedLightDefinition<SpotLightDefinition> CheckSpotLightDefinition(const uint32_t* block, uint32_t words,
                                                                     const ActivityDataSpan& data);

// Writes "<type> '<name>': <reason>" to the log.
template <typename Record>
void LogRefusedLightDefinition(const char* type, const CheckedLightDefinition<Record>& checked);
void LogRefusedLightDefinition(const char* type, const char* name, const char* reason);

// A spot light entry as the spot light activity sets it up from its
// (checked) definition: cone angles in radians, range and falloff, the
// range block from s = 1 / tan(outer / 2) and the cone length factor, the
// light flag, and the two handed-through words (the shadow priority, then
// the float handed through).
void ConfigureSpotLightEntry(const SpotLightDefinition& definition, SpotLightEntry* entry);

// The unit vector of an axis code (0 to 5).
void LightAxisVector(uint32_t code, float out[3]);
// The spot light's local beam direction: the beam axis after the local
// axes are turned about the rotation axis by the angle (codes 3 to 5 turn
// about the same axes as 0 to 2 in the opposite sense). Both codes 0 to 5.
void SpotBeamDirection(uint32_t beamAxis, uint32_t rotationAxis, float angle, float out[3]);
// The rotation angle after dt at the speed (radians per second), wrapped by
// subtracting 2 pi once it reaches 2 pi.
float AdvanceSpotRotation(float angle, float speed, float dt);

template <typename Record>
void LogRefusedLightDefinition(const char* type, const CheckedLightDefinition<Record>& checked) {
  LogRefusedLightDefinition(type, checked.name, checked.reason);
}
