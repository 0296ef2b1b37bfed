// The AI behaviours of piracy, on both sides of the gun. Each is an
// activity of the pilot object's state machines; its record's fields start
// at +4 (flags words use their low byte only):
//
//   AIPiracyResponse   +4 flags (unread), +8 minimum and +12 maximum
//                      compliance chance (f32), +16 minimum and +20 maximum
//                      entries to dump (i32), +24 comply and +44 refuse
//                      response. A demand (message kind 3) is met with
//                      probability min + temperament x (max - min): up to
//                      n legal entries (n drawn in [min, max]) leave the
//                      hold and the pilot complies at the sender; otherwise
//                      it refuses. A ship whose law record names a linked
//                      ship (or that has none) dumps nothing.
//   AIEjectCargo       +4 flags (bit 0 answer demands, bit 1 low shields,
//                      bit 2 low hull), +8 compliance chance, +12 shield and
//                      +16 hull threshold (fractions), +20 comply response.
//                      Every 0.5 s it dumps all cargo when a threshold is
//                      above what is left of shields or hull.
//   AICargoManagement  +4 flags (bit 0 empty the hold, bit 1 fill it, bit 3
//                      mix the second class in), +8 minimum and +12 maximum
//                      fill level; all its work is in Start (its list is
//                      idle).
//   AIAttackTarget     +4 flags (bit 0 watch for dropped cargo), +8 non-zero
//                      gives the attack the pilot's own ship as target.
//                      Attacks the tracker's target until it is gone or has
//                      dropped canisters worth the satisfaction threshold
//                      (m + m x temperament - m x skill, m a quarter of its
//                      cargo's value), checked every second; then the
//                      pilot's default state.
//
//   AIPirate           +4 flags (bit 0 require a known bounty, bit 1 rob:
//                      candidates may become victims, bit 2 allow police
//                      and military ships, bit 3 reject ships without an
//                      AI pilot, bit 4 announce and hurry, bit 5 reject
//                      ships with an AI pilot), +8 relative-strength mask,
//                      +12 demand time (s), +16 default and +20 alternative
//                      minimum cargo value (i32), +24 minimum and +28
//                      alternative minimum known value (u32), +32 chance of
//                      letting a candidate go, +36 approach distance (m),
//                      +40 demand and +60 release response. Searches the
//                      contacts every second for the nearest acceptable
//                      ship, flies up to it, demands (or lets it go) and
//                      counts the canisters the victim drops against the
//                      satisfaction threshold until satisfied or its
//                      patience runs out; messages of kind 7 (cooperating)
//                      and 8 (refusing) answer the demand.
//   AIScoopCargo       +4 flags (bit 1 skip claimed canisters, bit 2 marked
//                      canisters, bit 3 unmarked ones, bit 4 unmarked ones
//                      approached with the attack duty, bit 5 the pilot's
//                      own mining chunks too, and the formation cleared
//                      after a pickup), +8 collection range (m), +12
//                      collection response. Every 0.5 s while the hold has
//                      room and the ship has no target it picks the nearest
//                      canister of the knowledge's set (those the last
//                      target dropped by their worth) and flies to it; the
//                      scoop goes down within 200 m and the pickup is taken
//                      inside 1.25 times the ship's physics radius, or
//                      given up after 15 s near it.
//
// The value of a hold is the sum of its entries' item value figures (the
// first word of the definition's market record, one figure an entry); an
// entry without an item or figure adds nothing. Services are found through
// the pilot object's parents at construction; a missing one skips the step
// that needs it. Game thread.
#pragma once

#include <cstdint>

#include "game/ai_pilots/updating_activity.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_comms.h"
#include "src/core/containers/array.h"

class GenericParamTable;
class IAIKnowledge;
class IAIPilot;
class ICargoContainer;
class IChatterSpeaker;
class ICrimeAndLaw;
class IDamageStatus;
class IGroupController;
class IItemDatabase;
class ILocationInformation;
class IModuleProvider;
class IShipControl;
class ISpaceLocationAdmin;
class IThreatAssessment;
class ISensorContacts;
class ITacticSets;
class ITargetCalculation;
class ITargetState;
class ItemHandle;
struct PilotResponse;

