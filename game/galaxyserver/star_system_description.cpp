#include "game/galaxyserver/star_system_description.h"

#include <algorithm>
#include <cmath>

#include "galaxy/model/economy_names.h"
#include "game/galaxyserver/star_system_elements.h"
#include "src/core/xml/xml_document.h"

namespace {

constexpr const char* kServiceNames[] = {"Autodock", "BlackMarket", "Commodities", "Missions", "Outfitting",
                                         "Rearm",    "Refuel",      "Repair",      "Shipyard", "Tuning"};
constexpr const char* kMinorFactionTypeNames[] = {"social", "crim", "corp", "auth"};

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
  return 0;
}

bool StarSystemDescription::IsValidId(uint64_t id) {
  return id != kInvalidId && id != ((uint64_t{0xFFFFFFFFu} << 32) | 0xFFFFFFFEu);
}

void StarSystemDescription::Clear() {
  polities_.clear();
  controllingIndex_ = -1;
  currentIndex_ = -1;
  stationPolities_.clear();
  minorFactionIds_.clear();
  for (auto& list : minorFactionIdsByType_) list.clear();
}

bool StarSystemDescription::Read(const oStringA& text, const StationOfMarket& stations, uint64_t ownAddress,
                                 bool useControllingOnly) {
  Clear();
  described_ = true;
  XmlDocument document;
  if (!document.Parse(text, nullptr)) return false;
  const XmlElementRef outer = document.GetRootRef().FindChild("starsystem");
  if (!outer.IsValid()) return false;

  const XmlElementRef system = outer.FindChild("starsystem");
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
    distances_[entry.GetName().ToLower().Text()] = entry.GetTextFloat(0.0f);
  }

  const XmlElementRef factions = system.FindChild("minorFactions");
  const uint32_t factionCount = factions.CountChildren(nullptr);
  for (uint32_t i = 0; i < factionCount; ++i) {
    const XmlElementRef entry = factions.GetChild(i);
    const uint64_t id = IdOrInvalid(entry.FindChild("id"));
    minorFactionIds_.push_back(id);
    minorFactionIdsByType_[MinorFactionType(entry.FindChild("type").GetText(oStringA()))].push_back(id);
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
        if (code >= 0) market.services.push_back(code);
      }
      stationPolities_[stations ? stations(market.id) : 0] = static_cast<int32_t>(v);
      polity.markets.push_back(std::move(market));
    }
    polities_.push_back(std::move(polity));
  }

  currentIndex_ = controllingIndex_;
  if (!useControllingOnly && ownAddress != 0) {
    const auto own = stationPolities_.find(ownAddress);
    if (own != stationPolities_.end()) currentIndex_ = own->second;
  }
  return true;
}

const SystemPolity& StarSystemDescription::GetCurrentPolity() const {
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
      return std::find(market.services.begin(), market.services.end(), service) != market.services.end();
    }
  }
  return false;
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
  static constexpr float kFalloffs[kReferenceSystems] = {0.008333334f, 0.00952381f, 0.025f};
  float strongest = 0.0f;
  for (uint32_t i = 0; i < kReferenceSystems; ++i) {
    const auto found = distances_.find(references[i].ToLower().Text());
    const float distance = found != distances_.end() ? found->second : kMissingDistance;
    strongest = std::max(strongest, std::exp2(-distance * kFalloffs[i]));
  }
  return strongest;
}

const std::vector<oStringA>* StarSystemDescription::GetFirstMarketExports() const {
  if (polities_.empty() || polities_.front().markets.empty()) return nullptr;
  return &polities_.front().markets.front().exported;
}

const std::vector<oStringA>* StarSystemDescription::GetFirstPolityIllegalCommodities() const {
  return polities_.empty() ? nullptr : &polities_.front().illegalCommodities;
}
