// The stand-in commander store: its seed and store file, the replies it
// builds as the client's readers take them (user reply, commander document
// with its ship element, stats, reputation), the save upload round trip
// through the client's own writers, commander creation's refusals, crimes
// and deaths, the social changes, a mission's pay, the missions held, the survey masks held, one file shared by
// two stores under its lock, and the web API stand-in's routes over it.
#include <gtest/gtest.h>
#include <httplib.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/commander/character_component.h"
#include "game/commander/commander_document.h"
#include "game/commander/reputation_component.h"
#include "game/commander/save_blob.h"
#include "game/commander/ship_record.h"
#include "game/commander/user_reply.h"
#include "src/core/xml/xml_document.h"
#include "tests/support/temp_folder.h"
#include "tools/standin_store/standin_store.h"
#include "tools/webapi_standin/webapi_standin.h"

namespace {

using namespace standin_store;

// Gives each test its own copy of the seed, so changes in one test do not reach another. A seed
// that does not load is recorded as a failure and replaced by empty data, since ASSERT_* cannot be
// used where a value is returned.
StoreData Seed() {
  std::unique_ptr<Store> store = Store::Load(STANDIN_PILOT_SEED, nullptr);
  EXPECT_NE(store, nullptr);
  return store != nullptr ? store->Snapshot() : StoreData();
}

// What the client's document reader gave back. ok is its return value; saveMissing is kept apart
// because a document without a save also returns false, though its record is filled and usable.
struct Loaded {
  CommanderRecord record;
  bool saveMissing = false;
  bool ok = false;
};

Loaded LoadDocument(const std::string& text) {
  Loaded load;
  // text only has to live through this call for the result to be filled; what the reader found is
  // handed back in load.
  load.ok = ReadCommanderDocument(load.record, text.data(), text.size(), &load.saveMissing, nullptr, 1u << 20);
  return load;
}

TEST(StandInStore, TheSeedsRepliesAreWhatTheClientReads) {
  const StoreData data = Seed();
  UserData user;
  // The reply is built by the store and read by the client's own code, so a change of form on
  // either side shows up here.
  ASSERT_TRUE(ReadUserReply(oStringA(UserReply(data).c_str()), user));
  EXPECT_EQ(user.userId, 7u);
  EXPECT_EQ(user.commsId, 9007u);
  EXPECT_EQ(std::string(user.displayName.Text()), "Stand-in Player");
  EXPECT_EQ(std::string(user.lastCommanderName.Text()), "STAND-IN PILOT");
  ASSERT_EQ(user.commanders.size(), 1u);
  EXPECT_EQ(user.commanders[0].id, 42u);
  EXPECT_EQ(std::string(user.commanders[0].name.Text()), "STAND-IN PILOT");
  EXPECT_EQ(user.commanders[0].credits, 1000);
  // The group's presence is asserted first, because operator[] on a missing key would add an empty
  // group and the checks below would look at that.
  ASSERT_EQ(user.privateGroups.count(8), 1u);
  EXPECT_EQ(user.privateGroups[8].members, 2u);
  EXPECT_TRUE(user.privateGroups[8].canAccept);

  // No save yet: the document is complete, its ship whole, and the client
  // takes the no-save road.
  const Loaded load = LoadDocument(CommanderDocument(data, 42));
  EXPECT_FALSE(load.ok);
  EXPECT_TRUE(load.saveMissing);
  EXPECT_EQ(load.record.id, 42u);
  EXPECT_EQ(std::string(load.record.name.Text()), "STAND-IN PILOT");
  EXPECT_EQ(load.record.credits, 1000);
  // The ship is behind a pointer, so it is asserted before its hull, capacitors and fuel are read.
  ASSERT_NE(load.record.currentShip, nullptr);
  EXPECT_EQ(std::string(load.record.currentShip->hullName.Text()), "StandInShip");
  EXPECT_EQ(load.record.currentShip->capacitors.size(), 3u);
  EXPECT_FLOAT_EQ(load.record.currentShip->fuelLevel, 1.0f);
  // The client looks these constants up by name, so each one has to be in the document under
  // exactly this spelling.
  for (const char* name :
       {"CargoInsurance", "LoanCeiling", "LoanMarkup", "LoanTaxRate", "MinStartingBalance", "ShipInsurance"}) {
    EXPECT_EQ(load.record.constants.count(oStringA(name)), 1u) << name;
  }
  EXPECT_FLOAT_EQ(load.record.constants.at(oStringA("LoanCeiling")), 10000.0f);
  // An unknown commander gives an empty text and not a partial document, so a caller can tell the
  // two apart by emptiness.
  EXPECT_TRUE(CommanderDocument(data, 43).empty());

  std::vector<StatGroup> groups;
  ASSERT_TRUE(ReadStatsReply(oStringA(StatsReply(data.commanders[0]).c_str()), groups));
  ASSERT_EQ(groups.size(), 2u);  // the medals are not statistics
  EXPECT_EQ(std::string(groups[0].title.Text()), "$stat_group_exploration;");

  // data is const here, so the standing and the rank are set in a copy.
  StoreData withStanding = data;
  withStanding.commanders[0].reputations[5] = 0.25f;
  withStanding.commanders[0].rankVazodo = 3;
  FactionStandings standings;
  // The array starts at zero, so a rank the reader does not set would read 0 below and not a
  // leftover value.
  int32_t ranks[IReputation::kRanks] = {};
  ASSERT_TRUE(ReadReputationReply(oStringA(ReputationReply(withStanding.commanders[0]).c_str()), standings, ranks));
  EXPECT_FLOAT_EQ(standings[5], 0.25f);
  // rankVazodo comes out at index 3 of the client's ranks. The value set above is also 3, so index
  // and value look alike here but are separate things.
  EXPECT_EQ(ranks[3], 3);
}

TEST(StandInStore, TheStoreFileKeepsEverythingAndRefusesWhatIsNotAStore) {
  StoreData data = Seed();
  // Each list gets an entry so that the round trip has something to lose: an active bounty, a
  // fine, a voucher with the next voucher id, a negative reputation and a second mission.
  data.commanders[0].bounties.push_back({5, 300, true, 9});
  data.commanders[0].fines.push_back({6, 40, 999, false});
  data.vouchers.push_back({10, 3, 42, 2, 150, "bond"});
  data.nextVoucherId = 11;
  data.commanders[0].reputations[5] = -0.5f;
  // "<" and "&" have a meaning in XML, so these stats come back whole only if the writer escapes
  // them and the reader undoes it.
  data.commanders[0].stats = "a<b&c";
  data.commanders[0].missions.push_back("StandInHeld");
  const std::string text = WriteStoreText(data);
  StoreData again;
  std::string error;
  ASSERT_TRUE(ReadStoreText(text, again, &error)) << error;
  // Writing the store that was read must give the same text again. This one comparison covers
  // every field the writer puts out, without naming them.
  EXPECT_EQ(WriteStoreText(again), text);
  // The held missions keep their order, the seed's own first and the added one after it.
  EXPECT_EQ(again.commanders[0].missions, (std::vector<std::string>{"StandInPiazziDelivery", "StandInHeld"}));

  struct Case {
    const char* what;
    std::string text;
    const char* says = nullptr;  // the error's text, where it is checked
  };
  const char* const kBadName = "a held mission's name is empty or longer than 128 characters";
  std::string badCredits = text;
  // 23 is the length of "<credits>1000</credits>", so the whole element is exchanged. "1x" starts
  // with a digit, which shows that the number must fill the element to its end.
  badCredits.replace(badCredits.find("<credits>1000</credits>"), 23, "<credits>1x</credits>");
  std::string unnamedMission = text;
  // 30 is the length of the element with the mission's name in it. The element stays, with nothing
  // inside.
  unnamedMission.replace(unnamedMission.find("<mission>StandInHeld</mission>"), 30, "<mission></mission>");
  std::string longMission = text;
  // Only the 11 characters of the name are exchanged; the closing tag is part of the search so
  // that the match is the mission element. 129 is one more than the longest name allowed, 128.
  longMission.replace(longMission.find("StandInHeld</mission>"), 11, std::string(129, 'M'));
  const Case cases[] = {
      {"not XML", "<StandInStore><user>"},
      {"another root", "<reply><user/></reply>"},
      {"no user", "<StandInStore/>"},
      {"a number that is not one", badCredits},
      {"a held mission without a name", unnamedMission, kBadName},
      {"a held mission's name of 129 characters", longMission, kBadName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The target starts as a full store, so the last check of the loop can show that a refused
    // text leaves it as it was and does not fill it halfway.
    StoreData kept = data;
    EXPECT_FALSE(ReadStoreText(c.text, kept, &error));
    EXPECT_FALSE(error.empty());
    if (c.says != nullptr) {
      EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    EXPECT_EQ(WriteStoreText(kept), WriteStoreText(data));
  }
}

// The survey masks the store keeps for a commander, in the survey replies'
// "knownSystems" form: they come back whole (a mask with bit 31 set too),
// a store without the element holds none, and a mask the survey routes
// could not answer refuses the file.
TEST(StandInStore, TheStoreKeepsTheCommandersSurveyMasksAndRefusesBadOnes) {
  constexpr uint64_t kE206 = 886069781684;
  // A body's address is its system's address with the body's number added from bit 55 up:
  // 886069781684 + 9 * 2^55 = 324260059240457396. The system's address can therefore be found
  // again inside the address of each body.
  constexpr uint64_t kBody9 = kE206 + (uint64_t{9} << 55);
  StoreData data = Seed();
  const auto& seeded = data.commanders[0].knownSystems;
  // at() throws for a missing key, so the system's presence is asserted before its masks are read.
  ASSERT_EQ(seeded.count(kE206), 1u);
  EXPECT_EQ(seeded.at(kE206).size(), 13u);    // its stars, planets and clusters
  EXPECT_EQ(seeded.at(kE206).at(kBody9), 2);  // scanned, not discovered

  constexpr uint64_t kOther = 1000;
  // Two values at the edges: INT32_MIN is the mask with only bit 31 set, which is negative as a
  // signed number, and the mask 0 belongs to the body numbered 0, whose address equals the
  // system's own.
  data.commanders[0].knownSystems[kOther] = {{kOther + (uint64_t{3} << 55), INT32_MIN}, {kOther, 0}};
  const std::string text = WriteStoreText(data);
  StoreData again;
  std::string error;
  ASSERT_TRUE(ReadStoreText(text, again, &error)) << error;
  EXPECT_EQ(again.commanders[0].knownSystems, data.commanders[0].knownSystems);
  EXPECT_EQ(WriteStoreText(again), text);

  std::string absent = text;
  const size_t from = absent.find("<knownSystems>");
  // 15 is the length of "</knownSystems>", so the cut runs from the opening tag to the end of the
  // closing one. The seed has one commander, so the first match is the right one.
  absent.erase(from, absent.find("</knownSystems>") + 15 - from);
  ASSERT_TRUE(ReadStoreText(absent, again, &error)) << error;
  // again still held the masks of the read before, so the empty map also shows that reading
  // replaces what the target had.
  EXPECT_TRUE(again.commanders[0].knownSystems.empty());

  // These pieces spell the entry for body 3 of system 1000 just as the writer does, since the
  // cases below find and change it by its text.
  const std::string body3 = "<bodyAddr>" + std::to_string(kOther + (uint64_t{3} << 55)) + "</bodyAddr>";
  const std::string entry3 = "<body>" + body3 + "<bitmask>-2147483648</bitmask></body>";
  const std::string system = "<systemAddr>1000</systemAddr>";
  // Gives a copy of the good store text with one piece exchanged. If the piece is not there, the
  // writer's form has changed, and the failed check says so; without it the case would quietly
  // test an unchanged text.
  const auto replaced = [&](const std::string& what, const std::string& with) {
    std::string changed = text;
    const size_t at = changed.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    // replace() throws when its position is npos, so a piece that was not found leaves the copy as
    // it is.
    if (at != std::string::npos) changed.replace(at, what.size(), with);
    return changed;
  };
  struct Case {
    const char* what;
    std::string text;
  };
  // The rows change one thing each in a text that was just read without error. -2147483648 is a
  // valid mask, but 2147483648 is one more than a signed 32-bit number holds. The first row gives
  // body 3 the address bits of the seed's system while it stands under system 1000. The last row
  // gives the seed's system the address 1000, so that this address appears twice.
  const Case cases[] = {
      {"a body of another system",
       replaced(body3, "<bodyAddr>" + std::to_string(kE206 + (uint64_t{3} << 55)) + "</bodyAddr>")},
      {"the unknown mask -1", replaced("<bitmask>-2147483648</bitmask>", "<bitmask>-1</bitmask>")},
      {"a mask above 32 bits", replaced("<bitmask>-2147483648</bitmask>", "<bitmask>2147483648</bitmask>")},
      {"a mask that is not a number", replaced("<bitmask>-2147483648</bitmask>", "<bitmask>2x</bitmask>")},
      {"a body without a mask", replaced("<bitmask>-2147483648</bitmask>", "")},
      {"a body without an address", replaced(body3, "")},
      {"a system without an address", replaced(system, "")},
      {"a body listed twice", replaced(entry3, entry3 + entry3)},
      {"a system listed twice", replaced("<systemAddr>" + std::to_string(kE206) + "</systemAddr>", system)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StoreData kept = data;
    // Emptied for each row, so that the word looked for below must come from this row's own
    // refusal.
    error.clear();
    EXPECT_FALSE(ReadStoreText(c.text, kept, &error));
    EXPECT_NE(error.find("surveyed"), std::string::npos) << error;
    // A refused file leaves the target with all its masks, the good ones of the same text
    // included.
    EXPECT_EQ(WriteStoreText(kept), text);
  }
}

TEST(StandInStore, TheSaveUploadComesBackAsADocumentWithTheSavedShip) {
  StoreData data = Seed();
  // The seed has no save, yet the record is filled from the rest of the document. That makes it a
  // base for the client's own writers to build an upload from.
  Loaded first = LoadDocument(CommanderDocument(data, 42));
  ASSERT_TRUE(first.saveMissing);
  CommanderRecord& record = first.record;
  // These values differ from the seed's, so finding them again in the second load shows they
  // travelled through the upload and were not there before.
  record.transform.frameKey = 123456;
  record.transform.matrix.rows[3][0] = 1000.0;
  record.currentSystem = 123456;
  record.startupState = 60;
  record.lastMarket = 3228;
  record.currentShip->hullDamage = 0.25f;
  record.currentShip->fuelLevel = 0.5f;
  record.currentShip->capacitors[1].pips = 2;
  const std::string upload = BuildSaveUploadFields(record).Text();
  // From here the way is the one the web route takes: the writer's form text, the form parser,
  // then the update on the store.
  ASSERT_EQ(ApplyCommanderUpdate(data, 42, ParseFormFields(upload)), 200);

  const StoredCommander& stored = *data.FindCommander(42);
  EXPECT_EQ(stored.startupState, 60u);
  EXPECT_EQ(stored.lastMarket, 3228u);
  // The ship's state text is kept exactly as the client wrote it, beside the single fields that
  // are taken from it.
  EXPECT_EQ(stored.shipText, std::string(WriteShipStateText(*record.currentShip).Text()));
  // The client counts damage as a fraction, the record counts health up to 1000000: with a damage
  // of 0.25 the rest is 0.75 * 1000000 = 750000.
  EXPECT_EQ(stored.ship.at("health.hull"), "750000");
  // The client's fuel level is a fraction of the tank and the record has the amount: 0.5 becomes
  // 8.000000, so this ship's full tank is 16.
  EXPECT_EQ(stored.ship.at("fuel.lvl"), "8.000000");

  const Loaded second = LoadDocument(CommanderDocument(data, 42));
  // The same reader that returned false for the seed now returns true, as the document has a save
  // to read.
  ASSERT_TRUE(second.ok);
  EXPECT_FALSE(second.saveMissing);
  EXPECT_EQ(second.record.transform.frameKey, 123456u);
  EXPECT_DOUBLE_EQ(second.record.transform.matrix.rows[3][0], 1000.0);
  EXPECT_EQ(second.record.startupState, 60u);
  ASSERT_NE(second.record.currentShip, nullptr);
  // 750000 in the record has to turn back into a damage of 0.25, so this checks the conversion in
  // the other direction.
  EXPECT_FLOAT_EQ(second.record.currentShip->hullDamage, 0.25f);
  EXPECT_FLOAT_EQ(second.record.currentShip->fuelLevel, 0.5f);
  EXPECT_EQ(second.record.currentShip->capacitors[1].pips, 2);
  EXPECT_EQ(second.record.currentShip->fireGroups.size(), 8u);
  EXPECT_EQ(std::string(second.record.currentShip->hullName.Text()), "StandInShip");

  // A bad field keeps nothing of the upload.
  struct Case {
    const char* fields;
    int status;
  };
  // The third row pairs a bad ship text with a good startupState, to show that a good field is not
  // kept when another one is bad. 4294967296 is 2^32, one more than a 32-bit number holds, and -1
  // is below the range.
  const Case cases[] = {
      {"save=ABC&saveFormat=7936", 400}, {"save=&saveFormat=x", 400}, {"ship=ZZ&startupState=1", 400},
      {"startupState=4294967296", 400},  {"marketId=-1", 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    // Each row works on a copy, so one row cannot hide or cause a change in another.
    StoreData copy = data;
    EXPECT_EQ(ApplyCommanderUpdate(copy, 42, ParseFormFields(c.fields)), c.status);
    EXPECT_EQ(WriteStoreText(copy), WriteStoreText(data));
  }
  // The commander is looked up by id, and an unknown one gives 404 although the field itself is
  // fine.
  EXPECT_EQ(ApplyCommanderUpdate(data, 41, ParseFormFields("stats=x")), 404);
}

TEST(StandInStore, CreatingACommanderRefusesTakenAndForbiddenNames) {
  StoreData data = Seed();
  struct Case {
    const char* hexName;
    int status;
  };
  // Names arrive as hex digits, two for each byte. The rows share one store, so their order
  // counts: "JOE" is refused only because the row before it created "Joe". The length limit is in
  // bytes: 22 pass and 23 are refused. An odd number of digits, or a digit that is not hex, is a
  // malformed request with 400 and not a forbidden name with 403.
  const Case cases[] = {
      {"4A6F65", 200},                                          // "Joe"
      {"4A4F45", 402},                                          // "JOE", taken without regard to case
      {"5354414E442D494E2050494C4F54", 402},                    // "STAND-IN PILOT"
      {"", 403},                                                // empty
      {"61646D696E", 403},                                      // "admin", forbidden
      {"41414141414141414141414141414141414141414141", 200},    // 22 bytes
      {"4242424242424242424242424242424242424242424242", 403},  // 23 bytes
      {"4A6F6", 400},
      {"4A6G65", 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hexName);
    const size_t before = data.commanders.size();
    std::string reply;
    EXPECT_EQ(CreateCommander(data, c.hexName, &reply), c.status);
    // Only a 200 may add a commander, and just one; a refusal leaves the count alone.
    EXPECT_EQ(data.commanders.size(), before + (c.status == 200 ? 1 : 0));
  }
  // The seed's pilot is at index 0, so the first commander created is at 1. The reference is taken
  // after the loop, since adding to the vector could move its elements.
  const StoredCommander& joe = data.commanders[1];
  EXPECT_EQ(joe.name, "Joe");
  // The id follows on from the pilot's 42.
  EXPECT_EQ(joe.id, 43u);
  // A new commander starts with the same 1000 credits and the same hull as the seed's pilot, and
  // with no save.
  EXPECT_EQ(joe.credits, 1000);
  EXPECT_EQ(joe.ship.at("name"), "StandInShip");
  EXPECT_TRUE(joe.save.empty());
  UserData user;
  ASSERT_TRUE(ReadUserReply(oStringA(UserReply(data).c_str()), user));
  ASSERT_EQ(user.commanders.size(), 3u);
  EXPECT_EQ(std::string(user.commanders[1].name.Text()), "Joe");
  // Creating a commander also makes it the last one used, so the name in the reply is the later of
  // the two that were accepted.
  EXPECT_EQ(std::string(user.lastCommanderName.Text()), std::string(22, 'A'));
}

TEST(StandInStore, CrimesRaiseBountiesAndFinesAndADeathClearsTheActiveOnes) {
  StoreData data = Seed();
  // An inactive bounty of another faction is put in first, so that the death further down has
  // something it must leave alone.
  data.commanders[0].bounties.push_back({6, 50, false});
  std::string reply;
  EXPECT_EQ(CommitCrime(data, 42, ParseFormFields("factionId=5&minorFactionId=1&crimeType=assault&uid=9"), &reply),
            200);
  EXPECT_EQ(reply, "<crime><type>bounty</type><value>200</value></crime>");
  // The same crime again under another uid. The reply has the value of the one crime, and the sum
  // shows up only in the commander's document.
  EXPECT_EQ(CommitCrime(data, 42, ParseFormFields("factionId=5&minorFactionId=1&crimeType=assault&uid=10"), &reply),
            200);
  EXPECT_EQ(
      CommitCrime(data, 42, ParseFormFields("factionId=5&minorFactionId=1&crimeType=illegalCargo&uid=11"), &reply),
      200);
  EXPECT_EQ(reply, "<crime><type>fine</type><value>300</value></crime>");
  // An unknown crime type and a faction that is not a number are both refused, and neither may add
  // to the sums checked below.
  EXPECT_EQ(CommitCrime(data, 42, ParseFormFields("factionId=5&minorFactionId=1&crimeType=jaywalking&uid=12"), &reply),
            400);
  EXPECT_EQ(CommitCrime(data, 42, ParseFormFields("factionId=x&minorFactionId=1&crimeType=assault&uid=12"), &reply),
            400);

  Loaded load = LoadDocument(CommanderDocument(data, 42));
  ASSERT_TRUE(load.saveMissing);
  // Two assaults at 200 each make 400 for faction 5. The fine is kept apart from the bounties, and
  // the bounty of 50 for faction 6 is listed as inactive.
  EXPECT_EQ(load.record.activeBounties.at(5), 400u);
  EXPECT_EQ(load.record.inactiveBounties.at(6), 50u);
  EXPECT_EQ(load.record.activeFines.at(5).value, 300u);

  // A killer that is not a number is refused, while an empty one is accepted in the next call, as
  // a death need not have a killer.
  EXPECT_EQ(RecordDeath(data, 42, "x", "5"), 400);
  EXPECT_EQ(RecordDeath(data, 42, "", "5,6"), 200);
  const StoredCommander& dead = *data.FindCommander(42);
  EXPECT_FALSE(dead.alive);
  EXPECT_EQ(dead.lastDeathFactions, "5,6");
  // The document is read again after the death, so the checks see what the client would see.
  load = LoadDocument(CommanderDocument(data, 42));
  EXPECT_TRUE(load.record.activeBounties.empty());
  EXPECT_TRUE(load.record.activeFines.empty());
  // Faction 6 is named in the death too, and its bounty still stays because it is inactive.
  EXPECT_EQ(load.record.inactiveBounties.at(6), 50u);
  EXPECT_NE(CommanderDocument(data, 42).find("<alive>0</alive>"), std::string::npos);
}

// The user items of a user list reply by id: "pending/canAccept/ignored".
std::map<uint32_t, std::string> UserList(const std::string& reply, const char* list) {
  std::map<uint32_t, std::string> users;
  XmlDocument document;
  EXPECT_TRUE(document.Parse(oStringA(reply.c_str()), nullptr));
  const XmlElementRef items = document.GetRootRef().FindChild(list);
  // A missing list is reported here. An empty list is valid and gives an empty map, which is how
  // the tests check that the last entry is gone.
  EXPECT_TRUE(items.IsValid()) << reply;
  for (uint32_t i = 0; i < items.CountChildren(nullptr); ++i) {
    const XmlElementRef item = items.GetChild(i);
    // Each flag that is missing from an item gives an empty piece between the slashes, so it
    // cannot be taken for "0".
    users[item.FindChild("user_id").GetTextUInt(0)] =
        std::string(item.FindChild("pending").GetText(oStringA()).Text()) + "/" +
        item.FindChild("canAccept").GetText(oStringA()).Text() + "/" +
        item.FindChild("ignored").GetText(oStringA()).Text();
  }
  return users;
}

TEST(StandInStore, FriendsIgnoresAndGroupsChangeAsTheScreenAsks) {
  StoreData data = Seed();
  // User 8 is a settled friend. User 9 has sent a request: it is pending, and canAccept is 1
  // because the answer is ours to give.
  EXPECT_EQ(UserList(FriendsReply(data), "friends"), (std::map<uint32_t, std::string>{{8, "0/0/0"}, {9, "1/1/0"}}));
  std::string reply;
  // Accepting the received request, sending one, dropping a friend.
  EXPECT_EQ(ChangeFriend(data, ParseFormFields("user=9&transactionType=invite"), &reply), 200);
  // The same word "invite" accepts a request that was received and sends one where there is none.
  // Here user 10 is new, so the entry is pending, and canAccept stays 0 because the other side has
  // to answer.
  EXPECT_EQ(ChangeFriend(data, ParseFormFields("user=10&transactionType=invite"), &reply), 200);
  EXPECT_EQ(ChangeFriend(data, ParseFormFields("user=8&transactionType=uninvite"), &reply), 200);
  // reply is the one of the last change, and it has the whole list, so all three changes can be
  // read from it.
  EXPECT_EQ(UserList(reply, "friends"), (std::map<uint32_t, std::string>{{9, "0/0/0"}, {10, "1/0/0"}}));
  // Neither a user the store does not know nor an unknown transaction type is accepted.
  EXPECT_EQ(ChangeFriend(data, ParseFormFields("user=99&transactionType=invite"), &reply), 400);
  EXPECT_EQ(ChangeFriend(data, ParseFormFields("user=9&transactionType=befriend"), &reply), 400);

  EXPECT_EQ(ChangeIgnore(data, ParseFormFields("user=10&transactionType=ignore"), &reply), 200);
  EXPECT_EQ(UserList(reply, "ignored"), (std::map<uint32_t, std::string>{{10, "0/0/1"}}));
  // Ignoring a user does not end the friendship or the request. The entry stays in the friends
  // list and only its third flag changes.
  EXPECT_EQ(UserList(FriendsReply(data), "friends").at(10), "1/0/1");
  EXPECT_EQ(ChangeIgnore(data, ParseFormFields("user=10&transactionType=unignore"), &reply), 200);
  EXPECT_EQ(UserList(reply, "ignored").size(), 0u);

  // The own group: refused until enabled, then invitations and answers.
  EXPECT_EQ(ChangeGroup(data, ParseFormFields("user=9&transactionType=invite"), &reply), 400);
  // Enabling the group comes first, as the same invitation was refused a moment before.
  // Auto-accept is off, so an invited user stays pending until the answer is given.
  EXPECT_EQ(ChangeOwnGroupStatus(data, ParseFormFields("privateGroupEnabled=1&privateGroupAutoAccept=0"), &reply), 200);
  EXPECT_EQ(ChangeGroup(data, ParseFormFields("user=9&transactionType=invite"), &reply), 200);
  EXPECT_EQ(UserList(reply, "members"), (std::map<uint32_t, std::string>{{9, "1/1/0"}}));
  EXPECT_EQ(ChangeGroup(data, ParseFormFields("user=9&transactionType=accept"), &reply), 200);
  // 7 is the seed user's own id, so this is the roster of the own group; after the answer, user 9
  // is a full member with no flag left.
  EXPECT_EQ(UserList(RosterReply(data, 7), "members"), (std::map<uint32_t, std::string>{{9, "0/0/0"}}));
  // Joining the group that invited us, then leaving it.
  EXPECT_EQ(ChangeGroup(data, ParseFormFields("user=8&transactionType=join"), &reply), 200);
  UserData user;
  ASSERT_TRUE(ReadUserReply(oStringA(UserReply(data).c_str()), user));
  ASSERT_EQ(user.privateGroups.count(8), 1u);
  EXPECT_FALSE(user.privateGroups[8].pending);
  // The seed's group of user 8 had 2 members, and joining it makes 3.
  EXPECT_EQ(user.privateGroups[8].members, 3u);
  EXPECT_EQ(user.privateGroups.count(7), 1u);
  EXPECT_EQ(ChangeGroup(data, ParseFormFields("user=8&transactionType=leave"), &reply), 200);
  // The same UserData is read into again, so a group that was left must also disappear from what
  // the earlier read had put there.
  ASSERT_TRUE(ReadUserReply(oStringA(UserReply(data).c_str()), user));
  EXPECT_EQ(user.privateGroups.count(8), 0u);
  // The flag takes 0 or 1; 2 is refused and not read as "on".
  EXPECT_EQ(ChangeOwnGroupStatus(data, ParseFormFields("privateGroupEnabled=2&privateGroupAutoAccept=0"), &reply), 400);

  // The last argument limits the search to users whose private group is enabled, which is why user
  // 9 is left out here.
  const std::string search = SearchReply(data, "stand-in", true);
  EXPECT_NE(search.find("<user>8</user>"), std::string::npos);
  EXPECT_EQ(search.find("<user>9</user>"), std::string::npos);
  // The search does not regard upper and lower case, and the display name goes out as hex digits,
  // as the names in the user reply do.
  EXPECT_NE(SearchReply(data, "TRADER", false).find("<displayname>5374616E642D696E20547261646572</displayname>"),
            std::string::npos);
}

TEST(StandInStore, TwoStoresOnOneFileSeeEachOthersChanges) {
  test_support::TempFolder folder("standin_store_");
  ASSERT_TRUE(folder.Made());
  const std::string path = folder.Path() + "/store.xml";
  std::string error;
  EXPECT_EQ(Store::OpenFile(path, std::string(), &error), nullptr);  // a new file needs a seed
  EXPECT_FALSE(error.empty());
  // The first store creates the file from the seed. The second is opened without one, which works
  // because the file is there by then.
  std::unique_ptr<Store> first = Store::OpenFile(path, STANDIN_PILOT_SEED, &error);
  ASSERT_NE(first, nullptr) << error;
  std::unique_ptr<Store> second = Store::OpenFile(path, std::string(), &error);
  ASSERT_NE(second, nullptr) << error;
  // The function's return value decides whether the change is written, so the status is turned
  // into true only for a commander that was created.
  first->Change([](StoreData& data) { return CreateCommander(data, "4A6F65", nullptr) == 200; });
  EXPECT_NE(second->Snapshot().FindCommander(43), nullptr);
  // The commander was created through the other store, so this change must start from the file's
  // present state and not from what the second store read when it was opened.
  second->Change([](StoreData& data) {
    data.FindCommander(43)->credits = 5;
    return true;
  });
  // A change that fails is not written.
  first->Change([](StoreData& data) {
    data.FindCommander(43)->credits = 99;
    return false;
  });
  // The credits were set to 99 before the function returned false. Both stores still show 5, so
  // the change is dropped for the store that made it as well, not only left out of the file.
  EXPECT_EQ(second->Snapshot().FindCommander(43)->credits, 5);
  EXPECT_EQ(first->Snapshot().FindCommander(43)->credits, 5);

  std::ofstream(folder.Path() + "/other.xml") << "<reply/>";
  // A seed is of use only where no file exists yet; a file that is there but is not a store is
  // refused even with one.
  EXPECT_EQ(Store::OpenFile(folder.Path() + "/other.xml", STANDIN_PILOT_SEED, &error), nullptr);
}

// A mission's pay goes to the commander the last commander name names,
// else to the first; without commanders the change itself is the answer.
TEST(StandInStore, MissionCreditsGoToThePlayingCommander) {
  StoreData seed = Seed();
  ASSERT_FALSE(seed.commanders.empty());
  // A second commander is needed so that the named one and the first can be two different
  // commanders.
  ASSERT_EQ(CreateCommander(seed, "4A6F65", nullptr), 200);
  ASSERT_GE(seed.commanders.size(), 2u);
  struct Case {
    const char* what;
    std::string last;
    size_t paid;  // the index of the commander paid
  };
  const Case cases[] = {
      {"the named one", seed.commanders[1].name, 1},
      {"no name: the first", "", 0},
      {"an unknown name: the first", "Nobody", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StoreData data = seed;
    data.lastCommanderName = c.last;
    // The seed's pilot already holds a mission, and the new commander may not be left with any by
    // chance either. All lists are emptied and only the commander expected to be paid gets one.
    for (StoredCommander& commander : data.commanders) commander.missions.clear();
    data.commanders[c.paid].missions = {"StandInHeld"};
    Store store(data);
    EXPECT_EQ(store.PlayingCommanderMissions(), std::vector<std::string>{"StandInHeld"});
    // The pay may be negative and the call returns the new balance: 1000 - 300 = 700.
    EXPECT_EQ(store.CreditPlayingCommander(-300), data.commanders[c.paid].credits - 300);
    const StoreData after = store.Snapshot();
    for (size_t i = 0; i < after.commanders.size(); ++i) {
      // The other commander's credits are checked too, so paying the wrong one, or both, fails.
      EXPECT_EQ(after.commanders[i].credits, data.commanders[i].credits - (i == c.paid ? 300 : 0)) << i;
    }
    // An ended mission leaves the playing commander alone, once.
    EXPECT_FALSE(store.DropPlayingCommanderMission("StandInOther"));
    EXPECT_TRUE(store.DropPlayingCommanderMission("StandInHeld"));
    EXPECT_TRUE(store.PlayingCommanderMissions().empty());
    // The second drop finds nothing and returns false, so a caller can tell from the result
    // whether the mission was still held.
    EXPECT_FALSE(store.DropPlayingCommanderMission("StandInHeld"));
  }
  StoreData empty = seed;
  empty.commanders.clear();
  Store none(empty);
  // With no commander the balance counts from 0, so the change of 1500 is returned as it came. The
  // mission calls answer with an empty list and false.
  EXPECT_EQ(none.CreditPlayingCommander(1500), 1500);
  EXPECT_TRUE(none.PlayingCommanderMissions().empty());
  EXPECT_FALSE(none.DropPlayingCommanderMission("StandInHeld"));
}

// The island server program opens the same store file and sees what the
// web API side changed.
TEST(StandInStore, TheIslandServerProgramSharesTheStoreFile) {
  test_support::TempFolder folder("standin_store_island_");
  ASSERT_TRUE(folder.Made());
  const std::string path = folder.Path() + "/store.xml";
  std::string error;
  std::unique_ptr<Store> store = Store::OpenFile(path, STANDIN_PILOT_SEED, &error);
  ASSERT_NE(store, nullptr) << error;
  // The new credits and the new commander are made in one change, and both are written only if the
  // creation succeeds.
  store->Change([](StoreData& data) {
    data.FindCommander(42)->credits = 1234;
    return CreateCommander(data, "4A6F65", nullptr) == 200;
  });
  // The program reads its commands from standard input, so printf types them for it. popen reads
  // only standard output; "2>&1" adds the error messages to it.
  const std::string command =
      "printf 'commanders\\nquit\\n' | " + std::string(ISLANDSERVER_PATH) + " --store " + path + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  // The output is read to its end before pclose, which waits for the command to finish. The status
  // of a shell pipeline is that of its last command, so 0 here speaks for the server and not for
  // printf.
  EXPECT_EQ(pclose(pipe), 0) << output;
  // The line has the credits of the change above and not the seed's 1000, so the program did read
  // the shared file.
  EXPECT_NE(output.find("commander 42 credits 1234 debt 0 alive 1 save 0 digits name STAND-IN PILOT"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("commander 43 credits 1000 debt 0 alive 1 save 0 digits name Joe"), std::string::npos);
  EXPECT_NE(output.find("commanders end"), std::string::npos);

  // With the mission templates the server restores the missions the
  // playing commander holds (the seed's pilot again, not the new one), and
  // names one it has no template for.
  store->Change([](StoreData& data) {
    data.lastCommanderName = "STAND-IN PILOT";
    // A mission name without a template is added beside the seed's own, so one run shows both the
    // restored and the refused case.
    data.FindCommander(42)->missions.push_back("StandInNowhere");
    return true;
  });
  // "quit" is the only command here, so the lines about the missions come from the program's start
  // and not from an answer to a command.
  const std::string held = "printf 'quit\\n' | " + std::string(ISLANDSERVER_PATH) + " --store " + path +
                           " --missions " + STANDIN_MISSIONS + " 2>&1";
  pipe = popen(held.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  output.clear();
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  EXPECT_EQ(pclose(pipe), 0) << output;
  EXPECT_NE(output.find("mission held StandInPiazziDelivery restored\n"), std::string::npos) << output;
  EXPECT_NE(output.find("mission held StandInNowhere not restored: no mission template \"StandInNowhere\"\n"),
            std::string::npos)
      << output;

  // Neither the file nor a seed is there, so the program has to give up with an error status. Its
  // input is /dev/null, so it could not wait for commands if it started after all.
  const std::string missing =
      std::string(ISLANDSERVER_PATH) + " --store " + folder.Path() + "/none.xml < /dev/null 2>&1";
  pipe = popen(missing.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  output.clear();
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  EXPECT_NE(pclose(pipe), 0);
  EXPECT_NE(output.find("no seed was given"), std::string::npos) << output;
}

// Sends one request over the loopback address and returns the client's result, which is empty when
// no answer came. The body goes out only with a PUT; a GET leaves it aside.
httplib::Result Call(webapi_standin::StandIn& server, const std::string& method, const std::string& pathAndQuery,
                     const std::string& body = std::string()) {
  httplib::Client client("127.0.0.1", server.Port());
  const httplib::Headers headers = {{"User-Agent", "VQGame/7.0"}, {"Accept", "application/xml"}, {"Request-Time", "1"}};
  // Some paths here have no query of their own, so the closing fields are joined with "?" or "&"
  // as needed.
  const std::string target =
      "/1.5/vantor/" + pathAndQuery + (pathAndQuery.find('?') == std::string::npos ? "?" : "&") + "machineId=m&oTime=1";
  if (method == "PUT") return client.Put(target, headers, body, "application/x-www-form-urlencoded");
  return client.Get(target, headers);
}

// The web API stand-in starts its survey routes from the store's masks
// and the fixtures' level-2 keys: the seeded commander's system answers its
// masks and its key, a commander the store gives no masks knows nothing,
// and a key file that does not parse, or whose key is 0, gives no key.
TEST(StandInStore, TheWebApiStandInStartsItsSurveyFromTheStoreAndTheFixtures) {
  test_support::TempFolder fixtures("standin_survey_keys_");
  ASSERT_TRUE(fixtures.Made());
  // The folders below the fixtures repeat the method and the path of the request, and the file's
  // name is the system's address.
  const std::string keys = fixtures.Path() + "/GET/1.5/vantor/survey/info/lite";
  std::filesystem::create_directories(keys);
  // One good key and four ways to have none: a key of 0, a key that is not a number, a document
  // whose root is never closed, and a file name that is not an address.
  const std::pair<const char*, const char*> files[] = {
      {"886069781684.xml", "<survey><systemKey>1306518708</systemKey></survey>"},
      {"1000.xml", "<survey><systemKey>0</systemKey></survey>"},
      {"1001.xml", "<survey><systemKey>12x</systemKey></survey>"},
      {"1002.xml", "<survey><systemKey>5</systemKey>"},
      {"10x3.xml", "<survey><systemKey>5</systemKey></survey>"},
  };
  for (const auto& [name, text] : files) std::ofstream(keys + "/" + name) << text;
  StoreData data = Seed();
  // The second commander is a copy of the first with another id and no masks, so a difference
  // between their answers can only come from the masks.
  data.commanders.push_back(data.commanders[0]);
  data.commanders[1].id = 43;
  data.commanders[1].name = "UNSURVEYED";
  data.commanders[1].knownSystems.clear();
  Store store(data);
  webapi_standin::StandIn::Options options;
  options.sessionFields = false;
  options.store = &store;
  options.fixtures = fixtures.Path();
  // The files and the store's masks are ready before the server is built, as its survey takes them
  // over when it starts.
  webapi_standin::StandIn server(options);

  // The address is that of body 9 in the seeded system, 886069781684 + 9 * 2^55, with the mask 2
  // that the seed gives it.
  const std::string body9 = "<bodyAddr>324260059240457396</bodyAddr><bitmask>2</bitmask>";
  const httplib::Result known = Call(server, "GET", "survey/info?cmdrId=42&systemAddr=886069781684");
  ASSERT_TRUE(known);
  EXPECT_EQ(known->status, 200);
  EXPECT_NE(known->body.find("<systemAddr>886069781684</systemAddr>"), std::string::npos) << known->body;
  EXPECT_NE(known->body.find(body9), std::string::npos) << known->body;
  // The survey inside the server is asked directly as well: it has all 13 masks of the system, not
  // just the one looked for in the reply.
  EXPECT_EQ(server.Survey().Masks(42, 886069781684).size(), 13u);
  const httplib::Result none = Call(server, "GET", "survey/info?cmdrId=43&systemAddr=886069781684");
  ASSERT_TRUE(none);
  // Knowing nothing about a system is an ordinary answer, a 200 without any body in it, and not an
  // error.
  EXPECT_EQ(none->status, 200);
  EXPECT_EQ(none->body.find("<body>"), std::string::npos) << none->body;

  struct Case {
    const char* system;
    int status;
    const char* reply;
  };
  // A system without a key gets 204 and an empty body. 1003 has no file under its own address, and
  // "10x3.xml" must not be taken for it.
  const Case cases[] = {
      {"886069781684", 200, "<survey><systemKey>1306518708</systemKey></survey>"},
      {"1000", 204, ""},
      {"1001", 204, ""},
      {"1002", 204, ""},
      {"1003", 204, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.system);
    const httplib::Result key = Call(server, "GET", std::string("survey/info/lite?cmdrId=42&systemAddr=") + c.system);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->status, c.status);
    EXPECT_EQ(key->body, c.reply);
  }
}

TEST(StandInStore, TheWebApiStandInServesTheStore) {
  Store store(Seed());
  webapi_standin::StandIn::Options options;
  options.sessionFields = false;
  options.store = &store;
  webapi_standin::StandIn server(options);
  struct Case {
    const char* method;
    const char* path;
    const char* body;
    int status;
    const char* replyHas;
  };
  // The rows run in order on one store. The update with inDanger alone must leave the stats and
  // startupState of the update before it, which the GET rows after it check. "%3D" in the form
  // body is an escaped "=", so the stats are kept as "kills=3". The same name created twice gives
  // 200 and then 402. A friend invitation is taken by GET as well as by PUT, and repeating it is
  // no error. The death names commander 43, the one created above.
  const Case cases[] = {
      {"GET", "user", "", 200, "<displayName>5374616E642D696E20506C61796572</displayName>"},
      {"GET", "commander?cmdrId=42", "", 200, "<name>5354414E442D494E2050494C4F54</name>"},
      {"GET", "commander", "", 400, ""},
      {"GET", "commander?cmdrId=4x", "", 400, ""},
      {"GET", "commander?cmdrId=41", "", 404, ""},
      {"PUT", "commander/login?cmdrId=42", "", 200, "<ok/>"},
      {"PUT", "commander?cmdrId=42", "stats=kills%3D3&startupState=60", 200, "<ok/>"},
      {"PUT", "commander?cmdrId=42", "inDanger=1", 200, "<ok/>"},
      {"GET", "commander?cmdrId=42", "", 200, "<inDanger>1</inDanger>"},
      {"GET", "commander?cmdrId=42", "", 200, "<stats>kills=3</stats><startupState>60</startupState>"},
      {"PUT", "commander/create?cmdrName=4A6F65", "", 200, "<name>4A6F65</name>"},
      {"PUT", "commander/create?cmdrName=4A6F65", "", 402, ""},
      {"PUT", "commander/create?cmdrName=41444D494E", "", 403, ""},
      {"GET", "commander/stats?cmdrId=42", "", 200, "<name>exploration</name>"},
      {"GET", "commander/reputation?cmdrId=42", "", 200, "<reputations></reputations>"},
      {"PUT", "crime/commit?cmdrId=42&factionId=5&minorFactionId=1&crimeType=murder&uid=3", "", 200,
       "<type>bounty</type><value>1000</value>"},
      {"PUT", "commander/death?cmdrId=42&killer=43", "5", 200, "<ok/>"},
      {"GET", "commander?cmdrId=42", "", 200, "<alive>0</alive>"},
      {"GET", "user/friends", "", 200, "<user_id>8</user_id>"},
      {"GET", "user/friends?user=10&transactionType=invite", "", 200, "<user_id>10</user_id>"},
      {"PUT", "user/friends?user=10&transactionType=invite", "", 200, "<user_id>10</user_id>"},
      {"PUT", "user/ignore?user=9&transactionType=ignore", "", 200, "<user_id>9</user_id>"},
      {"GET", "user/ignore", "", 200, "<user_id>9</user_id>"},
      {"GET", "user/privategroup?user=8", "", 200, "<user_id>9</user_id>"},
      {"GET", "user/search?user=Wing&justPrivateGroupEnabled=1", "", 200, "<user>8</user>"},
      {"PUT", "user", "privateGroupEnabled=1&privateGroupAutoAccept=1", 200, "<id>7</id><name>5374616E"},
      {"PUT", "user/privategroup?user=10&transactionType=invite", "", 200, "<user_id>10</user_id>"},
      {"PUT", "commander/logout?cmdrId=42", "", 200, "<ok/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    const httplib::Result result = Call(server, c.method, c.path, c.body);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status);
    // An empty replyHas is found in any body, so for the refusals this check passes and the status
    // alone decides.
    EXPECT_NE(result->body.find(c.replyHas), std::string::npos) << result->body;
  }
  // The killer came in the query of the death request and the factions in its body; this shows the
  // query field reached the store.
  EXPECT_EQ(store.Snapshot().FindCommander(42)->lastKiller, "43");
  // Scripted failures go before the store.
  server.ScriptOnce("1.5/vantor/commander", 503);
  // The same request was answered with 200 in the run above, so the 503 can only come from the
  // script. It is used up by this one call, and the next request reaches the store again.
  const httplib::Result failed = Call(server, "GET", "commander?cmdrId=42");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 503);
  const httplib::Result after = Call(server, "GET", "commander?cmdrId=42");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 200);
}

}  // namespace
