/*
 * Answers faction queries from a fixed table of four records, with no loading and no changing
 * state. The two static record searches do the work, and the interface methods turn a missing
 * record into the answer their own interface expects.
 */
#include "game/factions/standin_faction_service.h"

#include <strings.h>

namespace {
// Keys must stay unique, since RecordOfKey returns the first match. Returned pointers lead into
// this table and stay valid for the whole run.
constexpr StandInFactionRecord kFactions[StandInFactionService::kFactionCount] = {
    {1, "Rivirerovi"}, {2, "Vazodo"}, {3, "Reveduze"}, {4, "Independent"}};
}  // namespace

void StandInFactionService::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<FactionLookup>(registry, static_cast<FactionLookup*>(this), clearing);
  RegisterInterface<IFactionService>(registry, static_cast<IFactionService*>(this), clearing);
  RegisterInterface<IFactionNames>(registry, static_cast<IFactionNames*>(this), clearing);
}

const StandInFactionRecord* StandInFactionService::RecordOfKey(uint64_t key) {
  for (const StandInFactionRecord& record : kFactions) {
    if (record.key == key) return &record;
  }
  return nullptr;
}

// Case is ignored, so "INDEPENDENT" finds key 4.
const StandInFactionRecord* StandInFactionService::RecordOfName(const char* name) {
  if (name == nullptr) return nullptr;
  for (const StandInFactionRecord& record : kFactions) {
    if (strcasecmp(record.name, name) == 0) return &record;
  }
  return nullptr;
}

const char* StandInFactionService::NameOfKey(uint64_t key) {
  const StandInFactionRecord* record = RecordOfKey(key);
  return record != nullptr ? record->name : "";
}

uint64_t StandInFactionService::FactionId(const char* name) const {
  const StandInFactionRecord* record = RecordOfName(name);
  return record != nullptr ? record->key : FactionLookup::kInvalid;
}

// An unknown name gives None here, while FactionId gives kInvalid for the same name.
FactionKey StandInFactionService::KeyOfName(const oStringA& name) const {
  const StandInFactionRecord* record = RecordOfName(name.Text());
  return record != nullptr ? FactionKey::FromId(record->key) : FactionKey::None();
}

// None gives kNoFactionName, but a real key outside the table gives an empty text.
oStringA StandInFactionService::NameOfKey(FactionKey key) const {
  if (key.IsNone()) return oStringA(kNoFactionName);
  return oStringA(NameOfKey(key.Id()));
}
