// IDockingBay and ILandingTarget: a station's docking bay as a ship's flight
// guidance reads it (the rail that carries an approaching ship in and the
// object under the ship), and the object a landing ship tells it is over
// it (declared minimal here for the stations to extend). Positions and
// velocities in the location's frame. Game thread and the physics steps.
#pragma once

#include "engine/replication/game_object_handle.h"
#include "src/core/maths/matrix.h"

class IDockingBay {
 public:
  static constexpr const char* kInterfaceName = "IDockingBay";

  // The position lies on the rail inside the bay's interior.
  virtual bool IsInsideInterior(const oVector4& position) const = 0;
  // The rail's target velocity at a point and the bay's angular velocity.
  virtual oVector4 GetVelocityAt(const oVector4& point) const = 0;
  virtual oVector4 GetAngularVelocity() const = 0;
  // The rail's radius (0: the bay has no rail) and its cone angle (radians).
  virtual void GetRailShape(float* radius, float* coneAngle) const = 0;
  // The rail point closest to the position into *point; answers the
  // position's distance from it.
  virtual float GetClosestRailPoint(const oVector4& position, oVector4* point) const = 0;
  // The object under a ship of this transform (empty: none).
  virtual GameObjectHandle GetEntranceMarker(const oMatrix44& shipTransform) const = 0;
  // For the docking ship: the bay's distance from a ship of this transform
  // (first lane), and whether its pads are withheld as approach targets.
  virtual oVector4 GetDistanceTo(const oMatrix44& shipTransform) const {
    (void)shipTransform;
    return oVector4(3.4028235e38f, 0.0f, 0.0f, 0.0f);
  }
  virtual bool IsPadWithheld() const { return false; }

 protected:
  ~IDockingBay() = default;
};

class ILandingTarget {
 public:
  static constexpr const char* kInterfaceName = "ILandingTarget";

  // The ship over the object, and its transform, as of this physics step.
  virtual void SetShipOver(const GameObjectHandle& ship, const oMatrix44& shipTransform) = 0;

 protected:
  ~ILandingTarget() = default;
};
