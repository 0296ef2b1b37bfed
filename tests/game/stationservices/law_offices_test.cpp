// The three law offices over the live station world and the stand-in store's
// law routes: bounties of two factions paid by row ("11,12"), the row
// states and their texts, bonds of the factions present redeemed once, the
// bond balance beyond 32 bits and a redeem reply without a balance, the
// jurisdictions (present factions and their allegiances, never
// "Independent" or "Undefined"), fines of 100 and 250 at a balance of 300
// paid all together, a row beyond the list, and the bounty vouchers owed by
// the controlling faction.
#include "game/stationservices/law_offices.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/factions/faction_registry.h"
#include "game/interfaces/location_information.h"
#include "tests/game/stationservices/live_station_fixture.h"

namespace law_offices_test {
namespace {

using namespace live_station_test;
using oWeb::test::WaitUntil;

constexpr uint64_t kCommander = 42;
// Minor factions of the location: Orvane Union (allegiance Vazodo) and Free
// Orvane (allegiance Independent).
constexpr uint64_t kOrvaneUnion = 100;
constexpr uint64_t kFreeOrvane = 101;

class LawPlace final : public ILocationInformation {
 public:
  const std::vector<oStringA>* GetFirstMarketExports() const override { return nullptr; }
  const std::vector<oStringA>* GetFirstPolityIllegalCommodities() const override { return nullptr; }
  oStringA GetMinorFactionState() const override { return oStringA(); }
  std::vector<uint64_t> GetFactionsPresent() const override { return present; }
  uint64_t GetControllingFactionId() const override { return controlling; }
  std::vector<uint64_t> present = {kOrvaneUnion, kFreeOrvane};
  uint64_t controlling = kOrvaneUnion;
};

standin_store::StoredVoucher Voucher(uint64_t id, uint64_t faction, uint32_t value, const char* type) {
  standin_store::StoredVoucher v;
  v.id = id;
  v.uid = id;
  v.awardedTo = kCommander;
  v.factionId = faction;
  v.value = value;
  v.type = type;
  return v;
}

class LawOfficeTest : public LiveStationWorld {
 protected:
  LawOfficeTest() {
    standin_store::StoreData start;
    standin_store::StoredCommander commander;
    commander.id = kCommander;
    commander.name = "Jarrett";
    commander.credits = 1000;
    // Bounties 11 and 12 of Vazodo, 13 of Reveduze.
    commander.bounties = {{2, 300, true, 11}, {2, 200, false, 12}, {3, 700, true, 13}};
    commander.fines = {{kOrvaneUnion, 100, 0, true}, {2, 250, 0, true}, {4, 40, 0, true}, {3, 60, 0, true}};
    start.commanders.push_back(commander);
    start.factionNames = {{2, "Vazodo"}, {3, "Reveduze"}};
    // Bonds of Orvane Union and Vazodo (not present), bounty vouchers owed
    // by Orvane Union.
    start.vouchers = {Voucher(21, kOrvaneUnion, 500, "bond"), Voucher(22, 2, 900, "bond"),
                      Voucher(23, kOrvaneUnion, 250, "bond"), Voucher(24, kOrvaneUnion, 75, "bounty"),
                      Voucher(25, kOrvaneUnion, 25, "bounty")};
    start.nextVoucherId = 30;
    store_ = std::make_unique<standin_store::Store>(start);
  }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(
        SetUpWorld(items_test::Pack(""), LawOffice::kMovie, UIMethodLists::kStationServicesMenu, store_.get()));
    commander_->credits = 1000;
    const char* const names[] = {"Undefined", "Rivirerovi", "Vazodo", "Reveduze", "Independent"};
    for (uint32_t i = 0; i < 5; ++i) factions_.AddResourceFaction(i, oStringA(names[i]), oStringA(names[i]), true);
    kept_.push_back(factions_.AddOrUpdateServerFaction(oStringA("Orvane Union"), kOrvaneUnion, 0, 2, 0.5f, 0,
                                                       oStringA(), 0, oStringA("Vazodo")));
    kept_.push_back(factions_.AddOrUpdateServerFaction(oStringA("Free Orvane"), kFreeOrvane, 0, 4, 0.5f, 0, oStringA(),
                                                       0, oStringA("Independent")));
    owner.Add<IFactionRegistry>(static_cast<IFactionRegistry*>(&factions_));
    owner.Add<ILocationInformation>(&place_);
    bountyType_ = std::make_unique<ActivityType<BountyStoreInteraction>>(BountyStoreInteraction::kClassName, 20);
    bondType_ = std::make_unique<ActivityType<CombatBondStoreInteraction>>(CombatBondStoreInteraction::kClassName, 20);
    jurisdictionType_ =
        std::make_unique<ActivityType<JurisdictionStoreInteraction>>(JurisdictionStoreInteraction::kClassName, 20);
  }
  void TearDown() override {
    if (office_ != nullptr) {
      office_->StopAll();
      office_->Destroy();
      office_ = nullptr;
    }
    bountyType_.reset();
    bondType_.reset();
    jurisdictionType_.reset();
    kept_.clear();
    LiveStationWorld::TearDown();
  }
  template <class T>
  T* Open(ActivityType<T>& type) {
    office_ = static_cast<LawOffice*>(type.Create(&owner, data->Block(type.ClassKey(), {data->Text(0, "Leave")}), 2));
    EXPECT_NE(office_, nullptr);
    if (office_ == nullptr) return nullptr;
    EXPECT_TRUE(WaitReady(office_));
    office_->StartAll();
    Settle();
    return static_cast<T*>(office_);
  }
  // Frames until no request is pending and the screen is rebuilt.
  void Settle() {
    EXPECT_TRUE(WaitUntil([&] {
      Step();
      return !office_->IsBusy() && !office_->IsRedrawPending();
    }));
  }
  void Select(const char* event, uint32_t row) {
    UIRef<UIValueArray> arguments = UIValueArray::Create();
    arguments->Append(UIValue::MakeUInt(row));
    Event(office_->Movie(), event, arguments);
  }
  // The last call of the method since the last look.
  std::string Last(const char* method) {
    std::string found;
    const std::string start = std::string("StationMenu.") + method + "(";
    for (const std::string& call : loader.log.TakeTrees()) {
      if (call.rfind(start, 0) == 0) found = call;
    }
    return found;
  }
  std::vector<webapi_standin::RecordedRequest> SentTo(const char* path) { return Sent(path); }
  static std::string Body(const webapi_standin::RecordedRequest& request) {
    const std::string text = request.query + request.body;
    return text.substr(0, text.find("&machineId="));
  }

