// The three stand-in missions on the missions tab: listed in id order with
// their alert and active flags, their detail and name, and a mission given
// up leaving the next list.
#include "game/hud/standin_missions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/hud/hud_movie_calls.h"
#include "tests/game/hud/hud_fixture.h"

namespace standin_missions_test {

class StandInMissionsTest : public hud_test::HudTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HudTest::SetUp());
    Open("ExternalDataPanel");
    list_.Bind(GetHudPanelProxies(*this).external);
  }
  std::vector<uint64_t> Ids() const {
    std::vector<uint64_t> ids;
    for (const MissionPanelRow& row : list_.Rows()) ids.push_back(row.id);
    return ids;
  }

  StandInMissionEntries missions_;
  MissionsList list_{&missions_, nullptr};
};

TEST_F(StandInMissionsTest, ThreeMissionsAreListedAndOneGivenUpLeavesTheList) {
  list_.Update(MissionsList::kMissionsTab, false, MissionsList::kNoCommander, 0);
  EXPECT_EQ(Ids(), (std::vector<uint64_t>{1, 2, 3}));
  const std::vector<std::string> first = Calls(1);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_NE(first[0].find("$StandInMission_bounty;"), std::string::npos);
  EXPECT_EQ(list_.Rows()[0].alert, 1);
  EXPECT_EQ(list_.Rows()[1].state, 1) << "the salvage mission is no longer active";

  MissionDetail detail;
  ASSERT_TRUE(missions_.GetMissionDetail(3, &detail));
  EXPECT_STREQ(detail.abandonText.Text(), "$StandInMission_abandon;");
  ASSERT_TRUE(missions_.GetMissionDetail(2, &detail));
  EXPECT_TRUE(detail.abandonText.IsEmpty()) << "the salvage mission cannot be given up";
  EXPECT_FALSE(missions_.GetMissionDetail(9, &detail));
  EXPECT_STREQ(missions_.GetMissionName(3).Text(), "$StandInMission_courier;");

  // Unchanged: no new list; one given up (and one for its cargo): sent.
  EXPECT_FALSE(list_.Update(MissionsList::kMissionsTab, false, MissionsList::kNoCommander, 0));
  missions_.AbandonMission(1);
  EXPECT_TRUE(list_.Update(MissionsList::kMissionsTab, false, MissionsList::kNoCommander, 0));
  EXPECT_EQ(Ids(), (std::vector<uint64_t>{2, 3}));
  missions_.AbandonMissionForCargo(3);
  EXPECT_TRUE(list_.Update(MissionsList::kMissionsTab, false, MissionsList::kNoCommander, 0));
  EXPECT_EQ(Ids(), std::vector<uint64_t>{2});
}

}  // namespace standin_missions_test
