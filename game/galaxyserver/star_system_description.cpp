/*
 * Turns the server's XML reply into lookup tables, then answers queries from them. Read drives it
 * all: it empties the tables, takes the system's figures, passes each minor faction to the
 * registry, and then builds the polities. Polities are referred to by their position in polities_,
 * both for the controlling and current ones and in the map from station to polity, so positions
 * and vector have to change together. The getters pick a polity through these positions and fall
 * back to a default one when there is none. References and pointers they return point into this
 * object's own storage and don't outlive the next Read.
 */
#include "game/galaxyserver/star_system_description.h"

#include <algorithm>
#include <cmath>

#include "galaxy/model/economy_names.h"
#include "game/galaxyserver/star_system_elements.h"
#include "src/core/xml/xml_document.h"

namespace {

// A name's position here is its service code, so the order has to match StationServiceCode:
// "Refuel" sits at 6, which is StationService_Refuel.
constexpr const char* kServiceNames[] = {"Autodock", "BlackMarket", "Commodities", "Missions", "Outfitting",
                                         "Rearm",    "Refuel",      "Repair",      "Shipyard", "Tuning"};
// The position is the type number, which also indexes minorFactionIdsByType_, so the table needs
// kMinorFactionTypes entries.
constexpr const char* kMinorFactionTypeNames[] = {"social", "crim", "corp", "auth"};

// An element without text gives kInvalidId rather than 0, so an absent id stays distinct from a
// written 0.
uint64_t IdOrInvalid(const XmlElementRef& element) {
  return element.HasText() ? element.GetTextUInt64(0) : StarSystemDescription::kInvalidId;
}

}  // namespace

int32_t StarSystemDescription::ServiceCode(const oStringA& name) {
  for (int32_t code = 0; code < static_cast<int32_t>(std::size(kServiceNames)); ++code) {
    if (name.CompareNoCaseCString(kServiceNames[code]) == 0) return code;
  }
  return -1;
}

uint32_t StarSystemDescription::MinorFactionType(const oStringA& name) {
  for (uint32_t type = 0; type < kMinorFactionTypes; ++type) {
    if (name.CompareNoCaseCString(kMinorFactionTypeNames[type]) == 0) return type;
  }
  // An unknown type falls in with "social", so the result is at all times a usable index into
  // minorFactionIdsByType_.
  return 0;
}

bool StarSystemDescription::IsValidId(uint64_t id) {
  return id != kInvalidId && id != ((uint64_t{0xFFFFFFFFu} << 32) | 0xFFFFFFFEu);
}

// The two indices and the station map hold positions in polities_, so they are dropped along with
// it; a leftover index would reach past the emptied vector. The registry pointer is kept, so one
// SetFactionRegistry call serves later replies too.
void StarSystemDescription::Clear() {
  polities_.clear();
  controllingIndex_ = -1;
  currentIndex_ = -1;
  stationPolities_.clear();
  minorFactionIds_.clear();
  for (auto& list : minorFactionIdsByType_) list.clear();
  for (auto& list : minorFactionIdsByKind_) list.clear();
  minorFactionRecords_.clear();
}

