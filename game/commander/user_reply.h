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
// text is not whole pairs of hexadecimal digits.
bool DecodeHexName(const oStringA& text, oStringA* name);

// The private group items of a "privategroups" element into the map
// (cleared first); bad items are skipped.
void ReadPrivateGroups(const XmlElementRef& list, PrivateGroups& groups);

// True when the reply was accepted into the user data.
bool ReadUserReply(const oStringA& reply, UserData& data);
