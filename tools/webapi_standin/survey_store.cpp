/*
 * Answers the survey requests out of three maps that share one lock: the masks commanders hold,
 * what is offered of a system, and the systems a commander has sold. Handle settles path, verb and
 * commander, takes the lock, and leaves the answer to Route, which returns an HTTP status. Buying
 * and selling change the wallet first and touch the survey maps only when that went through. The
 * wallet change runs inside the commander store while the lock is held, so code in such a change
 * must not call back into the locking methods here.
 */
#include "tools/webapi_standin/survey_store.h"

#include <algorithm>
#include <bitset>
#include <vector>

#include "tools/standin_store/standin_store.h"

namespace webapi_standin {
namespace {

// Takes plain decimal digits only, with no sign or spaces. The largest value,
// 18446744073709551615, has 20 digits, hence the length limit. On failure out keeps its old value.
bool ParseU64(const std::string& text, uint64_t& out) {
  if (text.empty() || text.size() > 20) return false;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests for overflow before it happens: with value 1844674407370955161 a next digit of 5 still
    // fits, while 6 lowers the bound to 1844674407370955160 and is refused.
    if (value > (~uint64_t{0} - digit) / 10) return false;
    value = value * 10 + digit;
  }
  out = value;
  return true;
}

// A missing field and a malformed one both give false; a caller that must tell them apart looks
// the name up itself, as Handle does for "cmdrId".
bool U64Field(const std::map<std::string, std::string>& fields, const char* name, uint64_t& out) {
  const auto found = fields.find(name);
  return found != fields.end() && ParseU64(found->second, out);
}

bool I32Field(const std::map<std::string, std::string>& fields, const char* name, int32_t& out) {
  const auto found = fields.find(name);
  if (found == fields.end()) return false;
  const std::string& text = found->second;
  const bool negative = !text.empty() && text[0] == '-';
  uint64_t value = 0;
  // The sign is cut off before parsing, so "-" alone and "--5" fail. The magnitude may reach
  // 2147483648 here because -2147483648 is a valid value; the next check lowers the limit by one
  // for positive numbers.
  if (!ParseU64(negative ? text.substr(1) : text, value) || value > 2147483648ull) return false;
  if (!negative && value > 2147483647ull) return false;
  // Negated in 64 bits, since 2147483648 itself does not fit an int32_t.
  out = negative ? static_cast<int32_t>(-static_cast<int64_t>(value)) : static_cast<int32_t>(value);
  return true;
}

// "a,b,c" as addresses; false for an entry that is not one.
bool AddressList(const std::string& text, std::vector<uint64_t>& out) {
  // Empty text is a valid empty list. After a failure out still holds the entries read before the
  // bad one.
  out.clear();
  if (text.empty()) return true;
  size_t at = 0;
  // The comparison includes the end so that a trailing comma counts as an empty last entry: "5,"
  // makes a second pass at position 2 and fails, while "5" moves on to 2, past its size of 1, and
  // stops.
  while (at <= text.size()) {
    size_t end = text.find(',', at);
    if (end == std::string::npos) end = text.size();
    uint64_t value = 0;
    if (!ParseU64(text.substr(at, end - at), value)) return false;
    out.push_back(value);
    at = end + 1;
  }
  return true;
}

// The low 55 bits of a body's address are its system's address, and the nine bits above tell
// bodies apart: (3 << 55) | 42 belongs to system 42.
uint64_t SystemOf(uint64_t body) { return body & ((uint64_t{1} << 55) - 1); }

// The text goes in without escaping; the callers here pass decimal numbers.
std::string Element(const char* name, const std::string& text) {
  return std::string("<") + name + ">" + text + "</" + name + ">";
}

}  // namespace

void SurveyStore::SetOffer(uint64_t system, const SurveyOffer& offer) {
  std::lock_guard<std::mutex> guard(lock_);
  offers_[system] = offer;
}

