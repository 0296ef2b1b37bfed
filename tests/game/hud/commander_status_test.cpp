// The commander step of the status panel: the legal status on every tab,
// the summary sent again only on a change, and the five detail pages with
// their edge cases (a lawless controlling faction, standings at the hostile
// limit, dormant bounties and fines, an expired fine, the third superpower
// without a rank, loans, a selected faction that left, the renewal of the
// commander data and the permit lists).
#include "game/hud/commander_status.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/systems/player_character.h"
#include "game/hud/hud_movie_calls.h"
#include "game/interfaces/commander_statistics.h"
#include "game/interfaces/crime_and_law.h"
#include "game/interfaces/faction_registry.h"
#include "game/interfaces/location_information.h"
#include "game/interfaces/permit_registry.h"
#include "game/interfaces/reputation.h"
#include "tests/game/hud/hud_fixture.h"
#include "tests/game/market_stats_stub.h"

namespace commander_status_test {

constexpr uint64_t kLocal = 1001;  // the controlling minor faction
// This faction's superpower is kPowerC, which lets a bounty held there mark it as wanted.
constexpr uint64_t kOther = 1002;
constexpr uint64_t kPowerA = 1;  // "Rivirerovi"
constexpr uint64_t kPowerC = 3;  // "Reveduze"

// Bounties and fines are keyed by faction and a flag that is true for active and false for
// dormant. A missing key reads as no bounty or a default fine, so a test lists just the entries it
// needs.
struct Player final : IPlayerCharacter {
  bool HasCommanderId() const override { return true; }
  bool IsReady() const override { return ready; }
  uint32_t GetBounty(uint64_t faction, bool active) const override {
    auto it = bounties.find({faction, active});
    return it != bounties.end() ? it->second : 0;
  }
  CharacterFine GetFine(uint64_t faction, bool active) const override {
    auto it = fines.find({faction, active});
    return it != fines.end() ? it->second : CharacterFine();
  }
  // Independent of the fines map: the finance page's total comes from here, while the reputation
  // page reads the single fines.
  uint32_t GetFineTotal() const override { return fineTotal; }
  const std::vector<uint16_t>* GetSystemPermits() const override { return &systemPermits; }
  const std::vector<uint16_t>* GetRegionPermits() const override { return &regionPermits; }
  bool ready = true;
  std::map<std::pair<uint64_t, bool>, uint32_t> bounties;
  std::map<std::pair<uint64_t, bool>, CharacterFine> fines;
  uint32_t fineTotal = 0;
  std::vector<uint16_t> systemPermits, regionPermits;
};

struct Standing final : IReputation {
  float GetStanding(uint64_t faction, uint64_t) const override {
    auto it = now.find(faction);
    return it != now.end() ? it->second : 0.0f;
  }
  // The past standing must be asked for exactly 3600 seconds back, and any other age fails the
  // test from inside this double. A faction without an entry writes 0 and returns false. The
  // reputation page relies on that for faction 2: -80 now against 0 then is shown as a fall,
  // change 1.
  bool GetStandingAgo(float* out, uint64_t faction, uint64_t, uint64_t age) const override {
    EXPECT_EQ(age, 3600u);
    auto it = ago.find(faction);
    *out = it != ago.end() ? it->second : 0.0f;
    return it != ago.end();
  }
  void RequestReputation() override {}
  int32_t GetRank(uint32_t index) const override { return index < 5 ? ranks[index] : 0; }
  int32_t GetRankLimit(uint32_t) const override { return 0; }
  std::map<uint64_t, float> now, ago;
  // Index 0 is shown as the combat rank, 1 as trade and 2 as exploration. The superpower ranks run
  // the other way round: the first superpower shows index 4, here 9, and the second shows index 3,
  // here 7.
  int32_t ranks[5] = {2, 5, 1, 7, 9};
};

struct Finance final : MarketStatsStub {
  int64_t GetDebt() const override { return debt; }
  float GetLoanConstant(uint32_t index) const override { return index < 6 ? constants[index] : 0.0f; }
  // Governs the insurance share rows alone. The loan rows appear without it as long as there is a
  // debt.
  bool HasLoanConstants() const override { return insured; }
  int64_t debt = 0;
  bool insured = false;
  // By the finance page, index 0 is the cargo share, 1 the loan ceiling, 3 the loan's tax rate in
  // percent, and 5 the value whose complement is the ship's share. The balance is not here:
  // credits is inherited from the stub.
  float constants[6] = {0.25f, 50000.0f, 0.0f, 1.5f, 0.0f, 0.95f};
};

// Counts requests and polls separately, since the player data page asks when it opens and polls
// later. Data becomes available when a test says so, not as a result of either call.
struct Data final : ICommanderStatistics {
  void AskForRenewal() override { ++asked; }
  void PollRenewal() override { ++polled; }
  bool HasData() const override { return available; }
  float GetDataAge() const override { return age; }
  const std::vector<StatGroup>& GetStatisticsGroups() const override { return groups; }
  uint64_t GetRebuyCost() const override { return rebuy; }
  int asked = 0, polled = 0;
  bool available = false;
  float age = 0.0f;
  std::vector<StatGroup> groups;
  uint64_t rebuy = 0;
};

// The local bounty feeds the legal status and the summary, the total feeds the finance page. The
// two are set separately and need not agree.
struct Law final : ICrimeAndLaw {
  uint32_t GetLocalBounty() const override { return local; }
  uint64_t GetTotalBounty() const override { return total; }
  uint64_t GetBountyForFaction(uint64_t) const override { return 0; }
  void SetLawEnforced(bool) override {}
  uint32_t local = 0;
  uint64_t total = 0;
};

struct Location final : ILocationInformation {
  const std::vector<oStringA>* GetFirstMarketExports() const override { return nullptr; }
  const std::vector<oStringA>* GetFirstPolityIllegalCommodities() const override { return nullptr; }
  oStringA GetMinorFactionState() const override { return oStringA(); }
  std::vector<uint64_t> GetFactionsPresent() const override { return present; }
  ControllingFactionRecord GetControllingFaction() const override {
    ControllingFactionRecord record;
    record.controlling = controlling;
    record.noLaws = noLaws;
    return record;
  }
  std::vector<uint64_t> present;
  FactionRecordRef controlling;
  bool noLaws = false;
};

struct Factions final : IFactionRegistry {
  // Hands out weak references, so the records vector has to keep a record alive for as long as the
  // panel uses it. An unknown id such as 999 gives an empty reference.
  FactionRecordWeak FindById(FactionID id) const override {
    for (const FactionRecordRef& r : records) {
      if (r->id == id) return r;
    }
    return {};
  }
  FactionRecordWeak FindByName(const char* name) const override {
    for (const FactionRecordRef& r : records) {
      if (r->name == oStringA(name)) return r;
    }
    return {};
  }
  FactionID IdByName(const char*) const override { return kFactionIdNone; }
  oStringA NameById(FactionID) const override { return oStringA(); }
  oStringA DisplayNameById(FactionID) const override { return oStringA(kNoFactionName); }
  // Builds the text from the id it was asked for, so the expected page shows which faction was
  // looked up: Allegiance1001 is the minor faction's own id, not that of its superpower.
  oStringA AllegianceById(FactionID id) const override {
    return oStringA::FromFormat("Allegiance%llu", (unsigned long long)id);
  }
  oStringA IconNameById(FactionID id) const override {
    return oStringA::FromFormat("Icon%llu", (unsigned long long)id);
  }
  uint32_t ResourceFactionCount() const override { return 0; }
  uint32_t ListedCount() const override { return 0; }
  void GetListed(std::vector<FactionRecordWeak>&) const override {}
  bool IsResourceFaction(FactionID) const override { return false; }
  FactionRecordRef AddOrUpdateServerFaction(const oStringA&, FactionID, int32_t, FactionID, float, int32_t,
                                            const oStringA&, int32_t, const oStringA&) override {
    return nullptr;
  }
  bool IsReady() const override { return true; }
  void ApplyWarHostility(FactionRecordRef) override {}
  std::vector<FactionRecordRef> records;
};

struct Permits final : IPermitRegistry {
  // Id 7 exists both as a system permit and as a region permit, under different names. A page that
  // looked an id up in the wrong list would therefore show the wrong name.
  PermitRecordRef FindSystemPermitById(uint16_t id) const override {
    return id == 7 ? std::make_shared<PermitRecord>(7, oStringA("Heron"), false) : nullptr;
  }
  PermitRecordRef FindSystemPermitByName(const char*) const override { return nullptr; }
  PermitRecordRef FindRegionPermitById(uint16_t id) const override {
    return id == 7 ? std::make_shared<PermitRecord>(7, oStringA("Marsh"), true) : nullptr;
  }
  PermitRecordRef FindRegionPermitByName(const char*) const override { return nullptr; }
  bool IsReady() const override { return true; }
};

struct Clock final : oWeb::IServerTime {
  bool IsSynchronised() const override { return true; }
  uint64_t GetServerTime() override { return now; }
  void RequestResync() override {}
  // Expiry times in the tests are set relative to this value, and the time left on a fine is its
  // expiry minus this.
  uint64_t now = 100000;
};

class CommanderStatusTest : public hud_test::HudTest {
 protected:
  void SetUp() override {
    // A failed ASSERT in the base class only returns from the base class's function. Without this
    // check the set-up would go on with panels that were not prepared.
    ASSERT_NO_FATAL_FAILURE(HudTest::SetUp());
    // Both panels must be open before their proxies are fetched, because the checks below require
    // non-null ones.
    Open("GaugePanel");
    Open("InternalDataPanel");
    const HudPanelProxies proxies = GetHudPanelProxies(*this);
    ASSERT_NE(proxies.gauge, nullptr);
    ASSERT_NE(proxies.internal, nullptr);
    // Tests refer to these by position: index 3 is the controlling minor faction and index 4 the
    // other one, so a new record belongs at the end.
    factions_.records = {
        std::make_shared<FactionRecord>(kPowerA, oStringA("Rivirerovi"), oStringA("Rivirerovi"), true),
        std::make_shared<FactionRecord>(2, oStringA("Vazodo"), oStringA("Vazodo"), true),
        std::make_shared<FactionRecord>(kPowerC, oStringA("Reveduze"), oStringA("Reveduze"), true),
        std::make_shared<FactionRecord>(kLocal, oStringA("Crane Union"), 0, kPowerA, 0.4f, 1, oStringA("CraneDesc"), 3,
                                        oStringA("Rivirerovi")),
        std::make_shared<FactionRecord>(kOther, oStringA("Egret Guild"), 2, kPowerC, 0.2f, -1, oStringA(), 3,
                                        oStringA("Reveduze")),
    };
    location_.controlling = factions_.records[3];
    // The registry has no record for 999, so pages that list the present factions have to cope
    // with an id they cannot resolve.
    location_.present = {kLocal, kOther, 999};
    // The sources are plain pointers to members of this object and are fixed when the status is
    // created. The commander's own interfaces are passed with each update instead.
    CommanderStatus::Sources sources;
    sources.law = &law_;
    sources.location = &location_;
    sources.factions = &factions_;
    sources.permits = &permits_;
    sources.clock = &clock_;
    status_ = std::make_unique<CommanderStatus>(sources);
    status_->Bind(proxies.gauge, proxies.internal);
    commander_ = CommanderInterfaces{&player_, &standing_, &finance_, &data_};
  }
  // One update; the calls it made without the movie names.
  std::vector<std::string> Step(float elapsed = 1.0f / 30) {
    // The records are passed by reference and the update may write to them: it clears a selected
    // faction that has left the system.
    status_->Update(commander_, records_, elapsed);
    // The opened flag lasts for a single update, so a test that wants another opening has to set
    // it again.
    records_.internalTabOpened = false;
    // The page time advances after the update, so the update sees the time before this step. A
    // test that sets 0.5 has the next update work with exactly 0.5.
    records_.statusPageTime += elapsed;
    std::vector<std::string> out;
    // Cuts at the first dot. A call without a dot is kept whole, because npos + 1 wraps to 0.
    for (const std::string& call : Calls(0)) out.push_back(call.substr(call.find('.') + 1));
    return out;
  }
  // The detail page's info array as sent (empty when none was sent).
  std::string Page(const std::vector<std::string>& calls) {
    for (const std::string& call : calls) {
      // With a start position of 0, rfind tests the prefix without searching the rest of the text.
      if (call.rfind("SetDetailedPlayerInfo(", 0) == 0) return call;
    }
    return std::string();
  }
  std::string OpenPage(int32_t page) {
    // Sets the tab, the opened flag and a page time of 0 together, so a page is sent even if the
    // same page number was open before. The finance test depends on this when it opens page 2 once
    // for each case.
    records_.internalTab = CommanderStatus::kStatusTab;
    records_.internalTabOpened = true;
    records_.statusPage = page;
    records_.statusPageTime = 0.0f;
    return Page(Step());
  }

