/*
 * Turns plain facts about a system into what the galaxy map's panels show: text keys, the rows of
 * the side panel and the popup's buttons. The functions keep no state and read just their
 * arguments, apart from the name and format helpers they call. Buttons are first decided as plain
 * records by BuildPopupButtons and turned into UI values afterwards by MakeButtons, so the rules
 * can be read without the UI.
 */
#include "game/galaxymap/galaxy_map_panels.h"

#include <algorithm>

#include "engine/ui/ui_data_builders.h"
#include "galaxy/model/economy_names.h"
#include "galaxy/sectors/sector_stars.h"
#include "galaxy/systems/body_kinds.h"
#include "game/frontend/ui_panel_records.h"
#include "game/frontend/value_keys.h"
#include "game/interfaces/faction_registry.h"

namespace map_panels {

namespace {

// Walks the tree depth first and lists a star before its children. Bodies that are not stars are
// passed through, so stars below them are found too. The primary is depth 0, and bodies at
// kStarDepth itself are still read.
void CollectFrom(const SystemBody* body, uint32_t depth, std::vector<oStringA>* out) {
  if (body == nullptr || depth > kStarDepth) return;
  if (body->Kind() == kBodyStar) {
    const auto* star = static_cast<const StarBody*>(body);
    out->push_back(FormatStarClass(static_cast<uint32_t>(star->starKind), static_cast<uint32_t>(star->subclassDigit),
                                   static_cast<uint32_t>(star->luminosityClass)));
  }
  const oArray<SystemBody*>& children = body->Children();
  for (uint32_t i = 0; i < children.Count(); ++i) CollectFrom(children[i], depth + 1, out);
}

bool Holds(const std::vector<uint16_t>* list, uint16_t permit) {
  // A missing list holds no permit, so a system that needs one stays closed.
  return list != nullptr && std::find(list->begin(), list->end(), permit) != list->end();
}

oStringA Join(const std::vector<oStringA>& parts) {
  oStringA text;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) text += ", ";
    text += parts[i];
  }
  return text;
}

// Builds a text key around a name: the prefix "$economy_" and a name X give "$economy_X;".
oStringA Wrapped(const char* prefix, const oStringA& name) {
  oStringA text(prefix);
  text += name;
  text += ";";
  return text;
}

oStringA UnitValue(uint32_t number) { return oStringA::FromFormat("$UNIT:#value=%u;", static_cast<unsigned>(number)); }

}  // namespace

void CollectStarClasses(const SystemBody* primary, std::vector<oStringA>* out) { CollectFrom(primary, 0, out); }

oStringA FactionText(uint32_t government, FactionID faction, const IFactionRegistry* factions) {
  // Government 2 is answered before the registry is asked, so it needs neither a registry nor a
  // known faction.
  if (government == 2) return oStringA("$faction_Anarchy;");
  if (factions != nullptr) {
    // The record is locked for as long as its name is being copied. An unknown faction or a record
    // that is gone falls through to the undefined text.
    if (const FactionRecordRef record = factions->FindById(faction).lock()) return record->name;
  }
  return oStringA("$faction_UNDEFINED;");
}

oStringA EconomyText(uint32_t primary, uint32_t secondary) {
  oStringA text = Wrapped("$economy_", GetEconomyName(static_cast<int32_t>(primary)));
  // The second line appears only for a secondary economy other than 0 and 1 that also differs from
  // the primary.
  if (secondary != 0 && secondary != 1 && secondary != primary) {
    text += "\n";
    text += Wrapped("$economy_", GetEconomyName(static_cast<int32_t>(secondary)));
  }
  return text;
}

