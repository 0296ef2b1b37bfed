/*
 * Flies an attack on one target by choosing, again and again, a tactic and one of its manoeuvres.
 * Start joins the update and frame-shift passes and sets the time limits; Update then checks the
 * target, contact, weapons, engines and law before it looks at tactics. A choice runs from the
 * situation values to a tactic set, to smoothed weights, to a weighted draw, and ends in a unit
 * state and an object to shoot at. BindShip must come before Start, since it binds the hubs that
 * the slots join.
 */
#include "game/ai_pilots/attack_duty.h"

#include <strings.h>
#include <algorithm>
#include <cmath>

#include "engine/objects/game_object.h"
#include "engine/objects/wildcard_match.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/ai_pilots/control_demands.h"
#include "game/ai_pilots/duty_links.h"
#include "game/interfaces/ai_intent.h"
#include "game/interfaces/ai_pilot.h"
#include "game/interfaces/crime_and_law.h"
#include "game/interfaces/faction_relations.h"
#include "game/interfaces/obstacle_avoidance.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_comms.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/ship_physics.h"
#include "game/interfaces/ship_services.h"
#include "game/interfaces/tactic_catalogue.h"
#include "game/interfaces/target_calculation.h"
#include "game/interfaces/targetable_module.h"
#include "game/interfaces/unit_controller.h"
#include "src/core/serialisation/random.h"

namespace attack_duty {

// Situation values the duty watches: the usable beam and projectile
// weapons, and the thruster factor.
constexpr uint32_t kWeaponCount = 31;
constexpr uint32_t kEngines = 29;
// A target whose bounding radius exceeds this many times the attacker's
// may be shot at through its targetable modules.
constexpr float kModuleTargetSizeRatio = 5.0f;

using duty_links::Find;

using duty_links::Join;
using duty_links::Leave;

const UpdatePass<AttackDuty, &AttackDuty::updateSlot_, float, &AttackDuty::Update> kAttackUpdate;
const UpdatePass<AttackDuty, &AttackDuty::shiftSlot_, const oMatrix44&, &AttackDuty::FrameShift> kAttackShift;

// A tactic without a named manoeuvre could not put the unit into any state, so WeighTactics gives
// it no weight.
bool HasNamedManoeuvre(const TacticData& tactic) {
  for (uint32_t i = 0; i < tactic.manoeuvreCount; ++i) {
    if (tactic.manoeuvres.Get()[i].name.Get() != nullptr) return true;
  }
  return false;
}

// Both values are needed: a use count without a window limits just the picks in a row, through
// repeats_.
bool IsWindowed(const TacticData& tactic) { return tactic.usesAllowed > 0 && tactic.useWindow > 0.0f; }

}  // namespace attack_duty

// Services the object lacks stay null, and a null object gives an empty AttackShip; the duty tests
// each pointer before using it.
AttackShip AttackShipOf(GameObject* object) {
  using attack_duty::Find;
  AttackShip ship;
  if (object == nullptr) return ship;
  if (ITargetCalculation* targeting = Find<ITargetCalculation>(object)) ship.combat = targeting->GetTargetState(1);
  ship.situation = Find<ISituationAssessment>(object);
  ship.catalogue = Find<ITacticCatalogue>(object);
  ship.intent = Find<IAIIntent>(object);
  ship.radar = Find<ISensorContacts>(object);
  ship.chatter = Find<IChatterSpeaker>(object);
  ship.events = Find<IShipEvents>(object);
  ship.own = object->Handle();
  return ship;
}

AttackDuty::AttackDuty(IUnitController* unit) : Duty(unit) {
  if (DebugLabelValueRow* row = Display()) row->SetText(Name());
  // Built once and kept, because Update may hand them to the pilot on every frame while their
  // condition holds.
  jump_ = std::make_unique<CodeResponse>(0, 0, nullptr, "Jump", nullptr);
  waitNearStation_ = std::make_unique<CodeResponse>(0, 0, nullptr, "Patrol Wait Near Station", nullptr);
}

