/*
 * Turns package resources and server data into shared faction records and answers lookups on them
 * by id or name. Resource and server factions sit in separate maps, and lookups try the resource
 * map first. OnResource checks each record before reading it and only queues relationship pairs,
 * because the factions they name may arrive later; ApplyRelationships resolves them once the
 * package has been walked. Server entries must be refreshed through AddOrUpdateServerFaction or
 * AgeServerFactions drops them. Each map entry holds a non-null record, which the loops rely on
 * when they dereference without a test.
 */
#include "game/factions/faction_registry.h"

#include <cstring>

#include "game/factions/faction_package.h"
#include "src/core/diagnostics/report_channel.h"
#include "src/core/memory/ptr32.h"

namespace {

// Does no checking itself; the offset must already have passed checker.Text.
const char* FactionTextAt(uint32_t offset) { return Ptr32<const char>::FromOffset(offset).Get(); }

// Returns false in every case, so a check can store its reason and fail in one statement; error
// may be null.
bool RefuseFactionRecord(oStringA* error, const char* reason) {
  if (error != nullptr) *error = reason;
  return false;
}

bool CheckFactionPairs(uint32_t pairs, uint32_t count, const ArenaItemChecker& checker) {
  // With no pairs the offset is not looked at, so an empty list may carry any value there.
  if (count == 0) return true;
  // The product is taken in 64 bits: a count of 0x20000000 times 8 is 2^32, which would wrap to 0
  // in 32 bits and pass as an empty range. The range has to be proven before the loop reads the
  // slots.
  if (!checker.Inside(pairs, uint64_t{count} * kFactionPairBytes, 4)) return false;
  const uint32_t* slots = Ptr32<const uint32_t>::FromOffset(pairs).Get();
  // Each pair has two slots, so 3 pairs mean 6 names to check.
  for (uint64_t i = 0; i < uint64_t{count} * 2; ++i) {
    if (!checker.Text(slots[i])) return false;
  }
  return true;
}

}  // namespace

bool CheckFactionResource(uint32_t offset, const ArenaItemChecker& checker, oStringA* error) {
  if (!checker.Inside(offset, kFactionResourceBytes, 4)) {
    return RefuseFactionRecord(error, "the faction record lies outside its block");
  }
  FactionResourceData record;
  // Copies 13 bytes, not sizeof(FactionResourceData), which is 16 through padding; a record at the
  // very end of its block would otherwise be read past its end.
  std::memcpy(&record, Ptr32<const uint8_t>::FromOffset(offset).Get(), kFactionResourceBytes);
  if (!checker.Text(record.name)) return RefuseFactionRecord(error, "the faction name is not terminated");
  // Slot 0 means that the faction has no allegiance word of its own, which is valid;
  // AllegianceById then looks to the major faction.
  if (record.allegiance != 0 && !checker.Text(record.allegiance)) {
    return RefuseFactionRecord(error, "the allegiance word is not terminated");
  }
  return true;
}

bool CheckFactionRelationships(uint32_t offset, const ArenaItemChecker& checker, oStringA* error) {
  if (!checker.Inside(offset, sizeof(FactionRelationshipsData), 4)) {
    return RefuseFactionRecord(error, "the relationships record lies outside its block");
  }
  const auto* record = Ptr32<const FactionRelationshipsData>::FromOffset(offset).Get();
  if (!CheckFactionPairs(record->hostilePairs, record->hostileCount, checker)) {
    return RefuseFactionRecord(error, "the hostile pairs lie outside their block or a name is not terminated");
  }
  if (!CheckFactionPairs(record->friendlyPairs, record->friendlyCount, checker)) {
    return RefuseFactionRecord(error, "the friendly pairs lie outside their block or a name is not terminated");
  }
  return true;
}

FactionRegistry::FactionRegistry() = default;
FactionRegistry::~FactionRegistry() = default;