bool StarSystemDescription::Read(const oStringA& text, const StationOfMarket& stations, uint64_t ownAddress,
                                 bool useControllingOnly) {
  Clear();
  // Set before parsing, so IsDescribed also answers true after a reply that could not be read.
  described_ = true;
  XmlDocument document;
  if (!document.Parse(text, nullptr)) return false;
  const XmlElementRef outer = document.GetRootRef().FindChild("starsystem");
  if (!outer.IsValid()) return false;

  const XmlElementRef system = outer.FindChild("starsystem");
  // The fallback for these figures is 0, not kDefaultFigure: once a reply has its outer element,
  // the initial 0.5 no longer applies.
  developmentLevel_ = system.FindChild("developmentlevel").GetTextFloat(0.0f);
  standardOfLiving_ = system.FindChild("standardofliving").GetTextFloat(0.0f);
  security_ = system.FindChild("security").GetTextFloat(0.0f);
  wealth_ = system.FindChild("wealth").GetTextFloat(0.0f);
  population_ = system.FindChild("population").GetTextUInt64(0);
  faction_ = system.FindChild("faction").GetText(oStringA());
  government_ = system.FindChild("government").GetText(oStringA());
  minorFactionType_ = system.FindChild("minorfaction_type").GetText(oStringA());
  minorFactionState_ = system.FindChild("minorfaction_state").GetText(oStringA());

  const XmlElementRef distances = system.FindChild("distances");
  const uint32_t distanceCount = distances.CountChildren(nullptr);
  for (uint32_t i = 0; i < distanceCount; ++i) {
    const XmlElementRef entry = distances.GetChild(i);
    // Keys are lower case because GetPowerProximity lowers the names it looks up. A name that
    // occurs twice keeps the later distance.
    distances_[entry.GetName().ToLower().Text()] = entry.GetTextFloat(0.0f);
  }

  const XmlElementRef factions = system.FindChild("minorFactions");
  const uint32_t factionCount = factions.CountChildren(nullptr);
  for (uint32_t i = 0; i < factionCount; ++i) {
    const XmlElementRef entry = factions.GetChild(i);
    const uint64_t id = IdOrInvalid(entry.FindChild("id"));
    const uint32_t type = MinorFactionType(entry.FindChild("type").GetText(oStringA()));
    // The id is listed before the registry is involved, so the id lists are filled even without a
    // registry or when it gives back no record.
    minorFactionIds_.push_back(id);
    minorFactionIdsByType_[type].push_back(id);
    if (registry_ == nullptr) continue;
    const FactionRecordRef record = registry_->AddOrUpdateServerFaction(
        entry.FindChild("name").GetText(oStringA()), id, static_cast<int32_t>(type),
        IdOrInvalid(entry.FindChild("majorfaction_id")), entry.FindChild("influence").GetTextFloat(0.0f),
        ParseTrend(entry.FindChild("influence_trend").GetText(oStringA()).Text()),
        entry.FindChild("group_id").GetText(oStringA()),
        GovernmentFromName(entry.FindChild("government_name").GetText(oStringA())),
        entry.FindChild("majorfaction_name").GetText(oStringA()));
    if (record == nullptr) continue;
    // The record may already exist from an earlier reply, so its old states go first; otherwise
    // they would pile up with the ones added below.
    record->ClearStates();
    const XmlElementRef states = entry.FindChild("states");
    const uint32_t stateCount = states.CountChildren(nullptr);
    for (uint32_t s = 0; s < stateCount; ++s) {
      const XmlElementRef state = states.GetChild(s);
      record->AddState(state.FindChild("name").GetText(oStringA()), state.FindChild("state").GetText(oStringA()),
                       state.FindChild("trend").GetText(oStringA()));
    }
    // Comes after the state loop, so that the record already carries this reply's states.
    registry_->ApplyWarHostility(record);
    minorFactionRecords_.push_back(record);
    const int32_t kind = record->states.GetKind3();
    // The kind comes from the record, so it is checked against the array's size before use. A
    // faction with a kind outside 0 to 11 is still in the full list and in its type's list.
    if (kind >= 0 && kind < static_cast<int32_t>(kMinorFactionKinds)) minorFactionIdsByKind_[kind].push_back(id);
  }
  const uint64_t controlling = IdOrInvalid(system.FindChild("minorfaction_id"));

  const XmlElementRef polities = outer.FindChild("polities");
  const uint32_t polityCount = polities.CountChildren(nullptr);
  for (uint32_t v = 0; v < polityCount; ++v) {
    const XmlElementRef entry = polities.GetChild(v);
    SystemPolity polity;
    polity.faction = entry.FindChild("faction").GetText(oStringA());
    polity.controllingMinorFaction = IdOrInvalid(entry.FindChild("controllingMinorFaction"));
    polity.government = GovernmentFromName(entry.FindChild("government").GetText(oStringA()));
    polity.id = entry.FindChild("id").GetTextUInt64(0);
    polity.noLaws = !ReadPolityLaws(entry.FindChild("laws"), polity.laws);
    AppendChildTexts(entry.FindChild("illegalCommodities"), polity.illegalCommodities);
    AppendChildTexts(entry.FindChild("restrictedCommodities"), polity.restrictedCommodities);
    if (registry_ != nullptr) {
      // These two names stand for no real faction. Dropping their records lets
      // GetCurrentFactionKey move on to its next choice.
      const auto placeholder = [](const FactionRecordRef& record) {
        return record != nullptr && (record->name.CompareNoCaseCString("UNDEFINED") == 0 ||
                                     record->name.CompareNoCaseCString("Independent") == 0);
      };
      polity.factionRecord = registry_->FindByName(polity.faction.Text()).lock();
      if (placeholder(polity.factionRecord)) polity.factionRecord.reset();
      polity.minorFactionRecord = registry_->FindById(polity.controllingMinorFaction).lock();
      if (placeholder(polity.minorFactionRecord)) polity.minorFactionRecord.reset();
    }
    // Absent ids on both sides would compare equal as kInvalidId, so without the validity check a
    // polity with no controlling faction could pass for the controlling one. If several polities
    // match, the last one read stays.
    if (IsValidId(controlling) && controlling == polity.controllingMinorFaction)
      controllingIndex_ = static_cast<int32_t>(v);
    const XmlElementRef markets = entry.FindChild("markets");
    const uint32_t marketCount = markets.CountChildren(nullptr);
    for (uint32_t m = 0; m < marketCount; ++m) {
      const XmlElementRef marketEntry = markets.GetChild(m);
      SystemPolityMarket market;
      market.id = marketEntry.FindChild("id").GetTextUInt64(0);
      market.name = marketEntry.FindChild("name").GetText(oStringA());
      AppendChildTexts(marketEntry.FindChild("imported"), market.imported);
      AppendChildTexts(marketEntry.FindChild("exported"), market.exported);
      std::vector<oStringA> services;
      AppendChildTexts(marketEntry.FindChild("services"), services);
      for (const oStringA& service : services) {
        const int32_t code = ServiceCode(service);
        // Unknown names are skipped, so "Refuel", "Casino", "Repair" becomes 6, 7.
        if (code >= 0) market.services.push_back(code);
      }
      // Calling an empty std::function would throw, hence the test. Markets with no known station
      // share key 0, and a later market with the same key replaces the earlier one.
      stationPolities_[stations ? stations(market.id) : 0] = static_cast<int32_t>(v);
      polity.markets.push_back(std::move(market));
    }
    // Each pass of the loop ends here without skipping an entry, which is what makes v the
    // polity's position in polities_. Indices also stay good when the growing vector moves its
    // elements, as pointers would not.
    polities_.push_back(std::move(polity));
  }

  // The controlling polity is the starting choice, and the own station's polity replaces it if
  // mapped. Testing ownAddress against 0 keeps the shared key of markets without a station from
  // being taken for the own station.
  currentIndex_ = controllingIndex_;
  if (!useControllingOnly && ownAddress != 0) {
    const auto own = stationPolities_.find(ownAddress);
    if (own != stationPolities_.end()) currentIndex_ = own->second;
  }
  return true;
}

