/*
 * Reads XML replies into commander lists, user maps and id sets, checking an entry before it is
 * stored. Names pass through DecodeName and user ids through ReadUserId; an entry that fails
 * either is dropped and the walk goes on. ParseUserList merges into the map it is given and
 * compares with the old entry to work out what changed, while the commander and id readers rebuild
 * their output.
 */
#include "game/galaxyserver/user_lists.h"

#include <cerrno>
#include <cstdlib>

#include "src/core/text/byte_buffer.h"
#include "src/core/text/hex.h"
#include "src/core/xml/xml_document.h"

namespace {

// The decoded name, or false when the text is not hexadecimal or decodes to
// bytes that are not printable (control characters, a zero byte).
bool DecodeName(const XmlElementRef& element, oStringA* out) {
  const oStringA text = element.GetText(oStringA());
  oByteBuffer bytes;
  if (!HexDecodeBytes(text, bytes)) return false;
  const oStringA name = HexDecodeToString(text);
  // Six digits must give three characters; a string that came out shorter, as a zero byte could
  // make it, is refused.
  if (static_cast<uint32_t>(name.Length()) * 2 != static_cast<uint32_t>(text.Length())) return false;
  for (int32_t i = 0; i < name.Length(); ++i) {
    // Without the unsigned cast, bytes from 0x80 up could be negative and fail the test below,
    // which would refuse UTF-8 names.
    const auto ch = static_cast<unsigned char>(name[static_cast<uint32_t>(i)]);
    if (ch < 0x20 || ch == 0x7F) return false;
  }
  *out = name;
  return true;
}

// A user id: decimal digits only, within 32 bits.
bool ReadUserId(const XmlElementRef& element, uint32_t* out) {
  const oStringA text = element.GetText(oStringA());
  // Ten digits are enough for 4294967295 and can't overflow the 64-bit value; 4294967296 passes
  // here and fails the range test after the loop.
  if (text.IsEmpty() || text.Length() > 10) return false;
  uint64_t value = 0;
  for (int32_t i = 0; i < text.Length(); ++i) {
    const char ch = text[static_cast<uint32_t>(i)];
    if (ch < '0' || ch > '9') return false;
    value = value * 10 + static_cast<uint64_t>(ch - '0');
  }
  if (value > 0xFFFFFFFFu) return false;
  *out = static_cast<uint32_t>(value);
  return true;
}

// Signed 64 bits with the base of its prefix ("0x" hexadecimal, "0" octal);
// 0 for text that does not read as a whole number.
int64_t ReadCredits(const XmlElementRef& element) {
  const oStringA text = element.GetText(oStringA());
  char* end = nullptr;
  // strtoll sets errno on overflow but doesn't clear it, so an old error would turn a good number
  // into 0.
  errno = 0;
  const long long value = std::strtoll(text.Text(), &end, 0);
  // "0x10" gives 16 and "010" gives 8; empty text and "12a" give 0.
  if (errno != 0 || end == text.Text() || *end != '\0') return 0;
  return value;
}

bool ReadFlag(const XmlElementRef& parent, const char* name, bool missing) {
  const XmlElementRef element = parent.FindChild(name);
  return element.IsValid() ? element.GetTextBool(missing) : missing;
}

}  // namespace

void ReadCommanderList(const XmlElementRef& element, std::vector<CommanderEntry>& list) {
  // The swap also gives the old storage back, which clear() would not have to do.
  std::vector<CommanderEntry>().swap(list);
  const uint32_t count = element.CountChildren(nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    const XmlElementRef entry = element.GetChild(i);
    const XmlElementRef id = entry.FindChild("id");
    const XmlElementRef name = entry.FindChild("name");
    const XmlElementRef credits = entry.FindChild("credits");
    if (!id.IsValid() || !name.IsValid() || !credits.IsValid()) continue;
    CommanderEntry commander;
    if (!DecodeName(name, &commander.name)) continue;
    commander.id = id.GetTextUInt64(0);
    // Unreadable credits become 0 and the commander is kept, whereas an unreadable name has
    // already dropped the entry.
    commander.credits = ReadCredits(credits);
    list.push_back(commander);
  }
}

bool ParseCommanderDocument(const oStringA& text, std::vector<CommanderEntry>& list) {
  XmlDocument document;
  // This test and the next come before ReadCommanderList, which empties the list at once.
  if (!document.Parse(text, nullptr)) return false;
  const XmlElementRef commanders = document.GetRootRef().FindChild("commanders");
  if (!commanders.IsValid()) return false;
  ReadCommanderList(commanders, list);
  return true;
}

void ParseUserList(const oStringA& text, UserMap& users) {
  XmlDocument document;
  if (!document.Parse(text, nullptr)) return;
  const XmlElementRef root = document.GetRootRef();
  XmlElementRef list;
  // The first name found wins, even when it has no children.
  for (const char* name : {"users", "friends", "members", "ignored"}) {
    list = root.FindChild(name);
    if (list.IsValid()) break;
  }
  const uint32_t count = list.CountChildren(nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    const XmlElementRef entry = list.GetChild(i);
    const XmlElementRef idElement = entry.FindChild("user_id");
    const XmlElementRef nameElement = entry.FindChild("name");
    if (!idElement.IsValid() || !nameElement.IsValid()) continue;
    const bool pending = ReadFlag(entry, "pending", false);
    const bool canAccept = ReadFlag(entry, "canAccept", true);
    const bool ignored = ReadFlag(entry, "ignored", false);
    uint32_t id = 0;
    oStringA name;
    // An id that is not a number would land on user 0 and overwrite it.
    if (!ReadUserId(idElement, &id) || !DecodeName(nameElement, &name)) continue;
    // canAccept counts for pending entries alone; when it is missing, a pending user is
    // acceptable.
    const uint8_t state =
        !pending ? UserEntry::kAccepted : (canAccept ? UserEntry::kPendingAcceptable : UserEntry::kPendingRefused);
    const bool presenceAuto = entry.FindChild("presence").GetText(oStringA()).EqualsCString("auto");

    int32_t change = UserEntry::kNew;
    bool presenceChanged = false;
    // The lookup has to come before users[id], which would create the entry and make a new user
    // seem known.
    const auto known = users.find(id);
    if (known != users.end()) {
      presenceChanged = (known->second.presenceAuto != 0) != presenceAuto;
      // Going from pending to accepted is reported as new again; an accepted user listed once more
      // is merely changed.
      change = state == UserEntry::kAccepted && known->second.state != UserEntry::kAccepted ? UserEntry::kNew
                                                                                            : UserEntry::kChanged;
    }
    UserEntry& user = users[id];
    user.name = name;
    user.state = state;
    user.presenceAuto = presenceAuto ? 1 : 0;
    user.ignored = ignored ? 1 : 0;
    user.lastLocation = entry.FindChild("lastLocation").GetText(oStringA());
    user.change = change;
    user.presenceChanged = presenceChanged;
  }
}

void ParseUserIdSet(const oStringA& text, UserIdSet& ids) {
  ids.clear();
  XmlDocument document;
  if (!document.Parse(text, nullptr)) return;
  const XmlElementRef users = document.GetRootRef().FindChild("users");
  const uint32_t count = users.CountChildren(nullptr);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t id = 0;
    const XmlElementRef element = users.GetChild(i).FindChild("user_id");
    if (element.IsValid() && ReadUserId(element, &id)) ids.insert(id);
  }
}