  Player player_;
  Standing standing_;
  Finance finance_;
  Data data_;
  Law law_;
  Location location_;
  Factions factions_;
  Permits permits_;
  Clock clock_;
  StatusPageRecords records_;
  CommanderInterfaces commander_;
  // Declared last and so destroyed first, while the doubles it points to still exist.
  std::unique_ptr<CommanderStatus> status_;
};

// Builds the text of a type 2 row exactly as the movie call prints it. The change is 0 for none, 1
// for a fall and 2 for a rise; a standing going from 29.5 to 30 gives 2, one going from 95 to 90
// gives 1.
std::string Row(const std::string& label, const std::string& value, bool good = true, int change = 0) {
  return "{type: 2, label: \"" + label + "\", value: \"" + value + "\", isGood: " + (good ? "true" : "false") +
         ", change: " + std::to_string(change) + "}";
}

// Counts occurrences that do not overlap. The part must not be empty, since the search moves on by
// its length.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// The legal status is wanted when laws apply and the bounty, read as signed, is above 0. The row
// judges differently: it is good when the bounty is 0 or no laws apply. So 0x80000000 gives a
// status that is not wanted beside a bad row showing 2147483648.
TEST_F(CommanderStatusTest, TheLegalStatusAndTheBountyRowFollowTheLawOfTheControllingFaction) {
  struct Case {
    bool noLaws;
    uint32_t bounty;
    bool wanted;
    bool bountyGood;
  } cases[] = {
      {false, 1, true, false},
      {true, 1, false, true},  // a lawless controlling faction
      {false, 0, false, true},
      {false, 0x80000000u, false, false},  // read signed: below 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.noLaws << " " << c.bounty);
    location_.noLaws = c.noLaws;
    law_.local = c.bounty;
    // Binding again makes the status go out even if it equals the last one sent. The last three
    // cases all expect false, and without a new binding the third and fourth would send nothing.
    status_->Bind(GetHudPanelProxies(*this).gauge, GetHudPanelProxies(*this).internal);
    // Any tab: the legal status alone.
    records_.internalTab = 3;
    const std::string legal = std::string("SetLocalLegalStatus(") + (c.wanted ? "true" : "false") + ")";
    EXPECT_EQ(Step(), std::vector<std::string>{legal});
    EXPECT_TRUE(Step().empty());
    records_.internalTab = CommanderStatus::kStatusTab;
    // The legal status has already gone out on the other tab, so the two calls here are the
    // summary and the detail page, in that order.
    const std::vector<std::string> calls = Step();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[0].find(
                  Row("$INT_PANEL_status_bounty;", "$PRICE:#value=" + std::to_string(c.bounty) + ";", c.bountyGood)),
              std::string::npos)
        << calls[0];
    // The summary's own wanted flag stays false even in the first case, where the legal status
    // sent before it is true.
    EXPECT_NE(calls[0].find("wanted: false"), std::string::npos);
  }
}

