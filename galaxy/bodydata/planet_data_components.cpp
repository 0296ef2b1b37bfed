/*
 * Registers the resource types of the planet and star look data, and collects loaded records into
 * three components that answer lookups. A visited record is matched by tag and checked whole
 * before its bytes are read as structs; a refused one is logged and adds nothing. What is kept is
 * mostly pointers into the record's block, stored with the view that resolves its slots, so the
 * block has to stay in place while they are used. Overrides and stars keep the first record for a
 * key, while a later mapping replaces the rules of an earlier one.
 */
#include "galaxy/bodydata/planet_data_components.h"

#include <strings.h>

#include <cstring>

#include "engine/replication/object_log.h"
#include "galaxy/bodydata/planet_data_checks.h"
#include "galaxy/bodydata/planet_mapping_rules.h"
#include "galaxy/bodydata/planet_render_params.h"
#include "src/core/resource/resource_type_info.h"

namespace {

// Owned here: set by RegisterPlanetResourceTypes, deleted and set back to null by
// UnregisterPlanetResourceTypes.
GenericResourceType* gOverridesType = nullptr;
GenericResourceType* gStarType = nullptr;
GenericResourceType* gMappingType = nullptr;

// Ignores case, and a null tag matches nothing.
bool IsTag(const char* tag, const char* wanted) { return tag != nullptr && strcasecmp(tag, wanted) == 0; }

void Refused(const char* type, const char* name, const oStringA& reason) {
  ObjectLogFormat(1, "%s '%s': %s", type, name != nullptr ? name : "", reason.Text());
}

}  // namespace

// Types already registered are skipped, so a repeated call tries only those still null. On false,
// the types that did register stay until UnregisterPlanetResourceTypes is called.
bool RegisterPlanetResourceTypes() {
  if (gOverridesType == nullptr)
    gOverridesType = RegisterResourceType("Project", "PlanetVisOverrideList", 1, "poverrides");
  if (gStarType == nullptr) gStarType = RegisterResourceType("Project", "Star", 1, "star");
  if (gMappingType == nullptr) gMappingType = RegisterResourceType("Project", "PlanetMapping", 1, "PlanetMapping");
  return gOverridesType != nullptr && gStarType != nullptr && gMappingType != nullptr;
}

// Deleting null does nothing, so this also works after a partial registration. Setting the
// pointers to null lets the types be registered again.
void UnregisterPlanetResourceTypes() {
  delete gOverridesType;
  gOverridesType = nullptr;
  delete gStarType;
  gStarType = nullptr;
  delete gMappingType;
  gMappingType = nullptr;
}

// This getter and the two below return null before registration and after unregistration.
const GenericResourceType* PlanetOverridesType() { return gOverridesType; }
const GenericResourceType* StarResourceType() { return gStarType; }
const GenericResourceType* PlanetMappingType() { return gMappingType; }

// --- Overrides ----------------------------------------------------------------------------

PlanetOverridesComponent::PlanetOverridesComponent(GameObject* owner, const void* data)
    : GeneratorDataComponent(owner, data, kPath, true) {}

void PlanetOverridesComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IPlanetOverrides>(registry, this, clearing);
}

void PlanetOverridesComponent::Visit(const char* name, const char* tag, const RecordView& contents, uint32_t offset,
                                     uint32_t) {
  // Records with another tag are passed over, and the result is dropped because a refusal has
  // already been logged.
  if (IsTag(tag, kTag)) AddList(name, contents, offset);
}

