// The exact query and body texts of every web API request shape.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/gameflow_api/web_request_parameters.h"

namespace {

using namespace WebRequestParams;

// One request shape: the built texts beside the exact texts they must equal. The builder is called
// inside the row, so its arguments can be read next to the result, and CheckRows compares the two.
struct Row {
  const char* name;
  WebApiQuery built;
  const char* query;
  const char* body;
  // Stands last with a default, so a row names it only when the request must not be retried, as
  // comms join and talk do.
  bool retry = true;
};

// Uses EXPECT throughout, so one wrong row does not hide the rows after it. The trace adds the
// row's name to a failure.
void CheckRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Wrapping the built text in std::string compares characters; two plain char pointers would be
    // compared by address.
    EXPECT_EQ(std::string(row.built.query.Text()), row.query);
    EXPECT_EQ(std::string(row.built.body.Text()), row.body);
    EXPECT_EQ(row.built.retry, row.retry);
  }
}

// Texts made after the engine heap is up (not at static initialisation).
oStringA Prefix() { return oStringA("cmdrId=42"); }
// Serves both as a missing commander prefix and as a missing optional text. A missing prefix
// leaves the "&" of the next field in place, as in "&bucketId=0", while a missing optional text
// drops its whole field.
oStringA None() { return oStringA(); }
// This is 2^64 - 6. Formatted as a signed number it would come out as -6, so the rows that use it
// prove unsigned 64-bit output.
constexpr uint64_t kBig = 18446744073709551610ull;  // needs all 64 bits

TEST(WebRequestParameters, CargoAndRefineryRows) {
  // The second bucket holds the edge values: a negative id, an empty name and a false flag. The
  // name keeps its quotes even when empty, the flag is written as 1 or 0, and a newline stands
  // between rows but not after the last.
  const std::vector<RefineryBucket> buckets{{3, oStringA("Gold"), 255, 0, true, 1200},
                                            {-1, oStringA(""), 0, 7, false, 0}};
  // An id equal to kAbsentId drops its field, name and all. For an eject the quantity is written
  // only when it is not the plain case of one: 1 gives no qty field, 2 gives "&qty=2". The final
  // quantity is written even when it is 0.
  CheckRows({
      {"collect, both optional ids", CargoCollect(Prefix(), oStringA("Gold"), 9, 4, 11, 12),
       "cmdrId=42&commodityName=Gold&canID=9&finalQty=4&ownerId=11&legalCarrierId=12", ""},
      {"collect, absent ids", CargoCollect(Prefix(), oStringA("Gold"), kBig, 0, kAbsentId, kAbsentId),
       "cmdrId=42&commodityName=Gold&canID=18446744073709551610&finalQty=0", ""},
      {"eject of one", CargoEject(Prefix(), oStringA("Tea"), 5, 1, kAbsentId, 8, 1),
       "cmdrId=42&commodityName=Tea&canID=5&finalQty=1&legalCarrierId=8", ""},
      {"eject of two", CargoEject(Prefix(), oStringA("Tea"), 5, 1, kAbsentId, kAbsentId, 2),
       "cmdrId=42&commodityName=Tea&canID=5&finalQty=1&qty=2", ""},
      {"convert", RefineryConvert(Prefix(), 255, oStringA("Iron"), 30),
       "cmdrId=42&bucketId=255&material=Iron&finalCargoQty=30", ""},
      {"vent", RefineryVent(None(), 0, oStringA("Iron")), "&bucketId=0&material=Iron", ""},
      {"process", RefineryProcess(Prefix(), buckets), "cmdrId=42", "3,\"Gold\",255,0,1,1200\n-1,\"\",0,7,0,0"},
      {"process without buckets", RefineryProcess(Prefix(), {}), "cmdrId=42", ""},
  });
}