TEST_F(CommanderStatusTest, TheSummaryGoesAgainOnlyWhenAFigureChanges) {
  records_.internalTab = CommanderStatus::kStatusTab;
  // A negative balance checks that the amount is printed as signed.
  finance_.credits = -25;
  data_.rebuy = 12000;
  standing_.now[kLocal] = 30.0f;
  const std::vector<std::string> first = Step();
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0], "SetLocalLegalStatus(false)");
  EXPECT_EQ(first[1],
            "SetPlayerInfo({pilotName: \"\", tradeRank: {string: \"$Rank_Type0_5;\", index: 5u}, combatRank: {string: "
            "\"$Rank_Type1_2;\", index: 2u}, explorerRank: {string: \"$Rank_Type2_1;\", index: 1u}, wanted: false, "
            "staticRows: [" +
                Row("$INT_PANEL_status_balance;", "$PRICE:#value=-25;") + ", " +
                Row("$INT_PANEL_status_resurrect_cost;", "$PRICE:#value=12000;") + ", " +
                Row("$INT_PANEL_status_bounty;", "$PRICE:#value=0;") + ", " +
                Row("$INT_PANEL_status_local_rep;", "$Relation_Friendly;") + "]})");
  EXPECT_EQ(first[2].rfind("SetDetailedPlayerInfo(", 0), 0u);
  // Nothing changed: nothing goes (the page waits for its 10 s).
  EXPECT_TRUE(Step().empty());
  finance_.credits = 40;
  // The detail page is not rebuilt for a changed balance; the summary goes alone.
  const std::vector<std::string> changed = Step();
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_NE(changed[0].find(Row("$INT_PANEL_status_balance;", "$PRICE:#value=40;")), std::string::npos);
  // Index 1 is the trade rank, so this alters one rank in the summary from 5 to 6.
  standing_.ranks[1] = 6;
  ASSERT_EQ(Step().size(), 1u);
  // A new binding sends the summary and the page again.
  status_->Bind(GetHudPanelProxies(*this).gauge, GetHudPanelProxies(*this).internal);
  // The three calls are the legal status, the summary and the page, though no figure has changed
  // since the last step.
  EXPECT_EQ(Step().size(), 3u);
}

