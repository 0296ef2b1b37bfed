/*
 * Turns prototype records of crime data into calls on a built object. A reader decodes a record
 * into plain values, checking the slots it follows against the record's length, and an applier
 * passes those values to the object's components. The readers touch no object and fill their
 * output only once the whole record has been accepted, so an applier that gets a refusal has
 * changed nothing. The appliers look up the receiving component first, log the reader's reason on
 * a refusal and return false.
 */
#include "game/law/crime_prototype_data.h"

#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/replication/object_log.h"
#include "game/interfaces/crime_and_law.h"
#include "game/interfaces/faction_registry.h"
#include "game/law/crime_and_law_component.h"
#include "game/law/law_responders.h"
#include "src/core/memory/ptr32.h"

namespace crime_data_detail {

// Copies four bytes out, so the word need not stand at an aligned address. There is no bounds
// check: the caller must already know that at + 4 bytes lie inside the record.
uint32_t Word(const uint8_t* record, uint32_t at) {
  uint32_t value = 0;
  std::memcpy(&value, record + at, 4);
  return value;
}

// The address a slot names when [address, address + bytes) lies inside the
// record; null otherwise (and for a null slot).
const uint8_t* InsideRecord(const uint8_t* record, uint32_t recordBytes, uint32_t offset, uint64_t bytes) {
  const uint8_t* target = Ptr32<const uint8_t>::FromOffset(offset).Get();
  // The order test must precede the subtraction, since a negative distance cast to an unsigned
  // type would become a huge start.
  if (target == nullptr || target < record) return nullptr;
  const uint64_t start = static_cast<uint64_t>(target - record);
  // Comparing with the room left, not with start + bytes, avoids an overflowing sum. In a 64-byte
  // record a target at 40 may hold 24 bytes but not 25, and a target at 64 passes only with 0
  // bytes.
  return start <= recordBytes && bytes <= recordBytes - start ? target : nullptr;
}

// The text a slot names when it ends inside the record; null otherwise.
const char* TextInsideRecord(const uint8_t* record, uint32_t recordBytes, uint32_t offset) {
  // Asking for 0 bytes checks the start alone, as the length is not known yet. A text starting
  // exactly at the record's end passes here, but then left is 0, memchr finds no terminator and
  // the result is null.
  const uint8_t* text = InsideRecord(record, recordBytes, offset, 0);
  if (text == nullptr) return nullptr;
  const size_t left = recordBytes - static_cast<size_t>(text - record);
  return std::memchr(text, '\0', left) != nullptr ? reinterpret_cast<const char*>(text) : nullptr;
}

// The entry list of a list record: the count at countAt, the slot at slotAt.
const uint8_t* EntryList(const uint8_t* record, uint32_t bytes, uint32_t slotAt, uint32_t countAt, uint32_t* count,
                         oStringA* error) {
  *count = Word(record, countAt);
  // An empty list is accepted whatever its slot holds. The record is returned merely as a non-null
  // pointer, because null means refusal to the callers.
  if (*count == 0) return record;
  // The product needs 64 bits: 357913942 entries of 12 bytes would wrap to 8 in 32 bits and appear
  // to fit.
  const uint8_t* entries =
      InsideRecord(record, bytes, Word(record, slotAt), static_cast<uint64_t>(*count) * kCrimeEntryBytes);
  if (entries == nullptr && error != nullptr) {
    *error = oStringA::FromFormat("%u entries of %u bytes do not lie inside the %u-byte record", *count,
                                  kCrimeEntryBytes, bytes);
  }
  return entries;
}

void Refuse(const char* kind, const oStringA& reason) { ObjectLogFormat(0, "%s refused: %s", kind, reason.Text()); }

}  // namespace crime_data_detail

