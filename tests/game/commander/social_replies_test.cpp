// The social replies as the friends and new commander screens read them:
// the user lists (states, kinds, presence, the list chosen), the private
// groups, the user search, the commander replies and the user id set.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "game/commander/user_reply.h"

namespace {

// Builds one user item for the list tests, which wrap items in a reply, run a reader on it and
// check the stored result. Names travel as pairs of hexadecimal digits, so 4A6F65 is read as
// "Joe". User lists are merged into a map that the caller keeps between replies, while the
// commander, group and search readers replace what they are given. The extra text goes inside the
// item, after the name.
std::string Item(const char* id, const char* name, const char* extra = "") {
  return std::string("<u><user_id>") + id + "</user_id><name>" + name + "</name>" + extra + "</u>";
}

// State 2 means not pending, 1 a pending request that can be accepted, and 0 a pending one that
// cannot. canAccept is tested here just for pending users.
TEST(UserList, StatesComeFromPendingAndCanAccept) {
  struct Case {
    const char* extra;
    uint8_t state;
  };
  const Case cases[] = {
      {"", 2},
      {"<pending>0</pending>", 2},
      {"<pending>1</pending>", 1},  // no "canAccept": a request we can accept
      {"<pending>1</pending><canAccept>1</canAccept>", 1},
      {"<pending>1</pending><canAccept>0</canAccept>", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    // A fresh map for each case keeps user 9 new; in a shared map the second case would find the
    // user already stored and could give another kind.
    FriendMap users;
    ASSERT_TRUE(
        ReadUserList(oStringA(("<r><friends>" + Item("9", "4A6F65", c.extra) + "</friends></r>").c_str()), users));
    // Checked before indexing, because operator[] would add an empty entry for a missing user.
    ASSERT_EQ(users.count(9), 1u);
    EXPECT_EQ(std::string(users[9].name.Text()), "Joe");
    EXPECT_EQ(users[9].state, c.state);
    EXPECT_EQ(users[9].kind, 2u);  // new
  }
}

// Kind compares a reply with what the map already holds, so both reads must use the same map in
// this order.
TEST(UserList, KindsPresenceAndTheUsersLeftOut) {
  FriendMap users;
  ASSERT_TRUE(ReadUserList(oStringA(("<r><friends>" + Item("1", "41", "<pending>1</pending>") +
                                     Item("2", "42", "<presence>auto</presence><lastLocation>Sol</lastLocation>") +
                                     Item("3", "43", "<pending>1</pending>") + "</friends></r>")
                                        .c_str()),
                           users));
  EXPECT_TRUE(users[2].presenceAuto);
  EXPECT_EQ(std::string(users[2].lastLocation.Text()), "Sol");
  // A user seen for the first time does not count as changed, even with presence on.
  EXPECT_FALSE(users[2].presenceChanged);
  // 1: pending, now a friend (2); 2: a friend still (1), presence now
  // off; 3: still pending (1); 4: new (2); 5 gone from the reply, kept.
  users[5].name = oStringA("E");
  ASSERT_TRUE(ReadUserList(oStringA(("<r><members>" + Item("1", "41") + Item("2", "42", "<ignored>1</ignored>") +
                                     Item("3", "43", "<pending>1</pending>") + Item("4", "44") + "</members></r>")
                                        .c_str()),
                           users));
  // User 1 was already known, but going from pending to friend makes the entry count as new again.
  EXPECT_EQ(users[1].kind, 2u);
  EXPECT_EQ(users[1].state, 2u);
  EXPECT_EQ(users[2].kind, 1u);
  // The second reply has no presence element for user 2, which reads as off and so differs from
  // the stored value.
  EXPECT_TRUE(users[2].presenceChanged);
  EXPECT_TRUE(users[2].ignored);
  EXPECT_EQ(users[3].kind, 1u);
  EXPECT_EQ(users[4].kind, 2u);
  // The name is compared because indexing alone would create an entry for 5; the text proves that
  // the old one survived.
  EXPECT_EQ(std::string(users[5].name.Text()), "E");
}

TEST(UserList, TheFirstListIsReadAndBadItemsOrRepliesChangeNothing) {
  FriendMap users;
  // "users" comes before "friends" whatever the order in the reply.
  ASSERT_TRUE(ReadUserList(
      oStringA(("<r><friends>" + Item("1", "41") + "</friends><users>" + Item("2", "42") + "</users></r>").c_str()),
      users));
  // Only one list is taken from a reply, so the friend next to the chosen list is not stored.
  EXPECT_EQ(users.count(1), 0u);
  EXPECT_EQ(users.count(2), 1u);
  // Odd digits, a non-hexadecimal name, no id: skipped.
  ASSERT_TRUE(ReadUserList(
      oStringA(("<r><ignored>" + Item("3", "4A6") + Item("4", "ZZ") + "<u><name>41</name></u></ignored></r>").c_str()),
      users));
  // The reply still counts as read, although each of its items was skipped.
  EXPECT_EQ(users.size(), 1u);
  // The first reply does not parse; the second does, but has no list that the reader knows. Both
  // return false and leave the map as it was.
  for (const char* reply : {"not xml", "<r><other/></r>"}) {
    EXPECT_FALSE(ReadUserList(oStringA(reply), users));
    EXPECT_EQ(users.size(), 1u);
  }
}

TEST(UserList, IdsThatAreNoNumberNamesThatAreNotTextAndOtherPresencesAreRefused) {
  FriendMap users;
  // Planted as a trap: "abc" or an empty id read as 0, or 4294967296 wrapped to 32 bits, would
  // replace this name with "A".
  users[0].name = oStringA("Zero");
  // 410A has valid digits but decodes to "A" and a line feed, so user 7 is refused for a name that
  // is not plain text.
  ASSERT_TRUE(ReadUserList(
      oStringA(("<r><friends>" + Item("abc", "41") + Item("-1", "41") + Item("4294967296", "41") + Item("", "41") +
                Item("7", "410A") + Item("8", "42", "<presence>Auto</presence>") + "</friends></r>")
                   .c_str()),
      users));
  // Only user 8 is stored; user 0 keeps its entry; "Auto" is not "auto".
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(std::string(users[0].name.Text()), "Zero");
  ASSERT_EQ(users.count(8), 1u);
  EXPECT_FALSE(users[8].presenceAuto);
}

TEST(CommanderReplies, TheCommanderDocumentReplacesTheListAndTheIdSetIsRefilled) {
  // The old entry must be gone after a good reply, which shows that the list is replaced and not
  // added to.
  std::vector<CommanderSummary> list{{1, oStringA("Old"), 0}};
  ASSERT_TRUE(
      ReadCommanderDocument(oStringA("<r><commanders><c><id>2</id><name>416E6E</name><credits>0x10</credits></c>"
                                     "<c><id>3</id><name>416</name><credits>1</credits></c><c><id>4</id><name>4279</"
                                     "name><credits>-250</credits></c>"
                                     "</commanders></r>"),
                            list));
  ASSERT_EQ(list.size(), 2u);  // the odd-digit name left out, the rest in order
  EXPECT_EQ(std::string(list[0].name.Text()), "Ann");
  // Credits accept a hexadecimal form, 0x10 being 16, as well as negative amounts.
  EXPECT_EQ(list[0].credits, 16);
  EXPECT_EQ(list[1].id, 4u);
  EXPECT_EQ(list[1].credits, -250);
  // One reply lacks the commanders list and the other is cut off. In both cases the earlier list
  // stays, unlike in the group and search readers.
  for (const char* reply : {"<r><users/></r>", "<r><commanders>"}) {
    SCOPED_TRACE(reply);
    EXPECT_FALSE(ReadCommanderDocument(oStringA(reply), list));
    EXPECT_EQ(list.size(), 2u);
  }

  // The 99 must vanish, since the set is emptied before it is filled.
  std::set<uint32_t> ids{99};
  ReadUserIdSet(oStringA("<r><users><u><user_id>3</user_id></u><u/><u><user_id>x</user_id></u>"
                         "<u><user_id>4</user_id></u></users><friends><u><user_id>5</user_id></u></friends></r>"),
                ids);
  // Items with no id or a non-numeric one are skipped, and 5 is absent because it stands in a
  // separate friends list.
  EXPECT_EQ(ids, (std::set<uint32_t>{3, 4}));
  // An unreadable reply leaves the set empty instead of keeping the old ids.
  ReadUserIdSet(oStringA("not xml"), ids);
  EXPECT_TRUE(ids.empty());
}

TEST(SocialReplies, GroupsSearchesAndCreatedCommanders) {
  PrivateGroups groups;
  ASSERT_TRUE(ReadPrivateGroupsReply(
      oStringA("<r><privategroups><g><id>7</id><name>4A6F65</name><numberOfMembers>2</numberOfMembers>"
               "<pending>1</pending><canAccept>1</canAccept></g><g><id>8</id><name>4</name>"
               "<numberOfMembers>1</numberOfMembers><pending>0</pending></g></privategroups></r>"),
      groups));
  // Group 8 is left out: its name is a single hexadecimal digit, which is half a character.
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_TRUE(groups[7].pending);
  EXPECT_TRUE(groups[7].canAccept);
  EXPECT_FALSE(ReadPrivateGroupsReply(oStringA("<r/>"), groups));
  EXPECT_TRUE(groups.empty());  // emptied first, even by a bad reply

  std::vector<UserSearchResult> found{{1, oStringA("old"), 0}};
  ASSERT_TRUE(ReadUserSearchReply(
      oStringA("<r><users><u><user>12</user><displayname>4A6F65</displayname><numberOfMembers>3</numberOfMembers></u>"
               "<u><user>13</user><displayname>41</displayname></u><u><user>14</user><displayname>414</displayname>"
               "<numberOfMembers>0</numberOfMembers></u></users></r>"),
      found));
  // User 13 has no member count and user 14 has an odd number of name digits, so just user 12
  // remains. The old entry is gone too.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].userId, 12u);
  EXPECT_EQ(std::string(found[0].name.Text()), "Joe");
  EXPECT_EQ(found[0].members, 3u);
  EXPECT_FALSE(ReadUserSearchReply(oStringA("<<"), found));
  // As with the groups, a failed search leaves no earlier results behind.
  EXPECT_TRUE(found.empty());

  const std::vector<CommanderSummary> made =
      ReadCreatedCommanders(oStringA("<r><commanders><c><id>43</id><name>4A6F65</name><credits>-5</credits></c>"
                                     "<c><id>44</id><name>4G</name><credits>1</credits></c></commanders></r>"));
  // The second commander is dropped because G is not a hexadecimal digit.
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].id, 43u);
  EXPECT_EQ(made[0].credits, -5);
  // The result comes back by value with no success flag, so a bad or empty reply looks the same as
  // one that lists no commanders.
  EXPECT_TRUE(ReadCreatedCommanders(oStringA("<r/>")).empty());
  EXPECT_TRUE(ReadCreatedCommanders(oStringA("")).empty());
}

}  // namespace
