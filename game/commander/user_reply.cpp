/*
 * Turns XML replies into user data and into friend, group, search, commander and id lists. A
 * reader parses the text, finds its list under the root and walks the children; an unusable child
 * is skipped and the rest still count. Names pass through DecodeHexName, and ids that key the
 * friend map or fill the id set pass through ReadUserId. The readers differ in what a failed reply
 * leaves behind: some empty their output before parsing, others touch it only once the reply has
 * proved usable.
 */
#include "game/commander/user_reply.h"

#include <utility>

#include "src/core/text/byte_buffer.h"
#include "src/core/text/hex.h"
#include "src/core/xml/xml_document.h"

// Writes *name only on success, so a refused text leaves the caller's string as it was. "416200FF"
// gives "Ab": the loop ends at the zero byte and FF is not looked at. "4109" is refused for the
// tab, 0x09.
bool DecodeHexName(const oStringA& text, oStringA* name) {
  oByteBuffer bytes;
  if (!HexDecodeBytes(text, bytes)) return false;
  oStringA out;
  for (uint32_t i = 0; i < bytes.Size() && bytes.Data()[i] != 0; ++i) {
    // Control bytes would reach the screens and the log as they are.
    const uint8_t byte = bytes.Data()[i];
    // Bytes from 0x80 up pass unchanged, so names are not limited to ASCII.
    if (byte < 0x20 || byte == 0x7F) return false;
    out.AppendChar(static_cast<char>(byte));
  }
  *name = out;
  return true;
}

bool ReadUserId(const XmlElementRef& element, uint32_t* id) {
  const oStringA text = element.GetText(oStringA());
  // Ten digits are enough for 4294967295, the largest 32-bit value. Even 9999999999 fits the
  // 64-bit sum, so the loop cannot overflow and one range check after it is enough. Leading zeros
  // count towards the ten.
  if (text.IsEmpty() || text.Length() > 10) return false;
  uint64_t value = 0;
  for (int32_t i = 0; i < text.Length(); ++i) {
    const char ch = text[static_cast<uint32_t>(i)];
    if (ch < '0' || ch > '9') return false;
    value = value * 10 + static_cast<uint64_t>(ch - '0');
  }
  // Catches ten-digit values that are too large: 4294967296 passes the length test and stops here,
  // before the cast would turn it into 0.
  if (value > 0xFFFFFFFFull) return false;
  *id = static_cast<uint32_t>(value);
  return true;
}

void ReadPrivateGroups(const XmlElementRef& list, PrivateGroups& groups) {
  groups.clear();
  const uint32_t count = list.CountChildren(nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    const XmlElementRef item = list.GetChild(i);
    const XmlElementRef id = item.FindChild("id");
    const XmlElementRef name = item.FindChild("name");
    const XmlElementRef members = item.FindChild("numberOfMembers");
    const XmlElementRef pending = item.FindChild("pending");
    // "canAccept" is left out of this test because an item may lack it; it then counts as false,
    // unlike in ReadUserList, where a missing one counts as true.
    if (!id.IsValid() || !name.IsValid() || !members.IsValid() || !pending.IsValid()) continue;
    GroupEntry entry;
    if (!DecodeHexName(name.GetText(oStringA()), &entry.name)) continue;
    entry.members = members.GetTextUInt(0);
    entry.pending = pending.GetTextBool(false);
    entry.canAccept = item.FindChild("canAccept").GetTextBool(false);
    // When two items carry the same id, the later one replaces the earlier.
    groups[id.GetTextUInt(0)] = entry;
  }
}