TEST(WebRequestParameters, CommanderRows) {
  // The name for a new commander goes out as two hex digits per byte, so "Jo" is 4A6F. The byte
  // 0xff must give FF, which a sign-extended char would not. Create and logout take no prefix;
  // logout writes the id it is given. The credits of -5000000000 and the system address
  // 10477373803 do not fit in 32 bits, so a narrowed argument would show. Lists in a body are
  // joined by commas, and an empty list leaves the body empty.
  CheckRows({
      {"prefix alone", WithPrefix(Prefix()), "cmdrId=42", ""},
      {"prefix alone without an id", WithPrefix(None()), "", ""},
      {"write", CommanderWrite(Prefix(), oStringA("<cmdr/>")), "cmdrId=42", "<cmdr/>"},
      {"danger state", CommanderDangerState(Prefix(), true), "cmdrId=42", "inDanger=1"},
      {"create J o", CommanderCreate(oStringA("Jo")), "cmdrName=4A6F", ""},
      {"create with high bytes", CommanderCreate(oStringA("\xff\x01")), "cmdrName=FF01", ""},
      {"death with killer", CommanderDeath(Prefix(), 77, {1, kBig}), "cmdrId=42&killer=77", "1,18446744073709551610"},
      {"death without killer", CommanderDeath(Prefix(), kAbsentId, {}), "cmdrId=42", ""},
      {"hyperspace", CommanderHyperspace(Prefix(), 10477373803), "cmdrId=42&systemAddr=10477373803", ""},
      {"logout takes the given id", CommanderLogout(kBig), "cmdrId=18446744073709551610", ""},
      {"resurrect choice", CommanderResurrectChoice(Prefix(), true, {oStringA("a"), oStringA("b c")}),
       "cmdrId=42&rebuy=1", "a,b c"},
      {"resurrect choice, no texts", CommanderResurrectChoice(Prefix(), false, {}), "cmdrId=42&rebuy=0", ""},
      {"save game deletion", CommanderSaveGameDelete(Prefix()), "cmdrId=42&fullDelete=1", ""},
      {"save game deletion without an id", CommanderSaveGameDelete(None()), "&fullDelete=1", ""},
      {"spend", CommanderSpend(Prefix(), -5000000000ll, 300, oStringA("repair")),
       "cmdrId=42&credits=-5000000000&spend=300&type=repair", ""},
      {"spend without an id", CommanderSpend(None(), 1200, 25, oStringA("ammo")), "&credits=1200&spend=25&type=ammo",
       ""},
  });
}

TEST(WebRequestParameters, CommsCrimeFinesFuelMarketAndServerRows) {
  // For a trade the sign of the quantity picks the word and the field holds its size: -5 gives
  // sell with qty=5, and 0 counts as buy. INT32_MIN has the size 2147483648, which does not fit in
  // int32_t, so the size must be taken in a wider or unsigned type. A crime drops its victim for
  // either absent value. Floats have six decimals, and -0.0f is written without its minus. A
  // private group id of -1 means no group; only then does the solo flag count, and with neither
  // the list is for open play.
  CheckRows({
      {"comms join", CommsJoin(4000000000u), "userId=4000000000", "", false},
      {"crime with victim", CrimeCommit(Prefix(), 1, 2, oStringA("murder"), 3, 99),
       "cmdrId=42&factionId=1&minorFactionId=2&crimeType=murder&victimFactionId=3&uid=99", ""},
      {"crime, victim -1", CrimeCommit(Prefix(), 1, 2, oStringA("murder"), kAbsentId, 99),
       "cmdrId=42&factionId=1&minorFactionId=2&crimeType=murder&uid=99", ""},
      {"crime, victim -2", CrimeCommit(Prefix(), 1, 2, oStringA("murder"), kAbsentFactionId, 99),
       "cmdrId=42&factionId=1&minorFactionId=2&crimeType=murder&uid=99", ""},
      {"fine pay", FinePay(Prefix(), {5, 6, 7}), "cmdrId=42&factionId=5,6,7", ""},
      {"fuel", FuelSet(Prefix(), 31.25f, -0.0f), "cmdrId=42&fuelQty=31.250000&fuelDelta=0.000000", ""},
      {"fuel, negative delta", FuelSet(Prefix(), 0.5f, -1.5f), "cmdrId=42&fuelQty=0.500000&fuelDelta=-1.500000", ""},
      {"market list", MarketList(128, false, Prefix()), "marketId=128", ""},
      {"market list with the prefix", MarketList(128, true, Prefix()), "marketId=128&cmdrId=42", ""},
      {"trade, sell 5", MarketTrade(Prefix(), 128, 9, false, true, 250, -5, 10),
       "cmdrId=42&marketId=128&transactionType=sell&commodityId=9&blackMarket=0&stolen=1&unitPrice=250&qty=5&"
       "finalQty=10",
       ""},
      {"trade of 0 without an id", MarketTrade(None(), 128, 9, true, false, -3, 0, 0),
       "&marketId=128&transactionType=buy&commodityId=9&blackMarket=1&stolen=0&unitPrice=-3&qty=0&finalQty=0", ""},
      {"trade, the most negative quantity", MarketTrade(None(), 1, 1, false, false, 1, INT32_MIN, 0),
       "&marketId=1&transactionType=sell&commodityId=1&blackMarket=0&stolen=0&unitPrice=1&qty=2147483648&finalQty=0",
       ""},
      {"npc kill", NpcKill(3, 4, 5), "otherCmdrId=3&uid=4&rank=5", ""},
      {"server list, group beats solo", ServerList(600, 12, true, 10477373803),
       "protocol=600&privateGroup_id=12&systemAddr=10477373803", ""},
      {"server list, solo", ServerList(600, -1, true, kAbsentId), "protocol=600&solo=1", ""},
      {"server list, open play", ServerList(65535, -1, false, kAbsentId), "protocol=65535", ""},
  });
}

