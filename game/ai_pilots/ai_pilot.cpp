/*
 * Holds a pilot's state and turns the responses asked of it into messages, chatter and state
 * changes on its ship. The setters for creator station, ship, role and default state compare
 * before they store, and a real change goes through Changed, which counts it and marks the object
 * dirty for replication. Respond and Update both start from the ship's current target, read
 * through the bound services. Two wildcard tables derive the chatter from a default state and the
 * cruise state from a role.
 */
#include "game/ai_pilots/ai_pilot.h"

#include <cmath>

#include "engine/objects/message_dispatcher.h"
#include "engine/objects/wildcard_match.h"
#include "galaxy/systems/location_interface.h"
#include "game/ai_pilots/record_text.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/replicated_values.h"
#include "game/interfaces/ship_comms.h"
#include "game/interfaces/target_calculation.h"
#include "src/core/serialisation/random.h"

namespace {

struct ChatterRule {
  const char* pattern;
  const char* table;
  bool lawful;
};

// First match wins.
constexpr ChatterRule kChatterRules[] = {
    {"*Bounty Hunter*", "chattergenericbountyhunter", false},
    {"*Police*", "chattergenericpolice", true},
    {"*Pirate*", "chattergenericpirate", false},
    {"*Trader*", "chattergenerictrader", false},
    {"*Smuggler*", "chattergenericsmuggler", false},
    {"*Miner*", "chattergenericminer", false},
    {"*Military*", "chattergenericmilitary", true},
    {"*Commuter*", "chattergenericcommuter", false},
};

oVector4 PositionOf(const ILocation& location) {
  oMatrix44 transform;
  location.GetTransform(&transform);
  return transform.translation;
}

}  // namespace

// Leaves both outputs untouched when it returns false, so callers must test the result first.
// Table order settles names that fit several patterns: "Military Police" takes the police table,
// because that rule stands before the military one.
bool ChatterTableForState(const char* state, const char** table, bool* lawful) {
  if (state == nullptr) return false;
  for (const ChatterRule& rule : kChatterRules) {
    if (ObjectNames::WildcardMatchNoCase(rule.pattern, state)) {
      *table = rule.table;
      *lawful = rule.lawful;
      return true;
    }
  }
  return false;
}

// The plain roles are tested first, so "Pirate Trader" gives "Cruise" and not "Pirate Cruise". The
// results are string literals and outlive the local tables. "Police Cruise" as a default state
// also matches the police chatter rule, while plain "Cruise" matches no chatter rule.
const char* CruiseStateForRole(const char* role) {
  if (role == nullptr) return "Cruise";
  const char* const plain[] = {"*Trader*", "*Smuggler*", "*Miner*", "*Commuter*"};
  for (const char* pattern : plain) {
    if (ObjectNames::WildcardMatchNoCase(pattern, role)) return "Cruise";
  }
  struct Rule {
    const char* pattern;
    const char* state;
  };
  const Rule rules[] = {{"*Police*", "Police Cruise"},
                        {"*Military*", "Military Cruise"},
                        {"*Pirate*", "Pirate Cruise"},
                        {"*Bounty Hunter*", "Bounty Hunter Cruise"}};
  for (const Rule& rule : rules) {
    if (ObjectNames::WildcardMatchNoCase(rule.pattern, role)) return rule.state;
  }
  return "Cruise";
}

void AIPilot::SetCreatorStation(const GameObjectHandle& station) {
  if (station == creatorStation_) return;
  creatorStation_ = station;
  Changed();
}

void AIPilot::SetShip(const GameObjectHandle& ship) {
  if (ship == ship_) return;
  ship_ = ship;
  Changed();
}

void AIPilot::SetRole(const char* role) {
  const oStringA text(role != nullptr ? role : "");
  if (text == role_) return;
  role_ = text;
  Changed();
}

// With chooseChatter the chatter follows the state, even when the name itself has not changed. A
// state that matches no rule, such as "Jump", keeps the previous table and lawful flag. The flag
// is not a replicated field, so setting it alone does not call Changed.
void AIPilot::SetDefaultState(const char* name, bool chooseChatter) {
  const oStringA text(name != nullptr ? name : "");
  if (!(text == defaultState_)) {
    defaultState_ = text;
    Changed();
  }
  if (!chooseChatter) return;
  const char* table = nullptr;
  bool lawful = false;
  if (!ChatterTableForState(defaultState_.Text(), &table, &lawful)) return;
  lawfulChatter_ = lawful;
  if (!(chatterTable_ == oStringA(table))) {
    chatterTable_ = oStringA(table);
    Changed();
  }
}

void AIPilot::SetChatterTable(const char* name) { chatterTable_ = oStringA(name != nullptr ? name : "").ToLower(); }

int32_t AIPilot::GetSkillRank() const {
  if (skill_ == 1.0f) return 8;
  return static_cast<int32_t>(std::ceil(skill_ * 7.0f));
}

float AIPilot::GetSkillScaled() const {
  if (data_ == nullptr) return 0.0f;
  return data_->skillScaledMin + (data_->skillScaledMax - data_->skillScaledMin) * skill_;
}

float AIPilot::RollRangeA() {
  return data_ != nullptr ? RandomFloatRange(data_->randomRangeAMin, data_->randomRangeAMax) : 0.0f;
}

