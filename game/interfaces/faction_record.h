// Faction identities, standings and records.
//
// FactionID: a faction's 64-bit id. All ones (lookups that find nothing)
// and all ones but bit 0 (the default of replicated ids and of id array
// entries before they are read) both mean "no faction". Resource factions
// have the resource's 32-bit number as id; minor factions the server's id.
//
// FactionRelation: one party's standing towards another, -100 to 100;
// FLT_MAX means that no relation is known. Bands, tested in this order:
// FLT_MAX none (empty token), above 80 Allied, above 25 Friendly, at most
// -80 Hostile, below -25 Unfriendly, otherwise Neutral.
//
// FactionRecord: one faction, fixed (from a resource) or minor (from the
// server's star-system document): its name, allegiance, influence, states,
// its standings towards other factions (by name, ASCII case ignored) and
// the aggressors of its members. Records are never copied; they live in a
// std::shared_ptr (atomic strong and weak counts) held strongly by the
// registry and the star-system description, weakly by everyone else, who
// lock for each use.
//
// Game thread (the shared counts are atomic).
#pragma once

#include <cfloat>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "src/core/text/string.h"

using FactionID = uint64_t;

inline constexpr FactionID kFactionIdNone = ~uint64_t{0};
inline constexpr FactionID kFactionIdUnset = ~uint64_t{0} - 1;

// False for both "no faction" values.
inline bool IsValidFactionId(FactionID id) { return id != kFactionIdNone && id != kFactionIdUnset; }

// A faction id as server documents carry it: two 32-bit words; {-1, -1}
// names no faction.
struct FactionKey {
  uint32_t low = 0xFFFFFFFFu;
  uint32_t high = 0xFFFFFFFFu;

  static FactionKey None() { return FactionKey{}; }
  static FactionKey FromId(uint64_t id) {
    return FactionKey{static_cast<uint32_t>(id), static_cast<uint32_t>(id >> 32)};
  }
  uint64_t Id() const { return (static_cast<uint64_t>(high) << 32) | low; }
  bool IsNone() const { return low == 0xFFFFFFFFu && high == 0xFFFFFFFFu; }
  bool operator==(const FactionKey& other) const { return low == other.low && high == other.high; }
};

class FactionRelation {
 public:
  static constexpr float kUnknown = FLT_MAX;
  static constexpr float kSelf = 100.0f;
  static constexpr float kFriendlyPair = 50.0f;
  static constexpr float kNeutral = 0.0f;
  static constexpr float kHostileValue = -100.0f;
  // Band limits; hostility elsewhere is a standing at or below kHostile.
  static constexpr float kAllied = 80.0f;
  static constexpr float kFriendly = 25.0f;
  static constexpr float kUnfriendly = -25.0f;
  static constexpr float kHostile = -80.0f;

  FactionRelation() = default;
  explicit FactionRelation(float value) : value_(value) {}
  void Assign32(float value) { value_ = value; }
  float Value() const { return value_; }
  bool IsKnown() const { return value_ != kUnknown; }
  bool IsHostile() const { return value_ <= kHostile; }

  // The band's token: "$Relation_Allied;", "$Relation_Friendly;",
  // "$Relation_Hostile;", "$Relation_Unfriendly;", "$Relation_Neutral;";
  // empty for FLT_MAX.
  oStringA ToText() const;

 private:
  float value_ = kUnknown;
};

enum FactionState : int32_t {
  FactionState_None = 0,
  FactionState_Boom = 1,
  FactionState_Bust = 2,
  FactionState_CivilUnrest = 3,
  FactionState_CivilWar = 4,
  FactionState_Famine = 5,
  FactionState_Outbreak = 6,
  FactionState_Expansion = 7,
  FactionState_War = 8,
  FactionState_Lockdown = 9,
  FactionState_Anarchy = 10,
  FactionState_Unknown = 11,
};

enum FactionStatePhase : int32_t {
  FactionStatePhase_None = 0,
  FactionStatePhase_Trending = 1,
  FactionStatePhase_Pending = 2,
  FactionStatePhase_Active = 3,
  FactionStatePhase_Recovering = 4,
};

enum FactionType : int32_t {
  FactionType_Social = 0,
  FactionType_Criminal = 1,
  FactionType_Corporate = 2,
  FactionType_Authority = 3,
};

