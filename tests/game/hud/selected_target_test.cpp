/*
 * Drives one SelectedTarget step by step against hand-written fakes and checks what it sends to
 * the two movie panels, the marker panel, the ship messages and the audio. A test writes the
 * fields of the fake source, calls Step, and then reads the movie calls it returns, the logs of
 * the fakes or the stored result. The step object remembers what it sent before, so the number and
 * order of Step calls decide what a later call may contain. Two tests also call the static Gather
 * directly, where the earlier state is passed in as an argument.
 */
#include "game/hud/selected_target.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/hud/hud_cruise_info.h"
#include "game/hud/hud_movie_calls.h"
#include "game/interfaces/indicator_panel.h"
#include "game/interfaces/ship_messages.h"
#include "tests/game/hud/hud_fixture.h"

namespace selected_target_test {

using CallList = std::vector<std::string>;

class Source final : public ISelectedTargetSource {
 public:
  uint64_t Target() const override { return target; }
  bool IsLocalWakeInSupercruise() const override { return wake; }
  bool HardpointsDeployed() const override { return hardpoints; }
  float ScanProgress() const override { return progress; }
  int32_t ScanLevel() const override { return level; }
  void Gather(TargetFacts* out) const override { *out = facts; }
  void CruiseData(LocationInfo* location, CruiseRecord*) const override { location->locationName = oStringA("Wake"); }
  void TellAudioTarget(uint64_t id) override { audio.push_back(id); }

  uint64_t target = 0;
  bool wake = false;
  bool hardpoints = false;
  float progress = 0.0f;
  int32_t level = 0;
  TargetFacts facts;
  std::vector<uint64_t> audio;
};

class Markers final : public IIndicatorPanel {
 public:
  void AddIndicators(int32_t, int32_t*, uint32_t) override {}
  void PlaceIndicator(int32_t, const oVector3d&, bool) override {}
  // Updates and removals share one log, so a test can check their order as well as their number.
  void UpdateIndicator(const UIValueRef& marker) override { log.push_back(frontend_test::DescribeValue(marker)); }
  void RemoveIndicator(int32_t id) override { log.push_back("remove " + std::to_string(id)); }
  void ReleaseIndicators(const int32_t*, uint32_t) override {}
  void UpdateIndicatorsList(const UIValueRef&) override {}
  std::vector<std::string> log;
};

class Messages final : public IShipMessages {
 public:
  void Broadcast(int32_t channel, const oStringA& message) override {
    log.push_back(std::to_string(channel) + " " + message.Text());
  }
  std::vector<std::string> log;
};

class SelectedTargetTest : public hud_test::HudTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HudTest::SetUp());
    Open("ExternalDataPanel");
    Open("GaugePanel");
    proxies = GetHudPanelProxies(*this);
    ASSERT_NE(proxies.external, nullptr);
    ASSERT_NE(proxies.gauge, nullptr);
    step.SetMarkerId(7);
    step.Reset();
    cruise.Reset();
    source.facts.type = oStringA("$Shearwater;");
    source.facts.name = oStringA("Jarrett");
    source.facts.rankText = oStringA("$Rank_3;");
    source.facts.rankIndex = 3;
    source.facts.hasFaction = true;
    source.facts.factionName = oStringA("Guild");
    source.facts.relationship = 1;
    source.facts.distance = 1500.0f;
  }
  // Runs one update and returns the movie calls it caused; the flags of the same update stay in
  // result until the next Step.
  CallList Step(int32_t tab = 1, bool tabChanged = false, float elapsed = 1.0f / 30.0f) {
    result =
        step.Update(elapsed, tab, tabChanged, source, proxies.external, proxies.gauge, &markers, &messages, &cruise);
    return Calls(0);
  }
  // The calls of one movie whose method is the one named.
  static CallList Only(const CallList& calls, const std::string& prefix) {
    // A prefix counts only at position 0. The tests include the opening bracket, so SetTarget(
    // does not also match SetTargetDamage( or SetTargetLocation(.
    CallList out;
    for (const std::string& c : calls) {
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    }
    return out;
  }

  Source source;
  SelectedTarget step;
  SelectedTarget::Result result;
  HudCruiseInfo cruise;
  Markers markers;
  Messages messages;
  HudPanelProxies proxies;
};

