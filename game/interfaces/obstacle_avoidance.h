// IObstacleAvoidance: a ship's obstacle avoidance as the AI flight commands
// use it. The commands hand it the velocity they want (ship axes, m/s) and
// fly the one it answers; while another ship lies close and almost
// straight ahead they stop turning. Game thread.
#pragma once

#include <memory>

#include "engine/replication/game_object_handle.h"
#include "src/core/maths/vector.h"

class IObstacleAvoidance {
 public:
  static constexpr const char* kInterfaceName = "IObstacleAvoidance";

  // The velocity to fly: the avoidance velocity (ship axes) plus the wanted
  // velocity scaled down by the avoidance strength. Clears *boost while it
  // avoids.
  // (Also applied to thrust demands, in demand units.) boost may be null.
  virtual oVector4 Blend(oVector4 wanted, bool* boost) = 0;
  // The avoidance vector over half of max(0.25, top speed), world axes.
  virtual oVector4 GetScaledAvoidance() const = 0;
  // True while another ship lies close and almost straight ahead.
  virtual bool IsShipCloseAhead() const = 0;
  // True once this frame's avoidance vector has been worked out.
  virtual bool IsComputed() const { return false; }
  // A body (a ship's physics body or a space object's index item) the
  // avoidance leaves out, as a miner does its asteroid; null: none.
  virtual void SetIgnoredBody(const void* body) { (void)body; }
  // Look ahead over the look-ahead time at the present speed instead of
  // the braking distance.
  virtual void SetLookAheadMode(bool on) { (void)on; }
  // While the returned token lives the object is left out of the
  // avoidance (null: this avoidance keeps nothing out).
  virtual std::shared_ptr<void> ExcludeObject(const GameObjectHandle& object) {
    (void)object;
    return nullptr;
  }

 protected:
  ~IObstacleAvoidance() = default;
};
