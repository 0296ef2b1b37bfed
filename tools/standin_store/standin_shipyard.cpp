/*
 * Answers the shipyard and outfitting requests against the in-memory store, and reads and writes
 * the shipyard's own elements. A ship is a flat map of dotted field paths, so fitting, clearing
 * and valuing modules come down to prefix work on keys such as "modules.<slot>.module.name". The
 * handlers share one order: malformed fields give 400, an unknown commander 404, then the checks
 * of the request run, and the wallet, ship or stored list changes once they have passed. A refused
 * request therefore leaves the store as it was. The reply is built last from the changed state,
 * and a null reply skips that step alone.
 */
#include "tools/standin_store/standin_shipyard.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <set>

#include "src/core/xml/xml_document.h"
#include "tools/standin_store/standin_store.h"

namespace standin_store {

// The pointer leads into the hulls vector and holds until that vector changes. Null means the name
// is unknown; of two hulls with one name the first is found, as the reader does not refuse
// repeated hull names.
const StoredHull* StoredShipyard::FindHull(const std::string& name) const {
  for (const StoredHull& hull : hulls) {
    if (hull.name == name) return &hull;
  }
  return nullptr;
}

// ReadShipyardElements refuses a repeated id by calling this on the modules read so far, so at
// most one module of a shipyard it read can match.
const StoredModule* StoredShipyard::FindModule(uint32_t id) const {
  for (const StoredModule& module : modules) {
    if (module.id == id) return &module;
  }
  return nullptr;
}

namespace {

constexpr const char* kModulesPrefix = "modules.";
constexpr const char* kDrones = "Drones";

// Leaves out untouched when the field is missing, so a caller can tell a missing field (false)
// from one sent empty (true with empty text).
bool YardField(const std::map<std::string, std::string>& fields, const char* name, std::string& out) {
  const auto found = fields.find(name);
  if (found == fields.end()) return false;
  out = found->second;
  return true;
}

bool YardU64(const std::map<std::string, std::string>& fields, const char* name, uint64_t& out) {
  std::string text;
  return YardField(fields, name, text) && ParseU64(text, out);
}

bool YardU32(const std::map<std::string, std::string>& fields, const char* name, uint32_t& out) {
  uint64_t value = 0;
  // The range is tested before the narrowing: 4294967297 is refused here, where a bare cast would
  // turn it into 1 and so into another ship or module id.
  if (!YardU64(fields, name, value) || value > 0xFFFFFFFFu) return false;
  out = static_cast<uint32_t>(value);
  return true;
}

// Takes exactly "0" or "1"; a missing field or any other text is false, which the handlers turn
// into 400 rather than assuming a default.
bool YardFlag(const std::map<std::string, std::string>& fields, const char* name, bool& out) {
  std::string text;
  if (!YardField(fields, name, text) || (text != "0" && text != "1")) return false;
  out = text == "1";
  return true;
}

// A slot name goes into field paths: letters, digits and underscores only.
bool PlainSlotName(const std::string& name) {
  // A dot in the name would break the path apart and reach other fields of the ship. The name also
  // becomes an XML tag in ModulesElement, which is a second reason for the narrow alphabet.
  if (name.empty() || name.size() > 64) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

std::string Number(const char* name, int64_t value) { return SignedElement(name, value); }

std::string YardWallet(const StoredCommander& c) { return Number("credits", c.credits) + Number("debt", c.debt); }

// A missing field and an empty one look the same here. Where the difference matters, ask for the
// key itself, as HasModule does.
std::string FieldOf(const ShipFields& ship, const std::string& key) {
  const auto found = ship.find(key);
  return found != ship.end() ? found->second : std::string();
}

// Ship fields are kept as text, so each number is parsed on use; text that is missing or does not
// parse gives the fallback instead of an error.
int64_t WholeOr(const std::string& text, int64_t fallback) {
  int64_t value = 0;
  return ParseI64(text, value) ? value : fallback;
}

std::string ModulePath(const std::string& slot, const char* field) {
  return std::string(kModulesPrefix) + slot + ".module." + field;
}

// The slots of the ship that hold a module, in path order.
std::vector<std::string> FittedSlots(const ShipFields& ship) {
  std::vector<std::string> slots;
  const std::string prefix = kModulesPrefix;
  for (const auto& field : ship) {
    // For "modules.Armour.module.name" the prefix ends at 8 and the next dot is at 14, so the slot
    // is the six characters between, "Armour". The bare key "modules.Armour" that ClearSlot leaves
    // has no further dot and is skipped.
    if (field.first.compare(0, prefix.size(), prefix) != 0) continue;
    const size_t dot = field.first.find('.', prefix.size());
    if (dot == std::string::npos || field.first.compare(dot, 8, ".module.") != 0) continue;
    const std::string slot = field.first.substr(prefix.size(), dot - prefix.size());
    // Comparing with the last slot alone is enough to drop repeats, because the fields come in key
    // order and those of one slot stand together. An unordered map would list a slot several times
    // and ShipValue would count it more than once.
    if (slots.empty() || slots.back() != slot) slots.push_back(slot);
  }
  return slots;
}

// The "name" field decides whether a slot is filled; other module fields without a name count as
// no module.
bool HasModule(const ShipFields& ship, const std::string& slot) { return ship.count(ModulePath(slot, "name")) != 0; }

// Gives 0 for an empty slot and for an id that is missing or out of range. Modules on the sale
// list have ids from 1 up, so 0 never matches one of them; SwapModules relies on 0 to mean an
// empty slot.
uint32_t ModuleIdAt(const ShipFields& ship, const std::string& slot) {
  if (!HasModule(ship, slot)) return 0;
  const int64_t id = WholeOr(FieldOf(ship, ModulePath(slot, "id")), 0);
  return id > 0 && id <= 0xFFFFFFFFll ? static_cast<uint32_t>(id) : 0;
}

// A negative or unreadable value counts as 0, so a module can't lower the worth of its ship or
// turn a sale into a charge.
int64_t ModuleValueAt(const ShipFields& ship, const std::string& slot) {
  return HasModule(ship, slot) ? std::max<int64_t>(0, WholeOr(FieldOf(ship, ModulePath(slot, "value")), 0)) : 0;
}

// The module fields of a slot ("name", "id", ... without the path).
std::map<std::string, std::string> ModuleFieldsAt(const ShipFields& ship, const std::string& slot) {
  std::map<std::string, std::string> out;
  // The dot after "module" belongs to the prefix, so what is left of each key is the bare field
  // name. SetSlot takes the same form, which lets a module be lifted from one slot and put into
  // another with all its fields.
  const std::string prefix = std::string(kModulesPrefix) + slot + ".module.";
  for (const auto& field : ship) {
    if (field.first.compare(0, prefix.size(), prefix) == 0) out[field.first.substr(prefix.size())] = field.second;
  }
  return out;
}

// The slot's module goes; the slot stays in the ship's fields, empty
// ("modules.<slot>" with no text), so the ship element names it as a slot
// without a module.
void ClearSlot(ShipFields& ship, const std::string& slot) {
  // The closing dot keeps slots apart whose names begin alike: clearing "Slot1" must not take the
  // fields of "Slot10".
  const std::string prefix = std::string(kModulesPrefix) + slot + ".";
  for (auto it = ship.begin(); it != ship.end();) {
    // erase hands back the next position; stepping on from an erased iterator would be undefined.
    it = it->first.compare(0, prefix.size(), prefix) == 0 ? ship.erase(it) : std::next(it);
  }
  ship[std::string(kModulesPrefix) + slot] = std::string();
}

// Every slot's fields, empty ones too.
void ClearModules(ShipFields& ship) {
  const std::string prefix = kModulesPrefix;
  for (auto it = ship.begin(); it != ship.end();) {
    it = it->first.compare(0, prefix.size(), prefix) == 0 ? ship.erase(it) : std::next(it);
  }
}

void SetSlot(ShipFields& ship, const std::string& slot, const std::map<std::string, std::string>& module) {
  // The old module's fields go first, so none of them survives beside the new ones when the new
  // module has fewer fields. The empty marker that ClearSlot writes is then removed, since the
  // slot is no longer empty.
  ClearSlot(ship, slot);
  ship.erase(std::string(kModulesPrefix) + slot);
  for (const auto& field : module) ship[ModulePath(slot, field.first.c_str())] = field.second;
}

// Builds the field set that SetSlot writes under a slot. The value given here is what ShipValue
// later counts and what TradeModule pays back for the module.
std::map<std::string, std::string> NewModule(const std::string& name, uint32_t id, int64_t value, bool free) {
  return {{"name", name},    {"id", std::to_string(id)}, {"value", std::to_string(value)}, {"excess", "0"}, {"on", "1"},
          {"priority", "0"}, {"health", "1000000"},      {"free", free ? "1" : "0"}};
}

// The hull's value with its modules' values.
int64_t ShipValue(const ShipFields& ship) {
  // "value.unloaned" holds the hull without its modules, so the two parts add up without counting
  // a module twice. FitHullModules sets that split.
  int64_t value = std::max<int64_t>(0, WholeOr(FieldOf(ship, "value.unloaned"), 0));
  for (const std::string& slot : FittedSlots(ship)) value += ModuleValueAt(ship, slot);
  return value;
}

// Gives 0xFFFFFFFF for a ship without a readable id, because 0 is itself a valid id. NextShipId
// tests for that mark.
uint32_t ShipId(const ShipFields& ship) {
  const int64_t id = WholeOr(FieldOf(ship, "id"), -1);
  return id >= 0 && id <= 0xFFFFFFFFll ? static_cast<uint32_t>(id) : 0xFFFFFFFFu;
}

// "<modules>": the hull's slots (type, size and the module in it) and any
// other slot the ship has a module in. With `full` a module carries every
// field the ship keeps of it, else its name alone; a ship on sale (no
// fields) shows the hull's own modules.
std::string ModulesElement(const ShipFields& ship, const StoredHull* hull, bool full) {
  auto moduleOf = [&](const std::string& slot, const std::string& fallback) {
    // The fallback is the hull's own module, passed for a ship on sale. With no fallback an empty
    // slot gives no "<module>" at all.
    if (!HasModule(ship, slot)) {
      return fallback.empty() ? std::string() : "<module>" + Element("name", fallback) + "</module>";
    }
    if (!full) return "<module>" + Element("name", FieldOf(ship, ModulePath(slot, "name"))) + "</module>";
    std::string m = "<module>";
    for (const auto& field : ModuleFieldsAt(ship, slot)) m += Element(field.first.c_str(), field.second);
    return m + "</module>";
  };
  std::string xml = "<modules>";
  std::set<std::string> listed;
  if (hull != nullptr) {
    for (const StoredSlot& slot : hull->slots) {
      listed.insert(slot.name);
      // The hull's module is shown only when the ship has no fields. For an owned ship with an
      // emptied slot it would bring back a module that was sold.
      xml += "<" + slot.name + ">" + Number("type", slot.type) + Number("maxsize", slot.maxSize) +
             moduleOf(slot.name, ship.empty() ? slot.module : std::string()) + "</" + slot.name + ">";
    }
  }
  for (const std::string& slot : FittedSlots(ship)) {
    // Hull slots are written already and must not appear twice. The name is tested because it
    // comes from the ship's stored fields and is about to become a tag.
    if (listed.count(slot) != 0 || !PlainSlotName(slot)) continue;
    xml += "<" + slot + ">" + moduleOf(slot, std::string()) + "</" + slot + ">";
  }
  return xml + "</modules>";
}

// The ids of "cmdrId" and "marketId": 400 without whole ones.
int YardIds(const std::map<std::string, std::string>& fields, uint64_t* commander, uint64_t* market) {
  return YardU64(fields, "cmdrId", *commander) && YardU64(fields, "marketId", *market) ? 200 : 400;
}

// Whether the commander's rank of the faction's superpower reaches the
// hull's requirement.
bool MayBuy(const StoredCommander& c, const StoredHull& hull) {
  // A negative requirement means none. With a requirement of 0 or more, a faction other than 1 and
  // 2 gives a held rank of -1, so nobody can buy that hull.
  if (hull.requiredRank < 0) return true;
  const int64_t held = hull.factionId == 1   ? int64_t{c.rankRivirerovi}
                       : hull.factionId == 2 ? int64_t{c.rankVazodo}
                                             : -1;
  return held >= hull.requiredRank;
}

// True for an empty hold as well. Buying and swapping leave the commander's cargo lines where they
// are, so the drones pass to the new ship and NewShipReply lists them.
bool OnlyDronesAboard(const StoredCommander& c) {
  return std::all_of(c.cargo.begin(), c.cargo.end(), [](const StoredCargo& line) { return line.commodity == kDrones; });
}

// A new ship of the hull from the starter ship's record.
ShipFields NewShip(const StoreData& data, const StoredHull& hull, uint32_t id) {
  // Everything but the name, the id, the modules and "value.unloaned" stays as the starter ship
  // has it. FitHullModules clears the starter's own modules before it fits those of the hull.
  ShipFields ship = data.starterShip;
  ship["name"] = hull.name;
  ship["id"] = std::to_string(id);
  FitHullModules(data, hull, ship);
  return ship;
}

// One above the highest id among the flown and stored ships: flown 3 with stored 1 and 7 gives 8.
// Ids equal to 0xFFFFFFFF are passed over, as adding 1 would wrap them to 0.
uint32_t NextShipId(const StoredCommander& c) {
  uint32_t next = ShipId(c.ship) == 0xFFFFFFFFu ? 0 : ShipId(c.ship) + 1;
  for (const StoredShipSummary& s : c.ships) {
    if (s.id != 0xFFFFFFFFu) next = std::max(next, s.id + 1);
  }
  return next;
}

// The flown ship stored at the market.
void StoreFlown(StoredCommander& c, uint64_t market) {
  StoredShipSummary stored;
  stored.name = FieldOf(c.ship, "name");
  stored.id = ShipId(c.ship);
  stored.lastMarketId = market;
  stored.lastSystemAddress = c.currentSystem;
  stored.fields = c.ship;
  c.ships.push_back(std::move(stored));
}

// The reply of a ship change: the new ship, its cargo and the wallet.
std::string NewShipReply(const StoredCommander& c) {
  std::string xml = "<reply>" + ShipElement(c.ship, "ship") + "<cargo>";
  for (const StoredCargo& line : c.cargo) {
    xml += "<line>" + Element("commodity", line.commodity) + Number("qty", line.qty) +
           Number("owner", static_cast<int64_t>(line.owner)) + Number("value", line.value) + "</line>";
  }
  return xml + "</cargo>" + YardWallet(c) + "</reply>";
}

// A ship stored at the market: 404 for an id the commander has not
// stored, 400 for one stored elsewhere.
int StoredHere(StoredCommander& c, const std::map<std::string, std::string>& fields, uint64_t market,
               std::vector<StoredShipSummary>::iterator* found) {
  uint32_t id = 0;
  if (!YardU32(fields, "ownedShipId", id)) return 400;
  *found = std::find_if(c.ships.begin(), c.ships.end(), [id](const StoredShipSummary& s) { return s.id == id; });
  if (*found == c.ships.end()) return 404;
  return (*found)->lastMarketId == market ? 200 : 400;
}

// Lists the modules on sale, then the flown ship with full module fields, then the wallet.
// TradeModule and SwapModules send it after their change, so the client gets the new fitting along
// with the listing.
std::string ModuleListReply(const StoreData& data, const StoredCommander& c) {
  std::string xml = "<reply><modules>";
  for (const StoredModule& m : data.shipyard.modules) {
    xml += std::string(m.buyBack ? "<module bb=\"1\">" : "<module>") + Element("name", m.name) + Number("id", m.id) +
           Number("cost", m.cost) + (m.free ? "<free>1</free>" : "") + "</module>";
  }
  xml += "</modules><ship>" + Element("name", FieldOf(c.ship, "name")) +
         ModulesElement(c.ship, data.shipyard.FindHull(FieldOf(c.ship, "name")), true) + "</ship>";
  return xml + YardWallet(c) + "</reply>";
}

// A slot the ship may hold a module in: a plain name, and one of the
// hull's slots when the hull is known.
bool SlotOfShip(const StoreData& data, const ShipFields& ship, const std::string& slot) {
  if (!PlainSlotName(slot)) return false;
  const StoredHull* hull = data.shipyard.FindHull(FieldOf(ship, "name"));
  // Without a known hull there is no slot list to check against, so any plain name is accepted.
  if (hull == nullptr) return true;
  return std::any_of(hull->slots.begin(), hull->slots.end(), [&slot](const StoredSlot& s) { return s.name == slot; });
}

// An absent or empty attribute counts as whole and sets out to 0, whatever it held before. A
// caller whose default is not 0 has to test for the empty attribute first.
bool AttributeWhole(const XmlElementRef& e, const char* name, int64_t& out) {
  const std::string text = e.GetAttributeString(name, oStringA()).Text();
  out = 0;
  return text.empty() || ParseI64(text, out);
}

std::string Attribute(const char* name, const std::string& value) {
  return std::string(" ") + name + "=\"" + Escape(value) + "\"";
}

}  // namespace

// Fits the hull's own modules and splits its base value between hull and modules, so that a new
// ship is worth its price. With a base value of 1000 and modules of 300 and 200, "value.unloaned"
// becomes 500 and ShipValue gives 1000 again. If the modules cost more than the base value, the
// hull part stops at 0 and the ship is worth its modules.
void FitHullModules(const StoreData& data, const StoredHull& hull, ShipFields& ship) {
  ClearModules(ship);
  int64_t modules = 0;
  for (const StoredSlot& slot : hull.slots) {
    if (slot.module.empty()) continue;
    const StoredModule* sold = nullptr;
    for (const StoredModule& m : data.shipyard.modules) {
      // The loop runs on after a match, so of several modules with this name that are not free the
      // last one sets the id and value. If there is none, the module is fitted with id 0 and value
      // 0.
      if (m.name == slot.module && !m.free) sold = &m;
    }
    const int64_t value = sold != nullptr ? sold->cost : 0;
    SetSlot(ship, slot.name, NewModule(slot.module, sold != nullptr ? sold->id : 0, value, false));
    modules += value;
  }
  ship["value.unloaned"] = std::to_string(std::max<int64_t>(0, hull.baseValue - modules));
}

// Writes the attribute names that ReadShipyardElements reads; a change to one must be made in the
// other or the value is lost on the next read.
std::string ShipyardText(const StoredShipyard& shipyard) {
  std::string xml;
  for (const StoredHull& hull : shipyard.hulls) {
    xml += "<hull" + Attribute("name", hull.name) + Attribute("sold", hull.sold ? "1" : "0") +
           Attribute("baseValue", std::to_string(hull.baseValue)) +
           Attribute("requiredRank", std::to_string(hull.requiredRank)) +
           Attribute("factionId", std::to_string(hull.factionId)) + ">";
    for (const StoredSlot& slot : hull.slots) {
      xml += "<slot" + Attribute("name", slot.name) + Attribute("type", std::to_string(slot.type)) +
             Attribute("maxsize", std::to_string(slot.maxSize)) + Attribute("module", slot.module) + "/>";
    }
    xml += "</hull>";
  }
  for (const StoredModule& m : shipyard.modules) {
    xml += "<module" + Attribute("id", std::to_string(m.id)) + Attribute("name", m.name) +
           Attribute("cost", std::to_string(m.cost)) + Attribute("bb", m.buyBack ? "1" : "0") +
           Attribute("free", m.free ? "1" : "0") + "/>";
  }
  return xml;
}

bool ReadShipyardElements(const XmlElementRef& parent, StoredShipyard& shipyard, std::string* error) {
  // Everything is gathered here and moved to the caller's shipyard at the end, so a failure
  // halfway leaves the old shipyard whole.
  StoredShipyard read;
  auto fail = [error](const std::string& what) {
    if (error != nullptr) *error = what + " is not whole";
    return false;
  };
  for (uint32_t i = 0; i < parent.CountChildren(nullptr); ++i) {
    const XmlElementRef e = parent.GetChild(i);
    const oStringA kind = e.GetName();
    if (kind == oStringA("hull")) {
      StoredHull hull;
      hull.name = e.GetAttributeString("name", oStringA()).Text();
      // A hull that doesn't say otherwise is on sale and asks for no rank.
      int64_t sold = 1, value = 0, rank = -1, faction = 0;
      const bool whole =
          AttributeWhole(e, "baseValue", value) && AttributeWhole(e, "factionId", faction) &&
          (e.GetAttributeString("sold", oStringA()).IsEmpty() || AttributeWhole(e, "sold", sold)) &&
          (e.GetAttributeString("requiredRank", oStringA()).IsEmpty() || AttributeWhole(e, "requiredRank", rank));
      if (hull.name.empty() || !whole || value < 0 || faction < 0 || rank < -1 || rank > 255 ||
          (sold != 0 && sold != 1)) {
        return fail("hull " + std::to_string(read.hulls.size() + 1) + " (\"" + hull.name + "\")");
      }
      hull.sold = sold == 1;
      hull.baseValue = value;
      hull.requiredRank = static_cast<int32_t>(rank);
      hull.factionId = static_cast<uint64_t>(faction);
      // Each child of a hull is read as a slot, whatever its element name, and one bad slot
      // refuses the whole shipyard.
      for (uint32_t k = 0; k < e.CountChildren(nullptr); ++k) {
        const XmlElementRef s = e.GetChild(k);
        StoredSlot slot;
        slot.name = s.GetAttributeString("name", oStringA()).Text();
        slot.module = s.GetAttributeString("module", oStringA()).Text();
        int64_t type = 0, size = 0;
        if (!PlainSlotName(slot.name) || !AttributeWhole(s, "type", type) || !AttributeWhole(s, "maxsize", size) ||
            type < 0 || type > 255 || size < 0 || size > 255) {
          return fail("slot " + std::to_string(k + 1) + " of hull \"" + hull.name + "\"");
        }
        slot.type = static_cast<uint32_t>(type);
        slot.maxSize = static_cast<uint32_t>(size);
        hull.slots.push_back(slot);
      }
      read.hulls.push_back(std::move(hull));
    } else if (kind == oStringA("module")) {
      StoredModule m;
      m.name = e.GetAttributeString("name", oStringA()).Text();
      int64_t id = 0, cost = 0, bb = 0, free = 0;
      // The order matters: the id's range is tested before the cast in the last condition, so the
      // search for a repeated id never sees a truncated number. Other element kinds match neither
      // branch and are passed over, which lets the shipyard share a parent with them.
      if (m.name.empty() || !AttributeWhole(e, "id", id) || !AttributeWhole(e, "cost", cost) ||
          !AttributeWhole(e, "bb", bb) || !AttributeWhole(e, "free", free) || id <= 0 || id > 0xFFFFFFFFll ||
          cost < 0 || cost > 0xFFFFFFFFll || read.FindModule(static_cast<uint32_t>(id)) != nullptr) {
        return fail("module " + std::to_string(read.modules.size() + 1) + " (\"" + m.name + "\")");
      }
      m.id = static_cast<uint32_t>(id);
      m.cost = cost;
      m.buyBack = bb != 0;
      m.free = free != 0;
      read.modules.push_back(m);
    }
  }
  shipyard = std::move(read);
  return true;
}

int ListShips(const StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply) {
  uint64_t id = 0, market = 0;
  if (YardIds(fields, &id, &market) != 200) return 400;
  const StoredCommander* c = data.FindCommander(id);
  if (c == nullptr) return 404;
  std::string onSale, unavailable;
  for (const StoredHull& hull : data.shipyard.hulls) {
    if (!hull.sold) continue;
    const bool may = MayBuy(*c, hull);
    // An empty ship makes ModulesElement show the hull's own modules.
    std::string xml = "<ship>" + Element("name", hull.name) + Number("basevalue", hull.baseValue) +
                      ModulesElement(ShipFields(), &hull, false);
    // The rank and faction go out only for a hull the commander may not buy, which lands in the
    // unavailable list.
    if (!may)
      xml += Number("requiredRank", hull.requiredRank) + Number("factionId", static_cast<int64_t>(hull.factionId));
    (may ? onSale : unavailable) += xml + "</ship>";
  }
  auto owned = [&data](const ShipFields& ship, uint32_t shipId, uint64_t lastMarket, uint64_t lastSystem) {
    // The same ShipValue is what SellShip pays and what a replaced ship brings, so the sale value
    // shown is the amount credited.
    const int64_t value = ShipValue(ship);
    const std::string name = FieldOf(ship, "name");
    return "<ship>" + Number("id", shipId) + Element("name", name) + Number("value", value) +
           Number("saleValue", value) + Number("lastMarketId", static_cast<int64_t>(lastMarket)) +
           Number("lastSystemAddress", static_cast<int64_t>(lastSystem)) +
           ModulesElement(ship, data.shipyard.FindHull(name), false) + "</ship>";
  };
  // The flown ship has no stored market, so it is listed at the market being asked and in the
  // commander's current system.
  std::string ownedShips = owned(c->ship, ShipId(c->ship), market, c->currentSystem);
  for (const StoredShipSummary& s : c->ships) ownedShips += owned(s.fields, s.id, s.lastMarketId, s.lastSystemAddress);
  if (reply != nullptr) {
    *reply = "<reply>" + Number("currentShipId", ShipId(c->ship)) + Number("currentShipBuyoutCost", 0) +
             Number("currentShipStorageCost", 0) + "<ships>" + onSale + "</ships><unavailableShips>" + unavailable +
             "</unavailableShips><ownedShips>" + ownedShips + "</ownedShips>" + YardWallet(*c) + "</reply>";
  }
  return 200;
}

int BuyShip(StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply) {
  uint64_t id = 0, market = 0, finalQty = 0;
  bool replace = false;
  std::string name;
  int status = YardIds(fields, &id, &market);
  if (!YardField(fields, "shipName", name) || !YardFlag(fields, "replace", replace) ||
      !YardU64(fields, "finalQty", finalQty)) {
    status = 400;
  }
  if (status != 200) return status;
  StoredCommander* c = data.FindCommander(id);
  if (c == nullptr) return 404;
  const StoredHull* hull = data.shipyard.FindHull(name);
  if (hull == nullptr || !hull->sold) return 404;
  if (!MayBuy(*c, *hull) || !OnlyDronesAboard(*c)) return 400;
  // With "replace" the flown ship is traded in, and the cost may fall below zero: a hull of 1000
  // against a ship worth 1500 gives -500. That passes the wallet check, and subtracting it pays
  // out 500.
  const int64_t cost = hull->baseValue - (replace ? ShipValue(c->ship) : 0);
  if (cost > c->credits) return 400;
  // Taken while the flown ship is still in place, so the new ship never gets the id of the one it
  // replaces, even when that one is traded in.
  const uint32_t newId = NextShipId(*c);
  if (!replace) StoreFlown(*c, market);
  c->ship = NewShip(data, *hull, newId);
  c->credits -= cost;
  if (reply != nullptr) *reply = NewShipReply(*c);
  return 200;
}

int SwapShip(StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply) {
  uint64_t id = 0, market = 0;
  bool replace = false;
  int status = YardIds(fields, &id, &market);
  if (!YardFlag(fields, "replace", replace)) status = 400;
  if (status != 200) return status;
  StoredCommander* c = data.FindCommander(id);
  if (c == nullptr) return 404;
  std::vector<StoredShipSummary>::iterator stored;
  status = StoredHere(*c, fields, market, &stored);
  if (status != 200) return status;
  if (!OnlyDronesAboard(*c)) return 400;
  // The fields are moved out and the entry erased before StoreFlown runs, because its push_back
  // may reallocate the vector and leave the iterator dangling.
  ShipFields retrieved = std::move(stored->fields);
  c->ships.erase(stored);
  if (replace) {
    c->credits += ShipValue(c->ship);
  } else {
    StoreFlown(*c, market);
  }
  c->ship = std::move(retrieved);
  if (reply != nullptr) *reply = NewShipReply(*c);
  return 200;
}

int SellShip(StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply) {
  uint64_t id = 0, market = 0;
  int status = YardIds(fields, &id, &market);
  if (status != 200) return status;
  StoredCommander* c = data.FindCommander(id);
  if (c == nullptr) return 404;
  std::vector<StoredShipSummary>::iterator stored;
  // Only the stored list is searched, so a ship has to be stored, and at this market, before it
  // can be sold. Its value must be read before the erase below.
  status = StoredHere(*c, fields, market, &stored);
  if (status != 200) return status;
  c->credits += ShipValue(stored->fields);
  c->ships.erase(stored);
  if (reply != nullptr) *reply = "<reply>" + YardWallet(*c) + "</reply>";
  return 200;
}

int ListModules(const StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply) {
  uint64_t id = 0, market = 0;
  if (YardIds(fields, &id, &market) != 200) return 400;
  const StoredCommander* c = data.FindCommander(id);
  if (c == nullptr) return 404;
  if (reply != nullptr) *reply = ModuleListReply(data, *c);
  return 200;
}

int TradeModule(StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply) {
  uint64_t id = 0, market = 0, price = 0;
  uint32_t moduleId = 0;
  std::string type, slot;
  int status = YardIds(fields, &id, &market);
  if (!YardU32(fields, "moduleId", moduleId) || !YardField(fields, "transactionType", type) ||
      (type != "buy" && type != "sell") || !YardU64(fields, "unitPrice", price) || price > 0xFFFFFFFFu ||
      !YardField(fields, "slotName", slot)) {
    status = 400;
  }
  if (status != 200) return status;
  StoredCommander* c = data.FindCommander(id);
  if (c == nullptr) return 404;
  // Checked before the slot name is used in any field path.
  if (!SlotOfShip(data, c->ship, slot)) return 400;
  // Worth of what is in the slot now, 0 when empty. A purchase takes it in part payment; a sale
  // pays it out.
  const int64_t fittedValue = ModuleValueAt(c->ship, slot);
  if (type == "buy") {
    const StoredModule* m = data.shipyard.FindModule(moduleId);
    if (m == nullptr) return 404;
    // The client's price must equal the listed one, so a stale listing is refused. Only the
    // difference has to be affordable: a module of 1000 over one worth 300 needs 700 credits,
    // while one of 300 over one worth 1000 adds 700.
    if (m->cost != static_cast<int64_t>(price) || m->cost - fittedValue > c->credits) return 400;
    c->credits += fittedValue - m->cost;
    SetSlot(c->ship, slot, NewModule(m->name, m->id, m->cost, m->free));
  } else {
    // The module must be the one the client believes is there, at the value the ship keeps for it;
    // that value is compared, not the price on the sale list.
    if (!HasModule(c->ship, slot) || ModuleIdAt(c->ship, slot) != moduleId ||
        fittedValue != static_cast<int64_t>(price)) {
      return 400;
    }
    c->credits += fittedValue;
    ClearSlot(c->ship, slot);
  }
  if (reply != nullptr) *reply = ModuleListReply(data, *c);
  return 200;
}

int SwapModules(StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply) {
  uint64_t id = 0, market = 0;
  uint32_t finalSource = 0, finalDest = 0;
  std::string source, dest;
  int status = YardIds(fields, &id, &market);
  if (!YardField(fields, "sourceSlot", source) || !YardField(fields, "destSlot", dest) ||
      !YardU32(fields, "finalSrcModuleId", finalSource) || !YardU32(fields, "finalDestModuleId", finalDest)) {
    status = 400;
  }
  if (status != 200) return status;
  StoredCommander* c = data.FindCommander(id);
  if (c == nullptr) return 404;
  if (source == dest || !SlotOfShip(data, c->ship, source) || !SlotOfShip(data, c->ship, dest)) return 400;
  const bool sourceHeld = HasModule(c->ship, source), destHeld = HasModule(c->ship, dest);
  // The final ids describe the slots after the swap, so they are compared crosswise. With 11 in
  // the source and 22 in the destination, the request must carry 22 as the final source and 11 as
  // the final destination. For a move into an empty slot the final source id is 0.
  if ((!sourceHeld && !destHeld) || ModuleIdAt(c->ship, dest) != finalSource ||
      ModuleIdAt(c->ship, source) != finalDest) {
    return 400;
  }
  // Both modules are copied before either slot is cleared, since clearing erases the fields. The
  // copies carry all module fields, so nothing is reset by the move.
  const std::map<std::string, std::string> sourceModule = ModuleFieldsAt(c->ship, source);
  const std::map<std::string, std::string> destModule = ModuleFieldsAt(c->ship, dest);
  ClearSlot(c->ship, source);
  ClearSlot(c->ship, dest);
  // A side that held nothing is not written, so the slot across from it keeps the empty marker
  // from ClearSlot and still shows as a slot.
  if (destHeld) SetSlot(c->ship, source, destModule);
  if (sourceHeld) SetSlot(c->ship, dest, sourceModule);
  if (reply != nullptr) *reply = ModuleListReply(data, *c);
  return 200;
}

}  // namespace standin_store
