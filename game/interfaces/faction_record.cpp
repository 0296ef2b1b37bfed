/*
 * Turns the words and numbers of server faction data into states, phases, types and text tokens,
 * and keeps one faction's standings towards factions and objects. The parsers never reject input:
 * an unrecognised word becomes a fallback value, which the text functions then range-check before
 * indexing the name tables. Standing towards an object comes from the aggressor list first and the
 * pilot's reputation second, so adding or forgetting an aggressor changes the answer at once.
 * Nothing here locks.
 */
#include "game/interfaces/faction_record.h"

#include <strings.h>

#include <cstring>

#include "galaxy/systems/ship_control.h"
#include "game/interfaces/reputation.h"

namespace {

// State words in the order they are tested; the index is the state.
constexpr const char* kFactionStateWords[] = {"none",   "boom",     "bust",      "civilunrest", "civilwar",
                                              "famine", "outbreak", "expansion", "war",         "lockdown"};
// Indexed by state minus one, because state 0 (none) has no token. Both name tables must keep the
// order of the FactionState enum, including Anarchy and Unknown, which the word table lacks.
constexpr const char* kFactionStateNames[] = {"Boom",      "Bust", "CivilUnrest", "CivilWar", "Famine", "Outbreak",
                                              "Expansion", "War",  "Lockdown",    "Anarchy",  "Unknown"};
// Boom and Bust keep a lower-case word in their description token.
constexpr const char* kFactionStateDescNames[] = {"boom",      "bust", "CivilUnrest", "CivilWar", "Famine", "Outbreak",
                                                  "Expansion", "War",  "Lockdown",    "Anarchy",  "Unknown"};
// The index is the government id, so entries can't be reordered or inserted in the middle without
// changing the meaning of ids.
constexpr const char* kGovernmentNames[] = {"Undefined", "None",        "Anarchy",   "Colony",      "Democracy",
                                            "Imperial",  "Corporate",   "Communism", "Feudal",      "Dictatorship",
                                            "Theocracy", "Cooperative", "Patronage", "Confederacy", "PrisonColony"};

bool SameObject(const GameObjectHandle& a, const GameObjectHandle& b) { return a == b; }

}  // namespace

// The order of tests matters: FLT_MAX would otherwise pass as Allied, and a hostile value such as
// -90 would pass as Unfriendly. The limits themselves fall unevenly: 80 is Friendly, 25 and -25
// are Neutral, and -80 is already Hostile.
oStringA FactionRelation::ToText() const {
  if (value_ == kUnknown) return oStringA();
  if (value_ > kAllied) return oStringA("$Relation_Allied;");
  if (value_ > kFriendly) return oStringA("$Relation_Friendly;");
  if (value_ <= kHostile) return oStringA("$Relation_Hostile;");
  if (value_ < kUnfriendly) return oStringA("$Relation_Unfriendly;");
  return oStringA("$Relation_Neutral;");
}

// The position of the matching word is the result, so "war" gives 8. An empty word means no state,
// while an unfamiliar one is kept apart as Unknown.
int32_t ParseFactionState(const char* word) {
  if (word == nullptr || word[0] == '\0') return FactionState_None;
  for (int32_t i = 0; i < static_cast<int32_t>(sizeof kFactionStateWords / sizeof kFactionStateWords[0]); ++i) {
    if (strcasecmp(word, kFactionStateWords[i]) == 0) return i;
  }
  return FactionState_Unknown;
}

int32_t ParseStatePhase(const char* word) {
  if (word == nullptr) return FactionStatePhase_None;
  if (std::strcmp(word, "trending") == 0) return FactionStatePhase_Trending;
  if (std::strcmp(word, "pending") == 0) return FactionStatePhase_Pending;
  if (std::strcmp(word, "active") == 0) return FactionStatePhase_Active;
  if (std::strcmp(word, "recovering") == 0) return FactionStatePhase_Recovering;
  return FactionStatePhase_None;
}

int32_t ParseTrend(const char* word) {
  if (word == nullptr) return 0;
  if (std::strcmp(word, "up") == 0) return 1;
  if (std::strcmp(word, "down") == 0) return -1;
  return 0;
}

// "social" has no test of its own; it gets its value from the fallback, as does any unfamiliar
// word.
int32_t ParseFactionType(const char* word) {
  if (word == nullptr) return FactionType_Social;
  if (strcasecmp(word, "crim") == 0) return FactionType_Criminal;
  if (strcasecmp(word, "corp") == 0) return FactionType_Corporate;
  if (strcasecmp(word, "auth") == 0) return FactionType_Authority;
  return FactionType_Social;
}

oStringA FactionStateText(int32_t state) {
  if (state < FactionState_Boom || state > FactionState_Unknown) return oStringA();
  // Lockdown, state 9, reads entry 8; the check above keeps the index within 0 to 10.
  return oStringA::FromFormat("$FactionState_%s;", kFactionStateNames[state - 1]);
}

oStringA FactionStateDescText(int32_t state) {
  if (state < FactionState_Boom || state > FactionState_Unknown) return oStringA();
  return oStringA::FromFormat("$FactionState_%s_desc;", kFactionStateDescNames[state - 1]);
}

