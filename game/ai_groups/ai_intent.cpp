/*
 * Runs the police response to offences by the ship that owns the component, and keeps that ship's
 * own intent and flags replicated. ReportOffence rates an offence, sends candidate ships, nearest
 * first, and books what they cannot cover as owed, split into witnessed and unwitnessed. Update
 * later spends these debts, first on free candidates and then, once the response delay has run
 * down, on newly spawned police. On a police ship the same component is the receiving end: it
 * stores the mode and offender, by which ships already answering are recognised and subtracted
 * from the next response.
 */
#include "game/ai_groups/ai_intent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/objects/object_factory.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/ai_pilots/code_response.h"
#include "game/ai_pilots/record_text.h"
#include "game/interfaces/ai_pilot.h"
#include "game/interfaces/broadphase_box_query.h"
#include "game/interfaces/faction_member.h"
#include "game/interfaces/faction_record.h"
#include "game/interfaces/faction_registry.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/handle_argument.h"
#include "game/interfaces/location.h"
#include "game/interfaces/location_information.h"
#include "game/interfaces/location_stations.h"
#include "game/interfaces/replicated_values.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_comms.h"
#include "game/interfaces/space_location_admin.h"
#include "game/interfaces/station_docking.h"
#include "game/interfaces/target_calculation.h"
#include "game/interfaces/threat_assessment.h"
#include "game/interfaces/unit_controller.h"
#include "src/core/maths/scalar_functions.h"
#include "src/core/memory/resource_arena.h"

