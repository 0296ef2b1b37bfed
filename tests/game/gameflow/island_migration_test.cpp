// The migration queue and its steps over a recording host: one request at a
// time, the 120 s that cover the login and the admin start together, the
// reverts, and the queue's limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/gameflow/island_migration.h"
#include "src/core/xml/xml_document.h"

namespace {

// Actions are appended to calls in the order they arrive, so a test can compare a whole run at
// once. GetCredentials and PollLogin leave no entry, which keeps the expected lists independent of
// how often the login is polled.
class RecordingHost final : public IMigrationHost {
 public:
  // Only the id turns empty when credentials is false; token and auth stay filled. The queue must
  // therefore treat an empty id alone as missing credentials.
  void GetCredentials(oStringA* id, oStringA* token, oStringA* auth) override {
    *id = oStringA(credentials ? "machine" : "");
    *token = oStringA("token");
    *auth = oStringA("auth");
  }
  // The entry is written before the answer is given, so a request the host declines still shows up
  // as a "start" in calls.
  bool StartRequest(const MigrationRequest& request) override {
    calls.push_back("start " + std::string(EndpointText(request.to).Text()));
    return hostsSomething;
  }
  int32_t PollLogin() override { return login; }
  void ClaimIslands() override { calls.push_back("claim"); }
  void MoveObjectsToTargetLink() override { calls.push_back("move"); }
  void RearmResourceRequests() override { calls.push_back("rearm"); }
  void Revert() override { calls.push_back("revert"); }
  void ReleaseRequest() override { calls.push_back("release"); }
  void Log(const oStringA& line) override { logs.push_back(line.Text()); }

