// The readers of the web API's commander and user lists: the account's
// commanders (in the user document and the commander replies) and the users
// of the friends, group-member and ignore lists and of user searches. Names
// travel as hexadecimal (two digits a byte) and are decoded here.
//
// The replies are outside data: an entry without its fields, with a name
// that is not hexadecimal or not printable once decoded, or with a user id
// that is not an unsigned 32-bit decimal number is skipped. A reply that
// does not parse changes nothing (except that the list and set readers
// empty their output first). Called on the thread that owns the lists.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "src/core/text/string.h"

class XmlElementRef;

struct CommanderEntry {
  uint64_t id = 0;
  oStringA name;
  int64_t credits = 0;
};

struct UserEntry {
  // state: 2 not pending (a friend or member), 1 pending and acceptable, 0
  // pending and not acceptable.
  static constexpr uint8_t kPendingRefused = 0;
  static constexpr uint8_t kPendingAcceptable = 1;
  static constexpr uint8_t kAccepted = 2;
  // change: 2 new, or newly accepted; 1 otherwise.
  static constexpr int32_t kChanged = 1;
  static constexpr int32_t kNew = 2;

  oStringA name;
  uint8_t state = kAccepted;
  uint8_t presenceAuto = 0;
  uint8_t ignored = 0;
  oStringA lastLocation;
  int32_t change = kNew;
  bool presenceChanged = false;
};

using UserMap = std::unordered_map<uint32_t, UserEntry>;
using UserIdSet = std::unordered_set<uint32_t>;

// Empties the list, then appends one entry per child of element that has
// "id", "name" (hexadecimal of printable text) and "credits" (signed, its
// base taken from its prefix), in document order.
void ReadCommanderList(const XmlElementRef& element, std::vector<CommanderEntry>& list);

// Reads the root's "commanders" into the list and answers true; false, the
// list unchanged, when the text does not parse or has no "commanders".
bool ParseCommanderDocument(const oStringA& text, std::vector<CommanderEntry>& list);

// Updates the map from the root's first of "users", "friends", "members"
// and "ignored": every child with "user_id" and "name" sets that user's
// fields (UserEntry); users not listed are left as they were.
void ParseUserList(const oStringA& text, UserMap& users);

// Empties the set, then inserts the "user_id" of every child of the root's
// "users" that has a valid one.
void ParseUserIdSet(const oStringA& text, UserIdSet& ids);
