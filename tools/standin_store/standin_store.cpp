#include "tools/standin_store/standin_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "src/core/xml/xml_document.h"
#include "tools/standin_store/standin_law.h"

namespace standin_store {

// --- Texts and numbers -------------------------------------------------------------

namespace {

// Keeps empty pieces, so the result has at least one part: "a..b" gives "a", "" and "b", and an
// empty text gives one empty part. Callers that don't want the empty pieces skip them themselves.
std::vector<std::string> SplitAt(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t at = 0;
  for (;;) {
    const size_t end = text.find(separator, at);
    parts.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) return parts;
    at = end + 1;
  }
}

// Digits only and at least one of them: a sign, a space or an empty text is not a number here. The
// number parsers, the path order and the "i" elements of ShipElement all rest on this test.
bool IsNumber(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Nine significant digits are enough for a 32-bit float to read back as the same value, so
// repeated saving does not make it drift. 0.1f, for example, is written as 0.100000001.
std::string FloatText(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

// The sizes are compared first, so a name never equals a longer one that merely starts with it.
bool NoCaseEqual(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// A missing field and an empty one look the same to the caller. For number fields both end as a
// refusal, since ParseU64 takes no empty text; where the difference matters, ApplyCommanderUpdate
// asks for the field's presence instead.
std::string FieldOr(const std::map<std::string, std::string>& fields, const char* name) {
  const auto it = fields.find(name);
  return it != fields.end() ? it->second : std::string();
}

}  // namespace

// Works in a single pass over the input, so the ampersands it adds are not escaped again.
// Apostrophes may stay as they are because the attributes written in this code stand in double
// quotes.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Only the text is escaped; the name goes out as given, twice, and so has to be a valid element
// name already.
std::string Element(const char* name, const std::string& text) {
  return std::string("<") + name + ">" + Escape(text) + "</" + name + ">";
}
// Signed values need a name of their own: passed to the unsigned Element, an int64_t would convert
// silently and -5 would be written as 18446744073709551611.
std::string SignedElement(const char* name, int64_t value) { return Element(name, std::to_string(value)); }
static std::string Element(const char* name, uint64_t value) { return Element(name, std::to_string(value)); }
static std::string Flag(const char* name, bool value) { return Element(name, std::string(value ? "1" : "0")); }

// Compares paths part by part, and two numeric parts of different length by length, so "a.2" comes
// before "a.10". Comparing parts rather than whole texts keeps an element's fields together: "a",
// "a.x", "a-b" is the order here, while plain text order would put "a-b" between the other two.
bool PathLess::operator()(const std::string& a, const std::string& b) const {
  const std::vector<std::string> left = SplitAt(a, '.');
  const std::vector<std::string> right = SplitAt(b, '.');
  for (size_t i = 0; i < left.size() && i < right.size(); ++i) {
    if (left[i] == right[i]) continue;
    if (IsNumber(left[i]) && IsNumber(right[i]) && left[i].size() != right[i].size()) {
      return left[i].size() < right[i].size();
    }
    return left[i] < right[i];
  }
  // When one path is the start of the other, the shorter comes first, so an element's own text is
  // met before its children.
  return left.size() < right.size();
}

std::string HexOf(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  // Read as unsigned char, since a byte of 0x80 or more could otherwise be negative and index
  // before the digit table. "Az" gives "417A".
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Takes both cases of letters and needs whole pairs; an empty text is valid and gives no bytes.
// The result is gathered in a local and handed over at the end, so on false the caller's bytes are
// unchanged.
bool FromHex(const std::string& text, std::string& bytes) {
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  if (text.size() % 2 != 0) return false;
  std::string out;
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = digit(text[i]);
    const int lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi << 4 | lo);
  }
  bytes = out;
  return true;
}

// Splits "key=value" pieces joined by ampersands. Only the first equals sign of a piece separates,
// so a value may hold more of them; a piece without one becomes a key with an empty value, and a
// repeated key keeps its last value. The split comes before the percent decoding, so an encoded
// ampersand stays inside its value.
std::map<std::string, std::string> ParseFormFields(const std::string& text) {
  std::map<std::string, std::string> fields;
  if (text.empty()) return fields;
  for (const std::string& piece : SplitAt(text, '&')) {
    if (piece.empty()) continue;
    const size_t equals = piece.find('=');
    const std::string key = piece.substr(0, equals);
    const std::string raw = equals == std::string::npos ? std::string() : piece.substr(equals + 1);
    std::string value;
    for (size_t i = 0; i < raw.size(); ++i) {
      std::string byte;
      // A percent sign counts as an escape only when two hex digits follow; otherwise it is kept
      // as plain text. The value "%41%zz" becomes "A%zz". The extra step of 2 jumps over the
      // digits just used.
      if (raw[i] == '%' && i + 2 < raw.size() && FromHex(raw.substr(i + 1, 2), byte)) {
        value += byte;
        i += 2;
      } else {
        value += raw[i];
      }
    }
    fields[key] = value;
  }
  return fields;
}

// The digit test comes first because strtoull by itself accepts leading spaces and a minus sign,
// which it wraps to a large value. The greatest 64-bit number has 20 digits, hence the length
// limit; a 20-digit text beyond it, such as twenty nines, is caught by errno. On false, out is not
// touched.
bool ParseU64(const std::string& text, uint64_t& out) {
  if (!IsNumber(text) || text.size() > 20) return false;
  // strtoull sets errno on overflow but does not clear it on success, so an older error would be
  // taken for an overflow without this reset.
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  out = value;
  return true;
}

// Allows one leading minus and then digits only, so "-" alone and "+5" are refused. Values outside
// the 64-bit range are caught by errno, and out is not touched on false.
bool ParseI64(const std::string& text, int64_t& out) {
  const bool negative = !text.empty() && text[0] == '-';
  if (!IsNumber(negative ? text.substr(1) : text)) return false;
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  out = value;
  return true;
}

// --- Lookups -----------------------------------------------------------------------

StoredCommander* StoreData::FindCommander(uint64_t id) {
  // The pointer leads into the commanders vector: adding or removing a commander may make it
  // invalid, so it must not be kept across such a change.
  for (StoredCommander& commander : commanders) {
    if (commander.id == id) return &commander;
  }
  return nullptr;
}

const StoredCommander* StoreData::FindCommander(uint64_t id) const {
  // Casting the const away is sound because the other overload only searches and writes nothing;
  // the result becomes const again on return.
  return const_cast<StoreData*>(this)->FindCommander(id);
}

const StoredUser* StoreData::FindUser(uint32_t id) const {
  for (const StoredUser& user : users) {
    if (user.id == id) return &user;
  }
  return nullptr;
}

// --- The store file ------------------------------------------------------------------

namespace {

// The commander's bounties and fines, as the store file and the commander
// document both write them.
// The store file also keeps each bounty's voucher id.
std::string BountiesAndFines(const StoredCommander& c, bool withIds) {
  // The voucher id is for the store file alone; CommanderDocument passes false, so the client's
  // document does not show it.
  std::string xml = "<bounties>";
  for (const StoredBounty& b : c.bounties) {
    xml += "<bounty>" + Element("faction_id", b.factionId) + Element("value", b.value) + Flag("active", b.active) +
           (withIds ? Element("id", b.voucherId) : std::string()) + "</bounty>";
  }
  xml += "</bounties><fines>";
  for (const StoredFine& f : c.fines) {
    xml += "<fine>" + Element("faction_id", f.factionId) + Element("value", f.value) + Flag("active", f.active) +
           Element("expires", f.expires) + "</fine>";
  }
  return xml + "</fines>";
}

// Each path is kept whole in a "key" attribute rather than as nested elements, so Reader::Ship
// gets back the exact paths, numeric parts included. ShipElement writes the nested form for
// replies.
std::string ShipFieldsText(const ShipFields& ship) {
  std::string xml;
  for (const auto& field : ship)
    xml += "<field key=\"" + Escape(field.first) + "\">" + Escape(field.second) + "</field>";
  return xml;
}

// Writes what ReadCommander reads, matched by element name and not by position. A field added to
// one of the two must be added to the other: a store with a file reloads its data at the next
// Change, and a value that was not written or not read would be lost there.
std::string CommanderText(const StoredCommander& c) {
  std::string xml = "<commander>";
  xml += Element("id", c.id) + Element("name", c.name) + Flag("alive", c.alive) + Flag("inDanger", c.inDanger);
  xml += SignedElement("credits", c.credits) + SignedElement("debt", c.debt);
  xml += Element("currentSystem", c.currentSystem) + Element("currentSystemKey", c.currentSystemKey);
  xml += Flag("docked", c.docked) + Element("lastMarket", c.lastMarket) + Element("lastSystem", c.lastSystem) +
         Element("lastSystemKey", c.lastSystemKey);
  xml += "<rank>" + Element("combat", c.rankCombat) + Element("trade", c.rankTrade) +
         Element("explore", c.rankExplore) + Element("vazodo", c.rankVazodo) + Element("rivirerovi", c.rankRivirerovi) +
         "</rank>";
  xml += BountiesAndFines(c, true) + "<systemHyperspacePermits>";
  for (uint32_t p : c.systemPermits) xml += Element("p", p);
  xml += "</systemHyperspacePermits><regionHyperspacePermits>";
  for (uint32_t p : c.regionPermits) xml += Element("p", p);
  xml += "</regionHyperspacePermits>";
  xml += Element("stats", c.stats) + Element("startupState", c.startupState) + Element("saveFormat", c.saveFormat) +
         Element("save", c.save) + Element("shipText", c.shipText);
  xml += "<ship>" + ShipFieldsText(c.ship) + "</ship><ships>";
  for (const StoredShipSummary& s : c.ships) {
    xml += "<ship>" + Element("name", s.name) + Element("id", s.id) + Element("lastMarketId", s.lastMarketId) +
           Element("lastSystemAddress", s.lastSystemAddress) + "<fields>" + ShipFieldsText(s.fields) +
           "</fields></ship>";
  }
  xml += "</ships><statistics>";
  for (const StoredStatGroup& g : c.statistics) {
    xml += "<group name=\"" + Escape(g.name) + "\">";
    for (const StoredStatItem& item : g.items) {
      xml += "<item type=\"" + Escape(item.type) + "\" name=\"" + Escape(item.name) + "\">" +
             std::to_string(item.value) + "</item>";
    }
    xml += "</group>";
  }
  xml += "</statistics><reputations>";
  for (const auto& r : c.reputations) {
    xml += "<faction id=\"" + std::to_string(r.first) + "\">" + FloatText(r.second) + "</faction>";
  }
  xml += "</reputations>";
  xml += Element("deaths", c.deaths) + Element("lastKiller", c.lastKiller) +
         Element("lastDeathFactions", c.lastDeathFactions);
  xml += "<cargo>" + CargoText(c.cargo) + "</cargo><missions>";
  for (const std::string& mission : c.missions) xml += Element("mission", mission);
  xml += "</missions><knownSystems>";
  for (const auto& [system, bodies] : c.knownSystems) {
    xml += "<system>" + Element("systemAddr", system) + "<bodies>";
    for (const auto& [body, mask] : bodies) {
      xml += "<body>" + Element("bodyAddr", body) + SignedElement("bitmask", mask) + "</body>";
    }
    xml += "</bodies></system>";
  }
  return xml + "</knownSystems></commander>";
}

// Reads the store's elements, remembering the first fault.
// A held mission's template name is a short identifier.
constexpr size_t kMaxMissionName = 128;

// Gathers faults instead of stopping at them: after a bad value the reading goes on with a
// stand-by value, and ReadStoreText looks at the fault once at the end and then drops all that was
// read. Values read after a fault therefore mean nothing and must not be used.
class Reader {
 public:
  // Empty as long as nothing went wrong. Only the first message is kept, since Fail and Refuse
  // leave a message that is already there.
  std::string fault;

  std::string Text(const XmlElementRef& parent, const char* name) {
    return parent.FindChild(name).GetText(oStringA()).Text();
  }
  // A missing or empty element gives the fallback without a fault, so a store text without that
  // element still loads. Text that is not a whole number is a fault, and 0 comes back.
  uint64_t U64(const XmlElementRef& parent, const char* name, uint64_t fallback) {
    const XmlElementRef child = parent.FindChild(name);
    if (!child.IsValid() || !child.HasText()) return fallback;
    uint64_t value = 0;
    if (!ParseU64(child.GetText(oStringA()).Text(), value)) Fail(name);
    return value;
  }
  // Reads through U64 and then checks the range, so 4294967296 is a fault instead of being cut to
  // 0.
  uint32_t U32(const XmlElementRef& parent, const char* name, uint32_t fallback) {
    const uint64_t value = U64(parent, name, fallback);
    if (value > 0xFFFFFFFFu) Fail(name);
    return static_cast<uint32_t>(value);
  }
  int64_t I64(const XmlElementRef& parent, const char* name, int64_t fallback) {
    const XmlElementRef child = parent.FindChild(name);
    if (!child.IsValid() || !child.HasText()) return fallback;
    int64_t value = 0;
    if (!ParseI64(child.GetText(oStringA()).Text(), value)) Fail(name);
    return value;
  }
  // Unlike the number readers this one records no fault; a missing or empty element gives the
  // fallback.
  bool Bool(const XmlElementRef& parent, const char* name, bool fallback) {
    const XmlElementRef child = parent.FindChild(name);
    return child.IsValid() && child.HasText() ? child.GetTextBool(fallback) : fallback;
  }
  // Reads the text of the element it is given, not of a child, because reputations and constants
  // carry their number directly. The second argument serves the fault message only. The element
  // has to exist, as its pointer is used unchecked.
  float Float(const XmlElementRef& element, const char* what) {
    bool parsed = false;
    const float value = element.Element()->GetTextValue().AsFloat(&parsed);
    if (!parsed) Fail(what);
    return value;
  }
  // Turns "field" children back into a path map, the reverse of ShipFieldsText. Children with
  // other names are skipped, a field without a key is a fault, and of two fields with one key the
  // later wins.
  ShipFields Ship(const XmlElementRef& ship) {
    ShipFields fields;
    const uint32_t count = ship.CountChildren(nullptr);
    for (uint32_t i = 0; i < count; ++i) {
      const XmlElementRef field = ship.GetChild(i);
      if (field.GetName() != oStringA("field")) continue;
      const std::string key = field.GetAttributeString("key", oStringA()).Text();
      if (key.empty()) Fail("field key");
      fields[key] = field.GetText(oStringA()).Text();
    }
    return fields;
  }
  void Fail(const char* what) {
    if (fault.empty()) fault = std::string("\"") + what + "\" is not a number";
  }
  void Refuse(const std::string& why) {
    if (fault.empty()) fault = why;
  }
  // The "knownSystems" element: each child a system with "systemAddr" and
  // "bodies", each child of those a body with "bodyAddr" and "bitmask".
  void KnownSystems(const XmlElementRef& list, std::map<uint64_t, std::map<uint64_t, int32_t>>& out) {
    for (uint32_t i = 0; i < list.CountChildren(nullptr); ++i) {
      const XmlElementRef system = list.GetChild(i);
      const XmlElementRef address = system.FindChild("systemAddr");
      uint64_t systemAddr = 0;
      if (!address.IsValid() || !ParseU64(address.GetText(oStringA()).Text(), systemAddr)) {
        Refuse("a surveyed system has no \"systemAddr\"");
        return;
      }
      // Checked before out[systemAddr] below creates the entry; afterwards a repeated system could
      // not be told from a new one, and the bodies of both would run together.
      if (out.count(systemAddr) != 0) {
        Refuse("the surveyed system " + std::to_string(systemAddr) + " is listed twice");
        return;
      }
      // Creates the entry even if no body follows, so a system listed without bodies is kept with
      // an empty map and written out again.
      std::map<uint64_t, int32_t>& masks = out[systemAddr];
      const XmlElementRef bodies = system.FindChild("bodies");
      for (uint32_t k = 0; k < bodies.CountChildren(nullptr); ++k) {
        const XmlElementRef body = bodies.GetChild(k);
        uint64_t bodyAddr = 0;
        int64_t mask = 0;
        const XmlElementRef bodyText = body.FindChild("bodyAddr");
        const XmlElementRef maskText = body.FindChild("bitmask");
        if (!bodyText.IsValid() || !ParseU64(bodyText.GetText(oStringA()).Text(), bodyAddr)) {
          Refuse("a surveyed body of " + std::to_string(systemAddr) + " has no \"bodyAddr\"");
          return;
        }
        const std::string where = "the surveyed body " + std::to_string(bodyAddr);
        // The system of a body is its address with bits 55 to 63 cleared.
        if ((bodyAddr & ((uint64_t{1} << 55) - 1)) != systemAddr) {
          Refuse(where + " is not in the system " + std::to_string(systemAddr));
          return;
        }
        // The mask is parsed with 64 bits and then checked against the 32-bit range, so the cast
        // below cannot change it. The value -1 is refused although it would fit.
        if (!maskText.IsValid() || !ParseI64(maskText.GetText(oStringA()).Text(), mask) || mask < INT32_MIN ||
            mask > INT32_MAX || mask == -1) {
          Refuse(where + " has no 32-bit \"bitmask\" other than -1");
          return;
        }
        // emplace does not replace an existing entry and reports false for it, which is how a body
        // listed twice is noticed.
        if (!masks.emplace(bodyAddr, static_cast<int32_t>(mask)).second) {
          Refuse(where + " is listed twice");
          return;
        }
      }
    }
  }
};

// Fills one commander from its element, the counterpart of CommanderText. It returns a commander
// in any case; whether it can be used depends on r.fault, which the caller checks after the whole
// text is read.
StoredCommander ReadCommander(Reader& r, const XmlElementRef& e) {
  StoredCommander c;
  c.id = r.U64(e, "id", 0);
  c.name = r.Text(e, "name");
  c.alive = r.Bool(e, "alive", true);
  c.inDanger = r.Bool(e, "inDanger", false);
  c.credits = r.I64(e, "credits", 0);
  c.debt = r.I64(e, "debt", 0);
  c.currentSystem = r.U64(e, "currentSystem", 0);
  c.currentSystemKey = r.U64(e, "currentSystemKey", 0);
  c.docked = r.Bool(e, "docked", false);
  c.lastMarket = r.U64(e, "lastMarket", 0);
  c.lastSystem = r.U64(e, "lastSystem", 0);
  c.lastSystemKey = r.U64(e, "lastSystemKey", 0);
  const XmlElementRef rank = e.FindChild("rank");
  c.rankCombat = r.U32(rank, "combat", 0);
  c.rankTrade = r.U32(rank, "trade", 0);
  c.rankExplore = r.U32(rank, "explore", 0);
  c.rankVazodo = r.U32(rank, "vazodo", 0);
  c.rankRivirerovi = r.U32(rank, "rivirerovi", 0);
  const XmlElementRef bounties = e.FindChild("bounties");
  for (uint32_t i = 0; i < bounties.CountChildren(nullptr); ++i) {
    const XmlElementRef b = bounties.GetChild(i);
    // The braced values go to the struct's members by position, so their order has to follow the
    // declaration of StoredBounty. A missing id is read as 0, which ReadStoreText later takes as
    // "no voucher yet".
    c.bounties.push_back(
        {r.U64(b, "faction_id", 0), r.U32(b, "value", 0), r.Bool(b, "active", true), r.U64(b, "id", 0)});
  }
  const XmlElementRef fines = e.FindChild("fines");
  for (uint32_t i = 0; i < fines.CountChildren(nullptr); ++i) {
    const XmlElementRef f = fines.GetChild(i);
    c.fines.push_back(
        {r.U64(f, "faction_id", 0), r.U32(f, "value", 0), r.U32(f, "expires", 0), r.Bool(f, "active", true)});
  }
  for (const char* name : {"systemHyperspacePermits", "regionHyperspacePermits"}) {
    const XmlElementRef list = e.FindChild(name);
    // The first letter of the element name picks the list: "system..." fills systemPermits,
    // "region..." fills regionPermits. A third name in this loop would need a different test.
    std::vector<uint32_t>& permits = name[0] == 's' ? c.systemPermits : c.regionPermits;
    for (uint32_t i = 0; i < list.CountChildren(nullptr); ++i) {
      uint64_t value = 0;
      // After a fault the value is still pushed, cut to 32 bits; that does no harm because the
      // fault makes ReadStoreText throw the data away.
      if (!ParseU64(list.GetChild(i).GetText(oStringA()).Text(), value) || value > 0xFFFFFFFFu) r.Fail(name);
      permits.push_back(static_cast<uint32_t>(value));
    }
  }
  c.stats = r.Text(e, "stats");
  c.startupState = r.U32(e, "startupState", 0xFFFFFF);
  c.saveFormat = r.U32(e, "saveFormat", 7936);
  c.save = r.Text(e, "save");
  c.shipText = r.Text(e, "shipText");
  c.ship = r.Ship(e.FindChild("ship"));
  const XmlElementRef ships = e.FindChild("ships");
  for (uint32_t i = 0; i < ships.CountChildren(nullptr); ++i) {
    const XmlElementRef s = ships.GetChild(i);
    // Positional like the bounties above: name, id, market, system, fields. Swapping two of the
    // numbers could still compile and would mix up the stored ships.
    c.ships.push_back({r.Text(s, "name"), r.U32(s, "id", 0xFFFFFFFFu), r.U64(s, "lastMarketId", 0),
                       r.U64(s, "lastSystemAddress", 0), r.Ship(s.FindChild("fields"))});
  }
  const XmlElementRef statistics = e.FindChild("statistics");
  for (uint32_t i = 0; i < statistics.CountChildren(nullptr); ++i) {
    const XmlElementRef g = statistics.GetChild(i);
    StoredStatGroup group;
    group.name = g.GetAttributeString("name", oStringA()).Text();
    for (uint32_t k = 0; k < g.CountChildren(nullptr); ++k) {
      const XmlElementRef item = g.GetChild(k);
      StoredStatItem line;
      line.type = item.GetAttributeString("type", oStringA()).Text();
      line.name = item.GetAttributeString("name", oStringA()).Text();
      if (!ParseI64(item.GetText(oStringA()).Text(), line.value)) r.Fail("item");
      group.items.push_back(line);
    }
    c.statistics.push_back(group);
  }
  const XmlElementRef reputations = e.FindChild("reputations");
  for (uint32_t i = 0; i < reputations.CountChildren(nullptr); ++i) {
    const XmlElementRef f = reputations.GetChild(i);
    uint64_t id = 0;
    if (!ParseU64(f.GetAttributeString("id", oStringA()).Text(), id)) r.Fail("faction id");
    c.reputations[id] = r.Float(f, "faction");
  }
  c.deaths = r.U32(e, "deaths", 0);
  c.lastKiller = r.Text(e, "lastKiller");
  c.lastDeathFactions = r.Text(e, "lastDeathFactions");
  std::string why;
  // The cargo is read whether or not there is an earlier fault; only its message is dropped in
  // that case, so that the first fault is the one reported.
  if (!ReadCargoElements(e.FindChild("cargo"), c.cargo, &why) && r.fault.empty()) r.fault = why;
  const XmlElementRef missions = e.FindChild("missions");
  for (uint32_t i = 0; i < missions.CountChildren(nullptr); ++i) {
    const std::string name = missions.GetChild(i).GetText(oStringA()).Text();
    // An empty or overlong name refuses the whole store, not just this mission; the continue
    // merely keeps it out of a list that will be discarded.
    if (name.empty() || name.size() > kMaxMissionName) {
      r.Refuse("a held mission's name is empty or longer than " + std::to_string(kMaxMissionName) + " characters");
      continue;
    }
    c.missions.push_back(name);
  }
  r.KnownSystems(e.FindChild("knownSystems"), c.knownSystems);
  return c;
}

}  // namespace

// The counterpart of ReadStoreText: the element names here and there must agree, and market and
// shipyard are left to their own writers. The text is built whole in memory, so WriteFileLocked
// has it complete before it touches the file.
std::string WriteStoreText(const StoreData& d) {
  std::string xml = "<StandInStore>\n<user>";
  xml += Element("id", d.userId) + Element("commsID", d.commsId) + Element("displayName", d.displayName) +
         Element("lastCommanderName", d.lastCommanderName) + Flag("privateGroupEnabled", d.privateGroupEnabled) +
         Flag("privateGroupAutoAccept", d.privateGroupAutoAccept) + "</user>\n<users>";
  for (const StoredUser& u : d.users) {
    xml += "<user>" + Element("id", u.id) + Element("name", u.name) + Element("presence", u.presence) +
           Element("lastLocation", u.lastLocation) + Element("groupMembers", u.groupMembers) + "</user>";
  }
  xml += "</users>\n<friends>";
  for (const StoredFriend& f : d.friends)
    xml += "<friend>" + Element("id", f.id) + Element("state", f.state) + "</friend>";
  xml += "</friends>\n<ignored>";
  for (uint32_t id : d.ignored) xml += Element("id", id);
  xml += "</ignored>\n<groups>";
  for (const StoredGroup& g : d.groups) {
    xml += "<group>" + Element("id", g.id) + Element("name", g.name) + "<members>";
    for (uint32_t id : g.members) xml += Element("id", id);
    xml += "</members><invited>";
    for (uint32_t id : g.invited) xml += Element("id", id);
    xml += "</invited>" + Flag("pending", g.pending) + Flag("canAccept", g.canAccept) + "</group>";
  }
  xml += "</groups>\n<forbiddenNames>";
  for (const std::string& name : d.forbiddenNames) xml += Element("name", name);
  xml += "</forbiddenNames>\n<crimes>";
  for (const CrimeRule& rule : d.crimes) {
    xml +=
        "<crime>" + Element("type", rule.type) + Element("kind", rule.kind) + Element("value", rule.value) + "</crime>";
  }
  xml += "</crimes>\n<illegalGoods>";
  for (const IllegalGood& good : d.illegalGoods) {
    xml += "<good>" + Element("commodity", good.commodity) + Element("kind", good.kind) + Element("value", good.value) +
           "</good>";
  }
  xml += "</illegalGoods>\n<factions>";
  for (const auto& faction : d.factionNames) {
    xml += "<faction>" + Element("id", faction.first) + Element("name", faction.second) + "</faction>";
  }
  xml += "</factions>\n<vouchers>";
  for (const StoredVoucher& v : d.vouchers) {
    xml += "<voucher>" + Element("id", v.id) + Element("uid", v.uid) + Element("awardedTo", v.awardedTo) +
           Element("faction_id", v.factionId) + Element("value", v.value) + Element("type", v.type) + "</voucher>";
  }
  xml += "</vouchers>\n" + Element("nextVoucherId", d.nextVoucherId) + "\n<constants>";
  for (const auto& constant : d.constants) xml += Element(constant.first.c_str(), FloatText(constant.second));
  xml += "</constants>\n<starter>" + SignedElement("credits", d.starterCredits) + "<ship>" +
         ShipFieldsText(d.starterShip) + "</ship></starter>\n";
  xml += Element("nextCommanderId", d.nextCommanderId) + "\n<commanders>";
  for (const StoredCommander& c : d.commanders) xml += "\n" + CommanderText(c);
  xml += "\n</commanders>\n<market>" + MarketText(d.market) + "</market>";
  xml += "\n<shipyard>" + ShipyardText(d.shipyard) + "</shipyard>";
  return xml + "\n</StandInStore>\n";
}

// Reads into a local StoreData and moves it to the caller only when no fault was found, so on
// false the caller's data is unchanged. Store::Change relies on this to go on with the data it
// has. The error pointer may be null, which ReadFileLocked uses.
bool ReadStoreText(const std::string& text, StoreData& data, std::string* error) {
  XmlDocument document;
  oStringA parseError;
  if (!document.Parse(text.data(), text.size(), &parseError, XmlWhitespace::Collapse) || document.Root() == nullptr) {
    if (error != nullptr) *error = std::string("not XML: ") + parseError.Text();
    return false;
  }
  const XmlElementRef root = document.GetRootRef();
  // The root name and a "user" child are the only elements demanded outright; other missing
  // sections fall back to defaults.
  if (root.GetName() != oStringA("StandInStore") || !root.FindChild("user").IsValid()) {
    if (error != nullptr) *error = "not a stand-in store (root \"StandInStore\" with \"user\")";
    return false;
  }
  Reader r;
  StoreData d;
  const XmlElementRef user = root.FindChild("user");
  d.userId = r.U32(user, "id", 0);
  d.commsId = r.U64(user, "commsID", 0);
  d.displayName = r.Text(user, "displayName");
  d.lastCommanderName = r.Text(user, "lastCommanderName");
  d.privateGroupEnabled = r.Bool(user, "privateGroupEnabled", false);
  d.privateGroupAutoAccept = r.Bool(user, "privateGroupAutoAccept", false);
  const XmlElementRef users = root.FindChild("users");
  for (uint32_t i = 0; i < users.CountChildren(nullptr); ++i) {
    const XmlElementRef u = users.GetChild(i);
    d.users.push_back({r.U32(u, "id", 0), r.Text(u, "name"), r.Text(u, "presence"), r.Text(u, "lastLocation"),
                       r.U32(u, "groupMembers", 0)});
  }
  const XmlElementRef friends = root.FindChild("friends");
  for (uint32_t i = 0; i < friends.CountChildren(nullptr); ++i) {
    const XmlElementRef f = friends.GetChild(i);
    // A missing state means 2, a settled friendship, and larger numbers are cut down to 2, so a 7
    // in the file reads as 2. UserItem and ChangeFriend can thus count on 0, 1 or 2.
    d.friends.push_back({r.U32(f, "id", 0), std::min<uint32_t>(r.U32(f, "state", 2), 2)});
  }
  // Shared by the ignored users and by the members and invited users of each group, all of them
  // plain lists of 32-bit ids whatever the child elements are called.
  auto idList = [&r](const XmlElementRef& list, std::vector<uint32_t>& ids) {
    for (uint32_t i = 0; i < list.CountChildren(nullptr); ++i) {
      uint64_t id = 0;
      if (!ParseU64(list.GetChild(i).GetText(oStringA()).Text(), id) || id > 0xFFFFFFFFu) r.Fail("id");
      ids.push_back(static_cast<uint32_t>(id));
    }
  };
  idList(root.FindChild("ignored"), d.ignored);
  const XmlElementRef groups = root.FindChild("groups");
  for (uint32_t i = 0; i < groups.CountChildren(nullptr); ++i) {
    const XmlElementRef g = groups.GetChild(i);
    StoredGroup group;
    group.id = r.U32(g, "id", 0);
    group.name = r.Text(g, "name");
    idList(g.FindChild("members"), group.members);
    idList(g.FindChild("invited"), group.invited);
    group.pending = r.Bool(g, "pending", false);
    group.canAccept = r.Bool(g, "canAccept", false);
    d.groups.push_back(group);
  }
  const XmlElementRef forbidden = root.FindChild("forbiddenNames");
  for (uint32_t i = 0; i < forbidden.CountChildren(nullptr); ++i) {
    d.forbiddenNames.push_back(forbidden.GetChild(i).GetText(oStringA()).Text());
  }
  const XmlElementRef crimes = root.FindChild("crimes");
  for (uint32_t i = 0; i < crimes.CountChildren(nullptr); ++i) {
    const XmlElementRef c = crimes.GetChild(i);
    d.crimes.push_back({r.Text(c, "type"), r.Text(c, "kind"), r.U32(c, "value", 0)});
  }
  const XmlElementRef goods = root.FindChild("illegalGoods");
  for (uint32_t i = 0; i < goods.CountChildren(nullptr); ++i) {
    const XmlElementRef g = goods.GetChild(i);
    d.illegalGoods.push_back({r.Text(g, "commodity"), r.Text(g, "kind"), r.U32(g, "value", 0)});
  }
  const XmlElementRef factions = root.FindChild("factions");
  for (uint32_t i = 0; i < factions.CountChildren(nullptr); ++i) {
    const XmlElementRef f = factions.GetChild(i);
    // A faction listed twice keeps the later name, as the second assignment replaces the first.
    d.factionNames[r.U64(f, "id", 0)] = r.Text(f, "name");
  }
  const XmlElementRef vouchers = root.FindChild("vouchers");
  for (uint32_t i = 0; i < vouchers.CountChildren(nullptr); ++i) {
    const XmlElementRef v = vouchers.GetChild(i);
    d.vouchers.push_back({r.U64(v, "id", 0), r.U64(v, "uid", 0), r.U64(v, "awardedTo", 0), r.U64(v, "faction_id", 0),
                          r.U32(v, "value", 0), r.Text(v, "type")});
  }
  d.nextVoucherId = r.U64(root, "nextVoucherId", 1);
  const XmlElementRef constants = root.FindChild("constants");
  for (uint32_t i = 0; i < constants.CountChildren(nullptr); ++i) {
    const XmlElementRef c = constants.GetChild(i);
    d.constants.emplace_back(c.GetName().Text(), r.Float(c, "constant"));
  }
  const XmlElementRef starter = root.FindChild("starter");
  d.starterCredits = r.I64(starter, "credits", 1000);
  d.starterShip = r.Ship(starter.FindChild("ship"));
  d.nextCommanderId = r.U64(root, "nextCommanderId", 1);
  const XmlElementRef commanders = root.FindChild("commanders");
  for (uint32_t i = 0; i < commanders.CountChildren(nullptr); ++i) {
    d.commanders.push_back(ReadCommander(r, commanders.GetChild(i)));
  }
  // Bounties the file gives without a voucher id get one, in file order.
  for (StoredCommander& c : d.commanders) {
    // Runs only after the vouchers, nextVoucherId and all the commanders are in d, because
    // NewVoucherId works on d as a whole. The ids given here reach the file with the next write,
    // not with this reading.
    for (StoredBounty& b : c.bounties) {
      if (b.voucherId == 0) b.voucherId = NewVoucherId(d);
    }
  }
  std::string marketFault;
  // The reader stands first in the condition, so it runs even after an earlier fault; only the
  // message depends on r.fault being empty.
  if (!ReadMarketElements(root.FindChild("market"), d.market, &marketFault) && r.fault.empty()) {
    r.fault = "market: " + marketFault;
  }
  if (!ReadShipyardElements(root.FindChild("shipyard"), d.shipyard, &marketFault) && r.fault.empty()) {
    r.fault = "shipyard: " + marketFault;
  }
  if (!r.fault.empty()) {
    if (error != nullptr) *error = r.fault;
    return false;
  }
  data = std::move(d);
  return true;
}

// --- Replies -------------------------------------------------------------------------

std::string ShipElement(const ShipFields& ship, const char* element) {
  // The paths are sorted part by part, so the fields of one element are
  // next to each other: open and close elements along the paths.
  std::string xml = "<";
  // Builds the nested form by keeping a stack of the open parts. For "modules.0.id" = 5 and then
  // "modules.0.on" = 1, the first field opens modules, i and id; the second shares two parts with
  // it, so only id is closed and only on is opened.
  xml += element;
  xml += '>';
  std::vector<std::string> open;
  // An XML name cannot start with a digit, so a numeric part is written as "i". The stack keeps
  // the number itself, so going from part 0 to part 1 still closes one "i" and opens another.
  auto nameOf = [](const std::string& part) { return IsNumber(part) ? std::string("i") : part; };
  for (const auto& field : ship) {
    const std::vector<std::string> parts = SplitAt(field.first, '.');
    size_t common = 0;
    while (common < open.size() && common < parts.size() && open[common] == parts[common]) ++common;
    // Closing has to run from the innermost part outwards, down to the shared start of both paths,
    // before new parts are opened; the other order would give badly nested XML.
    while (open.size() > common) {
      // Appended piece by piece: GCC 12 at -O3 warns falsely on "<" + string.
      xml += "</";
      xml += nameOf(open.back());
      xml += '>';
      open.pop_back();
    }
    for (size_t i = common; i < parts.size(); ++i) {
      xml += '<';
      xml += nameOf(parts[i]);
      xml += '>';
      open.push_back(parts[i]);
    }
    const std::string& last = parts.back();
    // A fire group's weapons are kept as one comma-separated text and sent as one "w" element
    // each: "1,3" becomes two elements. Empty pieces are skipped, so an empty list sends none.
    if (parts.size() == 3 && parts[0] == "firegroups" && (last == "primary" || last == "secondary")) {
      for (const std::string& weapon : SplitAt(field.second, ',')) {
        if (!weapon.empty()) xml += Element("w", weapon);
      }
    } else {
      xml += Escape(field.second);
    }
  }
  // The last field's elements are still open when the loop ends, and for an empty ship there are
  // none.
  while (!open.empty()) {
    xml += "</" + nameOf(open.back()) + ">";
    open.pop_back();
  }
  xml += "</";
  xml += element;
  return xml + '>';
}

namespace {

// Names go out in hex, as CreateCommander takes them in, while the store keeps them as plain
// bytes.
std::string CommanderItems(const StoreData& data) {
  std::string xml;
  for (const StoredCommander& c : data.commanders) {
    xml += "<commander>" + Element("id", c.id) + Element("name", HexOf(c.name)) + SignedElement("credits", c.credits) +
           "</commander>";
  }
  return xml;
}

std::string GroupItems(const StoreData& data) {
  std::string xml;
  for (const StoredGroup& g : data.groups) {
    xml += "<group>" + Element("id", g.id) + Element("name", HexOf(g.name)) +
           Element("numberOfMembers", g.members.size()) + Flag("pending", g.pending) + Flag("canAccept", g.canAccept) +
           "</group>";
  }
  return xml;
}

bool Ignored(const StoreData& data, uint32_t id) {
  return std::find(data.ignored.begin(), data.ignored.end(), id) != data.ignored.end();
}

// Encodes the state in two flags: 0 gives pending without canAccept, 1 gives both, 2 gives
// neither. A user the store does not know gives an empty text and so drops out of the list without
// an error.
std::string UserItem(const StoreData& data, uint32_t id, uint32_t state) {
  const StoredUser* user = data.FindUser(id);
  if (user == nullptr) return std::string();
  return "<user>" + Element("user_id", id) + Element("name", HexOf(user->name)) + Element("presence", user->presence) +
         Element("lastLocation", user->lastLocation) + Flag("pending", state != 2) + Flag("canAccept", state == 1) +
         Flag("ignored", Ignored(data, id)) + "</user>";
}

// A group's id is its owner's user id, which is why callers look up the player's own group by
// data.userId. The pointer leads into the groups vector and is no longer valid after a group is
// added or erased.
StoredGroup* FindGroup(StoreData& data, uint32_t id) {
  for (StoredGroup& group : data.groups) {
    if (group.id == id) return &group;
  }
  return nullptr;
}

// Removes each occurrence of the id and does nothing if it is absent, so callers need not check
// first.
void Remove(std::vector<uint32_t>& ids, uint32_t id) { ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end()); }

// Refuses a number beyond 32 bits and a user not in the store. After true, FindUser on this id
// gives a user, which the "join" branch of ChangeGroup counts on when it takes the owner's name.
bool UserField(const StoreData& data, const std::map<std::string, std::string>& fields, uint32_t& id) {
  uint64_t value = 0;
  if (!ParseU64(FieldOr(fields, "user"), value) || value > 0xFFFFFFFFu) return false;
  id = static_cast<uint32_t>(value);
  return data.FindUser(id) != nullptr;
}

}  // namespace

std::string UserReply(const StoreData& data) {
  std::string xml = "<reply><user>" + Element("id", data.userId) + Element("commsID", data.commsId) +
                    Element("displayName", HexOf(data.displayName)) + "</user>";
  xml += "<commanders>" + CommanderItems(data) + "</commanders>";
  xml += "<privategroups>" + GroupItems(data) + "</privategroups>";
  // The element is left out, not sent empty, when no commander name has been recorded.
  if (!data.lastCommanderName.empty()) xml += Element("lastCommanderName", HexOf(data.lastCommanderName));
  return xml + "</reply>";
}

std::string CommandersReply(const StoreData& data) {
  return "<reply><commanders>" + CommanderItems(data) + "</commanders></reply>";
}

std::string PrivateGroupsReply(const StoreData& data) {
  return "<reply><privategroups>" + GroupItems(data) + "</privategroups></reply>";
}

// Gives an empty text for an unknown commander, so the caller has to test for that before sending
// it.
std::string CommanderDocument(const StoreData& data, uint64_t id) {
  const StoredCommander* c = data.FindCommander(id);
  if (c == nullptr) return std::string();
  std::string xml = "<reply><commander>";
  xml += Element("id", c->id) + Element("name", HexOf(c->name)) + Flag("alive", c->alive) +
         Flag("inDanger", c->inDanger) + SignedElement("credits", c->credits) + SignedElement("debt", c->debt);
  xml += ShipElement(c->ship);
  xml += Element("currentSystem", c->currentSystem) + Element("currentSystemKey", c->currentSystemKey) +
         Flag("docked", c->docked) + Element("lastMarket", c->lastMarket) + Element("lastSystem", c->lastSystem) +
         Element("lastSystemKey", c->lastSystemKey);
  // Only three of the five ranks go out here; the "vazodo" and "rivirerovi" ranks are part of
  // ReputationReply.
  xml += BountiesAndFines(*c, false) + "<rank>" + Element("combat", c->rankCombat) + Element("trade", c->rankTrade) +
         Element("explore", c->rankExplore) + "</rank><ships>";
  for (const StoredShipSummary& s : c->ships) {
    xml += "<ship>" + Element("name", s.name) + Element("lastMarketId", s.lastMarketId) + Element("id", s.id) +
           Element("lastSystemAddress", s.lastSystemAddress) + "</ship>";
  }
  xml += "</ships><systemHyperspacePermits>";
  for (uint32_t p : c->systemPermits) xml += Element("p", p);
  xml += "</systemHyperspacePermits><regionHyperspacePermits>";
  for (uint32_t p : c->regionPermits) xml += Element("p", p);
  xml += "</regionHyperspacePermits>";
  xml += Element("stats", c->stats) + Element("startupState", c->startupState) + Element("saveFormat", c->saveFormat) +
         Element("save", c->save);
  xml += "</commander><constants>";
  for (const auto& constant : data.constants) xml += Element(constant.first.c_str(), FloatText(constant.second));
  return xml + "</constants></reply>";
}

std::string StatsReply(const StoredCommander& commander) {
  std::string xml = "<reply><stats>";
  for (const StoredStatGroup& g : commander.statistics) {
    xml += "<group>" + Element("name", g.name);
    for (const StoredStatItem& item : g.items) {
      xml += "<item>" + Element("type", item.type) + Element("name", item.name) + SignedElement("value", item.value) +
             "</item>";
    }
    xml += "</group>";
  }
  return xml + "</stats></reply>";
}

std::string ReputationReply(const StoredCommander& c) {
  std::string xml = "<reply><reputations>";
  for (const auto& r : c.reputations) {
    xml += "<faction>" + Element("faction_id", r.first) + Element("reputation", FloatText(r.second)) + "</faction>";
  }
  return xml + "</reputations><rank>" + Element("combat", c.rankCombat) + Element("trade", c.rankTrade) +
         Element("explore", c.rankExplore) + Element("vazodo", c.rankVazodo) + Element("rivirerovi", c.rankRivirerovi) +
         "</rank></reply>";
}

std::string FriendsReply(const StoreData& data) {
  std::string xml = "<reply><friends>";
  for (const StoredFriend& f : data.friends) xml += UserItem(data, f.id, f.state);
  return xml + "</friends></reply>";
}

std::string IgnoredReply(const StoreData& data) {
  std::string xml = "<reply><ignored>";
  for (uint32_t id : data.ignored) xml += UserItem(data, id, 2);
  return xml + "</ignored></reply>";
}

std::string RosterReply(const StoreData& data, uint32_t group) {
  std::string xml = "<reply><members>";
  for (const StoredGroup& g : data.groups) {
    if (g.id != group) continue;
    for (uint32_t id : g.members) xml += UserItem(data, id, 2);
    // Invited users are shown as acceptable only in the player's own group; in another group they
    // are pending and nothing more. The group asked for is the player's when its id equals
    // data.userId.
    for (uint32_t id : g.invited) xml += UserItem(data, id, group == data.userId ? 1 : 0);
  }
  return xml + "</members></reply>";
}

// Matches the text anywhere in the name, with both sides in upper case, so "bo" finds "Abbot". An
// empty text matches each user; justGroups then leaves only those with a non-zero groupMembers.
std::string SearchReply(const StoreData& data, const std::string& text, bool justGroups) {
  std::string xml = "<reply><users>";
  for (const StoredUser& u : data.users) {
    if (justGroups && u.groupMembers == 0) continue;
    std::string name = u.name, wanted = text;
    std::transform(name.begin(), name.end(), name.begin(), ::toupper);
    std::transform(wanted.begin(), wanted.end(), wanted.begin(), ::toupper);
    if (name.find(wanted) == std::string::npos) continue;
    xml += "<user>" + Element("user", u.id) + Element("displayname", HexOf(u.name)) +
           Element("numberOfMembers", u.groupMembers) + "</user>";
  }
  return xml + "</users></reply>";
}

// --- Changes -------------------------------------------------------------------------

int ApplyCommanderUpdate(StoreData& data, uint64_t id, const std::map<std::string, std::string>& fields) {
  StoredCommander* c = data.FindCommander(id);
  if (c == nullptr) return 404;
  // Every field is checked before any is kept.
  uint64_t format = c->saveFormat, startup = c->startupState, market = c->lastMarket;
  std::string shipText;
  const auto has = [&fields](const char* name) { return fields.count(name) != 0; };
  if (has("saveFormat") && (!ParseU64(FieldOr(fields, "saveFormat"), format) || format > 0xFFFFFFFFu)) return 400;
  if (has("startupState") && (!ParseU64(FieldOr(fields, "startupState"), startup) || startup > 0xFFFFFFFFu)) {
    return 400;
  }
  if (has("marketId") && !ParseU64(FieldOr(fields, "marketId"), market)) return 400;
  // The decoded bytes are used for the check only; the save is stored as the hex text it came in.
  // The ship, by contrast, is stored decoded.
  if (has("save")) {
    std::string bytes;
    if (!FromHex(FieldOr(fields, "save"), bytes)) return 400;
  }
  if (has("ship") && !FromHex(FieldOr(fields, "ship"), shipText)) return 400;
  if (has("save")) c->save = FieldOr(fields, "save");
  c->saveFormat = static_cast<uint32_t>(format);
  c->startupState = static_cast<uint32_t>(startup);
  c->lastMarket = market;
  if (has("stats")) c->stats = FieldOr(fields, "stats");
  if (has("isDocked")) c->docked = FieldOr(fields, "isDocked") == "1";
  if (has("inDanger")) c->inDanger = FieldOr(fields, "inDanger") == "1";
  if (has("ship")) {
    c->shipText = shipText;
    // The ship text is a list of "path=value" items joined by ampersands, merged into the stored
    // fields: paths that are named are set, others stay, and none is removed. Items without an
    // equals sign, or with nothing before it, are skipped.
    for (const std::string& item : SplitAt(shipText, '&')) {
      const size_t equals = item.find('=');
      if (equals == std::string::npos || equals == 0) continue;
      c->ship[item.substr(0, equals)] = item.substr(equals + 1);
    }
  }
  return 200;
}

// Checks first and changes afterwards: 400 for a name that is not hex, 403 for one that is empty,
// longer than 22 bytes or forbidden, 402 for one already taken. The length is that of the decoded
// name, so 44 hex digits are the most accepted.
int CreateCommander(StoreData& data, const std::string& hexName, std::string* reply) {
  std::string name;
  if (!FromHex(hexName, name)) return 400;
  if (name.empty() || name.size() > 22) return 403;
  for (const std::string& forbidden : data.forbiddenNames) {
    if (NoCaseEqual(forbidden, name)) return 403;
  }
  for (const StoredCommander& c : data.commanders) {
    if (NoCaseEqual(c.name, name)) return 402;
  }
  StoredCommander commander;
  while (data.FindCommander(data.nextCommanderId) != nullptr) ++data.nextCommanderId;
  // The loop above has moved the counter past ids already in use, which can happen when a file
  // lists commanders beyond its nextCommanderId. The counter then steps on, so the next commander
  // gets a fresh id.
  commander.id = data.nextCommanderId++;
  commander.name = name;
  commander.credits = data.starterCredits;
  commander.ship = data.starterShip;
  data.commanders.push_back(commander);
  // Makes the new commander the one PlayingCommander picks from now on.
  data.lastCommanderName = name;
  if (reply != nullptr) *reply = CommandersReply(data);
  return 200;
}

int RecordDeath(StoreData& data, uint64_t id, const std::string& killer, const std::string& factions) {
  StoredCommander* c = data.FindCommander(id);
  if (c == nullptr) return 404;
  uint64_t killerId = 0;
  // An empty killer is allowed; any other text must be a whole number. It is checked before the
  // first assignment, so a refusal changes nothing, and it is stored as text.
  if (!killer.empty() && !ParseU64(killer, killerId)) return 400;
  c->alive = false;
  c->deaths++;
  c->lastKiller = killer;
  c->lastDeathFactions = factions;
  // Death clears the active bounties and fines only; those already inactive stay on record.
  c->bounties.erase(
      std::remove_if(c->bounties.begin(), c->bounties.end(), [](const StoredBounty& b) { return b.active; }),
      c->bounties.end());
  c->fines.erase(std::remove_if(c->fines.begin(), c->fines.end(), [](const StoredFine& f) { return f.active; }),
                 c->fines.end());
  return 200;
}

int CommitCrime(StoreData& data, uint64_t id, const std::map<std::string, std::string>& fields, std::string* reply) {
  StoredCommander* c = data.FindCommander(id);
  if (c == nullptr) return 404;
  uint64_t faction = 0, minor = 0, uid = 0;
  if (!ParseU64(FieldOr(fields, "factionId"), faction) || !ParseU64(FieldOr(fields, "minorFactionId"), minor) ||
      !ParseU64(FieldOr(fields, "uid"), uid)) {
    return 400;
  }
  const std::string type = FieldOr(fields, "crimeType");
  const CrimeRule* rule = nullptr;
  // The loop does not stop at a match, so if two rules have the same type the later one counts.
  for (const CrimeRule& r : data.crimes) {
    if (r.type == type) rule = &r;
  }
  if (rule == nullptr) return 400;
  // Any kind other than "bounty" is handled as a fine, both in the record and in the reply.
  const bool bounty = rule->kind == "bounty";
  // Stops at the 32-bit maximum instead of wrapping round to a small sum. With a total of
  // 0xFFFFFFF0 and a value of 0x20, the total is above 0xFFFFFFDF, so it becomes 0xFFFFFFFF.
  // Testing by subtraction keeps the test itself from overflowing.
  auto add = [](uint32_t& total, uint32_t value) { total = total > 0xFFFFFFFFu - value ? 0xFFFFFFFFu : total + value; };
  if (bounty) {
    // Crimes against one faction add up in a single active bounty, which keeps its voucher id. An
    // inactive bounty is passed over, so the next crime starts a new one.
    auto it = std::find_if(c->bounties.begin(), c->bounties.end(),
                           [faction](const StoredBounty& b) { return b.active && b.factionId == faction; });
    if (it == c->bounties.end()) {
      // insert may move the vector's contents, so the iterator it returns has to replace the old
      // one before the value is added below. The new entry starts at 0 and gets the rule's value
      // there, in the same way as an existing one.
      it = c->bounties.insert(c->bounties.end(), StoredBounty{faction, 0, true, NewVoucherId(data)});
    }
    add(it->value, rule->value);
  } else {
    auto it = std::find_if(c->fines.begin(), c->fines.end(),
                           [faction](const StoredFine& f) { return f.active && f.factionId == faction; });
    if (it == c->fines.end()) it = c->fines.insert(c->fines.end(), StoredFine{faction, 0, 0xFFFFFFFFu, true});
    add(it->value, rule->value);
  }
  if (reply != nullptr) {
    *reply = "<crime>" + Element("type", std::string(bounty ? "bounty" : "fine")) + Element("value", rule->value) +
             "</crime>";
  }
  return 200;
}

// Inviting a stranger records state 0, and inviting someone in state 1 settles the friendship at
// 2; in states 0 and 2 a further invite changes nothing. Taking back an invite to someone not
// listed still answers 200, so a repeated request does no harm.
int ChangeFriend(StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply) {
  uint32_t id = 0;
  if (!UserField(data, fields, id)) return 400;
  const std::string kind = FieldOr(fields, "transactionType");
  auto it = std::find_if(data.friends.begin(), data.friends.end(), [id](const StoredFriend& f) { return f.id == id; });
  if (kind == "invite") {
    if (it == data.friends.end()) {
      data.friends.push_back({id, 0});
    } else if (it->state == 1) {
      it->state = 2;
    }
  } else if (kind == "uninvite") {
    if (it != data.friends.end()) data.friends.erase(it);
  } else {
    return 400;
  }
  if (reply != nullptr) *reply = FriendsReply(data);
  return 200;
}

int ChangeIgnore(StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply) {
  uint32_t id = 0;
  if (!UserField(data, fields, id)) return 400;
  const std::string kind = FieldOr(fields, "transactionType");
  if (kind == "ignore") {
    // The check keeps the list free of duplicates when the same user is ignored twice.
    if (!Ignored(data, id)) data.ignored.push_back(id);
  } else if (kind == "unignore") {
    Remove(data.ignored, id);
  } else {
    return 400;
  }
  if (reply != nullptr) *reply = IgnoredReply(data);
  return 200;
}

// The "user" field means two things here: for accept, reject and invite it is someone else in the
// player's own group, for join and leave it is the owner of the group concerned. The reply differs
// accordingly: the roster, or the list of groups.
int ChangeGroup(StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply) {
  uint32_t id = 0;
  if (!UserField(data, fields, id)) return 400;
  const std::string kind = FieldOr(fields, "transactionType");
  StoredGroup* own = FindGroup(data, data.userId);
  if (kind == "accept" || kind == "reject" || kind == "invite") {
    // The player's own group: answer a request, or invite someone.
    if (own == nullptr) return 400;
    // Done for all three kinds: accept and reject answer the entry, and invite adds it afresh
    // below, so a user invited twice is still listed once.
    Remove(own->invited, id);
    if (kind == "accept" && std::find(own->members.begin(), own->members.end(), id) == own->members.end()) {
      own->members.push_back(id);
    }
    if (kind == "reject") Remove(own->members, id);
    if (kind == "invite") own->invited.push_back(id);
    if (reply != nullptr) *reply = RosterReply(data, data.userId);
    return 200;
  }
  if (kind == "join" || kind == "leave") {
    // Another player's group, named by its owner's id.
    StoredGroup* group = FindGroup(data, id);
    if (kind == "join") {
      if (group == nullptr) {
        const StoredUser* owner = data.FindUser(id);
        // Without a known group, joining is a request: the group is recorded under the owner's
        // name with the owner as its only member, pending and not acceptable by the player. The
        // values are positional and follow the members of StoredGroup.
        data.groups.push_back({id, owner->name, {id}, {}, true, false});
      } else if (group->pending && group->canAccept) {
        group->pending = false;
        group->canAccept = false;
        group->members.push_back(data.userId);
      }
    } else if (group != nullptr) {
      // The pointer's distance from the vector's start is the index to erase. Leaving drops the
      // whole record of the group, not only the player's membership.
      data.groups.erase(data.groups.begin() + (group - data.groups.data()));
    }
    if (reply != nullptr) *reply = PrivateGroupsReply(data);
    return 200;
  }
  return 400;
}

int ChangeOwnGroupStatus(StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply) {
  const std::string enabled = FieldOr(fields, "privateGroupEnabled");
  const std::string autoAccept = FieldOr(fields, "privateGroupAutoAccept");
  // Both fields must be present and exactly "0" or "1"; a missing one reads as empty and is
  // refused before either setting changes.
  if ((enabled != "0" && enabled != "1") || (autoAccept != "0" && autoAccept != "1")) return 400;
  data.privateGroupEnabled = enabled == "1";
  data.privateGroupAutoAccept = autoAccept == "1";
  StoredGroup* own = FindGroup(data, data.userId);
  if (data.privateGroupEnabled && own == nullptr) {
    // The owner is the first member of the new group. Switching off erases the group with its
    // members and invitations, so switching on again starts from this state and does not bring
    // them back.
    data.groups.push_back({data.userId, data.displayName, {data.userId}, {}, false, false});
  } else if (!data.privateGroupEnabled && own != nullptr) {
    data.groups.erase(data.groups.begin() + (own - data.groups.data()));
  }
  if (reply != nullptr) *reply = UserReply(data);
  return 200;
}

// --- The store -----------------------------------------------------------------------

namespace {

bool ReadWholeFile(const std::string& path, std::string& text) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::stringstream content;
  content << file.rdbuf();
  text = content.str();
  return true;
}

// Holds an exclusive flock of the store file for its life.
class FileLock {
 public:
  // Creates a missing file but does not truncate an existing one, so its content survives until
  // the lock is held. The close-on-exec flag keeps a started program from inheriting the
  // descriptor, which would hold the lock beyond this object's life.
  explicit FileLock(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd_ >= 0) {
      // Waits until the other holder lets go; a signal that interrupts the wait only starts it
      // again.
      while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~FileLock() {
    if (fd_ >= 0) {
      flock(fd_, LOCK_UN);
      close(fd_);
    }
  }
  // A copy would unlock and close the same descriptor a second time.
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  // Negative when the file could not be opened; users of the lock have to test this before reading
  // or writing.
  int Fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

// A store made this way has no path, so Change works on memory alone and nothing is written.
Store::Store(StoreData data) : data_(std::move(data)) {}

// Reads the file once, without locking it, and does not remember its path: later changes to this
// store do not reach the file. OpenFile uses it for the seed, which therefore stays as it is.
std::unique_ptr<Store> Store::Load(const std::string& path, std::string* error) {
  std::string text;
  if (!ReadWholeFile(path, text)) {
    if (error != nullptr) *error = "cannot read " + path;
    return nullptr;
  }
  StoreData data;
  std::string why;
  if (!ReadStoreText(text, data, &why)) {
    if (error != nullptr) *error = path + ": " + why;
    return nullptr;
  }
  return std::make_unique<Store>(std::move(data));
}

// The result is tied to the file: later changes go through it. The lock is held from the size
// check to the end of seeding, so when two processes start on the same new path, the second waits
// and then finds the text of the first instead of seeding again.
std::unique_ptr<Store> Store::OpenFile(const std::string& path, const std::string& seed, std::string* error) {
  std::unique_ptr<Store> store(new Store(StoreData()));
  store->path_ = path;
  FileLock lock(path);
  if (lock.Fd() < 0) {
    if (error != nullptr) *error = "cannot open " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat info {};
  // FileLock has just created the file if it was missing, so a new path and an empty file look the
  // same here and both are seeded.
  if (fstat(lock.Fd(), &info) == 0 && info.st_size == 0) {
    // A new store starts from the seed.
    std::unique_ptr<Store> seeded = seed.empty() ? nullptr : Load(seed, error);
    if (seeded == nullptr) {
      // With a seed given, Load has already put its own message into error; this one is for the
      // case where no seed was named.
      if (error != nullptr && seed.empty()) *error = path + " is empty and no seed was given";
      return nullptr;
    }
    store->data_ = seeded->data_;
    store->WriteFileLocked(lock.Fd(), store->data_);
  } else if (!store->ReadFileLocked(lock.Fd(), store->data_)) {
    if (error != nullptr) *error = path + " is not a stand-in store";
    return nullptr;
  }
  return store;
}

bool Store::ReadFileLocked(int fd, StoreData& data) {
  std::string text;
  char buffer[65536];
  off_t at = 0;
  for (;;) {
    // Reading by explicit offset leaves the descriptor's own position out of play, so the result
    // does not depend on what was done with it before. The caller must hold the file lock, or the
    // text could change between two reads.
    const ssize_t n = pread(fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
    at += n;
  }
  return ReadStoreText(text, data, nullptr);
}

// The caller must hold the file lock. The file is emptied first because the new text may be
// shorter than the old, whose tail would otherwise remain behind it.
void Store::WriteFileLocked(int fd, const StoreData& data) {
  const std::string text = WriteStoreText(data);
  if (ftruncate(fd, 0) != 0) return;
  size_t done = 0;
  // pwrite may take only part of the text, so the loop goes on from the count written so far,
  // which is both the place in the text and the offset in the file.
  while (done < text.size()) {
    const ssize_t n = pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// The one way to the data for the methods below, readers included. The callback must return true
// for its change to be saved, and must not call a method that comes back here, since the mutex
// cannot be taken twice by one thread.
void Store::Change(const std::function<bool(StoreData&)>& change) {
  // The mutex covers the threads of this process and also data_ itself; the file lock further down
  // covers other processes. Both last until the return, so reading, changing and writing are one
  // step to others.
  std::lock_guard<std::mutex> guard(lock_);
  if (path_.empty()) {
    change(data_);
    return;
  }
  FileLock lock(path_);
  // Without the file the callback does not run at all, so callers get the values they set up
  // beforehand.
  if (lock.Fd() < 0) return;
  // The other process may have changed the file: start from its text.
  StoreData newest;
  // Read into a separate object so that a text that cannot be read leaves data_ as it was last
  // known.
  if (ReadFileLocked(lock.Fd(), newest)) data_ = std::move(newest);
  if (change(data_)) WriteFileLocked(lock.Fd(), data_);
}

namespace {
// The commander the last commander name names, else the first (none without
// commanders).
StoredCommander* PlayingCommander(StoreData& data) {
  StoredCommander* commander = nullptr;
  for (StoredCommander& c : data.commanders) {
    if (c.name == data.lastCommanderName) commander = &c;
  }
  if (commander == nullptr && !data.commanders.empty()) commander = &data.commanders.front();
  return commander;
}
}  // namespace

// Returns the new balance: 1000 credits and a change of -250 give 750, which is saved. A change of
// 0 only asks for the balance and writes nothing. Without a commander the change itself comes
// back.
int64_t Store::CreditPlayingCommander(int64_t change) {
  int64_t balance = change;
  Change([&](StoreData& data) {
    StoredCommander* commander = PlayingCommander(data);
    if (commander == nullptr) return false;
    commander->credits += change;
    balance = commander->credits;
    return change != 0;
  });
  return balance;
}

// Removes one entry, the first with this name; if the same mission is held twice the other stays.
// The result tells whether one was found, and only then is the store written.
bool Store::DropPlayingCommanderMission(const std::string& name) {
  bool dropped = false;
  Change([&](StoreData& data) {
    StoredCommander* commander = PlayingCommander(data);
    if (commander == nullptr) return false;
    const auto found = std::find(commander->missions.begin(), commander->missions.end(), name);
    if (found == commander->missions.end()) return false;
    commander->missions.erase(found);
    dropped = true;
    return true;
  });
  return dropped;
}

std::vector<std::string> Store::PlayingCommanderMissions() {
  std::vector<std::string> missions;
  // Goes through Change though it only reads, to see what another process may have saved last;
  // returning false leaves the file unwritten.
  Change([&](StoreData& data) {
    if (const StoredCommander* commander = PlayingCommander(data)) missions = commander->missions;
    return false;
  });
  return missions;
}

// The keys are, from outside in, the commander's id, the system address and the body address, with
// the body's mask as the value. Commanders without surveyed systems are left out.
std::map<uint64_t, std::map<uint64_t, std::map<uint64_t, int32_t>>> Store::KnownSystems() {
  std::map<uint64_t, std::map<uint64_t, std::map<uint64_t, int32_t>>> known;
  Change([&](StoreData& data) {
    for (const StoredCommander& c : data.commanders) {
      if (!c.knownSystems.empty()) known[c.id] = c.knownSystems;
    }
    return false;
  });
  return known;
}

// Gives a full copy taken under the locks, so the caller can build replies from it at leisure. It
// does not follow later changes, and changing the copy does not change the store.
StoreData Store::Snapshot() {
  StoreData copy;
  Change([&copy](StoreData& data) {
    copy = data;
    return false;
  });
  return copy;
}

}  // namespace standin_store
