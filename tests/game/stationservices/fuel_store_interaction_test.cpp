// The refuel store over the live station world: the menu of two fuels
// priced by their value figures for the fuel missing, the selectable
// limits (0.001 t, a cost equal to the balance), full tanks, an unknown
// fuel name, a purchase (spend body, wallet, tanks, credits and levels,
// the done transition), a failed purchase that changes nothing, an index
// the menu did not list, and "BackPressed".
#include "game/stationservices/fuel_store_interaction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/stationservices/live_station_fixture.h"

namespace fuel_store_interaction_test {
namespace {

using namespace live_station_test;
using oWeb::test::WaitUntil;

constexpr const char* kSpendPath = "1.5/vantor/commander/spend";

// A fuel item whose market data's first word is its value figure.
std::string Fuel(const char* name, uint32_t value) {
  return items_test::Item(name, nullptr, {},
                          "<Null/><U32>0</U32><Block><U32>" + std::to_string(value) + "</U32></Block>");
}

class FuelStoreTest : public LiveStationWorld {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(
        SetUpWorld(items_test::Pack(Fuel("Tritium", 10) + Fuel("Hydrogen", 3) +
                                    items_test::Item("Rock", nullptr, {}, "<Null/><U32>0</U32><Null/>")),
                   FuelStoreInteraction::kMovie, UIMethodLists::kStationServicesMenu));
    type_ = std::make_unique<ActivityType<FuelStoreInteraction>>(FuelStoreInteraction::kClassName,
                                                                 StationInteraction::kPoolElements);
  }
  void TearDown() override {
    if (store_ != nullptr) {
      store_->StopAll();
      store_->Destroy();
      store_ = nullptr;
    }
    type_.reset();
    LiveStationWorld::TearDown();
  }
  // Opens the store over the fuel names (text slots in the record's data,
  // the texts 16 bytes apart); leave and done are state entries 1 and 2.
  void Open(const std::vector<const char*>& names) {
    auto* table = reinterpret_cast<uint32_t*>(data->memory + 128);
    for (size_t i = 0; i < names.size(); ++i) table[i] = data->Text(16 * static_cast<uint32_t>(i), names[i]);
    store_ = static_cast<FuelStoreInteraction*>(
        type_->Create(&owner,
                      data->Block(type_->ClassKey(), {data->StateOffset(1), data->StateOffset(2), data->Offset(128),
                                                      static_cast<uint32_t>(names.size())}),
                      5));
    ASSERT_NE(store_, nullptr);
    ASSERT_TRUE(WaitReady(store_));
    store_->StartAll();
    Step();
  }
  std::string Menu() {
    for (const std::string& call : loader.log.TakeTrees()) {
      if (call.rfind("StationMenu.SetMenuData(", 0) == 0) return call;
    }
    return "";
  }
  void Select(int32_t index) {
    UIRef<UIValueArray> arguments = UIValueArray::Create();
    arguments->Append(UIValue::MakeInt(index));
    Event(store_->Movie(), "ItemSelected", arguments);
  }
  void Settle() {
    EXPECT_TRUE(WaitUntil([&] {
      Step();
      return !store_->HasPendingPurchase();
    }));
    Step();
  }