namespace ai_intent {

namespace {

float Clamp(float v, float low, float high) { return v < low ? low : (v > high ? high : v); }
float Lerp(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace

// The inputs are first brought to shares of 0 to 1: security s, amount e, threat h over 35. With
// security 50, an amount midway in its range and threat 17.5, q is 0.125 + 0.125 + 0.25 = 0.5.
// Witnessed, the delay then lies a quarter of the way from delayMin to delayMax and the strength
// halfway; unwitnessed, the delay lies halfway and the strength at 0.2 of its range. A station
// nearby takes a witnessed offence straight to delayMin.
Response ResponseValue(const AIIntentData& data, float security, float amount, float threat, bool witnessed,
                       bool stationNear) {
  const float s = Clamp(security * 0.01f, 0.0f, 1.0f);
  // An empty amount range leaves nothing to place the amount in.
  const float range = data.amountMax - data.amountMin;
  const float e = range > 0.0f ? (Clamp(amount, data.amountMin, data.amountMax) - data.amountMin) / range : 0.0f;
  const float h = Clamp(threat, 0.0f, 35.0f);
  const float u = witnessed ? 1.0f - (0.5f * s + 0.5f) : 1.0f - (0.5f * e + 0.5f * s);
  Response r;
  r.delay = Lerp(data.delayMin, data.delayMax, stationNear ? (witnessed ? 0.0f : u) : u);
  const float q = 0.25f * e + 0.25f * s + 0.5f * h / 35.0f;
  r.strength = std::max(0.0f, Lerp(data.strengthMin, data.strengthMax, witnessed ? q : 0.4f * q));
  return r;
}

// Picks the dearest entry costing strictly less than strength, keeping the first of equal costs,
// and held to kUnwitnessedCostCap when nobody saw the offence. If none fits, the fallback applies
// neither limit. With costs 5, 10 and 20, a witnessed strength of 12 gives index 1 and a strength
// of 4 gives index 0. The answer is -1 for a missing or empty table or when no cost is positive.
int32_t ChoosePoliceEntry(const AIIntentPoliceEntry* table, uint32_t count, bool witnessed, float strength) {
  if (table == nullptr || count == 0) return -1;
  int32_t best = -1;
  for (uint32_t i = 0; i < count; ++i) {
    const float cost = table[i].cost;
    if (!(cost > 0.0f && cost < strength)) continue;
    if (!witnessed && cost > kUnwitnessedCostCap) continue;
    if (best < 0 || cost > table[best].cost) best = static_cast<int32_t>(i);
  }
  if (best >= 0) return best;
  // The cheapest entry that costs something: an entry of no cost would
  // never pay off what is owed, and police would come without end.
  int32_t cheapest = -1;
  for (uint32_t i = 0; i < count; ++i) {
    if (!(table[i].cost > 0.0f)) continue;
    if (cheapest < 0 || table[i].cost < table[cheapest].cost) cheapest = static_cast<int32_t>(i);
  }
  return cheapest;
}

bool MoveBoxClearOfObstacles(oAabb* box, const IBroadphaseBoxQuery* broadphase, int32_t* moves) {
  if (moves != nullptr) *moves = 0;
  if (broadphase == nullptr) return true;
  const oVector4 size = box->max - box->min;
  const oVector4 step(1.0f, 1.0f, 1.0f, 0.0f);
  oAabb found;
  for (int32_t n = 0;; ++n) {
    if (!broadphase->FirstOverlap(*box, &found)) return n == 0;
    if (n == kMaxBoxMoves) {
      ObjectLogFormat(0, "AIIntent: a box still meets an object after %d moves: it is used where it is", n);
      return false;
    }
    // The new corner lies one unit beyond the obstacle's far corner on all three axes, and the
    // size saved before the loop keeps the box from being stretched. For a box from 0 to 10 and an
    // obstacle ending at 4, the box becomes 5 to 15.
    box->min = found.max + step;
    box->max = box->min + size;
    if (moves != nullptr) *moves = n + 1;
  }
}

}  // namespace ai_intent

namespace ai_intent_detail {

bool PositionOf(const GameObjectHandle& object, oVector4* position) {
  return object.IsLive() && LocationPositionOf(object, position);
}

float Distance(const oVector4& a, const oVector4& b) {
  const oVector4 d = a - b;
  return std::sqrt(d.x() * d.x() + d.y() * d.y() + d.z() * d.z());
}

// An object's place as the law keeps it: its body and its frame there.
bool FrameTransformOf(const GameObjectHandle& object, ScanRecord* out) {
  const ILocation* location = object.IsLive() ? object.GetInterfacePlain<ILocation>() : nullptr;
  if (location == nullptr) return false;
  out->locationId = location->GetBodyAddress();
  location->GetFrame(&out->frame);
  return true;
}

// Modes 2 and 3 are the ones InvestigateHere and AttackHere set, so a ship counts as answering
// when it investigates or attacks this very object.
bool Answering(const IAIIntent* intent, const GameObjectHandle& own) {
  if (intent == nullptr) return false;
  const int32_t mode = intent->GetIntentMode();
  return (mode == 2 || mode == 3) && intent->GetIntentTarget() == own;
}

}  // namespace ai_intent_detail

const UpdatePass<AIIntent, &AIIntent::slot_, float, &AIIntent::Update> AIIntent::kPass;

AIIntent::AIIntent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

AIIntent::~AIIntent() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

void AIIntent::Changed() {
  dirty_ = true;
  if (MessageDispatcher* dispatcher = GetNetObjectService()) dispatcher->MarkDirty();
}

void AIIntent::SetIntent(int32_t mode, const GameObjectHandle& target) {
  if (mode == mode_ && target == target_) return;
  mode_ = mode;
  target_ = target;
  Changed();
}

void AIIntent::SetFlagA(bool value) {
  // The value is applied here when this machine has authority, when no remote method has been
  // registered, or when Call returns true; otherwise it is left to the handler on the authority.
  // RequestInvestigation and RequestAttack follow the same three cases.
  if (GetOwnerHandle().HasLocalAuthority() || flagMethod_ == nullptr || flagMethod_->Call(value)) ApplyFlagA(value);
}

// Both flags follow the value, but when the timer runs out Update clears flagA_ alone, so flagB_
// stays until the next call here. A flagTiming of 0 starts no countdown, and flagA_ then stays as
// well.
void AIIntent::ApplyFlagA(bool value) {
  flagA_ = value;
  flagB_ = value;
  if (value) timing_ = data_.flagTiming;
  Changed();
}

bool AIIntent::LiveOffender(const GameObjectHandle& offender) {
  if (offender.IsLive()) return true;
  if (!refusalLogged_) {
    refusalLogged_ = true;
    ObjectLogFormat(0, "AIIntent '%s': a request named an offender that is not live", Name().Text());
  }
  return false;
}

void AIIntent::RequestInvestigation(const GameObjectHandle& offender) {
  if (GetOwnerHandle().HasLocalAuthority() || investigateMethod_ == nullptr || investigateMethod_->Call(offender)) {
    InvestigateHere(offender);
  }
}

void AIIntent::RequestAttack(const GameObjectHandle& offender) {
  if (GetOwnerHandle().HasLocalAuthority() || attackMethod_ == nullptr || attackMethod_->Call(offender)) {
    AttackHere(offender);
  }
}

void AIIntent::InvestigateHere(const GameObjectHandle& offender) {
  if (!LiveOffender(offender) || law_ == nullptr) return;
  ScanRecord place;
  // The place is read before anything is changed: an offender without a location leaves the scan
  // records and the intent as they were.
  if (!ai_intent_detail::FrameTransformOf(offender, &place)) return;
  law_->PushScanRecord(place);
  SetIntent(2, offender);
  if (chatter_ != nullptr) chatter_->Say(kInvestigateLine, offender);
}

void AIIntent::AttackHere(const GameObjectHandle& offender) {
  if (!LiveOffender(offender) || targeting_ == nullptr) return;
  SetIntent(3, offender);
  localByte_ = 1;
  if (IAIPilot* pilot = unit_ != nullptr ? unit_->GetPilot() : nullptr) {
    const CodeResponse response(0, 0, nullptr, kAttackState, nullptr);
    pilot->RespondAt(response.Get(), offender);
  }
  if (chatter_ != nullptr) chatter_->Say(kReinforcementLine, offender);
}

// Three sources add up: candidates that hold this ship on radar with a signal of at least 1, a
// law-enforcement pilot of the unit the object belongs to, and one station in range. ReportOffence
// tests the sum against zero, so a ship counted in two ways changes nothing. unit and stationNear
// are written only when found, so the caller must initialise them.
int32_t AIIntent::CountWitnesses(const GameObjectHandle& object, GameObjectHandle* unit, bool* stationNear) const {
  const GameObjectHandle own = GetOwnerHandle();
  int32_t witnesses = 0;
  for (const GameObjectHandle& candidate : candidates_) {
    if (!candidate.IsLive()) continue;
    const ISensorContacts* sensors = candidate.GetInterface<ISensorContacts>();
    const RadarContactMap* contacts = sensors != nullptr ? sensors->GetContactMap() : nullptr;
    const auto* seen = contacts != nullptr ? contacts->Find(own) : nullptr;
    if (seen != nullptr && seen->value.signal >= 1.0f) ++witnesses;
  }
  // Climbs from the object through its parents to the first one with a unit controller. unit is
  // set whether or not its pilot is law enforcement, and links that are not live are passed over.
  for (GameObjectHandle at = object; at.IsSet(); at = GameObject::ParentHandleOf(at)) {
    const IUnitController* controller = at.IsLive() ? at.GetInterface<IUnitController>() : nullptr;
    if (controller == nullptr) continue;
    *unit = at;
    const IAIPilot* pilot = controller->GetPilot();
    if (pilot != nullptr && pilot->IsLawEnforcement()) ++witnesses;
    break;
  }
  oVector4 here;
  if (admin_ != nullptr && ai_intent_detail::PositionOf(own, &here)) {
    std::vector<GameObjectHandle> stations;
    admin_->GetInstallations(stations);
    for (const GameObjectHandle& station : stations) {
      if (!station.IsLive()) continue;
      const IStationDocking* docking = station.GetInterface<IStationDocking>();
      if (docking != nullptr && !docking->HasHoldingArea()) continue;
      oVector4 there;
      if (!ai_intent_detail::PositionOf(station, &there)) continue;
      if (ai_intent_detail::Distance(here, there) < kStationWitnessRange) {
        ++witnesses;
        *stationNear = true;
        break;
      }
    }
  }
  return witnesses;
}

oArray<GameObjectHandle> AIIntent::CandidatesByDistance(const oVector4& point) const {
  struct Entry {
    GameObjectHandle ship;
    float distance;
  };
  std::vector<Entry> entries;
  for (const GameObjectHandle& candidate : candidates_) {
    oVector4 there;
    const bool known = ai_intent_detail::PositionOf(candidate, &there);
    // An unknown position gives an infinite distance, so dead or unplaced ships sort last instead
    // of being dropped; callers must still test each one for being live.
    entries.push_back({candidate, known ? ai_intent_detail::Distance(point, there) : HUGE_VALF});
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.distance < b.distance; });
  oArray<GameObjectHandle> sorted;
  for (const Entry& entry : entries) sorted.Append(entry.ship);
  return sorted;
}

void AIIntent::ReportOffence(int32_t kind, const GameObjectHandle& object, float amount) {
  if (kind == 15 || (kind == 5 && amount == 0.0f)) return;
  if (system_ != nullptr && system_->HasNoLaws()) return;
  const GameObjectHandle own = GetOwnerHandle();
  // Kept for later: SpendUnwitnessed searches from this place and SummonWave hands it to the ships
  // it sends, by which time the offender may have moved on.
  ai_intent_detail::FrameTransformOf(own, &offenceLocation_);

  GameObjectHandle unit;
  bool stationNear = false;
  const bool witnessed = CountWitnesses(object, &unit, &stationNear) > 0;
  const float security = system_ != nullptr ? system_->GetSecurity() : 0.0f;
  const float threat = threat_ != nullptr ? threat_->ThreatScore() : 0.0f;
  ai_intent::Response response = {0.0f, 0.0f};
  if (!witnessed || kind == 0 || kind == 1 || kind == 5) {
    response = ai_intent::ResponseValue(data_, security, amount, threat, witnessed, stationNear);
  }
  float strength = response.strength;

  // Ships already answering this offender and the debts still owed are taken off, so repeated
  // offences do not stack full responses. With a strength of 20, one answering ship of score 8 and
  // 5 owed, 7 remains to be found.
  for (const GameObjectHandle& candidate : candidates_) {
    if (!candidate.IsLive()) continue;
    if (!ai_intent_detail::Answering(candidate.GetInterface<IAIIntent>(), own)) continue;
    if (IThreatAssessment* theirs = candidate.GetInterface<IThreatAssessment>()) strength -= theirs->ThreatScore();
  }
  strength -= witnessedOwed_ + unwitnessedOwed_;
  oVector4 here = oVector4::Zero();
  ai_intent_detail::PositionOf(own, &here);
  if (strength > 0.0f) {
    for (const GameObjectHandle& candidate : CandidatesByDistance(here)) {
      if (!candidate.IsLive()) continue;
      IThreatAssessment* theirThreat = candidate.GetInterface<IThreatAssessment>();
      IAIIntent* theirs = candidate.GetInterface<IAIIntent>();
      if (theirThreat == nullptr || theirs == nullptr) continue;
      // The unit the object belongs to is set to attack directly, whether or not there were
      // witnesses, and its score is not taken off the strength.
      if (candidate == unit) {
        theirs->SetIntent(3, own);
        continue;
      }
      const int32_t mode = theirs->GetIntentMode();
      if (witnessed) {
        if (mode != 0 && mode != 1 && mode != 2) continue;
        theirs->RequestAttack(own);
      } else {
        if ((mode != 0 && mode != 1) || theirThreat->BaseRating() > 4) continue;
        theirs->RequestInvestigation(own);
      }
      strength -= theirThreat->ThreatScore();
      if (strength < 0.0f) break;
    }
  }
  if (strength <= 0.0f) return;
  // strength already had both debts taken off, so adding it back brings the total to the full
  // need. A need of 12 with 2 witnessed and 4 unwitnessed owed leaves 6, and witnessedOwed_
  // becomes 2 + 4 + 6 = 12: once an offence is seen, the earlier unseen debt is pursued as
  // witnessed too.
  if (witnessed) {
    witnessedOwed_ += unwitnessedOwed_ + strength;
    unwitnessedOwed_ = 0.0f;
  } else {
    unwitnessedOwed_ += strength;
  }
  // A delay still running keeps its remaining share and is rescaled to the new length: with 3 left
  // of 10 and a new delay of 20, 6 remain. A delay that has run out starts afresh.
  responseDelay_ = responseDelay_ > 0.0f ? responseDelay_ / previousDelay_ * response.delay : response.delay;
  previousDelay_ = response.delay;
}

bool AIIntent::Update(float dt) {
  if (timing_ > 0.0f) {
    timing_ -= dt;
    if (timing_ <= 0.0f) {
      flagA_ = false;
      Changed();
    }
  }
  if (responseDelay_ > 0.0f) responseDelay_ -= dt;
  evaluation_ -= dt;
  if (evaluation_ > 0.0f) return false;
  // While summoned ships are pending, evaluation_ is not reset, so the wait is tried again every
  // frame; the two countdowns above keep running meanwhile.
  if (WaitForPending()) return false;
  evaluation_ = kEvaluationPeriod;
  if (witnessedOwed_ > 0.0f) SpendWitnessed();
  if (unwitnessedOwed_ > 0.0f) SpendUnwitnessed();
  return false;
}

// Asks free candidates first, nearest to the offender, then leaves the rest to SummonWave. A ship
// without a threat interface is still sent but pays nothing off. The debt is held at 0 when a
// score overshoots it, since a negative debt would raise the strength of the next report.
void AIIntent::SpendWitnessed() {
  const GameObjectHandle own = GetOwnerHandle();
  oVector4 here = oVector4::Zero();
  ai_intent_detail::PositionOf(own, &here);
  for (const GameObjectHandle& candidate : CandidatesByDistance(here)) {
    IAIIntent* theirs = candidate.IsLive() ? candidate.GetInterface<IAIIntent>() : nullptr;
    if (theirs == nullptr) continue;
    const int32_t mode = theirs->GetIntentMode();
    if (mode != 0 && mode != 1 && mode != 2) continue;
    theirs->RequestAttack(own);
    if (IThreatAssessment* threat = candidate.GetInterface<IThreatAssessment>())
      witnessedOwed_ -= threat->ThreatScore();
    if (witnessedOwed_ < 0.0f) {
      witnessedOwed_ = 0.0f;
      return;
    }
  }
  SummonWave(true, &witnessedOwed_);
}

// Differs from the witnessed case in searching from where the offence took place rather than where
// the offender now is, and in skipping ships rated above 4, already investigating or without a
// threat interface.
void AIIntent::SpendUnwitnessed() {
  const GameObjectHandle own = GetOwnerHandle();
  const double* at = offenceLocation_.frame.rows[3];
  const oVector4 place(static_cast<float>(at[0]), static_cast<float>(at[1]), static_cast<float>(at[2]), 1.0f);
  for (const GameObjectHandle& candidate : CandidatesByDistance(place)) {
    IAIIntent* theirs = candidate.IsLive() ? candidate.GetInterface<IAIIntent>() : nullptr;
    IThreatAssessment* threat = candidate.IsLive() ? candidate.GetInterface<IThreatAssessment>() : nullptr;
    if (theirs == nullptr || threat == nullptr) continue;
    const int32_t mode = theirs->GetIntentMode();
    if ((mode != 0 && mode != 1) || threat->BaseRating() > 4) continue;
    theirs->RequestInvestigation(own);
    unwitnessedOwed_ -= threat->ThreatScore();
    if (unwitnessedOwed_ < 0.0f) {
      unwitnessedOwed_ = 0.0f;
      return;
    }
  }
  SummonWave(false, &unwitnessedOwed_);
}

// Removes at most one ship per call and answers true even when that empties the list, so three
// ships that are all listed hold the evaluation back for three frames and it runs on the fourth.
// Stopping after EraseAt also avoids going on with shifted indices.
bool AIIntent::WaitForPending() {
  if (pending_.IsEmpty()) return false;
  std::vector<GameObjectHandle> ships;
  if (admin_ != nullptr) admin_->GetShips(ships);
  for (uint32_t i = 0; i < pending_.Count(); ++i) {
    const GameObjectHandle ship = pending_[i];
    // A summoned ship that is gone will never be listed.
    const bool gone = GameObject::FromHandle(ship) == nullptr;
    if (gone) ObjectLogFormat(0, "AIIntent '%s': a summoned police ship is gone before it arrived", Name().Text());
    if (gone || std::find(ships.begin(), ships.end(), ship) != ships.end()) {
      pending_.EraseAt(i);
      break;
    }
  }
  return true;
}

void AIIntent::SummonWave(bool witnessed, float* owed) {
  // Besides a debt, a wave needs a free place among the responders and a delay already below
  // kWaveDelay. The count test also keeps the unsigned subtraction in the loop below from
  // wrapping.
  if (!(*owed > 0.0f) || candidates_.Count() >= data_.maxResponders || !(responseDelay_ < kWaveDelay)) return;
  // A value not above zero makes the next offence take its own delay instead of rescaling this
  // one.
  responseDelay_ = -1.0f;
  const GameObjectHandle own = GetOwnerHandle();
  // Each pass buys one ship. With 12 owed, costs of 5, 10 and 20 and a witnessed offence, the
  // first pass takes the 10 and leaves 2, the second falls back to the 5 and the debt stops at 0.
  for (uint32_t n = data_.maxResponders - candidates_.Count(); n > 0 && *owed > 0.0f; --n) {
    float cost = 0.0f;
    const GameObjectHandle ship = SpawnPolice(witnessed, *owed, &cost);
    if (ship.IsSet()) {
      if (witnessed) {
        ITargetCalculation* targeting = ship.GetInterfacePlain<ITargetCalculation>();
        if (ITargetState* state = targeting != nullptr ? targeting->GetTargetState(1) : nullptr) {
          state->SetTargetObject(own);
        }
        if (IAIIntent* theirs = ship.GetInterfacePlain<IAIIntent>()) theirs->SetIntent(3, own);
      } else {
        if (ICrimeAndLaw* law = ship.GetInterfacePlain<ICrimeAndLaw>()) law->PushScanRecord(offenceLocation_);
        if (IAIIntent* theirs = ship.GetInterfacePlain<IAIIntent>()) theirs->SetIntent(2, own);
      }
      // Pending ships hold back the next evaluation until the location lists them, so no further
      // wave is sent while they are on the way.
      pending_.Append(ship);
    }
    *owed = std::max(0.0f, *owed - cost);
    // Nothing to summon: the rest stays owed.
    if (cost <= 0.0f && !ship.IsSet()) break;
  }
}

// The order of the tests matters: the count limit of 65536 comes before the range check, and
// entries are read only once the whole range is known to lie in the arena. Costs that are not
// finite are refused because the choice of entry and the debts are computed from them. A count of
// 0 passes without a table.
bool AIIntent::TableInArena() const {
  if (data_.policeCount == 0) return true;
  const AIIntentPoliceEntry* table = data_.police.Get();
  const ResourceArena* arena = ResourceArena::Get();
  if (table == nullptr || arena == nullptr || data_.policeCount > (1u << 16) ||
      !arena->Contains(table, sizeof(AIIntentPoliceEntry) * data_.policeCount)) {
    return false;
  }
  for (uint32_t i = 0; i < data_.policeCount; ++i) {
    if (!std::isfinite(table[i].cost)) return false;
  }
  return true;
}

namespace {

// The name key of a police ship of the power.
const char* PoliceShipName(const oStringA& allegiance) {
  if (allegiance == oStringA("Velmara")) return "$ShipName_Police_Velmara;";
  if (allegiance == oStringA("Dravosk")) return "$ShipName_Police_Dravosk;";
  if (allegiance == oStringA("Quillon")) return "$ShipName_Police_Quillon;";
  return "$ShipName_Police_Independent;";
}

}  // namespace

// When no entry fits or the ship cannot be made, the handle is empty and cost is 0, which is what
// ends the loop in SummonWave. The ship is placed and given its faction before it goes live, and
// the pilot is created last, with the ship as its parent.
GameObjectHandle AIIntent::SpawnPolice(bool witnessed, float strength, float* cost) {
  *cost = 0.0f;
  const AIIntentPoliceEntry* table = data_.police.Get();
  const int32_t chosen = ai_intent::ChoosePoliceEntry(table, data_.policeCount, witnessed, strength);
  if (chosen < 0) return GameObjectHandle();
  const AIIntentPoliceEntry& entry = table[chosen];
  *cost = entry.cost;
  const char* prototype = RecordText(entry.prototype);
  IPrototypeSpawner* spawner = LookupInterface<IPrototypeSpawner>();
  const IMainGameFlow* flow = LookupInterface<IMainGameFlow>();
  const bool localOnly = !(flow != nullptr && flow->GetStoredFlag());
  const GameObjectHandle own = GetOwnerHandle();
  const GameObjectHandle ship = prototype != nullptr && spawner != nullptr
                                    ? spawner->CreateObject(prototype, localOnly, GameObject::ParentHandleOf(own))
                                    : GameObjectHandle();
  if (!ship.IsSet()) {
    *cost = 0.0f;
    if (!spawnRefusalLogged_) {
      spawnRefusalLogged_ = true;
      ObjectLogFormat(0, "AIIntent '%s': no police ship '%s' could be made", Name().Text(),
                      prototype != nullptr ? prototype : "(no name)");
    }
    return GameObjectHandle();
  }
  ISessionMap* sessions = LookupInterface<ISessionMap>();
  if (sessions != nullptr) sessions->AddObjectToAll(ship);

  // 8 km off in a random direction, in a box clear of what is there.
  const ILocation* location = LookupInterface<ILocation>();
  oMatrix44 here = oMatrix44::Identity();
  if (location != nullptr) location->GetTransform(&here);
  const oVector4 point = ClearW(here.translation) + RandomUnitVector3() * oVector4::Splat(kPoliceDistance);
  const oVector4 half(kPoliceBoxHalfSize, kPoliceBoxHalfSize, kPoliceBoxHalfSize, 0.0f);
  oAabb box{point - half, point + half};
  ai_intent::MoveBoxClearOfObstacles(&box, LookupInterface<IBroadphaseBoxQuery>());
  if (ILocationControl* place = ship.GetInterfacePlain<ILocationControl>()) {
    GameObjectHandle frame;
    if (location != nullptr) location->GetReferenceObject(&frame);
    oMatrix44 at = oMatrix44::Identity();
    // The centre comes from the box and not from point, since the box may have been moved. w is
    // then set to 1 because this is a position and the averaged value need not be 1.
    at.translation = (box.min + box.max) * oVector4::Splat(0.5f);
    at.translation = oVector4(at.translation.x(), at.translation.y(), at.translation.z(), 1.0f);
    place->SetTransformInScene(frame, at);
  }

  // The location's controlling faction, or the power it answers to.
  oStringA allegiance("none");
  const FactionRecordRef controlling =
      system_ != nullptr ? system_->GetControllingFaction().controlling.lock() : FactionRecordRef();
  // A faction that answers to a power is replaced by that power: a local faction with allegiance
  // Dravosk gives a Dravosk ship with the matching name key. If the registry cannot find the
  // power, the faction's own name is kept. With no controlling faction, no faction is set here.
  if (controlling != nullptr) {
    allegiance = controlling->name;
    if (!controlling->allegiance.IsEmpty()) {
      const IFactionRegistry* factions = LookupInterface<IFactionRegistry>();
      const FactionRecordRef power =
          factions != nullptr ? factions->FindByName(controlling->allegiance.Text()).lock() : FactionRecordRef();
      if (power != nullptr) allegiance = power->name;
    }
    if (IFactionMember* member = ship.GetInterfacePlain<IFactionMember>()) member->SetFactionByName(allegiance.Text());
  }

  if (IChatterSpeaker* chatter = ship.GetInterfacePlain<IChatterSpeaker>()) {
    chatter->Say(witnessed ? kReinforcementLine : kInvestigateLine, witnessed ? own : GameObjectHandle());
  }
  if (GameObject* object = GameObject::FromHandle(ship)) object->GoLive();
  if (IShipControl* control = ship.GetInterfacePlain<IShipControl>())
    control->SetName(oStringA(PoliceShipName(allegiance)));

  // spawner cannot be null here, because the ship was made through it. If the pilot cannot be
  // made, the ship is still returned at its full cost.
  const GameObjectHandle pilotObject = spawner->CreateObject(kPilotPrototype, localOnly, ship);
  if (pilotObject.IsSet()) {
    if (sessions != nullptr) sessions->AddObjectToAll(pilotObject);
    if (IAIPilot* pilot = pilotObject.GetInterfacePlain<IAIPilot>()) {
      pilot->SetShip(ship);
      pilot->SetDefaultState(witnessed ? kAttackState : kPatrolState, true);
      pilot->SetChatterTable(kPoliceChatter);
      pilot->SetTemperament(0.5f);
      pilot->SetSkill(0.5f);
    }
    if (GameObject* object = GameObject::FromHandle(pilotObject)) object->GoLive();
  }
  return ship;
}

bool AIIntent::Subscribed() const {
  const uint32_t state = slot_.slot.GetState();
  return state == SubscriberSlot::kLive || state == SubscriberSlot::kPending;
}

void AIIntent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IAIIntent>(registry, this, clearing);
}

