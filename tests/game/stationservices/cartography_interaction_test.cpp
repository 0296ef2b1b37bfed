// The cartographer over the live station world and the stand-in galaxy,
// the ship at Sol: the opening screen (the sale list's rows named by the
// galaxy, the offers around the station, the page flags), paging over 45
// systems, a sale that asks for its page again, a row the screen was not
// sent, a row asked for again, and a failed list.
#include "game/stationservices/cartography_interaction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/stationservices/station_galaxy_fixture.h"

namespace cartography_interaction_test {
namespace {

using namespace live_station_test;

// Drives a CartographyStoreInteraction against scripted server replies and checks three things:
// the StationMenu calls that reach the movie, the requests sent and the store's state. A test
// scripts its replies with Reply before Open, because Open returns only once the opening list has
// been answered. After each action Settle runs frames until the store is idle again. The movie's
// log is shared and emptied by reading, so each look sees only the calls made since the one
// before.
class CartographyTest : public GalaxyStationWorld {
 protected:
  void SetUp() override {
    // A failed ASSERT inside a helper returns from that helper only; this wrapper makes SetUp stop
    // as well.
    ASSERT_NO_FATAL_FAILURE(SetUpWorld(items_test::Pack(items_test::Item("Rock", nullptr)),
                                       CartographyStoreInteraction::kMovie, UIMethodLists::kStationServicesMenu));
    ASSERT_NO_FATAL_FAILURE(MakeGalaxy());
    access_->SetReady(true);
    sol_ = galaxy_->stars->FindByName("Sol", false).Value();
    sirius_ = galaxy_->stars->FindByName("Sirius", false).Value();
    procyon_ = galaxy_->stars->FindByName("Procyon", false).Value();
    ASSERT_NE(sirius_, 0u);
    ASSERT_NE(procyon_, 0u);
    shipPart_->systemAddress = sol_;
    type_ = std::make_unique<ActivityType<CartographyStoreInteraction>>(CartographyStoreInteraction::kClassName,
                                                                        StationInteraction::kPoolElements);
  }
  void TearDown() override {
    // The store goes before the type that created it, and both before the base class takes down
    // the world they run in.
    Close();
    type_.reset();
    GalaxyStationWorld::TearDown();
  }
  void Close() {
    // Without a store, after a failed set-up or an earlier Close, there is nothing to stop, so
    // calling this twice is harmless.
    if (store_ == nullptr) return;
    store_->StopAll();
    store_->Destroy();
    store_ = nullptr;
    Step();
  }
  void Reply(const char* path, const std::string& body, int status = 200) {
    webapi_standin::ScriptedReply reply;
    reply.body = body;
    reply.status = status;
    server_->Script(path, reply);
  }
  // The total is independent of the single system listed: SaleList(45) still carries only Sirius
  // at 900. Every page therefore shows the same row 0, and the page flags can come only from the
  // total and the offset.
  std::string SaleList(int32_t total) const {
    return "<reply><totalResults>" + std::to_string(total) + "</totalResults><scanlist><starSystem><systemAddr>" +
           std::to_string(sirius_) + "</systemAddr><value>900</value><bodies/></starSystem></scanlist></reply>";
  }
  void Open() {
    // The record's last word points at state entry 4, the one the failed list is expected to go
    // to.
    store_ = static_cast<CartographyStoreInteraction*>(
        type_->Create(&owner, data->Block(type_->ClassKey(), {0, 0, 0, data->StateOffset(4)}), 5));
    ASSERT_NE(store_, nullptr);
    ASSERT_TRUE(WaitReady(store_));
    store_->StartAll();
    Settle();
  }
  void Settle() {
    // Frames advance only through Step, so the condition itself runs one before looking at the
    // state.
    EXPECT_TRUE(WaitUntil([&] {
      Step();
      return store_->GetState() == CartographyStoreInteraction::kIdle;
    }));
    // One more frame lets calls made on reaching idle arrive in the log.
    Step();
  }
  // The calls of a method since the last look.
  std::vector<std::string> Calls(const char* method) {
    Step();
    std::vector<std::string> out;
    // TakeTrees empties the whole log, so calls of other methods are dropped here too. To check
    // several methods over the same frames, take the log once and search that copy.
    for (std::string& call : loader.log.TakeTrees()) {
      if (call.rfind(std::string("StationMenu.") + method + "(", 0) == 0) out.push_back(std::move(call));
    }
    return out;
  }

