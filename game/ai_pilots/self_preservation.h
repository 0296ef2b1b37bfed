// The AI behaviours by which a pilot saves itself. Each is an activity of
// the pilot object's state machines; its record's fields start at +4:
//
//   AIFlee             +4 minimum and +8 maximum flee time (f32, s). Start
//                      flees (weight 3) from a random direction for
//                      min + skill x (max - min) seconds; then the pilot's
//                      default state, and the behaviour finishes. A ship
//                      that is gone or has no position finishes it at once.
//                      Stop clears the flee.
//   SelfPreservation   +4 a word it does not read, +8 switch factor (f32),
//                      +12 retaliation response. Turns on the ship that has
//                      been the worst nuisance (the niggle tracker's worst
//                      object) once the current target's nuisance is below
//                      switch factor x the worst one's: attack slot 2,
//                      hardpoints out, the tracker's flag 1 (retaliating).
//                      A ship this one dropped cargo for is never attacked.
//                      A target that is not a ship stands for its parent
//                      when that is one. Stop clears slot 2 and the flag.
//
//   AIJumpAway         +4 triggers, +8 options (bit 0 flee straight ahead,
//                      bit 2 jettison cargo), +12 escape distance (m), +16
//                      cargo level (fraction), +20 cargo-collected chance,
//                      +24 minimum and +28 maximum decision delay (s), +32
//                      counter threshold (u32), +36 minimum and +40 maximum
//                      hull low level, +44 and +48 hull chance at
//                      temperament 0 and 1, +52 and +56 shield chance at 0
//                      and 1, +60 minimum and +64 maximum shield low level,
//                      +68 police chance, +72 minimum and +76 maximum
//                      entries to jettison (i32), +80 flee response.
//                      Triggers: bit 0 hold filled to the cargo level, bit
//                      2 the pilot's counter at the threshold, bit 3 hull
//                      low, bit 4 the watched target gone without cargo,
//                      bit 5 leave at once, bit 6 police or military among
//                      the contacts, bit 7 cargo collected, bit 8 shields
//                      low, bit 9 the watched target gone. The hull,
//                      shield and police chances are tried once per pilot
//                      (named parameters of the pilot object keep the
//                      levels and what was tried across restarts). Once a
//                      trigger fires and the decision delay has run out it
//                      picks a star system within jump range from the
//                      navigation list, flies escape legs of four escape
//                      distances, charges the frame shift drive and, clear
//                      of docking areas and restricted zones with shields
//                      less than 94.5 % down, departs: the group's other
//                      ships are told to jump and the ship's object is
//                      killed five seconds later. A retaliating ship (the
//                      niggle tracker's flag) waits unless the hull or
//                      shields made it urgent. Its second list (the frame
//                      shift) re-bases the waypoint and the leg's start.
//
// Services are found through the pilot object's parents at construction; a
// missing one skips the step that needs it. Game thread.
#pragma once

#include <cstdint>
#include <memory>

#include "game/ai_pilots/code_response.h"
#include "game/ai_pilots/updating_activity.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/matrix_double.h"

class GenericParamTable;
class IAIPilot;
class IChatterSpeaker;
class ICargoContainer;
class ICrimeAndLaw;
class IDamageStatus;
class IFrameShiftDrive;
class IGroupController;
class ILocationInformation;
class IMainGameFlow;
class INiggleTracker;
class ISensorContacts;
class ISpaceLocationAdmin;
class ISystemLocations;
class IThreatAssessment;
struct RestrictedZoneBody;
class IShipControl;
class IShipDocking;
class ITacticSets;
class ITargetCalculation;
class ITargetState;

class AIFlee final : public UpdatingActivity<AIFlee> {
 public:
  static constexpr const char* kClassName = "AIFlee";
  AIFlee(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  bool Update(float dt);
  float TimeLeft() const { return timeLeft_; }

 private:
  IAIPilot* pilot_ = nullptr;
  ITacticSets* tactics_ = nullptr;
  float timeLeft_ = 0.0f;
};

class SelfPreservation final : public UpdatingActivity<SelfPreservation> {
 public:
  static constexpr const char* kClassName = "SelfPreservation";
  SelfPreservation(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override { JoinList(); }
  void Stop() override;
  bool Update(float dt);

 private:
  // Attack slot 2 on the offender, hardpoints out, flag 1.
  void Retaliate(const GameObjectHandle& offender);

  IAIPilot* pilot_ = nullptr;
  ITacticSets* tactics_ = nullptr;
  INiggleTracker* niggles_ = nullptr;
  IShipControl* control_ = nullptr;
  IShipDocking* docking_ = nullptr;
  ITargetState* tracker_ = nullptr;
};

class AIJumpAway final : public UpdatingActivity<AIJumpAway> {
 public:
  static constexpr const char* kClassName = "AIJumpAway";
  static constexpr float kDepartureTime = 5.0f;
  static constexpr float kUrgentDelay = 0.0001f;
  static constexpr float kPoliceCheckInterval = 1.0f;
  static constexpr float kWaypointReached = 200.0f;
  static constexpr float kLegFactor = 4.0f;
  static constexpr float kFactionObjectRange = 25000.0f;
  static constexpr float kTurnAwayAngle = 0.52f;
  static constexpr float kMaxShieldDamage = 0.945f;
  static constexpr int32_t kRestrictedBodyKind = 3;

