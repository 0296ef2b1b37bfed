// ISupercruise: a ship's supercruise state, asked program-wide through the
// ship object (the supercruise component answers it only while the ship is
// in supercruise): the exit under way, the speed limit, the drop requests
// and the drop conditions measured each frame. Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/body_frame_location.h"
#include "game/interfaces/cruise_record.h"
#include "src/core/maths/matrix_double.h"
#include "src/core/maths/vector.h"
#include "src/core/text/string.h"

class SystemBody;

// The drive's drop band, speed and angle against the navigation target, as
// measured in the last frame.
struct DropConditions {
  float minDropDistance = 0.0f;
  float maxDropDistance = 0.0f;
  float maxDropSpeed = 0.0f;
  float maxDropAngle = 0.0f;  // radians
  float targetDistance = 0.0f;
  float relativeSpeed = 0.0f;
  float angleToTarget = 0.0f;
  bool inDropRange = false;
  bool slowEnough = false;
  bool aligned = false;
};

class ISupercruise {
 public:
  static constexpr const char* kInterfaceName = "ISupercruise";

  virtual bool IsSupercruising() const = 0;
  // The supercruise range factor: the ranges of supercruise devices are
  // given in its units (an interdictor reaches its record's factor times
  // this one).
  virtual float GetRangeFactor() const { return 1.0f; }
  // The drive's shake of the cockpit camera (lane 0 its level, 0 to 1).
  virtual oVector4 GetCameraShake() const { return oVector4::Zero(); }
  // How far ahead the drive looks over the span (seconds), in metres; 0
  // when the drive does not say.
  virtual float GetLookAheadDistance(float span) const {
    (void)span;
    return 0.0f;
  }
  // The exit has begun; how far through its 0.75 s it is (0 .. 1).
  virtual bool IsExiting() const { return false; }
  virtual float GetExitProgress() const { return 0.0f; }
  // The segment start -> end (the system's space) against the bodies of
  // the ship's system, grown by inflation; with ignoreLeaving a start
  // inside a body heading out does not count. The nearest hit's body and
  // point; false without a hit.
  virtual bool RayTestBodies(const oVector3d& start, const oVector3d& end, double inflation, const SystemBody** hitBody,
                             oVector3d* hitPoint, bool ignoreLeaving) const {
    (void)start, (void)end, (void)inflation, (void)hitBody, (void)hitPoint, (void)ignoreLeaving;
    return false;
  }
  // The ship's move from `from` to `to` (the location's scene space), grown
  // by radius, against the bodies of its system: the body met (null when
  // it is not known), the stop point in the same space and, when onBody is
  // given, the stop point in the body's own frame (unset when it cannot be
  // carried there); false without a hit.
  virtual bool SweepMove(const oVector4& from, const oVector4& to, float radius, const SystemBody** hitBody,
                         oVector4* stop, BodyFrameLocation* onBody) const {
    (void)from, (void)to, (void)radius, (void)hitBody, (void)stop, (void)onBody;
    return false;
  }
  // (1 - slowdown) x the drive's top speed; the drive's minimum near stars.
  virtual float GetTopSpeed() const { return 0.0f; }
  virtual float GetStarMinimumSpeed() const { return 0.0f; }
  // The ship leaves at this location when it next drops.
  virtual void RequestExitAt(const BodyFrameLocation& location) { (void)location; }
  virtual void RequestDrop() {}
  virtual void RequestEmergencyDrop() {}
  // The body that limits the speed most (null: a target, or nothing).
  virtual const SystemBody* GetSlowdownBody() const { return nullptr; }
  // The frame measured against when there is neither a target nor a
  // selected location.
  virtual void SetLastTarget(const BodyFrameLocation& location) { (void)location; }
  virtual void SetInterdictor(const GameObjectHandle& interdictor) { (void)interdictor; }
  virtual void SetSecondInterdictor(const GameObjectHandle& interdictor) { (void)interdictor; }
  // An interdictor (either) holds the ship.
  virtual bool IsInterdicted() const { return false; }
  // A flag other components keep here; supercruise does not read it.
  virtual void SetFreeFlag(bool value) { (void)value; }
  virtual bool GetFreeFlag() const { return false; }
  // max(|ship velocity|, the drive's current speed, 500000) x factor.
  virtual float GetReferenceSpeed(float factor) const { return 500000.0f * factor; }
  // Null when the ship does not measure them.
  virtual const DropConditions* GetDropConditions() const { return nullptr; }
  // The approach to the destination as the cockpit's gauges show it (the
  // default record: no cruise data).
  virtual CruiseRecord GetCruiseRecord() const { return CruiseRecord(); }

 protected:
  ~ISupercruise() = default;
};

// The supercruise obstruction and proximity warnings of the local player's
// ship.
class IProximityWarnings {
 public:
  static constexpr const char* kInterfaceName = "IProximityWarnings";

  // Where the last obstruction test hit (the system's reference space).
  virtual oVector3d GetObstructionPoint() const = 0;
  // 0 none, 1 an obstruction, 2 a close one; 0 none, 1 close, 2 danger.
  virtual int32_t GetObstructionState() const { return 0; }
  virtual int32_t GetProximityState() const { return 0; }

 protected:
  ~IProximityWarnings() = default;
};

// One body of the ship's system as the nearby list keeps it: its name, its
// origin in the system's space, its distance from the ship and one
// characteristic (value kind -1 none, 0 a star's, 1 a planet's).
struct NearbyBody {
  oStringA name{"Unknown"};
  float position[3] = {0.0f, 0.0f, 0.0f};
  float distance = 0.0f;
  float value = 0.0f;
  int32_t valueKind = -1;
};

// The bodies of the ship's system, nearest first, rebuilt every frame.
class INearbyBodies {
 public:
  static constexpr const char* kInterfaceName = "INearbyBodies";

  virtual const NearbyBody* Begin() const = 0;
  virtual const NearbyBody* End() const = 0;
  virtual uint32_t GetCount() const = 0;

 protected:
  ~INearbyBodies() = default;
};
