#include "tools/standin_store/standin_market.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "src/core/xml/xml_document.h"
#include "tools/standin_store/standin_store.h"

namespace standin_store {

namespace {

std::string Tag(const char* name, const std::string& text) { return Element(name, text); }
std::string Tag(const char* name, int64_t value) { return SignedElement(name, value); }

// Seventeen significant digits are enough for a double to read back as exactly the same value, so
// a fence price survives being written and read again. The price is 0.1 in the document but comes
// out as 0.10000000000000001. The longest such text fits in the 32 bytes.
std::string DecimalText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string TextOf(const XmlElementRef& parent, const char* name) {
  return parent.FindChild(name).GetText(oStringA()).Text();
}

// A whole signed number of the child; an absent child is 0.
bool WholeOf(const XmlElementRef& parent, const char* name, int64_t& out) {
  const std::string text = TextOf(parent, name);
  out = 0;
  return text.empty() || ParseI64(text, out);
}

// This is the form used in replies, where the category is called "categoryname". MarketText writes
// the form that ReadMarketElements reads back, with "category"; a new field of a commodity has to
// be added to each of them.
std::string CommodityElement(const StoredCommodity& c) {
  return "<name>" + Escape(c.name) + "</name>" + Tag("legality", c.legality) +
         Tag("fencePrice", DecimalText(c.fencePrice)) + Tag("categoryname", c.category) +
         Tag("id", static_cast<int64_t>(c.id)) + Tag("buyPrice", c.buyPrice) + Tag("sellPrice", c.sellPrice) +
         Tag("meanPrice", c.meanPrice) + Tag("stock", c.stock) + Tag("stockBracket", c.stockBracket) +
         Tag("demand", c.demand) + Tag("demandBracket", c.demandBracket) + Tag("consumer", c.consumer) +
         Tag("producer", c.producer) + Tag("rare", c.rare ? 1 : 0);
}

std::string WalletElements(const StoredCommander& c) { return Tag("credits", c.credits) + Tag("debt", c.debt); }

// The commander's units of a commodity, their own or the stolen ones.
uint64_t UnitsOf(const StoredCommander& c, const std::string& commodity, bool stolen) {
  uint64_t units = 0;
  for (const StoredCargo& line : c.cargo) {
    // The comparison picks one side: with stolen false it counts lines owned by the commander,
    // with stolen true those of other owners. RemoveUnits must use the same test, since it relies
    // on this count being enough.
    if (line.commodity == commodity && (line.owner != c.id) == stolen) units += line.qty;
  }
  return units;
}

// Takes qty units (checked to be there) and their share of each line's
// value; emptied lines go.
void RemoveUnits(StoredCommander& c, const std::string& commodity, bool stolen, uint64_t qty) {
  for (auto line = c.cargo.begin(); line != c.cargo.end() && qty > 0;) {
    if (line->commodity != commodity || (line->owner != c.id) != stolen) {
      ++line;
      continue;
    }
    const uint32_t taken = static_cast<uint32_t>(std::min<uint64_t>(qty, line->qty));
    // The value per unit is a whole division, so the remainder stays with the units left: a line
    // of 3 units worth 100 that loses 2 gives up 33 * 2 = 66 and keeps 34 for the last unit.
    line->value -= line->value / line->qty * taken;
    line->qty -= taken;
    qty -= taken;
    // Erasing invalidates the iterator, so the loop goes on from the one erase returns.
    line = line->qty == 0 ? c.cargo.erase(line) : line + 1;
  }
}

// An absent field leaves out as it was and answers false. U64Field and I64Field answer false for a
// malformed number too, so their callers cannot tell the two apart; for optional fields they look
// in the map first.
bool Field(const std::map<std::string, std::string>& fields, const char* name, std::string& out) {
  const auto found = fields.find(name);
  if (found == fields.end()) return false;
  out = found->second;
  return true;
}

bool U64Field(const std::map<std::string, std::string>& fields, const char* name, uint64_t& out) {
  std::string text;
  return Field(fields, name, text) && ParseU64(text, out);
}

bool I64Field(const std::map<std::string, std::string>& fields, const char* name, int64_t& out) {
  std::string text;
  return Field(fields, name, text) && ParseI64(text, out);
}

bool FlagField(const std::map<std::string, std::string>& fields, const char* name, bool& out) {
  std::string text;
  // Other spellings such as "true" are refused rather than read as off.
  if (!Field(fields, name, text) || (text != "0" && text != "1")) return false;
  out = text == "1";
  return true;
}

}  // namespace

std::string MarketText(const std::vector<StoredCommodity>& market) {
  std::string xml;
  for (const StoredCommodity& c : market) {
    xml += "<commodity>" + Tag("id", static_cast<int64_t>(c.id)) + Tag("name", c.name) + Tag("category", c.category) +
           Tag("legality", c.legality) + Tag("rare", c.rare ? 1 : 0) + Tag("buyPrice", c.buyPrice) +
           Tag("sellPrice", c.sellPrice) + Tag("meanPrice", c.meanPrice) +
           Tag("fencePrice", DecimalText(c.fencePrice)) + Tag("stock", c.stock) + Tag("stockBracket", c.stockBracket) +
           Tag("demand", c.demand) + Tag("demandBracket", c.demandBracket) + Tag("consumer", c.consumer) +
           Tag("producer", c.producer) + "</commodity>";
  }
  return xml;
}

bool ReadMarketElements(const XmlElementRef& parent, std::vector<StoredCommodity>& market, std::string* error) {
  std::vector<StoredCommodity> read;
  for (uint32_t i = 0; i < parent.CountChildren(nullptr); ++i) {
    const XmlElementRef e = parent.GetChild(i);
    // Other elements are passed over, not refused, because the news and the shipyard are read from
    // the same parent.
    if (e.GetName() != oStringA("commodity")) continue;
    StoredCommodity c;
    c.name = TextOf(e, "name");
    c.category = TextOf(e, "category");
    c.legality = TextOf(e, "legality");
    int64_t id = 0, rare = 0, stockBracket = 0, demandBracket = 0, consumer = 0, producer = 0;
    bool whole = WholeOf(e, "id", id) && WholeOf(e, "rare", rare) && WholeOf(e, "buyPrice", c.buyPrice) &&
                 WholeOf(e, "sellPrice", c.sellPrice) && WholeOf(e, "meanPrice", c.meanPrice) &&
                 WholeOf(e, "stock", c.stock) && WholeOf(e, "stockBracket", stockBracket) &&
                 WholeOf(e, "demand", c.demand) && WholeOf(e, "demandBracket", demandBracket) &&
                 WholeOf(e, "consumer", consumer) && WholeOf(e, "producer", producer);
    const std::string fence = TextOf(e, "fencePrice");
    char* end = nullptr;
    c.fencePrice = fence.empty() ? 0.0 : std::strtod(fence.c_str(), &end);
    // The whole text must be a number: "12x" stops strtod before the end and is refused, and "inf"
    // or "nan" parse but are not finite. An empty or absent price is 0.
    if (!fence.empty() && (end == nullptr || *end != '\0' || !std::isfinite(c.fencePrice) || c.fencePrice < 0)) {
      whole = false;
    }
    // These ranges are tested on the signed numbers, before the casts below. A stock bracket of -1
    // would otherwise turn into a huge unsigned value.
    const bool inRange = id > 0 && stockBracket >= 0 && stockBracket <= 3 && demandBracket >= 0 && demandBracket <= 3 &&
                         c.stock >= 0 && c.buyPrice >= 0 && c.sellPrice >= 0;
    if (c.name.empty() || !whole || !inRange) {
      if (error != nullptr)
        *error = "commodity " + std::to_string(read.size() + 1) + " (\"" + c.name + "\") is not whole";
      return false;
    }
    c.id = static_cast<uint64_t>(id);
    c.rare = rare == 1;
    c.stockBracket = static_cast<uint32_t>(stockBracket);
    c.demandBracket = static_cast<uint32_t>(demandBracket);
    c.consumer = static_cast<int32_t>(consumer);
    c.producer = static_cast<int32_t>(producer);
    read.push_back(c);
  }
  market = std::move(read);
  return true;
}

namespace {

bool ReadNews(const XmlElementRef& parent, std::vector<StoredNews>& news, std::string* error) {
  std::vector<StoredNews> read;
  for (uint32_t i = 0; i < parent.CountChildren(nullptr); ++i) {
    const XmlElementRef e = parent.GetChild(i);
    if (e.GetName() != oStringA("news")) continue;
    StoredNews item;
    item.date = e.GetAttributeString("date", oStringA()).Text();
    item.type = e.GetAttributeString("type", oStringA()).Text();
    item.scope = e.GetAttributeString("scope", oStringA("system")).Text();
    item.sticky = e.GetAttributeString("sticky", oStringA("0")) == oStringA("1");
    // The scope must be one of the three that NewsReply can select by; an item of another scope
    // would not appear in any reply. An absent scope counts as "system".
    bool whole = !item.date.empty() && !item.type.empty() &&
                 (item.scope == "system" || item.scope == "global" || item.scope == "traffic");
    for (uint32_t k = 0; k < e.CountChildren(nullptr); ++k) {
      const XmlElementRef p = e.GetChild(k);
      StoredNewsParam param{p.GetAttributeString("key", oStringA()).Text(), p.GetText(oStringA()).Text(),
                            p.GetAttributeString("type", oStringA()).Text()};
      // Each child is taken as a parameter whatever its element name. Its key and type must be
      // there, while its value may be empty.
      whole = whole && !param.key.empty() && !param.type.empty();
      item.params.push_back(param);
    }
    if (!whole || item.params.empty()) {
      if (error != nullptr) *error = "news item " + std::to_string(read.size() + 1) + " is not whole";
      return false;
    }
    read.push_back(item);
  }
  news = std::move(read);
  return true;
}

}  // namespace

bool ReadMarketFile(const std::string& path, std::vector<StoredCommodity>* market, std::vector<StoredNews>* news,
                    std::string* error, StoredShipyard* shipyard) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  XmlDocument document;
  oStringA why;
  const std::string content = text.str();
  // An unreadable file, a parse failure and a wrong root all end in the same message. The root is
  // checked for null before its name is asked for.
  if (!file || !document.Parse(content.data(), content.size(), &why) || document.Root() == nullptr ||
      document.GetRootRef().GetName() != oStringA("StandInMarket")) {
    if (error != nullptr) *error = path + " is not a stand-in market (root \"StandInMarket\")";
    return false;
  }
  std::vector<StoredCommodity> goods;
  std::vector<StoredNews> items;
  StoredShipyard yard;
  std::string fault;
  // All three parts are read into locals before any result is handed over, so a fault in the
  // shipyard also keeps the market and the news from being replaced. Each result pointer may be
  // null when the caller does not need that part.
  if (!ReadMarketElements(document.GetRootRef(), goods, &fault) || !ReadNews(document.GetRootRef(), items, &fault) ||
      !ReadShipyardElements(document.GetRootRef(), yard, &fault)) {
    if (error != nullptr) *error = path + ": " + fault;
    return false;
  }
  if (market != nullptr) *market = std::move(goods);
  if (news != nullptr) *news = std::move(items);
  if (shipyard != nullptr) *shipyard = std::move(yard);
  return true;
}