float AIPilot::RollRangeB() {
  return data_ != nullptr ? RandomFloatRange(data_->randomRangeBMin, data_->randomRangeBMax) : 0.0f;
}

// Judged by the default state, not the role, so the answer changes with SetDefaultState: a police
// pilot sent to "Jump" no longer counts as law enforcement.
bool AIPilot::IsLawEnforcement() const {
  return ObjectNames::WildcardMatchNoCase("*Police*", defaultState_.Text()) ||
         ObjectNames::WildcardMatchNoCase("*Military*", defaultState_.Text());
}

bool AIPilot::Contains(const oArray<GameObjectHandle>& list, const GameObjectHandle& ship) {
  for (uint32_t i = 0; i < list.Count(); ++i) {
    if (list[i] == ship) return true;
  }
  return false;
}

void AIPilot::AddCargoContact(const GameObjectHandle& ship) {
  if (!Contains(cargoContacts_, ship)) cargoContacts_.Append(ship);
}

GameObjectHandle AIPilot::Target() const {
  return services_.targetState != nullptr ? services_.targetState->GetTargetObject() : GameObjectHandle();
}

// The target is set before Respond, because Respond reads it back from the target state to address
// the message.
void AIPilot::RespondAt(const PilotResponse& response, const GameObjectHandle& target) {
  if (services_.targetState != nullptr) services_.targetState->SetTargetObject(target);
  Respond(response);
}

void AIPilot::Respond(const PilotResponse& response) {
  const GameObjectHandle target = Target();
  const char* text = RecordText(response.text);
  const char* chatterEvent = RecordText(response.chatterEvent);
  // A response with both flags is addressed while the target is live and falls back to a broadcast
  // when it is not. The state change below happens in either case, after the messages.
  if ((response.flags & PilotResponse::kAddressTarget) != 0 && target.IsLive()) {
    if (services_.comms != nullptr) services_.comms->SendToShip(target, response.messageKind, text, GameObjectHandle());
    if (chatterEvent != nullptr && services_.chatter != nullptr) services_.chatter->Say(chatterEvent, target);
  } else if ((response.flags & PilotResponse::kBroadcast) != 0) {
    if (services_.comms != nullptr) services_.comms->Broadcast(response.messageKind, text, target);
    if (chatterEvent != nullptr && services_.chatter != nullptr)
      services_.chatter->Say(chatterEvent, GameObjectHandle());
  }
  if (const char* state = RecordText(response.stateName)) services_.stateMachine.Invoke(state);
}

void AIPilot::NearestHostile(GameObjectHandle* out) {
  *out = GameObjectHandle();
  if (services_.shipLocation == nullptr) return;
  const oVector4 own = PositionOf(*services_.shipLocation);
  // Starting at the range limit makes one comparison serve both tests: with hostiles at 120000,
  // 40000 and 25000 m, the first is passed over and best falls to 40000, then 25000. With none in
  // range the output stays an unset handle.
  float best = kHostileRange;
  GameObjectHandle dropped;
  bool dropping = false;
  for (uint32_t i = 0; i < hostiles_.Count(); ++i) {
    const GameObjectHandle& entry = hostiles_[i];
    if (!entry.IsLive()) {
      // Removal waits until the loop is over, since taking an entry out here would shift the list
      // under the index.
      dropped = entry;
      dropping = true;
      continue;
    }
    const ILocation* location = entry.GetInterface<ILocation>();
    if (location == nullptr) continue;
    const float distance = Length3f(ClearW(PositionOf(*location) - own));
    if (distance < best) {
      best = distance;
      *out = entry;
    }
  }
  if (dropping) hostiles_.Remove(dropped);
}

bool AIPilot::Update(float) {
  const GameObjectHandle target = Target();
  // The hold is read once, when a new live target appears, so targetHasCargo_ describes that
  // moment. Losing the target leaves the last watched one in place.
  if (!target.IsLive() || target == watchedTarget_) return false;
  watchedTarget_ = target;
  const ICargoContainer* hold = target.GetInterface<ICargoContainer>();
  targetHasCargo_ = hold != nullptr && hold->GetFillFraction() > 0.0f;
  Changed();
  return false;
}

void AIPilot::Changed() {
  ++changes_;
  // Null until RegisterReplicated has run; earlier changes are counted but mark nothing dirty.
  if (dispatcher_ != nullptr) dispatcher_->MarkDirty();
}

void AIPilot::RegisterReplicated(MessageDispatcher& dispatcher) {
  dispatcher.AddVariable(MakeReplicatedVariable(&creatorStation_));
  dispatcher.AddVariable(MakeReplicatedVariable(&ship_));
  dispatcher.AddVariable(&defaultState_);
  dispatcher.AddVariable(&chatterTable_);
  dispatcher.AddVariable(MakeReplicatedVariable(&watchedTarget_));
  dispatcher.AddVariable(&role_);
  dispatcher_ = &dispatcher;
}

void AIPilot::MarkReplicatedChanged(MessageDispatcher& dispatcher) const {
  // Fields are named by address, so these must be the same members that RegisterReplicated hands
  // over.
  const void* const fields[] = {&creatorStation_, &ship_, &defaultState_, &chatterTable_, &watchedTarget_, &role_};
  for (const void* field : fields) dispatcher.MarkChanged(field);
}