namespace piracy {

// The message kind of a pirate's demand.
constexpr int32_t kDemandMessage = 3;

// The value figure of an item (0 without one).
int32_t ValueFigure(const ItemHandle& item);
// The value of a hold's cargo (0 for none, or without an item database).
int32_t HoldValue(const ICargoContainer* hold, const IItemDatabase* items);
// The satisfaction threshold over a cargo value: m + m t - m s, m = value / 4.
float SatisfactionThreshold(int32_t cargoValue, float temperament, float skill);

// The live canisters among the contacts that the ship dropped: the sum of
// their items' value figures, and those whose figure is at least 1.
struct DroppedCargo {
  int32_t sum = 0;
  int32_t counted = 0;
  oArray<GameObjectHandle> kept;
  // Whether the drop meets the threshold: a threshold of 0 or below (a
  // pilot more skilled than 1 + its temperament) still wants one counted
  // canister.
  bool Satisfies(float threshold) const {
    return static_cast<float>(sum) >= threshold && (threshold > 0.0f || counted > 0);
  }
};
DroppedCargo CountDroppedCargo(const ISensorContacts* contacts, const GameObjectHandle& dropper);
// Satisfied by a victim: its three known values become unknown (third,
// first, second), "AIPirate:CargoToCollect" the count of kept canisters,
// each marked for collection in the knowledge's set.
void MarkCargoToCollect(IAIKnowledge* knowledge, GenericParamTable* table, const DroppedCargo& dropped);
void ForgetValues(IAIKnowledge* knowledge, const GameObjectHandle& ship);
// How many entries to dump: the minimum, or drawn in [minimum, maximum]
// when the maximum is larger.
int32_t EntriesToDump(int32_t minimum, int32_t maximum);
// Up to n entries leave the hold in its order; with skipIllegal those
// illegal in the current location stay.
void JettisonEntries(ICargoContainer* hold, const ILocationInformation* location, int32_t n, bool skipIllegal);

}  // namespace piracy