bool ReadCrimePrototypeData(const void* record, uint32_t bytes, CrimePrototypeView* out, oStringA* error) {
  using namespace crime_data_detail;
  // Keeps the fixed reads below inside the record; the last one covers bytes 36 to 39.
  if (record == nullptr || bytes < kCrimePrototypeDataBytes) {
    if (error != nullptr) *error = oStringA::FromFormat("a record of %u bytes is shorter than 40", bytes);
    return false;
  }
  const auto* data = static_cast<const uint8_t*>(record);
  // Filled locally and moved to *out at the end, so a refusal halfway through the entries leaves
  // the caller's view untouched.
  CrimePrototypeView view;
  view.lawEnforced = Word(data, 4) != 0;
  uint32_t count = 0;
  const uint8_t* entries = EntryList(data, bytes, 8, 12, &count, error);
  if (entries == nullptr) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = entries + static_cast<size_t>(i) * kCrimeEntryBytes;
    // A null name slot refuses the record too, unlike the message slot of a crime response.
    const char* name = TextInsideRecord(data, bytes, Word(entry, 0));
    if (name == nullptr) {
      if (error != nullptr) *error = oStringA::FromFormat("bounty entry %u names no text inside the record", i);
      return false;
    }
    view.bounties.push_back({oStringA(name), Word(entry, 4), Word(entry, 8)});
  }
  view.localMinimum = Word(data, 16);
  view.localMaximum = Word(data, 20);
  view.superpowerMinimum = Word(data, 24);
  view.superpowerMaximum = Word(data, 28);
  // Copies the bits as they are; assigning Word's result would convert the integer's value to a
  // float instead.
  std::memcpy(&view.factor, data + 32, 4);
  view.granularity = Word(data, 36);
  *out = std::move(view);
  return true;
}

bool ReadCrimeWatchPrototypeData(const void* record, uint32_t bytes, std::vector<int32_t>* out, oStringA* error) {
  using namespace crime_data_detail;
  if (record == nullptr || bytes < kCrimeListDataBytes) {
    if (error != nullptr) *error = oStringA::FromFormat("a record of %u bytes is shorter than 12", bytes);
    return false;
  }
  const auto* data = static_cast<const uint8_t*>(record);
  const uint32_t count = Word(data, 8);
  // Kinds are bare 32-bit words, so three of them need 12 bytes. With a count of 0 the slot is not
  // followed, and data only serves as a non-null value for the test below.
  const uint8_t* kinds = count == 0 ? data : InsideRecord(data, bytes, Word(data, 4), static_cast<uint64_t>(count) * 4);
  if (kinds == nullptr) {
    if (error != nullptr) *error = oStringA::FromFormat("%u kinds do not lie inside the %u-byte record", count, bytes);
    return false;
  }
  // Cleared only after the checks, so a refused record leaves the caller's list as it was. Earlier
  // contents are replaced, not extended.
  out->clear();
  for (uint32_t i = 0; i < count; ++i) out->push_back(static_cast<int32_t>(Word(kinds, i * 4)));
  return true;
}

bool ReadCrimeResponsePrototypeData(const void* record, uint32_t bytes, std::vector<CrimeResponseEntry>* out,
                                    oStringA* error) {
  using namespace crime_data_detail;
  if (record == nullptr || bytes < kCrimeListDataBytes) {
    if (error != nullptr) *error = oStringA::FromFormat("a record of %u bytes is shorter than 12", bytes);
    return false;
  }
  const auto* data = static_cast<const uint8_t*>(record);
  uint32_t count = 0;
  const uint8_t* entries = EntryList(data, bytes, 4, 8, &count, error);
  if (entries == nullptr) return false;
  std::vector<CrimeResponseEntry> read;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = entries + static_cast<size_t>(i) * kCrimeEntryBytes;
    CrimeResponseEntry response;
    response.type = static_cast<int32_t>(Word(entry, 0));
    response.attack = Word(entry, 4);
    // A zero slot leaves the message empty, while a nonzero slot that names no terminated text
    // refuses the whole record.
    if (const uint32_t slot = Word(entry, 8); slot != 0) {
      const char* message = TextInsideRecord(data, bytes, slot);
      if (message == nullptr) {
        if (error != nullptr) *error = oStringA::FromFormat("response %u names no text inside the record", i);
        return false;
      }
      response.message = oStringA(message);
    }
    read.push_back(std::move(response));
  }
  *out = std::move(read);
  return true;
}

