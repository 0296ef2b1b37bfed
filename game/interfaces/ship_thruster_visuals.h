// ShipThrusterVisuals: what makes a flying ship's thrusters look alive. It
// turns the ship's drive state into three float entries of a visual
// object's parameter table, "Thrust", "RetroThrust" and "Trails", and into
// the visual's rig controls "PitchControl", "YawControl" and "RollControl".
// It is a base of the ship components that show thrust: the flight
// controller (the ship is its own visual, mounted a half turn about the up
// axis) and a thruster module (its own visual, at the module's mount).
//
// The thrusters are inactive while the drive state is 2, while the ship is
// shown as a derelict and while it is in supercruise: thrust and retro
// thrust are then 0, the trails fall away and the control surfaces hold.
// Otherwise, with s the signed speed proportion, V the drive's linear
// demand, u the drive scale's first lane and the thrust axis the mount's
// negated z row, r = dot(axis, 2.5 V) + 0.5 s u (the thrust term dropped
// above full speed): "Thrust" and "RetroThrust" take r's positive and
// negative parts, each at most 1. The trails come on above 0.15 of full
// speed once their driver has held above 0.1 for more than half a second,
// rise and fall at 0.75 a second and never lie between 0 and 0.100000121.
// The control surfaces follow the pilot's turn demands through the mount
// at most 2 units a second.
//
// Bind before the first update. Nothing is replicated or stored. One
// instance is updated by one pass at a time.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/thruster_visuals.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

class ShipThrusterVisuals : public IThrusterVisuals {
 public:
  static constexpr const char* kThrust = "Thrust";
  static constexpr const char* kRetroThrust = "RetroThrust";
  static constexpr const char* kTrails = "Trails";
  static constexpr const char* kPitchControl = "PitchControl";
  static constexpr const char* kYawControl = "YawControl";
  static constexpr const char* kRollControl = "RollControl";
  // Above this share of full speed the trails may show, above this driver
  // they want to, and the raw flag must hold for longer than this (s).
  static constexpr float kTrailSpeed = 0.15f;
  static constexpr float kTrailDriver = 0.1f;
  static constexpr float kTrailDebounce = 0.5f;
  // The least trails value that shows (just above the driver's threshold).
  static constexpr float kTrailFloor = 0.100000121f;
  static constexpr float kTrailRate = 0.75f;   // a second
  static constexpr float kControlRate = 2.0f;  // a second
  static constexpr float kThrustGain = 2.5f;

  ShipThrusterVisuals();
  virtual ~ShipThrusterVisuals();
  ShipThrusterVisuals(const ShipThrusterVisuals&) = delete;
  ShipThrusterVisuals& operator=(const ShipThrusterVisuals&) = delete;

  // The flight controller's mount: a half turn about the up axis, so the
  // thrust axis is +z and the roll control follows the negated roll demand.
  static oMatrix44 HalfTurnMount();

  // Takes the ship and the visual object and the visual's mount (rows 0-2
  // its axes in ship axes); makes the three parameters on the visual and
  // finds its three controls (a missing one stays unbound).
  void Bind(GameObjectHandle ship, GameObjectHandle visual, const oMatrix44& mount);
  bool IsBound() const { return thrustParam_ != nullptr; }

  // One frame of the thrust law: the thrust written to "Thrust" and the
  // drive vector (the unclamped forward drive, 0.5, 0.5, 0.5; zero while
  // inactive).
  void UpdateThrust(float dt, float* thrust, oVector4* drive);
  void UpdateThrust(float dt);
  void UpdateControlSurfaces(float dt);

  int32_t LastDriveState() const { return lastDriveState_; }
  bool TrailsOn() const { return trailOn_; }
  // Bound and not held inactive (what the ship's sound follows).
  bool IsOn() const override { return IsBound() && !Inactive(); }

 protected:
  // Replaces the drive by the value (clamped to 0..1) for "Thrust" and
  // "RetroThrust" alike while set; the trails are computed as without it.
  bool overrideActive_ = false;
  float overrideValue_ = 0.0f;

 private:
  bool Inactive() const;

  GameObjectHandle ship_;    // its drive state, control block, supercruise and drive
  GameObjectHandle visual_;  // its parameters and rig
  int32_t lastDriveState_ = 0;
  float* thrustParam_ = nullptr;
  float* retroThrustParam_ = nullptr;
  float* trailsParam_ = nullptr;
  oMatrix44 mount_;
  oVector4 mountOrigin_ = oVector4::Zero();
  oVector4 thrustAxis_ = oVector4::Zero();
  float trailTimer_ = 0.0f;
  bool trailRaw_ = false;
  bool trailOn_ = false;
  float pitchTarget_ = 0.0f, yawTarget_ = 0.0f, rollTarget_ = 0.0f;
  float pitchValue_ = 0.0f, yawValue_ = 0.0f, rollValue_ = 0.0f;
  float* pitchControl_ = nullptr;
  float* yawControl_ = nullptr;
  float* rollControl_ = nullptr;
};
