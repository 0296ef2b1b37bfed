/*
 * Gives factions to player ships in three ways: two activities that poll for players near their
 * host, and a step that applies a customisation record to one ship. Both activities subscribe to
 * the frame update in Start, count down a timer in Tick and, when it runs out, compare the
 * players' distances with a range parameter. The first sets a named faction and can lift law
 * enforcement while the ship is near. The second offers a list of choices, built once the location
 * is described. The customisation step works on its own, without timer or range, and shares only
 * the parameter reading with them.
 */
#include "game/factions/faction_assignment_activities.h"

#include <algorithm>

#include "engine/objects/generic_param_table.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/faction_member.h"
#include "game/interfaces/faction_registry.h"
#include "game/interfaces/location_information.h"
#include "game/interfaces/random_event_services.h"
#include "game/interfaces/space_location_admin.h"
#include "src/core/memory/ptr32.h"

const UpdatePass<AddNearbyPlayerToFaction, &AddNearbyPlayerToFaction::slot_, float, &AddNearbyPlayerToFaction::Update>
    AddNearbyPlayerToFaction::kPass;
const UpdatePass<NearbyPlayerFactionChoice, &NearbyPlayerFactionChoice::slot_, float,
                 &NearbyPlayerFactionChoice::Update>
    NearbyPlayerFactionChoice::kPass;

namespace {

// The host's position (the translation of its transform); false without
// a location.
bool HostPosition(const IActivityOwner* owner, oVector4* out) {
  const auto* location = owner != nullptr ? owner->LookupInterface<ILocation>() : nullptr;
  if (location == nullptr) return false;
  oMatrix44 transform;
  location->GetTransform(&transform);
  *out = transform.translation;
  // Reached only with a location; on false the output has not been written, so callers must not
  // use it.
  return true;
}

float PlayerDistance(const LocationPlayerEntry& entry, const oVector4& host) { return Length3f(entry.position - host); }

// A FactionID parameter of a table; false when absent or of another kind.
bool FactionParam(const GenericParamTable* table, const char* name, FactionID* out) {
  // On false the output keeps its value, so callers set it to kFactionIdNone beforehand.
  if (table == nullptr) return false;
  const ParamValueRef value = table->Get(name);
  // The identifier may be stored as an unsigned or a signed 64-bit value; both kinds are accepted.
  if (const auto* id = PayloadOf<ParamUInt64>(value.Get())) {
    *out = *id;
    return true;
  }
  if (const auto* id = PayloadOf<ParamInt64>(value.Get())) {
    *out = static_cast<FactionID>(*id);
    return true;
  }
  return false;
}

// The host's parameters (its own table first).
const GenericParamTable* HostParams(const IActivityOwner* owner) {
  return owner != nullptr ? owner->LookupInterface<GenericParamTable>() : nullptr;
}

}  // namespace

// --- AddNearbyPlayerToFaction -------------------------------------------------

AddNearbyPlayerToFaction::AddNearbyPlayerToFaction(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {}

// The slot is a member, so it has to be out of the hub before the object goes, whether or not Stop
// has run.
AddNearbyPlayerToFaction::~AddNearbyPlayerToFaction() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

const char* AddNearbyPlayerToFaction::FactionName() const {
  const char* name = DataText(Param(0));
  // Never null, so callers can test the first character directly.
  return name != nullptr ? name : "";
}

void AddNearbyPlayerToFaction::Start() {
  if (FactionName()[0] != '\0') {
    if (const auto* registry = Owner() != nullptr ? Owner()->LookupInterface<IFactionRegistry>() : nullptr) {
      // Held weakly: if the name is unknown or the record goes later, Tick leaves the ship's
      // faction alone but still handles the law flag.
      faction_ = registry->FindByName(FactionName());
    }
  }
  // The first check comes one whole period after the start, not at once.
  timer_ = ParamFloat(2);
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
}

void AddNearbyPlayerToFaction::Stop() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  // A ship still held when the activity stops gets its law enforcement back here, since no later
  // Tick would do it.
  if (LawFlag() && currentPlayer_.IsGoingLiveOrLater()) {
    if (auto* law = currentPlayer_.GetInterface<ICrimeAndLaw>()) law->SetLawEnforced(true);
  }
  currentPlayer_.Reset();
}

bool AddNearbyPlayerToFaction::Update(float seconds) {
  Tick(seconds);
  return false;
}

