/*
 * Turns a station endpoint into a web request and passes failed statuses to the game flow. The
 * endpoint's number selects a verb and path from a fixed table, and MakeStationRequest joins them
 * with a context drawn from the owner. The caller owns the request it gets back.
 */
#include "game/stationservices/station_requests.h"

#include "engine/activities/activity_owner.h"
#include "engine/webservices/http_connection.h"
#include "galaxy/systems/game_services.h"

namespace {

// Rows follow the order of StationEndpoint, since the enum value is the index: kMarketTrade is 4
// and selects the PUT to market/trade. A new endpoint needs its row at the same position and a
// larger count.
constexpr GameEndpointInfo kEndpoints[kStationEndpointCount] = {
    {oWeb::kHttpPut, "1.5/vantor/commander/spend"},
    {oWeb::kHttpGet, "1.5/vantor/fine/list"},
    {oWeb::kHttpPut, "1.5/vantor/fine/pay"},
    {oWeb::kHttpGet, "1.5/vantor/market/list"},
    {oWeb::kHttpPut, "1.5/vantor/market/trade"},
    {oWeb::kHttpGet, "1.5/vantor/shipyard/modules/list"},
    {oWeb::kHttpPut, "1.5/vantor/shipyard/modules/swap"},
    {oWeb::kHttpPut, "1.5/vantor/shipyard/modules/trade"},
    {oWeb::kHttpPut, "1.5/vantor/shipyard/ships/buy"},
    {oWeb::kHttpGet, "1.5/vantor/shipyard/ships/list"},
    {oWeb::kHttpPut, "1.5/vantor/shipyard/ships/sell"},
    {oWeb::kHttpPut, "1.5/vantor/shipyard/ships/swap"},
    {oWeb::kHttpGet, "1.5/vantor/starport/news"},
    {oWeb::kHttpGet, "1.5/vantor/starsystem/factioninfo"},
    {oWeb::kHttpGet, "1.5/vantor/voucher/list"},
    {oWeb::kHttpPut, "1.5/vantor/voucher/pay"},
    {oWeb::kHttpPut, "1.5/vantor/voucher/redeem"},
};

}  // namespace

GameEndpointInfo StationEndpointInfo(StationEndpoint endpoint) {
  const auto index = static_cast<uint32_t>(endpoint);
  // A value of 17 or more gives a GET with an empty path instead of reading past the table.
  return index < kStationEndpointCount ? kEndpoints[index] : GameEndpointInfo{oWeb::kHttpGet, ""};
}

std::unique_ptr<GameWebRequest> MakeStationRequest(const IActivityOwner* owner, StationEndpoint endpoint) {
  const GameEndpointInfo info = StationEndpointInfo(endpoint);
  const WebRequestContext context = owner != nullptr ? WebRequestContext(owner) : WebRequestContext();
  return std::make_unique<GameWebRequest>(context, info.verb, info.path);
}

namespace WebErrorReporter {

int32_t Category(uint32_t status) { return IMainGameFlow::WebErrorCategory(status); }

void Report(IMainGameFlow* flow, const char* context, uint32_t status) {
  // The raw status is handed on, not its category.
  if (flow != nullptr) flow->ReportWebError(context, status);
}

void Report(const IActivityOwner* owner, const char* context, uint32_t status) {
  Report(owner != nullptr ? owner->LookupInterface<IMainGameFlow>() : nullptr, context, status);
}

}  // namespace WebErrorReporter
