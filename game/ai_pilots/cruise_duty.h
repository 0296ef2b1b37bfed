// CruiseDuty: flies an AI ship in supercruise to a destination, either a
// frame-relative point (mode 0) or an object (mode 1). Its start sets the
// unit's state "CruiseToTarget" and hands the destination to the ship's
// supercruise; each frame its update (activity update hub) works out a
// wanted cruise speed and an aim point, moves the aim point round planets,
// stars and ships ahead, writes the forward demand as a share of the top
// cruise speed and turns the nose at the aim point, or, while the ship is
// being interdicted, weaves along the escape line. In mode 0 it also
// notices a ship that stands still and, when asked to, leaves supercruise
// on arrival. Its second list (frame-shift hub) re-bases the last position.
//
// The ship's services come through BindShip; a duty without them scores
// and starts as before and its update does nothing. Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/body_frame_location.h"
#include "game/ai_pilots/attitude_controller.h"
#include "game/ai_pilots/duty.h"
#include "game/ai_pilots/simple_duties.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix.h"

class GameObject;
class IFrameService;
class IInterdiction;
class ISensorContacts;
class ISupercruise;

// What cruise flight reads and writes beside the duty services (null where
// the ship has none).
struct CruiseShip {
  ISupercruise* supercruise = nullptr;
  const IInterdiction* interdiction = nullptr;
  const IFrameService* frames = nullptr;
  const ISensorContacts* radar = nullptr;
  float physicsFrame = 0.0f;  // s
};
// The services of a ship's game object: its own interfaces, then its
// parents'.
CruiseShip CruiseShipOf(GameObject* object);

class CruiseDuty final : public Duty {
 public:
  static constexpr float kCruiseTimer = 60.0f;  // s

  explicit CruiseDuty(IUnitController* unit);
  ~CruiseDuty() override;
  void BindShip(const DutyShip& ship, const CruiseShip& cruise);
  oStringA Name() const override { return oStringA("Cruise duty"); }
  oVector4 Evaluate(float) override { return oVector4(weight_, 0.0f, 0.0f, 0.0f); }
  uint32_t Key() const override { return 6; }
  oVector4 InterruptFactor(uint32_t) const override { return oVector4(0.8f, 0.0f, 0.0f, 0.0f); }
  // Joins both lists, sets "CruiseToTarget", gives the supercruise the
  // destination and clears its request flag; mode 1 with a destination
  // object; the pilot's skill becomes the weave factor; a full cruise timer.
  void Start() override;
  void Stop() override;
  // True when the duty leaves its list: a mode other than 0 and 1, or a
  // destination object without a location.
  bool Update(float dt);
  bool FrameShift(const oMatrix44& shift);

  // The aim point moved round the bodies of the ship's system and the
  // nearest ship ahead; the speed stays as it is.
  oVector4 AvoidObstructions(oVector4 aim, float speed) const;
  // The wanted rows while interdicted: the escape line for 1 s or the
  // present attitude for 0.5 s, chosen anew each time the timer runs out.
  oMatrix33 EvadeInterdiction(float dt);

  // Written by the duty parameters.
  double cruiseDistance = 0.0;  // m, the arrival distance of mode 0
  BodyFrameLocation destination;
  GameObjectHandle destinationObject;
  bool exitFlag = false;  // leave supercruise on arrival (mode 0)

  uint32_t Mode() const { return mode_; }
  void SetMode(uint32_t mode) { mode_ = mode; }
  float CruiseTimer() const { return cruiseTimer_; }
  float WeaveFactor() const { return weaveFactor_; }
  float WeaveTimer() const { return weaveTimer_; }
  bool WeaveFlag() const { return weaveFlag_; }
  bool CloseFlag() const { return closeFlag_; }
  // The last frame's aim point and wanted speed (m/s) after the avoidance.
  oVector4 AimPoint() const { return aim_; }
  float WantedSpeed() const { return speed_; }
  const float* Gains() const { return gains_; }
  oVector4 LastPosition() const { return lastPosition_; }

  UpdateSlot updateSlot_;
  UpdateSlot shiftSlot_;

 private:
  bool UpdatePoint(float dt);
  bool UpdateObject(float dt);
  // Avoidance, the forward demand, the gains and the turn.
  void Fly(float dt, oVector4 aim, float speed);
  oMatrix44 Own() const;

  AttitudeController steering_;
  float gains_[4] = {0.5f, 0.5f, 0.5f, 7.5f};
  uint32_t mode_ = 0;
  oVector4 lastPosition_ = oVector4::Zero();
  float weaveFactor_ = 0.5f;
  float cruiseTimer_ = kCruiseTimer;
  float weaveTimer_ = -1.0f;
  bool weaveFlag_ = false;
  bool closeFlag_ = false;
  float topSpeed_ = 0.0f;
  oVector4 aim_ = oVector4::Zero();
  float speed_ = 0.0f;
  DutyShip ship_;
  CruiseShip cruise_;
};