AttackDuty::~AttackDuty() {
  attack_duty::Leave(updateSlot_, attack_duty::kAttackUpdate);
  attack_duty::Leave(shiftSlot_, attack_duty::kAttackShift);
}

void AttackDuty::BindShip(const DutyShip& ship, const AttackShip& attack) {
  ship_ = ship;
  attack_ = attack;
  updateSlot_.BindHub(ship.updateHub);
  shiftSlot_.BindHub(ship.shiftHub);
  // Ahead of the flight commands (list 0): the avoidance thrust the update
  // writes is the base that the manoeuvre's commands then overwrite.
  SubscriberSlot::MoveToList(updateSlot_, attack_duty::kAttackUpdate, kUpdateList);
}

// The weight sits in x. It is 0 until the target is fully live, although SetTarget may register
// the duty earlier, while the target is still going live.
oVector4 AttackDuty::Evaluate(float) { return oVector4(target_.IsFullyLive() ? weight_ : 0.0f, 0.0f, 0.0f, 0.0f); }

void AttackDuty::SetTarget(const GameObjectHandle& target, bool disabled) {
  target_ = target;
  if (target.IsGoingLiveOrLater() && !disabled && !IsRegistered()) Register();
}

// Clears the running tactic but keeps the chosen set and its weights, so recorded uses still
// count. With tactic_ null, Update does not wait for a timer and chooses at once; repeats_ at -1
// means no limit on picks in a row.
void AttackDuty::ResetTactics() {
  tactic_ = nullptr;
  tacticName_ = oStringA();
  repeats_ = -1;
  endState_ = nullptr;
  endStateCopy_ = nullptr;
  manoeuvreTimer_ = 0.0f;
}

void AttackDuty::Start() {
  attack_duty::Join(updateSlot_, attack_duty::kAttackUpdate);
  attack_duty::Join(shiftSlot_, attack_duty::kAttackShift);
  IUnitController* unit = Unit();
  const oStringA previous = unit != nullptr ? unit->PreviousMotivationName() : oStringA();
  // resumeState_ is the last state this duty gave the unit. On this path the tactic, its timer and
  // the stall, idle and lost times carry on unchanged; otherwise they are reset for a new attack.
  if (strcasecmp(previous.Text(), "Reaction duty") == 0 && resumeState_.Length() != 0) {
    // Back from a reaction: the attack goes on where it was.
    SetUnitState(resumeState_.Text());
  } else {
    engaged_ = true;
    lostTimer_ = false;
    ResetTactics();
    stallTime_ = idleTime_ = lostTime_ = 0.0f;
    if (attack_.chatter != nullptr) attack_.chatter->Say("AttackDutyStart", target_);
  }
  if (ship_.avoidance != nullptr) {
    ship_.avoidance->SetLookAheadMode(false);
    ship_.avoidance->SetIgnoredBody(nullptr);
  }
  const IAIPilot* pilot = unit != nullptr ? unit->GetPilot() : nullptr;
  if (pilot != nullptr) {
    IAIPilot* rolling = unit->GetPilot();
    // The limits are read and rolled on every start, a resumed one included. The second pointer
    // exists because the roll methods are not const.
    stallLimit_ = pilot->GetSkillScaled();
    idleLimit_ = rolling->RollRangeA();
    jumpDelay_ = rolling->RollRangeB();
    skill_ = pilot->GetSkill();
  } else {
    stallLimit_ = 60.0f;
    idleLimit_ = 60.0f;
    jumpDelay_ = 10.0f;
    skill_ = 0.0f;
  }
  if (attack_.intent != nullptr) attack_.intent->SetIntent(3, target_);
  if (ship_.control != nullptr) ship_.control->hardpointsDeployed = true;
}