const SystemPolity& StarSystemDescription::GetCurrentPolity() const {
  // With no current polity this gives defaultPolity_, whose noLaws is true and whose records are
  // empty, so callers need no null check.
  return currentIndex_ >= 0 ? polities_[static_cast<size_t>(currentIndex_)] : defaultPolity_;
}

const SystemPolity& StarSystemDescription::GetControllingPolity() const {
  return controllingIndex_ >= 0 ? polities_[static_cast<size_t>(controllingIndex_)] : defaultPolity_;
}

const SystemPolity& StarSystemDescription::GetPolityOfStation(uint64_t address) const {
  const auto found = stationPolities_.find(address);
  return found != stationPolities_.end() ? polities_[static_cast<size_t>(found->second)] : GetControllingPolity();
}

bool StarSystemDescription::IsIllegalInCurrentPolity(const oStringA& commodity) const {
  if (currentIndex_ < 0) return false;
  const std::vector<oStringA>& illegal = polities_[static_cast<size_t>(currentIndex_)].illegalCommodities;
  return std::any_of(illegal.begin(), illegal.end(),
                     [&](const oStringA& name) { return oStringA::EqualsNoCase(name, commodity); });
}

bool StarSystemDescription::MarketHasService(uint64_t marketId, int32_t service, bool online) const {
  if (!online) return false;
  for (const SystemPolity& polity : polities_) {
    for (const SystemPolityMarket& market : polity.markets) {
      if (market.id != marketId) continue;
      // The first market with the id settles the answer, even when it lacks the service; later
      // markets with the same id are not looked at.
      return std::find(market.services.begin(), market.services.end(), service) != market.services.end();
    }
  }
  return false;
}