int NewsReply(const std::vector<StoredNews>& news, const std::map<std::string, std::string>& fields,
              std::string* reply) {
  uint64_t system = 0;
  if (!U64Field(fields, "systemAddr", system)) return 400;
  // A scope is included when its flag is exactly "1"; an absent flag or another value leaves it
  // out. With no flag set the reply is an empty list and still 200.
  auto asked = [&fields](const char* name) {
    const auto found = fields.find(name);
    return found != fields.end() && found->second == "1";
  };
  std::string xml = "<reply><news>";
  for (const StoredNews& item : news) {
    const bool wanted = (item.scope == "system" && asked("incSystem")) ||
                        (item.scope == "global" && asked("incGlobal")) ||
                        (item.scope == "traffic" && asked("incTraffic"));
    if (!wanted) continue;
    xml += "<item>" + Tag("date", item.date) + Tag("type", item.type) + "<params>";
    for (const StoredNewsParam& p : item.params) {
      xml += "<item>" + Tag("key", p.key) + Tag("value", p.type == "string" ? HexOf(p.value) : p.value) +
             Tag("type", p.type) + "</item>";
    }
    xml += "</params>" + std::string(item.sticky ? "<sticky/>" : "") + "</item>";
  }
  if (reply != nullptr) *reply = xml + "</news></reply>";
  return 200;
}

