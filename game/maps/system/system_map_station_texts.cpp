/*
 * Turns the server's view of a star system into panel rows and popup strings.
 * FindControllingFaction settles which faction runs a station and which one stands for its
 * allegiance; the station panel, popup title, subtitle and faction rows start from its result.
 * AddFactionDetailRows writes the block for one faction and serves both the station panel and the
 * system overview, which repeats it per faction. The functions keep no state: they read the view
 * and append to the caller's array or string, so the order of the calls is the order of the rows.
 */
#include "game/maps/system/system_map_station_texts.h"

#include "galaxy/model/economy_names.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/player_character.h"
#include "game/galaxyserver/star_system_data.h"
#include "game/interfaces/faction_record.h"
#include "game/interfaces/faction_registry.h"
#include "game/interfaces/reputation.h"

namespace system_map {

namespace station_texts_detail {

// Without a registry the fixed no-name text is returned, so callers can append the result without
// a null test of their own.
oStringA FactionName(const SystemMapServerView& view, uint64_t id) {
  return view.factions != nullptr ? view.factions->DisplayNameById(id) : oStringA(IFactionRegistry::kNoFactionName);
}

// A government name X becomes the token "$GOVERNMENT_X;": the prefix opens it and the row's
// default ";" closes it.
void AddGovernmentRow(UIValueArray& rows, int32_t government) {
  if (government == 0) return;
  AddInfoRow(rows, "$GALAXY_MAP_INFO_government;", "$GOVERNMENT_", GetGovernmentName(government));
}

void AddStateRow(UIValueArray& rows, const oStringA& state) {
  AddInfoRow(rows, "$GALAXY_MAP_INFO_state;", "$GALAXY_MAP_INFO_state_", state);
}

// The polity holding the station's entry: the first, in document order,
// whose markets hold the id.
const Polity* StationEntry(const StarSystemData& document, uint64_t stationId) {
  for (const auto& polity : document.polities) {
    // Null entries are passed over. The returned pointer is borrowed from the document.
    if (polity != nullptr && polity->markets.count(stationId) != 0) return polity.get();
  }
  return nullptr;
}

}  // namespace station_texts_detail

// Id and name come from the document's market lookups; the record comes from a second lookup by
// that id. `record` points into the document, so the result must not outlive it.
ControllingFaction FindControllingFaction(const StationBody& station, const SystemMapServerView& view) {
  ControllingFaction out;
  out.id = kFactionIdNone;
  out.allegianceId = kFactionIdNone;
  if (view.document == nullptr) return out;
  const StarSystemData& document = *view.document;
  out.id = document.ControllingFactionIdOfMarket(station.stationId).Id();
  out.name = document.ControllingFactionNameOfMarket(station.stationId);
  // Example: minor faction 7 whose major faction is 3 gives allegiance 3. If 7 is not in the map,
  // or is there with a null record, the allegiance is 7 itself and `record` stays null.
  const auto found = document.minorFactions.find(out.id);
  if (found != document.minorFactions.end() && found->second != nullptr) {
    out.record = found->second.get();
    out.allegianceId = out.record->majorFaction.Id();
  } else {
    // The system's allegiance faction stands for its own allegiance.
    out.allegianceId = out.id;
  }
  return out;
}

// The two bounties are never added: one held by the faction itself hides its allegiance's. Own 200
// and allegiance 500 give 200; own 0 and allegiance 500 give 500.
uint32_t GetPlayerBounty(const SystemMapServerView& view, uint64_t factionId) {
  if (view.player == nullptr) return 0;
  uint32_t bounty = view.player->GetBounty(factionId, true);
  if (bounty != 0) return bounty;
  // A faction the registry reports here stops at its own bounty. Without a registry this test is
  // passed over and the allegiance is still tried.
  if (view.factions != nullptr && view.factions->IsResourceFaction(factionId)) return 0;
  if (view.document == nullptr) return 0;
  const FactionKey allegiance = view.document->MajorFactionOfMinorFaction(factionId);
  if (allegiance.IsNone()) return 0;
  return view.player->GetBounty(allegiance.Id(), true);
}

// Names, influence and relationship are passed with noClose because they are finished text;
// government and state are tokens and need the closing ";".
void AddFactionDetailRows(UIValueArray& rows, const SystemMapServerView& view, const MinorFaction& faction) {
  AddInfoRow(rows, "$GALAXY_MAP_INFO_faction;", "", faction.name, true);
  station_texts_detail::AddGovernmentRow(rows, faction.government);
  AddInfoRow(rows, "$GALAXY_MAP_INFO_allegiance;", "",
             station_texts_detail::FactionName(view, faction.majorFaction.Id()), true);
  // Influence is stored as a fraction: 0.253 is shown as "25.3% ".
  AddInfoRow(rows, "$GALAXY_MAP_INFO_influence;", "",
             oStringA::FromFormat("%.1f%% ", static_cast<double>(faction.influence * 100.0f)), true);
  station_texts_detail::AddStateRow(rows, faction.state);
  // Without a live player there is no standing to show.
  oStringA relation;
  if (view.reputation != nullptr) {
    relation = FactionRelation(view.reputation->GetStanding(faction.id, faction.majorFaction.Id())).ToText();
  }
  AddInfoRow(rows, "$GALAXY_MAP_INFO_relationship;", "", relation, true);
  // GetPlayerBounty falls back to the allegiance, so this row can appear for a faction that holds
  // no bounty itself.
  if (GetPlayerBounty(view, faction.id) != 0) AddInfoRow(rows, "", "", "$INT_PANEL_status_crime_wanted;");
  AddTextRow(rows, oStringA());
}

// The limits belong to the upper level: 39.9 is "Low", 40 is "Medium", 80 is "High". A NaN fails
// both tests and gives "High". The caller builds "$GALAXY_MAP_security_Low;" from the result, so
// these words are parts of localisation keys and not display text.
const char* SecurityLevelName(float security) {
  if (security < 40.0f) return "Low";
  if (security < 80.0f) return "Medium";
  return "High";
}

void AddSystemOverviewRows(UIValueArray& rows, const SystemMapFacts& system, const SystemMapServerView& view) {
  // The title row is written even without a request, with an empty label, so the panel begins with
  // a title in either case.
  AddTitleRow(rows, system.hasRequest ? system.name : oStringA());
  if (system.hasRequest && !system.description.IsEmpty()) AddTextRow(rows, system.description);
  const StarSystemData* document = view.document;
  if (document != nullptr) {
    // A system may have no controlling minor faction; only these rows are dropped then, and
    // allegiance, population and security still follow.
    if (const MinorFaction* controlling = document->controllingMinorFaction) {
      AddInfoRow(rows, "$GALAXY_MAP_INFO_controlling_faction;", "", controlling->name, true);
      station_texts_detail::AddGovernmentRow(rows, controlling->government);
      station_texts_detail::AddStateRow(rows, controlling->state);
    }
    AddInfoRow(rows, "$GALAXY_MAP_INFO_allegiance;", "",
               station_texts_detail::FactionName(view, document->faction.Id()), true);
    AddInfoRow(rows, "$GALAXY_MAP_INFO_population;", "$UNIT:#value=", document->population);
    AddInfoRow(rows, "$GALAXY_MAP_INFO_security;", "$GALAXY_MAP_security_", SecurityLevelName(document->security));
  }
  // The catalogue comes from the system facts and not from the document, so it is shown even
  // before the web request has succeeded.
  AddCatalogueRows(rows, system);
  if (document == nullptr || document->minorFactions.empty()) return;

  AddTitleRow(rows, oStringA("$GALAXY_MAP_INFO_Factions;"));
  // Each faction goes before the first one whose influence is not larger.
  std::vector<const MinorFaction*> ordered;
  ordered.reserve(document->minorFactions.size());
  // Insertion sort, largest influence first. The strict ">" stops at an equal value, so ties end
  // up in reverse map order: A 0.2, B 0.5, C 0.2 gives B, C, A. The pointers are borrowed from the
  // document and used only within this call.
  for (const auto& entry : document->minorFactions) {
    const MinorFaction* faction = entry.second.get();
    if (faction == nullptr) continue;
    auto place = ordered.begin();
    while (place != ordered.end() && (*place)->influence > faction->influence) ++place;
    ordered.insert(place, faction);
  }
  for (size_t i = 0; i < ordered.size(); ++i) {
    // The separator goes before each block but the first, so none trails the list.
    if (i != 0) AddSeparatorRow(rows);
    AddFactionDetailRows(rows, view, *ordered[i]);
  }
}

// The description and the stellar data at the end come from the body itself and are written
// without a document; all between them needs one.
void AddStationRows(UIValueArray& rows, const StationBody& station, const StationLists& lists,
                    const SystemMapServerView& view) {
  AddTextRow(rows, station.texts[0]);
  if (const StarSystemData* document = view.document) {
    const ControllingFaction controlling = FindControllingFaction(station, view);
    // A controlling faction the document does not hold as a minor faction has no record, and so
    // gets no detail block.
    if (controlling.record != nullptr) AddFactionDetailRows(rows, view, *controlling.record);
    const uint64_t id = station.stationId;
    // FindMarket takes the id as its low and high 32 bits: 0x0000000500000007 is passed as 7 and
    // 5.
    const PolityMarket* market = document->FindMarket(static_cast<uint32_t>(id), static_cast<uint32_t>(id >> 32));
    if (market != nullptr) {
      AddTokenListRow(rows, "$GALAXY_MAP_INFO_Facilities;", market->services, "GALAXY_MAP_INFO_SERVICES_", "",
                      &lists.facilityExclusions, 0);
      if (market->economies.empty()) {
        AddTitleRow(rows, oStringA("$GALAXY_MAP_INFO_TradeDataHeader;"));
      } else {
        oStringA text;
        bool first = true;
        for (const EconomyShare& share : market->economies) {
          // Each item arrives as a closed token, so names X and Y give
          // "$Economy_X;<br>$Economy_Y;". That is why the row below is added with noClose.
          text.Append(MakeTokenItem(first, "Economy_", "", GetEconomyName(share.economy)));
          first = false;
        }
        AddTitleRow(rows, oStringA("$GALAXY_MAP_INFO_TradeDataHeader;"));
        AddInfoRow(rows, "$GALAXY_MAP_INFO_economies;", "", text, true);
      }
      // The service list decides whether the station trades. The match is exact, so "Commodities"
      // would not count. Imports and exports each walk at most three entries.
      if (ContainsText(market->services, "commodities")) {
        AddTokenListRow(rows, "$GALAXY_MAP_INFO_Imports;", market->imported, "", "_Name", nullptr, 3);
        AddTokenListRow(rows, "$GALAXY_MAP_INFO_Exports;", market->exported, "", "_Name", nullptr, 3);
      } else {
        AddTextRow(rows, oStringA("$GALAXY_MAP_INFO_no_market;"));
      }
      // Restricted and prohibited goods are kept by the polity and not by the market, hence the
      // second search by station id.
      if (const Polity* entry = station_texts_detail::StationEntry(*document, id)) {
        AddTokenListRow(rows, "$GALAXY_MAP_INFO_Restricted;", entry->restrictedCommodities, "", "_Name", nullptr, 0);
        AddTokenListRow(rows, "$GALAXY_MAP_INFO_Prohibited;", entry->illegalCommodities, "", "_Name",
                        &lists.prohibitedExclusions, 0);
      }
    }
  }
  AddTitleRow(rows, oStringA("$GALAXY_MAP_INFO_StellarDataHeader;"));
  // With SurveyLevels::None the orbit rows are not held back by any survey level.
  AddOrbitRows(rows, station.GetOrbit(), OrbitUnits::kKilometres, SurveyLevels::None());
  AddRotationRows(rows, station.spin, false);
}

void AddStoredShipRows(UIValueArray& ships, const StationLists& lists) {
  for (const oStringA& name : lists.storedShips) {
    oStringA text("$");
    text.Append(name);
    text.AppendCString("_name;");
    AddTextRow(ships, text);
  }
}

// No document gives an empty text; a document without a registry gives the registry's no-name text
// instead.
oStringA GetStationAllegianceText(const StationBody& station, const SystemMapServerView& view) {
  if (view.document == nullptr) return oStringA();
  return station_texts_detail::FactionName(view, FindControllingFaction(station, view).allegianceId);
}

// Without a document this is kFactionIdNone, not 0, so callers must compare with that constant.
uint64_t GetStationControllingFactionId(const StationBody& station, const SystemMapServerView& view) {
  return FindControllingFaction(station, view).id;
}

// Appends after whatever the text already holds. The break stands between the two parts only; none
// is added before or after them.
void AppendStationTitle(oStringA& text, const StationBody& station, const SystemMapServerView& view) {
  if (view.document == nullptr) return;
  const ControllingFaction controlling = FindControllingFaction(station, view);
  text.AppendCString("$GALAXY_MAP_INFO_controlling_faction; ");
  text.Append(controlling.name);
  text.AppendCString("<BR>");
  text.AppendCString("$GALAXY_MAP_INFO_allegiance; ");
  text.Append(station_texts_detail::FactionName(view, controlling.allegianceId));
}

void AppendStationSubtitle(oStringA& text, const StationBody& station, const SystemMapServerView& view) {
  if (view.document == nullptr) return;
  const ControllingFaction controlling = FindControllingFaction(station, view);
  // The amount may be the controlling faction's or, failing that, its allegiance's. With
  // allegiance name X and a bounty of 500 the text gains "X: $PRICE:#value=500;".
  const uint32_t bounty = GetPlayerBounty(view, controlling.id);
  if (bounty == 0) return;
  text.Append(station_texts_detail::FactionName(view, controlling.allegianceId));
  text.Append(oStringA::FromFormat(": $PRICE:#value=%u;", bounty));
}

// Uses the name and not the record, so a controlling faction that is no minor faction of the
// document is shown here too.
void AddStationFactionRows(UIValueArray& rows, const StationBody& station, const SystemMapServerView& view) {
  if (view.document == nullptr) return;
  const ControllingFaction controlling = FindControllingFaction(station, view);
  AddInfoRow(rows, "$GALAXY_MAP_INFO_controlling_faction;", "", controlling.name, true);
  AddInfoRow(rows, "$GALAXY_MAP_INFO_allegiance;", "",
             station_texts_detail::FactionName(view, controlling.allegianceId), true);
}

}  // namespace system_map
