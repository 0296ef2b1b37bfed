// The stand-in store's market: one list of commodities that answers for
// every market id (read from "data/standin/market/StandInMarket.xml" or
// kept in the store file), the commanders' cargo lines, and the changes of
// the routes "market/list", "market/trade" and "commander/spend".
//
// A trade is checked whole before anything changes: the commodity, the
// price the client saw (buy price, sell price, or the fence price rounded
// down on the black market), the stock, the wallet and the hold. Only a
// sale may go to the black market; illegal goods and stolen units are
// sold only there. A cargo line's owner is the commander for their own
// units and another id for stolen ones; its value is the line's total.
//
// Bad input: the market file and every request field are outside data;
// numbers that do not parse whole are refused.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class XmlElementRef;

namespace standin_store {

struct StoredCommodity {
  uint64_t id = 0;
  std::string name;
  std::string category;  // "NonMarketable" is listed and dropped by the client
  std::string legality;  // "I": illegal here
  bool rare = false;
  int64_t buyPrice = 0;  // 0: not sold here
  int64_t sellPrice = 0;
  int64_t meanPrice = 0;
  double fencePrice = 0;
  int64_t stock = 0;
  uint32_t stockBracket = 0;
  int64_t demand = 0;
  uint32_t demandBracket = 0;
  int32_t consumer = 0;
  int32_t producer = 0;
};

struct StoredCargo {
  std::string commodity;
  uint32_t qty = 0;
  uint64_t owner = 0;
  int64_t value = 0;  // of the whole line
};

// A news item of the stand-in station: its date, type (the localised key is
// "newsfeed_" + type, with numbered variants), scope ("system", "global"
// or "traffic"), sticky mark and parameters (key, value, type; "string"
// values go out as hexadecimal of their bytes, as the server sends them).
struct StoredNewsParam {
  std::string key;
  std::string value;
  std::string type;
};

struct StoredNews {
  std::string date;
  std::string type;
  std::string scope;
  bool sticky = false;
  std::vector<StoredNewsParam> params;
};

// The "<commodity>" elements of a market, and their reader of an element's
// children (false with a message for a commodity without a name or with a
// number that is not whole).
std::string MarketText(const std::vector<StoredCommodity>& market);
bool ReadMarketElements(const XmlElementRef& parent, std::vector<StoredCommodity>& market, std::string* error);
struct StoredShipyard;
// The market file: root "StandInMarket", its "commodity" elements the
// market, its "news" elements the station's news and its "hull" and
// "module" elements the shipyard (standin_shipyard.h; each may be null);
// false with a message for an element that is not whole.
bool ReadMarketFile(const std::string& path, std::vector<StoredCommodity>* market, std::vector<StoredNews>* news,
                    std::string* error, StoredShipyard* shipyard = nullptr);
// The "starport/news" reply: the items of the scopes asked for
// ("incSystem", "incGlobal", "incTraffic" 1); 400 without a whole
// "systemAddr".
int NewsReply(const std::vector<StoredNews>& news, const std::map<std::string, std::string>& fields,
              std::string* reply);

// The cargo lines as the store file keeps them and as the client reads an
// "inventory" ("<c commodity=… qty=… owner=… value=…/>").
std::string CargoText(const std::vector<StoredCargo>& cargo);
bool ReadCargoElements(const XmlElementRef& parent, std::vector<StoredCargo>& cargo, std::string* error);

// "<reply><commodities>…</commodities></reply>".
std::string MarketListReply(const std::vector<StoredCommodity>& market);

struct StoreData;
// "market/list": 400 without a whole "marketId".
int ListMarket(const StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply);
// "market/trade" ("cmdrId", "marketId", "transactionType" buy or sell,
// "commodityId", "blackMarket", "stolen", "unitPrice", "qty", "finalQty"):
// 400 for a missing or malformed field or a trade refused, 404 for an
// unknown commander or commodity; the reply is the listing with the
// commander's "inventory", "credits" and "debt".
int TradeCommodity(StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply);
// "cargo/collect" and "cargo/eject" ("cmdrId", "commodityName", "canID",
// "finalQty", then "ownerId" and "legalCarrierId" when the unit has them,
// and for an eject of more than one unit "qty"): the commander's line of
// the commodity (of that owner; the commander's own without one) takes
// one unit in, or gives qty out (1 without "qty"). 400 for a missing or
// malformed field, a "qty" of 0 or 1 (a single unit carries none), or an
// eject of more than the line holds; 404 for an unknown commander. The
// client's "finalQty" is its own count: the reply's inventory corrects it.
// The reply is "<reply><inventory>…</inventory></reply>".
int CollectCargo(StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply);
int EjectCargo(StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply);
// "commander/spend" ("cmdrId", "credits", "spend", "type"): takes "spend"
// from the wallet; 400 for a negative or unaffordable spend or a missing
// field; the reply is "<reply><credits>…</credits><debt>…</debt></reply>".
int SpendCredits(StoreData& data, const std::map<std::string, std::string>& fields, std::string* reply);
// "starsystem/traderoutes" ("cmdrId", "systemAddr", "cost", "finalBalance"):
// takes "cost" from the wallet and answers the system's routes (the
// "<traderoutes>" element given, or an empty one) with the new "credits"
// and "debt"; 400 for a missing or malformed field, a negative cost or one
// the wallet cannot pay, 404 for an unknown commander. The client's
// "finalBalance" is its own expectation: the reply's wallet corrects it.
int BuyTradeRoutes(StoreData& data, const std::map<std::string, std::string>& fields, const std::string& routes,
                   std::string* reply);

}  // namespace standin_store