  bool credentials = true;
  bool hostsSomething = true;
  // The tests steer the login with this code: 1 keeps the request waiting, 3 accepts it and 4
  // fails it.
  int32_t login = 1;
  std::vector<std::string> calls;
  std::vector<std::string> logs;
};

// 0x7F000001 is 127.0.0.1. Only the target port varies, so two calls with the same port give equal
// requests, which the duplicate check needs.
MigrationRequest Switch(uint16_t toPort) {
  MigrationRequest r;
  r.from = {0x7F000001u, 4001};
  r.to = {0x7F000001u, toPort};
  r.kind = kMigrationServerSwitch;
  return r;
}

TEST(IslandMigration, ALoginAcceptedAfter100SecondsLeaves20ForTheAdminStart) {
  RecordingHost host;
  IslandMigration migration(host);
  XmlDocument notice;
  ASSERT_TRUE(notice.Parse(
      oStringA(R"(<Migrate MigrateFrom="127.0.0.1:4001" MigrateTo="127.0.0.1:4002" Reason="server-switch"/>)"),
      nullptr));
  const MigrationRequest request = MigrationRequestFromNotice(ReadMigrationNotice(*notice.Root()));
  EXPECT_EQ(request.kind, kMigrationServerSwitch);
  ASSERT_TRUE(migration.QueueRequest(request));
  EXPECT_EQ(host.logs.back(), "Queuing (Server-Switch) migration request to: 127.0.0.1:4002");

  // With login at 1 the request keeps waiting, and 100 steps of 1 s take the timer from 120 to 20.
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(migration.Update(1.0f));
  EXPECT_EQ(migration.CurrentStep(), IslandMigration::kWaitingForLogin);
  EXPECT_FLOAT_EQ(migration.Timer(), 20.0f);
  host.login = 3;
  // A step of 0 s polls the login without spending time, so the full 20 s are left for the admin
  // start.
  EXPECT_FALSE(migration.Update(0.0f));
  EXPECT_EQ(migration.CurrentStep(), IslandMigration::kWaitingForAdminStart);
  // An admin start from another machine is ignored.
  migration.OnAdminStart(false, 1);
  // Nineteen steps leave 1 s, and the next one runs out and reverts. A timer started afresh at the
  // claim would still have 101 s here.
  for (int i = 0; i < 19; ++i) EXPECT_FALSE(migration.Update(1.0f));
  EXPECT_TRUE(migration.Update(1.0f));
  EXPECT_EQ(host.calls, (std::vector<std::string>{"start 127.0.0.1:4002", "claim", "revert", "release"}));
  EXPECT_FALSE(migration.HasPendingRequests());
}

TEST(IslandMigration, TheAdminStartResultMovesOrReverts) {
  struct Case {
    uint16_t result;
    std::vector<std::string> calls;
  };
  // Of the three results tried, only 1 moves the objects; 0 and 2 both revert. The release comes
  // last either way.
  const Case cases[] = {{1, {"start 127.0.0.1:4002", "claim", "move", "rearm", "release"}},
                        {0, {"start 127.0.0.1:4002", "claim", "revert", "release"}},
                        {2, {"start 127.0.0.1:4002", "claim", "revert", "release"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    RecordingHost host;
    IslandMigration migration(host);
    // Before the claim is sent, an admin start is not taken.
    migration.OnAdminStart(true, c.result);
    ASSERT_TRUE(migration.QueueRequest(Switch(4002)));
    // The login is already accepted at the first poll, so one update covers both the start and the
    // claim.
    host.login = 3;
    EXPECT_FALSE(migration.Update(0.1f));
    migration.OnAdminStart(true, c.result);
    EXPECT_EQ(migration.CurrentStep(), IslandMigration::kAdminStartReceived);
    EXPECT_TRUE(migration.Update(0.1f));
    EXPECT_EQ(host.calls, c.calls);
  }
}

TEST(IslandMigration, RequestsRunOneAfterAnotherAndFailedLoginsRevert) {
  RecordingHost host;
  IslandMigration migration(host);
  ASSERT_TRUE(migration.QueueRequest(Switch(4002)));
  // A server change needs only a target. Unlike the switch, it goes from the accepted login
  // straight to the move, with no claim and no wait for an admin start.
  ASSERT_TRUE(migration.RequestServerChange({0x7F000001u, 4003}));
  host.login = 4;
  // The result is false although the first request has ended, because the second is still queued.
  EXPECT_FALSE(migration.Update(0.1f));  // the first fails at its first poll
  EXPECT_EQ(host.calls, (std::vector<std::string>{"start 127.0.0.1:4002", "revert", "release"}));
  host.login = 3;
  EXPECT_TRUE(migration.Update(0.1f));  // the primary change moves at once
  EXPECT_EQ(host.calls.back(), "release");
  // Entries 0 to 2 belong to the failed request, so the second one begins at index 3.
  EXPECT_EQ(host.calls[3], "start 127.0.0.1:4003");
  EXPECT_EQ(host.calls[4], "move");
}

TEST(IslandMigration, WhatIsQueuedAndWhatIsDropped) {
  RecordingHost host;
  IslandMigration migration(host);
  MigrationRequest noFrom = Switch(4002);
  noFrom.from = ServerEndpoint{};
  MigrationRequest noTo = Switch(4002);
  noTo.to = ServerEndpoint{};
  // Load balancing needs an island to move, and Switch sets none.
  MigrationRequest balanceWithoutIsland = Switch(4002);
  balanceWithoutIsland.kind = kMigrationLoadBalancing;
  EXPECT_FALSE(migration.QueueRequest(noFrom));
  EXPECT_FALSE(migration.QueueRequest(noTo));
  EXPECT_FALSE(migration.QueueRequest(balanceWithoutIsland));
  EXPECT_TRUE(host.logs.empty());
  // The same request twice is queued once; at most 32 wait.
  EXPECT_TRUE(migration.QueueRequest(Switch(5000)));
  EXPECT_FALSE(migration.QueueRequest(Switch(5000)));
  EXPECT_EQ(migration.QueuedCount(), 1u);
  // Port 5000 already holds one place, so 31 of these 99 requests fit (5001 to 5031) and the rest
  // are turned away.
  for (uint16_t port = 5001; port < 5100; ++port) migration.QueueRequest(Switch(port));
  EXPECT_EQ(migration.QueuedCount(), IslandMigration::kMaxRequests);
  EXPECT_FALSE(migration.RequestServerChange({0x7F000001u, 6000}));
  EXPECT_NE(host.logs.back().find("32 requests are queued"), std::string::npos) << host.logs.back();

  // Without credentials every queued request goes.
  host.credentials = false;
  // One update empties all 32 places, and no request gets as far as StartRequest, so calls stays
  // empty.
  EXPECT_TRUE(migration.Update(0.1f));
  EXPECT_FALSE(migration.HasPendingRequests());
  EXPECT_EQ(host.logs.back(), "Migration request failed due to unavailable authentication parameters.");
  EXPECT_TRUE(host.calls.empty());

  // A request with nothing to move is dropped when it starts.
  host.credentials = true;
  host.hostsSomething = false;
  ASSERT_TRUE(migration.QueueRequest(Switch(4002)));
  EXPECT_TRUE(migration.Update(0.1f));
  // Nothing was begun, so neither a revert nor a release follows the start.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"start 127.0.0.1:4002"}));
}

}  // namespace