// Overwrites the mask, where the scan and buy requests OR into it. The system is derived from the
// body, so the entry lands where Route looks for it.
void SurveyStore::SetMask(uint64_t commander, uint64_t body, int32_t mask) {
  std::lock_guard<std::mutex> guard(lock_);
  known_[commander][SystemOf(body)][body] = mask;
}

// Returns a copy, and uses find so that asking about an unknown commander or system adds no entry.
std::map<uint64_t, int32_t> SurveyStore::Masks(uint64_t commander, uint64_t system) {
  std::lock_guard<std::mutex> guard(lock_);
  const auto known = known_.find(commander);
  if (known == known_.end()) return {};
  const auto found = known->second.find(system);
  return found != known->second.end() ? found->second : std::map<uint64_t, int32_t>();
}

// Masks are printed as signed numbers, so one with bit 31 set appears negative. No bodies still
// gives a complete document with an empty list.
std::string SurveyStore::KnownSystems(uint64_t system, const std::map<uint64_t, int32_t>& bodies) const {
  std::string text = "<knownSystems><system>" + Element("systemAddr", std::to_string(system)) + "<bodies>";
  for (const auto& [body, mask] : bodies) {
    text += "<body>" + Element("bodyAddr", std::to_string(body)) + Element("bitmask", std::to_string(mask)) + "</body>";
  }
  return text + "</bodies></system></knownSystems>";
}

int64_t SurveyStore::ValueOf(const std::map<uint64_t, int32_t>& bodies) const {
  int64_t value = 0;
  for (const auto& entry : bodies) {
    // Counts the 32 stored bits, negative masks included: masks 5 and -1 have 2 + 32 bits, worth
    // 3400.
    value += kCreditsPerBit * static_cast<int64_t>(std::bitset<32>(static_cast<uint32_t>(entry.second)).count());
  }
  return value;
}

bool SurveyStore::Handle(const std::string& method, const std::string& path, const std::string& query,
                         const std::string& body, standin_store::Store* store, int& status, std::string& reply) {
  // Each route has exactly one verb. Another verb makes Handle return false, which lets the caller
  // look for an answer elsewhere.
  static const std::map<std::string, std::string> kVerbs = {{"info", "GET"},
                                                            {"info/lite", "GET"},
                                                            {"body/scan", "PUT"},
                                                            {"body/multiscan", "POST"},
                                                            {"trade/list/buy", "POST"},
                                                            {"trade/buy", "PUT"},
                                                            {"trade/list/sell", "GET"},
                                                            {"trade/sell", "PUT"}};
  static const std::string kPrefix = "1.5/vantor/survey/";
  if (path.compare(0, kPrefix.size(), kPrefix) != 0) return false;
  const std::string route = path.substr(kPrefix.size());
  const auto verb = kVerbs.find(route);
  if (verb == kVerbs.end() || verb->second != method) return false;
  const std::map<std::string, std::string> fields = standin_store::ParseFormFields(query);
  uint64_t commander = 0;
  const bool hasCommander = U64Field(fields, "cmdrId", commander);
  // A malformed "cmdrId" is refused in every case. A missing one is accepted only without a
  // commander store, and the request then works on commander 0.
  if (fields.count("cmdrId") != 0 && !hasCommander) {
    status = 400;
    return true;
  }
  if (store != nullptr) {
    if (!hasCommander) {
      status = 400;
      return true;
    }
    const standin_store::StoreData data = store->Snapshot();
    if (data.FindCommander(commander) == nullptr) {
      status = 404;
      return true;
    }
  }
  reply.clear();
  // Held for the whole of Route, which does not lock for itself; a mask update and the reply
  // describing it therefore belong together.
  std::lock_guard<std::mutex> guard(lock_);
  status = Route(route, fields, body, commander, store, reply);
  if (status != 200) reply.clear();
  return true;
}