std::vector<uint64_t> StarSystemDescription::GetMinorFactionIdsOfKind(uint32_t kind) const {
  return kind < kMinorFactionKinds ? minorFactionIdsByKind_[kind] : std::vector<uint64_t>();
}

uint64_t StarSystemDescription::GetCurrentFactionKey() const {
  const SystemPolity& polity = GetCurrentPolity();
  // The faction record comes first. For a polity whose faction is "Independent", Read has emptied
  // that record, so the controlling minor faction's id is returned instead.
  if (polity.factionRecord != nullptr) return polity.factionRecord->id;
  if (polity.minorFactionRecord != nullptr) return polity.minorFactionRecord->id;
  return registry_ != nullptr ? registry_->IdByName("Undefined") : kFactionIdNone;
}

uint64_t StarSystemDescription::GetControllingFactionId() const {
  // Works on the current polity, which can differ from GetControllingPolity when Read picked the
  // own station's polity. Unlike GetCurrentFactionKey, it passes over the polity's faction record.
  const SystemPolity& polity = GetCurrentPolity();
  if (polity.minorFactionRecord != nullptr) return polity.minorFactionRecord->id;
  return registry_ != nullptr ? registry_->IdByName("Undefined") : kFactionIdNone;
}

std::vector<uint64_t> StarSystemDescription::GetMinorFactionIdsOfType(uint32_t type) const {
  return type < kMinorFactionTypes ? minorFactionIdsByType_[type] : std::vector<uint64_t>();
}

float StarSystemDescription::GetNearestReferenceDistance() const {
  float nearest = 3.4028235e38f;
  for (const auto& [name, distance] : distances_) nearest = std::min(nearest, distance);
  return nearest;
}

float StarSystemDescription::GetPowerProximity(const oStringA (&references)[kReferenceSystems]) const {
  // These are 1/120, 1/105 and 1/40, the inverse of the distance at which each value halves. They
  // pair with references by position, so the caller's order matters.
  static constexpr float kFalloffs[kReferenceSystems] = {0.008333334f, 0.00952381f, 0.025f};
  float strongest = 0.0f;
  for (uint32_t i = 0; i < kReferenceSystems; ++i) {
    const auto found = distances_.find(references[i].ToLower().Text());
    const float distance = found != distances_.end() ? found->second : kMissingDistance;
    // With distances 240, 105 and 80 the terms are 2^-2, 2^-1 and 2^-2, so the result is 0.5. A
    // missing name's distance of 1000000 gives a power so small that it becomes 0 in a float and
    // doesn't affect the maximum.
    strongest = std::max(strongest, std::exp2(-distance * kFalloffs[i]));
  }
  return strongest;
}

const std::vector<oStringA>* StarSystemDescription::GetFirstMarketExports() const {
  // Takes the first polity in document order, whichever one is current. Null means there is no
  // such market, while a market that exports nothing gives a pointer to an empty list.
  if (polities_.empty() || polities_.front().markets.empty()) return nullptr;
  return &polities_.front().markets.front().exported;
}

const std::vector<oStringA>* StarSystemDescription::GetFirstPolityIllegalCommodities() const {
  return polities_.empty() ? nullptr : &polities_.front().illegalCommodities;
}
