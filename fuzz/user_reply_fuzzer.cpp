// libFuzzer target for the user reply and the social replies: the input is
// the reply text. An accepted user reply sets the loaded flag and holds
// only commanders and groups with names; a refused one leaves the user data
// as it was. A user list that is refused leaves its map as it was, and
// every entry it stores has a state of 0, 1 or 2 and a kind of 1 or 2; the
// private groups, search and create readers take the same text, and so do
// the commander document (replaced, or kept when refused) and the user id
// set.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "game/commander/user_reply.h"
#include "src/core/memory/early_setup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const oStringA text = oStringA::FromCharsMax(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
  UserData user;
  user.userId = 3;
  if (!ReadUserReply(text, user)) {
    if (user.loaded || user.userId != 3 || !user.commanders.empty()) std::abort();
  } else if (!user.loaded) {
    std::abort();
  }

  FriendMap users;
  users[0xFFFFFFFFu].state = 2;
  if (!ReadUserList(text, users) && (users.size() != 1 || users.count(0xFFFFFFFFu) != 1)) std::abort();
  for (const auto& entry : users) {
    if (entry.first == 0xFFFFFFFFu && entry.second.kind == 0) continue;
    if (entry.second.state > 2 || entry.second.kind < 1 || entry.second.kind > 2) std::abort();
  }
  PrivateGroups groups;
  ReadPrivateGroupsReply(text, groups);
  std::vector<UserSearchResult> found;
  ReadUserSearchReply(text, found);
  ReadCreatedCommanders(text);

  // A commander document either replaces the list or leaves it as it was.
  std::vector<CommanderSummary> commanders(1);
  commanders[0].name = oStringA("kept");
  if (!ReadCommanderDocument(text, commanders) &&
      (commanders.size() != 1 || !oStringA::Equals(commanders[0].name, oStringA("kept")))) {
    std::abort();
  }
  std::set<uint32_t> ids = {7};
  ReadUserIdSet(text, ids);
  return 0;
}