int SurveyStore::Route(const std::string& route, const std::map<std::string, std::string>& fields,
                       const std::string& body, uint64_t commander, standin_store::Store* store, std::string& reply) {
  // Creates an empty entry for a commander seen for the first time. The reference stays valid
  // below because inserting into a std::map moves no elements.
  Known& known = known_[commander];
  uint64_t system = 0;
  if (route == "info") {
    if (!U64Field(fields, "systemAddr", system)) return 400;
    // Works on a copy, so narrowing it to one body leaves the stored masks alone. A body the
    // commander does not know gives an empty list with status 200.
    std::map<uint64_t, int32_t> bodies = known[system];
    uint64_t only = 0;
    if (fields.count("bodyAddr") != 0) {
      if (!U64Field(fields, "bodyAddr", only) || SystemOf(only) != system) return 400;
      std::map<uint64_t, int32_t> one;
      if (bodies.count(only) != 0) one[only] = bodies[only];
      bodies.swap(one);
    }
    reply = "<survey>" + KnownSystems(system, bodies) + "</survey>";
    return 200;
  }
  if (route == "info/lite") {
    if (!U64Field(fields, "systemAddr", system)) return 400;
    const auto offer = offers_.find(system);
    if (offer == offers_.end() || offer->second.key == 0) return 204;
    reply = "<survey>" + Element("systemKey", std::to_string(offer->second.key)) + "</survey>";
    return 200;
  }
  if (route == "body/scan") {
    uint64_t target = 0;
    int32_t bit = 0;
    // The range of the bit is checked before it is used as a shift count.
    if (!U64Field(fields, "bodyAddr", target) || !U64Field(fields, "systemAddr", system) ||
        !I32Field(fields, "bit", bit) || bit < 0 || bit > 31 || SystemOf(target) != system) {
      return 400;
    }
    int32_t& mask = known[system][target];
    // Done unsigned so that bit 31 can be set: mask 5 with bit 1 becomes 7, and mask 0 with bit 31
    // becomes -2147483648.
    mask = static_cast<int32_t>(static_cast<uint32_t>(mask) | (1u << bit));
    reply = "<survey>" + Element("bitmask", std::to_string(mask)) + "</survey>";
    return 200;
  }
  if (route == "body/multiscan") {
    int32_t overlay = 0;
    std::vector<uint64_t> bodies;
    if (!U64Field(fields, "systemAddr", system) || !I32Field(fields, "bitmaskOverlay", overlay) ||
        !AddressList(body, bodies)) {
      return 400;
    }
    // All bodies are checked before the first mask changes, so a 400 leaves nothing half applied.
    for (const uint64_t target : bodies) {
      if (SystemOf(target) != system) return 400;
    }
    std::map<uint64_t, int32_t> changed;
    for (const uint64_t target : bodies) {
      int32_t& mask = known[system][target];
      mask = static_cast<int32_t>(static_cast<uint32_t>(mask) | static_cast<uint32_t>(overlay));
      changed[target] = mask;
    }
    reply = "<survey>" + KnownSystems(system, changed) + "</survey>";
    return 200;
  }
  // The routes left are the four trade ones. "marketId" has to parse, but its value does not
  // affect the answer.
  uint64_t market = 0;
  if (!U64Field(fields, "marketId", market)) return 400;
  if (route == "trade/list/buy") {
    std::vector<uint64_t> systems;
    if (!AddressList(body, systems)) return 400;
    reply = "<survey><pricelist>";
    for (const uint64_t candidate : systems) {
      const auto offer = offers_.find(candidate);
      // A price of 0 is a free offer and is listed; only negative prices are left out.
      if (offer == offers_.end() || offer->second.price < 0) continue;
      reply += "<item>" + Element("systemAddr", std::to_string(candidate)) +
               Element("price", std::to_string(offer->second.price)) + "</item>";
    }
    reply += "</pricelist></survey>";
    return 200;
  }
  int64_t credits = 0, debt = 0;
  // Adds change to the commander's credits and fetches the new balances for the reply. It refuses
  // a result below zero: 300 credits with a change of -500 stay 300. Without a store it succeeds
  // and leaves both balances at 0.
  const auto wallet = [&](int64_t change) {
    if (store == nullptr) return true;
    bool paid = false;
    store->Change([&](standin_store::StoreData& data) {
      standin_store::StoredCommander* stored = data.FindCommander(commander);
      if (stored == nullptr || stored->credits + change < 0) return false;
      stored->credits += change;
      credits = stored->credits;
      debt = stored->debt;
      paid = true;
      return true;
    });
    return paid;
  };
  if (route == "trade/buy") {
    std::vector<uint64_t> candidates;
    if (!U64Field(fields, "systemAddr", system) || !AddressList(body, candidates)) return 400;
    const auto offer = offers_.find(system);
    if (offer == offers_.end() || offer->second.price < 0) return 400;
    // Paid before the masks merge, so a refused payment gives no data.
    if (!wallet(-offer->second.price)) return 400;
    reply = "<survey><newData>";
    for (const auto& [target, mask] : offer->second.bodies) {
      int32_t& held = known[system][target];
      held = static_cast<int32_t>(static_cast<uint32_t>(held) | static_cast<uint32_t>(mask));
      reply += "<item>" + Element("bodyAddr", std::to_string(target)) + "</item>";
    }
    reply += "</newData>" + Element("credits", std::to_string(credits)) + "</survey>";
    return 200;
  }
  // The commander's systems for sale, in address order.
  std::vector<uint64_t> forSale;
  // Systems worth nothing are skipped, which also drops the empty entries that an "info" request
  // creates.
  for (const auto& [address, bodies] : known) {
    if (sold_[commander].count(address) == 0 && ValueOf(bodies) > 0) forSale.push_back(address);
  }
  if (route == "trade/list/sell") {
    int32_t rows = 0, start = 0;
    if (!I32Field(fields, "rows", rows) || !I32Field(fields, "startrow", start) || rows < 0 || start < 0) return 400;
    reply = "<survey>" + Element("totalResults", std::to_string(forSale.size())) + "<scanlist>";
    // With 5 systems for sale, "startrow" 3 and "rows" 10 give the last two; a start past the end
    // gives an empty page. "totalResults" counts the whole list, not the page.
    for (size_t i = static_cast<size_t>(start); i < forSale.size() && i < static_cast<size_t>(start) + rows; ++i) {
      const std::map<uint64_t, int32_t>& bodies = known[forSale[i]];
      reply += "<starSystem>" + Element("systemAddr", std::to_string(forSale[i])) +
               Element("value", std::to_string(ValueOf(bodies))) + "<bodies>";
      for (const auto& [target, mask] : bodies) {
        reply += "<item>" + Element("bodyAddr", std::to_string(target)) +
                 Element("scanValue", std::to_string(ValueOf({{target, mask}}))) +
                 Element("bitmask", std::to_string(mask)) + "</item>";
      }
      reply += "</bodies></starSystem>";
    }
    reply += "</scanlist></survey>";
    return 200;
  }
  // trade/sell
  if (!U64Field(fields, "systemAddr", system)) return 400;
  // Being in the list proves the system is known, unsold and worth something, and that the list is
  // not empty, so the size less one below cannot wrap.
  if (std::find(forSale.begin(), forSale.end(), system) == forSale.end()) return 400;
  if (!wallet(ValueOf(known[system]))) return 400;
  // Marked only after the payment. The masks stay known, and nothing here removes the mark, so
  // later scans do not put the system up for sale again.
  sold_[commander].insert(system);
  reply = "<survey>" + Element("credits", std::to_string(credits)) + Element("debt", std::to_string(debt)) +
          Element("totalResults", std::to_string(forSale.size() - 1)) + "</survey>";
  return 200;
}

}  // namespace webapi_standin
