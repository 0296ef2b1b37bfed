// DirectionSource and OrientationSpec: where a direction of a fixed list of
// kinds points, relative to the ship and its target (including the aim
// direction that leads a moving target), and the wanted orientation built
// out of two such directions and an offset rotation.
//
// An AI activity embeds a DirectionSource, binds the ship's location and
// the target state it follows (none: the target's orientation is the
// identity and its position the origin) and, for the orientation commands,
// its record's OrientationSpec. Game thread; no allocation.
#pragma once

#include <cstdint>

#include "src/core/maths/matrix.h"

class ILocation;
class ITargetState;

enum class DirectionKind : uint8_t {
  kOwnRight = 0,  // also every value above 13
  kOwnUp = 1,
  kOwnForward = 2,
  kTargetRight = 3,
  kTargetUp = 4,
  kTargetForward = 5,
  kToTarget = 6,
  kAimAtTarget = 7,
  kToTargetCrossOwnRight = 8,
  kToTargetCrossOwnUp = 9,
  kToTargetCrossOwnForward = 10,
  kToTargetCrossTargetRight = 11,
  kToTargetCrossTargetUp = 12,
  kToTargetCrossTargetForward = 13,
};

// The bases an orientation is built in: the primary's axis first, the
// hint's second (rows right X, up Y, forward Z).
enum class BasisKind : uint8_t { kXZ = 0, kXY = 1, kYZ = 2, kYX = 3, kZY = 4, kZX = 5 };

// A record of the state-machine data (read in place): how to build a
// wanted orientation. The offset is a rotation vector (unit axis times
// angle in radians) in the built frame's own axes.
struct OrientationSpec {
  uint8_t basis;
  uint8_t primaryKind;
  uint8_t primaryNegate;
  uint8_t hintKind;
  uint8_t hintNegate;
  uint8_t padding[3];
  float offset[3];
};
static_assert(sizeof(OrientationSpec) == 20, "the orientation record is 20 bytes");

// The rows of the basis of that kind (0 and values above 5: XZ); a
// normalisation that is not finite gives (0, 0, 1).
oMatrix33 BuildBasis(uint8_t basis, oVector4 primary, oVector4 hint);

class DirectionSource {
 public:
  void Bind(const ILocation* ship, ITargetState* target) {
    ship_ = ship;
    target_ = target;
  }
  void SetTarget(ITargetState* target) { target_ = target; }
  void SetSpec(const OrientationSpec* spec) { spec_ = spec; }
  // The speed of the projectiles the aim direction leads the target for
  // (m/s; 0: aim straight at it).
  void SetProjectileSpeed(float speed) { projectileSpeed_ = speed; }

  // A world direction of that kind (see DirectionKind), negated on request.
  oVector4 GetDirection(uint8_t kind, bool negate) const;
  // A unit world direction: the intercept direction for the projectile
  // speed, else straight at the target, else the ship's nose.
  oVector4 AimDirection() const;
  // The orientation of the OrientationSpec (identity rows without one).
  void BuildOrientation(oMatrix33* out) const;

 private:
  struct Frames {
    oMatrix44 own;
    oMatrix44 target;
    oVector4 ownVelocity;
    oVector4 targetVelocity;
  };
  Frames Read() const;
  oVector4 Direction(const Frames& frames, uint8_t kind) const;

  const ILocation* ship_ = nullptr;
  ITargetState* target_ = nullptr;
  const OrientationSpec* spec_ = nullptr;
  float projectileSpeed_ = 0.0f;
};

// AimCommand: the aiming an AI fire style embeds. Started on the ship and
// the target it fires at, it answers the aim direction of
// DirectionSource::AimDirection (straight at the target; the ship's nose
// before it starts or without a target).
class AimCommand {
 public:
  void Start(const ILocation* ship, ITargetState* target) {
    source_.Bind(ship, target);
    started_ = true;
  }
  void Stop() {
    source_.Bind(nullptr, nullptr);
    started_ = false;
  }
  bool IsStarted() const { return started_; }
  oVector4 CurrentDirection() const { return source_.AimDirection(); }

 private:
  DirectionSource source_;
  bool started_ = false;
};