void AIIntent::RegisterVariables(MessageDispatcher& dispatcher) {
  dispatcher.AddVariable(MakeReplicatedVariable(&mode_));
  dispatcher.AddVariable(MakeReplicatedVariable(&target_));
  dispatcher.AddVariable(MakeReplicatedVariable(&flagA_));
  dispatcher.AddVariable(MakeReplicatedVariable(&flagB_));
  // The handlers call the methods that do the work, not SetFlagA or the Request methods, so a
  // routed call is carried out on arrival and not sent on again.
  flagMethod_ = dispatcher.AddRemoteHandler<bool>(
      1, kRouteAuthority, std::function<void(const bool&)>([this](const bool& value) { ApplyFlagA(value); }));
  investigateMethod_ = dispatcher.AddRemoteHandler<GameObjectHandle>(
      1, kRouteAuthority,
      std::function<void(const GameObjectHandle&)>([this](const GameObjectHandle& o) { InvestigateHere(o); }));
  attackMethod_ = dispatcher.AddRemoteHandler<GameObjectHandle>(
      1, kRouteAuthority,
      std::function<void(const GameObjectHandle&)>([this](const GameObjectHandle& o) { AttackHere(o); }));
}

void AIIntent::OnAttached() {
  const char* reason = nullptr;
  if (Data() == nullptr || DataBytes() < sizeof(AIIntentData)) {
    reason = "the block is shorter than its 48 bytes";
  } else {
    // The block is copied first and checked afterwards. One value that is not finite, or a police
    // table outside the arena, sends all of data_ back to its defaults, so a partly valid set is
    // not used.
    std::memcpy(&data_, Data(), sizeof(data_));
    const float values[] = {data_.delayMin,  data_.delayMax,  data_.strengthMin, data_.strengthMax,
                            data_.amountMin, data_.amountMax, data_.flagTiming};
    for (float v : values) {
      if (!std::isfinite(v)) reason = "a value is not finite";
    }
    if (reason == nullptr && !TableInArena()) reason = "its police table does not lie in the resource arena";
  }
  if (reason != nullptr) {
    ObjectLogFormat(0, "AIIntent '%s': %s", Name().Text(), reason);
    data_ = AIIntentData{};
  }
  system_ = LookupInterface<ILocationInformation>();
  admin_ = LookupInterface<ISpaceLocationAdmin>();
  threat_ = LookupInterface<IThreatAssessment>();
  law_ = LookupInterface<ICrimeAndLaw>();
  targeting_ = LookupInterface<ITargetCalculation>();
  chatter_ = LookupInterface<IChatterSpeaker>();
  unit_ = LookupInterface<IUnitController>();
  factionDirectory_ = LookupInterface<IFactionRegistry>() != nullptr;
}

void AIIntent::OnActivated() {
  // Without a faction registry at attach time the component does not join the hub: offences are
  // still booked, but no timer runs and no debt is spent.
  if (!factionDirectory_) return;
  slot_.BindHub(LookupInterface(InterfaceIdFor<ActivityUpdateHub>()));
  SubscriberSlot::SubscribeLocal(slot_, kPass);
}

void AIIntent::OnDeactivated() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

void AIIntent::GatherChangesAsAuthority() {
  if (!dirty_) return;
  if (MessageDispatcher* dispatcher = GetNetObjectService()) {
    // All four are marked together, since the single dirty_ mark does not tell which one changed.
    dispatcher->MarkChanged(&mode_);
    dispatcher->MarkChanged(&target_);
    dispatcher->MarkChanged(&flagA_);
    dispatcher->MarkChanged(&flagB_);
  }
  dirty_ = false;
}
