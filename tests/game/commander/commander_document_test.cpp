// The commander document reader: a complete document with its save blob,
// the no-save outcome, required elements, the last system's key, list
// items that spoil their list, the constants and every failure text.
#include <gtest/gtest.h>

#include <string>

#include "game/commander/commander_document.h"
#include "game/commander/save_blob.h"
#include "game/commander/ship_record.h"
#include "tests/game/commander/commander_fixtures.h"

namespace {

using commander_test::CommanderParts;
using commander_test::Document;
using commander_test::RecordingSink;
using commander_test::With;
using commander_test::Without;

// Writes a record through WriteSaveBlob, so the tests here feed the reader a blob made by the
// project's own writer. The frame key 123456, the origin (10, 20, 30) in row 3 and the docked
// bytes {4, 5} are the values that the complete-document test expects back.
std::string SavedBlob() {
  CommanderRecord record;
  record.transform.frameKey = 123456;
  record.transform.matrix.rows[3][0] = 10.0;
  record.transform.matrix.rows[3][1] = 20.0;
  record.transform.matrix.rows[3][2] = 30.0;
  record.dockedState = {4, 5};
  return WriteSaveBlob(record).Text();
}

// What one read works on. saveMissing starts true, so the checks that expect false pass only if
// the reader clears it, on success and on failure alike.
struct Load {
  CommanderRecord record;
  RecordingSink sink;
  bool saveMissing = true;
  bool ok = false;
};

// Use a fresh Load for each call: the sink appends its reports and the record keeps whatever the
// last read put there, so a reused one would mix two results.
void Read(const std::string& text, Load& load) {
  load.ok = ReadCommanderDocument(load.record, text.data(), text.size(), &load.saveMissing, &load.sink, 1000);
}

TEST(CommanderDocument, ACompleteDocumentFillsTheRecord) {
  Load load;
  Read(Document(CommanderParts(SavedBlob())), load);
  ASSERT_TRUE(load.ok);
  EXPECT_FALSE(load.saveMissing);
  EXPECT_TRUE(load.sink.reports.empty());
  const CommanderRecord& r = load.record;
  EXPECT_EQ(r.id, 42u);
  // The document carries the name as hexadecimal bytes: 53 54 41 4E 44 becomes "STAND".
  EXPECT_EQ(std::string(r.name.Text()), "STAND-IN PILOT");
  EXPECT_EQ(r.credits, 1000);
  EXPECT_EQ(r.debt, -5);
  EXPECT_EQ(r.currentSystem, 123456u);
  EXPECT_EQ(r.currentSystemKey, 77u);
  EXPECT_EQ(r.lastSystemKey, 88u);
  EXPECT_EQ(r.lastMarket, 3228u);
  EXPECT_TRUE(r.docked);
  EXPECT_FALSE(r.inDangerOrDead);
  EXPECT_EQ(std::string(r.statsText.Text()), "kills=3");
  EXPECT_EQ(r.startupState, 4u);
  // The fixture spells these elements Combat, trade and EXPLORE, so the three values arrive only
  // if the names are matched without regard to case.
  EXPECT_EQ(r.ranks.combat, 2u);
  EXPECT_EQ(r.ranks.trade, 3u);
  EXPECT_EQ(r.ranks.explore, 4u);
  ASSERT_EQ(r.ships.size(), 2u);
  EXPECT_EQ(r.ships[0].id, 8u);
  EXPECT_EQ(r.ships[0].lastSystemAddress, 99u);
  // The second ship has no id element, which leaves its id with all bits set, not 0.
  EXPECT_EQ(r.ships[1].id, ~0u);
  // The first permit in the document is 65537, or 0x10001. Cut to 16 bits it becomes 1.
  EXPECT_EQ(r.systemHyperspacePermits, (std::vector<uint16_t>{1, 2}));
  EXPECT_EQ(r.regionHyperspacePermits, std::vector<uint16_t>{9});
  // The active element picks the map: faction 5 has active 1 and lands here, faction 6 has active
  // 0 and goes to the inactive bounties.
  EXPECT_EQ(r.activeBounties.at(5), 300u);
  EXPECT_EQ(r.inactiveBounties.at(6), 20u);
  EXPECT_EQ(r.activeFines.at(5).value, 40u);
  EXPECT_EQ(r.activeFines.at(5).expires, 999u);
  // The constants hold three elements but two names. LoanRate comes first as 0.5 and then as 0.25,
  // and the later value wins; "x1" is no number and reads as 0.
  ASSERT_EQ(r.constants.size(), 2u);
  EXPECT_EQ(r.constants.at(oStringA("LoanRate")), 0.25f);
  EXPECT_EQ(r.constants.at(oStringA("Bad")), 0.0f);
  ASSERT_NE(r.currentShip, nullptr);
  EXPECT_EQ(std::string(r.currentShip->hullName.Text()), "StandInShipLight");
  // The transform and the docked state come out of the save blob, not out of elements of their
  // own.
  EXPECT_EQ(r.transform.frameKey, 123456u);
  EXPECT_EQ(r.transform.matrix.rows[3][2], 30.0);
  EXPECT_EQ(r.dockedState, (std::vector<uint8_t>{4, 5}));
}

// An empty save returns false just as a failure does. What tells the two apart is saveMissing
// staying true with no report sent, while the record is still filled from the other elements.
TEST(CommanderDocument, AnEmptySaveFillsTheRecordAndReportsNothing) {
  Load load;
  Read(Document(CommanderParts("")), load);
  EXPECT_FALSE(load.ok);
  EXPECT_TRUE(load.saveMissing);
  EXPECT_TRUE(load.sink.reports.empty());
  EXPECT_EQ(load.record.id, 42u);
  EXPECT_NE(load.record.currentShip, nullptr);
  EXPECT_TRUE(load.record.dockedState.empty());
}

// The flag is the danger flag or the reverse of alive, so only alive without danger gives false.
// The rows also mix "1" and "0" with "true" and "false", which must read the same.
TEST(CommanderDocument, DangerAndLifeMakeInDangerOrDead) {
  struct Case {
    const char* alive;
    const char* danger;
    bool inDangerOrDead;
  };
  const Case kCases[] = {{"true", "false", false}, {"0", "false", true}, {"1", "1", true}, {"false", "true", true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.alive) + "/" + c.danger);
    auto parts = With(CommanderParts(SavedBlob()), "alive", std::string("<alive>") + c.alive + "</alive>");
    parts = With(parts, "inDanger", std::string("<inDanger>") + c.danger + "</inDanger>");
    Load load;
    Read(Document(parts), load);
    ASSERT_TRUE(load.ok);
    EXPECT_EQ(load.record.inDangerOrDead, c.inDangerOrDead);
  }
}