// The limit itself counts as hostile: -80 is bad, while -79.9 is unfriendly but still shown as
// good. With no controlling faction the row stays in place with an empty value.
TEST_F(CommanderStatusTest, TheLocalReputationIsBadFromTheHostileLimitDown) {
  records_.internalTab = CommanderStatus::kStatusTab;
  struct Case {
    bool controlled;
    float standing;
    const char* text;
    bool good;
  } cases[] = {
      {true, -80.0f, "$Relation_Hostile;", false},
      {true, -79.9f, "$Relation_Unfriendly;", true},
      {false, 0.0f, "", true},  // no controlling faction: no relation
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.standing);
    location_.controlling = c.controlled ? factions_.records[3] : nullptr;
    standing_.now[kLocal] = c.standing;
    // The first step also sends the legal status and a detail page, so the calls are joined and
    // the row is looked for anywhere in them.
    std::string calls;
    for (const std::string& call : Step()) calls += call;
    EXPECT_NE(calls.find(Row("$INT_PANEL_status_local_rep;", c.text, c.good)), std::string::npos) << calls;
  }
}

TEST_F(CommanderStatusTest, TheReputationPageListsSuperpowersThenTheMinorFactionsWithBountiesAndFines) {
  const uint64_t now = clock_.now;
  // These standings span the relation texts: -80 is hostile, 0 neutral, 30 and 50 friendly, 90
  // allied.
  standing_.now = {{kPowerA, 30.0f}, {2, -80.0f}, {kPowerC, 0.0f}, {kLocal, 50.0f}, {kOther, 90.0f}};
  // Faction 2 is left out on purpose of the comparison: its past standing then reads as 0, which
  // makes -80 a fall.
  standing_.ago = {{kPowerA, 29.5f}, {kPowerC, 0.0f}, {kLocal, 50.0f}, {kOther, 95.0f}};
  // The first superpower has a dormant bounty alone, so neither it nor its minor faction Crane
  // Union is marked wanted. The third has an active one, which marks both it and Egret Guild,
  // although Egret Guild gets no bounty row of its own.
  player_.bounties = {{{kPowerA, false}, 300}, {{2, true}, 50}, {{kPowerC, true}, 10}};
  // Faction 2 has an active fine of 200 with 7200 s left and a dormant one of 100 with 3600 s
  // left. The row takes the amount from the active fine and the time from the earlier expiry,
  // giving 200 and 3600.
  player_.fines = {{{2, true}, {200, 0, now + 7200}},
                   {{2, false}, {100, 0, now + 3600}},
                   {{kPowerC, false}, {80, 0, CharacterFine::kNoExpiry}},
                   {{kLocal, true}, {500, 0, now - 10}}};
  const std::string page = OpenPage(0);
  const std::string expected =
      "SetDetailedPlayerInfo({label: \"$INT_PANEL_status_heading_reputation;\", dataReady: true, info: ["
      // A dormant bounty alone is good; the standing rose in the hour.
      "{type: 5, icon: \"StandInPowerIcon_Rivirerovi\", label: \"Rivirerovi\", value: \"\", change: 0}, " +
      Row("$INT_PANEL_tablekey_reputation;", "$Relation_Friendly;", true, 2) + ", " +
      Row("$INT_PANEL_status_rank;", "$StandInRank_0_9;") + ", " +
      Row("$INT_PANEL_tablekey_bounty;", "$INT_PANEL_dormant_bounty; $PRICE:#value=300;") + ", " +
      // Wanted; hostile at -80; the fine runs out at the earlier expiry.
      "{type: 5, icon: \"StandInPowerIcon_Vazodo\", label: \"Vazodo $INT_PANEL_wanted;\", value: \"\", change: 0}, " +
      Row("$INT_PANEL_tablekey_reputation;", "$Relation_Hostile;", false, 1) + ", " +
      Row("$INT_PANEL_status_rank;", "$StandInRank_1_7;") + ", " +
      Row("$INT_PANEL_tablekey_bounty;", "$PRICE:#value=50;", false) + ", " +
      Row("$INT_PANEL_tablekey_fine;", "$PRICE:#value=200; $TIME_HOURS_MINUTES:#value=3600;") + ", " +
      // The third superpower has no rank; a dormant fine shows no time.
      "{type: 5, icon: \"StandInPowerIcon_Reveduze\", label: \"Reveduze $INT_PANEL_wanted;\", value: \"\", "
      "change: 0}, " +
      Row("$INT_PANEL_tablekey_reputation;", "$Relation_Neutral;") + ", " +
      Row("$INT_PANEL_tablekey_bounty;", "$PRICE:#value=10;", false) + ", " +
      Row("$INT_PANEL_tablekey_fine;", "$INT_PANEL_dormant_bounty; $PRICE:#value=80;") + ", " +
      "{type: 6, label: \"$INT_PANEL_status_heading_minor_factions;\"}, "
      // An expired fine shows 0 left; the unknown faction 999 is left out.
      "{type: 4, label: \"Crane Union\", icon: \"Icon1001\", isCurrent: true}, " +
      Row("$GALAXY_MAP_FILTER_faction;", "Allegiance1001") + ", " +
      Row("$INT_PANEL_tablekey_reputation;", "$Relation_Friendly;") + ", " +
      Row("$INT_PANEL_tablekey_fine;", "$PRICE:#value=500; $TIME_HOURS_MINUTES:#value=0;") + ", " +
      // Wanted through its superpower's bounty.
      "{type: 4, label: \"Egret Guild $INT_PANEL_wanted;\", icon: \"Icon1002\", isCurrent: false}, " +
      Row("$GALAXY_MAP_FILTER_faction;", "Allegiance1002") + ", " +
      Row("$INT_PANEL_tablekey_reputation;", "$Relation_Allied;", true, 1) + "]})";
  // Comparing the whole text fixes the order of the rows too, and catches an extra row that a
  // search for single rows would miss.
  EXPECT_EQ(page, expected);
}

