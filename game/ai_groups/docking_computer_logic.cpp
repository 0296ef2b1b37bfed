/*
 * Decides when the docking computer takes control and when it gives it back. SetTarget stores the
 * approach, and each Update recomputes the status, runs the hold-still timer and calls HandOver
 * once it has run out. While engaged, the same Update passes the headlook on and checks the
 * reasons to disengage.
 */
#include "game/ai_groups/docking_computer_logic.h"

#include <cmath>

namespace {

// The negated test also catches NaN. Example: (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8).
oVector4 UnitOrForward(oVector4 v) {
  const float length = Length3f(v);
  if (!(length > 0.0f) || !std::isfinite(length)) return oVector4(0.0f, 0.0f, 1.0f);
  return oVector4(v.Lane(0) / length, v.Lane(1) / length, v.Lane(2) / length);
}

}  // namespace

void DockingComputerLogic::SetTarget(const GameObjectHandle& station, oVector4 point, oVector4 direction) {
  target_ = station;
  approachPoint_ = point;
  approachDirection_ = UnitOrForward(direction);
  timer_ = 0.0f;
}

void DockingComputerLogic::Disengage(DockingComputerShip& ship, bool clearTarget) {
  ship.TakeBack();
  engaged_ = false;
  if (clearTarget) {
    variant_ = 0;
    target_ = GameObjectHandle();
  }
}

void DockingComputerLogic::Update(DockingComputerShip& ship, float dt) {
  const bool hostile = ship.HostilePresent();
  const bool usable = ship.ModuleUsable();
  status_ = 0;
  if (usable && target_.IsSet() && !engaged_) {
    if (!ship.FlightAssistOn()) {
      status_ = 5;
    } else if (hostile) {
      status_ = 2;
    } else {
      const oVector4 d = UnitOrForward(ship.Position() - approachPoint_);
      // A positive dot product puts the ship on the direction's side of the plane through the
      // approach point.
      if (!(Dot3f(d, approachDirection_) > 0.0f)) {
        status_ = 3;
      } else if (!(ship.Throttle() < kStillThrottle)) {
        timer_ = 0.0f;
        status_ = 4;
      } else {
        timer_ += dt;
        // Exactly 2.0 still waits: with steps of 0.5 the fifth one, at 2.5, hands over.
        if (timer_ <= kAlignedSeconds) {
          status_ = 4;
        } else {
          ship.HandOver(target_);
          engaged_ = true;
          timer_ = 0.0f;
        }
      }
    }
  }
  if (!engaged_) return;

  status_ = variant_ != 0 ? 6 : 1;
  ship.PassHeadlook();
  if (ship.FlightAssistFinalPressed() && ship.FlightAssistOn()) ship.SwitchFlightAssistOff();
  if (ship.PadIndex() == kNoPad) {
    Disengage(ship, true);
  } else if (std::fabs(ship.ForwardReverseThrust()) > kThrustTakesBack || hostile || !usable ||
             !ship.FlightAssistOn()) {
    // The target is kept, so the computer can engage again after another hold.
    Disengage(ship, false);
  }
}

void DockingComputerLogic::Rebase(const oMatrix44& shift) {
  approachPoint_ = shift.TransformPoint(approachPoint_);
  approachDirection_ = shift.TransformVector(approachDirection_);
}