// resumeState_ is left as it is, since Start needs it to pick the attack up again after a
// reaction.
void AttackDuty::Stop() {
  attack_duty::Leave(updateSlot_, attack_duty::kAttackUpdate);
  attack_duty::Leave(shiftSlot_, attack_duty::kAttackShift);
  if (attack_.intent != nullptr) {
    attack_.intent->SetIntent(0, GameObjectHandle());
    attack_.intent->SetLocalByte(0);
  }
}

bool AttackDuty::FrameShift(const oMatrix44& shift) {
  // savedTarget_ outlives the frame it was taken in, so it has to move with the coordinate frame
  // or the search would head for the wrong place.
  savedTarget_ = TransformFrame(savedTarget_, shift);
  return false;
}

// Blends from the first value at skill 0 to the larger of the two at skill 1, so skill never
// lowers a value while it lies in 0 to 1. The pair {2, 6} at skill 0.5 gives 4; {2, 0} gives 2 at
// any skill.
float AttackDuty::AtSkill(const float pair[2]) const {
  return pair[0] + skill_ * (std::max(pair[0], pair[1]) - pair[0]);
}

float AttackDuty::Fit(float base, const SituationCondition* conditions, uint32_t count) const {
  // Without an assessment, conditions cannot be tested: an unconditional entry keeps its base and
  // a conditional one scores 0.
  if (attack_.situation == nullptr) return count == 0 ? base : 0.0f;
  return attack_.situation->Fitness(base, conditions, count, situation_.values);
}

// The groups are alternatives: one that keeps more than half of the base 1 is enough. No groups
// means false.
bool AttackDuty::GroupsFire(const SituationConditionGroup* groups, uint32_t count) const {
  for (uint32_t i = 0; i < count; ++i) {
    if (Fit(1.0f, groups[i].conditions.Get(), groups[i].count) > 0.5f) return true;
  }
  return false;
}

// Asked of the running tactic to cut it short, and of candidates in WeighTactics so that one which
// would be cut short at once is not picked. Names the catalogue does not know, and tactics without
// conditions, cannot interrupt.
bool AttackDuty::IsInterrupted(const TacticData* tactic) const {
  if (tactic == nullptr) return false;
  if (GroupsFire(tactic->abortGroups.Get(), tactic->abortGroupCount)) return true;
  if (attack_.catalogue == nullptr) return false;
  for (uint32_t i = 0; i < tactic->interruptingCount; ++i) {
    const char* name = tactic->interruptingTactics.Get()[i].Get();
    const TacticData* other = name != nullptr ? attack_.catalogue->FindTactic(name) : nullptr;
    if (other == nullptr || other->conditionCount == 0) continue;
    if (Fit(AtSkill(other->weight), other->conditions.Get(), other->conditionCount) > 0.5f) return true;
  }
  return false;
}

void AttackDuty::ChooseSet() {
  const ITacticCatalogue* catalogue = attack_.catalogue;
  if (catalogue == nullptr) return;
  int32_t best = -1;
  float bestScore = 0.0f;
  for (uint32_t i = 0; i < catalogue->SetCount(); ++i) {
    const TacticSetData* set = catalogue->SetAt(i);
    if (set == nullptr) continue;
    float score = Fit(AtSkill(set->weight), set->conditions.Get(), set->conditionCount);
    if (score > 0.0f && GroupsFire(set->vetoGroups.Get(), set->vetoGroupCount)) score = 0.0f;
    // The comparison is strict and starts from 0: of equal scores the first set wins, and a vetoed
    // set cannot win. With scores 0.4, 0.9 (vetoed) and 0.4, set 0 is taken. If no set scores, the
    // current one stays.
    if (score > bestScore) {
      best = static_cast<int32_t>(i);
      bestScore = score;
    }
  }
  if (best < 0 || best == setIndex_) return;
  setIndex_ = best;
  set_ = catalogue->SetAt(static_cast<uint32_t>(best));
  setName_ = catalogue->SetNameAt(static_cast<uint32_t>(best));
  // Weights are held by index within the set, so old smoothed values and uses would be credited to
  // unrelated tactics of the new one.
  weights_.clear();
}