  uint64_t sol_ = 0, sirius_ = 0, procyon_ = 0;
  std::unique_ptr<ActivityType<CartographyStoreInteraction>> type_;
  CartographyStoreInteraction* store_ = nullptr;
};

// The start of a row: its id and name.
std::string Row(int id, const std::string& name) {
  // The text stops before the distance figure, so matches do not depend on its value.
  return "{itemId: " + std::to_string(id) + ", name: \"$LOCATION_system_name:#name=" + name + ";\", distance: ";
}

TEST_F(CartographyTest, TheScreenListsTheSaleListAndPagesThroughIt) {
  Reply(SurveyDataTrade::kSaleListPath, SaleList(45));
  Open();
  const std::vector<std::string> opened = loader.log.TakeTrees();
  EXPECT_TRUE(Has(opened, "StationMenu.SwitchPanel(8)"));
  EXPECT_TRUE(Has(opened, "StationMenu.SetWaitState(true)"));
  EXPECT_TRUE(Has(opened, "StationMenu.SetWaitState(false)"));
  EXPECT_TRUE(Has(opened, "StationMenu.SetCredits(\"$STATION_SERVICES_BALANCE:#ammount=1000;\")"));
  std::string screen;
  // The screen can be sent more than once while opening; the last one counts.
  for (const std::string& call : opened) {
    if (call.rfind("StationMenu.SetCartographyData(", 0) == 0) screen = call;
  }
  EXPECT_NE(screen.find("sellData: [" + Row(0, "Sirius")), std::string::npos) << screen;
  EXPECT_NE(screen.find("price: \"$PRICE:#value=900;\", canAfford: true, priceNum: 900, isValid: true, subSystems: []"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("hasPrev: false, hasNext: true"), std::string::npos) << screen;
  EXPECT_EQ(sounds_.events.front(), "voice 8 open");

  // 45 systems: pages at 20 and 40, no page after that; none before 0.
  store_->PreviousPage();
  EXPECT_EQ(store_->Offset(), 0);
  EXPECT_EQ(store_->GetState(), CartographyStoreInteraction::kIdle);
  // Pages move by 20: 0 to 20, then 40; a further step to 60 would pass the total of 45, so the
  // offset stays.
  for (int32_t expected : {20, 40, 40}) {
    store_->NextPage();
    EXPECT_EQ(store_->Offset(), expected);
    Settle();
  }
  EXPECT_EQ(Sent(SurveyDataTrade::kSaleListPath).back().fields.at("startrow"), "40");
  const std::vector<std::string> last = Calls("SetCartographyData");
  ASSERT_FALSE(last.empty());
  EXPECT_NE(last.back().find("hasPrev: true, hasNext: false"), std::string::npos) << last.back();

  // A row asked for whose system is known answers on the next frame.
  store_->RequestRow(0);
  // The look above emptied the log and Calls runs one frame, so the single entry is the answer to
  // this request.
  const std::vector<std::string> update = Calls("SetCartographyUpdateData");
  ASSERT_EQ(update.size(), 1u);
  EXPECT_EQ(update[0].rfind("StationMenu.SetCartographyUpdateData(" + Row(0, "Sirius"), 0), 0u) << update[0];
}

TEST_F(CartographyTest, ASaleAsksForItsPageAgainAndUnknownRowsSellNothing) {
  Reply(SurveyDataTrade::kSaleListPath, SaleList(45));
  Open();
  const size_t lists = Sent(SurveyDataTrade::kSaleListPath).size();
  // Row 7 was never listed. This call and the next together add just one to RefusedRows, and
  // neither leaves idle.
  store_->SellRow(7);
  store_->BuyRow(0);  // row 0 is the commander's own data, not an offer
  EXPECT_EQ(store_->RefusedRows(), 1u);
  EXPECT_EQ(store_->GetState(), CartographyStoreInteraction::kIdle);
  Reply(SurveyDataTrade::kSellPath,
        "<reply><credits>1900</credits><debt>0</debt><totalResults>44</totalResults></reply>");
  // Scripted before the sale, since the store asks for the list again before it returns to idle.
  Reply(SurveyDataTrade::kSaleListPath, SaleList(44));
  store_->SellRow(0);
  EXPECT_EQ(store_->GetState(), CartographyStoreInteraction::kSelling);
  Settle();
  const auto sold = Sent(SurveyDataTrade::kSellPath);
  ASSERT_EQ(sold.size(), 1u);
  EXPECT_EQ(sold[0].fields.at("systemAddr"), std::to_string(sirius_));
  // Exactly one new list request follows the sale, for the page already shown.
  EXPECT_EQ(Sent(SurveyDataTrade::kSaleListPath).size(), lists + 1);
  EXPECT_EQ(Sent(SurveyDataTrade::kSaleListPath).back().fields.at("startrow"), "0");
}

// The offers around the station follow the walk: an offer above the
// balance cannot be afforded, and buying it sends its system.
TEST_F(CartographyTest, OffersAroundTheStationCanBeBought) {
  Reply(SurveyDataTrade::kSaleListPath, SaleList(1));
  Reply(SurveyDataTrade::kPriceListPath, "<reply><pricelist><item><systemAddr>" + std::to_string(procyon_) +
                                             "</systemAddr><price>1500</price></item></pricelist></reply>");
  Open();
  std::string offers;
  // The offers may arrive after Open has settled, so frames run until a screen names Procyon. It
  // is kept outside the loop because each look empties the log.
  EXPECT_TRUE(WaitUntil([&] {
    for (const std::string& call : Calls("SetCartographyData")) {
      if (call.find("Procyon") != std::string::npos) offers = call;
    }
    return !offers.empty();
  }));
  // Row ids run on across both lists: the sale row has 0, so the first offer has 1.
  EXPECT_NE(offers.find("buyData: [" + Row(1, "Procyon")), std::string::npos) << offers;
  EXPECT_NE(offers.find("price: \"$PRICE:#value=1500;\", canAfford: false"), std::string::npos) << offers;
  Reply(SurveyDataTrade::kBuyPath, "<reply><newData/><credits>10</credits></reply>");
  // The price of 1500 exceeds the balance of 1000, yet the request still goes out: canAfford
  // informs the screen and does not block BuyRow.
  store_->BuyRow(1);
  EXPECT_EQ(store_->GetState(), CartographyStoreInteraction::kBuying);
  Settle();
  const auto bought = Sent(SurveyDataTrade::kBuyPath);
  ASSERT_EQ(bought.size(), 1u);
  EXPECT_EQ(bought[0].fields.at("systemAddr"), std::to_string(procyon_));
}

TEST_F(CartographyTest, AFailedListEmptiesTheScreenAndLeaves) {
  Reply(SurveyDataTrade::kSaleListPath, "", 404);
  Open();
  EXPECT_TRUE(Has(loader.log.TakeTrees(),
                  "StationMenu.SetCartographyData({buyData: [], sellData: [], hasPrev: false, hasNext: false})"));
  // Guards back(), which is undefined on an empty vector.
  ASSERT_FALSE(machine.went.empty());
  EXPECT_EQ(machine.went.back(), data->State(4));
}

}  // namespace
}  // namespace cartography_interaction_test