// Without the element, the key depends on the two system addresses. The fixture has 123456 for
// both, so the current system's key 77 is taken over; with 654321 as the last system they differ
// and the key becomes 0.
TEST(CommanderDocument, AnAbsentLastSystemKeyFollowsTheSystems) {
  const auto withoutKey = Without(CommanderParts(""), "lastSystemKey");
  Load same;
  Read(Document(withoutKey), same);
  EXPECT_TRUE(same.saveMissing);
  EXPECT_EQ(same.record.lastSystemKey, 77u);
  Load other;
  Read(Document(With(withoutKey, "lastSystem", "<lastSystem>654321</lastSystem>")), other);
  EXPECT_TRUE(other.saveMissing);
  EXPECT_EQ(other.record.lastSystemKey, 0u);
}

// One bad item empties its list but does not fail the load. In the first case factions 1 and 2 are
// valid, one active and one inactive, and the value 0 of faction 3 still costs both. The third
// case lacks the faction id, and the fine has an expiry of 0.
TEST(CommanderDocument, AnInvalidListItemDropsItsWholeList) {
  struct Case {
    const char* name;
    const char* element;
  };
  const Case kCases[] = {
      {"bounties",
       "<bounties><b><faction_id>1</faction_id><value>5</value><active>1</active></b>"
       "<b><faction_id>2</faction_id><value>5</value><active>0</active></b>"
       "<b><faction_id>3</faction_id><value>0</value><active>1</active></b></bounties>"},
      {"bounties", "<bounties><b><faction_id>18446744073709551614</faction_id><value>5</value></b></bounties>"},
      {"bounties", "<bounties><b><value>5</value><active>1</active></b></bounties>"},
      {"fines",
       "<fines><f><faction_id>1</faction_id><value>5</value><active>1</active><expires>0</expires></f></fines>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.element);
    Load load;
    Read(Document(With(CommanderParts(SavedBlob()), c.name, c.element)), load);
    EXPECT_TRUE(load.ok);
    // The list that was not replaced keeps the fixture's entries, so checking all three maps shows
    // that a bad bounty leaves the fines alone and a bad fine leaves the bounties alone.
    const bool bounties = std::string(c.name) == "bounties";
    EXPECT_EQ(load.record.activeBounties.empty(), bounties);
    EXPECT_EQ(load.record.inactiveBounties.empty(), bounties);
    EXPECT_EQ(load.record.activeFines.empty(), !bounties);
  }
}

TEST(CommanderDocument, FailuresAndTheirTexts) {
  const std::string blob = SavedBlob();
  // The empty second argument drops the constants from their usual place beside the commander; the
  // insert then puts them inside it, where the reader must not accept them.
  std::string constantsInside = Document(CommanderParts(blob), "");
  constantsInside.insert(constantsInside.find("</commander>"), "<constants/>");
  struct Case {
    const char* what;
    std::string text;
    const char* report;
  };
  // A missing commander element has a text of its own, while a missing or unreadable child shares
  // "missingdata". "4G" has a character that is no hexadecimal digit and "414" ends in half a
  // byte. The short save holds four bytes, no more than the checksum alone takes in BlobOf.
  const Case kCases[] = {
      {"no commander", "<reply><other/><constants/></reply>", "type=missingnode"},
      {"no credits", Document(Without(CommanderParts(blob), "credits")), "type=missingdata"},
      {"no save", Document(Without(CommanderParts(blob), "save")), "type=missingdata"},
      {"no constants", Document(CommanderParts(blob), ""), "type=missingdata"},
      {"constants inside the commander", constantsInside, "type=missingdata"},
      {"a name that is not hexadecimal", Document(With(CommanderParts(blob), "name", "<name>4G</name>")),
       "type=missingdata"},
      {"an odd name", Document(With(CommanderParts(blob), "name", "<name>414</name>")), "type=missingdata"},
      {"old save format", Document(With(CommanderParts(blob), "saveFormat", "<saveFormat>12</saveFormat>")),
       "type=oldformat"},
      {"a short save", Document(With(CommanderParts(blob), "save", "<save>00112233</save>")), "type=tooshort"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Load load;
    Read(c.text, load);
    EXPECT_FALSE(load.ok);
    EXPECT_FALSE(load.saveMissing);
    // Stops the test here if the count is wrong, since the next lines index the first report.
    ASSERT_EQ(load.sink.reports.size(), 1u);
    EXPECT_EQ(load.sink.reports[0].first, FailureSink::kSaveEventCode);
    EXPECT_EQ(load.sink.reports[0].second, c.report);
  }
  // A missing element leaves the record as it was.
  Load load;
  // In the document id and credits come before the missing stats. Both must still hold their old
  // values, 17 and ~0ull, so the record may not be filled step by step while elements are still
  // being checked.
  load.record.credits = 17;
  Read(Document(Without(CommanderParts(blob), "stats")), load);
  EXPECT_EQ(load.record.credits, 17);
  EXPECT_EQ(load.record.id, ~0ull);
}

// The element is never closed, so parsing fails. The report carries the reply's own bytes: '<',
// 'a' and '>' are 3C, 61 and 3E.
TEST(CommanderDocument, BadXmlReportsTheReplyInHexadecimal) {
  Load load;
  Read("<a>", load);
  EXPECT_FALSE(load.ok);
  ASSERT_EQ(load.sink.reports.size(), 1u);
  EXPECT_EQ(load.sink.reports[0].second, "type=badxml&doc=3C613E");
  // A null sink hears nothing and nothing breaks.
  bool saveMissing = true;
  CommanderRecord record;
  EXPECT_FALSE(ReadCommanderDocument(record, "<a>", 3, &saveMissing, nullptr, 1000));
  EXPECT_FALSE(saveMissing);
}

// 41 and 42 are the bytes of "AB". The empty save makes the read return the no-save outcome, with
// the name filled in regardless.
TEST(CommanderDocument, TheNameIsDecodedFromItsBytes) {
  Load load;
  Read(Document(With(CommanderParts(""), "name", "<name>4142</name>")), load);
  EXPECT_TRUE(load.saveMissing);
  EXPECT_EQ(std::string(load.record.name.Text()), "AB");
}

}  // namespace
