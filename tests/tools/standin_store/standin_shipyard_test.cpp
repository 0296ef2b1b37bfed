// The stand-in store's shipyard: the hulls and modules of the market file,
// the store file keeping them and the stored ships, and the web API
// stand-in's ship and module routes over them: a run of purchases, trades,
// swaps and sales whose statuses, replies and wallet follow each other,
// refusals that change nothing, and replies the client's own readers take
// whole.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <string>

#include "game/commander/ship_record.h"
#include "src/core/xml/xml_document.h"
#include "tests/support/temp_folder.h"
#include "tools/standin_store/standin_store.h"
#include "tools/webapi_standin/webapi_standin.h"

namespace standin_shipyard_test {
namespace {

using namespace standin_store;

// The pilot (42) in the starter hull "StandInShip" (id 1, value 32000)
// with 100000 credits and two drones aboard, and no ship stored (the
// seed's stored ship left out).
StoreData Seed() {
  // ASSERT_* cannot stand in a function that returns a value, so a seed that does not load is only
  // recorded here and an empty StoreData takes its place.
  std::unique_ptr<Store> store = Store::Load(STANDIN_PILOT_SEED, nullptr);
  EXPECT_NE(store, nullptr);
  StoreData data = store != nullptr ? store->Snapshot() : StoreData();
  std::string error;
  // One call fills both the market and the shipyard. The shipyard the tests look up is therefore
  // the one of the market file, and the reader's error text goes into the failure message.
  EXPECT_TRUE(ReadMarketFile(STANDIN_MARKET, &data.market, nullptr, &error, &data.shipyard)) << error;
  // A round wallet keeps the sums easy to follow: the light ship at 40000 leaves 60000, and 92000
  // once the starter's 32000 has been paid back.
  data.commanders[0].credits = 100000;
  data.commanders[0].cargo = {{"Drones", 2, 42, 202}};
  data.commanders[0].ships.clear();
  return data;
}

// Short name for the form parser, so that the direct calls below can give their fields as one
// query string, the way the routes receive them.
std::map<std::string, std::string> Form(const std::string& text) { return ParseFormFields(text); }

TEST(StandInShipyard, TheMarketFileHasTheHullsAndModulesOnSale) {
  const StoreData data = Seed();
  const StoredHull* light = data.shipyard.FindHull("StandInShipLight");
  const StoredHull* heavy = data.shipyard.FindHull("StandInShipHeavy");
  const StoredHull* starter = data.shipyard.FindHull("StandInShip");
  // The three lookups give null for a name the file lacks, so they are asserted before the
  // pointers are followed.
  ASSERT_NE(light, nullptr);
  ASSERT_NE(heavy, nullptr);
  ASSERT_NE(starter, nullptr);
  // This pair decides later answers: the light hull can be bought, while buying "StandInShip" gets
  // 404 although its hull is in the file.
  EXPECT_TRUE(light->sold);
  EXPECT_FALSE(starter->sold);
  // The rank of 3 is what puts this hull under unavailableShips in the ship list and makes its
  // purchase a 400.
  EXPECT_EQ(heavy->requiredRank, 3);
  EXPECT_EQ(heavy->factionId, 2u);
  ASSERT_NE(data.shipyard.FindModule(1009), nullptr);
  // The two flags come out again in the module list, buyBack as bb="1" on 1009 and free as
  // <free>1</free> on 1010.
  EXPECT_TRUE(data.shipyard.FindModule(1009)->buyBack);
  EXPECT_TRUE(data.shipyard.FindModule(1010)->free);

  // An element that is not whole is refused with its place.
  test_support::TempFolder folder("standin_shipyard_");
  ASSERT_TRUE(folder.Made());
  const std::string path = folder.Path() + "/market.xml";
  // Each row has one broken element and the words the error must contain for it. Places count from
  // 1: with the id 5 given twice it is the second element, "module 2", that is refused. The slot
  // name with a dot is refused because a ship's record joins its keys with dots, as in
  // "modules.PowerPlant.module.id", where such a name would read as two steps.
  const struct {
    const char* body;
    const char* named;
  } bad[] = {
      {"<hull baseValue=\"1\"/>", "hull 1 (\"\")"},
      {"<hull name=\"A\" baseValue=\"1x\"/>", "hull 1 (\"A\")"},
      {"<hull name=\"A\" requiredRank=\"-2\"/>", "hull 1 (\"A\")"},
      {"<hull name=\"A\"><slot name=\"Hard.point\" type=\"6\" maxsize=\"1\"/></hull>", "slot 1 of hull \"A\""},
      {"<hull name=\"A\"><slot name=\"H\" type=\"6\" maxsize=\"big\"/></hull>", "slot 1 of hull \"A\""},
      {"<module id=\"0\" name=\"M\" cost=\"1\"/>", "module 1 (\"M\")"},
      {"<module id=\"5\" name=\"M\" cost=\"1\"/><module id=\"5\" name=\"N\" cost=\"2\"/>", "module 2 (\"N\")"},
      {"<module id=\"5\" name=\"M\" cost=\"-1\"/>", "module 1 (\"M\")"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.body);
    // The stream is a temporary, so the file is emptied, written and closed by the end of this
    // statement and the reader below sees the whole text. The same path serves every row.
    std::ofstream(path) << "<StandInMarket>" << c.body << "</StandInMarket>";
    StoredShipyard yard;
    std::string error;
    // The market is passed as null here, since only the shipyard half of the reader is under test.
    EXPECT_FALSE(ReadMarketFile(path, nullptr, nullptr, &error, &yard));
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
  }
}

TEST(StandInShipyard, TheStoreFileKeepsTheShipyardAndTheStoredShips) {
  StoreData data = Seed();
  std::string reply;
  // With replace=0 the flown ship goes into storage, which gives the store file a stored ship to
  // keep. finalQty is the number of ships owned afterwards: 2 here, the stored one and the new
  // one, against 1 in the purchases with replace=1.
  ASSERT_EQ(BuyShip(data, Form("cmdrId=42&marketId=5&shipName=StandInShipLight&replace=0&finalQty=2"), &reply), 200);
  StoreData again;
  std::string error;
  // The store goes through its text form and back, so the checks below read what the file holds
  // and not what the purchase left in memory.
  ASSERT_TRUE(ReadStoreText(WriteStoreText(data), again, &error)) << error;
  ASSERT_EQ(again.shipyard.hulls.size(), data.shipyard.hulls.size());
  ASSERT_EQ(again.shipyard.modules.size(), data.shipyard.modules.size());
  EXPECT_EQ(again.shipyard.FindHull("StandInShipHeavy")->slots.size(), 6u);
  EXPECT_EQ(again.shipyard.FindHull("StandInShipLight")->slots[0].module, "StandInPulseLaser");
  EXPECT_EQ(again.shipyard.FindModule(1010)->free, true);
  const StoredCommander& pilot = again.commanders[0];
  ASSERT_EQ(pilot.ships.size(), 1u);
  // The stored ship is tied to market 5, the marketId of the purchase. Selling or fetching it at
  // another market is refused on that ground.
  EXPECT_EQ(pilot.ships[0].lastMarketId, 5u);
  // The ship's fields are compared as one whole map, so a key lost, added or altered on the way
  // through the text fails here.
  EXPECT_EQ(pilot.ships[0].fields, data.commanders[0].ships[0].fields);
  // The old hull is the stored ship and the new one is flown: the flown ship's power plant is
  // 1003, which came with the light hull.
  EXPECT_EQ(pilot.ships[0].fields.at("name"), "StandInShip");
  EXPECT_EQ(pilot.ship.at("modules.PowerPlant.module.id"), "1003");
}

// The new ship's reply is read whole by the client's ship record reader,
// with the hold's lines as its cargo.
TEST(StandInShipyard, ABoughtShipsRecordIsWholeForTheClient) {
  StoreData data = Seed();
  std::string reply;
  // With replace=1 the flown ship is sold within the same call, so one ship is left and finalQty
  // is 1.
  ASSERT_EQ(BuyShip(data, Form("cmdrId=42&marketId=5&shipName=StandInShipLight&replace=1&finalQty=1"), &reply), 200);
  XmlDocument document;
  ASSERT_TRUE(document.Parse(oStringA(reply.c_str()), nullptr)) << reply;
  ShipRecord record;
  EXPECT_TRUE(ReadShipRecord(document.GetRootRef().FindChild("ship"), record, 1000)) << reply;
  EXPECT_EQ(record.hullName, oStringA("StandInShipLight"));
  // The starter has id 1, so the ship bought next gets 2.
  EXPECT_EQ(record.shipId, 2u);
  // 40000 in all: the hull at what its four modules leave of it.
  EXPECT_EQ(record.unloanedValue, 40000u - 2200u - 4000u - 4000u - 1000u);
  ASSERT_NE(record.modules, nullptr);
  // The record also has entries for slots with nothing in them, such as SmallHardpoint2, so only
  // entries with a module name are counted. The four are the pulse laser, the power plant, the
  // thrusters and the fuel tank.
  uint32_t fitted = 0;
  for (const ShipModuleEntry& module : record.modules->entries) fitted += module.moduleName.IsEmpty() ? 0 : 1;
  EXPECT_EQ(fitted, 4u);
  std::vector<CargoEntry> cargo;
  EXPECT_TRUE(ReadShipCargo(document.GetRootRef().FindChild("cargo"), cargo, 1000));
  // The hold has one stored line of two drones, and the reader gives it back as two entries.
  ASSERT_EQ(cargo.size(), 2u);
  EXPECT_EQ(cargo[0].line.commodityName, oStringA("Drones"));
  // The flown ship was sold for its value: 100000 - 40000 + 32000.
  EXPECT_EQ(data.commanders[0].credits, 92000);
  // A replaced ship is paid for and gone. It must not turn up in storage as well.
  EXPECT_TRUE(data.commanders[0].ships.empty());
}

// Ships change only with nothing but drones aboard, and never beyond the
// wallet; a refusal changes nothing.
TEST(StandInShipyard, AHoldWithCargoOrAShortWalletRefusesShipChanges) {
  // The starter's 32000 goes towards the price of 40000, so the purchase needs 8000 from the
  // wallet. The first row has exactly that and passes; the last has 7999 and an empty hold, so
  // only the wallet can refuse it. The two rows with cargo have ample credits, so only the hold
  // can refuse those.
  const struct {
    const char* what;
    std::vector<StoredCargo> cargo;
    int64_t credits;
    int status;
  } cases[] = {
      {"drones only", {{"Drones", 3, 42, 303}}, 8000, 200},
      {"grain aboard", {{"Drones", 3, 42, 303}, {"Grain", 1, 42, 210}}, 100000, 400},
      {"stolen gold aboard", {{"Gold", 1, 7, 0}}, 100000, 400},
      {"a wallet 1 short of the difference", {}, 7999, 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StoreData data = Seed();
    data.commanders[0].cargo = c.cargo;
    data.commanders[0].credits = c.credits;
    // The copy is taken after the row's cargo and credits are set, so that it is the state a
    // refusal has to leave behind.
    const StoreData before = data;
    std::string reply;
    EXPECT_EQ(BuyShip(data, Form("cmdrId=42&marketId=5&shipName=StandInShipLight&replace=1&finalQty=1"), &reply),
              c.status);
    if (c.status != 200) {
      // Both stores are compared as store text, which covers everything the file would keep:
      // wallet, ships, cargo and shipyard at once.
      EXPECT_EQ(WriteStoreText(data), WriteStoreText(before));
    } else {
      // 8000 + 32000 - 40000 = 0, so spending the last credit is allowed.
      EXPECT_EQ(data.commanders[0].credits, 0);
    }
  }
}

httplib::Result Call(webapi_standin::StandIn& server, const std::string& method, const std::string& pathAndQuery) {
  httplib::Client client("127.0.0.1", server.Port());
  const httplib::Headers headers = {{"User-Agent", "VQGame/7.0"}, {"Accept", "application/xml"}, {"Request-Time", "1"}};
  // The two closing fields are joined with "&", so pathAndQuery must already have its "?" and at
  // least one field.
  const std::string target = "/1.5/vantor/" + pathAndQuery + "&machineId=m&oTime=1";
  // The PUT routes get their fields in the query and an empty body. Any method other than "PUT" is
  // sent as a GET.
  if (method == "PUT") return client.Put(target, headers, std::string(), "application/x-www-form-urlencoded");
  return client.Get(target, headers);
}

// Builds a buy or a sale, told apart by transactionType alone. The price is the one the caller
// expects, and the route compares it with its own: 1002 is accepted at 8600 and refused at 8000,
// for buying and for selling.
std::string Trade(const char* type, int module, int price, const char* slot) {
  return "shipyard/modules/trade?cmdrId=42&marketId=5&moduleId=" + std::to_string(module) + "&transactionType=" + type +
         "&unitPrice=" + std::to_string(price) + "&slotName=" + slot;
}

// The two final ids say what each slot is to hold after the swap, with 0 for an empty one. Moving
// tank 1005 from FuelTank to Slot01_Size2 therefore sends 0 and 1005; sending 1005 and 0 describes
// the state before the swap and is refused.
std::string Swap(const char* source, const char* dest, int finalSource, int finalDest) {
  return std::string("shipyard/modules/swap?cmdrId=42&marketId=5&sourceSlot=") + source + "&destSlot=" + dest +
         "&finalSrcModuleId=" + std::to_string(finalSource) + "&finalDestModuleId=" + std::to_string(finalDest);
}

// The starter hull is worth 32000. StandInShipLight sells at 40000 with a
// pulse laser (1001, 2200), a power plant (1003, 4000), thrusters (1004,
// 4000) and a fuel tank (1005, 1000); the heavy hull asks a rank the pilot
// does not hold.
TEST(StandInShipyard, ShipAndModuleTradesChangeTheStoreOnlyWhenTheyAreAccepted) {
  // The server works on this store through a pointer, so the store is declared first and outlives
  // it.
  Store store(Seed());
  webapi_standin::StandIn::Options options;
  options.sessionFields = false;
  options.store = &store;
  webapi_standin::StandIn server(options);
  // replyHas is a piece the body must contain. It is looked for only when the status is 200, so
  // the refusals leave it empty.
  struct Case {
    const char* what;
    const char* method;
    std::string path;
    int status;
    const char* replyHas;
  };
  // The rows run in order on one store, and each starts from what the accepted rows before it
  // left. The purchase takes the wallet from 100000 to 60000. The burst laser at 8600 takes the
  // pulse laser's 2200 in return, so 60000 - 8600 + 2200 = 53600, the figure in the "after the
  // trade" row. A row added, moved or removed shifts the wallet and the slots for the rows below
  // it.
  const Case cases[] = {
      {"the ships on sale", "GET", "shipyard/ships/list?cmdrId=42&marketId=5", 200,
       "<currentShipId>1</currentShipId><currentShipBuyoutCost>0</currentShipBuyoutCost>"
       "<currentShipStorageCost>0</currentShipStorageCost><ships><ship><name>StandInShipLight</name>"
       "<basevalue>40000</basevalue><modules><SmallHardpoint1><type>6</type><maxsize>1</maxsize>"
       "<module><name>StandInPulseLaser</name></module></SmallHardpoint1><SmallHardpoint2><type>6</type>"
       "<maxsize>1</maxsize></SmallHardpoint2>"},
      {"a hull asking a rank", "GET", "shipyard/ships/list?cmdrId=42&marketId=5", 200,
       "</modules><requiredRank>3</requiredRank><factionId>2</factionId></ship></unavailableShips>"},
      {"the flown ship owned here", "GET", "shipyard/ships/list?cmdrId=42&marketId=5", 200,
       "<ownedShips><ship><id>1</id><name>StandInShip</name><value>32000</value><saleValue>32000</saleValue>"
       "<lastMarketId>5</lastMarketId>"},
      {"a list without a market", "GET", "shipyard/ships/list?cmdrId=42", 400, ""},
      {"a list of an unknown commander", "GET", "shipyard/ships/list?cmdrId=41&marketId=5", 404, ""},
      {"a hull without the rank", "PUT",
       "shipyard/ships/buy?cmdrId=42&marketId=5&shipName=StandInShipHeavy&replace=0&finalQty=2", 400, ""},
      {"a hull not sold here", "PUT",
       "shipyard/ships/buy?cmdrId=42&marketId=5&shipName=StandInShip&replace=0&finalQty=2", 404, ""},
      {"a buy without its count", "PUT", "shipyard/ships/buy?cmdrId=42&marketId=5&shipName=StandInShipLight&replace=0",
       400, ""},
      {"buying, storing the flown ship", "PUT",
       "shipyard/ships/buy?cmdrId=42&marketId=5&shipName=StandInShipLight&replace=0&finalQty=2", 200,
       "<credits>60000</credits><debt>0</debt></reply>"},
      {"both ships listed", "GET", "shipyard/ships/list?cmdrId=42&marketId=5", 200, "<currentShipId>2</currentShipId>"},
      {"the stored ship where it was left", "GET", "shipyard/ships/list?cmdrId=42&marketId=5", 200,
       "<ship><id>1</id><name>StandInShip</name><value>32000</value><saleValue>32000</saleValue><lastMarketId>5"
       "</lastMarketId>"},
      {"selling the flown ship", "PUT", "shipyard/ships/sell?cmdrId=42&marketId=5&ownedShipId=2", 404, ""},
      {"fetching a ship stored elsewhere", "PUT", "shipyard/ships/swap?cmdrId=42&marketId=6&ownedShipId=1&replace=0",
       400, ""},
      {"the modules on sale and fitted", "GET", "shipyard/modules/list?cmdrId=42&marketId=5", 200,
       "<module bb=\"1\"><name>StandInHeavyArmour</name><id>1009</id><cost>15000</cost></module><module>"
       "<name>StandInLifeSupport</name><id>1010</id><cost>500</cost><free>1</free></module></modules><ship>"
       "<name>StandInShipLight</name><modules><SmallHardpoint1><type>6</type><maxsize>1</maxsize><module>"
       "<excess>0</excess><free>0</free><health>1000000</health><id>1001</id><name>StandInPulseLaser</name>"
       "<on>1</on><priority>0</priority><value>2200</value></module></SmallHardpoint1>"},
      {"a module at a price not asked", "PUT", Trade("buy", 1002, 8000, "SmallHardpoint1"), 400, ""},
      {"a module not on sale", "PUT", Trade("buy", 999, 1, "SmallHardpoint1"), 404, ""},
      {"a slot name with a dot", "PUT", Trade("buy", 1002, 8600, "Small.Hardpoint1"), 400, ""},
      {"a slot the hull does not have", "PUT", Trade("buy", 1002, 8600, "LargeHardpoint1"), 400, ""},
      {"a burst laser for the pulse laser", "PUT", Trade("buy", 1002, 8600, "SmallHardpoint1"), 200,
       "<id>1002</id><name>StandInBurstLaser</name><on>1</on><priority>0</priority><value>8600</value></module>"
       "</SmallHardpoint1>"},
      {"after the trade", "GET", "shipyard/modules/list?cmdrId=42&marketId=5", 200,
       "<credits>53600</credits><debt>0</debt></reply>"},
      {"selling another module's id", "PUT", Trade("sell", 1001, 8600, "SmallHardpoint1"), 400, ""},
      {"selling below its value", "PUT", Trade("sell", 1002, 8000, "SmallHardpoint1"), 400, ""},
      {"selling from an empty slot", "PUT", Trade("sell", 1002, 8600, "SmallHardpoint2"), 400, ""},
      {"selling the burst laser", "PUT", Trade("sell", 1002, 8600, "SmallHardpoint1"), 200,
       "<SmallHardpoint1><type>6</type><maxsize>1</maxsize></SmallHardpoint1>"},
      {"a loaned module", "PUT", Trade("buy", 1010, 500, "Slot02_Size1"), 200,
       "<free>1</free><health>1000000</health><id>1010</id>"},
      {"a swap with the ids the other way", "PUT", Swap("FuelTank", "Slot01_Size2", 1005, 0), 400, ""},
      {"a swap of two empty slots", "PUT", Swap("SmallHardpoint1", "SmallHardpoint2", 0, 0), 400, ""},
      {"a swap of a slot with itself", "PUT", Swap("FuelTank", "FuelTank", 1005, 1005), 400, ""},
      {"the tank into the empty compartment", "PUT", Swap("FuelTank", "Slot01_Size2", 0, 1005), 200,
       "<FuelTank><type>1</type><maxsize>2</maxsize></FuelTank><Slot01_Size2><type>26</type><maxsize>2</maxsize>"
       "<module><excess>0</excess><free>0</free><health>1000000</health><id>1005</id>"},
      {"fetching the stored ship, selling this one", "PUT",
       "shipyard/ships/swap?cmdrId=42&marketId=5&ownedShipId=1&replace=1", 200, "<ship><capacitors>"},
      {"selling the ship now flown", "PUT", "shipyard/ships/sell?cmdrId=42&marketId=5&ownedShipId=1", 404, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const httplib::Result result = Call(server, c.method, c.path);
    // Without an answer there is no status to read, so the run stops here. A wrong status only
    // fails its own row, and the rows after it still run.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status) << result->body;
    if (c.status == 200) {
      EXPECT_NE(result->body.find(c.replyHas), std::string::npos) << result->body;
    }
  }
  // 53600, +8600 for the burst laser, -500 for the loaned life support,
  // +38300 for the light ship sold (the hull's 28800, the plant, the
  // thrusters, the tank and the life support).
  const StoreData after = store.Snapshot();
  const StoredCommander& pilot = after.commanders[0];
  // The sum comes to 100000, the wallet at the start, because each ship and module was paid back
  // at the value it was bought for. The tank counts although it was moved to another compartment.
  EXPECT_EQ(pilot.credits, 53600 + 8600 - 500 + 28800 + 4000 + 4000 + 1000 + 500);
  EXPECT_TRUE(pilot.ships.empty());
  // The starter is flown again under its old id 1: storing and fetching a ship does not give it a
  // new one.
  EXPECT_EQ(pilot.ship.at("name"), "StandInShip");
  EXPECT_EQ(pilot.ship.at("id"), "1");
}

// A ship whose record has no modules takes its hull's, the hull valued at
// the rest of its base value; a slot emptied by a sale or a swap stays in
// the ship's record, so the ship that comes back from storage is read with
// the slot empty (the client fills the rack from the record).
TEST(StandInShipyard, AShipKeepsItsHullsModulesAndTheSlotsEmptiedSince) {
  StoreData data = Seed();
  StoredCommander& pilot = data.commanders[0];
  // Writes the hull's own modules into the flown ship's record and sets the hull's value to what
  // remains.
  FitHullModules(data, *data.shipyard.FindHull("StandInShip"), pilot.ship);
  // The power plant (4000) and distributor (1500) are on sale; the
  // repeater and the drone launcher are not.
  EXPECT_EQ(pilot.ship.at("modules.Hardpoint1.module.name"), "StandInRepeater");
  // A module that is not on sale has no price to take off the hull, so its value is 0.
  EXPECT_EQ(pilot.ship.at("modules.Hardpoint1.module.value"), "0");
  EXPECT_EQ(pilot.ship.at("modules.PowerDistributor.module.id"), "1008");
  // 32000 - 4000 - 1500 = 26500. The power plant and the distributor are the only modules with a
  // price to take off.
  EXPECT_EQ(pilot.ship.at("value.unloaned"), "26500");
  std::string reply;
  // The listed value is the hull and its modules together, 26500 + 4000 + 1500, so fitting the
  // modules leaves the ship worth the same 32000.
  ASSERT_EQ(ListShips(data, Form("cmdrId=42&marketId=5"), &reply), 200);
  EXPECT_NE(reply.find("<name>StandInShip</name><value>32000</value>"), std::string::npos) << reply;

  // Empties a slot of the starter while it is flown. The purchase that follows puts that ship into
  // storage, so the empty slot has to last through storing and fetching.
  ASSERT_EQ(TradeModule(data,
                        Form("cmdrId=42&marketId=5&moduleId=1008&transactionType=sell&unitPrice=1500&"
                             "slotName=PowerDistributor"),
                        &reply),
            200);
  ASSERT_EQ(BuyShip(data, Form("cmdrId=42&marketId=5&shipName=StandInShipLight&replace=0&finalQty=2"), &reply), 200);
  // Makes an emptied slot in the second ship too, this time by a swap and not by a sale.
  ASSERT_EQ(SwapModules(data,
                        Form("cmdrId=42&marketId=5&sourceSlot=FuelTank&destSlot=Slot01_Size2&finalSrcModuleId=0&"
                             "finalDestModuleId=1005"),
                        &reply),
            200);
  ASSERT_EQ(SwapShip(data, Form("cmdrId=42&marketId=5&ownedShipId=1&replace=0"), &reply), 200);
  // Gives three different answers: "[name]" for a fitted slot, "[]" for a slot that is in the
  // record but empty, and "no entry" for a slot the record leaves out. The brackets keep an empty
  // slot from looking like a missing one.
  const auto fittedOf = [](const std::string& body, const char* slot) {
    XmlDocument document;
    EXPECT_TRUE(document.Parse(oStringA(body.c_str()), nullptr));
    ShipRecord record;
    ReadShipRecord(document.GetRootRef().FindChild("ship"), record, 100);
    // A record without modules gives an empty list here, so the answer is "no entry" and no null
    // pointer is followed.
    for (const ShipModuleEntry& entry :
         record.modules != nullptr ? record.modules->entries : std::vector<ShipModuleEntry>()) {
      if (entry.slotName == oStringA(slot)) return std::string("[") + entry.moduleName.Text() + "]";
    }
    return std::string("no entry");
  };
  EXPECT_EQ(fittedOf(reply, "PowerDistributor"), "[]") << reply;
  EXPECT_EQ(fittedOf(reply, "Hardpoint1"), "[StandInRepeater]") << reply;
  // Fetching ship 2 stores the starter again, and the reply now describes the light ship with its
  // tank in the compartment.
  ASSERT_EQ(SwapShip(data, Form("cmdrId=42&marketId=5&ownedShipId=2&replace=0"), &reply), 200);
  EXPECT_EQ(fittedOf(reply, "FuelTank"), "[]") << reply;
  EXPECT_EQ(fittedOf(reply, "Slot01_Size2"), "[StandInFuelTank]") << reply;
  // A slot fitted again loses its empty mark.
  ASSERT_EQ(TradeModule(data,
                        Form("cmdrId=42&marketId=5&moduleId=1005&transactionType=buy&unitPrice=1000&"
                             "slotName=FuelTank"),
                        &reply),
            200);
  // The empty mark is the bare key "modules.FuelTank", while a fitted slot has longer keys below
  // it. Both together would call the slot empty and fitted at once.
  EXPECT_EQ(data.commanders[0].ship.count("modules.FuelTank"), 0u);
  EXPECT_EQ(data.commanders[0].ship.at("modules.FuelTank.module.name"), "StandInFuelTank");
}

// A stored ship sold at its station pays its value.
TEST(StandInShipyard, AStoredShipIsSoldAtItsStation) {
  StoreData data = Seed();
  std::string reply;
  ASSERT_EQ(BuyShip(data, Form("cmdrId=42&marketId=5&shipName=StandInShipLight&replace=0&finalQty=2"), &reply), 200);
  // The refusals come before the sale, while ship 1 is still stored. The ship lies at market 5, so
  // market 6 gets 400; an id that no stored ship has gets 404, and an id that is not a number gets
  // 400.
  EXPECT_EQ(SellShip(data, Form("cmdrId=42&marketId=6&ownedShipId=1"), &reply), 400);
  EXPECT_EQ(SellShip(data, Form("cmdrId=42&marketId=5&ownedShipId=7"), &reply), 404);
  EXPECT_EQ(SellShip(data, Form("cmdrId=42&marketId=5&ownedShipId=x"), &reply), 400);
  ASSERT_EQ(SellShip(data, Form("cmdrId=42&marketId=5&ownedShipId=1"), &reply), 200);
  // 60000 left after the purchase plus the starter's 32000 makes 92000, the same wallet as buying
  // with replace=1.
  EXPECT_EQ(reply, "<reply><credits>92000</credits><debt>0</debt></reply>");
  EXPECT_TRUE(data.commanders[0].ships.empty());
}

}  // namespace
}  // namespace standin_shipyard_test