TEST(WebRequestParameters, ShipAndShipyardRows) {
  // Neighbouring arguments of one type get different values, such as slots Slot01 and Slot02 or
  // module ids 5 and 6, so that an exchanged pair shows in the text. The trade flag becomes the
  // word buy or sell, while the replace flag is written as 1 or 0.
  CheckRows({
      {"scan", ShipScan(Prefix(), 8), "cmdrId=42&factionId=8", ""},
      {"modules list", ShipyardModulesList(Prefix(), 128), "cmdrId=42&marketId=128", ""},
      {"modules swap", ShipyardModulesSwap(Prefix(), 128, oStringA("Slot01"), oStringA("Slot02"), 5, 6),
       "cmdrId=42&marketId=128&sourceSlot=Slot01&destSlot=Slot02&finalSrcModuleId=5&finalDestModuleId=6", ""},
      {"modules buy", ShipyardModulesTrade(Prefix(), 128, 77, true, 1000, oStringA("Hardpoint1")),
       "cmdrId=42&marketId=128&moduleId=77&transactionType=buy&unitPrice=1000&slotName=Hardpoint1", ""},
      {"modules sell", ShipyardModulesTrade(Prefix(), 128, 77, false, 1000, oStringA("Hardpoint1")),
       "cmdrId=42&marketId=128&moduleId=77&transactionType=sell&unitPrice=1000&slotName=Hardpoint1", ""},
      {"ships buy", ShipyardShipsBuy(Prefix(), 128, oStringA("Hoopoe"), true, 2),
       "cmdrId=42&marketId=128&shipName=Hoopoe&replace=1&finalQty=2", ""},
      {"ships list", ShipyardShipsList(Prefix(), 128), "cmdrId=42&marketId=128", ""},
      {"ships sell", ShipyardShipsSell(Prefix(), 128, 3), "cmdrId=42&marketId=128&ownedShipId=3", ""},
      {"ships swap", ShipyardShipsSwap(Prefix(), 128, 3, false), "cmdrId=42&marketId=128&ownedShipId=3&replace=0", ""},
  });
}

TEST(WebRequestParameters, StarSystemAndSurveyRows) {
  // A body address: body id in the bits above the 55 of the system.
  const uint64_t body = (5ull << 55) | 10477373803ull;
  // The address above is 5 * 2^55 + 10477373803 = 180143995572193643. Body scan and body info get
  // it for both arguments: bodyAddr keeps the full number and systemAddr only the low 55 bits,
  // 10477373803. Star system and system info write the address as given, so a caller must pass
  // them a system address already. The news switches are written when they are not 0, so -2
  // appears, and an empty language is left out.
  CheckRows({
      {"news, everything", StarportNews(7, 1, -2, 3, oStringA("de")),
       "systemAddr=7&incSystem=1&incGlobal=-2&incTraffic=3&lang=de", ""},
      {"news, nothing optional", StarportNews(7, 0, 0, 0, None()), "systemAddr=7", ""},
      {"star system", StarSystem(body), "systemAddr=180143995572193643", ""},
      {"faction info", StarSystemFactionInfo(Prefix(), {1, 2}), "cmdrId=42&factionIdList=1,2", ""},
      {"trade routes", StarSystemTradeRoutes(Prefix(), 7, -10, 20), "cmdrId=42&systemAddr=7&cost=-10&finalBalance=20",
       ""},
      {"multiscan", SurveyBodyMultiscan(Prefix(), 7, -1, {body, 3}), "cmdrId=42&systemAddr=7&bitmaskOverlay=-1",
       "180143995572193643,3"},
      {"body scan drops the body bits of the system only", SurveyBodyScan(Prefix(), body, body, 4),
       "cmdrId=42&bodyAddr=180143995572193643&systemAddr=10477373803&bit=4", ""},
      {"info, body level", SurveyInfoBody(Prefix(), body, body),
       "cmdrId=42&systemAddr=10477373803&bodyAddr=180143995572193643", ""},
      {"info, system level", SurveyInfoSystem(Prefix(), body), "cmdrId=42&systemAddr=180143995572193643", ""},
      {"info lite", SurveyInfoLite(Prefix(), 7), "cmdrId=42&systemAddr=7", ""},
      {"trade buy", SurveyTradeBuy(Prefix(), 128, 7, oStringA("x=1")), "cmdrId=42&marketId=128&systemAddr=7", "x=1"},
      {"trade list buy", SurveyTradeListBuy(Prefix(), 128, oStringA("rows")), "cmdrId=42&marketId=128", "rows"},
      {"trade list sell", SurveyTradeListSell(Prefix(), 128, 20, 40), "cmdrId=42&marketId=128&rows=20&startrow=40", ""},
      {"trade sell", SurveyTradeSell(Prefix(), 7, 128), "cmdrId=42&systemAddr=7&marketId=128", ""},
  });
}

