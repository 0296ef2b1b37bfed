// What a munition's flight activities read and drive of it:
//   MunitionFlightData, MunitionSeekerData  the item's flight and seeker
//                       records, read by value from their stored bytes;
//   MunitionSteeringRecord  the heading, speeds, blend, lead weights,
//                       wobble, guided flags and tumble rate the flight
//                       follows;
//   MunitionFuseRecord  the fuse clock;
//   IMunitionSteering, IMunitionFuse  the munition's steering and fuse;
//   IMunitionEffects    its exhaust effect.
// The munition's own thread (its update lists run one after another).
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/scene_effects.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/sine_wobble.h"
#include "src/core/maths/vector.h"

struct MunitionFlightData {
  static constexpr uint32_t kBytes = 48;
  float armingTime = 0.0f;
  float armedLifetime = 0.0f;
  // 0: the flight ends in a self-destruct, else in an explosion.
  int32_t endMode = 0;
  float burnLimit = 0.0f;
  float burnRate = 0.0f;
  float cruiseSpeed = 0.0f;
  float launchBlendTime = 0.0f;
  float turnRateDegrees = 0.0f;
  // The factor on the turn rate for an aim point straight behind.
  float turnFalloff = 0.0f;
  // Applies only above 1.0.
  float wobbleAmplitude = 0.0f;
  // The wobble's frequency scale (every lane).
  float wobbleFrequencyScale = 0.0f;

  // From the record's stored bytes (kBytes of them).
  static MunitionFlightData FromBytes(const uint8_t* bytes);
};

struct MunitionSeekerData {
  static constexpr uint32_t kBytes = 44;
  float retargetInterval = 0.0f;
  float range = 0.0f;
  // 1: any change of the best candidate drops the target for good.
  int32_t lockMode = 0;
  float currentTargetBonus = 0.0f;
  float signatureWeights[3] = {0.0f, 0.0f, 0.0f};
  float driftWeight = 0.0f;
  float angleWeight = 0.0f;  // per radian
  float distanceWeight = 0.0f;
  float halfAngleDegrees = 0.0f;

  static MunitionSeekerData FromBytes(const uint8_t* bytes);
};

struct MineData {
  static constexpr uint32_t kBytes = 24;
  float driftSpeed = 0.0f;
  float settleDelay = 0.0f;
  float settleDuration = 0.0f;
  float lifetime = 0.0f;

  static MineData FromBytes(const uint8_t* bytes);
  // The velocity blend at an age: 1 until the settle delay, falling to 0
  // over the settle duration (a step at the delay for a zero duration).
  float Blend(float age) const;
};

// The release record of a cluster munition: the submunition item's key,
// how many are released and at what speed (m/s).
struct MunitionReleaseData {
  static constexpr uint32_t kBytes = 12;
  uint32_t itemKey = 0;
  uint32_t count = 0;
  float speed = 0.0f;
};

struct MunitionSteeringRecord {
  float burnAccumulator = 0.0f;
  oVector4 heading = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  float cruiseSpeed = 0.0f;
  oVector4 launchVelocity = oVector4::Zero();
  oVector4 launchDrift = oVector4::Zero();
  float velocityBlend = 1.0f;
  // (1 - h, 1, 1, 1) for the seeker's lead fraction h.
  oVector4 leadWeight = oVector4(1.0f, 1.0f, 1.0f, 1.0f);
  float wobbleAmplitude = 0.0f;
  SineWobble wobble;
  bool guided = false;
  bool previousGuided = false;
  // The tumble rate (radians per second).
  oVector4 angularVelocity = oVector4::Zero();

  // Heading x cruise speed, plus the weighted wobble above an amplitude of
  // 1.0.
  oVector4 DesiredVelocity() const;
};

struct MunitionFuseRecord {
  float age = 0.0f;
  float timeArmed = 0.0f;
  bool armed = false;
  bool impacted = false;
};

class IMunitionSteering {
 public:
  static constexpr const char* kInterfaceName = "IMunitionSteering";

  virtual MunitionSteeringRecord& Steering() = 0;
  oVector4 DesiredVelocity() { return Steering().DesiredVelocity(); }

 protected:
  ~IMunitionSteering() = default;
};

class IMunitionFuse {
 public:
  static constexpr const char* kInterfaceName = "IMunitionFuse";

  virtual MunitionFuseRecord& Fuse() = 0;
  // The blast damage (acts only on the machine with authority).
  virtual void Blast() = 0;
  // The end of the flight at the transform, taken relative to the object's
  // position (none for an empty or dead handle).
  virtual void Explode(const oMatrix44& transform, const GameObjectHandle& relativeTo) = 0;
  virtual void SelfDestruct(const oMatrix44& transform, const GameObjectHandle& relativeTo) = 0;
  virtual void EngineOff() = 0;

 protected:
  ~IMunitionFuse() = default;
};

class IMunitionEffects {
 public:
  static constexpr const char* kInterfaceName = "IMunitionEffects";

  // Moves the exhaust effect to the transform.
  virtual void PlaceEffect(const oMatrix44& transform) = 0;
  // The smoke trail's clock (s) and its effect, the exhaust emitter (null
  // until the trail makes it; the munition keeps it).
  virtual float& TrailClock() = 0;
  virtual const SceneParticleEffectRef& Exhaust() const = 0;
  virtual void SetExhaust(SceneParticleEffectRef emitter) = 0;

 protected:
  ~IMunitionEffects() = default;
};