// Indexes a list by body. The check comes before the first insert, so a refused list leaves no
// entries behind.
bool PlanetOverridesComponent::AddList(const char* name, const RecordView& view, uint32_t offset) {
  oStringA reason;
  if (!planet_data_checks::CheckOverrideList(view, offset, &reason)) {
    Refused("PlanetVisOverrideList", name, reason);
    return false;
  }
  const auto* list = reinterpret_cast<const PlanetVisOverrideList*>(view.Bytes() + offset);
  const PlanetVisOverrideEntry* entries = SlotTarget(view, list->entries);
  for (uint32_t i = 0; i < list->count; ++i) {
    const PlanetVisOverrideEntry& entry = entries[i];
    // The view is stored with each entry because the entry's group slots are offsets into this
    // block, and lists from other blocks share the same map.
    const uint64_t body = entry.BodyAddress();
    entries_.emplace(body, Entry{&entry, view});  // the first entry of a body wins
    // Masking off the body part leaves the system, so several bodies of one system give a single
    // element and HasOverridesInSystem needs no scan of the entries.
    systems_.insert(body & BodyAddress::kSystemMask);
  }
  return true;
}

// The two containers are emptied together, so the system test cannot answer yes for bodies that
// are gone.
void PlanetOverridesComponent::Teardown() {
  systems_.clear();
  entries_.clear();
}

bool PlanetOverridesComponent::HasOverridesInSystem(SystemAddress system) const {
  return systems_.count(system.Value()) != 0;
}

bool PlanetOverridesComponent::HasOverride(BodyAddress body) const { return entries_.count(body.Value()) != 0; }

// The entry returned lies in the record's block and is not a copy; null means the body has no
// override.
const PlanetVisOverrideEntry* PlanetOverridesComponent::EntryOf(uint64_t body) const {
  auto found = entries_.find(body);
  return found != entries_.end() ? found->second.entry : nullptr;
}

// Without an override the parameters keep the values the caller gave. Otherwise the entry is
// applied with the view of its own block.
void PlanetOverridesComponent::ApplyOverride(BodyAddress body, PlanetVisualParams& params) {
  auto found = entries_.find(body.Value());
  if (found == entries_.end()) return;
  ApplyOverrideEntry(found->second.view, *found->second.entry, &params);
}

// --- Mapping ------------------------------------------------------------------------------

PlanetMappingComponent::PlanetMappingComponent(GameObject* owner, const void* data)
    : GeneratorDataComponent(owner, data, kPath, true) {}

void PlanetMappingComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IPlanetMapping>(registry, this, clearing);
}

void PlanetMappingComponent::Visit(const char* name, const char* tag, const RecordView& contents, uint32_t offset,
                                   uint32_t) {
  if (IsTag(tag, kTag)) AddMapping(name, contents, offset);
}

// A refused mapping leaves the earlier one in use. An accepted one replaces the rules, but
// profiles stored earlier stay under the indexes it does not fill.
bool PlanetMappingComponent::AddMapping(const char* name, const RecordView& view, uint32_t offset) {
  oStringA reason;
  if (!planet_data_checks::CheckMapping(view, offset, &reason)) {
    Refused("PlanetMapping", name, reason);
    return false;
  }
  mapping_ = reinterpret_cast<const PlanetMappingData*>(view.Bytes() + offset);
  // Kept because the rule tables and their results are offsets, which the Select methods resolve
  // against this block.
  view_ = view;
  const MappingRule* thickness = SlotTarget(view, mapping_->thicknessRules);
  // The check refuses rules with a null result, so each result can be read here without a test. If
  // two rules give the same index, the later one is stored.
  for (uint32_t i = 0; i < mapping_->thicknessCount; ++i) {
    const auto* profile = reinterpret_cast<const ThicknessProfile*>(SlotTarget(view, thickness[i].result));
    // The index comes from the data and is signed, so both ends are tested before it is used on
    // the arrays. A profile with index 4 is logged and skipped, yet its rule stays in the table
    // that SelectThicknessProfile searches.
    if (profile->index < 0 || profile->index >= ThicknessProfile::kCount) {
      Refused("PlanetMapping", name,
              oStringA::FromFormat("thickness profile %u has index %d, outside 0-3; not stored", i, profile->index));
      continue;
    }
    thickness_[profile->index] = *profile;
    hasThickness_[profile->index] = true;
  }
  const MappingRule* clouds = SlotTarget(view, mapping_->cloudRules);
  for (uint32_t i = 0; i < mapping_->cloudCount; ++i) {
    const auto* profile = reinterpret_cast<const CloudProfile*>(SlotTarget(view, clouds[i].result));
    // The same rule as for thickness: a bad index keeps the profile out of GetCloudProfile, not
    // out of SelectCloudProfile.
    if (profile->index < 0 || profile->index >= CloudProfile::kCount) {
      Refused("PlanetMapping", name,
              oStringA::FromFormat("cloud profile %u has index %d, outside 0-8; not stored", i, profile->index));
      continue;
    }
    clouds_[profile->index] = *profile;
    hasCloud_[profile->index] = true;
  }
  return true;
}

