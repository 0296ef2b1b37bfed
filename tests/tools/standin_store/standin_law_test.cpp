// The stand-in store's law routes through the web API stand-in: a ship
// scan of illegal goods, fines listed and paid against the wallet, bounty
// vouchers held against the commander paid by id, vouchers awarded and
// redeemed once, refusals that change nothing, and the store file keeping
// it all.
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include "tools/standin_store/standin_law.h"
#include "tools/standin_store/standin_store.h"
#include "tools/webapi_standin/webapi_standin.h"

namespace standin_law_test {
namespace {

using namespace standin_store;

// The seed file supplies the commander, faction names and illegal goods; only the first
// commander's credits are replaced, so that each test can do its sums from a known balance. A seed
// that does not load is reported as a failure and gives an empty StoreData.
StoreData LawSeed(int64_t credits) {
  std::unique_ptr<Store> store = Store::Load(STANDIN_PILOT_SEED, nullptr);
  EXPECT_NE(store, nullptr);
  StoreData data = store != nullptr ? store->Snapshot() : StoreData();
  if (!data.commanders.empty()) data.commanders[0].credits = credits;
  return data;
}

// The common fields are appended with "&", so pathAndQuery must already contain a "?" and at least
// one field. A PUT carries its fields in the query too and sends an empty body; any method other
// than "PUT" goes out as a GET.
httplib::Result LawCall(webapi_standin::StandIn& server, const std::string& method, const std::string& pathAndQuery) {
  httplib::Client client("127.0.0.1", server.Port());
  const httplib::Headers headers = {{"User-Agent", "VQGame/7.0"}, {"Accept", "application/xml"}, {"Request-Time", "1"}};
  const std::string target = "/1.5/vantor/" + pathAndQuery + "&machineId=m&oTime=1";
  if (method == "PUT") return client.Put(target, headers, std::string(), "application/x-www-form-urlencoded");
  return client.Get(target, headers);
}

// For a status other than 200 the reply is not compared, which is why those steps leave it empty.
struct LawStep {
  const char* what;
  const char* method;
  std::string path;
  int status;
  std::string reply;  // the whole reply when the status is 200
};

// The steps share one server and its store, so each one sees what the earlier ones changed, and
// moving a step can change the statuses and sums after it.
void RunSteps(webapi_standin::StandIn& server, const std::vector<LawStep>& steps) {
  for (const LawStep& step : steps) {
    SCOPED_TRACE(step.what);
    const httplib::Result result = LawCall(server, step.method, step.path);
    // Without any HTTP response there is nothing to read a status from, so the run stops here. A
    // wrong status or body is only recorded, and the later steps still run.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, step.status) << result->body;
    if (step.status == 200) {
      EXPECT_EQ(result->body, step.reply);
    }
  }
}

// The server works on the store through a pointer to this object's own member. The store is
// therefore declared first, so that it is built before the server and destroyed after it, and a
// LawServer has to stay where it was built.
struct LawServer {
  explicit LawServer(StoreData data) : store(std::move(data)) {
    webapi_standin::StandIn::Options options;
    // The session fields are switched off because RunSteps compares whole bodies, which hold just
    // the route's own reply.
    options.sessionFields = false;
    options.store = &store;
    server = std::make_unique<webapi_standin::StandIn>(options);
  }
  Store store;
  std::unique_ptr<webapi_standin::StandIn> server;
};

// One Narcotics unit (fine 100 a unit in the seed) scanned for faction 3,
// a dumping fine of 250 for faction 2, a balance of 300.
TEST(StandInLaw, AScanFinesIllegalGoodsAndFinesArePaidOnlyWhenTheWalletHoldsThem) {
  StoreData seed = LawSeed(300);
  // A hold line is commodity, quantity, owner and value. Gold is not among the illegal goods, so
  // only the single Narcotics unit counts and the scan gives a fine of 100.
  seed.commanders[0].cargo = {{"Narcotics", 1, 42, 900}, {"Gold", 2, 42, 0}};
  LawServer law(seed);
  // The balance decides the order. Fines of 100 and 250 come to 350, above 300, so paying both is
  // refused as a whole and neither is settled. Paying the 100 alone leaves 200, which no longer
  // covers the 250. The malformed lists that follow must not pay the part that does read, such as
  // the 2 in "2,x".
  RunSteps(*law.server,
           {
               {"the scan", "PUT", "ship/scan?cmdrId=42&factionId=3", 200,
                "<scan><newFines>100</newFines><newBounties>0</newBounties></scan>"},
               {"a scan without a faction", "PUT", "ship/scan?cmdrId=42", 400, ""},
               {"a scan of an unknown commander", "PUT", "ship/scan?cmdrId=41&factionId=3", 404, ""},
               {"the dumping fine", "PUT",
                "crime/commit?cmdrId=42&factionId=2&minorFactionId=1&crimeType=dumpingRovezadad&uid=5", 200,
                "<crime><type>fine</type><value>250</value></crime>"},
               {"the list", "GET", "fine/list?cmdrId=42", 200,
                "<reply><fines><fine><faction_id>3</faction_id><value>100</value><active>true</active></fine>"
                "<fine><faction_id>2</faction_id><value>250</value><active>true</active></fine></fines></reply>"},
               {"both at once is above the balance", "PUT", "fine/pay?cmdrId=42&factionId=2,3", 400, ""},
               {"the fine of 100", "PUT", "fine/pay?cmdrId=42&factionId=3", 200,
                "<reply><total>100</total><credits>200</credits><debt>0</debt></reply>"},
               {"then 250 is above the balance", "PUT", "fine/pay?cmdrId=42&factionId=2", 400, ""},
               {"a list with a piece that is no id", "PUT", "fine/pay?cmdrId=42&factionId=2,x", 400, ""},
               {"an empty list", "PUT", "fine/pay?cmdrId=42&factionId=", 400, ""},
               {"a list without a commander", "GET", "fine/list?cmdrId=", 400, ""},
               {"what is left", "GET", "fine/list?cmdrId=42", 200,
                "<reply><fines><fine><faction_id>2</faction_id><value>250</value><active>true</active></fine>"
                "</fines></reply>"},
           });
  const StoreData after = law.store.Snapshot();
  // The reference points into the snapshot, so the snapshot has to be a named variable that lives
  // as long as it does.
  const StoredCommander& c = *after.FindCommander(42);
  EXPECT_EQ(c.credits, 200);
  ASSERT_EQ(c.fines.size(), 1u);
  EXPECT_EQ(c.fines[0].factionId, 2u);
  EXPECT_EQ(c.cargo.size(), 2u) << "a scan takes nothing from the hold";
}

// A bounty good, several lines of it and saturation: the sums of a scan.
TEST(StandInLaw, AScanSumsEveryIllegalLineIntoOneFineAndOneBounty) {
  // ScanShip is called directly on the data, without a server or a store. A scan takes no payment,
  // so the balance of 0 does not matter.
  StoreData data = LawSeed(0);
  data.illegalGoods.push_back({"Slaves", "bounty", 500});
  // The amount is per unit: 4294967280 each, so two units come to 8589934560. That does not fit in
  // 32 bits, and the bounty has to stop at 4294967295 instead of wrapping round to a small sum.
  data.illegalGoods.push_back({"Weapons", "bounty", 0xFFFFFFF0u});
  struct Case {
    const char* what;
    std::vector<StoredCargo> hold;
    std::string reply;
    uint32_t fine;
    uint32_t bounty;
  };
  const Case cases[] = {
      {"nothing illegal",
       {{"Gold", 4, 42, 0}},
       "<scan><newFines>0</newFines><newBounties>0</newBounties></scan>",
       0,
       0},
      {"own and stolen lines",
       {{"Narcotics", 2, 42, 0}, {"Slaves", 1, 42, 0}, {"Narcotics", 1, 99, 0}},
       "<scan><newFines>300</newFines><newBounties>500</newBounties></scan>",
       300,
       500},
      {"a sum above 4294967295",
       {{"Weapons", 2, 42, 0}},
       "<scan><newFines>0</newFines><newBounties>4294967295</newBounties></scan>",
       0,
       4294967295u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case scans a fresh copy, because a fine or bounty left by one case would add to the
    // next one's sums.
    StoreData fixture = data;
    fixture.commanders[0].cargo = c.hold;
    std::string reply;
    // The owner of a line makes no difference to a scan: two own Narcotics and one of owner 99 are
    // three units at 100, a fine of 300, next to the bounty of 500 for one unit of Slaves.
    ASSERT_EQ(ScanShip(fixture, ParseFormFields("cmdrId=42&factionId=2"), &reply), 200);
    EXPECT_EQ(reply, c.reply);
    const StoredCommander& after = fixture.commanders[0];
    // The scans name a single faction, so a commander who starts without fines has at most one
    // entry, and an empty list counts as 0.
    EXPECT_EQ(after.fines.empty() ? 0u : after.fines[0].value, c.fine);
    EXPECT_EQ(after.bounties.empty() ? 0u : after.bounties[0].value, c.bounty);
    EXPECT_TRUE(after.bounties.empty() || after.bounties[0].voucherId != 0) << "a new bounty has a voucher id";
  }
}

// Bounties of factions 1 and 4 get voucher ids 11 and 12; a bond of 150
// and a bounty voucher of 300 are awarded to the commander.
TEST(StandInLaw, VouchersArePaidAndRedeemedOnceAndOnlyByTheirCommander) {
  StoreData seed = LawSeed(2000);
  // Fixing the counter makes the ids in the expected replies predictable: the two bounties take 11
  // and 12, and the vouchers created later take 13 and 14.
  seed.nextVoucherId = 11;
  LawServer law(seed);
  // Two assaults of 200 against faction 1 end in this one bounty of 400. The second adds to the
  // value and uses up no new id, or the murder's bounty would not be 12.
  const std::string bounty11 =
      "<voucher><id>11</id><faction_id>1</faction_id><value>400</value><payoffValue>400</payoffValue>"
      "<redeemValue>400</redeemValue><active>true</active><type>bounty</type><faction><name>Rivirerovi</name>"
      "</faction></voucher>";
  const std::string bounty12 =
      "<voucher><id>12</id><faction_id>4</faction_id><value>1000</value><payoffValue>1000</payoffValue>"
      "<redeemValue>1000</redeemValue><active>true</active><type>bounty</type><faction><name>Independent</name>"
      "</faction></voucher>";
  const std::string bond =
      "<voucher><id>13</id><faction_id>2</faction_id><value>150</value><payoffValue>150</payoffValue>"
      "<redeemValue>150</redeemValue><active>true</active><type>bond</type><faction><name>Vazodo</name>"
      "</faction></voucher>";
  // The prefix ends in "&" so that each step can add its own faction and crime type.
  const std::string crime = "crime/commit?cmdrId=42&minorFactionId=1&uid=1&";
  // The wallet runs 2000, less 1400 for both bounties is 600, plus the bond of 150 is 750, plus
  // the voucher of 300 is 1050. The refused payment of "11,99" comes before the accepted one,
  // which shows that 11 was not paid on the way to refusing 99. A repeated create with the same
  // uid answers 13 again instead of making a second bond, so the next voucher is 14. Redeeming
  // with no matching voucher is a success with a total of 0, whereas redeeming a spent id is
  // refused.
  RunSteps(
      *law.server,
      {
          {"an assault", "PUT", crime + "factionId=1&crimeType=assault", 200,
           "<crime><type>bounty</type><value>200</value></crime>"},
          {"another", "PUT", crime + "factionId=1&crimeType=assault", 200,
           "<crime><type>bounty</type><value>200</value></crime>"},
          {"a murder", "PUT", crime + "factionId=4&crimeType=murder", 200,
           "<crime><type>bounty</type><value>1000</value></crime>"},
          {"held against", "GET", "voucher/list?heldAgainst=42&type=bounty", 200,
           "<reply><vouchers>" + bounty11 + bounty12 + "</vouchers></reply>"},
          {"held against, of one faction", "GET", "voucher/list?heldAgainst=42&factionId=4", 200,
           "<reply><vouchers>" + bounty12 + "</vouchers></reply>"},
          {"no bonds are held against", "GET", "voucher/list?heldAgainst=42&type=bond", 200,
           "<reply><vouchers></vouchers></reply>"},
          {"both sides", "GET", "voucher/list?heldAgainst=42&awardedTo=42", 400, ""},
          {"no side", "GET", "voucher/list?type=bond", 400, ""},
          {"an unknown commander", "GET", "voucher/list?awardedTo=41", 404, ""},
          {"an id not held against him", "PUT", "voucher/pay?cmdrId=42&id=11,99", 400, ""},
          {"both bounties", "PUT", "voucher/pay?cmdrId=42&id=11,12", 200,
           "<reply><total>1400</total><credits>600</credits><debt>0</debt></reply>"},
          {"paid twice", "PUT", "voucher/pay?cmdrId=42&id=11", 400, ""},
          {"a bond", "PUT", "voucher/create?awardedTo=42&factionId=2&value=150&type=bond&uid=7", 200,
           "<reply><id>13</id></reply>"},
          {"the same request again", "PUT", "voucher/create?awardedTo=42&factionId=2&value=150&type=bond&uid=7", 200,
           "<reply><id>13</id></reply>"},
          {"a bounty voucher", "PUT", "voucher/create?awardedTo=42&factionId=3&value=300&type=bounty&uid=8", 200,
           "<reply><id>14</id></reply>"},
          {"for an unknown commander", "PUT", "voucher/create?awardedTo=41&factionId=3&value=3&type=bond&uid=9", 404,
           ""},
          {"a value that is no number", "PUT", "voucher/create?awardedTo=42&factionId=3&value=3x&type=bond&uid=9", 400,
           ""},
          {"without a type", "PUT", "voucher/create?awardedTo=42&factionId=3&value=3&uid=9", 400, ""},
          {"the bonds awarded", "GET", "voucher/list?awardedTo=42&type=bond", 200,
           "<reply><vouchers>" + bond + "</vouchers></reply>"},
          {"the bond", "PUT", "voucher/redeem?cmdrId=42&id=13", 200,
           "<reply><total>150</total><credits>750</credits><debt>0</debt></reply>"},
          {"the bond again", "PUT", "voucher/redeem?cmdrId=42&id=13", 400, ""},
          {"the bounty vouchers of faction 3", "PUT", "voucher/redeem?cmdrId=42&factionId=3&type=bounty", 200,
           "<reply><total>300</total><credits>1050</credits><debt>0</debt></reply>"},
          {"nothing left to redeem", "PUT", "voucher/redeem?cmdrId=42", 200,
           "<reply><total>0</total><credits>1050</credits><debt>0</debt></reply>"},
          {"nothing left awarded", "GET", "voucher/list?awardedTo=42", 200, "<reply><vouchers></vouchers></reply>"},
      });
  const StoreData after = law.store.Snapshot();
  EXPECT_EQ(after.FindCommander(42)->credits, 1050);
  EXPECT_TRUE(after.FindCommander(42)->bounties.empty());
  // Redeemed vouchers leave the store altogether; they are not kept as inactive entries.
  EXPECT_TRUE(after.vouchers.empty());
}

TEST(StandInLaw, TheStoreFileKeepsVouchersAndGivesBountiesWithoutAnIdOne) {
  StoreData data = LawSeed(10);
  data.vouchers.push_back({5, 77, 42, 2, 150, "bond"});
  // The counter is set above the voucher's id 5, so the ids handed out on reading cannot collide
  // with it.
  data.nextVoucherId = 6;
  // The last field is the voucher id, and 0 means there is none yet. Reading gives the two
  // bounties 6 and 7 in their order and leaves the counter at 8.
  data.commanders[0].bounties = {{1, 400, true, 0}, {4, 20, false, 0}};
  StoreData again;
  std::string error;
  // The round trip goes through text in memory, so no file on disk is touched.
  ASSERT_TRUE(ReadStoreText(WriteStoreText(data), again, &error)) << error;
  ASSERT_EQ(again.vouchers.size(), 1u);
  const StoredVoucher& v = again.vouchers[0];
  // Tying the fields compares them as one value, so a field lost or swapped by the writer or the
  // reader fails the check.
  EXPECT_EQ(std::tie(v.id, v.uid, v.awardedTo, v.factionId, v.value, v.type),
            std::tie(data.vouchers[0].id, data.vouchers[0].uid, data.vouchers[0].awardedTo, data.vouchers[0].factionId,
                     data.vouchers[0].value, data.vouchers[0].type));
  ASSERT_EQ(again.commanders[0].bounties.size(), 2u);
  EXPECT_EQ(again.commanders[0].bounties[0].voucherId, 6u);
  EXPECT_EQ(again.commanders[0].bounties[1].voucherId, 7u);
  EXPECT_EQ(again.nextVoucherId, 8u);
  // The seed's illegal goods and faction names have to survive the round trip as well, since scans
  // and voucher lists read them.
  EXPECT_EQ(again.illegalGoods.size(), 1u);
  EXPECT_EQ(again.factionNames.at(2), "Vazodo");
  // Read back again, the ids stay.
  StoreData third;
  // By now both bounties have ids other than 0. If reading numbered them afresh, the second would
  // become 9 and the counter 10.
  ASSERT_TRUE(ReadStoreText(WriteStoreText(again), third, &error)) << error;
  EXPECT_EQ(third.commanders[0].bounties[1].voucherId, 7u);
  EXPECT_EQ(third.nextVoucherId, 8u);
}

}  // namespace
}  // namespace standin_law_test
