// The commander and user lists: hex-decoded names, skipped entries, user
// states and change marks, the id set.
#include "game/galaxyserver/user_lists.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// "Ann", "Bob", "Cy".
constexpr const char* kAnn = "416E6E";
// Names travel as two hexadecimal digits for each character, so six digits make three letters.
constexpr const char* kBob = "426F62";

// The id is passed as text so that tests can also send ids that are not numbers or do not fit. The
// extra text is raw XML placed after the name, inside the same entry.
std::string User(const char* id, const char* name, const char* extra = "") {
  return std::string("<u><user_id>") + id + "</user_id><name>" + name + "</name>" + extra + "</u>";
}

// The list name becomes the tag around the entries, which is what the parser chooses by.
std::string List(const char* list, const std::string& users) {
  return std::string("<r><") + list + ">" + users + "</" + list + "></r>";
}

// Updates the given map in place, so calling it twice on one map shows how a new reply is compared
// with the stored entries.
void Parse(const std::string& text, UserMap& users) { ParseUserList(oStringA(text.c_str()), users); }

// The list starts with an old entry, id 9. Ending with exactly ids 1 and 6 shows that a good reply
// replaces the content instead of adding to it.
TEST(CommanderList, KeepsValidEntriesInOrderAndSkipsTheRest) {
  std::vector<CommanderEntry> list = {CommanderEntry{9, oStringA("old"), 1}};
  const char* text =
      "<r><commanders>"
      "<c><id>1</id><name>416E6E</name><credits>0x10</credits></c>"
      "<c><id>2</id><name>416E6</name><credits>5</credits></c>"  // odd digit count
      "<c><id>3</id><name>41ZZ</name><credits>5</credits></c>"   // not hexadecimal
      "<c><id>4</id><name>410A</name><credits>5</credits></c>"   // decodes to a control byte
      "<c><id>5</id><name>426F62</name></c>"                     // no credits
      "<c><id>6</id><name>4379</name><credits>-250</credits></c>"
      "</commanders></r>";
  ASSERT_TRUE(ParseCommanderDocument(oStringA(text), list));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, 1u);
  EXPECT_STREQ(list[0].name.Text(), "Ann");
  // Credits may be written in hexadecimal with a prefix: 0x10 is read as 16.
  EXPECT_EQ(list[0].credits, 16);
  EXPECT_EQ(list[1].id, 6u);
  EXPECT_STREQ(list[1].name.Text(), "Cy");
  EXPECT_EQ(list[1].credits, -250);

  // A reply without "commanders", or not XML, leaves the list.
  EXPECT_FALSE(ParseCommanderDocument(oStringA("<r><users/></r>"), list));
  // The tag is there but never closed, so the document fails to parse before any entry could
  // replace the list.
  EXPECT_FALSE(ParseCommanderDocument(oStringA("<r><commanders>"), list));
  EXPECT_EQ(list.size(), 2u);
}

