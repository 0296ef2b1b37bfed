// AIIntent: the component that holds what an AI ship intends towards
// another object (a replicated mode and target: 0 none, 2 investigate, 3
// attack; duties set it) and answers the offences the ship commits
// (IAIIntent).
//
// An offence (ReportOffence) is ignored for kind 15, for kind 5 with amount
// 0 and in a system without laws. Otherwise the ship's place is kept as the
// offence location and the witnesses are counted: candidates whose sensors
// fully resolve the ship, the law-enforcement unit that reported it (found
// from the reporting object up its parents) and the first station with a
// holding area (or without docking) nearer than 5000 m. The response due
// follows the system's security, the offence amount within its range and
// the ship's own threat score; ships already answering and the response
// still owed are taken off, then the candidates, nearest first, are asked
// to attack (witnessed) or to investigate (unwitnessed) until the strength
// is spent. What remains is owed: the witnessed or unwitnessed account, and
// the response delay (rescaled when one is running).
//
// The update (in the activity update hub, subscribed only when the faction
// directory was found for the ship) runs down the time flag A keeps, which
// lowers the flag when it ends, and the response delay; every 0.5 s it
// spends what is owed on the candidates: witnessed, the nearest ships not
// attacking are asked to attack; unwitnessed, the ships nearest the place
// of the offence that are idle and rated 4 or less are asked to
// investigate; each takes its threat score off, until nothing is owed.
//
// SetFlagA, RequestInvestigation and RequestAttack are remote methods run
// on the machine with authority over the ship (at once when that is this
// one); an offender that is not live is refused with a log line (once per
// component). A changed replicated value is marked for the next gathering
// on the authority machine.
//
// When the candidates do not answer all that is owed, and fewer of them
// are near than the block's maximum number of responders, the response
// delay (once below 0.05 s) lets a wave of police come in, one ship for
// each responder slot left while anything is owed: each drawn from the
// police table (the dearest entry below what is owed, at most 6 for an
// unwitnessed offence; else the cheapest), made 8000 m from this ship in a
// random direction (a 400 m box moved clear of what the broadphase finds),
// of the location's controlling faction (or the power it answers to),
// named after that power, with a pilot in "Police Patrol Attack"
// (witnessed: it attacks this ship) or "Police Patrol" (unwitnessed: it
// investigates the offence location). Its cost comes off what is owed.
// Until the location lists every ship of a wave (one a frame), the update
// does nothing else; a summoned ship that is gone is given up.
//
// Parameter block (48 bytes): two leading words; the maximum number of
// responders (u32); the response delay, response strength and offence
// amount ranges (f32 pairs); the police table (pointer and count of
// 12-byte entries: prototype name, module setting, cost); the time flag A
// keeps the timing field (f32). A block that is short, holds a range value
// that is not finite, or whose police table does not lie in the resource
// arena with finite costs is refused with a log line, and every value is
// then 0.
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/ai_intent.h"
#include "game/interfaces/crime_and_law.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/vector.h"
#include "src/core/memory/ptr32.h"

class IBroadphaseBoxQuery;
class IChatterSpeaker;
class ILocationInformation;
class ISpaceLocationAdmin;
class ITargetCalculation;
class IThreatAssessment;
class IUnitController;
template <class... Args>
class TypedRemoteMethod;

// One police table entry: the prototype to create, the module setting and
// the cost the ship takes off the response owed.
struct AIIntentPoliceEntry {
  Ptr32<const char> prototype;
  uint32_t moduleSetting;
  float cost;
};
static_assert(sizeof(AIIntentPoliceEntry) == 12, "a police table entry is 12 bytes");

struct AIIntentData {
  uint32_t unread[2];
  uint32_t maxResponders;
  float delayMin, delayMax;
  float strengthMin, strengthMax;
  float amountMin, amountMax;
  Ptr32<const AIIntentPoliceEntry> police;
  uint32_t policeCount;
  float flagTiming;
};
static_assert(sizeof(AIIntentData) == 48, "the intent block is 48 bytes");

namespace ai_intent {

struct Response {
  float strength;
  float delay;
};

// The response an offence is due: security in percent, the offence amount,
// the ship's threat score, whether it was witnessed and whether a station
// was near.
Response ResponseValue(const AIIntentData& data, float security, float amount, float threat, bool witnessed,
                       bool stationNear);

// The most an unwitnessed offence's police ship may cost.
inline constexpr float kUnwitnessedCostCap = 6.0f;
// The police table entry to summon for what is owed: the largest cost
// above 0 and below the strength (and, unwitnessed, at most 6), the first
// of equals; else the smallest cost above 0 (the first of equals); -1 when
// no entry costs anything.
int32_t ChoosePoliceEntry(const AIIntentPoliceEntry* table, uint32_t count, bool witnessed, float strength);

// The most moves a box makes to come clear.
inline constexpr int32_t kMaxBoxMoves = 64;
// Moves the box (keeping its size) until the broadphase finds nothing in
// it, each time to 1 m beyond the found object's maximum corner on every
// axis; at most kMaxBoxMoves moves, after which it stays where it is.
// True when nothing was in the box at first (or there is no broadphase).
bool MoveBoxClearOfObstacles(oAabb* box, const IBroadphaseBoxQuery* broadphase, int32_t* moves = nullptr);

}  // namespace ai_intent