const char* FactionGovernmentName(int32_t government) {
  // The unsigned cast lets one comparison reject both ends: -1 becomes 4294967295 and fails it
  // like 15 does.
  const auto index = static_cast<uint32_t>(government);
  return index < sizeof kGovernmentNames / sizeof kGovernmentNames[0] ? kGovernmentNames[index] : "_Undefined";
}

// Entry order decides when several states are active: a pending war followed by an active boom and
// an active bust gives 1, the boom.
int32_t FactionAttributes::GetKind3() const {
  for (const FactionStateEntry& entry : entries) {
    if (entry.phase == FactionStatePhase_Active) return entry.state;
  }
  return 0;
}

FactionRecord::FactionRecord(FactionID factionId, const oStringA& factionName, const oStringA& allegianceWord,
                             bool listedFlag)
    : id(factionId), name(factionName), allegiance(allegianceWord), listed(listedFlag ? 1 : 0) {}

FactionRecord::FactionRecord(FactionID factionId, const oStringA& factionName, int32_t factionType, FactionID major,
                             float serverInfluence, int32_t trend, const oStringA& key, int32_t governmentId,
                             const oStringA& majorName)
    : id(factionId),
      name(factionName),
      fromServer(1),
      type(factionType),
      majorFaction(major),
      influenceTrend(trend),
      influence(serverInfluence),
      descriptionKey(key),
      government(governmentId),
      majorFactionName(majorName) {}

// A stored entry wins even for the faction's own name. One created through RelationSlot and never
// assigned therefore reads as unknown rather than neutral.
FactionRelation FactionRecord::RelationToFaction(const oStringA& other) const {
  const auto it = relations.find(other);
  if (it != relations.end()) return it->second;
  if (oStringA::CompareNoCase(other, name) == 0) return FactionRelation(FactionRelation::kSelf);
  return FactionRelation(FactionRelation::kNeutral);
}

FactionRelation& FactionRecord::RelationSlot(const char* other) { return RelationSlot(oStringA(other)); }

FactionRelation& FactionRecord::RelationSlot(const oStringA& other) {
  // try_emplace leaves an existing standing alone. The reference stays valid through later
  // insertions, since map nodes don't move.
  return relations.try_emplace(other, FactionRelation()).first->second;
}

bool FactionRecord::IsAggressor(const GameObjectHandle& object) const {
  for (const auto& entry : aggressors) {
    if (SameObject(entry.first, object)) return true;
  }
  return false;
}

FactionRelation FactionRecord::RelationToObject(const GameObjectHandle& object) const {
  if (IsAggressor(object)) return FactionRelation(FactionRelation::kHostileValue);
  // Stays a default handle when the object has no live ship control, and the result then falls
  // through to neutral.
  GameObjectHandle pilot;
  if (const auto* control = object.GetLiveInterface<IShipControl>()) pilot = control->pilot;
  if (const auto* reputation = pilot.GetLiveInterface<IReputation>()) {
    return FactionRelation(reputation->GetStanding(id, majorFaction));
  }
  return FactionRelation(FactionRelation::kNeutral);
}

void FactionRecord::AddAggressor(const GameObjectHandle& aggressor, const GameObjectHandle& victim) {
  std::vector<GameObjectHandle>* victims = nullptr;
  for (auto& entry : aggressors) {
    // At most one entry can match, because an aggressor is appended only when this search finds
    // none.
    if (SameObject(entry.first, aggressor)) victims = &entry.second;
  }
  if (victims == nullptr) {
    aggressors.emplace_back(aggressor, std::vector<GameObjectHandle>());
    // Taken after the append, which may move the vector's elements.
    victims = &aggressors.back().second;
  }
  for (const GameObjectHandle& known : *victims) {
    if (SameObject(known, victim)) return;
  }
  victims->push_back(victim);
}

// An object that is itself an aggressor loses just that entry in this call; its place in other
// aggressors' victim lists stays.
void FactionRecord::ForgetObject(const GameObjectHandle& object) {
  for (auto it = aggressors.begin(); it != aggressors.end(); ++it) {
    if (SameObject(it->first, object)) {
      aggressors.erase(it);
      return;
    }
  }
  for (auto it = aggressors.begin(); it != aggressors.end();) {
    auto& victims = it->second;
    // erase returns the element after the removed one, so the loop steps forward only when nothing
    // was removed.
    for (auto v = victims.begin(); v != victims.end();) v = SameObject(*v, object) ? victims.erase(v) : v + 1;
    // An aggressor whose last victim is forgotten is dropped too, and RelationToObject stops
    // reporting it as hostile.
    it = victims.empty() ? aggressors.erase(it) : it + 1;
  }
}

// Appends without looking for duplicates, so a caller refreshing the list needs ClearStates first.
void FactionRecord::AddState(const oStringA& state, const oStringA& phase, const oStringA& trend) {
  states.entries.push_back({ParseFactionState(state.Text()), ParseStatePhase(phase.Text()), ParseTrend(trend.Text())});
}

oStringA FactionRecord::DescriptionText() const {
  if (!descriptionKey.IsEmpty()) return oStringA::FromFormat("$%s;", descriptionKey.Text());
  // With major faction name "Abc" and government 4 this gives "$SystemDescription_Abc_Democracy;".
  return oStringA::FromFormat("$SystemDescription_%s_%s;", majorFactionName.Text(), FactionGovernmentName(government));
}