// The bounty row adds active and dormant amounts in more than 32 bits: 4294967295 + 2 is
// 4294967297, where a 32-bit sum would wrap to 1. Fines are not added; the row shows the active 1.
// Both fines have kNoExpiry, so the time is that value less the clock's 100000.
TEST_F(CommanderStatusTest, BountiesAndFinesAddUpWithoutWrapping) {
  player_.bounties = {{{kPowerA, true}, 0xFFFFFFFFu}, {{kPowerA, false}, 2}};
  player_.fines = {{{kPowerA, false}, {0xFFFFFFFFu, 0, CharacterFine::kNoExpiry}},
                   {{kPowerA, true}, {1, 0, CharacterFine::kNoExpiry}}};
  const std::string page = OpenPage(0);
  EXPECT_NE(page.find(Row("$INT_PANEL_tablekey_bounty;", "$PRICE:#value=4294967297;", false)), std::string::npos)
      << page;
  // An active fine shows its own amount and the time to the earlier expiry.
  EXPECT_NE(page.find(Row("$INT_PANEL_tablekey_fine;", "$PRICE:#value=1; $TIME_HOURS_MINUTES:#value=4294867295;")),
            std::string::npos)
      << page;
}

TEST_F(CommanderStatusTest, ASelectedFactionShowsItsDetailUntilItLeavesTheSystem) {
  // One active and one pending state: the active one supplies the status and its description, yet
  // both appear in pendingStates. Of the two, war is the one marked critical. The directions up
  // and down become change 2 and 1.
  factions_.records[4]->AddState(oStringA("boom"), oStringA("active"), oStringA("up"));
  factions_.records[4]->AddState(oStringA("war"), oStringA("pending"), oStringA("down"));
  records_.selectedFaction = kOther;
  const std::string detail = OpenPage(1);
  // The influence change of 1 comes from the record's -1, in the same coding as the rows: 1 for a
  // fall, 2 for a rise.
  EXPECT_NE(detail.find("{type: 8, id: {}, icon: \"Icon1002\", label: \"Egret Guild\", isCurrent: false, influence: "
                        "0.2, influenceChange: 1, description: \"" +
                        std::string(factions_.records[4]->DescriptionText().Text()) +
                        "\", status: \"$FactionState_Boom;\", statusDescription: \"$FactionState_boom_desc;\", "
                        "pendingStates: [{label: \"$FactionState_Boom;\", isCritical: false, change: 2}, {label: "
                        "\"$FactionState_War; $FactionState_isCritical;\", isCritical: true, change: 1}]}"),
            std::string::npos)
      << detail;
  // Building the detail leaves the selection alone while the faction is still present.
  EXPECT_EQ(records_.selectedFaction, kOther);
  // The faction leaves: the page goes back to the list at its rebuild.
  location_.present = {kLocal};
  const std::string list = OpenPage(1);
  // The update itself resets the selection, so the same page number now produces the list, with
  // type 7 entries in place of the type 8 detail.
  EXPECT_EQ(records_.selectedFaction, kFactionIdNone);
  EXPECT_EQ(list,
            "SetDetailedPlayerInfo({label: \"$INT_PANEL_status_heading_system_status;\", dataReady: true, info: "
            "[{type: 7, id: {}, icon: \"Icon1001\", label: \"Crane Union\", isCurrent: false, influence: 0.4, "
            "influenceChange: 2, status: \"\"}]})");
}