bool ApplyCrimePrototypeData(const GameObjectHandle& object, const void* record, uint32_t bytes) {
  GameObject* target = GameObject::FromHandle(object);
  auto* law = target != nullptr ? target->ProvideInterface<ICrimeAndLaw>() : nullptr;
  const auto* registry = target != nullptr ? target->ProvideInterface<IFactionRegistry>() : nullptr;
  // Refused whole, but never in silence: a ship made where no faction
  // registry is reachable would otherwise keep no bounty and show nothing.
  if (law == nullptr || registry == nullptr) {
    crime_data_detail::Refuse("CrimePrototypeData",
                              oStringA(law == nullptr ? "the object answers no ICrimeAndLaw"
                                                      : "no faction registry is reachable from the object"));
    return false;
  }
  CrimePrototypeView view;
  oStringA error;
  // The whole record is decoded before the first setter runs, so a bad last entry cannot leave the
  // object with half its bounties.
  if (!ReadCrimePrototypeData(record, bytes, &view, &error)) {
    crime_data_detail::Refuse("CrimePrototypeData", error);
    return false;
  }
  law->SetLawEnforced(view.lawEnforced);
  for (const CrimeBountyEntry& entry : view.bounties) {
    // The record's single granularity serves each entry as well as the two automatic amounts
    // below. A faction named twice gets two calls, each with its own amount.
    law->AddBountyForFaction(registry->IdByName(entry.faction.Text()),
                             CrimeAndLawComponent::DrawAmount(entry.minimum, entry.maximum, view.granularity));
  }
  const uint32_t local = CrimeAndLawComponent::DrawAmount(view.localMinimum, view.localMaximum, view.granularity);
  const uint32_t superpower =
      CrimeAndLawComponent::DrawAmount(view.superpowerMinimum, view.superpowerMaximum, view.granularity);
  law->SetAutoBounty(local, superpower, view.factor);
  return true;
}

bool ApplyCrimeWatchPrototypeData(const GameObjectHandle& object, const void* record, uint32_t bytes) {
  GameObject* target = GameObject::FromHandle(object);
  auto* watcher = target != nullptr
                      ? static_cast<ICrimeWatcher*>(target->LookupInterface(InterfaceIdFor<ICrimeWatcher>()))
                      : nullptr;
  // Returns without a log line; in this applier only an unreadable record is logged.
  if (watcher == nullptr) return false;
  std::vector<int32_t> kinds;
  oStringA error;
  if (!ReadCrimeWatchPrototypeData(record, bytes, &kinds, &error)) {
    crime_data_detail::Refuse("CrimeWatchPrototypeData", error);
    return false;
  }
  // The reader does not check the range of a kind. CrimeWatchComponent ignores those outside 0 to
  // 14, so one unknown kind does not cost the object the others.
  for (const int32_t kind : kinds) watcher->AddWatchedCrime(kind);
  return true;
}

bool ApplyCrimeResponsePrototypeData(const GameObjectHandle& object, const void* record, uint32_t bytes) {
  GameObject* target = GameObject::FromHandle(object);
  // The object's crime response component itself: a station's defence
  // answers ICrimeResponder as well (registered later, so found first) and
  // keeps no responses.
  CrimeResponseComponent* responder = nullptr;
  if (target != nullptr) {
    for (ComponentBase* component : target->Components()) {
      // The loop goes on after a match, so with several such components the last in the list gets
      // the responses.
      if (auto* found = dynamic_cast<CrimeResponseComponent*>(component)) responder = found;
    }
  }
  if (responder == nullptr) return false;
  std::vector<CrimeResponseEntry> entries;
  oStringA error;
  if (!ReadCrimeResponsePrototypeData(record, bytes, &entries, &error)) {
    crime_data_detail::Refuse("CrimeResponsePrototypeData", error);
    return false;
  }
  // Added in record order, and AddResponse overwrites by kind, so the last of two entries for the
  // same kind wins.
  for (const CrimeResponseEntry& entry : entries) responder->AddResponse(entry);
  return true;
}