oStringA DescriptionText(const SidePanelFacts& facts) {
  if (!facts.hasDescription || (facts.accepted && !facts.explored)) return oStringA("$no_description;");
  // The system's own text wins over the key built from its name.
  if (!facts.ownDescription.IsEmpty()) return facts.ownDescription;
  oStringA key = facts.nameKey;
  // The characters are changed in place below, so the copy gets its own storage first. A name key
  // "Alpha Centauri" ends up as "$System_Alpha_Centauri_Key;".
  key.MakeUnique();
  for (int32_t i = 0; i < key.Length(); ++i)
    if (key.Data()[i] == ' ') key.Data()[i] = '_';
  return oStringA::FromFormat("$System_%s_Key;", key.Text());
}

UIValueRef BuildSidePanel(const SidePanelFacts& facts, const IFactionRegistry* factions) {
  UIRef<UIValueArray> rows = UIValueArray::Create();
  if (rows.Get() == nullptr) return nullptr;
  rows->Append(UIData::MakeHeaderRow(facts.name, 0));
  rows->Append(UIData::MakeTextRow(DescriptionText(facts)));
  // The singular title is for exactly one star; an empty list takes the plural with an empty
  // value.
  rows->Append(UIData::MakeInfoRow(
      oStringA(facts.starClasses.size() == 1 ? "$GALAXY_MAP_INFO_star_type;" : "$GALAXY_MAP_INFO_star_type_plural;"),
      Join(facts.starClasses), false));
  // Allegiance, economy, government and population are left out until the system is explored. The
  // catalogue rows below do not depend on that.
  if (facts.explored) {
    rows->Append(UIData::MakeInfoRow(oStringA("$GALAXY_MAP_INFO_allegiance;"),
                                     FactionText(facts.government, facts.faction, factions), false));
    rows->Append(UIData::MakeInfoRow(oStringA("$GALAXY_MAP_INFO_economy;"),
                                     EconomyText(facts.primaryEconomy, facts.secondaryEconomy), false));
    rows->Append(UIData::MakeInfoRow(oStringA("$GALAXY_MAP_INFO_government;"),
                                     Wrapped("$government_", GetGovernmentName(static_cast<int32_t>(facts.government))),
                                     false));
    rows->Append(
        UIData::MakeInfoRow(oStringA("$GALAXY_MAP_INFO_population;"), FormatPopulationKey(facts.population), false));
  }
  if (!facts.gliese.IsEmpty())
    rows->Append(UIData::MakeInfoRow(oStringA("$GALAXY_MAP_INFO_Gliese;"), facts.gliese, false));
  // A catalogue number of 0 means there is none, and the row is left out.
  if (facts.hipparcos != 0)
    rows->Append(UIData::MakeInfoRow(oStringA("$GALAXY_MAP_INFO_Hip;"), UnitValue(facts.hipparcos), false));
  if (facts.henryDraper != 0)
    rows->Append(UIData::MakeInfoRow(oStringA("$GALAXY_MAP_INFO_HD;"), UnitValue(facts.henryDraper), false));
  return rows;
}