void AddNearbyPlayerToFaction::Tick(float seconds) {
  timer_ -= seconds;
  if (timer_ > 0.0f) return;
  // Adding the period rather than setting it keeps the overshoot. With a period of 2 and 0.1 left,
  // a frame of 0.3 gives -0.2, and the next wait is 1.8.
  timer_ += ParamFloat(2);
  const auto* admin = Owner() != nullptr ? Owner()->LookupInterface<ISpaceLocationAdmin>() : nullptr;
  oVector4 host;
  // The timer is already rearmed, so a missing service or location just means another try after
  // the next period.
  if (admin == nullptr || !HostPosition(Owner(), &host)) return;
  std::vector<LocationPlayerEntry> players;
  admin->GetPlayers(players);
  const float range = ParamFloat(1);
  for (const LocationPlayerEntry& entry : players) {
    if (!entry.player.IsSet()) continue;
    // Written as a negated less-than, so a ship exactly at the range, or one whose distance is not
    // a number, counts as outside.
    if (!(PlayerDistance(entry, host) < range)) {
      // Only the ship held as current gets the law back; other ships out of range are left alone.
      // The faction it was given is not taken away.
      if (entry.ship == currentPlayer_) {
        if (LawFlag()) {
          if (auto* law = entry.ship.GetInterface<ICrimeAndLaw>()) law->SetLawEnforced(true);
        }
        currentPlayer_.Reset();
      }
      continue;
    }
    // A ship already held was handled when it came near, so its faction and law are not set again
    // at each check.
    if (entry.ship == currentPlayer_) continue;
    currentPlayer_ = entry.ship;
    if (!faction_.expired()) {
      if (auto* member = entry.ship.GetInterface<IFactionMember>()) member->SetFactionByName(FactionName());
    }
    if (LawFlag()) {
      if (auto* law = entry.ship.GetInterface<ICrimeAndLaw>()) law->SetLawEnforced(false);
    }
  }
}

// --- NearbyPlayerFactionChoice ------------------------------------------------

NearbyPlayerFactionChoice::NearbyPlayerFactionChoice(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words) {}

NearbyPlayerFactionChoice::~NearbyPlayerFactionChoice() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

void NearbyPlayerFactionChoice::Start() {
  timer_ = ParamFloat(4);
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
}

void NearbyPlayerFactionChoice::Stop() { SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass); }

bool NearbyPlayerFactionChoice::Update(float seconds) {
  Tick(seconds);
  return false;
}

// Builds the choices from the first source that applies: the host's two faction parameters, then a
// faction state, then a table of names. The owner must not be null, which Tick checks before
// calling.
void NearbyPlayerFactionChoice::Prepare() {
  const auto* registry = Owner()->LookupInterface<IFactionRegistry>();
  const auto* information = Owner()->LookupInterface<ILocationInformation>();
  choices_.clear();
  FactionID first = kFactionIdNone, second = kFactionIdNone;
  const GenericParamTable* params = HostParams(Owner());
  if (registry != nullptr && FactionParam(params, "Faction0", &first) && FactionParam(params, "Faction1", &second) &&
      IsValidFactionId(first) && IsValidFactionId(second)) {
    const oStringA a = registry->NameById(first), b = registry->NameById(second);
    // The pair is taken only whole: if either identifier or name is missing, the list stays empty
    // and the next source is tried.
    if (!a.IsEmpty() && !b.IsEmpty()) choices_ = {a, b};
  }
  const char* state = DataText(Param(2));
  // A state word rules out the name table, even when the state yields no faction.
  if (choices_.empty() && registry != nullptr) {
    if (state != nullptr && information != nullptr) {
      for (FactionID id : information->GetMinorFactionIdsOfKind(static_cast<uint32_t>(ParseFactionState(state)))) {
        // The registry hands out weak references; an identifier whose record is gone is left out.
        if (const FactionRecordRef record = registry->FindById(id).lock()) choices_.push_back(record->name);
      }
    } else if (state == nullptr) {
      const uint32_t count = Param(1);
      const uint32_t* names = DataTable<uint32_t>(Param(0), count);
      for (uint32_t i = 0; names != nullptr && i < count; ++i) {
        const char* name = DataText(names[i]);
        // Empty places in the table are skipped, and unknown names are dropped below, so the list
        // can be shorter than the count.
        if (name == nullptr) continue;
        if (const FactionRecordRef record = registry->FindByName(name).lock()) choices_.push_back(record->name);
      }
    }
  }
  // Set even when the list came out empty, so the sources are not read again.
  prepared_ = true;
}