class AIIntent final : public ComponentBase, public IAIIntent {
 public:
  static constexpr const char* kClassName = "AIIntent";
  static constexpr uint32_t kClassKey = 0x2CBC9463u;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr float kStationWitnessRange = 5000.0f;
  static constexpr const char* kInvestigateLine = "Police_ArriveInvestigate";
  static constexpr const char* kReinforcementLine = "Police_ArriveReinforcement";
  static constexpr const char* kAttackState = "Police Patrol Attack";
  static constexpr float kEvaluationPeriod = 0.5f;
  // Police are summoned once the response delay is below this (s).
  static constexpr float kWaveDelay = 0.05f;
  // How far from this ship police arrive (m), and half the size of the box
  // their place is cleared in.
  static constexpr float kPoliceDistance = 8000.0f;
  static constexpr float kPoliceBoxHalfSize = 200.0f;
  static constexpr const char* kPilotPrototype = "AIPilot";
  static constexpr const char* kPoliceChatter = "ChatterGenericPolice";
  static constexpr const char* kPatrolState = "Police Patrol";

  AIIntent(GameObject* owner, const void* data);
  ~AIIntent() override;

  void ReportOffence(int32_t kind, const GameObjectHandle& object, float amount) override;
  void SetIntent(int32_t mode, const GameObjectHandle& target) override;
  int32_t GetIntentMode() const override { return mode_; }
  uint8_t GetLocalByte() const override { return localByte_; }
  void SetLocalByte(uint8_t value) override { localByte_ = value; }
  GameObjectHandle GetIntentTarget() const override { return target_; }
  bool GetFlagA() const override { return flagA_; }
  void SetFlagA(bool value) override;
  bool GetFlagB() const override { return flagB_; }
  const oArray<GameObjectHandle>& Candidates() const override { return candidates_; }
  void RequestInvestigation(const GameObjectHandle& offender) override;
  void RequestAttack(const GameObjectHandle& offender) override;

  // The nearby ships that may respond, as their keeper lists them.
  void KeepCandidates(const oArray<GameObjectHandle>& candidates) { candidates_ = candidates; }

  // Spends what is owed; never ends.
  bool Update(float dt);

  const AIIntentData& Parameters() const { return data_; }
  bool IsDirty() const { return dirty_; }
  float WitnessedOwed() const { return witnessedOwed_; }
  float UnwitnessedOwed() const { return unwitnessedOwed_; }
  float ResponseDelay() const { return responseDelay_; }
  float PreviousDelay() const { return previousDelay_; }
  float TimingField() const { return timing_; }
  const ScanRecord& OffenceLocation() const { return offenceLocation_; }
  // Police ships summoned and not yet listed by the location.
  const oArray<GameObjectHandle>& PendingPolice() const { return pending_; }
  // Makes a police ship for what is owed (see the head of this file); its
  // cost in *cost (0 and an empty handle when none was made).
  GameObjectHandle SpawnPolice(bool witnessed, float strength, float* cost);
  bool Subscribed() const;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  void GatherChangesAsAuthority() override;

  UpdateSlot slot_;
  static const UpdatePass<AIIntent, &AIIntent::slot_, float, &AIIntent::Update> kPass;

 private:
  bool LiveOffender(const GameObjectHandle& offender);
  void ApplyFlagA(bool value);
  void InvestigateHere(const GameObjectHandle& offender);
  void AttackHere(const GameObjectHandle& offender);
  void Changed();
  // Counts the witnesses; the reporting unit's object and whether a
  // station was near come back.
  int32_t CountWitnesses(const GameObjectHandle& object, GameObjectHandle* unit, bool* stationNear) const;
  // The candidates nearest the point first (those without a place last).
  oArray<GameObjectHandle> CandidatesByDistance(const oVector4& point) const;
  void SpendWitnessed();
  void SpendUnwitnessed();
  // A wave while something is owed, slots are left and the delay allows.
  void SummonWave(bool witnessed, float* owed);
  // True while a summoned ship is still to be listed by the location.
  bool WaitForPending();
  bool TableInArena() const;

  AIIntentData data_ = {};
  int32_t mode_ = 0;
  GameObjectHandle target_;
  bool flagA_ = false;
  bool flagB_ = false;
  bool dirty_ = false;
  uint8_t localByte_ = 0;
  bool refusalLogged_ = false;
  float witnessedOwed_ = 0.0f;
  float unwitnessedOwed_ = 0.0f;
  float responseDelay_ = -1.0f;
  float previousDelay_ = -1.0f;
  float timing_ = -1.0f;
  float evaluation_ = -1.0f;
  bool factionDirectory_ = false;
  ScanRecord offenceLocation_;
  oArray<GameObjectHandle> candidates_;
  oArray<GameObjectHandle> pending_;
  bool spawnRefusalLogged_ = false;

  ILocationInformation* system_ = nullptr;
  ISpaceLocationAdmin* admin_ = nullptr;
  IThreatAssessment* threat_ = nullptr;
  ICrimeAndLaw* law_ = nullptr;
  ITargetCalculation* targeting_ = nullptr;
  IChatterSpeaker* chatter_ = nullptr;
  IUnitController* unit_ = nullptr;

  TypedRemoteMethod<bool>* flagMethod_ = nullptr;
  TypedRemoteMethod<GameObjectHandle>* investigateMethod_ = nullptr;
  TypedRemoteMethod<GameObjectHandle>* attackMethod_ = nullptr;
};
