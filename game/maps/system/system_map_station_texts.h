// The system map's rows and popup texts that come from the server's view of
// the star system (StarSystemData, "1.5/vantor/starsystem"): a station's
// controlling faction, facilities, economies, market, restricted and
// prohibited goods and stellar data, its popup title and subtitle and the
// ships the player stores there; the faction detail block; the system
// overview shown while the cursor is over no body, with every faction by
// influence.
//
// SystemMapServerView is what every builder reads: the document (null until
// the web request has succeeded: the rows that need it are left out, titles
// stay empty), the faction registry for names, and the live player (null
// members without one: no bounty, an empty relationship). Lookups the
// document cannot answer write its own diagnostics. Nothing is kept between
// calls: every panel fill reads the document again.
//
// Threads: the frame thread, after the web request has completed.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ui/ui_value.h"
#include "game/maps/system/system_map_body_texts.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

class IFactionRegistry;
class IPlayerCharacter;
class IReputation;
class StarSystemData;
class StationBody;
struct MinorFaction;

namespace system_map {

struct SystemMapServerView {
  const StarSystemData* document = nullptr;
  const IFactionRegistry* factions = nullptr;
  // The player's character and its reputation; null without a live player.
  const IPlayerCharacter* player = nullptr;
  const IReputation* reputation = nullptr;
};

// What a station node gathered: the type names of the player's ships stored
// there and the symbols of the "Facilities" and "Prohibited" resource lists.
struct StationLists {
  std::vector<oStringA> storedShips;
  std::vector<oSymbol> facilityExclusions;
  std::vector<oSymbol> prohibitedExclusions;
};

// The faction that controls a station: the station entry's controlling
// faction, else the system's allegiance faction; its record when the
// document holds it as a minor faction; and the id of the faction that
// stands for its allegiance.
struct ControllingFaction {
  uint64_t id = 0;
  oStringA name;
  const MinorFaction* record = nullptr;
  uint64_t allegianceId = 0;
};
// Without a document: id none (all ones), empty name.
ControllingFaction FindControllingFaction(const StationBody& station, const SystemMapServerView& view);

// The bounty the faction holds on the player, else (for a faction that is
// not an allegiance in its own right) the one its allegiance holds; 0
// without a live player.
uint32_t GetPlayerBounty(const SystemMapServerView& view, uint64_t factionId);
// Faction, government (when not 0), allegiance, influence ("%.1f%% "),
// state, relationship, the wanted row when the player has a bounty, and an
// empty text row.
void AddFactionDetailRows(UIValueArray& rows, const SystemMapServerView& view, const MinorFaction& faction);
// Title, description, the document's controlling faction, allegiance,
// population and security, the catalogue, and every faction by influence
// (largest first) with separators between them.
void AddSystemOverviewRows(UIValueArray& rows, const SystemMapFacts& system, const SystemMapServerView& view);
// "Low" below 40, "Medium" below 80, else "High".
const char* SecurityLevelName(float security);

// The station node's rows and texts.
void AddStationRows(UIValueArray& rows, const StationBody& station, const StationLists& lists,
                    const SystemMapServerView& view);
// One text row "$<type name>_name;" per stored ship, in list order.
void AddStoredShipRows(UIValueArray& ships, const StationLists& lists);
void AppendStationTitle(oStringA& text, const StationBody& station, const SystemMapServerView& view);
// Empty without a bounty.
void AppendStationSubtitle(oStringA& text, const StationBody& station, const SystemMapServerView& view);
// Controlling faction and allegiance (nothing without the document).
void AddStationFactionRows(UIValueArray& rows, const StationBody& station, const SystemMapServerView& view);
// The faction service's name of the controlling faction's allegiance.
oStringA GetStationAllegianceText(const StationBody& station, const SystemMapServerView& view);
uint64_t GetStationControllingFactionId(const StationBody& station, const SystemMapServerView& view);

}  // namespace system_map