// The attribute names here are the ones ReadCargoElements looks for, so the two must change
// together.
std::string CargoText(const std::vector<StoredCargo>& cargo) {
  std::string xml;
  for (const StoredCargo& line : cargo) {
    xml += "<c commodity=\"" + Escape(line.commodity) + "\" qty=\"" + std::to_string(line.qty) + "\" owner=\"" +
           std::to_string(line.owner) + "\" value=\"" + std::to_string(line.value) + "\"/>";
  }
  return xml;
}

bool ReadCargoElements(const XmlElementRef& parent, std::vector<StoredCargo>& cargo, std::string* error) {
  std::vector<StoredCargo> read;
  for (uint32_t i = 0; i < parent.CountChildren(nullptr); ++i) {
    const XmlElementRef e = parent.GetChild(i);
    StoredCargo line;
    line.commodity = e.GetAttributeString("commodity", oStringA()).Text();
    uint64_t qty = 0;
    // A line of 0 units must not get in, since RemoveUnits divides the line's value by its units.
    // The upper bound makes the narrowing of qty below exact.
    const bool whole = ParseU64(e.GetAttributeString("qty", oStringA()).Text(), qty) && qty > 0 && qty <= 0xFFFFFFFFu &&
                       ParseU64(e.GetAttributeString("owner", oStringA()).Text(), line.owner) &&
                       ParseI64(e.GetAttributeString("value", oStringA()).Text(), line.value);
    if (line.commodity.empty() || !whole) {
      if (error != nullptr) *error = "cargo line " + std::to_string(i + 1) + " is not whole";
      return false;
    }
    line.qty = static_cast<uint32_t>(qty);
    read.push_back(line);
  }
  cargo = std::move(read);
  return true;
}

