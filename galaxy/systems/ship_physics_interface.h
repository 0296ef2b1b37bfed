// IShipPhysics: a ship's physical state as other subsystems read it (a
// stand-in declaration with the operations used today, for the ship flight
// components to extend). Declared in the galaxy band, where the in-flight
// scene reads the viewed ship's velocity; game libraries include it through
// game/interfaces/ship_physics.h. Game thread, or the physics stepping thread
// while the ship's bodies are reported.
#pragma once

#include "galaxy/systems/body_frame_location.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/matrix_double.h"
#include "src/core/maths/vector.h"

namespace oPhysics {
class Body;
class ProximityQuery;
class RigidBody;
}  // namespace oPhysics

class IShipPhysics {
 public:
  static constexpr const char* kInterfaceName = "IShipPhysics";

  // The ship's mass in tonnes.
  virtual float GetMass() const = 0;
  // The docking computer's assist of the ship's flight, started while it
  // flies the ship and ended as it gives control back.
  virtual void SetDockingAssist(bool on) { (void)on; }
  // The ship's linear velocity in world space.
  virtual void GetLinearVelocity(oVector4* out) const = 0;
  // The ship's active rigid body (null while it has none).
  virtual oPhysics::RigidBody* GetActiveBody() const = 0;

  // Forces and torques, vectors in world or ship axes (x right, y up, z
  // forward). The frame accumulators act in every physics sub-step until
  // the frame ends; the step accumulators in the next sub-step only.
  virtual void AddFrameForceWorld(oVector4 force) { (void)force; }
  virtual void AddFrameForceLocal(oVector4 force) { (void)force; }
  virtual void AddStepForceLocal(oVector4 force) { (void)force; }
  virtual void AddFrameTorqueWorld(oVector4 torque) { (void)torque; }
  virtual void AddFrameTorqueLocal(oVector4 torque) { (void)torque; }
  virtual void AddStepTorqueLocal(oVector4 torque) { (void)torque; }
  virtual void GetAngularVelocity(oVector4* out) const { *out = oVector4::Zero(); }
  // The ship's speed as its sound hears it (first lane) and its orientation
  // (rows 0 to 2 the ship's axes in world space).
  virtual oVector4 GetSpeedVector() const { return oVector4::Zero(); }
  virtual void GetOrientation(oMatrix44* out) const { *out = oMatrix44::Identity(); }
  virtual void SetAngularVelocity(oVector4 velocity) { (void)velocity; }
  // Sets the body's linear velocity; a copy ship's physics takes its speed
  // as the first lane of a vector.
  virtual void SetLinearVelocity(oVector4 velocity) { (void)velocity; }
  virtual void SetSpeedValue(oVector4 speed) { (void)speed; }
  // The accelerations measured at the end of the last frame, and the
  // smoothed linear one.
  virtual oVector4 GetLinearAcceleration() const { return oVector4::Zero(); }
  virtual oVector4 GetAngularAcceleration() const { return oVector4::Zero(); }
  virtual oVector4 GetSmoothedAcceleration() const { return oVector4::Zero(); }
  // Impulses in world axes (at a world point, or through the centre of
  // mass); both wake the body.
  virtual void ApplyImpulseAtPoint(oVector4 impulse, oVector4 point) {
    (void)impulse;
    (void)point;
  }
  virtual void ApplyLinearImpulse(oVector4 impulse) { (void)impulse; }
  // Forces straight into the body for its next step: a world or ship-axes
  // force at a world or ship-axes point.
  virtual void AddForceAtPoint(oVector4 force, oVector4 point, bool wake) { (void)force, (void)point, (void)wake; }
  virtual void AddForceAtLocalPoint(oVector4 force, oVector4 point, bool wake) { (void)force, (void)point, (void)wake; }
  virtual void AddLocalForceAtPoint(oVector4 force, oVector4 point, bool wake) { (void)force, (void)point, (void)wake; }
  virtual void AddLocalForceAtLocalPoint(oVector4 force, oVector4 point, bool wake) {
    (void)force, (void)point, (void)wake;
  }
  // x: the body's linear speed limit (the largest float unless limited).
  virtual oVector4 GetMotionLimit() const { return oVector4::Zero(); }
  // A speed cap for the body (x), from the flight controller each frame;
  // the ship's rigid body flies without one and ignores it.
  virtual void SetSpeedCapHint(oVector4 cap) { (void)cap; }
  // The body's inertia tensor and its inverse, three rows in body axes
  // (null without a body).
  // A group member made to launch from its carrier or station starts its
  // launch, and ends it once it is within 50 m of its launch point.
  virtual void OnLaunchStarted() {}
  virtual void OnLaunchEnded() {}
  virtual const oMatrix33* GetInertiaRows() const { return nullptr; }
  virtual const oMatrix33* GetInverseInertiaRows() const { return nullptr; }
  // The body's linear damping (0 for a ship's body).
  virtual float GetMotionCoefficient() const { return 0.0f; }
  // x: the length of the body's linear velocity (the other lanes 0).
  virtual void GetSpeed(oVector4* out) const { *out = oVector4::Zero(); }
  // The body's rotation rows (x right, y up, z forward) and position.
  virtual void GetTransform(oMatrix44* out) const { *out = oMatrix44::Identity(); }
  // The kinematic rig's body, and the radius of the sphere that bounds its
  // shape (null and 0 without one).
  virtual oPhysics::RigidBody* GetRigBody() const { return nullptr; }
  virtual float GetRigShapeRadius() const { return 0.0f; }
  // The sphere that encloses the ship (a sensor body, at the ship's place
  // after every step) and its radius; null and 0 without one.
  virtual oPhysics::Body* GetSensorBody() const { return nullptr; }
  virtual float GetSensorRadius() const { return 0.0f; }
  // Moves the sensor sphere's centre to `position` and gives it `radius`
  // until the next steps put it back where the ship is (the radius stays).
  // The two middle vectors are the caller's frame of the sphere; the sphere
  // needs neither. A position or radius that is not finite, or a radius not
  // above 0, changes nothing. Game thread, outside the physics steps.
  virtual void SetSensorSphere(oVector4 position, oVector4 second, oVector4 third, float radius) {
    (void)position, (void)second, (void)third, (void)radius;
  }
  // The query of what lies near the ship (the capsules of the bodies that
  // meet its sensor sphere), run once a frame while its probe is on; its
  // contacts are those of the last run. Null without one.
  virtual oPhysics::ProximityQuery* GetProximityQuery() const { return nullptr; }
  // The probe of a ship the local player flies runs only while switched on
  // here (other ships' probes run from activation on).
  virtual void EnableProximityProbe() {}
  virtual void DisableProximityProbe() {}
  // x: half the diagonal of the ship body's box.
  virtual oVector4 GetBoundingRadius() const { return oVector4::Zero(); }
  // Both measured accelerations.
  virtual void GetAccelerations(oVector4* linear, oVector4* angular) const {
    *linear = GetLinearAcceleration();
    *angular = GetAngularAcceleration();
  }
  // Keeps the ship's body out of collision pairs for the seconds given
  // (Hold: for good), until ReleaseHold.
  virtual void HoldFor(float seconds) { (void)seconds; }
  virtual void Hold() { HoldFor(1000000.0f); }
  virtual void ReleaseHold() {}
  // Where the ship may be placed: its location's frame, moved clear of the
  // location's stations (identity for a ship without a location).
  virtual void GetSafePlacementTransform(oMatrix44d* out) const { *out = oMatrix44d::Identity(); }
  // Where the ship is in double precision: the body address of its frame
  // of reference, its rotation rows and its origin in that body's frame
  // (the unset location for a ship without a location).
  virtual BodyFrameLocation GetBodyFrameLocation() const { return BodyFrameLocation(); }

 protected:
  ~IShipPhysics() = default;
};