void NearbyPlayerFactionChoice::Tick(float seconds) {
  if (Owner() == nullptr) return;
  if (!prepared_) {
    const auto* information = Owner()->LookupInterface<ILocationInformation>();
    // The minor factions come from the location's information, so nothing is built before it is
    // described. The timer does not run during this wait.
    if (information == nullptr || !information->IsDescribed()) return;
    Prepare();
  }
  timer_ -= seconds;
  if (timer_ > 0.0f) return;
  timer_ += ParamFloat(4);
  const auto* admin = Owner()->LookupInterface<ISpaceLocationAdmin>();
  oVector4 host;
  if (admin == nullptr || !HostPosition(Owner(), &host)) return;
  std::vector<LocationPlayerEntry> players;
  admin->GetPlayers(players);
  const float range = ParamFloat(3);
  for (const LocationPlayerEntry& entry : players) {
    if (!entry.player.IsSet()) continue;
    const bool near = PlayerDistance(entry, host) < range;
    // Offered on the change from far to near, not at each check. With a range of 100 and a single
    // ship at 150, 80, 60, 120 and 90, the choices are set at 80 and again at 90.
    if (near && !offered_) {
      if (auto* member = entry.ship.GetInterface<IFactionMember>()) member->SetFactionChoices(choices_);
      offered_ = true;
    } else if (!near && offered_) {
      offered_ = false;
    }
  }
}

// --- The customisation step -------------------------------------------------------

void CustomiseFaction(ServiceResolver* host, const GameObjectHandle& ship, const FactionCustomisationData& data) {
  auto* member = ship.GetInterface<IFactionMember>();
  if (member == nullptr) return;
  // An explicit name wins: the state word and the index are then ignored, and no warzone mark is
  // set.
  const char* name = SlotText(Ptr32<const char>::FromOffset(data.factionName));
  if (name != nullptr && name[0] != '\0') {
    member->SetFactionByName(name);
    return;
  }
  const char* state = SlotText(Ptr32<const char>::FromOffset(data.stateWord));
  if (state == nullptr || state[0] == '\0' || host == nullptr) return;
  const ServiceFinder* finder = host->HierarchyFinder();
  const auto* information =
      finder != nullptr
          ? static_cast<const ILocationInformation*>(finder->FindNewest(InterfaceIdFor<ILocationInformation>()))
          : nullptr;
  const auto* registry =
      finder != nullptr ? static_cast<const IFactionRegistry*>(finder->FindNewest(InterfaceIdFor<IFactionRegistry>()))
                        : nullptr;
  if (information == nullptr || registry == nullptr) return;
  // The parameters are looked for in the host's own registry only, while the two services above
  // come from the hierarchy.
  const ServiceFinder* own = host->OwnRegistry();
  const auto* params = own != nullptr
                           ? static_cast<const GenericParamTable*>(own->FindNewest(InterfaceIdFor<GenericParamTable>()))
                           : nullptr;
  const int32_t parsed = ParseFactionState(state);
  std::vector<FactionID> candidates;
  // Absent parameters leave no gap: with only Faction1 present, it becomes candidate 0.
  for (const char* key : {"Faction0", "Faction1"}) {
    FactionID id = kFactionIdNone;
    if (FactionParam(params, key, &id)) candidates.push_back(id);
  }
  // The location's factions of that state are used only when neither parameter was found.
  if (candidates.empty()) candidates = information->GetMinorFactionIdsOfKind(static_cast<uint32_t>(parsed));
  // The index comes from the record, so it is checked against the list. With two candidates, 0 and
  // 1 select one, and 2 leaves the ship unchanged.
  if (data.index >= candidates.size()) return;
  // The name is a temporary string that lives only until this call returns.
  member->SetFactionByName(registry->NameById(candidates[data.index]).Text());
  // The mark goes into the ship's own parameters, not the host's, and only after a candidate has
  // been chosen.
  if (parsed == FactionState_War || parsed == FactionState_CivilWar) {
    if (auto* shipParams = ship.GetInterfacePlain<GenericParamTable>()) {
      *shipParams->GetOrInsertInt("CustomiseFaction:Warzone") = 1;
    }
  }
}

bool FactionCustomisationStep::Apply(ServiceResolver* resolver, const GameObjectHandle& handle, const void* record,
                                     uint32_t bytes) {
  // A longer record is accepted and its extra bytes are ignored; a shorter one is refused before
  // anything is read.
  if (record == nullptr || bytes < sizeof(FactionCustomisationData)) return false;
  FactionCustomisationData data;
  // Copied out rather than cast, so the record needs no particular alignment.
  std::memcpy(&data, record, sizeof data);
  CustomiseFaction(resolver, handle, data);
  // True means that the record could be read, not that the ship's faction changed.
  return true;
}