std::string MarketListReply(const std::vector<StoredCommodity>& market) {
  std::string xml = "<reply><commodities>";
  for (const StoredCommodity& c : market) xml += "<c>" + CommodityElement(c) + "</c>";
  return xml + "</commodities></reply>";
}

int ListMarket(const StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply) {
  uint64_t marketId = 0;
  // The id must be a whole number but does not select anything: the store has one market, listed
  // for every id.
  if (!U64Field(fields, "marketId", marketId)) return 400;
  if (reply != nullptr) *reply = MarketListReply(data.market);
  return 200;
}

int TradeCommodity(StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply) {
  uint64_t commanderId = 0, marketId = 0, commodityId = 0, qty = 0, finalQty = 0;
  int64_t unitPrice = 0;
  bool blackMarket = false, stolen = false;
  std::string type;
  if (!U64Field(fields, "cmdrId", commanderId) || !U64Field(fields, "marketId", marketId) ||
      !Field(fields, "transactionType", type) || (type != "buy" && type != "sell") ||
      !U64Field(fields, "commodityId", commodityId) || !FlagField(fields, "blackMarket", blackMarket) ||
      !FlagField(fields, "stolen", stolen) || !I64Field(fields, "unitPrice", unitPrice) ||
      !U64Field(fields, "qty", qty) || !U64Field(fields, "finalQty", finalQty) || qty == 0 || qty > 0xFFFFFFFFu ||
      unitPrice < 0 || unitPrice > 0xFFFFFFFFll) {
    return 400;
  }
  StoredCommander* commander = data.FindCommander(commanderId);
  StoredCommodity* commodity = nullptr;
  // The search runs to the end, so of two commodities with the same id the later one is traded.
  // The pointer stays valid because the market list does not change size in this function.
  for (StoredCommodity& c : data.market) {
    if (c.id == commodityId) commodity = &c;
  }
  if (commander == nullptr || commodity == nullptr) return 404;
  const bool buy = type == "buy";
  const bool illegal = commodity->legality == "I" || commodity->legality == "i";
  // A black market sale pays the fence price rounded down to a whole credit, so 12.75 pays 12 and
  // the caller must quote 12.
  const int64_t price = buy           ? commodity->buyPrice
                        : blackMarket ? static_cast<int64_t>(std::floor(commodity->fencePrice))
                                      : commodity->sellPrice;
  // Both are below 2^32: a total beyond the wallet's range is refused
  // before it is formed.
  if (unitPrice != 0 && static_cast<int64_t>(qty) > INT64_MAX / unitPrice) return 400;
  // Two factors below 2^32 can still pass the signed 64-bit range, which is why the division above
  // comes first: at a unit price of 4294967295 the largest quantity it lets through is 2147483648.
  const int64_t total = unitPrice * static_cast<int64_t>(qty);
  if (!buy && commander->credits > INT64_MAX - total) return 400;
  // The quoted price must equal the store's own. Illegal or stolen goods can be sold on the black
  // market alone, and buying is limited to legal goods on the open market. The commander's own
  // legal goods may be sold on either.
  if (price != unitPrice || (buy && (blackMarket || stolen || illegal)) || (!blackMarket && (illegal || stolen))) {
    return 400;
  }
  // A buy price of 0 marks a commodity that cannot be bought. For a sale, owned and stolen units
  // are counted apart: holding 5 owned and 3 stolen units, a sale of 4 stolen ones is refused.
  if (buy ? commodity->buyPrice == 0 || commodity->stock < static_cast<int64_t>(qty) || total > commander->credits
          : UnitsOf(*commander, commodity->name, stolen) < qty) {
    return 400;
  }
  if (buy) {
    commander->credits -= total;
    commodity->stock -= static_cast<int64_t>(qty);
    // Bought units join the line the commander owns and stay apart from stolen units of the same
    // commodity. The line's value grows by the price paid: 10 units at 50 add 500, and selling 4
    // of a line holding just those takes 200 back out.
    auto line = std::find_if(commander->cargo.begin(), commander->cargo.end(), [&](const StoredCargo& l) {
      return l.commodity == commodity->name && l.owner == commander->id;
    });
    if (line == commander->cargo.end()) {
      line = commander->cargo.insert(commander->cargo.end(), StoredCargo{commodity->name, 0, commander->id, 0});
    }
    line->qty += static_cast<uint32_t>(qty);
    line->value += total;
  } else {
    commander->credits += total;
    commodity->stock += static_cast<int64_t>(qty);
    RemoveUnits(*commander, commodity->name, stolen, qty);
  }
  if (reply != nullptr) {
    *reply = MarketListReply(data.market);
    // The 8 is the length of the closing tag that MarketListReply ends with; if that ending
    // changes, this cut must change as well.
    reply->resize(reply->size() - 8);  // before "</reply>"
    *reply += "<inventory>" + CargoText(commander->cargo) + "</inventory>" + WalletElements(*commander) + "</reply>";
  }
  return 200;
}

