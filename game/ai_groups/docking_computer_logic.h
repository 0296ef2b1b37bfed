// The decisions of the docking computer of the local player's ship, apart
// from the component that reaches the ship, its controls and the station
// (DockingComputerShip): once a target station is given, with the module
// usable and flight assist on, no hostile about, the ship on the approach
// side of the approach point and its throttle below 0.04 for more than
// 2.0 s, the ship's own docking duty takes over; it gives control back when
// the player thrusts forward or back by more than 0.04, switches flight
// assist off, a hostile appears, the module stops working, or the ship has
// no pad assigned (the target is then forgotten too).
//
// Status codes (shown to the player): 0 no module or no target, 1 engaged,
// 2 a hostile is present, 3 not on the approach side, 4 waiting (holding
// still, or too fast: the timer restarts), 5 flight assist off, 6 engaged
// with the variant flag set.
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "src/core/maths/matrix.h"

class DockingComputerShip {
 public:
  // The sensor contacts report a hostile, or the most niggling object is
  // a hostile contact.
  virtual bool HostilePresent() const = 0;
  // The module index is valid, the module live and powered.
  virtual bool ModuleUsable() const = 0;
  virtual bool FlightAssistOn() const = 0;
  // The flight-assist transition value raised by 1 (at most 1), the flag
  // cleared.
  virtual void SwitchFlightAssistOff() = 0;
  virtual oVector4 Position() const = 0;
  // The first value of the control block's second row.
  virtual float Throttle() const = 0;
  virtual float ForwardReverseThrust() const = 0;
  virtual bool FlightAssistFinalPressed() const = 0;
  // The pass-through flag and the current headlook values to the second
  // ship-control interface.
  virtual void PassHeadlook() = 0;
  // 0xFF: none.
  virtual uint8_t PadIndex() const = 0;
  // Docking parameters (weight 2, no member, the station, stage 0, not
  // disabled), the physics assist started, the power plant told.
  virtual void HandOver(const GameObjectHandle& station) = 0;
  // The physics assist ended, the docking parameters cleared.
  virtual void TakeBack() = 0;

 protected:
  ~DockingComputerShip() = default;
};

class DockingComputerLogic {
 public:
  static constexpr float kStillThrottle = 0.04f;
  static constexpr float kThrustTakesBack = 0.04f;
  static constexpr float kAlignedSeconds = 2.0f;
  static constexpr uint8_t kNoPad = 0xFF;

  // The station and its approach (a zero direction becomes (0, 0, 1)); the
  // alignment timer restarts.
  void SetTarget(const GameObjectHandle& station, oVector4 approachPoint, oVector4 approachDirection);
  void Update(DockingComputerShip& ship, float dt);
  // Gives control back; clearTarget also forgets the station and the
  // variant flag (the interface's Disengage).
  void Disengage(DockingComputerShip& ship, bool clearTarget);
  // The frame of reference moved: the point as a point, the direction as
  // a direction.
  void Rebase(const oMatrix44& shift);

  void SetVariant(int32_t value) { variant_ = value; }
  bool IsEngaged() const { return engaged_; }
  int32_t Status() const { return status_; }
  float Timer() const { return timer_; }
  const GameObjectHandle& Target() const { return target_; }
  oVector4 ApproachPoint() const { return approachPoint_; }
  oVector4 ApproachDirection() const { return approachDirection_; }

 private:
  GameObjectHandle target_;
  oVector4 approachPoint_ = oVector4::Zero();
  oVector4 approachDirection_ = oVector4(0.0f, 0.0f, 1.0f);
  bool engaged_ = false;
  float timer_ = 0.0f;
  int32_t status_ = 0;
  int32_t variant_ = 0;
};