// Without a set the index runs over the whole catalogue. WeighTactics counts by the same rule, so
// the two must change together.
const TacticData* AttackDuty::Candidate(uint32_t index) const {
  if (attack_.catalogue == nullptr) return nullptr;
  if (set_ != nullptr) {
    const oArray<const TacticData*>& tactics = attack_.catalogue->SetTacticsAt(static_cast<uint32_t>(setIndex_));
    return index < tactics.Count() ? tactics[index] : nullptr;
  }
  return attack_.catalogue->TacticAt(index);
}

// Needs a catalogue. Update gets here only with a positive total, which WeighTactics cannot
// produce without one.
oStringA AttackDuty::CandidateName(uint32_t index) const {
  if (set_ == nullptr) return attack_.catalogue->TacticNameAt(index);
  if (index >= set_->tacticNameCount) return oStringA();
  const char* name = set_->tacticNames.Get()[index].Get();
  return oStringA(name != nullptr ? name : "");
}

uint32_t AttackDuty::WeighTactics(float dt) {
  uint32_t count = 0;
  if (attack_.catalogue != nullptr) {
    count = set_ != nullptr ? attack_.catalogue->SetTacticsAt(static_cast<uint32_t>(setIndex_)).Count()
                            : attack_.catalogue->TacticCount();
  }
  weights_.resize(count);
  total_ = 0.0f;
  for (uint32_t i = 0; i < count; ++i) {
    Weight& weight = weights_[i];
    const TacticData* tactic = Candidate(i);
    if (tactic == nullptr) {
      weight.smoothed = 0.0f;
      continue;
    }
    if (attack_duty::IsWindowed(*tactic)) {
      for (float& left : weight.uses) left -= dt;
      weight.uses.erase(std::remove_if(weight.uses.begin(), weight.uses.end(), [](float left) { return left <= 0.0f; }),
                        weight.uses.end());
    }
    // Each entry in uses is the time left to one earlier pick; as many entries as usesAllowed put
    // the tactic out of the draw.
    const bool spent =
        attack_duty::IsWindowed(*tactic) && weight.uses.size() >= static_cast<size_t>(tactic->usesAllowed);
    if (spent || (tactic == tactic_ && repeats_ == 0) || !attack_duty::HasNamedManoeuvre(*tactic)) {
      weight.smoothed = 0.0f;
    } else {
      const float e = Fit(AtSkill(tactic->weight), tactic->conditions.Get(), tactic->conditionCount);
      if (e <= 0.0f) {
        weight.smoothed = e;
      } else if (IsInterrupted(tactic)) {
        weight.smoothed = 0.0f;
      } else {
        const float tau = AtSkill(tactic->smoothingTime);
        if (tau > 0.0f) {
          // Moves the weight towards its fitness by a share that depends on dt: with tau 1 and dt
          // 0.1 the share is about 0.095, so a weight at 0 with fitness 1 becomes 0.095. A tau of
          // 0 takes the fitness directly. Losing fitness or being interrupted is not smoothed.
          weight.smoothed += (1.0f - std::exp(-dt / tau)) * (e - weight.smoothed);
        } else {
          weight.smoothed = e;
        }
      }
    }
    total_ += weight.smoothed;
  }
  return count;
}

float AttackDuty::WeightAt(uint32_t index) const { return index < weights_.size() ? weights_[index].smoothed : 0.0f; }