std::vector<PopupButton> BuildPopupButtons(const PopupFacts& f) {
  std::vector<PopupButton> buttons;
  // An unresolved or unaccepted system gets no buttons at all, not even disabled ones.
  if (!f.resolved || !f.accepted) return buttons;

  // Permit 0 means none is needed. Both the system's and the region's permit must be met to offer
  // a route.
  const bool systemOpen = f.systemPermit == 0 || Holds(f.heldSystemPermits, f.systemPermit);
  const bool regionOpen = f.regionPermit == 0 || Holds(f.heldRegionPermits, f.regionPermit);
  if (systemOpen && regionOpen) {
    buttons.push_back(
        {kButtonDestination, oStringA("$GALAXY_MAP_SELECT_DESTINATION;"), !f.highlightedIsSelected, "destination"});
    buttons.push_back({kButtonRoute,
                       oStringA(f.routePlottable ? "$GALAXY_MAP_PLOT_ROUTE;" : "$GALAXY_MAP_PLOT_ROUTE_UNAVAILABLE;"),
                       f.routePlottable, "route"});
  } else {
    // The system's own permit is named first.
    oStringA name;
    // At least one permit is lacking in this branch, so when the system is open it is the region's
    // that is missing.
    if (!systemOpen)
      name =
          f.systemPermitName != nullptr ? oStringA(f.systemPermitName) : oStringA("$GALAXY_MAP_UNNAMED_SYSTEM_PERMIT;");
    else
      name =
          f.regionPermitName != nullptr ? oStringA(f.regionPermitName) : oStringA("$GALAXY_MAP_UNNAMED_REGION_PERMIT;");
    // The permit changes the wording and removes the route button. The destination can still be
    // selected unless it is already the selected one.
    const char* form = f.highlightedIsSelected ? "$GALAXY_MAP_DESTINATION_PERMIT:#permit_name=%s;"
                                               : "$GALAXY_MAP_SELECT_DESTINATION_PERMIT:#permit_name=%s;";
    buttons.push_back(
        {kButtonDestination, oStringA::FromFormat(form, name.Text()), !f.highlightedIsSelected, "destination"});
  }

  buttons.push_back({kButtonMap,
                     oStringA(f.hasSystemMapData ? "$GALAXY_MAP_SYSTEM_VIEW_LABEL;" : "$GALAXY_MAP_SYSTEM_NO_DATA;"),
                     f.hasSystemMapData, "map"});

  // Written as a negated comparison so that a distance that is not a number also ends the list
  // here.
  if (!f.dataServices || !(f.distance < kDataButtonRange)) return buttons;
  switch (f.purchaseState) {
    case 0:
      if (f.offerListComplete && f.offered) {
        // Credits equal to the price are enough: 500 credits can buy data priced at 500.
        buttons.push_back({kButtonExploration,
                           oStringA::FromFormat("$GALAXY_MAP_BUY_EXPLORATION_DATA_LABEL:#cost=%lld;",
                                                static_cast<long long>(f.explorationPrice)),
                           f.credits >= f.explorationPrice, "exploration"});
      } else {
        buttons.push_back({kButtonExploration, oStringA("$GALAXY_MAP_EXPLORATION_DATA_NONE;"), false, "exploration"});
      }
      break;
    // Both states show the same disabled entry. States other than 0, 1 and 2 add no exploration
    // button, but the trade button is still considered.
    case 1:
    case 2:
      buttons.push_back({kButtonExploration, oStringA("$GALAXY_MAP_SYNCING_EXPLORATION_DATA;"), false, "exploration"});
      break;
    default:
      break;
  }
  if (f.hasTradeRouteData) {
    // Primary economy 1 is tested before ownership, so such a system shows that there is no trade
    // data even if tradeOwned is set.
    if (f.primaryEconomy == 1) {
      buttons.push_back({kButtonTrade, oStringA("$GALAXY_MAP_TRADE_DATA_NONE;"), false, "trade"});
    } else if (f.tradeOwned) {
      buttons.push_back({kButtonTrade,
                         oStringA::FromFormat("$GALAXY_MAP_TRADE_DATA_OWNED:#time=%llu;",
                                              static_cast<unsigned long long>(f.tradeAge)),
                         false, "trade"});
    } else {
      buttons.push_back(
          {kButtonTrade,
           oStringA::FromFormat("$GALAXY_MAP_BUY_TRADE_DATA_LABEL:#cost=%lld;", static_cast<long long>(f.tradePrice)),
           f.credits >= f.tradePrice, "trade"});
    }
  }
  return buttons;
}

// Makes one value per button in the same order.
std::vector<UIValueRef> MakeButtons(const std::vector<PopupButton>& buttons) {
  std::vector<UIValueRef> values;
  values.reserve(buttons.size());
  for (const PopupButton& b : buttons)
    values.push_back(UIData::MakeMapListItem(b.id, b.label.Text(), b.selectable, b.icon));
  return values;
}

oStringA DistanceInfo(float lightYears) {
  oStringA text("$GALAXY_MAP_INFO_distance; ");
  text += FormatDistanceKey(false, lightYears);
  return text;
}

}  // namespace map_panels