// Null before a mapping is added or when the search returns 0. Any other result is an offset in
// the mapping's block, turned into a pointer there.
const SurfaceGeneratorChoice* PlanetMappingComponent::SelectSurfaceGenerator(const PlanetPhysicalRecord& planet,
                                                                             uint64_t bodyAddress) const {
  if (mapping_ == nullptr) return nullptr;
  const uint32_t result =
      planet_mapping::SelectRule(view_, mapping_->surfaceRules.Offset(), mapping_->surfaceCount, planet, bodyAddress);
  return result != 0 ? reinterpret_cast<const SurfaceGeneratorChoice*>(view_.Bytes() + result) : nullptr;
}

const ThicknessProfile* PlanetMappingComponent::SelectThicknessProfile(const PlanetPhysicalRecord& planet,
                                                                       uint64_t bodyAddress) const {
  if (mapping_ == nullptr) return nullptr;
  // The profile returned is the one in the block, whereas GetThicknessProfile returns the
  // component's copy.
  const uint32_t result = planet_mapping::SelectRule(view_, mapping_->thicknessRules.Offset(), mapping_->thicknessCount,
                                                     planet, bodyAddress);
  return result != 0 ? reinterpret_cast<const ThicknessProfile*>(view_.Bytes() + result) : nullptr;
}

const CloudProfile* PlanetMappingComponent::SelectCloudProfile(const PlanetPhysicalRecord& planet,
                                                               uint64_t bodyAddress) const {
  if (mapping_ == nullptr) return nullptr;
  const uint32_t result =
      planet_mapping::SelectRule(view_, mapping_->cloudRules.Offset(), mapping_->cloudCount, planet, bodyAddress);
  return result != 0 ? reinterpret_cast<const CloudProfile*>(view_.Bytes() + result) : nullptr;
}

const ThicknessProfile* PlanetMappingComponent::GetThicknessProfile(int32_t index) const {
  // The range is tested first, because the flag array is indexed with the same number. An index
  // that no profile has filled gives null.
  return index >= 0 && index < ThicknessProfile::kCount && hasThickness_[index] ? &thickness_[index] : nullptr;
}

const CloudProfile* PlanetMappingComponent::GetCloudProfile(int32_t index) const {
  return index >= 0 && index < CloudProfile::kCount && hasCloud_[index] ? &clouds_[index] : nullptr;
}

// --- Stars -----------------------------------------------------------------------------------

uint32_t StarNameTraits::Hash(const oStringA& key) { return HashStringNoCase(key.Text() != nullptr ? key.Text() : ""); }

// Comparing the terminator too makes this a test of the whole name: for the probe "Sol" four
// characters are compared, so the stored "Sol A" differs at its space. Null text counts as empty,
// as in Hash, and both ignore case, so equal names hash alike.
bool StarNameTraits::Equal(const oStringA& stored, const oStringA& probe) {
  if (stored.Text() == probe.Text()) return true;
  const char* a = stored.Text() != nullptr ? stored.Text() : "";
  const char* b = probe.Text() != nullptr ? probe.Text() : "";
  // Over the wanted name's length and its terminator.
  return strncasecmp(a, b, std::strlen(b) + 1) == 0;
}

