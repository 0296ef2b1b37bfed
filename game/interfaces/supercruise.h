// ISupercruise: a ship's supercruise state, asked program-wide through the
// ship object (the supercruise component answers it only while the ship is
// in supercruise): the exit under way, the speed limit, the drop requests
// and the drop conditions measured each frame. Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/body_frame_location.h"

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
  // How far ahead the drive looks over the span (seconds), in metres; 0
  // when the drive does not say.
  virtual float GetLookAheadDistance(float span) const {
    (void)span;
    return 0.0f;
  }
  // The exit has begun; how far through its 0.75 s it is (0 .. 1).
  virtual bool IsExiting() const { return false; }
  virtual float GetExitProgress() const { return 0.0f; }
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
  // A flag other components keep here; supercruise does not read it.
  virtual void SetFreeFlag(bool value) { (void)value; }
  virtual bool GetFreeFlag() const { return false; }
  // max(|ship velocity|, the drive's current speed, 500000) x factor.
  virtual float GetReferenceSpeed(float factor) const { return 500000.0f * factor; }
  // Null when the ship does not measure them.
  virtual const DropConditions* GetDropConditions() const { return nullptr; }

 protected:
  ~ISupercruise() = default;
};