  AIJumpAway(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~AIJumpAway() override;
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  bool Update(float dt);
  // Re-bases the stored points by the shift of the frame of reference.
  bool FrameShift(const oMatrix44& shift);

  float HullChance() const { return hullChance_; }
  float ShieldChance() const { return shieldChance_; }
  float HullLowLevel() const { return hullLow_; }
  float ShieldLowLevel() const { return shieldLow_; }
  float DecisionDelay() const { return delay_; }
  bool Jumping() const { return jumping_; }
  bool Urgent() const { return urgent_; }
  bool DestinationChosen() const { return destinationChosen_; }
  uint64_t Destination() const { return destination_; }
  float EscapeDistance() const { return escape_; }
  const oVector4& Waypoint() const { return waypoint_; }
  const oVector4& LegStart() const { return start_; }
  float DepartureTimer() const { return departure_; }

 private:
  struct Pose {
    oVector4 position, forward, up;
  };
  bool ShipPose(Pose* out) const;
  bool InDockingArea() const;
  // nearest may be null.
  bool InRestrictedZone(RestrictedZoneBody* nearest) const;
  void Decide();
  void ChooseDestination();
  oVector4 EscapeWaypoint(const Pose& pose) const;
  void FlyLeg(const Pose& pose);
  void Triggers(float dt);
  bool PoliceInSight() const;
  void Depart();
  void StoreFlag(const char* name, bool* flag);

  IAIPilot* pilot_ = nullptr;
  GenericParamTable* table_ = nullptr;
  ITacticSets* tactics_ = nullptr;
  IShipControl* control_ = nullptr;
  IShipDocking* docking_ = nullptr;
  IFrameShiftDrive* drive_ = nullptr;
  ISystemLocations* destinations_ = nullptr;
  ISpaceLocationAdmin* admin_ = nullptr;
  IMainGameFlow* flow_ = nullptr;
  INiggleTracker* niggles_ = nullptr;
  IGroupController* group_ = nullptr;
  ITargetState* tracker_ = nullptr;
  IThreatAssessment* threat_ = nullptr;
  ICargoContainer* hold_ = nullptr;
  IDamageStatus* damage_ = nullptr;
  ISensorContacts* contacts_ = nullptr;
  ICrimeAndLaw* law_ = nullptr;
  ILocationInformation* location_ = nullptr;
  IChatterSpeaker* chatter_ = nullptr;
  // The order the group's other ships get when this one departs.
  std::unique_ptr<CodeResponse> jump_;
  UpdateSlot shiftSlot_;
  static const UpdatePass<AIJumpAway, &AIJumpAway::shiftSlot_, const oMatrix44&, &AIJumpAway::FrameShift> kShiftPass;

  float escape_ = 0.0f;
  oVector4 start_ = oVector4::Zero();
  oVector4 waypoint_ = oVector4::Zero();
  float hullChance_ = 0.0f;
  float shieldChance_ = 0.0f;
  float hullLow_ = 0.0f;
  float shieldLow_ = 0.0f;
  bool hullConsidered_ = false;
  bool shieldsConsidered_ = false;
  bool policeConsidered_ = false;
  float delay_ = -1.0f;
  float policeTimer_ = 0.0f;
  float departure_ = 0.0f;
  bool departed_ = false;
  bool jumping_ = false;
  bool hullTriggered_ = false;
  bool urgent_ = false;
  bool authorityAnnounced_ = false;
  int32_t lastCargoCount_ = -1;
  uint64_t destination_ = 0;
  oMatrix44d destinationFrame_ = oMatrix44d::Identity();
  bool destinationChosen_ = false;
};