// "none" or empty (also null) 0, "boom" 1 ... "lockdown" 9, compared
// without regard to ASCII case; any other word 11 (Unknown). Anarchy (10)
// has no word.
int32_t ParseFactionState(const char* word);
// "trending" 1, "pending" 2, "active" 3, "recovering" 4, exact; else 0.
int32_t ParseStatePhase(const char* word);
// "up" 1, "down" -1, exact; else 0.
int32_t ParseTrend(const char* word);
// "social" 0, "crim" 1, "corp" 2, "auth" 3, ASCII case ignored; else 0.
int32_t ParseFactionType(const char* word);
// "$FactionState_Boom;" ...; empty outside 1..11.
oStringA FactionStateText(int32_t state);
// "$FactionState_boom_desc;" ...; empty outside 1..11.
oStringA FactionStateDescText(int32_t state);
// "Undefined" (0) ... "PrisonColony" (14); "_Undefined" for any other id.
const char* FactionGovernmentName(int32_t government);

struct FactionStateEntry {
  int32_t state = 0;
  int32_t phase = 0;
  int32_t trend = 0;
};

// A faction's states, in the order the server listed them.
class FactionAttributes {
 public:
  // The state of the first active entry (phase 3); 0 when none is active.
  int32_t GetKind3() const;
  std::vector<FactionStateEntry> entries;
};

// Text keys compared and ordered without regard to ASCII case.
struct FactionNameLess {
  bool operator()(const oStringA& a, const oStringA& b) const { return oStringA::CompareNoCase(a, b) < 0; }
};

class FactionRecord {
 public:
  // A resource faction: fromServer 0, majorFaction all ones.
  FactionRecord(FactionID id, const oStringA& name, const oStringA& allegiance, bool listed);
  // A server (minor) faction: fromServer 1, listed 0, no allegiance.
  FactionRecord(FactionID id, const oStringA& name, int32_t type, FactionID majorFaction, float influence,
                int32_t influenceTrend, const oStringA& descriptionKey, int32_t government,
                const oStringA& majorFactionName);
  FactionRecord(const FactionRecord&) = delete;
  FactionRecord& operator=(const FactionRecord&) = delete;

  // The stored standing (which may be FLT_MAX); without an entry 100
  // towards the record's own name (ASCII case ignored), else 0.
  FactionRelation RelationToFaction(const oStringA& name) const;
  // Find-or-insert; a new entry holds FLT_MAX.
  FactionRelation& RelationSlot(const char* name);
  FactionRelation& RelationSlot(const oStringA& name);
  // -100 for a remembered aggressor; else the reputation of a live ship's
  // live pilot towards (id, majorFaction); else 0.
  FactionRelation RelationToObject(const GameObjectHandle& object) const;
  // Remembers the victim under the aggressor (once per victim object).
  void AddAggressor(const GameObjectHandle& aggressor, const GameObjectHandle& victim);
  // An aggressor key goes; otherwise the object leaves every victim list
  // and aggressors left without victims go.
  void ForgetObject(const GameObjectHandle& object);
  bool IsAggressor(const GameObjectHandle& object) const;
  void ClearStates() { states.entries.clear(); }
  void AddState(const oStringA& state, const oStringA& phase, const oStringA& trend);
  // "$<descriptionKey>;" when it is set, else
  // "$SystemDescription_<majorFactionName>_<government word>;".
  oStringA DescriptionText() const;

  FactionID id;
  oStringA name;
  oStringA allegiance;
  uint8_t listed = 0;
  uint8_t fromServer = 0;
  int32_t type = 0;
  FactionID majorFaction = kFactionIdNone;
  int32_t influenceTrend = 0;
  float influence = 0.0f;
  oStringA descriptionKey;
  int32_t government = 0;
  oStringA majorFactionName;
  // Each aggressor with the members it attacked.
  std::vector<std::pair<GameObjectHandle, std::vector<GameObjectHandle>>> aggressors;
  std::map<oStringA, FactionRelation, FactionNameLess> relations;
  FactionAttributes states;
};

using FactionRecordRef = std::shared_ptr<FactionRecord>;
using FactionRecordWeak = std::weak_ptr<FactionRecord>;