class AIPiracyResponse final : public UpdatingActivity<AIPiracyResponse>, private IShipCommsListener {
 public:
  static constexpr const char* kClassName = "AIPiracyResponse";
  AIPiracyResponse(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~AIPiracyResponse() override;
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  // Its list is idle: the work is in the listener.
  bool Update(float) { return false; }
  float ComplianceChance() const { return chance_; }
  const GameObjectHandle& DemandingShip() const { return demanding_; }

 private:
  void OnCommsMessage(const GameObjectHandle& sender, int32_t kind, const char* text) override;
  void DumpCargo(const GameObjectHandle& sender);

  IAIPilot* pilot_ = nullptr;
  IShipComms* comms_ = nullptr;
  ICargoContainer* hold_ = nullptr;
  ICrimeAndLaw* law_ = nullptr;
  ILocationInformation* location_ = nullptr;
  GameObjectHandle demanding_;
  float chance_ = 0.0f;
  bool listening_ = false;
};

class AIPirate final : public UpdatingActivity<AIPirate>, private IShipCommsListener {
 public:
  static constexpr const char* kClassName = "AIPirate";
  static constexpr float kSearchInterval = 1.0f;
  static constexpr float kApproachInterval = 5.0f;
  static constexpr float kHoldBack = 100.0f;
  static constexpr float kFarAway = 1000000.0f;
  static constexpr int32_t kCooperating = 7;
  static constexpr int32_t kRefusing = 8;
  AIPirate(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~AIPirate() override;
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  bool Update(float dt);
  const GameObjectHandle& Candidate() const { return candidate_; }
  const GameObjectHandle& Victim() const { return victim_; }
  float Threshold() const { return threshold_; }
  int32_t MinimumCargoValue() const { return minCargo_; }
  float DemandTimer() const { return demand_; }

 private:
  void OnCommsMessage(const GameObjectHandle& sender, int32_t kind, const char* text) override;
  void Search(float dt);
  bool Acceptable(const GameObjectHandle& contact, const RadarContact& record) const;
  void ApproachCandidate(float speed);
  void Approach(float dt);
  void Demand(float dt);
  void ReleaseNotice(const GameObjectHandle& ship) const;

  IAIPilot* pilot_ = nullptr;
  ITacticSets* tactics_ = nullptr;
  ISensorContacts* contacts_ = nullptr;
  IAIKnowledge* knowledge_ = nullptr;
  IShipComms* comms_ = nullptr;
  IThreatAssessment* threat_ = nullptr;
  IChatterSpeaker* chatter_ = nullptr;
  IDamageStatus* damage_ = nullptr;
  IShipControl* control_ = nullptr;
  ISpaceLocationAdmin* admin_ = nullptr;
  GenericParamTable* table_ = nullptr;
  IGroupController* group_ = nullptr;
  IItemDatabase* items_ = nullptr;
  IModuleProvider* modules_ = nullptr;
  ITargetState* tracker_ = nullptr;
  bool listening_ = false;

  float search_ = -1.0f;
  bool cargoScanner_ = false;
  bool warrantScanner_ = false;
  GameObjectHandle victim_;
  GameObjectHandle candidate_;
  float demand_ = -1.0f;
  bool cooperating_ = false;
  bool refusing_ = false;
  int32_t candidateValue_ = 0;
  float threshold_ = 0.0f;
  float patience_ = -1.0f;
  int32_t dropped_ = 0;
  bool enemyAnnounced_ = false;
  int32_t minCargo_ = 0;
};

class AIScoopCargo final : public UpdatingActivity<AIScoopCargo> {
 public:
  static constexpr const char* kClassName = "AIScoopCargo";
  static constexpr float kPickInterval = 0.5f;
  static constexpr float kScoopDistance = 200.0f;
  static constexpr float kGiveUpTime = 15.0f;
  static constexpr float kTakeFactor = 1.25f;
  static constexpr float kNoScore = 100000.0f;
  AIScoopCargo(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  bool Update(float dt);
  const GameObjectHandle& Pickup() const { return pickup_; }
  bool Collecting() const { return collecting_; }
  float TimeNear() const { return near_; }

 private:
  void Choose();
  void Take();
  void Finish();
  bool GivenUp(const GameObjectHandle& object) const;

  IAIPilot* pilot_ = nullptr;
  ITacticSets* tactics_ = nullptr;
  ISensorContacts* contacts_ = nullptr;
  IAIKnowledge* knowledge_ = nullptr;
  ICargoContainer* hold_ = nullptr;
  IShipControl* control_ = nullptr;
  GenericParamTable* table_ = nullptr;
  IItemDatabase* items_ = nullptr;
  ITargetState* tracker_ = nullptr;
  GameObjectHandle pickup_;
  float near_ = 0.0f;
  float pick_ = -1.0f;
  oArray<GameObjectHandle> givenUp_;
  bool collecting_ = false;
  bool resume_ = false;
};

class AIEjectCargo final : public UpdatingActivity<AIEjectCargo>, private IShipCommsListener {
 public:
  static constexpr const char* kClassName = "AIEjectCargo";
  static constexpr float kCheckInterval = 0.5f;
  AIEjectCargo(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~AIEjectCargo() override;
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  bool Update(float dt);

 private:
  void OnCommsMessage(const GameObjectHandle& sender, int32_t kind, const char* text) override;
  void DumpCargo();

  IAIPilot* pilot_ = nullptr;
  IShipComms* comms_ = nullptr;
  ICargoContainer* hold_ = nullptr;
  IDamageStatus* damage_ = nullptr;
  ITargetCalculation* targeting_ = nullptr;
  GameObjectHandle demanding_;
  float timer_ = 0.0f;
  bool listening_ = false;
};

class AICargoManagement final : public UpdatingActivity<AICargoManagement> {
 public:
  static constexpr const char* kClassName = "AICargoManagement";
  AICargoManagement(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  // Its list is idle.
  bool Update(float) { return false; }

 private:
  ICargoContainer* hold_ = nullptr;
};

class AIAttackTarget final : public UpdatingActivity<AIAttackTarget> {
 public:
  static constexpr const char* kClassName = "AIAttackTarget";
  static constexpr float kCheckInterval = 1.0f;
  AIAttackTarget(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  bool Update(float dt);
  float Threshold() const { return threshold_; }
  int32_t TargetCargoValue() const { return cargoValue_; }
  bool Satisfied() const { return satisfied_; }

 private:
  IAIPilot* pilot_ = nullptr;
  ITacticSets* tactics_ = nullptr;
  ITargetCalculation* targeting_ = nullptr;
  ISensorContacts* contacts_ = nullptr;
  IAIKnowledge* knowledge_ = nullptr;
  IChatterSpeaker* chatter_ = nullptr;
  IItemDatabase* items_ = nullptr;
  IGroupController* group_ = nullptr;
  GenericParamTable* table_ = nullptr;
  ITargetState* tracker_ = nullptr;
  int32_t cargoValue_ = 0;
  float threshold_ = 0.0f;
  int32_t dropped_ = 0;
  float timer_ = -1.0f;
  bool satisfied_ = false;
};