  std::unique_ptr<ActivityType<FuelStoreInteraction>> type_;
  FuelStoreInteraction* store_ = nullptr;
};

// 4 t of the main tank and 0.25 t of the reservoir missing: Tritium at 10
// costs ceil(42.5) = 43, Hydrogen at 3 ceil(12.75) = 13; with 20 credits
// only Hydrogen is affordable. An unknown name gives no option.
TEST_F(FuelStoreTest, TheMenuPricesEachFuelForWhatIsMissing) {
  shipPart_->mainLevel = 0.75f;
  shipPart_->reservoirLevel = 0.5f;
  commander_->credits = 20;
  Open({"Tritium", "Nothing", "Rock", "Hydrogen"});
  EXPECT_FLOAT_EQ(store_->FuelNeeded(), 4.25f);
  ASSERT_EQ(store_->Options().size(), 2u);
  EXPECT_EQ(store_->Options()[0].cost, 43);
  EXPECT_EQ(store_->Options()[1].cost, 13);
  EXPECT_EQ(Menu(),
            "StationMenu.SetMenuData({title: \"$FUELSTORE_title_with_wallet_balance:#ammount=20;\", items: [{label: "
            "\"$FUELSTORE_purchase_option:#quantity=4.25:#fuelitemname=$Tritium_name;:#costofrefill=43;\", id: 0, "
            "selectable: false, description: \"\"}, {label: "
            "\"$FUELSTORE_purchase_option:#quantity=4.25:#fuelitemname=$Hydrogen_name;:#costofrefill=13;\", id: 1, "
            "selectable: true, description: \"\"}], hasBack: true, backLabel: \"$FUELSTORE_back_button;\", "
            "defaultItem: 0u})");
}

// The selectable limits: nothing missing, 0.001 t exactly (not
// selectable), a cost equal to the balance (selectable) and one more.
TEST_F(FuelStoreTest, OptionsAreSelectableAboveATonThousandthAndWithinTheBalance) {
  const struct {
    const char* name;
    float mainLevel;
    float mainCapacity;
    int64_t credits;
    const char* selectable;
  } cases[] = {
      {"full tanks", 1.0f, 16.0f, 1000, "selectable: false"},
      {"0.001 t", 0.0f, 0.001f, 1000, "selectable: false"},
      {"0.0011 t", 0.0f, 0.0011f, 1000, "selectable: true"},
      {"cost equal to the balance", 0.75f, 16.0f, 40, "selectable: true"},
      {"one credit short", 0.75f, 16.0f, 39, "selectable: false"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shipPart_->mainLevel = c.mainLevel;
    shipPart_->mainCapacity = c.mainCapacity;
    commander_->credits = c.credits;
    Open({"Tritium"});
    const std::string menu = Menu();
    EXPECT_NE(menu.find(c.selectable), std::string::npos) << menu;
    if (c.mainLevel == 1.0f) {
      EXPECT_NE(menu.find("quantity=0.00:#fuelitemname=$Tritium_name;:#costofrefill=0;"), std::string::npos);
    }
    store_->StopAll();
    store_->Destroy();
    store_ = nullptr;
    Step();
  }
}

// Buying: the spend body, then on the reply the wallet, both tanks, the
// credits and levels and the done transition; a failure changes nothing.
TEST_F(FuelStoreTest, APurchaseRefuelsOnlyOnTheReplyAndLeavesByTheDoneTransition) {
  shipPart_->mainLevel = 0.75f;
  commander_->credits = 100;
  Open({"Tritium"});
  Take();
  server_->ScriptOnce(kSpendPath, 404);
  Select(0);
  Settle();
  EXPECT_TRUE(shipPart_->refuelled.empty());
  EXPECT_TRUE(commander_->changes.empty());
  EXPECT_TRUE(machine.went.empty());
  EXPECT_TRUE(Has(Take(), "StationMenu.SetWaitState(false)"));

  webapi_standin::ScriptedReply spent;
  spent.body = "<reply><credits>60</credits></reply>";
  server_->Script(kSpendPath, spent);
  Select(0);
  Settle();
  const auto spends = Sent(kSpendPath);
  ASSERT_EQ(spends.size(), 2u);
  EXPECT_EQ(spends.back().query.rfind("cmdrId=42&credits=60&spend=40&type=fuel", 0), 0u) << spends.back().query;
  EXPECT_EQ(shipPart_->refuelled, (std::vector<std::string>{"Tritium"}));
  EXPECT_EQ(commander_->changes, (std::vector<int64_t>{-40}));
  const std::vector<std::string> bought = Take();
  EXPECT_TRUE(Has(bought, "StationMenu.SetCredits($STATION_SERVICES_BALANCE:#ammount=60;)"));
  EXPECT_TRUE(Has(bought, "StationMenu.SetFuelLevels(1,1)"));
  EXPECT_EQ(machine.went, (std::vector<const StateRecord*>{data->State(2)}));
}

// An index the menu did not list buys nothing; "BackPressed" leaves.
TEST_F(FuelStoreTest, AnUnlistedIndexBuysNothingAndBackLeaves) {
  shipPart_->mainLevel = 0.5f;
  Open({"Tritium"});
  Select(1);
  Select(-1);
  EXPECT_FALSE(store_->HasPendingPurchase());
  EXPECT_TRUE(Sent(kSpendPath).empty());
  Event(store_->Movie(), "BackPressed", nullptr);
  EXPECT_EQ(machine.went, (std::vector<const StateRecord*>{data->State(1)}));
}

}  // namespace
}  // namespace fuel_store_interaction_test