namespace {

// A cargo unit's change: the commander, the line it names (made for a
// collect when missing) and the units it moves (1 for a collect).
int MoveCargo(StoreData& data, const std::map<std::string, std::string>& fields, bool collect, std::string* reply) {
  uint64_t commanderId = 0, canId = 0, finalQty = 0, owner = 0, carrier = 0, qty = 1;
  std::string commodity;
  if (!U64Field(fields, "cmdrId", commanderId) || !Field(fields, "commodityName", commodity) || commodity.empty() ||
      !U64Field(fields, "canID", canId) || !U64Field(fields, "finalQty", finalQty)) {
    return 400;
  }
  if (fields.count("ownerId") != 0 && !U64Field(fields, "ownerId", owner)) return 400;
  if (fields.count("legalCarrierId") != 0 && !U64Field(fields, "legalCarrierId", carrier)) return 400;
  // The field belongs to ejecting more than one unit. An eject of a single unit leaves it out and
  // uses the default of 1; an explicit "1", or a quantity sent with a collect, is refused.
  if (fields.count("qty") != 0 && (collect || !U64Field(fields, "qty", qty) || qty < 2 || qty > 0xFFFFFFFFu)) {
    return 400;
  }
  StoredCommander* commander = data.FindCommander(commanderId);
  if (commander == nullptr) return 404;
  // An absent owner or one of 0 means the commander. Any other id keeps the units in a line of
  // their own, which UnitsOf then counts as stolen.
  if (owner == 0) owner = commander->id;
  auto line = std::find_if(commander->cargo.begin(), commander->cargo.end(),
                           [&](const StoredCargo& l) { return l.commodity == commodity && l.owner == owner; });
  if (collect) {
    // Collected units add no value, so they thin out the line's value per unit: 3 units worth 300
    // become 4 units worth 75 each.
    if (line == commander->cargo.end()) {
      line = commander->cargo.insert(commander->cargo.end(), StoredCargo{commodity, 0, owner, 0});
    }
    // A line just made holds 0 units and cannot fail this test, so a refusal leaves no empty line
    // behind.
    if (line->qty == 0xFFFFFFFFu) return 400;
    line->qty += 1;
  } else {
    // As qty is at least 1, passing this test also means that the line has units to divide by
    // below.
    if (line == commander->cargo.end() || line->qty < qty) return 400;
    // The line's value goes with its units.
    line->value -= line->value / line->qty * static_cast<int64_t>(qty);
    line->qty -= static_cast<uint32_t>(qty);
    // The iterator is dead after the erase; the reply is therefore built from the whole hold and
    // not from the line.
    if (line->qty == 0) commander->cargo.erase(line);
  }
  if (reply != nullptr) *reply = "<reply><inventory>" + CargoText(commander->cargo) + "</inventory></reply>";
  return 200;
}

}  // namespace

