// The station services' web API requests and the way a failed station
// transaction is reported.
//
// Each request is a GameWebRequest with a fixed verb and path, built on the
// interaction's owner (the owner's web API login gives its connection) and
// kept by the interaction for its whole life; the bodies come from the
// builders of WebRequestParams (CommanderSpend, StarportNews, MarketList,
// MarketTrade, the shipyard's). The services menu sends its spend and news
// requests with retries.
//
// WebErrorReporter::Report turns an HTTP status into a failure category
// (0, no reply at all: 3; 400-499: 4; 500-599: 5; any other: 2) and hands
// it with the operation's context word ("AmmoStore", "MarketTrade",
// "Outfit", "Ship") to the game flow's disconnect report, which treats it
// as a loss of the server link. It never retries.
//
// Game thread.
#pragma once

#include <cstdint>
#include <memory>

#include "game/gameflow_api/web_request_context.h"

class IActivityOwner;
class IMainGameFlow;

enum class StationEndpoint : uint32_t {
  kCommanderSpend,
  kFineList,
  kFinePay,
  kMarketList,
  kMarketTrade,
  kShipyardModulesList,
  kShipyardModulesSwap,
  kShipyardModulesTrade,
  kShipyardShipsBuy,
  kShipyardShipsList,
  kShipyardShipsSell,
  kShipyardShipsSwap,
  kStarportNews,
  kStarSystemFactionInfo,
  kVoucherList,
  kVoucherPay,
  kVoucherRedeem,
};
constexpr uint32_t kStationEndpointCount = 17;

// Verb and path under the web API root.
GameEndpointInfo StationEndpointInfo(StationEndpoint endpoint);

// A request of the endpoint on the owner's services (null owner: a request
// without a connection, which fails when sent).
std::unique_ptr<GameWebRequest> MakeStationRequest(const IActivityOwner* owner, StationEndpoint endpoint);

namespace WebErrorReporter {

// The failure category of an HTTP status.
int32_t Category(uint32_t status);
// The game flow's disconnect report with the context and the status's
// category; nothing without a game flow. A null context is empty.
void Report(IMainGameFlow* flow, const char* context, uint32_t status);
// The same with the game flow looked up on the owner.
void Report(const IActivityOwner* owner, const char* context, uint32_t status);

}  // namespace WebErrorReporter
