// AttackDuty: fights one target. While it runs, its update (activity
// update hub) keeps the combat target (targeting state 1) and the steering
// target (state 0) on the target, sends the unit seeking ("Seek Target")
// when the radar loses it and, a jump delay after an engagement, has the
// pilot "Jump" every frame; gives up ("IdleFlight", the pilot's default
// state "Jump") when the ship has had no usable guns or no engines for too
// long; has a pilot who does not enforce the law "Jump" from a target
// whose faction stands at 25 or less towards the pilot's ship, and "Patrol
// Wait Near Station" while the target is in a station's zone; and
// otherwise chooses a tactic set, weighs its tactics on the
// situation record, picks one and one of its manoeuvres, whose name becomes
// the unit's state. A tactic is used at most its allowed times within its
// use window and is not picked again once its repeats are spent; a
// manoeuvre named "*_End" makes the choice again every frame the unit stays
// in it. Each choice also picks what to shoot: the target, or, on a body
// that is no ship or a ship more than five times the attacker's size, the
// target or one of its live targetable modules.
//
// The ship's services come through BindShip; a duty without them scores
// and starts as before and its update does nothing. Game thread.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "game/ai_pilots/code_response.h"
#include "game/ai_pilots/duty.h"
#include "game/ai_pilots/simple_duties.h"
#include "game/interfaces/situation_assessment.h"
#include "game/interfaces/tactic_data.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix.h"
#include "src/core/text/string.h"

class GameObject;
class IAIIntent;
class IChatterSpeaker;
class IShipEvents;
class ISensorContacts;
class ITacticCatalogue;
class ITargetState;
struct TacticData;
struct TacticSetData;

// What the attack reads and writes beside the duty services (null where
// the ship has none).
struct AttackShip {
  ITargetState* combat = nullptr;  // targeting state 1
  ISituationAssessment* situation = nullptr;
  const ITacticCatalogue* catalogue = nullptr;
  IAIIntent* intent = nullptr;
  const ISensorContacts* radar = nullptr;
  IChatterSpeaker* chatter = nullptr;
  IShipEvents* events = nullptr;  // told of a new tactic's message
  GameObjectHandle own;           // the attacker's own ship
};
// The services of a ship's game object: its own interfaces, then its
// parents'.
AttackShip AttackShipOf(GameObject* object);

class AttackDuty final : public Duty {
 public:
  explicit AttackDuty(IUnitController* unit);
  ~AttackDuty() override;
  void BindShip(const DutyShip& ship, const AttackShip& attack);
  oStringA Name() const override { return oStringA("Attack duty"); }
  // The weight while the target is fully live.
  oVector4 Evaluate(float) override;
  uint32_t Key() const override { return 5; }
  oVector4 InterruptFactor(uint32_t) const override { return oVector4(0.8f, 0.0f, 0.0f, 0.0f); }
  // Resumes the state it left for a reaction, else starts afresh and says
  // "AttackDutyStart" to the target; leaves look-ahead and ignores no
  // body; reads the pilot's limits; intent 3 on the target; hardpoints out.
  void Start() override;
  // Intent 0 and the intent's local byte 0.
  void Stop() override;
  // Registers once the target is going live or later, unless disabled.
  void SetTarget(const GameObjectHandle& target, bool disabled);
  // True when the attack is over.
  bool Update(float dt);
  bool FrameShift(const oMatrix44& shift);

  const GameObjectHandle& Target() const { return target_; }
  const TacticData* CurrentTactic() const { return tactic_; }
  const oStringA& TacticName() const { return tacticName_; }
  int32_t RepeatsLeft() const { return repeats_; }
  const char* EndState() const { return endState_; }
  float ManoeuvreTimer() const { return manoeuvreTimer_; }
  const oStringA& ResumeState() const { return resumeState_; }
  const oStringA& SetName() const { return setName_; }
  bool IsEngaged() const { return engaged_; }
  float LostTime() const { return lostTime_; }
  float StallLimit() const { return stallLimit_; }
  float JumpDelay() const { return jumpDelay_; }
  float Skill() const { return skill_; }
  // The smoothed weight of the candidate of that index (0 outside).
  float WeightAt(uint32_t index) const;
  uint32_t WeightCount() const { return static_cast<uint32_t>(weights_.size()); }
  float TotalWeight() const { return total_; }

  static constexpr int32_t kUpdateList = -1;
  UpdateSlot updateSlot_;
  UpdateSlot shiftSlot_;

 private:
  struct Weight {
    float smoothed = 0.0f;
    std::deque<float> uses;  // the windows still open, seconds left
  };

  void ResetTactics();
  // The pair's value at the pilot's skill: a + skill x (max(a, b) - a).
  float AtSkill(const float pair[2]) const;
  float Fit(float base, const SituationCondition* conditions, uint32_t count) const;
  bool GroupsFire(const SituationConditionGroup* groups, uint32_t count) const;
  bool IsInterrupted(const TacticData* tactic) const;
  void ChooseSet();
  // The candidates' weights for this frame; their count.
  uint32_t WeighTactics(float dt);
  const TacticData* Candidate(uint32_t index) const;
  oStringA CandidateName(uint32_t index) const;
  void PickManoeuvre(const TacticData& tactic);
  // The pilot gives up: the unit idles, the pilot's default becomes "Jump".
  bool GiveUp();
  // The law's reasons for the pilot to leave the target.
  void CheckLaw() const;
  void Respond(const CodeResponse& response) const;
  void WriteAvoidance() const;
  // What to shoot: the target, or, when it is no ship or more than five
  // times the attacker's size, one of its live targetable modules, each
  // with the same chance as the target itself.
  GameObjectHandle ChooseCombatObject() const;

  DutyShip ship_;
  AttackShip attack_;
  GameObjectHandle target_;
  float skill_ = 0.0f;
  float stallLimit_ = 60.0f;
  float idleLimit_ = 60.0f;
  float jumpDelay_ = 10.0f;
  float stallTime_ = 0.0f;
  float idleTime_ = 0.0f;
  float lostTime_ = 0.0f;
  oMatrix44 savedTarget_ = oMatrix44::Identity();
  bool engaged_ = true;
  bool lostTimer_ = false;
  bool notAvoiding_ = true;
  const TacticData* tactic_ = nullptr;
  oStringA tacticName_;
  int32_t repeats_ = -1;
  const char* endState_ = nullptr;
  const char* endStateCopy_ = nullptr;
  float manoeuvreTimer_ = 0.0f;
  const TacticSetData* set_ = nullptr;
  int32_t setIndex_ = -1;
  oStringA setName_;
  std::vector<Weight> weights_;
  float total_ = 0.0f;
  oStringA resumeState_;
  SituationRecord situation_{};
  std::unique_ptr<CodeResponse> jump_;
  std::unique_ptr<CodeResponse> waitNearStation_;
};
