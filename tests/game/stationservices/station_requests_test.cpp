// The station requests' endpoints and the failure report: the status
// ranges of each category at their edges, the context and category handed
// to the game flow's disconnect report, an absent context and an absent
// game flow.
#include "game/stationservices/station_requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/webservices/http_connection.h"
#include "galaxy/systems/game_services.h"
#include "tests/game/stationservices/station_test_fixture.h"

namespace station_requests_test {
namespace {

class Flow final : public IMainGameFlow {
 public:
  bool KeepsStartPosition() const override { return false; }
  void ReportDisconnect(const oStringA& reason, int32_t type) override {
    reports.push_back(std::string(reason.Text()) + "/" + std::to_string(type));
  }
  std::vector<std::string> reports;
};

TEST(WebErrorReporterTest, StatusesFallIntoTheirCategoriesAtTheEdges) {
  const struct {
    uint32_t status;
    int32_t category;
  } cases[] = {{0, 3},   {1, 2},   {200, 2}, {399, 2}, {400, 4}, {404, 4},
               {499, 4}, {500, 5}, {503, 5}, {599, 5}, {600, 2}, {0xFFFFFFFFu, 2}};
  for (const auto& c : cases) EXPECT_EQ(WebErrorReporter::Category(c.status), c.category) << c.status;
}

TEST(WebErrorReporterTest, TheReportReachesTheGameFlowOnceWithItsContext) {
  Flow flow;
  WebErrorReporter::Report(&flow, "MarketTrade", 503);
  WebErrorReporter::Report(&flow, nullptr, 0);
  WebErrorReporter::Report(&flow, "Ship", 404);
  EXPECT_EQ(flow.reports, (std::vector<std::string>{"MarketTrade/5", "/3", "Ship/4"}));
  // No game flow: nothing happens.
  WebErrorReporter::Report(static_cast<IMainGameFlow*>(nullptr), "Outfit", 500);
  // The owner's game flow.
  station_test::Owner owner;
  owner.Add<IMainGameFlow>(&flow);
  WebErrorReporter::Report(&owner, "AmmoStore", 450);
  EXPECT_EQ(flow.reports.back(), "AmmoStore/4");
}

// The change requests are PUTs and the lists GETs, each under the API's
// version root; a request built without an owner has no connection.
TEST(StationRequestsTest, EveryEndpointHasItsVerbAndPath) {
  const struct {
    StationEndpoint endpoint;
    uint32_t verb;
    const char* path;
  } cases[] = {
      {StationEndpoint::kCommanderSpend, oWeb::kHttpPut, "1.5/vantor/commander/spend"},
      {StationEndpoint::kMarketList, oWeb::kHttpGet, "1.5/vantor/market/list"},
      {StationEndpoint::kMarketTrade, oWeb::kHttpPut, "1.5/vantor/market/trade"},
      {StationEndpoint::kStarportNews, oWeb::kHttpGet, "1.5/vantor/starport/news"},
      {StationEndpoint::kShipyardShipsSwap, oWeb::kHttpPut, "1.5/vantor/shipyard/ships/swap"},
      {StationEndpoint::kShipyardModulesList, oWeb::kHttpGet, "1.5/vantor/shipyard/modules/list"},
      {StationEndpoint::kVoucherRedeem, oWeb::kHttpPut, "1.5/vantor/voucher/redeem"},
      {StationEndpoint::kStarSystemFactionInfo, oWeb::kHttpGet, "1.5/vantor/starsystem/factioninfo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::unique_ptr<GameWebRequest> request = MakeStationRequest(nullptr, c.endpoint);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->Verb(), c.verb);
    EXPECT_STREQ(request->Path().Text(), c.path);
    EXPECT_EQ(request->Connection(), nullptr);
  }
  // Every path is distinct and under the root.
  std::vector<std::string> paths;
  for (uint32_t i = 0; i < kStationEndpointCount; ++i) {
    const std::string path = StationEndpointInfo(static_cast<StationEndpoint>(i)).path;
    EXPECT_EQ(path.rfind("1.5/vantor/", 0), 0u) << path;
    EXPECT_EQ(std::find(paths.begin(), paths.end(), path), paths.end()) << path;
    paths.push_back(path);
  }
}

}  // namespace
}  // namespace station_requests_test