void FactionRegistry::OnResource(const char* name, uint32_t offset, const ResourceTypeInfo* type,
                                 const ArenaItemChecker& checker) {
  // Has to come before the comparisons: FactionKindType returns null while the kinds are
  // unregistered, and a null type would then match it.
  if (type == nullptr) return;
  const bool faction = type == FactionKindType();
  if (!faction && type != FactionRelationshipsKindType()) return;
  oStringA error;
  if (!(faction ? CheckFactionResource(offset, checker, &error) : CheckFactionRelationships(offset, checker, &error))) {
    // A refused record is noted and skipped, and the rest of the package still loads. The name may
    // be null, hence the question mark.
    refused_.push_back(oStringA::FromFormat("%s: %s", name != nullptr ? name : "?", error.Text()));
    ReportToChannel(kReportWarning, 0, refused_.back(), "FactionRegistry");
    return;
  }
  if (faction) {
    FactionResourceData record;
    std::memcpy(&record, Ptr32<const uint8_t>::FromOffset(offset).Get(), kFactionResourceBytes);
    AddResourceFaction(record.number, oStringA(FactionTextAt(record.name)),
                       oStringA(record.allegiance != 0 ? FactionTextAt(record.allegiance) : ""), record.listed != 0);
    return;
  }
  const auto* record = Ptr32<const FactionRelationshipsData>::FromOffset(offset).Get();
  // Friendly pairs first, then hostile ones.
  const uint32_t* friendly = Ptr32<const uint32_t>::FromOffset(record->friendlyPairs).Get();
  // The pairs lie flat in one slot array: pair 0 uses slots 0 and 1, pair 1 uses slots 2 and 3.
  // The names are copied into strings, so the queue does not depend on the package staying loaded.
  for (uint32_t i = 0; i < record->friendlyCount; ++i) {
    AddFriendlyPair(oStringA(FactionTextAt(friendly[2 * i])), oStringA(FactionTextAt(friendly[2 * i + 1])));
  }
  const uint32_t* hostile = Ptr32<const uint32_t>::FromOffset(record->hostilePairs).Get();
  for (uint32_t i = 0; i < record->hostileCount; ++i) {
    AddHostilePair(oStringA(FactionTextAt(hostile[2 * i])), oStringA(FactionTextAt(hostile[2 * i + 1])));
  }
}

FactionRecordRef FactionRegistry::AddResourceFaction(uint32_t number, const oStringA& name, const oStringA& allegiance,
                                                     bool listed) {
  auto record = std::make_shared<FactionRecord>(FactionID{number}, name, allegiance, listed);
  auto* node = resourceFactions_.FindOrInsert(FactionID{number});
  if (node == nullptr) return nullptr;
  // Replacing an entry drops the map's hold on the earlier record, so weak references to it expire
  // unless someone else still holds it.
  node->value = record;
  return record;
}

void FactionRegistry::ApplyPairs(const std::vector<std::pair<oStringA, oStringA>>& pairs, float standing) {
  for (const auto& pair : pairs) {
    // Locking keeps both records alive while their relations are written. The standing is stored
    // under each other's name, not id.
    const FactionRecordRef a = FindByName(pair.first.Text()).lock();
    const FactionRecordRef b = FindByName(pair.second.Text()).lock();
    if (a == nullptr || b == nullptr) continue;
    a->RelationSlot(b->name).Assign32(standing);
    b->RelationSlot(a->name).Assign32(standing);
  }
}

// Call this after all resources have been added: the lists are emptied even if a name was not
// found, so a skipped pair is not tried again. Hostile pairs go last, so a pair present in both
// lists ends at -100.
void FactionRegistry::ApplyRelationships() {
  ApplyPairs(friendlyPairs_, FactionRelation::kFriendlyPair);
  ApplyPairs(hostilePairs_, FactionRelation::kHostileValue);
  friendlyPairs_.clear();
  hostilePairs_.clear();
}

// An entry refreshed to age 0 goes to 1, 2 and then 3 over three calls and is dropped in the
// third. Expired ids are collected first so that the map is not changed while it is being walked.
void FactionRegistry::AgeServerFactions() {
  std::vector<FactionID> expired;
  for (auto* node = serverFactions_.First(); node != nullptr; node = serverFactions_.Next(node)) {
    if (++node->value.age >= kServerFactionLifetime) expired.push_back(node->key);
  }
  for (FactionID id : expired) serverFactions_.Erase(id);
}

int32_t FactionRegistry::ServerFactionAge(FactionID id) const {
  const auto* node = serverFactions_.Find(id);
  return node != nullptr ? static_cast<int32_t>(node->value.age) : -1;
}

// The pointer is borrowed from the map's record and is meant for immediate use within a method;
// FindById gives callers a weak reference instead. A server faction with the same id as a resource
// faction is hidden by it here.
FactionRecord* FactionRegistry::Record(FactionID id) const {
  if (!IsValidFactionId(id)) return nullptr;
  if (const auto* node = resourceFactions_.Find(id)) return node->value.get();
  if (const auto* node = serverFactions_.Find(id)) return node->value.record.get();
  return nullptr;
}

FactionRecordWeak FactionRegistry::FindById(FactionID id) const {
  if (!IsValidFactionId(id)) return {};
  if (const auto* node = resourceFactions_.Find(id)) return node->value;
  if (const auto* node = serverFactions_.Find(id)) return node->value.record;
  return {};
}

