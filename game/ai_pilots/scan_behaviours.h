// AIScanShips: the AI behaviour that scans other ships. Record from +4:
// flags (bit 0 bounty scan, bit 1 cargo scan, bit 2 warrant scan, bit 3
// skip weak contacts), +8 second flags (bit 0 look for illegal cargo, bit 1
// ships only and stop-and-search announcements, bit 2 the nearest ship at
// speed 350 without the rank test, bit 4 an idle response when nothing is
// found, bit 5 keep the scanned list), +12 search range (m), +16 minimum
// and +20 maximum pause (s), +24 approach distance (m), +28 scan range (m),
// +32 investigation search range (m), +36 minimum and +40 maximum idle
// time (s), +44 ship preference chance, +48 jurisdiction radius (m; above
// 1 it bounds the targets around the nearest faction object), +52 a word
// it does not read, +56 no-bounty, +76 cleared and +96 idle response.
//
// It picks a contact (farther ships more likely, or the nearest), flies to
// the approach distance and scans while the target lies strictly within
// 30 degrees of the nose and inside the scan range; the scan takes the
// fitted scanners' time (3 s for a canister). Results go to the pilot's
// knowledge: the bounty (first value), the bounties everywhere (second)
// and the cargo's value (third, 100 for illegal goods). A police or
// military pilot also answers the incidents its law service queues: it
// flies to 400 m short of the place and searches the ships around it.
// Its second list (the frame shift) re-bases the investigation point.
//
// AIScanReaction: the AI behaviour that notices the own ship being scanned.
// Record from +4: the law-enforcement response (20 bytes), the response to
// other scanners (+24), +44 minimum and +48 maximum reaction delay (f32, s),
// +52 hardpoints time (f32, s), +56 deploy-hardpoints mode (its low byte).
//
// The reaction delay is min + skill x (max - min). Once the ship has been
// scanned without a break for longer than that, the pilot performs the
// law-enforcement response when a police or military ship scans it, else
// the other one, and the behaviour finishes; inside a station's docking
// area it waits instead. In deploy-hardpoints mode it deploys the
// hardpoints for the hardpoints time (telling the scanner's group, or its
// own when the sensors have no selected target) and goes on watching.
// A break in the scan restarts the delay.
//
// Services are found through the pilot object's parents at construction; a
// missing one skips the step that needs it. Game thread.
#pragma once

#include <cstdint>

#include "game/ai_pilots/updating_activity.h"
#include "src/core/containers/array.h"
#include "src/core/maths/matrix.h"

class IAIIntent;
class IAIKnowledge;
class IAIPilot;
class IChatterSpeaker;
class ICrimeAndLaw;
class ILocationInformation;
class IModuleProvider;
class IObstacleAvoidance;
class ISpaceLocationAdmin;
class ITacticSets;
class ITargetState;
class IThreatAssessment;
class IGroupController;
class IIncomingScans;
class ISensorContacts;
class IShipControl;
class IShipDocking;

class AIScanShips final : public UpdatingActivity<AIScanShips> {
 public:
  static constexpr const char* kClassName = "AIScanShips";
  static constexpr float kConeDegrees = 30.0f;
  static constexpr float kOutOfConeLimit = 5.0f;
  static constexpr float kCanisterScanTime = 3.0f;
  static constexpr float kApproachSpeed = 350.0f;
  static constexpr uint32_t kScannedLimit = 31;
  static constexpr float kInvestigationOffset = 400.0f;
  static constexpr float kArrivalDistance = 500.0f;
  static constexpr float kFactionObjectRange = 20000.0f;
  static constexpr float kFoundDelay = 5.0f;
  static constexpr float kLawCheckInterval = 0.5f;
  static constexpr int32_t kRankMargin = 5;
  static constexpr float kAlliedStanding = 80.0f;

