// The user data of the account and the reply of the "user" request that
// fills it: "user" ("id", "commsID", hexadecimal "displayName"; all
// required), "commanders" (items with "id", hexadecimal "name" and
// "credits"; an incomplete item or a bad name is skipped), "privategroups"
// (items with "id", hexadecimal "name", "numberOfMembers" and "pending",
// optionally "canAccept") and the optional hexadecimal "lastCommanderName".
//
// Bad input: the reply is outside data. It is accepted only when "user",
// "commanders" and "privategroups" and the three user values are there;
// then every value is replaced together and the loaded flag set, otherwise
// nothing changes. Names that are not whole pairs of hexadecimal digits
// are refused.
//
// Pure functions; game thread by use.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "game/interfaces/commander_data_service.h"
#include "src/core/text/string.h"

class XmlElementRef;

struct UserData {
  bool loaded = false;
  uint32_t userId = 0;
  uint64_t commsId = 0;
  oStringA displayName;
  oStringA lastCommanderName;
  std::vector<CommanderSummary> commanders;
  PrivateGroups privateGroups;
};

// The name of a hexadecimal text (bytes up to a zero byte); false when the
// text is not whole pairs of hexadecimal digits or a byte before the zero
// is a control byte.
bool DecodeHexName(const oStringA& text, oStringA* name);

// A user id: decimal digits only, within 32 bits; false otherwise.
bool ReadUserId(const XmlElementRef& element, uint32_t* id);

// The private group items of a "privategroups" element into the map
// (cleared first); bad items are skipped.
void ReadPrivateGroups(const XmlElementRef& list, PrivateGroups& groups);

// True when the reply was accepted into the user data.
bool ReadUserReply(const oStringA& reply, UserData& data);

// The commander items of a "commanders" element, appended to `out`
// (incomplete items and bad names skipped).
void ReadCommanderSummaries(const XmlElementRef& list, std::vector<CommanderSummary>& out);

// A user list reply (friends list, group roster, blocked list): the first
// of the root's "users", "friends", "members" and "ignored". Items need
// "user_id" (decimal, within 32 bits) and a hexadecimal "name"; "presence"
// (exactly "auto"), "lastLocation", "pending" (false when absent), "canAccept" (true
// when absent) and "ignored" are optional. Entries are stored or replaced;
// users the reply leaves out stay. False, changing nothing, when the reply
// does not parse or holds no list.
bool ReadUserList(const oStringA& reply, FriendMap& users);

// The private groups reply: the root's "privategroups" into the map, which
// is cleared first (and stays empty when the reply does not parse).
bool ReadPrivateGroupsReply(const oStringA& reply, PrivateGroups& groups);

// The user search reply: the root's "users", items with "user",
// hexadecimal "displayname" and "numberOfMembers". The results are
// emptied first; bad items are skipped.
bool ReadUserSearchReply(const oStringA& reply, std::vector<UserSearchResult>& results);

// A commander reply: the root's "commanders" replaces the list (its
// storage freed) and true; false, the list unchanged, when the reply does
// not parse or has none.
bool ReadCommanderDocument(const oStringA& reply, std::vector<CommanderSummary>& commanders);

// The commander create reply: the root's "commanders" into a new list
// (empty when the reply does not parse or has none).
std::vector<CommanderSummary> ReadCreatedCommanders(const oStringA& reply);

// A user id reply: the set is emptied, then holds the valid "user_id" of
// every child of the root's "users".
void ReadUserIdSet(const oStringA& reply, std::set<uint32_t>& ids);