// The optional sections depend on their figures. Loan rows need a debt other than 0, and a debt of
// 1 is enough. The fines and bounties heading needs at least one total above 0, and a total of 0
// gets no row, as in the last case. The insurance shares need the loan constants to be present.
TEST_F(CommanderStatusTest, TheFinancePageShowsInsuranceLoansAndTotals) {
  struct Case {
    int64_t debt;
    bool insured;
    bool ready;
    uint64_t totalBounty;
    uint32_t totalFines;
    std::vector<std::string> rows;
  } cases[] = {
      {0,
       false,
       true,
       0,
       0,
       {Row("$INT_PANEL_status_balance;", "$PRICE:#value=900;"), "{type: 0, label: \"$INT_PANEL_status_insurance;\"}",
        Row("$INT_PANEL_status_resurrect_cost;", "$PRICE:#value=0;")}},
      {60000,
       true,
       true,
       1200,
       300,
       {Row("$INT_PANEL_status_balance;", "$PRICE:#value=900;"), "{type: 0, label: \"$INT_PANEL_status_insurance;\"}",
        Row("$INT_PANEL_insurance_cargo_prop;", "$PERCENT:#value=100.000000;"),
        Row("$INT_PANEL_insurance_ship_prop;", "$PERCENT:#value=25.000000;"),
        Row("$INT_PANEL_status_resurrect_cost;", "$PRICE:#value=0;"), "{type: 0, label: \"$INT_PANEL_loan;\"}",
        Row("$INT_PANEL_current_loan;", "$PRICE:#value=60000;"),
        Row("$INT_PANEL_maximum_loan;", "$PRICE:#value=50000;"),
        Row("$INT_PANEL_remaining_loan;", "$PRICE:#value=0;"),  // never below 0
        Row("$INT_PANEL_loan_tax_rate;", "$PERCENT:#value=1.500000;"),
        "{type: 0, label: \"$INT_PANEL_fines_and_bounties;\"}", Row("$INT_PANEL_total_bounty;", "$PRICE:#value=1200;"),
        Row("$INT_PANEL_total_fine;", "$PRICE:#value=300;")}},
      {1,
       false,
       false,
       0,
       7,
       {Row("$INT_PANEL_status_balance;", "$PRICE:#value=900;"), "{type: 0, label: \"$INT_PANEL_status_insurance;\"}",
        Row("$INT_PANEL_status_resurrect_cost;", "$PRICE:#value=0;"), "{type: 0, label: \"$INT_PANEL_loan;\"}",
        Row("$INT_PANEL_current_loan;", "$PRICE:#value=1;"),
        Row("$INT_PANEL_maximum_loan;", "$PRICE:#value=0;"),  // a commander not ready has no ceiling
        Row("$INT_PANEL_remaining_loan;", "$PRICE:#value=0;"),
        Row("$INT_PANEL_loan_tax_rate;", "$PERCENT:#value=1.500000;"),
        "{type: 0, label: \"$INT_PANEL_fines_and_bounties;\"}", Row("$INT_PANEL_total_fine;", "$PRICE:#value=7;")}},
  };
  // The ceiling of 50000 is left as set in the double. With a debt of 60000 the remainder would be
  // -10000, which is shown as 0.
  finance_.credits = 900;
  finance_.constants[0] = 1.5f;   // clamped to 100 %
  // 1 - 0.75 gives the 25 percent expected in the second case.
  finance_.constants[5] = 0.75f;  // the ship's share is its complement
  for (const Case& c : cases) {
    SCOPED_TRACE(c.debt);
    finance_.debt = c.debt;
    finance_.insured = c.insured;
    player_.ready = c.ready;
    law_.total = c.totalBounty;
    player_.fineTotal = c.totalFines;
    std::string rows;
    // Puts a separator before each row but the first, matching the way the array is printed.
    for (const std::string& row : c.rows) rows += (rows.empty() ? "" : ", ") + row;
    EXPECT_EQ(OpenPage(2),
              "SetDetailedPlayerInfo({label: \"$INT_PANEL_status_heading_finance;\", dataReady: true, info: [" + rows +
                  "]})");
  }
}