  AIScanShips(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~AIScanShips() override;
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  bool Update(float dt);
  bool FrameShift(const oMatrix44& shift);

  // The words a stop-and-search announcement is made with at a standing
  // (null: no standing known).
  static const char* AnnouncementFor(const float* standing);

  const GameObjectHandle& Target() const { return target_; }
  float NeededScanTime() const { return neededTime_; }
  float ScanTime() const { return scanTime_; }
  bool Scanning() const { return scanning_; }
  bool Investigating() const { return investigating_; }
  const oVector4& InvestigationPoint() const { return point_; }
  uint32_t ScannedCount() const { return scanned_.Count(); }
  float PauseTimer() const { return pause_; }
  float IdleTimer() const { return idle_; }
  bool Subscribed() const { return subscribed_; }

 private:
  struct Pose {
    oVector4 position, forward;
    oMatrix44 transform;
  };
  bool ShipPose(Pose* out) const;
  bool OutsideJurisdiction(const GameObjectHandle& object) const;
  void Abandon();
  void ClearScan();
  void Notify(uint8_t event) const;
  // True while the target lies inside the cone and the scan range.
  bool ProgressScan(float dt, const Pose& pose, const oVector4& there);
  void Complete();
  void CompleteShip();
  void CompleteCanister();
  bool HandledByAnother(const GameObjectHandle& object) const;
  bool BeginInvestigation(const Pose& pose);
  bool Excluded(const GameObjectHandle& contact, float signal, float relation);
  GameObjectHandle ChooseTarget(const Pose& pose, bool* skippedHandled);
  void Approach(const GameObjectHandle& chosen, const Pose& pose);
  void Announce(const GameObjectHandle& chosen) const;
  void NothingFound(const Pose& pose, bool skippedHandled);
  void SetIntent(int32_t mode, const GameObjectHandle& target) const;
  void Pause();
  bool Listed(const oArray<GameObjectHandle>& list, const GameObjectHandle& object) const;

  IAIPilot* pilot_ = nullptr;
  ITacticSets* tactics_ = nullptr;
  IAIKnowledge* knowledge_ = nullptr;
  IGroupController* group_ = nullptr;
  IThreatAssessment* threat_ = nullptr;
  IChatterSpeaker* chatter_ = nullptr;
  ISensorContacts* contacts_ = nullptr;
  ICrimeAndLaw* law_ = nullptr;
  ILocationInformation* location_ = nullptr;
  IShipControl* control_ = nullptr;
  IObstacleAvoidance* avoidance_ = nullptr;
  ISpaceLocationAdmin* admin_ = nullptr;
  IModuleProvider* modules_ = nullptr;
  IAIIntent* intent_ = nullptr;
  ITargetState* tracker_ = nullptr;
  UpdateSlot shiftSlot_;
  static const UpdatePass<AIScanShips, &AIScanShips::shiftSlot_, const oMatrix44&, &AIScanShips::FrameShift> kShiftPass;

  GameObjectHandle target_;
  oVector4 targetPosition_ = oVector4::Zero();
  float scanTime_ = 0.0f;
  float outOfCone_ = 0.0f;
  bool announced_ = false;
  bool cargoScanner_ = false;
  bool warrantScanner_ = false;
  uint8_t announcedKind_ = 0;
  bool kindSet_ = false;
  float cargoTime_ = 10.0f;
  float warrantTime_ = 10.0f;
  float neededTime_ = 3.0f;
  float pause_ = 2.0f;
  GameObjectHandle lastScanned_;
  bool investigating_ = false;
  bool travelling_ = false;
  oVector4 point_ = oVector4::Zero();
  oArray<GameObjectHandle> checked_;
  oArray<GameObjectHandle> scanned_;
  float idle_ = -1.0f;
  float lawCheck_ = -1.0f;
  GameObjectHandle factionObject_;
  float found_ = -1.0f;
  bool scanning_ = false;
  bool subscribed_ = false;
};

class AIScanReaction final : public UpdatingActivity<AIScanReaction> {
 public:
  static constexpr const char* kClassName = "AIScanReaction";
  AIScanReaction(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  bool Update(float dt);
  float ReactionDelay() const { return delay_; }
  bool HardpointsDeployed() const { return deployed_; }

 private:
  // The group told of the hardpoints: the scanner's, else the own one.
  IGroupController* HardpointsGroup() const;

  IAIPilot* pilot_ = nullptr;
  IIncomingScans* scans_ = nullptr;
  ISensorContacts* contacts_ = nullptr;
  IGroupController* group_ = nullptr;
  IShipControl* control_ = nullptr;
  IShipDocking* docking_ = nullptr;
  float delay_ = 0.0f;
  float timeLeft_ = 0.0f;
  float hardpointsLeft_ = 0.0f;
  bool deployed_ = false;
};