// Appends without clearing, so the caller decides what the list holds beforehand: ReadUserReply
// passes the list of a fresh UserData, ReadCommanderDocument one it has just emptied.
void ReadCommanderSummaries(const XmlElementRef& list, std::vector<CommanderSummary>& out) {
  const uint32_t count = list.CountChildren(nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    const XmlElementRef item = list.GetChild(i);
    const XmlElementRef commanderId = item.FindChild("id");
    const XmlElementRef name = item.FindChild("name");
    const XmlElementRef credits = item.FindChild("credits");
    if (!commanderId.IsValid() || !name.IsValid() || !credits.IsValid()) continue;
    CommanderSummary summary;
    if (!DecodeHexName(name.GetText(oStringA()), &summary.name)) continue;
    // The fallback is all ones and not 0, which keeps an unreadable id apart from an id of 0.
    summary.id = commanderId.GetTextUInt64(~0ull);
    summary.credits = credits.GetTextInt64(0);
    out.push_back(std::move(summary));
  }
}

bool ReadUserReply(const oStringA& reply, UserData& data) {
  XmlDocument document;
  if (!document.Parse(reply, nullptr) || document.Root() == nullptr) return false;
  const XmlElementRef root = document.GetRootRef();
  const XmlElementRef user = root.FindChild("user");
  const XmlElementRef commanders = root.FindChild("commanders");
  const XmlElementRef groups = root.FindChild("privategroups");
  if (!user.IsValid() || !commanders.IsValid() || !groups.IsValid()) return false;
  const XmlElementRef id = user.FindChild("id");
  const XmlElementRef commsId = user.FindChild("commsID");
  const XmlElementRef displayName = user.FindChild("displayName");
  if (!id.IsValid() || !commsId.IsValid() || !displayName.IsValid()) return false;
  // Everything is gathered in a local value and moved over at the end, so any return before that
  // leaves the caller's data whole, its loaded flag included.
  UserData next;
  if (!DecodeHexName(displayName.GetText(oStringA()), &next.displayName)) return false;
  next.userId = id.GetTextUInt(0);
  next.commsId = commsId.GetTextUInt64(0);
  ReadCommanderSummaries(commanders, next.commanders);
  ReadPrivateGroups(groups, next.privateGroups);
  const XmlElementRef last = root.FindChild("lastCommanderName");
  // The last commander's name is optional: a bad one ends up empty and does not refuse the reply,
  // whereas a bad display name does.
  if (last.IsValid() && !DecodeHexName(last.GetText(oStringA()), &next.lastCommanderName)) {
    next.lastCommanderName = oStringA();
  }
  next.loaded = true;
  data = std::move(next);
  return true;
}

bool ReadUserList(const oStringA& reply, FriendMap& users) {
  XmlDocument document;
  if (!document.Parse(reply, nullptr) || document.Root() == nullptr) return false;
  const XmlElementRef root = document.GetRootRef();
  XmlElementRef list;
  // The order decides when a reply holds several of these: with both "users" and "friends"
  // present, only "users" is read.
  for (const char* name : {"users", "friends", "members", "ignored"}) {
    list = root.FindChild(name);
    if (list.IsValid()) break;
  }
  if (!list.IsValid()) return false;
  const uint32_t count = list.CountChildren(nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    const XmlElementRef item = list.GetChild(i);
    const XmlElementRef id = item.FindChild("user_id");
    const XmlElementRef name = item.FindChild("name");
    if (!id.IsValid() || !name.IsValid()) continue;
    FriendEntry entry;
    if (!DecodeHexName(name.GetText(oStringA()), &entry.name)) continue;
    const bool pending = item.FindChild("pending").GetTextBool(false);
    const XmlElementRef canAccept = item.FindChild("canAccept");
    const bool acceptable = canAccept.IsValid() ? canAccept.GetTextBool(true) : true;
    // 2 is a settled entry, 1 a pending one that can be accepted, 0 a pending one that cannot.
    // "canAccept" has no effect unless the entry is pending.
    entry.state = !pending ? 2 : (acceptable ? 1 : 0);
    entry.presenceAuto = item.FindChild("presence").GetText(oStringA()).EqualsCString("auto");
    entry.ignored = item.FindChild("ignored").GetTextBool(false);
    entry.lastLocation = item.FindChild("lastLocation").GetText(oStringA());
    // An id that is not a number must not land on user 0 and replace it.
    uint32_t userId = 0;
    if (!ReadUserId(id, &userId)) continue;
    // The stored entry has to be looked up before the assignment below overwrites it, as kind and
    // presenceChanged both compare against it.
    const auto old = users.find(userId);
    const bool known = old != users.end();
    // Kind is 2 for a user not yet in the map and for one who has just reached state 2; otherwise
    // it is 1. A user going from state 1 to 2 gets kind 2, and the next reply with state 2 again
    // gives kind 1.
    entry.kind = known && (entry.state != 2 || old->second.state == 2) ? 1 : 2;
    // Stays false for a user seen for the first time, even one whose presence is "auto", since
    // there is nothing to compare with.
    entry.presenceChanged = known && old->second.presenceAuto != entry.presenceAuto;
    users[userId] = std::move(entry);
  }
  return true;
}