TEST_F(SelectedTargetTest, ANewUnscannedShipArrivesAsClearTargetThenAFullSetTarget) {
  source.target = 42;
  source.level = 0;
  const CallList first = Step();
  // The first update compares the progress with -0.1: the scan is shown
  // in progress.
  const std::string inProgress =
      "SetTarget({id: {}, type: \"$Shearwater;\", name: \"$TARGET_PANEL_scan_in_progress;\", legalStatus: "
      "\"$TARGET_PANEL_scan_in_progress;\", scanInProgress: true, distance: \"$DISTANCE:#value=1500.000000;\", "
      "legalStatusEnum: 0, rankString: \"$TARGET_PANEL_scan_in_progress;\", rankIndex: -1, faction: "
      "\"$TARGET_PANEL_scan_in_progress;\"})";
  EXPECT_EQ(first,
            (CallList{"ExternalDataPanel.ClearTarget()", "ExternalDataPanel.HidePopup()",
                      "ExternalDataPanel." + inProgress, "GaugePanel.ClearTarget()", "GaugePanel." + inProgress}));
  EXPECT_TRUE(result.switched);
  EXPECT_EQ(source.audio, std::vector<uint64_t>{42});
  // Selecting a target first removes the marker id and then sends the new marker, hence two
  // entries.
  ASSERT_EQ(markers.log.size(), 2u);
  EXPECT_EQ(markers.log[0], "remove 7");
  // The scan holds still: every text reads unknown.
  const CallList second = Step();
  ASSERT_EQ(second.size(), 2u);
  EXPECT_NE(second[1].find("name: \"$INT_PANEL_status_crime_unknown;\""), std::string::npos) << second[1];
  EXPECT_NE(second[1].find("faction: \"$INT_PANEL_status_crime_unknown;\""), std::string::npos);
  EXPECT_NE(second[1].find("rankString: \"$INT_PANEL_status_crime_unknown;\""), std::string::npos);
  EXPECT_NE(second[1].find("scanInProgress: false"), std::string::npos);
  // A target whose scan level is -1 or 3 is never shown in progress.
  for (int32_t level : {-1, 3}) {
    SCOPED_TRACE(level);
    // A fresh id, 43 and then 44, makes each level meet a newly selected target, the situation in
    // which level 0 showed the scan in progress.
    source.target += 1;
    source.level = level;
    const CallList calls = Step();
    EXPECT_NE(Only(calls, "GaugePanel.SetTarget(")[0].find("scanInProgress: false"), std::string::npos);
  }
}