void AttackDuty::PickManoeuvre(const TacticData& tactic) {
  if (tactic.manoeuvreCount == 0) return;
  const TacticManoeuvre* manoeuvres = tactic.manoeuvres.Get();
  float sum = 0.0f;
  for (uint32_t i = 0; i < tactic.manoeuvreCount; ++i) {
    if (manoeuvres[i].name.Get() != nullptr) sum += manoeuvres[i].weight;
  }
  uint32_t chosen = 0;
  if (sum > 0.0f) {
    float r = RandomFloat(sum);
    // Starts at 1 because the first manoeuvre takes whatever the others leave. With named weights
    // 2, 1 and 1 the sum is 4: a draw of 1.5 becomes 0.5, then -0.5, and picks index 2, while a
    // draw of 3 ends at 1 and stays with index 0.
    for (uint32_t i = 1; i < tactic.manoeuvreCount; ++i) {
      if (manoeuvres[i].name.Get() == nullptr) continue;
      r -= manoeuvres[i].weight;
      if (r < 0.0f) {
        chosen = i;
        break;
      }
    }
  }
  const TacticManoeuvre& manoeuvre = manoeuvres[chosen];
  const char* name = manoeuvre.name.Get();
  // For a name ending in "_End", Update also watches for that state and chooses again as soon as
  // the unit is in it, whatever the timer says.
  const bool end = name != nullptr && ObjectNames::WildcardMatch("*_End", name);
  endState_ = end ? name : nullptr;
  endStateCopy_ = endState_;
  // A maximum not above the minimum means a fixed duration: 3 and 0 give exactly 3.
  manoeuvreTimer_ = manoeuvre.maximumDuration > manoeuvre.minimumDuration
                        ? RandomFloatRange(manoeuvre.minimumDuration, manoeuvre.maximumDuration)
                        : manoeuvre.minimumDuration;
  if (name != nullptr) {
    SetUnitState(name);
    resumeState_ = oStringA(name);
  }
}

GameObjectHandle AttackDuty::ChooseCombatObject() const {
  // The target itself is always a candidate, so a target with three targetable modules draws among
  // four. The draw is made anew with each chosen tactic.
  std::vector<GameObjectHandle> candidates{target_};
  const IShipPhysics* theirs = target_.GetInterface<IShipPhysics>();
  const IShipPhysics* ours = attack_.own.GetInterface<IShipPhysics>();
  // With an own radius of 20 the target must exceed 100 to be fought by parts. If this ship has no
  // physics the radius counts as 0 and any target with a positive radius qualifies.
  const float ownRadius = ours != nullptr ? ours->GetBoundingRadius().x() : 0.0f;
  // A body that is no ship, or a ship far larger than this one, may be
  // fought part by part.
  if (theirs == nullptr || theirs->GetBoundingRadius().x() > attack_duty::kModuleTargetSizeRatio * ownRadius) {
    if (const IModuleProvider* modules = target_.GetInterface<IModuleProvider>()) {
      const int32_t last = modules->GetLastModuleIndex();
      for (int32_t i = modules->GetFirstModuleIndex(); i <= last; ++i) {
        const GameObjectHandle module = modules->GetModuleHandle(i);
        if (!module.IsFullyLive()) continue;
        const ITargetableModule* part = module.GetInterface<ITargetableModule>();
        if (part != nullptr && part->IsTargetable()) candidates.push_back(module);
      }
    }
  }
  // A lone candidate takes no draw; RandomUpTo(n) draws from 0 to n
  // inclusive.
  if (candidates.size() == 1) return target_;
  return candidates[RandomUpTo(static_cast<uint32_t>(candidates.size() - 1))];
}

void AttackDuty::Respond(const CodeResponse& response) const {
  if (Unit() == nullptr) return;
  if (IAIPilot* pilot = Unit()->GetPilot()) pilot->Respond(response.Get());
}

// "IdleFlight" is also stored as the resume state, so a later resume does not return to the
// abandoned manoeuvre. The default state changes without choosing chatter, which keeps the pilot's
// table. Update passes the true on as its own result.
bool AttackDuty::GiveUp() {
  SetUnitState("IdleFlight");
  resumeState_ = oStringA("IdleFlight");
  if (Unit() != nullptr) {
    if (IAIPilot* pilot = Unit()->GetPilot()) {
      pilot->SetDefaultState("Jump", false);
      pilot->EnterDefaultState();
    }
  }
  return true;
}