StarResourcesComponent::StarResourcesComponent(GameObject* owner, const void* data)
    : GeneratorDataComponent(owner, data, kPath, true) {}

StarResourcesComponent::~StarResourcesComponent() { stars_.ClearReleasingKeys(); }

void StarResourcesComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IStarResources>(registry, this, clearing);
}

void StarResourcesComponent::Visit(const char* name, const char* tag, const RecordView& contents, uint32_t offset,
                                   uint32_t) {
  if (IsTag(tag, kTag)) AddStar(name, contents, offset);
}

// True means the record passed the check, even if its name was already present and the older data
// stayed. A null name is stored as the empty name, under which FindByName also looks up null.
bool StarResourcesComponent::AddStar(const char* name, const RecordView& view, uint32_t offset) {
  oStringA reason;
  if (!planet_data_checks::CheckStar(view, offset, &reason)) {
    Refused("Star", name, reason);
    return false;
  }
  const auto* data = reinterpret_cast<const StarResourceData*>(view.Bytes() + offset);
  stars_.Insert(oStringA(name != nullptr ? name : ""), Star{data, view});  // an existing name keeps its data
  return true;
}

const StarResourceData* StarResourcesComponent::FindByName(const char* name) const {
  const auto* node = stars_.Find(oStringA(name != nullptr ? name : ""));
  return node != nullptr ? node->value.data : nullptr;
}

const char* StarResourcesComponent::FindWordText(const char* name, uint32_t word) const {
  // Only words in the name range were checked as text slots, so any other word is refused before
  // it could be read as one.
  if (word < StarResourceData::kFirstNameWord ||
      word >= StarResourceData::kFirstNameWord + StarResourceData::kNameWords)
    return nullptr;
  const auto* node = stars_.Find(oStringA(name != nullptr ? name : ""));
  if (node == nullptr) return nullptr;
  // The check at registration found the text whole inside the view.
  const uint32_t slot =
      static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(node->value.data) - node->value.view.Bytes()) + 4 * word;
  // The slot is the record's own offset in its block plus 4 bytes per word: for a record at offset
  // 64 it is 64 + 4 * word. An unset slot gives null.
  const char* text = nullptr;
  return node->value.view.U32(slot) != 0 && node->value.view.Text(slot, &text) ? text : nullptr;
}

// Returns the first star, in the table's own order, whose three key lists each hold the wanted
// key. Mind the order of the arguments: k2 is matched against the subclasses and k3 against the
// luminosities.
const StarResourceData* StarResourcesComponent::FindByClass(uint32_t k1, uint8_t k2, uint32_t k3) const {
  for (const auto* node = stars_.First(); node != nullptr; node = stars_.Next(node)) {
    const StarResourceData* data = node->value.data;
    const RecordView& view = node->value.view;
    const uint32_t* kinds = SlotTarget(view, data->kinds);
    const uint32_t* luminosities = SlotTarget(view, data->luminosities);
    const uint32_t* subclasses = SlotTarget(view, data->subclasses);
    bool kind = false, luminosity = false, subclass = false;
    // A list with a count of 0 matches nothing and its pointer is not read, so a star with an
    // empty list is not found by class.
    for (uint32_t i = 0; i < data->kindCount && !kind; ++i) kind = kinds[i] == k1;
    for (uint32_t i = 0; i < data->luminosityCount && !luminosity; ++i) luminosity = luminosities[i] == k3;
    for (uint32_t i = 0; i < data->subclassCount && !subclass; ++i) {
      uint8_t first;
      // Only the first byte of the 4-byte key in memory is compared. On a little-endian machine a
      // key of 0x105 therefore matches k2 = 5.
      std::memcpy(&first, &subclasses[i], 1);
      subclass = first == k2;
    }
    if (kind && luminosity && subclass) return data;
  }
  return nullptr;
}
