// What the galaxy map's panels say about the highlighted system: the side
// panel's rows (name, description, star types, allegiance, economy,
// government, population, catalogue numbers), the popup's buttons (select
// as destination or the permit it needs, plot a route, open the system map,
// buy exploration and trade data) and the popup's distance line. The date,
// time, popup and jump-range calls are PanelCalls' and FormatJumpRangeKey's.
//
// Plain functions over the facts the map UI gathers; game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ui/ui_value.h"
#include "game/interfaces/faction_record.h"
#include "src/core/text/string.h"

class IFactionRegistry;
class SystemBody;

namespace map_panels {

// Popup button ids.
enum ButtonId : int32_t {
  kButtonMap = 1,
  kButtonTrade = 2,
  kButtonExploration = 3,
  kButtonDestination = 4,
  kButtonRoute = 5,
};

// Data buttons are offered only for systems nearer than this (light years).
inline constexpr float kDataButtonRange = 20.0f;
// Stars below the primary body further than this are not listed.
inline constexpr uint32_t kStarDepth = 10;

// The class texts of the stars of a generated system, depth first from the
// primary body down to 10 levels below it.
void CollectStarClasses(const SystemBody* primary, std::vector<oStringA>* out);

// "$faction_Anarchy;" for government 2; else the faction's name, or
// "$faction_UNDEFINED;" when the registry has no record of it.
oStringA FactionText(uint32_t government, FactionID faction, const IFactionRegistry* factions);
// "$economy_<primary>;", then "\n$economy_<secondary>;" when the secondary
// is neither 0, 1 nor the primary.
oStringA EconomyText(uint32_t primary, uint32_t secondary);

struct SidePanelFacts {
  oStringA name;
  bool hasDescription = false;  // the system has a description at all
  oStringA ownDescription;      // the star record's own text (empty: none)
  oStringA nameKey;             // the metadata's name key
  bool accepted = false;        // the system access accepts the system
  bool explored = false;
  std::vector<oStringA> starClasses;
  uint32_t government = 1;
  FactionID faction = kFactionIdNone;
  uint32_t primaryEconomy = 1;
  uint32_t secondaryEconomy = 1;
  uint64_t population = 0;
  oStringA gliese;  // empty: none
  uint32_t hipparcos = 0;
  uint32_t henryDraper = 0;
};

// "$no_description;" without a description or for an accepted system not
// explored; else the own text, or "$System_<key>_Key;" with the key's
// spaces as "_".
oStringA DescriptionText(const SidePanelFacts& facts);
// The rows of "SetSelectedData" in order.
UIValueRef BuildSidePanel(const SidePanelFacts& facts, const IFactionRegistry* factions);

struct PopupFacts {
  bool resolved = false;
  bool accepted = false;
  bool highlightedIsSelected = false;
  // Permits: the system's and its region's (0: none needed), the lists the
  // commander holds, and the permits' names (null: no record).
  uint16_t systemPermit = 0;
  uint16_t regionPermit = 0;
  const std::vector<uint16_t>* heldSystemPermits = nullptr;
  const std::vector<uint16_t>* heldRegionPermits = nullptr;
  const char* systemPermitName = nullptr;
  const char* regionPermitName = nullptr;
  bool routePlottable = false;
  bool hasSystemMapData = false;
  // The character has its state flag and a commander id and the ship is in
  // its data-service state.
  bool dataServices = false;
  float distance = 0.0f;
  int64_t credits = 0;
  // Exploration data: the purchase state (0 idle, 1 offers asked, 2 bought,
  // 3 waiting for the data), the offers and the system's price.
  int32_t purchaseState = 0;
  bool offerListComplete = false;
  bool offered = false;
  int64_t explorationPrice = 0;
  // Trade data: whether the player's object offers it, then owned (with its
  // age) or its price.
  bool hasTradeRouteData = false;
  uint32_t primaryEconomy = 1;
  bool tradeOwned = false;
  uint64_t tradeAge = 0;
  int64_t tradePrice = 0;
};

struct PopupButton {
  int32_t id = 0;
  oStringA label;
  bool selectable = false;
  const char* icon = "";
};

// The popup's buttons in order: destination (and route), map, exploration,
// trade.
std::vector<PopupButton> BuildPopupButtons(const PopupFacts& facts);
// The buttons as {"id", "label", "selectable", "icon"} objects.
std::vector<UIValueRef> MakeButtons(const std::vector<PopupButton>& buttons);
// "$GALAXY_MAP_INFO_distance; " and the distance in light years.
oStringA DistanceInfo(float lightYears);

}  // namespace map_panels