void AttackDuty::CheckLaw() const {
  const IAIPilot* pilot = Unit() != nullptr ? Unit()->GetPilot() : nullptr;
  if (pilot == nullptr || pilot->IsLawEnforcement()) return;
  const ICrimeAndLaw* law = target_.GetInterface<ICrimeAndLaw>();
  const GameObjectHandle faction = law != nullptr ? law->GetResponsibleObject() : GameObjectHandle();
  const IFactionRelations* relations = faction.GetInterface<IFactionRelations>();
  // Written as a negated comparison, so a standing of exactly 25 already leads to the jump and 26
  // does not. The station test is separate and comes later; when both hold, the wait response is
  // the last one given.
  if (relations != nullptr && !(relations->GetStandingTowards(pilot->ShipRef()) > 25.0f)) Respond(*jump_);
  const IShipDocking* docking = target_.GetInterface<IShipDocking>();
  if (docking != nullptr && docking->IsInsideStationZone()) Respond(*waitNearStation_);
}

// The caller must have checked ship_.avoidance. The vector is split along the ship's own axes: one
// of length 2 pointing along its up axis gives demands of 0, 2 and 0 for right, up and forward.
void AttackDuty::WriteAvoidance() const {
  if (ship_.control == nullptr || ship_.location == nullptr) return;
  const oVector4 c = ship_.avoidance->GetScaledAvoidance();
  oMatrix44 own;
  ship_.location->GetTransform(&own);
  WriteDemand(*ship_.control, IShipControl::kDemandRight, Dot3f(c, ClearW(own.rows[0])));
  WriteDemand(*ship_.control, IShipControl::kDemandUp, Dot3f(c, ClearW(own.rows[1])));
  WriteDemand(*ship_.control, IShipControl::kDemandForward, Dot3f(c, ClearW(own.rows[2])));
}