bool ReadPrivateGroupsReply(const oStringA& reply, PrivateGroups& groups) {
  // ReadPrivateGroups clears the map as well, but it is not reached on the failure returns; this
  // clear covers those.
  groups.clear();
  XmlDocument document;
  if (!document.Parse(reply, nullptr) || document.Root() == nullptr) return false;
  const XmlElementRef list = document.GetRootRef().FindChild("privategroups");
  if (!list.IsValid()) return false;
  ReadPrivateGroups(list, groups);
  return true;
}

bool ReadUserSearchReply(const oStringA& reply, std::vector<UserSearchResult>& results) {
  // Emptied before the parse, so a false return comes with no results and not with those of an
  // earlier search.
  results.clear();
  XmlDocument document;
  if (!document.Parse(reply, nullptr) || document.Root() == nullptr) return false;
  const XmlElementRef list = document.GetRootRef().FindChild("users");
  if (!list.IsValid()) return false;
  const uint32_t count = list.CountChildren(nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    const XmlElementRef item = list.GetChild(i);
    const XmlElementRef id = item.FindChild("user");
    const XmlElementRef name = item.FindChild("displayname");
    const XmlElementRef members = item.FindChild("numberOfMembers");
    if (!id.IsValid() || !name.IsValid() || !members.IsValid()) continue;
    UserSearchResult result;
    if (!DecodeHexName(name.GetText(oStringA()), &result.name)) continue;
    result.userId = id.GetTextUInt(0);
    result.members = members.GetTextUInt(0);
    results.push_back(std::move(result));
  }
  return true;
}

bool ReadCommanderDocument(const oStringA& reply, std::vector<CommanderSummary>& commanders) {
  XmlDocument document;
  if (!document.Parse(reply, nullptr) || document.Root() == nullptr) return false;
  const XmlElementRef list = document.GetRootRef().FindChild("commanders");
  if (!list.IsValid()) return false;
  // Runs only after the list was found, which keeps the old commanders on failure. Swapping with a
  // temporary releases the storage, where clear() would keep the capacity.
  std::vector<CommanderSummary>().swap(commanders);
  ReadCommanderSummaries(list, commanders);
  return true;
}

std::vector<CommanderSummary> ReadCreatedCommanders(const oStringA& reply) {
  std::vector<CommanderSummary> commanders;
  // The result can be ignored: the list starts empty and a refused reply does not touch it. The
  // caller therefore cannot tell a refused reply from one without commanders.
  ReadCommanderDocument(reply, commanders);
  return commanders;
}

void ReadUserIdSet(const oStringA& reply, std::set<uint32_t>& ids) {
  ids.clear();
  XmlDocument document;
  if (!document.Parse(reply, nullptr) || document.Root() == nullptr) return;
  const XmlElementRef list = document.GetRootRef().FindChild("users");
  const uint32_t count = list.CountChildren(nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t id = 0;
    const XmlElementRef element = list.GetChild(i).FindChild("user_id");
    // A bad id costs only its own child, and a repeated id is stored once.
    if (element.IsValid() && ReadUserId(element, &id)) ids.insert(id);
  }
}
