// A mission's text parameters as display entries: one localisation token
// per parameter (money, time left, distance, free cargo space, capacity,
// required ship types, permits, plain and localised texts) with whether the
// player meets the requirement it expresses; and the reward text of a
// mission offer. The description, side panel and station mission board
// build their texts from them.
//
// Game thread.
#pragma once

#include <vector>

#include "game/interfaces/mission_records.h"
#include "game/interfaces/mission_services.h"
#include "src/core/text/string.h"

class IItemDatabase;
class IPermitRegistry;
class IPlayerService;
namespace oWeb {
class IServerTime;
}  // namespace oWeb

// Where the requirements are checked: the permits, the player's character
// (wallet) and ship (hold, ship item), the server clock (without it expiry
// times give no entry) and the item database.
struct MissionTextContext {
  const IPermitRegistry* permits = nullptr;
  const IPlayerService* player = nullptr;
  oWeb::IServerTime* serverTime = nullptr;
  const IItemDatabase* items = nullptr;
};

// One entry per parameter whose text is not empty, in order; *allSatisfied
// becomes false when any entry is not satisfied (it is never set true).
void BuildMissionTextEntries(std::vector<MissionTextEntry>& entries,
                             const std::vector<MissionTextParameter>& parameters, const MissionTextContext& context,
                             bool* allSatisfied);

// "$MISSIONUTIL_MONEYIFY:#value=<amount>;" of the offer's first money
// parameter when its amount is above 0; else empty.
oStringA GetMissionRewardText(const MissionOffer& offer);