bool AttackDuty::Update(float dt) {
  // The target may die between frames, so this comes before anything that uses it.
  if (!target_.IsFullyLive()) {
    Unregister();
    return true;
  }
  ITargetState* combat = attack_.combat;
  oMatrix44 world = oMatrix44::Identity();
  oMatrix44 local;
  const bool valid = combat != nullptr && combat->GetTargetTransforms(&world, &local);
  if (ship_.navigation != nullptr) {
    if (valid && target_.IsGoingLiveOrLater()) {
      ship_.navigation->SetWorldTarget(target_, world);
    } else {
      ship_.navigation->SetTargetObject(GameObjectHandle());
    }
  }

  const RadarContactMap* contacts = attack_.radar != nullptr ? attack_.radar->GetContactMap() : nullptr;
  const bool seen = contacts != nullptr && contacts->Find(target_) != nullptr;
  const int32_t intent = attack_.intent != nullptr ? attack_.intent->GetIntentMode() : 0;
  // Contact counts as lost only when three things meet: the target is not on the radar, it is not
  // this ship itself, and the intent mode is 0. Any other mode keeps the attack going without a
  // radar contact.
  if (!seen && !(target_ == attack_.own) && intent == 0) {
    if (engaged_) {
      savedTarget_ = world;
      engaged_ = false;
      SetUnitState("Seek Target");
      resumeState_ = oStringA("Seek Target");
    }
    // Seek where the target was last seen.
    if (combat != nullptr) combat->SetWorldTarget(GameObjectHandle(), savedTarget_);
    // lostTimer_ turns true at the first contact after a fresh start, so a search that has never
    // had contact does not run towards the jump.
    if (lostTimer_) {
      lostTime_ += dt;
      if (lostTime_ > jumpDelay_) Respond(*jump_);
    }
    return false;
  }
  lostTimer_ = true;
  lostTime_ = 0.0f;
  if (!engaged_) {
    // Coming back from a search, the unit is in "Seek Target"; dropping the old tactic forces a
    // new choice now instead of waiting out its timer.
    ResetTactics();
    engaged_ = true;
  }

  if (attack_.situation != nullptr) {
    const GameObjectHandle aimed = combat != nullptr ? combat->GetTargetObject() : GameObjectHandle();
    attack_.situation->Evaluate(&situation_, attack_.own, target_, aimed.IsSet() ? aimed : target_);
  }
  // Counts unbroken time: with a limit of 60, a single frame with a nonzero value after 59 seconds
  // starts again from 0. The engine check below works the same way.
  stallTime_ = situation_.values[attack_duty::kWeaponCount] == 0.0f ? stallTime_ + dt : 0.0f;
  if (stallTime_ > stallLimit_) return GiveUp();
  CheckLaw();
  idleTime_ = situation_.values[attack_duty::kEngines] == 0.0f ? idleTime_ + dt : 0.0f;
  if (idleTime_ > idleLimit_) return GiveUp();

  notAvoiding_ = true;
  if (ship_.avoidance != nullptr && !ship_.avoidance->IsComputed()) {
    notAvoiding_ = false;
    WriteAvoidance();
  }

  IUnitController* unit = Unit();
  // The running tactic holds while it has time left and nothing interrupts it. A unit already in
  // the end state skips this wait.
  if (!(endState_ != nullptr && unit != nullptr && unit->IsInState(endState_))) {
    manoeuvreTimer_ -= dt;
    if (tactic_ != nullptr && !IsInterrupted(tactic_) && manoeuvreTimer_ > 0.0f) return false;
  }
  // Must come before the choice below, because the flag belongs to the outgoing tactic.
  if (tactic_ != nullptr && (tactic_->flags & TacticData::kResetSituationWhenSpent) != 0 &&
      attack_.situation != nullptr) {
    attack_.situation->ResetDamageRate();
  }

  ChooseSet();
  const uint32_t count = WeighTactics(dt);
  const TacticData* chosen = nullptr;
  oStringA name;
  int32_t index = -1;
  if (total_ <= 0.0f) {
    if (set_ == nullptr || attack_.catalogue == nullptr) return false;
    // When nothing has weight, the set's extra tactic steps in. index stays -1, so no use is
    // recorded for it. Without a set or an extra tactic the next frame tries again.
    chosen = attack_.catalogue->SetExtraTacticAt(static_cast<uint32_t>(setIndex_));
    if (chosen == nullptr) return false;
    const char* extra = set_->extraTactic.Get();
    name = oStringA(extra != nullptr ? extra : "");
  } else {
    float r = RandomFloat(total_);
    // Preset to the last candidate in case rounding leaves r at or above 0 after all weights. For
    // weights 0.2, 0.5 and 0.3, a draw of 0.6 becomes 0.4, then -0.1, and picks index 1.
    index = static_cast<int32_t>(count) - 1;
    for (uint32_t i = 0; i < count; ++i) {
      r -= weights_[i].smoothed;
      if (r < 0.0f) {
        index = static_cast<int32_t>(i);
        break;
      }
    }
    chosen = Candidate(static_cast<uint32_t>(index));
    name = CandidateName(static_cast<uint32_t>(index));
    if (chosen == nullptr) return false;
  }

  if (chosen == tactic_) {
    repeats_ = std::max(-1, repeats_ - 1);
  } else {
    // With usesAllowed 3, three picks in a row take repeats_ through 2, 1 and 0, and at 0
    // WeighTactics bars the tactic until another is chosen. A value of 0 starts at -1, which never
    // bars it.
    repeats_ = chosen->usesAllowed - 1;
    tactic_ = chosen;
    tacticName_ = name;
    if (chosen->messageId != 0 && attack_.events != nullptr)
      attack_.events->PostTacticMessage(chosen->messageId, target_);
  }
  if (index >= 0 && attack_duty::IsWindowed(*chosen)) {
    weights_[static_cast<uint32_t>(index)].uses.push_back(chosen->useWindow);
  }
  PickManoeuvre(*chosen);
  if (combat != nullptr) combat->SetTargetObject(ChooseCombatObject());
  if (unit != nullptr) unit->SetStoredWord(tactic_);
  return false;
}