TEST_F(SelectedTargetTest, LegalStatusFollowsTheScanLevelAndTheBountyClass) {
  struct Case {
    const char* name;
    int32_t level;
    int32_t bountyClass;
    const char* legal;
    int32_t legalEnum;
  };
  // Only at level 3 does the bounty class count: 4 gives wanted, 2 gives clean, and both 1 and 9
  // give an empty text with 1. Level 2 hides a class of 4 behind the unknown text with 0, while -1
  // and 7 give the empty text.
  const Case cases[] = {
      {"wanted here", 3, 4, "$INT_PANEL_status_crime_wanted;", 4},
      {"clean", 3, 2, "$INT_PANEL_status_crime_clean;", 2},
      {"a station or a flagged place", 3, 1, "", 1},
      {"a class no one sends", 3, 9, "", 1},
      {"partly scanned", 2, 4, "$INT_PANEL_status_crime_unknown;", 0},
      {"not a ship", -1, 4, "", 1},
      {"a level outside the table", 7, 4, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TargetDetails last;
    last.scanProgress = 1.0f;  // the scan does not move
    source.facts.bountyClass = c.bountyClass;
    const TargetDetails r = SelectedTarget::Gather(source.facts, 1.0f, c.level, 0.0f, last);
    EXPECT_EQ(std::string(r.legalStatus.Text()), c.legal);
    EXPECT_EQ(r.legalStatusEnum, c.legalEnum);
  }
}

TEST_F(SelectedTargetTest, DeployingHardpointsPostsOneMessageEachTime) {
  source.target = 5;
  source.level = 3;
  source.hardpoints = true;  // already deployed when selected
  // The first value is the state found on selection and posts nothing. After that only a change
  // from false to true posts, which happens at the fourth and the seventh value, so two messages
  // are expected.
  const bool steps[] = {true, true, false, true, true, false, true};
  for (bool deployed : steps) {
    source.hardpoints = deployed;
    Step();
  }
  EXPECT_EQ(messages.log,
            (std::vector<std::string>{"0 $INFO_named_contact_deployed_hardpoints:#contact_name=Jarrett;",
                                      "0 $INFO_named_contact_deployed_hardpoints:#contact_name=Jarrett;"}));
}

TEST_F(SelectedTargetTest, TabZeroGetsNoTargetAndOpeningATabResendsIt) {
  source.target = 5;
  source.level = 3;
  EXPECT_TRUE(Only(Step(0), "ExternalDataPanel.SetTarget(").empty());
  EXPECT_TRUE(Only(Step(0), "ExternalDataPanel.SetTarget(").empty());
  // The tab change alone makes the external panel get the target it was not sent on tab 0; the
  // gauge panel already has it from the first Step.
  const CallList opened = Step(2, true);
  EXPECT_EQ(Only(opened, "ExternalDataPanel.SetTarget(").size(), 1u);
  EXPECT_TRUE(Only(opened, "GaugePanel.SetTarget(").empty()) << "nothing changed";
  EXPECT_TRUE(Step(2).empty());
}

TEST_F(SelectedTargetTest, AWakeInSupercruiseIsShownAsAPlaceAndTheAudioHearsOfNoTarget) {
  source.target = 9;
  source.wake = true;
  const CallList calls = Step();
  EXPECT_TRUE(result.shownAsPlace);
  // The id is reported on selection and then replaced by 0 in the same update, so the order of the
  // two entries matters.
  EXPECT_EQ(source.audio, (std::vector<uint64_t>{9, 0}));
  EXPECT_TRUE(Only(calls, "GaugePanel.SetTarget(").empty());
  EXPECT_EQ(Only(calls, "GaugePanel.SetTargetLocation(").size(), 1u);
  // The same wake outside supercruise is a target.
  source.wake = false;
  // Step runs inside this expectation and replaces result, which the next line then reads.
  EXPECT_EQ(Only(Step(), "GaugePanel.SetTarget(").size(), 1u);
  EXPECT_FALSE(result.shownAsPlace);
}

TEST_F(SelectedTargetTest, ShieldsAreExtrapolatedWithinZeroToOneAndBadValuesReadZero) {
  source.target = 5;
  source.level = 3;
  source.facts.present = true;
  source.facts.hull = 0.5f;
  source.facts.shields = {{0.5f, 1}};
  const CallList first = Step(1, false, 0.5f);
  EXPECT_EQ(Only(first, "GaugePanel.SetTargetDamage("), CallList{"GaugePanel.SetTargetDamage([0.5, 1], 0.5)"});
  // A rise of 0.4 in 0.5 s: 0.7 x 0.8 per second.
  source.facts.shields = {{0.9f, 1}};
  Step(1, false, 0.5f);
  // Twenty steps of 0.5 s at 0.56 per second would add 5.6 to 0.9, so the value has to be held at
  // the upper bound; it must end on exactly 1.
  for (int i = 0; i < 20; ++i) {
    Step(1, false, 0.5f);
    for (const ShieldEntry& e : step.LastSent().shields.shields) {
      EXPECT_GE(e.value, 0.0f);
      EXPECT_LE(e.value, 1.0f);
    }
  }
  EXPECT_EQ(step.LastSent().shields.shields[0].value, 1.0f);
  // NaN compares false with every number, so a plain range check could let it through. NaN hull
  // and shields and an infinite distance must all be shown as 0, while the shield's second number
  // stays 1.
  source.facts.hull = std::nanf("");
  source.facts.shields = {{std::nanf(""), 1}};
  source.facts.distance = INFINITY;
  const CallList bad = Step();
  EXPECT_EQ(Only(bad, "GaugePanel.SetTargetDamage("), CallList{"GaugePanel.SetTargetDamage([0, 1], 0)"});
  EXPECT_NE(Only(bad, "GaugePanel.SetTarget(")[0].find("$DISTANCE:#value=0.000000;"), std::string::npos);
}

TEST_F(SelectedTargetTest, NamesAreCleanedAndMiningElementsTakeTheFourTexts) {
  // A name in a message's parameter cannot end it.
  source.target = 5;
  source.level = 3;
  // Only the first 63 of the 72 characters are kept, so the semicolon and the hash at the end are
  // cut off here. Their replacement by underscores is shown by the faction A;B#C below.
  source.facts.name = oStringA((std::string(70, 'x') + ";#").c_str());
  // This Step selects the target with hardpoints stowed, so that the next one sees them rise and
  // posts the message.
  Step();
  source.hardpoints = true;
  Step();
  ASSERT_EQ(messages.log.size(), 1u);
  EXPECT_EQ(messages.log[0], "0 $INFO_named_contact_deployed_hardpoints:#contact_name=" + std::string(63, 'x') + ";");

  TargetFacts facts = source.facts;
  facts.factionName = oStringA("A;B#C");
  TargetDetails last;
  TargetDetails r = SelectedTarget::Gather(facts, 0.0f, 3, 0.0f, last);
  EXPECT_EQ(std::string(r.faction.Text()), "A_B_C");

  // Elements fill the name, legal status, faction and rank in that order, with the share as a
  // percentage: 0.25 gives 25.000000 and NaN gives 0. The fifth element appears in none of the
  // four texts.
  facts.mining = {{oStringA("Gold"), 0.25f},
                  {oStringA("Silver"), std::nanf("")},
                  {oStringA("Tin"), 0.5f},
                  {oStringA("Iron"), 0.125f},
                  {oStringA("Lead"), 0.1f}};
  // At level 3 this class would read clean, so the Silver text below shows that an element takes
  // precedence over the legal status.
  facts.bountyClass = 2;
  r = SelectedTarget::Gather(facts, 0.0f, 3, 0.0f, last);
  EXPECT_EQ(std::string(r.name.Text()), "$MiningChunk_contents_element:#content=Gold:#proportion=25.000000;");
  EXPECT_EQ(std::string(r.legalStatus.Text()), "$MiningChunk_contents_element:#content=Silver:#proportion=0.000000;");
  EXPECT_EQ(std::string(r.faction.Text()), "$MiningChunk_contents_element:#content=Tin:#proportion=50.000000;");
  EXPECT_EQ(std::string(r.rankString.Text()), "$MiningChunk_contents_element:#content=Iron:#proportion=12.500000;");
}

TEST_F(SelectedTargetTest, TheMarkerIsRecreatedWhenWhatItShowsChangesOrAFlagRises) {
  source.target = 5;
  source.level = 3;
  // With an empty name the marker's pilotName falls back to the ship's type.
  source.facts.name = oStringA();
  Step();
  ASSERT_EQ(markers.log.size(), 2u);
  EXPECT_EQ(markers.log[1],
            "{uid: 7u, relationship: 1, distance: \"$DISTANCE:#value=1500.000000;\", surgeDetected: false, "
            "hyperspacing: false, pilotName: \"$Shearwater;\", rankIndex: 3}");
  struct Case {
    const char* name;
    bool hasDrive;
    float charge;
    bool engaged;
    size_t markers;
  };
  // The markers column is the running size of the log, and each row starts from the state the row
  // before left. From 2, a charge of 9.5 adds a single entry and the engaged drive another, giving
  // 4.
  const Case cases[] = {
      {"nothing changed", false, 0.0f, false, 2},       {"a charge of 10 s is no surge", true, 10.0f, false, 2},
      {"a charge below 10 s is", true, 9.5f, false, 3}, {"the flag falls: no new marker", true, 0.0f, false, 3},
      {"the drive engages", true, 0.0f, true, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    source.facts.hasDrive = c.hasDrive;
    source.facts.chargeTime = c.charge;
    source.facts.driveEngaged = c.engaged;
    Step();
    EXPECT_EQ(markers.log.size(), c.markers);
  }
  EXPECT_TRUE(step.MarkerActive());
}

}  // namespace selected_target_test