TEST(UserList, StatesFromPendingAndCanAccept) {
  // A missing or false "pending" means accepted, whatever "canAccept" says. When pending is true,
  // a missing "canAccept" counts as yes. Both "TRUE" and "1" are read as true.
  const struct {
    const char* flags;
    uint8_t state;
  } cases[] = {
      {"", UserEntry::kAccepted},
      {"<pending>false</pending><canAccept>false</canAccept>", UserEntry::kAccepted},
      {"<pending>true</pending>", UserEntry::kPendingAcceptable},
      {"<pending>TRUE</pending><canAccept>1</canAccept>", UserEntry::kPendingAcceptable},
      {"<pending>1</pending><canAccept>false</canAccept>", UserEntry::kPendingRefused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    // A fresh map for each case, so the user is always unknown before and must come out as kNew.
    UserMap users;
    Parse(List("friends", User("7", kAnn, c.flags)), users);
    // Checked first because operator[] on the map would create a default entry for a missing user.
    ASSERT_EQ(users.count(7), 1u);
    EXPECT_EQ(users[7].state, c.state);
    EXPECT_EQ(users[7].change, UserEntry::kNew);
    EXPECT_FALSE(users[7].presenceChanged);
  }
}

// The first reply stores users 1, 2 and 3 as accepted, pending acceptable and pending refused. The
// later replies show that the mark depends on the stored state: a known user is marked new again
// when the state rises to accepted, and changed when it stays or falls.
TEST(UserList, ChangeMarksAndPresenceAgainstTheStoredEntry) {
  UserMap users;
  Parse(List("friends",
             User("1", kAnn, "<presence>auto</presence><ignored>true</ignored><lastLocation>Sol</lastLocation>") +
                 User("2", kBob, "<pending>true</pending>") +
                 User("3", kBob, "<pending>true</pending><canAccept>false</canAccept>")),
        users);
  ASSERT_EQ(users.size(), 3u);
  EXPECT_STREQ(users[1].name.Text(), "Ann");
  EXPECT_EQ(users[1].presenceAuto, 1);
  EXPECT_EQ(users[1].ignored, 1);
  EXPECT_STREQ(users[1].lastLocation.Text(), "Sol");

  // Listed again, all as friends; "Auto" is not "auto".
  Parse(List("friends", User("1", kAnn, "<presence>Auto</presence>") + User("2", kBob) + User("3", kBob)), users);
  EXPECT_EQ(users[1].change, UserEntry::kChanged);  // was 2, still 2
  // The comparison is case-sensitive, so the stored 1 drops to 0, and that difference sets
  // presenceChanged.
  EXPECT_EQ(users[1].presenceAuto, 0);
  EXPECT_TRUE(users[1].presenceChanged);
  // The second reply has no "ignored" element, and the missing value resets the flag instead of
  // keeping the old one.
  EXPECT_EQ(users[1].ignored, 0);
  EXPECT_EQ(users[2].change, UserEntry::kNew);  // was 1
  EXPECT_EQ(users[3].change, UserEntry::kNew);  // was 0
  // User 2 had no presence in either reply, so a new state alone does not count as a presence
  // change.
  EXPECT_FALSE(users[2].presenceChanged);

  // Going back to pending is a change, not new.
  Parse(List("friends", User("2", kBob, "<pending>true</pending>")), users);
  EXPECT_EQ(users[2].change, UserEntry::kChanged);
  EXPECT_EQ(users[2].state, UserEntry::kPendingAcceptable);
}

TEST(UserList, ReadsTheFirstListAndSkipsBadEntries) {
  UserMap users;
  // User 0 is a trap for bad ids. Text such as "abc" could be misread as 0, and 4294967296 is 2 to
  // the power 32, which wraps to 0 in 32 bits. Either would overwrite this name.
  users[0].name = "zero";
  Parse("<r><friends>" + User("5", kBob) + "</friends><users>" + User("4", kAnn) + User("abc", kBob) +
            User("-1", kBob) + User("4294967296", kBob) + User("6", "4") + "<u><user_id>8</user_id></u></users></r>",
        users);
  // "users" wins over "friends"; the non-numeric, negative and too large
  // ids and the bad name are skipped, so user 0 keeps its entry.
  EXPECT_EQ(users.size(), 2u);
  EXPECT_STREQ(users[0].name.Text(), "zero");
  EXPECT_STREQ(users[4].name.Text(), "Ann");

  // The remaining list names are read too, each adding to the same map.
  const struct {
    const char* list;
    uint32_t id;
  } lists[] = {{"members", 10}, {"ignored", 11}};
  for (const auto& c : lists) {
    SCOPED_TRACE(c.list);
    Parse(List(c.list, User(std::to_string(c.id).c_str(), kAnn)), users);
    EXPECT_EQ(users.count(c.id), 1u);
  }
  // A document that does not parse leaves the map as it was.
  const size_t before = users.size();
  Parse("<r><friends>", users);
  EXPECT_EQ(users.size(), before);
}

// The set is rebuilt on each call: 99 is gone, the entries with no id or a non-numeric id are
// skipped, and 5 is left out because it is not under "users".
TEST(UserIdSet, EmptiedThenFilledFromUsers) {
  UserIdSet ids = {99};
  ParseUserIdSet(oStringA("<r><users><u><user_id>3</user_id></u><u/><u><user_id>x</user_id></u>"
                          "<u><user_id>4</user_id></u></users><friends><u><user_id>5</user_id></u></friends></r>"),
                 ids);
  EXPECT_EQ(ids, (UserIdSet{3, 4}));
  // Unlike the commander and user lists, the set does not survive a bad document, because it is
  // emptied first.
  ParseUserIdSet(oStringA("not xml"), ids);
  EXPECT_TRUE(ids.empty());
}

}  // namespace