// Compares without regard to case and walks both maps, so the cost grows with the number of
// factions, unlike the lookup by id. A null name finds nothing.
FactionRecordWeak FactionRegistry::FindByName(const char* name) const {
  if (name == nullptr) return {};
  for (const auto* node = resourceFactions_.First(); node != nullptr; node = resourceFactions_.Next(node)) {
    if (node->value->name.CompareNoCaseCString(name) == 0) return node->value;
  }
  for (const auto* node = serverFactions_.First(); node != nullptr; node = serverFactions_.Next(node)) {
    if (node->value.record->name.CompareNoCaseCString(name) == 0) return node->value.record;
  }
  return {};
}

FactionID FactionRegistry::IdByName(const char* name) const {
  const FactionRecordRef record = FindByName(name).lock();
  return record != nullptr ? record->id : kFactionIdNone;
}

oStringA FactionRegistry::NameById(FactionID id) const {
  const FactionRecord* record = Record(id);
  return record != nullptr ? record->name : oStringA();
}

// Differs from NameById for an unknown id only: this gives the placeholder text, while NameById
// gives an empty string.
oStringA FactionRegistry::DisplayNameById(FactionID id) const {
  const FactionRecord* record = Record(id);
  return record != nullptr ? record->name : oStringA(IFactionRegistry::kNoFactionName);
}

oStringA FactionRegistry::AllegianceById(FactionID id) const {
  const FactionRecord* record = Record(id);
  if (record == nullptr) return oStringA("none");
  if (!record->allegiance.IsEmpty()) return record->allegiance;
  // Looks up one level only: if the major faction has no word either, the answer is "none" and its
  // own major faction is not consulted.
  const FactionRecord* major = Record(record->majorFaction);
  if (major != nullptr && !major->allegiance.IsEmpty()) return major->allegiance;
  return oStringA("none");
}

uint32_t FactionRegistry::ListedCount() const {
  uint32_t count = 0;
  for (const auto* node = resourceFactions_.First(); node != nullptr; node = resourceFactions_.Next(node)) {
    if (node->value->listed != 0) ++count;
  }
  return count;
}

// Appends to out without clearing it. The filter must stay the same as in ListedCount, so that the
// count matches the entries added.
void FactionRegistry::GetListed(std::vector<FactionRecordWeak>& out) const {
  for (const auto* node = resourceFactions_.First(); node != nullptr; node = resourceFactions_.Next(node)) {
    if (node->value->listed != 0) out.push_back(node->value);
  }
}

FactionRecordRef FactionRegistry::AddOrUpdateServerFaction(const oStringA& name, FactionID id, int32_t type,
                                                           FactionID majorFaction, float influence,
                                                           int32_t influenceTrend, const oStringA& descriptionKey,
                                                           int32_t government, const oStringA& majorFactionName) {
  // A known id is updated in place, so holders of the record see the new values. The name, type
  // and majorFaction arguments are not applied to it; they count only when the record is created.
  if (auto* node = serverFactions_.Find(id)) {
    FactionRecord& record = *node->value.record;
    record.influence = influence;
    record.influenceTrend = influenceTrend;
    record.descriptionKey = descriptionKey;
    record.government = government;
    record.majorFactionName = majorFactionName;
    node->value.age = 0;
    return node->value.record;
  }
  auto record = std::make_shared<FactionRecord>(id, name, type, majorFaction, influence, influenceTrend, descriptionKey,
                                                government, majorFactionName);
  auto* node = serverFactions_.FindOrInsert(id);
  // If the map gives no node, the caller still gets a usable record, but the registry does not
  // hold it and lookups will not find it.
  if (node == nullptr) return record;
  node->value.record = record;
  node->value.age = 0;
  return record;
}

// Sets mutual hostility between the record and each other server faction in the same state. A
// record at war is paired with others at war but not with one in civil war, and resource factions
// are not visited.
void FactionRegistry::ApplyWarHostility(FactionRecordRef record) {
  if (record == nullptr) return;
  const int32_t state = record->states.GetKind3();
  if (state != FactionState_War && state != FactionState_CivilWar) return;
  for (auto* node = serverFactions_.First(); node != nullptr; node = serverFactions_.Next(node)) {
    FactionRecord& other = *node->value.record;
    // The id test keeps the record from becoming hostile to itself when it is also in the map.
    if (other.id == record->id || other.states.GetKind3() != state) continue;
    other.RelationSlot(record->name).Assign32(FactionRelation::kHostileValue);
    record->RelationSlot(other.name).Assign32(FactionRelation::kHostileValue);
  }
}