TEST(WebRequestParameters, UserRows) {
  // These requests carry no commander prefix, so their first field has no "&" before it. Privacy
  // puts its fields in the body and leaves the query empty. A report writes date, user name, notes
  // and chat lines as hex, but type and behavior as they are; ids of -1 and empty texts are
  // dropped. Its lines "hi" and "" give "6869\n": the newline separates, since a closing newline
  // after each line would give two. A search sends the name unchanged, unlike commander creation.
  CheckRows({
      {"empty", Empty(), "", ""},
      {"privacy", UserPrivacy(true, false), "", "privateGroupEnabled=1&privateGroupAutoAccept=0"},
      {"invite", UserFriendsChange(12, true), "user=12&transactionType=invite", ""},
      {"uninvite", UserFriendsChange(12, false), "user=12&transactionType=uninvite", ""},
      {"ignore", UserIgnoreChange(12, true), "user=12&transactionType=ignore", ""},
      {"unignore", UserIgnoreChange(12, false), "user=12&transactionType=unignore", ""},
      {"group query", PrivateGroupQuery(12), "user=12", ""},
      {"group accept", PrivateGroupAnswer(12, true), "user=12&transactionType=accept", ""},
      {"group reject", PrivateGroupAnswer(12, false), "user=12&transactionType=reject", ""},
      {"group invite", PrivateGroupInvite(12), "user=12&transactionType=invite", ""},
      {"group join", PrivateGroupMembership(12, true), "user=12&transactionType=join", ""},
      {"group leave", PrivateGroupMembership(12, false), "user=12&transactionType=leave", ""},
      {"report, everything",
       UserReport(oStringA("chat"), oStringA("2026"), oStringA("rude"), 5, 6, oStringA("Al"), oStringA("n!"),
                  {oStringA("hi"), oStringA("")}),
       "type=chat&incidentDate=32303236&behavior=rude&reporterId=5&reportedUserId=6&reportedUser=416C&notes=6E21",
       "6869\n"},
      {"report, nothing optional",
       UserReport(oStringA("chat"), oStringA("1"), oStringA("spam"), -1, -1, None(), None(), {}),
       "type=chat&incidentDate=31&behavior=spam", ""},
      {"search", UserSearch(oStringA("Jo"), true), "user=Jo&justPrivateGroupEnabled=1", ""},
      {"talk", UserTalk(99), "otheruser=99", "", false},
      {"text chat log", TextChatLog(1.1, oStringA("local"), kBig, 2, oStringA("hello")),
       "textTime=1.100000&type=local&toUser=18446744073709551610&fromUser=2", "hello"},
  });
}

TEST(WebRequestParameters, VoucherRows) {
  // A named list, because redeem takes it by pointer and needs something to point at. A null
  // pointer there leaves the id field out.
  const std::vector<uint64_t> ids{4, 5};
  // Both absent values drop the faction: held vouchers are tried with kAbsentFactionId, awarded
  // ones with kAbsentId. Held and awarded lists differ in the name of their first field, and an
  // empty type is left out.
  CheckRows({
      {"create", VoucherCreate(1, 2, 3, oStringA("bounty"), 4), "awardedTo=1&factionId=2&value=3&type=bounty&uid=4",
       ""},
      {"list held", VoucherListHeld(1, 2, oStringA("bond")), "heldAgainst=1&factionId=2&type=bond", ""},
      {"list held, nothing optional", VoucherListHeld(1, kAbsentFactionId, None()), "heldAgainst=1", ""},
      {"list awarded", VoucherListAwarded(1, kAbsentId, oStringA("bond")), "awardedTo=1&type=bond", ""},
      {"pay", VoucherPay(Prefix(), ids), "cmdrId=42&id=4,5", ""},
      {"redeem, everything", VoucherRedeem(Prefix(), &ids, 9, oStringA("bounty")),
       "cmdrId=42&id=4,5&factionId=9&type=bounty", ""},
      {"redeem, nothing optional", VoucherRedeem(Prefix(), nullptr, kAbsentId, None()), "cmdrId=42", ""},
  });
}

TEST(WebRequestParameters, ValueTexts) {
  // Zero is written like other ids; it does not mean that the commander is missing.
  EXPECT_STREQ(CommanderPrefix(0).Text(), "cmdrId=0");
  EXPECT_STREQ(HexText(oStringA("")).Text(), "");
  EXPECT_STREQ(IdList({}).Text(), "");
  // With all 64 bits set, only the low 55 remain, which is the largest possible system part,
  // 36028797018963967.
  EXPECT_EQ(SystemPart(~0ull), (1ull << 55) - 1);
}

}  // namespace