// Follows one opening of the page from the request, through polling, to the data's arrival. The
// page time decides when polling begins, and the arrival brings the page without waiting for the
// ten seconds.
TEST_F(CommanderStatusTest, ThePlayerDataPageRenewsTheDataAndRebuildsWhenTheyArrive) {
  OpenPage(3);
  EXPECT_EQ(data_.asked, 1);
  EXPECT_EQ(data_.polled, 0);
  // Polled once the page has been shown for more than half a second.
  records_.statusPageTime = 0.5f;
  // The update sees exactly 0.5, which is not yet more than half a second, so nothing is polled.
  // The step then moves the time to about 0.533 and the next update polls.
  EXPECT_EQ(Page(Step()), "");
  // Staying on the page does not repeat the request made when it was opened.
  EXPECT_EQ(data_.asked, 1);
  EXPECT_EQ(data_.polled, 0);
  EXPECT_EQ(Page(Step()), "");
  EXPECT_EQ(data_.polled, 1);
  // The data arrive: the page goes at once, the age in whole 10 s.
  data_.available = true;
  // Rounded down to a multiple of ten: 37.5 is shown as 30.
  data_.age = 37.5f;
  data_.groups = {StatGroup{oStringA("$Stats_Combat;"), {StatLine{oStringA("$Kills;"), oStringA("3")}}}};
  EXPECT_EQ(Page(Step()),
            "SetDetailedPlayerInfo({label: \"$INT_PANEL_status_heading_player_data;\", dataReady: true, info: [{type: "
            "3, value: \"$INT_PANEL_status_last_update:#update=30.000000;\"}, {type: 0, label: \"$Stats_Combat;\"}, " +
                Row("$Kills;", "3") + "]})");
  // It is the arrival that triggers the page. Data that is merely still available does not send it
  // again.
  EXPECT_EQ(Page(Step()), "");
  // Server lists are cut at 64 groups of 64 lines.
  data_.groups.assign(70,
                      StatGroup{oStringA("$G;"), std::vector<StatLine>(70, StatLine{oStringA("$L;"), oStringA("1")})});
  // Opening the page again is needed here, because changed groups alone would wait for the next
  // rebuild.
  const std::string big = OpenPage(3);
  EXPECT_EQ(Count(big, "{type: 0, label: \"$G;\"}"), 64u);
  // Both limits apply together: 64 groups with 64 lines each make 4096 rows, against 4900
  // supplied.
  EXPECT_EQ(Count(big, Row("$L;", "1")), 64u * 64u);
}