int CollectCargo(StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply) {
  return MoveCargo(data, fields, true, reply);
}

int EjectCargo(StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply) {
  return MoveCargo(data, fields, false, reply);
}

int SpendCredits(StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply) {
  uint64_t commanderId = 0;
  int64_t credits = 0, spend = 0;
  std::string type;
  // A negative spend is refused because subtracting it would add credits. The credits field must
  // be a whole number, but the stored balance decides whether the spend is covered.
  if (!U64Field(fields, "cmdrId", commanderId) || !I64Field(fields, "credits", credits) ||
      !I64Field(fields, "spend", spend) || !Field(fields, "type", type) || type.empty() || spend < 0) {
    return 400;
  }
  StoredCommander* commander = data.FindCommander(commanderId);
  if (commander == nullptr) return 404;
  if (spend > commander->credits) return 400;
  commander->credits -= spend;
  if (reply != nullptr) *reply = "<reply>" + WalletElements(*commander) + "</reply>";
  return 200;
}

int BuyTradeRoutes(StoreData& data, const std::map<std::string, std::string>& fields, const std::string& routes,
                   std::string* reply) {
  uint64_t commanderId = 0, system = 0;
  int64_t cost = 0, finalBalance = 0;
  // As in SpendCredits, a negative cost would raise the balance and is refused. A cost of 0 passes
  // and leaves the wallet as it is.
  if (!U64Field(fields, "cmdrId", commanderId) || !U64Field(fields, "systemAddr", system) ||
      !I64Field(fields, "cost", cost) || !I64Field(fields, "finalBalance", finalBalance) || cost < 0) {
    return 400;
  }
  StoredCommander* commander = data.FindCommander(commanderId);
  if (commander == nullptr) return 404;
  if (cost > commander->credits) return 400;
  commander->credits -= cost;
  if (reply != nullptr) {
    *reply =
        "<reply>" + (routes.empty() ? std::string("<traderoutes/>") : routes) + WalletElements(*commander) + "</reply>";
  }
  return 200;
}

}  // namespace standin_store