  std::unique_ptr<standin_store::Store> store_;
  FactionRegistry factions_;
  std::vector<FactionRecordRef> kept_;
  LawPlace place_;
  std::unique_ptr<ActivityType<BountyStoreInteraction>> bountyType_;
  std::unique_ptr<ActivityType<CombatBondStoreInteraction>> bondType_;
  std::unique_ptr<ActivityType<JurisdictionStoreInteraction>> jurisdictionType_;
  LawOffice* office_ = nullptr;
};

// Three bounties of two factions give two rows, each with the 0-based index
// of its faction's last voucher; paying Vazodo's row sends "11,12" in one
// list, charges its payoff (dormant 200 included), clears the commander's
// Vazodo records and leaves the row paid, not selectable.
TEST_F(LawOfficeTest, BountiesArePaidPerFactionInOneListAndTheRowShowsItPaid) {
  BountyStoreInteraction* office = Open(*bountyType_);
  ASSERT_NE(office, nullptr);
  EXPECT_EQ(Body(SentTo("1.5/vantor/voucher/list")[0]), "heldAgainst=42&type=bounty");
  ASSERT_EQ(office->Groups().size(), 2u);
  EXPECT_EQ(office->Groups().at(2).rowId, 1u);
  EXPECT_EQ(office->Groups().at(3).rowId, 2u);
  EXPECT_EQ(Last("SetPilotsFedData"),
            "StationMenu.SetPilotsFedData({bounties: {title: \"$BOUNTYSTORE_title_with_wallet_balance:#amount=1000;\", "
            "items: [{label: \"Vazodo\", id: 1u, selectable: true, description: \"\", price: \"$PRICE:#value=500;\"}, "
            "{label: \"Reveduze\", id: 2u, selectable: true, description: \"\", price: \"$PRICE:#value=700;\"}], "
            "hasBack: true, backLabel: \"$BOUNTYSTORE_back_button;\", defaultItem: 0u}})");
  Select("BountyItemSelected", 1);
  Settle();
  const auto pays = SentTo("1.5/vantor/voucher/pay");
  ASSERT_EQ(pays.size(), 1u);
  EXPECT_EQ(Body(pays[0]), "cmdrId=42&id=11,12");
  EXPECT_EQ(commander_->credits, 500);
  EXPECT_EQ(store_->Snapshot().commanders[0].credits, 500);
  EXPECT_EQ(commander_->cleared, std::vector<std::string>({"bounty 2 active", "bounty 2 dormant"}));
  EXPECT_EQ(sounds_.events.back(), "law done 1");
  const std::string menu = Last("SetPilotsFedData");
  EXPECT_NE(menu.find("{label: \"Vazodo\", id: 1u, selectable: false, description: \"\", price: "
                      "\"$BountyStore_value_paid:#value=500;\"}"),
            std::string::npos)
      << menu;
  // 500 left: Reveduze's 700 is no longer affordable.
  EXPECT_NE(menu.find("{label: \"Reveduze\", id: 2u, selectable: false"), std::string::npos) << menu;
  // A row of no group sends nothing.
  Select("BountyItemSelected", 7);
  EXPECT_EQ(SentTo("1.5/vantor/voucher/pay").size(), 1u);
}

// The row's text and selectability by state: active, dormant, paid and
// beyond the balance; a voucher lacking a field is left out; no group gives
// the empty row.
TEST_F(LawOfficeTest, BountyRowsShowActiveDormantPaidAndAffordability) {
  BountyStoreInteraction* office = Open(*bountyType_);
  ASSERT_NE(office, nullptr);
  const auto voucher = [](int id, int faction, int payoff, const char* active) {
    return "<v><id>" + std::to_string(id) + "</id><faction_id>" + std::to_string(faction) + "</faction_id><value>" +
           std::to_string(payoff) + "</value><payoffValue>" + std::to_string(payoff) + "</payoffValue><active>" +
           active + "</active><faction><name>F" + std::to_string(faction) + "</name></faction></v>";
  };
  const struct {
    const char* name;
    std::string vouchers;
    const char* row;
  } cases[] = {
      {"active, affordable", voucher(1, 5, 1000, "TRUE"),
       "{label: \"F5\", id: 0u, selectable: true, description: \"\", price: \"$PRICE:#value=1000;\"}"},
      {"active, beyond the balance", voucher(1, 5, 1001, "1"),
       "{label: \"F5\", id: 0u, selectable: false, description: \"\", price: \"$PRICE:#value=1001;\"}"},
      {"dormant, affordable", voucher(1, 5, 10, "false"),
       "{label: \"F5\", id: 0u, selectable: true, description: \"\", price: "
       "\"$BountyStore_value_dormant:#value=10;\"}"},
      {"a field that does not parse", voucher(1, 5, 10, "maybe"),
       "{label: \"$BOUNTYSTORE_no_bounty_to_remove;\", id: 0u, selectable: false, description: \"\"}"},
      {"one dormant voucher of an active faction", voucher(1, 5, 10, "0") + voucher(2, 5, 20, "1"),
       "{label: \"F5\", id: 1u, selectable: true, description: \"\", price: \"$PRICE:#value=30;\"}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    office->ReadBounties(oStringA(("<reply><vouchers>" + c.vouchers + "</vouchers></reply>").c_str()));
    office->BuildScreen();
    Step();
    const std::string menu = Last("SetPilotsFedData");
    EXPECT_NE(menu.find(std::string("items: [") + c.row + "]"), std::string::npos) << menu;
  }
}

// Bonds of the factions present only, the first with row id 1; redeeming
// cashes both Orvane Union bonds once, the row stays with the redeemed
// label and cannot be chosen again.
TEST_F(LawOfficeTest, BondsOfFactionsPresentAreRedeemedOnce) {
  CombatBondStoreInteraction* office = Open(*bondType_);
  ASSERT_NE(office, nullptr);
  EXPECT_EQ(Body(SentTo("1.5/vantor/voucher/list")[0]), "awardedTo=42&type=bond");
  ASSERT_EQ(office->Groups().size(), 1u);
  EXPECT_EQ(office->Groups().at(kOrvaneUnion).rowId, 2u);
  EXPECT_EQ(Last("SetCombatBondsData"),
            "StationMenu.SetCombatBondsData({vouchers: {title: \"$BONDSTORE_title_with_wallet_balance:#amount=1000;\", "
            "items: [{label: \"$BONDSTORE_purchase_option:#factionName=Orvane Union:#value=750;\", id: 2u, "
            "selectable: true, description: \"\"}], hasBack: true, backLabel: \"$BONDSTORE_back_button;\", "
            "defaultItem: 0u}})");
  Select("BondVoucherItemSelected", 2);
  Settle();
  const auto redeems = SentTo("1.5/vantor/voucher/redeem");
  ASSERT_EQ(redeems.size(), 1u);
  EXPECT_EQ(Body(redeems[0]), "cmdrId=42&id=21,23");
  EXPECT_EQ(commander_->credits, 1750);
  EXPECT_EQ(office->Balance(), 1750);
  EXPECT_EQ(sounds_.events.back(), "law done 2");
  EXPECT_NE(Last("SetCombatBondsData")
                .find("{label: \"$BONDSTORE_purchase_option_redeemed:#factionName=Orvane Union:#value=750;\", id: 2u, "
                      "selectable: false"),
            std::string::npos);
}

// The balance is shown whole above 32 bits, and a redeem reply without a
// balance keeps the one known (the wallet adds the total itself).
TEST_F(LawOfficeTest, TheBondBalanceIsShownWholeAndKeptWithoutAReplyBalance) {
  commander_->credits = 5000000000;
  webapi_standin::ScriptedReply reply;
  reply.body = "<reply><total>750</total></reply>";
  server_->Script("1.5/vantor/voucher/redeem", reply);
  CombatBondStoreInteraction* office = Open(*bondType_);
  ASSERT_NE(office, nullptr);
  EXPECT_EQ(Last("SetCredits"), "StationMenu.SetCredits(\"$STATION_SERVICES_BALANCE:#ammount=5000000000;\")");
  Select("BondVoucherItemSelected", 2);
  Settle();
  EXPECT_EQ(office->Balance(), 5000000000);
  EXPECT_EQ(commander_->credits, 5000000750);
  EXPECT_EQ(Last("SetCredits"), "StationMenu.SetCredits(\"$STATION_SERVICES_BALANCE:#ammount=5000000750;\")");
}

// Fines of the factions present and of their allegiances are listed:
// Orvane Union's 100 and Vazodo's 250; Independent's (Free Orvane's
// allegiance) and Reveduze's are not. At a balance of 300 the total of 350
// cannot be paid at once, each fine alone can; paying row 0 sends every
// fine's faction, charges 350 and clears each paid faction's fines.
TEST_F(LawOfficeTest, FinesOfTheJurisdictionsArePaidAllTogether) {
  commander_->credits = 300;
  store_->Change([](standin_store::StoreData& d) {
    d.commanders[0].credits = 400;
    return true;
  });
  JurisdictionStoreInteraction* office = Open(*jurisdictionType_);
  ASSERT_NE(office, nullptr);
  EXPECT_EQ(office->Jurisdictions(), std::vector<uint64_t>({kOrvaneUnion, kFreeOrvane, 2}));
  ASSERT_EQ(office->Fines().size(), 2u);
  EXPECT_EQ(Last("SetAuthorityData"),
            "StationMenu.SetAuthorityData({fines: [{id: 0u, value: \"$PRICE:#value=350;\", label: "
            "\"$JurisdictionStore_all_fines_label;\", selectable: false}, {id: 1u, value: \"$PRICE:#value=100;\", "
            "label: \"Orvane Union\", selectable: true}, {id: 2u, value: \"$PRICE:#value=250;\", label: \"Vazodo\", "
            "selectable: true}], bounties: [{label: \"$JURISDICTIONSTORE_bounties_redeem:#amount=100;\", id: 0u, "
            "selectable: true, description: \"\"}]})");
  Select("FineItemSelected", 3);  // beyond the list
  EXPECT_TRUE(SentTo("1.5/vantor/fine/pay").empty());
  Select("FineItemSelected", 0);
  Settle();
  const auto pays = SentTo("1.5/vantor/fine/pay");
  ASSERT_EQ(pays.size(), 1u);
  EXPECT_EQ(Body(pays[0]), "cmdrId=42&factionId=100,2");
  EXPECT_EQ(commander_->credits, 50);
  EXPECT_EQ(commander_->cleared,
            std::vector<std::string>({"fine 100 active", "fine 100 dormant", "fine 2 active", "fine 2 dormant"}));
  EXPECT_NE(Last("SetAuthorityData").find("{id: 2u, value: \"$JurisdictionStore_value_paid:#value=250;\""),
            std::string::npos);
}

// The controlling faction's bounty vouchers (75 + 25) are redeemed in one
// go; afterwards the row shows the redeemed amount and is not selectable.
// Without vouchers the row is "none"; id 0 still sends the redeem, another
// id sends nothing but the screen is redrawn.
TEST_F(LawOfficeTest, TheControllingFactionsBountyVouchersAreRedeemedInOneGo) {
  JurisdictionStoreInteraction* office = Open(*jurisdictionType_);
  ASSERT_NE(office, nullptr);
  EXPECT_EQ(Body(SentTo("1.5/vantor/voucher/list")[0]), "awardedTo=42&factionId=100&type=bounty");
  EXPECT_EQ(office->RedeemableTotal(), 100u);
  Select("BountyVoucherItemSelected", 0);
  Settle();
  const auto redeems = SentTo("1.5/vantor/voucher/redeem");
  ASSERT_EQ(redeems.size(), 1u);
  EXPECT_EQ(Body(redeems[0]), "cmdrId=42&factionId=100&type=bounty");
  EXPECT_TRUE(office->IsRedeemed());
  EXPECT_EQ(commander_->credits, 1100);
  EXPECT_NE(Last("SetAuthorityData")
                .find("bounties: [{label: \"$JURISDICTIONSTORE_bounties_redeemed:#amount=100;\", id: 0u, selectable: "
                      "false"),
            std::string::npos);
  office->StopAll();
  office->Destroy();
  office_ = nullptr;
  place_.controlling = kFreeOrvane;
  office = Open(*jurisdictionType_);
  ASSERT_NE(office, nullptr);
  EXPECT_NE(Last("SetAuthorityData")
                .find("bounties: [{label: \"$JURISDICTIONSTORE_bounties_none;\", id: 0u, "
                      "selectable: false"),
            std::string::npos);
  Last("SetAuthorityData");
  Select("BountyVoucherItemSelected", 5);
  Settle();
  EXPECT_EQ(SentTo("1.5/vantor/voucher/redeem").size(), 1u);
  EXPECT_FALSE(Last("SetAuthorityData").empty());
  Select("BountyVoucherItemSelected", 0);
  Settle();
  EXPECT_EQ(SentTo("1.5/vantor/voucher/redeem").size(), 2u);
}

TEST(LawReplyNumbers, FieldsMustParseWholeAndInRange) {
  const struct {
    const char* text;
    bool u64, u32, i32;
  } cases[] = {
      {"42", true, true, true},
      {" 7 ", true, true, true},
      {"4294967295", true, true, false},
      {"4294967296", true, false, false},
      {"18446744073709551615", true, false, false},
      {"18446744073709551616", false, false, false},
      {"-1", false, false, true},
      {"12ab", false, false, false},
      {"", false, false, false},
      {"- 1", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    uint64_t u64 = 0;
    uint32_t u32 = 0;
    int32_t i32 = 0;
    EXPECT_EQ(LawReplies::ReadU64(c.text, &u64), c.u64);
    EXPECT_EQ(LawReplies::ReadU32(c.text, &u32), c.u32);
    EXPECT_EQ(LawReplies::ReadI32(c.text, &i32), c.i32);
  }
  bool flag = false;
  EXPECT_TRUE(LawReplies::ReadBool("TRUE", &flag) && flag);
  EXPECT_TRUE(LawReplies::ReadBool("0", &flag) && !flag);
  EXPECT_FALSE(LawReplies::ReadBool("yes", &flag));
  uint64_t unused = 0;
  EXPECT_FALSE(LawReplies::ReadU64(nullptr, &unused));
}

}  // namespace
}  // namespace law_offices_test