TEST_F(CommanderStatusTest, TheDetailPageIsRebuiltEveryTenSecondsAndAtOnceOnAPageChange) {
  OpenPage(4);
  // Nine steps of one second stay short of the interval, and the tenth completes it. The step
  // after that sends nothing, which shows that the wait starts afresh with the rebuild.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(Page(Step(1.0f)), "") << i;
  EXPECT_NE(Page(Step(1.0f)), "");
  EXPECT_EQ(Page(Step(1.0f)), "");
  // A page change sets the page time to 0.
  records_.statusPage = 2;
  records_.statusPageTime = 0.0f;
  // This update comes two seconds after the last rebuild, so the page change and not the interval
  // sends it.
  EXPECT_NE(Page(Step(1.0f)).find("$INT_PANEL_status_heading_finance;"), std::string::npos);
  // Another tab: no page, whatever the time.
  records_.internalTab = 3;
  // Twelve seconds would be enough for a rebuild on the status tab.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(Page(Step(1.0f)), "");
}

// Regions come before systems, and a kind without permits still gets its heading, followed by a
// row that says there are none. The unknown region permit 8 is skipped without leaving an empty
// row.
TEST_F(CommanderStatusTest, ThePermitsPageNamesTheKnownPermitsOfEachKind) {
  player_.regionPermits = {7, 8};  // 8 is unknown
  std::string page = OpenPage(4);
  EXPECT_EQ(page,
            "SetDetailedPlayerInfo({label: \"$INT_PANEL_status_heading_permits;\", dataReady: true, info: [{type: 0, "
            "label: \"$INT_PANEL_status_region_permits;\"}, {type: 3, value: \"$Permit_Marsh_Name;\"}, {type: 0, "
            "label: \"$INT_PANEL_status_system_permits;\"}, {type: 3, value: \"$INT_PANEL_status_no_permits;\"}]})");
  // The same id 300 times shows that repeated ids are not merged, and that the list is cut at 256
  // entries.
  player_.systemPermits.assign(300, 7);
  page = OpenPage(4);
  EXPECT_EQ(Count(page, "$Permit_Heron_Name;"), 256u);
}

}  // namespace commander_status_test
