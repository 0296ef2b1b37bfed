// The missions tab on real bytes: opening it asks the stand-in web API
// (data/standin/webapi/hud) for the commander's fines and vouchers over
// HTTP, and the replies reach the left movie's value tree as the missions
// list: the dormant group of two fines, the fine of a home system, the
// summed vouchers, and no entry for a faction name that is not
// hexadecimal.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/webservices/http_client.h"
#include "engine/webservices/web_api_connection.h"
#include "game/hud/hud_movie_calls.h"
#include "game/hud/missions_list.h"
#include "tests/engine/webservices/web_api_fakes.h"
#include "tests/game/hud/hud_fixture.h"
#include "tests/support/wait_until.h"
#include "tools/webapi_standin/webapi_standin.h"

namespace missions_web_test {

class MissionsWebTest : public hud_test::HudTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HudTest::SetUp());
    webapi_standin::StandIn::Options options;
    options.sessionFields = false;
    options.fixtures = std::string(STANDIN_WEBAPI_FIXTURES) + "/hud";
    server_ = std::make_unique<webapi_standin::StandIn>(options);
    connection_ = new oWeb::WebApiConnection(client_.Connect(oStringA("127.0.0.1"), server_->Port(), false), &login_,
                                             nullptr, nullptr, false, oStringA());
    connection_->AddRef();
    login_.connection = connection_;
    Open("ExternalDataPanel");
    external_ = GetHudPanelProxies(*this).external;
    ASSERT_NE(external_, nullptr);
  }
  void TearDown() override {
    list_.reset();
    server_.reset();
    if (connection_ != nullptr) connection_->Release();
    HudTest::TearDown();
  }

  oWeb::test::FakeLogin login_;
  oWeb::HttpClient client_;
  std::unique_ptr<webapi_standin::StandIn> server_;
  oWeb::WebApiConnection* connection_ = nullptr;
  ExternalDataPanelProxy* external_ = nullptr;
  std::unique_ptr<MissionsList> list_;
};

TEST_F(MissionsWebTest, OpeningTheTabBringsTheServersFinesAndVouchersIntoTheList) {
  list_ = std::make_unique<MissionsList>(nullptr, connection_);
  list_->Bind(external_);
  constexpr uint64_t kCommander = 4242;
  constexpr uint64_t kNow = 600;
  // The opening update sends the first (empty) list and both requests.
  list_->Update(MissionsList::kMissionsTab, true, kCommander, kNow);
  // Each update polls the requests; the list goes again once a reply
  // changed it. The wait's deadline only guards a hang.
  ASSERT_TRUE(test_support::WaitUntil([&] {
    list_->Update(MissionsList::kMissionsTab, false, kCommander, kNow);
    return !list_->FinesRequest().IsPending() && !list_->VouchersRequest().IsPending();
  }));
  std::string tree;
  for (const std::string& call : Calls(2)) {
    if (call.rfind("ExternalDataPanel.SetMissionList(", 0) == 0) tree = call;
  }
  ASSERT_TRUE(list_->FinesRequest().Succeeded());
  ASSERT_TRUE(list_->VouchersRequest().Succeeded());

  // What the server was asked.
  bool finesAsked = false, vouchersAsked = false;
  for (const webapi_standin::RecordedRequest& r : server_->Requests()) {
    if (r.path == MissionsList::kFinesPath) finesAsked = r.query.find("cmdrId=4242") != std::string::npos;
    if (r.path == MissionsList::kVouchersPath) vouchersAsked = (r.query + r.body).find("4242") != std::string::npos;
  }
  EXPECT_TRUE(finesAsked);
  EXPECT_TRUE(vouchersAsked);

  // The maps: one group per jurisdiction, the home system's name for the
  // militia, nothing for the name that is not hexadecimal.
  EXPECT_EQ(list_->Fines().Count(), 2u);
  EXPECT_EQ(list_->Vouchers().Count(), 2u);
  for (const char* text : {
           "$EXT_PANEL_fines_separator;",
           "$EXT_PANEL_fine:#value=150:#jurisdiction=Sol Harbour Police;",
           "$INT_PANEL_dormant_bounty;",
           "$EXT_PANEL_fine:#value=400:#jurisdiction=Stand-In Reach;",
           "$TIME_HOURS_MINUTES:#value=4000;",
           "$EXT_PANEL_vouchers_separator;",
           "$EXT_PANEL_vouchers_bounty:#jurisdiction=Sol Harbour Police:#value=1500;",
           "$EXT_PANEL_vouchers_combat:#jurisdiction=Reach Militia:#value=250;",
       }) {
    EXPECT_NE(tree.find(text), std::string::npos) << text << "\n" << tree;
  }
  EXPECT_EQ(tree.find("$EXT_PANEL_missions_separator;"), std::string::npos) << "no missions";
  EXPECT_EQ(tree.find("value=7:"), std::string::npos) << "the fine of a name that is not hexadecimal";
}

// A flight that waits for the server between frames takes the replies in
// without an update; the next update on the tab reads them, once.
TEST_F(MissionsWebTest, RepliesTakenInWhileWaitingAreReadByTheNextUpdate) {
  list_ = std::make_unique<MissionsList>(nullptr, connection_);
  list_->Bind(external_);
  constexpr uint64_t kCommander = 4242;
  constexpr uint64_t kNow = 600;
  list_->Update(MissionsList::kMissionsTab, true, kCommander, kNow);
  ASSERT_EQ(Calls(1).size(), 1u) << "the first, empty list";
  ASSERT_TRUE(test_support::WaitUntil([&] { return !list_->AwaitsReplies(); }));
  EXPECT_EQ(list_->Fines().Count(), 0u) << "read by an update only";
  EXPECT_TRUE(list_->Update(MissionsList::kMissionsTab, false, kCommander, kNow));
  EXPECT_EQ(list_->Fines().Count(), 2u);
  EXPECT_EQ(list_->Vouchers().Count(), 2u);
  const std::vector<std::string> sent = Calls(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].find("$EXT_PANEL_fine:#value=400:#jurisdiction=Stand-In Reach;"), std::string::npos) << sent[0];
  EXPECT_FALSE(list_->Update(MissionsList::kMissionsTab, false, kCommander, kNow)) << "read once";
}

}  // namespace missions_web_test
